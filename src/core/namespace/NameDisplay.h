#pragma once

#include <QString>
#include <QStringView>

// How a file name is shown, and how an edited shown name turns back into a name.
// Names are FileName strings (raw bytes as lone surrogates). What is shown is readable
// and never reorders the line: bytes that are not UTF-8 are read as GB18030 when they
// make sense that way (names from Windows archives), else written as "\xFF"; direction
// controls (U+202A..U+202E, U+2066..U+2069, U+200E, U+200F, U+061C) and characters
// that draw nothing (U+200B, U+00AD, U+FEFF, ...) are written as "\u202E", other
// control characters as "\n", "\t" or "\x1B", never applied. A backslash of the name
// that such an escape could be taken for is written "\\", so no two names look alike.
namespace NameDisplay {

QString shown(QStringView name);
// Whether a character of a name shows as something else (an escape).
bool isEscaped(char32_t c);

// The name meant by a shown text after editing. What the user left as it was keeps the
// original's characters and bytes; what was typed is taken as typed, with the escapes
// above read back ("\xFF" a raw byte, "\u202E" the control character, "\\" a backslash).
QString fromEdited(QStringView original, QStringView edited);

} // namespace NameDisplay
