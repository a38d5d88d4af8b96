#pragma once

#include <QFrame>
#include <QLabel>
#include <vector>

// A status line of fixed-width text panels; the last panel may stretch. Panels
// that do not fit are cut off at the right edge, so the line never makes the
// window wider.
class TStatusBar : public QFrame
{
    Q_OBJECT
public:
    explicit TStatusBar(QWidget *parent = nullptr);

    // Replaces the panels; a width of -1 takes the rest of the line.
    void setPanelWidths(const std::vector<int> &widths);
    int panelCount() const { return int(m_panels.size()); }
    void setPanelText(int index, const QString &text);
    QString panelText(int index) const;
    QLabel *panel(int index) const;

    QSize sizeHint() const override { return QSize(200, 19); }
    QSize minimumSizeHint() const override { return QSize(0, 19); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placePanels();

    std::vector<QLabel *> m_panels;
    std::vector<int> m_widths;
};
