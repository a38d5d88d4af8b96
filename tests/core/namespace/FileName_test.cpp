#include "core/namespace/FileName.h"

#include <gtest/gtest.h>

#include <random>

TEST(FileName, EveryByteStringSurvivesTheRoundTrip)
{
    const QByteArray cases[] = {
        "plain.txt",
        "中文名称.txt",
        "bad\xff.txt",
        "bad\xef\xbf\xbd.txt", // U+FFFD written out: a different name from the one above
        "\xc4\xe3\xba\xc3.txt", // GBK
        "\xed\xa0\x80", // an encoded surrogate is not UTF-8
        "\xc0\xaf", // overlong "/"
        "\xf0\x90\x82\x80\xff", // U+10080 (its low half lies in the escape range), then a raw byte
        "\xf4\x90\x80\x80", // beyond U+10FFFF
        "\xe4\xb8", // cut short
        "\x80\x80\x80",
        // A byte-order mark is a character of a name, first or after a raw byte.
        "\xef\xbb\xbf"
        "abc",
        "\xff\xef\xbb\xbf",
        "a/\xef\xbb\xbf",
    };
    for (const QByteArray &bytes : cases) {
        const QString text = FileName::decode(bytes);
        EXPECT_EQ(FileName::encode(text), bytes) << bytes.toHex().constData();
    }

    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        QByteArray bytes(int(random() % 12), Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random() % 8 == 0 ? "\xef\xbb\xbf"[random() % 3]
                    : random() % 2     ? 0x80 + random() % 0x80
                                       : 1 + random() % 0x7f);
        ASSERT_EQ(FileName::encode(FileName::decode(bytes)), bytes) << bytes.toHex().constData();
    }
}

TEST(FileName, ValidUtf8ReadsAsItsTextAndOnlyRawBytesAreEscaped)
{
    EXPECT_EQ(FileName::decode("中文.txt"), QStringLiteral("中文.txt"));
    EXPECT_FALSE(FileName::hasRawBytes(FileName::decode("中文.txt")));
    EXPECT_EQ(FileName::decode("\xf0\x90\x82\x80"), QString::fromUcs4(U"\U00010080"));
    EXPECT_FALSE(FileName::hasRawBytes(QString::fromUcs4(U"\U00010080")));

    const QString raw = FileName::decode("bad\xff.txt");
    EXPECT_TRUE(FileName::hasRawBytes(raw));
    EXPECT_NE(raw, FileName::decode("bad\xef\xbf\xbd.txt"));
    EXPECT_EQ(raw.size(), 8);
    EXPECT_EQ(raw.at(3).unicode(), 0xDCFF);
}
