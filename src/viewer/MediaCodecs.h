#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

// Names of the codecs a sound or video file says it holds, read from the
// container's own records (MP4 sample descriptions, Matroska codec ids), so a
// file the player cannot decode can say which decoder it lacks.
namespace MediaCodecs {

QStringList namesIn(QByteArrayView bytes);
// Reads the start and the end of the file (an MP4 may keep its index last).
QStringList namesOf(const QString &path);

} // namespace MediaCodecs
