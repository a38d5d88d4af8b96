/*
 * Drives the file list window through its own widgets and checks what ends up in the text box and
 * on disk. A click on the list button asks the scripted folder chooser, walks that folder and
 * fills the memo; a click on the save button asks the file chooser and writes the memo in the
 * locale's character set. The fixture waits for the window's listed and saveEnded signals, so a
 * test reads results only after the work has ended. Scripted answers, the chosen paths and the
 * character set must be in place before the click that uses them.
 */
#include "tarnwick/FileListExportWindow.h"

#include "FakePrompts.h"
#include "GeneratedNames.h"
#include "TempTree.h"
#include "core/folderinfo/ListFolderTree.h"
#include "core/namespace/FileName.h"
#include "core/namespace/NameDisplay.h"
#include "core/settings/AppPaths.h"
#include "core/system/FileContent.h"
#include "core/system/LocaleCharset.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Finds a child by type and object name at whatever depth. A missing control fails the test with
// its name, but null is still returned and the test runs on.
template <typename T> T *control(const QWidget &window, const char *name)
{
    T *found = window.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The marker text keeps a file that cannot be opened apart from an empty one, which reads as an
// empty array; the empty-memo check depends on that difference.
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
        // The settings folder is a temporary one, so the tests do not depend on the user's own
        // settings.
        AppPaths::setSettingsFolderOverride(settings.root());
        tree.file(QStringLiteral("a.txt"));
        tree.file(QStringLiteral(".hidden.txt"));
        tree.file(QStringLiteral("报告/b.txt"));
        tree.file(QStringLiteral("报告/c.md"));
        tree.file(QStringLiteral(".cache/d.txt"));
        // Both choosers read the fixture's fields when they are called, so a test can change
        // chosenFolder or chosenFile between clicks without setting them up again.
        form.setFolderChooser([this](QWidget *) { return chosenFolder; });
        form.setSaveFileChooser([this](QWidget *) { return chosenFile; });
    }
    void TearDown() override
    {
        // Both overrides are set through static calls and would outlast this fixture object, so
        // they are taken back here, also after an ASSERT has ended the test early.
        AppPaths::setSettingsFolderOverride(QString());
        LocaleCharset::setOverride(QByteArray());
    }

    // Returns the memo's lines after one complete walk. The spy exists before the click so that
    // the signal cannot be missed, and wait() counts only signals that come after it starts:
    // listed has to arrive through the event loop, not within the click.
    QStringList listNow()
    {
        QSignalSpy done(&form, &FileListExportWindow::listed);
        QTest::mouseClick(listButton, Qt::LeftButton);
        EXPECT_TRUE(done.wait(5000));
        return memo->toPlainText().split(QLatin1Char('\n'));
    }
    // Saves to chosenFile, answering the question about a file already there with replace.
    void saveNow(bool replace = true)
    {
        // The answer is queued only if the file is there, because a new name raises no question
        // and the unused answer would be left for a later one. The check goes by the encoded
        // bytes, so names that are not UTF-8 are found too.
        if (replace && ::access(FileName::encode(chosenFile).constData(), F_OK) == 0)
            prompts.chooseNext(0);
        QSignalSpy done(&form, &FileListExportWindow::saveEnded);
        QTest::mouseClick(saveButton, Qt::LeftButton);
        // A save may end within the click, for instance when the choice was cancelled. The spy is
        // looked at first because wait() would then sit out its five seconds for a second signal.
        EXPECT_TRUE(!done.isEmpty() || done.wait(5000));
    }

    TempTree settings;
    TempTree tree;
    FakePrompts prompts;
    // The window comes before the control pointers below, since members are initialised in the
    // order of declaration and the pointers are looked up in it.
    FileListExportWindow form;
    QPushButton *listButton = control<QPushButton>(form, "Button1");
    QPushButton *saveButton = control<QPushButton>(form, "Button3");
    QPlainTextEdit *memo = control<QPlainTextEdit>(form, "Memo1");
    QLineEdit *pattern = control<QLineEdit>(form, "Edit1");
    QString chosenFolder;
    QString chosenFile;
};

} // namespace

