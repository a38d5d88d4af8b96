/*
 * Paints one collapsible category by hand on the viewport of a scroll area: a caption row with a
 * column of equal buttons below it. Painting, hit tests, tooltips and scrolling share the geometry
 * of categoryRect() and buttonRect(), both already shifted by the scroll value. Mouse and keyboard
 * input ends in setCollapsed(), setCurrent() or click(), which change the state first and then
 * emit a signal. An index of -1 means the caption row for the selection, and nothing at all for
 * the hovered and pressed buttons.
 */
#include "widgets/CategoryButtons.h"

#include "core/namespace/ClassIds.h"
#include "core/system/ElideText.h"
#include "widgets/Accessibility.h"
#include "widgets/FixedColours.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>

namespace {
constexpr int kMargin = 4;
constexpr int kIconSize = 16;
} // namespace

// The three fills start from the palette as it is at construction and are stored as plain colours;
// the colour setters replace them.
CategoryButtons::CategoryButtons(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_categoryColor(palette().color(QPalette::AlternateBase))
    , m_regularColor(palette().color(QPalette::Base))
    , m_selectedColor(palette().color(QPalette::Highlight).lighter(170))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events come only while a button is held down, and mouseMoveEvent()
    // could not follow the hovered button.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(true);
    // One step of the scroll bar moves the panel by exactly one button.
    verticalScrollBar()->setSingleStep(ButtonHeight);
    Accessibility::install();
}

// The lowest byte is red: 0x00FF8000 gives red 0, green 128 and blue 255. The top byte is ignored.
QColor CategoryButtons::colorFromBgr(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

void CategoryButtons::setCategoryCaption(const QString &caption)
{
    m_caption = caption;
    viewport()->update();
}

void CategoryButtons::setCategoryColor(const QColor &color)
{
    m_categoryColor = color;
    viewport()->update();
}

void CategoryButtons::setRegularButtonColor(const QColor &color)
{
    m_regularColor = color;
    viewport()->update();
}

void CategoryButtons::setSelectedButtonColor(const QColor &color)
{
    m_selectedColor = color;
    viewport()->update();
}

// A repaint is enough, since no option changes a height: buttonRect() and paintEvent() read the
// flags afresh each time.
void CategoryButtons::setButtonOptions(ButtonOptions options)
{
    m_options = options;
    viewport()->update();
}

// The early return keeps collapsedChanged to real changes, so callers may ask for the state the
// panel already has. The selection survives a collapse, but the hovered index is dropped because
// the buttons no longer have a place under the mouse.
void CategoryButtons::setCollapsed(bool collapsed)
{
    if (m_collapsed == collapsed)
        return;
    m_collapsed = collapsed;
    m_hot = -1;
    updateScrollRange();
    viewport()->update();
    emit collapsedChanged(collapsed);
}

void CategoryButtons::clear()
{
    m_buttons.clear();
    // These are indexes into the list just emptied, so they are reset before buttonsChanged lets a
    // listener ask for them. currentChanged is not emitted here.
    m_selected = m_hot = m_pressed = -1;
    updateScrollRange();
    viewport()->update();
    emit buttonsChanged();
}

// Buttons are only appended, so indexes handed out earlier stay valid until clear().
int CategoryButtons::addButton(const Button &button)
{
    m_buttons.push_back(button);
    updateScrollRange();
    viewport()->update();
    emit buttonsChanged();
    return count() - 1;
}

QRect CategoryButtons::categoryRect() const
{
    // The row is 22 pixels high while the buttons start at 26, so the four pixels between them
    // belong to neither and a click there does nothing.
    return QRect(0, -verticalScrollBar()->value(), viewport()->width(), CategoryHeight - 4);
}

QRect CategoryButtons::buttonRect(int index) const
{
    // The empty rectangle contains no point and meets no other, so buttonAt() finds nothing in a
    // collapsed panel.
    if (m_collapsed || index < 0 || index >= count())
        return QRect();
    int width = m_options.testFlag(FullSize) ? viewport()->width() : qMin(150, viewport()->width());
    // With the panel scrolled by 10, button 2 starts at 26 + 2 * 24 - 10 = 64.
    return QRect(0, CategoryHeight + index * ButtonHeight - verticalScrollBar()->value(), width, ButtonHeight);
}

int CategoryButtons::buttonAt(const QPoint &pos) const
{
    for (int i = 0; i < count(); ++i)
        if (buttonRect(i).contains(pos))
            return i;
    return -1;
}

QSize CategoryButtons::sizeHint() const
{
    // Three buttons give 3 * 24 + 30 = 102 pixels; a collapsed panel asks for the 30 alone.
    return QSize(150, ButtonHeight * (m_collapsed ? 0 : count()) + ChromeHeight);
}

// Has to run after whatever changes the number of buttons, the collapsed state or the viewport's
// height. Five buttons are 26 + 120 + 4 = 150 pixels of content, so a viewport of 100 scrolls from
// 0 to 50. Content that fits gives the range 0 to 0, which hides the bar and brings the value back
// to 0.
void CategoryButtons::updateScrollRange()
{
    int content = CategoryHeight + (m_collapsed ? 0 : count() * ButtonHeight) + (ChromeHeight - CategoryHeight);
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, qMax(0, content - viewport()->height()));
}

