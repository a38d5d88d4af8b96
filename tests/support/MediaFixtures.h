#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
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

} // namespace MediaFixtures
