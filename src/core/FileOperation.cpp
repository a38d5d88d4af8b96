/*
 * Copies, moves or deletes a list of paths while a prompts object shows progress and answers
 * questions. FileOperationJob::run() first calls plan(), which refuses impossible requests and
 * builds a Node tree with item and byte totals; transfer() then handles copied or moved sources
 * one by one, or deleteItems() the deleted ones. A move within one device goes through
 * moveByRename(); other content is written by copyNode() under a temporary name and put in
 * position by place(). Calls that may need the user's decision pass through attempt(), and the
 * flags m_anyFailure and m_cancelled decide the final result.
 */
#include "core/FileOperation.h"

#include "core/PathList.h"
#include "core/Trash.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <mutex>

using FileSystemOps::EntryType;
using FileSystemOps::Result;

namespace {

// Declines every question: an operation without a window changes nothing it would have to ask about.
class SilentFileOperationPrompts final : public FileOperationPrompts
{
public:
    // With these answers a delete stops at its first question, a name conflict leaves the target
    // as it is, and the first error ends the job.
    bool confirm(const QString &) override { return false; }
    ConflictAnswer askConflict(const Conflict &) override { return { ConflictChoice::Skip, true }; }
    ErrorChoice askError(const QString &) override { return ErrorChoice::Cancel; }
    void message(const QString &) override { }
};

// Guards g_factory, which setFactory() may replace while another thread is in create().
std::mutex g_factoryMutex;
FileOperationPrompts::Factory g_factory;

// Expects no trailing slash: "/a/b" gives "/a", but "/a/b/" would give "/a/b". "/a" and a name
// without a slash both give "/".
QString parentOf(const QString &path)
{
    int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// "/a/b/" and "/a/b" both give "b"; "/" keeps its only slash in the loop and yields an empty name.
QString nameOf(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

QString join(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// canonicalFilePath() resolves links but returns an empty string for a path that does not exist;
// the cleaned path is used then, so that two missing paths do not compare equal.
QString canonical(const QString &path)
{
    QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(path) : c;
}

// A link to a folder does not count, because an Entry describes the link itself. Such a link is
// therefore never merged into or descended.
bool isFolder(const FileSystemOps::Entry &e)
{
    return e.type == EntryType::Folder;
}

} // namespace

// Never returns null: without a factory, or when the factory returns null, the caller gets the
// silent prompts.
std::unique_ptr<FileOperationPrompts> FileOperationPrompts::create(FileOperationKind kind)
{
    // The factory is copied under the lock but called outside it. The mutex is not recursive, so a
    // factory that called setFactory() or create() would deadlock on it.
    Factory factory;
    {
        std::lock_guard lock(g_factoryMutex);
        factory = g_factory;
    }
    if (factory) {
        if (auto prompts = factory(kind))
            return prompts;
    }
    return std::make_unique<SilentFileOperationPrompts>();
}

void FileOperationPrompts::setFactory(Factory factory)
{
    std::lock_guard lock(g_factoryMutex);
    g_factory = std::move(factory);
}

QString fileOperationTitle(FileOperationKind kind)
{
    switch (kind) {
    case FileOperationKind::Copy:
        return QStringLiteral("复制文件");
    case FileOperationKind::Move:
        return QStringLiteral("移动文件");
    case FileOperationKind::Delete:
        break;
    }
    return QStringLiteral("删除文件");
}

// Only looks names up and reserves nothing, so the name can be taken before it is used. The
// callers here finish with renameNoReplace(), which then fails instead of overwriting.
QString freeName(const QString &folder, const QString &name)
{
    if (FileSystemOps::entryOf(join(folder, name)).type == EntryType::Missing)
        return name;
    QString base = name;
    QString extension;
    int dot = name.lastIndexOf(QLatin1Char('.'));
    const bool folderName = isFolder(FileSystemOps::entryOf(join(folder, name)));
    // dot > 0 leaves a leading dot in the base: ".bashrc" becomes ".bashrc (2)", while "a.tar.gz"
    // becomes "a.tar (2).gz". The folder test looks at the entry already in the folder: an
    // existing folder "v1.2" leads to "v1.2 (2)", an existing file to "v1 (2).2".
    if (dot > 0 && !folderName) {
        base = name.left(dot);
        extension = name.mid(dot);
    }
    for (int n = 2;; ++n) {
        QString candidate
            = (base.isEmpty() ? QString() : base + QLatin1Char(' ')) + QStringLiteral("(%1)").arg(n) + extension;
        if (FileSystemOps::entryOf(join(folder, candidate)).type == EntryType::Missing)
            return candidate;
    }
}

bool FileOperation(const QString &pathList, const QString &destination, int kind)
{
    // Checked before the cast: a 7 would match no enum case, so run() would treat it as a copy
    // while verb() named it a delete.
    if (kind < 0 || kind > 2)
        return false;
    const auto k = FileOperationKind(kind);
    auto prompts = FileOperationPrompts::create(k);
    // The job keeps a reference to *prompts, so prompts has to be declared first and destroyed
    // last.
    FileOperationJob job(k, PathList::toPaths(pathList), destination, *prompts);
    return job.run();
}

FileOperationJob::FileOperationJob(
    FileOperationKind kind, QStringList sources, QString destination, FileOperationPrompts &prompts)
    : m_kind(kind)
    , m_sources(std::move(sources))
    , m_destination(std::move(destination))
    , m_prompts(prompts)
{
    // parentOf() cuts at the last slash, so a source "/a/b/" would otherwise be its own parent. A
    // lone "/" is kept.
    for (QString &s : m_sources) {
        while (s.size() > 1 && s.endsWith(QLatin1Char('/')))
            s.chop(1);
    }
    while (m_destination.size() > 1 && m_destination.endsWith(QLatin1Char('/')))
        m_destination.chop(1);
    m_progress.kind = kind;
    m_progress.to = kind == FileOperationKind::Delete ? QString() : m_destination;
}

QString FileOperationJob::verb() const
{
    switch (m_kind) {
    case FileOperationKind::Copy:
        return QStringLiteral("复制");
    case FileOperationKind::Move:
        return QStringLiteral("移动");
    case FileOperationKind::Delete:
        break;
    }
    return QStringLiteral("删除");
}

// The answer is latched: after the first true the prompts are not asked again, and later code can
// test m_cancelled alone.
bool FileOperationJob::cancelled()
{
    if (!m_cancelled && m_prompts.cancelRequested())
        m_cancelled = true;
    return m_cancelled;
}

// finished() is called on every return, also for an empty list, which succeeds, and after a
// refused plan. A skipped conflict sets neither flag and still counts as success; a skipped error
// sets m_anyFailure and does not.
bool FileOperationJob::run()
{
    bool ok = false;
    if (m_sources.isEmpty()) {
        ok = true;
    } else if (plan()) {
        if (m_kind == FileOperationKind::Delete) {
            ok = deleteItems() == Outcome::Done && !m_anyFailure && !m_cancelled;
        } else {
            for (Node &node : m_nodes) {
                // Only a cancel ends the loop; after a skipped source the next one is still tried.
                if (transfer(node, m_destination, false, true) == Outcome::Cancelled || m_cancelled)
                    break;
            }
            ok = !m_anyFailure && !m_cancelled;
        }
    }
    m_prompts.finished(ok);
    return ok;
}

// A false return comes before anything on disk has changed. The entries of all sources are read
// first, in order, so entries[i] belongs to m_sources[i] further down.
bool FileOperationJob::plan()
{
    QStringList missing;
    std::vector<FileSystemOps::Entry> entries;
    for (const QString &source : m_sources) {
        FileSystemOps::Entry e = FileSystemOps::entryOf(source);
        if (e.type == EntryType::Missing)
            missing << source;
        entries.push_back(e);
    }
    // Nothing is changed when part of the list is gone (a cut pasted a second time).
    if (!missing.isEmpty()) {
        m_prompts.message(QStringLiteral("无法%1：以下项目已不存在，可能已被移动、重命名或删除。没有执行任何操作。\n%2")
                              .arg(verb(), missing.join(QLatin1Char('\n'))));
        return false;
    }
    if (m_kind != FileOperationKind::Delete) {
        int error = 0;
        // isDir() follows links, so a link to a folder is accepted as destination.
        if (m_destination.isEmpty() || !QFileInfo(m_destination).isDir()) {
            m_prompts.message(QStringLiteral("无法%1到“%2”：目标文件夹不存在。").arg(verb(), m_destination));
            return false;
        }
        m_destinationDevice = FileSystemOps::deviceOf(m_destination, &error);
        if (refuseImpossible())
            return false;
    }
    for (int i = 0; i < m_sources.size(); ++i) {
        // A delete or a move within one device takes the source as a whole, so its node gets no
        // children: a folder of 1000 files counts as 1 item and 0 bytes. transfer() repeats the
        // device test and sends such a node to moveByRename().
        const bool renameOnly = m_kind == FileOperationKind::Delete
            || (m_kind == FileOperationKind::Move && entries[i].device == m_destinationDevice);
        m_nodes.push_back(buildNode(m_sources[i], nameOf(m_sources[i]), entries[i], !renameOnly));
        m_progress.itemsTotal += m_nodes.back().items;
        m_progress.bytesTotal += m_nodes.back().bytes;
        if (cancelled())
            return false;
    }
    m_prompts.planned(m_progress);
    return true;
}

// One offending source refuses the whole list. Paths are compared in canonical form, so a link on
// the way does not hide that two folders are the same. Copying into the source's own parent is
// allowed, since transfer() turns that into a second copy.
bool FileOperationJob::refuseImpossible()
{
    const QString destination = canonical(m_destination);
    for (const QString &source : m_sources) {
        const QString name = nameOf(source);
        const QString src = canonical(source);
        // The slash added to src makes the prefix end at a name: "/a/b/" matches "/a/b/c" but not
        // "/a/bc". "/" already ends in one.
        if (isFolder(FileSystemOps::entryOf(source))
            && (destination == src
                || destination.startsWith(src.endsWith(QLatin1Char('/')) ? src : src + QLatin1Char('/')))) {
            m_prompts.message(QStringLiteral("无法%1“%2”：目标文件夹是源文件夹的子文件夹。").arg(verb(), name));
            return true;
        }
        if (m_kind == FileOperationKind::Move && canonical(parentOf(source)) == destination) {
            m_prompts.message(QStringLiteral("无法移动“%1”：源文件夹和目标文件夹相同。").arg(name));
            return true;
        }
    }
    return false;
}

// Totals add up from below: a folder holding files of 10 and 20 bytes gets items 3 and bytes 30.
// Links and special entries add an item but no bytes. As links are not entered, a link pointing
// upwards cannot make the recursion endless.
FileOperationJob::Node FileOperationJob::buildNode(
    const QString &path, const QString &name, const FileSystemOps::Entry &entry, bool descend)
{
    Node node;
    node.name = name;
    node.path = path;
    node.entry = entry;
    if (entry.type == EntryType::File)
        node.bytes = entry.size;
    if (descend && entry.type == EntryType::Folder) {
        QStringList names;
        // An unreadable folder is planned empty; copying it then reports the reason.
        FileSystemOps::listFolder(path, &names);
        node.children.reserve(names.size());
        for (const QString &child : names) {
            const QString childPath = join(path, child);
            node.children.push_back(buildNode(childPath, child, FileSystemOps::entryOf(childPath), true));
            node.items += node.children.back().items;
            node.bytes += node.children.back().bytes;
        }
    }
    return node;
}

// Runs call until it succeeds or the user gives up; Retry runs it again from its beginning. Skip
// sets m_anyFailure and lets the job go on, while Cancel sets m_cancelled as well.
FileOperationJob::Outcome FileOperationJob::attempt(
    const std::function<Result()> &call, const QString &verbText, const QString &name)
{
    while (true) {
        Result r = call();
        if (r)
            return Outcome::Done;
        // copyFile() reports ECANCELED when its progress callback returned false. The user has
        // already asked to stop, so no error question follows.
        if (r.error == ECANCELED && cancelled())
            return Outcome::Cancelled;
        switch (m_prompts.askError(QStringLiteral("无法%1“%2”：%3").arg(verbText, name, r.reason()))) {
        case FileOperationPrompts::ErrorChoice::Retry:
            continue;
        case FileOperationPrompts::ErrorChoice::Skip:
            m_anyFailure = true;
            return Outcome::Skipped;
        case FileOperationPrompts::ErrorChoice::Cancel:
            break;
        }
        m_anyFailure = true;
        m_cancelled = true;
        return Outcome::Cancelled;
    }
}

// Done only means "go on with *chosenTarget"; nothing has been written yet. Skipped and Cancelled
// leave both output values untouched.
FileOperationJob::Outcome FileOperationJob::resolveConflict(
    Node &node, const QString &target, QString *chosenTarget, bool *replacing)
{
    FileOperationPrompts::ConflictAnswer answer = m_conflictForAll;
    // Taken before *chosenTarget is written: callers pass the same string for target and
    // chosenTarget, so that write changes target too.
    const QString folder = parentOf(target);
    if (!m_haveConflictAnswer) {
        FileOperationPrompts::Conflict conflict;
        conflict.source = node.path;
        conflict.target = target;
        conflict.sourceEntry = node.entry;
        conflict.targetEntry = FileSystemOps::entryOf(target);
        conflict.keepBothName = freeName(folder, node.name);
        answer = m_prompts.askConflict(conflict);
        if (answer.applyToAll) {
            m_conflictForAll = answer;
            m_haveConflictAnswer = true;
        }
    }
    switch (answer.choice) {
    case FileOperationPrompts::ConflictChoice::Replace:
        *chosenTarget = target;
        *replacing = true;
        return Outcome::Done;
    // The free name is looked up again, because the folder may have changed while the question was
    // open, and an answer kept for all items never had a keepBothName for this one.
    case FileOperationPrompts::ConflictChoice::KeepBoth:
        *chosenTarget = join(folder, freeName(folder, node.name));
        *replacing = false;
        return Outcome::Done;
    case FileOperationPrompts::ConflictChoice::Skip:
        return Outcome::Skipped;
    case FileOperationPrompts::ConflictChoice::Cancel:
        break;
    }
    m_cancelled = true;
    return Outcome::Cancelled;
}

// Raises no counter; it only publishes the name and source folder of the item about to be handled.
void FileOperationJob::count(const Node &node)
{
    m_progress.currentName = node.name;
    m_progress.from = parentOf(node.path);
    m_prompts.progress(m_progress);
}

// Takes one of three ways: a rename on the same device, a merge of two folders, or a copy that
// place() puts in position. A merge calls this again for each child, so device and conflicts are
// decided anew at every level.
FileOperationJob::Outcome FileOperationJob::transfer(
    Node &node, const QString &targetFolder, bool targetFolderIsNew, bool ownsSource)
{
    if (cancelled())
        return Outcome::Cancelled;
    const qint64 itemsBefore = m_progress.itemsDone;
    const qint64 bytesBefore = m_progress.bytesDone;
    // Sets the counters from the values before the item instead of adding to them. If a folder of
    // 5 items is skipped at makeFolder(), only 1 was counted and this raises it to 5; a folder
    // that had grown since the plan is brought back to its planned share.
    auto settle = [&](Outcome outcome) {
        // Whatever happened, the item's share of the bar is used up.
        if (outcome != Outcome::Cancelled) {
            m_progress.itemsDone = itemsBefore + node.items;
            m_progress.bytesDone = bytesBefore + node.bytes;
            m_prompts.progress(m_progress);
        }
        return outcome;
    };

    const bool move = m_kind == FileOperationKind::Move;
    if (move && node.entry.device == m_destinationDevice)
        return settle(moveByRename(node, targetFolder));

    QString target = join(targetFolder, node.name);
    bool replacing = false;
    if (!targetFolderIsNew) {
        FileSystemOps::Entry existing = FileSystemOps::entryOf(target);
        if (existing.type != EntryType::Missing) {
            // Has to come before the merge test: copying the folder /a/d into /a would otherwise
            // merge d with itself.
            if (canonical(target) == canonical(node.path)) {
                // A copy into its own folder is a second copy beside it.
                target = join(targetFolder, freeName(targetFolder, node.name));
            } else if (isFolder(existing) && isFolder(node.entry)) {
                // Folders are merged; conflicts are asked name by name inside, and on a move each
                // item inside leaves its source once it has arrived.
                count(node);
                for (Node &child : node.children) {
                    if (transfer(child, target, false, true) == Outcome::Cancelled)
                        return Outcome::Cancelled;
                }
                // removeTree() would take whatever is still inside, so the listing must both
                // succeed and be empty. A skipped child thus keeps the source folder.
                QStringList rest;
                if (move && FileSystemOps::listFolder(node.path, &rest) && rest.isEmpty())
                    FileSystemOps::removeTree(node.path);
                return settle(Outcome::Done);
            } else {
                const Outcome o = resolveConflict(node, target, &target, &replacing);
                if (o != Outcome::Done)
                    return settle(o);
            }
        }
    }

    const bool anyFailureBefore = m_anyFailure;
    Outcome outcome = Outcome::Done;
    if (targetFolderIsNew) {
        outcome = copyNode(node, target, move);
    } else {
        // The temporary name lies in the target's own folder, so the last step is a rename within
        // that folder, and a half-written item does not appear under its final name.
        const QString temporary = FileSystemOps::temporarySibling(parentOf(target), node.name);
        outcome = copyNode(node, temporary, move);
        if (outcome == Outcome::Done)
            outcome = place(node, temporary, target, replacing);
        // Covers a copy that stopped midway and a finished one that place() could not put in
        // position. The lookup is there because copyNode() may have failed before creating
        // anything.
        if (outcome != Outcome::Done && FileSystemOps::entryOf(temporary).type != EntryType::Missing)
            FileSystemOps::removeTree(temporary);
    }
    // Across file systems the source goes only once everything in it has arrived.
    if (move && outcome == Outcome::Done && m_anyFailure == anyFailureBefore && ownsSource) {
        outcome = attempt([&] { return FileSystemOps::removeTree(node.path); }, QStringLiteral("删除"), node.name);
    }
    return settle(outcome);
}

// Children are written without conflict checks, because their parent was just created by
// makeFolder(), which fails on an existing name. A move passes durable as true, since its source
// is removed afterwards.
FileOperationJob::Outcome FileOperationJob::copyNode(Node &node, const QString &target, bool durable)
{
    if (cancelled())
        return Outcome::Cancelled;
    count(node);
    const QString &verbText = verb();
    switch (node.entry.type) {
    case EntryType::File: {
        const qint64 bytesBefore = m_progress.bytesDone;
        auto onBytes = [this](qint64 bytes) {
            m_progress.bytesDone += bytes;
            m_prompts.progress(m_progress);
            return !cancelled();
        };
        Outcome o = attempt(
            [&] {
                // A retry copies the file from its start, so the bytes of the failed try are taken
                // back. A 100-byte file that failed at 60 would otherwise end at 160.
                m_progress.bytesDone = bytesBefore;
                return FileSystemOps::copyFile(node.path, target, node.entry, onBytes,
                    durable ? FileSystemOps::Durability::Synced : FileSystemOps::Durability::Lazy);
            },
            verbText, node.name);
        ++m_progress.itemsDone;
        return o;
    }
    case EntryType::Link: {
        Outcome o
            = attempt([&] { return FileSystemOps::copyLink(node.path, target, node.entry); }, verbText, node.name);
        ++m_progress.itemsDone;
        return o;
    }
    case EntryType::Folder: {
        Outcome o = attempt([&] { return FileSystemOps::makeFolder(target, node.entry.mode); }, verbText, node.name);
        ++m_progress.itemsDone;
        // Without the folder its children have nowhere to go, so the whole subtree is passed over;
        // settle() in transfer() accounts for their items.
        if (o != Outcome::Done)
            return o;
        // A folder planned empty because it could not be read is copied only if it is readable now.
        if (node.children.empty()) {
            QStringList names;
            Outcome listed = attempt(
                [&] {
                    // If a failed listing left names behind, a retry would add them a second time.
                    names.clear();
                    return FileSystemOps::listFolder(node.path, &names);
                },
                verbText, node.name);
            if (listed == Outcome::Cancelled)
                return listed;
            for (const QString &child : names) {
                const QString childPath = join(node.path, child);
                node.children.push_back(buildNode(childPath, child, FileSystemOps::entryOf(childPath), true));
            }
        }
        // A skipped child neither stops its siblings nor changes the folder's Done; only
        // m_anyFailure tells of it.
        for (Node &child : node.children) {
            if (copyNode(child, join(target, child.name), durable) == Outcome::Cancelled)
                return Outcome::Cancelled;
        }
        // Comes after the children, because creating entries changes the folder's modification
        // time and a mode without write permission would block them.
        FileSystemOps::setFolderAttributes(target, node.entry);
        return Outcome::Done;
    }
    case EntryType::Special:
    case EntryType::Missing:
        break;
    }
    // Neither type can be copied, so a ready-made error goes through attempt() to get the usual
    // question; Retry meets the same error again. Missing occurs when an entry vanished between
    // the listing of its folder and entryOf().
    const int error = node.entry.type == EntryType::Missing ? ENOENT : EOPNOTSUPP;
    Outcome o = attempt([&] { return Result { error }; }, verbText, node.name);
    ++m_progress.itemsDone;
    return o;
}

// temporary is a finished copy when transfer() calls, but the source itself when moveByRename()
// does. Without replacing, an entry that has appeared at target meanwhile leads to an error
// question and is not overwritten.
FileOperationJob::Outcome FileOperationJob::place(
    Node &node, const QString &temporary, const QString &target, bool replacing)
{
    if (!replacing)
        return attempt([&] { return FileSystemOps::renameNoReplace(temporary, target); }, verb(), node.name);
    const FileSystemOps::Entry existing = FileSystemOps::entryOf(target);
    if (!isFolder(existing) && !isFolder(node.entry))
        return attempt([&] { return FileSystemOps::renameReplace(temporary, target); }, verb(), node.name);
    // A folder cannot be renamed over in one step: put the old one aside, the new one in, then drop the old.
    const QString aside = FileSystemOps::temporarySibling(parentOf(target), node.name + QStringLiteral(".old"));
    return attempt(
        [&] {
            Result r = FileSystemOps::renameNoReplace(target, aside);
            if (!r)
                return r;
            r = FileSystemOps::renameNoReplace(temporary, target);
            if (!r) {
                // Puts the old entry back under its name, because a Retry begins again by moving
                // target aside.
                FileSystemOps::renameNoReplace(aside, target);
                return r;
            }
            FileSystemOps::removeTree(aside);
            return Result {};
        },
        verb(), node.name);
}

// A free target needs a single rename, however large the folder is. For two folders the children
// are listed only now, as the plan did not descend, and each is moved by the same rules.
FileOperationJob::Outcome FileOperationJob::moveByRename(Node &node, const QString &targetFolder)
{
    count(node);
    QString target = join(targetFolder, node.name);
    const FileSystemOps::Entry existing = FileSystemOps::entryOf(target);
    if (existing.type == EntryType::Missing)
        return attempt([&] { return FileSystemOps::renameNoReplace(node.path, target); }, verb(), node.name);
    if (isFolder(existing) && isFolder(node.entry)) {
        QStringList names;
        if (attempt([&] { return FileSystemOps::listFolder(node.path, &names); }, verb(), node.name) != Outcome::Done)
            return m_cancelled ? Outcome::Cancelled : Outcome::Skipped;
        for (const QString &child : names) {
            const QString childPath = join(node.path, child);
            Node childNode = buildNode(childPath, child, FileSystemOps::entryOf(childPath), false);
            // A skipped child stays in the source and so keeps that folder from being removed
            // below.
            if (moveByRename(childNode, target) == Outcome::Cancelled)
                return Outcome::Cancelled;
        }
        // Left behind only when something in it was skipped.
        ::FileSystemOps::Entry after = FileSystemOps::entryOf(node.path);
        QStringList rest;
        if (isFolder(after) && FileSystemOps::listFolder(node.path, &rest) && rest.isEmpty())
            FileSystemOps::removeTree(node.path);
        return Outcome::Done;
    }
    bool replacing = false;
    if (Outcome o = resolveConflict(node, target, &target, &replacing); o != Outcome::Done)
        return o;
    if (!replacing)
        return attempt([&] { return FileSystemOps::renameNoReplace(node.path, target); }, verb(), node.name);
    // The source serves as the temporary entry. Nothing was copied, so unlike in transfer() there
    // is no leftover to clear after a failure, and node.path has to stay.
    return place(node, node.path, target, true);
}

// Sorts the items by whether they have a Trash folder and asks both questions before the first
// item is touched.
FileOperationJob::Outcome FileOperationJob::deleteItems()
{
    QStringList toTrash;
    QStringList permanent;
    for (const Node &node : m_nodes) {
        if (Trash::trashFolderFor(node.path).isEmpty())
            permanent << node.path;
        else
            toTrash << node.path;
    }
    // A No here ends the whole operation, including the items that could only be deleted
    // permanently.
    if (!toTrash.isEmpty()
        && !m_prompts.confirm(QStringLiteral("确实要把这 %1 项移动到回收站吗？").arg(toTrash.size()))) {
        m_cancelled = true;
        return Outcome::Cancelled;
    }
    if (!permanent.isEmpty()
        && !m_prompts.confirm(
            QStringLiteral("以下项目所在的卷没有回收站，无法移到回收站。\n%1\n确实要永久删除这 %2 项吗？")
                .arg(permanent.join(QLatin1Char('\n')))
                .arg(permanent.size()))) {
        // With 3 items for the Trash and 2 without one, a No drops the 2, the 3 are still trashed,
        // and run() returns false.
        if (toTrash.isEmpty()) {
            m_cancelled = true;
            return Outcome::Cancelled;
        }
        // The rest still goes to the Trash; the operation as a whole did not do everything.
        m_anyFailure = true;
        permanent.clear();
    }
    for (const Node &node : m_nodes) {
        if (cancelled())
            return Outcome::Cancelled;
        m_progress.currentName = node.name;
        m_progress.from = parentOf(node.path);
        m_prompts.progress(m_progress);
        // Stays Skipped for a node in neither list, one whose permanent deletion was declined. It
        // is still counted below, so the progress reaches its total.
        Outcome o = Outcome::Skipped;
        if (toTrash.contains(node.path))
            o = attempt([&] { return Trash::moveToTrash(node.path); }, verb(), node.name);
        else if (permanent.contains(node.path))
            o = attempt([&] { return FileSystemOps::removeTree(node.path); }, verb(), node.name);
        if (o == Outcome::Cancelled)
            return o;
        ++m_progress.itemsDone;
        m_prompts.progress(m_progress);
    }
    return m_cancelled ? Outcome::Cancelled : Outcome::Done;
}
