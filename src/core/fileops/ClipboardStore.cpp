#include "core/fileops/ClipboardStore.h"
#include "core/system/PostedCall.h"

#include "core/system/WorkerThreads.h"
#include "core/system/Workers.h"

#include <QCoreApplication>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

class MemoryClipboardStore final : public ClipboardStore
{
public:
    ClipboardSnapshot snapshot() override { return m_content; }
    void setContents(const QMap<QString, QByteArray> &formats, const QString &text) override
    {
        m_content = ClipboardSnapshot();
        m_content.formats = formats;
        m_content.hasText = true;
        m_content.text = text;
    }

private:
    ClipboardSnapshot m_content;
};

MemoryClipboardStore g_memory;
ClipboardStore *g_instance = &g_memory;

// A put whose content a worker is making. The worker fills it; this thread takes it.
struct PendingPut
{
    std::mutex mutex;
    std::condition_variable madeCondition;
    bool made = false;
    ClipboardContents contents;
    std::function<void(const ClipboardContents &)> beforeSet;
};
std::shared_ptr<PendingPut> g_pending; // user-interface thread only

void take(const std::shared_ptr<PendingPut> &put)
{
    {
        std::unique_lock lock(put->mutex);
        put->madeCondition.wait(lock, [&] { return put->made; });
    }
    if (put->beforeSet)
        put->beforeSet(put->contents);
    g_instance->setContents(put->contents.formats, put->contents.text);
    WorkerThreads::freeLater(std::exchange(put->contents, {}));
}

// The put being made, once it is: the clipboard takes puts in the order they were made.
void settle()
{
    // Moving empties g_pending before take runs, so a beforeSet that calls instance() finds
    // nothing pending and does not take the same put twice.
    if (auto put = std::move(g_pending))
        take(put);
}

} // namespace

ClipboardStore &ClipboardStore::instance()
{
    settle();
    return *g_instance;
}

void ClipboardStore::setInstance(ClipboardStore *store)
{
    settle();
    g_instance = store ? store : &g_memory;
}

bool ClipboardStore::hasPendingContents()
{
    return g_pending != nullptr;
}

void ClipboardStore::dropPendingContents()
{
    // Its worker ends by itself and frees what it made there; its end finds another put, or none.
    g_pending.reset();
}

void ClipboardStore::setContentsLater(
    std::function<ClipboardContents()> make, std::function<void(const ClipboardContents &)> beforeSet)
{
    // Waiting for the last put would hold the window for as long as it takes to make:
    // Ctrl+C twice over a million rows, or Ctrl+X after Ctrl+C.
    dropPendingContents();
    auto put = std::make_shared<PendingPut>();
    put->beforeSet = std::move(beforeSet);
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        put->contents = make();
        put->made = true;
        take(put);
        return;
    }
    g_pending = put;
    // Nothing to stop: the content is made in a moment, and the close sequence waits for it.
    auto ticket = std::make_shared<Workers::Ticket>(std::function<void()>());
    WorkerThreads::helpers().start([put, make = std::move(make), ticket, app]() mutable {
        WorkerThreads::lowerPriority();
        ClipboardContents contents = make();
        {
            std::lock_guard lock(put->mutex);
            put->contents = std::move(contents);
            put->made = true;
        }
        put->madeCondition.notify_all();
        postCall(app, [weak = std::weak_ptr<PendingPut>(put)] {
            if (auto put = weak.lock(); put && put == g_pending)
                settle();
        });
        ticket.reset();
    });
}
