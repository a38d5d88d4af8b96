#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <algorithm>

// Media files made in memory for tests: no sample file comes from outside.
namespace MediaFixtures {

// An animation of many tiny frames, a hundredth of a second each, looping.
inline QByteArray blinkingGif(int frames)
{
    static const char head[] = "GIF89a\x02\x00\x02\x00\xF0\x00\x00\xFF\x00\x00\x00\x00\xFF"
                               "\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00";
    QByteArray gif(head, sizeof head - 1);
    for (int i = 0; i < frames; ++i) {
        gif += QByteArray("\x21\xF9\x04\x04\x01\x00\x00\x00\x2C\x00\x00\x00\x00\x02\x00\x02\x00\x00", 18);
        gif += i % 2 ? QByteArray("\x02\x02\x8C\x53\x00", 5) : QByteArray("\x02\x02\x84\x51\x00", 5);
    }
    return gif + ';';
}

// An animation of tiny frames at places across a canvas of the given size (up to 65535 a side), each
// shown for the given hundredths of a second (readers show less than 2 as 10); it loops without end
// unless told to play once. Kilobytes on disk, however large the canvas.
inline QByteArray canvasGif(QSize canvas, int frames, int delay = 1, bool loop = true)
{
    auto le = [](int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); };
    QByteArray gif
        = "GIF89a" + le(canvas.width()) + le(canvas.height()) + QByteArray("\xF0\x00\x00\xFF\x00\x00\x00\x00\xFF", 9);
    if (loop)
        gif += QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int i = 0; i < frames; ++i) {
        const int x = int(qint64(i) * 7919 % std::max(1, canvas.width() - 2));
        const int y = int(qint64(i) * 104729 % std::max(1, canvas.height() - 2));
        gif += QByteArray("\x21\xF9\x04\x04", 4) + le(delay) + QByteArray("\x00\x00", 2);
        gif += '\x2C' + le(x) + le(y) + le(2) + le(2) + '\x00';
        gif += i % 2 ? QByteArray("\x02\x02\x8C\x53\x00", 5) : QByteArray("\x02\x02\x84\x51\x00", 5);
    }
    return gif + ';';
}

inline QByteArray le32(quint32 v)
{
    return QByteArray(reinterpret_cast<const char *>(&v), 4);
}
inline QByteArray le16(quint16 v)
{
    return QByteArray(reinterpret_cast<const char *>(&v), 2);
}

inline QByteArray le24(quint32 v)
{
    return le32(v).left(3);
}

// PCM sound with a title, an artist and an album in its INFO list.
inline QByteArray taggedWav(int milliseconds)
{
    auto chunk = [](const char *id, const QByteArray &body) {
        QByteArray padded = body;
        if (padded.size() % 2)
            padded += '\0';
        return QByteArray(id, 4) + le32(quint32(body.size())) + padded;
    };
    const int rate = 8000;
    QByteArray samples;
    for (int i = 0; i < rate * milliseconds / 1000; ++i)
        samples += le16(quint16(qint16((i % 40) * 500 - 10000)));
    const QByteArray format = le16(1) + le16(1) + le32(rate) + le32(rate * 2) + le16(2) + le16(16);
    const QByteArray info = "INFO" + chunk("INAM", QString::fromUtf8("晨曲").toUtf8() + '\0')
        + chunk("IART", QByteArray("Test Artist") + '\0') + chunk("IPRD", QByteArray("Test Album") + '\0');
    const QByteArray body = "WAVE" + chunk("fmt ", format) + chunk("LIST", info) + chunk("data", samples);
    return "RIFF" + le32(quint32(body.size())) + body;
}

