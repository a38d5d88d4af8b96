#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

// What a sound or video file says it holds, read from the container's own
// records (MP4 sample descriptions, Matroska codec ids, MPEG-TS program maps,
// IVF and Ogg headers), so that a file the player cannot play can say which
// part of the media framework it lacks.
namespace MediaCodecs {

struct Contents
{
    QString container; // "mp4", "matroska", "mpegts", "ivf", "ogg", "avi", "flv"; empty when not known
    QStringList codecs; // "h264", "aac", ... each once, in the order found
    // The first video track of an MP4 as its sample tables give it: pictures and the sum of their
    // play times. Zero when not known.
    qint64 videoFrames = 0;
    qint64 videoMilliseconds = 0;
    bool operator==(const Contents &) const = default;
};

// The container, judged from the first bytes of the file alone.
QString containerOf(QByteArrayView head);
Contents contentsOf(QByteArrayView bytes);
// Reads the start and the end of the file (an MP4 may keep its index last). Not on the user-interface thread.
Contents read(const QString &path);

// Pictures that take less than a millisecond each, as when an encoder gave them no times of
// their own: every player shows the whole film in a flash.
bool timesAreBroken(const Contents &contents);

// "MPEG-TS", "H.264 视频": as the user reads them.
QString containerName(const QString &container);
QString codecName(const QString &codec);

} // namespace MediaCodecs
