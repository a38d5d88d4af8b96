#pragma once

#include <QAccessible>
#include <QString>

// Words and sentences of a text for a screen reader's text-at-offset questions, answered
// here for every offset a reader may send: the toolkit's own answer at the start or the end
// of a text never returns. Offsets are UTF-16 positions, as the rest of the text interface.
namespace TextUnits {

// The unit of that boundary at offset, before it and after it; empty (start = end) where
// there is none. Lines end after their line break.
QString at(const QString &text, int offset, QAccessible::TextBoundaryType boundary, int *start, int *end);
QString before(const QString &text, int offset, QAccessible::TextBoundaryType boundary, int *start, int *end);
QString after(const QString &text, int offset, QAccessible::TextBoundaryType boundary, int *start, int *end);

// A screen reader counts characters, the text UTF-16 units: the characters in the first
// utf16 units, and the units of the first characters.
int characters(const QString &text, int utf16);
int utf16(const QString &text, int characters);

// Whether these functions answer that boundary.
bool answers(QAccessible::TextBoundaryType boundary);

} // namespace TextUnits
