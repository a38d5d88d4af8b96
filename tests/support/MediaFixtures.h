#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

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

inline QByteArray le32(quint32 v)
{
    return QByteArray(reinterpret_cast<const char *>(&v), 4);
}
inline QByteArray le16(quint16 v)
{
    return QByteArray(reinterpret_cast<const char *>(&v), 2);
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

} // namespace MediaFixtures
