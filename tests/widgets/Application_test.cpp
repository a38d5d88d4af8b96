#include "widgets/Application.h"

#include <QCoreApplication>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// The folder chooser is Qt's own dialog: its list speaks Chinese too, the words the file list uses.
TEST(QtTexts, TheFileDialogsListSpeaksChinese)
{
    Application::installQtTranslations();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("子文件夹"));
    QFileSystemModel model;
    const QModelIndex root = model.setRootPath(dir.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount(root) == 1; }, 10000));
    const QModelIndex folder = model.index(0, 2, root);
    EXPECT_EQ(model.data(folder).toString(), "文件夹");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "大小");
    // What the gaps do not hold still comes from Qt's catalogue.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Open"), "打开");
}
