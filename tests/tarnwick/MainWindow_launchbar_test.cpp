#include "MainWindowFixture.h"
#include "tarnwick/MainWindow.h"

#include "FakePrompts.h"
#include "RecordingLauncher.h"
#include "TempTree.h"
#include "core/namespace/ClassIds.h"
#include "core/settings/AppPaths.h"
#include "core/settings/QuickLaunchStore.h"
#include "tarnwick/AboutWindow.h"
#include "tarnwick/FileListExportWindow.h"
#include "widgets/TButtonGroup.h"
#include "widgets/TShellListView.h"
#include <QTabBar>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The main window on a machine of its own, restartable.
struct Window : MainWindowFixture
{
    TempTree files;
    FakePrompts prompts;
    RecordingLauncher launcher;

    // The form belongs to the base part, which is destroyed after this struct's own members.
    // Resetting it here ends the window while files, prompts and launcher still exist.
    ~Window() { form.reset(); }
    // The bar is written when the form closes, so close() has to come before start() for the new
    // window to read the present buttons.
    void restart()
    {
        form->close();
        start();
    }
    QStringList bar() const
    {
        QStringList out;
        for (int i = 0; i < control<TButtonGroup>(*form, "ButtonGroup1")->count(); ++i)
            out << control<TButtonGroup>(*form, "ButtonGroup1")->caption(i);
        return out;
    }
};

} // namespace

TEST(MainWindowLaunchBar, BarIsSavedAtCloseAndRestoredAtStart)
{
    Window w;
    w.start();
    ASSERT_NE(control<TButtonGroup>(*w.form, "ButtonGroup1"), nullptr);
    EXPECT_EQ(control<TButtonGroup>(*w.form, "ButtonGroup1")->parentWidget(), control<QWidget>(*w.form, "Panel5"));
    EXPECT_TRUE(w.bar().isEmpty());

    const QString a = w.files.file(QStringLiteral("a.txt")), b = w.files.folder(QStringLiteral("b")),
                  c = w.files.file(QStringLiteral("c.sh"));
    for (const QString &p : { a, b, c })
        control<TButtonGroup>(*w.form, "ButtonGroup1")->addPath(p);
    QTest::mouseClick(control<TButtonGroup>(*w.form, "ButtonGroup1")->viewport(), Qt::RightButton, {},
        control<TButtonGroup>(*w.form, "ButtonGroup1")->buttonRect(1).center());
    w.restart();
    EXPECT_EQ(w.bar(), (QStringList { a, c }));
    EXPECT_EQ(control<TButtonGroup>(*w.form, "ButtonGroup1")->store().icons().size(), 3u);

    // A click goes through the form's handler to the launcher.
    QSignalSpy opened(control<TButtonGroup>(*w.form, "ButtonGroup1"), &TButtonGroup::opened);
    QTest::mouseClick(control<TButtonGroup>(*w.form, "ButtonGroup1")->viewport(), Qt::LeftButton, {},
        control<TButtonGroup>(*w.form, "ButtonGroup1")->buttonRect(1).center());
    ASSERT_TRUE(!opened.isEmpty() || opened.wait(5000));
    EXPECT_EQ(
        w.launcher.calls, (std::vector<RecordingLauncher::Call> { { RecordingLauncher::Kind::OpenFile, c, {} } }));
}

TEST(MainWindowLaunchBar, UnreadableBarFileIsSetAsideNamedAndNeverOverwritten)
{
    // A window in a scope of its own writes a real bar file, and the damaged cases are made from
    // it. Each differs from a readable file in a single byte, so nothing else can be the cause of
    // the refusal.
    QByteArray valid;
    {
        Window w;
        w.start();
        control<TButtonGroup>(*w.form, "ButtonGroup1")->addPath(w.files.file(QStringLiteral("a.txt")));
        w.form->close();
        QFile file(w.settingsFile(QuickLaunchStore::ButtonsFileName));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        valid = file.readAll();
    }
    QByteArray flipped = valid;
    // XOR with 0xff flips all eight bits, so the byte differs from before whatever it held; 0x00
    // would become 0xff.
    flipped[12] = char(flipped[12] ^ 0xff);
    QByteArray newer = valid;
    // The version fills bytes 4 to 7, and byte 7 is its lowest one, so with zeros in the three
    // before it the number reads as 2.
    newer[7] = char(2); // the version, big-endian, after the four bytes of the mark
    const struct
    {
        const char *name;
        QByteArray data; // empty: a folder stands in the file's place
    } cases[] = {
        { "one byte changed", flipped },
        { "written by a newer version", newer },
        { "a folder in its place", QByteArray() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        const QString path = w.settingsFile(QuickLaunchStore::ButtonsFileName);
        // The unreadable entry must be there before start(), because the bar is read during
        // start-up.
        if (c.data.isEmpty())
            w.machine.folder("settings/" + QString(QuickLaunchStore::ButtonsFileName));
        else
            w.machine.file("settings/" + QString(QuickLaunchStore::ButtonsFileName), c.data);

        w.start();
        EXPECT_TRUE(w.bar().isEmpty());
        EXPECT_FALSE(w.form->tabHistory().current(0).isEmpty()); // later start-up steps ran
        // One message for the whole start, and it names both the original path and the place where
        // the file now lies.
        ASSERT_EQ(w.prompts.texts.size(), 1);
        const QString aside = path + QStringLiteral(".unreadable");
        EXPECT_TRUE(w.prompts.texts[0].contains(path)) << w.prompts.texts[0].toStdString();
        EXPECT_TRUE(w.prompts.texts[0].contains(aside)) << w.prompts.texts[0].toStdString();

        // A button of this run is saved; what could not be read stays as it was.
        const QString b = w.files.file(QStringLiteral("b.txt"));
        control<TButtonGroup>(*w.form, "ButtonGroup1")->addPath(b);
        w.restart();
        EXPECT_EQ(w.bar(), QStringList { b });
        // A folder has no bytes to compare, so its case is checked by the kind of entry found
        // under the aside name.
        if (c.data.isEmpty()) {
            EXPECT_TRUE(QFileInfo(aside).isDir());
        } else {
            QFile kept(aside);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), c.data);
        }
    }
}

