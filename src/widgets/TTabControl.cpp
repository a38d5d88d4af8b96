/*
 * Makes tabs equally wide by answering QTabBar's size hints with one set width.
 */
#include "widgets/TTabControl.h"

TTabControl::TTabControl(QWidget *parent)
    : QTabBar(parent)
{
}

void TTabControl::setTabWidth(int width)
{
    // Negative widths count as 0, which the size hints read as no fixed width.
    width = std::max(0, width);
    if (width == m_tabWidth)
        return;
    m_tabWidth = width;
    // Lays the tabs out again from their size hints.
    setElideMode(elideMode());
    updateGeometry();
}

int TTabControl::captionRoom() const
{
    if (count() == 0)
        return m_tabWidth;
    // The style's margins: a tab's natural width less its text.
    const int margins = QTabBar::tabSizeHint(0).width() - fontMetrics().horizontalAdvance(tabText(0));
    // A natural width of 90 with a text of 60 leaves margins of 30, so a TabWidth of 100 has room
    // for 70.
    return std::max(0, m_tabWidth - std::max(0, margins));
}

QSize TTabControl::tabSizeHint(int index) const
{
    QSize size = QTabBar::tabSizeHint(index);
    if (m_tabWidth > 0)
        size.setWidth(m_tabWidth);
    return size;
}

QSize TTabControl::minimumTabSizeHint(int index) const
{
    QSize size = QTabBar::minimumTabSizeHint(index);
    if (m_tabWidth > 0)
        size.setWidth(m_tabWidth);
    return size;
}

QSize TTabControl::minimumSizeHint() const
{
    return QSize(0, QTabBar::minimumSizeHint().height());
}
