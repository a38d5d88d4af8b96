#include "core/navigation/TabCaption.h"

#include <gtest/gtest.h>

namespace {

// A font in which every character is 6 pixels wide.
int sixEach(const QString &text)
{
    return int(text.size()) * 6;
}

} // namespace

TEST(MinimizeName, ShortensFromTheFront)
{
    struct Case
    {
        QString path;
        QString volume;
        int chars;
        QString expected;
    };
    const Case cases[] = {
        { "/home/me/src", "/", 40, "/home/me/src" },
        { "/home/me/src", "/", 12, "/home/me/src" },
        { "/home/me/projects/deep/src", "/", 22, "/.../projects/deep/src" },
        { "/home/me/projects/deep/src", "/", 15, "/.../deep/src" },
        { "/home/me/projects/deep/src", "/", 9, "/.../src" },
        { "/home/me/projects/deep/src", "/", 7, ".../src" },
        // Nothing fits: the narrowest form, the last name whole.
        { "/home/me/projects/deep/src", "/", 2, ".../src" },
        { "/a/b/extraordinarily_long_name", "/", 5, ".../extraordinarily_long_name" },
        // The mount point stays in front.
        { "/media/me/USB/photos/2024/summer", "/media/me/USB", 30, "/media/me/USB/.../2024/summer" },
        { "/media/me/USB/photos/2024/summer", "/media/me/USB", 24, "/media/me/USB/.../summer" },
        { "/media/me/USB/photos/2024/summer", "/media/me/USB/", 24, "/media/me/USB/.../summer" },
        { "/media/me/USB/photos/2024/summer", "/media/me/USB", 12, ".../summer" },
        { "/media/me/USB", "/media/me/USB", 3, "/media/me/USB" },
        // A volume that does not hold the path counts as "/".
        { "/homework/a/b/c", "/home", 12, "/.../a/b/c" },
        { "/", "/", 0, "/" },
        // A single name below the volume cannot get narrower.
        { "/home", "/", 2, "/home" },
        // A remote place's address keeps its server in front, as a path keeps its volume.
        { "sftp://me@host:22/home/me/src", "sftp://me@host:22", 26, "sftp://me@host:22/.../src" },
        { "sftp://me@host:22/home/me/src", "/", 26, "sftp://me@host:22/.../src" },
        { "sftp://me@host:22/home/me/src", "sftp://me@host:22", 10, ".../src" },
        { "smb://nas", "smb://nas", 2, "smb://nas" },
        // Display names and other texts stay as they are.
        { "计算机", "/", 1, "计算机" },
        { "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", "/", 10, "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(MinimizeName(c.path, c.volume, c.chars * 6, sixEach), c.expected)
            << c.path.toStdString() << " in " << c.chars;
}

TEST(MinimizeName, MeasuresWithTheGivenFont)
{
    // Wide Chinese characters do not fit where as many narrow ones would.
    auto cjkWide = [](const QString &text) {
        int w = 0;
        for (QChar ch : text)
            w += ch.unicode() >= 0x2E80 ? 12 : 6;
        return w;
    };
    EXPECT_EQ(MinimizeName("/home/文档/照片/二零二四", "/", 110, sixEach), "/home/文档/照片/二零二四");
    EXPECT_EQ(MinimizeName("/home/文档/照片/二零二四", "/", 110, cjkWide), "/.../照片/二零二四");
}

TEST(TabWidth, ListWidthOverSixRoundedHalfToEven)
{
    struct Case
    {
        int listWidth;
        int expected;
    };
    const Case cases[] = {
        { 0, 0 },
        { -5, 0 },
        { 6, 1 },
        { 8, 1 },
        { 9, 2 },
        { 10, 2 },
        { 15, 2 },
        { 21, 4 },
        { 20, 3 },
        { 27, 4 },
        { 33, 6 },
        { 600, 100 },
        { 603, 100 },
        { 609, 102 },
        { 604, 101 },
        { 1022, 170 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(TabWidthForListWidth(c.listWidth), c.expected) << c.listWidth;
}