void CategoryButtons::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

void CategoryButtons::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().color(QPalette::Window));

    // The category's caption row with its expand/collapse arrow.
    // The panel's fixed colours, or their dark kin on a dark palette.
    const QColor categoryColor = FixedColours::background(m_categoryColor, palette(), 0.18);
    const QColor regularColor = FixedColours::background(m_regularColor, palette(), 0.06);
    const QColor selectedColor = FixedColours::background(m_selectedColor, palette(), 0.3);
    QRect cat = categoryRect();
    p.fillRect(cat, categoryColor);
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(cat.bottomLeft(), cat.bottomRight());
    QStyleOption arrow;
    arrow.initFrom(this);
    // A box of 10 by 10, centred in the row: (22 - 10) / 2 leaves 6 pixels above it.
    arrow.rect = QRect(cat.left() + kMargin, cat.top() + (cat.height() - 10) / 2, 10, 10);
    style()->drawPrimitive(
        m_collapsed ? QStyle::PE_IndicatorArrowRight : QStyle::PE_IndicatorArrowDown, &arrow, &p, this);
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(palette().color(QPalette::WindowText));
    // The arrow ends at 4 + 10 = 14, so a caption starting at 18 keeps one margin away from it.
    QRect captionRect = cat.adjusted(kMargin + 14, 0, -kMargin, 0);
    p.drawText(captionRect, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(bold).elidedText(m_caption, Qt::ElideRight, captionRect.width()));
    // The keyboard's mark: a frame two pixels wide in the text colour, which stands out from the
    // panel's pale fills (a style's dotted frame or a darker fill does not) and is not the
    // selected button's fill.
    const auto markFocus = [&](const QRect &r) {
        QPen pen(palette().color(QPalette::WindowText), 2);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The pen's two pixels lie half on each side of the path; moving the path in by one keeps
        // the whole frame inside r.
        p.drawRect(QRectF(r).adjusted(1, 1, -1, -1));
    };
    // With no button selected the focus is on the caption row. The frame stops one pixel short so
    // that the line under the row stays visible.
    if (hasFocus() && m_selected < 0)
        markFocus(cat.adjusted(0, 0, 0, -1));

    if (m_collapsed)
        return;
    QFont captionFont = font();
    captionFont.setBold(m_options.testFlag(BoldCaptions));
    p.setFont(captionFont);
    QFontMetrics fm(captionFont);
    for (int i = 0; i < count(); ++i) {
        QRect r = buttonRect(i);
        if (!r.intersects(viewport()->rect()))
            continue;
        // One pixel off each side lets the window colour show as a gap of two pixels between
        // neighbouring buttons.
        QRect face = r.adjusted(1, 1, -1, -1);
        QColor fill = i == m_selected ? selectedColor : regularColor;
        // Hovering moves the fill away from the background's end of the scale: lighter on a dark
        // palette, slightly darker on a light one. The selected button keeps its own fill.
        if (i == m_hot && i != m_selected)
            fill = FixedColours::isDark(palette()) ? fill.lighter(125) : fill.darker(104);
        p.fillRect(face, fill);
        // The focus frame takes precedence over the hover frame when one button has both.
        if (i == m_selected && hasFocus()) {
            markFocus(face);
        } else if (i == m_hot) {
            p.setPen(
                FixedColours::isDark(palette()) ? palette().color(QPalette::Highlight) : selectedColor.darker(130));
            // A pen one pixel wide draws one pixel past the right and bottom of the given size,
            // hence the shorter rectangle.
            p.drawRect(face.adjusted(0, 0, -1, -1));
        }
        const Button &b = m_buttons[size_t(i)];
        QRect iconRect(face.left() + kMargin, face.top() + (face.height() - kIconSize) / 2, kIconSize, kIconSize);
        b.icon.paint(&p, iconRect, Qt::AlignCenter, b.dimmed ? QIcon::Disabled : QIcon::Normal);
        if (m_options.testFlag(ShowCaptions)) {
            p.setPen(palette().color(b.dimmed ? QPalette::Disabled : QPalette::Active, QPalette::Text));
            const QRect text = textRectOf(face);
            p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, fittedCaption(b, text.width(), fm));
        }
    }
}

