#include "viewer/MediaCodecs.h"

#include <QFile>

namespace {

struct Known
{
    const char *tag;
    const char *name;
};

// MP4 sample entry types, found four bytes after a sample description's size.
constexpr Known kMp4[] = {
    { "avc1", "H.264 视频" },
    { "avc3", "H.264 视频" },
    { "hvc1", "H.265 视频" },
    { "hev1", "H.265 视频" },
    { "av01", "AV1 视频" },
    { "vp09", "VP9 视频" },
    { "mp4v", "MPEG-4 视频" },
    { "mp4a", "AAC 音频" },
    { "ac-3", "AC-3 音频" },
    { "ec-3", "E-AC-3 音频" },
    { "Opus", "Opus 音频" },
    { "fLaC", "FLAC 音频" },
    { "alac", "ALAC 音频" },
    { ".mp3", "MP3 音频" },
};

constexpr Known kMatroska[] = {
    { "V_MPEG4/ISO/AVC", "H.264 视频" },
    { "V_MPEGH/ISO/HEVC", "H.265 视频" },
    { "V_AV1", "AV1 视频" },
    { "V_VP9", "VP9 视频" },
    { "V_VP8", "VP8 视频" },
    { "V_MPEG4/ISO/ASP", "MPEG-4 视频" },
    { "A_AAC", "AAC 音频" },
    { "A_OPUS", "Opus 音频" },
    { "A_VORBIS", "Vorbis 音频" },
    { "A_AC3", "AC-3 音频" },
    { "A_EAC3", "E-AC-3 音频" },
    { "A_MPEG/L3", "MP3 音频" },
    { "A_FLAC", "FLAC 音频" },
    { "A_DTS", "DTS 音频" },
};

constexpr qint64 kScan = 4 * 1024 * 1024;

void add(QStringList &names, const char *name)
{
    const QString text = QString::fromUtf8(name);
    if (!names.contains(text))
        names << text;
}

} // namespace

namespace MediaCodecs {

QStringList namesIn(QByteArrayView bytes)
{
    QStringList names;
    // stsd: version and flags, entry count, then each entry's size and type.
    for (qsizetype at = bytes.indexOf("stsd"); at >= 0; at = bytes.indexOf("stsd", at + 4)) {
        if (at + 16 > bytes.size())
            break;
        const QByteArrayView type = bytes.sliced(at + 16, 4);
        for (const Known &k : kMp4)
            if (type == QByteArrayView(k.tag))
                add(names, k.name);
    }
    // Matroska: the codec id element (0x86) holds the id as text.
    for (const Known &k : kMatroska) {
        const QByteArray id = QByteArray(k.tag);
        for (qsizetype at = bytes.indexOf(id); at >= 0; at = bytes.indexOf(id, at + 1)) {
            if (at >= 2 && uchar(bytes[at - 2]) == 0x86 && (uchar(bytes[at - 1]) & 0x80)
                && (uchar(bytes[at - 1]) & 0x7F) == id.size()) {
                add(names, k.name);
                break;
            }
        }
    }
    return names;
}

QStringList namesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.read(kScan);
    if (file.size() > kScan && file.seek(std::max(kScan, file.size() - kScan)))
        bytes += file.read(kScan);
    return namesIn(bytes);
}

} // namespace MediaCodecs
