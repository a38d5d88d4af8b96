#pragma once

#include "core/system/VolumeList.h"

#include <QString>
#include <QThread>
#include <functional>
#include <vector>

// One rebuild of the volume index files (the design's TfilelistThread). Runs never overlap: a run that starts
// while another works waits for it, unless one is already waiting, in which case
// it is skipped (the waiting run will write the newer index anyway). A network volume is walked
// on a worker of its own (NetworkIndexWalk), at most one per volume, so that a slow or unreachable
// server holds up neither the local volumes nor the other servers.
class IndexRebuildThread : public QThread
{
    Q_OBJECT
public:
    enum class Scope { AllVolumes, RemovableVolumes };
    using VolumeSource = std::function<std::vector<Volume>()>;

    explicit IndexRebuildThread(Scope scope = Scope::AllVolumes, QObject *parent = nullptr);

    Scope scope() const { return m_scope; }
    // Called once before the walk and once per volume after it, to tell a
    // volume that went away from one that is there.
    void setVolumeSource(VolumeSource source) { m_volumes = std::move(source); }
    void setIndexFolder(const QString &folder) { m_indexFolder = folder; }
    void setWalkerThreads(int threads) { m_walkerThreads = threads; }

    // A run that frees itself when it ends.
    static IndexRebuildThread *startRun(Scope scope, const QString &indexFolder);

    // Asks every run to stop and waits for them, at most timeoutMs. For closing.
    static void stopAllRuns(int timeoutMs);
    static int waitingRuns();

    // A volume about to be unmounted: its walk stops, and no run walks it until it is let go.
    static void holdVolume(const QString &mountPoint);
    static void releaseVolume(const QString &mountPoint);
    // Whether a walk is on the volume now (it keeps folders of it open).
    static bool isWalking(const QString &mountPoint);

signals:
    void volumeWritten(const QString &mountPoint);
    // The volume's index could not be saved; reason is the system's.
    void volumeFailed(const QString &mountPoint, const QString &reason);
    // No index folder: the run ends without a volume.
    void writeFailed(const QString &message);
    // complete: every volume of the scope that is still there was walked, and its
    // index written or reported with volumeFailed.
    void runFinished(bool complete);
    void runSkipped();

protected:
    void run() override;

private:
    bool rebuild();
    void startNetworkWalk(const Volume &volume, const QString &folder);

    Scope m_scope;
    VolumeSource m_volumes;
    QString m_indexFolder;
    int m_walkerThreads = 0;
    bool m_counted = false; // counted among the active runs when it was started
};
