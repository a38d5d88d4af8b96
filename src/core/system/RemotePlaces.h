#pragma once

#include <QString>
#include <vector>

// Remote places (sftp, smb, ftp, dav, ...) mounted through GIO are shown through their local FUSE
// folders; what the user reads and types is their address. This is the one translation between
// the two, over the places mounted now.
namespace RemotePlaces {

struct Place
{
    QString folder; // the place's local folder ($XDG_RUNTIME_DIR/gvfs/sftp:host=...)
    QString address; // its address without a final "/": "sftp://me@host:2222", "smb://host/share"
};

// Whether text is the address of a remote place that GIO mounts: sftp, smb, ftp, ftps, dav, davs,
// afp, nfs, ssh and network addresses with a host. Blanks around it do not count.
bool isRemoteAddress(const QString &text);

// The address shown for a path at or below a place's folder ("sftp://host/home/me/新建 文件夹");
// empty for a path outside every place.
QString addressOf(const QString &path, const std::vector<Place> &places);
// The local path an address names when its place is mounted; empty when no place holds it. The
// scheme and host match without regard to case, the rest as written; "%xx" in the path is decoded
// (addressOf writes a name's "%" as "%25", so what it shows names the same file typed back).
QString folderOf(const QString &address, const std::vector<Place> &places);

// A remote place's name as the drive list shows it: "host 上的 user", "nas 上的 photos" (a share),
// or the host alone.
QString nameOf(const QString &address);

// The place a mount of typed gives: its local root (root, GIO's root of the mount), the address
// that root has as the user wrote it when typed's path ends in the path of resolved below root,
// else GIO's address of the root (rootAddress).
Place placeOf(const QString &typed, const QString &resolved, const QString &root, const QString &rootAddress);

// An entry of GIO's network folder (network:///): a server or a share one can mount.
struct NetworkEntry
{
    QString name;
    QString address; // what mounting it takes (smb://host/)
    QString icon;
};
// What the network folder lists besides the mounted places, as last read. Any thread.
void setNetworkEntries(std::vector<NetworkEntry> entries);
std::vector<NetworkEntry> networkEntries();

// The process's places: the volume monitor's, with the user's own spelling of those typed.
// Callable from any thread.
void setMounted(std::vector<Place> places);
void rememberTyped(const Place &place);
std::vector<Place> places();

} // namespace RemotePlaces
