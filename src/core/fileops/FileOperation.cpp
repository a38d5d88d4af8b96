#include "core/fileops/FileOperation.h"

#include "core/fileops/OperationQueue.h"
#include "core/fileops/PathList.h"
#include "core/fileops/Trash.h"
#include "core/namespace/FileName.h"
#include "core/namespace/NameDisplay.h"
#include "core/namespace/PathParts.h"
#include "core/system/RemotePlaces.h"
#include "core/system/Workers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

using FileSystemOps::EntryType;
using FileSystemOps::Result;
using PathParts::joined;
using PathParts::nameOf;
using PathParts::parentOf;

namespace {

// Declines every question: an operation without a window changes nothing it would have to ask about.
class SilentFileOperationPrompts final : public FileOperationPrompts
{
public:
    bool confirm(const QString &) override { return false; }
    // The true makes Skip the answer for every later conflict of the job as well, so the question
    // comes once.
    ConflictAnswer askConflict(const Conflict &) override { return { ConflictChoice::Skip, true }; }
    ErrorAnswer askError(const QString &) override { return ErrorChoice::Cancel; }
    void message(const QString &) override { }
};

std::mutex g_factoryMutex;
FileOperationPrompts::Factory g_factory;

// Work in progress of ended operations that could not be removed then (a volume remounted
// read-only, say): tried again whenever an operation starts or ends, not at the next start.
std::mutex g_leftoverMutex;
QStringList g_leftovers;

void keepForLater(const QString &temporary)
{
    std::lock_guard lock(g_leftoverMutex);
    g_leftovers << temporary;
}

void removeLeftovers()
{
    QStringList paths;
    {
        std::lock_guard lock(g_leftoverMutex);
        paths.swap(g_leftovers);
    }
    for (const QString &path : paths) {
        if (FileSystemOps::entryOf(path).type != EntryType::Missing && !FileSystemOps::removeTree(path))
            keepForLater(path);
    }
}

QString canonical(const QString &path)
{
    // An empty result means the path could not be resolved; the path cleaned as text then stands
    // in, so comparisons still have something to work with.
    QString c = FileSystemOps::canonicalPath(path);
    return c.isEmpty() ? QDir::cleanPath(path) : c;
}

// Cuts text from its end until it fits the file system's name limit with suffix after it.
QString fitted(QString text, const QString &suffix)
{
    // The limit counts encoded bytes, not characters, so the name is encoded again after each cut.
    // With a limit of 255 bytes, 251 letters "a" and the suffix " (2).txt" (8 bytes) end up as 247
    // letters plus the suffix. If text runs empty, the suffix is returned alone, whatever its
    // length.
    while (!text.isEmpty() && FileName::encode(text + suffix).size() > FileSystemOps::kNameMax) {
        text.chop(1);
        // The chop may have taken only the low half of a surrogate pair; the high half left behind
        // is no character and goes too.
        if (!text.isEmpty() && text.back().isHighSurrogate())
            text.chop(1);
    }
    return text + suffix;
}

bool isFolder(const FileSystemOps::Entry &e)
{
    return e.type == EntryType::Folder;
}

// Puts incoming where target is, in steps that lose nothing if the program dies between them:
// the old one goes aside under a name the clean-up never removes, the new one in, then the old
// one is dropped.
Result replaceThroughAside(const QString &incoming, const QString &target, const QString &name)
{
    const QString aside = FileSystemOps::temporarySibling(parentOf(target), name, FileSystemOps::TemporaryKind::Aside);
    Result r = FileSystemOps::renameNoReplace(target, aside);
    if (!r)
        return r;
    // If the new item cannot take the name, the old one is renamed back and the error of this
    // failed rename is the one returned. Once it has succeeded the replacement stands, and the
    // outcome of removing the aside copy does not change the result.
    r = FileSystemOps::renameNoReplace(incoming, target);
    if (!r) {
        FileSystemOps::renameNoReplace(aside, target);
        return r;
    }
    FileSystemOps::removeTree(aside);
    return Result {};
}

// A folder replaced by a file goes to the Trash: it may hold far more than the one name the
// question showed. Without a Trash on its volume it is swapped out and removed, as the
// question said it would be.
Result replaceFolderThroughTrash(const QString &incoming, const QString &target, QString *stored)
{
    Result r = Trash::moveToTrash(target, stored);
    if (r)
        return FileSystemOps::renameNoReplace(incoming, target);
    stored->clear();
    if (r.error != ENOTSUP)
        return r;
    r = FileSystemOps::exchange(incoming, target);
    if (r) {
        FileSystemOps::removeTree(incoming);
        return r;
    }
    if (r.error != EINVAL && r.error != ENOSYS && r.error != EOPNOTSUPP)
        return r;
    return replaceThroughAside(incoming, target, nameOf(target));
}

} // namespace

std::unique_ptr<FileOperationPrompts> FileOperationPrompts::create(FileOperationKind kind)
{
    Factory factory;
    {
        // The factory is copied under the lock and called outside it, so a factory that takes
        // long, or sets another factory, does not block on this mutex. When none is set or it
        // returns null, the silent prompts are used and the caller still gets an object.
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
    case FileOperationKind::Erase:
        return QStringLiteral("永久删除文件");
    case FileOperationKind::Restore:
        return QStringLiteral("还原文件");
    }
    return QStringLiteral("删除文件");
}

QString operationLabel(FileOperationKind kind, int items, const QString &destination)
{
    // The table is indexed by the number of the kind, so its order must follow the enum and a new
    // kind needs an entry here.
    static const char *const verbs[] = { "复制", "移动", "删除", "永久删除", "还原" };
    QString text = QStringLiteral("%1 %2 项").arg(QString::fromUtf8(verbs[int(kind)])).arg(items);
    if ((kind == FileOperationKind::Copy || kind == FileOperationKind::Move) && !destination.isEmpty())
        text += QStringLiteral("到“%1”").arg(
            NameDisplay::shown(nameOf(destination).isEmpty() ? destination : nameOf(destination)));
    return text;
}

QString linesForMessage(const QStringList &lines, int shown)
{
    QString text = lines.mid(0, shown).join(QLatin1Char('\n'));
    if (lines.size() > shown)
        text += QStringLiteral("\n…以及另外 %1 项").arg(lines.size() - shown);
    return text;
}

QString pathsForMessage(const QStringList &paths, int shown)
{
    QStringList lines;
    for (const QString &path : paths.mid(0, shown))
        lines << NameDisplay::shown(path);
    return linesForMessage(lines + paths.mid(shown), shown);
}

// Returns the name itself when nothing uses it, otherwise the first numbered variant that is free:
// "abc.txt" becomes "abc (2).txt", then "abc (3).txt". The answer holds only for the moment of the
// test, so a caller must still create or rename without replacing.
QString freeName(const QString &folder, const QString &name)
{
    if (FileSystemOps::entryOf(joined(folder, name)).type == EntryType::Missing)
        return name;
    QString base = name;
    QString extension;
    int dot = name.lastIndexOf(QLatin1Char('.'));
    const bool folderName = isFolder(FileSystemOps::entryOf(joined(folder, name)));
    // A folder keeps its whole name as the base, so "v1.2" becomes "v1.2 (2)" and not "v1 (2).2".
    // A dot at the start opens no extension either: ".profile" becomes ".profile (2)".
    if (dot > 0 && !folderName) {
        base = name.left(dot);
        extension = name.mid(dot);
    }
    for (int n = 2;; ++n) {
        const QString number = QStringLiteral("(%1)").arg(n) + extension;
        const QString candidate = base.isEmpty() ? number : fitted(base, QLatin1Char(' ') + number);
        if (FileSystemOps::entryOf(joined(folder, candidate)).type == EntryType::Missing)
            return candidate;
    }
}

