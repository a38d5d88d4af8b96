/*
 * Builds the list of drives from two inputs: the mount table, filtered by volumesFromMounts(), and
 * the volumes last handed to setMonitorVolumes(), joined to it by merged(). current() and
 * withMountable() answer from the function given to setSource() when there is one, else from the
 * machine; current() keeps only what is mounted. One mutex guards that function and the monitor's
 * list, and a counter rises with each change of either. volumeOf() and volumeRootOf() then find
 * the volume holding a path in whatever list the caller passes.
 */
#include "core/system/VolumeList.h"

#include <QByteArrayList>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace {

// Compares whole path components: "/mnt/a" holds "/mnt/a" and "/mnt/a/x", but not "/mnt/ab".
bool isPathPrefix(const QString &prefix, const QString &path)
{
    // Adding a slash to "/" would give "//", which no ordinary path starts with.
    if (prefix == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == prefix || path.startsWith(prefix + QLatin1Char('/'));
}

// Guards g_source and g_monitorVolumes; g_generation is atomic and is read without it.
std::mutex g_sourceMutex;
VolumeList::Source g_source;
std::vector<Volume> g_monitorVolumes;
std::atomic<quint64> g_generation { 0 };

std::vector<Volume> onlyMounted(std::vector<Volume> volumes)
{
    volumes.erase(
        std::remove_if(volumes.begin(), volumes.end(), [](const Volume &v) { return !v.mounted; }), volumes.end());
    return volumes;
}

} // namespace

