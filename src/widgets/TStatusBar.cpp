#include "widgets/TStatusBar.h"


TStatusBar::TStatusBar(QWidget *parent)
    : QFrame(parent)
{
    setFixedHeight(19);
}

void TStatusBar::setPanelWidths(const std::vector<int> &widths)
{
    for (QLabel *p : m_panels)
        delete p;
    m_panels.clear();
    m_widths = widths;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        auto *label = new QLabel(this);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setContentsMargins(3, 0, 3, 0);
        label->setTextFormat(Qt::PlainText);
        label->show();
        m_panels.push_back(label);
    }
    placePanels();
}

void TStatusBar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    placePanels();
}

void TStatusBar::placePanels()
{
    const int gap = 2;
    int fixed = 0;
    for (int w : m_widths)
        fixed += (w >= 0 ? w : 0) + gap;
    int x = 1;
    for (std::size_t i = 0; i < m_panels.size(); ++i) {
        int w = m_widths[i] >= 0 ? m_widths[i] : std::max(0, width() - fixed - 2);
        m_panels[i]->setGeometry(x, 0, w, height());
        x += w + gap;
    }
}

void TStatusBar::setPanelText(int index, const QString &text)
{
    if (QLabel *p = panel(index))
        p->setText(text);
}

QString TStatusBar::panelText(int index) const
{
    QLabel *p = panel(index);
    return p ? p->text() : QString();
}

QLabel *TStatusBar::panel(int index) const
{
    return index >= 0 && index < int(m_panels.size()) ? m_panels[std::size_t(index)] : nullptr;
}
