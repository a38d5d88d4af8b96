#pragma once

#include "core/system/RemotePlaces.h"
#include "core/system/VolumeList.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// What volumes there are and when that changes, from GIO: the mount table (GLib's mount monitor)
// and the volume monitor (drives, volumes and mounts; udisks2 and gvfs behind it). Mounts,
// unmounts and ejects volumes and mounts remote places; a question on the way (a password, a busy
// volume) goes to UserPrompts. Lives on the user-interface thread and never waits there: the
// volume monitor is made on a worker, every operation runs asynchronously.
class VolumeMonitor : public QObject
{
    Q_OBJECT
public:
    struct Result
    {
        enum class Status { Done, Failed, Cancelled };
        Status status = Status::Failed;
        QString mountPoint; // a mount: where the volume or the address is now
        QString message; // a failure: what to tell the user, with the system's reason
        bool forced = false; // done only by force: a program may hold the device still
    };
    using Done = std::function<void(const Result &)>;

    using NetworkEntry = RemotePlaces::NetworkEntry;

    explicit VolumeMonitor(QObject *parent = nullptr);
    ~VolumeMonitor() override;

    // The volume list as of the last change (or of creation), with the volumes that could be mounted.
    const std::vector<Volume> &volumes() const { return m_volumes; }
    // False when the mount table cannot be watched; volumes() is then read once.
    bool isWatching() const;
    // True once the volume monitor is there (it is made on a worker at start).
    bool hasVolumeMonitor() const;

    // Mounts the volume of that key (Volume::key) and tells where it is mounted.
    void mount(const QString &key, Done done);
    // Unmounts the volume mounted there. A busy volume asks whether to unmount anyway, naming the
    // programs that keep it busy as the system tells them.
    void unmount(const QString &mountPoint, Done done);
    // Ejects the volume (its drive when it has one; a loop device is detached), unmounting it first.
    void eject(const Volume &volume, Done done);
    // Mounts the remote place an address names (sftp://, smb://, ftp://, dav://) and tells the local
    // folder that shows it. An address mounted already is not mounted again.
    void mountRemote(const QString &address, Done done);
    // The entries of GIO's network folder, read asynchronously; an empty list when it has none.
    void listNetwork(std::function<void(std::vector<NetworkEntry>)> done);

    // The system's reason for a failed mount or unmount, in Chinese where its words are known
    // (udisks and gvfs answer in English whatever the locale); others are kept, marked as the
    // system's own.
    static QString reasonText(const QString &systemReason);
    // Whether something still holds a block device, as a file system lazily detached does until
    // the last program using it lets go; true when it cannot be told. A system call: off the
    // window thread.
    static bool deviceHeld(const QString &device);

signals:
    // After any change of the mount table, whether or not the volume list changed.
    void mountTableChanged();
    // The volume list differs from the last one; arrivals and removals were signalled before.
    void volumesChanged();
    void volumeArrived(const QString &mountPoint);
    void volumeRemoved(const QString &mountPoint);

private slots:
    // GIO tells of one change in several signals: the list is read once they are all in.
    void scheduleRefresh();

private:
    void refresh();
    void takeVolumeMonitor(void *monitor);

    struct Gio;
    std::unique_ptr<Gio> m_gio;
    std::vector<Volume> m_volumes;
    bool m_refreshScheduled = false;
};