namespace VolumeList {

std::vector<Volume> current()
{
    Source source;
    {
        // Only the copy is made under the lock. The mutex is not recursive, so a source that
        // called back into setSource() or monitorVolumes() while it was held would deadlock.
        std::lock_guard lock(g_sourceMutex);
        source = g_source;
    }
    return source ? onlyMounted(source()) : mounted();
}

std::vector<Volume> withMountable()
{
    Source source;
    {
        std::lock_guard lock(g_sourceMutex);
        source = g_source;
    }
    return source ? source() : machine();
}

std::vector<Volume> mounted()
{
    return onlyMounted(machine());
}

void setMonitorVolumes(std::vector<Volume> volumes)
{
    std::lock_guard lock(g_sourceMutex);
    g_monitorVolumes = std::move(volumes);
    // Raised after the list is replaced and under the same lock. A cache should read the number
    // before the list: read after, it could label an old list with the new number.
    ++g_generation;
}

quint64 generation()
{
    return g_generation.load();
}

std::vector<Volume> monitorVolumes()
{
    std::lock_guard lock(g_sourceMutex);
    return g_monitorVolumes;
}

void setSource(Source source)
{
    std::lock_guard lock(g_sourceMutex);
    g_source = std::move(source);
    ++g_generation;
}

bool isNetworkFsType(const QString &fsType)
{
    // Matched exactly, case included. In volumesFromMounts() a type absent here counts as a volume
    // only at "/" or with a source under /dev/.
    static const QSet<QString> network = {
        QStringLiteral("nfs"),
        QStringLiteral("nfs4"),
        QStringLiteral("cifs"),
        QStringLiteral("smb3"),
        QStringLiteral("smbfs"),
        QStringLiteral("ncpfs"),
        QStringLiteral("afs"),
        QStringLiteral("9p"),
        QStringLiteral("ceph"),
        QStringLiteral("glusterfs"),
        QStringLiteral("fuse.sshfs"),
        QStringLiteral("fuse.rclone"),
        QStringLiteral("davfs"),
        QStringLiteral("fuse.davfs2"),
    };
    return network.contains(fsType);
}

std::vector<Volume> volumesFromMounts(const std::vector<MountEntry> &mounts, const Probe &probe)
{
    static const QSet<QString> neverVolumes = {
        QStringLiteral("squashfs"),
        QStringLiteral("overlay"),
        QStringLiteral("tmpfs"),
        QStringLiteral("devtmpfs"),
        QStringLiteral("proc"),
        QStringLiteral("sysfs"),
        QStringLiteral("autofs"),
        QStringLiteral("fuse.snapfuse"),
    };

    // A later mount on the same point hides the earlier one.
    std::map<QString, const MountEntry *> byPoint;
    // The map keeps pointers into mounts, so that vector must stay unchanged until the loop below
    // ends.
    for (const MountEntry &m : mounts)
        byPoint[m.mountPoint] = &m;

    std::vector<Volume> result;
    bool haveRoot = false;
    for (const auto &entry : byPoint) {
        const QString &point = entry.first;
        const MountEntry *m = entry.second;
        bool isRoot = point == QLatin1String("/");
        bool network = isNetworkFsType(m->fsType);
        bool block = m->source.startsWith(QLatin1String("/dev/")) && !neverVolumes.contains(m->fsType);
        // "/" stays whatever its type, even an overlay.
        if (!isRoot && !network && !block)
            continue;
        if (!isRoot && m->root != QLatin1String("/") && !network) {
            // A bind mount of a sub-folder: another mount of the same device shows a folder above it.
            bool bind = std::any_of(mounts.begin(), mounts.end(), [&](const MountEntry &o) {
                // With "/" and "/home" of one device mounted, the "/home" mount is dropped.
                // Subvolumes "/@" and "/@home" both stay, as neither is a folder above the other.
                return &o != m && o.source == m->source && o.root != m->root && isPathPrefix(o.root, m->root);
            });
            if (bind)
                continue;
        }
        Volume v;
        v.mountPoint = point;
        v.device = m->source;
        v.fsType = m->fsType;
        v.network = network;
        if (probe.label)
            v.label = probe.label(*m);
        if (probe.removable)
            v.removable = probe.removable(*m);
        haveRoot = haveRoot || isRoot;
        result.push_back(v);
    }
    // A table without "/" still gives a root entry, with only its mount point filled in.
    if (!haveRoot) {
        Volume root;
        root.mountPoint = QStringLiteral("/");
        result.insert(result.begin(), root);
    }
    // std::map already orders by mount point, and "/" sorts first.
    return result;
}

std::vector<Volume> merged(const std::vector<Volume> &fromTable, const std::vector<Volume> &fromMonitor)
{
    std::vector<Volume> result;
    result.reserve(fromTable.size() + fromMonitor.size());
    for (Volume v : fromTable) {
        auto known = std::find_if(fromMonitor.begin(), fromMonitor.end(),
            [&](const Volume &m) { return m.mounted && m.mountPoint == v.mountPoint; });
        if (known != fromMonitor.end()) {
            v.key = known->key;
            v.canUnmount = known->canUnmount;
            v.canEject = known->canEject;
            // Either side can mark a volume removable, while the monitor's label only fills an
            // empty one.
            v.removable = v.removable || known->removable;
            if (v.label.isEmpty())
                v.label = known->label;
        }
        result.push_back(std::move(v));
    }
    auto listed = [&result](const QString &mountPoint) {
        return std::any_of(
            result.begin(), result.end(), [&](const Volume &v) { return v.mounted && v.mountPoint == mountPoint; });
    };
    // A remote place lives inside the one FUSE mount of all remote places: its own folder is its volume.
    for (const Volume &m : fromMonitor)
        if (m.mounted && !m.address.isEmpty() && m.mountPoint.startsWith(QLatin1Char('/')) && !listed(m.mountPoint))
            result.push_back(m);
    // Sorted before the unmounted ones are appended: their empty mount points would otherwise come
    // first.
    std::sort(
        result.begin(), result.end(), [](const Volume &a, const Volume &b) { return a.mountPoint < b.mountPoint; });
    std::vector<Volume> unmounted;
    for (const Volume &m : fromMonitor) {
        if (m.mounted)
            continue;
        // The monitor may tell of a mount a moment after the table shows it.
        const bool mountedAlready = !m.device.isEmpty()
            && std::any_of(result.begin(), result.end(), [&](const Volume &v) { return v.device == m.device; });
        // A volume without a device name cannot be matched, so it stays listed as unmounted.
        if (!mountedAlready)
            unmounted.push_back(m);
    }
    std::stable_sort(unmounted.begin(), unmounted.end(),
        [](const Volume &a, const Volume &b) { return a.label.compare(b.label, Qt::CaseInsensitive) < 0; });
    result.insert(result.end(), unmounted.begin(), unmounted.end());
    return result;
}

QString volumeRootOf(const QString &path, const std::vector<Volume> &volumes)
{
    const Volume *holder = volumeOf(path, volumes);
    return holder ? holder->mountPoint : QStringLiteral("/");
}

// For "/media/usb/a", "/media/usb" (10 characters) beats "/" (1). The result points into volumes
// and is valid only while that vector lives unchanged.
const Volume *volumeOf(const QString &path, const std::vector<Volume> &volumes)
{
    const Volume *best = nullptr;
    for (const Volume &v : volumes)
        if (v.mounted && !v.mountPoint.isEmpty() && isPathPrefix(v.mountPoint, path)
            && (!best || v.mountPoint.size() > best->mountPoint.size()))
            best = &v;
    return best;
}

} // namespace VolumeList
