#include "tarnwick/MainWindow.h"
#include "widgets/TStatusBar.h"

#include "FakePrompts.h"
#include "RecordingLauncher.h"
#include "TempTree.h"
#include "core/settings/AppPaths.h"
#include "core/index/IndexFormat.h"
#include "core/index/IndexRebuildThread.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class MainWindowIndex : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppPaths::setSettingsFolderOverride(m_tree.folder("settings"));
        AppPaths::setIndexFolderOverride(m_tree.folder("index"));
        m_volume = m_tree.folder("volume");
        m_tree.file("volume/a.txt");
        m_tree.file("volume/docs/b.txt");
        Volume v;
        v.mountPoint = m_volume;
        v.device = "8:1";
        IndexRebuildThread::setDefaultVolumeSource([v] { return std::vector<Volume> { v }; });
    }

    void TearDown() override
    {
        IndexRebuildThread::setDefaultVolumeSource({});
        AppPaths::setSettingsFolderOverride(QString());
        AppPaths::setIndexFolderOverride(QString());
    }

    static bool searchButtonShown(MainWindow &form)
    {
        for (QAction *action : form.ToolBar2->actions())
            if (form.ToolBar2->widgetForAction(action) == form.ToolButton10)
                return action->isVisible();
        return false;
    }

    TempTree m_tree;
    QString m_volume;
    FakePrompts m_prompts;
    RecordingLauncher m_launcher;
};

} // namespace

TEST_F(MainWindowIndex, StartWritesTheIndexThenShowsTheSearchButton)
{
    MainWindow form;
    EXPECT_EQ(form.Timer1->interval(), 600000);
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_EQ(form.m_indexFolder, m_tree.path("index"));
    const QString index = IndexFilePath(form.m_indexFolder, m_volume);
    QTRY_VERIFY(searchButtonShown(form));
    const QByteArray root = QFile::encodeName(m_volume);
    EXPECT_EQ(ReadWholeFile(index), root + "//a.txt/\n" + root + "/docs//b.txt/\n");
    EXPECT_EQ(
        QFile::permissions(index) & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    // The timer rebuilds: a new file shows in the next index.
    m_tree.file("volume/new.txt");
    form.Timer1Timer();
    QTRY_VERIFY(ReadWholeFile(index).contains("new.txt"));
}

TEST_F(MainWindowIndex, SearchButtonRebuildsAndStartsVindleBesideTarnwick)
{
    MainWindow form;
    QTRY_VERIFY(searchButtonShown(form));
    m_tree.file("volume/later.txt");
    form.ToolButton10->click();
    ASSERT_EQ(m_launcher.calls.size(), 1u);
    EXPECT_EQ(m_launcher.calls[0].kind, RecordingLauncher::Kind::StartProgram);
    EXPECT_EQ(m_launcher.calls[0].path, AppPaths::programFolder() + "/vindle");
    EXPECT_EQ(m_launcher.calls[0].application, QDir::currentPath());
    QTRY_VERIFY(ReadWholeFile(IndexFilePath(form.m_indexFolder, m_volume)).contains("later.txt"));
}

TEST_F(MainWindowIndex, ClosingDeletesTheIndexFilesButNotHiddenOnes)
{
    auto form = std::make_unique<MainWindow>();
    QTRY_VERIFY(searchButtonShown(*form));
    const QString folder = form->m_indexFolder;
    m_tree.file("index/.kept.fileslist");
    m_tree.file("index/other.txt");
    form->close();
    form.reset();
    QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, (QStringList { ".kept.fileslist", "other.txt" }));
}

TEST_F(MainWindowIndex, ArrivingVolumeRebuildsRemovableVolumesOnly)
{
    const QString usb = m_tree.folder("usb");
    m_tree.file("usb/photo.jpg");
    Volume fixed;
    fixed.mountPoint = m_volume;
    fixed.device = "8:1";
    Volume removable;
    removable.mountPoint = usb;
    removable.device = "8:17";
    removable.removable = true;
    IndexRebuildThread::setDefaultVolumeSource([=] { return std::vector<Volume> { fixed, removable }; });
    MainWindow form;
    QTRY_VERIFY(searchButtonShown(form));
    QFile::remove(IndexFilePath(form.m_indexFolder, m_volume));
    QFile::remove(IndexFilePath(form.m_indexFolder, usb));
    form.WMDeviceChange(usb);
    // The fixed volume comes first in the list: had it been rebuilt, its file would be there already.
    QTRY_VERIFY(QFile::exists(IndexFilePath(form.m_indexFolder, usb)));
    EXPECT_FALSE(QFile::exists(IndexFilePath(form.m_indexFolder, m_volume)));
}

TEST_F(MainWindowIndex, AVolumeThatCannotBeWrittenIsReportedAndTheOthersGoOn)
{
    const QString blocked = m_tree.folder("blocked");
    Volume first;
    first.mountPoint = blocked;
    first.device = "8:2";
    Volume second;
    second.mountPoint = m_volume;
    second.device = "8:1";
    IndexRebuildThread::setDefaultVolumeSource([=] { return std::vector<Volume> { first, second }; });
    // A folder that is not empty holds the first volume's index file name.
    m_tree.file("index/" + IndexFileName(blocked) + "/in-the-way");
    MainWindow form;
    QTRY_VERIFY(searchButtonShown(form));
    EXPECT_TRUE(ReadWholeFile(IndexFilePath(form.m_indexFolder, m_volume)).contains("a.txt"));
    const QString report = form.StatusBar2->panelText(3);
    EXPECT_TRUE(report.startsWith(QStringLiteral("索引未能写入：") + blocked + QStringLiteral("（")))
        << report.toStdString();
    EXPECT_TRUE(m_prompts.texts.isEmpty());

    // Once the way is free, the next run writes it and the report goes.
    ASSERT_TRUE(QDir(m_tree.path("index/" + IndexFileName(blocked))).removeRecursively());
    form.Timer1Timer();
    QTRY_VERIFY(form.StatusBar2->panelText(3).isEmpty());
    EXPECT_TRUE(QFile::exists(IndexFilePath(form.m_indexFolder, blocked)));
}
