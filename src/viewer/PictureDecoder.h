#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

// Decodes a still picture from its file, shrunk while it is decoded to fit a
// box, so that pictures of hundreds of megapixels show without holding them
// whole. The file is read as a stream, never mapped: a file shortened while it
// is read gives a short read and a message, not the end of the program.
struct DecodedPicture
{
    QImage image; // fitted to the box; null on failure
    QSize fullSize; // the picture's own size in pixels, when known
    QString error; // a Chinese sentence when the picture could not be shown
    bool stopped = false; // given up because stop said so: nothing to show or say
};

namespace PictureDecoder {

// Asked before the file is opened and before every read of it: true gives up
// the decode, so a picture the user has left costs no more than one read.
using StopCheck = std::function<bool()>;

// Raises the reader's allocation limit, a setting of the whole process, once: called on the
// user-interface thread before the first decode starts, so no worker ever writes it.
void raiseAllocationLimit();

// The box is in device pixels. Runs on any thread.
DecodedPicture decode(const QString &path, const QSize &box, const StopCheck &stop = {});

// Bytes the decoder may have to hold for a picture of that size: the whole
// picture for formats that cannot decode shrunk, and the shrunk copy.
qint64 bytesNeeded(const QSize &fullSize, const QSize &fitted);

} // namespace PictureDecoder
