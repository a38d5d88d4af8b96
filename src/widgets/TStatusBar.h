#pragma once

#include <QFrame>
#include <QLabel>
#include <vector>

// A status line of fixed-width text panels; the last panel may stretch.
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

private:
    std::vector<QLabel *> m_panels;
};
