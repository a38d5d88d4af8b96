/*
 * Finds out which container and codecs a media file holds by looking at its raw bytes, without
 * decoding. containerOf() judges the first bytes, contentsOf() searches one block for codec
 * records, and read() applies it to the start and end of a file, then looks for the movie box of
 * an MP4 if no pictures were counted yet. The results gather in one Contents passed down through
 * the helpers. Containers and codecs travel as short ids such as "h264"; only containerName() and
 * codecName() turn them into words for the user.
 */
#include "viewer/MediaCodecs.h"

#include "core/system/FileContent.h"

#include <QFile>
#include <climits>

namespace {

struct Known
{
    // Compared byte for byte with the file.
    const char *tag;
    const char *codec;
};

// MP4 sample entry types, found four bytes after a sample description's size.
constexpr Known kMp4[] = {
    { "avc1", "h264" },
    { "avc3", "h264" },
    { "hvc1", "h265" },
    { "hev1", "h265" },
    { "av01", "av1" },
    { "vp08", "vp8" },
    { "vp09", "vp9" },
    { "mp4v", "mpeg4" },
    { "mp4a", "aac" },
    { "ac-3", "ac3" },
    { "ec-3", "eac3" },
    { "Opus", "opus" },
    { "fLaC", "flac" },
    { "alac", "alac" },
    { ".mp3", "mp3" },
};

constexpr Known kMatroska[] = {
    { "V_MPEG4/ISO/AVC", "h264" },
    { "V_MPEGH/ISO/HEVC", "h265" },
    { "V_AV1", "av1" },
    { "V_VP9", "vp9" },
    { "V_VP8", "vp8" },
    { "V_MPEG4/ISO/ASP", "mpeg4" },
    { "V_MPEG2", "mpeg2" },
    { "V_THEORA", "theora" },
    { "A_AAC", "aac" },
    { "A_OPUS", "opus" },
    { "A_VORBIS", "vorbis" },
    { "A_AC3", "ac3" },
    { "A_EAC3", "eac3" },
    { "A_MPEG/L3", "mp3" },
    { "A_FLAC", "flac" },
    { "A_DTS", "dts" },
};

// MPEG-TS stream types of a program map.
struct StreamType
{
    int type;
    const char *codec;
};
// Several types may share a codec, as 0x03 and 0x04 do; add() still lists it once. Types not in
// the table are passed over.
constexpr StreamType kTsStreams[] = {
    { 0x01, "mpeg1" },
    { 0x02, "mpeg2" },
    { 0x03, "mp3" },
    { 0x04, "mp3" },
    { 0x0F, "aac" },
    { 0x11, "aac" },
    { 0x10, "mpeg4" },
    { 0x1B, "h264" },
    { 0x24, "h265" },
    { 0x81, "ac3" },
    { 0x87, "eac3" },
};

constexpr Known kIvf[] = { { "VP80", "vp8" }, { "VP90", "vp9" }, { "AV01", "av1" } };

// The first packet of each Ogg stream names its codec.
constexpr Known kOgg[] = {
    { "\x01vorbis", "vorbis" },
    { "OpusHead", "opus" },
    { "\x80theora", "theora" },
    { "\x7F"
      "FLAC",
        "flac" },
};

struct Name
{
    const char *id;
    const char *name;
};
// The ids must be spelt as containerOf() returns them.
constexpr Name kContainerNames[] = {
    { "mp4", "MP4" },
    { "matroska", "Matroska/WebM" },
    { "mpegts", "MPEG-TS" },
    { "ivf", "IVF" },
    { "ogg", "Ogg" },
    { "avi", "AVI" },
    { "flv", "FLV" },
};
// Each codec id in the tables above has its entry here; one without would be shown to the user as
// the bare id.
constexpr Name kCodecNames[] = {
    { "h264", "H.264 视频" },
    { "h265", "H.265 视频" },
    { "av1", "AV1 视频" },
    { "vp8", "VP8 视频" },
    { "vp9", "VP9 视频" },
    { "mpeg1", "MPEG-1 视频" },
    { "mpeg2", "MPEG-2 视频" },
    { "mpeg4", "MPEG-4 视频" },
    { "theora", "Theora 视频" },
    { "aac", "AAC 音频" },
    { "mp3", "MP3 音频" },
    { "ac3", "AC-3 音频" },
    { "eac3", "E-AC-3 音频" },
    { "opus", "Opus 音频" },
    { "vorbis", "Vorbis 音频" },
    { "flac", "FLAC 音频" },
    { "alac", "ALAC 音频" },
    { "dts", "DTS 音频" },
};

// How much read() takes from the start of a file, and at most again from its end.
constexpr qint64 kScan = 4 * 1024 * 1024;
// Far above the movie box of any film a person keeps.
constexpr qint64 kMovieBytes = 64 * 1024 * 1024;
constexpr int kTsPacket = 188;

void add(QStringList &codecs, const char *codec)
{
    const QString id = QString::fromLatin1(codec);
    if (!codecs.contains(id))
        codecs << id;
}

// Where the packets of a transport stream begin: plain 188-byte packets, or
// 192-byte ones with a time stamp before each (as on camcorders and discs).
int tsStride(QByteArrayView bytes, int *first)
{
    // The block must begin at a packet: no later starting point is tried.
    for (const int stride : { kTsPacket, kTsPacket + 4 }) {
        const int at = stride == kTsPacket ? 0 : 4;
        // 0x47 is also the letter G, so one match proves little; three at equal distance are asked
        // for. That takes 377 bytes for plain packets and 389 for the longer ones.
        if (bytes.size() >= at + 2 * stride + 1 && bytes[at] == 0x47 && bytes[at + stride] == 0x47
            && bytes[at + 2 * stride] == 0x47) {
            *first = at;
            return stride;
        }
    }
    return 0;
}

// The program association table names the program maps; each map names the
// stream types of its program. Sections are read when they start and end in
// one packet, which is how muxers write them.
void readTransportStream(QByteArrayView bytes, QStringList &codecs)
{
    int first = 0;
    const int stride = tsStride(bytes, &first);
    if (!stride)
        return;
    QList<int> mapPids;
    // With 192-byte packets the step also jumps the next time stamp, so p points at a sync byte in
    // both forms.
    for (qsizetype at = first; at + kTsPacket <= bytes.size(); at += stride) {
        const auto *p = reinterpret_cast<const uchar *>(bytes.data() + at);
        // The 0x40 bit marks a packet in which a section starts; the others hold continuations,
        // which are not put together here.
        if (p[0] != 0x47 || !(p[1] & 0x40))
            continue;
        const int pid = ((p[1] & 0x1F) << 8) | p[2];
        // Maps are known only once the association table has named them; a map seen earlier is
        // skipped and picked up when the stream repeats it.
        if (pid != 0 && !mapPids.contains(pid))
            continue;
        int payload = 4;
        // An adaptation field stands before the payload: its length byte and that many bytes. A
        // length of 7 moves the payload from 4 to 12.
        if (p[3] & 0x20)
            payload += 1 + p[4];
        if (!(p[3] & 0x10) || payload >= kTsPacket)
            continue;
        // The payload's first byte tells how many bytes to skip before the section starts.
        const int section = payload + 1 + p[payload];
        if (section + 3 > kTsPacket)
            continue;
        const uchar *s = p + section;
        const int length = ((s[1] & 0x0F) << 8) | s[2];
        // The length counts from behind its own field and includes the four CRC bytes. A section
        // at 5 with length 13 ends at 17, which leaves room for one program entry, from 13 to 17.
        const int end = std::min(section + 3 + length - 4, kTsPacket); // the CRC is left out
        if (pid == 0 && s[0] == 0x00) {
            for (int e = section + 8; e + 4 <= end; e += 4) {
                const int program = (p[e] << 8) | p[e + 1];
                const int mapPid = ((p[e + 2] & 0x1F) << 8) | p[e + 3];
                // Program 0 points to the network information, not to a program map.
                if (program != 0 && !mapPids.contains(mapPid))
                    mapPids << mapPid;
            }
        } else if (pid != 0 && s[0] == 0x02 && section + 12 <= kTsPacket) {
            // Descriptors of the whole program stand between the map's header and its first
            // stream.
            const int infoLength = ((s[10] & 0x0F) << 8) | s[11];
            for (int e = section + 12 + infoLength; e + 5 <= end;) {
                const int type = p[e];
                for (const StreamType &known : kTsStreams)
                    if (known.type == type)
                        add(codecs, known.codec);
                // Each stream has five bytes and then its own descriptors. The step is at least 5,
                // so the loop ends even on garbage.
                e += 5 + (((p[e + 3] & 0x0F) << 8) | p[e + 4]);
            }
        }
    }
}

// The caller must have checked that four bytes are there. Each goes through uchar first, as a
// signed char from 0x80 up would spread its sign over the higher bits.
quint32 be32(QByteArrayView b, qsizetype at)
{
    return quint32(uchar(b[at])) << 24 | quint32(uchar(b[at + 1])) << 16 | quint32(uchar(b[at + 2])) << 8
        | quint32(uchar(b[at + 3]));
}

quint64 be64(QByteArrayView b, qsizetype at)
{
    return quint64(be32(b, at)) << 32 | be32(b, at + 4);
}

// The boxes of an MP4 level, each as its type and its body; a box cut short ends the walk.
template <typename F> void eachBox(QByteArrayView level, F &&f)
{
    qsizetype at = 0;
    while (at + 8 <= level.size()) {
        // The size counts the header too: 24 means a body of 16 bytes behind the usual 8.
        quint64 size = be32(level, at);
        qsizetype header = 8;
        // A size of 1 says that the real one follows the type as 64 bits; 0 says that the box runs
        // to the end of its level.
        if (size == 1) {
            if (at + 16 > level.size())
                return;
            size = be64(level, at + 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(level.size() - at);
        }
        // A size smaller than the header would give a body of negative length, and 0 would keep
        // the walk on the spot.
        if (size < quint64(header) || size > quint64(level.size() - at))
            return;
        // Both arguments are views into the level, valid only as long as its bytes are.
        f(level.sliced(at + 4, 4), level.sliced(at + header, qsizetype(size) - header));
        at += qsizetype(size);
    }
}

// One track: its handler, its time scale, the sum of its sample times and its sample count.
void readTrack(QByteArrayView track, MediaCodecs::Contents &contents)
{
    // Collected first and judged after the walk, so the order of the boxes does not matter.
    QByteArrayView handler;
    quint64 timescale = 0;
    quint64 ticks = 0;
    qint64 samples = 0;
    eachBox(track, [&](QByteArrayView type, QByteArrayView body) {
        if (type != QByteArrayView("mdia"))
            return;
        eachBox(body, [&](QByteArrayView type, QByteArrayView body) {
            if (type == QByteArrayView("hdlr") && body.size() >= 12) {
                handler = body.sliced(8, 4);
            } else if (type == QByteArrayView("mdhd") && body.size() >= 4) {
                const bool wide = body[0] == 1;
                // Version 1 stores its two dates in 64 bits each, which moves the time scale from
                // 4 + 4 + 4 to 4 + 8 + 8.
                const qsizetype at = wide ? 20 : 12;
                if (body.size() >= at + 4)
                    timescale = be32(body, at);
            } else if (type == QByteArrayView("minf")) {
                eachBox(body, [&](QByteArrayView type, QByteArrayView body) {
                    if (type != QByteArrayView("stbl"))
                        return;
                    eachBox(body, [&](QByteArrayView type, QByteArrayView body) {
                        if (type == QByteArrayView("stsz") && body.size() >= 12) {
                            samples = be32(body, 8);
                        } else if (type == QByteArrayView("stts") && body.size() >= 8) {
                            // The count is only what the file claims, so the loop also stops where
                            // the body ends. Each entry is a number of samples and the ticks each
                            // one lasts: 240 samples of 512 ticks add 122880.
                            const quint32 entries = be32(body, 4);
                            for (quint64 e = 0; e < entries && 8 + (e + 1) * 8 <= quint64(body.size()); ++e)
                                ticks += quint64(be32(body, qsizetype(8 + e * 8))) * be32(body, qsizetype(12 + e * 8));
                        }
                    });
                });
            }
        });
    });
    // The first video track with samples is kept; one without leaves videoFrames at 0, so a later
    // track can still fill it in.
    if (handler == QByteArrayView("vide") && timescale > 0 && contents.videoFrames == 0) {
        contents.videoFrames = samples;
        // Whole seconds and the rest are converted apart, so that large tick counts are not
        // multiplied by 1000 first. 122900 ticks at 12288 a second give 10000 + 1 milliseconds.
        contents.videoMilliseconds = qint64(
            std::min<quint64>(ticks / timescale * 1000 + ticks % timescale * 1000 / timescale, quint64(LLONG_MAX)));
    }
}

void readMovie(QByteArrayView movie, MediaCodecs::Contents &contents)
{
    eachBox(movie, [&](QByteArrayView type, QByteArrayView body) {
        if (type == QByteArrayView("trak"))
            readTrack(body, contents);
    });
}

// An id that is not in the table comes back unchanged.
template <std::size_t N> QString lookUp(const Name (&names)[N], const QString &id)
{
    for (const Name &n : names)
        if (id == QLatin1String(n.id))
            return QString::fromUtf8(n.name);
    return id;
}

} // namespace

namespace MediaCodecs {

QString containerOf(QByteArrayView head)
{
    // The first box's size comes before its type, so the mark stands at byte 4.
    if (head.size() >= 12 && head.sliced(4, 4) == QByteArrayView("ftyp"))
        return QStringLiteral("mp4");
    if (head.startsWith("\x1A\x45\xDF\xA3"))
        return QStringLiteral("matroska");
    if (head.startsWith("DKIF"))
        return QStringLiteral("ivf");
    if (head.startsWith("OggS"))
        return QStringLiteral("ogg");
    // RIFF also wraps other formats, such as WAV; the form type at byte 8 tells them apart.
    if (head.startsWith("RIFF") && head.size() >= 12 && head.sliced(8, 4) == QByteArrayView("AVI "))
        return QStringLiteral("avi");
    if (head.startsWith("FLV\x01"))
        return QStringLiteral("flv");
    int first = 0;
    // A transport stream has no signature, only its sync bytes at a fixed distance.
    if (tsStride(head, &first))
        return QStringLiteral("mpegts");
    return QString();
}

// The stsd and Matroska searches run whatever the container, so they also find codecs in a block
// from the end of a file, which has no signature at its front.
Contents contentsOf(QByteArrayView bytes)
{
    Contents contents;
    contents.container = containerOf(bytes);
    QStringList &codecs = contents.codecs;
    // stsd: version and flags, entry count, then each entry's size and type.
    for (qsizetype at = bytes.indexOf("stsd"); at >= 0; at = bytes.indexOf("stsd", at + 4)) {
        // Counted from the letters "stsd", the first entry's size is at 12 and its type at 16;
        // further entries are not read. Later hits would lie even nearer the end, hence the break.
        if (at + 20 > bytes.size())
            break;
        const QByteArrayView type = bytes.sliced(at + 16, 4);
        for (const Known &k : kMp4)
            if (type == QByteArrayView(k.tag))
                add(codecs, k.codec);
    }
    // Matroska: the codec id element (0x86) holds the id as text.
    for (const Known &k : kMatroska) {
        const QByteArray id = QByteArray(k.tag);
        for (qsizetype at = bytes.indexOf(id); at >= 0; at = bytes.indexOf(id, at + 1)) {
            // A bare text match could be anything, so the two bytes before it must be the element
            // id and a one-byte length equal to the id's: for "V_VP9", 0x86 and 0x85.
            if (at >= 2 && uchar(bytes[at - 2]) == 0x86 && (uchar(bytes[at - 1]) & 0x80)
                && (uchar(bytes[at - 1]) & 0x7F) == id.size()) {
                add(codecs, k.codec);
                break;
            }
        }
    }
    if (contents.container == QLatin1String("ivf") && bytes.size() >= 12) {
        for (const Known &k : kIvf)
            if (bytes.sliced(8, 4) == QByteArrayView(k.tag))
                add(codecs, k.codec);
    } else if (contents.container == QLatin1String("ogg")) {
        for (const Known &k : kOgg)
            if (bytes.first(std::min<qsizetype>(bytes.size(), 64 * 1024)).contains(QByteArrayView(k.tag)))
                add(codecs, k.codec);
    } else if (contents.container == QLatin1String("mpegts")) {
        readTransportStream(bytes, codecs);
    } else if (contents.container == QLatin1String("mp4")) {
        // The walk stops at a box that reaches beyond this block, so a movie box behind large
        // media data is not met here; read() goes after it.
        eachBox(bytes, [&](QByteArrayView type, QByteArrayView body) {
            if (type == QByteArrayView("moov"))
                readMovie(body, contents);
        });
    }
    return contents;
}

bool timesAreBroken(const Contents &contents)
{
    // With 1500 pictures, 40 milliseconds in all is broken and 60000 is not. Unknown counts are
    // zero and so never count as broken.
    return contents.videoFrames >= 2 && contents.videoMilliseconds < contents.videoFrames;
}

Contents read(const QString &path)
{
    QFile file;
    if (!FileContent::openExact(file, path))
        return {};
    const QByteArray head = file.read(kScan);
    Contents contents = contentsOf(head);
    // The second block never starts before the first one ends: of a 6 MiB file it holds the last 2
    // MiB.
    if (file.size() > kScan && file.seek(std::max(kScan, file.size() - kScan))) {
        const QByteArray tail = file.read(kScan);
        // Only codecs are taken over; the container stays as the file's start gave it.
        for (const QString &codec : contentsOf(tail).codecs)
            if (!contents.codecs.contains(codec))
                contents.codecs << codec;
    }
    // The movie box may come after the pictures: the top level is walked by its box sizes.
    if (contents.container == QLatin1String("mp4") && contents.videoFrames == 0) {
        // Only a header is read per box and the body is jumped over, so gigabytes of media data
        // cost one seek.
        for (qint64 at = 0; file.seek(at);) {
            const QByteArray header = file.read(16);
            if (header.size() < 8)
                break;
            quint64 size = be32(header, 0);
            if (size == 1 && header.size() == 16)
                size = be64(header, 8);
            else if (size == 0)
                size = quint64(file.size() - at);
            // Anything smaller could stop the walk from moving on. A 64-bit size whose header is
            // cut short is still 1 and ends here too.
            if (size < 8)
                break;
            if (QByteArrayView(header).sliced(4, 4) == QByteArrayView("moov")) {
                // A movie box above the limit is not loaded, and the picture count stays 0.
                if (size <= quint64(kMovieBytes) && file.seek(at)) {
                    const QByteArray movie = file.read(qint64(size));
                    eachBox(movie, [&](QByteArrayView type, QByteArrayView body) {
                        if (type == QByteArrayView("moov"))
                            readMovie(body, contents);
                    });
                }
                break;
            }
            // Checked before the cast below, so a huge size cannot turn into a negative step.
            if (size > quint64(file.size() - at))
                break;
            at += qint64(size);
        }
    }
    return contents;
}

QString containerName(const QString &container)
{
    return lookUp(kContainerNames, container);
}

QString codecName(const QString &codec)
{
    return lookUp(kCodecNames, codec);
}

} // namespace MediaCodecs
