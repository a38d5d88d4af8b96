/*
 * Creates real files in a temporary tree, opens PropertiesDialog on their paths and compares the
 * text of named fields. The dialog reads its items and counts sizes in the background, so nearly
 * every test must go through waitForCount before it reads a field. The cases cover one item,
 * several items, links, missing items and names that are not UTF-8, along with closing during a
 * count and moving by Tab.
 */
#include "widgets/PropertiesDialog.h"

#include "TempTree.h"
#include "core/namespace/FileName.h"
#include "core/namespace/FileTypes.h"
#include "core/namespace/NameDisplay.h"
#include "core/system/Workers.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Waits for both the reading of the items and the counting of sizes. qWaitFor keeps the event loop
// running meanwhile, which lets results from a worker reach the dialog. A timeout fails the test,
// but the assertion returns from this helper only.
void waitForCount(PropertiesDialog &dialog)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isCounting() && !dialog.isReading(); }, 5000));
}

// A file whose name is these bytes, in folder, with content.
QString makeNamed(const QString &folder, const QByteArray &name, const QByteArray &content, mode_t mode)
{
    // The name is joined as raw bytes after the folder is encoded, so the file on disk gets
    // exactly the bytes given.
    const QByteArray path = FileName::encode(folder) + '/' + name;
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, mode);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
    // The mode passed to open() is narrowed by the process's umask; chmod sets it exactly, so
    // tests can compare permissions.
    EXPECT_EQ(::chmod(path.constData(), mode), 0);
    return FileName::decode(path);
}

} // namespace

