#include "widgets/TStatusBar.h"

#include <QHBoxLayout>

TStatusBar::TStatusBar(QWidget *parent)
    : QFrame(parent)
{
    setFixedHeight(19);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 0, 1, 0);
    layout->setSpacing(2);
}

void TStatusBar::setPanelWidths(const std::vector<int> &widths)
{
    for (QLabel *p : m_panels)
        delete p;
    m_panels.clear();
    auto *box = static_cast<QHBoxLayout *>(layout());
    while (QLayoutItem *item = box->takeAt(0))
        delete item;
    bool stretched = false;
    for (int w : widths) {
        auto *label = new QLabel(this);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setContentsMargins(3, 0, 3, 0);
        label->setTextFormat(Qt::PlainText);
        if (w >= 0) {
            label->setFixedWidth(w);
            box->addWidget(label);
        } else {
            box->addWidget(label, 1);
            stretched = true;
        }
        m_panels.push_back(label);
    }
    if (!stretched)
        box->addStretch(1);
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
