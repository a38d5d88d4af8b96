/*
 * Drives a real preview window, and the decoders and row formatters beneath it, and checks what
 * ends up on screen. The usual path is to write a file into a temporary tree, open it in the
 * viewer, choose a mode, then read back the text rows, the picture or the message. Rows can be
 * read straight after the call, while pictures and players work in the background, so those checks
 * poll until a result or a message appears. A shared fixture gives its tests a fresh viewer, file
 * tree and list of recorded prompts. Overrides of the locale and of the installed media components
 * outlive a single call, so the tests that set them put them back when they finish.
 */
#include "FakePrompts.h"
#include "MediaFixtures.h"
#include "TempTree.h"
#include "TrashFixtures.h"
#include "core/namespace/FileName.h"
#include "core/namespace/NameDisplay.h"
#include "core/namespace/PathParts.h"
#include "core/system/LocaleCharset.h"
#include "core/system/MediaSupport.h"
#include "viewer/AnimationPlayer.h"
#include "viewer/MappedTextView.h"
#include "viewer/MediaCodecs.h"
#include "viewer/MediaPane.h"
#include "viewer/PictureDecoder.h"
#include "viewer/PlayerHost.h"
#include "viewer/PreViewer.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMediaPlayer>
#include <QMenu>
#include <QScrollBar>
#include <QStringEncoder>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace MediaFixtures;

// A picture that does not compress, so that it takes many reads to decode.
QByteArray noisePng(int width, int height)
{
    QImage noise(width, height, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Unsigned arithmetic wraps at 32 bits, so the sequence is defined and the same on
            // every run. The shift drops the low eight bits, which repeat soonest in a generator
            // of this kind, and leaves 24 bits for red, green and blue.
            seed = seed * 1103515245 + 12345;
            noise.setPixel(x, y, seed >> 8);
        }
    return encoded(noise, "PNG");
}

// Google Test builds a new one of these for each TEST_F, so no loaded file, mode or prompt carries
// over. Members are destroyed in reverse order: the viewer goes first, while its files and the
// prompt recorder still exist.
struct Shown : ::testing::Test
{
    Shown()
    {
        // The size decides how many rows fit, where lines wrap and how far pictures shrink;
        // several tests below depend on a pane about this wide.
        viewer.resize(420, 300);
        viewer.show();
    }
    // Declared ahead of the viewer so that it is in place before the viewer can report anything.
    // Messages collect in its texts list, where a test can count them.
    FakePrompts prompts;
    TempTree tree;
    PreViewer viewer;
};

} // namespace

TEST_F(Shown, OpensReloadsNothingForTheSameNameAndUnloadsOnEmpty)
{
    const QString text = tree.file("notes.txt", "first line\nsecond line\n");
    const QString other = tree.file("other.txt", "other\n");
    ASSERT_TRUE(viewer.open(text));
    EXPECT_EQ(viewer.mode(), ViewerMode::vmodeText);
    // Moves away from the mode the viewer picked by itself. If the second open of the same path
    // loaded the file again, the mode would fall back to text and give it away.
    viewer.setMode(ViewerMode::vmodeHex);
    ASSERT_TRUE(viewer.open(text));
    EXPECT_EQ(viewer.mode(), ViewerMode::vmodeHex) << "the same name keeps the mode the user chose";
    // 66 69 72 73 are the bytes of "firs", the start of "first line".
    EXPECT_TRUE(viewer.textView()->visibleRows().first().startsWith("00000000: 66 69 72 73"));

    ASSERT_TRUE(viewer.open(other));
    EXPECT_EQ(viewer.mode(), ViewerMode::vmodeText) << "a new file gets its mode anew";
    EXPECT_EQ(viewer.textView()->visibleRows(), QStringList { "other" });

    // An empty name is a request to unload, not a failure, so it returns true and raises no
    // prompt.
    ASSERT_TRUE(viewer.open(QString()));
    EXPECT_FALSE(viewer.isLoaded());
    EXPECT_TRUE(viewer.textView()->visibleRows().isEmpty());
    // The cast gives null when the page is some other kind of widget, so the assertion has to come
    // before the text is read.
    auto *caption = qobject_cast<QLabel *>(viewer.currentPage());
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), QString::fromUtf8("预览窗口"));
    viewer.setMode(ViewerMode::vmodeBinary);
    EXPECT_EQ(viewer.mode(), ViewerMode::vmodeBinary) << "without a file the mode is only recorded";
    EXPECT_TRUE(prompts.texts.isEmpty());
}

TEST_F(Shown, ReportsMissingAndUnreadableFiles)
{
    // With a file already loaded, the first failing open also shows that a failure lets go of the
    // earlier file instead of leaving it on display.
    ASSERT_TRUE(viewer.open(tree.file("good.txt", "x")));
    const QString folder = tree.folder("sub");
    const QString locked = tree.file("locked.txt", "secret");
    ::chmod(locked.toLocal8Bit().constData(), 0);
    // Permission bits do not stop root from reading, so the locked file would open and the
    // expected prompt would not come.
    const bool root = ::geteuid() == 0;
    const QString cases[] = { tree.path("missing.txt"), folder, locked };
    for (const QString &path : cases) {
        if (path == locked && root)
            continue; // root reads it anyway
        // Emptied for each path, so a count of one means one message for this failure and not a
        // sum over the cases.
        prompts.clear();
        EXPECT_FALSE(viewer.open(path)) << path.toStdString();
        ASSERT_EQ(prompts.texts.size(), 1) << path.toStdString();
        EXPECT_TRUE(prompts.texts[0].contains(path));
        EXPECT_FALSE(viewer.isLoaded());
    }
}

