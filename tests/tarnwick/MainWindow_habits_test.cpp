// The main window as a user of other file managers reaches for it: undo and redo, the keys of
// the list, the path typed into the bar, hidden items, the mouse's side buttons, new items in
// rename mode, a view style per tab, and the whole session back after a restart.
#include "MainWindowFixture.h"
#include "tarnwick/MainWindow.h"

#include "FakeClipboardStore.h"
#include "FakePrompts.h"
#include "GeneratedNames.h"
#include "ListLoad.h"
#include "OpenWindows.h"
#include "RecordingLauncher.h"
#include "ScratchVolume.h"
#include "TempTree.h"
#include "TrashFixtures.h"
#include "core/fileops/ClipboardFiles.h"
#include "core/fileops/FileOperationThread.h"
#include "core/fileops/OperationQueue.h"
#include "core/fileops/UndoStack.h"
#include "core/index/IndexRebuildThread.h"
#include "core/namespace/ClassIds.h"
#include "core/namespace/FileName.h"
#include "core/namespace/TShellFolder.h"
#include "core/settings/AppPaths.h"
#include "core/settings/IniFile.h"
#include "core/system/DirectoryReader.h"
#include "widgets/DialogFileOperationPrompts.h"
#include "widgets/FileConflictDialog.h"
#include "widgets/FileOperationDialog.h"
#include "widgets/PathBar.h"
#include "widgets/TShellListView.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The main window on a machine of its own, with its home folder in the test's tree, and its own
// Trash, clipboard and questions.
struct Habits : ::testing::Test, MainWindowFixture
{
    // Redirects the surroundings before open() builds the window. HOME is the test's tree, so "~"
    // in the path bar means tree.root(); the Trash lands under settings' data folder, where the
    // tests read data/Trash/files; conf.ini is kept in settings, which outlives a closeWindow()
    // and open() pair.
    void SetUp() override
    {
        // Kept as raw bytes, so TearDown() can put back a home path of any encoding.
        savedHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(tree.root()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(settings.folder("data")));
        AppPaths::setSettingsFolderOverride(settings.root());
        // The queue test looks for a FileConflictDialog and a progress window on screen, so the
        // dialog prompts have to be in place before an operation starts.
        DialogFileOperationPrompts::install(nullptr);
        // The undo stack is one instance for the whole process. A step left by an earlier test
        // would give "撤销" a name and enable it, where a fresh window is expected to have nothing
        // to undo.
        UndoStack::instance().clear();
        open();
    }
    // The window goes first, while HOME still points into the tree, and the prompt factory is
    // taken out once no window is there to use it.
    void TearDown() override
    {
        closeWindow();
        FileOperationPrompts::setFactory(nullptr);
        qputenv("HOME", savedHome);
    }
    // Used by SetUp() and by the tests that restart the program in the middle. A failed ASSERT in
    // here ends this function, not the test that called it.
    void open()
    {
        form = std::make_unique<MainWindow>();
        form->show();
        (void)QTest::qWaitForWindowExposed(form.get());
        // The list belongs to the window, so the pointer has to be fetched anew for each one; the
        // old value dangles after closeWindow().
        list = control<TShellListView>(*form, "ShellListView1");
        ASSERT_TRUE(waitLoaded(*list));
    }
    // Stands for quitting the program: close() lets the window handle its close event, then
    // reset() destroys it. A test may call it early, and TearDown() then finds no form and does
    // nothing here. Until open() runs again, form is null and list must not be touched.
    void closeWindow()
    {
        if (!form)
            return;
        form->close();
        form.reset();
    }

