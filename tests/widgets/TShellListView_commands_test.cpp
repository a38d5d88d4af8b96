/*
 * Drives a shown TShellListView over a temporary tree and checks what double-clicks, keys,
 * in-place renaming, context-menu verbs, the clipboard, the trash and the folder watch do to the
 * list and to the files. The fixture installs a menu chooser that records the offered verbs and
 * picks the one named in verbToChoose, so a test sets the verb, selects rows, right-clicks and
 * looks at the result. Folder listings load in the background, so looking up a row by name first
 * waits for the load. File operations and watches also finish later, and their results are polled
 * with a time limit.
 */
#include "core/fileops/ClipboardFiles.h"
#include "core/fileops/PathList.h"
#include "core/namespace/ClassIds.h"
#include "core/namespace/FileName.h"
#include "core/namespace/TShellChangeNotifier.h"
#include "core/settings/AppPaths.h"
#include "widgets/OpenWithDialog.h"
#include "widgets/PropertiesDialog.h"
#include "widgets/SelectedPathList.h"
#include "widgets/ShellMenu.h"
#include "widgets/TShellListView.h"

#include "FakeClipboardStore.h"
#include "FakeFileOperationPrompts.h"
#include "FakePrompts.h"
#include "ListLoad.h"
#include "OpenWindows.h"
#include "RecordingLauncher.h"
#include "TempTree.h"
#include "WatchEvents.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

// Lets gtest print a QString as readable text when a check fails. gtest finds it by
// argument-dependent lookup, and QString lives in the global namespace, so this must stay outside
// the anonymous one.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

using Kind = RecordingLauncher::Kind;
using Call = RecordingLauncher::Call;

namespace {

// What a shown menu offered: its verbs in order, "-" for a disabled one's prefix.
QStringList verbsOf(const QMenu &menu)
{
    QStringList verbs;
    for (QAction *action : menu.actions()) {
        if (action->isSeparator())
            continue;
        // A submenu becomes one bracketed group, and an entry whose data is a string list is
        // joined with colons. An Open With menu holding one program and the dialog entry reads
        // "[openwith:editor.desktop openas]".
        if (action->menu()) {
            QStringList inner;
            for (QAction *sub : action->menu()->actions())
                if (!sub->isSeparator())
                    inner << (sub->data().typeId() == QMetaType::QStringList ? sub->data().toStringList().join(':')
                                                                             : sub->data().toString());
            verbs << QStringLiteral("[%1]").arg(inner.join(' '));
            continue;
        }
        verbs << (action->isEnabled() ? QString() : QStringLiteral("-")) + action->data().toString();
    }
    return verbs;
}

// Searches submenus depth first and spells a verb as verbsOf() does, so a string seen in a
// recorded menu can be used to choose. Returns null when no entry matches, which the chooser
// passes on as a menu closed without a choice.
QAction *findVerb(const QMenu &menu, const QString &verb)
{
    for (QAction *action : menu.actions()) {
        if (action->menu())
            if (QAction *inner = findVerb(*action->menu(), verb))
                return inner;
        QVariant data = action->data();
        QString v = data.typeId() == QMetaType::QStringList ? data.toStringList().join(':') : data.toString();
        if (v == verb)
            return action;
    }
    return nullptr;
}

// Closing a dialog that deletes itself merely posts its deletion. Sending the deferred deletes
// here makes those dialogs really go, so that the next count of open windows starts from none.
void closeAll()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog *>(w))
            w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Holds the recorders, the temporary folders and the one list under test, and wraps the steps a
// person takes with that list: show, select, double-click, right-click.
struct Commands : ::testing::Test
{
    TempTree settings;
    TempTree tree;
    FakePrompts prompts;
    RecordingLauncher launcher;
    FakeClipboardStore clipboard;
    // Replaced by show() and emptied by drop(), so one test can go through several lists, with one
    // alive at a time.
    std::unique_ptr<TShellListView> list;
    QStringList menusShown;
    // While this is empty, the chooser records the menu and picks nothing.
    QString verbToChoose;

