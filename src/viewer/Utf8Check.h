#pragma once

#include <QByteArrayView>
#include <QStringDecoder>

// True when the bytes are UTF-8; a sequence cut off by the end of the bytes
// (the start of a longer file) is not an error.
inline bool isValidUtf8Start(QByteArrayView head)
{
    qsizetype end = head.size();
    for (qsizetype back = 1; back <= 3 && end - back >= 0; ++back) {
        const unsigned char c = static_cast<unsigned char>(head[end - back]);
        if ((c & 0xC0) == 0xC0) {
            const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            if (back < length)
                end -= back;
            break;
        }
        if ((c & 0xC0) != 0x80)
            break;
    }
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = decoder.decode(head.first(end));
    return !decoder.hasError();
}
