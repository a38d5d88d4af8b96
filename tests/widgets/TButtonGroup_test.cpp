/*
 * Drives a shown TButtonGroup with synthesised mouse, key, drag and help events, then checks its
 * buttons, what it asked the launcher to open and what it wrote to disk. The fixture keeps the
 * dropped targets in one temporary tree and the settings in another, while messages and launches
 * are recorded. A hand-made drag is taken once a source filter accepts it, and a click reaches the
 * launcher once buttonClicked is connected to open. Opening finishes later than the click, so
 * tests wait for opened before they read the recorded calls. The restart tests save one bar and
 * load a second one from the same folder.
 */
#include "widgets/TButtonGroup.h"

#include "FakePrompts.h"
#include "RecordingLauncher.h"
#include "TempTree.h"
#include "core/fileops/ClipboardFiles.h"
#include "core/namespace/ClassIds.h"
#include "core/namespace/FileName.h"
#include "core/namespace/NameDisplay.h"
#include "core/namespace/TShellFolder.h"
#include "core/settings/AppPaths.h"
#include "widgets/TShellListView.h"

#include "ListLoad.h"
#include <QDragEnterEvent>
#include <QFile>
#include <QHelpEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Positions used by the tests depend on the size set here: at 100 pixels wide the bar holds two
// 42-pixel columns (84 pixels), because a third would need 126.
class TButtonGroupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The override is set through a static call and outlives this object, so TearDown has to
        // clear it or other tests in the process would keep using this test's folder.
        AppPaths::setSettingsFolderOverride(settings.root());
        QIcon::setThemeName(QStringLiteral("Adwaita"));
        bar.resize(100, 300);
        bar.show();
        // The space and the non-ASCII characters make tests that use this folder exercise URL
        // encoding as well.
        folder = tree.folder(QStringLiteral("Music 音乐"));
        text = tree.file(QStringLiteral("notes.txt"), "hello");
        picture = tree.file(QStringLiteral("photo.png"));
    }
    void TearDown() override { AppPaths::setSettingsFolderOverride(QString()); }

    // A caption is the full path the button was added with, not the name shown to the user, so the
    // result compares directly with lists of paths.
    QStringList captions() const
    {
        QStringList out;
        for (int i = 0; i < bar.count(); ++i)
            out << bar.caption(i);
        return out;
    }
    QPoint centreOf(int index) const { return bar.buttonRect(index).center(); }
    // A click on a button, once its target has been looked up and handed on.
    void click(int index)
    {
        // The spy has to exist before the click so that a signal sent during the click is counted.
        // The emptiness check comes first because wait() looks for a further signal and would run
        // into its limit if the one expected had already arrived.
        QSignalSpy opened(&bar, &TButtonGroup::opened);
        QTest::mouseClick(bar.viewport(), Qt::LeftButton, {}, centreOf(index));
        EXPECT_TRUE(!opened.isEmpty() || opened.wait(5000));
    }

    // A drag as the file list makes it, for the selected rows in selection order.
    std::unique_ptr<QMimeData> listDrag(const QStringList &paths)
    {
        auto mime = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString &p : paths) {
            // A virtual item has no URL but keeps its line in the text. { RecycleBin, text }
            // therefore gives one URL and two text lines, and the text is what tells which item
            // was first. The URI is already percent-encoded, so it is read with fromEncoded, which
            // keeps escaped bytes that are not UTF-8.
            if (!ClassIds::isVirtual(p))
                urls << QUrl::fromEncoded(ClipboardFiles::uriOf(p), QUrl::StrictMode);
        }
        mime->setUrls(urls);
        mime->setText(paths.join(QLatin1Char('\n')));
        return mime;
    }

    // Sends enter and drop; returns whether the drop was taken and with which action.
    std::pair<bool, Qt::DropAction> drop(const QMimeData *mime)
    {
        const QPointF at(10, 10);
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QDragEnterEvent enter(at.toPoint(), offered, mime, Qt::LeftButton, Qt::NoModifier);
        // Move is proposed on purpose: the bar has to change the action itself, otherwise the
        // check that the answer is not Move would prove nothing.
        enter.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(bar.viewport(), &enter);
        // Qt delivers no drop to a widget that refused the enter, so the helper stops here too and
        // returns the action of the enter event.
        if (!enter.isAccepted())
            return { false, enter.dropAction() };
        QDropEvent event(at, offered, mime, Qt::LeftButton, Qt::NoModifier);
        event.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(bar.viewport(), &event);
        return { event.isAccepted(), event.dropAction() };
    }

    // Events built by hand belong to no running drag and so have a null source, which the bar's
    // default filter refuses. Tests about what a drop does call this first.
    void acceptEverySource()
    {
        bar.setSourceFilter([](const QObject *) { return true; });
    }

    TempTree settings;
    TempTree tree;
    FakePrompts prompts;
    RecordingLauncher launcher;
    // Declared after the prompts and the launcher, so it is destroyed before them and never
    // outlives what it reports to.
    TButtonGroup bar;
    QString folder, text, picture;
};

} // namespace

