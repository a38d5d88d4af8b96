#include "core/system/DirectoryReader.h"
#include "core/namespace/FileName.h"
#include "core/system/FolderStack.h"
#include "core/folderinfo/ListFolderTree.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FolderListing {

bool tryReadAt(int folderFd, std::vector<Entry> &entries)
{
    return DirectoryReader::forEachAt(folderFd, [&](const char *name, std::size_t size, DirectoryEntry::Type type) {
        Entry entry;
        entry.name = FileName::decode(QByteArray(name, qsizetype(size)));
        // Only folders need a stat: their device and inode keep the walk on one file system.
        // A link to a folder is no folder here: the walk never follows it.
        struct stat st;
        if (type == DirectoryEntry::Type::Folder && ::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISDIR(st.st_mode)) {
            entry.isFolder = true;
            entry.device = st.st_dev;
            entry.inode = st.st_ino;
        }
        entries.push_back(std::move(entry));
    });
}

bool tryIdentify(const QString &folder, Identity &identity)
{
    const int fd = OpenFolderPath(FileName::encode(folder).toStdString(), true);
    struct stat st;
    const bool ok = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    if (fd >= 0)
        ::close(fd);
    if (!ok)
        return false;
    identity = { quint64(st.st_dev), quint64(st.st_ino) };
    return true;
}

} // namespace FolderListing
