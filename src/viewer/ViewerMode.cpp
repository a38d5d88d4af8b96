#include "viewer/ViewerMode.h"

#include "core/LocaleCharset.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QStringDecoder>

namespace {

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

bool isShownPicture(const QString &mime)
{
    static const QList<QByteArray> supported = QImageReader::supportedMimeTypes();
    return supported.contains(mime.toLatin1());
}

// A multi-byte sequence cut off by the end of head is not an error.
bool isValidUtf8(QByteArrayView head)
{
    QStringDecoder decoder(QStringConverter::Utf8);
    qsizetype end = head.size();
    for (qsizetype back = 1; back <= 3 && end - back >= 0; ++back) {
        const unsigned char c = static_cast<unsigned char>(head[end - back]);
        if ((c & 0xC0) == 0xC0) {
            const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            if (back < length)
                end -= back;
            break;
        }
        if ((c & 0xC0) != 0x80)
            break;
    }
    const QString decoded = decoder.decode(head.first(end));
    return !decoder.hasError();
}

} // namespace

ViewerMode chooseViewerMode(const QString &path, QByteArrayView head)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("htm") || suffix == QLatin1String("html") || suffix == QLatin1String("mht"))
        return ViewerMode::vmodeWeb;
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF"))
        return ViewerMode::vmodeUnicode;
    QMimeDatabase db;
    const QString mime = db.mimeTypeForFileNameAndData(path, head.toByteArray()).name();
    if (isShownPicture(mime) || mime.startsWith(QLatin1String("audio/")) || mime.startsWith(QLatin1String("video/")))
        return ViewerMode::vmodeMedia;
    return looksLikeText(head) ? ViewerMode::vmodeText : ViewerMode::vmodeBinary;
}

ViewerMode viewerModeForTab(int tab)
{
    switch (tab) {
    case 1: return ViewerMode::vmodeBinary;
    case 2: return ViewerMode::vmodeHex;
    case 3: return ViewerMode::vmodeMedia;
    case 4: return ViewerMode::vmodeWeb;
    default: return ViewerMode::vmodeText;
    }
}

int tabForViewerMode(ViewerMode mode, int current)
{
    switch (mode) {
    case ViewerMode::vmodeText:
    case ViewerMode::vmodeUnicode:
    case ViewerMode::vmodeRTF: return 0;
    case ViewerMode::vmodeBinary: return 1;
    case ViewerMode::vmodeHex: return 2;
    case ViewerMode::vmodeMedia: return 3;
    case ViewerMode::vmodeWeb: return 4;
    case ViewerMode::vmodeWLX: break;
    }
    return current;
}

TextEncoding detectTextEncoding(QByteArrayView head)
{
    if (head.startsWith("\xFF\xFE"))
        return {"UTF-16LE", 2, TextEncoding::Unit::Utf16LE};
    if (head.startsWith("\xFE\xFF"))
        return {"UTF-16BE", 2, TextEncoding::Unit::Utf16BE};
    if (head.startsWith("\xEF\xBB\xBF"))
        return {"UTF-8", 3, TextEncoding::Unit::Byte};
    if (isValidUtf8(head))
        return {"UTF-8", 0, TextEncoding::Unit::Byte};
    return {LocaleCharset::legacyFallback(), 0, TextEncoding::Unit::Byte};
}
