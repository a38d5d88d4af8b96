#include "core/DirectoryReader.h"
#include "core/FileName.h"
#include "core/ListFolderTree.h"

#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace FolderListing {

bool tryRead(const QString &folder, std::vector<Entry> &entries)
{
    const QByteArray base = FileName::encode(folder) + '/';
    return DirectoryReader::forEach(base, [&](const char *name, std::size_t size, DirectoryEntry::Type type) {
        Entry entry;
        const QByteArray raw(name, qsizetype(size));
        entry.name = FileName::decode(raw);
        // Only folders need a stat: their device and inode keep the walk on one file system.
        // A link to a folder is no folder here: the walk never follows it.
        struct stat st;
        if (type == DirectoryEntry::Type::Folder && ::lstat((base + raw).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            entry.isFolder = true;
            entry.device = st.st_dev;
            entry.inode = st.st_ino;
        }
        entries.push_back(std::move(entry));
    });
}

bool tryIdentify(const QString &folder, Identity &identity)
{
    struct stat st;
    if (::stat(FileName::encode(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    identity = { quint64(st.st_dev), quint64(st.st_ino) };
    return true;
}

} // namespace FolderListing
