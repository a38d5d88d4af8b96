// File commands of the main window: cut, copy, paste, delete, the file list's background
// menu, its keys, drops onto a folder in the list, and the folder watcher.
#include "tarnwick/MainWindow.h"

#include "core/fileops/ClipboardFiles.h"
#include "core/fileops/FileOperation.h"
#include "core/fileops/FileOperationThread.h"
#include "core/fileops/FileSystemOps.h"
#include "core/fileops/PasteThread.h"
#include "core/fileops/PathList.h"
#include "core/fileops/UndoStack.h"
#include "core/namespace/ClassIds.h"
#include "core/namespace/NameDisplay.h"
#include "core/namespace/TShellChangeNotifier.h"
#include "core/system/Launcher.h"
#include "core/system/UserPrompts.h"
#include "core/system/Workers.h"
#include "widgets/DialogFileOperationPrompts.h"
#include "widgets/SelectedPathList.h"
#include "widgets/SelectionDelete.h"
#include "widgets/TShellListView.h"
#include "widgets/TStatusBar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QThread>
#include <QToolButton>
#include <QTreeView>

namespace {

// Base names handed to CreateNewFolder() and CreateNewFile(). The extension of the text file is a
// separate argument, txt, so it must not be added to kNewText as well.
const QString kNewFolder = QStringLiteral("新建文件夹");
const QString kNewText = QStringLiteral("新建 文本文档");

} // namespace

// Keys and drops of the file list reach the main window first: installed after the list's own filter.
class MainWindow::FileListEvents final : public QObject
{
public:
    FileListEvents(MainWindow *form, QObject *parent)
        : QObject(parent)
        , m_form(form)
    {
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            return m_form->handleListKey(static_cast<QKeyEvent *>(event));
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (m_form->acceptsListDrop(drag->source())) {
                drag->setDropAction(Qt::MoveAction);
                drag->accept();
            } else if (MainWindow::isOutsideDrop(drag)
                && !m_form->outsideDropTarget(qobject_cast<QWidget *>(watched), drag->position().toPoint()).isEmpty()) {
                // Never Move to the other program: it would take that as leave to delete its files.
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            const QPoint at = drop->position().toPoint();
            auto *viewport = qobject_cast<QWidget *>(watched);
            if (MainWindow::isOutsideDrop(drop) && !m_form->acceptsListDrop(drop->source())) {
                // The offer is read now, while the drag lasts; the question waits for its end.
                const QString target = m_form->outsideDropTarget(viewport, at);
                if (target.isEmpty()) {
                    drop->ignore();
                    return true;
                }
                const QByteArray uriList = drop->mimeData()->data(ClipboardFiles::uriListFormat);
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
                QMetaObject::invokeMethod(
                    m_form, [form = m_form, target, uriList] { form->dropFromOutside(target, uriList); },
                    Qt::QueuedConnection);
                return true;
            }
            if (!m_form->acceptsListDrop(drop->source())) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::IgnoreAction); // the transfer below does the work, not the drag
            drop->accept();
            // The question is asked once the drag has ended, not inside it.
            QMetaObject::invokeMethod(
                m_form,
                [form = m_form, viewport, at] {
                    if (viewport)
                        form->dropOnListRow(viewport, at);
                },
                Qt::QueuedConnection);
            return true;
        }
        default:
            return false;
        }
    }

private:
    MainWindow *m_form;
};

