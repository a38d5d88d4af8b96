#pragma once

#include <QFrame>
#include <QLabel>
#include <functional>
#include <vector>

// A status line of fixed-width text panels; the last panel may stretch. Panels
// that do not fit are cut off at the right edge, so the line never makes the
// window wider. A text wider than its panel is shortened to fit, elided in its
// middle unless the panel has a fitter of its own; panelText() stays whole.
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
    // Shortens a panel's text to a width in the panel's font.
    using Fitter = std::function<QString(const QString &text, int width, const QFontMetrics &metrics)>;
    void setPanelFitter(int index, Fitter fitter);

    QSize sizeHint() const override { return QSize(200, 19); }
    QSize minimumSizeHint() const override { return QSize(0, 19); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placePanels();
    void showText(int index);

    std::vector<QLabel *> m_panels;
    std::vector<int> m_widths;
    std::vector<QString> m_texts;
    std::vector<Fitter> m_fitters;
};
