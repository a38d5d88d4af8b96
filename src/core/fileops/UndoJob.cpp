#include "core/fileops/UndoJob.h"

#include "core/fileops/FileSystemOps.h"
#include "core/fileops/OperationQueue.h"
#include "core/fileops/Trash.h"
#include "core/namespace/NameDisplay.h"
#include "core/namespace/PathParts.h"
#include "core/system/Workers.h"

#include <QHash>
#include <QSet>

#include <cerrno>

using FileSystemOps::EntryType;
using PathParts::joined;
using PathParts::nameOf;
using PathParts::parentOf;
using PathParts::withoutFinalSlash;
using What = FileOperationStep::What;
using Tree = std::vector<std::pair<QString, FileSystemOps::Entry>>;

namespace {

// What an operation's steps were taken from, to be asked of item by item: sets, since a step
// list of 100,000 searched once per item would hold the undo for minutes.
QSet<QString> sourcesOf(const std::vector<FileOperationStep> &steps)
{
    QSet<QString> sources;
    sources.reserve(qsizetype(steps.size()));
    for (const FileOperationStep &s : steps)
        sources.insert(s.source);
    return sources;
}

bool exists(const QString &path)
{
    return FileSystemOps::entryOf(path).type != EntryType::Missing;
}

bool isFolder(const QString &path)
{
    return FileSystemOps::entryOf(path).type == EntryType::Folder;
}

// The tree as it is now is the tree that was recorded: the same items, none of them changed.
bool sameTree(const Tree &now, const Tree &then)
{
    if (now.size() != then.size())
        return false;
    QHash<QString, const FileSystemOps::Entry *> recorded;
    for (const auto &[rel, entry] : then)
        recorded.insert(rel, &entry);
    for (const auto &[rel, entry] : now) {
        const FileSystemOps::Entry *before = recorded.value(rel);
        if (!before || !entry.unchangedSince(*before))
            return false;
    }
    return true;
}

bool isEmptyItem(const QString &path, const FileSystemOps::Entry &entry)
{
    if (entry.type == EntryType::File)
        return entry.size == 0;
    if (entry.type != EntryType::Folder)
        return false;
    QStringList names;
    return FileSystemOps::listFolder(path, &names) && names.isEmpty();
}

QString shownPaths(const QStringList &paths)
{
    return pathsForMessage(paths);
}

// The folders on the way to folder that are missing are made again (a move that emptied a
// folder took it along).
FileSystemOps::Result makeFolders(const QString &folder)
{
    const FileSystemOps::Entry e = FileSystemOps::entryOf(folder);
    if (e.type == EntryType::Folder)
        return {};
    if (e.type != EntryType::Missing)
        return { ENOTDIR };
    if (folder != QLatin1String("/")) {
        if (FileSystemOps::Result r = makeFolders(parentOf(folder)); !r)
            return r;
    }
    FileSystemOps::Result r = FileSystemOps::makeFolder(folder, 0777);
    return r.error == EEXIST ? FileSystemOps::Result {} : r;
}

bool sameFileSystem(const QString &a, const QString &b)
{
    int errorA = 0, errorB = 0;
    const quint64 da = FileSystemOps::deviceOf(a, &errorA);
    const quint64 db = FileSystemOps::deviceOf(b, &errorB);
    return errorA == 0 && errorB == 0 && da == db;
}

// Conflicts inside a folder that is merged with are never settled by replacing: both stay.
class NeverReplace final : public FileOperationPrompts
{
public:
    explicit NeverReplace(std::unique_ptr<FileOperationPrompts> inner)
        : m_inner(std::move(inner))
    {
    }
    bool confirm(const QString &text) override { return m_inner->confirm(text); }
    ConflictAnswer askConflict(const Conflict &) override { return { ConflictChoice::KeepBoth, true }; }
    ErrorAnswer askError(const QString &text) override { return m_inner->askError(text); }
    void message(const QString &text) override { m_inner->message(text); }
    void planned(const FileOperationProgress &p) override { m_inner->planned(p); }
    void progress(const FileOperationProgress &p) override { m_inner->progress(p); }
    bool cancelRequested() override { return m_inner->cancelRequested(); }
    void finished(bool success) override { m_inner->finished(success); }

private:
    std::unique_ptr<FileOperationPrompts> m_inner;
};

// Steps the engine has no single call for (renames, removals of empty items), with a progress
// window, the error question and a cancel of their own.
class DirectSteps
{
public:
    DirectSteps(const UndoPromptsFactory &factory, FileOperationKind kind, int total)
        : m_prompts(factory(kind))
    {
        m_progress.kind = kind;
        m_progress.itemsTotal = total;
        m_prompts->planned(m_progress);
    }
    ~DirectSteps() { m_prompts->finished(!m_failed && !m_cancelled); }

