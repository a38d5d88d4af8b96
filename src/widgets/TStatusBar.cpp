/*
 * Lays out a row of labels and fits a text into each. The whole texts are kept apart from what the
 * labels show, so a change of width, text or fitter shortens anew from the original. Parallel
 * vectors share one index, and setPanelWidths() refills them together. It has to run before texts
 * and fitters are set, because it discards both.
 */
#include "widgets/TStatusBar.h"

#include "widgets/Accessibility.h"

TStatusBar::TStatusBar(QWidget *parent)
    : QFrame(parent)
{
    Accessibility::install();
    setFixedHeight(19);
}

void TStatusBar::setPanelWidths(const std::vector<int> &widths)
{
    // Pointers obtained from panel() dangle after this.
    for (QLabel *p : m_panels)
        delete p;
    m_panels.clear();
    m_widths = widths;
    m_texts.assign(widths.size(), QString());
    m_fitters.assign(widths.size(), Fitter());
    for (std::size_t i = 0; i < widths.size(); ++i) {
        auto *label = new QLabel(this);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setContentsMargins(3, 0, 3, 0);
        label->setTextFormat(Qt::PlainText);
        // A child added to a parent already on screen stays hidden until shown.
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
        showText(int(i));
    }
}

void TStatusBar::setPanelText(int index, const QString &text)
{
    // showText() indexes the vectors unchecked, so an index outside the panels has to stop here.
    if (!panel(index))
        return;
    m_texts[size_t(index)] = text;
    showText(index);
}

void TStatusBar::setPanelFitter(int index, Fitter fitter)
{
    if (!panel(index))
        return;
    m_fitters[size_t(index)] = std::move(fitter);
    showText(index);
}

void TStatusBar::showText(int index)
{
    QLabel *label = m_panels[size_t(index)];
    const QString &text = m_texts[size_t(index)];
    const QFontMetrics metrics = label->fontMetrics();
    // A framed label indents its text by half an "x" unless told otherwise.
    const int indent = label->indent() >= 0
        ? label->indent()
        : (label->frameWidth() > 0 ? metrics.horizontalAdvance(QLatin1Char('x')) / 2 : 0);
    const int room = label->contentsRect().width() - indent;
    QString shown = text;
    if (metrics.horizontalAdvance(text) > room) {
        const Fitter &fitter = m_fitters[size_t(index)];
        shown = fitter ? fitter(text, room, metrics) : metrics.elidedText(text, Qt::ElideMiddle, room);
    }
    label->setText(shown);
    // The tooltip carries the whole text only while the label shows a changed one.
    label->setToolTip(shown == text ? QString() : text);
}

QString TStatusBar::panelText(int index) const
{
    return panel(index) ? m_texts[size_t(index)] : QString();
}

QLabel *TStatusBar::panel(int index) const
{
    return index >= 0 && index < int(m_panels.size()) ? m_panels[std::size_t(index)] : nullptr;
}
