#include "core/namespace/TShellChangeNotifier.h"
#include "core/system/PostedCall.h"
#include "core/system/Workers.h"

#include "core/namespace/FolderWatch.h"
#include "core/system/Semaphore.h"

#include <QDir>
#include <QThread>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// Guards every worker's watch settings, its link to the creating thread and
// the opening and closing of its watch; never held while waiting or while the
// change event runs.
std::mutex &ShellLayerLock()
{
    static std::mutex lock;
    return lock;
}

std::atomic<int> g_running { 0 };

} // namespace

struct FolderChangeThread::State
{
    std::unique_ptr<FolderWatch> watch = FolderWatch::create();
    // Lives on the creating thread; change events are posted to it. Cleared
    // (under the lock) when the worker is asked to end.
    QObject *relay = nullptr;
    Method changeEvent; // creating thread only
    Semaphore eventDone;
    std::atomic<bool> terminated { false };
    bool inEvent = false; // creating thread only
    QString directory;
    QString movedTo; // where the watched folder went, told with the change that saw it
    bool watchSubTree = false;
    quint32 mask = 0;
    bool settingsChanged = false;
};

FolderChangeThread::FolderChangeThread(Method changeEvent)
    : m_state(std::make_shared<State>())
{
    m_state->relay = new QObject;
    m_state->changeEvent = std::move(changeEvent);
}

FolderChangeThread::~FolderChangeThread()
{
    Terminate();
}

void FolderChangeThread::setChangeEvent(Method changeEvent)
{
    m_state->changeEvent = std::move(changeEvent);
}

void FolderChangeThread::SetWatchTarget(const QString &directory, bool watchSubTree, quint32 mask)
{
    {
        std::lock_guard lock(ShellLayerLock());
        m_state->directory = directory;
        m_state->watchSubTree = watchSubTree;
        m_state->mask = mask;
        m_state->settingsChanged = true;
    }
    m_state->watch->wake();
}

void FolderChangeThread::Start()
{
    // The watch opens here, before the caller goes on to read the folder: a change made
    // between the two is seen. A folder that cannot be watched starts no thread.
    {
        std::lock_guard lock(ShellLayerLock());
        m_state->settingsChanged = false;
        if (m_state->terminated || !m_state->watch->open(m_state->directory, m_state->watchSubTree, m_state->mask))
            return;
    }
    g_running.fetch_add(1);
    std::weak_ptr<State> weak = m_state;
    auto ticket = std::make_shared<Workers::Ticket>([weak] {
        if (auto state = weak.lock()) {
            state->terminated = true;
            state->watch->wake();
        }
    });
    std::thread([state = m_state, ticket] { Execute(state); }).detach();
}

void FolderChangeThread::Terminate()
{
    QObject *relay = nullptr;
    {
        // The close sequence's stop may have set the flag already; the relay still goes here.
        std::lock_guard lock(ShellLayerLock());
        m_state->terminated = true;
        relay = std::exchange(m_state->relay, nullptr);
    }
    if (!relay)
        return;
    m_state->changeEvent = nullptr;
    // A posted change event dies with the relay. Only a relay whose event is running
    // has to wait for the loop, which may never turn again once the program ends.
    if (relay->thread() == QThread::currentThread() && !m_state->inEvent)
        delete relay;
    else
        relay->deleteLater();
    m_state->eventDone.release();
    m_state->watch->wake();
}

QString FolderChangeThread::movedTo() const
{
    std::lock_guard lock(ShellLayerLock());
    return m_state->movedTo;
}

int FolderChangeThread::runningCount()
{
    return g_running.load();
}

void FolderChangeThread::Execute(std::shared_ptr<State> state)
{
    bool opened = true; // by Start
    while (opened && !state->terminated) {
        FolderWatch::Outcome outcome = state->watch->wait();
        if (outcome == FolderWatch::Outcome::Failed)
            break;
        if (outcome == FolderWatch::Outcome::Changed && !state->terminated) {
            bool posted = false;
            {
                std::lock_guard lock(ShellLayerLock());
                state->movedTo = state->watch->movedTo();
                if (QObject *relay = state->relay) {
                    std::weak_ptr<State> weak = state;
                    posted = postCall(relay, [weak] {
                        auto s = weak.lock();
                        if (!s)
                            return;
                        // A copy: the event may end this worker, and with it the method.
                        Method event = s->changeEvent;
                        if (event && !s->terminated) {
                            s->inEvent = true;
                            event();
                            s->inEvent = false;
                        }
                        s->eventDone.release();
                    });
                }
            }
            if (posted)
                state->eventDone.acquire();
        }
        std::lock_guard lock(ShellLayerLock());
        if (state->settingsChanged) {
            state->settingsChanged = false;
            opened = state->watch->open(state->directory, state->watchSubTree, state->mask);
        }
    }
    {
        std::lock_guard lock(ShellLayerLock());
        state->watch->close();
    }
    g_running.fetch_sub(1);
}

TShellChangeNotifier::TShellChangeNotifier()
    : m_root(QDir::homePath())
{
    StartWatching();
}

TShellChangeNotifier::~TShellChangeNotifier()
{
    if (auto worker = std::move(m_worker))
        worker->Terminate();
}

void TShellChangeNotifier::setNotifyFilters(TNotifyFilters filters)
{
    m_filters = filters;
    ApplySettings();
}

void TShellChangeNotifier::setWatchSubTree(bool on)
{
    m_watchSubTree = on;
    ApplySettings();
}

void TShellChangeNotifier::setRoot(const QString &root)
{
    // Paths differ by case here, so only the same text is the same folder.
    if (root == m_root)
        return;
    m_root = root;
    ApplySettings();
}

void TShellChangeNotifier::setOnChange(std::function<void()> onChange)
{
    m_onChange = std::move(onChange);
    if (m_worker)
        m_worker->setChangeEvent(m_onChange);
    else
        StartWatching();
}

void TShellChangeNotifier::StartWatching()
{
    if (!m_onChange)
        return;
    m_worker = std::make_shared<FolderChangeThread>(m_onChange);
    m_worker->SetWatchTarget(m_root, m_watchSubTree, m_filters);
    m_worker->Start();
}

void TShellChangeNotifier::ApplySettings()
{
    // Stop, set, start: a worker that ended on a folder it could not watch (or that went
    // away) never blocks the next one, and the new watch is open before this returns.
    if (auto worker = std::move(m_worker))
        worker->Terminate();
    StartWatching();
}
