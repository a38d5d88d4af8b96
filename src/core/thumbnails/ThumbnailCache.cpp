/*
 * Works out where a file's thumbnail lies in the shared cache, whether a stored one still matches
 * its file and whether a new one may be stored. The folders are built on root(), which reads the
 * environment on each call and keeps nothing. stampFrom() turns the texts found in a thumbnail
 * into a Stamp, and isFresh() compares that with the file as it is now.
 */
#include "core/thumbnails/ThumbnailCache.h"

#include <QCryptographicHash>
#include <QDir>

namespace {

// The failures are the program's and its version's: another version may read what this one could not.
constexpr char kProgramVersion[] = "2009.06.09";

} // namespace

namespace ThumbnailCache {

int edge(Size size)
{
    return size == Size::Normal ? 128 : 256;
}

QString root()
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return QDir::cleanPath(cache + QStringLiteral("/thumbnails"));
}

QString folder(Size size)
{
    return root() + (size == Size::Normal ? QStringLiteral("/normal") : QStringLiteral("/large"));
}

QString failFolder()
{
    return root() + QStringLiteral("/fail/tarnwick-") + QLatin1String(kProgramVersion);
}

QString fileName(const QByteArray &uri)
{
    return QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) + QStringLiteral(".png");
}

Stamp stampFrom(const QString &uri, const QString &mtime, const QString &size)
{
    Stamp stamp;
    stamp.uri = uri.toUtf8();
    bool ok = false;
    // Some programs write the time with a fraction; the thumbnail specification counts whole seconds.
    const qint64 seconds = mtime.section(QLatin1Char('.'), 0, 0).toLongLong(&ok);
    // A time that is missing, not a number or negative becomes -1, which isFresh() refuses;
    // "12.75" counts as 12.
    stamp.mtime = ok && seconds >= 0 ? seconds : -1;
    const qint64 bytes = size.toLongLong(&ok);
    stamp.size = ok && bytes >= 0 ? bytes : -1;
    return stamp;
}

bool isFresh(const Stamp &thumb, const Original &file)
{
    if (thumb.uri.isEmpty() || thumb.uri != file.uri || thumb.mtime < 0 || thumb.mtime != file.mtime)
        return false;
    return thumb.size < 0 || thumb.size == file.size;
}

bool isInCache(const QString &path)
{
    // The ending slash keeps a sibling folder such as thumbnails-old from counting as part of the
    // cache.
    const QString cache = root() + QLatin1Char('/');
    return QDir::cleanPath(path).startsWith(cache);
}

Keeping keepingFor(const QString &path, const Original &file, const Place &place)
{
    // Asked first, because a file of the cache is its own thumbnail even when its modification
    // time is unknown.
    if (isInCache(path))
        return Keeping::AsItIs;
    if (file.mtime < 0 || file.uri.isEmpty())
        return Keeping::InMemory;
    if (place.encrypted && !place.sameFileSystemAsCache)
        return Keeping::InMemory;
    return Keeping::Shared;
}

} // namespace ThumbnailCache