    void SetUp() override
    {
        AppPaths::setSettingsFolderOverride(settings.root());
        // The names cover what the tests need: two dots, no dot, a leading dot that makes the file
        // hidden, and characters a shell would interpret, beginning with a dash that a program
        // could take for an option.
        tree.folder(QStringLiteral("docs"));
        tree.file(QStringLiteral("docs/inner.txt"), "inner");
        tree.file(QStringLiteral("report.final.txt"), "report");
        tree.file(QStringLiteral("README"), "readme");
        tree.file(QStringLiteral(".bashrc"), "rc");
        tree.file(QStringLiteral("-x; $(rm) 'q'.txt"), "odd");
        // One known program gives the Open With submenu a predictable content.
        launcher.applicationsForType = { { QStringLiteral("editor.desktop"), QStringLiteral("编辑器"), QString() } };
        // The lambda captures this fixture, so TearDown must remove it before the fixture is
        // destroyed.
        setShellMenuChooser([this](QMenu &menu, const QPoint &) -> QAction * {
            menusShown << verbsOf(menu).join(' ');
            return verbToChoose.isEmpty() ? nullptr : findVerb(menu, verbToChoose);
        });
    }
    void TearDown() override
    {
        // The list goes first, while the chooser and the settings override it may use are still in
        // place; dialogs it opened are closed next.
        drop();
        closeAll();
        setShellMenuChooser({});
        AppPaths::setSettingsFolderOverride(QString());
    }
    // A shown list view is hidden before it goes: its header asks for captions while it closes.
    void drop()
    {
        if (list)
            list->hide();
        list.reset();
    }
    // Builds a new list on root and returns once it is on screen and loaded. The reference stays
    // valid until the next show() or drop(), both of which destroy the list.
    TShellListView &show(const QString &root)
    {
        drop();
        list = std::make_unique<TShellListView>();
        // Hidden items are included so that .bashrc gets a row.
        list->setObjectTypes(TShellListView::otFolders | TShellListView::otNonFolders | TShellListView::otHidden);
        list->setViewStyle(TShellListView::ViewStyle::vsReport);
        list->resize(600, 400);
        EXPECT_TRUE(list->setRoot(root));
        list->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(list.get()));
        EXPECT_TRUE(waitLoaded(*list));
        return *list;
    }
    // Waits for a running load before it looks, so after a reload it sees the new rows. It returns
    // -1 for an absent name, which makes it usable as a polling condition both for a name that
    // should appear and for one that should vanish.
    int rowOf(const QString &name) const
    {
        EXPECT_TRUE(waitLoaded(*list));
        for (int i = 0; i < list->count(); ++i)
            if (list->FolderAt(i)->ShownName() == name)
                return i;
        return -1;
    }
    // Replaces the selection with these names. A missing name ends this helper early with a
    // recorded failure, but the calling test goes on.
    void select(const QStringList &names)
    {
        list->clearSelection();
        for (const QString &name : names) {
            int row = rowOf(name);
            ASSERT_GE(row, 0) << name.toStdString();
            list->selectRow(row, true);
        }
    }
    // Qt delivers mouse events of an item view to its viewport, so the synthetic ones are sent
    // there too.
    QWidget *viewport() const { return list->currentView()->viewport(); }
    QPoint centreOf(const QString &name) const
    {
        return list->currentView()->visualRect(list->model()->index(rowOf(name), 0)).center();
    }
    // A person's double-click: the first press selects, the second is the double-click.
    void doubleClick(const QPoint &at)
    {
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport(), Qt::LeftButton, {}, at);
    }
    // Five pixels above the bottom edge; this is empty as long as the rows do not fill the view's
    // height.
    QPoint emptySpace() const { return QPoint(20, viewport()->height() - 5); }
    // Sends the context-menu event alone, without a mouse press, so the selection stays what the
    // test made it. The chooser answers during the call, so the menu has been recorded and the
    // choice made when this returns.
    void rightClick(const QPoint &at)
    {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport()->mapToGlobal(at));
        QApplication::sendEvent(viewport(), &event);
    }
    // The view hands out an open editor as the widget of its index. Null means that the current
    // row is not being edited, so tests check this before using it.
    QLineEdit *editor() const
    {
        QAbstractItemView *view = list->currentView();
        return qobject_cast<QLineEdit *>(view->indexWidget(view->currentIndex()));
    }
};

} // namespace

TEST_F(Commands, doubleClickGoesIntoFoldersOpensFilesAndGoesUpFromEmptySpace)
{
    auto &l = show(tree.root());
    QSignalSpy changed(&l, &TShellListView::Onpathchange);
    QSignalSpy doubleClicked(&l, &TShellListView::itemDoubleClicked);

    doubleClick(centreOf(QStringLiteral("docs")));
    EXPECT_EQ(l.Root(), tree.path(QStringLiteral("docs")));

    // Empty space leads to the parent folder. With the step into docs, that makes two path
    // changes.
    doubleClick(emptySpace());
    EXPECT_EQ(l.Root(), tree.root());
    EXPECT_EQ(changed.count(), 2);

    const QString odd = QStringLiteral("-x; $(rm) 'q'.txt");
    // The name must reach the launcher unchanged and as one path, despite its leading dash,
    // spaces, quotes and shell characters.
    doubleClick(centreOf(odd));
    EXPECT_EQ(launcher.calls, (std::vector<Call> { { Kind::OpenFile, tree.path(odd), QString() } }));
    EXPECT_EQ(l.Root(), tree.root());
    // The double-click on empty space is counted too: docs, the empty space and the odd file make
    // three.
    EXPECT_EQ(doubleClicked.count(), 3);
    EXPECT_TRUE(openWindows<OpenWithDialog>().empty());

    // A failed start is tried once and reported nowhere.
    launcher.calls.clear();
    launcher.openFileResult = Launcher::Result::Failed;
    doubleClick(centreOf(QStringLiteral("README")));
    EXPECT_EQ(
        launcher.calls, (std::vector<Call> { { Kind::OpenFile, tree.path(QStringLiteral("README")), QString() } }));

    // No program for the type: the Open-With dialog for that file, not an error.
    launcher.openFileResult = Launcher::Result::NoApplication;
    doubleClick(centreOf(QStringLiteral("README")));
    auto dialogs = openWindows<OpenWithDialog>();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0]->path(), tree.path(QStringLiteral("README")));
    // A modal dialog would block the list until it was answered.
    EXPECT_FALSE(dialogs[0]->isModal());
    EXPECT_TRUE(prompts.texts.isEmpty());
}

TEST_F(Commands, doubleClickOnEmptySpaceAtTheDesktopChangesNothing)
{
    // The desktop is the top of the hierarchy, so there is no parent to go up to. The name given
    // here reads back as the desktop's class id.
    auto &l = show(QStringLiteral("rfDesktop"));
    QSignalSpy changed(&l, &TShellListView::Onpathchange);
    l.clearSelection();
    doubleClick(emptySpace());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(l.Root(), ClassIds::Desktop);
}