    bool cancelled()
    {
        if (!m_cancelled) {
            OperationQueue::pausePoint([this] { return m_prompts->cancelRequested() || Workers::stopping(); });
            m_cancelled = m_prompts->cancelRequested() || Workers::stopping();
        }
        return m_cancelled;
    }
    bool wasCancelled() const { return m_cancelled; }

    // Tries call until it works, the user skips the item (false) or cancels.
    bool attempt(const std::function<FileSystemOps::Result()> &call, const QString &verb, const QString &path)
    {
        m_progress.currentName = NameDisplay::shown(nameOf(path));
        m_progress.from = parentOf(path);
        m_prompts->progress(m_progress);
        bool ok = false;
        while (true) {
            const FileSystemOps::Result r = call();
            if (r) {
                ok = true;
                break;
            }
            m_failed = true;
            const FileOperationPrompts::ErrorAnswer answer = m_prompts->askError(
                QStringLiteral("无法%1“%2”：%3").arg(verb, NameDisplay::shown(nameOf(path)), r.reason()));
            if (answer.choice == FileOperationPrompts::ErrorChoice::Retry)
                continue;
            if (answer.choice == FileOperationPrompts::ErrorChoice::Cancel)
                m_cancelled = true;
            break;
        }
        ++m_progress.itemsDone;
        m_prompts->progress(m_progress);
        return ok;
    }

private:
    std::unique_ptr<FileOperationPrompts> m_prompts;
    FileOperationProgress m_progress;
    bool m_failed = false;
    bool m_cancelled = false;
};

// Moves items to new places, lossless and without overwriting: a rename where one will do, the
// engine's move (which copies across file systems and removes only what arrived) otherwise, and
// into a folder that is there already by merging with it. An item is moved when it is gone from
// where it was.
class Mover
{
public:
    Mover(const UndoPromptsFactory &factory)
        : m_factory(factory)
    {
    }

    struct Move
    {
        std::size_t index; // of the step it belongs to
        QString from;
        QString to;
    };