void MainWindow::setUpFileCommands()
{
    DialogFileOperationPrompts::setParentWindow(this);
    // ToolButton4..ToolButton7
    connect(m_cutButton, &QToolButton::clicked, this, &MainWindow::cutSelection);
    connect(m_copyButton, &QToolButton::clicked, this, &MainWindow::copySelection);
    connect(m_pasteButton, &QToolButton::clicked, this, &MainWindow::pasteIntoShownFolder);
    connect(m_deleteButton, &QToolButton::clicked, this, &MainWindow::deleteSelection);

    // PopupMenu1, in the design's order; each entry keeps its design name (N7..N19) as object name.
    struct Entry
    {
        void (MainWindow::*command)(); // none for a separator
        QString caption;
        const char *designName;
        QKeySequence keys = {}; // the window's own key for it, shown beside the caption
    };
    const Entry entries[] = {
        { &MainWindow::refreshList, QStringLiteral("刷新"), "N7", QKeySequence(Qt::Key_F5) },
        { &MainWindow::pasteIntoShownFolder, QStringLiteral("粘贴"), "N6", QKeySequence(Qt::CTRL | Qt::Key_V) },
        { nullptr, QStringLiteral("-"), "N8" },
        { &MainWindow::newFolder, QStringLiteral("新建文件夹"), "N9", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N) },
        { &MainWindow::newTextFile, QStringLiteral("新建  文本"), "N10" },
        { &MainWindow::openNewFolder, QStringLiteral("新建文件夹  打开"), "N11" },
        { &MainWindow::openNewTextFile, QStringLiteral("新建  文本  打开"), "N12" },
        { nullptr, QStringLiteral("-"), "N13" },
        { &MainWindow::showLargeIcons, QStringLiteral("大图标"), "N14" },
        { &MainWindow::showSmallIcons, QStringLiteral("小图标"), "N15" },
        { &MainWindow::showList, QStringLiteral("列  表"), "N16" },
        { &MainWindow::showDetails, QStringLiteral("详细信息"), "N17" },
        { nullptr, QStringLiteral("-"), "N18" },
        { &MainWindow::showFolderProperties, QStringLiteral("属性"), "N19" },
    };
    m_listMenu->clear();
    for (const Entry &e : entries) {
        QAction *action = e.command ? m_listMenu->addAction(e.caption) : m_listMenu->addSeparator();
        action->setObjectName(QLatin1String(e.designName));
        // Shown beside the caption; an entry of a menu that pops up takes no key itself.
        action->setShortcut(e.keys);
        if (e.command)
            connect(action, &QAction::triggered, this, e.command);
    }
    // Undo and redo, after the specified entries, each named after its step.
    m_listMenu->addSeparator()->setObjectName(QStringLiteral("UndoSeparator"));
    m_undoAction = m_listMenu->addAction(QStringLiteral("撤销"));
    m_undoAction->setObjectName(QStringLiteral("actUndo"));
    m_redoAction = m_listMenu->addAction(QStringLiteral("重做"));
    m_redoAction->setObjectName(QStringLiteral("actRedo"));
    m_undoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_redoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    connect(m_undoAction, &QAction::triggered, this, &MainWindow::undoLastStep);
    connect(m_redoAction, &QAction::triggered, this, &MainWindow::redoLastStep);
    // What only the mouse did: sorting by a column header, a drop on the quick-launch bar.
    m_listMenu->addSeparator()->setObjectName(QStringLiteral("KeysSeparator"));
    QMenu *sortMenu = m_listMenu->addMenu(QStringLiteral("排序方式"));
    sortMenu->setObjectName(QStringLiteral("SortMenu"));
    sortMenu->menuAction()->setObjectName(QStringLiteral("actSort"));
    connect(sortMenu, &QMenu::aboutToShow, this, [this, sortMenu] { fillSortMenu(sortMenu); });
    fillSortMenu(sortMenu);
    QAction *addToBar = m_listMenu->addAction(QStringLiteral("添加到快速启动栏"));
    addToBar->setObjectName(QStringLiteral("actAddToLaunchBar"));
    addToBar->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    connect(addToBar, &QAction::triggered, this, &MainWindow::addToLaunchBar);
    UndoStack &undo = UndoStack::instance();
    undo.setEnabled(true);
    connect(&undo, &UndoStack::changed, this, &MainWindow::showUndoCaptions);
    showUndoCaptions();
    for (const QKeySequence &keys : { QKeySequence(Qt::CTRL | Qt::Key_Z) }) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(kMainWindowKeys);
        connect(shortcut, &QShortcut::activated, this, &MainWindow::undoLastStep);
    }
    for (const QKeySequence &keys :
        { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y) }) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(kMainWindowKeys);
        connect(shortcut, &QShortcut::activated, this, &MainWindow::redoLastStep);
    }
    connect(m_list, &TShellListView::itemRenamed, this, [](const QString &from, const QString &to) {
        if (!from.startsWith(QLatin1Char('/')) || !to.startsWith(QLatin1Char('/')))
            return;
        FileOperationStep step { FileOperationStep::What::Moved, from, to, false, {} };
        // Taken where the rename was made, right after it.
        step.identity = FileSystemOps::identityOf(to);
        UndoStack::instance().push({ UndoKind::Rename, { std::move(step) } });
    });
    // A new folder or file is renamed in place as soon as the list shows it.
    connect(m_list, &TShellListView::loadFinished, this, [this] {
        tellShownFolder();
        if (!m_selectWhenListed.isEmpty())
            selectWhenListed(m_selectWhenListed);
        if (m_renameWhenListed.isEmpty())
            return;
        for (int row = 0; row < m_list->count(); ++row) {
            if (m_list->FolderAt(row)->ParsingName() == m_renameWhenListed) {
                m_renameWhenListed.clear();
                m_list->clearSelection();
                m_list->selectRow(row, true);
                m_list->currentView()->setFocus();
                m_list->StartRename();
                return;
            }
        }
    });

    auto *filter = new FileListEvents(this, this);
    for (QAbstractItemView *view : { static_cast<QAbstractItemView *>(m_list->reportView()),
             static_cast<QAbstractItemView *>(m_list->iconView()) }) {
        view->installEventFilter(filter);
        view->viewport()->installEventFilter(filter);
    }

    // ATFileNotification1: names created, deleted or renamed in the shown folder.
    m_watchCoalesce = new QTimer(this);
    m_watchCoalesce->setSingleShot(true);
    connect(m_watchCoalesce, &QTimer::timeout, this, &MainWindow::refreshList);
    m_folderWatcher = new TShellChangeNotifier;
    m_folderWatcher->setWatchSubTree(false);
    m_folderWatcher->setNotifyFilters(nfFileNameChange | nfDirNameChange);
    connect(m_list, &TShellListView::Onpathchange, this, [this] {
        removeLeftoversOf(m_list->Root());
        if (!m_folderWatcher)
            return;
        // Stop, set, start at every change of folder, before the list reads it; the next
        // folder's refreshes do not wait as long as the last one's did.
        m_watchCoalesce->stop();
        if (!m_list->isReloading())
            m_lastRefreshMs = 0;
        if (m_folderWatcher->Root() != m_list->Root())
            m_folderWatcher->setRoot(m_list->Root());
        else
            m_folderWatcher->restart();
    });
    connect(m_list, &TShellListView::folderGone, this, [this](const QString &gone, const QString &shown) {
        m_list->showNotice(QStringLiteral("文件夹“%1”已不存在，已转到“%2”。")
                               .arg(NameDisplay::shown(gone), NameDisplay::shown(shown)));
    });
    m_folderWatcher->setRoot(m_list->Root());
    m_folderWatcher->setOnChange([this] {
        // The folder shown, or one above it, was renamed or moved: the list goes with it.
        const QString moved = m_folderWatcher->movedTo();
        if (!moved.isEmpty() && m_folderWatcher->Root() == m_list->Root()) {
            followMovedFolder(m_list->Root(), moved);
            return;
        }
        // A burst (a copy of thousands of files) becomes one refresh now and then, spaced by
        // twice what the last refresh took, so the window keeps answering.
        if (!m_watchCoalesce->isActive())
            m_watchCoalesce->start(std::max(150, 2 * m_lastRefreshMs));
    });
}

