/*
 * Drives a main window and a preview window together and checks which file the preview holds, when
 * it holds none, and when its section reaches the settings file. The fixture joins the two windows
 * and lists a temporary folder of two text files and a sub-folder. The tests then select rows by
 * path, press the preview button or emit the list's click signal in the user's place, and read the
 * result from the viewer or the stored settings. Each main window built here is given the preview
 * before it is shown.
 */
#include "MainWindowFixture.h"
#include "tarnwick/MainWindow.h"
#include "tarnwick/PreviewWindow.h"

#include "FakePrompts.h"
#include "ListLoad.h"
#include "TempTree.h"
#include "TrashFixtures.h"
#include "core/namespace/FileName.h"
#include "core/namespace/TShellFolder.h"
#include "core/settings/AppPaths.h"
#include "viewer/MappedTextView.h"
#include "viewer/PreViewer.h"
#include "widgets/TShellListView.h"

#include <QFile>
#include <QTabBar>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The main window on a machine of its own, with the preview window beside it.
struct Windows : ::testing::Test, MainWindowFixture
{
    Windows()
    {
        main = std::make_unique<MainWindow>();
        preview = std::make_unique<PreviewWindow>();
        main->setPreviewWindow(preview.get());
        main->show();
        text = files.file("note.txt", "hello\n");
        // The length 6 is given because the text holds zero bytes: two bytes of UTF-16
        // little-endian mark, then two for each of the two letters. Without it the array would end
        // at the first zero, after 3 bytes.
        wide = files.file("wide.txt",
            QByteArray("\xFF\xFE"
                       "w\0i\0",
                6));
        folder = files.folder("sub");
        QString error;
        // EXPECT rather than ASSERT: a fatal assertion returns from its function, which gtest does
        // not allow in a constructor.
        EXPECT_TRUE(control<TShellListView>(*main, "ShellListView1")->setRoot(files.root(), &error))
            << error.toStdString();
        EXPECT_TRUE(waitLoaded(*control<TShellListView>(*main, "ShellListView1")));
    }
    ~Windows() override
    {
        preview.reset();
        main.reset();
    }

    // Selects by full path, after clearing, so no earlier row stays selected. A failed ASSERT here
    // leaves only this helper; the calling test runs on.
    void select(const QString &path)
    {
        TShellListView *list = control<TShellListView>(*main, "ShellListView1");
        list->clearSelection();
        for (int i = 0; i < list->count(); ++i)
            if (list->FolderAt(i)->ParsingName() == path)
                list->selectRow(i, true);
        ASSERT_NE(list->SelectedShellItem(), nullptr) << path.toStdString();
    }
    PreViewer *viewer() const { return preview->findChild<PreViewer *>("PreViewer"); }
    // Read anew at each call. A file that cannot be opened gives empty bytes, so a section then
    // counts as not stored.
    QByteArray conf() const
    {
        QFile file(AppPaths::confIni());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    // The prompts and the folder are declared before the windows, so they are built first and
    // outlive them.
    FakePrompts prompts;
    TempTree files;
    std::unique_ptr<MainWindow> main;
    std::unique_ptr<PreviewWindow> preview;
    QString text, wide, folder;
};

} // namespace

TEST_F(Windows, ThePreviewButtonShowsTheSelectedFileAndHidesAgain)
{
    select(wide);
    control<QToolButton>(*main, "ToolButton9")->click();
    ASSERT_TRUE(preview->isVisible());
    ASSERT_NE(preview->windowHandle(), nullptr);
    EXPECT_EQ(preview->windowHandle()->transientParent(), main->windowHandle())
        << "the desktop keeps the preview above the main window, not above a hidden leader window";
    EXPECT_EQ(viewer()->fileName(), wide);
    EXPECT_EQ(preview->findChild<QTabBar *>("TabControl1")->currentIndex(), 0);
    EXPECT_EQ(viewer()->mode(), ViewerMode::vmodeUnicode);

    control<QToolButton>(*main, "ToolButton9")->click();
    EXPECT_FALSE(preview->isVisible());
    EXPECT_FALSE(viewer()->isLoaded());
    EXPECT_TRUE(conf().contains("[previewform]"));

    // Hiding has just emptied the viewer, so a file loaded now could only come from this
    // selection.
    select(folder);
    control<QToolButton>(*main, "ToolButton9")->click();
    EXPECT_TRUE(preview->isVisible());
    EXPECT_FALSE(viewer()->isLoaded()) << "a folder is never previewed";
}

