#include "core/namespace/FileTypes.h"

#include "DrawnText.h"
#include "GeneratedNames.h"
#include "core/namespace/FileName.h"

#include <gtest/gtest.h>

// A type the database does not know is named by its extension as the name shows it: the raw
// extension drew U+FFFD for a byte, a GBK extension garbled, a direction control at work and
// invisible characters unseen (b.t<ZWSP>xt read as a TXT file).
TEST(FileTypes, AnUnknownTypeIsNamedByItsExtensionAsTheNameShowsIt)
{
    const struct
    {
        QByteArray name;
        const char *type; // UTF-8
    } cases[] = {
        { "a.qqz", "QQZ 文件" },
        { "c.\xff", "\\xFF 文件" },
        { "d.t\xffxt", "t\\xFFxt 文件" },
        { "d.\xce\xc4\xb5\xb5", "文档 文件" }, // GBK d.文档
        { "\xd6\xd0.txt\xa3\xa8GBK\xa3\xa9", "txt\\uFF08GBK） 文件" }, // GBK 中.txt（GBK）
        { "invoice.\xe2\x80\xaegnp", "\\u202Egnp 文件" },
        { "b.t\xe2\x80\x8bxt", "t\\u200Bxt 文件" },
        { "a.\xe2\x81\xa6txt", "\\u2066txt 文件" },
        { "noextension", "文件" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileTypes::typeName(FileName::decode(c.name), false), QString::fromUtf8(c.type))
            << c.name.toHex().toStdString();
    EXPECT_EQ(FileTypes::typeName(FileName::decode("\xd6\xd0.txt"), false), FileTypes::typeName("a.txt", false))
        << "a GBK name of a known type is that type";
}

// Whatever the name, its type draws as it says.
TEST(FileTypes, TheTypeOfEveryGeneratedNameDrawsAsItSays)
{
    QRandomGenerator random(4);
    for (int i = 0; i < 3000; ++i) {
        const QByteArray name = "x." + GeneratedNames::random(random, 4);
        const QString type = FileTypes::typeName(FileName::decode(name), false);
        ASSERT_EQ(DrawnText::of(type), type) << name.toHex().toStdString();
        ASSERT_FALSE(type.contains(QChar(0xFFFD)) && !name.contains("\xef\xbf\xbd")) << name.toHex().toStdString();
    }
}