    // Returns once the folder is shown and its rows are loaded, so row look-ups may follow
    // directly.
    void visit(const QString &path) { ASSERT_TRUE(shownAndLoaded(*list, path)); }
    // Negative when the list has no row of that name, which is what hasRow() tests.
    int rowOf(const QString &name) const { return rowNamed(*list, name); }
    bool hasRow(const QString &name) const { return rowOf(name) >= 0; }
    // Leaves exactly this row selected, with the focus in the list. The row must be loaded
    // already, as nothing here waits for it.
    void select(const QString &name)
    {
        // selectRow() with true adds to what is selected, as the two-file delete test relies on,
        // so the old selection has to be dropped first.
        list->clearSelection();
        list->selectRow(rowOf(name), true);
        list->currentView()->setFocus();
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : list->currentView();
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }
    // With no window manager a progress window that closes leaves no window active: the
    // window is made active again, as the desktop would, so its shortcuts take the keys.
    void listKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        if (QApplication::activeWindow() != form.get()) {
            form->activateWindow();
            // On a timeout this returns from listKey() before the key is sent; the test itself
            // goes on and fails at its next check.
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == form.get(); }, 5000));
        }
        // Takes the focus from the path field or an editor that has it. Keys meant for an editor
        // therefore have to be sent to the focus widget instead.
        list->currentView()->setFocus();
        QTest::keyClick(list->currentView(), Qt::Key(key), modifiers);
    }
    // Reads the disk, not the list, so it shows the result of an operation even before the rows
    // are refreshed. Hidden names count too. A folder that does not exist gives an empty list, so
    // a Trash that was never made compares equal to an empty one.
    static QStringList namesIn(const QString &folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // The bare word "撤销" means there is nothing to undo; otherwise the kind and number of items
    // follow, as in "撤销 复制 2 项".
    QString undoCaption() const { return control<QAction>(*form, "actUndo")->text(); }
    QString redoCaption() const { return control<QAction>(*form, "actRedo")->text(); }
    // Undo and redo go on after the key press returns. Waits pair this with a look at the disk,
    // because files can change before the step has ended and the captions have settled.
    bool idle() const { return !UndoStack::instance().busy(); }
    // Ctrl+Z and friends reach the window through its shortcuts, as typed in the list.
    void undoKey() { listKey(Qt::Key_Z, Qt::ControlModifier); }
    // Works on an open path field, by key presses. It returns right after Return is sent; the
    // folder look-up answers later, so callers wait for the bar to close or for its message.
    void typeIntoPath(const QString &text)
    {
        QLineEdit *field = control<QLineEdit>(*form, "PathEdit");
        // The first character typed replaces the whole old text. With an empty text nothing would
        // be typed, and Return would submit what was there before.
        field->selectAll();
        // QTest types Latin-1 only; other characters come as an input method would send them.
        for (const QChar c : text) {
            // The loop goes by UTF-16 units, so a character beyond U+FFFF would arrive as two
            // events with half a character each; the texts used here have none.
            if (c.unicode() < 0x80) {
                QTest::keyClick(field, c.toLatin1());
            } else {
                // The line edit inserts the event's text, so the key code does not matter.
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QApplication::sendEvent(field, &press);
            }
        }
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Under a display (TARNWICK_SCREENSHOTS=folder) the screen is taken as it is now.
    static void screenshot(const QString &name)
    {
        const QString folder = qEnvironmentVariable("TARNWICK_SCREENSHOTS");
        // Without the variable, or on a platform such as offscreen that has no X screen to take, a
        // test runs the same and takes no picture.
        if (folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        // What was just shown is painted, and the server has drawn it, before the screen is taken.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            // repaint() paints at once, where update() would only queue the painting for a later
            // turn of the event loop.
            if (window->isVisible())
                window->repaint();
        }
        QGuiApplication::sync();
        // Blocks until the tool has ended, so the screen cannot change under it. The result is not
        // looked at: a missing tool costs the picture, not the test.
        QProcess::execute("import", { "-window", "root", folder + "/" + name + ".png" });
    }

    QByteArray savedHome;
    // Apart from tree, so conf.ini and the Trash do not turn up among the home folder's items that
    // a test lists or completes.
    TempTree settings;
    TempTree tree;
    // The form is held by the base class, whose members are destroyed after the ones here.
    // closeWindow() in TearDown() has to drop the window while these fakes still exist.
    FakePrompts prompts;
    RecordingLauncher launcher;
    FakeClipboardStore clipboard;
    TShellListView *list = nullptr;
};

// Undoing a copy moves the copied files to the Trash, and redoing puts them back in the target
// folder. The round is made twice, because redo has two keys: Ctrl+Shift+Z and Ctrl+Y.
TEST_F(Habits, CopyUndoneAndRedoneByKeysAndTheMenu)
{
    tree.file("from/report.txt", "report");
    tree.file("from/notes.txt", "notes");
    const QString to = tree.folder("to");
    visit(tree.path("from"));
    EXPECT_EQ(undoCaption(), "撤销");
    EXPECT_FALSE(control<QAction>(*form, "actUndo")->isEnabled());
    list->selectAll();
    listKey(Qt::Key_C, Qt::ControlModifier);
    visit(to);
    listKey(Qt::Key_V, Qt::ControlModifier);
    // The caption gets its name when the finished copy is recorded as a step, so once it reads so
    // both files are in place and can be checked without another wait.
    QTRY_COMPARE_WITH_TIMEOUT(undoCaption(), QString("撤销 复制 2 项"), 10000);
    EXPECT_TRUE(control<QAction>(*form, "actUndo")->isEnabled());
    EXPECT_EQ(namesIn(to), (QStringList { "notes.txt", "report.txt" }));

    // The background menu shows the step by name; the key takes it back.
    control<QMenu>(*form, "PopupMenu1")->popup(form->mapToGlobal(QPoint(100, 100)));
    screenshot("undo-menu");
    control<QMenu>(*form, "PopupMenu1")->hide();
    undoKey();
    QTRY_VERIFY_WITH_TIMEOUT(idle() && namesIn(to).isEmpty(), 10000);
    // The copies are not erased: they can still be got back from the Trash.
    EXPECT_EQ(namesIn(settings.path("data/Trash/files")), (QStringList { "notes.txt", "report.txt" }));
    EXPECT_EQ(undoCaption(), "撤销");
    EXPECT_EQ(redoCaption(), "重做 复制 2 项");
    EXPECT_EQ(prompts.texts, QStringList()) << "nothing changed since: no question";

    listKey(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY_WITH_TIMEOUT(idle() && namesIn(to).size() == 2, 10000);
    EXPECT_EQ(undoCaption(), "撤销 复制 2 项");
    undoKey();
    QTRY_VERIFY_WITH_TIMEOUT(idle() && namesIn(to).isEmpty(), 10000);
    listKey(Qt::Key_Y, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(idle() && namesIn(to).size() == 2, 10000);
    // The names alone would also match empty files, so the content is read after the second redo.
    QFile report(tree.path("to/report.txt"));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_EQ(report.readAll(), "report");

    // Nothing left to do again: a beep.
    const int beeps = prompts.beeps();
    // With no step to redo the beep comes within the key press itself, so the count is compared
    // without waiting.
    listKey(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(prompts.beeps(), beeps + 1);
}

// A rename is one step on the undo stack, but Ctrl+Z pressed inside the rename editor must reach
// the editor and leave that step alone.
TEST_F(Habits, F2RenamesAndTheRenameIsUndoneButNotWhileTyping)
{
    tree.file("w/old.txt", "o");
    visit(tree.path("w"));
    select("old.txt");
    listKey(Qt::Key_F2);
    ASSERT_TRUE(list->isEditing());
    // Starting a rename moves the focus into the editor, so the focus widget is the way to reach
    // it. The cast gives null if the focus is elsewhere.
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->selectedText(), "old") << "the name before its extension";
    editor->setText("new.txt");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(tree.path("w/new.txt")), 10000);
    EXPECT_EQ(undoCaption(), "撤销 重命名 1 项");

    // In the editor Ctrl+Z is the editor's own.
    control<QAction>(*form, "N7")->trigger();
    // select() finds the row by name, so the rows have to be loaded with new.txt among them before
    // it runs.
    ASSERT_TRUE(waitLoaded(*list));
    select("new.txt");
    list->StartRename();
    ASSERT_TRUE(list->isEditing());
    // Sent to the editor directly, as listKey() would pull the focus out of it. The stack staying
    // idle and new.txt staying on disk show that the window's undo did not take the key.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(idle());
    EXPECT_TRUE(QFile::exists(tree.path("w/new.txt")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(list->isEditing());

    undoKey();
    QTRY_VERIFY_WITH_TIMEOUT(idle() && QFile::exists(tree.path("w/old.txt")), 10000);
    EXPECT_FALSE(QFile::exists(tree.path("w/new.txt")));
}

// F2 then Return with nothing typed renamed names that mix a byte that is not UTF-8 with a
// character beyond U+FFFF ("\377📂\240.txt" became "\377? .txt"): over generated names, the
// editor shows what the row shows, and Return leaves every file as it was.
TEST_F(Habits, F2ThenReturnWithNothingTypedRenamesNoGeneratedName)
{
    const QString folder = tree.folder("names");
    std::set<QByteArray> made = { "\xff\xf0\x9f\x93\x82\xa0.txt", "\xd6\xd0.txt", "\xe4\xb8\xad.txt" };
    // A fixed seed gives the same names on each run, so a failure can be repeated.
    QRandomGenerator random(2024);
    // The set drops duplicates, so the loop runs until there are 80 different names, the three
    // given ones included.
    while (made.size() < 80) {
        const QByteArray name = GeneratedNames::random(random, 6);
        // A leading dot would make the file hidden, and 255 bytes is the longest name Linux file
        // systems commonly take. Either kind would upset the row count below or fail to be
        // created.
        if (!name.startsWith('.') && name.size() <= 255)
            made.insert(name);
    }
    for (const QByteArray &name : made) {
        // Made through the system call with the raw bytes, because a name that is not valid UTF-8
        // could be changed on its way through a QString.
        const int fd
            = ::open((FileName::encode(folder) + '/' + name).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    visit(folder);
    // Each file has its own row, so no two of these names were merged by decoding.
    ASSERT_EQ(list->count(), int(made.size()));
    const QString caption = undoCaption();
    for (const QByteArray &name : made) {
        SCOPED_TRACE(name.toPercentEncoding().toStdString());
        // decode() gives the form in which the list knows the name; percent encoding is for the
        // failure message alone.
        select(FileName::decode(name));
        listKey(Qt::Key_F2);
        ASSERT_TRUE(list->isEditing());
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), list->model()->index(rowOf(FileName::decode(name)), 0).data().toString());
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor has to be closed before the next round selects another row and presses F2
        // again.
        QTRY_VERIFY_WITH_TIMEOUT(!list->isEditing(), 5000);
    }
    std::vector<DirectoryEntry> entries;
    // Read back as bytes, since a comparison of decoded text could hide a changed byte.
    ASSERT_TRUE(DirectoryReader::list(FileName::encode(folder), entries));
    QStringList appeared;
    for (const DirectoryEntry &e : entries) {
        // erase() returns 0 for a name that was not made here. What stays in the set has vanished
        // from the disk, so a file renamed from x to y shows up twice: y in appeared and x left in
        // made.
        if (!made.erase(e.name))
            appeared << QString::fromLatin1(e.name.toPercentEncoding());
    }
    EXPECT_TRUE(appeared.isEmpty() && made.empty()) << "renamed to " << appeared.join(' ').toStdString();
    EXPECT_EQ(undoCaption(), caption) << "no rename was recorded";
    EXPECT_TRUE(prompts.texts.isEmpty()) << prompts.texts.join(' ').toStdString();
}

// A GBK name is renamed as it shows: F2 selects the name before its extension and its note, what
// is typed over it stays GBK while the note stays, and without the note the name becomes UTF-8.
TEST_F(Habits, AGbkNameIsRenamedAsItShows)
{
    const QString folder = tree.folder("gbk");
    const QByteArray gbk = FileName::encode(folder) + "/\xc4\xe3\xba\xc3.txt"; // 你好.txt
    ::close(::open(gbk.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    visit(folder);
    // decode() takes the whole path, and the part after the last "/" is the row's name.
    select(FileName::decode(gbk).section('/', -1));
    listKey(Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "你好.txt（GBK）");
    EXPECT_EQ(editor->selectedText(), "你好");
    // Typed over the selection, so just 你好 is replaced and the field reads "再见.txt（GBK）" when
    // Return is pressed. setText() would have taken the note away as well.
    for (const QChar c : QStringLiteral("再见")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(editor, &press);
    }
    QTest::keyClick(editor, Qt::Key_Return);
    const QByteArray renamed = FileName::encode(folder) + "/\xd4\xd9\xbc\xfb.txt"; // 再见.txt, still GBK
    // Looked up by bytes: the same characters stored as UTF-8 would be a different file and would
    // not satisfy this.
    QTRY_VERIFY_WITH_TIMEOUT(::access(renamed.constData(), F_OK) == 0, 10000);
    ASSERT_TRUE(waitLoaded(*list));

    // The note taken away: the same characters in UTF-8.
    select(FileName::decode(renamed).section('/', -1));
    listKey(Qt::Key_F2);
    editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->setText("再见.txt");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(tree.path("gbk/再见.txt")), 10000);
    // Together with the wait above this shows a rename, not a second file beside the first.
    EXPECT_NE(::access(renamed.constData(), F_OK), 0);
}

// Delete moves to the Trash and can be undone; Shift+Delete asks with another text, leaves nothing
// in the Trash and adds no step. The last undo therefore brings back a.txt, the file of the
// earlier delete, and b.txt stays gone.
TEST_F(Habits, DeleteAndShiftDeleteAskTheirOwnQuestions)
{
    tree.file("w/a.txt", "a");
    tree.file("w/b.txt", "b");
    visit(tree.path("w"));
    select("a.txt");
    // The answer is set before the key, so it is ready whenever the question comes.
    prompts.answerNext(UserPrompts::Answer::Yes);
    listKey(Qt::Key_Delete);
    QTRY_COMPARE_WITH_TIMEOUT(namesIn(tree.path("w")), QStringList { "b.txt" }, 10000);
    EXPECT_EQ(prompts.texts, QStringList { "确实要把这 1 项移动到回收站吗？" });
    EXPECT_EQ(namesIn(settings.path("data/Trash/files")), QStringList { "a.txt" });
    // Waited for on its own: the file can leave the folder before the delete is recorded as a
    // step.
    QTRY_COMPARE_WITH_TIMEOUT(undoCaption(), QString("撤销 删除 1 项"), 10000);

    control<QAction>(*form, "N7")->trigger();
    ASSERT_TRUE(waitLoaded(*list));
    select("b.txt");
    // Forgets the first question, so the comparison below sees the second one alone.
    prompts.clear();
    prompts.answerNext(UserPrompts::Answer::Yes);
    listKey(Qt::Key_Delete, Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(namesIn(tree.path("w")), QStringList(), 10000);
    EXPECT_EQ(prompts.texts, QStringList { "确实要永久删除这 1 项吗？删除后无法还原。" });
    EXPECT_EQ(namesIn(settings.path("data/Trash/files")), QStringList { "a.txt" }) << "for good, not into the Trash";
    EXPECT_EQ(undoCaption(), "撤销 删除 1 项") << "a permanent delete is no step to take back";

    undoKey();
    QTRY_COMPARE_WITH_TIMEOUT(namesIn(tree.path("w")), QStringList { "a.txt" }, 10000);
    EXPECT_EQ(namesIn(settings.path("data/Trash/files")), QStringList());
}

// Delete, Delete, Shift+Delete on one selection before its question came: one question, the
// later presses beep, and no question for files that are gone comes afterwards.
TEST_F(Habits, OneSelectionGetsOneDeleteQuestion)
{
    tree.file("w/a.txt", "a");
    tree.file("w/b.txt", "b");
    tree.file("w/c.txt", "c");
    visit(tree.path("w"));
    list->clearSelection();
    list->selectRow(rowOf("a.txt"), true);
    list->selectRow(rowOf("b.txt"), true);
    // One answer for three key presses: a second question would find none prepared and would show
    // in prompts.texts.
    prompts.answerNext(UserPrompts::Answer::Yes);
    listKey(Qt::Key_Delete);
    listKey(Qt::Key_Delete);
    listKey(Qt::Key_Delete, Qt::ShiftModifier);
    // The later two presses are turned down at once, while the first delete is still pending, so
    // both beeps are there before any wait.
    EXPECT_EQ(prompts.beeps(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(namesIn(tree.path("w")), QStringList { "c.txt" }, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(undoCaption(), QString("撤销 删除 2 项"), 10000);
    EXPECT_EQ(prompts.texts, QStringList { "确实要把这 2 项移动到回收站吗？" });
    EXPECT_EQ(namesIn(settings.path("data/Trash/files")), (QStringList { "a.txt", "b.txt" }));

    // Once it has ended, the next selection's delete is asked about as ever.
    control<QAction>(*form, "N7")->trigger();
    ASSERT_TRUE(waitLoaded(*list));
    select("c.txt");
    prompts.answerNext(UserPrompts::Answer::No);
    listKey(Qt::Key_Delete, Qt::ShiftModifier);
    // The texts were not cleared, so this is the earlier question plus one new one.
    QTRY_COMPARE_WITH_TIMEOUT(prompts.texts.size(), 2, 10000);
    EXPECT_EQ(prompts.texts.last(), "确实要永久删除这 1 项吗？删除后无法还原。");
    EXPECT_EQ(prompts.beeps(), 2);
}

// Making the folder and naming it are two steps on the undo stack, taken back in reverse: first
// the name returns to 新建文件夹, then the folder itself goes.
TEST_F(Habits, ANewFolderStartsInRenameModeAndIsUndoneWhileEmpty)
{
    const QString w = tree.folder("w");
    visit(w);
    control<QAction>(*form, "N9")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(list->isEditing(), 10000);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "新建文件夹");
    // A folder name has no extension to spare, so all of it is selected; for the text file below
    // the selection stops before ".txt".
    EXPECT_EQ(editor->selectedText(), "新建文件夹");
    editor->setText("照片");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(namesIn(w), QStringList { "照片" }, 10000);
    EXPECT_EQ(undoCaption(), "撤销 重命名 1 项");
    undoKey();
    QTRY_VERIFY_WITH_TIMEOUT(idle() && namesIn(w) == QStringList { "新建文件夹" }, 10000);
    EXPECT_EQ(undoCaption(), "撤销 新建文件夹");
    undoKey();
    QTRY_VERIFY_WITH_TIMEOUT(idle() && namesIn(w).isEmpty(), 10000);
    EXPECT_EQ(namesIn(settings.path("data/Trash/files")), QStringList()) << "an empty new folder simply goes";

    control<QAction>(*form, "N10")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(list->isEditing(), 10000);
    editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->selectedText(), "新建 文本文档");
    // The file exists before the editor opens, so Escape gives up the new name and not the file.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(namesIn(w), QStringList { "新建 文本文档.txt" });
}

TEST_F(Habits, ThePathTypedIntoTheBar)
{
    tree.folder("Alpha/inner");
    tree.folder("Beta/Gamma");
    tree.file("a file.txt", "f");
    visit(tree.path("Beta"));
    // The count before any typing, so that the typed visit can be seen to add exactly one entry.
    const int entries = form->tabHistory().entries(0).size();

    listKey(Qt::Key_L, Qt::ControlModifier);
    QLineEdit *field = control<QLineEdit>(*form, "PathEdit");
    ASSERT_TRUE(control<PathBar>(*form, "PathBar")->isEditing());
    EXPECT_FALSE(control<QWidget>(*form, "Panel10")->isVisible());
    EXPECT_EQ(field->text(), tree.path("Beta"));
    EXPECT_TRUE(field->hasFocus());
    // HOME is the tree, so this is the beginning of tree.path("Alpha"), the one folder there that
    // starts so.
    field->setText("~/Al");
    screenshot("path-field");
    QTest::keyClick(field, Qt::Key_Tab);
    QTRY_COMPARE_WITH_TIMEOUT(field->text(), QString("~/Alpha/"), 10000);
    EXPECT_TRUE(field->hasFocus()) << "Tab completes; it does not move on";
    // "~" alone gains its "/"; a name alone is completed in the folder shown.
    const struct
    {
        QString typed, completed;
    } tabs[] = { { "~", "~/" }, { "Ga", "Gamma/" } };
    // Beta is the folder shown, so "Ga" finds Beta/Gamma and becomes "Gamma/", still relative.
    for (const auto &c : tabs) {
        field->setText(c.typed);
        QTest::keyClick(field, Qt::Key_Tab);
        QTRY_COMPARE_WITH_TIMEOUT(field->text(), c.completed, 10000);
    }
    field->setText("~/Alpha/");
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!control<PathBar>(*form, "PathBar")->isEditing(), 10000);
    EXPECT_EQ(list->Root(), tree.path("Alpha"));
    EXPECT_EQ(control<PathBar>(*form, "PathBar")->shownPath(), tree.path("Alpha"));
    EXPECT_EQ(form->tabHistory().entries(0).size(), entries + 1) << "a visit like any other";

    // A name that is nothing: said in the bar, which stays for another try.
    listKey(Qt::Key_L, Qt::ControlModifier);
    typeIntoPath(tree.path("nowhere"));
    QTRY_COMPARE_WITH_TIMEOUT(control<PathBar>(*form, "PathBar")->editMessage(),
        QString("找不到文件夹“%1”。").arg(tree.path("nowhere")), 10000);
    EXPECT_TRUE(control<PathBar>(*form, "PathBar")->isEditing());
    typeIntoPath(tree.path("a file.txt"));
    QTRY_COMPARE_WITH_TIMEOUT(control<PathBar>(*form, "PathBar")->editMessage(),
        QString("“%1”是文件，不是文件夹。").arg(tree.path("a file.txt")), 10000);
    typeIntoPath("http://example.org/");
    QTRY_COMPARE_WITH_TIMEOUT(control<PathBar>(*form, "PathBar")->editMessage(),
        QString("“http://example.org/”不是文件夹的路径或地址。"), 10000);
    // What was typed on since Return is not opened when the look-up comes back.
    field->setText(tree.path("Beta"));
    // Return starts a look-up of Beta, a folder that exists, and the x is typed before the answer
    // is handled. The answer is then for a text no longer in the field and is dropped; the next
    // Return asks about "Betax". The list still being in Alpha proves that the first answer opened
    // nothing.
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_X);
    EXPECT_EQ(field->text(), tree.path("Beta") + "x");
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(control<PathBar>(*form, "PathBar")->editMessage(),
        QString("找不到文件夹“%1x”。").arg(tree.path("Beta")), 10000);
    EXPECT_EQ(list->Root(), tree.path("Alpha"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(control<PathBar>(*form, "PathBar")->isEditing());
    EXPECT_TRUE(control<QWidget>(*form, "Panel10")->isVisible());
    EXPECT_EQ(list->Root(), tree.path("Alpha"));
    // Leaving a rejected text for the list gives the bar back to the folder shown.
    listKey(Qt::Key_L, Qt::ControlModifier);
    typeIntoPath(tree.path("nowhere"));
    QTRY_VERIFY_WITH_TIMEOUT(!control<PathBar>(*form, "PathBar")->editMessage().isEmpty(), 10000);
    list->currentView()->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY_WITH_TIMEOUT(!control<PathBar>(*form, "PathBar")->isEditing(), 10000);
    EXPECT_EQ(control<PathBar>(*form, "PathBar")->shownPath(), tree.path("Alpha"));
    // So does another folder coming on screen while the field still has the focus.
    listKey(Qt::Key_L, Qt::ControlModifier);
    typeIntoPath(tree.path("nowhere"));
    QTRY_VERIFY_WITH_TIMEOUT(!control<PathBar>(*form, "PathBar")->editMessage().isEmpty(), 10000);
    ASSERT_TRUE(field->hasFocus());
    // Sent to the field itself, which keeps the focus, so it is the change of folder that closes
    // the field and not a loss of focus as in the step before.
    QTest::keyClick(field, Qt::Key_Left, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(list->Root() != tree.path("Alpha"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!control<PathBar>(*form, "PathBar")->isEditing(), 10000);
    EXPECT_EQ(control<PathBar>(*form, "PathBar")->shownPath(), list->Root());
    QTest::keyClick(list->currentView(), Qt::Key_Right, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(list->Root(), tree.path("Alpha"), 10000);

    struct Case
    {
        QString typed;
        QString opens;
    };
    const Case cases[] = {
        { "file://" + QString::fromLatin1(ClipboardFiles::uriOf(tree.path("Beta")).mid(7)), tree.path("Beta") },
        { "inner", tree.path("Alpha/inner") }, // from the folder shown: set below
        { "回收站", ClassIds::RecycleBin },
        { "~", tree.root() },
        { "计算机", ClassIds::Computer },
    };
    for (const Case &c : cases) {
        // The case before ends in Beta, where "inner" does not exist; the relative name needs
        // Alpha on screen.
        if (c.typed == "inner")
            visit(tree.path("Alpha"));
        listKey(Qt::Key_L, Qt::ControlModifier);
        typeIntoPath(c.typed);
        // A text that is turned down keeps the field open, so this wait ending means it was
        // accepted.
        QTRY_VERIFY_WITH_TIMEOUT(!control<PathBar>(*form, "PathBar")->isEditing(), 10000);
        EXPECT_EQ(list->Root(), c.opens) << c.typed.toStdString();
        ASSERT_TRUE(waitLoaded(*list));
    }

    // A click beside the segments opens the field too.
    visit(tree.path("Beta"));
    QWidget *bar = control<QWidget>(*form, "Panel10");
    // Five pixels from the right edge, where the short path leaves the bar free.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 5, bar->height() / 2));
    EXPECT_TRUE(control<PathBar>(*form, "PathBar")->isEditing());
}

// Ctrl+L then Return opened the folder without the blank its name ends in (the text was
// trimmed); "/../etc", and ".." at "/", showed "/../etc" and "/.." in the tab and the bar.
TEST_F(Habits, ATypedPathOpensTheFolderItNamesAndShowsItAsTheSystemReadsIt)
{
    // Both folders exist on purpose. If the blank were trimmed, the wrong folder would open
    // without an error message, and the path comparison would catch it.
    tree.folder("ends ");
    tree.folder("ends");
    // Made from raw bytes, as a QString path would be encoded on the way to the disk and give
    // another name.
    const QByteArray gbk = QFile::encodeName(tree.root()) + "/\xd6\xd0";
    ASSERT_EQ(::mkdir(gbk.constData(), 0755), 0);
    PathBar *bar = control<PathBar>(*form, "PathBar");
    QTabBar *tabs = control<QTabBar>(*form, "TabControl1");
    QLineEdit *field = control<QLineEdit>(*form, "PathEdit");
    const auto expectShown = [&](const QString &folder, const std::string &what) {
        EXPECT_EQ(list->Root(), folder) << what;
        EXPECT_EQ(bar->shownPath(), folder) << what;
        EXPECT_TRUE(bar->editMessage().isEmpty()) << what << ": " << bar->editMessage().toStdString();
        // The tab's text is compared just for folders outside the tree, such as "/etc" and "/",
        // where it equals the whole path.
        if (!folder.startsWith(tree.root())) {
            EXPECT_EQ(tabs->tabText(tabs->currentIndex()), folder) << what;
        }
    };

    visit(tree.path("ends "));
    listKey(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(field->text(), tree.path("ends\\x20")) << "a blank at the end is seen";
    // Nothing is edited, so the escaped text shown, with \x20 for the blank, must lead back to the
    // folder it was made from.
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!bar->isEditing(), 10000);
    expectShown(tree.path("ends "), "unedited");

    struct Case
    {
        QString from, typed, opens;
    };
    // ".." at "/" stays at "/", so "../../etc/.." goes /, /, /etc and back to /. "../ends " keeps
    // its closing blank, while a full path with blanks at both ends loses them, even though a
    // folder "ends " exists too.
    const Case cases[] = {
        { tree.root(), "/../etc", "/etc" }, { "/", "..", "/" }, { "/", "../../etc/..", "/" },
        { tree.path("ends"), "../ends ", tree.path("ends ") },
        { tree.path("ends"), " " + tree.path("ends") + " ", tree.path("ends") }, // blanks of a paste
        { tree.root(), tree.root() + "/中（GBK）", FileName::decode(gbk) }, // as the bar shows it
    };
    for (const Case &c : cases) {
        visit(c.from);
        listKey(Qt::Key_L, Qt::ControlModifier);
        typeIntoPath(c.typed);
        // Ends on success or on an error message, so a rejected path is reported by expectShown()
        // with its text and not as a bare timeout.
        QTRY_VERIFY_WITH_TIMEOUT(!bar->isEditing() || !bar->editMessage().isEmpty(), 10000);
        expectShown(c.opens, c.typed.toStdString());
        ASSERT_TRUE(waitLoaded(*list));
    }

    // Completed as the bar shows names, a GBK folder is reached by its own bytes.
    visit(tree.root());
    listKey(Qt::Key_L, Qt::ControlModifier);
    field->setText(tree.root() + "/\u4E2D");
    QTest::keyClick(field, Qt::Key_Tab);
    QTRY_COMPARE_WITH_TIMEOUT(field->text(), tree.root() + "/中（GBK）/", 10000);
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!bar->isEditing() || !bar->editMessage().isEmpty(), 10000);
    expectShown(FileName::decode(gbk), "completed");
}

// Ctrl+H toggles the hidden items and reloads the list without adding to the history. The setting
// outlives the window: the second one starts with them off, and the same key turns them on again.
TEST_F(Habits, HiddenItemsComeAndGoWithCtrlHAndTheChoiceIsKept)
{
    tree.file("w/.hidden", "h");
    tree.file("w/shown.txt", "s");
    visit(tree.path("w"));
    EXPECT_TRUE(hasRow(".hidden")) << "shown at start";
    const QStringList history = form->tabHistory().entries(0);
    listKey(Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(waitLoaded(*list));
    EXPECT_FALSE(hasRow(".hidden"));
    EXPECT_TRUE(hasRow("shown.txt"));
    EXPECT_EQ(form->tabHistory().entries(0), history);

    closeWindow();
    open();
    visit(tree.path("w"));
    EXPECT_FALSE(hasRow(".hidden"));
    listKey(Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(waitLoaded(*list));
    EXPECT_TRUE(hasRow(".hidden"));
}

TEST_F(Habits, MouseSideButtonsUpWithTheFolderCameFromAndAViewStylePerTab)
{
    tree.folder("A/sub");
    visit(tree.path("A"));
    visit(tree.path("A/sub"));
    // Mouse events of an item view arrive at its viewport, so the clicks go there and not to the
    // view.
    QWidget *viewport = list->currentView()->viewport();
    QTest::mouseClick(viewport, Qt::BackButton, {}, QPoint(20, 20));
    EXPECT_EQ(list->Root(), tree.path("A"));
    QTest::mouseClick(viewport, Qt::ForwardButton, {}, QPoint(20, 20));
    EXPECT_EQ(list->Root(), tree.path("A/sub"));

    // Going up selects the folder it came from.
    QTest::mouseClick(control<QToolButton>(*form, "btnBack"), Qt::LeftButton);
    ASSERT_TRUE(waitLoaded(*list));
    ASSERT_NE(list->SelectedShellItem(), nullptr);
    EXPECT_EQ(list->SelectedShellItem()->ParsingName(), tree.path("A/sub"));

    control<QToolButton>(*form, "btnLargeIcons")->click();
    control<QTabBar>(*form, "TabControl1")->setCurrentIndex(1);
    // A tab whose style was not chosen shows the report style, whatever the tab before it was set
    // to.
    EXPECT_EQ(list->viewStyle(), TShellListView::ViewStyle::vsReport);
    control<QToolButton>(*form, "btnList")->click();
    control<QTabBar>(*form, "TabControl1")->setCurrentIndex(0);
    EXPECT_EQ(list->viewStyle(), TShellListView::ViewStyle::vsIcon);
    EXPECT_TRUE(control<QToolButton>(*form, "btnLargeIcons")->isChecked());
    control<QTabBar>(*form, "TabControl1")->setCurrentIndex(1);
    EXPECT_EQ(list->viewStyle(), TShellListView::ViewStyle::vsList);

    // The styles come back with the tabs.
    closeWindow();
    open();
    // The new window starts on tab 0, though tab 1 was in front at closing, so the icon style is
    // checked before any tab is switched.
    EXPECT_EQ(list->viewStyle(), TShellListView::ViewStyle::vsIcon);
    control<QTabBar>(*form, "TabControl1")->setCurrentIndex(1);
    EXPECT_EQ(list->viewStyle(), TShellListView::ViewStyle::vsList);
}

TEST_F(Habits, ARestartBringsBackSixHistoriesExactly)
{
    // Folders with awkward names: blanks at the ends, an "=", a name that is no text.
    const QString odd = FileName::decode(FileName::encode(tree.path("")) + "bytes-\xFF\xFE");
    ASSERT_TRUE(TrashFixtures::makeFolders(odd));
    const QStringList folders { tree.folder(" blank "), tree.folder("a=b"), odd, tree.folder("文件夹"),
        tree.folder("gone"), tree.folder("x/y") };
    // Tab t visits t + 1 folders beginning with number t and wrapping round, then the computer
    // folder if t is odd, then goes back t / 2 times. Tab 4 visits gone, x/y, " blank ", a=b and
    // the odd name and steps back twice; tab 5 makes seven visits and steps back twice.
    for (int t = 0; t < TabHistory::TabCount; ++t) {
        control<QTabBar>(*form, "TabControl1")->setCurrentIndex(t);
        for (int n = 0; n <= t; ++n)
            visit(folders[(t + n) % folders.size()]);
        if (t % 2)
            visit(ClassIds::Computer);
        // Back a little in some, so the position is not always the end.
        for (int b = 0; b < t / 2; ++b)
            control<QToolButton>(*form, "ToolButton0")->click();
        ASSERT_TRUE(waitLoaded(*list));
    }
    control<QTabBar>(*form, "TabControl1")->setCurrentIndex(2);
    ASSERT_TRUE(waitLoaded(*list));
    // Copied out before the window closes, since the history belongs to the form and goes with it.
    std::vector<QStringList> histories;
    std::vector<int> positions;
    for (int t = 0; t < TabHistory::TabCount; ++t) {
        histories.push_back(form->tabHistory().entries(t));
        positions.push_back(form->tabHistory().index(t));
    }

    closeWindow();
    // The specified keys keep their meaning: each tab's folder at its position.
    IniFile conf(AppPaths::confIni());
    // The [path] section holds one folder per tab, namely the one at its position and not the last
    // one visited.
    EXPECT_EQ(conf.readString("path", "1", QString()), histories[1][positions[1]]);
    open();
    for (int t = 0; t < TabHistory::TabCount; ++t) {
        EXPECT_EQ(form->tabHistory().entries(t), histories[t]) << "tab " << t;
        EXPECT_EQ(form->tabHistory().index(t), positions[t]) << "tab " << t;
    }
    control<QTabBar>(*form, "TabControl1")->setCurrentIndex(5);
    ASSERT_TRUE(waitLoaded(*list));
    EXPECT_EQ(list->Root(), histories[5][positions[5]]);
    // Tab 5 was left well past its first entry, so there is a place to go back to. Back uses the
    // restored position, not the end of the list.
    control<QToolButton>(*form, "ToolButton0")->click();
    EXPECT_EQ(list->Root(), histories[5][positions[5] - 1]);

    // A folder that is gone by the next start leaves the histories it was in.
    closeWindow();
    ASSERT_TRUE(QDir(tree.path("gone")).removeRecursively());
    open();
    for (int t = 0; t < TabHistory::TabCount; ++t) {
        // The missing folder is taken out some time after the window opens, hence the wait. It was
        // in tabs 2 to 5; tabs 0 and 1 did not visit it and must come back whole.
        QTRY_VERIFY_WITH_TIMEOUT(!form->tabHistory().entries(t).contains(tree.path("gone")), 10000);
        QStringList expected = histories[t];
        // The other entries have to stay, in their old order.
        expected.removeAll(tree.path("gone"));
        EXPECT_EQ(form->tabHistory().entries(t), expected) << "tab " << t;
    }
}

// Holds the first copy at a conflict question so that the second is certain to come while it is
// unfinished, then checks that the second waits, is listed in the first one's window, and runs
// after it.
TEST_F(Habits, TwoCopiesToOneVolumeQueueInTheFirstOnesProgressWindow)
{
    ScratchVolume volume(ScratchVolume::Kind::Tmpfs, 128);
    if (!volume.mounted())
        GTEST_SKIP() << "needs root to mount a volume";
    // Progress windows show at once, not only for operations that last; the delay is set to 400 at
    // the end.
    DialogFileOperationPrompts::setShowDelay(0);
    const QString usb = volume.root() + "/U盘";
    QDir().mkpath(usb);
    tree.file("big/电影.mkv", QByteArray(40 * 1024 * 1024, 'm'));
    tree.file("small/照片.jpg", QByteArray(1024 * 1024, 'p'));
    // Puts a file of the same name in the target, which is what makes the first copy ask.
    QFile(tree.path("big/电影.mkv")).copy(usb + "/电影.mkv");

    // The first copy meets a file of its name, and its question holds it while the second comes.
    FileOperationThread::start(FileOperationKind::Copy, { tree.path("big/电影.mkv") }, usb);
    FileConflictDialog *question = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (question = shownWindow<FileConflictDialog>()) != nullptr; }, 10000));
    bool secondDone = false;
    // The callback writes to a local of the test, so the test has to stay in scope until the
    // second copy has ended, which the last wait sees to.
    FileOperationThread::start(
        FileOperationKind::Copy, { tree.path("small/照片.jpg") }, usb, form.get(), [&](bool) { secondDone = true; });
    FileOperationDialog *progress = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto open = DialogFileOperationPrompts::openProgressWindows();
            progress = open.isEmpty() ? nullptr : open.front();
            // The label is for the second copy alone; the first is the one the window is showing.
            return progress && progress->waitingLabels() == QStringList { "复制 1 项到“U盘”" };
        },
        10000));
    EXPECT_FALSE(QFile::exists(usb + "/照片.jpg")) << "the second waits for the first";

    // Paused, then the question answered: the first stands still with the second listed behind it.
    progress->pauseButton()->click();
    // Paused before the answer is given: otherwise the first copy could run to its end before the
    // paused state was seen.
    question->keepBothButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress->timeText() == "已暂停"; }, 10000));
    progress->raise();
    screenshot("queue-window");
    EXPECT_FALSE(secondDone);
    progress->pauseButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return secondDone; }, 30000));
    // "Keep both" leaves the existing file and writes the new one under a numbered name, at its
    // full size.
    EXPECT_EQ(QFileInfo(usb + "/电影 (2).mkv").size(), 40 * 1024 * 1024);
    EXPECT_EQ(QFileInfo(usb + "/照片.jpg").size(), 1024 * 1024);
    DialogFileOperationPrompts::setShowDelay(400);
}

