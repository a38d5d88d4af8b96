#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The locale's character set: what the system's texts call the ANSI code page.
// Text without a byte-order mark is read in it.
namespace LocaleCharset {

// The character set's name as the converters know it ("UTF-8", "GB18030").
// GB2312 and GBK are widened to GB18030, which decodes everything they do;
// the plain C locale's ASCII reads as GB18030 too.
QByteArray name();

// True when the locale's language is Chinese, whatever its character set, or
// when no locale was chosen (C, POSIX).
bool isChineseLocale();

// The process's own character set as the C library names it, unwidened and without
// the tests' override ("ANSI_X3.4-1968" in the plain C locale); empty when unknown.
QByteArray processCodeset();

// Where bytes are not UTF-8 and the locale gives no other hint: GB18030 for
// Chinese locales, the locale's set when it is not UTF-8, else Latin-1.
QByteArray legacyFallback();

QString decode(QByteArrayView bytes);
QByteArray encode(QStringView text);

// Tests pin the character set and language; empty texts restore the locale's.
void setOverride(const QByteArray &charset, const QByteArray &language = QByteArray());

} // namespace LocaleCharset