TEST_F(FileListExportWindowTest, ControlsCarryTheirCaptionsAndStartingStates)
{
    EXPECT_EQ(form.objectName(), "Form3");
    EXPECT_EQ(form.windowTitle(), QStringLiteral("文件列表"));
    EXPECT_EQ(control<QWidget>(form, "Panel1")->width(), 193);
    EXPECT_EQ(control<QGroupBox>(form, "GroupBox1")->title(), QStringLiteral("过滤选项"));
    QLabel *label = control<QLabel>(form, "Label1");
    EXPECT_EQ(label->text(), QStringLiteral("显示指定类型文件："));
    EXPECT_EQ(label->buddy(), pattern);
    EXPECT_EQ(pattern->text(), QStringLiteral("*.*"));
    EXPECT_EQ(listButton->text(), QStringLiteral("列表"));
    EXPECT_EQ(saveButton->text(), QStringLiteral("保存列表"));
    // Only the box for plain files starts ticked, which is why the defaults case of the listing
    // test shows neither .hidden.txt nor .cache.
    const struct
    {
        const char *name;
        const char *caption;
        bool checked;
    } boxes[] = {
        { "CheckBox2", "普通文件", true },
        { "CheckBox3", "只读文件", false },
        { "CheckBox4", "隐藏文件", false },
        { "CheckBox5", "系统文件", false },
        { "CheckBox7", "存档文件", false },
        { "CheckBox1", "列出完整路径", false },
    };
    for (const auto &b : boxes) {
        QCheckBox *box = control<QCheckBox>(form, b.name);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QString::fromUtf8(b.caption));
        EXPECT_EQ(box->isChecked(), b.checked) << b.caption;
    }
}

TEST_F(FileListExportWindowTest, ListsTheChosenFolderWithTheOptionsOfTheWindow)
{
    chosenFolder = tree.root();
    const QString r = tree.root() + QLatin1Char('/');
    // A folder gets a heading only if something in it matches: with *.md the root has no heading.
    // Folder names go through the pattern as well, so *.txt drops the entry 报告 yet still lists
    // b.txt inside it, while *.* takes names without a dot. Full paths stand without the
    // four-space indent.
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
        pattern->setText(c.pattern);
        // Through the box as a user ticks it.
        QCheckBox *hidden = control<QCheckBox>(form, "CheckBox4");
        // A click toggles, so it is made only when the state differs from the one wanted; the box
        // carries over from case to case.
        if (hidden->isChecked() != c.hidden)
            hidden->click();
        control<QCheckBox>(form, "CheckBox1")->setChecked(c.fullPaths);
        EXPECT_EQ(listNow(), c.expected);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("文件列表：  ") + tree.root());
        EXPECT_TRUE(listButton->isEnabled());
    }
}