TEST_F(TButtonGroupTest, DropAddsOneButtonForTheFirstSelectedItemAndNeverAnswersMove)
{
    acceptEverySource();
    // The file comes first and the folder second, so a bar that preferred folders, or that took
    // the last item, would show a different caption.
    const auto three = listDrag({ text, folder, picture });
    const auto [taken, action] = drop(three.get());
    EXPECT_TRUE(taken);
    // A drag source that is told Move may delete what it dragged, and a button merely points at
    // its target.
    EXPECT_NE(action, Qt::MoveAction);
    EXPECT_EQ(captions(), QStringList { text });
    EXPECT_FALSE(bar.icon(0).isNull());

    // The same path twice, a folder, and a virtual item that has no URL.
    drop(listDrag({ text }).get());
    drop(listDrag({ folder }).get());
    // The one URL here belongs to the text file, yet the button must be for the virtual item,
    // which appears first in the text.
    drop(listDrag({ ClassIds::RecycleBin, text }).get());
    EXPECT_EQ(captions(), (QStringList { text, text, folder, ClassIds::RecycleBin }));
    // Four buttons own four pictures: the path that was dropped twice did not share one.
    EXPECT_EQ(bar.store().icons().size(), 4u);

    // A pipe gets a picture without its content being read (which would block).
    const QString pipe = tree.path(QStringLiteral("pipe"));
    // No process opens this pipe for writing, so a blocking open for reading inside the drop would
    // hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    drop(listDrag({ pipe }).get());
    EXPECT_EQ(bar.caption(4), pipe);
    EXPECT_FALSE(bar.icon(4).isNull());

    // Plain words name no item, so the enter is already refused and the count stays at the four
    // earlier buttons plus the pipe.
    QMimeData nothing;
    nothing.setText(QStringLiteral("just words"));
    EXPECT_FALSE(drop(&nothing).first);
    EXPECT_EQ(bar.count(), 5);
}

TEST_F(TButtonGroupTest, OnlyDragsFromTheFileListAreTaken)
{
    // No filter is installed in this test, so the bar's own rule decides.
    const auto mime = listDrag({ text });
    EXPECT_FALSE(drop(mime.get()).first); // from another program: no source
    EXPECT_EQ(bar.count(), 0);

    TShellListView list;
    QWidget stranger;
    EXPECT_TRUE(TButtonGroup::isFileListSource(&list));
    // The viewport of the inner view counts as the list too, although it is a descendant and not
    // the list itself.
    EXPECT_TRUE(TButtonGroup::isFileListSource(list.reportView()->viewport()));
    EXPECT_FALSE(TButtonGroup::isFileListSource(&stranger));
    EXPECT_FALSE(TButtonGroup::isFileListSource(nullptr));
}

