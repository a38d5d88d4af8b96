#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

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
    bool animated = false; // frames to play, left to readAnimation: fullSize is the canvas, image null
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

// Tests give the free memory that pictures are checked against; nullopt: the machine's.
void setAvailableMemoryOverride(std::optional<quint64> bytes);

// Bytes the decoder may have to hold for a picture of that size: the whole
// picture for formats that cannot decode shrunk, and the shrunk copy.
qint64 bytesNeeded(const QSize &fullSize, const QSize &fitted);

// One pass over the frames of an animation, each composed on the canvas and shrunk to fit the
// box, handed to take with the milliseconds it stays; take returns false to end the pass. The
// canvas is checked against the free memory as a still picture is (the decoder holds it whole,
// and the frame it gives is a second copy) before the first frame is read. Runs on any thread.
struct AnimationPass
{
    QSize canvas; // the picture's own size in pixels, when known
    int loopCount = 0; // the file's: -1 for ever, 0 once, n for n more times
    int frames = 0; // frames handed over
    QString error; // a Chinese sentence when no frame could be shown
    bool stopped = false; // stop or take said so
};
using FrameTaker = std::function<bool(QImage frame, int milliseconds)>;
AnimationPass readAnimation(const QString &path, const QSize &box, const StopCheck &stop, const FrameTaker &take);

} // namespace PictureDecoder
