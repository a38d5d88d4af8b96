#pragma once

#include "core/system/VolumeList.h"

#include <QObject>
#include <memory>
#include <vector>

// Tells when a volume appears in or disappears from the mount table. It wakes only
// when the kernel reports a change of the table; the volume list is re-read then.
// Lives on the thread that created it (the user-interface thread).
class VolumeMonitor : public QObject
{
    Q_OBJECT
public:
    explicit VolumeMonitor(QObject *parent = nullptr);
    ~VolumeMonitor() override;

    // The volume list as of the last change (or of creation).
    const std::vector<Volume> &volumes() const { return m_volumes; }
    // False when the mount table cannot be watched; volumes() is then read once.
    bool isWatching() const;

signals:
    // After any change of the mount table, whether or not the volume list changed.
    void mountTableChanged();
    // The volume list differs from the last one; arrivals and removals were signalled before.
    void volumesChanged();
    void volumeArrived(const QString &mountPoint);
    void volumeRemoved(const QString &mountPoint);

private:
    void onMountTableChanged();

    struct Watch;
    std::unique_ptr<Watch> m_watch;
    std::vector<Volume> m_volumes;
};
