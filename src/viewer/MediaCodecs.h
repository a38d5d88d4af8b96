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
    bool operator==(const Contents &) const = default;
};

// The container, judged from the first bytes of the file alone.
QString containerOf(QByteArrayView head);
Contents contentsOf(QByteArrayView bytes);
// Reads the start and the end of the file (an MP4 may keep its index last). Not on the user-interface thread.
Contents read(const QString &path);

// "MPEG-TS", "H.264 视频": as the user reads them.
QString containerName(const QString &container);
QString codecName(const QString &codec);

} // namespace MediaCodecs
