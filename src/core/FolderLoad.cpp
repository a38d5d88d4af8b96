/*
 * Reads a folder on a detached thread and hands its rows to the owner in pieces. Owner and thread
 * share a State: run() lists and sorts, hand() queues each Piece under the mutex and calls wake,
 * and the owner collects them with take(). A first load may send early batches before the final
 * piece, whereas a refresh sends one piece that maps the new rows to the old ones. Destroying the
 * FolderLoad cancels without waiting, and the State lives on until the thread lets go of it.
 */
#include "core/FolderLoad.h"
#include "core/Workers.h"

#include "core/ClassIds.h"
#include "core/DirectoryReader.h"
#include "core/FileName.h"
#include "core/RowSorter.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QWaitCondition>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <malloc.h>
#include <thread>

namespace {

std::atomic<int> g_running { 0 };

// Rows go over in batches once a folder takes longer than a moment to read: small
// folders arrive whole and sorted, large ones show their first screen early.
constexpr qint64 kFirstBatchAfterMs = 8;
constexpr std::size_t kMinBatch = 500;
constexpr std::size_t kMaxBatch = 16384;

// Cuts before it tests, so path itself is not tried: "/a/b/c" leads to "/a/b", "/a", then "/". The
// minimum of 1 keeps the root slash when "/a" is cut.
QString nearestExistingFolder(QString path)
{
    while (!path.isEmpty() && path != QLatin1String("/")) {
        path = path.left(std::max<qsizetype>(1, path.lastIndexOf(QLatin1Char('/'))));
        if (DirectoryReader::isFolder(FileName::encode(path)))
            return path;
    }
    return path;
}

} // namespace

struct FolderLoad::State
{
    Request request;
    QMutex mutex;
    QWaitCondition finishedCondition;
    std::function<void()> wake; // cleared on cancel, under the mutex
    std::vector<Piece> ready;
    bool wakePending = false;
    bool finished = false;
    std::atomic<bool> cancelled { false };

    // wake runs with the mutex held, so it cannot still be running once the destructor has
    // returned; it must not call take() itself, which would deadlock. wakePending limits it to one
    // call until the next take(). After a cancel the piece is dropped and finished stays as it
    // was.
    void hand(Piece piece)
    {
        QMutexLocker lock(&mutex);
        if (cancelled)
            return;
        const bool last = piece.done;
        ready.push_back(std::move(piece));
        if (last) {
            finished = true;
            finishedCondition.wakeAll();
        }
        if (!wakePending && wake) {
            wakePending = true;
            wake();
        }
    }
};

FolderLoad::FolderLoad(Request request, std::function<void()> wake)
    : m_state(std::make_shared<State>())
{
    m_state->request = std::move(request);
    m_state->wake = std::move(wake);
    // Counted before the thread starts, so runningCount() includes this load as soon as the
    // constructor returns. Both ways out of run() take it back.
    g_running.fetch_add(1);
    std::weak_ptr<State> weak = m_state;
    // Holds the State weakly, so the ticket does not keep it alive; the thread's lambda holds the
    // ticket until run() has ended.
    auto ticket = std::make_shared<Workers::Ticket>([weak] {
        if (auto state = weak.lock()) {
            QMutexLocker lock(&state->mutex);
            state->cancelled = true;
        }
    });
    std::thread([state = m_state, ticket] { FolderLoad::run(state); }).detach();
}

FolderLoad::~FolderLoad()
{
    // Declared outside the locked block, so the unread pieces are destroyed after the mutex is
    // released.
    std::vector<Piece> dropped;
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->cancelled = true;
        m_state->wake = nullptr;
        dropped.swap(m_state->ready);
    }
}

std::vector<FolderLoad::Piece> FolderLoad::take()
{
    QMutexLocker lock(&m_state->mutex);
    // Reset under the same lock that empties ready, so a piece queued later calls wake again and
    // none is left unnoticed.
    m_state->wakePending = false;
    std::vector<Piece> out;
    out.swap(m_state->ready);
    return out;
}

// True means the final piece was handed over; it may still wait for take(). The deadline is fixed
// at the start, so early wakeups do not lengthen the wait.
bool FolderLoad::waitFinished(int ms)
{
    QDeadlineTimer deadline(ms);
    QMutexLocker lock(&m_state->mutex);
    while (!m_state->finished) {
        if (!m_state->finishedCondition.wait(&m_state->mutex, deadline))
            break;
    }
    return m_state->finished;
}

int FolderLoad::runningCount()
{
    return g_running.load();
}

namespace {

// Copies nothing: the view is valid only as long as the list it points into.
QByteArrayView keyOf(PCItemIdList list)
{
    return QByteArrayView(reinterpret_cast<const char *>(list), qsizetype(IdListSize(list)));
}

} // namespace

