/*
 * Decides which URLs a previewed page may load and which file each one stands for. The constructor
 * fixes the canonical page and folder; allows sorts a URL by scheme and kind, and leaves the
 * page's own scheme to fileFor, which compares canonical paths.
 */
#include "viewer/WebPagePolicy.h"

#include "core/namespace/PathParts.h"
#include "viewer/Utf8Check.h"

#include <QFileInfo>
#include <algorithm>

WebPagePolicy::WebPagePolicy(const QString &pageFile)
{
    const QFileInfo info(pageFile);
    // The canonical path of a missing file is empty, which leaves both members empty.
    m_page = info.canonicalFilePath();
    if (!m_page.isEmpty())
        m_folder = PathParts::withFinalSlash(info.canonicalPath());
}

QUrl WebPagePolicy::urlOf(const QString &path)
{
    QUrl url;
    url.setScheme(QLatin1String(kScheme));
    url.setPath(path);
    return url;
}

QString WebPagePolicy::fileFor(const QUrl &url) const
{
    // The test of m_page matters: every path starts with an empty m_folder, so without it a
    // missing page would open up the whole disk.
    if (m_page.isEmpty() || url.scheme().compare(QLatin1String(kScheme), Qt::CaseInsensitive) != 0
        || !url.host().isEmpty())
        return QString();
    // Links and ".." are resolved, so a link inside the folder to a file outside stays out.
    const QFileInfo target(url.path());
    if (!target.isFile())
        return QString();
    const QString path = target.canonicalFilePath();
    // The final slash keeps siblings out: with "/docs/site/", "/docs/site/img/a.png" passes and
    // "/docs/site2/a.png" does not.
    return path.startsWith(m_folder) ? path : QString();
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
    // Another page in the folder may fill a sub-frame but never replace the main one.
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
    // Plain ASCII needs no charset and a byte-order mark already tells it. C3 A9 adds the charset;
    // E9 followed by a space is not UTF-8, so the type stays bare.
    if (!marked && beyondAscii && isValidUtf8Start(head))
        type += ";charset=utf-8";
    return type;
}