void MainWindow::followMovedFolder(const QString &from, const QString &to)
{
    // A refresh still waiting was meant for the old path, which navigate() is about to leave.
    m_watchCoalesce->stop();
    QString error;
    if (navigate(to, &error))
        m_list->showNotice(
            QStringLiteral("文件夹“%1”已移到“%2”。").arg(NameDisplay::shown(from), NameDisplay::shown(to)));
    else
        refreshList(); // gone again already: the list finds the nearest folder that exists
}

void MainWindow::removeLeftoversOf(const QString &folder)
{
    // Work in progress of a copy that was killed goes at the first visit of its folder.
    static QSet<QString> visited;
    // The set lasts as long as the process and is shared by all windows, so a folder is handled at
    // most once in a run. Roots that are not absolute paths are passed over.
    if (!folder.startsWith(QLatin1Char('/')) || visited.contains(folder))
        return;
    // Entered before the worker starts, so coming back while it is still at work does not start a
    // second one.
    visited.insert(folder);
    // The lambda holds its own copy of the path and nothing of the window, so the thread can
    // finish after the window has gone.
    QThread *worker = QThread::create([folder] { FileSystemOps::removeStaleTemporaries(folder); });
    // The thread object deletes itself once finished; no member keeps a pointer to it.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    Workers::track(worker, {});
    worker->start(QThread::LowPriority);
}

// The timer is stopped first so that no refresh is left waiting once watching ends. A second call
// does no harm, as deleting a null pointer does nothing.
void MainWindow::stopFolderWatcher()
{
    if (m_watchCoalesce)
        m_watchCoalesce->stop();
    delete m_folderWatcher;
    m_folderWatcher = nullptr;
}

