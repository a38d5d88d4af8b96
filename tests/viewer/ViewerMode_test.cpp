/*
 * Table-driven checks of how the viewer picks a display mode for a file, how modes and tab indexes
 * map to each other, and which text encoding is detected from a file's first bytes. Each table row
 * pairs an input with its expected result and is run through one loop. The mode and tab checks
 * depend only on their arguments. The encoding check also depends on the LocaleCharset override,
 * shared state that has to be set before each detection and replaced at the end.
 */
#include "MediaFixtures.h"
#include "core/system/LocaleCharset.h"
#include "viewer/ViewerMode.h"

#include <QBuffer>
#include <QImage>
#include <QStringEncoder>
#include <gtest/gtest.h>

namespace {

// Encodes a real image in memory, so the rows using it carry a genuine PNG signature instead of
// hand-written bytes.
QByteArray png()
{
    QImage image(4, 4, QImage::Format_RGB32);
    // A QImage created by size has uninitialised pixels, so fill it before saving.
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(ViewerMode, ChoosesAModeForANewFile)
{
    struct Case
    {
        const char *name;
        QByteArray head;
        ViewerMode expected;
    };
    // Names and contents both matter: the same PNG bytes give media with or without an extension,
    // while a NUL inside data.txt outweighs its name and gives binary. Explicit lengths keep
    // embedded NULs, since a bare literal ends at the first one and "abc\0def" would shrink to
    // "abc". Literals are split where the next letter is a hex digit, because "\x7fE" would be
    // read as one escape.
    const Case cases[] = {
        { "picture.png", png(), ViewerMode::vmodeMedia },
        { "no-extension", png(), ViewerMode::vmodeMedia },
        { "sound.wav", QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16), ViewerMode::vmodeMedia },
        { "clip.mp4",
            QByteArray("\x00\x00\x00\x18"
                       "ftypmp42",
                12),
            ViewerMode::vmodeMedia },
        { "film.ivf", MediaFixtures::ivf("VP80"), ViewerMode::vmodeMedia }, // no MIME type knows it
        { "recording", MediaFixtures::transportStream({ 0x1B }), ViewerMode::vmodeMedia },
        { "page.html", "<html><body>hi</body></html>", ViewerMode::vmodeWeb },
        { "PAGE.HTM", "<p>hi", ViewerMode::vmodeWeb },
        { "archive.mht", "MIME-Version: 1.0\r\n", ViewerMode::vmodeWeb },
        { "notes.txt", "plain words\nsecond line\n", ViewerMode::vmodeText },
        { "readme", "plain words\n", ViewerMode::vmodeText },
        { "gb.txt", QStringEncoder("GB18030").encode(QString::fromUtf8("中文文本")), ViewerMode::vmodeText },
        { "empty.txt", "", ViewerMode::vmodeText },
        { "wide.txt",
            "\xFF\xFE"
            "a\0b\0",
            ViewerMode::vmodeUnicode },
        { "wide-be.txt", QByteArray("\xFE\xFF\0a", 4), ViewerMode::vmodeUnicode },
        { "program.bin",
            QByteArray("\x7f"
                       "ELF\x02\x01\x01\0\0\0\0\0",
                12),
            ViewerMode::vmodeBinary },
        { "data.txt", QByteArray("abc\0def", 7), ViewerMode::vmodeBinary },
    };
    for (const Case &c : cases)
        EXPECT_EQ(chooseViewerMode(c.name, c.head), c.expected) << c.name;
}

TEST(ViewerMode, TabsAndModesFollowThePreviewTables)
{
    // The position in this array is the tab index, so the order matters, and the loop bound must
    // change with its length.
    const ViewerMode byTab[] = { ViewerMode::vmodeText, ViewerMode::vmodeBinary, ViewerMode::vmodeHex,
        ViewerMode::vmodeMedia, ViewerMode::vmodeWeb };
    for (int tab = 0; tab < 5; ++tab) {
        EXPECT_EQ(viewerModeForTab(tab), byTab[tab]) << tab;
        // The current tab passed in is 3 for even tabs and 2 for odd ones, so it never equals the
        // expected tab. Tab 2 gets 3 and tab 3 gets 2, so merely echoing the current tab would
        // fail.
        EXPECT_EQ(tabForViewerMode(byTab[tab], 3 - tab % 2), tab) << tab;
    }
    struct Case
    {
        ViewerMode mode;
        int current;
        int expected;
    };
    // Unicode and RTF share the text tab whatever is current, while WLX has no tab of its own and
    // keeps the current one.
    const Case cases[] = {
        { ViewerMode::vmodeUnicode, 2, 0 },
        { ViewerMode::vmodeRTF, 4, 0 },
        { ViewerMode::vmodeWLX, 2, 2 },
        { ViewerMode::vmodeWLX, 4, 4 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(tabForViewerMode(c.mode, c.current), c.expected);
}

TEST(ViewerMode, ReadsTextByMarkThenUtf8ThenTheLocale)
{
    const QByteArray chinese = QString::fromUtf8("中文文本").toUtf8();
    const QByteArray gb = QStringEncoder("GB18030").encode(QString::fromUtf8("中文文本"));
    using Unit = TextEncoding::Unit;
    struct Case
    {
        const char *what;
        QByteArray head;
        QByteArray language;
        TextEncoding expected;
    };
    // The number in each expected value is the length of the byte order mark, 0 without one. A
    // mark wins over content: the UTF-8 mark row is followed by GB18030 bytes. The cut rows end
    // inside a character, 11 of 12 UTF-8 bytes or 7 of 8 GB18030 bytes, and must still be
    // recognised.
    const Case cases[] = {
        { "utf-16le mark",
            "\xFF\xFE"
            "a\0",
            "en_US", { "UTF-16LE", 2, Unit::Utf16LE } },
        { "utf-16be mark", QByteArray("\xFE\xFF\0a", 4), "en_US", { "UTF-16BE", 2, Unit::Utf16BE } },
        { "utf-8 mark", "\xEF\xBB\xBF" + gb, "zh_CN", { "UTF-8", 3, Unit::Byte } },
        { "valid utf-8", chinese, "zh_CN", { "UTF-8", 0, Unit::Byte } },
        { "utf-8 cut at the end", chinese.left(chinese.size() - 1), "zh_CN", { "UTF-8", 0, Unit::Byte } },
        { "ascii", "plain", "zh_CN", { "UTF-8", 0, Unit::Byte } },
        { "gb18030 in a Chinese locale", gb, "zh_CN", { "GB18030", 0, Unit::Byte } },
        { "gb18030 elsewhere", gb, "en_US", { "GB18030", 0, Unit::Byte } },
        { "gb18030 cut at the end", gb.left(gb.size() - 1), "en_US", { "GB18030", 0, Unit::Byte } },
        { "latin-1 elsewhere",
            "caf\xE9 cr\xE8"
            "me",
            "en_US", { "ISO-8859-1", 0, Unit::Byte } },
        { "latin-1 letters before letters",
            "M\xFCller und Stra\xDF"
            "e, na\xEFve",
            "en_US", { "ISO-8859-1", 0, Unit::Byte } },
        { "latin-1 in a Chinese locale", "Caf\xE9 na\xEFve r\xE9sum\xE9", "zh_CN", { "ISO-8859-1", 0, Unit::Byte } },
        { "latin-1 where no locale was chosen", "Caf\xE9 na\xEFve r\xE9sum\xE9", "C", { "ISO-8859-1", 0, Unit::Byte } },
        // Rare characters of the GBK extension, pairs below the GB2312 range.
        { "gbk extension in a Chinese locale", "\x81\x40\x81\x41\x82\x50", "zh_CN", { "GB18030", 0, Unit::Byte } },
        { "gbk extension elsewhere", "\x81\x40\x81\x41\x82\x50", "en_US", { "ISO-8859-1", 0, Unit::Byte } },
        { "gb18030 where no locale was chosen", gb, "C", { "GB18030", 0, Unit::Byte } },
    };
    for (const Case &c : cases) {
        // Detection receives only the bytes, so the locale has to be in place before the call.
        LocaleCharset::setOverride("UTF-8", c.language);
        EXPECT_EQ(detectTextEncoding(c.head), c.expected) << c.what;
    }
    LocaleCharset::setOverride("GBK", "en_US");
    EXPECT_EQ(detectTextEncoding(gb).name, "GB18030") << "a GBK locale reads its own set";
    // The space after 0xE9 cannot be the second byte of a GBK pair, so the text fails as GBK.
    EXPECT_EQ(detectTextEncoding("Caf\xE9 r\xE9sum\xE9").name, "ISO-8859-1") << "what it cannot read is Latin-1";
    // Byte 0xA4 is the euro sign in ISO-8859-15 but the generic currency sign in ISO-8859-1, so
    // the reported name affects what is shown.
    LocaleCharset::setOverride("ISO-8859-15", "de_DE");
    EXPECT_EQ(detectTextEncoding("Caf\xE9 \xA4").name, "ISO-8859-15") << "a single-byte locale reads its own set";
    // The override outlasts each call, so replace the last one before other tests in the process
    // run.
    LocaleCharset::setOverride(QByteArray());
}
