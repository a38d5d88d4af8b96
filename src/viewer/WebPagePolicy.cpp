/*
 * Decides which addresses a previewed page may load and maps them to files. The constructor fixes
 * the page and its folder; fileFor() turns an address into a canonical path below that folder, and
 * allows() adds the rules for each kind of load. When the page cannot be resolved, both stay empty
 * and fileFor() refuses every address.
 */
#include "viewer/WebPagePolicy.h"

#include "core/namespace/FileName.h"
#include "core/namespace/PathParts.h"
#include "viewer/Utf8Check.h"

#include <algorithm>

WebPagePolicy::WebPagePolicy(const QString &pageFile, const Files &files)
    : m_files(files)
{
    if (m_files.regularFile)
        m_page = m_files.regularFile(pageFile);
    if (!m_page.isEmpty())
        m_folder = PathParts::withFinalSlash(PathParts::parentOf(m_page));
}

QUrl WebPagePolicy::urlOf(const QString &path)
{
    return QUrl::fromEncoded(
        QByteArray(kScheme) + ':' + FileName::encode(path).toPercentEncoding("/"), QUrl::StrictMode);
}

QString WebPagePolicy::fileFor(const QUrl &url) const
{
    // The empty page is tested first, so regularFile is not called below when none was given. An
    // address with a host is refused, as urlOf() never writes one.
    if (m_page.isEmpty() || url.scheme().compare(QLatin1String(kScheme), Qt::CaseInsensitive) != 0
        || !url.host().isEmpty())
        return QString();
    // Decoded from the encoded form to raw bytes, so that names that are not UTF-8 survive.
    const std::optional<QByteArray> bytes = FileName::percentDecoded(url.path(QUrl::FullyEncoded).toLatin1());
    if (!bytes || bytes->contains('\0'))
        return QString();
    // Links and ".." are resolved, so a link inside the folder to a file outside stays out.
    const QString path = m_files.regularFile(FileName::decode(*bytes));
    // The folder's final slash makes the prefix end at a whole name: "/a/b/" does not match
    // "/a/bc/x".
    return path.startsWith(m_folder) ? path : QString();
}

QString WebPagePolicy::shownName(const QUrl &url) const
{
    if (url.scheme().compare(QLatin1String(kScheme), Qt::CaseInsensitive) != 0 && !url.isLocalFile())
        return QString();
    const std::optional<QByteArray> bytes = FileName::percentDecoded(url.path(QUrl::FullyEncoded).toLatin1());
    const QString name = bytes ? PathParts::nameOf(FileName::decode(*bytes)) : QString();
    return m_files.shown ? m_files.shown(name) : name;
}

bool WebPagePolicy::allows(const QUrl &url, Kind kind) const
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("about"))
        return kind != Kind::Request;
    if (scheme == QLatin1String("data"))
        return kind == Kind::Resource || kind == Kind::SubFrame;
    if (kind == Kind::Request)
        return false;
    const QString file = fileFor(url);
    if (file.isEmpty())
        return false;
    // Another page of the folder may fill a frame but not replace the page itself.
    return kind != Kind::MainFrame || file == m_page;
}

QByteArray WebPagePolicy::contentType(const QString &mimeType, QByteArrayView head)
{
    QByteArray type = mimeType.toUtf8();
    const bool text = mimeType.startsWith(QLatin1String("text/")) || mimeType.endsWith(QLatin1String("+xml"))
        || mimeType == QLatin1String("application/javascript") || mimeType == QLatin1String("application/json");
    if (!text)
        return type;
    const bool marked = head.startsWith("\xEF\xBB\xBF") || head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF");
    const bool beyondAscii = std::any_of(head.begin(), head.end(), [](char c) { return uchar(c) >= 0x80; });
    // The bytes C3 A9 add the charset; a lone E9 before a letter is not UTF-8 and leaves the type
    // as it was. Marked or pure ASCII text needs no addition.
    if (!marked && beyondAscii && isValidUtf8Start(head))
        type += ";charset=utf-8";
    return type;
}
