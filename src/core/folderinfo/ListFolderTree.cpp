#include "core/folderinfo/ListFolderTree.h"
#include "core/namespace/FileName.h"

#include "core/system/DirectoryReader.h"
#include "core/system/FolderStack.h"

#include <QFile>
#include <algorithm>

namespace {

struct Entry
{
    QString name;
    bool isFolder = false; // a real folder: links, even to folders, are not
    quint64 device = 0; // set for folders
};

// The names of an open folder; false when it cannot be read. Only folders need a
// stat: their device keeps the walk on one file system.
bool readFolder(int folderFd, bool withHidden, std::vector<Entry> &entries)
{
    const unsigned flags = DirectoryReader::IdentifyFolders | (withHidden ? 0u : DirectoryReader::SkipHidden);
    return DirectoryReader::readAt(folderFd, flags, [&](const DirectoryReader::Entry &e) {
        Entry entry;
        entry.name = FileName::decode(QByteArray(e.name, qsizetype(e.size)));
        if (e.type == DirectoryEntry::Type::Folder && e.statted) {
            entry.isFolder = true;
            entry.device = e.device;
        }
        entries.push_back(std::move(entry));
    });
}

struct Walk
{
    QString pattern;
    QStringList &list;
    bool withHidden;
    ListLines lines;
    const ListFolderTreeControl &control;
    qint64 folders = 0;
    FolderStack opened {};
    quint64 device = 0;

    bool cancelled() const { return control.cancel && control.cancel->load(std::memory_order_relaxed); }

    // Each folder opened relative to its parent, without recursion: neither the
    // depth of the tree nor the length of its paths limits it.
    void run(const QString &folder)
    {
        if (cancelled() || !opened.openRoot(FileName::encode(folder).toStdString()))
            return;
        device = opened.device();
        opened.walk([this] { return read(); }, [this] { return cancelled(); });
    }

    // The lines of the folder now open; gives its sub-folders in name order.
    std::vector<std::string> read()
    {
        QString folder = FileName::decode(QByteArray::fromStdString(opened.path()));
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        std::vector<std::string> subfolders;
        std::vector<Entry> entries;
        if (!readFolder(opened.fd(), withHidden, entries)) {
            report();
            return subfolders;
        }
        // Folder order on disk is arbitrary; name order makes the list readable and repeatable.
        std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
            const int folded = a.name.compare(b.name, Qt::CaseInsensitive);
            return folded != 0 ? folded < 0 : a.name < b.name;
        });
        bool headed = false;
        for (const Entry &entry : entries) {
            const QString &name = entry.name;
            if (MatchesDirectoryPattern(name, pattern)) {
                if (!headed) {
                    list.append(folder);
                    headed = true;
                }
                list.append(lines == ListLines::FullPaths ? folder + name : QLatin1String("    ") + name);
            }
            // Another file system is not entered.
            if (entry.isFolder && entry.device == device)
                subfolders.push_back(FileName::encode(name).toStdString());
        }
        report();
        return subfolders;
    }

    void report()
    {
        ++folders;
        if (control.progress)
            control.progress(folders);
    }
};

} // namespace

bool MatchesDirectoryPattern(QStringView name, QStringView pattern)
{
    if (pattern.isEmpty())
        return false;
    if (FileName::matchesWildcard(name, pattern))
        return true;
    if (pattern.endsWith(QLatin1String(".*")))
        return FileName::matchesWildcard(name, pattern.chopped(2));
    return false;
}

void ListFolderTree(const QString &folder, const QString &pattern, QStringList &list, quint32 request, ListLines lines,
    const ListFolderTreeControl &control)
{
    // Only a readable folder is listed (links followed); its walk opens it the same way.
    Walk walk { pattern, list, (request & FileAttribute::Hidden) != 0, lines, control, 0, {}, 0 };
    walk.run(folder);
}
