/*
 * Checks the index files that a running main window keeps for its volumes: their content, the
 * report of a failed write and what closing removes. A test sets a list of volumes, builds a
 * MainWindow and waits until the search button shows, which serves as the sign that the first
 * index run is over. Later runs are set off by the timer, the search button or an arriving volume,
 * and their results are polled with QTRY_VERIFY because a run may still be going when the trigger
 * returns.
 */
#include "MainWindowFixture.h"
#include "tarnwick/MainWindow.h"
#include "widgets/TStatusBar.h"

#include "FakePrompts.h"
#include "RecordingLauncher.h"
#include "TempTree.h"
#include "core/index/IndexFormat.h"
#include "core/index/IndexRebuildThread.h"
#include "core/settings/AppPaths.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class MainWindowIndex : public ::testing::Test, public MainWindowFixture
{
protected:
    // The volume list is replaced before a test body builds its window, as the first index run
    // starts with the window. Files at two depths give one line for the root and one for a
    // subfolder.
    void SetUp() override
    {
        m_volume = machine.folder("volume");
        machine.file("volume/a.txt");
        machine.file("volume/docs/b.txt");
        Volume v;
        v.mountPoint = m_volume;
        v.device = "8:1";
        setVolumes({ v });
    }

    // A toolbar shows an added widget through a QAction that wraps it, so visibility is read from
    // the action that holds ToolButton10. False also means that no action holds the button.
    static bool searchButtonShown(MainWindow &form)
    {
        for (QAction *action : control<QToolBar>(form, "ToolBar2")->actions())
            if (control<QToolBar>(form, "ToolBar2")->widgetForAction(action)
                == control<QToolButton>(form, "ToolButton10"))
                return action->isVisible();
        return false;
    }

    QString m_volume;
    FakePrompts m_prompts;
    RecordingLauncher m_launcher;
};

} // namespace

TEST_F(MainWindowIndex, StartWritesTheIndexThenShowsTheSearchButton)
{
    MainWindow form;
    EXPECT_EQ(control<QTimer>(form, "Timer1")->interval(), 600000);
    EXPECT_TRUE(control<QTimer>(form, "Timer1")->isActive());
    const QString index = IndexFilePath(indexFolder, m_volume);
    QTRY_VERIFY(searchButtonShown(form));
    const QByteArray root = QFile::encodeName(m_volume);
    // Each line is the folder, two slashes, the file name and a closing slash: with a root of /v,
    // docs/b.txt gives /v/docs//b.txt/. The comparison also fixes the order, the root's own file
    // before the subfolder's.
    EXPECT_EQ(ReadWholeFile(index), root + "//a.txt/\n" + root + "/docs//b.txt/\n");
    // The mask keeps the owner, user, group and other bits, so the equality also demands that
    // group and others have no access at all.
    EXPECT_EQ(
        QFile::permissions(index) & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    // The timer rebuilds: a new file shows in the next index.
    machine.file("volume/new.txt");
    tick(form, "Timer1");
    QTRY_VERIFY(ReadWholeFile(index).contains("new.txt"));
}

TEST_F(MainWindowIndex, SearchButtonRebuildsAndStartsVindleBesideTarnwick)
{
    MainWindow form;
    QTRY_VERIFY(searchButtonShown(form));
    // Made only after the first run is over, so a later run must be the one that lists it.
    machine.file("volume/later.txt");
    control<QToolButton>(form, "ToolButton10")->click();
    ASSERT_EQ(m_launcher.calls.size(), 1u);
    EXPECT_EQ(m_launcher.calls[0].kind, RecordingLauncher::Kind::StartProgram);
    EXPECT_EQ(m_launcher.calls[0].path, AppPaths::programFolder() + "/vindle");
    EXPECT_EQ(m_launcher.calls[0].application, QDir::currentPath());
    QTRY_VERIFY(ReadWholeFile(IndexFilePath(indexFolder, m_volume)).contains("later.txt"));
}

TEST_F(MainWindowIndex, ClosingDeletesTheIndexFilesButNotHiddenOnes)
{
    auto form = std::make_unique<MainWindow>();
    QTRY_VERIFY(searchButtonShown(*form));
    const QString folder = indexFolder;
    machine.file("index/.kept.fileslist");
    machine.file("index/other.txt");
    form->close();
    form.reset();
    // Without QDir::Hidden the listing would leave out .kept.fileslist, and the comparison would
    // fail although the file is still there.
    QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, (QStringList { ".kept.fileslist", "other.txt" }));
}

TEST_F(MainWindowIndex, ArrivingVolumeRebuildsRemovableVolumesOnly)
{
    const QString usb = machine.folder("usb");
    machine.file("usb/photo.jpg");
    Volume fixed;
    fixed.mountPoint = m_volume;
    fixed.device = "8:1";
    Volume removable;
    removable.mountPoint = usb;
    removable.device = "8:17";
    removable.removable = true;
    setVolumes({ fixed, removable });
    MainWindow form;
    QTRY_VERIFY(searchButtonShown(form));
    // Both files are taken away after the start-up run, so whichever exists later was written by
    // the run that the arrival starts.
    QFile::remove(IndexFilePath(indexFolder, m_volume));
    QFile::remove(IndexFilePath(indexFolder, usb));
    emit control<VolumeMonitor>(form, "VolumeMonitor1")->volumeArrived(usb);
    // The fixed volume comes first in the list: had it been rebuilt, its file would be there already.
    QTRY_VERIFY(QFile::exists(IndexFilePath(indexFolder, usb)));
    EXPECT_FALSE(QFile::exists(IndexFilePath(indexFolder, m_volume)));
}

TEST_F(MainWindowIndex, AVolumeThatCannotBeWrittenIsReportedAndTheOthersGoOn)
{
    const QString blocked = machine.folder("blocked");
    Volume first;
    first.mountPoint = blocked;
    first.device = "8:2";
    Volume second;
    second.mountPoint = m_volume;
    second.device = "8:1";
    setVolumes({ first, second });
    // A folder that is not empty holds the first volume's index file name.
    machine.file("index/" + IndexFileName(blocked) + "/in-the-way");
    MainWindow form;
    QTRY_VERIFY(searchButtonShown(form));
    // The blocked volume comes first in the list, so an index for the second one shows that the
    // failure did not end the run.
    EXPECT_TRUE(ReadWholeFile(IndexFilePath(indexFolder, m_volume)).contains("a.txt"));
    const QString report = control<TStatusBar>(form, "StatusBar2")->panelText(3);
    EXPECT_TRUE(report.startsWith(QStringLiteral("索引未能写入：") + blocked + QStringLiteral("（")))
        << report.toStdString();
    EXPECT_TRUE(m_prompts.texts.isEmpty());

    // Once the way is free, the next run writes it and the report goes.
    ASSERT_TRUE(QDir(machine.path("index/" + IndexFileName(blocked))).removeRecursively());
    tick(form, "Timer1");
    QTRY_VERIFY(control<TStatusBar>(form, "StatusBar2")->panelText(3).isEmpty());
    EXPECT_TRUE(QFile::exists(IndexFilePath(indexFolder, blocked)));
}
