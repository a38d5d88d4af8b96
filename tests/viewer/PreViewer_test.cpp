#include "FakePrompts.h"
#include "TempTree.h"
#include "core/LocaleCharset.h"
#include "viewer/MappedTextView.h"
#include "viewer/MediaPane.h"
#include "viewer/PreViewer.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QMediaPlayer>
#include <QStringEncoder>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

struct Shown : ::testing::Test
{
    Shown()
    {
        viewer.resize(420, 300);
        viewer.show();
    }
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
    viewer.setMode(ViewerMode::vmodeHex);
    ASSERT_TRUE(viewer.open(text));
    EXPECT_EQ(viewer.mode(), ViewerMode::vmodeHex) << "the same name keeps the mode the user chose";
    EXPECT_TRUE(viewer.textView()->visibleRows().first().startsWith("0000000000: 66 69 72 73"));

    ASSERT_TRUE(viewer.open(other));
    EXPECT_EQ(viewer.mode(), ViewerMode::vmodeText) << "a new file gets its mode anew";
    EXPECT_EQ(viewer.textView()->visibleRows(), QStringList{"other"});

    ASSERT_TRUE(viewer.open(QString()));
    EXPECT_FALSE(viewer.isLoaded());
    EXPECT_TRUE(viewer.textView()->visibleRows().isEmpty());
    auto *caption = qobject_cast<QLabel *>(viewer.currentPage());
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), QString::fromUtf8("预览窗口"));
    viewer.setMode(ViewerMode::vmodeBinary);
    EXPECT_EQ(viewer.mode(), ViewerMode::vmodeBinary) << "without a file the mode is only recorded";
    EXPECT_TRUE(prompts.texts.isEmpty());
}

TEST_F(Shown, ReportsMissingAndUnreadableFiles)
{
    ASSERT_TRUE(viewer.open(tree.file("good.txt", "x")));
    const QString folder = tree.folder("sub");
    const QString locked = tree.file("locked.txt", "secret");
    ::chmod(locked.toLocal8Bit().constData(), 0);
    const bool root = ::geteuid() == 0;
    const QString cases[] = {tree.path("missing.txt"), folder, locked};
    for (const QString &path : cases) {
        if (path == locked && root)
            continue; // root reads it anyway
        prompts.clear();
        EXPECT_FALSE(viewer.open(path)) << path.toStdString();
        ASSERT_EQ(prompts.texts.size(), 1) << path.toStdString();
        EXPECT_TRUE(prompts.texts[0].contains(path));
        EXPECT_FALSE(viewer.isLoaded());
    }
}

TEST_F(Shown, DecodesTextAndWrapsLongLines)
{
    const QString chinese = QString::fromUtf8("中文文本");
    struct Case { const char *name; QByteArray content; QByteArray language; QString firstRow; };
    const Case cases[] = {
        {"utf8.txt", ("abc " + chinese + "\r\nnext").toUtf8(), "en_US", "abc " + chinese},
        {"bom.txt", "\xEF\xBB\xBF" + chinese.toUtf8(), "en_US", chinese},
        {"gb.txt", QStringEncoder("GB18030").encode(chinese + "\n"), "zh_CN", chinese},
        {"wide.txt", "\xFF\xFE" + QStringEncoder(QStringConverter::Utf16LE).encode(chinese + "\r\nz"), "en_US", chinese},
    };
    for (const Case &c : cases) {
        LocaleCharset::setOverride("UTF-8", c.language);
        ASSERT_TRUE(viewer.open(tree.file(c.name, c.content)));
        const QStringList rows = viewer.textView()->visibleRows();
        ASSERT_FALSE(rows.isEmpty()) << c.name;
        EXPECT_EQ(rows.first(), c.firstRow) << c.name;
    }
    LocaleCharset::setOverride(QByteArray());

    QByteArray words;
    for (int i = 0; i < 40; ++i)
        words += "word" + QByteArray::number(i) + ' ';
    ASSERT_TRUE(viewer.open(tree.file("long.txt", words + "\nshort\n")));
    const QStringList rows = viewer.textView()->visibleRows();
    ASSERT_GT(rows.size(), 2);
    EXPECT_TRUE(rows[0].startsWith("word0 word1"));
    EXPECT_NE(rows.indexOf("short"), -1);
    EXPECT_EQ(rows.join(QString()), QString::fromLatin1(words) + "short") << "wrapping loses nothing";
}

