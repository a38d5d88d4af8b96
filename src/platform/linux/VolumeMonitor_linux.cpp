/*
 * Reports volumes that come and go by comparing snapshots of the mounted list. The constructor
 * opens the mount table, arms a notifier on it and takes the first snapshot; each activation then
 * takes another, emits the differences and keeps the new one for next time.
 */
#include "core/system/VolumeMonitor.h"

#include <QSocketNotifier>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The kernel raises POLLPRI on an open mountinfo file when the table changes and
// keeps raising it until the file is read again from the start.
void drain(int fd)
{
    char buffer[8192];
    ::lseek(fd, 0, SEEK_SET);
    while (::read(fd, buffer, sizeof buffer) > 0) { }
}

bool sameVolume(const Volume &a, const Volume &b)
{
    // A new label or device at the same mount point counts as another volume, so it is reported as
    // one removal and one arrival.
    return a.mountPoint == b.mountPoint && a.device == b.device && a.label == b.label;
}

} // namespace

struct VolumeMonitor::Watch
{
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    ~Watch()
    {
        // The notifier must go before its descriptor is closed, or it would be left watching a
        // number the system may reuse.
        notifier.reset();
        if (fd >= 0)
            ::close(fd);
    }
};

VolumeMonitor::VolumeMonitor(QObject *parent)
    : QObject(parent)
    , m_watch(std::make_unique<Watch>())
{
    m_watch->fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (m_watch->fd >= 0) {
        drain(m_watch->fd);
        m_watch->notifier = std::make_unique<QSocketNotifier>(m_watch->fd, QSocketNotifier::Exception);
        connect(m_watch->notifier.get(), &QSocketNotifier::activated, this, &VolumeMonitor::onMountTableChanged);
    }
    m_volumes = VolumeList::current();
}

VolumeMonitor::~VolumeMonitor() = default;

bool VolumeMonitor::isWatching() const
{
    return m_watch->notifier != nullptr;
}

void VolumeMonitor::onMountTableChanged()
{
    // Drain before taking the snapshot: a change that comes in between raises the notifier again
    // instead of being lost.
    drain(m_watch->fd);
    std::vector<Volume> now = VolumeList::current();
    std::vector<QString> arrived, removed;
    for (const Volume &v : now)
        if (std::none_of(m_volumes.begin(), m_volumes.end(), [&](const Volume &o) { return sameVolume(o, v); }))
            arrived.push_back(v.mountPoint);
    for (const Volume &o : m_volumes)
        if (std::none_of(now.begin(), now.end(), [&](const Volume &v) { return sameVolume(o, v); }))
            removed.push_back(o.mountPoint);
    // The snapshot is replaced before any signal goes out, so slots run against the new state.
    m_volumes = std::move(now);
    for (const QString &p : removed)
        emit volumeRemoved(p);
    for (const QString &p : arrived)
        emit volumeArrived(p);
    if (!arrived.empty() || !removed.empty())
        emit volumesChanged();
    emit mountTableChanged();
}