// A name that is not UTF-8 opens its own file in every view. Qt's own open reads it with U+FFFD
// for each such byte: the name of another file beside it (a decoy), or of none. So does a name that
// an address made of it could read as another (the player and the page are given addresses).
TEST_F(Shown, ANameThatIsNotUtf8ShowsItsOwnFileInEveryView)
{
    // A pair of file names as raw bytes: the one that is opened, and the one a lossy reading of it
    // would reach. Both files are written for each kind of content, so opening the wrong one shows
    // wrong content instead of failing.
    struct Name
    {
        QByteArray real;
        QByteArray decoy; // the name another reading would give: U+FFFD for each byte that is not UTF-8
    };
    // In the first name FF and A0 are not valid UTF-8 while F0 9F 93 82 is one whole character, so
    // the decoy keeps those four bytes and has EF BF BD, the encoding of U+FFFD, on either side.
    // In the last, %41 is the percent escape for the letter A.
    const Name names[] = {
        { "\xff\xf0\x9f\x93\x82\xa0", "\xef\xbf\xbd\xf0\x9f\x93\x82\xef\xbf\xbd" },
        { "\xd6\xd0", "\xef\xbf\xbd\xef\xbf\xbd" }, // GBK 中
        { "%41", "A" }, // an address's escape, read twice
    };
    // Real and decoy pictures differ in colour and in size, so both the pixel check and the
    // caption can tell them apart.
    QImage red(64, 64, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage green(32, 32, QImage::Format_RGB32);
    green.fill(Qt::green);
    MediaPane *media = viewer.mediaPane();
    for (const Name &name : names) {
        SCOPED_TRACE(name.real.toHex().toStdString());
        // Joins the raw name and the extension as bytes first and decodes the whole afterwards, so
        // the bytes that are not UTF-8 reach the disk unchanged. The returned path is what the
        // viewer is given; for decoys it is ignored.
        const auto file = [&](const QByteArray &base, const char *extension, const QByteArray &content) {
            return TrashFixtures::writeFile(tree.root() + "/" + FileName::decode(base + extension), content);
        };
        const QString text = file(name.real, ".txt", "REAL\n");
        file(name.decoy, ".txt", "DECOY\n");
        ASSERT_TRUE(viewer.open(text));
        EXPECT_EQ(viewer.textView()->visibleRows(), QStringList { "REAL" });
        viewer.setMode(ViewerMode::vmodeHex);
        // 52 45 41 4C spells REAL; the decoy would begin with 44 45.
        EXPECT_TRUE(viewer.textView()->visibleRows().value(0).startsWith("00000000: 52 45 41 4C"))
            << viewer.textView()->visibleRows().value(0).toStdString();
        viewer.setMode(ViewerMode::vmodeBinary);
        EXPECT_TRUE(viewer.textView()->visibleRows().value(0).startsWith("REAL"));

        const QString picture = file(name.real, ".png", encoded(red, "PNG"));
        file(name.decoy, ".png", encoded(green, "PNG"));
        ASSERT_TRUE(viewer.open(picture));
        // Waits for either outcome, so a decode that fails ends the wait at once and the next line
        // can print its message instead of running into the timeout.
        QTRY_VERIFY_WITH_TIMEOUT(!media->picture().isNull() || media->isShowingMessage(), 20000);
        ASSERT_FALSE(media->picture().isNull()) << media->message().toStdString();
        EXPECT_EQ(media->picture().pixelColor(2, 2), QColor(Qt::red));
        EXPECT_EQ(media->pictureCaption(), QString::fromUtf8("64 × 64 像素"));

        const QString animation = file(name.real, ".gif", blinkingGif(4));
        // The decoy is a still PNG under a .gif name: if it were read, the pane would show a
        // picture that is not animated and is 32 pixels wide.
        file(name.decoy, ".gif", encoded(green, "PNG"));
        ASSERT_TRUE(viewer.open(animation));
        QTRY_VERIFY_WITH_TIMEOUT(!media->picture().isNull() || media->isShowingMessage(), 20000);
        EXPECT_TRUE(media->isAnimated()) << media->message().toStdString();
        EXPECT_EQ(media->pictureCaption(), QString::fromUtf8("2 × 2 像素，动画"));

        // A film of three seconds; the decoy lasts one.
        const QString film = file(name.real, ".avi", mjpegAvi({ Qt::red, Qt::red, Qt::red }, 64, 48, 1));
        file(name.decoy, ".avi", mjpegAvi({ Qt::green }, 64, 48, 1));
        ASSERT_TRUE(viewer.open(film));
        // The player is tested for null first, as it may not have been made yet, and its length
        // stays at zero until the file has been loaded.
        QTRY_VERIFY_WITH_TIMEOUT(
            (media->player() && media->player()->duration() > 0) || media->isShowingMessage(), 30000);
        ASSERT_FALSE(media->isShowingMessage()) << media->message().toStdString();
        // Three pictures at one a second make 3000 ms; the decoy's single picture would make 1000.
        EXPECT_EQ(media->player()->duration(), 3000);

        const QString sound = file(name.real, ".wav", taggedWav(2500));
        file(name.decoy, ".wav", "not a sound");
        ASSERT_TRUE(viewer.open(sound));
        QTRY_VERIFY_WITH_TIMEOUT(
            media->audioText().contains(QString::fromUtf8("时长")) || media->isShowingMessage(), 20000);
        // The sound made with 2500 is shown as 00:02, so the half second is dropped, not rounded
        // up.
        EXPECT_TRUE(media->audioText().contains(QString::fromUtf8("时长：00:02")))
            << media->audioText().toStdString() << media->message().toStdString();
        // Compared with the display form of the name, since these bytes have no exact form as
        // ordinary text.
        EXPECT_TRUE(
            media->audioText().contains(QString::fromUtf8("音频：") + NameDisplay::shown(PathParts::nameOf(sound))))
            << media->audioText().toStdString();
    }
    // Gone, it is said to be gone by the name the list shows.
    const QString gone = tree.root() + "/" + FileName::decode("gone\xff.txt");
    EXPECT_FALSE(viewer.open(gone));
    ASSERT_EQ(prompts.texts.size(), 1);
    // The clear display form must be in the message, and the next check makes sure no U+FFFD
    // stands in for the odd byte.
    EXPECT_TRUE(prompts.texts[0].contains(NameDisplay::shown(gone))) << prompts.texts[0].toStdString();
    EXPECT_TRUE(prompts.texts.empty() || !prompts.texts[0].contains(QChar(0xFFFD)));
}

TEST_F(Shown, DecodesTextAndWrapsLongLines)
{
    const QString chinese = QString::fromUtf8("中文文本");
    // The language is part of each case because bytes without a mark can be valid in more than one
    // encoding, and the locale is a hint for choosing between them.
    struct Case
    {
        const char *name;
        QByteArray content;
        QByteArray language;
        QString firstRow;
    };
    // Line ends and byte order marks must not reach the row: EF BB BF in front of UTF-8 and FF FE
    // in front of UTF-16 LE are both gone from the expected text, and so is the carriage return of
    // a CR LF pair.
    const Case cases[] = {
        { "utf8.txt", ("abc " + chinese + "\r\nnext").toUtf8(), "en_US", "abc " + chinese },
        { "bom.txt", "\xEF\xBB\xBF" + chinese.toUtf8(), "en_US", chinese },
        { "gb.txt", QStringEncoder("GB18030").encode(chinese + "\n"), "zh_CN", chinese },
        { "wide.txt", "\xFF\xFE" + QStringEncoder(QStringConverter::Utf16LE).encode(chinese + "\r\nz"), "en_US",
            chinese },
    };
    for (const Case &c : cases) {
        // Set before the file is opened, since the encoding is worked out while it loads.
        LocaleCharset::setOverride("UTF-8", c.language);
        ASSERT_TRUE(viewer.open(tree.file(c.name, c.content)));
        const QStringList rows = viewer.textView()->visibleRows();
        ASSERT_FALSE(rows.isEmpty()) << c.name;
        EXPECT_EQ(rows.first(), c.firstRow) << c.name;
    }
    LocaleCharset::setOverride(QByteArray());

    // Ten words of six bytes and thirty of seven, spaces included, make one line of 270
    // characters, far wider than the pane.
    QByteArray words;
    for (int i = 0; i < 40; ++i)
        words += "word" + QByteArray::number(i) + ' ';
    ASSERT_TRUE(viewer.open(tree.file("long.txt", words + "\nshort\n")));
    const QStringList rows = viewer.textView()->visibleRows();
    // "short" takes one row, so more than two rows means that the long line was split at least
    // once.
    ASSERT_GT(rows.size(), 2);
    EXPECT_TRUE(rows[0].startsWith("word0 word1"));
    EXPECT_NE(rows.indexOf("short"), -1);
    // Joining the rows with nothing between them has to give the line back, so the space at which
    // a row breaks stays at the end of that row.
    EXPECT_EQ(rows.join(QString()), QString::fromLatin1(words) + "short") << "wrapping loses nothing";
}

TEST_F(Shown, ChineseTextShowsOutsideAChineseLocaleAndTheUserCanPickAnEncoding)
{
    const QString chinese = QString::fromUtf8("你好，世界。中文文本的预览");
    const QString gbFile = tree.file("gb.txt", QStringEncoder("GB18030").encode(chinese + "\n"));
    for (const QByteArray &language : { QByteArray("en_US.UTF-8"), QByteArray("C") }) {
        // ANSI_X3.4-1968 is the name the C library gives to plain ASCII, the charset of the C
        // locale.
        LocaleCharset::setOverride(language == "C" ? "ANSI_X3.4-1968" : "UTF-8", language);
        // Opening the same name twice does not load it again, so without this unload the second
        // pass would only see the result of the first locale.
        viewer.open(QString());
        ASSERT_TRUE(viewer.open(gbFile));
        EXPECT_EQ(viewer.textView()->visibleRows().value(0), chinese) << language.constData();
    }

    QMenu *menu = viewer.createEncodingMenu(&viewer);
    QStringList labels;
    // Separators are actions too, with no label, and would put empty entries into the list being
    // compared.
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            labels << action->text();
    EXPECT_EQ(labels.join('|'),
        QString::fromUtf8("自动检测|UTF-8|GB18030（简体中文）|Big5（繁体中文）|UTF-16 LE|UTF-16 BE|Latin-1（西欧）"));
    // No encoding has been chosen yet, so the mark is on automatic detection, the first entry.
    EXPECT_TRUE(menu->actions().first()->isChecked());

    const QString big5Text = QString::fromUtf8("繁體中文");
    const QString big5File = tree.file("big5.txt", QStringEncoder("Big5").encode(big5Text + "\n"));
    ASSERT_TRUE(viewer.open(big5File));
    // Shows that detection alone does not read this file as Big5 here, which makes the picks below
    // count: the right text can only come from the user's choice.
    EXPECT_NE(viewer.textView()->visibleRows().value(0), big5Text);
    struct Pick
    {
        const char *label;
        QString expected;
    };
    // Latin-1 turns each byte into one character, so the four Big5 characters of two bytes each
    // come out as eight characters. That expected string is built from the same bytes.
    const Pick picks[] = {
        { "Big5（繁体中文）", big5Text },
        { "Latin-1（西欧）", QString::fromLatin1(QStringEncoder("Big5").encode(big5Text)) },
    };
    // A new menu is built for each pick, and triggering its action takes the same path as a click.
    // The rows are compared directly afterwards, so the text has to be decoded again before
    // trigger returns.
    for (const Pick &pick : picks) {
        QMenu *m = viewer.createEncodingMenu(&viewer);
        for (QAction *action : m->actions())
            if (action->text() == QString::fromUtf8(pick.label))
                action->trigger();
        EXPECT_EQ(viewer.textView()->visibleRows().value(0), pick.expected) << pick.label;
        delete m;
    }
    // A trip through the hex dump must not lose the choice, which belongs to the file on show and
    // not to the mode.
    viewer.setMode(ViewerMode::vmodeHex);
    viewer.setMode(ViewerMode::vmodeText);
    EXPECT_EQ(viewer.chosenEncoding()->name, "ISO-8859-1") << "kept while the file is shown";

    // Written without a byte order mark, so there is nothing in front of the text to announce the
    // encoding.
    const QByteArray wide = QStringEncoder(QStringConverter::Utf16BE).encode(u"wide text");
    ASSERT_TRUE(viewer.open(tree.file("wide.txt", wide)));
    EXPECT_FALSE(viewer.chosenEncoding()) << "another file is read anew";
    // Set outright, because the zero byte in front of each letter may make the viewer choose
    // another mode for this file.
    viewer.setMode(ViewerMode::vmodeText);
    // Index 4 is UTF-16 BE only because this table has no entry for automatic detection, which the
    // menu puts in front. A change in the table's order changes what this line tests.
    viewer.setTextEncoding(textEncodingChoices()[4].encoding);
    EXPECT_EQ(viewer.textView()->visibleRows().value(0), "wide text");
    LocaleCharset::setOverride(QByteArray());
    delete menu;
}

TEST_F(Shown, ScrollsThroughAFileBeyondFourGigabytes)
{
    // Sparse, so it costs no disk: a head, zeros, and a tail past 4 GB.
    const QString path = tree.file("huge.log", "head line\n");
    // The cast comes before the shift, which would overflow a 32-bit int. The extra 3 puts the
    // tail at 5368709123, off any row boundary, so the last hex row is a partly filled one.
    const qint64 tailAt = (qint64(5) << 30) + 3;
    {
        // Opened without O_TRUNC, so the head line stays, and pwrite far past the end makes the
        // file system fill the gap with zeros.
        const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY);
        ASSERT_GE(fd, 0);
        // 23 is one newline, twelve characters, another newline and the nine of "last line".
        ASSERT_EQ(::pwrite(fd, "\nnext to last\nlast line", 23, tailAt), 23);
        ::close(fd);
    }
    ASSERT_TRUE(viewer.open(path));
    viewer.setMode(ViewerMode::vmodeText);
    EXPECT_EQ(viewer.textView()->visibleRows().first(), "head line");
    viewer.textView()->scrollToEnd();
    QStringList rows = viewer.textView()->visibleRows();
    ASSERT_GE(rows.size(), 2);
    EXPECT_EQ(rows.last(), "last line");
    EXPECT_EQ(rows[rows.size() - 2], "next to last");

    viewer.setMode(ViewerMode::vmodeHex);
    viewer.textView()->scrollToEnd();
    rows = viewer.textView()->visibleRows();
    const qint64 size = tailAt + 23;
    const qint64 rowBytes = viewer.textView()->hexRowBytes();
    // Rounds the last byte's offset down to a row start. The size is 5368709146; with 16 bytes a
    // row, the last row starts at 5368709136 and holds ten bytes. Taking one off first keeps a
    // size that is an exact multiple from giving an empty row past the end.
    const qint64 lastRow = ((size - 1) / rowBytes) * rowBytes;
    // Offsets beyond 4 GB need more than eight hex digits, so the whole column is ten wide in a
    // file like this.
    EXPECT_TRUE(rows.last().startsWith(QString::asprintf("%010llX: ", static_cast<unsigned long long>(lastRow))))
        << rows.last().toStdString();
    // The last row's characters are the file's last bytes.
    const QString lastChars = QStringLiteral("last line").right(int(size - lastRow));
    // With ten bytes in the row the whole of "last line" is there, as right() stops at the nine
    // characters it has. With eight-byte rows only "ne" would be left.
    EXPECT_TRUE(rows.last().endsWith(lastChars)) << rows.last().toStdString();

    // Three gigabytes is too much for a signed 32-bit number, so an offset that passed through an
    // int on the way would come back wrong. It is also a row start, so it need not be rounded.
    viewer.textView()->scrollToOffset(qint64(3) << 30);
    EXPECT_EQ(viewer.textView()->topOffset(), qint64(3) << 30);
    viewer.textView()->scrollRows(-1);
    EXPECT_EQ(viewer.textView()->topOffset(), (qint64(3) << 30) - rowBytes);

    // Dragging the slider: halfway is the middle of the file, the far end its last screen.
    QScrollBar *bar = viewer.textView()->verticalScrollBar();
    // Marks the slider as held by the mouse, so that the moves below count as a drag.
    bar->setSliderDown(true);
    bar->setSliderPosition(bar->maximum() / 2);
    // The bar counts in int and the file has over five thousand million bytes, so one step of the
    // bar covers more than one byte. The tolerance is one such step, plus a row for the rounding
    // to a row start.
    EXPECT_NEAR(double(viewer.textView()->topOffset()), double(size / 2), double(size) / bar->maximum() + rowBytes);
    bar->setSliderPosition(bar->maximum());
    bar->setSliderDown(false);
    EXPECT_TRUE(viewer.textView()->visibleRows().last().endsWith(lastChars));
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(viewer.textView()->topOffset(), 0);
}

