#include "tarnwick/FileListExportWindow.h"

#include "FakePrompts.h"
#include "TempTree.h"
#include "core/settings/AppPaths.h"
#include "core/folderinfo/ListFolderTree.h"
#include "core/system/LocaleCharset.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class FileListExportWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppPaths::setSettingsFolderOverride(settings.root());
        tree.file(QStringLiteral("a.txt"));
        tree.file(QStringLiteral(".hidden.txt"));
        tree.file(QStringLiteral("报告/b.txt"));
        tree.file(QStringLiteral("报告/c.md"));
        tree.file(QStringLiteral(".cache/d.txt"));
        form.setFolderChooser([this](QWidget *) { return chosenFolder; });
        form.setSaveFileChooser([this](QWidget *) { return chosenFile; });
    }
    void TearDown() override
    {
        AppPaths::setSettingsFolderOverride(QString());
        LocaleCharset::setOverride(QByteArray());
    }

    QStringList listNow()
    {
        QSignalSpy done(&form, &FileListExportWindow::listed);
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        EXPECT_TRUE(done.wait(5000));
        return form.Memo1->toPlainText().split(QLatin1Char('\n'));
    }

    TempTree settings;
    TempTree tree;
    FakePrompts prompts;
    FileListExportWindow form;
    QString chosenFolder;
    QString chosenFile;
};

} // namespace

TEST_F(FileListExportWindowTest, ControlsCarryTheirCaptionsAndStartingStates)
{
    EXPECT_EQ(form.windowTitle(), QStringLiteral("文件列表"));
    EXPECT_EQ(form.Panel1->width(), 193);
    EXPECT_EQ(form.GroupBox1->title(), QStringLiteral("过滤选项"));
    EXPECT_EQ(form.Label1->text(), QStringLiteral("显示指定类型文件："));
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("*.*"));
    EXPECT_EQ(form.Button1->text(), QStringLiteral("列表"));
    EXPECT_EQ(form.Button3->text(), QStringLiteral("保存列表"));
    const struct
    {
        QCheckBox *box;
        const char *caption;
        bool checked;
    } boxes[] = {
        { form.CheckBox2, "普通文件", true },
        { form.CheckBox3, "只读文件", false },
        { form.CheckBox4, "隐藏文件", false },
        { form.CheckBox5, "系统文件", false },
        { form.CheckBox7, "存档文件", false },
        { form.CheckBox1, "列出完整路径", false },
    };
    for (const auto &b : boxes) {
        EXPECT_EQ(b.box->text(), QString::fromUtf8(b.caption));
        EXPECT_EQ(b.box->isChecked(), b.checked) << b.caption;
    }
    EXPECT_EQ(form.attributeRequest(), 0x80u);
    form.CheckBox3->setChecked(true);
    form.CheckBox4->setChecked(true);
    form.CheckBox5->setChecked(true);
    form.CheckBox7->setChecked(true);
    EXPECT_EQ(form.attributeRequest(), 0x80u | 0x01u | 0x02u | 0x04u | 0x20u);
}

TEST_F(FileListExportWindowTest, ListsTheChosenFolderWithTheOptionsOfTheWindow)
{
    chosenFolder = tree.root();
    const QString r = tree.root() + QLatin1Char('/');
    const struct
    {
        const char *name;
        QString pattern;
        bool hidden;
        bool fullPaths;
        QStringList expected;
    } cases[] = {
        { "defaults", QStringLiteral("*.*"), false, false,
            { r, "    a.txt", "    报告", r + "报告/", "    b.txt", "    c.md" } },
        { "text files, hidden ones too", QStringLiteral("*.txt"), true, false,
            { r, "    .hidden.txt", "    a.txt", r + ".cache/", "    d.txt", r + "报告/", "    b.txt" } },
        { "full paths", QStringLiteral("*.md"), false, true, { r + "报告/", r + "报告/c.md" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        form.Edit1->setText(c.pattern);
        form.CheckBox4->setChecked(c.hidden);
        form.CheckBox1->setChecked(c.fullPaths);
        EXPECT_EQ(listNow(), c.expected);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("文件列表：  ") + tree.root());
        EXPECT_TRUE(form.Button1->isEnabled());
    }
}

TEST_F(FileListExportWindowTest, CancelledFolderChoiceChangesNothing)
{
    form.Memo1->setPlainText(QStringLiteral("earlier list"));
    chosenFolder.clear();
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    EXPECT_FALSE(form.isListing());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("文件列表"));
    EXPECT_EQ(form.Memo1->toPlainText(), QStringLiteral("earlier list"));
}