TEST_F(Shown, ScrollsThroughAFileBeyondFourGigabytes)
{
    // Sparse, so it costs no disk: a head, zeros, and a tail past 4 GB.
    const QString path = tree.file("huge.log", "head line\n");
    const qint64 tailAt = (qint64(5) << 30) + 3;
    {
        const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY);
        ASSERT_GE(fd, 0);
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
    const qint64 lastRow = ((size - 1) / 16) * 16;
    EXPECT_TRUE(rows.last().startsWith(QString::asprintf("%010llX: ", static_cast<unsigned long long>(lastRow))))
        << rows.last().toStdString();
    EXPECT_TRUE(rows.last().endsWith("line")) << rows.last().toStdString();

    viewer.textView()->scrollToOffset(qint64(3) << 30);
    EXPECT_EQ(viewer.textView()->topOffset(), qint64(3) << 30);
    viewer.textView()->scrollRows(-1);
    EXPECT_EQ(viewer.textView()->topOffset(), (qint64(3) << 30) - 16);

    // Dragging the slider: halfway is the middle of the file, the far end its last screen.
    QScrollBar *bar = viewer.textView()->verticalScrollBar();
    bar->setSliderDown(true);
    bar->setSliderPosition(bar->maximum() / 2);
    EXPECT_NEAR(double(viewer.textView()->topOffset()), double(size / 2), double(size) / bar->maximum() + 16);
    bar->setSliderPosition(bar->maximum());
    bar->setSliderDown(false);
    EXPECT_TRUE(viewer.textView()->visibleRows().last().endsWith("line"));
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
    const qint64 end = view->topOffset();
    view->scrollRows(-40);
    const QStringList upThere = view->visibleRows();
    EXPECT_TRUE(upThere.first().startsWith("xxxx"));
    view->scrollRows(40);
    EXPECT_EQ(view->topOffset(), end) << "down again lands where it came from";
    view->scrollRows(-1000000);
    EXPECT_EQ(view->topOffset(), 0);
    EXPECT_EQ(view->visibleRows().first(), "top line");
    view->scrollRows(3);
    view->scrollRows(-3);
    EXPECT_EQ(view->visibleRows().first(), "top line");
    QString all;
    for (int guard = 0; guard < 200000; ++guard) {
        const QStringList rows = view->visibleRows();
        if (rows == endRows) {
            all += rows.join(QString());
            break;
        }
        all += rows.first();
        view->scrollRows(1);
    }
    EXPECT_EQ(all.count(QLatin1Char('x')), longLine.size()) << "every byte of the long line is shown once on the way down";
}

TEST_F(Shown, AFileShortenedWhileShownIsDrawnAtItsNewSize)
{
    QByteArray lines;
    for (int i = 0; i < 2000; ++i)
        lines += "line " + QByteArray::number(i) + "\n";
    const QString path = tree.file("shrinking.log", lines);
    for (ViewerMode mode : {ViewerMode::vmodeText, ViewerMode::vmodeHex}) {
        viewer.open(QString());
        QFile::resize(path, lines.size());
        ASSERT_TRUE(viewer.open(path));
        viewer.setMode(mode);
        viewer.textView()->scrollToEnd();
        ASSERT_TRUE(QFile::resize(path, 14)); // "line 0\nline 1\n"
        viewer.grab();
        const QStringList rows = viewer.textView()->visibleRows();
        ASSERT_FALSE(rows.isEmpty());
        if (mode == ViewerMode::vmodeText)
            EXPECT_EQ(rows, (QStringList{"line 0", "line 1"}));
        else
            EXPECT_TRUE(rows.last().startsWith("0000000000: 6C 69 6E 65")) << rows.last().toStdString();
    }
}

TEST(MappedTextView, FormatsHexAndRawRows)
{
    const QByteArray bytes("Hello\x00\x01\xFFworld!\x7F\xE9", 16);
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    EXPECT_EQ(MappedTextView::hexRow(data, 16, 0),
              "0000000000: 48 65 6C 6C 6F 00 01 FF  77 6F 72 6C 64 21 7F E9  Hello...world!..");
    const QString shortRow = MappedTextView::hexRow(data, 3, 0);
    EXPECT_TRUE(shortRow.startsWith("0000000000: 48 65 6C    ")) << shortRow.toStdString();
    EXPECT_TRUE(shortRow.endsWith("   Hel")) << shortRow.toStdString();
    EXPECT_EQ(shortRow.size(), MappedTextView::hexRow(data, 16, 0).size() - 13) << "the characters stay in their column";
    EXPECT_EQ(MappedTextView::binaryRow(data, 16, 0), QString::fromUtf8("Hello..ÿworld!.é"));
}

TEST_F(Shown, ShowsPicturesInTheMediaPane)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    ASSERT_TRUE(viewer.open(tree.file("blue.png", png)));
    EXPECT_EQ(viewer.mode(), ViewerMode::vmodeMedia);
    EXPECT_EQ(viewer.currentPage(), viewer.mediaPane());

    viewer.setMode(ViewerMode::vmodeText);
    EXPECT_EQ(viewer.currentPage(), viewer.textView());
    viewer.setMode(ViewerMode::vmodeMedia);
    EXPECT_EQ(viewer.currentPage(), viewer.mediaPane());
    EXPECT_FALSE(viewer.mediaPane()->isAnimated());

    // Two frames, red then blue, looping.
    const QByteArray gif("GIF89a\x02\x00\x02\x00\xF0\x00\x00\xFF\x00\x00\x00\x00\xFF\x21\xF9\x04\x04\x0A\x00\x00\x00"
                         "\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00\x2C\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02"
                         "\x02\x84\x51\x00\x21\xF9\x04\x04\x0A\x00\x00\x00\x2C\x00\x00\x00\x00\x02\x00\x02\x00\x00"
                         "\x02\x02\x8C\x53\x00\x3B", 85);
    ASSERT_TRUE(viewer.open(tree.file("blink.gif", gif)));
    EXPECT_EQ(viewer.mode(), ViewerMode::vmodeMedia);
    EXPECT_TRUE(viewer.mediaPane()->isAnimated());

    ASSERT_TRUE(viewer.open(QString()));
    EXPECT_NE(viewer.currentPage(), viewer.mediaPane());
    EXPECT_FALSE(viewer.mediaPane()->isAnimated());
    EXPECT_TRUE(!viewer.mediaPane()->player() || viewer.mediaPane()->player()->source().isEmpty());
}
