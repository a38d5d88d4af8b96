#pragma once

#include <QString>
#include <functional>
#include <vector>

// One line of /proc/self/mountinfo.
struct MountEntry
{
    QString mountPoint;
    QString root; // the folder of the file system that is mounted there ("/" unless a bind or subvolume)
    QString fsType;
    QString source; // device or remote
    QString device; // "major:minor"
};

// A volume as the user sees it in a device list: what stands for a drive.
struct Volume
{
    QString mountPoint;
    QString device;
    QString fsType;
    QString label; // empty when the file system has none
    bool removable = false;
    bool network = false;
};

struct VolumeSpace
{
    qint64 total = -1; // bytes; -1 when unknown
    qint64 free = -1;
    qint64 totalFree = -1; // free blocks including those kept for the superuser
};

namespace VolumeList {

// Parses mountinfo text; malformed lines are skipped, "\040"-style escapes decoded.
std::vector<MountEntry> parseMountInfo(const QByteArray &text);

struct Probe
{
    std::function<QString(const MountEntry &)> label;
    std::function<bool(const MountEntry &)> removable;
};

// Keeps volumes backed by a block device, network file systems and always "/";
// drops pseudo file systems, images of squashfs, bind mounts of sub-folders and
// mounts hidden by a later mount on the same point. Ordered by mount point.
std::vector<Volume> volumesFromMounts(const std::vector<MountEntry> &mounts, const Probe &probe);

bool isNetworkFsType(const QString &fsType);

// The volumes the program knows now: those of the source when one is set, else the machine's.
std::vector<Volume> current();
// The machine's volumes now (reads the mount table).
std::vector<Volume> mounted();

// A fixed list in place of the mount table (tests give the program temporary folders as its
// volumes); an empty function gives the machine's back. Callable from any thread.
using Source = std::function<std::vector<Volume>()>;
void setSource(Source source);

// The listed volume whose mount point is the longest prefix of path ("/" at worst).
QString volumeRootOf(const QString &path, const std::vector<Volume> &volumes);

VolumeSpace spaceOf(const QString &mountPoint);

// The file system label of a device, from /dev/disk/by-label or the superblock.
QString labelOfDevice(const QString &devicePath, const QString &fsType);

} // namespace VolumeList