// The text starts 4 + 16 + 4 = 24 pixels into the face and ends 4 before its right edge: a face of
// 148 leaves 120 for the caption.
QRect CategoryButtons::textRectOf(const QRect &face) const
{
    return face.adjusted(kMargin + kIconSize + kMargin, 0, -kMargin, 0);
}

// Tries the whole caption first, then the form that keeps both ends, then plain elision at the
// end. The metrics must be those of the font that draws the text, or the result may not fit.
QString CategoryButtons::fittedCaption(const Button &button, int width, const QFontMetrics &metrics) const
{
    if (metrics.horizontalAdvance(button.caption) <= width)
        return button.caption;
    // Ends that together exceed the caption would leave a middle of negative length, so such a
    // caption is elided as if no ends were set.
    if (button.keepHead < 0 || button.keepHead + button.keepTail > button.caption.size())
        return metrics.elidedText(button.caption, Qt::ElideRight, width);
    // With keepHead 2 and keepTail 4, a caption of ten characters splits into 2, 4 and 4, and the
    // middle four give way.
    const QString fitted = ElideText::keepingEnds(button.caption.left(button.keepHead),
        button.caption.mid(button.keepHead, button.caption.size() - button.keepHead - button.keepTail),
        button.caption.right(button.keepTail), width,
        [&metrics](const QString &t) { return metrics.horizontalAdvance(t); });
    // Too narrow even for the parts that stay: the end goes.
    return metrics.horizontalAdvance(fitted) <= width ? fitted : metrics.elidedText(fitted, Qt::ElideRight, width);
}

QString CategoryButtons::shownCaption(int index) const
{
    if (index < 0 || index >= count())
        return QString();
    QFont captionFont = font();
    captionFont.setBold(m_options.testFlag(BoldCaptions));
    // The face is built from sizes and not from buttonRect(), which is empty in a collapsed panel;
    // a caption can therefore be asked for in either state.
    const QRect face = QRect(0, 0, viewport()->width(), ButtonHeight).adjusted(1, 1, -1, -1);
    return fittedCaption(m_buttons[size_t(index)], textRectOf(face).width(), QFontMetrics(captionFont));
}

bool CategoryButtons::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        int i = buttonAt(help->pos());
        if (i >= 0) {
            const Button &b = m_buttons[size_t(i)];
            // A class identifier tells the user nothing; a folder's path does.
            bool showTarget = !b.target.isEmpty() && b.target != b.caption && !ClassIds::isVirtual(b.target);
            QString tip = showTarget ? b.caption + QLatin1Char('\n') + b.target : b.caption;
            // Given the button's rectangle, the tip goes away once the mouse leaves that button.
            QToolTip::showText(help->globalPos(), tip, viewport(), buttonRect(i));
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// The menu key has no mouse position, so it stands for the centre of the selected button. On the
// caption row the point (-1, -1) hits no button and no signal is sent.
void CategoryButtons::contextMenuEvent(QContextMenuEvent *event)
{
    // Its position is the viewport's, as for every event of a scroll area's viewport.
    const QPoint pos = event->reason() == QContextMenuEvent::Mouse
        ? event->pos()
        : (m_selected >= 0 ? buttonRect(m_selected).center() : QPoint(-1, -1));
    const int i = buttonAt(pos);
    if (i < 0)
        return;
    emit buttonMenuRequested(
        i, event->reason() == QContextMenuEvent::Mouse ? event->globalPos() : viewport()->mapToGlobal(pos));
}

// A press only remembers what it hit; nothing is selected or toggled until the release.
void CategoryButtons::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressedCategory = categoryRect().contains(event->position().toPoint());
    m_pressed = buttonAt(event->position().toPoint());
}

