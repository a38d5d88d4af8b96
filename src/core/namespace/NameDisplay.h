#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

// How a file name is shown, and how a shown text turns back into a name. Names are FileName
// strings (raw bytes as lone surrogates). What is shown is readable, never reorders the line,
// and names one name only: two names that differ never show alike, as far as the characters
// tell. Written as escapes ("\xFF", "\u00A0", "\U000E0001", "\n", "\x20") are:
// - every byte that is not UTF-8, but in a name that reads as GB18030 from end to end (names
//   from Windows archives): that one shows in that reading with the note "（GBK）" after it;
// - what draws nothing or as something else, wherever it stands: controls, format characters
//   (direction controls, joiners, variation selectors, ...) and the rest that is ignorable,
//   blanks other than the plain space, private use, unassigned code points, noncharacters,
//   and the canonical twins of other characters (the Kelvin sign, CJK compatibility ideographs);
// - where it stands: plain spaces at either end of a name; in a name that is not composed (NFC)
//   its marks; a mark with nothing to sit on or on the same mark; the "（" of "（GBK）" anywhere
//   but in the note, and the first character of an end that looks like the note (Cyrillic К,
//   full-width or ASCII letters and brackets) in a name without it;
// - a backslash of the name that such an escape could be taken for, written "\\".
// The joiners and selectors of an emoji sequence the emoji font draws as one picture (RGI) stay.
// Letters of different scripts that are drawn alike (Cyrillic а and Latin a) are not escaped
// elsewhere: a name may be written in any script.
// A path is shown name by name, so each folder on it shows as the file list shows it.
namespace NameDisplay {

// The note after a name read as GB18030.
inline const QString GbkNote = QStringLiteral("（GBK）");

QString shown(QStringView nameOrPath);
// Whether a name or path (its bytes) of plain ASCII shows exactly as it is, as most do: the
// quick test for many paths at once.
bool showsAsItIs(QByteArrayView nameOrPath);
// Whether a character shows as an escape in some names (at an end, after a mark, ...) or in all.
bool mayBeEscaped(char32_t c);
// The part of a name after its last dot, shown as the name shows it, and as if it began a name
// (a blank or a mark at its start is escaped too): the type column's text of an unknown type.
QString shownExtension(QStringView name);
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
