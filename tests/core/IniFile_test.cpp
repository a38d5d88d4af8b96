/*
 * Checks that IniFile reads leniently and writes sparingly. Most tests put a file into a temporary
 * tree or start without one, go through readInteger(), readString() or hasKey(), and after a write
 * look at the raw bytes or at what a second object sees. A failed read shows as the caller's
 * default, a failed write as false with a reason in lastError().
 */
#include "core/IniFile.h"
#include "TempTree.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

TEST(IniFile, AbsentFileAndKeysGiveDefaults)
{
    TempTree tree;
    IniFile ini(tree.path("conf.ini"));
    EXPECT_EQ(ini.readInteger("mainform", "width", 1024), 1024);
    EXPECT_EQ(ini.readString("path", "0", "fallback"), "fallback");
    EXPECT_FALSE(ini.hasKey("path", "0"));
}

TEST(IniFile, KeysAndSectionsMatchWithoutCase)
{
    TempTree tree;
    tree.file("conf.ini", "[MainForm]\nWIDTH=640\nheight = 480 \n");
    IniFile ini(tree.path("conf.ini"));
    EXPECT_EQ(ini.readInteger("mainform", "width", 0), 640);
    EXPECT_EQ(ini.readInteger("mainform", "Height", 0), 480);
}

TEST(IniFile, BadNumbersGiveTheDefault)
{
    struct Case { const char *value; int expected; };
    // Signs and surrounding blanks are accepted; trailing letters, hex and an empty value give the
    // default 5. 4294967296 is 2 to the power of 32, which cut down to 32 bits would pass as 0, so
    // it has to be refused and not truncated.
    const Case cases[] = {
        {"12", 12}, {"-7", -7}, {" 33 ", 33}, {"abc", 5}, {"12px", 5}, {"", 5},
        {"99999999999999999999", 5}, {"4294967296", 5}, {"0x10", 5},
    };
    TempTree tree;
    for (const Case &c : cases) {
        tree.file("conf.ini", QByteArray("[s]\nk=") + c.value + "\n");
        IniFile ini(tree.path("conf.ini"));
        EXPECT_EQ(ini.readInteger("s", "k", 5), c.expected) << c.value;
    }
}

TEST(IniFile, WriteChangesOneKeyAndKeepsEverythingElse)
{
    TempTree tree;
    // The line without "=" and the bytes that are not UTF-8 would be lost by a writer that parsed
    // the file and wrote out just what it understood.
    QByteArray original = "garbage line without equals\n[seach]\nseachtype=2\n\xff\xfe binary \x01\n[mainform]\nwidth=1\n";
    tree.file("conf.ini", original);
    IniFile ini(tree.path("conf.ini"));
    ASSERT_TRUE(ini.writeInteger("mainform", "width", 900));
    ASSERT_TRUE(ini.writeString("path", "0", "/home/用户/a b"));
    QByteArray now = readAll(tree.path("conf.ini"));
    EXPECT_TRUE(now.contains("garbage line without equals"));
    EXPECT_TRUE(now.contains("seachtype=2"));
    EXPECT_TRUE(now.contains("\xff\xfe binary \x01"));
    EXPECT_TRUE(now.contains("width=900"));
    EXPECT_FALSE(now.contains("width=1\n"));
    EXPECT_EQ(ini.readString("path", "0", ""), "/home/用户/a b");
    EXPECT_EQ(ini.readInteger("seach", "seachtype", 0), 2);
}

TEST(IniFile, WriterKeepsTheKeysAnotherWriterAdded)
{
    TempTree tree;
    IniFile first(tree.path("conf.ini"));
    IniFile second(tree.path("conf.ini"));
    ASSERT_TRUE(first.writeInteger("mainform", "width", 1));
    ASSERT_TRUE(second.writeInteger("seach", "seachtype", 1));
    // By now the file holds a key that first did not write. Saving from what first knew at its own
    // last write would drop seachtype.
    ASSERT_TRUE(first.writeInteger("mainform", "Height", 2));
    EXPECT_EQ(first.readInteger("seach", "seachtype", 0), 1);
    EXPECT_EQ(second.readInteger("mainform", "width", 0), 1);
    EXPECT_EQ(second.readInteger("mainform", "height", 0), 2);
}

TEST(IniFile, ValueWithLineBreakIsNotWrittenSoNoKeyIsCorrupted)
{
    TempTree tree;
    IniFile ini(tree.path("conf.ini"));
    // Written as it is, this value would end its own line and open a [mainform] section with a
    // width in it. The write has to leave out the whole value, not just the part after the break.
    ini.writeString("path", "0", "/a\n[mainform]\nwidth=1");
    EXPECT_FALSE(ini.hasKey("mainform", "width"));
    EXPECT_FALSE(ini.hasKey("path", "0"));
}

TEST(IniFile, WriteToUnwritableFolderFailsWithReason)
{
    IniFile ini("/proc/definitely/not/here.ini");
    EXPECT_FALSE(ini.writeInteger("a", "b", 1));
    EXPECT_FALSE(ini.lastError().isEmpty());
}
