#include "core/namespace/FileName.h"
#include "core/namespace/NameDisplay.h"

#include <gtest/gtest.h>

namespace {

QString fromBytes(const char *bytes)
{
    return FileName::decode(QByteArray(bytes));
}

} // namespace

TEST(NameDisplay, ShowsEveryNameReadablyAndOnOneLineInItsOwnOrder)
{
    struct Case
    {
        const char *bytes;
        const char *shown; // UTF-8
    };
    const Case cases[] = {
        { "plain.txt", "plain.txt" }, { "中文名.txt", "中文名.txt" }, { "bad\xff.txt", "bad\\xFF.txt" },
        { "bad\xef\xbf\xbd.txt", "bad\xef\xbf\xbd.txt" }, // a real U+FFFD is a character like any other
        { "\xd0\xc2\xbd\xa8\xce\xc4\xbc\xfe\xbc\xd0", "新建文件夹" }, // GBK, as Windows archives write it
        { "\xc4\xe3\xba\xc3.txt", "你好.txt" },
        { "\xd6\xd0\xce\xc4\xff", "\\xD6\\xD0\\xCE\\xC4\\xFF" }, // not GB18030 as a whole, nor its run
        { "中文\xff.txt", "中文\\xFF.txt" }, { "rtl\xe2\x80\xaetxt.exe", "rtl\\u202Etxt.exe" },
        { "a\xe2\x81\xa6"
          "b\xe2\x80\x8f"
          "c\xd8\x9c",
            "a\\u2066b\\u200Fc\\u061C" },
        { "new\nline.txt", "new\\nline.txt" },
        { "tab\tand\x1b"
          "esc",
            "tab\\tand\\x1Besc" },
        { "c1\xc2\x85.txt", "c1\\u0085.txt" },
        // Characters that draw nothing would make look-alike names.
        { "zw\xe2\x80\x8bsp.txt", "zw\\u200Bsp.txt" }, { "soft\xc2\xad.txt", "soft\\u00AD.txt" },
        { "\xef\xbb\xbf"
          "bom.txt",
            "\\uFEFFbom.txt" },
        { "para\xe2\x80\xa9.txt", "para\\u2029.txt" }, { "tag\xf3\xa0\x80\x81.txt", "tag\\U000E0001.txt" },
        { "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9",
            "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9" }, // joined emoji
        // A backslash of the name that an escape could be taken for is doubled.
        { "lit\\xFF.txt", "lit\\\\xFF.txt" }, { "a\\\\b", "a\\\\\\b" }, { "dir\\sub", "dir\\sub" },
        { "end\\", "end\\" }, { "nl\\\n", "nl\\\\\\n" },
        { "\xc4\xe3\\u", "\xe4\xbd\xa0\\\\u" }, // GBK with a backslash of its own
    };
    for (const Case &c : cases) {
        EXPECT_EQ(NameDisplay::shown(fromBytes(c.bytes)), QString::fromUtf8(c.shown)) << c.bytes;
    }
}

TEST(NameDisplay, AnEditKeepsTheBytesLeftAloneAndTakesWhatWasTyped)
{
    struct Case
    {
        const char *original;
        const char *edited; // the shown text after editing, UTF-8
        QByteArray name; // the bytes renamed to
    };
    const Case cases[] = {
        { "bad\xff.txt", "bad\\xFF.txt", "bad\xff.txt" },
        { "bad\xff.txt", "bad\\xFF2.txt",
            "bad\xff"
            "2.txt" },
        { "bad\xff.txt", "good.txt", "good.txt" },
        { "bad\xff.txt", "bad\\xFE.txt", "bad\xfe.txt" }, // an escape typed is a byte
        { "\xd0\xc2\xbd\xa8\xce\xc4\xbc\xfe\xbc\xd0", "新建文件夹 2", "\xd0\xc2\xbd\xa8\xce\xc4\xbc\xfe\xbc\xd0 2" },
        { "\xc4\xe3\xba\xc3.txt", "你好.md", "\xc4\xe3\xba\xc3.md" },
        { "\xc4\xe3\xba\xc3.txt", "再见.txt", "再见.txt" }, // typed text is UTF-8
        { "rtl\xe2\x80\xaetxt.exe", "rtl\\u202Etxt.exe.bak", "rtl\xe2\x80\xaetxt.exe.bak" },
        { "rtl\xe2\x80\xaetxt.exe", "rtltxt.exe", "rtltxt.exe" },
        { "new\nline.txt", "new\\nline2.txt", "new\nline2.txt" },
        { "plain.txt", "C:\\x41\\dir", "C:\\x41\\dir" }, // other backslashes are characters
        { "plain.txt", "lit\\\\xFF.txt", "lit\\xFF.txt" }, // a doubled one is one backslash
        { "plain.txt", "zw\\u200Bsp", "zw\xe2\x80\x8bsp" },
        { "plain.txt", "zw\\u0041", "zw\\u0041" }, // not an escape shown() writes
    };
    for (const Case &c : cases) {
        const QString name = NameDisplay::fromEdited(fromBytes(c.original), QString::fromUtf8(c.edited));
        EXPECT_EQ(FileName::encode(name), c.name) << c.original << " -> " << c.edited;
    }
}

// Names that looked alike (a literal "\xFF" and the byte, a zero-width space and none):
// each is shown its own way, and typing what one shows names that one and no other.
TEST(NameDisplay, NoTwoNamesLookAlikeAndTypingAShownNameNamesIt)
{
    const char *names[] = { "lit\xff.txt", "lit\\xFF.txt", "lit\\\xff.txt", "lit\\\\xFF.txt", "zw\xe2\x80\x8b", "zw",
        "zw\\u200B", "a\\b", "a\\\\b", "a\\\\\\b", "n\\n", "n\n", "end\\", "t\xe2\x80\xae", "t\\u202E" };
    QStringList shown;
    for (const char *n : names) {
        const QString name = fromBytes(n);
        const QString s = NameDisplay::shown(name);
        EXPECT_FALSE(shown.contains(s)) << n << " shows as another name does: " << s.toStdString();
        shown << s;
        EXPECT_EQ(FileName::encode(NameDisplay::fromEdited(QString(), s)), QByteArray(n)) << n;
    }
}
