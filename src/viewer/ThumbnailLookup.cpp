/*
 * Gets one file's thumbnail in steps, cheapest first, each of which can end the search. find()
 * settles the kind from the name, stamps the original with its URI, time and size, and asks
 * keepingFor() how the cache may be used. It then looks for a fresh cached picture, then for a
 * fresh failure record, and decodes the file last. The same stamp judges what is read and goes
 * into what is stored.
 */
#include "viewer/ThumbnailLookup.h"

#include "core/namespace/FileName.h"
#include "core/system/EncryptedPlace.h"
#include "core/system/FileContent.h"
#include "core/system/FileUri.h"
#include "core/thumbnails/ThumbnailCache.h"
#include "viewer/ThumbnailFile.h"
#include "viewer/ThumbnailMaker.h"

#include <QFileInfo>

namespace {

using namespace ThumbnailCache;

// Shrinks but does not enlarge: for a 128×128 box, 256×128 becomes 128×64 while 100×50 stays as it
// is.
QImage fitted(const QImage &image, const QSize &box)
{
    if (image.isNull() || (image.width() <= box.width() && image.height() <= box.height()))
        return image;
    return image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The device of the cache, or of the nearest folder above it that exists.
quint64 cacheDevice()
{
    QString folder = root();
    FileContent::Identity identity;
    while (!folder.isEmpty() && !FileContent::identify(FileName::encode(folder), identity)) {
        const QString up = QFileInfo(folder).path();
        // At the top of the tree path() returns the folder itself; without this test the climb
        // would not end.
        if (up == folder)
            return 0;
        folder = up;
    }
    return identity.device;
}

Place placeOf(const QString &path, const FileContent::Identity &file)
{
    Place place;
    place.encrypted = EncryptedPlace::holds(path);
    // The devices are compared only for an encrypted place; elsewhere the look-up is spared and
    // the flag is false.
    place.sameFileSystemAsCache = place.encrypted && cacheDevice() == file.device;
    return place;
}

} // namespace

namespace ThumbnailLookup {

Found find(const QString &path, QSize box, const PictureDecoder::StopCheck &stop)
{
    Found found;
    const ThumbnailMaker::Kind kind = ThumbnailMaker::kindOf(QFileInfo(path).fileName());
    if (kind == ThumbnailMaker::Kind::None)
        return found;
    FileContent::Identity identity;
    if (!FileContent::identify(FileName::encode(path), identity))
        return found;
    Original file;
    file.uri = FileUri::of(path);
    // Cut to whole seconds: 5,900,000,000 ns gives 5. A negative time becomes -1.
    file.mtime = identity.modifiedNs >= 0 ? identity.modifiedNs / 1000000000 : -1;
    file.size = identity.size;
    const Keeping keeping = keepingFor(path, file, placeOf(path, identity));
    if (keeping == Keeping::AsItIs) {
        found.image = fitted(ThumbnailFile::readImage(path), box);
        found.origin = found.image.isNull() ? Origin::Failed : Origin::AsItIs;
        return found;
    }
    // The longer side decides: a 100×300 box is judged by 300.
    const Size size = std::max(box.width(), box.height()) <= edge(Size::Normal) ? Size::Normal : Size::Large;
    const QString name = fileName(file.uri);
    // What another program made serves as well as ours; a large one is shrunk.
    for (Size candidate : { size, Size::Large }) {
        const QString cached = folder(candidate) + QLatin1Char('/') + name;
        const auto stamp = ThumbnailFile::readStamp(cached);
        if (!stamp || !isFresh(*stamp, file))
            continue;
        found.image = fitted(ThumbnailFile::readImage(cached), box);
        // A fresh stamp is not enough: if the picture cannot be read, the search goes on.
        if (!found.image.isNull()) {
            found.origin = Origin::Cache;
            return found;
        }
    }
    const QString failure = failFolder() + QLatin1Char('/') + name;
    if (const auto stamp = ThumbnailFile::readStamp(failure); stamp && isFresh(*stamp, file)) {
        found.origin = Origin::RecordedFailure;
        return found;
    }
    if (stop && stop()) {
        found.origin = Origin::Stopped;
        return found;
    }
    const ThumbnailMaker::Made made = ThumbnailMaker::make(path, kind, edge(size), stop);
    // Tested before the null image, so that a making given up halfway is not recorded as a
    // failure.
    if (made.stopped) {
        found.origin = Origin::Stopped;
        return found;
    }
    const bool shared = keeping == Keeping::Shared;
    if (made.image.isNull()) {
        found.origin = Origin::Failed;
        found.why = made.error;
        found.stored = shared && ThumbnailFile::writeFailure(failure, file);
        return found;
    }
    found.origin = Origin::Made;
    // A picture that fits the size whole is its own thumbnail: the thumbnail specification needs none stored.
    const bool small
        = kind == ThumbnailMaker::Kind::Picture && made.image.width() < edge(size) && made.image.height() < edge(size);
    // Stored as made, before fitting, so the cached file does not depend on this caller's box.
    if (shared && !small)
        found.stored = ThumbnailFile::write(folder(size) + QLatin1Char('/') + name, made.image, file, made.keys);
    found.image = fitted(made.image, box);
    return found;
}

} // namespace ThumbnailLookup