    // done[index] is set for every move that left nothing behind; newSteps gets what was done.
    void run(const std::vector<Move> &moves, std::vector<bool> &done, std::vector<FileOperationStep> &newSteps)
    {
        std::vector<Move> renames, others;
        for (const Move &m : moves) {
            makeFolders(parentOf(m.to));
            // A name that differs only in case is the item's own on a volume that ignores case.
            if ((!exists(m.to) || PathParts::differOnlyInCase(m.from, m.to)) && sameFileSystem(m.from, parentOf(m.to)))
                renames.push_back(m);
            else
                others.push_back(m);
        }
        if (!renames.empty()) {
            DirectSteps steps(m_factory, FileOperationKind::Move, int(renames.size()));
            for (const Move &m : renames) {
                if (steps.cancelled())
                    break;
                if (steps.attempt(
                        [&] { return FileSystemOps::renameNoReplace(m.from, m.to); }, QStringLiteral("移动"), m.from)) {
                    done[m.index] = true;
                    newSteps.push_back({ What::Moved, m.from, m.to, false, {} });
                    newSteps.back().identity = FileSystemOps::identityOf(m.to);
                }
            }
            m_cancelled = steps.wasCancelled();
        }
        // The engine takes a folder and moves under the same name: one run per destination
        // folder, and a rename afterwards for an item that comes back under another name.
        std::size_t i = 0;
        while (i < others.size() && !m_cancelled) {
            const QString folder = parentOf(others[i].to);
            std::vector<Move> group;
            if (nameOf(others[i].from) != nameOf(others[i].to)) {
                group.push_back(others[i++]);
            } else {
                while (i < others.size() && parentOf(others[i].to) == folder
                    && nameOf(others[i].from) == nameOf(others[i].to))
                    group.push_back(others[i++]);
            }
            QStringList sources;
            for (const Move &m : group)
                sources << m.from;
            NeverReplace prompts(m_factory(FileOperationKind::Move));
            FileOperationJob job(FileOperationKind::Move, sources, folder, prompts);
            job.run();
            m_cancelled = job.wasCancelled();
            // Looked up by source: a group can hold 100,000 items.
            QHash<QString, const Move *> bySource;
            bySource.reserve(qsizetype(group.size()));
            for (const Move &m : group)
                bySource.insert(m.from, &m);
            for (const FileOperationStep &s : job.steps()) {
                const Move *m = bySource.value(s.source);
                FileOperationStep step = s;
                if (m && s.what == What::Moved && s.target != m->to && FileSystemOps::renameNoReplace(s.target, m->to))
                    step.target = m->to;
                newSteps.push_back(step);
            }
            for (const Move &m : group) {
                if (!exists(m.from))
                    done[m.index] = true;
            }
        }
    }
    bool cancelled() const { return m_cancelled; }

private:
    const UndoPromptsFactory &m_factory;
    bool m_cancelled = false;
};

FileOperationKind questionKind(UndoKind kind)
{
    switch (kind) {
    case UndoKind::Move:
    case UndoKind::Rename:
        return FileOperationKind::Move;
    case UndoKind::Trash:
        return FileOperationKind::Restore;
    case UndoKind::Copy:
    case UndoKind::NewFolder:
    case UndoKind::NewFile:
        break;
    }
    return FileOperationKind::Delete;
}

QString verbOf(UndoKind kind)
{
    switch (kind) {
    case UndoKind::Copy:
        return QStringLiteral("复制");
    case UndoKind::Move:
        return QStringLiteral("移动");
    case UndoKind::Rename:
        return QStringLiteral("重命名");
    case UndoKind::Trash:
        return QStringLiteral("删除");
    case UndoKind::NewFolder:
        return QStringLiteral("新建文件夹");
    case UndoKind::NewFile:
        break;
    }
    return QStringLiteral("新建文本文档");
}

QString actionText(const UndoAction &action)
{
    if (action.kind == UndoKind::NewFolder || action.kind == UndoKind::NewFile)
        return verbOf(action.kind);
    return QStringLiteral("%1 %2 项").arg(verbOf(action.kind)).arg(itemCount(action));
}

// Copies that took the place of an item, by where that item is now.
struct ReplacedItems
{
    QStringList inTrash; // shown, with when the replaced one went there
    QStringList lost; // replaced items that are gone for good (files, and folders on a volume without a Trash)

    void add(const FileOperationStep &s)
    {
        const std::optional<Trash::Entry> entry
            = s.replacedInTrash.isEmpty() ? std::nullopt : Trash::entryForStoredPath(s.replacedInTrash);
        if (!entry || entry->originalPath != s.target) {
            lost << s.target;
            return;
        }
        // Several items of one name may lie there: the time tells them apart.
        inTrash << (entry->deletionDate.isValid()
                ? QStringLiteral("%1（删除于 %2）")
                      .arg(NameDisplay::shown(s.target),
                          entry->deletionDate.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                : NameDisplay::shown(s.target));
    }
    bool isEmpty() const { return inTrash.isEmpty() && lost.isEmpty(); }
};

// What will not simply be taken back, for the one question asked before anything is done.
struct Doubts
{
    QStringList changed; // the step's item, changed since
    QStringList taken; // the place it goes back to holds another item now
    QStringList notTheCopy; // another item has the name of the one the step made
    QStringList uncertain; // the volume keeps nothing that tells the step's item from another
    ReplacedItems replaced;

