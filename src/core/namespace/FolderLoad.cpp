#include "core/namespace/FolderLoad.h"
#include "core/system/Workers.h"

#include "core/namespace/ClassIds.h"
#include "core/namespace/FileName.h"
#include "core/namespace/RowSorter.h"
#include "core/system/DirectoryReader.h"
#include "core/system/WorkerThreads.h"

#include <QElapsedTimer>
#include <QHashFunctions>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

std::atomic<int> g_running { 0 };

// Rows go over in batches once a folder takes longer than a moment to read: small
// folders arrive whole and sorted, large ones show their first screen early.
constexpr qint64 kFirstBatchAfterMs = 8;
constexpr std::size_t kMinBatch = 500;
constexpr std::size_t kMaxBatch = 16384;
// Later batches come at most this often: each one has the view lay out and paint
// again, and rows below the first screen are not seen the sooner for it.
constexpr qint64 kBatchEveryMs = 100;
constexpr std::size_t kMaxLaterBatch = 131072;
// A folder read for longer than this, or with more entries, is no small one: whoever
// waits for small folders to arrive whole stops waiting.
constexpr std::size_t kLargeFolder = 2000;
constexpr qint64 kLargeAfterMs = 2;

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
    std::mutex mutex;
    std::condition_variable finishedCondition;
    std::function<void()> wake; // cleared on cancel, under the mutex
    std::vector<Piece> ready;
    bool wakePending = false;
    bool finished = false;
    bool large = false; // the reading goes on for longer than a moment

    void markLarge()
    {
        std::lock_guard lock(mutex);
        large = true;
        finishedCondition.notify_all();
    }
    std::atomic<bool> cancelled { false };

    void hand(Piece piece)
    {
        std::lock_guard lock(mutex);
        if (cancelled)
            return;
        const bool last = piece.done;
        ready.push_back(std::move(piece));
        if (last) {
            finished = true;
            finishedCondition.notify_all();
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
    g_running.fetch_add(1);
    std::weak_ptr<State> weak = m_state;
    auto ticket = std::make_shared<Workers::Ticket>([weak] {
        if (auto state = weak.lock()) {
            std::lock_guard lock(state->mutex);
            state->cancelled = true;
        }
    });
    WorkerThreads::readers().start([state = m_state, ticket, identity = WorkerThreads::FileIdentity::current()] {
        identity.apply();
        run(state);
    });
}

FolderLoad::~FolderLoad()
{
    std::vector<Piece> dropped;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->cancelled = true;
        m_state->wake = nullptr;
        dropped.swap(m_state->ready);
    }
}

std::vector<FolderLoad::Piece> FolderLoad::take()
{
    std::lock_guard lock(m_state->mutex);
    m_state->wakePending = false;
    std::vector<Piece> out;
    out.swap(m_state->ready);
    return out;
}

bool FolderLoad::waitFinished(int ms)
{
    std::unique_lock lock(m_state->mutex);
    m_state->finishedCondition.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_state->finished; });
    return m_state->finished;
}

bool FolderLoad::waitFinishedIfSmall(int ms)
{
    std::unique_lock lock(m_state->mutex);
    m_state->finishedCondition.wait_for(
        lock, std::chrono::milliseconds(ms), [&] { return m_state->finished || m_state->large; });
    return m_state->finished;
}

int FolderLoad::runningCount()
{
    return g_running.load();
}

namespace {

QByteArrayView keyOf(PCItemIdList list)
{
    return QByteArrayView(reinterpret_cast<const char *>(list), qsizetype(IdListSize(list)));
}

PCItemIdList idAt(const FolderLoad::RowKeys &keys, std::size_t i)
{
    return reinterpret_cast<PCItemIdList>(keys.at(i).data());
}

// A stat of many children, spread over the helpers when there are enough to be worth it.
void statChildren(ShellFolderIntf &folder, const PageVector<PCItemIdList> &ids, FolderLoad::Stat *out,
    const std::atomic<bool> &cancelled)
{
    if (!folder.hasChildStat())
        return; // the stats stay unknown
    constexpr std::size_t kPerTask = 4096;
    const std::size_t n = ids.size();
    const std::size_t tasks = (n + kPerTask - 1) / kPerTask;
    const std::size_t parts = std::clamp<std::size_t>(tasks, 1, std::size_t(std::max(1, QThread::idealThreadCount())));
    std::atomic<std::size_t> next { 0 };
    WorkerThreads::runTogether(parts, [&](std::size_t) {
        for (std::size_t t; !cancelled && (t = next.fetch_add(1)) < tasks;) {
            const std::size_t from = t * kPerTask, to = std::min(n, from + kPerTask);
            folder.statChildren(ids.data() + from, to - from, out + from);
        }
    });
}

// The rows shown before a refresh, found by their keys: slots of an open table hold
// a row and 1, keys are compared in the rows' own list.
class PreviousRows
{
public:
    PreviousRows(const FolderLoad::RowKeys &keys, const std::vector<std::pair<std::uint32_t, QByteArray>> &renamed)
        : m_keys(keys)
        , m_used(keys.size(), 0)
    {
        std::size_t size = 16;
        while (size < 2 * keys.size() + 2)
            size *= 2;
        m_slots.assign(size, 0);
        for (const auto &[row, key] : renamed)
            if (row < keys.size())
                m_renamed.push_back({ row, key });
        for (std::size_t i = 0; i < keys.size(); ++i)
            insert(keyAt(std::uint32_t(i)), std::uint32_t(i));
    }

