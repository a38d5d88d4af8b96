/*
 * Makes a line edit readable and editable for assistive tools as a single line of text. Reading
 * goes through shown, which gives what the field displays and not a hidden password, so offsets
 * and lengths all refer to that string. Inserting, deleting and replacing all pass through
 * replaceText, which refuses read-only and hidden fields. Character and word style queries are
 * handed to TextUnits where it answers them; other boundaries treat the whole text as one unit.
 */
#include "widgets/LineEditAccessible.h"

#include "widgets/TextUnits.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <algorithm>

LineEditAccessible::LineEditAccessible(QLineEdit *edit)
    : QAccessibleWidget(edit, QAccessible::EditableText)
{
}

// Edits that sit directly in a spin box or combo box are left out, as are objects that are no line
// edit. An edit without a parent is accepted, because the casts of a null parent give null.
bool LineEditAccessible::standsFor(QObject *object)
{
    auto *edit = qobject_cast<QLineEdit *>(object);
    if (!edit)
        return false;
    QWidget *parent = edit->parentWidget();
    return !qobject_cast<QAbstractSpinBox *>(parent) && !qobject_cast<QComboBox *>(parent);
}

QLineEdit *LineEditAccessible::edit() const
{
    // The cast holds because the constructor takes nothing but a QLineEdit.
    return static_cast<QLineEdit *>(widget());
}

QString LineEditAccessible::shown() const
{
    // A field without echo reports an empty text, so not even its length is told. The remaining
    // modes give the text as the field draws it, with its masking.
    switch (edit()->echoMode()) {
    case QLineEdit::Normal:
        return edit()->text();
    case QLineEdit::NoEcho:
        return {};
    default:
        return edit()->displayText();
    }
}

QAccessibleInterface *LineEditAccessible::parent() const
{
    // A list's rename editor belongs to the list, among its rows, not to the list's viewport.
    QWidget *parent = edit()->parentWidget();
    // The edit must sit in the view's actual viewport; one placed elsewhere in the view keeps its
    // ordinary parent.
    if (auto *view = parent ? qobject_cast<QAbstractItemView *>(parent->parentWidget()) : nullptr;
        view && view->viewport() == parent)
        return QAccessible::queryAccessibleInterface(view);
    return QAccessibleWidget::parent();
}

QAccessible::State LineEditAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = !edit()->isReadOnly();
    state.readOnly = edit()->isReadOnly();
    state.selectableText = true;
    // Every mode but the normal one counts as a password, including the one that shows nothing.
    state.passwordEdit = edit()->echoMode() != QLineEdit::Normal;
    if (edit()->hasSelectedText())
        state.selected = true;
    return state;
}

QString LineEditAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return shown();
    // The placeholder is the last resort for a name: it is used only if no accessible name is set
    // and the base class finds none either, such as one from a label.
    if (t == QAccessible::Name && edit()->accessibleName().isEmpty() && !edit()->placeholderText().isEmpty()
        && QAccessibleWidget::text(t).isEmpty())
        return edit()->placeholderText();
    return QAccessibleWidget::text(t);
}

void LineEditAccessible::setText(QAccessible::Text t, const QString &text)
{
    // Only the value of a writable field is set here; names, descriptions and read-only fields go
    // to the base class.
    if (t != QAccessible::Value || edit()->isReadOnly()) {
        QAccessibleWidget::setText(t, text);
        return;
    }
    edit()->setText(text);
}

void *LineEditAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Each cast must name its interface, because the bases lie at different addresses within the
    // object and the caller gets a bare pointer.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

void LineEditAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    // At most one selection exists, at index 0. Any other index, or no selection, leaves both
    // offsets at 0.
    if (selectionIndex != 0 || !edit()->hasSelectedText())
        return;
    *startOffset = edit()->selectionStart();
    *endOffset = *startOffset + int(edit()->selectedText().size());
}

int LineEditAccessible::selectionCount() const
{
    return edit()->hasSelectedText() ? 1 : 0;
}

void LineEditAccessible::addSelection(int startOffset, int endOffset)
{
    // A field holds one selection, so adding one replaces the one there is.
    setSelection(0, startOffset, endOffset);
}

void LineEditAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        edit()->deselect();
}

void LineEditAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    const int size = characterCount();
    startOffset = std::clamp(startOffset, 0, size);
    endOffset = std::clamp(endOffset, 0, size);
    // The end may lie before the start: offsets 5 and 2 give the length -3, which QLineEdit takes
    // as a selection reaching left from 5.
    edit()->setSelection(startOffset, endOffset - startOffset);
}