inline QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// An animated WebP of frames on a canvas of the given size (up to 16384 a side): each frame
// a small square of its own colour at its own place, shown for the given milliseconds,
// looping for ever. Each frame is a still WebP that Qt writes, put into the animation.
inline QByteArray canvasWebp(QSize canvas, int frames, int milliseconds)
{
    auto chunk = [](const char *id, const QByteArray &body) {
        return QByteArray(id, 4) + le32(quint32(body.size())) + body
            + (body.size() % 2 ? QByteArray(1, 0) : QByteArray());
    };
    QByteArray animation = chunk("VP8X",
                               QByteArray(1, 0x02) + QByteArray(3, 0) + le24(quint32(canvas.width() - 1))
                                   + le24(quint32(canvas.height() - 1)))
        + chunk("ANIM", le32(0xFFFFFFFF) + le16(0));
    for (int i = 0; i < frames; ++i) {
        QImage square(16, 16, QImage::Format_RGB32);
        square.fill(QColor::fromHsv(i * 37 % 360, 255, 255));
        const QByteArray still = encoded(square, "WEBP");
        const int x = int(qint64(i) * 7919 % std::max(1, canvas.width() - 16)) & ~1;
        const int y = int(qint64(i) * 104729 % std::max(1, canvas.height() - 16)) & ~1;
        animation += chunk("ANMF",
            le24(quint32(x / 2)) + le24(quint32(y / 2)) + le24(15) + le24(15) + le24(quint32(milliseconds))
                + QByteArray(1, 0x02) + still.mid(12));
    }
    return "RIFF" + le32(quint32(animation.size() + 4)) + "WEBP" + animation;
}

// A transport stream that holds only its tables: a program association table
// naming one program map, and the map listing streams of the given types, as
// the start of a broadcast or camcorder recording does.
inline QByteArray transportStream(const QList<int> &streamTypes)
{
    auto packet = [](int pid, const QByteArray &section) {
        QByteArray p(188, '\xFF');
        p[0] = 0x47;
        p[1] = char(0x40 | ((pid >> 8) & 0x1F));
        p[2] = char(pid & 0xFF);
        p[3] = 0x10;
        p[4] = 0; // pointer field: the section follows at once
        p.replace(5, section.size(), section);
        return p;
    };
    auto section = [](char table, const QByteArray &body) {
        const int length = int(body.size()) + 4; // and a CRC, which readers of the codecs do not check
        return QByteArray(1, table) + char(0xB0 | (length >> 8)) + char(length & 0xFF) + body + QByteArray(4, 0);
    };
    const QByteArray pat = section(0x00,
        QByteArray("\x00\x01\xC1\x00\x00"
                   "\x00\x01\xE1\x00",
            9));
    QByteArray map("\x00\x01\xC1\x00\x00\xE1\x01\xF0\x00", 9);
    for (int i = 0; i < streamTypes.size(); ++i)
        map += char(streamTypes[i]) + QByteArray("\xE1", 1) + char(0x01 + i) + QByteArray("\xF0\x00", 2);
    QByteArray stream = packet(0, pat) + packet(0x100, section(0x02, map));
    for (int i = 0; i < 4; ++i) {
        QByteArray null(188, '\xFF');
        null[0] = 0x47;
        null[1] = 0x1F;
        null[2] = char(0xFF);
        null[3] = 0x10;
        stream += null;
    }
    return stream;
}

// An IVF file's header and one empty frame of the given codec ("VP80", "VP90", "AV01").
inline QByteArray ivf(const char *fourcc)
{
    return QByteArray("DKIF") + le16(0) + le16(32) + QByteArray(fourcc, 4) + le16(64) + le16(48) + le32(30) + le32(1)
        + le32(1) + le32(0) + le32(0) + QByteArray(8, 0);
}

inline QByteArray be32(quint32 v)
{
    const char b[4] = { char(v >> 24), char(v >> 16), char(v >> 8), char(v) };
    return QByteArray(b, 4);
}
inline QByteArray be16(quint16 v)
{
    const char b[2] = { char(v >> 8), char(v) };
    return QByteArray(b, 2);
}

