// File commands of the main window: cut, copy, paste, delete, the file list's background
// menu, its keys, drops onto a folder in the list, and the folder watcher.
#include "tarnwick/MainWindow.h"

#include "core/namespace/ClassIds.h"
#include "core/fileops/ClipboardFiles.h"
#include "core/fileops/FileOperation.h"
#include "core/fileops/FileOperationThread.h"
#include "core/fileops/FileSystemOps.h"
#include "core/system/Launcher.h"
#include "core/namespace/NameDisplay.h"
#include "core/fileops/PathList.h"
#include "core/namespace/TShellChangeNotifier.h"
#include "core/fileops/PasteThread.h"
#include "core/fileops/UndoStack.h"
#include "core/system/UserPrompts.h"
#include "core/system/Workers.h"
#include "widgets/DialogFileOperationPrompts.h"
#include "widgets/SelectedPathList.h"
#include "widgets/TShellListView.h"
#include "widgets/TStatusBar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QThread>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeView>

namespace {

// Keys and drops of the file list reach the main window first: installed after the list's own filter.
class FileListFilter final : public QObject
{
public:
    FileListFilter(MainWindow *form, QObject *parent)
        : QObject(parent)
        , m_form(form)
    {
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            return m_form->ShellListView1KeyPress(static_cast<QKeyEvent *>(event));
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (m_form->ShellListView1DragOver(drag->source())) {
                drag->setDropAction(Qt::MoveAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            if (!m_form->ShellListView1DragOver(drop->source())) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::IgnoreAction); // the transfer below does the work, not the drag
            drop->accept();
            const QPoint at = drop->position().toPoint();
            auto *viewport = qobject_cast<QWidget *>(watched);
            // The question is asked once the drag has ended, not inside it.
            QMetaObject::invokeMethod(
                m_form,
                [form = m_form, viewport, at] {
                    if (viewport)
                        form->ShellListView1DragDrop(viewport, at);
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

const QString kNewFolder = QStringLiteral("新建文件夹");
const QString kNewText = QStringLiteral("新建 文本文档");

} // namespace

void MainWindow::setUpFileCommands()
{
    DialogFileOperationPrompts::setParentWindow(this);
    connect(ToolButton4, &QToolButton::clicked, this, &MainWindow::ToolButton4Click);
    connect(ToolButton5, &QToolButton::clicked, this, &MainWindow::ToolButton5Click);
    connect(ToolButton6, &QToolButton::clicked, this, &MainWindow::ToolButton6Click);
    connect(ToolButton7, &QToolButton::clicked, this, &MainWindow::ToolButton7Click);

    struct Entry
    {
        const char *name;
        QString caption;
        void (MainWindow::*handler)();
    };
    const Entry entries[] = {
        { "N7", QStringLiteral("刷新"), &MainWindow::N7Click },
        { "N6", QStringLiteral("粘贴"), &MainWindow::N6Click },
        { "N8", QStringLiteral("-"), nullptr },
        { "N9", QStringLiteral("新建文件夹"), &MainWindow::N9Click },
        { "N10", QStringLiteral("新建  文本"), &MainWindow::N10Click },
        { "N11", QStringLiteral("新建文件夹  打开"), &MainWindow::N11Click },
        { "N12", QStringLiteral("新建  文本  打开"), &MainWindow::N12Click },
        { "N13", QStringLiteral("-"), nullptr },
        { "N14", QStringLiteral("大图标"), &MainWindow::N14Click },
        { "N15", QStringLiteral("小图标"), &MainWindow::N15Click },
        { "N16", QStringLiteral("列  表"), &MainWindow::N16Click },
        { "N17", QStringLiteral("详细信息"), &MainWindow::N17Click },
        { "N18", QStringLiteral("-"), nullptr },
        { "N19", QStringLiteral("属性"), &MainWindow::N19Click },
    };
    PopupMenu1->clear();
    for (const Entry &e : entries) {
        QAction *action = e.handler ? PopupMenu1->addAction(e.caption) : PopupMenu1->addSeparator();
        action->setObjectName(QLatin1String(e.name));
        if (e.handler)
            connect(action, &QAction::triggered, this, e.handler);
    }
    // Undo and redo, after the specified entries, each named after its step.
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("UndoSeparator"));
    actUndo = PopupMenu1->addAction(QStringLiteral("撤销"));
    actUndo->setObjectName(QStringLiteral("actUndo"));
    actRedo = PopupMenu1->addAction(QStringLiteral("重做"));
    actRedo->setObjectName(QStringLiteral("actRedo"));
    connect(actUndo, &QAction::triggered, this, &MainWindow::UndoClick);
    connect(actRedo, &QAction::triggered, this, &MainWindow::RedoClick);
    UndoStack &undo = UndoStack::instance();
    undo.setEnabled(true);
    connect(&undo, &UndoStack::changed, this, &MainWindow::showUndoCaptions);
    showUndoCaptions();
    for (const QKeySequence &keys : { QKeySequence(Qt::CTRL | Qt::Key_Z) })
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &MainWindow::UndoClick);
    for (const QKeySequence &keys : { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y) })
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &MainWindow::RedoClick);
    connect(ShellListView1, &TShellListView::itemRenamed, this, [](const QString &from, const QString &to) {
        if (from.startsWith(QLatin1Char('/')) && to.startsWith(QLatin1Char('/')))
            UndoStack::instance().push({ UndoKind::Rename, { { FileOperationStep::What::Moved, from, to, false, {} } } });
    });
    // A new folder or file is renamed in place as soon as the list shows it.
    connect(ShellListView1, &TShellListView::loadFinished, this, [this] {
        if (m_renameWhenListed.isEmpty())
            return;
        for (int row = 0; row < ShellListView1->count(); ++row) {
            if (ShellListView1->FolderAt(row)->ParsingName() == m_renameWhenListed) {
                m_renameWhenListed.clear();
                ShellListView1->clearSelection();
                ShellListView1->selectRow(row, true);
                ShellListView1->currentView()->setFocus();
                ShellListView1->StartRename();
                return;
            }
        }
    });