TEST(MainWindowLaunchBar, FileListButtonShowsTheExportWindowOnce)
{
    Window w;
    w.start();
    EXPECT_FALSE(control<FileListExportWindow>(*w.form, "Form3")->isVisible());
    control<QToolButton>(*w.form, "ToolButton11")->click();
    EXPECT_TRUE(control<FileListExportWindow>(*w.form, "Form3")->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The text marks this one window: if a later click built a new window instead of showing the
    // old one, Memo1 would no longer hold it.
    control<QPlainTextEdit>(*control<FileListExportWindow>(*w.form, "Form3"), "Memo1")
        ->setPlainText(QStringLiteral("kept"));
    control<QToolButton>(*w.form, "ToolButton11")->click();
    EXPECT_TRUE(control<FileListExportWindow>(*w.form, "Form3")->isVisible());
    control<FileListExportWindow>(*w.form, "Form3")->close(); // only hides
    control<QToolButton>(*w.form, "ToolButton11")->click();
    EXPECT_EQ(control<QPlainTextEdit>(*control<FileListExportWindow>(*w.form, "Form3"), "Memo1")->toPlainText(),
        QStringLiteral("kept"));
}

TEST(MainWindowLaunchBar, LogoClickShowsTheAboutWindowModally)
{
    Window w;
    w.start();
    QWidget *modal = nullptr;
    // The click on Image1 does not return while the modal window is open, so the closing has to be
    // queued beforehand. The zero timer fires inside the modal event loop, notes the active modal
    // widget and closes it, and then mouseClick() returns. Without it the test would hang.
    QTimer::singleShot(0, w.form.get(), [&] {
        modal = QApplication::activeModalWidget();
        if (modal)
            modal->close();
    });
    QTest::mouseClick(control<QLabel>(*w.form, "Image1"), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(modal, control<AboutWindow>(*w.form, "Form4"));
    EXPECT_FALSE(control<AboutWindow>(*w.form, "Form4")->isVisible());
}

TEST(MainWindowLaunchBar, FolderButtonsOpenInTheCurrentTab)
{
    Window w;
    w.start();
    const QString folder = w.files.folder(QStringLiteral("照片"));
    const QString file = w.files.file(QStringLiteral("a.txt"));
    for (const QString &p : { folder, ClassIds::Computer, file })
        control<TButtonGroup>(*w.form, "ButtonGroup1")->addPath(p);
    control<QTabBar>(*w.form, "TabControl1")->setCurrentIndex(2);
    auto click = [&](int index) {
        QSignalSpy opened(control<TButtonGroup>(*w.form, "ButtonGroup1"), &TButtonGroup::opened);
        QTest::mouseClick(control<TButtonGroup>(*w.form, "ButtonGroup1")->viewport(), Qt::LeftButton, {},
            control<TButtonGroup>(*w.form, "ButtonGroup1")->buttonRect(index).center());
        EXPECT_TRUE(!opened.isEmpty() || opened.wait(5000));
    };
    click(0);
    EXPECT_EQ(control<TShellListView>(*w.form, "ShellListView1")->Root(), folder);
    EXPECT_EQ(w.form->tabHistory().current(2), folder);
    click(1);
    EXPECT_EQ(control<TShellListView>(*w.form, "ShellListView1")->Root(), ClassIds::Computer);
    EXPECT_EQ(w.form->tabHistory().entries(2).size(), 3);
    // Only the file goes to another program.
    click(2);
    EXPECT_EQ(
        w.launcher.calls, (std::vector<RecordingLauncher::Call> { { RecordingLauncher::Kind::OpenFile, file, {} } }));
    EXPECT_TRUE(w.prompts.texts.isEmpty());
}