TEST_F(FileListExportWindowTest, CancelledFolderChoiceChangesNothing)
{
    memo->setPlainText(QStringLiteral("earlier list"));
    chosenFolder.clear();
    // Clicked directly and not through listNow(), which would fail waiting for a walk that never
    // starts. A walk that did start would have disabled the button by the time the click returns.
    QTest::mouseClick(listButton, Qt::LeftButton);
    EXPECT_TRUE(listButton->isEnabled()) << "no walk started";
    EXPECT_EQ(form.windowTitle(), QStringLiteral("文件列表"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("earlier list"));
}

TEST_F(FileListExportWindowTest, SaveWritesTheMemoAsItStandsInTheLocalesCharacterSet)
{
    chosenFolder = tree.root();
    listNow();
    // No walk produces this line, so finding it in the file shows that the memo's present text is
    // saved and not the stored result of the listing.
    memo->appendPlainText(QStringLiteral("用户添加的一行"));
    const QString shown = memo->toPlainText();

    TempTree out;
    const struct
    {
        QByteArray charset;
        QByteArray expected;
    } cases[] = {
        { "UTF-8", (shown + "\n").toUtf8() }, { "GB18030", QByteArray() }, // filled below
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.charset.constData());
        LocaleCharset::setOverride(c.charset);
        // Each character set has a file of its own, so neither save meets an existing file.
        chosenFile = out.path(QString::fromLatin1(c.charset) + QStringLiteral(".txt"));
        saveNow();
        const QByteArray written = readAll(chosenFile);
        if (c.charset == "UTF-8") {
            EXPECT_EQ(written, c.expected);
        } else {
            // In GB18030 these two characters take two bytes each, d3c3 and bba7, against three
            // each in UTF-8.
            EXPECT_TRUE(written.contains(QByteArray::fromHex("d3c3bba7"))); // 用户
            EXPECT_FALSE(written.contains((QStringLiteral("用户")).toUtf8()));
            EXPECT_TRUE(written.endsWith("\xd0\xd0\n")); // 行, LF
        }
    }
    // Checked before the next save, which goes to GB18030.txt again and therefore does raise the
    // question.
    EXPECT_TRUE(prompts.texts.isEmpty());

    // An empty memo gives an empty file.
    memo->clear();
    // The final newline belongs to the last line: with no text there is no line, and not even a
    // lone newline is written.
    saveNow();
    EXPECT_EQ(readAll(chosenFile), QByteArray());
}