    auto *filter = new FileListFilter(this, this);
    for (QAbstractItemView *view : { static_cast<QAbstractItemView *>(ShellListView1->reportView()),
             static_cast<QAbstractItemView *>(ShellListView1->iconView()) }) {
        view->installEventFilter(filter);
        view->viewport()->installEventFilter(filter);
    }

    // ATFileNotification1: names created, deleted or renamed in the shown folder.
    m_watchCoalesce = new QTimer(this);
    m_watchCoalesce->setSingleShot(true);
    connect(m_watchCoalesce, &QTimer::timeout, this, &MainWindow::ATFileNotification1Changed);
    ATFileNotification1 = new TShellChangeNotifier;
    ATFileNotification1->setWatchSubTree(false);
    ATFileNotification1->setNotifyFilters(nfFileNameChange | nfDirNameChange);
    connect(ShellListView1, &TShellListView::Onpathchange, this, [this] {
        removeLeftoversOf(ShellListView1->Root());
        if (!ATFileNotification1)
            return;
        // Stop, set, start at every change of folder, before the list reads it; the next
        // folder's refreshes do not wait as long as the last one's did.
        m_watchCoalesce->stop();
        if (!ShellListView1->isReloading())
            m_lastRefreshMs = 0;
        if (ATFileNotification1->Root() != ShellListView1->Root())
            ATFileNotification1->setRoot(ShellListView1->Root());
        else
            ATFileNotification1->restart();
    });
    connect(ShellListView1, &TShellListView::folderGone, this, [this](const QString &gone, const QString &shown) {
        ShellListView1->showNotice(
            QStringLiteral("文件夹“%1”已不存在，已转到“%2”。").arg(NameDisplay::shown(gone), NameDisplay::shown(shown)));
    });
    ATFileNotification1->setRoot(ShellListView1->Root());
    ATFileNotification1->setOnChange([this] {
        // The folder shown, or one above it, was renamed or moved: the list goes with it.
        const QString moved = ATFileNotification1->movedTo();
        if (!moved.isEmpty() && ATFileNotification1->Root() == ShellListView1->Root()) {
            followMovedFolder(ShellListView1->Root(), moved);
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
    m_watchCoalesce->stop();
    QString error;
    if (navigate(to, &error))
        ShellListView1->showNotice(
            QStringLiteral("文件夹“%1”已移到“%2”。").arg(NameDisplay::shown(from), NameDisplay::shown(to)));
    else
        N7Click(); // gone again already: the list finds the nearest folder that exists
}

void MainWindow::removeLeftoversOf(const QString &folder)
{
    // Work in progress of a copy that was killed goes at the first visit of its folder.
    static QSet<QString> visited;
    if (!folder.startsWith(QLatin1Char('/')) || visited.contains(folder))
        return;
    visited.insert(folder);
    QThread *worker = QThread::create([folder] { FileSystemOps::removeStaleTemporaries(folder); });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    Workers::track(worker, {});
    worker->start(QThread::LowPriority);
}

void MainWindow::stopFolderWatcher()
{
    if (m_watchCoalesce)
        m_watchCoalesce->stop();
    delete ATFileNotification1;
    ATFileNotification1 = nullptr;
}

void MainWindow::CutSelection()
{
    putSelectionOnClipboard(true);
}

void MainWindow::CopySelection()
{
    putSelectionOnClipboard(false);
}

void MainWindow::putSelectionOnClipboard(bool cut)
{
    // The list marks what this put cuts as the clipboard takes it, and only then.
    QPointer<TShellListView> list = ShellListView1;
    PutFilesOnClipboard(ShellListView1->selectedPaths(), cut, [list](const ClipboardContents &contents) {
        if (list)
            list->takeCutMarks(contents);
    });
}

void MainWindow::PasteInto(const QString &destination)
{
    PasteThread::startFor(destination);
}

void MainWindow::DeleteSelection()
{
    const QStringList paths = PathList::toPaths(SelectedPathList(ShellListView1));
    if (paths.isEmpty())
        return;
    // In 回收站 a delete erases; the list then shows what is left.
    const bool inTrash = ShellListView1->Root() == ClassIds::RecycleBin;
    FileOperationThread::start(FileOperationKind::Delete, paths, QString(), this, [this, inTrash](bool) {
        if (inTrash && ShellListView1->Root() == ClassIds::RecycleBin)
            N7Click();
    });
}

void MainWindow::EraseSelection()
{
    const QStringList paths = PathList::toPaths(SelectedPathList(ShellListView1));
    if (paths.isEmpty())
        return;
    const bool inTrash = ShellListView1->Root() == ClassIds::RecycleBin;
    FileOperationThread::start(FileOperationKind::Erase, paths, QString(), this, [this, inTrash](bool) {
        if (inTrash && ShellListView1->Root() == ClassIds::RecycleBin)
            N7Click();
    });
}

void MainWindow::showUndoCaptions()
{
    const UndoStack &undo = UndoStack::instance();
    actUndo->setText(undo.undoCaption());
    actUndo->setEnabled(undo.nextUndo() && !undo.busy());
    actRedo->setText(undo.redoCaption());
    actRedo->setEnabled(undo.nextRedo() && !undo.busy());
}

void MainWindow::UndoClick()
{
    // A text field takes back its own typing.
    if (textFieldHasFocus())
        return;
    if (!UndoStack::instance().undo())
        UserPrompts::instance().beep();
}

void MainWindow::RedoClick()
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
    UndoStack::instance().push({ kind, { { FileOperationStep::What::Created, QString(), path, false, { { QString(), entry } } } } });
    if (!rename)
        return;
    m_renameWhenListed = path;
    N7Click();
}

void MainWindow::ToolButton4Click()
{
    CutSelection();
}
void MainWindow::ToolButton5Click()
{
    CopySelection();
}
void MainWindow::ToolButton6Click()
{
    PasteInto(ShellListView1->Root());
}
void MainWindow::ToolButton7Click()
{
    DeleteSelection();
}

void MainWindow::N7Click()
{
    QElapsedTimer clock;
    clock.start();
    SuppressHistory = true;
    ShellListView1->Reload();
    SuppressHistory = false;
    m_lastRefreshMs = int(clock.elapsed());
}

void MainWindow::ATFileNotification1Changed()
{
    N7Click();
}

void MainWindow::N6Click()
{
    PasteInto(ShellListView1->Root());
}

void MainWindow::N9Click()
{
    newItemMade(CreateNewFolder(ShellListView1->Root(), kNewFolder), UndoKind::NewFolder, true);
}

void MainWindow::N10Click()
{
    newItemMade(CreateNewFile(ShellListView1->Root(), kNewText, QStringLiteral("txt")), UndoKind::NewFile, true);
}

void MainWindow::N11Click()
{
    const QString folder = CreateNewFolder(ShellListView1->Root(), kNewFolder);
    newItemMade(folder, UndoKind::NewFolder, false);
    QString error;
    if (!ShellListView1->setRoot(folder, &error))
        UserPrompts::instance().error(error);
}

void MainWindow::N12Click()
{
    const QString file = CreateNewFile(ShellListView1->Root(), kNewText, QStringLiteral("txt"));
    newItemMade(file, UndoKind::NewFile, false);
    if (!file.isEmpty())
        Launcher::instance().openFile(file);
}

void MainWindow::N14Click()
{
    btnLargeIconsClick();
}
void MainWindow::N15Click()
{
    btnSmallIconsClick();
}
void MainWindow::N16Click()
{
    btnListClick();
}
void MainWindow::N17Click()
{
    btnReportClick();
}

void MainWindow::N19Click()
{
    ShowProperties(ShellListView1->Root(), this);
}

bool MainWindow::ShellListView1KeyPress(QKeyEvent *event)
{
    if (ShellListView1->isEditing())
        return false;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_F2 && modifiers == Qt::NoModifier) {
        ShellListView1->StartRename();
        return true;
    }
    if (event->key() == Qt::Key_Delete && modifiers == Qt::NoModifier) {
        DeleteSelection();
        return true;
    }
    if (event->key() == Qt::Key_Delete && modifiers == Qt::ShiftModifier) {
        EraseSelection();
        return true;
    }
    if (!(event->modifiers() & Qt::ControlModifier))
        return false;
    switch (event->key()) {
    case Qt::Key_A:
        ShellListView1->selectAll();
        return true;
    case Qt::Key_C:
        CopySelection();
        return true;
    case Qt::Key_V:
        PasteInto(ShellListView1->Root());
        return true;
    case Qt::Key_X:
        CutSelection();
        return true;
    default:
        return false;
    }
}

bool MainWindow::ShellListView1DragOver(const QObject *source) const
{
    for (const QObject *o = source; o; o = o->parent()) {
        if (qobject_cast<const TShellListView *>(o))
            return true;
    }
    return false;
}

void MainWindow::ShellListView1DragDrop(QWidget *viewport, const QPoint &pos)
{
    auto *view = qobject_cast<QAbstractItemView *>(viewport->parentWidget());
    if (!view)
        return;
    const QModelIndex index = view->indexAt(pos);
    TShellFolder *item = index.isValid() ? ShellListView1->FolderAt(index.row()) : nullptr;
    if (!item || !item->IsFolderItem())
        return;
    const QString target = item->ParsingName();
    const auto answer = UserPrompts::instance().ask(QStringLiteral("请选择移动还是复制，移动点击是，复制点击否"),
        QStringLiteral("是要移动（剪切-粘贴）吗？"), UserPrompts::Buttons::YesNoCancel, UserPrompts::Icon::Question);
    if (answer == UserPrompts::Answer::Yes) {
        CutSelection();
        PasteInto(target);
    } else if (answer == UserPrompts::Answer::No) {
        CopySelection();
        PasteInto(target);
    }
}