TEST_F(Shown, LinesLongerThanAPieceScrollBothWaysToTheSameRows)
{
    const QByteArray longLine(600 * 1024, 'x');
    ASSERT_TRUE(viewer.open(tree.file("long.log", "top line\n" + longLine + "\nbottom\n")));
    MappedTextView *view = viewer.textView();
    view->scrollToEnd();
    const QStringList endRows = view->visibleRows();
    EXPECT_EQ(endRows.last(), "bottom");
    // The position is kept as a byte offset, which also tells apart two screens full of the same
    // letter.
    const qint64 end = view->topOffset();
    // Forty rows up is well inside the long line, which has no newline there to mark where a row
    // should start.
    view->scrollRows(-40);
    const QStringList upThere = view->visibleRows();
    EXPECT_TRUE(upThere.first().startsWith("xxxx"));
    view->scrollRows(40);
    // Holds only if the rows of a long line are cut at the same places whether the view comes from
    // above or from below.
    EXPECT_EQ(view->topOffset(), end) << "down again lands where it came from";
    // Far more rows than the file has: the scroll stops at the start and does not go negative.
    view->scrollRows(-1000000);
    EXPECT_EQ(view->topOffset(), 0);
    EXPECT_EQ(view->visibleRows().first(), "top line");
    view->scrollRows(3);
    view->scrollRows(-3);
    EXPECT_EQ(view->visibleRows().first(), "top line");
    QString all;
    // Walks down one row at a time and adds up the top rows; at the final screen it adds all the
    // rows left and stops. The guard ends the loop if the view ever stops moving, and the count
    // then comes out short.
    for (int guard = 0; guard < 200000; ++guard) {
        const QStringList rows = view->visibleRows();
        if (rows == endRows) {
            all += rows.join(QString());
            break;
        }
        all += rows.first();
        view->scrollRows(1);
    }
    // Neither "top line" nor "bottom" has an x, so the total is 614400 if no byte was skipped or
    // shown twice.
    EXPECT_EQ(all.count(QLatin1Char('x')), longLine.size())
        << "every byte of the long line is shown once on the way down";
}