// Lists path and everything below it with names relative to path; the top itself has the empty
// name. A missing path gives an empty list, and a folder that cannot be listed appears without
// children.
std::vector<std::pair<QString, FileSystemOps::Entry>> treeEntries(const QString &path)
{
    std::vector<std::pair<QString, FileSystemOps::Entry>> out;
    const FileSystemOps::Entry top = FileSystemOps::entryOf(path);
    if (top.type == EntryType::Missing)
        return out;
    out.emplace_back(QString(), top);
    // Breadth first: a deep tree needs no deep recursion.
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i].second.type != EntryType::Folder)
            continue;
        const QString rel = out[i].first;
        QStringList names;
        FileSystemOps::listFolder(rel.isEmpty() ? path : joined(path, rel), &names);
        for (const QString &name : names) {
            const QString childRel = rel.isEmpty() ? name : joined(rel, name);
            out.emplace_back(childRel, FileSystemOps::entryOf(joined(path, childRel)));
        }
    }
    return out;
}

bool FileOperation(const QString &pathList, const QString &destination, int kind)
{
    // The number comes from outside as a plain int; it is checked before the cast because the kind
    // later selects cases and indexes a table of verbs.
    if (kind < 0 || kind > int(FileOperationKind::Restore))
        return false;
    const auto k = FileOperationKind(kind);
    auto prompts = FileOperationPrompts::create(k);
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
    // Final slashes are dropped once here, because names, parents and targets are later formed by
    // splitting and joining these paths.
    for (QString &s : m_sources)
        s = PathParts::withoutFinalSlash(std::move(s));
    m_destination = PathParts::withoutFinalSlash(std::move(m_destination));
    m_progress.kind = kind;
    m_progress.to = transfers() ? m_destination : QString();
}

bool FileOperationJob::transfers() const
{
    return m_kind == FileOperationKind::Copy || m_kind == FileOperationKind::Move;
}

QString FileOperationJob::verb() const
{
    switch (m_kind) {
    case FileOperationKind::Copy:
        return QStringLiteral("复制");
    case FileOperationKind::Move:
        return QStringLiteral("移动");
    case FileOperationKind::Delete:
    case FileOperationKind::Erase:
        break;
    case FileOperationKind::Restore:
        return QStringLiteral("还原");
    }
    return QStringLiteral("删除");
}

void FileOperationJob::pausePoint()
{
    // A paused operation waits here, between items and chunks, until it is resumed or cancelled.
    OperationQueue::pausePoint([this] { return m_prompts.cancelRequested() || Workers::stopping(); });
}

bool FileOperationJob::cancelled()
{
    if (!m_cancelled)
        pausePoint();
    if (!m_cancelled && (m_prompts.cancelRequested() || Workers::stopping()))
        m_cancelled = true;
    return m_cancelled;
}

bool FileOperationJob::run()
{
    removeLeftovers();
    bool ok = false;
    if (m_sources.isEmpty()) {
        ok = true;
    } else if (plan()) {
        Outcome outcome = Outcome::Done;
        if (m_kind == FileOperationKind::Delete || m_kind == FileOperationKind::Erase) {
            outcome = deleteItems();
        } else if (m_kind == FileOperationKind::Restore) {
            outcome = restoreItems();
        } else {
            cleanFolder(m_destination);
            // Sources leave in batches, each after one flush of the destination to its disk.
            std::vector<Node *> arrived;
            qint64 arrivedBytes = 0;
            for (Node &node : m_nodes) {
                const bool cancelledHere = transfer(node, m_destination, false) == Outcome::Cancelled || m_cancelled;
                if (m_kind == FileOperationKind::Move && node.entry.device != m_destinationDevice && node.arrived) {
                    arrived.push_back(&node);
                    arrivedBytes += node.bytes;
                    if (arrived.size() >= 1000 || arrivedBytes >= (qint64(1) << 30))
                        removeArrivedSources(arrived);
                }
                if (cancelledHere)
                    break;
            }
            removeArrivedSources(arrived);
            if (m_kind == FileOperationKind::Copy) {
                for (const Node &node : m_nodes)
                    checkArrived(node, node.placedAt.isEmpty() ? joined(m_destination, node.name) : node.placedAt);
            } else if (m_cancelled) {
                for (Node &node : m_nodes) {
                    if (node.entry.device != m_destinationDevice)
                        takeBackUnremoved(
                            node, node.placedAt.isEmpty() ? joined(m_destination, node.name) : node.placedAt);
                }
            }
            reportKept();
            if (m_kind == FileOperationKind::Move) {
                for (const Node &node : m_nodes) {
                    if (node.entry.device != m_destinationDevice)
                        recordMoveAcross(
                            node, node.placedAt.isEmpty() ? joined(m_destination, node.name) : node.placedAt);
                }
                leaveTrash();
            }
        }
        ok = outcome == Outcome::Done && !m_anyFailure && !m_cancelled;
    }
    removeLeftovers();
    m_prompts.finished(ok);
    return ok;
}

bool FileOperationJob::plan()
{
    QStringList missing;
    QStringList present;
    std::vector<FileSystemOps::Entry> entries;
    const bool deletes = m_kind == FileOperationKind::Delete || m_kind == FileOperationKind::Erase;
    FileOperationProgress looked = m_progress;
    looked.itemsTotal = m_sources.size();
    QElapsedTimer sinceShown;
    for (const QString &source : m_sources) {
        // A delete asks first and shows its window after: until then, the window says it prepares.
        if (deletes && (!sinceShown.isValid() || sinceShown.elapsed() >= 100)) {
            m_prompts.preparing(looked);
            sinceShown.start();
        }
        ++looked.itemsDone;
        FileSystemOps::Entry e = FileSystemOps::entryOf(source);
        if (e.type == EntryType::Missing) {
            missing << source;
        } else {
            present << source;
            entries.push_back(e);
        }
        if (cancelled())
            return false;
    }
    if (deletes && sinceShown.isValid())
        m_prompts.preparing(looked); // every item looked at, as the question comes
    // A cut pasted a second time finds nothing: nothing happens. Items gone from a longer list
    // are named, and the rest is done.
    if (present.isEmpty()) {
        m_prompts.message(QStringLiteral("无法%1：以下项目已不存在，可能已被移动、重命名或删除。没有执行任何操作。\n%2")
                              .arg(verb(), pathsForMessage(missing)));
        return false;
    }
    if (!missing.isEmpty()) {
        m_anyFailure = true;
        m_prompts.message(QStringLiteral("无法%1以下项目，它们已不存在，可能已被移动、重命名或删除：\n%2")
                              .arg(verb(), pathsForMessage(missing)));
        m_sources = present;
    }
    if (transfers()) {
        int error = 0;
        if (m_destination.isEmpty() || !isFolder(FileSystemOps::entryOf(canonical(m_destination)))) {
            m_prompts.message(
                QStringLiteral("无法%1到“%2”：目标文件夹不存在。").arg(verb(), NameDisplay::shown(m_destination)));
            return false;
        }
        m_destinationDevice = FileSystemOps::deviceOf(m_destination, &error);
        if (refuseImpossible())
            return false;
    }
    m_nodes.reserve(std::size_t(m_sources.size()));
    for (int i = 0; i < m_sources.size(); ++i) {
        const bool renameOnly
            = !transfers() || (m_kind == FileOperationKind::Move && entries[i].device == m_destinationDevice);
        m_nodes.push_back(buildNode(m_sources[i], nameOf(m_sources[i]), entries[i], !renameOnly));
        m_nodes.back().disposal = disposalOf(m_sources[i], entries[i]);
        m_progress.itemsTotal += m_nodes.back().items;
        m_progress.bytesTotal += m_nodes.back().bytes;
        if (cancelled())
            return false;
    }
    // A delete shows its window once its questions are answered (deleteItems).
    if (transfers() || m_kind == FileOperationKind::Restore)
        m_prompts.planned(m_progress);
    return true;
}