TEST(PropertiesDialog, showsTheFieldsOfOneItem)
{
    TempTree tree;
    QString file = tree.file(QStringLiteral("报告 1.txt"), QByteArray(2048, 'x'));
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    tree.file(QStringLiteral("docs/a"), QByteArray(10, 'a'));
    // A hidden file one level down: it must be found by the count, which shows that the count goes
    // into subfolders and takes dot files.
    tree.file(QStringLiteral("docs/sub/.b"), QByteArray(5, 'b'));

    struct Case
    {
        const char *name;
        QString path;
        std::vector<std::pair<const char *, QString>> fields;
    };
    // 2048 bytes are 2.00 KB of 1024. In "docs" the files make 10 + 5 = 15 bytes, and the contents
    // are two files and the folder "sub"; "docs" itself is not counted.
    const std::vector<Case> cases = {
        { "file", file,
            { { "name", QStringLiteral("报告 1.txt") }, { "location", tree.root() },
                { "size", QStringLiteral("2.00 KB（2,048 字节）") }, { "contents", QString() }, // no row for a file
                { "permissions", QStringLiteral("rw-r-----（0640）") } } },
        { "folder", tree.path(QStringLiteral("docs")),
            { { "name", QStringLiteral("docs") }, { "type", QStringLiteral("文件夹") },
                { "size", QStringLiteral("15 字节") }, { "contents", QStringLiteral("2 个文件，1 个文件夹") } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PropertiesDialog dialog({ c.path });
        dialog.show();
        waitForCount(dialog);
        // Both sides are turned into std::string so that a failure prints readable text.
        for (const auto &[field, text] : c.fields)
            EXPECT_EQ(dialog.fieldText(QString::fromUtf8(field)).toStdString(), text.toStdString()) << field;
        EXPECT_FALSE(dialog.fieldText(QStringLiteral("modified")).isEmpty());
        EXPECT_FALSE(dialog.fieldText(QStringLiteral("owner")).isEmpty());
        EXPECT_FALSE(dialog.isModal());
    }
}

TEST(PropertiesDialog, severalItemsAreSummedAndMixedFieldsSaidSo)
{
    TempTree tree;
    QString a = tree.file(QStringLiteral("a.txt"), QByteArray(1, 'a'));
    QString b = tree.file(QStringLiteral("b.png"), QByteArray(2, 'b'));
    QString folder = tree.folder(QStringLiteral("f"));
    tree.file(QStringLiteral("f/c"), QByteArray(4, 'c'));
    QString elsewhere = tree.file(QStringLiteral("other/d.txt"), QByteArray(8, 'd'));

    // The sizes add up to 1 + 2 + 4 = 7 bytes. With several items the chosen folder "f" counts
    // itself, so there are three files and one folder, unlike a folder opened alone.
    PropertiesDialog dialog({ a, b, folder });
    waitForCount(dialog);
    EXPECT_EQ(dialog.fieldText(QStringLiteral("name")), QStringLiteral("3 个项目"));
    EXPECT_EQ(dialog.fieldText(QStringLiteral("type")), QStringLiteral("多种类型"));
    EXPECT_EQ(dialog.fieldText(QStringLiteral("location")), tree.root());
    EXPECT_EQ(dialog.fieldText(QStringLiteral("size")), QStringLiteral("7 字节"));
    EXPECT_EQ(dialog.fieldText(QStringLiteral("contents")), QStringLiteral("3 个文件，1 个文件夹"));
    EXPECT_TRUE(dialog.fieldText(QStringLiteral("permissions")).isEmpty());

    // Two .txt files in different folders: the type is common and is named, only the location is
    // mixed, and the size is 1 + 8 = 9.
    PropertiesDialog spread({ a, elsewhere });
    waitForCount(spread);
    EXPECT_EQ(spread.fieldText(QStringLiteral("location")), QStringLiteral("多个位置"));
    EXPECT_EQ(spread.fieldText(QStringLiteral("type")), FileTypes::typeName(QStringLiteral("a.txt"), false));
    EXPECT_EQ(spread.fieldText(QStringLiteral("size")), QStringLiteral("9 字节"));
}

TEST(PropertiesDialog, closingWhileCountingLeavesNoWorkerBehind)
{
    TempTree tree;
    // Spreads 200 files over 20 folders, so number 37 is "d17/f37", to give the count some work.
    for (int i = 0; i < 200; ++i)
        tree.file(QStringLiteral("d%1/f").arg(i % 20) + QString::number(i), QByteArray(1, 'x'));
    // Other work may already be running, so the test waits for a return to this number and not to
    // zero.
    const int before = Workers::running();
    QPointer<PropertiesDialog> dialog = PropertiesDialog::showFor({ tree.root() });
    EXPECT_TRUE(dialog->fieldText(QStringLiteral("size")).contains(QStringLiteral("正在计算")));
    dialog->close(); // deletes itself
    // The QPointer turns null when the dialog is destroyed. Both conditions are needed: the dialog
    // has to be gone and its worker finished.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull() && Workers::running() == before; }, 5000));
    // Delivers what is still queued, so a late event is handled within this test.
    QCoreApplication::sendPostedEvents();
}

// A name that is not UTF-8 was stat'ed as another name: 0 字节, 未知 times, owner 4294967294 and
// permissions 0000, and the name itself shown with stand-in characters or a bidi override at work.
TEST(PropertiesDialog, namesThatAreNotUtf8ShowTheirOwnFileAsTheListShowsIt)
{
    TempTree tree;
    // New files belong to the effective user, so that account's name is the owner to expect.
    const QString user = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    // Three kinds of name: GBK text, a stray byte beside a valid UTF-8 emoji, and valid UTF-8
    // holding the direction override U+202E.
    const QByteArray names[] = { "\xd6\xd0.txt", "bad\xff\xf0\x9f\x93\x82.txt", "bidi\xe2\x80\xaegnp.exe" };
    for (const QByteArray &bytes : names) {
        // Percent encoding keeps the trace printable whatever bytes the name has.
        SCOPED_TRACE(bytes.toPercentEncoding().toStdString());
        const QString file = makeNamed(tree.root(), bytes, QByteArray(1500, 'x'), 0640);
        PropertiesDialog dialog({ file });
        waitForCount(dialog);
        const QString shown = NameDisplay::shown(FileName::decode(bytes));
        EXPECT_EQ(dialog.fieldText(QStringLiteral("name")), shown);
        EXPECT_EQ(dialog.windowTitle(), shown + QStringLiteral(" 属性"));
        // 1500 / 1024 is 1.4648, shown as 1.46.
        EXPECT_EQ(dialog.fieldText(QStringLiteral("size")), QStringLiteral("1.46 KB（1,500 字节）"));
        EXPECT_EQ(dialog.fieldText(QStringLiteral("permissions")), QStringLiteral("rw-r-----（0640）"));
        EXPECT_EQ(dialog.fieldText(QStringLiteral("owner")), user);
        EXPECT_NE(dialog.fieldText(QStringLiteral("modified")), QStringLiteral("未知"));
        EXPECT_NE(dialog.fieldText(QStringLiteral("accessed")), QStringLiteral("未知"));
        EXPECT_EQ(dialog.fieldText(QStringLiteral("location")), tree.root());
    }
    // A GBK folder: counted, its own GBK name in the location of what it holds.
    const QByteArray folder = FileName::encode(tree.root()) + "/\xc4\xe3\xba\xc3";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    // Three bytes of content under a name with a stray byte; the folder's count and size below
    // come from this one file.
    const QString inside = makeNamed(FileName::decode(folder), "a\xff", "abc", 0600);
    PropertiesDialog folderDialog({ FileName::decode(folder) });
    waitForCount(folderDialog);
    EXPECT_EQ(folderDialog.fieldText(QStringLiteral("name")), QStringLiteral("你好（GBK）"));
    EXPECT_EQ(folderDialog.fieldText(QStringLiteral("type")), QStringLiteral("文件夹"));
    EXPECT_EQ(folderDialog.fieldText(QStringLiteral("contents")), QStringLiteral("1 个文件，0 个文件夹"));
    EXPECT_EQ(folderDialog.fieldText(QStringLiteral("size")), QStringLiteral("3 字节"));
    PropertiesDialog insideDialog({ inside });
    waitForCount(insideDialog);
    EXPECT_EQ(insideDialog.fieldText(QStringLiteral("location")), tree.root() + QStringLiteral("/你好（GBK）"));
    EXPECT_EQ(insideDialog.fieldText(QStringLiteral("name")), QStringLiteral("a\\xFF"));
}

TEST(PropertiesDialog, aLinkNamesItsTargetAndAGoneItemIsSaidToBeGone)
{
    TempTree tree;
    tree.folder(QStringLiteral("real"));
    // The target ends in U+202E, so it is not the folder "real" made above. The dialog must still
    // call the item a link and show the override as an escape.
    const QString link = tree.symlink(QStringLiteral("to-real"), QStringLiteral("real\u202E"));
    PropertiesDialog linkDialog({ link });
    waitForCount(linkDialog);
    EXPECT_EQ(linkDialog.fieldText(QStringLiteral("type")), QStringLiteral("符号链接"));
    EXPECT_EQ(linkDialog.fieldText(QStringLiteral("target")), QStringLiteral("real\\u202E"));

    PropertiesDialog gone({ tree.path(QStringLiteral("nothing here")) });
    waitForCount(gone);
    EXPECT_EQ(gone.fieldText(QStringLiteral("type")), QStringLiteral("找不到此项目"));
    EXPECT_EQ(gone.fieldText(QStringLiteral("owner")), QStringLiteral("未知"));
    EXPECT_EQ(gone.fieldText(QStringLiteral("permissions")), QStringLiteral("未知"));
    // For a missing item the size is a sum over nothing, hence zero, while owner and permissions
    // have no value and read "未知".
    EXPECT_EQ(gone.fieldText(QStringLiteral("size")), QStringLiteral("0 字节"));
}

// Tab goes through the values, not only to 关闭, so the keyboard (and a screen reader) reads
// each with its caption.
TEST(PropertiesDialog, tabGoesThroughTheValues)
{
    TempTree tree;
    const QString file = tree.file(QStringLiteral("报告.txt"), QByteArray(10, 'x'));
    PropertiesDialog dialog({ file });
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // Key focus works only in the active window, so this has to come before the focus is set.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    waitForCount(dialog);
    // From 关闭, where the dialog opens.
    QWidget *close = dialog.findChild<QPushButton *>();
    ASSERT_TRUE(close);
    close->setFocus(Qt::TabFocusReason);
    QStringList visited;
    // Tab goes round in a circle and would never end by itself, so 20 steps bound the walk;
    // repeats in the list do no harm.
    for (int i = 0; i < 20 && QApplication::focusWidget(); ++i) {
        QWidget *focus = QApplication::focusWidget();
        // The value fields carry their field name as object name. Other widgets are noted by class
        // name, which makes the failure message useful.
        visited << (focus->objectName().isEmpty() ? QString::fromLatin1(focus->metaObject()->className())
                                                  : focus->objectName());
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    for (const char *field : { "name", "location", "size", "permissions" })
        EXPECT_TRUE(visited.contains(QString::fromLatin1(field))) << field << " " << visited.join(' ').toStdString();
}
