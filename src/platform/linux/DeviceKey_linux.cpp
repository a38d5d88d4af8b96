/*
 * Gives paths on the same disk the same text key, by taking the device number of the path, or of
 * its nearest ancestor that can be examined, and looking up the disk's folder in sysfs.
 */
#include "core/system/DeviceKey.h"

#include "core/namespace/FileName.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace DeviceKey {

QString of(const QString &path)
{
    QString p = path;
    struct stat st;
    while (::stat(FileName::encode(p).constData(), &st) != 0) {
        const int slash = p.lastIndexOf(QLatin1Char('/'));
        // "/a/b" is tried as "/a" and then "/"; a relative name without a slash has no parent to
        // try and gives an empty key.
        if (slash < 0 || p == QLatin1String("/"))
            return QString();
        p = slash == 0 ? QStringLiteral("/") : p.left(slash);
    }
    const unsigned major = ::major(st.st_dev);
    const unsigned minor = ::minor(st.st_dev);
    // /sys/dev/block/M:m leads to the device; a partition's folder lies inside its disk's.
    const QString device = QFileInfo(QStringLiteral("/sys/dev/block/%1:%2").arg(major).arg(minor)).canonicalFilePath();
    if (device.isEmpty())
        return QStringLiteral("dev:%1:%2").arg(major).arg(minor);
    QDir dir(device);
    // For sda1 the link ends in .../sda/sda1, which holds a "partition" file, so one step up gives
    // "block:sda", the same key as for sda2.
    if (QFileInfo::exists(dir.filePath(QStringLiteral("partition"))))
        dir.cdUp();
    return QStringLiteral("block:") + dir.dirName();
}

} // namespace DeviceKey