TEST_F(Shown, OnlyLinesLongerThanAPieceAreCut)
{
    // Lines of a licence text's length, so that many of them cross a 2 KB boundary of the file.
    QStringList lines;
    QByteArray text;
    for (int i = 0; i < 700; ++i) {
        // Asks for 8 to 32 characters, but the full text is at most 24, so larger values keep it
        // whole. For i = 1 it is 15: "1 terms and con". The number in front makes each line
        // different, so a skipped or repeated row shows.
        const QString line = QStringLiteral("%1 terms and conditions").arg(i).left(8 + (i * 7) % 25);
        lines << line;
        // Every third line, starting with the first, ends in CR LF and the others in LF, so the
        // two kinds are mixed through the file.
        text += line.toUtf8() + (i % 3 ? "\n" : "\r\n");
    }
    const QByteArray longLine(5000, 'y');
    text += longLine + "\nafter the long line\n";
    ASSERT_TRUE(viewer.open(tree.file("licence.txt", text)));
    MappedTextView *view = viewer.textView();
    ASSERT_LT(view->visibleRows().first().size(), 40) << "no row wraps at this width";

    QStringList walked;
    for (int i = 0; i < lines.size(); ++i) {
        // Taking the top row and moving down by one gives the list of lines only while each line
        // fills exactly one row; a cut in the middle of a line would add an entry.
        walked << view->visibleRows().first();
        view->scrollRows(1);
    }
    EXPECT_EQ(walked.join("\n").toStdString(), lines.join("\n").toStdString());

    // Paging up from the end lands on line starts all the way up.
    view->scrollToEnd();
    EXPECT_EQ(view->visibleRows().last(), "after the long line");
    const int page = int(view->visibleRows().size()) - 1;
    // The step limit keeps a view that no longer moves from looping for ever; the check after the
    // loop then reports that it did not reach the top.
    for (int step = 0; step < 400 && view->topOffset() > 0; ++step) {
        QTest::keyClick(view, Qt::Key_PageUp);
        const qint64 top = view->topOffset();
        // The long line starts 5021 bytes before the end, with 21 bytes following its 5000. The
        // limit of 5030 lies just above it, so starts inside the long line, which may fall in
        // mid-line, are left out.
        if (top < text.size() - longLine.size() - 30) {
            EXPECT_TRUE(top == 0 || text[top - 1] == '\n') << "page " << step << " starts at " << top;
        }
    }
    EXPECT_EQ(view->topOffset(), 0);
    // Means that at least five rows were visible, so the walk was made in real pages.
    EXPECT_GT(page, 3);
}

TEST_F(Shown, AFileShortenedWhileShownIsDrawnAtItsNewSize)
{
    QByteArray lines;
    for (int i = 0; i < 2000; ++i)
        lines += "line " + QByteArray::number(i) + "\n";
    const QString path = tree.file("shrinking.log", lines);
    for (ViewerMode mode : { ViewerMode::vmodeText, ViewerMode::vmodeHex }) {
        // The pass before left the file empty and still open, and the same name would not be
        // loaded again. It is unloaded, written anew and then opened.
        viewer.open(QString());
        tree.file("shrinking.log", lines);
        ASSERT_TRUE(viewer.open(path));
        viewer.setMode(mode);
        // From the end, the view's position lies far beyond the 14 bytes that will be left, so it
        // has to move back as well as read less.
        viewer.textView()->scrollToEnd();
        ASSERT_TRUE(QFile::resize(path, 14)); // "line 0\nline 1\n"
        // Draws the viewer at once, which is when it meets the new size; no change notice or event
        // loop is waited for.
        viewer.grab();
        const QStringList rows = viewer.textView()->visibleRows();
        ASSERT_FALSE(rows.isEmpty());
        if (mode == ViewerMode::vmodeText)
            EXPECT_EQ(rows, (QStringList { "line 0", "line 1" }));
        else
            EXPECT_TRUE(rows.first().startsWith("00000000: 6C 69 6E 65")) << rows.first().toStdString();
        // The note is for a file with nothing in it, and must not come up while 14 bytes are left.
        EXPECT_TRUE(viewer.textView()->shownEmptyText().isEmpty());
        ASSERT_TRUE(QFile::resize(path, 0));
        viewer.grab();
        EXPECT_TRUE(viewer.textView()->visibleRows().isEmpty());
        EXPECT_EQ(viewer.textView()->shownEmptyText(), QString::fromUtf8("此文件大小为 0 字节，没有可显示的内容。"))
            << "cut to nothing, it says so";
    }
}

