#include "widgets/FolderChooser.h"

#include "TempTree.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

// The folder choosers make no folders: no button for it, no entry in the list's menu.
TEST(FolderChooser, OffersNoWayToMakeAFolder)
{
    TempTree tree;
    tree.folder("一/二");
    std::unique_ptr<QFileDialog> dialog(FolderChooser::make(nullptr, QStringLiteral("请选择存放路径："), tree.root()));
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("请选择存放路径："));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    auto *newFolder = dialog->findChild<QToolButton *>(QStringLiteral("newFolderButton"));
    ASSERT_TRUE(newFolder);
    EXPECT_FALSE(newFolder->isVisible());

    QAbstractItemView *list = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView"));
    ASSERT_TRUE(list);
    QStringList entries;
    QTimer::singleShot(0, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *action : menu->actions())
                if (!action->isSeparator())
                    entries << action->objectName() + ' ' + action->text();
            menu->close();
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), list->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(list->viewport(), &event);
    ASSERT_FALSE(entries.isEmpty()) << "the list's menu opened";
    for (const QString &entry : entries)
        EXPECT_FALSE(entry.contains(QStringLiteral("new_folder")) || entry.contains(QStringLiteral("新建")))
            << entry.toStdString();
}

// Dates in the list are written as the interface writes them, whatever the system's locale.
TEST(FolderChooser, DatesInTheInterfacesLanguage)
{
    const QLocale was;
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
    TempTree tree;
    const QString folder = tree.folder("一");
    std::unique_ptr<QFileDialog> dialog(FolderChooser::make(nullptr, QStringLiteral("请选择存放路径："), tree.root()));
    dialog->setViewMode(QFileDialog::Detail);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    // What the list shows, from its own model, at the folder's row.
    auto *view = dialog->findChild<QAbstractItemView *>(QStringLiteral("treeView"));
    ASSERT_TRUE(view);
    const QString expected = QLocale().toString(QFileInfo(folder).lastModified(), QLocale::ShortFormat);
    QString shown;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QAbstractItemModel *model = view->model();
        const QModelIndex root = view->rootIndex();
        for (int r = 0; r < model->rowCount(root); ++r) {
            if (model->index(r, 0, root).data().toString() == QStringLiteral("一"))
                shown = model->index(r, 3, root).data(Qt::DisplayRole).toString();
        }
        return shown == expected;
    })) << shown.toStdString()
        << " for " << expected.toStdString();
    EXPECT_TRUE(expected.contains(QLatin1Char('/'))) << expected.toStdString();
    QLocale::setDefault(was);
}
