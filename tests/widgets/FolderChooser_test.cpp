/*
 * Checks that the chooser hands back the exact bytes of a folder or file on disk, however its name
 * has to be drawn on screen. The fixture makes a small directory tree with awkward names, and the
 * tests open dialogs on it, pick or type a name and press Return. The dialog fills its tree and
 * may answer typed text only after the event loop has turned, so the tests poll its selected
 * folder, acceptance or message before judging. Paths that come back are compared through
 * FileName::encode, as bytes.
 */
#include "widgets/FolderChooser.h"

#include "TempTree.h"
#include "core/namespace/FileName.h"
#include "core/namespace/NameDisplay.h"
#include "core/namespace/PathParts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

struct Chooser : ::testing::Test
{
    Chooser()
    {
        // mkdir takes bytes, so the names reach the disk exactly as the array spells them, without
        // passing through a QString. The members tree and names are already initialised when this
        // body runs.
        const QByteArray root = FileName::encode(tree.root());
        for (const QByteArray &name : names)
            ::mkdir((root + '/' + name).constData(), 0755);
        ::mkdir((root + "/.hidden").constData(), 0755);
        // Serves two checks: a plain file must be absent from the folder tree, and its typed path
        // must be refused as a file.
        tree.file("file.txt");
    }
    // The folders the start folder holds, as the tree shows them once they arrived.
    QStringList shownFolders(FolderChooserDialog &dialog)
    {
        // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and so
        // cannot stand in a function that returns a list. The current index read next is the start
        // folder only once this wait has succeeded.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.selectedFolder() == tree.root(); }, 10000))
            << dialog.selectedFolder().toStdString();
        const QModelIndex at = dialog.tree()->currentIndex();
        QStringList shown;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                dialog.tree()->expand(at);
                const QAbstractItemModel *model = dialog.tree()->model();
                // A single row without any flags counts as a placeholder, so polling goes on. Once
                // the four visible folders are in, the row count is 4 and the wait ends.
                return model->rowCount(at) != 1 || model->index(0, 0, at).flags() != Qt::NoItemFlags;
            },
            10000));
        // Names are added in row order, so a position in the returned list is also the row under
        // the start folder.
        for (int row = 0; row < dialog.tree()->model()->rowCount(at); ++row)
            shown << dialog.tree()->model()->index(row, 0, at).data().toString();
        return shown;
    }

    TempTree tree;
    // Not UTF-8, GBK 目标夹, a direction control, plain.
    const QByteArray names[4] = { "\xff\xf0\x9f\x93\x82\xa0"
                                  "dir",
        "\xc4\xbf\xb1\xea\xbc\xd0", "bidi\xe2\x80\xaegnp.dir", "plain" };
};

// Builds on decode keeping odd bytes in a form that encode can turn back; the byte comparisons in
// the tests depend on that round trip.
QString childPath(const TempTree &tree, const QByteArray &name)
{
    return tree.root() + '/' + FileName::decode(name);
}

} // namespace

// Qt's own chooser left out folders whose names are not UTF-8 and drew the others with their
// direction controls at work: this one offers each as the file list shows it and gives its bytes.
TEST_F(Chooser, OffersEveryFolderAsTheFileListShowsItAndChoosesItsOwnBytes)
{
    FolderChooserDialog dialog(nullptr, QStringLiteral("请选择存放路径："), tree.root());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("请选择存放路径："));
    const QStringList shown = shownFolders(dialog);
    QStringList expected;
    for (const QByteArray &name : names)
        expected << NameDisplay::shown(FileName::decode(name));
    // Compared as sets, so the order of the rows does not matter. Neither file.txt nor .hidden is
    // expected, so showing either one fails.
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()), QSet<QString>(expected.begin(), expected.end()))
        << shown.join(" | ").toStdString();
    // The expected set came from NameDisplay itself, so these three literals pin the actual text.
    // Here the two bytes that are not UTF-8 become escapes while the valid character between them
    // stays as it is.
    EXPECT_TRUE(shown.contains(QStringLiteral("\\xFF📂\\xA0dir")));
    EXPECT_TRUE(shown.contains(QStringLiteral("目标夹（GBK）")));
    EXPECT_TRUE(shown.contains(QStringLiteral("bidi\\u202Egnp.dir")));
    EXPECT_EQ(dialog.field()->text(), NameDisplay::shown(tree.root()));

    const QModelIndex at = dialog.tree()->currentIndex();
    // The list position serves as the row number, which holds because shownFolders keeps the row
    // order.
    const int row = int(shown.indexOf(QStringLiteral("\\xFF📂\\xA0dir")));
    dialog.tree()->setCurrentIndex(dialog.tree()->model()->index(row, 0, at));
    EXPECT_EQ(dialog.field()->text(), NameDisplay::shown(childPath(tree, names[0])));
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    QTest::keyClick(dialog.field(), Qt::Key_Return);
    // Checked without a wait: for a folder picked in the tree, acceptance has to happen during the
    // key press itself.
    ASSERT_EQ(accepted.size(), 1);
    EXPECT_EQ(FileName::encode(dialog.folder()), FileName::encode(childPath(tree, names[0])));
}

