#include "widgets/SelectedPathList.h"

#include "widgets/PropertiesDialog.h"
#include "widgets/TShellListView.h"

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
    // Whether it is still there is the dialog's to say, read on its worker.
    if (path.isEmpty() || path.startsWith(QLatin1String("::{")))
        return;
    PropertiesDialog::showFor({ path }, owner);
}