// tarnwick FILE: the file is selected once its folder is read, and a preview opened before shows it then.
TEST_F(Windows, AFileAskedForIsPreviewedOnceItIsSelected)
{
    // With nothing selected the preview opens empty, so the name awaited below must come from the
    // request.
    control<TShellListView>(*main, "ShellListView1")->clearSelection();
    control<QToolButton>(*main, "ToolButton9")->click();
    ASSERT_TRUE(preview->isVisible());
    EXPECT_FALSE(viewer()->isLoaded());
    main->showRequested({ { OpenRequest::Target::Kind::Path, text } });
    QTRY_COMPARE_WITH_TIMEOUT(viewer()->fileName(), text, 10000);
}

// The row the user picked is the file shown, whatever its name's bytes: beside each lies the file
// that Qt's reading of the name (U+FFFD for each byte that is not UTF-8) would have opened.
TEST_F(Windows, TheRowSelectedIsTheFilePreviewedWhateverItsBytes)
{
    // Each pair is the real name, then its decoy. In the second, d6 and d0 are each invalid as
    // UTF-8, so the decoy has ef bf bd twice.
    const QByteArray names[][2] = {
        { "\xff\xf0\x9f\x93\x82\xa0.txt", "\xef\xbf\xbd\xf0\x9f\x93\x82\xef\xbf\xbd.txt" },
        { "\xd6\xd0.txt", "\xef\xbf\xbd\xef\xbf\xbd.txt" },
    };
    QStringList real;
    for (const auto &name : names) {
        real << TrashFixtures::writeFile(files.root() + "/" + FileName::decode(name[0]), "REAL\n");
        TrashFixtures::writeFile(files.root() + "/" + FileName::decode(name[1]), "DECOY\n");
    }
    TShellListView *list = control<TShellListView>(*main, "ShellListView1");
    // The files were written after the fixture's reading of the folder, so their rows need
    // another.
    list->Reload();
    ASSERT_TRUE(waitLoaded(*list));
    control<QToolButton>(*main, "ToolButton9")->click();
    ASSERT_TRUE(preview->isVisible());
    for (const QString &path : real) {
        // In hex, as the raw bytes of these names would not print legibly.
        SCOPED_TRACE(FileName::encode(path).toHex().toStdString());
        select(path);
        emit list->itemClicked();
        EXPECT_EQ(viewer()->fileName(), path);
        // The content settles which of the two files was opened, even if their names look alike on
        // screen.
        EXPECT_EQ(viewer()->textView()->visibleRows(), QStringList { "REAL" });
    }
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(prompts.texts.empty()) << prompts.texts.front().toStdString();
}

TEST_F(Windows, ClicksLoadOnlyWhileThePreviewShows)
{
    select(text);
    emit control<TShellListView>(*main, "ShellListView1")->itemClicked();
    EXPECT_FALSE(viewer()->isLoaded());

    control<QToolButton>(*main, "ToolButton9")->click();
    EXPECT_EQ(viewer()->fileName(), text);
    select(wide);
    emit control<TShellListView>(*main, "ShellListView1")->itemClicked();
    EXPECT_EQ(viewer()->fileName(), wide);
    select(folder);
    emit control<TShellListView>(*main, "ShellListView1")->itemClicked();
    EXPECT_EQ(viewer()->fileName(), wide) << "a folder click leaves the shown file";
}

TEST_F(Windows, ClosingTheMainWindowStoresThePreviewOnlyWhenShowing)
{
    main->close();
    EXPECT_FALSE(conf().contains("[previewform]"));

    // The new window is built before the assignment destroys the closed one; the same preview
    // serves both.
    main = std::make_unique<MainWindow>();
    main->setPreviewWindow(preview.get());
    main->show();
    control<QToolButton>(*main, "ToolButton9")->click();
    ASSERT_TRUE(preview->isVisible());
    main->close();
    EXPECT_FALSE(preview->isVisible());
    EXPECT_TRUE(conf().contains("[previewform]"));
}
