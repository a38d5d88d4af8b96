/*
 * Drives a real preview window through its geometry, its tabs and its loading of files, with
 * settings and sample files kept in temporary folders. A test writes conf.ini first and then asks
 * the fixture for the window, because the window takes its geometry from that file as it is built
 * and writes it back on closing. Files reach the window as shell items looked up by path, and the
 * checks read the tab bar, the viewer and the stored conf.ini text. Several checks depend on the
 * order of show, frame report and close.
 */
#include "tarnwick/PreviewWindow.h"

#include "FakePrompts.h"
#include "MediaFixtures.h"
#include "TempTree.h"
#include "core/namespace/FileSystemFolder.h"
#include "core/namespace/ShellFolderIntf.h"
#include "core/namespace/TShellFolder.h"
#include "core/settings/AppPaths.h"
#include "core/settings/IniFile.h"
#include "viewer/MappedTextView.h"
#include "viewer/MediaPane.h"
#include "viewer/PreViewer.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMoveEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStringEncoder>
#include <QTabBar>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Members are destroyed in reverse order of declaration: the window goes first, then the folder
// item that the listed items were built on, then the temporary trees, and the prompts last.
struct Preview : ::testing::Test
{
    Preview() { AppPaths::setSettingsFolderOverride(settings.root()); }
    ~Preview() override { AppPaths::setSettingsFolderOverride(QString()); }

    // Builds the window on first use, not in the constructor, so that a test can still write
    // conf.ini beforehand. Later calls return the same window until reopen() drops it.
    PreviewWindow &form()
    {
        if (!m_form)
            m_form = std::make_unique<PreviewWindow>();
        return *m_form;
    }
    // Only destroys the window. The next form() call builds a new one, which reads conf.ini as it
    // stands by then.
    void reopen() { m_form.reset(); }
    QTabBar *tabs() { return form().findChild<QTabBar *>("TabControl1"); }
    PreViewer *viewer() { return form().findChild<PreViewer *>("PreViewer"); }
    // The file of files' folder as the main window hands it over.
    std::unique_ptr<TShellFolder> item(const QString &path)
    {
        // The root item is made once and kept, since each returned item is built on a raw pointer
        // to it. The listing below is taken afresh on each call, so files written after the first
        // call are found too.
        if (!folder)
            folder.reset(MakeRootItem(files.root(), nullptr));
        std::vector<IdListPtr> children;
        folder->ShellFolder()->EnumObjects(SHCONTF::NonFolders | SHCONTF::IncludeHidden, children);
        for (const IdListPtr &c : children)
            if (files.root() + "/" + FileSystemFolder::nameOf(c.get()) == path)
                return std::make_unique<TShellFolder>(folder.get(), c.get(), nullptr);
        // Marks the test as failed without stopping it; the caller then gets null.
        ADD_FAILURE() << "no item for " << path.toStdString();
        return nullptr;
    }
    // The item is a temporary that dies as soon as loadItem returns, so these tests also show that
    // the window needs no caller to keep it alive.
    void load(const QString &path) { form().loadItem(item(path).get()); }
    QByteArray conf() const
    {
        QFile file(AppPaths::confIni());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    QString png()
    {
        QImage image(6, 6, QImage::Format_RGB32);
        image.fill(Qt::green);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return files.file("green.png", bytes);
    }

    // Under a display, TARNWICK_SHOTS names a folder for screenshots to look at.
    void shoot(const char *name)
    {
        // Without the variable this does nothing, so an ordinary run writes no pictures.
        const QString shots = qEnvironmentVariable("TARNWICK_SHOTS");
        if (!shots.isEmpty())
            form().grab().save(shots + "/" + name);
    }

    FakePrompts prompts;
    TempTree settings;
    TempTree files;
    std::unique_ptr<TShellFolder> folder;
    std::unique_ptr<PreviewWindow> m_form;
};

} // namespace

