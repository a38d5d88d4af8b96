/*
 * Checks what the properties window shows for one item or several, and that closing it during the
 * count ends its worker. Sizes and contents are counted in the background, so a test builds the
 * dialog, lets waitForCount see the count finish and then reads the fields by key. The expected
 * texts follow from files written with known lengths.
 */
#include "widgets/PropertiesDialog.h"

#include "TempTree.h"
#include "core/namespace/FileTypes.h"
#include "core/system/Workers.h"

#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Asks first whether a count is running: once it is over the signal does not come again, and the
// wait would use up its 5 seconds and fail.
void waitForCount(PropertiesDialog &dialog)
{
    if (dialog.isCounting()) {
        QSignalSpy done(&dialog, &PropertiesDialog::countingFinished);
        ASSERT_TRUE(done.wait(5000));
    }
}

} // namespace

TEST(PropertiesDialog, showsTheFieldsOfOneItem)
{
    TempTree tree;
    QString file = tree.file(QStringLiteral("报告 1.txt"), QByteArray(2048, 'x'));
    // Set outright so that the umask plays no part: read and write for the owner, read for the
    // group and nothing for others make 0640.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    tree.file(QStringLiteral("docs/a"), QByteArray(10, 'a'));
    // Hidden and one level down, yet counted: 10 + 5 makes 15 bytes, in 2 files and 1 folder. The
    // docs folder itself is not in that count.
    tree.file(QStringLiteral("docs/sub/.b"), QByteArray(5, 'b'));

    struct Case
    {
        const char *name;
        QString path;
        std::vector<std::pair<const char *, QString>> fields;
    };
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
        for (const auto &[field, text] : c.fields)
            EXPECT_EQ(dialog.fieldText(QString::fromUtf8(field)).toStdString(), text.toStdString()) << field;
        // The time and the owner depend on the machine, so it is enough that they are filled in.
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

    // 1 + 2 + 4 makes 7 bytes, and the file inside f is counted with the other two. Here the
    // chosen folder f counts as a folder itself, unlike a folder shown alone.
    PropertiesDialog dialog({ a, b, folder });
    waitForCount(dialog);
    EXPECT_EQ(dialog.fieldText(QStringLiteral("name")), QStringLiteral("3 个项目"));
    EXPECT_EQ(dialog.fieldText(QStringLiteral("type")), QStringLiteral("多种类型"));
    EXPECT_EQ(dialog.fieldText(QStringLiteral("location")), tree.root());
    EXPECT_EQ(dialog.fieldText(QStringLiteral("size")), QStringLiteral("7 字节"));
    EXPECT_EQ(dialog.fieldText(QStringLiteral("contents")), QStringLiteral("3 个文件，1 个文件夹"));
    EXPECT_TRUE(dialog.fieldText(QStringLiteral("permissions")).isEmpty());

    // Two text files in different folders: the type is shared and shown as usual, while the
    // location is not.
    PropertiesDialog spread({ a, elsewhere });
    waitForCount(spread);
    EXPECT_EQ(spread.fieldText(QStringLiteral("location")), QStringLiteral("多个位置"));
    EXPECT_EQ(spread.fieldText(QStringLiteral("type")), FileTypes::typeName(QStringLiteral("a.txt"), false));
    EXPECT_EQ(spread.fieldText(QStringLiteral("size")), QStringLiteral("9 字节"));
}

TEST(PropertiesDialog, closingWhileCountingLeavesNoWorkerBehind)
{
    TempTree tree;
    // Spreads 200 files over 20 folders, so the count has a tree to walk when the window closes.
    for (int i = 0; i < 200; ++i)
        tree.file(QStringLiteral("d%1/f").arg(i % 20) + QString::number(i), QByteArray(1, 'x'));
    // Compared with a starting value and not with zero, as earlier tests may have workers still
    // running.
    const int before = Workers::running();
    QPointer<PropertiesDialog> dialog = PropertiesDialog::showFor({ tree.root() });
    EXPECT_TRUE(dialog->fieldText(QStringLiteral("size")).contains(QStringLiteral("正在计算")));
    dialog->close(); // deletes itself
    // Both must happen: the window is deleted and its worker has ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull() && Workers::running() == before; }, 5000));
    // Delivers what is still queued while the test is running, so an event that wrongly relied on
    // the deleted window would show up here.
    QCoreApplication::sendPostedEvents();
}
