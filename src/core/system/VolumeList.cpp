/*
 * Turns mount table text into a sorted list of volumes and finds the volume a path lies on.
 * parseMountInfo splits the text into entries, volumesFromMounts keeps those that count as
 * volumes, and volumeRootOf searches such a list. Entries must stay in the order of the text,
 * since a later one replaces an earlier one at the same mount point. current() prefers the source
 * given to setSource, which is the only state that changes here and is guarded by a mutex.
 */
#include "core/system/VolumeList.h"

#include <QByteArrayList>
#include <QSet>
#include <algorithm>
#include <map>
#include <mutex>

namespace {

// Mount fields write a space as \040, octal for 32. Bytes are gathered first and decoded as UTF-8
// at the end, so a character escaped byte by byte comes out whole.
QString unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            QByteArray oct = field.mid(i + 1, 3);
            bool ok
                = oct.size() == 3 && std::all_of(oct.begin(), oct.end(), [](char c) { return c >= '0' && c <= '7'; });
            if (ok) {
                out.append(char(oct.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QString::fromUtf8(out);
}

// Compares whole path components: /mnt/a holds /mnt/a/x but not /mnt/ab. The root needs its own
// case, because adding a slash to it would give "//".
bool isPathPrefix(const QString &prefix, const QString &path)
{
    if (prefix == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == prefix || path.startsWith(prefix + QLatin1Char('/'));
}

std::mutex g_sourceMutex;
VolumeList::Source g_source;

} // namespace

namespace VolumeList {

std::vector<Volume> current()
{
    // The source is copied under the lock but called outside it, so it may be slow or call
    // setSource itself without a deadlock.
    Source source;
    {
        std::lock_guard lock(g_sourceMutex);
        source = g_source;
    }
    return source ? source() : mounted();
}

void setSource(Source source)
{
    std::lock_guard lock(g_sourceMutex);
    g_source = std::move(source);
}

std::vector<MountEntry> parseMountInfo(const QByteArray &text)
{
    std::vector<MountEntry> result;
    for (const QByteArray &rawLine : text.split('\n')) {
        QByteArrayList f = rawLine.simplified().split(' ');
        // id parent major:minor root mount-point options [optional...] - type source super-options
        int dash = int(f.indexOf(QByteArray("-")));
        // Six fixed fields precede the dash, so it stands at index 6 or later, pushed on by
        // optional fields; the type and source after it must exist too.
        if (f.size() < 10 || dash < 6 || dash + 2 >= f.size())
            continue;
        MountEntry e;
        e.device = QString::fromLatin1(f[2]);
        e.root = unescapeMountField(f[3]);
        e.mountPoint = unescapeMountField(f[4]);
        e.fsType = unescapeMountField(f[dash + 1]);
        e.source = unescapeMountField(f[dash + 2]);
        if (!e.mountPoint.startsWith(QLatin1Char('/')))
            continue;
        result.push_back(e);
    }
    return result;
}

bool isNetworkFsType(const QString &fsType)
{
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
    for (const MountEntry &m : mounts)
        byPoint[m.mountPoint] = &m;

    std::vector<Volume> result;
    bool haveRoot = false;
    for (const auto &entry : byPoint) {
        const QString &point = entry.first;
        const MountEntry *m = entry.second;
        bool isRoot = point == QLatin1String("/");
        bool network = isNetworkFsType(m->fsType);
        // A device path alone is not enough: a squashfs image on /dev/loop0 is left out. The root
        // is kept whatever its type.
        bool block = m->source.startsWith(QLatin1String("/dev/")) && !neverVolumes.contains(m->fsType);
        if (!isRoot && !network && !block)
            continue;
        if (!isRoot && m->root != QLatin1String("/") && !network) {
            // A bind mount of a sub-folder: another mount of the same device shows a folder above it.
            bool bind = std::any_of(mounts.begin(), mounts.end(), [&](const MountEntry &o) {
                // With 8:1 mounted as "/" on /data and as "/docs" on /home/docs, the second is
                // dropped. Equal roots are excluded because isPathPrefix accepts them, and two
                // full mounts of one device would otherwise drop each other.
                return &o != m && o.device == m->device && o.root != m->root && isPathPrefix(o.root, m->root);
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
    // Callers can count on a "/" entry, even for an empty table; this one has only its mount point
    // filled in.
    if (!haveRoot) {
        Volume root;
        root.mountPoint = QStringLiteral("/");
        result.insert(result.begin(), root);
    }
    // std::map already orders by mount point, and "/" sorts first.
    return result;
}

QString volumeRootOf(const QString &path, const std::vector<Volume> &volumes)
{
    QString best = QStringLiteral("/");
    // The longest match wins: /media/usb/a lies on /media/usb, not /media. A path that matches
    // nothing gets "/".
    for (const Volume &v : volumes)
        if (isPathPrefix(v.mountPoint, path) && v.mountPoint.size() > best.size())
            best = v.mountPoint;
    return best;
}

} // namespace VolumeList
