#pragma once

#include "core/ShellFolderIntf.h"

#include <QDateTime>

// One item thrown away into a trash folder of the desktop's trash.
struct TrashItem
{
    QString storedPath;   // the file under .../files/
    QString infoPath;     // its .trashinfo
    QString originalPath; // where it came from
    QDateTime deletedAt;
};

// The trash folders of this user: the home trash, then each volume's.
std::vector<QString> trashDirectories();
std::vector<TrashItem> listTrash();
TrashItem trashItemOf(const QString &storedPath);

// The desktop's Trash as a folder.
class TrashFolder final : public ShellFolderIntf
{
public:
    bool EnumObjects(quint32 flags, std::vector<IdListPtr> &children) override;
    QString GetDisplayNameOf(PCItemIdList relative, quint32 flags) override;
    quint32 GetAttributesOf(PCItemIdList relative, quint32 mask) override;
    ShellFolderPtr BindToObject(PCItemIdList relative) override;
    bool GetColumnHeading(int column, ColumnHeading &heading) override;
    bool GetDetailsOf(PCItemIdList relative, int column, QString &text) override;
    SortKey GetSortKey(int column, PCItemIdList relative) override;
    QString IconNameOf(PCItemIdList relative, bool open) override;
};