// A file another program shortens while it is shown: a bus error would end this
// test's process, so reaching the end is the proof.
TEST_F(Shown, SurvivesEveryKindOfFileShortenedWhileShown)
{
    // Comes to 208890 bytes, many memory pages. That matters because reading a mapping past the
    // end of a file raises the bus error only on pages wholly beyond the end; within the last page
    // it reads zeros.
    QByteArray lines;
    for (int i = 0; i < 20000; ++i)
        lines += "line " + QByteArray::number(i) + "\n";
    QImage noise(1200, 900, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 7 + y * 13) % 256, (x * y) % 256, (x ^ y) % 256));
    struct Case
    {
        const char *name;
        QByteArray content;
        ViewerMode mode;
    };
    // One entry for each way of showing a file: three views of the same text, a still picture, an
    // animation and a sound.
    const Case cases[] = {
        { "text.log", lines, ViewerMode::vmodeText },
        { "hex.log", lines, ViewerMode::vmodeHex },
        { "raw.log", lines, ViewerMode::vmodeBinary },
        { "still.png", encoded(noise, "PNG"), ViewerMode::vmodeMedia },
        { "blink.gif", blinkingGif(4000), ViewerMode::vmodeMedia },
        { "sound.wav", taggedWav(3000), ViewerMode::vmodeMedia },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tree.file(c.name, c.content);
        ASSERT_TRUE(viewer.open(path));
        viewer.setMode(c.mode);
        MediaPane *media = viewer.mediaPane();
        if (c.mode != ViewerMode::vmodeMedia) {
            // The middle of the file is many pages past the 40 bytes that will remain.
            viewer.textView()->scrollToOffset(c.content.size() / 2);
        } else if (QByteArray(c.name).endsWith(".gif")) {
            // Waits until some frames have been shown, so the file is cut while playback is under
            // way and not before it began.
            QTRY_VERIFY(media->isAnimated() && media->animation()->framesShown() > 3);
        } else if (media->player()) {
            // Lets the player finish loading first, so the cut meets a sound it has already
            // opened.
            QTRY_VERIFY(media->player()->mediaStatus() != QMediaPlayer::LoadingMedia);
        }
        ASSERT_TRUE(QFile::resize(path, 40));
        if (c.mode != ViewerMode::vmodeMedia) {
            viewer.grab();
            // Both movements have to work out row starts afresh from the shortened file, the
            // second by reading backwards from its new end.
            viewer.textView()->scrollToEnd();
            viewer.textView()->scrollRows(-5);
            viewer.grab();
            const QStringList rows = viewer.textView()->visibleRows();
            if (c.mode == ViewerMode::vmodeHex)
                EXPECT_EQ(rows.size(), (40 + viewer.textView()->hexRowBytes() - 1) / viewer.textView()->hexRowBytes());
            else
                EXPECT_LE(rows.join(QString()).size(), 40);
        } else if (media->isAnimated()) {
            // Reading on past the new end stops the animation, or it plays on from the frames it holds.
            const int before = media->animation()->framesShown();
            QTRY_VERIFY_WITH_TIMEOUT(
                !media->animation()->isRunning() || media->animation()->framesShown() > before + 30, 10000);
            viewer.grab();
        } else if (media->player()) {
            // Stopping and playing on are both accepted, as the player may already hold enough of
            // the sound to continue; what counts is that the process lives.
            QTRY_VERIFY_WITH_TIMEOUT(
                media->player()->playbackState() != QMediaPlayer::PlayingState || media->player()->position() > 500,
                10000);
            viewer.grab();
        } else {
            // The decode may have ended before the cut or met it halfway, so either a picture or a
            // message is a proper end.
            QTRY_VERIFY(!media->picture().isNull() || media->isShowingMessage());
            viewer.grab();
        }
        // Lets go of the file before the next case begins.
        viewer.open(QString());
    }
}

TEST_F(Shown, LargePicturesShowShrunkWithTheirOwnSize)
{
    {
        // The block ends this image's life before the viewer decodes. At three bytes a pixel it
        // takes 300 MB, which would otherwise be held on top of the decoder's own memory.
        QImage huge(10000, 10000, QImage::Format_RGB888); // 100 megapixels, 400 MB once decoded
        huge.fill(QColor(30, 60, 90));
        tree.file("huge.png", encoded(huge, "PNG"));
    }
    ASSERT_TRUE(viewer.open(tree.path("huge.png")));
    MediaPane *media = viewer.mediaPane();
    QTRY_VERIFY_WITH_TIMEOUT(!media->picture().isNull() || media->isShowingMessage(), 60000);
    ASSERT_FALSE(media->picture().isNull()) << media->message().toStdString();
    // Measured in logical pixels like the pane's width; on a scaled display the image itself has
    // more pixels than that.
    EXPECT_LE(media->picture().deviceIndependentSize().width(), media->width());
    EXPECT_EQ(media->picture().pixelColor(10, 10), QColor(30, 60, 90));
    EXPECT_EQ(media->pictureCaption(), QString::fromUtf8("10000 × 10000 像素"));
    // Kept to compare with after the resize: a wider image means that the file was decoded again
    // for the larger pane.
    const int first = media->picture().width();
    viewer.resize(900, 800);
    QTRY_VERIFY_WITH_TIMEOUT(media->picture().width() > first, 60000) << "a larger pane gets a larger decode";
    EXPECT_LE(media->picture().deviceIndependentSize().width(), media->width());

    // A picture that cannot be decoded says so; it is still a picture.
    QImage small(200, 200, QImage::Format_RGB32);
    small.fill(Qt::red);
    const QByteArray png = encoded(small, "PNG");
    // A PNG's signature and header chunk take 33 bytes, so the first 60 still say that it is a
    // picture and how large. What follows is replaced up to the same length, so the failure comes
    // in decoding and not in recognising the file.
    const QByteArray broken = png.left(60) + QByteArray(png.size() - 60, '\x55');
    ASSERT_TRUE(viewer.open(tree.file("broken.png", broken)));
    EXPECT_EQ(viewer.mode(), ViewerMode::vmodeMedia);
    QTRY_VERIFY_WITH_TIMEOUT(media->isShowingMessage(), 20000);
    EXPECT_TRUE(media->message().startsWith(QString::fromUtf8("无法显示此图片"))) << media->message().toStdString();
    ASSERT_TRUE(viewer.open(tree.file("words.txt", "just words")));
    // Forces the media view on plain text. Its name makes no claim to be a picture, so the message
    // is the general one and not the one for a broken picture.
    viewer.setMode(ViewerMode::vmodeMedia);
    EXPECT_EQ(media->message(), QString::fromUtf8("此文件不是图片、声音或视频文件。"));
}

