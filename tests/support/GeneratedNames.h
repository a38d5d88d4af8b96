#pragma once

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>
#include <vector>

// Names as the system may hold them, made where names go wrong: bytes that are not UTF-8,
// surrogates encoded as bytes, characters beyond U+FFFF (one of them with a low half that looks
// like a raw byte), CJK in UTF-8 and in GBK, direction controls, backslashes and what follows
// them in an escape, the note "（GBK）" in either encoding and in letters drawn like its own, what
// draws nothing or as a blank, marks as one character and as two, lookalikes, emoji to join, and
// characters no font draws. No "/" and no NUL.
namespace GeneratedNames {

inline const std::vector<QByteArray> &pieces()
{
    static const std::vector<QByteArray> all = {
        "a", ".", " ", "txt", "x", "u", "U", "n", "F", "0", "8", "\\", "\n", "\t", "\x1b", "\x7f", "\xff", "\xfe",
        "\x80", "\xa0", "\xc2", "\xd6", // raw bytes
        "\xed\xa0\xbd", "\xed\xb2\x80", // encoded surrogates
        "\xf0\x9f\x93\x82", "\xf0\x9f\x92\x80", "\xf0\xa0\x80\x80", "\xf0\x90\x82\x80", // 📂 💀 𠀀 U+10080
        "\xe4\xb8\xad", "\xe6\x96\x87", // 中文
        "\xd6\xd0", "\xce\xc4", "\xa3\xa8", "\xa3\xa9", // 中文（） in GBK
        "\x81\x30\x81\x30", "\x95\x32\x82\x36", // GB18030's four-byte form: U+0080, U+10000
        "\xe2\x80\xae", "\xe2\x81\xa6", "\xe2\x80\x8f", "\xe2\x80\x8b", "\xef\xbb\xbf", // controls, invisibles
        "\xef\xbc\x88", "GBK", "\xef\xbc\x89", "\xef\xbc\x88GBK\xef\xbc\x89", "\xa3\xa8GBK\xa3\xa9", // the note
        "(GBK)", "\xef\xbc\x88GB\xd0\x9a\xef\xbc\x89", "\xef\xb9\x99GBK\xef\xb9\x9a", // notes drawn alike
        "\xc2\xa0", "\xe3\x80\x80", "\xe2\x80\x83", "\xe2\xa0\x80", // blanks: NBSP, U+3000, U+2003, U+2800
        "\xe2\x80\x8c", "\xe2\x80\x8d", "\xef\xb8\x8f", "\xcd\x8f", "\xe1\x85\x9f", "\xe3\x85\xa4",
        "\xf3\xa0\x80\x80", // invisibles: ZWNJ, ZWJ, VS16, CGJ, Hangul fillers, a tag
        "e", "\xc3\xa9", "\xcc\x81", "K", "\xe2\x84\xaa", "\xd0\x9a", // é as one and as two, Kelvin, Cyrillic К
        "\xe2\x9d\xa4", "\xf0\x9f\x91\xa8", "\xf0\x9f\x91\xa9", "\xf0\x9f\x91\xa7", // ❤ 👨 👩 👧
        "\xef\xbf\xbf", "\xf4\x8f\xbf\xbf", "\xee\x80\x80", "\xef\xa4\x80",
        "\xe8\xb1\x88", // U+FFFF U+10FFFF U+E000 豈 豈
    };
    return all;
}

// A name of one to maxPieces pieces, now and then any character or any byte.
inline QByteArray random(QRandomGenerator &random, int maxPieces = 10)
{
    QByteArray name;
    const int count = 1 + int(random.bounded(maxPieces));
    for (int i = 0; i < count; ++i) {
        if (random.bounded(8) == 0) {
            char32_t c = random.bounded(0x110000u);
            if (c == 0 || c == '/' || (c >= 0xD800 && c <= 0xDFFF))
                c = 0x4E2D;
            name += QString::fromUcs4(&c, 1).toUtf8();
        } else if (random.bounded(8) == 0) {
            name += char(0x80 + random.bounded(0x80));
        } else {
            name += pieces()[random.bounded(quint32(pieces().size()))];
        }
    }
    return name;
}

} // namespace GeneratedNames
