#pragma once

#include <QString>
#include <QStringView>

// How a file name is shown, and how a shown text turns back into a name. Names are FileName
// strings (raw bytes as lone surrogates). What is shown is readable, never reorders the line,
// and names one name only:
// - a name that is not UTF-8 but reads as GB18030 from end to end (names from Windows archives)
//   is shown in that reading with the note "（GBK）" after it, so it never looks like the UTF-8
//   name of the same characters; any other byte that is not UTF-8 is written "\xFF";
// - direction controls (U+202A..U+202E, U+2066..U+2069, U+200E, U+200F, U+061C) and characters
//   that draw nothing (U+200B, U+00AD, U+FEFF, ...) are written "\u202E", other control
//   characters "\n", "\t" or "\x1B", never applied;
// - a backslash of the name that such an escape could be taken for is written "\\", and a name
//   of its own ending in "（GBK）" shows its "（" as "\uFF08".
// A path is shown name by name, so each folder on it shows as the file list shows it.
namespace NameDisplay {

// The note after a name read as GB18030.
inline const QString GbkNote = QStringLiteral("（GBK）");

QString shown(QStringView nameOrPath);
// Whether a character of a name shows as something else (an escape).
bool isEscaped(char32_t c);
// Whether the name is shown in its GB18030 reading (with the note).
bool readsAsGb18030(QStringView name);

// The name or path a shown text stands for, the inverse of shown(): escapes are read back
// ("\xFF" a raw byte, "\u202E" the control character, "\\" a backslash), other backslashes
// are characters, and a name ending in the note is written in GB18030.
QString fromShown(QStringView text);

// The name meant by the shown text of original after editing. Left as it was, it is original.
// Escapes are read back as fromShown() reads them; the note keeps the name in GB18030 only when
// original was shown with it, so a name typed with "（GBK）" at its end keeps those characters.
QString fromEdited(QStringView original, QStringView edited);

} // namespace NameDisplay