TEST_F(TButtonGroupTest, TheFileListsOwnDragIsUnderstood)
{
    TShellListView list;
    ASSERT_TRUE(list.setRoot(tree.root()));
    ASSERT_TRUE(waitLoaded(list));
    QModelIndexList rows;
    for (int row = 0; row < list.count(); ++row) {
        // Leaving out the folder selects the two files. The expected path is read back from the
        // first chosen row, so the test does not depend on how the list sorts.
        if (list.FolderAt(row)->ParsingName() != folder)
            rows << list.model()->index(row, 0);
    }
    ASSERT_EQ(rows.size(), 2);
    // The caller owns what mimeData() returns. This is the list's real drag data, where listDrag()
    // elsewhere only imitates it.
    std::unique_ptr<QMimeData> mime(list.model()->mimeData(rows));
    EXPECT_EQ(TButtonGroup::firstDroppedPath(mime.get()), list.FolderAt(rows.first().row())->ParsingName());
}

TEST_F(TButtonGroupTest, ButtonsFlowAndWrapAtTheBarsWidth)
{
    for (int i = 0; i < 5; ++i)
        bar.addPath(text);
    // Buttons are 42 pixels square and fill rows from the left, with as many columns as fit but at
    // least one: 100 gives two, 130 gives three, and 41 still gives one. With two columns, button
    // 4 is in row 2, column 0, at (0, 84).
    const struct
    {
        int width;
        std::vector<QPoint> corners;
    } cases[] = {
        { 100, { { 0, 0 }, { 42, 0 }, { 0, 42 }, { 42, 42 }, { 0, 84 } } },
        { 130, { { 0, 0 }, { 42, 0 }, { 84, 0 }, { 0, 42 }, { 42, 42 } } },
        { 41, { { 0, 0 }, { 0, 42 }, { 0, 84 }, { 0, 126 }, { 0, 168 } } },
    };
    for (const auto &c : cases) {
        // The table speaks of the viewport, so the difference between the bar and its viewport is
        // added. The height of 400 holds even the single column, which ends at 210.
        bar.resize(c.width + bar.width() - bar.viewport()->width(), 400);
        ASSERT_EQ(bar.viewport()->width(), c.width);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(bar.buttonRect(i), QRect(c.corners[size_t(i)], QSize(42, 42))) << c.width << " #" << i;
            EXPECT_EQ(bar.hitTest(bar.buttonRect(i).center()), i);
        }
    }
    bar.resize(100, 400);
    EXPECT_EQ(bar.hitTest(QPoint(90, 5)), -1); // beside the last column
    // The point falls in row 2, column 1, the place of a sixth button, and there are five.
    EXPECT_EQ(bar.hitTest(QPoint(50, 100)), -1); // after the last button
}