// An MP4 film of MPEG-4 Part 2 video and no sound, made from the elementary stream an encoder
// writes (its headers, then one picture after each picture start code), at the given frame rate.
inline QByteArray mp4WithPart2Video(const QByteArray &stream, QSize size, int framesPerSecond)
{
    const QByteArray pictureStart("\x00\x00\x01\xB6", 4);
    QList<qsizetype> starts;
    for (qsizetype at = stream.indexOf(pictureStart); at >= 0; at = stream.indexOf(pictureStart, at + 4))
        starts << at;
    if (starts.isEmpty())
        return {};
    const QByteArray headers = stream.left(starts.first());
    starts.first() = 0; // the headers travel with the first picture
    QList<QByteArray> frames;
    QList<quint32> keyFrames;
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : stream.size();
        frames << stream.mid(starts[i], end - starts[i]);
        const qsizetype type = frames.last().indexOf(pictureStart) + 4;
        if (type < frames.last().size() && (uchar(frames.last()[type]) >> 6) == 0)
            keyFrames << quint32(i + 1);
    }
    auto box = [](const char *type, const QByteArray &body) { return be32(quint32(8 + body.size())) + type + body; };
    auto fullBox
        = [&](const char *type, quint32 flags, const QByteArray &body) { return box(type, be32(flags) + body); };
    auto descriptor = [](char tag, const QByteArray &body) {
        return QByteArray(1, tag) + QByteArray("\x80\x80\x80", 3) + char(body.size()) + body;
    };
    const quint32 count = quint32(frames.size());
    const quint32 tick = 1000;
    const quint32 timescale = quint32(framesPerSecond) * tick;
    const quint32 milliseconds = count * 1000 / quint32(framesPerSecond);
    const QByteArray decoderConfig
        = descriptor(0x04, QByteArray("\x20\x11\x00\x00\x00", 5) + be32(0) + be32(0) + descriptor(0x05, headers));
    const QByteArray esds = fullBox(
        "esds", 0, descriptor(0x03, be16(1) + '\0' + decoderConfig + descriptor(0x06, QByteArray(1, '\x02'))));
    const QByteArray sampleEntry = box("mp4v",
        QByteArray(6, 0) + be16(1) + QByteArray(16, 0) + be16(quint16(size.width())) + be16(quint16(size.height()))
            + be32(0x480000) + be32(0x480000) + be32(0) + be16(1) + QByteArray(32, 0) + be16(24) + be16(0xFFFF) + esds);
    QByteArray sizes = be32(0) + be32(count);
    QByteArray pictures;
    for (const QByteArray &frame : frames) {
        sizes += be32(quint32(frame.size()));
        pictures += frame;
    }
    QByteArray sync = be32(quint32(keyFrames.size()));
    for (quint32 k : keyFrames)
        sync += be32(k);
    const QByteArray ftyp = box("ftyp", QByteArray("isom") + be32(512) + "isomiso2mp41");
    const QByteArray table = box("stbl",
        fullBox("stsd", 0, be32(1) + sampleEntry) + fullBox("stts", 0, be32(1) + be32(count) + be32(tick))
            + fullBox("stss", 0, sync) + fullBox("stsc", 0, be32(1) + be32(1) + be32(count) + be32(1))
            + fullBox("stsz", 0, sizes) + fullBox("stco", 0, be32(1) + be32(quint32(ftyp.size() + 8))));
    const QByteArray matrix
        = be32(0x10000) + be32(0) + be32(0) + be32(0) + be32(0x10000) + be32(0) + be32(0) + be32(0) + be32(0x40000000);
    const QByteArray media = box("mdia",
        fullBox("mdhd", 0, be32(0) + be32(0) + be32(timescale) + be32(count * tick) + be16(0x55C4) + be16(0))
            + fullBox("hdlr", 0, be32(0) + "vide" + QByteArray(12, 0) + "VideoHandler" + '\0')
            + box("minf",
                fullBox("vmhd", 1, QByteArray(8, 0))
                    + box("dinf", fullBox("dref", 0, be32(1) + fullBox("url ", 1, QByteArray()))) + table));
    const QByteArray track = box("trak",
        fullBox("tkhd", 3,
            be32(0) + be32(0) + be32(1) + be32(0) + be32(milliseconds) + QByteArray(8, 0) + QByteArray(8, 0) + matrix
                + be32(quint32(size.width()) << 16) + be32(quint32(size.height()) << 16))
            + media);
    const QByteArray movie = box("moov",
        fullBox("mvhd", 0,
            be32(0) + be32(0) + be32(1000) + be32(milliseconds) + be32(0x10000) + be16(0x100) + QByteArray(10, 0)
                + matrix + QByteArray(24, 0) + be32(2))
            + track);
    return ftyp + box("mdat", pictures) + movie;
}

