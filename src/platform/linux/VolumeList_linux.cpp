// GIO's headers use "signals" as an identifier, which Qt defines as a macro.
#include <gio/gio.h>
#include <gio/gunixmounts.h>

#include "core/namespace/FileName.h"
#include "core/system/VolumeList.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <thread>

namespace {

QString decodeUdevName(const QString &name)
{
    // udev writes unsafe characters of a label as \xHH.
    QByteArray in = FileName::encode(name), out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        // All four characters must be present: "My\x20Disk" matches at index 2, appends byte 0x20,
        // and i += 3 plus the loop's own step passes the escape. Bytes are collected first because
        // one UTF-8 character may span several escapes.
        if (in[i] == '\\' && i + 3 < in.size() && in[i + 1] == 'x') {
            bool ok = false;
            int v = in.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(v));
                i += 3;
                continue;
            }
        }
        out.append(in[i]);
    }
    return QString::fromUtf8(out);
}

QString trimLabel(const QByteArray &raw)
{
    QByteArray t = raw;
    int nul = t.indexOf('\0');
    if (nul >= 0)
        t.truncate(nul);
    return QString::fromUtf8(t).trimmed();
}

// Labels straight from the superblock, for devices udev has not seen (loop images in a container).
QString superblockLabel(const QString &device, const QString &fsType)
{
    QFile f(device);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    if (fsType.startsWith(QLatin1String("ext"))) {
        // The ext superblock starts at byte 1024 and holds its 16-byte volume name at offset 120.
        if (!f.seek(1024 + 120))
            return QString();
        return trimLabel(f.read(16));
    }
    if (fsType == QLatin1String("vfat") || fsType == QLatin1String("msdos")) {
        QByteArray boot = f.read(512);
        if (boot.size() < 512)
            return QString();
        // FAT32 has a longer parameter block, which moves the 11-byte label from 0x2B to 0x47.
        bool fat32 = boot.mid(0x52, 5) == "FAT32";
        QString label = trimLabel(boot.mid(fat32 ? 0x47 : 0x2B, 11));
        return label == QLatin1String("NO NAME") ? QString() : label;
    }
    return QString();
}

bool sysfsRemovable(const MountEntry &m)
{
    struct stat st;
    if (!m.source.startsWith(QLatin1String("/dev/")) || ::stat(FileName::encode(m.source).constData(), &st) != 0
        || !S_ISBLK(st.st_mode))
        return false;
    QString sys = QStringLiteral("/sys/dev/block/%1:%2").arg(::major(st.st_rdev)).arg(::minor(st.st_rdev));
    QString canonical = QFileInfo(sys).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    // A partition's removable flag lives on its parent disk.
    for (QString dir : { canonical, QFileInfo(canonical).path() }) {
        QFile f(dir + QStringLiteral("/removable"));
        if (f.open(QIODevice::ReadOnly))
            return f.readAll().trimmed() == "1";
    }
    return false;
}

} // namespace

namespace VolumeList {

QString labelOfDevice(const QString &devicePath, const QString &fsType)
{
    QString canonicalDevice = QFileInfo(devicePath).canonicalFilePath();
    if (canonicalDevice.isEmpty())
        canonicalDevice = devicePath;
    QDir byLabel(QStringLiteral("/dev/disk/by-label"));
    // System is needed because the links lead to block devices, which Files alone leaves out.
    const QStringList names = byLabel.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QString &name : names)
        if (QFileInfo(byLabel.filePath(name)).canonicalFilePath() == canonicalDevice)
            return decodeUdevName(name);
    return superblockLabel(canonicalDevice, fsType);
}