void CategoryButtons::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    QPoint pos = event->position().toPoint();
    // Press and release must both fall on the caption row, or both on the same button; dragging
    // off before letting go calls the click off.
    if (m_pressedCategory && categoryRect().contains(pos)) {
        setCollapsed(!m_collapsed);
    } else {
        int i = buttonAt(pos);
        if (i >= 0 && i == m_pressed)
            click(i);
    }
    m_pressed = -1;
    m_pressedCategory = false;
}

void CategoryButtons::mouseMoveEvent(QMouseEvent *event)
{
    int hot = buttonAt(event->position().toPoint());
    // Repaints only when the mouse crosses into another button or off them, not for every move.
    if (hot != m_hot) {
        m_hot = hot;
        viewport()->update();
    }
}

void CategoryButtons::leaveEvent(QEvent *event)
{
    QAbstractScrollArea::leaveEvent(event);
    m_hot = -1;
    viewport()->update();
}

void CategoryButtons::keyPressEvent(QKeyEvent *event)
{
    // The caption row (-1) is the first stop: Return or Space opens or closes the category,
    // Left closes it and Right opens it.
    const int last = m_collapsed ? -1 : count() - 1;
    switch (event->key()) {
    case Qt::Key_Up:
        // From button 0 this reaches the caption row at -1 and stays there.
        setCurrent(qMax(-1, m_selected - 1));
        break;
    case Qt::Key_Down:
        // With three buttons the last index is 2, where Down stops; in a collapsed panel it is -1,
        // the caption row.
        setCurrent(qMin(last, m_selected + 1));
        break;
    case Qt::Key_Home:
        setCurrent(-1);
        break;
    case Qt::Key_End:
        setCurrent(last);
        break;
    case Qt::Key_Left:
        // The selection goes to the caption row first, since the button it was on is about to be
        // hidden.
        setCurrent(-1);
        setCollapsed(true);
        break;
    case Qt::Key_Right:
        setCollapsed(false);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_selected >= 0)
            click(m_selected);
        else
            setCollapsed(!m_collapsed);
        break;
    default:
        // Keys without a meaning here go to the base class, which decides whether the event is
        // accepted.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

// The focus frame is painted only while hasFocus() holds, so both focus events need a repaint.
void CategoryButtons::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void CategoryButtons::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// Scrolls just far enough to show the new item, then announces it. In a viewport of 100 at scroll
// value 0, button 3 spans 98 to 121, so the value becomes 121 - 100 + 1 = 22 and the button ends
// on the last visible row.
void CategoryButtons::setCurrent(int index)
{
    if (index == m_selected)
        return;
    m_selected = index;
    const QRect shown = index < 0 ? categoryRect() : buttonRect(index);
    if (shown.top() < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + shown.top());
    else if (shown.bottom() > viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + shown.bottom() - viewport()->height() + 1);
    viewport()->update();
    emit currentChanged(index);
}

// The range is checked because a call may arrive late: the accessibility code queues it, and the
// buttons may have changed by then.
void CategoryButtons::pressButton(int index)
{
    if (index >= 0 && index < count())
        click(index);
}

// The selection moves first, so a receiver of buttonClicked already finds the button in
// selectedIndex(). Clicking the selected button again still emits buttonClicked, though not
// currentChanged.
void CategoryButtons::click(int index)
{
    setCurrent(index);
    emit buttonClicked(index);
}