// A film of JPEG pictures in an AVI file (what a camera's MJPEG recording is), one picture
// of each colour at the given rate.
inline QByteArray mjpegAvi(const QList<QColor> &colours, int width, int height, int fps)
{
    auto chunk = [](const char *id, const QByteArray &body) {
        QByteArray padded = body;
        if (padded.size() % 2)
            padded += '\0';
        return QByteArray(id, 4) + le32(quint32(body.size())) + padded;
    };
    auto list = [&](const char *type, const QByteArray &body) { return chunk("LIST", QByteArray(type, 4) + body); };
    QList<QByteArray> pictures;
    for (const QColor &colour : colours) {
        QImage frame(width, height, QImage::Format_RGB32);
        frame.fill(colour);
        pictures << encoded(frame, "JPEG");
    }
    const quint32 frames = quint32(pictures.size());
    const QByteArray avih = le32(quint32(1000000 / fps)) + le32(0) + le32(0) + le32(0x10) + le32(frames) + le32(0)
        + le32(1) + le32(0) + le32(quint32(width)) + le32(quint32(height)) + QByteArray(16, '\0');
    const QByteArray strh = QByteArray("vidsMJPG") + le32(0) + le16(0) + le16(0) + le32(0) + le32(1)
        + le32(quint32(fps)) + le32(0) + le32(frames) + le32(0) + le32(quint32(-1)) + le32(0) + le16(0) + le16(0)
        + le16(quint16(width)) + le16(quint16(height));
    const QByteArray strf = le32(40) + le32(quint32(width)) + le32(quint32(height)) + le16(1) + le16(24)
        + QByteArray("MJPG") + le32(quint32(width * height * 3)) + QByteArray(16, '\0');
    QByteArray movi = "movi";
    QByteArray index;
    for (const QByteArray &picture : pictures) {
        index += QByteArray("00dc") + le32(0x10) + le32(quint32(movi.size())) + le32(quint32(picture.size()));
        movi += chunk("00dc", picture);
    }
    const QByteArray body = QByteArray("AVI ")
        + list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)))
        + chunk("LIST", movi) + chunk("idx1", index);
    return "RIFF" + le32(quint32(body.size())) + body;
}

// A PDF of one page of the given size in points, its lower half filled with the colour.
inline QByteArray onePagePdf(int width, int height, const char *rgb)
{
    const QByteArray content
        = QByteArray(rgb) + " rg 0 0 " + QByteArray::number(width) + " " + QByteArray::number(height / 2) + " re f";
    const QList<QByteArray> objects {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(width) + " " + QByteArray::number(height)
            + "] /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << int(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const int xref = int(pdf.size());
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

inline quint32 crc32Of(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The start of a PNG whose header claims a picture of that size: what a picture bomb
// looks like before its decoder has made the canvas.
inline QByteArray pngClaiming(quint32 width, quint32 height)
{
    auto be32 = [](quint32 v) {
        const char bytes[] = { char(v >> 24), char(v >> 16), char(v >> 8), char(v) };
        return QByteArray(bytes, 4);
    };
    auto chunk = [&](const char *type, const QByteArray &body) {
        const QByteArray typed = QByteArray(type, 4) + body;
        return be32(quint32(body.size())) + typed + be32(crc32Of(typed));
    };
    const QByteArray header = be32(width) + be32(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", QByteArray("\x78\x9c\x03\x00", 4))
        + chunk("IEND", {});
}

// A GIF of one small frame on a screen of the given size.
inline QByteArray gifOnCanvas(quint16 width, quint16 height)
{
    return QByteArray("GIF89a") + le16(width) + le16(height)
        + QByteArray("\xF0\x00\x00\xFF\x00\x00\x00\x00\xFF"
                     "\x2C\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x02\x84\x51\x00;",
            25);
}

// The header of an uncompressed grey TIFF of that size whose strip is missing.
inline QByteArray tiffClaiming(quint32 width, quint32 height)
{
    auto entry = [](quint16 tag, quint16 type, quint32 value) {
        return le16(tag) + le16(type) + le32(1) + (type == 3 ? le16(quint16(value)) + le16(0) : le32(value));
    };
    QByteArray ifd = le16(8);
    ifd += entry(256, 4, width) + entry(257, 4, height) + entry(258, 3, 8) + entry(259, 3, 1) + entry(262, 3, 1)
        + entry(273, 4, 200) + entry(278, 4, height) + entry(279, 4, width * height);
    return QByteArray("II*\x00", 4) + le32(8) + ifd + le32(0);
}

} // namespace MediaFixtures