std::vector<MountEntry> mountTable()
{
    std::vector<MountEntry> table;
    GList *mounts = g_unix_mounts_get(nullptr);
    for (GList *item = mounts; item; item = item->next) {
        auto *mount = static_cast<GUnixMountEntry *>(item->data);
        MountEntry e;
        e.mountPoint = FileName::decode(QByteArray(g_unix_mount_get_mount_path(mount)));
        const char *root = g_unix_mount_get_root_path(mount);
        e.root = root ? FileName::decode(QByteArray(root)) : QStringLiteral("/");
        e.fsType = QString::fromUtf8(g_unix_mount_get_fs_type(mount));
        e.source = FileName::decode(QByteArray(g_unix_mount_get_device_path(mount)));
        e.readOnly = g_unix_mount_is_readonly(mount);
        if (e.mountPoint.startsWith(QLatin1Char('/')))
            table.push_back(std::move(e));
    }
    g_list_free_full(mounts, reinterpret_cast<GDestroyNotify>(g_unix_mount_free));
    return table;
}

std::vector<Volume> machine()
{
    Probe probe;
    probe.label = [](const MountEntry &m) {
        return m.source.startsWith(QLatin1String("/dev/")) ? labelOfDevice(m.source, m.fsType) : QString();
    };
    probe.removable = [](const MountEntry &m) {
        return m.mountPoint.startsWith(QLatin1String("/media/"))
            || m.mountPoint.startsWith(QLatin1String("/run/media/")) || sysfsRemovable(m);
    };
    return merged(volumesFromMounts(mountTable(), probe), monitorVolumes());
}

VolumeSpace spaceOf(const QString &mountPoint)
{
    VolumeSpace s;
    struct statvfs st;
    if (::statvfs(FileName::encode(mountPoint).constData(), &st) == 0) {
        // Block counts are in units of f_frsize: 1000 blocks of 4096 make 4096000 bytes. f_bavail
        // leaves out the blocks reserved for root, f_bfree includes them.
        s.total = qint64(st.f_blocks) * qint64(st.f_frsize);
        s.free = qint64(st.f_bavail) * qint64(st.f_frsize);
        s.totalFree = qint64(st.f_bfree) * qint64(st.f_frsize);
    }
    return s;
}

VolumeSpace spaceOf(const QString &mountPoint, int waitMs)
{
    struct Question
    {
        std::mutex mutex;
        std::condition_variable answered;
        bool done = false;
        VolumeSpace space;
    };
    struct Known
    {
        VolumeSpace space;
        qint64 when = 0;
        std::shared_ptr<Question> pending;
    };
    // The last answers and the questions still out, by mount point; never freed, so a thread
    // that answers after the program's statics are gone still finds them.
    static auto *mutex = new std::mutex;
    static auto *known = new std::map<QString, Known>;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    std::shared_ptr<Question> question;
    VolumeSpace last;
    {
        std::lock_guard lock(*mutex);
        Known &k = (*known)[mountPoint];
        last = k.space;
        // An answer of the last seconds stands: a list asks for every row and column.
        if (k.when > 0 && now - k.when < 5000)
            return k.space;
        if (k.pending) {
            question = k.pending;
        } else {
            question = k.pending = std::make_shared<Question>();
            // Not tracked as a worker: a call into a server that does not answer cannot be
            // stopped, and must not keep the program from ending. It holds only its question.
            std::thread([question, mountPoint] {
                const VolumeSpace space = spaceOf(mountPoint);
                {
                    std::lock_guard lock(question->mutex);
                    question->space = space;
                    question->done = true;
                }
                question->answered.notify_all();
                std::lock_guard lock(*mutex);
                Known &k = (*known)[mountPoint];
                k.space = space;
                k.when = QDateTime::currentMSecsSinceEpoch();
                k.pending.reset();
            }).detach();
        }
    }
    // The window thread never waits: it shows what was known, and the figures come with the next paint.
    const bool windowThread
        = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    std::unique_lock lock(question->mutex);
    question->answered.wait_for(
        lock, std::chrono::milliseconds(windowThread ? 0 : waitMs), [&] { return question->done; });
    return question->done ? question->space : last;
}

VolumeSpace spaceOf(const Volume &volume)
{
    return volume.network ? spaceOf(volume.mountPoint, 300) : spaceOf(volume.mountPoint);
}

} // namespace VolumeList
