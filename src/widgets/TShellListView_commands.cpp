#include "widgets/TShellListView.h"

#include "core/namespace/FileName.h"
#include "core/namespace/NameDisplay.h"
#include "core/system/Process.h"
#include "core/system/UserPrompts.h"
#include "widgets/ShellMenu.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace {

void goInto(TShellListView *view, const TShellFolder *item)
{
    // A copy: going there frees the rows, the item among them.
    const IdListPtr copy = DuplicateIdList(item->FullId());
    view->GoToId(copy.get());
}

// The folder part of a parsing name, up to and including its last "/".
QString folderPart(const QString &parsingName)
{
    return parsingName.left(parsingName.lastIndexOf(QLatin1Char('/')) + 1);
}

// The process's working directory, with a name's bytes as they are.
QString currentDirectory()
{
    return Process::currentFolder();
}

bool setCurrentDirectory(const QString &path)
{
    return Process::setCurrentFolder(path);
}

} // namespace

// Double-click: into a folder, open a file, or up from empty space.
void TShellListView::DblClick()
{
    InstallShellVerbs();
    TShellFolder *item = SelectedShellItem();
    if (!item) {
        GoUp();
        return;
    }
    openItem(item);
}

void TShellListView::openItem(TShellFolder *item)
{
    const ShellFolderPtr owner = item->OwnerFolder();
    const QString target = owner ? owner->mountTargetOf(item->ItemId()) : QString();
    if (!target.isEmpty())
        emit mountRequested(target);
    else if (item->IsFolderItem())
        goInto(this, item);
    else
        item->OpenDefault(); // a type without a program opens the Open-With dialog
}

bool TShellListView::KeyDown(QKeyEvent *event)
{
    if (!m_autoNavigate)
        return false;
    InstallShellVerbs();
    switch (event->key()) {
    case Qt::Key_Backspace:
        if (isEditing())
            return false;
        GoUp();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The Enter that ends an in-place rename comes on to the list: it opens nothing.
        if (isEditing())
            return false;
        if (event->modifiers() & Qt::AltModifier) {
            if (TShellFolder *item = SelectedShellItem())
                item->InvokeVerb(QStringLiteral("properties"));
            return true;
        }
        if (TShellFolder *item = SelectedShellItem())
            openItem(item);
        return false; // the key-press that follows still sees Enter
    case Qt::Key_F5:
        Reload();
        return true;
    default:
        return false;
    }
}

bool TShellListView::DoContextPopup(const QPoint &pos)
{
    std::vector<int> rows = selectedRows();
    if (!m_autoContextMenus || rows.empty() || !m_rootItem)
        return false;
    InstallShellVerbs();
    TIDArray ids;
    ids.reserve(rows.size());
    for (int row : rows)
        ids.push_back(FolderAt(row)->ItemId());
    ShellFolderPtr folder = m_rootItem->ShellFolder();
    ShowShellMenu(this, folder, ids, pos);
    return true;
}

void TShellListView::StartRename()
{
    TShellFolder *item = SelectedShellItem();
    if (!item)
        return;
    int row = currentRow() >= 0 && FolderAt(currentRow()) == item ? currentRow() : -1;
    for (int i = 0; i < count() && row < 0; ++i)
        if (FolderAt(i) == item)
            row = i;
    const QString parsing = item->ParsingName();
    // The editor starts from the real name, shown as the row shows it; what is selected is the
    // name without its extension and without the note of a GBK name, which typing keeps.
    const QString real
        = parsing.mid(std::max(parsing.lastIndexOf(QLatin1Char('/')), parsing.lastIndexOf(QLatin1Char(':'))) + 1);
    const QString name = NameDisplay::shown(real);
    const qsizetype stemEnd
        = NameDisplay::readsAsGb18030(real) ? name.size() - NameDisplay::GbkNote.size() : name.size();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'), stemEnd - 1);
    const int selectionEnd = int(dot < 0 ? stemEnd : dot);

    QAbstractItemView *view = currentView();
    const QModelIndex index = m_model->index(row, 0);
    view->setCurrentIndex(index);
    view->edit(index);
    if (auto *editor = qobject_cast<QLineEdit *>(view->indexWidget(index)))
        editor->setSelection(0, selectionEnd);
}

void TShellListView::Edit(int row, const QString &newText)
{
    TShellFolder *item = FolderAt(row);
    if (!item || newText.isNull() || newText == item->ShownName())
        return;
    QString error;
    const QString before = item->ParsingName();
    if (item->RenameTo(newText, &error)) {
        renamedRow(row);
        m_model->rowChanged(row);
        emit itemRenamed(before, item->ParsingName());
    } else if (!error.isEmpty()) {
        // The row keeps its old name. The message waits until the editor is closed, and
        // then the keys go back to the list.
        QTimer::singleShot(0, this, [list = QPointer<TShellListView>(this), error] {
            UserPrompts::instance().error(error);
            if (list)
                list->currentView()->setFocus(Qt::OtherFocusReason);
        });
    }
}

void TShellListView::BeforeVerb(const QString &verb, bool &handled)
{
    if (verb.compare(QLatin1String("rename"), Qt::CaseInsensitive) == 0) {
        StartRename();
        handled = true;
    } else if (verb == QLatin1String("mount") || verb == QLatin1String("unmount") || verb == QLatin1String("eject")) {
        if (TShellFolder *item = SelectedShellItem()) {
            const ShellFolderPtr owner = item->OwnerFolder();
            const QString target = owner ? owner->mountTargetOf(item->ItemId()) : QString();
            emit deviceVerbRequested(verb, target.isEmpty() ? item->ParsingName() : target);
        }
        handled = true;
    } else if (verb.compare(QLatin1String("open"), Qt::CaseInsensitive) == 0) {
        if (TShellFolder *item = SelectedShellItem()) {
            const ShellFolderPtr owner = item->OwnerFolder();
            if (owner && !owner->mountTargetOf(item->ItemId()).isEmpty()) {
                openItem(item);
                handled = true;
                return;
            }
        }
        m_savedDirectory = currentDirectory();
        if (TShellFolder *item = SelectedShellItem()) {
            QString folder = folderPart(item->ParsingName());
            if (!folder.isEmpty())
                setCurrentDirectory(folder);
        }
    }
}

void TShellListView::AfterVerb(const QString &verb, bool succeeded)
{
    if (verb.compare(QLatin1String("open"), Qt::CaseInsensitive) == 0) {
        // Put back even after a failed open: nothing else would ever restore it.
        if (!m_savedDirectory.isEmpty())
            setCurrentDirectory(m_savedDirectory);
        m_savedDirectory.clear();
    } else if (succeeded && verb.compare(QLatin1String("paste"), Qt::CaseInsensitive) == 0) {
        Reload();
    }
    // A cut ghosts its items once the clipboard takes them, which the put tells the list
    // itself: reading the clipboard here would wait for a large one to be written.
}

void TShellListView::setAutoRefresh(bool on)
{
    m_autoRefresh = on;
    m_notifier.reset();
    if (!on || !m_rootItem)
        return;
    // Only names created, deleted or renamed in the shown folder itself reload it.
    m_notifier = std::make_unique<TShellChangeNotifier>();
    m_notifier->setWatchSubTree(false);
    m_notifier->setRoot(m_rootItem->ParsingName());
    m_notifier->setOnChange([this] { Reload(); });
}
