/*
 * Draws one path segment as a label that shortens its text in the middle when it is narrow, and
 * presents it to screen readers as a button. Painting elides only what is drawn, so text() keeps
 * the whole caption for the accessible name and the size hint. Keys and accessible presses both
 * end in the activated signal.
 */
#include "widgets/PathSegment.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

PathSegment::PathSegment(QWidget *parent)
    : QLabel(parent)
{
    // Folder names are shown as they are, never read as markup.
    setTextFormat(Qt::PlainText);
}

QString PathSegment::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

// A minimum width of 0 lets a segment shrink below its text; the height is still the label's.
QSize PathSegment::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}

// Replaces QLabel's painting altogether, so the focus frame has to be drawn here too.
void PathSegment::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    style()->drawItemText(
        &painter, contentsRect(), int(alignment()), palette(), isEnabled(), shownText(), foregroundRole());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void PathSegment::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit activated();
        event->accept();
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}

// The focus frame is part of paintEvent, so gaining or losing the focus needs a repaint.
void PathSegment::focusInEvent(QFocusEvent *event)
{
    QLabel::focusInEvent(event);
    update();
}

void PathSegment::focusOutEvent(QFocusEvent *event)
{
    QLabel::focusOutEvent(event);
    update();
}

PathSegmentAccessible::PathSegmentAccessible(PathSegment *segment)
    : QAccessibleWidget(segment, QAccessible::Button)
{
}

// The cast holds because the constructor accepts nothing but a PathSegment.
PathSegment *PathSegmentAccessible::segment() const
{
    return static_cast<PathSegment *>(widget());
}

QString PathSegmentAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name: {
        if (!segment()->accessibleName().isEmpty())
            return segment()->accessibleName();
        // The folder's name, without the bar's leading spaces and its separator.
        QString name = segment()->text().trimmed();
        // " usr/" is read as "usr", while a lone "/" keeps its only character.
        if (name.size() > 1 && name.endsWith(QLatin1Char('/')))
            name.chop(1);
        return name;
    }
    case QAccessible::Description:
        return segment()->target().isEmpty() ? QString() : QStringLiteral("打开 %1").arg(segment()->target());
    default:
        return QAccessibleWidget::text(t);
    }
}

QAccessible::State PathSegmentAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    // PathBar gives all but one segment Qt::NoFocus, which the base class reports as not
    // focusable; setFocus works on them all the same.
    state.focusable = true;
    return state;
}

QStringList PathSegmentAccessible::actionNames() const
{
    return { pressAction(), setFocusAction() };
}

void PathSegmentAccessible::doAction(const QString &action)
{
    PathSegment *target = segment();
    if (action == pressAction())
        // The folder opens once the screen reader's call has returned: it may ask a question.
        QMetaObject::invokeMethod(
            target, [target] { emit target->activated(); }, Qt::QueuedConnection);
    else if (action == setFocusAction())
        target->setFocus(Qt::OtherFocusReason);
}

QStringList PathSegmentAccessible::keyBindingsForAction(const QString &action) const
{
    return action == pressAction() ? QStringList { QStringLiteral("Return") } : QStringList();
}
