#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// File names are the bytes the file system holds. Inside the program they travel as QString,
// losslessly: UTF-8 is decoded, and every byte that is not part of valid UTF-8 becomes one
// lone low surrogate U+DC80..U+DCFF, which encode() turns back into that byte. Every call that
// hands a path to the system goes through encode(), every name read from it through decode().
namespace FileName {

QString decode(QByteArrayView bytes);
QByteArray encode(QStringView text);
// The same, onto the end of out: many names into one buffer without a string for each.
void appendDecoded(QString &out, QByteArrayView bytes);
void appendEncoded(QByteArray &out, QStringView text);

// True when text holds a byte that decode() could not read as UTF-8.
bool hasRawBytes(QStringView text);

// The bytes of a percent-encoded text (URIs, Trash records); empty when a "%" is not followed
// by two hexadecimal digits.
std::optional<QByteArray> percentDecoded(QByteArrayView text);

// File-system wildcard match: "*" any run, "?" one character, letters without
// regard to case; "*.*" matches every name, also names without a dot.
bool matchesWildcard(QStringView name, QStringView pattern);

} // namespace FileName
