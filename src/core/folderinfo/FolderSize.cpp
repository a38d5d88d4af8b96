#include "core/folderinfo/FolderSize.h"

quint64 FolderSize(const QString &path)
{
    return CountFolderTree(path, HiddenNames::Skip).bytes;
}