void MainWindow::cutSelection()
{
    putSelectionOnClipboard(true);
}

void MainWindow::copySelection()
{
    putSelectionOnClipboard(false);
}

void MainWindow::putSelectionOnClipboard(bool cut)
{
    // The list marks what this put cuts as the clipboard takes it, and only then.
    QPointer<TShellListView> list = m_list;
    // The QPointer becomes null if the list is destroyed before the clipboard reports back, and
    // the marks are then dropped.
    PutFilesOnClipboard(m_list->selectedPaths(), cut, [list](const ClipboardContents &contents) {
        if (list)
            list->takeCutMarks(contents);
    });
}

void MainWindow::pasteInto(const QString &destination)
{
    PasteThread::startFor(destination);
}

void MainWindow::deleteSelection()
{
    startDelete(FileOperationKind::Delete);
}

void MainWindow::eraseSelection()
{
    startDelete(FileOperationKind::Erase);
}

void MainWindow::startDelete(FileOperationKind kind)
{
    if (!m_selectionDelete)
        m_selectionDelete = new SelectionDelete(m_list);
    // In 回收站 a delete erases; the list then shows what is left.
    const bool inTrash = m_list->Root() == ClassIds::RecycleBin;
    m_selectionDelete->start(kind, [this, inTrash](bool) {
        if (inTrash && m_list->Root() == ClassIds::RecycleBin)
            refreshList();
    });
}

void MainWindow::showUndoCaptions()
{
    const UndoStack &undo = UndoStack::instance();
    m_undoAction->setText(undo.undoCaption());
    // Both entries are also disabled while the stack is busy, so the menu cannot start a second
    // step on top of a running one.
    m_undoAction->setEnabled(undo.nextUndo() && !undo.busy());
    m_redoAction->setText(undo.redoCaption());
    m_redoAction->setEnabled(undo.nextRedo() && !undo.busy());
}

void MainWindow::undoLastStep()
{
    // A text field takes back its own typing.
    if (textFieldHasFocus())
        return;
    // The shortcut does not depend on the menu entry being enabled, so it can arrive when there is
    // nothing to undo; the beep answers that.
    if (!UndoStack::instance().undo())
        UserPrompts::instance().beep();
}

void MainWindow::redoLastStep()
{
    if (textFieldHasFocus())
        return;
    if (!UndoStack::instance().redo())
        UserPrompts::instance().beep();
}

void MainWindow::newItemMade(const QString &path, UndoKind kind, bool rename)
{
    const FileSystemOps::Entry entry = FileSystemOps::entryOf(path);
    if (entry.type == FileSystemOps::EntryType::Missing)
        return; // it could not be made: nothing to take back
    FileOperationStep step { FileOperationStep::What::Created, QString(), path, false, { { QString(), entry } } };
    step.identity = FileSystemOps::identityOf(path);
    UndoStack::instance().push({ kind, { std::move(step) } });
    if (!rename)
        return;
    m_renameWhenListed = path;
    refreshList();
}

// Reloads the shown folder and measures how long that took, which sets the pace of the watcher's
// next refresh. The history flag covers only Reload(); a return added between the two assignments
// would leave it on.
void MainWindow::refreshList()
{
    QElapsedTimer clock;
    clock.start();
    m_suppressHistory = true;
    m_list->Reload();
    m_suppressHistory = false;
    // A reload of 40 ms gives a wait of 150 ms, the larger of 150 and 80, while one of 600 ms
    // gives 1200 ms.
    m_lastRefreshMs = int(clock.elapsed());
}

// The menu table and the button need a command without arguments, which pasteInto() is not.
void MainWindow::pasteIntoShownFolder()
{
    pasteInto(m_list->Root());
}

void MainWindow::newFolder()
{
    newItemMade(CreateNewFolder(m_list->Root(), kNewFolder), UndoKind::NewFolder, true);
}

void MainWindow::newTextFile()
{
    newItemMade(CreateNewFile(m_list->Root(), kNewText, QStringLiteral("txt")), UndoKind::NewFile, true);
}

void MainWindow::openNewFolder()
{
    const QString folder = CreateNewFolder(m_list->Root(), kNewFolder);
    // Nothing is renamed or reloaded here, as the list moves into the new folder next.
    newItemMade(folder, UndoKind::NewFolder, false);
    QString error;
    if (!m_list->setRoot(folder, &error))
        UserPrompts::instance().error(error);
}

