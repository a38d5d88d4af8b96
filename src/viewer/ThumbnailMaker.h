#pragma once

#include "viewer/PictureDecoder.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <vector>

// Makes a thumbnail from a file's content: a picture through the preview's decoder (and
// its limits), a frame of a film through the media framework, the first page of a PDF
// through Poppler. Runs on workers, several at once; every kind gives up when stop says so
// or when it has taken longer than a thumbnail may.
namespace ThumbnailMaker {

enum class Kind { None, Picture, Video, Document };

// Told by the file's name (its MIME type), as the list tells its icon. Any thread.
Kind kindOf(const QString &fileName);

struct Made
{
    QImage image; // fitted into edge × edge; null when none could be made
    QString error; // why none could be made: the file's fault, recorded as a failure
    bool stopped = false; // given up for stop or the deadline: nothing to record
    std::vector<std::pair<QString, QString>> keys; // what the thumbnail specification lets a thumbnail tell of its file
};

Made make(const QString &path, Kind kind, int edge, const PictureDecoder::StopCheck &stop);

// How long one thumbnail may take; longer is a failure the thumbnail specification names ("would take
// too long"), recorded so that it is not tried again.
inline constexpr int kDeadlineMs = 8000;

} // namespace ThumbnailMaker