TEST_F(TButtonGroupTest, ClickOpensTheTargetWithTheLauncher)
{
    // A click by itself just emits buttonClicked; this connection is what turns it into an open.
    QObject::connect(&bar, &TButtonGroup::buttonClicked, &bar, &TButtonGroup::open);
    QStringList openWith;
    bar.setOpenWithHandler([&](const QString &path) { openWith << path; });
    const QString gone = tree.file(QStringLiteral("gone.txt"));
    for (const QString &p : { folder, text, gone })
        bar.addPath(p);
    // Removed after its button was added, so the bar holds a button whose target no longer exists.
    QFile::remove(gone);

    using Kind = RecordingLauncher::Kind;
    click(0);
    click(1);
    EXPECT_EQ(launcher.calls,
        (std::vector<RecordingLauncher::Call> { { Kind::OpenFolder, folder, {} }, { Kind::OpenFile, text, {} } }));
    EXPECT_TRUE(openWith.isEmpty());

    // A deleted target: nothing is started, the user is told so in Chinese, the button stays.
    EXPECT_TRUE(prompts.texts.isEmpty());
    launcher.calls.clear();
    // The helper waits for opened here as well, so that signal also follows an attempt that
    // started nothing.
    click(2);
    EXPECT_TRUE(launcher.calls.empty());
    ASSERT_EQ(prompts.texts.size(), 1);
    EXPECT_EQ(prompts.texts[0],
        QString::fromUtf8("找不到“%1”，它可能已被移动、重命名或删除。\n右击这个按钮可以把它从快速启动栏移除。")
            .arg(gone));
    EXPECT_EQ(bar.count(), 3);
    prompts.texts.clear();

    // No application for the type: the Open-With dialog gets the file.
    launcher.openFileResult = Launcher::Result::NoApplication;
    click(1);
    EXPECT_EQ(openWith, QStringList { text });

    // Pressed on one button and released on another is no click.
    launcher.calls.clear();
    // This spy sees the later click as well: a mismatched press and release treated as a click
    // would bring the count to 2.
    QSignalSpy opened(&bar, &TButtonGroup::opened);
    QTest::mousePress(bar.viewport(), Qt::LeftButton, {}, centreOf(0));
    QTest::mouseRelease(bar.viewport(), Qt::LeftButton, {}, centreOf(1));
    click(1); // a later click, handled: the first one would have been handled before it
    EXPECT_EQ(opened.count(), 1);
}

TEST_F(TButtonGroupTest, RightClickRemovesAtOnceAndKeepsThePicture)
{
    const QString a = text, b = folder, c = picture;
    for (const QString &p : { a, b, c })
        bar.addPath(p);
    QSignalSpy clicked(&bar, &TButtonGroup::buttonClicked);

    // Neither a middle click on a button nor a right click away from the buttons may change the
    // bar. Three buttons fill two rows and end at y = 84, so (60, 200) is empty.
    QTest::mouseClick(bar.viewport(), Qt::MiddleButton, {}, centreOf(1));
    QTest::mouseClick(bar.viewport(), Qt::RightButton, {}, QPoint(60, 200)); // empty space
    EXPECT_EQ(captions(), (QStringList { a, b, c }));

    QTest::mouseClick(bar.viewport(), Qt::RightButton, {}, centreOf(1));
    EXPECT_EQ(captions(), (QStringList { a, c }));
    // Removing a button does not compact the pictures. The third button moves to index 1 but still
    // refers to picture 2, and the removed button's picture remains in the list of three.
    EXPECT_EQ(bar.store().items()[1].imageIndex, 2);
    EXPECT_EQ(bar.store().icons().size(), 3u);
    // The right click removes without a question, unlike the Delete key.
    EXPECT_TRUE(prompts.texts.isEmpty());
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_TRUE(launcher.calls.empty());
}

TEST_F(TButtonGroupTest, SavedBarComesBackAfterARestart)
{
    const QString a = text, b = folder, c = picture;
    for (const QString &p : { a, b, c })
        bar.addPath(p);
    // This leaves two buttons that use pictures 0 and 2 of three, so saving and loading must keep
    // the gap instead of renumbering.
    bar.removeAt(1);
    // Taken before saving, to compare the picture pixel by pixel with the one that comes back from
    // disk.
    const QImage firstPicture = bar.icon(0).pixmap(32, 32).toImage();
    ASSERT_TRUE(bar.save(settings.root()).ok);

    TButtonGroup restarted;
    const auto report = restarted.load(settings.root());
    EXPECT_EQ(report.buttons.state, QuickLaunchStore::FileState::Loaded);
    ASSERT_EQ(restarted.count(), 2);
    EXPECT_EQ(restarted.caption(0), a);
    EXPECT_EQ(restarted.caption(1), c);
    EXPECT_EQ(restarted.store().icons().size(), 3u);
    EXPECT_EQ(restarted.icon(0).pixmap(32, 32).toImage(), firstPicture);
    EXPECT_FALSE(restarted.icon(1).isNull());
}