TEST_F(Preview, HasTheDesignedCaptionsAndTabs)
{
    EXPECT_EQ(form().objectName(), "Form2");
    EXPECT_EQ(form().windowTitle(), QString::fromUtf8("  预  览"));
    ASSERT_NE(tabs(), nullptr);
    ASSERT_NE(viewer(), nullptr);
    const QStringList captions = { QString::fromUtf8("文        本"), QString::fromUtf8("二  进  制"),
        QString::fromUtf8("十六进制"), QString::fromUtf8("多  媒  体"), QString::fromUtf8("网        页") };
    ASSERT_EQ(tabs()->count(), captions.size());
    for (int i = 0; i < captions.size(); ++i)
        EXPECT_EQ(tabs()->tabText(i), captions[i]);
    EXPECT_EQ(tabs()->currentIndex(), 0);
    EXPECT_EQ(tabs()->height(), 25);
    EXPECT_TRUE(form().windowFlags().testFlag(Qt::Tool));
    // Building the window does not show it; tests that need it visible call show() themselves.
    EXPECT_TRUE(form().isHidden());
}

// Each case is a conf.ini text and the outer rectangle, frame included, that must come of it. The
// same rectangle must then be what closing writes back.
TEST_F(Preview, GeometryComesFromConfOrTheDefaults)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case
    {
        const char *conf;
        QRect expected;
    };
    // Missing, empty, non-numeric and zero values give the defaults, 10, 10, 400 and 500. A width
    // of -7 also gives 400, while a height of 3 is raised to 120. Sizes beyond the screen are cut
    // to it, and the position then moves to the screen's corner so that the window fits. The last
    // row puts the limits of a 32-bit int through the same steps, where careless addition would
    // overflow. Key names match in either case.
    const Case cases[] = {
        { "", QRect(10, 10, 400, 500) },
        { "[previewform]\nwidth=abc\nHeight=\ntop=x\n", QRect(10, 10, 400, 500) },
        { "[previewform]\nwidth=520\nheight=610\nTop=33\nleft=44\n", QRect(44, 33, 520, 610) },
        { "[previewform]\nwidth=0\nHeight=0\ntop=10\nleft=10\n", QRect(10, 10, 400, 500) },
        { "[previewform]\nwidth=-7\nHeight=3\ntop=10\nleft=10\n", QRect(10, 10, 400, 120) },
        { "[previewform]\nwidth=100000\nHeight=100000\ntop=10\nleft=10\n", screen },
        { "[previewform]\nwidth=2147483647\nHeight=300\ntop=-2147483648\nleft=2147483647\n",
            QRect(screen.left(), screen.top(), screen.width(), 300) },
    };
    for (const Case &c : cases) {
        // Must come before form() is called again, as the new window reads the file while being
        // built.
        settings.file("conf.ini", c.conf);
        reopen();
        EXPECT_EQ(form().frameGeometry(), c.expected) << c.conf;
        // What the first start made of it is what is stored.
        form().show();
        form().close();
        // The four keys are matched as one run of text, so their order and spelling count: a file
        // that came with "height" and "Top" must end up with "Height" and "top".
        const QByteArray stored = "width=" + QByteArray::number(c.expected.width())
            + "\nHeight=" + QByteArray::number(c.expected.height()) + "\ntop=" + QByteArray::number(c.expected.top())
            + "\nleft=" + QByteArray::number(c.expected.left());
        EXPECT_TRUE(conf().contains(stored)) << c.conf << "\n" << conf().toStdString();
    }
}