TEST_F(Commands, keysNavigateOnlyWithAutoNavigate)
{
    struct Case
    {
        const char *name;
        QString selected; // empty: no selection
        int key;
        Qt::KeyboardModifiers modifiers;
        QString root; // expected afterwards, relative to the tree ("" the tree itself, ".." its parent)
        std::vector<Call> launches;
        int propertiesDialogs;
    };
    // Cleaned because the list's root is compared as a string, and "tree/.." would not equal the
    // parent's own path.
    const QString parent = QDir::cleanPath(tree.root() + QStringLiteral("/.."));
    const std::vector<Case> cases = {
        { "backspace", QString(), Qt::Key_Backspace, {}, QStringLiteral(".."), {}, 0 },
        { "enter on folder", QStringLiteral("docs"), Qt::Key_Return, {}, QStringLiteral("docs"), {}, 0 },
        { "enter on file", QStringLiteral("README"), Qt::Key_Return, {}, QString(),
            { { Kind::OpenFile, tree.path(QStringLiteral("README")), QString() } }, 0 },
        { "enter, nothing selected", QString(), Qt::Key_Return, {}, QString(), {}, 0 },
        { "alt+enter", QStringLiteral("README"), Qt::Key_Return, Qt::AltModifier, QString(), {}, 1 },
        { "alt+enter, nothing selected", QString(), Qt::Key_Return, Qt::AltModifier, QString(), {}, 0 },
    };
    // With AutoNavigate off the same keys must do nothing: the root stays, and neither a launch
    // nor a dialog follows.
    for (bool autoNavigate : { true, false }) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (autoNavigate ? "" : " (AutoNavigate off)"));
            // A new list for each case, because the case before it may have moved to another
            // folder.
            auto &l = show(tree.root());
            l.setAutoNavigate(autoNavigate);
            launcher.calls.clear();
            if (c.selected.isEmpty())
                l.clearSelection();
            else
                select({ c.selected });
            QTest::keyClick(l.currentView(), Qt::Key(c.key), c.modifiers);
            // Turns the table's short form into a path. With AutoNavigate on, "docs" becomes the
            // folder in the tree, ".." the tree's parent and an empty string the tree itself; with
            // it off, the tree is expected whatever the case says.
            QString expected = !autoNavigate || c.root.isEmpty() ? tree.root()
                : c.root == QLatin1String("..")                  ? parent
                                                                 : tree.path(c.root);
            EXPECT_EQ(l.Root(), expected);
            EXPECT_EQ(launcher.calls, autoNavigate ? c.launches : std::vector<Call> {});
            auto dialogs = openWindows<PropertiesDialog>();
            EXPECT_EQ(int(dialogs.size()), autoNavigate ? c.propertiesDialogs : 0);
            if (!dialogs.empty()) {
                EXPECT_EQ(dialogs[0]->paths(), QStringList { tree.path(c.selected) });
            }
            // A properties dialog left open would be counted in the next case.
            closeAll();
        }
    }
}

TEST_F(Commands, f5ReloadsAndSeesNewFiles)
{
    for (bool autoNavigate : { true, false }) {
        SCOPED_TRACE(autoNavigate);
        auto &l = show(tree.root());
        l.setAutoNavigate(autoNavigate);
        QSignalSpy changed(&l, &TShellListView::Onpathchange);
        // The flag is formatted as a number, giving new1.txt and then new0.txt, so the second
        // round cannot find the first round's file by mistake.
        QString name = QStringLiteral("new%1.txt").arg(autoNavigate);
        // Created after the list has loaded, so the name can get a row only through the reload.
        tree.file(name);
        QTest::keyClick(l.currentView(), Qt::Key_F5);
        EXPECT_EQ(changed.count(), autoNavigate ? 1 : 0);
        // With AutoNavigate off F5 is ignored, and the file stays unknown although it is on disk.
        EXPECT_EQ(rowOf(name) >= 0, autoNavigate);
    }
}

TEST_F(Commands, backspaceWhileRenamingEditsTheNameAndStaysInTheFolder)
{
    auto &l = show(tree.root());
    select({ QStringLiteral("README") });
    l.StartRename();
    ASSERT_TRUE(editor());
    // The key goes to the editor, where it must edit text; reaching the list, it would open the
    // parent folder.
    QTest::keyClick(editor(), Qt::Key_Backspace);
    EXPECT_EQ(l.Root(), tree.root());
    EXPECT_EQ(editor()->text(), QString()); // the whole name was selected, and deleted
}

TEST_F(Commands, renameSelectsTheNameBeforeTheLastDot)
{
    struct Case
    {
        QString name;
        QString selected;
    };
    // The selection ends before the last dot. In report.final.txt that dot is at index 12, so the
    // first 12 characters are selected. In .bashrc it is at index 0, so nothing is, and a name
    // without a dot is selected whole.
    const std::vector<Case> cases = {
        { QStringLiteral("report.final.txt"), QStringLiteral("report.final") },
        { QStringLiteral("README"), QStringLiteral("README") },
        { QStringLiteral(".bashrc"), QString() },
        { QStringLiteral("docs"), QStringLiteral("docs") },
    };
    auto &l = show(tree.root());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        select({ c.name });
        l.StartRename();
        ASSERT_TRUE(l.isEditing());
        ASSERT_TRUE(editor());
        EXPECT_EQ(editor()->text(), c.name);
        EXPECT_EQ(editor()->selectedText(), c.selected);
        // Escape gives up the edit, so the file keeps its name and the next row can be edited.
        QTest::keyClick(editor(), Qt::Key_Escape);
        EXPECT_FALSE(l.isEditing());
    }
    l.clearSelection();
    // With no row selected there is nothing to rename, and no editor opens.
    l.StartRename();
    EXPECT_FALSE(l.isEditing());
}

