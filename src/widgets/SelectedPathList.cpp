/*
 * Joins the paths of a list's selected rows into one string, and opens a properties window for a
 * single path.
 */
#include "widgets/SelectedPathList.h"

#include "widgets/PropertiesDialog.h"
#include "widgets/TShellListView.h"

#include <QFileInfo>

QString SelectedPathList(const TShellListView *list)
{
    // Written into the list where they lie, without a string for each row.
    const std::vector<int> rows = list->selectedRows();
    QString paths;
    for (int row : rows) {
        const qsizetype before = paths.size();
        list->appendPathAt(row, paths);
        // A row that adds no path gets no NUL, so no empty entry arises.
        if (paths.size() > before)
            paths += QChar(0);
    }
    return paths;
}

void ShowProperties(const QString &path, QWidget *owner)
{
    // A link whose target is gone counts as missing here.
    if (path.startsWith(QLatin1String("::{")) || !QFileInfo::exists(path))
        return;
    PropertiesDialog::showFor({ path }, owner);
}