TEST_F(Shown, TheSoundPaneShowsNameLengthAndTags)
{
    ASSERT_TRUE(viewer.open(tree.file("morning.wav", taggedWav(2500))));
    MediaPane *media = viewer.mediaPane();
    // The player exists as soon as open returns, while the length and the tags come later, hence
    // the wait that follows.
    ASSERT_NE(media->player(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(
        media->audioText().contains(QString::fromUtf8("时长")) || media->isShowingMessage(), 20000);
    const QString text = media->audioText();
    EXPECT_TRUE(text.contains(QString::fromUtf8("音频：morning.wav"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("时长：00:02"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("标题：晨曲"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("艺术家：Test Artist"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("专辑：Test Album"))) << text.toStdString();
}

namespace {

// An MP4 whose sample descriptions name H.264 video and AAC sound.
QByteArray mp4WithH264AndAac()
{
    // The first box is 24 bytes long, 0x18, as its own length field says. The literal is split
    // after \x18 because the f of "ftyp" is a hex digit and would be taken into the escape; the
    // length is given because of the zero bytes.
    QByteArray mp4("\x00\x00\x00\x18"
                   "ftypisom\x00\x00\x02\x00"
                   "isomiso2",
        24);
    // Each stsd box announces one entry, and the four-letter type comes right after that entry's
    // length field. The boxes stand alone, with no moov or trak around them, so the types have to
    // be found without walking down that tree.
    for (const char *type : { "avc1", "mp4a" })
        mp4 += QByteArray("\x00\x00\x00\x40"
                          "stsd\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x30",
                   20)
            + type + QByteArray(44, 0);
    return mp4;
}

} // namespace

TEST(MediaCodecs, ReadsWhatAFileHolds)
{
    // After the EBML signature come two codec elements: 86 is the Matroska codec ID, and the next
    // byte holds the length, 85 for the five letters of V_VP8 and 88 for the eight of A_VORBIS.
    // That last literal is split because its A would be read as a hex digit.
    const QByteArray mkv = QByteArray("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01", 9) + "\x86\x85V_VP8"
        + QByteArray("\x86\x88"
                     "A_VORBIS",
            10);
    // Each page header is the word OggS and 24 more bytes, 28 in all, which is the size for a page
    // with one segment. The codec's own signature follows directly, 01 before vorbis and 80 before
    // theora.
    const QByteArray ogg
        = "OggS" + QByteArray(24, 0) + "\x01vorbis" + QByteArray(20, 0) + "OggS" + QByteArray(24, 0) + "\x80theora";
    struct Case
    {
        const char *what;
        QByteArray bytes;
        MediaCodecs::Contents expected;
    };
    // Codecs are expected in the order the stream lists them: types 24, 81 and 1B give h265, ac3,
    // h264. Files of no known container give an empty result, and so does a single sync byte: G is
    // the 0x47 that starts a transport packet, but it has to come again at the packet distance to
    // count.
    const Case cases[] = {
        { "mp4", mp4WithH264AndAac(), { "mp4", { "h264", "aac" } } },
        { "matroska", mkv, { "matroska", { "vp8", "vorbis" } } },
        { "transport stream", transportStream({ 0x1B, 0x0F }), { "mpegts", { "h264", "aac" } } },
        { "transport stream of HEVC and AC-3", transportStream({ 0x24, 0x81, 0x1B }),
            { "mpegts", { "h265", "ac3", "h264" } } },
        { "192-byte packets",
            [] {
                // Puts four bytes in front of each 188-byte packet, as recordings with time stamps
                // do, so the sync bytes stand 192 apart, the first at offset 4.
                const QByteArray plain = transportStream({ 0x02, 0x03 });
                QByteArray stamped;
                for (qsizetype at = 0; at < plain.size(); at += 188)
                    stamped += QByteArray(4, 0) + plain.mid(at, 188);
                return stamped;
            }(),
            { "mpegts", { "mpeg2", "mp3" } } },
        { "ivf vp8", ivf("VP80"), { "ivf", { "vp8" } } }, { "ivf av1", ivf("AV01"), { "ivf", { "av1" } } },
        { "ogg", ogg, { "ogg", { "vorbis", "theora" } } }, { "wav", taggedWav(10), { "", {} } },
        { "text", "just some words", { "", {} } }, { "a lone sync byte", "G" + QByteArray(400, 'x'), { "", {} } },
        { "a sample description cut short",
            QByteArray("\0\0\0\x18"
                       "ftypisom",
                12)
                + "stsd" + QByteArray(14, 0),
            { "mp4", {} } }, // found by fuzzing: the type was read past the end
    };
    for (const Case &c : cases) {
        const MediaCodecs::Contents found = MediaCodecs::contentsOf(c.bytes);
        EXPECT_EQ(found.container, c.expected.container) << c.what;
        EXPECT_EQ(found.codecs, c.expected.codecs) << c.what;
    }
}

TEST(MediaPane, PlayerErrorsAreChineseAndNameWhatIsMissing)
{
    using Contents = MediaCodecs::Contents;
    // The components that count as installed where nothing should be missing; the reason then has
    // to come from the player's error code.
    const QStringList everything
        = { "qtdemux", "tsdemux", "ivfparse", "matroskademux", "avdec_h264", "avdec_aac", "vp8dec", "vorbisdec" };
    struct Case
    {
        const char *what;
        QStringList installed;
        QMediaPlayer::Error error;
        Contents contents;
        const char *expected;
    };
    // What is missing goes before the error code: the same ResourceError names a reader in one
    // case and reports a damaged file in another. Two missing parts are joined in one sentence
    // with both packages. With openh264dec and faad a different decoder does the job, so nothing
    // is reported missing and the general format text is used.
    const Case cases[] = {
        { "no H.264 decoder", { "qtdemux", "avdec_aac" }, QMediaPlayer::FormatError, { "mp4", { "h264", "aac" } },
            "无法播放此文件：缺少 H.264 视频的解码器。\n请安装 gstreamer1.0-libav。" },
        { "no transport stream reader", { "avdec_h264", "avdec_aac" }, QMediaPlayer::ResourceError,
            { "mpegts", { "h264", "aac" } },
            "无法播放此文件：缺少 MPEG-TS 格式的读取组件。\n请安装 gstreamer1.0-plugins-bad。" },
        { "no IVF reader, no VP8 decoder", {}, QMediaPlayer::ResourceError, { "ivf", { "vp8" } },
            "无法播放此文件：缺少 IVF 格式的读取组件、VP8 视频的解码器。\n请安装 gstreamer1.0-plugins-bad、"
            "gstreamer1.0-plugins-good。" },
        { "a decoder of another kind stands in", { "qtdemux", "openh264dec", "faad" }, QMediaPlayer::FormatError,
            { "mp4", { "h264", "aac" } }, "无法播放此文件：不支持此文件的格式，或缺少对应的解码器。" },
        { "nothing missing, a broken file", everything, QMediaPlayer::ResourceError, { "mp4", { "h264" } },
            "无法播放此文件：文件无法读取或已损坏。" },
        { "nothing known", everything, QMediaPlayer::FormatError, {},
            "无法播放此文件：不支持此文件的格式，或缺少对应的解码器。" },
        { "no permission", everything, QMediaPlayer::AccessDeniedError, {}, "无法播放此文件：没有读取权限。" },
    };
    for (const Case &c : cases) {
        // Replaces the machine's own list of components, so the texts do not depend on what is
        // installed where the test runs.
        MediaSupport::setInstalledOverride(c.installed);
        EXPECT_EQ(MediaPane::playerErrorText(int(c.error), c.contents).toStdString(), c.expected) << c.what;
    }
    // Has to be undone here, as the second half asks about the components this machine really has.
    MediaSupport::setInstalledOverride(std::nullopt);

    // Real players on files they cannot play: the message is Chinese, with none of the player's English, and
    // names what this machine's media framework lacks, as the framework itself says.
    TempTree tree;
    struct Real
    {
        const char *name;
        QByteArray bytes;
        const char *container;
        QStringList codecs;
        const char *named;
    };
    const Real reals[] = {
        { "clip.mp4", mp4WithH264AndAac(), "mp4", { "h264", "aac" }, "H.264" },
        { "broadcast.ts", transportStream({ 0x1B, 0x0F }), "mpegts", { "h264", "aac" }, "MPEG-TS" },
        { "clip.ivf", ivf("VP80"), "ivf", { "vp8" }, "IVF" },
    };
    for (const Real &r : reals) {
        MediaPane pane;
        pane.showPlayer(tree.file(r.name, r.bytes));
        QTRY_VERIFY_WITH_TIMEOUT(pane.isShowingMessage(), 20000)
            << r.name << " status " << int(pane.player()->mediaStatus()) << " state "
            << int(pane.player()->playbackState());
        // Depends on the machine, so the test asks the same lookup and expects a named part only
        // where one is lacking. The files hold no playable media, so playback fails either way.
        const bool lacking = !MediaSupport::missingFor(r.container, r.codecs).isEmpty();
        if (lacking) {
            // A first, general message may be showing already; the one that names the missing part
            // is waited for separately.
            QTRY_VERIFY_WITH_TIMEOUT(pane.message().contains(QString::fromUtf8("缺少")), 10000);
        }
        const QString message = pane.message();
        EXPECT_TRUE(message.startsWith(QString::fromUtf8("无法播放此文件"))) << r.name << message.toStdString();
        EXPECT_FALSE(message.contains("error", Qt::CaseInsensitive)) << r.name << message.toStdString();
        if (lacking) {
            EXPECT_TRUE(message.contains(r.named)) << r.name << message.toStdString();
        }
    }
}

TEST(MappedTextView, FormatsHexAndRawRows)
{
    // The length is given because the sixth byte is zero and would end a plain C string. The bytes
    // mix printable text with a control character, DEL and two values above 7F.
    const QByteArray bytes("Hello\x00\x01\xFFworld!\x7F\xE9", 16);
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    // In the character column 00, 01, FF, 7F and E9 all become dots, since only printable ASCII is
    // shown there. The wider gap after the eighth byte separates the halves.
    EXPECT_EQ(MappedTextView::hexRow(data, 16, 0),
        "00000000: 48 65 6C 6C 6F 00 01 FF  77 6F 72 6C 64 21 7F E9  Hello...world!..");
    const QString shortRow = MappedTextView::hexRow(data, 3, 0);
    EXPECT_TRUE(shortRow.startsWith("00000000: 48 65 6C    ")) << shortRow.toStdString();
    EXPECT_TRUE(shortRow.endsWith("   Hel")) << shortRow.toStdString();
    // Thirteen bytes fewer make the row just thirteen characters shorter: the empty hex columns
    // are filled with spaces and only the characters themselves are missing.
    EXPECT_EQ(shortRow.size(), MappedTextView::hexRow(data, 16, 0).size() - 13)
        << "the characters stay in their column";
    // The raw view is less strict than the hex dump: FF and E9 appear as their Latin-1 letters,
    // and dots stand for 00, 01 and 7F alone.
    EXPECT_EQ(MappedTextView::binaryRow(data, 16, 0), QString::fromUtf8("Hello..ÿworld!.é"));
    // A narrow dump's row: eight bytes, no gap between halves, its characters after one space.
    EXPECT_EQ(MappedTextView::hexRow(data, 16, 8, 8), "00000008: 77 6F 72 6C 64 21 7F E9  world!..");
    // The second argument is the size of all the data and the third the offset of the row. With 10
    // bytes and a row at 8, only two are left, w and o.
    EXPECT_EQ(MappedTextView::hexRow(data, 10, 8, 8), "00000008: 77 6F                    wo");
}

TEST_F(Shown, ShowsPicturesInTheMediaPane)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QByteArray png = encoded(image, "PNG");
    ASSERT_TRUE(viewer.open(tree.file("blue.png", png)));
    EXPECT_EQ(viewer.mode(), ViewerMode::vmodeMedia);
    EXPECT_EQ(viewer.currentPage(), viewer.mediaPane());

    // Any mode can be chosen for any file, and the page on show follows the mode while the same
    // picture stays loaded.
    viewer.setMode(ViewerMode::vmodeText);
    EXPECT_EQ(viewer.currentPage(), viewer.textView());
    viewer.setMode(ViewerMode::vmodeMedia);
    EXPECT_EQ(viewer.currentPage(), viewer.mediaPane());
    EXPECT_FALSE(viewer.mediaPane()->isAnimated());

    // Two frames, red then blue, looping.
    const QByteArray gif("GIF89a\x02\x00\x02\x00\xF0\x00\x00\xFF\x00\x00\x00\x00\xFF\x21\xF9\x04\x04\x0A\x00\x00\x00"
                         "\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00\x2C\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02"
                         "\x02\x84\x51\x00\x21\xF9\x04\x04\x0A\x00\x00\x00\x2C\x00\x00\x00\x00\x02\x00\x02\x00\x00"
                         "\x02\x02\x8C\x53\x00\x3B",
        85);
    ASSERT_TRUE(viewer.open(tree.file("blink.gif", gif)));
    EXPECT_EQ(viewer.mode(), ViewerMode::vmodeMedia);
    // Polled, because whether a file is an animation is only known once it has been read in the
    // background.
    QTRY_VERIFY(viewer.mediaPane()->isAnimated());
    EXPECT_EQ(viewer.mediaPane()->pictureCaption(), QString::fromUtf8("2 × 2 像素，动画"));

    ASSERT_TRUE(viewer.open(QString()));
    EXPECT_NE(viewer.currentPage(), viewer.mediaPane());
    EXPECT_FALSE(viewer.mediaPane()->isAnimated());
    // A player that was never needed may not exist; if there is one, it must have let go of its
    // file.
    EXPECT_TRUE(!viewer.mediaPane()->player() || viewer.mediaPane()->player()->source().isEmpty());
}

// The first picture of a session comes while the media pane has never been laid out.
TEST_F(Shown, TheFirstPictureShownFitsThePaneAsLaterOnesDo)
{
    QImage image(1200, 900, QImage::Format_RGB32);
    image.fill(QColor(200, 100, 50));
    ASSERT_TRUE(viewer.open(tree.file("first.png", encoded(image, "PNG"))));
    MediaPane *media = viewer.mediaPane();
    QTRY_VERIFY_WITH_TIMEOUT(!media->picture().isNull() || media->isShowingMessage(), 20000);
    const QSize shown = media->picture().deviceIndependentSize().toSize();
    // The picture is 4:3 and the pane wider than that, so its height sets the limit and the full
    // width cannot be reached. Three quarters of 420 is 315, which a decode made for an unlaid,
    // much smaller pane would miss.
    EXPECT_GT(shown.width(), media->width() * 3 / 4)
        << "the first decode already fits: " << shown.width() << "x" << shown.height() << " in " << media->width()
        << "x" << media->height();
    EXPECT_LE(shown.width(), media->width());
    EXPECT_LE(shown.height(), media->height());
}

TEST(PictureDecoder, GivesUpAtTheFirstReadAfterItIsToldToStop)
{
    TempTree tree;
    const QString path = tree.file("noise.png", noisePng(1500, 1500));
    // Reads let through before the decode is told to stop.
    for (int goOn : { 0, 1, 3, 20 }) {
        int polls = 0;
        int pollsAfterStop = 0;
        // The callback is asked before reads and answers true to stop. With goOn at 3, calls one
        // to three return false and the fourth returns true; at 0 the first call already refuses.
        const DecodedPicture decoded = PictureDecoder::decode(path, QSize(300, 300), [&] {
            if (++polls <= goOn)
                return false;
            ++pollsAfterStop;
            return true;
        });
        EXPECT_TRUE(decoded.stopped) << goOn;
        EXPECT_TRUE(decoded.image.isNull()) << goOn;
        EXPECT_TRUE(decoded.error.isEmpty()) << "a stopped decode has nothing to say";
        // The refusal has to be remembered by the decoder, since an image reader may try further
        // reads after one has failed.
        EXPECT_EQ(pollsAfterStop, 1) << "every read after the first refused one fails at once, " << goOn;
    }
    int polls = 0;
    const DecodedPicture whole = PictureDecoder::decode(path, QSize(300, 300), [&] {
        ++polls;
        return false;
    });
    // The same decode left to run: it must not be marked as stopped, and it reports both the
    // reduced size and the size in the file.
    EXPECT_FALSE(whole.stopped);
    EXPECT_EQ(whole.image.size(), QSize(300, 300));
    EXPECT_EQ(whole.fullSize, QSize(1500, 1500));
    // Also proves that the case of 20 above was stopped in the middle and had not simply come to
    // its end.
    EXPECT_GT(polls, 20) << "asked along the way, not only at the start";
}

// A decode stands in for one of a huge picture: it runs until it is told to stop.
TEST(MediaPane, ADecodeOfAPictureNoLongerShownIsToldToStop)
{
    TempTree tree;
    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::blue);
    const QString endless = tree.file("endless.png", encoded(small, "PNG"));
    const QString other = tree.file("other.png", encoded(small, "PNG"));
    // Counted on the decoding thread and read on the test's, hence atomic. It is declared before
    // the panes, so it outlives them.
    std::atomic<int> stopped { 0 };
    const MediaPane::Decoder decoder
        = [&](const QString &path, const QSize &box, const PictureDecoder::StopCheck &stop) {
              if (path != endless)
                  return PictureDecoder::decode(path, box, stop);
              // Keeps a worker that is never told to stop from spinning for ever; 30 seconds is
              // longer than the waits below, so the test fails first.
              const QDeadlineTimer deadline(30000);
              while (!stop() && !deadline.hasExpired())
                  std::this_thread::yield();
              DecodedPicture result;
              // Asked once more after the loop, so that running into the deadline does not pass
              // for having been stopped.
              result.stopped = stop();
              if (result.stopped)
                  ++stopped;
              return result;
          };
    MediaPane pane;
    // Set before the first picture, so that no decode starts with the built-in decoder.
    pane.setDecoder(decoder);
    pane.resize(400, 300);
    pane.show();

    pane.showPicture(endless);
    // The new picture replaces one still being decoded, which must be stopped without its result
    // reaching the pane.
    pane.showPicture(other);
    QTRY_VERIFY_WITH_TIMEOUT(!pane.picture().isNull(), 20000);
    EXPECT_EQ(pane.pictureCaption(), QString::fromUtf8("40 × 30 像素"));
    QTRY_COMPARE(stopped.load(), 1);

    pane.showPicture(endless);
    // Clearing has no next picture to take over, so it has to stop the decode by itself.
    pane.clear();
    QTRY_COMPARE(stopped.load(), 2);

    auto gone = std::make_unique<MediaPane>();
    gone->setDecoder(decoder);
    gone->showPicture(endless);
    // Destroys the pane while its decode is running; the stop must still reach the worker. This
    // pane was not shown on screen, and its decode is expected to start all the same.
    gone.reset();
    QTRY_COMPARE(stopped.load(), 3);
}

TEST_F(Shown, EmptyFilesAndTextNamedAsAPictureSaySo)
{
    const QString empty = QString::fromUtf8("此文件大小为 0 字节，没有可显示的内容。");
    const QString text = QString::fromUtf8("无法显示此图片：此文件的内容是文本，不是图片。");
    tree.symlink("cpuinfo", "/proc/cpuinfo"); // content, but no size
    struct Case
    {
        const char *name;
        QByteArray content;
        ViewerMode mode;
        QString textNote; // in place of the text or hex rows
        QString mediaMessage;
    };
    const Case cases[] = {
        { "empty.txt", "", ViewerMode::vmodeText, empty, empty },
        { "zero.png", "", ViewerMode::vmodeMedia, empty, empty },
        { "notes.png", "these are notes, not a picture\n", ViewerMode::vmodeMedia, QString(), text },
        { "cpuinfo", QByteArray(), ViewerMode::vmodeText, empty, empty },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A null content means that the path already exists, here as the symlink, and must not be
        // written. An empty string literal makes a byte array that is empty but not null, so those
        // files are created with no bytes.
        const QString path = c.content.isNull() ? tree.path(c.name) : tree.file(c.name, c.content);
        ASSERT_TRUE(viewer.open(path));
        EXPECT_EQ(viewer.mode(), c.mode);
        for (ViewerMode mode : { ViewerMode::vmodeText, ViewerMode::vmodeHex }) {
            viewer.setMode(mode);
            // A null QString equals an empty one, so for notes.png this says that no note covers
            // the text.
            EXPECT_EQ(viewer.textView()->shownEmptyText(), c.textNote);
        }
        viewer.setMode(ViewerMode::vmodeMedia);
        ASSERT_TRUE(viewer.mediaPane()->isShowingMessage());
        // An empty file gets the same sentence in every view, even with a picture's name, while
        // text under such a name is told apart from a damaged picture.
        EXPECT_EQ(viewer.mediaPane()->message(), c.mediaMessage);
    }
    // The note belongs to the file and has to go with it; with nothing loaded there is no empty
    // file to speak of.
    viewer.open(QString());
    EXPECT_TRUE(viewer.textView()->shownEmptyText().isEmpty());
}
