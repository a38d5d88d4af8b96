#pragma once

#include "core/namespace/IdList.h"
#include "core/namespace/ShellFolderIntf.h"

#include <QString>
#include <QStringList>

// What the namespace says of one path: its icon (a name in the process's icon
// list, and that name's index there), attribute bits (SFGAO), the name to show
// and the type name. All empty or zero for a path the namespace does not know.
struct ShellFileInfo
{
    QString iconName;
    int iconIndex = 0;
    quint32 attributes = 0;
    QString displayName; // at most 260 characters
    QString typeName; // at most 80 characters
    bool operator==(const ShellFileInfo &) const = default;
};

// Fills record for path; small asks for the small icon, which here is the same
// name drawn at a smaller size.
void GetFileInfo(const QString &path, bool small, ShellFileInfo &record);

// The folder's name for the child list, "parentfolder = nil" when there is no folder.
QString DisplayNameOf(const ShellFolderPtr &folder, PCItemIdList list, quint32 flags);

// The absolute list of a path (a file-system path or a "::{class id}" name),
// null with the reason in error when it names nothing.
IdListPtr PathToIdList(const QString &path, QString *error = nullptr);

// Leaves exactly the entries 0 to index; a list of fewer than two entries, or an
// index at or past the last entry, is left alone.
void TruncateAfter(QStringList &list, int index);