TEST_F(FileListExportWindowTest, SaveWritesTheMemoAsItStandsInTheLocalesCharacterSet)
{
    chosenFolder = tree.root();
    listNow();
    form.Memo1->appendPlainText(QStringLiteral("用户添加的一行"));
    const QString memo = form.Memo1->toPlainText();

    TempTree out;
    const struct
    {
        QByteArray charset;
        QByteArray expected;
    } cases[] = {
        { "UTF-8", (memo + "\n").toUtf8() }, { "GB18030", QByteArray() }, // filled below
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.charset.constData());
        LocaleCharset::setOverride(c.charset);
        chosenFile = out.path(QString::fromLatin1(c.charset) + QStringLiteral(".txt"));
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        const QByteArray written = readAll(chosenFile);
        if (c.charset == "UTF-8") {
            EXPECT_EQ(written, c.expected);
        } else {
            EXPECT_TRUE(written.contains(QByteArray::fromHex("d3c3bba7"))); // 用户
            EXPECT_FALSE(written.contains((QStringLiteral("用户")).toUtf8()));
            EXPECT_TRUE(written.endsWith("\xd0\xd0\n")); // 行, LF
        }
    }
    EXPECT_TRUE(prompts.texts.isEmpty());

    // An existing file is replaced without a question; an empty memo gives an empty file.
    form.Memo1->clear();
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    EXPECT_EQ(readAll(chosenFile), QByteArray());
    EXPECT_TRUE(prompts.texts.isEmpty());
}

TEST_F(FileListExportWindowTest, FailedSaveIsReportedAndTheListStays)
{
    form.Memo1->setPlainText(QStringLiteral("line"));
    chosenFile = tree.path(QStringLiteral("no/such/folder/fileslist.txt"));
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    ASSERT_EQ(prompts.texts.size(), 1);
    EXPECT_TRUE(prompts.texts[0].contains(chosenFile)) << prompts.texts[0].toStdString();
    EXPECT_EQ(form.Memo1->toPlainText(), QStringLiteral("line"));
    EXPECT_FALSE(QFile::exists(chosenFile));

    chosenFile.clear(); // cancelled: nothing is written or said
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    EXPECT_EQ(prompts.texts.size(), 1);
}

TEST(FileListExportWindowLifetime, ClosingTheProgramDuringAWalkEndsIt)
{
    TempTree tree;
    for (int i = 0; i < 200; ++i)
        tree.file(QStringLiteral("d%1/e%2/f.txt").arg(i % 20).arg(i));
    auto form = std::make_unique<FileListExportWindow>();
    form->setFolderChooser([&](QWidget *) { return tree.root(); });
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_TRUE(form->isListing());
    EXPECT_FALSE(form->Button1->isEnabled());
    form.reset(); // waits for the worker instead of leaving it to write into a dead window
}

TEST_F(FileListExportWindowTest, ListLongerThanOneSliceArrivesWholeAndStaysEditable)
{
    for (int i = 0; i < 6000; ++i)
        tree.file(QStringLiteral("many/f%1.txt").arg(i));
    chosenFolder = tree.root();
    QStringList expected;
    ListFolderTree(tree.root(), QStringLiteral("*.*"), expected, FileAttribute::Normal, ListLines::Names);
    ASSERT_GT(expected.size(), 6000);

    form.Memo1->setPlainText(QStringLiteral("earlier list"));
    EXPECT_EQ(listNow(), expected);
    EXPECT_FALSE(form.isListing());
    EXPECT_FALSE(form.Memo1->isReadOnly());
    EXPECT_TRUE(form.Button3->isEnabled());
}