FileOperationJob::Disposal FileOperationJob::disposalOf(const QString &path, const FileSystemOps::Entry &entry)
{
    if (m_kind == FileOperationKind::Erase)
        return Disposal::Erase;
    if (m_kind != FileOperationKind::Delete)
        return Disposal::None;
    // Asked once per folder and device: the rows of one folder share their Trash, and a
    // million of them asked one by one kept the question away for many seconds.
    const QString folder = parentOf(path);
    const QPair<QString, quint64> key(folder, entry.device);
    // Only the item itself may still be a trash folder (one named .Trash-1000, say).
    auto itself = [&](Disposal d) {
        return d != Disposal::Erase && Trash::mayNameATrashFolder(nameOf(path)) && Trash::isInsideTrash(path)
            ? Disposal::Erase
            : d;
    };
    if (const auto it = m_disposalByFolder.constFind(key); it != m_disposalByFolder.constEnd())
        return itself(*it);
    Disposal d = Disposal::Trash;
    if (Trash::isInsideTrash(folder))
        d = Disposal::Erase; // items shown in the Trash are erased, never trashed a second time
    else if (Trash::trashFolderFor(path).isEmpty())
        d = Disposal::NoTrash;
    m_disposalByFolder.insert(key, d);
    return itself(d);
}

bool FileOperationJob::refuseImpossible()
{
    const QString destination = canonical(m_destination);
    for (const QString &source : m_sources) {
        const QString name = nameOf(source);
        const QString src = canonical(source);
        if (isFolder(FileSystemOps::entryOf(source)) && (destination == src || PathParts::isInside(destination, src))) {
            m_prompts.message(QStringLiteral("无法%1“%2”：目标文件夹是源文件夹的子文件夹。").arg(verb(), name));
            return true;
        }
        // Putting an item where one of its own folders is would replace what holds it.
        const QString target = joined(destination, name);
        if (src.startsWith(target + QLatin1Char('/'))) {
            m_prompts.message(QStringLiteral("无法%1“%2”：目标位置“%3”是它所在的文件夹。")
                                  .arg(verb(), NameDisplay::shown(name), NameDisplay::shown(target)));
            return true;
        }
        if (m_kind == FileOperationKind::Move && canonical(parentOf(source)) == destination) {
            m_prompts.message(QStringLiteral("无法移动“%1”：源文件夹和目标文件夹相同。").arg(NameDisplay::shown(name)));
            return true;
        }
    }
    return false;
}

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
        // An unreadable folder is planned empty; copying it then asks again.
        node.unlisted = !FileSystemOps::listFolder(path, &names);
        node.children.reserve(names.size());
        for (const QString &child : names) {
            // A plan of a large tree pauses and stops as well; a cancelled plan is not used.
            if (cancelled())
                break;
            const QString childPath = joined(path, child);
            node.children.push_back(buildNode(childPath, child, FileSystemOps::entryOf(childPath), true));
            node.items += node.children.back().items;
            node.bytes += node.children.back().bytes;
        }
    }
    return node;
}

FileOperationJob::Outcome FileOperationJob::attempt(
    const std::function<Result()> &call, const QString &verbText, const QString &name)
{
    while (true) {
        Result r = call();
        if (r)
            return Outcome::Done;
        if (r.error == ECANCELED && cancelled())
            return Outcome::Cancelled;
        m_anyFailure = true;
        // A name that fits is not what is too long: the path is, the item lies too deep.
        const bool tooDeep = r.error == ENAMETOOLONG && FileName::encode(name).size() <= FileSystemOps::kNameMax;
        if (tooDeep && r.why.isEmpty())
            r.why = QStringLiteral("它所在的文件夹层次太深，完整路径超过了系统允许的 4096 字节。");
        // What cannot be deleted is at its own place, not at a destination.
        if (r.error == EROFS && r.why.isEmpty() && verbText == QStringLiteral("删除"))
            r.why = QStringLiteral("它所在的卷是只读的。");
        m_deepSkipped = m_deepSkipped || tooDeep;
        if (m_skipAllErrors)
            return Outcome::Skipped;
        const FileOperationPrompts::ErrorAnswer answer
            = m_prompts.askError(QStringLiteral("无法%1“%2”：%3").arg(verbText, NameDisplay::shown(name), r.reason()));
        switch (answer.choice) {
        case FileOperationPrompts::ErrorChoice::Retry:
            continue;
        case FileOperationPrompts::ErrorChoice::Skip:
            m_skipAllErrors = answer.applyToAll;
            return Outcome::Skipped;
        case FileOperationPrompts::ErrorChoice::Cancel:
            break;
        }
        m_cancelled = true;
        return Outcome::Cancelled;
    }
}

