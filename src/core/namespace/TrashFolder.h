#pragma once

#include "core/fileops/Trash.h"
#include "core/namespace/ShellFolderIntf.h"

// The desktop's Trash as a folder: one item per thrown-away file or folder.
class TrashFolder final : public ShellFolderIntf
{
public:
    bool EnumObjects(quint32 flags, std::vector<IdListPtr> &children) override;
    QString GetDisplayNameOf(PCItemIdList relative, quint32 flags) override;
    quint32 GetAttributesOf(PCItemIdList relative, quint32 mask) override;
    ShellFolderPtr BindToObject(PCItemIdList relative) override;
    bool columnHeading(int column, ColumnHeading &heading) override;
    bool GetDetailsOf(PCItemIdList relative, int column, QString &text) override;
    SortKey sortKey(int column, PCItemIdList relative) override;
    QString iconNameOf(PCItemIdList relative, bool open) override;

    // The trash entry an item of this folder stands for (the restore verb needs it).
    static Trash::Entry entryOf(PCItemIdList item);
};
