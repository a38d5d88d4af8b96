#pragma once

#include <QString>
#include <functional>
#include <vector>

// One entry of the mount table, as GLib reads it (with libmount): escapes are decoded there.
struct MountEntry
{
    QString mountPoint;
    QString root; // the folder of the file system that is mounted there ("/" unless a bind or subvolume)
    QString fsType;
    QString source; // device or remote
    bool readOnly = false;
};

// A volume as the user sees it in a device list: what stands for a drive. A volume that can be
// mounted but is not (a plugged stick) has no mount point until it is mounted.
struct Volume
{
    QString mountPoint; // empty while not mounted
    QString device;
    QString fsType;
    QString label; // empty when the file system has none
    bool removable = false;
    bool network = false;
    bool mounted = true;
    // The volume monitor's name for a volume it can mount, unmount or eject (its unix device, or
    // its UUID); empty for what only the mount table knows.
    QString key;
    qint64 size = -1; // bytes of an unmounted volume, when the system knows them without mounting
    bool canUnmount = false;
    bool canEject = false;
    // A remote place reached through its local FUSE folder: the address it has (sftp://host/).
    QString address;
};

struct VolumeSpace
{
    qint64 total = -1; // bytes; -1 when unknown
    qint64 free = -1;
    qint64 totalFree = -1; // free blocks including those kept for the superuser
};

namespace VolumeList {

struct Probe
{
    std::function<QString(const MountEntry &)> label;
    std::function<bool(const MountEntry &)> removable;
};

// Keeps volumes backed by a block device, network file systems and always "/";
// drops pseudo file systems, images of squashfs, bind mounts of sub-folders and
// mounts hidden by a later mount on the same point. Ordered by mount point.
std::vector<Volume> volumesFromMounts(const std::vector<MountEntry> &mounts, const Probe &probe);

// The volumes of the mount table joined with what the volume monitor knows: a mounted volume takes
// the monitor's name and abilities (and its label when the table has none), the monitor's
// unmounted volumes follow the mounted ones (by label), and its remote places, which the table
// shows only as one FUSE mount, stand in it by their own folders. Mounted volumes stay ordered by
// mount point.
std::vector<Volume> merged(const std::vector<Volume> &fromTable, const std::vector<Volume> &fromMonitor);

bool isNetworkFsType(const QString &fsType);

// The mounted volumes the program knows now: those of the source when one is set, else the machine's.
std::vector<Volume> current();
// The same with the volumes that could be mounted: what the drive panel and the computer folder show.
std::vector<Volume> withMountable();
// The machine's volumes now: the mount table joined with the monitor's volumes (merged()).
std::vector<Volume> machine();
// The machine's mounted volumes now.
std::vector<Volume> mounted();
// The mount table as GLib reads it, later mounts on the same point last. Any thread.
std::vector<MountEntry> mountTable();

// What the volume monitor knows (its volumes and remote places), for every thread to join with the
// mount table. Set by the monitor on the user-interface thread after each change.
void setMonitorVolumes(std::vector<Volume> volumes);
std::vector<Volume> monitorVolumes();
// Counts the changes of what the monitor or the source tells: a cached list older than this is stale.
quint64 generation();

// A fixed list in place of the mount table (tests give the program temporary folders as its
// volumes); an empty function gives the machine's back. Callable from any thread. Volumes of the
// list that are not mounted count only in withMountable().
using Source = std::function<std::vector<Volume>()>;
void setSource(Source source);

// The listed volume whose mount point is the longest prefix of path ("/" at worst).
QString volumeRootOf(const QString &path, const std::vector<Volume> &volumes);
// The listed volume that holds path, or none.
const Volume *volumeOf(const QString &path, const std::vector<Volume> &volumes);

VolumeSpace spaceOf(const QString &mountPoint);
// The same, waiting at most waitMs (on the window thread not at all): a server that does not answer
// gives the figures known last (unknown at first), and is not asked again while its first question
// is still out; an answer stands for some seconds.
VolumeSpace spaceOf(const QString &mountPoint, int waitMs);
// The space of a volume; a volume of the network is asked as above, for 300 ms.
VolumeSpace spaceOf(const Volume &volume);

// The file system label of a device, from /dev/disk/by-label or the superblock.
QString labelOfDevice(const QString &devicePath, const QString &fsType);

} // namespace VolumeList
