#include "viewer/ViewerMode.h"

#include "core/system/LocaleCharset.h"
#include "viewer/MediaCodecs.h"
#include "viewer/Utf8Check.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QStringDecoder>

namespace {

bool isShownPicture(const QString &mime)
{
    static const QList<QByteArray> supported = QImageReader::supportedMimeTypes();
    return supported.contains(mime.toLatin1());
}

// Lead bytes 0x81-0xFE take a second byte 0x40-0xFE (not 0x7F), or three more
// as digit, lead, digit for the four-byte form. Chinese text is mostly made of
// pairs of high bytes (the GB2312 part); a Western single-byte text whose
// accented letters happen to pair up with a following ASCII letter is not.
bool isValidGb18030(QByteArrayView head)
{
    const auto *p = reinterpret_cast<const uchar *>(head.data());
    const qsizetype n = head.size();
    qsizetype pairs = 0;
    qsizetype highPairs = 0;
    for (qsizetype i = 0; i < n;) {
        const uchar c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c == 0x80 || c == 0xFF)
            return false;
        if (i + 1 >= n)
            break; // cut off by the end of head
        const uchar second = p[i + 1];
        if (second >= 0x40 && second <= 0xFE && second != 0x7F) {
            ++pairs;
            if (c >= 0xA1 && second >= 0xA1)
                ++highPairs;
            i += 2;
        } else if (second >= 0x30 && second <= 0x39) {
            if (i + 3 >= n)
                break;
            if (p[i + 2] < 0x81 || p[i + 2] > 0xFE || p[i + 3] < 0x30 || p[i + 3] > 0x39)
                return false;
            ++pairs;
            i += 4;
        } else {
            return false;
        }
    }
    return pairs > 0 && highPairs * 5 >= pairs * 4;
}

// A character cut off by the end of head stays pending in the decoder and is no error.
bool readsCleanly(const QByteArray &charset, QByteArrayView head)
{
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return false;
    const QString decoded = decoder.decode(head);
    return !decoder.hasError();
}

} // namespace

bool looksLikeText(QByteArrayView head)
{
    if (head.isEmpty())
        return true;
    qsizetype control = 0;
    for (char ch : head) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == 0)
            return false;
        if (c < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f' && c != 0x1b)
            ++control;
    }
    return control * 100 < head.size() * 2;
}

ViewerMode chooseViewerMode(const QString &path, QByteArrayView head)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("htm") || suffix == QLatin1String("html") || suffix == QLatin1String("mht"))
        return ViewerMode::vmodeWeb;
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF"))
        return ViewerMode::vmodeUnicode;
    QMimeDatabase db;
    const QString mime = db.mimeTypeForFileNameAndData(path, head.toByteArray()).name();
    if (isShownPicture(mime) || mime.startsWith(QLatin1String("audio/")) || mime.startsWith(QLatin1String("video/"))
        || !MediaCodecs::containerOf(head).isEmpty())
        return ViewerMode::vmodeMedia;
    return looksLikeText(head) ? ViewerMode::vmodeText : ViewerMode::vmodeBinary;
}

ViewerMode viewerModeForTab(int tab)
{
    switch (tab) {
    case 1:
        return ViewerMode::vmodeBinary;
    case 2:
        return ViewerMode::vmodeHex;
    case 3:
        return ViewerMode::vmodeMedia;
    case 4:
        return ViewerMode::vmodeWeb;
    default:
        return ViewerMode::vmodeText;
    }
}

int tabForViewerMode(ViewerMode mode, int current)
{
    switch (mode) {
    case ViewerMode::vmodeText:
    case ViewerMode::vmodeUnicode:
    case ViewerMode::vmodeRTF:
        return 0;
    case ViewerMode::vmodeBinary:
        return 1;
    case ViewerMode::vmodeHex:
        return 2;
    case ViewerMode::vmodeMedia:
        return 3;
    case ViewerMode::vmodeWeb:
        return 4;
    case ViewerMode::vmodeWLX:
        break;
    }
    return current;
}

TextEncoding detectTextEncoding(QByteArrayView head)
{
    if (head.startsWith("\xFF\xFE"))
        return { "UTF-16LE", 2, TextEncoding::Unit::Utf16LE };
    if (head.startsWith("\xFE\xFF"))
        return { "UTF-16BE", 2, TextEncoding::Unit::Utf16BE };
    if (head.startsWith("\xEF\xBB\xBF"))
        return { "UTF-8", 3, TextEncoding::Unit::Byte };
    if (isValidUtf8Start(head))
        return { "UTF-8", 0, TextEncoding::Unit::Byte };
    // The interface is Chinese: Chinese text comes before the locale's own single-byte set.
    if (isValidGb18030(head))
        return { "GB18030", 0, TextEncoding::Unit::Byte };
    // Bytes that the fallback set cannot read (a Western text under a Chinese locale) are Latin-1,
    // in which every byte is a character.
    const QByteArray fallback = LocaleCharset::legacyFallback();
    if (!readsCleanly(fallback, head))
        return { "ISO-8859-1", 0, TextEncoding::Unit::Byte };
    return { fallback, 0, TextEncoding::Unit::Byte };
}

QList<TextEncodingChoice> textEncodingChoices()
{
    using Unit = TextEncoding::Unit;
    return {
        { QStringLiteral("UTF-8"), { "UTF-8", 0, Unit::Byte } },
        { QStringLiteral("GB18030（简体中文）"), { "GB18030", 0, Unit::Byte } },
        { QStringLiteral("Big5（繁体中文）"), { "Big5", 0, Unit::Byte } },
        { QStringLiteral("UTF-16 LE"), { "UTF-16LE", 0, Unit::Utf16LE } },
        { QStringLiteral("UTF-16 BE"), { "UTF-16BE", 0, Unit::Utf16BE } },
        { QStringLiteral("Latin-1（西欧）"), { "ISO-8859-1", 0, Unit::Byte } },
    };
}

TextEncoding withMarkOf(TextEncoding chosen, QByteArrayView head)
{
    const bool marked = (chosen.unit == TextEncoding::Unit::Utf16LE && head.startsWith("\xFF\xFE"))
        || (chosen.unit == TextEncoding::Unit::Utf16BE && head.startsWith("\xFE\xFF"));
    if (marked)
        chosen.bom = 2;
    else if (chosen.name == "UTF-8" && head.startsWith("\xEF\xBB\xBF"))
        chosen.bom = 3;
    return chosen;
}