void MainWindow::openNewTextFile()
{
    const QString file = CreateNewFile(m_list->Root(), kNewText, QStringLiteral("txt"));
    newItemMade(file, UndoKind::NewFile, false);
    // An empty path means that no file was made, so there is nothing to open.
    if (!file.isEmpty())
        Launcher::instance().openFile(file);
}

void MainWindow::showFolderProperties()
{
    ShowProperties(m_list->Root(), this);
}

bool MainWindow::handleListKey(QKeyEvent *event)
{
    // While a name is being edited the keys belong to the editor; otherwise Delete would remove
    // the file instead of a character.
    if (m_list->isEditing())
        return false;
    // Delete on the numeric pad carries the keypad modifier and would fail the exact comparisons
    // below if it were not masked out.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_F2 && modifiers == Qt::NoModifier) {
        m_list->StartRename();
        return true;
    }
    // The modifiers must match exactly. Ctrl+Delete fits neither Delete case and leaves through
    // the default branch further down.
    if (event->key() == Qt::Key_Delete && modifiers == Qt::NoModifier) {
        deleteSelection();
        return true;
    }
    if (event->key() == Qt::Key_Delete && modifiers == Qt::ShiftModifier) {
        eraseSelection();
        return true;
    }
    // Control only has to be among the modifiers here, so Ctrl+Shift+C copies just as Ctrl+C does.
    if (!(event->modifiers() & Qt::ControlModifier))
        return false;
    switch (event->key()) {
    case Qt::Key_A:
        m_list->selectAll();
        return true;
    case Qt::Key_C:
        copySelection();
        return true;
    case Qt::Key_V:
        pasteInto(m_list->Root());
        return true;
    case Qt::Key_X:
        cutSelection();
        return true;
    default:
        return false;
    }
}

// Climbs from the drag's source to its ancestors, because the source may be a view or viewport
// inside the list widget. Any TShellListView counts, not just m_list. A drag from another program
// has a null source and is refused.
bool MainWindow::acceptsListDrop(const QObject *source) const
{
    for (const QObject *o = source; o; o = o->parent()) {
        if (qobject_cast<const TShellListView *>(o))
            return true;
    }
    return false;
}

void MainWindow::dropOnListRow(QWidget *viewport, const QPoint &pos)
{
    // The viewport is a direct child of its item view, so the parent tells which of the two views
    // took the drop.
    auto *view = qobject_cast<QAbstractItemView *>(viewport->parentWidget());
    if (!view)
        return;
    const QModelIndex index = view->indexAt(pos);
    TShellFolder *item = index.isValid() ? m_list->FolderAt(index.row()) : nullptr;
    // A drop on empty space or on a row that is not a folder ends without a question.
    if (!item || !item->IsFolderItem())
        return;
    // The path is copied before the question, since the list may reload while the box is open and
    // item must not be needed afterwards.
    const QString target = item->ParsingName();
    const auto answer = UserPrompts::instance().ask(QStringLiteral("请选择移动还是复制，移动点击是，复制点击否"),
        QStringLiteral("是要移动（剪切-粘贴）吗？"), UserPrompts::Buttons::YesNoCancel, UserPrompts::Icon::Question);
    if (answer == UserPrompts::Answer::Yes) {
        // The transfer goes through the clipboard: the current selection replaces its contents,
        // and pasteInto() is told only the target. The selection must therefore be put there
        // first. Cancel leaves both files and clipboard as they were.
        cutSelection();
        pasteInto(target);
    } else if (answer == UserPrompts::Answer::No) {
        copySelection();
        pasteInto(target);
    }
}

void MainWindow::fillSortMenu(QMenu *menu)
{
    menu->clear();
    const std::vector<TShellListView::Column> &columns = m_list->columns();
    for (int position = 0; position < int(columns.size()); ++position) {
        if (columns[std::size_t(position)].fixed)
            continue;
        const int direction = m_list->sortDirectionAt(position);
        QString caption = columns[std::size_t(position)].caption;
        if (direction != 0)
            caption += direction > 0 ? QStringLiteral("（升序）") : QStringLiteral("（降序）");
        QAction *action = menu->addAction(caption);
        action->setCheckable(true);
        action->setChecked(direction != 0);
        // The sorted column again turns the order round, as its header does.
        connect(action, &QAction::triggered, m_list, [list = m_list, position] { list->headerClick(position); });
    }
    // The columns are those the details view has shown; a list never shown in it has none yet.
    if (menu->isEmpty())
        menu->addAction(QStringLiteral("切换到“详细信息”后可选"))->setEnabled(false);
}