TEST_F(TButtonGroupTest, DamagedButtonsFileLeavesAnEmptyBarThatStillWorks)
{
    bar.addPath(text);
    bar.addPath(folder);
    ASSERT_TRUE(bar.save(settings.root()).ok);
    QFile file(settings.path(QuickLaunchStore::ButtonsFileName));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Cutting three bytes off the end damages the buttons file alone; the saved icons are left as
    // they were.
    file.resize(file.size() - 3);
    file.close();

    TButtonGroup restarted;
    restarted.setSourceFilter([](const QObject *) { return true; });
    const auto report = restarted.load(settings.root());
    EXPECT_EQ(report.buttons.state, QuickLaunchStore::FileState::Damaged);
    EXPECT_EQ(restarted.count(), 0);
    // The damage is told through the returned report, not by a message to the user.
    EXPECT_TRUE(prompts.texts.isEmpty());

    // The icons survived, so the next picture takes the next index.
    EXPECT_EQ(restarted.addPath(picture), 0);
    // Pictures 0 and 1 came back from the first two buttons, so the new button is number 0 but its
    // picture is number 2.
    EXPECT_EQ(restarted.store().items()[0].imageIndex, 2);
    EXPECT_FALSE(restarted.icon(0).isNull());
}

TEST_F(TButtonGroupTest, HintIsTheFullPathOfTheButtonUnderThePointer)
{
    bar.addPath(folder);
    bar.addPath(text);
    const struct
    {
        QPoint at;
        QString hint;
    } cases[] = { { centreOf(0), folder }, { centreOf(1), text }, { QPoint(20, 250), QString() } };
    // The cases run in order, so the second hint has to replace the first and the empty spot has
    // to remove the second. Two buttons fill one row down to y = 42, which leaves y = 250 empty.
    for (const auto &c : cases) {
        QHelpEvent help(QEvent::ToolTip, c.at, bar.viewport()->mapToGlobal(c.at));
        QApplication::sendEvent(bar.viewport(), &help);
        if (c.hint.isEmpty()) // over empty space the tip fades out
            EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
        else
            EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), c.hint);
    }
}

