/*
 * Decides which charset and language the legacy byte texts are taken to have, and converts between
 * those bytes and QString. An override set through setOverride comes first, then the environment;
 * name() settles the charset that decode() and encode() use. A mutex guards the two overrides and
 * is released before the environment is read.
 */
#include "core/system/LocaleCharset.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <langinfo.h>
#include <locale.h>
#include <mutex>

namespace {

std::mutex g_lock;
QByteArray g_charsetOverride;
QByteArray g_languageOverride;

QByteArray widened(QByteArray charset)
{
    // GB18030 extends GB2312 and GBK, so text in those charsets still decodes and more characters
    // can be encoded.
    const QByteArray upper = charset.toUpper();
    if (upper == "GB2312" || upper == "GBK" || upper == "CP936" || upper == "EUC-CN")
        return "GB18030";
    if (upper == "UTF8")
        return "UTF-8";
    // The neutral C locale is no choice at all; the programs' texts are Chinese.
    if (upper == "ANSI_X3.4-1968" || upper == "ASCII" || upper == "US-ASCII")
        return "GB18030";
    return charset;
}

// Read from the environment rather than the process's global locale, which
// stays "C" until an application object has called setlocale().
QByteArray environmentCharset()
{
    locale_t loc = newlocale(LC_CTYPE_MASK, "", locale_t(0));
    if (loc == locale_t(0))
        return "UTF-8";
    // The string belongs to loc, so it is copied before freelocale.
    QByteArray charset = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
    return charset.isEmpty() ? QByteArray("UTF-8") : charset;
}

QByteArray environmentLanguage()
{
    // This is the order in which the C library resolves LC_CTYPE. An empty variable counts as
    // unset.
    for (const char *var : { "LC_ALL", "LC_CTYPE", "LANG" }) {
        const QByteArray value = qgetenv(var);
        if (!value.isEmpty())
            return value;
    }
    return QByteArray();
}

} // namespace

namespace LocaleCharset {

QByteArray name()
{
    {
        std::lock_guard guard(g_lock);
        if (!g_charsetOverride.isEmpty())
            return widened(g_charsetOverride);
    }
    // Worked out once, so later changes to the environment are not seen, while an override takes
    // effect at the next call.
    static const QByteArray fromEnvironment = widened(environmentCharset());
    return fromEnvironment;
}

QByteArray processCodeset()
{
    // Unlike name(), this follows the last setlocale() call and ignores the override.
    const char *codeset = ::nl_langinfo(CODESET);
    return codeset ? QByteArray(codeset) : QByteArray();
}

bool isChineseLocale()
{
    QByteArray language;
    {
        std::lock_guard guard(g_lock);
        language = g_languageOverride;
    }
    if (language.isEmpty())
        language = environmentLanguage();
    // No locale chosen (C, POSIX) reads as Chinese, the language of every text of the programs.
    return language.isEmpty() || language.startsWith("zh") || language == "C" || language.startsWith("C.")
        || language == "POSIX";
}

QByteArray legacyFallback()
{
    if (isChineseLocale())
        return "GB18030";
    // UTF-8 is no legacy charset, so en_US.UTF-8 ends at ISO-8859-1, while a locale using
    // ISO-8859-2 keeps it.
    const QByteArray charset = name();
    if (charset != "UTF-8" && charset != "ANSI_X3.4-1968")
        return charset;
    return "ISO-8859-1";
}

QString decode(QByteArrayView bytes)
{
    QStringDecoder decoder(name().constData());
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

QByteArray encode(QStringView text)
{
    QStringEncoder encoder(name().constData());
    // Reached when Qt has no converter for the name. Characters outside Latin-1 are then lost.
    if (!encoder.isValid())
        return text.toString().toLatin1();
    return encoder.encode(text);
}

void setOverride(const QByteArray &charset, const QByteArray &language)
{
    // Both values change under one lock. An empty value brings the environment back for that part.
    std::lock_guard guard(g_lock);
    g_charsetOverride = charset;
    g_languageOverride = language;
}

} // namespace LocaleCharset
