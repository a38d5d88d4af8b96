#include "viewer/WebPagePolicy.h"

#include <QFileInfo>

WebPagePolicy::WebPagePolicy(const QString &pageFile)
{
    const QFileInfo info(pageFile);
    m_page = info.canonicalFilePath();
    if (!m_page.isEmpty())
        m_folder = info.canonicalPath() + (info.canonicalPath().endsWith(QLatin1Char('/')) ? "" : "/");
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
    if (m_page.isEmpty() || url.scheme().compare(QLatin1String(kScheme), Qt::CaseInsensitive) != 0
        || !url.host().isEmpty())
        return QString();
    // Links and ".." are resolved, so a link inside the folder to a file outside stays out.
    const QFileInfo target(url.path());
    if (!target.isFile())
        return QString();
    const QString path = target.canonicalFilePath();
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
    return kind != Kind::MainFrame || file == m_page;
}
