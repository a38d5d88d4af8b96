/*
 * Lists the names below a folder that match a pattern, depth first. ListFolderTree() identifies
 * the start folder and hands over to Walk, which reads one folder at a time, appends its matches
 * under a heading line and then calls itself for the subfolders. The caller's list is filled as
 * the walk goes, so a cancelled walk leaves what was found so far.
 */
#include "core/ListFolderTree.h"

#include <algorithm>

namespace {

// After a mismatch the last '*' takes one more character and matching resumes behind it. For
// "abab" and "*ab" the first "ab" matches too early, so n restarts at 1, then at 2, where the rest
// fits.
bool globMatch(QStringView name, QStringView pattern)
{
    // Iterative matcher with one backtrack point: linear in practice, no recursion on "****".
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (p < pattern.size()
            && (pattern[p] == QLatin1Char('?') || pattern[p].toCaseFolded() == name[n].toCaseFolded())) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

// A name becomes one line of the list; a line break inside it would make two.
QString oneLine(QString name)
{
    name.replace(QLatin1Char('\n'), QLatin1Char('?'));
    name.replace(QLatin1Char('\r'), QLatin1Char('?'));
    return name;
}

struct Walk
{
    QString pattern;
    QStringList &list;
    bool withHidden;
    ListLines lines;
    const ListFolderTreeControl &control;
    // The folders from the start down to the one being read, used as a stack. It must hold the
    // start folder before run() is called, since front() supplies the device to stay on.
    std::vector<FolderListing::Identity> ancestors;
    qint64 folders = 0;

    bool cancelled() const { return control.cancel && control.cancel->load(std::memory_order_relaxed); }

    void run(QString folder)
    {
        if (cancelled())
            return;
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');

        std::vector<FolderListing::Entry> entries;
        if (!FolderListing::tryRead(folder, entries)) {
            report();
            return;
        }
        // Hidden folders go as well, so nothing below them is visited.
        if (!withHidden)
            std::erase_if(entries, [](const FolderListing::Entry &e) { return e.name.startsWith(QLatin1Char('.')); });
        // Folder order on disk is arbitrary; name order makes the list readable and repeatable.
        std::sort(entries.begin(), entries.end(), [](const FolderListing::Entry &a, const FolderListing::Entry &b) {
            const int folded = a.name.compare(b.name, Qt::CaseInsensitive);
            return folded != 0 ? folded < 0 : a.name < b.name;
        });

        bool headed = false;
        for (const FolderListing::Entry &entry : entries) {
            const QString &name = entry.name;
            if (!MatchesDirectoryPattern(name, pattern))
                continue;
            // The heading waits for the first match, so a folder without matches leaves no line.
            if (!headed) {
                list.append(oneLine(folder));
                headed = true;
            }
            list.append(lines == ListLines::FullPaths ? oneLine(folder + name) : QLatin1String("    ") + oneLine(name));
        }
        report();

        // Subfolders are entered whether or not their names match; the pattern limits what is
        // listed, not where the walk goes.
        for (const FolderListing::Entry &entry : entries) {
            // Another file system is not entered, nor a folder bound onto one of its own ancestors.
            const FolderListing::Identity id { entry.device, entry.inode };
            if (!entry.isFolder || entry.device != ancestors.front().device
                || std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end())
                continue;
            ancestors.push_back(id);
            run(folder + entry.name);
            ancestors.pop_back();
        }
    }

    void report()
    {
        // Unreadable folders are counted too, as run() also reports when the read fails.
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
    if (globMatch(name, pattern))
        return true;
    // A trailing ".*" may also stand for no extension: "README" fails against "*.*" for want of a
    // dot, then matches the remaining "*".
    if (pattern.endsWith(QLatin1String(".*")))
        return globMatch(name, pattern.chopped(2));
    return false;
}

void ListFolderTree(const QString &folder, const QString &pattern, QStringList &list, quint32 request, ListLines lines,
    const ListFolderTreeControl &control)
{
    Walk walk { pattern, list, (request & FileAttribute::Hidden) != 0, lines, control, {} };
    FolderListing::Identity start;
    if (!FolderListing::tryIdentify(folder, start))
        return;
    walk.ancestors.push_back(start);
    walk.run(folder);
}