// Turns a name collision into a target and a replacing flag, from the remembered answer if there
// is one. On Skipped and Cancelled both outputs are left untouched, so callers must look at the
// outcome first.
FileOperationJob::Outcome FileOperationJob::resolveConflict(
    Node &node, const QString &target, QString *chosenTarget, bool *replacing)
{
    FileOperationPrompts::ConflictAnswer answer = m_conflictForAll;
    // Taken before anything is written, because callers pass the same string as target and as
    // chosenTarget.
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
    // The free name is looked up again rather than taken from the question: the folder may have
    // changed while the question was open, and a remembered answer never had a name worked out for
    // this item.
    case FileOperationPrompts::ConflictChoice::KeepBoth:
        *chosenTarget = joined(folder, freeName(folder, node.name));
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

// Only announces the item that is about to be worked on; it adds nothing to itemsDone.
void FileOperationJob::count(const Node &node)
{
    m_progress.currentName = node.name;
    m_progress.from = parentOf(node.path);
    m_prompts.progress(m_progress);
}

// Each folder is cleaned at most once per job, however many items or merged folders lead to it.
void FileOperationJob::cleanFolder(const QString &folder)
{
    // Work in progress of a copy that was killed stays behind until the next operation here.
    if (m_cleanedFolders.contains(folder))
        return;
    m_cleanedFolders << folder;
    FileSystemOps::removeStaleTemporaries(folder);
}

namespace {

// A path for a message: a remote place's by its address, as the path bar shows it, not by the
// FUSE folder that reaches it.
QString placePath(const QString &path)
{
    const QString address = RemotePlaces::addressOf(path, RemotePlaces::places());
    return address.isEmpty() ? path : address;
}

// A failure on a remote place whose folder has gone: its server went away (stopped, killed, the
// network down), which the error of the call itself does not say.
QString serverGoneText(const QString &source, const QString &target, const Result &r)
{
    if (r.error != EIO && r.error != ENOENT && r.error != ENOTCONN && r.error != ECONNRESET && r.error != ECONNABORTED
        && r.error != ETIMEDOUT && r.error != EHOSTUNREACH)
        return QString();
    for (const RemotePlaces::Place &place : RemotePlaces::places()) {
        if (!PathParts::isInside(source, place.folder) && !PathParts::isInside(target, place.folder))
            continue;
        // gvfs takes the place's folder away a moment after its server went (this is a worker).
        QElapsedTimer waited;
        waited.start();
        do {
            if (FileSystemOps::entryOf(place.folder).type == FileSystemOps::EntryType::Missing)
                return QStringLiteral("与“%1”的连接已断开（服务器可能已停止或网络已中断），没有做完。")
                    .arg(place.address);
            QThread::msleep(100);
        } while (waited.elapsed() < 3000);
    }
    return QString();
}

QString destinationGoneText()
{
    return QStringLiteral("目标文件夹所在的卷已不在（设备可能已被拔出或卸载），没有写入它原来的位置。");
}

} // namespace

FileOperationJob::Outcome FileOperationJob::transfer(Node &node, const QString &targetFolder, bool targetFolderIsNew)
{
    if (cancelled())
        return Outcome::Cancelled;
    const qint64 itemsBefore = m_progress.itemsDone;
    const qint64 bytesBefore = m_progress.bytesDone;
    auto settle = [&](Outcome outcome) {
        // Whatever happened, the item's share of the bar is used up.
        if (outcome != Outcome::Cancelled) {
            m_progress.itemsDone = itemsBefore + node.items;
            m_progress.bytesDone = bytesBefore + node.bytes;
            m_prompts.progress(m_progress);
        }
        return outcome;
    };

    // The destination's volume is still the one planned for: a stick pulled out leaves its mount
    // point behind, an empty folder of the disk below, which must not take what was meant for it.
    // (Folders made inside it by the copy went with the stick: writing into them fails by itself.)
    if (m_destinationDevice != 0 && targetFolder == m_destination) {
        const Outcome there = attempt(
            [&] {
                int error = 0;
                const quint64 device = FileSystemOps::deviceOf(targetFolder, &error);
                if (device == m_destinationDevice)
                    return Result {};
                return Result { error ? error : EXDEV, destinationGoneText() };
            },
            verb(), node.name);
        if (there != Outcome::Done)
            return settle(there);
    }

    // An item staged under the same name must be in place before this one is compared with it.
    if (m_stagedTargets.contains(joined(targetFolder, node.name)))
        placeStaged();

    if (m_kind == FileOperationKind::Move && node.entry.device == m_destinationDevice)
        return settle(moveByRename(node, targetFolder));

    QString target = joined(targetFolder, node.name);
    bool replacing = false;
    if (!targetFolderIsNew) {
        FileSystemOps::Entry existing = FileSystemOps::entryOf(target);
        if (existing.type != EntryType::Missing) {
            if (canonical(target) == canonical(node.path)) {
                // A copy into its own folder is a second copy beside it.
                target = joined(targetFolder, freeName(targetFolder, node.name));
            } else if (isFolder(existing) && isFolder(node.entry)) {
                // Folders are merged; conflicts are asked name by name inside.
                count(node);
                cleanFolder(target);
                node.arrived = true;
                node.merged = true;
                bool complete = !node.unlisted;
                for (Node &child : node.children) {
                    if (transfer(child, target, false) == Outcome::Cancelled)
                        return Outcome::Cancelled;
                    complete = complete && child.complete;
                }
                node.complete = complete;
                return settle(Outcome::Done);
            } else {
                const Outcome o = resolveConflict(node, target, &target, &replacing);
                if (o != Outcome::Done)
                    return settle(o);
            }
        }
    }

    Outcome outcome = Outcome::Done;
    if (targetFolderIsNew) {
        outcome = copyNode(node, target);
        replacing = false;
    } else if (isFolder(node.entry) && !replacing && !FileSystemOps::folderRenamesKeepContent(targetFolder)) {
        // This volume loses a renamed folder's content: the folder is made under its own name,
        // marked unfinished until it is whole (a kill leaves it for the clean-up to know), and
        // taken away again if it does not arrive whole.
        const QString mark = FileSystemOps::markUnfinished(target);
        if (!mark.isEmpty())
            m_unfinished.insert(target, mark);
        outcome = copyNode(node, target);
        m_unfinished.remove(target);
        bool keepMark = false;
        if (outcome != Outcome::Done && node.arrived) {
            keepMark = !FileSystemOps::removeTree(target);
            resetArrival(node);
        }
        if (!mark.isEmpty() && !keepMark)
            FileSystemOps::removeFile(mark);
    } else {
        const QString temporary = FileSystemOps::temporarySibling(parentOf(target), node.name);
        outcome = copyNode(node, temporary);
        if (outcome == Outcome::Done && m_kind == FileOperationKind::Move) {
            // Takes its own name once what it holds is on the disk, with the rest of its batch.
            m_staged.push_back({ &node, temporary, target, replacing });
            m_stagedTargets.insert(target);
            return settle(outcome);
        }
        if (outcome == Outcome::Done)
            outcome = place(node, temporary, target, replacing);
        if (outcome == Outcome::Done)
            FileSystemOps::keepTimes(target, node.entry.type == EntryType::File ? node.copied : node.entry);
        if (outcome != Outcome::Done) {
            if (FileSystemOps::entryOf(temporary).type != EntryType::Missing && !FileSystemOps::removeTree(temporary))
                keepForLater(temporary);
            resetArrival(node);
        }
        FileSystemOps::releaseTemporary(temporary);
        movedLinkTargets(temporary, outcome == Outcome::Done ? target : QString());
    }
    if (outcome == Outcome::Done) {
        node.placedAt = target;
        node.replacedTarget = replacing;
        if (m_kind == FileOperationKind::Copy)
            recordCopy(node, target, replacing);
    }
    return settle(outcome);
}

void FileOperationJob::movedLinkTargets(const QString &from, const QString &to)
{
    // The copies that later names of a file are linked to, from the temporary name to where
    // it was put, or forgotten with it: names of one file in two selected items stay one file.
    const QString below = PathParts::withFinalSlash(from);
    for (auto it = m_linkTargets.begin(); it != m_linkTargets.end();) {
        if (*it != from && !it->startsWith(below)) {
            ++it;
        } else if (to.isEmpty()) {
            it = m_linkTargets.erase(it);
        } else {
            *it = to + it->mid(from.size());
            ++it;
        }
    }
}

void FileOperationJob::resetArrival(Node &node)
{
    node.arrived = node.complete = false;
    for (Node &child : node.children)
        resetArrival(child);
}

FileOperationJob::Outcome FileOperationJob::copyNode(Node &node, const QString &target)
{
    if (cancelled())
        return Outcome::Cancelled;
    count(node);
    const QString &verbText = verb();
    Outcome o = Outcome::Skipped;
    switch (node.entry.type) {
    case EntryType::File: {
        const QPair<quint64, quint64> key(node.entry.device, node.entry.inode);
        const QString linkTo = node.entry.links > 1 ? m_linkTargets.value(key) : QString();
        Result linked { ENOENT };
        if (!linkTo.isEmpty()) {
            linked = FileSystemOps::makeLink(linkTo, target);
            node.copied = FileSystemOps::entryOf(node.path);
        }
        // A volume without hard links (FAT), or a first copy gone since, gets a copy of its own.
        if (linked) {
            o = Outcome::Done;
        } else if (!linkTo.isEmpty() && linked.error != EPERM && linked.error != EMLINK && linked.error != ENOENT
            && linked.error != EOPNOTSUPP && linked.error != ENOSYS && linked.error != EXDEV) {
            o = attempt([&] { return FileSystemOps::makeLink(linkTo, target); }, verbText, node.name);
        } else {
            const qint64 bytesBefore = m_progress.bytesDone;
            auto onBytes = [this](qint64 bytes) {
                m_progress.bytesDone += bytes;
                m_prompts.progress(m_progress);
                // A stick pulled out mid-file takes the rest into a file system no one can reach:
                // the destination, looked up by its name, is no longer on the device planned for.
                if (m_destinationDevice != 0 && FileSystemOps::deviceOf(m_destination) != m_destinationDevice) {
                    m_destinationGone = true;
                    return false;
                }
                return !cancelled();
            };
            o = attempt(
                [&] {
                    m_progress.bytesDone = bytesBefore;
                    m_destinationGone = false;
                    Result r = FileSystemOps::copyFile(node.path, target, &node.copied, onBytes);
                    if (!r && m_destinationGone)
                        r = Result { ENODEV, destinationGoneText() };
                    else if (!r)
                        if (const QString gone = serverGoneText(node.path, target, r); !gone.isEmpty())
                            r = Result { r.error, gone };
                    return FileSystemOps::explainAtTarget(r, node.path, target);
                },
                verbText, node.name);
            if (o == Outcome::Done && node.entry.links > 1)
                m_linkTargets.insert(key, target);
        }
        ++m_progress.itemsDone;
        break;
    }
    case EntryType::Link:
        o = attempt(
            [&] {
                return FileSystemOps::explainAtTarget(
                    FileSystemOps::copyLink(node.path, target, node.entry), node.path, target);
            },
            verbText, node.name);
        node.copied = node.entry;
        ++m_progress.itemsDone;
        break;
    case EntryType::Folder: {
        o = attempt(
            [&] {
                return FileSystemOps::explainAtTarget(
                    FileSystemOps::makeFolder(target, node.entry.mode), node.path, target);
            },
            verbText, node.name);
        ++m_progress.itemsDone;
        if (o != Outcome::Done)
            return o;
        node.arrived = true;
        const QString markInside = m_unfinished.contains(target)
            ? FileSystemOps::unfinishedInside(m_unfinished.value(target), target)
            : QString();
        if (!markInside.isEmpty())
            FileSystemOps::createFile(markInside, QByteArray());
        bool complete = true;
        if (node.unlisted) {
            // Planned empty because it could not be read: copied only if it can be read now.
            QStringList names;
            Outcome listed = attempt(
                [&] {
                    names.clear();
                    return FileSystemOps::listFolder(node.path, &names);
                },
                verbText, node.name);
            if (listed == Outcome::Cancelled)
                return listed;
            if (listed != Outcome::Done) {
                // Skipped: no empty stand-in of it stays at the destination.
                if (!markInside.isEmpty())
                    FileSystemOps::removeFile(markInside);
                FileSystemOps::removeEmptyFolder(target);
                node.arrived = false;
                return Outcome::Skipped;
            }
            for (const QString &child : names) {
                const QString childPath = joined(node.path, child);
                node.children.push_back(buildNode(childPath, child, FileSystemOps::entryOf(childPath), true));
            }
        }
        const bool deepBefore = std::exchange(m_deepSkipped, false);
        bool anyArrived = false;
        for (Node &child : node.children) {
            if (copyNode(child, joined(target, child.name)) == Outcome::Cancelled)
                return Outcome::Cancelled;
            complete = complete && child.complete;
            anyArrived = anyArrived || child.arrived;
        }
        if (!markInside.isEmpty())
            FileSystemOps::removeFile(markInside);
        // A folder that only led to what lies too deep to reach stays no empty shell at the
        // destination; one that holds anything else stays with it.
        const bool onlyTooDeep = m_deepSkipped && !anyArrived && !node.children.empty();
        m_deepSkipped = m_deepSkipped || deepBefore;
        if (onlyTooDeep && FileSystemOps::removeEmptyFolder(target)) {
            node.arrived = false;
            return Outcome::Skipped;
        }
        FileSystemOps::setFolderAttributes(node.path, target, node.entry);
        node.complete = complete;
        return Outcome::Done;
    }
    case EntryType::Special:
    case EntryType::Missing: {
        // Planned as missing for a reason of its own (a path too long to reach, say): that one.
        const int error = node.entry.type != EntryType::Missing ? EOPNOTSUPP
            : node.entry.error                                  ? node.entry.error
                                                                : ENOENT;
        o = attempt([&] { return Result { error }; }, verbText, node.name);
        ++m_progress.itemsDone;
        break;
    }
    }
    node.arrived = node.complete = o == Outcome::Done;
    return o;
}

FileOperationJob::Outcome FileOperationJob::place(
    Node &node, const QString &temporary, const QString &target, bool replacing)
{
    if (!replacing)
        return attempt([&] { return FileSystemOps::renameNoReplace(temporary, target); }, verb(), node.name);
    const FileSystemOps::Entry existing = FileSystemOps::entryOf(target);
    if (!isFolder(existing) && !isFolder(node.entry))
        return attempt([&] { return FileSystemOps::renameReplace(temporary, target); }, verb(), node.name);
    if (isFolder(existing))
        return attempt(
            [&] { return replaceFolderThroughTrash(temporary, target, &node.replacedInTrash); }, verb(), node.name);
    return attempt(
        [&] {
            // A folder cannot be renamed over: swap the two in one step, then drop the old one,
            // which now has the temporary name (a leftover of it is cleaned up like any other).
            Result r = FileSystemOps::exchange(temporary, target);
            if (r) {
                FileSystemOps::removeTree(temporary);
                return r;
            }
            if (r.error != EINVAL && r.error != ENOSYS && r.error != EOPNOTSUPP)
                return r;
            return replaceThroughAside(temporary, target, node.name);
        },
        verb(), node.name);
}

FileOperationJob::Outcome FileOperationJob::moveByRename(Node &node, const QString &targetFolder)
{
    // Each item of a merged folder is a step of its own, to pause or cancel between.
    if (cancelled())
        return Outcome::Cancelled;
    count(node);
    QString target = joined(targetFolder, node.name);
    bool replacing = false;
    auto moved = [&](Outcome o) {
        if (o == Outcome::Done) {
            m_steps.push_back({ FileOperationStep::What::Moved, node.path, target, replacing,
                { { QString(), FileSystemOps::entryOf(target) } }, node.replacedInTrash });
            m_steps.back().identity = FileSystemOps::identityOf(target);
        }
        return o;
    };
    const FileSystemOps::Entry existing = FileSystemOps::entryOf(target);
    if (existing.type == EntryType::Missing)
        return moved(attempt([&] { return FileSystemOps::renameNoReplace(node.path, target); }, verb(), node.name));
    if (isFolder(existing) && isFolder(node.entry)) {
        QStringList names;
        if (attempt([&] { return FileSystemOps::listFolder(node.path, &names); }, verb(), node.name) != Outcome::Done)
            return m_cancelled ? Outcome::Cancelled : Outcome::Skipped;
        for (const QString &child : names) {
            const QString childPath = joined(node.path, child);
            Node childNode = buildNode(childPath, child, FileSystemOps::entryOf(childPath), false);
            if (moveByRename(childNode, target) == Outcome::Cancelled)
                return Outcome::Cancelled;
        }
        // Left behind when something in it was skipped or has appeared since.
        if (FileSystemOps::removeEmptyFolder(node.path))
            m_steps.push_back({ FileOperationStep::What::Merged, node.path, target, false, {} });
        return Outcome::Done;
    }
    if (Outcome o = resolveConflict(node, target, &target, &replacing); o != Outcome::Done)
        return o;
    if (!replacing)
        return moved(attempt([&] { return FileSystemOps::renameNoReplace(node.path, target); }, verb(), node.name));
    if (existing.device == node.entry.device && existing.inode == node.entry.inode) {
        // Another name of the very same file: the move only has to drop the name it leaves.
        // Nothing to take back by moving, so it is no step.
        return attempt([&] { return FileSystemOps::removeFile(node.path); }, verb(), node.name);
    }
    if (!isFolder(existing) && !isFolder(node.entry))
        return moved(attempt([&] { return FileSystemOps::renameReplace(node.path, target); }, verb(), node.name));
    if (isFolder(existing))
        return moved(attempt(
            [&] { return replaceFolderThroughTrash(node.path, target, &node.replacedInTrash); }, verb(), node.name));
    return moved(attempt([&] { return replaceThroughAside(node.path, target, node.name); }, verb(), node.name));
}

// A move to another volume writes each item under a temporary name, puts what it wrote on the
// disk, and only then gives the item its own name: a crash leaves the temporary, which a later
// run removes, or the whole item, never an item under its own name whose content was not written.
void FileOperationJob::placeStaged()
{
    if (m_staged.empty())
        return;
    std::vector<Staged> staged = std::exchange(m_staged, {});
    m_stagedTargets.clear();
    QStringList files;
    QSet<QString> folders;
    const std::function<void(const Node &, const QString &)> written = [&](const Node &node, const QString &at) {
        if (!node.arrived)
            return;
        if (isFolder(node.entry)) {
            folders.insert(at);
            for (const Node &child : node.children)
                written(child, joined(at, child.name));
        } else if (node.entry.type == EntryType::File) {
            files << at;
        }
    };
    for (const Staged &s : staged)
        written(*s.node, s.temporary);
    const Result durable = FileSystemOps::makeDurable(files, QStringList(folders.begin(), folders.end()));
    if (!durable)
        m_stagedDurable = durable;
    for (Staged &s : staged) {
        Node &node = *s.node;
        // Placed even when the disk did not take it: the source then stays as well.
        const Outcome outcome = place(node, s.temporary, s.target, s.replacing);
        if (outcome == Outcome::Done) {
            FileSystemOps::keepTimes(s.target, node.entry.type == EntryType::File ? node.copied : node.entry);
            node.placedAt = s.target;
            node.replacedTarget = s.replacing;
            node.durable = bool(durable);
        } else {
            if (FileSystemOps::entryOf(s.temporary).type != EntryType::Missing
                && !FileSystemOps::removeTree(s.temporary))
                keepForLater(s.temporary);
            resetArrival(node);
        }
        FileSystemOps::releaseTemporary(s.temporary);
        movedLinkTargets(s.temporary, outcome == Outcome::Done ? s.target : QString());
        if (outcome == Outcome::Cancelled)
            m_cancelled = true;
    }
}

void FileOperationJob::removeArrivedSources(std::vector<Node *> &nodes)
{
    placeStaged();
    if (nodes.empty())
        return;
    // What leaves the source must be on the destination's disk first, not only in its cache:
    // every file that arrived and every folder that took an entry, and nothing else.
    QStringList files;
    QSet<QString> folders { m_destination };
    const std::function<void(const Node &, const QString &)> written = [&](const Node &node, const QString &target) {
        if (!node.arrived)
            return;
        folders.insert(parentOf(target));
        if (node.durable) {
            // Its content was put on the disk before it was placed; only its times were set since.
            if (isFolder(node.entry))
                folders.insert(target);
            else if (node.entry.type == EntryType::File)
                files << target;
            return;
        }
        if (isFolder(node.entry)) {
            folders.insert(target);
            for (const Node &child : node.children)
                written(child, child.placedAt.isEmpty() ? joined(target, child.name) : child.placedAt);
        } else if (node.entry.type == EntryType::File) {
            files << target;
        }
    };
    for (const Node *node : nodes)
        written(*node, node->placedAt.isEmpty() ? joined(m_destination, node->name) : node->placedAt);
    Result r = FileSystemOps::makeDurable(files, QStringList(folders.begin(), folders.end()));
    const Result staged = std::exchange(m_stagedDurable, Result {});
    if (r && !staged)
        r = staged;
    if (!r) {
        m_anyFailure = true;
        m_prompts.message(QStringLiteral("无法确认文件已写入“%1”：%2源文件保留在原位置。")
                              .arg(NameDisplay::shown(m_destination), r.reason()));
        nodes.clear();
        return;
    }
    for (Node *node : nodes)
        removeSource(*node, node->placedAt.isEmpty() ? joined(m_destination, node->name) : node->placedAt);
    nodes.clear();
}

namespace {

// A copy whose time is no longer the one it was given was written to by another program since,
// not lost by the file system (FAT keeps times to two seconds).
bool editedThere(const FileSystemOps::Entry &there, const FileSystemOps::Entry &copied)
{
    return there.type == EntryType::File && std::abs(there.mtimeSeconds - copied.mtimeSeconds) > 2;
}

} // namespace

bool FileOperationJob::removeSource(Node &node, const QString &target)
{
    // Paused means paused here too, and cancelled means no source leaves any more.
    if (!node.arrived || cancelledBeforeRemoval())
        return false;
    // The copy must be where it was put: a driver that loses what it was given (one FUSE FAT
    // driver drops a renamed folder's content) must not cost the source as well.
    const FileSystemOps::Entry there = FileSystemOps::entryOf(target);
    if (there.type != node.entry.type || (there.type == EntryType::File && there.size != node.copied.size)) {
        (there.type == node.entry.type && editedThere(there, node.copied) ? m_editedThere : m_notFoundKept)
            << node.path;
        return false;
    }
    if (isFolder(node.entry)) {
        bool all = node.complete;
        // Asked of the folder itself, not of what the system remembers of its names (a FUSE
        // driver's names stay in the kernel's cache for a while after the driver lost them).
        QStringList names;
        FileSystemOps::listFolder(target, &names);
        QSet<QString> listed;
        listed.reserve(names.size());
        for (const QString &name : names)
            listed << name << name.toCaseFolded(); // a FAT volume may give a name back in another case
        for (Node &child : node.children) {
            if (child.arrived && child.placedAt.isEmpty() && !listed.contains(child.name)
                && !listed.contains(child.name.toCaseFolded())) {
                m_notFoundKept << child.path;
                all = false;
                continue;
            }
            all = removeSource(child, child.placedAt.isEmpty() ? joined(target, child.name) : child.placedAt) && all;
        }
        if (!all)
            return false; // what did not arrive or changed stays, and so does its folder
        const Result r = FileSystemOps::removeEmptyFolder(node.path);
        if (r.error == ENOTEMPTY || r.error == EEXIST) {
            m_foldersKept << node.path;
            return false;
        }
        node.removed = r || removal([&] { return FileSystemOps::removeEmptyFolder(node.path); }, node);
        return node.removed;
    }
    if (!FileSystemOps::entryOf(node.path).unchangedSince(node.copied)) {
        m_changedKept << node.path;
        return false;
    }
    node.removed = removal([&] { return FileSystemOps::removeFile(node.path); }, node);
    return node.removed;
}

// The message says "delete" and not the job's own verb, because what failed is the removal after a
// successful copy. A cancel is remembered so that the remaining removals stop too.
bool FileOperationJob::removal(const std::function<Result()> &call, const Node &node)
{
    const Outcome o = attempt(call, QStringLiteral("删除"), node.name);
    if (o == Outcome::Cancelled)
        m_removalStopped = true;
    return o == Outcome::Done;
}

bool FileOperationJob::cancelledBeforeRemoval()
{
    // A cancel answered to a failed removal stops the removals as the cancel button does.
    return m_removalStopped || cancelled();
}

void FileOperationJob::takeBackUnremoved(Node &node, const QString &target)
{
    // Cancelled before its source left: the copy goes again, so that every item is in one
    // place, where it was or where it went.
    if (!node.arrived || node.removed)
        return;
    if (m_changedKept.contains(node.path) || m_editedThere.contains(node.path))
        return; // told already, and its copy is all the destination has of it
    if (node.replacedTarget) {
        m_leftAfterCancel << node.path; // what it replaced is gone: the copy stays
        return;
    }
    if (isFolder(node.entry)) {
        for (Node &child : node.children)
            takeBackUnremoved(child, child.placedAt.isEmpty() ? joined(target, child.name) : child.placedAt);
        // A folder some items went into stays, and so does one that was there before.
        if (!node.merged && FileSystemOps::removeEmptyFolder(target))
            node.arrived = node.complete = false;
        return;
    }
    const FileSystemOps::Entry there = FileSystemOps::entryOf(target);
    // A copy another program wrote to since holds its work: it stays.
    if (there.type == node.entry.type && editedThere(there, node.copied))
        m_editedThere << node.path;
    else if (there.type == node.entry.type && (there.type != EntryType::File || there.size == node.copied.size)
        && FileSystemOps::removeFile(target))
        node.arrived = node.complete = false;
    else if (there.type != EntryType::Missing)
        m_leftAfterCancel << node.path;
}

void FileOperationJob::countMoved(const Node &node, int *moved, int *stayed) const
{
    if (isFolder(node.entry) && !node.children.empty()) {
        for (const Node &child : node.children)
            countMoved(child, moved, stayed);
        return;
    }
    ++(node.removed ? *moved : *stayed);
}

void FileOperationJob::checkArrived(const Node &node, const QString &target)
{
    // A driver may lose what it was given (one FUSE FAT driver drops a renamed folder's
    // content): a copy that is not where it was put is no success.
    if (!node.arrived)
        return;
    const FileSystemOps::Entry there = FileSystemOps::entryOf(target);
    if (there.type != node.entry.type || (there.type == EntryType::File && there.size != node.copied.size)) {
        (there.type == node.entry.type && editedThere(there, node.copied) ? m_editedThereCopied : m_notFoundCopied)
            << target;
        return;
    }
    if (!isFolder(node.entry))
        return;
    QStringList names;
    FileSystemOps::listFolder(target, &names);
    QSet<QString> listed;
    listed.reserve(names.size() * 2);
    for (const QString &name : names)
        listed << name << name.toCaseFolded(); // a FAT volume may give a name back in another case
    for (const Node &child : node.children) {
        const QString at = child.placedAt.isEmpty() ? joined(target, child.name) : child.placedAt;
        if (child.arrived && child.placedAt.isEmpty() && !listed.contains(child.name)
            && !listed.contains(child.name.toCaseFolded()))
            m_notFoundCopied << at;
        else
            checkArrived(child, at);
    }
}

void FileOperationJob::reportKept()
{
    QStringList parts;
    if (m_kind == FileOperationKind::Move && m_cancelled) {
        // A cancel once some sources had left leaves the selection in two places.
        int moved = 0, stayed = 0;
        for (const Node &node : m_nodes)
            countMoved(node, &moved, &stayed);
        if (moved > 0)
            parts << QStringLiteral("移动已取消：已移动 %1 项，其余 %2 项留在原位置。").arg(moved).arg(stayed);
    }
    if (!m_editedThere.isEmpty())
        parts << QStringLiteral("以下文件复制之后在目标位置被其他程序修改了，原件已保留在原位置，两处的内容不同：\n%1")
                     .arg(pathsForMessage(m_editedThere));
    if (!m_editedThereCopied.isEmpty())
        parts << QStringLiteral("以下文件复制之后在目标位置被其他程序修改了：\n%1")
                     .arg(pathsForMessage(m_editedThereCopied));
    if (!m_changedKept.isEmpty())
        parts << QStringLiteral("以下文件在复制之后又被修改，已保留在原位置（目标位置是修改之前的内容）：\n%1")
                     .arg(pathsForMessage(m_changedKept));
    if (!m_foldersKept.isEmpty())
        parts << QStringLiteral("以下文件夹中有移动开始之后新出现的项目，文件夹及这些项目已保留在原位置：\n%1")
                     .arg(pathsForMessage(m_foldersKept));
    if (!m_notFoundKept.isEmpty())
        parts << QStringLiteral("以下项目复制之后在目标位置找不到或不完整（目标文件系统没有保存它们），"
                                "已保留在原位置：\n%1")
                     .arg(pathsForMessage(m_notFoundKept));
    if (!m_notFoundCopied.isEmpty())
        parts << QStringLiteral("以下项目复制之后在目标位置找不到或不完整（目标文件系统没有保存它们）：\n%1")
                     .arg(pathsForMessage(m_notFoundCopied));
    if (!m_leftAfterCancel.isEmpty())
        parts << QStringLiteral("移动已取消。以下项目已复制到目标位置，原位置的也保留着，两处各有一份：\n%1")
                     .arg(pathsForMessage(m_leftAfterCancel));
    if (parts.isEmpty())
        return;
    m_anyFailure = true;
    m_prompts.message(parts.join(QStringLiteral("\n\n")));
}

FileOperationJob::Outcome FileOperationJob::deleteItems()
{
    std::vector<Node *> toTrash, withoutTrash, toErase;
    for (Node &node : m_nodes) {
        switch (node.disposal) {
        case Disposal::Trash:
            toTrash.push_back(&node);
            break;
        case Disposal::NoTrash:
            withoutTrash.push_back(&node);
            break;
        case Disposal::Erase:
        case Disposal::None:
            toErase.push_back(&node);
            break;
        }
    }
    auto pathsOf = [](const std::vector<Node *> &nodes) {
        QStringList paths;
        for (const Node *n : nodes)
            paths << placePath(n->path);
        return paths;
    };
    int declined = 0;
    auto decline = [&](std::vector<Node *> &nodes) {
        declined += int(nodes.size());
        for (const Node *n : nodes) {
            m_progress.itemsTotal -= n->items;
            m_progress.bytesTotal -= n->bytes;
        }
        nodes.clear();
    };
    if (!toTrash.empty() && m_confirmTrash
        && !m_prompts.confirm(QStringLiteral("确实要把这 %1 项移动到回收站吗？").arg(toTrash.size())))
        decline(toTrash);
    if (!toErase.empty()
        && !m_prompts.confirm(QStringLiteral("确实要永久删除这 %1 项吗？删除后无法还原。").arg(toErase.size())))
        decline(toErase);
    if (!withoutTrash.empty()
        && !m_prompts.confirm(
            QStringLiteral("以下项目所在的卷没有回收站，无法移到回收站。\n%1\n确实要永久删除这 %2 项吗？")
                .arg(pathsForMessage(pathsOf(withoutTrash)))
                .arg(withoutTrash.size())))
        decline(withoutTrash);
    if (declined == int(m_nodes.size())) {
        m_cancelled = true;
        return Outcome::Cancelled;
    }
    // The rest still goes; the operation as a whole did not do everything.
    if (declined > 0)
        m_anyFailure = true;
    // A permanent delete is planned item by item, so its progress and cancel have something to count.
    for (std::vector<Node *> *group : { &toErase, &withoutTrash }) {
        for (Node *node : *group) {
            if (cancelled())
                return Outcome::Cancelled;
            m_progress.itemsTotal -= node->items;
            const Disposal disposal = node->disposal;
            *node = buildNode(node->path, node->name, node->entry, true);
            node->disposal = disposal;
            m_progress.itemsTotal += node->items;
            m_progress.bytesTotal += node->bytes;
        }
    }
    m_prompts.planned(m_progress);

    auto each = [&](const std::vector<Node *> &nodes, const std::function<Result(const Node &)> &call) {
        for (const Node *node : nodes) {
            if (cancelled())
                return Outcome::Cancelled;
            const qint64 itemsBefore = m_progress.itemsDone;
            m_progress.currentName = node->name;
            m_progress.from = parentOf(node->path);
            m_prompts.progress(m_progress);
            const Outcome o = attempt(
                [&] {
                    m_progress.itemsDone = itemsBefore;
                    return call(*node);
                },
                verb(), node->name);
            if (o == Outcome::Cancelled)
                return o;
            m_progress.itemsDone = itemsBefore + node->items;
            m_prompts.progress(m_progress);
        }
        return Outcome::Done;
    };
    // A permanent removal counts every name it removes and stops between two of them.
    const auto removeCounted = [this](const QString &path) {
        return FileSystemOps::removeTree(path, [this] {
            ++m_progress.itemsDone;
            m_prompts.progress(m_progress);
            return !cancelled();
        });
    };
    const auto erase = [&](const Node &node) {
        const std::optional<Trash::Entry> entry = Trash::entryForStoredPath(node.path);
        if (FileSystemOps::entryOf(node.path).type != EntryType::Missing) {
            if (Result r = removeCounted(node.path); !r)
                return r;
        }
        return entry ? Trash::erase(*entry) : Result {};
    };
    const auto trash = [this](const Node &node) {
        QString stored;
        const Result r = Trash::moveToTrash(node.path, &stored);
        if (r) {
            m_steps.push_back({ FileOperationStep::What::Trashed, node.path, stored, false,
                { { QString(), FileSystemOps::entryOf(stored) } } });
            m_steps.back().identity = FileSystemOps::identityOf(stored);
        }
        return r;
    };
    if (each(toTrash, trash) == Outcome::Cancelled || each(toErase, erase) == Outcome::Cancelled
        || each(withoutTrash, [&](const Node &node) { return removeCounted(node.path); }) == Outcome::Cancelled)
        return Outcome::Cancelled;
    return Outcome::Done;
}

// Puts items back by their Trash records. An item without a record fails with ENOENT through the
// usual question, and a skipped one still counts towards the progress.
FileOperationJob::Outcome FileOperationJob::restoreItems()
{
    for (const Node &node : m_nodes) {
        if (cancelled())
            return Outcome::Cancelled;
        m_progress.currentName = node.name;
        m_progress.from = parentOf(node.path);
        m_prompts.progress(m_progress);
        const std::optional<Trash::Entry> entry = Trash::entryForStoredPath(node.path);
        // The reason of a refusal names the place that is taken, or why the record is not trusted.
        const Outcome o = attempt([&] { return entry ? Trash::restore(*entry) : Result { ENOENT }; }, verb(),
            entry ? entry->name : node.name);
        if (o == Outcome::Cancelled)
            return o;
        // Done is reached only through Trash::restore, so there is a record here and entry may be
        // dereferenced.
        if (o == Outcome::Done)
            m_steps.push_back({ FileOperationStep::What::Restored, node.path, entry->originalPath, false, {} });
        ++m_progress.itemsDone;
        m_prompts.progress(m_progress);
    }
    return Outcome::Done;
}

void FileOperationJob::leaveTrash()
{
    // An item cut in the Trash and pasted elsewhere has left it: its info file goes with it,
    // kept in the step for an undo.
    QHash<QString, std::size_t> stepOf;
    for (const Node &node : m_nodes) {
        if (nameOf(parentOf(node.path)) != QLatin1String("files")
            || FileSystemOps::entryOf(node.path).type != EntryType::Missing)
            continue;
        QByteArray info;
        if (!Trash::forget(node.path, &info))
            continue;
        if (stepOf.isEmpty()) {
            for (std::size_t i = 0; i < m_steps.size(); ++i)
                stepOf.insert(m_steps[i].source, i);
        }
        if (const auto it = stepOf.constFind(node.path); it != stepOf.constEnd())
            m_steps[*it].trashInfo = info;
    }
}

void FileOperationJob::recordCopy(const Node &node, const QString &target, bool replaced)
{
    FileOperationStep step { FileOperationStep::What::Copied, node.path, target, replaced, {}, node.replacedInTrash };
    // Taken now, right after it arrived: an undo later tells by it whether anyone changed the copy.
    step.tree = treeEntries(target);
    step.identity = FileSystemOps::identityOf(target);
    m_steps.push_back(std::move(step));
}

void FileOperationJob::recordMoveAcross(const Node &node, const QString &target)
{
    if (!node.arrived)
        return;
    if (node.removed && !node.merged) {
        m_steps.push_back({ FileOperationStep::What::Moved, node.path, target, node.replacedTarget,
            { { QString(), FileSystemOps::entryOf(target) } }, node.replacedInTrash });
        m_steps.back().identity = FileSystemOps::identityOf(target);
        return;
    }
    if (!isFolder(node.entry)) {
        // It arrived but stayed at its place (it changed, or its removal failed): the copy is a copy.
        FileOperationStep step { FileOperationStep::What::Copied, node.path, target, node.replacedTarget, {},
            node.replacedInTrash };
        step.tree = treeEntries(target);
        step.identity = FileSystemOps::identityOf(target);
        m_steps.push_back(std::move(step));
        return;
    }
    if (!node.merged) {
        FileOperationStep step { FileOperationStep::What::MadeFolder, node.path, target, node.replacedTarget, {} };
        step.tree.emplace_back(QString(), FileSystemOps::entryOf(target));
        step.identity = FileSystemOps::identityOf(target);
        m_steps.push_back(std::move(step));
    }
    for (const Node &child : node.children)
        recordMoveAcross(child, child.placedAt.isEmpty() ? joined(target, child.name) : child.placedAt);
    if (node.merged && node.removed)
        m_steps.push_back({ FileOperationStep::What::Merged, node.path, target, false, {} });
}