    bool isEmpty() const
    {
        return changed.isEmpty() && taken.isEmpty() && notTheCopy.isEmpty() && uncertain.isEmpty()
            && replaced.isEmpty();
    }
};

// One question for everything that will not simply be taken back; false when declined.
bool askFirst(const UndoAction &action, const UndoPromptsFactory &factory, const QString &doing, const Doubts &doubts)
{
    if (doubts.isEmpty())
        return true;
    const QStringList &changed = doubts.changed, &taken = doubts.taken, &notTheCopy = doubts.notTheCopy;
    const ReplacedItems &replaced = doubts.replaced;
    QStringList parts;
    if (!changed.isEmpty())
        parts << QStringLiteral("以下项目在那之后已被修改，%1会把它们移到回收站：\n%2").arg(doing, shownPaths(changed));
    if (!taken.isEmpty())
        parts << QStringLiteral("以下项目要回到的位置现在已有同名项目。不会覆盖任何项目，它们将保持不动：\n%1")
                     .arg(shownPaths(taken));
    if (!notTheCopy.isEmpty())
        parts << (action.kind == UndoKind::Copy
                ? QStringLiteral("以下位置现在是另一个项目，已不是当时复制出的那一个（可能是另一个卷上的同名项目，"
                                 "或是另存时替换了副本的文件），它们将保持不动：\n%1")
                : QStringLiteral("以下位置现在是另一个项目，已不是当时新建的那一个（可能是另一个卷上的同名项目），"
                                 "它们将保持不动：\n%1"))
                     .arg(shownPaths(notTheCopy));
    if (!doubts.uncertain.isEmpty())
        parts << QStringLiteral("无法确认以下位置上的项目仍是当时的那一个：它们所在的卷不记录文件的创建时间，"
                                "另一个卷上的或后来存成这个名字的文件看起来完全一样。为免动到别的文件，"
                                "它们将保持不动：\n%1")
                     .arg(shownPaths(doubts.uncertain));
    if (!replaced.inTrash.isEmpty())
        parts << QStringLiteral("以下项目当时替换了同名的文件夹，被替换的文件夹已移到回收站，在回收站中按原位置和"
                                "删除时间可以找到并还原它们。这些项目将保持不动：\n%1")
                     .arg(linesForMessage(replaced.inTrash));
    if (!replaced.lost.isEmpty())
        parts << QStringLiteral("以下项目当时替换了同名的项目，被替换的项目已无法找回，它们将保持不动：\n%1")
                     .arg(shownPaths(replaced.lost));
    const QString text = QStringLiteral("%1“%2”：\n\n%3\n\n要继续%1吗？")
                             .arg(doing, actionText(action), parts.join(QStringLiteral("\n\n")));
    return factory(questionKind(action.kind))->confirm(text);
}

void reportGone(const UndoAction &action, const UndoPromptsFactory &factory, const QString &doing,
    const QStringList &gone, const QStringList &others = {})
{
    QStringList parts;
    if (!gone.isEmpty())
        parts << QStringLiteral("以下项目已不存在或已被移走，无法%1：\n%2").arg(doing, shownPaths(gone));
    if (!others.isEmpty())
        parts << QStringLiteral("以下位置现在是另一个项目，已不是当时移到那里的那一个，无法%1，它们将保持不动：\n%2")
                     .arg(doing, shownPaths(others));
    if (!parts.isEmpty())
        factory(questionKind(action.kind))->message(parts.join(QStringLiteral("\n\n")));
}

enum class Plan { Leave, Move, Trash, Remove, RemoveIfEmpty, Restore, Copy, MakeFolder, Create, Nothing, Unmerge };

} // namespace

std::optional<UndoAction> undoActionFor(FileOperationKind kind, std::vector<FileOperationStep> steps)
{
    UndoAction action;
    switch (kind) {
    case FileOperationKind::Copy:
        action.kind = UndoKind::Copy;
        break;
    case FileOperationKind::Move:
        action.kind = UndoKind::Move;
        break;
    case FileOperationKind::Delete:
        action.kind = UndoKind::Trash;
        std::erase_if(steps, [](const FileOperationStep &s) { return s.what != What::Trashed; });
        break;
    case FileOperationKind::Erase:
    case FileOperationKind::Restore:
        return std::nullopt;
    }
    if (steps.empty())
        return std::nullopt;
    action.steps = std::move(steps);
    return action;
}

int itemCount(const UndoAction &action)
{
    // A step inside another step's target is part of that item. Asked of every folder above
    // each target, not of every other step: a paste of 100,000 files names its caption at once.
    QSet<QString> targets;
    targets.reserve(qsizetype(action.steps.size()));
    for (const FileOperationStep &s : action.steps)
        targets.insert(withoutFinalSlash(s.target));
    int n = 0;
    for (const FileOperationStep &s : action.steps) {
        bool nested = false;
        QString above = withoutFinalSlash(s.target);
        while (!nested && above.startsWith(QLatin1Char('/')) && above != QLatin1String("/")) {
            above = parentOf(above);
            nested = targets.contains(above);
        }
        if (!nested)
            ++n;
    }
    return std::max(n, action.steps.empty() ? 0 : 1);
}

QString undoText(const UndoAction &action)
{
    return QStringLiteral("撤销 ") + actionText(action);
}

QString redoText(const UndoAction &action)
{
    return QStringLiteral("重做 ") + actionText(action);
}

namespace {

// A free place in the Trash beside storedPath, named as trashing names a second item of one
// name ("a.2.txt"), with no info file of that name either; empty when none is found.
QString freeTrashSlot(const QString &storedPath)
{
    const QString files = parentOf(storedPath);
    const QString info = parentOf(files) + QStringLiteral("/info/");
    const QString name = nameOf(storedPath);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name, extension = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2; n < 10000; ++n) {
        const QString candidate = QStringLiteral("%1.%2%3").arg(base).arg(n).arg(extension);
        if (!exists(files + QLatin1Char('/') + candidate) && !exists(info + candidate + QStringLiteral(".trashinfo")))
            return files + QLatin1Char('/') + candidate;
    }
    return QString();
}

// Whether the item at a step's target is the one the step put there, not another that took
// its name since (a different stick mounted at the same place, a file saved under the name of
// a copy, another program's item in the Trash after it was emptied).
FileSystemOps::Sameness samenessOf(const FileOperationStep &s)
{
    if (s.identity.exists)
        return FileSystemOps::sameFile(FileSystemOps::identityOf(s.target), s.identity);
    // A step made by hand that recorded only what lstat said.
    if (s.tree.empty() || s.tree.front().second.type == EntryType::Missing)
        return FileSystemOps::Sameness::Same;
    const FileSystemOps::Entry then = s.tree.front().second;
    const FileSystemOps::Entry now = FileSystemOps::entryOf(s.target);
    return now.device == then.device && now.inode == then.inode ? FileSystemOps::Sameness::Same
                                                                : FileSystemOps::Sameness::Other;
}

} // namespace