TEST_F(Commands, finishedRenameRenamesOrIsRefusedWithoutLoss)
{
    struct Case
    {
        const char *name;
        QString typed;
        std::function<void()> meanwhile; // another program, while the box is open
        bool renamed;
    };
    const std::vector<Case> cases = {
        { "new name", QStringLiteral("summary 2.txt"), {}, true },
        { "an existing name", QStringLiteral("README"), {}, false },
        // The name in the message is shown as the list shows it, not with a stand-in character.
        { "an existing name that is not text", QStringLiteral("ow\\xFF.txt"),
            [this] {
                // The typed text spells the byte as the four characters \xFF. It can clash with
                // this file only if the list turns that spelling back into the single byte, so the
                // refusal shows that it does.
                const int fd = ::open(
                    (QFile::encodeName(tree.root()) + "/ow\xff.txt").constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                ASSERT_GE(fd, 0);
                ::close(fd);
            },
            false },
        { "a slash", QStringLiteral("sub/evil.txt"), {}, false },
        { "renamed away meanwhile", QStringLiteral("mine.txt"),
            [this] {
                // The file is gone under its old name when the edit ends, so the rename has
                // nothing to act on.
                QFile::rename(tree.path(QStringLiteral("report.final.txt")), tree.path(QStringLiteral("theirs.txt")));
            },
            false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have renamed or moved this file, so it is created again, and the
        // name it could have moved to is cleared.
        tree.file(QStringLiteral("report.final.txt"), "report");
        QFile::remove(tree.path(QStringLiteral("theirs.txt")));
        prompts.clear();
        auto &l = show(tree.root());
        select({ QStringLiteral("report.final.txt") });
        // Remembered before the edit: the row is expected to keep its place and show either the
        // new name or, after a refusal, the old one.
        const int row = rowOf(QStringLiteral("report.final.txt"));
        l.StartRename();
        ASSERT_TRUE(editor());
        // Runs between opening the editor and pressing Enter, which is when another program could
        // interfere.
        if (c.meanwhile)
            c.meanwhile();
        editor()->setText(c.typed);
        QTest::keyClick(editor(), Qt::Key_Return);
        // The delegate commits on the next turn of the event loop.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !l.isEditing(); }, 2000));
        EXPECT_TRUE(launcher.calls.empty()); // the Enter that ends the edit opens nothing
        if (c.renamed) {
            EXPECT_TRUE(prompts.texts.isEmpty());
            EXPECT_EQ(l.FolderAt(row)->ShownName(), c.typed);
            QFile file(tree.path(c.typed));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), "report");
        } else {
            // The message comes once the editor is closed, and the keys are the list's again.
            ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.texts.size() == 1; }, 5000));
            // Without the focus the next key press would not reach the list.
            EXPECT_TRUE(l.currentView()->hasFocus());
            EXPECT_TRUE(prompts.texts[0].startsWith(QStringLiteral("无法重命名为“%1”。").arg(c.typed)))
                << prompts.texts[0].toStdString();
            // After a refusal the row goes back to the name it had, even in the case where the
            // file itself has moved elsewhere.
            EXPECT_EQ(l.FolderAt(row)->ShownName(), QStringLiteral("report.final.txt"));
            // README is what a careless rename would overwrite, so its content is checked after
            // every refusal.
            QFile readme(tree.path(QStringLiteral("README")));
            ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
            EXPECT_EQ(readme.readAll(), "readme");
            // The file must survive under one of its two possible names: its own, or the one the
            // other program gave it.
            EXPECT_TRUE(QFile::exists(tree.path(QStringLiteral("report.final.txt")))
                || QFile::exists(tree.path(QStringLiteral("theirs.txt"))));
        }
    }
}

