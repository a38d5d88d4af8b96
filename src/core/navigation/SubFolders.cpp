/*
 * Lists a folder's subfolders by reading its entries, filtering them, and sorting by a collation
 * key built for each name kept. Names stay bytes for the file system calls and are decoded for the
 * sort and the result.
 */
#include "core/navigation/SubFolders.h"

#include "core/namespace/CollationKey.h"
#include "core/namespace/FileName.h"
#include "core/namespace/NameDisplay.h"
#include "core/namespace/PathParts.h"
#include "core/system/DirectoryReader.h"

#include <algorithm>
#include <string>
#include <vector>

namespace SubFolders {

QStringList of(const QString &folder)
{
    std::vector<DirectoryEntry> entries;
    const QByteArray native = FileName::encode(folder);
    if (!DirectoryReader::list(native, entries))
        return {};
    const QByteArray prefix = PathParts::withFinalSlash(native);
    CollationKeyMaker keys;
    std::vector<std::pair<std::string, QString>> found;
    for (const DirectoryEntry &e : entries) {
        if (e.name.startsWith('.'))
            continue;
        // The type alone settles a real folder; only a link costs a further look, through its full
        // path.
        if (e.type == DirectoryEntry::Type::Folder
            || (e.type == DirectoryEntry::Type::FolderLink && DirectoryReader::isFolder(prefix + e.name))) {
            const QString name = FileName::decode(e.name);
            std::string key;
            keys.append(NameDisplay::shown(name), key);
            found.emplace_back(std::move(key), name);
        }
    }
    // Pairs compare by key first, so names with equal keys fall back to plain QString order.
    std::sort(found.begin(), found.end());
    QStringList names;
    names.reserve(qsizetype(found.size()));
    for (auto &[key, name] : found)
        names << name;
    return names;
}

} // namespace SubFolders