TEST_F(Habits, AnOlderSettingsFileStillReads)
{
    // Closed before the file is written, so the running window cannot write its own session over
    // it at closing.
    closeWindow();
    const QString a = tree.folder("a");
    const QString b = tree.folder("b");
    // As an older program wrote it: each tab's folder alone; and a history another program's
    // write has since made stale.
    settings.file("conf.ini",
        ("[path]\n0=" + a + "\n1=" + b + "\n[tabs]\n1.count=2\n1.index=1\n1.0=" + a + "\n1.1=" + a + "\n1.shown=" + a
            + "\n")
            .toUtf8());
    open();
    EXPECT_EQ(form->tabHistory().entries(0), QStringList { a });
    // For tab 1 the history says a was shown (1.shown) but [path] names b. They disagree, so the
    // two saved entries are dropped and the tab starts with b alone.
    EXPECT_EQ(form->tabHistory().entries(1), QStringList { b });
    EXPECT_EQ(list->Root(), a);
}

TEST_F(Habits, HandEditedSessionsBringBackOnlyWhatCanBeOpened)
{
    closeWindow();
    const QString a = tree.folder("a");
    const QString b = tree.folder("b");
    tree.folder("rel"); // beside the working folder a relative line might find
    struct Case
    {
        const char *what;
        QString lines; // the tab's lines, "N." written as "#."
        QStringList entries;
        // The position expected after the bad lines are gone, counted in entries.
        int index;
    };
    const QString bogus = "::{00000000-0000-0000-0000-000000000000}";
    const Case cases[] = {
        { "a count and a position that are no numbers", "#.count=-5\n#.index=abc\n#.0=" + a + "\n", { b }, 0 },
        { "more entries counted than there are", "#.count=100000000\n#.index=0\n#.0=" + a + "\n", { b }, 0 },
        { "a position past the end", "#.count=2\n#.index=99\n#.0=" + a + "\n#.1=" + a + "\n", { b }, 0 },
        { "a relative line and an unknown virtual folder amid good ones",
            "#.count=4\n#.index=3\n#.0=rel\n#.1=" + bogus + "\n#.2=" + a + "\n#.3=" + b + "\n", { a, b }, 1 },
        { "nothing that can be opened", "#.count=2\n#.index=1\n#.0=rel\n#.1=" + bogus + "\n", { b }, 0 },
        { "an address with an encoded NUL", "#.count=2\n#.index=1\n#.0=" + a + "\n#.1=file:///tmp/%00x\n", { b }, 0 },
    };
    QString conf = "[path]\n";
    for (int t = 0; t < TabHistory::TabCount; ++t)
        conf += QString("%1=%2\n").arg(t).arg(b);
    conf += "[tabs]\n";
    // N.shown equals the tab's [path] folder on purpose. The history is then not discarded as
    // stale, as in the test above, and what is dropped is dropped for its own lines.
    for (int t = 0; t < TabHistory::TabCount; ++t)
        conf += QString(cases[t].lines).replace("#.", QString("%1.").arg(t))
            + QString("%1.shown=%2\n%1.style=99\n").arg(t).arg(b);
    // Not a number either; the window has to open in spite of it.
    conf += "[view]\nhidden=yes\n";
    settings.file("conf.ini", conf.toUtf8());
    open();
    // Bad settings are passed over silently, with no message at start.
    EXPECT_EQ(prompts.texts, QStringList());
    for (int t = 0; t < TabHistory::TabCount; ++t) {
        SCOPED_TRACE(cases[t].what);
        QTRY_COMPARE_WITH_TIMEOUT(form->tabHistory().entries(t), cases[t].entries, 10000);
        EXPECT_EQ(form->tabHistory().index(t), cases[t].index);
    }
    EXPECT_EQ(list->Root(), b);
    EXPECT_EQ(list->viewStyle(), TShellListView::ViewStyle::vsReport) << "a style out of range is the default";
    // Tab 0 fell back to a single entry, so Back has nowhere to go and the list stays in b.
    control<QToolButton>(*form, "ToolButton0")->click();
    EXPECT_EQ(list->Root(), b) << "nothing before it";
}

} // namespace