int LineEditAccessible::cursorPosition() const
{
    return edit()->cursorPosition();
}

void LineEditAccessible::setCursorPosition(int position)
{
    edit()->setCursorPosition(std::clamp(position, 0, characterCount()));
}

QString LineEditAccessible::text(int startOffset, int endOffset) const
{
    const QString all = shown();
    // A negative end means the end of the text. It is settled first because the start is then
    // limited by it: for "abc", offsets 5 and -1 become 3 and 3 and give an empty string.
    if (endOffset < 0 || endOffset > all.size())
        endOffset = int(all.size());
    startOffset = std::clamp(startOffset, 0, endOffset);
    return all.mid(startOffset, endOffset - startOffset);
}

int LineEditAccessible::characterCount() const
{
    return int(shown().size());
}

QRect LineEditAccessible::characterRect(int offset) const
{
    const QString all = shown();
    if (offset < 0 || offset >= all.size())
        return {};
    // From the start of the text box; a text scrolled sideways is not followed.
    QLineEdit *field = edit();
    const QFontMetrics metrics(field->font());
    const QRect box = field->contentsRect().marginsRemoved(field->textMargins());
    // The left edge is the width of all text before the character, and the height is that of the
    // font, centred in the box, so rectangles of one line share top and height.
    const QRect character(box.left() + 2 + metrics.horizontalAdvance(all.left(offset)),
        box.center().y() - metrics.height() / 2, metrics.horizontalAdvance(all.mid(offset, 1)), metrics.height());
    return QRect(field->mapToGlobal(character.topLeft()), character.size());
}

int LineEditAccessible::offsetAtPoint(const QPoint &point) const
{
    const QPoint local = edit()->mapFromGlobal(point);
    // Points outside the field give -1; inside it, the nearest cursor position is returned, which
    // may be the one after the last character.
    if (!edit()->rect().contains(local))
        return -1;
    return edit()->cursorPositionAt(local);
}

void LineEditAccessible::scrollToSubstring(int startIndex, int)
{
    // The field scrolls by itself to keep its cursor visible, so moving the cursor brings the
    // place into view; the end index is not used.
    setCursorPosition(startIndex);
}

QString LineEditAccessible::attributes(int, int *startOffset, int *endOffset) const
{
    // One run over the whole text: runs of no length make a reader cut a line short.
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

QString LineEditAccessible::textAtOffset(
    int offset, QAccessible::TextBoundaryType boundary, int *startOffset, int *endOffset) const
{
    const QString all = shown();
    if (TextUnits::answers(boundary))
        return TextUnits::at(all, offset, boundary, startOffset, endOffset);
    // One line: the whole text is its line and its paragraph.
    *startOffset = 0;
    *endOffset = int(all.size());
    return all;
}

QString LineEditAccessible::textBeforeOffset(
    int offset, QAccessible::TextBoundaryType boundary, int *startOffset, int *endOffset) const
{
    const QString all = shown();
    // For a unit TextUnits does not answer, nothing precedes the single line, so the result is an
    // empty run at the start.
    if (TextUnits::answers(boundary))
        return TextUnits::before(all, offset, boundary, startOffset, endOffset);
    *startOffset = *endOffset = 0;
    return {};
}

QString LineEditAccessible::textAfterOffset(
    int offset, QAccessible::TextBoundaryType boundary, int *startOffset, int *endOffset) const
{
    const QString all = shown();
    // Likewise nothing follows the line, and the empty run lies at the end of the text.
    if (TextUnits::answers(boundary))
        return TextUnits::after(all, offset, boundary, startOffset, endOffset);
    *startOffset = *endOffset = int(all.size());
    return {};
}

void LineEditAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void LineEditAccessible::insertText(int offset, const QString &text)
{
    // Equal offsets replace nothing, which makes it a plain insertion.
    replaceText(offset, offset, text);
}

void LineEditAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    // Offsets refer to the shown text; in a field that hides its text they would not fit the real
    // one, so it is left alone.
    if (edit()->isReadOnly() || edit()->echoMode() != QLineEdit::Normal)
        return;
    QString all = edit()->text();
    startOffset = std::clamp(startOffset, 0, int(all.size()));
    // An end before the start is raised to it, so the length is never negative. For "hello",
    // offsets 1 and 3 with "i" replace "el" and give "hilo", with the cursor at 2.
    endOffset = std::clamp(endOffset, startOffset, int(all.size()));
    all.replace(startOffset, endOffset - startOffset, text);
    edit()->setText(all);
    // Setting the text moves the cursor to the end, so it is put back right behind the inserted
    // part.
    edit()->setCursorPosition(startOffset + int(text.size()));
}
