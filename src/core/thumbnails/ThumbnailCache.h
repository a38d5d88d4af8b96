#pragma once

#include <QByteArray>
#include <QString>

// The desktop's one thumbnail cache, shared with every other program that follows the
// freedesktop thumbnail specification: where the thumbnail of a file lies, when one may
// stand for its file, and which files may have theirs stored there.
namespace ThumbnailCache {

// The sizes of the thumbnail specification this program reads; it writes only the normal one, which
// its views draw from (they are smaller), and reads a large one another program made.
enum class Size { Normal, Large };
int edge(Size size); // 128, 256

// $XDG_CACHE_HOME/thumbnails, or ~/.cache/thumbnails when that is unset or not absolute.
QString root();
QString folder(Size size); // root/normal, root/large
// Where this program records the files it could not make a thumbnail of: root/fail/tarnwick-<version>.
QString failFolder();
// The name a file's thumbnail has in each of them: the MD5 of its URI in hex, then ".png".
QString fileName(const QByteArray &uri);

// What a thumbnail says of the file it was made of (its Thumb::URI, Thumb::MTime, Thumb::Size).
struct Stamp
{
    QByteArray uri;
    qint64 mtime = -1; // seconds; -1: missing or not a number
    qint64 size = -1; // bytes; -1: missing (it is optional)
};
Stamp stampFrom(const QString &uri, const QString &mtime, const QString &size);

// The file as it is now.
struct Original
{
    QByteArray uri;
    qint64 mtime = -1; // seconds; -1: unknown
    qint64 size = -1;
};

// A thumbnail stands for its file while the URI and the modification time are the file's,
// and the size too when the thumbnail gives one; any other is stale and made anew. Equal
// times only: a file moved over another may be older than the thumbnail.
bool isFresh(const Stamp &thumb, const Original &file);

// Where what is made of a file is kept.
enum class Keeping {
    Shared, // in the shared cache (the thumbnail, or the record of a failure)
    InMemory, // shown, never written
    AsItIs, // a file of the cache itself: it is its own thumbnail, none is made of it
};
// What is known of the place a file lies in.
struct Place
{
    bool encrypted = false; // its file system keeps its content encrypted
    bool sameFileSystemAsCache = false; // the cache lies on that same file system
};
// The thumbnail specification's rules: no thumbnail of a file of the cache itself, none stored of a
// file whose modification time is unknown. A thumbnail is a picture of the file's content,
// so one of a file in an encrypted place is not stored outside that place.
Keeping keepingFor(const QString &path, const Original &file, const Place &place);

// Whether path lies in the thumbnail cache.
bool isInCache(const QString &path);

} // namespace ThumbnailCache
