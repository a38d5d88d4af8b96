/*
 * Adds up a selection on a detached thread and hands running totals to deliver() on the counter's
 * own thread. Counter and worker meet only in Shared, which both keep alive by shared pointer.
 * cancel() cuts that link, and start() calls it first, so at most one run can still report.
 */
#include "core/folderinfo/FolderSizeCounter.h"
#include "core/folderinfo/ItemProperties.h"
#include "core/system/PostedCall.h"
#include "core/system/Workers.h"

#include <mutex>
#include <thread>

// What the worker shares with its counter. The counter clears owner under the
// lock before it dies, so the worker never posts to a dead object.
struct FolderSizeCounter::Shared
{
    // Guards owner; cancel is atomic because the walk reads it without the lock.
    std::mutex mutex;
    FolderSizeCounter *owner = nullptr;
    std::atomic<bool> cancel { false };
};

FolderSizeCounter::FolderSizeCounter(QObject *parent)
    : QObject(parent)
{
}

FolderSizeCounter::~FolderSizeCounter()
{
    cancel();
}

void FolderSizeCounter::cancel()
{
    if (m_shared) {
        m_shared->cancel = true;
        std::lock_guard lock(m_shared->mutex);
        m_shared->owner = nullptr;
    }
    m_shared.reset();
    m_running = false;
}

void FolderSizeCounter::start(const QStringList &paths, HiddenNames hidden)
{
    cancel();
    auto shared = std::make_shared<Shared>();
    shared->owner = this;
    m_shared = shared;
    m_running = true;
    m_totals = {};
    // Calls posted before a restart still arrive, and deliver() drops them by their older number.
    quint64 generation = ++m_generation;

    auto post = [shared, generation](const FolderTotals &totals, bool done) {
        // Held across the post, so the owner cannot be destroyed between the check and its use.
        std::lock_guard lock(shared->mutex);
        if (FolderSizeCounter *owner = shared->owner)
            postCall(owner, [owner, generation, totals, done] { owner->deliver(generation, totals, done); });
    };

    auto ticket = std::make_shared<Workers::Ticket>([shared] { shared->cancel = true; });
    std::thread([paths, hidden, shared, post, ticket] {
        FolderTotals sum;
        const bool several = paths.size() > 1;
        for (const QString &path : paths) {
            if (shared->cancel)
                return;
            const ItemProperties item = ItemProperties::read(path, ItemProperties::Names::Skip);
            if (item.kind == ItemProperties::Kind::Folder) {
                if (several)
                    ++sum.folders;
                // Each walk counts from zero: with 10 bytes summed before and 4 found so far, 14
                // is reported.
                const FolderTotals base = sum;
                sum += CountFolderTree(path, hidden, &shared->cancel, [&](const FolderTotals &part) {
                    FolderTotals running = base;
                    running += part;
                    post(running, false);
                });
            } else if (item.exists()) {
                ++sum.files;
                if (item.kind != ItemProperties::Kind::Link)
                    sum.bytes += quint64(item.size);
            }
            post(sum, false);
        }
        // A cancelled walk returns a partial sum, which must not go out as the final one.
        if (!shared->cancel)
            post(sum, true);
    }).detach();
}

void FolderSizeCounter::deliver(quint64 generation, const FolderTotals &totals, bool done)
{
    // cancel() leaves the number unchanged, so m_running is what stops late calls after it.
    if (generation != m_generation || !m_running)
        return;
    m_totals = totals;
    if (done) {
        // The state is cleared before the signal, so a slot may call start() again.
        m_running = false;
        m_shared.reset();
        emit finished(totals);
    } else {
        emit progress(totals);
    }
}