TEST_F(Preview, ClosingStoresTheGeometryAndUnloads)
{
    settings.file("conf.ini", "[mainform]\nwidth=900\n");
    form().show();
    form().setGeometry(70, 80, 450, 360);
    load(files.file("a.txt", "text"));
    ASSERT_TRUE(viewer()->isLoaded());
    form().close();
    EXPECT_TRUE(form().isHidden());
    EXPECT_FALSE(viewer()->isLoaded());
    // setGeometry above sets the area inside the frame, whereas the stored numbers are those of
    // the outer rectangle, so the expected text is taken from frameGeometry().
    const QRect stored = form().frameGeometry();
    const QByteArray expected = "[previewform]\nwidth=" + QByteArray::number(stored.width())
        + "\nHeight=" + QByteArray::number(stored.height()) + "\ntop=" + QByteArray::number(stored.top())
        + "\nleft=" + QByteArray::number(stored.left());
    EXPECT_TRUE(conf().contains(expected)) << conf().toStdString();
    EXPECT_TRUE(conf().contains("[mainform]\nwidth=900")) << "the main window's keys stay";
    reopen();
    EXPECT_EQ(form().frameGeometry(), stored);

    form().show();
    load(files.file("b.txt", "text"));
    ASSERT_TRUE(viewer()->isLoaded());
    // Hiding does not pass through close(), so unloading has to work on this road as well.
    form().hide();
    EXPECT_FALSE(viewer()->isLoaded()) << "hidden from code, the file goes too";
}

// The desktop frames a window some time after it is shown, and moves it to say so.
TEST_F(Preview, TenStartsLeaveTheStoredGeometryAsItWas)
{
    settings.file("conf.ini", "[previewform]\nwidth=400\nHeight=500\ntop=60\nleft=70\n");
    // Left, top, right, bottom. The stored 400 by 500 is the outer size, so the inside must come
    // to 400 - 2 - 2 = 396 by 500 - 27 - 2 = 471.
    const QMargins frame(2, 27, 2, 2);
    for (int start = 0; start < 10; ++start) {
        reopen();
        bool framed = false;
        // Stands in for the desktop: no frame while the window is being shown, the margins above
        // once the flag is set.
        form().setFrameProbe([&] { return framed ? frame : QMargins(); });
        form().show();
        framed = true;
        // Old and new position are the same: the event only gives the window an occasion to look
        // at its frame again. sendEvent delivers it at once, so the size can be checked on the
        // next line.
        QMoveEvent arrived(form().pos(), form().pos());
        QCoreApplication::sendEvent(&form(), &arrived);
        EXPECT_EQ(form().size(), QSize(396, 471)) << "start " << start;
        form().close();
        const QByteArray stored = conf();
        // Were the frame added on closing but not taken off on starting, each round would grow the
        // window by 4 by 29 pixels; ten rounds make such a drift plain.
        EXPECT_TRUE(stored.contains("width=400\nHeight=500\ntop=60\nleft=70")) << "start " << start << "\n"
                                                                               << stored.toStdString();
    }
    // Closed before the desktop framed it, it keeps what was stored.
    reopen();
    form().setFrameProbe([] { return QMargins(); });
    form().show();
    form().close();
    EXPECT_TRUE(conf().contains("width=400\nHeight=500\ntop=60\nleft=70")) << conf().toStdString();
}

// After a paste from another program's clipboard the desktop's first report of the shown window put
// it at the corner of the screen for a moment, framed: the stored size, applied then, took that place
// with it, and the window opened with its title above the screen.
TEST_F(Preview, AFirstReportOfAnotherPlaceDoesNotMoveTheWindowThere)
{
    settings.file("conf.ini", "[previewform]\nwidth=400\nHeight=500\ntop=60\nleft=70\n");
    const QMargins frame(1, 20, 1, 5);
    bool framed = false;
    form().setFrameProbe([&] { return framed ? frame : QMargins(); });
    form().show();
    framed = true;
    // Goes through the window system's handle, not the widget, so the widget learns of the new
    // place from a report, as it would from a desktop. That may take a turn of the event loop,
    // hence the waiting comparison below.
    form().windowHandle()->setPosition(0, 0);
    // 400 - 1 - 1 = 398 and 500 - 20 - 5 = 475.
    QTRY_COMPARE(form().size(), QSize(398, 475));
    EXPECT_EQ(form().pos(), QPoint(70, 60));
    form().close();
    EXPECT_TRUE(conf().contains("width=400\nHeight=500\ntop=60\nleft=70")) << conf().toStdString();
}

TEST_F(Preview, AStoredPositionOffEveryScreenIsBroughtOntoOne)
{
    settings.file("conf.ini", "[previewform]\nwidth=300\nHeight=200\ntop=-4000\nleft=9000\n");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(form().frameGeometry()))
        << form().frameGeometry().x() << "," << form().frameGeometry().y();
    // Only the position is corrected; a size that fits the screen is kept.
    EXPECT_EQ(form().frameGeometry().size(), QSize(300, 200));
}

