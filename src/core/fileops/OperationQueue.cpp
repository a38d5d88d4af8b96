/*
 * Makes operations that share a device run one after another, in the order they joined. One mutex
 * guards a list of entries: enter() appends one and blocks its worker until no earlier entry
 * shares a device, and the destructor of the returned Place erases it and wakes the others.
 * Windows change an entry's state from outside, and the worker notices that in enter() while it
 * waits or in pausePoint() while it runs. The changed() signal is emitted with the mutex released,
 * so a directly called receiver can call items().
 */
#include "core/fileops/OperationQueue.h"

#include "core/system/DeviceKey.h"
#include "core/system/Workers.h"

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <mutex>

struct OperationQueue::Shared
{
    struct Entry
    {
        Item item;
        // Set only while the entry waits; its own worker sees the mark and withdraws, so the entry
        // stays listed until then.
        bool cancelled = false;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Entry> entries; // in the order they joined
    quint64 nextId = 0;
};

namespace {

OperationQueue::Shared &shared()
{
    static OperationQueue::Shared s;
    return s;
}

// Ids start at 1, so 0 can stand for a thread that runs no operation.
thread_local quint64 t_current = 0;
// A stop of Workers or a cancel in the prompts does not notify the condition variable, so each
// wait ends after this time at the latest and looks again.
constexpr auto kPoll = std::chrono::milliseconds(50);

bool sharesDevice(const QStringList &a, const QStringList &b)
{
    // An empty list shares nothing, which is why an operation without devices neither waits nor
    // holds up another.
    for (const QString &d : a) {
        if (b.contains(d))
            return true;
    }
    return false;
}

} // namespace

OperationQueue &OperationQueue::instance()
{
    // Made once, by whichever thread asks first. Only the thread an object belongs to may move it,
    // so the move happens here, right after the construction.
    static OperationQueue *queue = [] {
        auto *q = new OperationQueue;
        // Its signal's receivers are windows; the object itself belongs to their thread.
        if (QCoreApplication::instance())
            q->moveToThread(QCoreApplication::instance()->thread());
        return q;
    }();
    return *queue;
}

OperationQueue::Place::~Place()
{
    // The id is thread-local, so a Place must be destroyed on the thread that entered. A refused
    // one never set it and only has its entry erased.
    if (m_admitted)
        t_current = 0;
    OperationQueue::instance().leave(m_id);
}

std::unique_ptr<OperationQueue::Place> OperationQueue::enter(const QString &label, const QStringList &devices)
{
    Shared &s = shared();
    quint64 id = 0;
    {
        std::lock_guard lock(s.mutex);
        id = ++s.nextId;
        Shared::Entry e;
        e.item = { id, label, devices, State::Waiting };
        s.entries.push_back(std::move(e));
    }
    emit changed();
    while (true) {
        bool admitted = false;
        bool refused = false;
        {
            std::unique_lock lock(s.mutex);
            // Looked up anew each round, because entries that join or leave during the wait
            // invalidate iterators. It is always found: only leave() erases it, and no Place for
            // this id exists yet.
            auto it = std::find_if(s.entries.begin(), s.entries.end(), [id](const auto &e) { return e.item.id == id; });
            if (it->cancelled || Workers::stopping()) {
                refused = true;
            } else {
                // Earlier entries block even while they wait or are paused, which keeps the order.
                // With A running on device 1, B waiting for 1 and 2, and C asking for 2, C waits
                // behind B although device 2 is idle.
                admitted = std::none_of(s.entries.begin(), it, [&](const Shared::Entry &earlier) {
                    return !earlier.cancelled && sharesDevice(earlier.item.devices, devices);
                });
                if (admitted)
                    it->item.state = State::Running;
                else
                    s.changed.wait_for(lock, kPoll);
            }
        }
        // The refused Place still carries the id, so its destruction takes the entry out of the
        // list.
        if (refused)
            return std::unique_ptr<Place>(new Place(id, false));
        if (admitted) {
            t_current = id;
            emit changed();
            return std::unique_ptr<Place>(new Place(id, true));
        }
    }
}

void OperationQueue::leave(quint64 id)
{
    Shared &s = shared();
    {
        std::lock_guard lock(s.mutex);
        std::erase_if(s.entries, [id](const Shared::Entry &e) { return e.item.id == id; });
    }
    s.changed.notify_all();
    emit changed();
}

void OperationQueue::pause(quint64 id)
{
    Shared &s = shared();
    {
        std::lock_guard lock(s.mutex);
        for (Shared::Entry &e : s.entries) {
            // A paused operation keeps its entry and with it its devices, so those behind it go on
            // waiting. A waiting one is left as it is.
            if (e.item.id == id && e.item.state == State::Running)
                e.item.state = State::Paused;
        }
    }
    emit changed();
}

void OperationQueue::resume(quint64 id)
{
    Shared &s = shared();
    {
        std::lock_guard lock(s.mutex);
        for (Shared::Entry &e : s.entries) {
            if (e.item.id == id && e.item.state == State::Paused)
                e.item.state = State::Running;
        }
    }
    // Wakes the worker held in pausePoint() without waiting for its next poll.
    s.changed.notify_all();
    emit changed();
}

void OperationQueue::cancel(quint64 id)
{
    Shared &s = shared();
    {
        std::lock_guard lock(s.mutex);
        for (Shared::Entry &e : s.entries) {
            // A running or paused operation is not touched here; it ends through its own cancel
            // check.
            if (e.item.id == id && e.item.state == State::Waiting)
                e.cancelled = true;
        }
    }
    s.changed.notify_all();
}

std::vector<OperationQueue::Item> OperationQueue::items() const
{
    Shared &s = shared();
    std::lock_guard lock(s.mutex);
    std::vector<Item> out;
    for (const Shared::Entry &e : s.entries) {
        if (!e.cancelled)
            out.push_back(e.item);
    }
    return out;
}

std::vector<OperationQueue::Item> OperationQueue::waitingBehind(quint64 id) const
{
    const std::vector<Item> all = items();
    auto self = std::find_if(all.begin(), all.end(), [id](const Item &i) { return i.id == id; });
    std::vector<Item> out;
    if (self == all.end())
        return out;
    for (const Item &i : all) {
        // When id is running, every match joined after it, since an earlier one sharing a device
        // would have kept it from being admitted.
        if (i.state == State::Waiting && sharesDevice(i.devices, self->devices))
            out.push_back(i);
    }
    return out;
}

bool OperationQueue::isPaused(quint64 id) const
{
    Shared &s = shared();
    std::lock_guard lock(s.mutex);
    for (const Shared::Entry &e : s.entries) {
        if (e.item.id == id)
            return e.item.state == State::Paused;
    }
    return false;
}

quint64 OperationQueue::current()
{
    return t_current;
}

void OperationQueue::pausePoint(const std::function<bool()> &cancelled)
{
    const quint64 id = t_current;
    if (!id)
        return;
    Shared &s = shared();
    std::unique_lock lock(s.mutex);
    while (true) {
        auto it = std::find_if(s.entries.begin(), s.entries.end(), [id](const auto &e) { return e.item.id == id; });
        if (it == s.entries.end() || it->item.state != State::Paused)
            return;
        // Released for the callback, which is outside code and could take long; the state is read
        // again once the lock is back.
        lock.unlock();
        // The cancel check belongs to the operation's prompts, which never reach back into the queue.
        if (cancelled())
            return;
        lock.lock();
        s.changed.wait_for(lock, kPoll);
    }
}

QStringList OperationQueue::devicesOf(const QStringList &paths)
{
    QStringList devices;
    for (const QString &path : paths) {
        const QString key = DeviceKey::of(path);
        if (!key.isEmpty() && !devices.contains(key))
            devices << key;
    }
    return devices;
}
