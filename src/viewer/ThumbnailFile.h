#pragma once

#include "core/thumbnails/ThumbnailCache.h"

#include <QImage>
#include <QString>
#include <optional>
#include <vector>

// The PNG files of the thumbnail cache: what their text says of the file they were made
// of, their picture, and writing them as the thumbnail specification asks (8-bit RGBA, not
// interlaced, Thumb::URI, Thumb::MTime and Thumb::Size, mode 0600, a temporary file
// renamed into place, folders 0700).
namespace ThumbnailFile {

// The stamp of a thumbnail file, read from its text alone; nullopt when there is no
// readable PNG. Any thread.
std::optional<ThumbnailCache::Stamp> readStamp(const QString &file);

// The picture of a thumbnail file; null when it is none, or larger than any size of the
// thumbnail specification (another program's file is not trusted to be small). Any thread.
QImage readImage(const QString &file);

// Extra keys the thumbnail specification names (Thumb::Image::Width, Thumb::Mimetype, ...).
using Keys = std::vector<std::pair<QString, QString>>;

// Writes image as the thumbnail of file into path; false when the folder cannot be made or
// the file written (a full disk): the cache is only a cache.
bool write(const QString &path, const QImage &image, const ThumbnailCache::Original &file, const Keys &extra = {});

// Records that no thumbnail could be made of file: a 1×1 picture with the same stamp.
bool writeFailure(const QString &path, const ThumbnailCache::Original &file);

} // namespace ThumbnailFile