    // The row a child was, marked as seen; -1 when it is new.
    int take(QByteArrayView key)
    {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t slot = qHash(key) & mask; m_slots[slot]; slot = (slot + 1) & mask) {
            const std::uint32_t row = m_slots[slot] - 1;
            if (keyAt(row) == key) {
                if (m_used[row])
                    return -1;
                m_used[row] = 1;
                return int(row);
            }
        }
        return -1;
    }
    bool seen(std::size_t row) const { return m_used[row]; }

private:
    QByteArrayView keyAt(std::uint32_t row) const
    {
        for (const auto &[renamedRow, key] : m_renamed)
            if (renamedRow == row)
                return key;
        return m_keys.at(row);
    }
    void insert(QByteArrayView key, std::uint32_t row)
    {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t slot = qHash(key) & mask;
        while (m_slots[slot])
            slot = (slot + 1) & mask;
        m_slots[slot] = row + 1;
    }

    const FolderLoad::RowKeys &m_keys;
    std::vector<std::pair<std::uint32_t, QByteArray>> m_renamed;
    PageVector<std::uint32_t> m_slots;
    PageVector<char> m_used;
};

} // namespace

void FolderLoad::run(std::shared_ptr<State> state)
{
    WorkerThreads::lowerPriority();
    const Request &r = state->request;
    const ShellFolderPtr folder = r.root->ShellFolder();
    const bool refresh = r.previous != nullptr;
    bool large = refresh && r.previous->size() >= kLargeFolder;
    if (large)
        state->markLarge(); // as large as the rows shown, most likely
    auto stop = [&] { g_running.fetch_sub(1); };
    // The worker's own copy of every child's list, in reading order: the items handed
    // over belong to the window from then on, and the rest of the work reads these.
    RowKeys read;
    PageVector<Stat> stats; // of every child, in reading order
    Items pending;
    std::size_t handedOver = 0;
    qint64 lastHandMs = 0;
    QElapsedTimer clock;
    clock.start();
    auto makeItem = [&](IdListPtr child) {
        ShellFolderPtr own;
        // Only folders have a folder of their own; asking a file is wasted work.
        if (folder->GetAttributesOf(child.get(), SFGAO::Folder) & SFGAO::Folder)
            own = folder->BindToObject(child.get());
        return TShellFolder::withList(r.root.get(), child.get(), std::move(own));
    };
    // The pending items' stat, read before they go over.
    auto statPending = [&] {
        PageVector<PCItemIdList> ids;
        ids.reserve(pending.size());
        for (const auto &item : pending)
            ids.push_back(item->ItemId());
        const std::size_t from = stats.size();
        stats.resize(from + pending.size());
        statChildren(*folder, ids, stats.data() + from, state->cancelled);
    };

    // A refresh: which row shown now each name is, and which new ones need items.
    std::unique_ptr<PreviousRows> previous;
    if (refresh)
        previous = std::make_unique<PreviousRows>(*r.previous, r.renamed);
    PageVector<int> source; // per child read: the row shown now, or -1 - k for new item k

    Piece last;
    last.done = true;
    auto add = [&](IdListPtr child) {
        if (state->cancelled)
            return false;
        if (!large && (read.size() >= kLargeFolder || clock.elapsed() >= kLargeAfterMs)) {
            large = true;
            state->markLarge();
        }
        const QByteArrayView key = keyOf(child.get());
        if (refresh) {
            const int row = previous->take(key);
            source.push_back(row >= 0 ? row : -1 - int(pending.size()));
        }
        read.append(key);
        if (!refresh || source.back() < 0)
            pending.push_back(makeItem(std::move(child)));
        const bool due = handedOver == 0
            ? pending.size() >= kMinBatch && (pending.size() >= kMaxBatch || clock.elapsed() >= kFirstBatchAfterMs)
            : pending.size() >= kMaxLaterBatch || clock.elapsed() - lastHandMs >= kBatchEveryMs;
        if (r.batches && due) {
            lastHandMs = clock.elapsed();
            statPending();
            Piece batch;
            batch.items = std::move(pending);
            pending.clear();
            batch.stats.assign(stats.end() - std::ptrdiff_t(batch.items.size()), stats.end());
            handedOver += batch.items.size();
            state->hand(std::move(batch));
        }
        return true;
    };
    int error = 0;
    last.ok = folder && folder->enumObjectsEach(r.flags, add, &error);
    if (state->cancelled)
        return stop();
    if (!last.ok) {
        last.error = error;
        const QString path = r.root->ParsingName();
        if ((error == ENOENT || error == ENOTDIR) && !ClassIds::isVirtual(path))
            last.nearestFolder = nearestExistingFolder(path);
        state->hand(std::move(last));
        return stop();
    }

    const std::size_t n = read.size();
    PageVector<PCItemIdList> ids(n);
    for (std::size_t i = 0; i < n; ++i)
        ids[i] = idAt(read, i);
    if (refresh) {
        stats.resize(n);
        statChildren(*folder, ids, stats.data(), state->cancelled);
    } else {
        statPending();
    }
    if (state->cancelled)
        return stop();
    last.firstItemIsVirtual = n > 0 && ClassIds::isVirtual(folder->GetDisplayNameOf(ids.front(), SHGDN::ForParsing));
    Order order;
    if (r.sorted && n > 1) {
        RowSorting::RowSorter sorter(folder, last.firstItemIsVirtual ? 0 : r.sortColumn, std::move(ids), stats.data());
        sorter.start();
        order = sorter.finish(last.firstItemIsVirtual || r.ascending);
    }
    PageVector<PCItemIdList>().swap(ids);
    if (state->cancelled)
        return stop();
    auto readingIndex = [&](std::size_t row) { return order.empty() ? row : std::size_t(order[row]); };

    if (order.empty()) {
        last.keys = std::make_shared<RowKeys>(std::move(read));
    } else {
        auto keys = std::make_shared<RowKeys>();
        keys->bytes.reserve(read.bytes.size());
        keys->ends.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            keys->append(read.at(order[i]));
        last.keys = std::move(keys);
        read = RowKeys();
    }
    if (!r.findKey.isEmpty()) {
        for (std::size_t i = 0; i < n && last.foundRow < 0; ++i)
            if (last.keys->at(i) == QByteArrayView(r.findKey))
                last.foundRow = int(i);
    }

    if (refresh) {
        // Where each child is stored: the place of the row it was, or after the old ones.
        const std::size_t shown = r.previous->size();
        auto storedAt = [&](std::size_t j) {
            return source[j] >= 0 ? r.previousOrder[std::size_t(source[j])]
                                  : std::uint32_t(r.storageSize + std::size_t(-1 - source[j]));
        };
        last.order.resize(n);
        last.stats.resize(r.storageSize + pending.size());
        last.rowOfPrevious.assign(shown, -1);
        last.rowOfNew.assign(pending.size(), -1);
        int keptBefore = -1;
        int newBefore = -1;
        bool sameOrder = true;
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t j = readingIndex(i);
            last.order[i] = storedAt(j);
            last.stats[last.order[i]] = stats[j];
            if (source[j] >= 0) {
                last.rowOfPrevious[std::size_t(source[j])] = int(i);
                sameOrder = sameOrder && newBefore < 0 && source[j] > keptBefore;
                keptBefore = source[j];
            } else {
                const int k = -1 - source[j];
                last.rowOfNew[std::size_t(k)] = int(i);
                sameOrder = sameOrder && k > newBefore;
                newBefore = k;
            }
        }
        last.sameOrder = sameOrder;
        for (int row = int(shown) - 1; row >= 0; --row) {
            if (previous->seen(std::size_t(row)))
                continue;
            if (!last.removed.empty() && last.removed.back().first == row + 1)
                last.removed.back().first = row;
            else
                last.removed.push_back({ row, row });
        }
    } else if (!order.empty()) {
        if (handedOver == 0) {
            // Nothing shown yet: the rows go over in their order.
            Items sorted(n);
            PageVector<Stat> sortedStats(n);
            for (std::size_t i = 0; i < n; ++i) {
                sorted[i] = std::move(pending[order[i]]);
                sortedStats[i] = stats[order[i]];
            }
            pending.swap(sorted);
            stats.swap(sortedStats);
        } else {
            last.rowOf.resize(n);
            for (std::size_t i = 0; i < n; ++i)
                last.rowOf[order[i]] = std::uint32_t(i);
            last.order = std::move(order);
        }
    }
    if (!refresh)
        last.stats.assign(stats.end() - std::ptrdiff_t(pending.size()), stats.end());
    PageVector<Stat>().swap(stats);
    previous.reset();
    last.items = std::move(pending);
    state->hand(std::move(last));
    stop();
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
        reason = error ? QString::fromLocal8Bit(std::strerror(error)) : QStringLiteral("无法列出其内容");
        break;
    }
    return QStringLiteral("无法读取此文件夹：") + reason;
}