TEST_F(Commands, contextMenuOffersTheVerbsOfTheSelection)
{
    struct Case
    {
        const char *name;
        QStringList selection;
        QString verbs;
    };
    // Expected menus in the form verbsOf() gives: brackets for the submenu and a leading "-" for a
    // disabled verb. A single folder offers paste where a file offers Open With, and rename is
    // disabled for several items because the editor takes one name.
    const std::vector<Case> cases = {
        { "one file", { QStringLiteral("README") },
            QStringLiteral("open [openwith:editor.desktop openas] cut copy delete rename properties") },
        // Nothing on the clipboard yet, so nothing to paste.
        { "one folder", { QStringLiteral("docs") }, QStringLiteral("open cut copy -paste delete rename properties") },
        { "several", { QStringLiteral("docs"), QStringLiteral("README") },
            QStringLiteral("open cut copy delete -rename properties") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto &l = show(tree.root());
        QSignalSpy ownPopup(&l, &TShellListView::contextPopup);
        menusShown.clear();
        select(c.selection);
        rightClick(centreOf(c.selection.front()));
        ASSERT_EQ(menusShown.size(), 1);
        EXPECT_EQ(menusShown[0].toStdString(), c.verbs.toStdString());
        // contextPopup is how the list leaves the menu to its owner, so it must stay silent when
        // the list has shown its own.
        EXPECT_EQ(ownPopup.count(), 0);
    }
}

TEST_F(Commands, withoutSelectionOrAutoContextMenusTheOwnersMenuShows)
{
    auto &l = show(tree.root());
    QSignalSpy ownPopup(&l, &TShellListView::contextPopup);
    // There are two separate reasons for leaving the menu to the owner: first nothing is selected,
    // then an item is selected but AutoContextMenus is off. Each sends contextPopup once, and no
    // verb menu is built.
    l.clearSelection();
    rightClick(emptySpace());
    l.setAutoContextMenus(false);
    select({ QStringLiteral("README") });
    rightClick(centreOf(QStringLiteral("README")));
    EXPECT_EQ(ownPopup.count(), 2);
    EXPECT_TRUE(menusShown.isEmpty());
}

TEST_F(Commands, chosenVerbsRunThroughTheListsHook)
{
    show(tree.root());
    // The working directory belongs to the whole process, so an open that changes it has to
    // restore it.
    const QString before = QDir::currentPath();
    const QString readme = tree.path(QStringLiteral("README"));

    verbToChoose = QStringLiteral("open");
    select({ QStringLiteral("README") });
    rightClick(centreOf(QStringLiteral("README")));
    EXPECT_EQ(launcher.calls, (std::vector<Call> { { Kind::OpenFile, readme, QString() } }));
    EXPECT_EQ(QDir::currentPath(), before);

    // A failed open puts the working directory back too.
    launcher.calls.clear();
    launcher.openFileResult = Launcher::Result::Failed;
    // README is still selected from the step before; the right click does not alter the selection.
    rightClick(centreOf(QStringLiteral("README")));
    EXPECT_EQ(launcher.calls.size(), 1u);
    EXPECT_EQ(QDir::currentPath(), before);

    launcher.calls.clear();
    // The colon form picks the entry inside the submenu. Its second part reaches the launcher as
    // the program to use.
    verbToChoose = QStringLiteral("openwith:editor.desktop");
    rightClick(centreOf(QStringLiteral("README")));
    EXPECT_EQ(launcher.calls, (std::vector<Call> { { Kind::OpenWith, readme, QStringLiteral("editor.desktop") } }));

    verbToChoose = QStringLiteral("openas");
    rightClick(centreOf(QStringLiteral("README")));
    ASSERT_EQ(openWindows<OpenWithDialog>().size(), 1u);
    EXPECT_EQ(openWindows<OpenWithDialog>()[0]->path(), readme);

    verbToChoose = QStringLiteral("properties");
    select({ QStringLiteral("README"), QStringLiteral("docs") });
    // The click lands on one of the two selected items, but the verb applies to both.
    rightClick(centreOf(QStringLiteral("docs")));
    ASSERT_EQ(openWindows<PropertiesDialog>().size(), 1u);
    QStringList shown = openWindows<PropertiesDialog>()[0]->paths();
    // Sorted because the order of the selection is not what is checked; README sorts before docs
    // since capitals come first.
    shown.sort();
    EXPECT_EQ(shown, (QStringList { tree.path(QStringLiteral("README")), tree.path(QStringLiteral("docs")) }));

    // "rename" is the list's own: in-place editing, not a dialog.
    verbToChoose = QStringLiteral("rename");
    select({ QStringLiteral("report.final.txt") });
    rightClick(centreOf(QStringLiteral("report.final.txt")));
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->selectedText(), QStringLiteral("report.final"));
}

TEST_F(Commands, autoRefreshReloadsOnNamesInTheShownFolderOnly)
{
    tree.file(QStringLiteral("docs/sub/deep.txt"));
    auto &l = show(tree.root());
    // Counts are compared with this starting value, so watches that run for other reasons do not
    // matter.
    const int before = FolderChangeThread::runningCount();
    l.setAutoRefresh(true);
    EXPECT_EQ(FolderChangeThread::runningCount(), before + 1);
    QSignalSpy changed(&l, &TShellListView::Onpathchange);

    QFile existing(tree.path(QStringLiteral("README")));
    // Changes content but no name in the shown folder. The file created next adds a name, but two
    // levels further down. Neither may cause a reload.
    ASSERT_TRUE(existing.open(QIODevice::Append));
    existing.write("written");
    existing.close();
    tree.file(QStringLiteral("docs/sub/another.txt"));
    // Read by the watch and let go: a change it raised would have reached the window by now.
    ASSERT_TRUE(watchEventsAllRead());
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 0);

    tree.file(QStringLiteral("arrived.txt"));
    // Nobody calls for a reload here, so the row can appear only because the watch noticed the new
    // name.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(QStringLiteral("arrived.txt")) >= 0; }, 5000));
    EXPECT_GE(changed.count(), 1);
    // Each shown folder gets a fresh watch; the old one ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return FolderChangeThread::runningCount() == before + 1; }, 5000));

    QFile::remove(tree.path(QStringLiteral("arrived.txt")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowOf(QStringLiteral("arrived.txt")) < 0; }, 5000));

    // This place is not a folder on disk, so the watch ends although AutoRefresh stays switched
    // on. Going back to a real folder starts one again without setting the option a second time.
    ASSERT_TRUE(l.setRoot(QStringLiteral("rfMyComputer")));
    EXPECT_TRUE(l.AutoRefresh());
    EXPECT_TRUE(QTest::qWaitFor([&] { return FolderChangeThread::runningCount() == before; }, 5000));

    ASSERT_TRUE(l.setRoot(tree.root()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return FolderChangeThread::runningCount() == before + 1; }, 5000));
    // Destroying the list must end its watch as well. The count is polled because the thread may
    // need a moment to finish.
    drop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return FolderChangeThread::runningCount() == before; }, 5000));
}