// A file of the name chosen was replaced without a word, its content lost: it is replaced only
// when the user says so, and a new name is written without a question.
TEST_F(FileListExportWindowTest, AFileAlreadyThereIsReplacedOnlyWhenTheUserSaysSo)
{
    LocaleCharset::setOverride("UTF-8");
    memo->setPlainText(QStringLiteral("list"));
    TempTree out;
    // The byte FF cannot occur in UTF-8, so the question has to show the name in its escaped form
    // while the file is still reached by its real bytes.
    const QByteArray file = FileName::encode(out.root()) + "/notes\xff.txt";
    chosenFile = FileName::decode(file);
    const QString shown = NameDisplay::shown(chosenFile);
    const int fd = ::open(file.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_EQ(::write(fd, "PRECIOUS DATA\n", 14), 14);
    ::close(fd);
    // The choices are positions among the buttons 替换 and 取消. The replacing case comes last because
    // the two before it need the first content still in place.
    const struct
    {
        const char *what;
        int choice; // of the scripted answer: -1 is the box closed
        QByteArray expected;
    } cases[] = {
        { "cancelled", 1, "PRECIOUS DATA\n" },
        { "closed", -1, "PRECIOUS DATA\n" },
        { "replaced", 0, "list\n" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        prompts.clear();
        if (c.choice >= 0)
            prompts.chooseNext(c.choice);
        // With false the helper queues no answer of its own, leaving the one scripted above, or
        // none for the closed box.
        saveNow(false);
        ASSERT_EQ(prompts.texts.size(), 1);
        EXPECT_EQ(prompts.texts[0], QStringLiteral("“%1”已存在。要替换它吗？").arg(shown));
        EXPECT_EQ(prompts.choicesAsked.at(0), (QStringList { QStringLiteral("替换"), QStringLiteral("取消") }));
        // Read by the name's bytes and not through readAll(), whose QFile takes a QString.
        EXPECT_EQ(FileContent::readWhole(file), c.expected);
        EXPECT_TRUE(saveButton->isEnabled());
    }

    prompts.clear();
    chosenFile = out.path(QStringLiteral("new.txt"));
    saveNow(false);
    EXPECT_TRUE(prompts.texts.isEmpty());
    EXPECT_EQ(readAll(chosenFile), "list\n");
}

// Names that are not UTF-8 showed and were saved as U+FFFD, and a direction override worked in
// the list ("bidi\u202Egnp.exe" read "bidiexe.png"): the list shows names as the file list does,
// and saves what it shows.
TEST_F(FileListExportWindowTest, NamesShowAsTheFileListShowsThemAndAreSavedSo)
{
    TempTree odd;
    // The first two names are both 中.txt, in GBK and in UTF-8, so the GBK one must be marked to
    // stay distinct. The third has a valid emoji between two stray bytes, and only the strays are
    // escaped. An unescaped newline in the last would split one entry into two lines.
    const QByteArray names[] = { "\xd6\xd0.txt", "\xe4\xb8\xad.txt", "bad\xff\xf0\x9f\x93\x82\xa0.txt",
        "bidi\xe2\x80\xaegnp.exe", "new\nline.txt" };
    for (const QByteArray &name : names)
        ::close(::open((FileName::encode(odd.root()) + '/' + name).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    const QByteArray sub = FileName::encode(odd.root()) + "/\xc4\xe3\xff";
    ASSERT_EQ(::mkdir(sub.constData(), 0755), 0);
    ::close(::open((sub + "/in\xfe").constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    chosenFolder = odd.root();
    const QString r = odd.root() + QLatin1Char('/');
    // C4 E3 alone would be a GBK character, but the FF after it spoils the name, so all three
    // bytes are escaped.
    const QString subShown = NameDisplay::shown(FileName::decode(sub));
    EXPECT_EQ(subShown, r + QStringLiteral("\\xC4\\xE3\\xFF"));
    const QStringList lines = listNow();
    // The subfolder appears twice: as an indented entry of the root, cut to its last part by
    // mid(r.size()), and as the heading of its own contents.
    const QStringList expected { r, "    bad\\xFF📂\\xA0.txt", "    bidi\\u202Egnp.exe", "    new\\nline.txt",
        "    中.txt", "    " + subShown.mid(r.size()), "    中.txt（GBK）", subShown + "/", "    in\\xFE" };
    EXPECT_EQ(lines, expected) << memo->toPlainText().toStdString();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("文件列表：  ") + NameDisplay::shown(odd.root()));

    LocaleCharset::setOverride("UTF-8");
    TempTree out;
    chosenFile = out.path(QStringLiteral("list.txt"));
    saveNow();
    EXPECT_EQ(readAll(chosenFile), (expected.join('\n') + '\n').toUtf8());
}

// Every line of a saved list reads back (NameDisplay::fromShown, in the locale's character set) to
// the name it was listed from, over generated names, in either layout. The text box's plain text
// wrote U+00A0 as a space: the name of another file.
TEST_F(FileListExportWindowTest, EverySavedLineReadsBackToItsName)
{
    TempTree odd;
    // A fixed seed gives the same names on each run, so a failure can be repeated.
    QRandomGenerator random(83);
    std::set<QByteArray> names;
    const QByteArray root = FileName::encode(odd.root());
    // D6 D0 is shown as 中（GBK）. The second and third names spell that very text in UTF-8, followed
    // by a space or U+00A0, so reading back must not take them for the GBK name or lose the
    // trailing character.
    for (const QByteArray &extra : { QByteArray("end\xc2\xa0"), QByteArray("\xe4\xb8\xad\xef\xbc\x88GBK\xef\xbc\x89 "),
             QByteArray("\xe4\xb8\xad\xef\xbc\x88GBK\xef\xbc\x89\xc2\xa0"), QByteArray("\xd6\xd0") })
        names.insert(extra);
    // The set drops duplicates, so the loop runs until 300 different names are there, the four
    // above included. Names with a leading dot are left out because the box for hidden files is
    // not ticked and they would be missing from the list.
    while (names.size() < 300) {
        const QByteArray name = GeneratedNames::random(random, 6);
        if (name != "." && name != ".." && !name.startsWith('.') && name.size() <= 200)
            names.insert(name);
    }
    for (const QByteArray &name : names)
        ASSERT_EQ(::close(::open((root + '/' + name).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644)), 0)
            << name.toHex().toStdString();
    chosenFolder = odd.root();
    TempTree out;
    chosenFile = out.path(QStringLiteral("list.txt"));
    // Four rounds go to the same file: the first creates it and the others replace it, with
    // saveNow() giving the answer.
    for (const QByteArray &charset : { QByteArray("UTF-8"), QByteArray("GB18030") }) {
        for (const bool full : { false, true }) {
            SCOPED_TRACE(charset.toStdString() + (full ? " full paths" : " names"));
            LocaleCharset::setOverride(charset);
            control<QCheckBox>(form, "CheckBox1")->setChecked(full);
            listNow();
            saveNow();
            QStringList lines = LocaleCharset::decode(readAll(chosenFile)).split(QLatin1Char('\n'));
            // Splitting text that ends in a newline leaves one empty piece at the end. It is taken
            // off here, and the heading next, so that only the file lines remain.
            ASSERT_EQ(lines.takeLast(), QString()) << "each line ends";
            ASSERT_EQ(NameDisplay::fromShown(lines.takeFirst()), odd.root() + "/") << "the heading";
            std::set<QByteArray> read;
            for (const QString &line : lines) {
                // In the names layout mid(4) removes the indent before the name is read back;
                // removing it by trimming would also eat spaces that belong to a name.
                const QString name = full ? NameDisplay::fromShown(line) : NameDisplay::fromShown(line.mid(4));
                // A full path is cut after the root and its slash, hence the + 1. Both layouts
                // then give bare names to compare, and two names that read back alike would leave
                // the set too small.
                read.insert(full ? FileName::encode(name).mid(root.size() + 1) : FileName::encode(name));
            }
            EXPECT_EQ(read, names);
        }
    }
    // What the user typed is saved as typed.
    LocaleCharset::setOverride("UTF-8");
    // The literal is in two parts because b is a hexadecimal digit and would otherwise be read as
    // part of the escape \xa0.
    memo->setPlainText(QString::fromUtf8("a\xc2\xa0"
                                         "b\nc"));
    saveNow();
    EXPECT_EQ(readAll(chosenFile),
        "a\xc2\xa0"
        "b\nc\n");
}

// The list is saved to the very file chosen, in a folder whose name is not UTF-8 too (Qt's own
// file wrote to the name with U+FFFD); a replaced file keeps its mode, a new one takes the mask's.
TEST_F(FileListExportWindowTest, TheListIsSavedToTheFileOfThoseVeryBytes)
{
    LocaleCharset::setOverride("UTF-8");
    memo->setPlainText(QStringLiteral("line"));
    TempTree out;
    const QByteArray folder = FileName::encode(out.root()) + "/\xc4\xbf\xff";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const QByteArray file = folder + "/list\xa0.txt";
    chosenFile = FileName::decode(file);
    saveNow();
    EXPECT_TRUE(prompts.texts.isEmpty()) << prompts.texts.value(0).toStdString();
    struct stat st;
    ASSERT_EQ(::stat(file.constData(), &st), 0);
    // Four letters and the final newline.
    EXPECT_EQ(st.st_size, 5);
    // The mask can only be read by setting another, so the second call puts the old one back. With
    // a mask of 022 a new file gets 0666 & ~022 = 0644.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    // With the usual mask of 022 a newly made file would have 0644, so finding 0640 after the save
    // shows that the mode was carried over.
    ASSERT_EQ(::chmod(file.constData(), 0640), 0);
    memo->setPlainText(QStringLiteral("longer line"));
    saveNow();
    ASSERT_EQ(::stat(file.constData(), &st), 0);
    EXPECT_EQ(st.st_size, 12);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0640));
    EXPECT_FALSE(QFile::exists(out.root() + "/\uFFFD\uFFFD\uFFFD/list\uFFFD.txt"));
}

TEST_F(FileListExportWindowTest, FailedSaveIsReportedAndTheListStays)
{
    memo->setPlainText(QStringLiteral("line"));
    // The folders in this path do not exist, so the file cannot be created. saveNow() still
    // expects saveEnded: a failed save has to end like a good one.
    chosenFile = tree.path(QStringLiteral("no/such/folder/fileslist.txt"));
    saveNow();
    ASSERT_EQ(prompts.texts.size(), 1);
    EXPECT_TRUE(prompts.texts[0].contains(chosenFile)) << prompts.texts[0].toStdString();
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("line"));
    EXPECT_FALSE(QFile::exists(chosenFile));

    chosenFile.clear(); // cancelled: nothing is written or said
    saveNow();
    // The one text is still the failure reported above. A cancelled choice adds none, but must
    // emit saveEnded too.
    EXPECT_EQ(prompts.texts.size(), 1);
}

// Works without the fixture because the window has to be destroyed in the middle of the test.
TEST(FileListExportWindowLifetime, ClosingTheProgramDuringAWalkEndsIt)
{
    TempTree tree;
    // Makes 200 files, each in a folder of its own, ten such folders in each of the 20 outer ones,
    // to give the walk some work.
    for (int i = 0; i < 200; ++i)
        tree.file(QStringLiteral("d%1/e%2/f.txt").arg(i % 20).arg(i));
    auto form = std::make_unique<FileListExportWindow>();
    form->setFolderChooser([&](QWidget *) { return tree.root(); });
    auto *listButton = control<QPushButton>(*form, "Button1");
    QTest::mouseClick(listButton, Qt::LeftButton);
    // The event loop has not turned since the click, so the end of the walk cannot have enabled
    // the buttons again.
    EXPECT_FALSE(listButton->isEnabled()) << "listing";
    EXPECT_FALSE(control<QPushButton>(*form, "Button3")->isEnabled());
    form.reset(); // waits for the worker instead of leaving it to write into a dead window
}

TEST_F(FileListExportWindowTest, ListLongerThanOneSliceArrivesWholeAndStaysEditable)
{
    for (int i = 0; i < 6000; ++i)
        tree.file(QStringLiteral("many/f%1.txt").arg(i));
    chosenFolder = tree.root();
    QStringList expected;
    // Calls the walk directly with what the window starts with: pattern *.*, plain files, names
    // without paths. The list in the window must match it line for line.
    ListFolderTree(tree.root(), QStringLiteral("*.*"), expected, FileAttribute::Normal, ListLines::Names);
    // Guards the comparison below, which would prove little if the direct walk had come back
    // short.
    ASSERT_GT(expected.size(), 6000);

    // The old text must be gone afterwards: a listing replaces the memo's content and does not add
    // to it.
    memo->setPlainText(QStringLiteral("earlier list"));
    EXPECT_EQ(listNow(), expected);
    EXPECT_TRUE(listButton->isEnabled()) << "listing has ended";
    EXPECT_FALSE(memo->isReadOnly());
    EXPECT_TRUE(saveButton->isEnabled());
}

// The listing stays editable, but Tab leaves it for the next control instead of typing a tab
// into what 保存列表 saves.
TEST_F(FileListExportWindowTest, TabLeavesTheListAndTypesNothingIntoIt)
{
    tree.file(QStringLiteral("a.txt"));
    chosenFolder = tree.root();
    form.show();
    // Keyboard focus needs a window that is really on screen, so the test waits for that and then
    // for the memo to have the focus before it sends Tab.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QStringList listed = listNow();
    memo->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo->hasFocus(); }));
    QTest::keyClick(memo, Qt::Key_Tab);
    EXPECT_FALSE(memo->hasFocus());
    EXPECT_EQ(memo->toPlainText().split(QLatin1Char('\n')), listed);
    EXPECT_FALSE(memo->isReadOnly());
}
