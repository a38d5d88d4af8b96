#include "core/ListFolderTree.h"

#include <QFile>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FolderListing {

bool tryRead(const QString &folder, std::vector<Entry> &entries)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    while (struct dirent *d = ::readdir(dir)) {
        const char *name = d->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        Entry entry;
        entry.name = QFile::decodeName(name);
        // Only folders need a stat: their device and inode keep the walk on one file system.
        if (d->d_type == DT_DIR || d->d_type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
                entry.isFolder = true;
                entry.device = st.st_dev;
                entry.inode = st.st_ino;
            }
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return true;
}

bool tryIdentify(const QString &folder, Identity &identity)
{
    struct stat st;
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    identity = { quint64(st.st_dev), quint64(st.st_ino) };
    return true;
}

} // namespace FolderListing