TEST_F(Preview, TheHexViewShowsWholeRowsAtTheDefaultSize)
{
    form().show();
    ASSERT_EQ(form().frameGeometry().size(), QSize(400, 500));
    QByteArray bytes;
    // The product wraps at 256, and as 37 is odd each run of 256 bytes holds every byte value
    // once, zero and control bytes included, which makes the data plainly binary.
    for (int i = 0; i < 4096; ++i)
        bytes += char(i * 37);
    load(files.file("data.bin", bytes));
    ASSERT_TRUE(viewer()->isLoaded());
    EXPECT_EQ(tabs()->currentIndex(), 1) << "binary data opens in the binary tab";
    QTest::mouseClick(tabs(), Qt::LeftButton, {}, tabs()->tabRect(2).center());
    MappedTextView *view = viewer()->textView();
    ASSERT_EQ(view->layout(), MappedTextView::Layout::Hex);
    // Eight bytes a row, at the text font, whole: offset, bytes and characters.
    EXPECT_EQ(view->hexRowBytes(), 8);
    EXPECT_EQ(view->shownFont().pixelSize(), 16);
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0) << "eight bytes and their characters fit";
    // The second row, since its offset shows how many bytes the first one took. value() gives an
    // empty string if there is no such row, so the check fails instead of crashing.
    QString row = view->visibleRows().value(1);
    EXPECT_TRUE(row.startsWith("00000008: ")) << row.toStdString();
    EXPECT_LE(QFontMetrics(view->shownFont()).horizontalAdvance(row), view->viewport()->width()) << row.toStdString();
    shoot("preview_hex.png");

    // Wide, sixteen a row; the row in view stays in view.
    view->scrollToOffset(0x108);
    ASSERT_EQ(view->topOffset(), 0x108);
    form().resize(900, 500);
    EXPECT_EQ(view->hexRowBytes(), 16);
    EXPECT_EQ(view->shownFont().pixelSize(), 16) << "a wide window keeps the text font";
    // 0x108 is 264, the start of a row at eight bytes but the middle of one at sixteen. The top
    // therefore drops back to 0x100, the start of the row that holds it.
    EXPECT_EQ(view->topOffset(), 0x100);
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);

    // Narrower, fewer bytes a row, whole and at the text font: the font never gives way.
    view->scrollToStart();
    for (const int width : { 250, 200 }) {
        form().resize(width, 500);
        EXPECT_LT(view->hexRowBytes(), 8) << width;
        EXPECT_EQ(view->shownFont().pixelSize(), 16) << width;
        EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0) << width;
        // In these narrow windows the offset is expected with four hex digits, not the eight seen
        // at the default size.
        row = view->visibleRows().value(1);
        EXPECT_LE(QFontMetrics(view->shownFont()).horizontalAdvance(row), view->viewport()->width())
            << width << " " << row.toStdString();
        // The second row begins at its own offset, the characters of its bytes at its end.
        EXPECT_TRUE(row.startsWith(QStringLiteral("%1: ").arg(view->hexRowBytes(), 4, 16, QLatin1Char('0'))))
            << row.toStdString();
        // Rebuilds the character column of the second row from the data: printable ASCII stands
        // for itself, the rest is a dot. Byte 8, for instance, is 296 wrapped to 40, shown as "(",
        // while byte 7 wraps to 3 and becomes a dot.
        const int rowBytes = view->hexRowBytes();
        QString characters;
        for (int i = rowBytes; i < 2 * rowBytes; ++i) {
            const uchar c = uchar(bytes[i]);
            characters += c >= 0x20 && c < 0x7F ? QChar(c) : QLatin1Char('.');
        }
        EXPECT_TRUE(row.endsWith(characters)) << row.toStdString() << " / " << characters.toStdString();
    }
}