UndoResult undoAction(const UndoAction &action, const UndoPromptsFactory &factory)
{
    const std::vector<FileOperationStep> &steps = action.steps;
    const QString doing = QStringLiteral("撤销");
    std::vector<Plan> plan(steps.size(), Plan::Leave);
    // Where an item cut out of the Trash goes back when its place there was taken since.
    std::vector<QString> otherSlot(steps.size());
    QStringList gone, others; // others: another item is where the moved one went
    Doubts doubts;
    using FileSystemOps::Sameness;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const FileOperationStep &s = steps[i];
        switch (s.what) {
        case What::Copied: {
            const Tree now = treeEntries(s.target);
            const Sameness same = now.empty() ? Sameness::Other : samenessOf(s);
            if (now.empty()) {
                gone << s.target;
            } else if (same == Sameness::Other) {
                doubts.notTheCopy << s.target;
            } else if (same == Sameness::Unknown) {
                doubts.uncertain << s.target;
            } else if (s.replaced) {
                doubts.replaced.add(s);
            } else {
                if (!sameTree(now, s.tree))
                    doubts.changed << s.target;
                plan[i] = Plan::Trash;
            }
            break;
        }
        case What::Created: {
            const FileSystemOps::Entry now = FileSystemOps::entryOf(s.target);
            const Sameness same = now.type == EntryType::Missing ? Sameness::Other : samenessOf(s);
            if (now.type == EntryType::Missing) {
                gone << s.target;
            } else if (same == Sameness::Other) {
                doubts.notTheCopy << s.target;
            } else if (same == Sameness::Unknown) {
                doubts.uncertain << s.target;
            } else if (isEmptyItem(s.target, now)) {
                plan[i] = Plan::Remove; // nothing in it to lose
            } else {
                doubts.changed << s.target;
                plan[i] = Plan::Trash;
            }
            break;
        }
        case What::Moved: {
            const Sameness same = exists(s.target) ? samenessOf(s) : Sameness::Other;
            if (same == Sameness::Other)
                (exists(s.target) ? others : gone) << s.target;
            else if (same == Sameness::Unknown)
                doubts.uncertain << s.target;
            else if (exists(s.source) && !PathParts::differOnlyInCase(s.source, s.target)
                && !(isFolder(s.source) && isFolder(s.target) && nameOf(s.source) == nameOf(s.target))) {
                // Out of the Trash: back in under a name of its own, as trashing does.
                if (!s.trashInfo.isEmpty())
                    otherSlot[i] = freeTrashSlot(s.source);
                if (otherSlot[i].isEmpty())
                    doubts.taken << s.target;
                else
                    plan[i] = Plan::Move;
            } else
                plan[i] = Plan::Move; // into its old place, or into a folder there now, merged with it
            break;
        }
        case What::MadeFolder:
            plan[i] = Plan::RemoveIfEmpty;
            break;
        case What::Merged:
            plan[i] = Plan::Nothing; // its items going back make it again
            break;
        case What::Trashed: {
            const auto entry = Trash::entryForStoredPath(s.target);
            const Sameness same = entry && entry->originalPath == s.source ? samenessOf(s) : Sameness::Other;
            if (same == Sameness::Other)
                gone << s.source;
            else if (same == Sameness::Unknown)
                doubts.uncertain << s.source;
            else if (exists(s.source))
                doubts.taken << s.source;
            else
                plan[i] = Plan::Restore;
            break;
        }
        case What::Restored:
            break;
        }
    }

    UndoResult result;
    if (!askFirst(action, factory, doing, doubts)) {
        result.left = steps;
        result.cancelled = true;
        return result;
    }

    std::vector<bool> done(steps.size(), false);
    std::vector<FileOperationStep> unused;
    bool stop = false;

    // Moved items go back first, newest first, so what they came out of is there to take them.
    {
        std::vector<Mover::Move> moves;
        for (std::size_t i = steps.size(); i-- > 0;) {
            if (plan[i] == Plan::Move)
                moves.push_back({ i, steps[i].target, otherSlot[i].isEmpty() ? steps[i].source : otherSlot[i] });
        }
        if (!moves.empty()) {
            Mover mover(factory);
            mover.run(moves, done, unused);
            stop = mover.cancelled();
        }
        // What came out of the Trash and is back in it is listed there again, as it was.
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const QString &back = otherSlot[i].isEmpty() ? steps[i].source : otherSlot[i];
            if (!steps[i].trashInfo.isEmpty() && exists(back))
                Trash::remember(back, steps[i].trashInfo);
        }
    }
    // Copies and filled new items go to the Trash.
    if (!stop) {
        QStringList targets;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (plan[i] == Plan::Trash)
                targets << steps[i].target;
        }
        if (!targets.isEmpty()) {
            auto prompts = factory(FileOperationKind::Delete);
            FileOperationJob job(FileOperationKind::Delete, targets, QString(), *prompts);
            job.setConfirmTrash(false); // asked already, where anything had changed
            job.run();
            stop = job.wasCancelled();
            for (std::size_t i = 0; i < steps.size(); ++i) {
                if (plan[i] == Plan::Trash && !exists(steps[i].target))
                    done[i] = true;
            }
        }
    }
    // Empty new items go for good, then the folders a move had to make, once they are empty.
    if (!stop) {
        int count = 0;
        for (Plan p : plan)
            count += p == Plan::Remove || p == Plan::RemoveIfEmpty;
        if (count > 0) {
            DirectSteps direct(factory, FileOperationKind::Delete, count);
            bool movesLeft = false;
            for (std::size_t i = 0; i < steps.size(); ++i)
                movesLeft = movesLeft || (plan[i] == Plan::Move && !done[i]);
            for (std::size_t i = steps.size(); i-- > 0 && !direct.cancelled();) {
                const FileOperationStep &s = steps[i];
                if (plan[i] == Plan::Remove) {
                    done[i] = direct.attempt(
                        [&] {
                            const FileSystemOps::Entry now = FileSystemOps::entryOf(s.target);
                            if (!isEmptyItem(s.target, now))
                                return FileSystemOps::Result { ENOTEMPTY };
                            return now.type == EntryType::Folder ? FileSystemOps::removeEmptyFolder(s.target)
                                                                 : FileSystemOps::removeFile(s.target);
                        },
                        QStringLiteral("删除"), s.target);
                } else if (plan[i] == Plan::RemoveIfEmpty) {
                    const FileSystemOps::Result r = FileSystemOps::removeEmptyFolder(s.target);
                    // One that still holds what stayed behind stays with it; one that waits for
                    // items still to come back is taken back with them later.
                    const bool waits = (r.error == ENOTEMPTY || r.error == EEXIST) && movesLeft;
                    if (waits) {
                        plan[i] = Plan::Leave;
                        result.left.push_back(s);
                    } else {
                        done[i] = true;
                    }
                }
            }
            stop = direct.wasCancelled();
        }
    }
    // Trash items go back to where they were.
    if (!stop) {
        QStringList stored;
        for (std::size_t i = steps.size(); i-- > 0;) {
            if (plan[i] == Plan::Restore)
                stored << steps[i].target;
        }
        if (!stored.isEmpty()) {
            auto prompts = factory(FileOperationKind::Restore);
            FileOperationJob job(FileOperationKind::Restore, stored, QString(), *prompts);
            job.run();
            stop = job.wasCancelled();
            const QSet<QString> back = sourcesOf(job.steps());
            for (std::size_t i = 0; i < steps.size(); ++i) {
                if (plan[i] == Plan::Restore && back.contains(steps[i].target))
                    done[i] = true;
            }
        }
    }

    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (done[i] || (plan[i] == Plan::Nothing && !stop)) {
            result.done.push_back(steps[i]);
            if (!otherSlot[i].isEmpty())
                result.done.back().source = otherSlot[i]; // a redo takes it from there, not the other item
        } else if (plan[i] != Plan::Leave) {
            result.left.push_back(steps[i]);
        }
    }
    result.cancelled = stop;
    reportGone(action, factory, doing, gone, others);
    return result;
}