// A button for a name that is not UTF-8 opened nothing: the drop's URL was read as text, and
// bgroup.Dat kept U+FFFD for the bytes. The button names the very file, through a restart, and
// its hint shows the name as the list does.
TEST_F(TButtonGroupTest, AButtonKeepsTheBytesOfItsNameThroughARestart)
{
    QObject::connect(&bar, &TButtonGroup::buttonClicked, &bar, &TButtonGroup::open);
    acceptEverySource();
    // The first name is not valid UTF-8, the second mixes one invalid byte with a valid four-byte
    // character, and the third is valid but contains U+202E, which reverses the text after it when
    // displayed.
    const QByteArray names[] = { "\xd6\xd0.txt", "bad\xff\xf0\x9f\x93\x82", "bidi\xe2\x80\xaegnp.exe" };
    QStringList paths;
    for (const QByteArray &name : names) {
        // The file is made through system calls on the encoded path, so no text conversion can
        // alter its name.
        const QByteArray path = FileName::encode(tree.root()) + '/' + name;
        ::close(::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        paths << FileName::decode(path);
        drop(listDrag({ paths.back() }).get());
    }
    const QByteArray folderBytes = FileName::encode(tree.root()) + "/\xc4\xe3\xff";
    ASSERT_EQ(::mkdir(folderBytes.constData(), 0755), 0);
    paths << FileName::decode(folderBytes);
    drop(listDrag({ paths.back() }).get());
    EXPECT_EQ(captions(), paths);
    ASSERT_TRUE(bar.save(settings.root()).ok);

    TButtonGroup restarted;
    restarted.resize(100, 300);
    restarted.show();
    restarted.load(settings.root());
    ASSERT_EQ(restarted.count(), int(paths.size()));
    QObject::connect(&restarted, &TButtonGroup::buttonClicked, &restarted, &TButtonGroup::open);
    QStringList folders;
    // With a folder handler set, folders go to it and not to the launcher, so the launcher ends up
    // with three file calls and the handler with one path.
    restarted.setFolderHandler([&](const QString &path) { folders << path; });
    for (int i = 0; i < restarted.count(); ++i) {
        // Compared as bytes, because two different names can look alike once they are text.
        EXPECT_EQ(FileName::encode(restarted.caption(i)), FileName::encode(paths[i])) << i;
        QSignalSpy opened(&restarted, &TButtonGroup::opened);
        QTest::mouseClick(restarted.viewport(), Qt::LeftButton, {}, restarted.buttonRect(i).center());
        ASSERT_TRUE(!opened.isEmpty() || opened.wait(5000));
        const QPoint at = restarted.buttonRect(i).center();
        QHelpEvent help(QEvent::ToolTip, at, restarted.viewport()->mapToGlobal(at));
        QApplication::sendEvent(restarted.viewport(), &help);
        EXPECT_EQ(QToolTip::text(), NameDisplay::shown(paths[i])) << i;
    }
    using Kind = RecordingLauncher::Kind;
    std::vector<RecordingLauncher::Call> files;
    for (int i = 0; i < 3; ++i)
        files.push_back({ Kind::OpenFile, paths[i], {} });
    EXPECT_EQ(launcher.calls, files);
    EXPECT_EQ(folders, QStringList { paths[3] });
}

TEST_F(TButtonGroupTest, TheKeyboardWalksTheButtonsOpensOneAndRemovesOneAfterAQuestion)
{
    for (const QString &path : { folder, text, picture })
        bar.addPath(path);
    bar.setFocus();
    // Focus arrives with the window's activation, which may take some turns of the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.hasFocus(); }));
    EXPECT_EQ(bar.currentIndex(), 0); // the focus lands on the first button
    QSignalSpy clicked(&bar, &TButtonGroup::buttonClicked);
    QTest::keyClick(&bar, Qt::Key_Right);
    QTest::keyClick(&bar, Qt::Key_Right);
    QTest::keyClick(&bar, Qt::Key_Right); // past the last one: stays
    EXPECT_EQ(bar.currentIndex(), 2);
    QTest::keyClick(&bar, Qt::Key_Home);
    // Home goes to button 0, and one row down adds the two columns, giving button 2. Left then
    // gives button 1, the one Return reports.
    QTest::keyClick(&bar, Qt::Key_Down); // one row down: the bar is two buttons wide
    EXPECT_EQ(bar.currentIndex(), 2);
    QTest::keyClick(&bar, Qt::Key_Left);
    QTest::keyClick(&bar, Qt::Key_Return);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.takeFirst().first().toInt(), 1);

    // Delete asks first, naming the button; No keeps it.
    prompts.answerNext(UserPrompts::Answer::No);
    QTest::keyClick(&bar, Qt::Key_Delete);
    ASSERT_EQ(prompts.texts.size(), 1);
    EXPECT_TRUE(prompts.texts.front().contains(QStringLiteral("notes.txt"))) << prompts.texts.front().toStdString();
    EXPECT_EQ(captions(), QStringList({ folder, text, picture }));
    prompts.answerNext(UserPrompts::Answer::Yes);
    QTest::keyClick(&bar, Qt::Key_Delete);
    EXPECT_EQ(captions(), QStringList({ folder, picture }));
    // The current index stays at 1, which is now the picture that followed the removed button, so
    // the keyboard user keeps a place in the bar.
    EXPECT_EQ(bar.currentIndex(), 1);
    // The shown name is the last part of the path, while the caption is the whole path.
    EXPECT_EQ(bar.shownName(0), QStringLiteral("Music 音乐"));
}