void FolderLoad::run(std::shared_ptr<State> state)
{
    const Request &r = state->request;
    const ShellFolderPtr folder = r.root->ShellFolder();
    const bool refresh = r.previous != nullptr;
    std::vector<IdListPtr> children;
    std::vector<std::unique_ptr<TShellFolder>> pending;
    std::size_t handedOver = 0;
    QElapsedTimer clock;
    clock.start();
    auto makeItem = [&](PCItemIdList child) {
        ShellFolderPtr own;
        // Only folders have a folder of their own; asking a file is wasted work.
        if (folder->GetAttributesOf(child, SFGAO::Folder) & SFGAO::Folder)
            own = folder->BindToObject(child);
        return std::make_unique<TShellFolder>(r.root.get(), child, std::move(own));
    };

    Piece last;
    last.done = true;
    auto add = [&](IdListPtr child) {
        if (state->cancelled)
            return false;
        if (!refresh)
            pending.push_back(makeItem(child.get()));
        children.push_back(std::move(child));
        // Up to 499 rows are held back, from 500 a batch leaves once 8 ms have passed, and at
        // 16384 it leaves regardless. The clock is not restarted, so a slow folder then sends
        // every 500 rows. A refresh adds nothing to pending here and sends no batches.
        if (r.batches && pending.size() >= kMinBatch
            && (pending.size() >= kMaxBatch || clock.elapsed() >= kFirstBatchAfterMs)) {
            Piece batch;
            batch.items = std::move(pending);
            pending.clear();
            handedOver += batch.items.size();
            state->hand(std::move(batch));
        }
        return true;
    };
    int error = 0;
    last.ok = folder && folder->EnumObjectsEx(r.flags, add, &error);
    // A cancelled load ends without a final piece.
    if (state->cancelled) {
        g_running.fetch_sub(1);
        return;
    }
    if (!last.ok) {
        last.error = error;
        const QString path = r.root->ParsingName();
        // A parent is looked for only when the folder is gone; for a refused permission the path
        // still exists.
        if ((error == ENOENT || error == ENOTDIR) && !ClassIds::isVirtual(path))
            last.nearestFolder = nearestExistingFolder(path);
    } else {
        last.firstItemIsVirtual = !children.empty()
            && ClassIds::isVirtual(folder->GetDisplayNameOf(children.front().get(), SHGDN::ForParsing));
        std::vector<std::uint32_t> order;
        if (r.sorted && children.size() > 1) {
            std::vector<PCItemIdList> ids;
            ids.reserve(children.size());
            for (const IdListPtr &child : children)
                ids.push_back(child.get());
            // A list that starts with a virtual item ignores the requested sorting and uses column
            // 0, ascending.
            RowSorting::RowSorter sorter(folder, last.firstItemIsVirtual ? 0 : r.sortColumn, std::move(ids));
            sorter.start();
            order = sorter.finish(last.firstItemIsVirtual || r.ascending);
        }
        auto keys = std::make_shared<RowKeys>();
        keys->ends.reserve(children.size());
        // order[i] is the index in children of the row shown at i. The keys follow that final
        // order even if the items were sent in reading order.
        for (std::size_t i = 0; i < children.size(); ++i)
            keys->append(keyOf(children[order.empty() ? i : order[i]].get()));
        if (refresh) {
            // Which old row each row of the new order is; items only for the new ones.
            const RowKeys &previous = *r.previous;
            QHash<QByteArrayView, int> old;
            old.reserve(qsizetype(previous.size()));
            for (std::size_t i = 0; i < previous.size(); ++i)
                old.insert(previous.at(i), int(i));
            std::vector<char> used(previous.size(), 0);
            last.fromPrevious.reserve(children.size());
            for (std::size_t i = 0; i < children.size(); ++i) {
                const IdListPtr &child = children[order.empty() ? i : order[i]];
                auto it = old.constFind(keyOf(child.get()));
                // Each old row is used once; a second child with the same key gets a new item.
                if (it != old.constEnd() && !used[std::size_t(*it)]) {
                    used[std::size_t(*it)] = 1;
                    last.fromPrevious.push_back(*it);
                } else {
                    // Old rows are stored as their index, new ones as -1 minus their place in
                    // items. Old rows A, B and new rows A, C, B, D give 0, -1, 1, -2, with C and D
                    // in items.
                    last.fromPrevious.push_back(-1 - int(pending.size()));
                    pending.push_back(makeItem(child.get()));
                }
            }
        } else if (!order.empty()) {
            if (handedOver == 0) {
                // Nothing shown yet: the rows go over in their order.
                std::vector<std::unique_ptr<TShellFolder>> sorted(order.size());
                // pending still holds every child in reading order here, so both share indexes:
                // order 2, 0, 1 puts pending[2] first.
                for (std::size_t i = 0; i < order.size(); ++i)
                    sorted[i] = std::move(pending[order[i]]);
                pending.swap(sorted);
            } else {
                // Earlier batches can no longer be rearranged, so the order goes along; its
                // indexes count across all pieces in reading order.
                last.order = std::move(order);
            }
        }
        last.keys = std::move(keys);
    }
    children.clear();
    last.items = std::move(pending);
    state->hand(std::move(last));
    // The sort's and the listing's memory goes back to the system, not to this thread's arena.
    ::malloc_trim(0);
    g_running.fetch_sub(1);
}

QString folderReadErrorText(int error)
{
    QString reason;
    switch (error) {
    case EACCES:
    case EPERM:
        reason = QStringLiteral("权限不足");
        break;
    case ENOENT:
        reason = QStringLiteral("文件夹不存在");
        break;
    case ENOTDIR:
        reason = QStringLiteral("不是文件夹");
        break;
    case EIO:
        reason = QStringLiteral("输入/输出错误");
        break;
    case ELOOP:
        reason = QStringLiteral("符号链接层数过多");
        break;
    case EMFILE:
    case ENFILE:
        reason = QStringLiteral("打开的文件过多");
        break;
    case ENOMEM:
        reason = QStringLiteral("内存不足");
        break;
    case ENAMETOOLONG:
        reason = QStringLiteral("路径太长");
        break;
    default:
        // An error of 0 means the listing failed without giving a reason, as when the root has no
        // folder object.
        reason = error ? QString::fromLocal8Bit(std::strerror(error)) : QStringLiteral("无法列出其内容");
        break;
    }
    return QStringLiteral("无法读取此文件夹：") + reason;
}
