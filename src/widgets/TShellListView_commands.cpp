#include "widgets/TShellListView.h"

#include <QKeyEvent>

// Double-click: into a folder, open a file, or up from empty space.
void TShellListView::DblClick()
{
    TShellFolder *item = SelectedShellItem();
    if (!item) {
        GoUp();
        return;
    }
    if (item->IsFolderItem()) {
        PItemIdList copy = DuplicateIdList(item->FullId());
        GoToId(copy);
        ReleaseIdList(copy);
    } else {
        item->OpenDefault();
    }
}

bool TShellListView::KeyDown(QKeyEvent *event)
{
    if (!m_autoNavigate)
        return false;
    switch (event->key()) {
    case Qt::Key_Backspace:
        if (!isEditing())
            GoUp();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers() & Qt::AltModifier) {
            if (TShellFolder *item = SelectedShellItem())
                item->InvokeVerb(QStringLiteral("properties"));
            return true;
        }
        if (TShellFolder *item = SelectedShellItem()) {
            if (item->IsFolderItem()) {
                PItemIdList copy = DuplicateIdList(item->FullId());
                GoToId(copy);
                ReleaseIdList(copy);
            } else {
                item->OpenDefault();
            }
        }
        return false;
    case Qt::Key_F5:
        Reload();
        return true;
    default:
        return false;
    }
}

bool TShellListView::DoContextPopup(const QPoint &)
{
    return false;
}

void TShellListView::StartRename()
{
}

void TShellListView::Edit(int row, const QString &newText)
{
    TShellFolder *item = FolderAt(row);
    if (!item || newText.isEmpty())
        return;
    QString error;
    if (item->RenameTo(newText, &error))
        m_model->rowChanged(row);
}

void TShellListView::setAutoRefresh(bool on)
{
    m_autoRefresh = on;
}