TEST_F(Commands, copyCutAndPasteGoThroughTheClipboardAndAPasteReloads)
{
    struct Case
    {
        const char *verb;
        bool sourceStays;
    };
    // Both verbs take the same path through the clipboard and differ in whether the source is
    // still there after the paste.
    for (const Case &c : { Case { "copy", true }, Case { "cut", false } }) {
        SCOPED_TRACE(c.verb);
        tree.file(QStringLiteral("moving.txt"), "payload");
        // The round before left a file of this name in docs, and the paste would otherwise meet a
        // name that is already taken.
        QFile::remove(tree.path(QStringLiteral("docs/moving.txt")));
        auto &l = show(tree.root());
        verbToChoose = QString::fromLatin1(c.verb);
        select({ QStringLiteral("moving.txt") });
        rightClick(centreOf(QStringLiteral("moving.txt")));
        EXPECT_TRUE(clipboard.content.formats.value(QStringLiteral("text/uri-list")).contains("moving.txt"));

        // Set up after the list has loaded and the file has been copied or cut, so the changes it
        // counts come from the paste.
        QSignalSpy changed(&l, &TShellListView::Onpathchange);
        verbToChoose = QStringLiteral("paste");
        select({ QStringLiteral("docs") });
        rightClick(centreOf(QStringLiteral("docs")));
        // The surrounding spaces matter: a disabled entry reads " -paste " and would not match.
        EXPECT_TRUE(menusShown.last().contains(QStringLiteral(" paste "))) << menusShown.last().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(tree.path(QStringLiteral("docs/moving.txt"))); }, 5000));
        // A move may show the new file before the old one is gone, so the source is polled
        // separately. For a copy the condition holds at once.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return QFile::exists(tree.path(QStringLiteral("moving.txt"))) == c.sourceStays; }, 5000));
        EXPECT_GE(changed.count(), 1); // the list reloaded after the paste
    }
}

TEST_F(Commands, deleteMovesToTheTrashAndTheTrashRestores)
{
    // The trash lies under the XDG data folder. Pointing that into the temporary tree keeps the
    // user's own trash out of the test and lets the end of the test inspect it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(tree.path(QStringLiteral(".data"))));
    // A factory is used because each operation gets its own prompts object; this one answers the
    // confirmation with yes.
    FileOperationPrompts::setFactory([&](FileOperationKind) {
        auto p = std::make_unique<FakeFileOperationPrompts>();
        p->confirmAnswers = { true };
        return p;
    });
    auto &l = show(tree.root());
    verbToChoose = QStringLiteral("delete");
    select({ QStringLiteral("README") });
    rightClick(centreOf(QStringLiteral("README")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(tree.path(QStringLiteral("README"))); }, 5000));

    ASSERT_TRUE(l.setRoot(QStringLiteral("rfRecycleBin")));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&l));
    // The trash lists the item under the name it had before it was deleted, which is why it can be
    // found as README.
    ASSERT_GE(rowOf(QStringLiteral("README")), 0);
    verbToChoose = QStringLiteral("restore");
    select({ QStringLiteral("README") });
    rightClick(centreOf(QStringLiteral("README")));
    EXPECT_TRUE(menusShown.last().startsWith(QStringLiteral("restore delete properties")))
        << menusShown.last().toStdString();
    // Restoring puts the file back where it came from, and the content read below shows that it is
    // the same one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(tree.path(QStringLiteral("README"))); }, 5000));
    QFile readme(tree.path(QStringLiteral("README")));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    EXPECT_EQ(readme.readAll(), "readme");
    // 回收站 shows what is left once the restore is done.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !l.isLoading() && rowOf(QStringLiteral("README")) < 0; }, 5000));

    // 彻底删除 asks its own question, erases for good and never trashes a second time.
    QStringList asked; // written on the operation's worker
    // The text is added on the worker and read here on the test's thread, so both sides take this
    // lock.
    std::mutex askedMutex;
    // Replaces the earlier factory to record each question as well as agree to it.
    FileOperationPrompts::setFactory([&](FileOperationKind) {
        auto p = std::make_unique<FakeFileOperationPrompts>();
        p->confirmAnswers = { true };
        p->onConfirm = [&](const QString &text) {
            std::lock_guard lock(askedMutex);
            asked << text;
        };
        return p;
    });
    ASSERT_TRUE(l.setRoot(tree.root()));
    verbToChoose = QStringLiteral("delete");
    select({ QStringLiteral("README") });
    rightClick(centreOf(QStringLiteral("README")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(tree.path(QStringLiteral("README"))); }, 5000));
    ASSERT_TRUE(l.setRoot(QStringLiteral("rfRecycleBin")));
    ASSERT_GE(rowOf(QStringLiteral("README")), 0);
    {
        std::lock_guard lock(askedMutex);
        // Forgets whatever moving the file to the trash asked, so the list below holds the
        // questions of the permanent deletion alone.
        asked.clear();
    }
    select({ QStringLiteral("README") });
    rightClick(centreOf(QStringLiteral("README")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !l.isLoading() && rowOf(QStringLiteral("README")) < 0; }, 5000));
    {
        std::lock_guard lock(askedMutex);
        // Exactly one question, stating the number of items and that the deletion cannot be
        // undone.
        EXPECT_EQ(asked, QStringList { QStringLiteral("确实要永久删除这 1 项吗？删除后无法还原。") });
    }
    const QString files = tree.path(QStringLiteral(".data/Trash/files"));
    // An empty folder shows both that the file was erased and that it was not put into the trash
    // again under another name.
    EXPECT_EQ(QDir(files).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    // The factory refers to local variables of this test, so it is removed before they go out of
    // scope.
    FileOperationPrompts::setFactory({});
    qunsetenv("XDG_DATA_HOME");
}

