#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class FolderWatch;

enum TNotifyFilter : quint32 {
    nfFileNameChange = 0x1,
    nfDirNameChange = 0x2,
    nfAttributeChange = 0x4,
    nfSizeChange = 0x8,
    nfWriteChange = 0x10,
    nfSecurityChange = 0x100,
};
using TNotifyFilters = quint32;

// Waits for changes of one folder on its own thread (the design's TShellChangeThread) and runs ChangeEvent on the
// thread that created it, once per signalled change, waiting until it returns.
// The thread frees the worker when it ends; owners only ever hold it shared.
class FolderChangeThread
{
public:
    using Method = std::function<void()>;

    explicit FolderChangeThread(Method changeEvent);
    ~FolderChangeThread();

    // Creating thread only.
    void setChangeEvent(Method changeEvent);
    // Creating thread only: replaces the watch settings and wakes the worker,
    // which opens the new watch before it waits again.
    void SetWatchTarget(const QString &directory, bool watchSubTree, quint32 mask);
    void Start();
    // Asks the worker to end and wakes it; no ChangeEvent runs after this.
    void Terminate();

    // During ChangeEvent: where the watched folder went when it was renamed or moved
    // (or a folder above it was), empty otherwise.
    QString movedTo() const;

    // Workers whose thread is still running, in the whole process.
    static int runningCount();

private:
    struct State;
    static void Execute(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

// Watches Root (optionally with its sub-tree) and raises OnChange on the
// user-interface thread for every change of a kind in NotifyFilters. No thread
// runs until OnChange is assigned.
class TShellChangeNotifier
{
public:
    TShellChangeNotifier();
    ~TShellChangeNotifier();
    TShellChangeNotifier(const TShellChangeNotifier &) = delete;
    TShellChangeNotifier &operator=(const TShellChangeNotifier &) = delete;

    TNotifyFilters NotifyFilters() const { return m_filters; }
    void setNotifyFilters(TNotifyFilters filters);
    bool WatchSubTree() const { return m_watchSubTree; }
    void setWatchSubTree(bool on);
    const QString &Root() const { return m_root; }
    void setRoot(const QString &root);
    void setOnChange(std::function<void()> onChange);
    // Stops the worker and starts a new one on the same settings, its watch open on return.
    void restart() { ApplySettings(); }
    bool hasWorker() const { return m_worker != nullptr; }
    // During OnChange: where Root went when it was renamed or moved, or a folder above
    // it was; empty when it did not move (or is gone from sight).
    QString movedTo() const { return m_worker ? m_worker->movedTo() : QString(); }

private:
    void StartWatching();
    void ApplySettings();

    TNotifyFilters m_filters = nfFileNameChange | nfDirNameChange;
    bool m_watchSubTree = true;
    QString m_root;
    std::function<void()> m_onChange;
    std::shared_ptr<FolderChangeThread> m_worker;
};
