// GIO's headers use "signals" as an identifier, which Qt defines as a macro.
#include <gio/gunixmounts.h>

#include "core/system/EncryptedPlace.h"

#include "core/namespace/FileName.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <chrono>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

bool isStackedEncryption(const QString &fsType)
{
    static const QSet<QString> types { QStringLiteral("ecryptfs"), QStringLiteral("fuse.gocryptfs"),
        QStringLiteral("fuse.cryfs"), QStringLiteral("fuse.encfs"), QStringLiteral("fuse.securefs") };
    return types.contains(fsType);
}

QByteArray readSmall(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(4096).trimmed() : QByteArray();
}

// A device-mapper device whose table is dm-crypt's, or one stacked on such a device
// (LVM on LUKS); depth bounds a loop in what sysfs says.
bool isCryptDevice(const QString &sysBlock, int depth = 0)
{
    if (depth > 8)
        return false;
    if (readSmall(sysBlock + QStringLiteral("/dm/uuid")).startsWith("CRYPT-"))
        return true;
    const QDir slaves(sysBlock + QStringLiteral("/slaves"));
    for (const QString &slave : slaves.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (isCryptDevice(QStringLiteral("/sys/class/block/") + slave, depth + 1))
            return true;
    }
    // A partition's holders are its disk's: a partition has no dm/ of its own.
    const QString parent = QDir(sysBlock).canonicalPath();
    if (QFile::exists(parent + QStringLiteral("/partition")))
        return isCryptDevice(QFileInfo(parent).path(), depth + 1);
    return false;
}

bool encryptedPlace(const QByteArray &path, dev_t device)
{
    if (GUnixMountEntry *mount = g_unix_mount_for(path.constData(), nullptr)) {
        const bool stacked = isStackedEncryption(QString::fromUtf8(g_unix_mount_get_fs_type(mount)));
        g_unix_mount_free(mount);
        if (stacked)
            return true;
    }
    const QString id = QStringLiteral("%1:%2").arg(major(device)).arg(minor(device));
    return major(device) != 0 && isCryptDevice(QStringLiteral("/sys/dev/block/") + id);
}

} // namespace

namespace EncryptedPlace {

namespace {
std::mutex g_overrideMutex;
std::function<bool(const QString &)> g_override;
} // namespace

void setOverride(std::function<bool(const QString &path)> answer)
{
    const std::lock_guard lock(g_overrideMutex);
    g_override = std::move(answer);
}

bool holds(const QString &path)
{
    {
        const std::lock_guard lock(g_overrideMutex);
        if (g_override)
            return g_override(path);
    }
    const QByteArray bytes = FileName::encode(path);
    struct stat st;
    if (::stat(bytes.constData(), &st) != 0)
        return false;
    // The answer for a file system holds for a while: a folder's files ask one after another.
    using Clock = std::chrono::steady_clock;
    struct Known
    {
        bool encrypted;
        Clock::time_point until;
    };
    static std::mutex mutex;
    static QHash<quint64, Known> known;
    const auto now = Clock::now();
    {
        const std::lock_guard lock(mutex);
        const auto it = known.constFind(quint64(st.st_dev));
        if (it != known.constEnd() && it->until > now)
            return it->encrypted;
    }
    const bool encrypted = encryptedPlace(bytes, st.st_dev);
    const std::lock_guard lock(mutex);
    known.insert(quint64(st.st_dev), { encrypted, now + std::chrono::seconds(5) });
    return encrypted;
}

} // namespace EncryptedPlace