TEST_F(Commands, shownFolderRemovedWithAutoRefreshShowsItsParent)
{
    const QString doomed = tree.folder(QStringLiteral("doomed"));
    tree.file(QStringLiteral("doomed/a.txt"));
    auto &l = show(doomed);
    l.setAutoRefresh(true);
    ASSERT_EQ(l.count(), 1);
    // The content is deleted before the folder itself, so the list can first lose its last file
    // and then its own folder. It must end at the parent without showing a message.
    QDir(doomed).removeRecursively();
    EXPECT_TRUE(QTest::qWaitFor([&] { return l.Root() == tree.root(); }, 5000));
    EXPECT_TRUE(prompts.texts.isEmpty());
    // The parent is watched in turn.
    tree.file(QStringLiteral("after.txt"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowOf(QStringLiteral("after.txt")) >= 0; }, 5000));
}

namespace {

// A file or folder whose name is these bytes, in folder.
QString makeNamed(const QString &folder, const QByteArray &name, bool isFolder)
{
    // The path is joined as bytes because the name may not be valid text. The returned string
    // comes from decode(), whose result encode() turns back into the same bytes.
    const QByteArray path = FileName::encode(folder) + '/' + name;
    if (isFolder)
        EXPECT_EQ(::mkdir(path.constData(), 0755), 0);
    else
        ::close(::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    return FileName::decode(path);
}

// Asks the file system about precisely these bytes, without a detour through QString. lstat also
// means that a link would be judged by itself and not by its target.
bool existsAsBytes(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

} // namespace

// Names that are not UTF-8 went through QString and were encoded again: opening either of two
// such files opened the other, and a GBK folder listed as empty.
TEST_F(Commands, everyCommandOfTheListActsOnTheFileWithThoseVeryBytes)
{
    struct Case
    {
        QByteArray bytes;
        const char *shown;
        bool folder;
    };
    // The first two names are a pair: the second holds a real U+FFFD, the character an invalid
    // byte usually decodes to, so a lossy conversion would make them the same. GBK names are shown
    // decoded with a note, while U+202E and the line break are shown as escapes so that they
    // cannot disturb the display.
    const std::vector<Case> cases = {
        { "bad\xff.txt", "bad\\xFF.txt", false },
        { "bad\xef\xbf\xbd.txt", "bad\xef\xbf\xbd.txt", false },
        { "\xc4\xe3\xba\xc3.txt", "你好.txt（GBK）", false },
        { "\xd0\xc2\xbd\xa8\xce\xc4\xbc\xfe\xbc\xd0", "新建文件夹（GBK）", true },
        { "rtl\xe2\x80\xaetxt.exe", "rtl\\u202Etxt.exe", false },
        { "line\nbreak.txt", "line\\nbreak.txt", false },
    };
    const QString odd = tree.folder(QStringLiteral("odd"));
    for (const Case &c : cases) {
        const QString made = makeNamed(odd, c.bytes, c.folder);
        // The folder needs an entry, since a folder opened under wrong bytes would simply look
        // empty.
        if (c.folder)
            makeNamed(made, "inside.txt", false);
    }
    auto &l = show(odd);
    // The two names that resemble each other must both be present.
    ASSERT_EQ(l.count(), int(cases.size()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        const QByteArray exact = FileName::encode(odd) + '/' + c.bytes;
        // Rows are found by the decoded name, which keeps the bytes; the text on screen is a
        // separate, readable form and is checked against the table.
        const QString name = FileName::decode(c.bytes);
        const int row = rowOf(name);
        ASSERT_GE(row, 0);
        EXPECT_EQ(l.model()->data(l.model()->index(row, 0), Qt::DisplayRole).toString(), QString::fromUtf8(c.shown));
        EXPECT_EQ(FileName::encode(l.FolderAt(row)->ParsingName()), exact);

        select({ name });
        const QStringList selected = PathList::toPaths(SelectedPathList(&l));
        ASSERT_EQ(selected.size(), 1);
        // The path that leaves the list for commands must carry the same bytes as the one the row
        // holds.
        EXPECT_EQ(FileName::encode(selected[0]), exact);

        launcher.calls.clear();
        doubleClick(centreOf(name));
        if (c.folder) {
            EXPECT_EQ(FileName::encode(l.Root()), exact);
            EXPECT_EQ(rowOf(QStringLiteral("inside.txt")), 0);
            // Leaving the folder by Backspace brings the list back to odd, where the rest of this
            // case continues.
            QTest::keyClick(l.currentView(), Qt::Key_Backspace);
            ASSERT_TRUE(waitLoaded(l));
            EXPECT_EQ(l.Root(), odd);
        } else {
            ASSERT_EQ(launcher.calls.size(), 1u);
            EXPECT_EQ(FileName::encode(launcher.calls[0].path), exact);
        }

        // Renaming starts from the name as shown; what is left alone keeps its bytes.
        select({ name });
        l.StartRename();
        ASSERT_TRUE(editor());
        EXPECT_EQ(editor()->text(), QString::fromUtf8(c.shown));
        // Moves the cursor to the end and drops the selection; otherwise the typed character would
        // replace the selected part of the name.
        editor()->end(false);
        QTest::keyClicks(editor(), QStringLiteral("2"));
        QTest::keyClick(editor(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !l.isEditing(); }, 5000));
        EXPECT_TRUE(prompts.texts.isEmpty()) << prompts.texts.join(' ').toStdString();
        // The text typed is the shown name plus "2", yet the file must be called by its old bytes
        // plus "2". Thus bad\xFF.txt2 in the editor gives the single byte 0xFF on disk, not four
        // characters, and the （GBK） note does not become part of the name.
        EXPECT_TRUE(existsAsBytes(exact + "2"));
        EXPECT_FALSE(existsAsBytes(exact));
        // The Enter that ended the edit opened nothing.
        EXPECT_EQ(l.Root(), odd);
    }
}

// A refresh (F5, the watcher) while a name was being typed threw the edit away.
TEST_F(Commands, aRefreshWhileANameIsEditedWaitsUntilTheEditEnds)
{
    auto &l = show(tree.root());
    select({ QStringLiteral("README") });
    l.StartRename();
    ASSERT_TRUE(editor());
    editor()->setText(QStringLiteral("README.md"));
    tree.file(QStringLiteral("meanwhile.txt"));
    QSignalSpy changed(&l, &TShellListView::Onpathchange);
    // Two requests by different ways, a direct call and the key. The key goes to the view and not
    // to the editor, so it does count as a request to refresh.
    l.Reload();
    QTest::keyClick(l.currentView(), Qt::Key_F5);
    EXPECT_TRUE(l.isEditing());
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->text(), QStringLiteral("README.md"));
    // The new file is on disk but has no row yet, which shows that the refresh is waiting and not
    // merely that the editor survived it.
    EXPECT_LT(rowOf(QStringLiteral("meanwhile.txt")), 0);
    EXPECT_EQ(changed.count(), 0);

    // Ending the edit performs the rename and then lets the waiting refresh run, so both new names
    // must turn up in the list.
    QTest::keyClick(editor(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(QStringLiteral("meanwhile.txt")) >= 0; }, 5000));
    EXPECT_GE(rowOf(QStringLiteral("README.md")), 0);
    EXPECT_TRUE(QFile::exists(tree.path(QStringLiteral("README.md"))));
    EXPECT_EQ(changed.count(), 1); // the two asks became one refresh
}

