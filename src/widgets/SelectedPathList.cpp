#include "widgets/SelectedPathList.h"

#include "core/PathList.h"
#include "widgets/PropertiesDialog.h"
#include "widgets/TShellListView.h"

#include <QFileInfo>
#include <algorithm>

QString SelectedPathList(const TShellListView *list)
{
    std::vector<int> rows = list->selectedRows();
    std::sort(rows.begin(), rows.end());
    QStringList paths;
    for (int row : rows) {
        if (TShellFolder *item = list->FolderAt(row))
            paths << item->ParsingName();
    }
    return PathList::fromPaths(paths);
}

void ShowProperties(const QString &path, QWidget *owner)
{
    if (path.startsWith(QLatin1String("::{")) || !QFileInfo::exists(path))
        return;
    PropertiesDialog::showFor({ path }, owner);
}