TEST_F(Preview, TheSoundPaneShowsWhatItPlays)
{
    form().show();
    load(files.file("morning.wav", MediaFixtures::taggedWav(2500)));
    EXPECT_EQ(tabs()->currentIndex(), 3);
    MediaPane *media = viewer()->mediaPane();
    // Waits for the tags or for a message, so that a failure to play ends the wait early and the
    // next check reports what the pane holds.
    QTRY_VERIFY_WITH_TIMEOUT(
        media->audioText().contains(QString::fromUtf8("专辑")) || media->isShowingMessage(), 20000);
    EXPECT_TRUE(media->audioText().contains(QString::fromUtf8("标题：晨曲"))) << media->audioText().toStdString();
    shoot("preview_audio.png");
}

TEST_F(Preview, TabsSetTheModeAndFollowTheViewer)
{
    form().show();
    const QString text = files.file("a.txt", "text\n");
    // The two leading bytes are the UTF-16 little-endian byte order mark.
    const QString wide = files.file("w.txt", "\xFF\xFE" + QStringEncoder(QStringConverter::Utf16LE).encode(u"wide"));
    const QString picture = png();

    const ViewerMode byTab[] = { ViewerMode::vmodeText, ViewerMode::vmodeBinary, ViewerMode::vmodeHex,
        ViewerMode::vmodeMedia, ViewerMode::vmodeWeb };
    // Begins at 1 because tab 0 is already current and choosing it again would signal no change;
    // it comes last, when it is a real change.
    for (int tab : { 1, 2, 3, 0 }) {
        tabs()->setCurrentIndex(tab);
        EXPECT_EQ(viewer()->mode(), byTab[tab]) << "with no file the mode is recorded, tab " << tab;
    }

    load(text);
    tabs()->setCurrentIndex(2);
    EXPECT_EQ(viewer()->mode(), ViewerMode::vmodeHex);
    // load() builds a new item each time, so the window has to recognise the file itself, not the
    // item object.
    load(text);
    EXPECT_EQ(tabs()->currentIndex(), 2) << "the same file is not reloaded";

    load(picture);
    EXPECT_EQ(tabs()->currentIndex(), 3);
    // The picture may arrive after load() has returned, so this waits for it.
    QTRY_VERIFY(!viewer()->mediaPane()->picture().isNull());
    shoot("preview_picture.png");
    EXPECT_EQ(viewer()->mode(), ViewerMode::vmodeMedia);

    load(wide);
    EXPECT_EQ(tabs()->currentIndex(), 0);
    // Had the tab's change handler run, the mode would now be vmodeText, the one that belongs to
    // tab 0.
    EXPECT_EQ(viewer()->mode(), ViewerMode::vmodeUnicode) << "selecting the tab from code runs no change";

    tabs()->setCurrentIndex(1);
    // This mode has no tab in the table above, so the tabs stay where they are, and the mode must
    // not be overwritten with the current tab's vmodeBinary.
    viewer()->setMode(ViewerMode::vmodeWLX);
    load(wide); // the same file: not reloaded, the tabs only follow
    EXPECT_EQ(tabs()->currentIndex(), 1);
    EXPECT_EQ(viewer()->mode(), ViewerMode::vmodeWLX);
}

TEST_F(Preview, AMissingFileIsReportedAndTheTabsStillFollow)
{
    form().show();
    tabs()->setCurrentIndex(2);
    // Listed, then deleted before it is loaded.
    const QString gone = files.file("gone.txt", "soon gone");
    // The item has to be fetched while the file exists, as the lookup goes through the folder's
    // listing; load() after the removal would find nothing to hand over.
    std::unique_ptr<TShellFolder> listed = item(gone);
    ASSERT_TRUE(QFile::remove(gone));
    form().loadItem(listed.get());
    // Stops the test unless there is exactly one prompt, so the index on the next line is in
    // range.
    ASSERT_EQ(prompts.texts.size(), 1);
    EXPECT_TRUE(prompts.texts[0].contains("gone.txt"));
    EXPECT_FALSE(viewer()->isLoaded());
    EXPECT_EQ(tabs()->currentIndex(), 2);
}