// The context menu's 剪切 put the files on the clipboard but drew nothing as cut.
TEST_F(Commands, aCutFromTheContextMenuGhostsItsItemsUntilTheClipboardHoldsACopy)
{
    auto &l = show(tree.root());
    const QString readme = tree.path(QStringLiteral("README"));
    const QString report = tree.path(QStringLiteral("report.final.txt"));
    verbToChoose = QStringLiteral("cut");
    select({ QStringLiteral("README"), QStringLiteral("report.final.txt") });
    rightClick(centreOf(QStringLiteral("README")));
    EXPECT_TRUE(l.isCut(readme));
    EXPECT_TRUE(l.isCut(report));
    // An item that was not selected must not be marked.
    EXPECT_FALSE(l.isCut(tree.path(QStringLiteral("docs"))));

    // Drawn lighter than the same row not cut.
    const QRect cell = l.currentView()->visualRect(l.model()->index(rowOf(QStringLiteral("README")), 0));
    // The selection is cleared before both pictures, so that the highlight cannot be what makes
    // them differ. The same rectangle is used for both.
    l.clearSelection();
    const QImage ghosted = l.currentView()->viewport()->grab(cell).toImage();

    verbToChoose = QStringLiteral("copy");
    // Copying a different item is enough: the marks follow what the clipboard holds, not what
    // happens to the marked files.
    select({ QStringLiteral("docs") });
    rightClick(centreOf(QStringLiteral("docs")));
    EXPECT_FALSE(l.isCut(readme));
    EXPECT_FALSE(l.isCut(report));
    l.clearSelection();
    const QImage plain = l.currentView()->viewport()->grab(cell).toImage();
    EXPECT_NE(ghosted, plain);
}

// The menu over 100,000 selected rows named every row's path before it opened, and its
// cut wrote the clipboard's formats on the window's thread. The menu now names none,
// the cut is written on a worker, and the marks come with the clipboard.
TEST_F(Commands, aCutOfManyRowsFromTheMenuIsWrittenOffTheWindowAndMarksThemAll)
{
    // Enough rows to make the cut a bulk operation, yet quick to create.
    for (int i = 0; i < 3000; ++i)
        tree.file(QStringLiteral("many/f%1.txt").arg(i));
    auto &l = show(tree.path(QStringLiteral("many")));
    ASSERT_EQ(l.count(), 3000);
    verbToChoose = QStringLiteral("cut");
    l.selectAll();
    rightClick(centreOf(QStringLiteral("f0.txt")));
    // The marks appear after the worker has written the clipboard, so they are waited for. The
    // first and the last file made are both checked, to cover more than the row that was clicked.
    QTRY_VERIFY(
        l.isCut(tree.path(QStringLiteral("many/f0.txt"))) && l.isCut(tree.path(QStringLiteral("many/f2999.txt"))));
    ClipboardFiles::Transfer transfer;
    // Reads the clipboard back as a paste would: the list has to hold all 3000 files, and the
    // transfer has to say cut, or a paste would copy them.
    const QStringList files = ClipboardFiles::filesIn(ClipboardStore::instance().snapshot(), &transfer);
    EXPECT_EQ(files.size(), 3000);
    EXPECT_EQ(transfer, ClipboardFiles::Transfer::Cut);
    EXPECT_TRUE(files.contains(tree.path(QStringLiteral("many/f1234.txt"))));
}
