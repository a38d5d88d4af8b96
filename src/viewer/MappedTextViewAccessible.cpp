/*
 * Presents the text around a MappedTextView's caret to screen readers through Qt's accessibility
 * interfaces. install() registers a factory, Qt calls it for an object whose interface is wanted,
 * and interface_cast() then hands out the text interface. The methods fetch caretText() afresh on
 * each call and keep no copy, so an offset is good only for the text as it stood when it was
 * given. Offsets are converted with TextUnits on their way into the view and on their way out.
 */
#include "viewer/MappedTextViewAccessible.h"

#include "viewer/MappedTextView.h"
#include "widgets/TextUnits.h"

namespace {

using Unit = QString (*)(const QString &, int, QAccessible::TextBoundaryType, int *, int *);

// Runs one TextUnits lookup in UTF-16 units and rewrites both ends it reports in characters,
// against the same string. With one character beyond U+FFFF followed by "ab", offset 2 goes in as
// 3, and an end of 4 comes back as 3.
QString inCharacters(
    const QString &all, int offset, QAccessible::TextBoundaryType boundary, int *startOffset, int *endOffset, Unit unit)
{
    const QString found = unit(all, TextUnits::utf16(all, offset), boundary, startOffset, endOffset);
    *startOffset = TextUnits::characters(all, *startOffset);
    *endOffset = TextUnits::characters(all, *endOffset);
    return found;
}

} // namespace

MappedTextViewAccessible::MappedTextViewAccessible(MappedTextView *view)
    : QAccessibleWidget(view, QAccessible::EditableText)
{
}

void MappedTextViewAccessible::install()
{
    // The initialiser of a function-local static runs once, so later calls do not register again.
    static const bool installed = [] {
        QAccessible::installFactory([](const QString &, QObject *object) -> QAccessibleInterface * {
            // Qt offers the factory objects of other classes too; null lets it go on to the next
            // factory. Qt's accessibility cache owns the interface returned.
            if (auto *view = qobject_cast<MappedTextView *>(object))
                return new MappedTextViewAccessible(view);
            return nullptr;
        });
        return true;
    }();
    Q_UNUSED(installed);
}

MappedTextView *MappedTextViewAccessible::view() const
{
    // The cast holds because the constructor takes nothing but a MappedTextView.
    return static_cast<MappedTextView *>(widget());
}

QAccessible::State MappedTextViewAccessible::state() const
{
    // The base supplies what holds for any widget, such as focus. The role is EditableText, so
    // readOnly has to say that the text cannot be changed.
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QString MappedTextViewAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return view()->caretText();
    // A name set on the view wins: it is left to the base class below.
    if (t == QAccessible::Name && view()->accessibleName().isEmpty()) {
        switch (view()->layout()) {
        case MappedTextView::Layout::Text:
            return QStringLiteral("预览内容");
        case MappedTextView::Layout::Binary:
            return QStringLiteral("二进制视图");
        case MappedTextView::Layout::Hex:
            return QStringLiteral("十六进制视图");
        }
    }
    return QAccessibleWidget::text(t);
}

void *MappedTextViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The result is a void pointer, so the cast must come first: with two base classes, the text
    // interface lies at another address than the object's start.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

// Agrees with selectionCount() being 0: whatever index is asked for, the range is empty.
void MappedTextViewAccessible::selection(int, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
}

// Offsets here are characters, the view's UTF-16 units: a character beyond U+FFFF is two.
int MappedTextViewAccessible::cursorPosition() const
{
    return TextUnits::characters(view()->caretText(), view()->caretOffset());
}

// scrollToSubstring() comes through here as well, so scrolling to a place moves the caret there.
void MappedTextViewAccessible::setCursorPosition(int position)
{
    view()->setCaretOffset(TextUnits::utf16(view()->caretText(), position));
}

QString MappedTextViewAccessible::text(int startOffset, int endOffset) const
{
    const QString all = view()->caretText();
    // A negative end means the end of the text. The end is settled first and the start held below
    // it, so in "hello" a start of 4 with an end of 2 gives an empty string, not a negative
    // length.
    int end = endOffset < 0 ? int(all.size()) : std::min(int(all.size()), TextUnits::utf16(all, endOffset));
    const int start = std::clamp(TextUnits::utf16(all, startOffset), 0, end);
    return all.mid(start, end - start);
}

int MappedTextViewAccessible::characterCount() const
{
    const QString all = view()->caretText();
    return TextUnits::characters(all, int(all.size()));
}

QRect MappedTextViewAccessible::characterRect(int offset) const
{
    const QRect inViewport = view()->characterRect(TextUnits::utf16(view()->caretText(), offset));
    if (inViewport.isEmpty())
        return {};
    // Accessibility wants screen coordinates; only the corner is mapped, as the size stays the
    // same.
    return QRect(view()->viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size());
}

int MappedTextViewAccessible::offsetAtPoint(const QPoint &point) const
{
    const int at = view()->offsetAt(view()->viewport()->mapFromGlobal(point));
    // A negative answer is no offset and is passed on unconverted.
    return at < 0 ? at : TextUnits::characters(view()->caretText(), at);
}

QString MappedTextViewAccessible::attributes(int, int *startOffset, int *endOffset) const
{
    // One run without attributes over the whole text: a reader speaks a line as the runs it
    // lies in, and runs of no length made it drop the line's last character.
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

QString MappedTextViewAccessible::textAtOffset(
    int offset, QAccessible::TextBoundaryType boundary, int *startOffset, int *endOffset) const
{
    // For other boundaries Qt's own version works on text() and characterCount(), which already
    // speak in characters, so nothing is converted there. The two methods below split the work the
    // same way.
    if (TextUnits::answers(boundary))
        return inCharacters(view()->caretText(), offset, boundary, startOffset, endOffset, TextUnits::at);
    return QAccessibleTextInterface::textAtOffset(offset, boundary, startOffset, endOffset);
}

QString MappedTextViewAccessible::textBeforeOffset(
    int offset, QAccessible::TextBoundaryType boundary, int *startOffset, int *endOffset) const
{
    if (TextUnits::answers(boundary))
        return inCharacters(view()->caretText(), offset, boundary, startOffset, endOffset, TextUnits::before);
    return QAccessibleTextInterface::textBeforeOffset(offset, boundary, startOffset, endOffset);
}

QString MappedTextViewAccessible::textAfterOffset(
    int offset, QAccessible::TextBoundaryType boundary, int *startOffset, int *endOffset) const
{
    if (TextUnits::answers(boundary))
        return inCharacters(view()->caretText(), offset, boundary, startOffset, endOffset, TextUnits::after);
    return QAccessibleTextInterface::textAfterOffset(offset, boundary, startOffset, endOffset);
}