// A folder typed as the list shows it is found by its bytes; a text that names none is told
// under the field, and the dialog stays.
TEST_F(Chooser, TakesAPathTypedAsItIsShown)
{
    // The trailing slash in the second case must make no difference. The fourth puts replacement
    // characters where the first folder has its odd bytes, and must not match that folder. The
    // last shows that a hidden folder, absent from the tree, can still be reached by typing.
    struct Case
    {
        QString typed;
        QString chosen; // empty: refused
        const char *message;
    } cases[] = {
        { NameDisplay::shown(childPath(tree, names[1])), childPath(tree, names[1]), "" },
        { NameDisplay::shown(childPath(tree, names[0])) + "/", childPath(tree, names[0]), "" },
        { NameDisplay::shown(childPath(tree, names[2])), childPath(tree, names[2]), "" },
        { tree.root()
                + "/\xef\xbf\xbd\xf0\x9f\x93\x82\xef\xbf\xbd"
                  "dir",
            QString(), "找不到文件夹" },
        { tree.path("file.txt"), QString(), "是文件，不是文件夹" },
        { tree.path(".hidden"), tree.path(".hidden"), "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // A new dialog for each case, so that no message or acceptance is carried over into the
        // next wait.
        FolderChooserDialog dialog(nullptr, QStringLiteral("请选择存放路径："), tree.root());
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        dialog.field()->setText(c.typed);
        QTest::keyClick(dialog.field(), Qt::Key_Return);
        // Either outcome ends the wait, so a wrong one fails at the checks below instead of
        // running into the timeout.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !accepted.isEmpty() || !dialog.message().isEmpty(); }, 10000));
        if (c.chosen.isEmpty()) {
            EXPECT_TRUE(accepted.isEmpty());
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_TRUE(dialog.message().contains(QString::fromUtf8(c.message))) << dialog.message().toStdString();
        } else {
            EXPECT_EQ(FileName::encode(dialog.folder()), FileName::encode(c.chosen));
        }
    }
}

// Asked for a file to save to, it takes the folder as above and a name typed as names are shown,
// and refuses a name that names no file in that folder (a blank one, one holding a NUL).
TEST_F(Chooser, ChoosesAFileToSaveToByItsOwnBytes)
{
    // Typed text is turned back into bytes: the GBK mark is dropped and the rest encoded as GBK,
    // and \xFF becomes one byte. A leading space is kept, as in " a", but a name of nothing but
    // spaces is refused, the ideographic space included.
    const struct
    {
        QString typed;
        QByteArray chosen; // the name's bytes; empty: refused
        const char *message;
    } cases[] = {
        { QStringLiteral("列表.txt（GBK）"), "\xc1\xd0\xb1\xed.txt", "" },
        { QStringLiteral("a\\xFFb.txt"),
            "a\xff"
            "b.txt",
            "" },
        { QString(), QByteArray(), "请输入文件名" },
        { QStringLiteral("a/b.txt"), QByteArray(), "不能包含" },
        { QStringLiteral(".."), QByteArray(), "不能用作文件名" },
        { QStringLiteral(" "), QByteArray(), "空白" },
        { QStringLiteral(" \u3000 "), QByteArray(), "空白" },
        { QStringLiteral("q\\x00"), QByteArray(), "空字符" },
        { QStringLiteral(" a"), " a", "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Starts in the folder whose name is not UTF-8, so an accepted path has to carry odd bytes
        // in its folder part as well as in its name.
        FolderChooserDialog dialog(nullptr, QStringLiteral("保存列表"), childPath(tree, names[0]));
        dialog.askFileName(QStringLiteral("fileslist.txt"));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.nameField()->text(), QStringLiteral("fileslist.txt"));
        // The saved path is the selected folder plus the typed name, so the start folder must be
        // selected before Return is pressed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.selectedFolder() == childPath(tree, names[0]); }, 10000))
            << dialog.selectedFolder().toStdString();
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        dialog.nameField()->setText(c.typed);
        QTest::keyClick(dialog.nameField(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !accepted.isEmpty() || !dialog.message().isEmpty(); }, 10000));
        if (c.chosen.isEmpty()) {
            EXPECT_TRUE(accepted.isEmpty());
            EXPECT_TRUE(dialog.message().contains(QString::fromUtf8(c.message))) << dialog.message().toStdString();
        } else {
            EXPECT_EQ(FileName::encode(dialog.file()), FileName::encode(childPath(tree, names[0])) + "/" + c.chosen);
        }
    }
}

// It chooses folders and makes none: two buttons, no menu.
TEST_F(Chooser, OffersNoWayToMakeAFolder)
{
    FolderChooserDialog dialog(nullptr, QStringLiteral("请选择存放路径："), tree.root());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QStringList buttons;
    // The search covers nested children too, so a further push button anywhere in the dialog would
    // lengthen the list and fail the comparison.
    for (QPushButton *button : dialog.findChildren<QPushButton *>())
        buttons << button->text();
    buttons.sort();
    // The inner parentheses keep the macro from splitting the braced list at its comma. Sorting
    // first makes the order of the child widgets irrelevant.
    EXPECT_EQ(buttons, (QStringList { QStringLiteral("取消"), QStringLiteral("确定") }));
    EXPECT_EQ(dialog.tree()->contextMenuPolicy(), Qt::NoContextMenu) << "no menu to make one in";
}