UndoResult redoAction(const UndoAction &action, const UndoPromptsFactory &factory)
{
    const std::vector<FileOperationStep> &steps = action.steps;
    const QString doing = QStringLiteral("重做");
    std::vector<Plan> plan(steps.size(), Plan::Leave);
    QStringList taken, gone;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const FileOperationStep &s = steps[i];
        switch (s.what) {
        case What::Copied:
            if (!exists(s.source))
                gone << s.source;
            // A copy into its own folder is made beside the first again; elsewhere the name must be free.
            else if (parentOf(s.source) != parentOf(s.target) && exists(joined(parentOf(s.target), nameOf(s.source))))
                taken << joined(parentOf(s.target), nameOf(s.source));
            else
                plan[i] = Plan::Copy;
            break;
        case What::Moved:
            if (!exists(s.source))
                gone << s.source;
            else if (exists(s.target) && !PathParts::differOnlyInCase(s.source, s.target)
                && !(isFolder(s.source) && isFolder(s.target) && nameOf(s.source) == nameOf(s.target)))
                taken << s.target;
            else
                plan[i] = Plan::Move;
            break;
        case What::MadeFolder:
            plan[i] = Plan::MakeFolder;
            break;
        case What::Merged:
            plan[i] = Plan::Unmerge;
            break;
        case What::Trashed:
            if (!exists(s.source))
                gone << s.source;
            else
                plan[i] = Plan::Trash;
            break;
        case What::Created:
            if (exists(s.target))
                taken << s.target;
            else
                plan[i] = Plan::Create;
            break;
        case What::Restored:
            break;
        }
    }

    UndoResult result;
    Doubts doubts;
    doubts.taken = taken;
    if (!askFirst(action, factory, doing, doubts)) {
        result.left = steps;
        result.cancelled = true;
        return result;
    }

    std::vector<bool> done(steps.size(), false);
    std::vector<FileOperationStep> &made = result.done;
    bool stop = false;

    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (plan[i] != Plan::MakeFolder)
            continue;
        const bool there = exists(steps[i].target);
        done[i] = bool(makeFolders(steps[i].target));
        if (done[i] && !there) {
            FileOperationStep step { What::MadeFolder, steps[i].source, steps[i].target, false, {} };
            step.tree.emplace_back(QString(), FileSystemOps::entryOf(steps[i].target));
            step.identity = FileSystemOps::identityOf(steps[i].target);
            made.push_back(std::move(step));
        }
    }
    {
        std::vector<Mover::Move> moves;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (plan[i] == Plan::Move)
                moves.push_back({ i, steps[i].source, steps[i].target });
        }
        if (!moves.empty()) {
            Mover mover(factory);
            mover.run(moves, done, made);
            stop = mover.cancelled();
        }
    }
    // Out of the Trash again: its info file goes again, kept with the new step.
    for (const FileOperationStep &s : steps) {
        if (s.trashInfo.isEmpty() || exists(s.source) || !Trash::forget(s.source))
            continue;
        for (FileOperationStep &step : made) {
            if (step.source == s.source)
                step.trashInfo = s.trashInfo;
        }
    }
    // A folder whose items all went into one that was there goes as well, once it is empty again.
    for (std::size_t i = 0; i < steps.size() && !stop; ++i) {
        if (plan[i] != Plan::Unmerge)
            continue;
        done[i] = true;
        if (FileSystemOps::removeEmptyFolder(steps[i].source))
            made.push_back(steps[i]);
    }
    // Copies again, into the folder each went to, one run per folder.
    for (std::size_t i = 0; i < steps.size() && !stop; ++i) {
        if (plan[i] != Plan::Copy || done[i])
            continue;
        const QString folder = parentOf(steps[i].target);
        QStringList sources;
        std::vector<std::size_t> group;
        for (std::size_t j = i; j < steps.size(); ++j) {
            if (plan[j] == Plan::Copy && !done[j] && parentOf(steps[j].target) == folder) {
                sources << steps[j].source;
                group.push_back(j);
            }
        }
        makeFolders(folder);
        NeverReplace prompts(factory(FileOperationKind::Copy));
        FileOperationJob job(FileOperationKind::Copy, sources, folder, prompts);
        job.run();
        stop = job.wasCancelled();
        const QSet<QString> arrived = sourcesOf(job.steps());
        for (std::size_t j : group) {
            done[j] = arrived.contains(steps[j].source);
            // A pass that found nothing to do must not come round again.
            if (!done[j]) {
                plan[j] = Plan::Leave;
                result.left.push_back(steps[j]);
            }
        }
        made.insert(made.end(), job.steps().begin(), job.steps().end());
    }
    if (!stop) {
        QStringList sources;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (plan[i] == Plan::Trash)
                sources << steps[i].source;
        }
        if (!sources.isEmpty()) {
            auto prompts = factory(FileOperationKind::Delete);
            FileOperationJob job(FileOperationKind::Delete, sources, QString(), *prompts);
            job.setConfirmTrash(false); // the user asked for it by name
            job.run();
            stop = job.wasCancelled();
            const QSet<QString> trashed = sourcesOf(job.steps());
            for (std::size_t i = 0; i < steps.size(); ++i) {
                if (plan[i] == Plan::Trash && trashed.contains(steps[i].source))
                    done[i] = true;
            }
            made.insert(made.end(), job.steps().begin(), job.steps().end());
        }
    }
    for (std::size_t i = 0; i < steps.size() && !stop; ++i) {
        if (plan[i] != Plan::Create)
            continue;
        const bool folder = steps[i].tree.empty() || steps[i].tree.front().second.type == EntryType::Folder;
        const FileSystemOps::Result r = folder ? FileSystemOps::makeFolder(steps[i].target, 0777)
                                               : FileSystemOps::createFile(steps[i].target, QByteArray());
        done[i] = bool(r);
        if (done[i]) {
            FileOperationStep step { What::Created, QString(), steps[i].target, false, {} };
            step.tree.emplace_back(QString(), FileSystemOps::entryOf(steps[i].target));
            step.identity = FileSystemOps::identityOf(steps[i].target);
            made.push_back(std::move(step));
        }
    }

    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (!done[i] && plan[i] != Plan::Leave)
            result.left.push_back(steps[i]);
    }
    result.cancelled = stop;
    reportGone(action, factory, doing, gone);
    return result;
}
