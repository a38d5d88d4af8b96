/*
 * Moves files into the user's trash folders by rename, and lists, restores and erases what lies
 * there. Each trash folder pairs an item in files/ with a text file in info/ that records its
 * original path and deletion date; an item without its info file is not listed. moveToTrash()
 * picks a folder on the item's own file system, and restore() reverses the move after looking the
 * entry up again on disk. Stored paths handed in by callers pass through folderAt(), which accepts
 * only this user's trash folders. No list of entries is kept between calls, so the disk is read
 * anew each time.
 */
#include "core/fileops/Trash.h"
#include "core/namespace/FileName.h"
#include "core/namespace/NameDisplay.h"

#include "core/system/VolumeList.h"

#include <QSet>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Trash {

namespace {

constexpr qsizetype kNameMax = 255; // bytes, as every local Linux file system counts them
constexpr qsizetype kPathMax = PATH_MAX;
// Upper bound for an info file in bytes: readSmallFile() stops soon after passing it, and
// parseInfo() then refuses the content.
constexpr qsizetype kInfoMax = 64 * 1024;
const QLatin1String kInfoSuffix(".trashinfo");

QByteArray native(const QString &path)
{
    return FileName::encode(path);
}

QString uidText()
{
    return QString::number(::getuid());
}

// Works on the text alone: "/a/b" gives "/a", while "/a", "/" and a name without a slash all give
// "/". Loops that climb with it therefore end at "/".
QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// "/a//" becomes "/a", but a lone "/" stays, so the root never turns into an empty path.
QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// HOME wins, then the password database, then "/", so the result is never empty.
QString homeFolderPath()
{
    QByteArray home = qgetenv("HOME");
    if (home.isEmpty()) {
        if (const struct passwd *pw = ::getpwuid(::getuid()))
            home = pw->pw_dir;
    }
    return withoutTrailingSlash(FileName::decode(home.isEmpty() ? QByteArray("/") : home));
}

// True when path is folder or lies below it.
bool isBelowOrAt(const QString &path, const QString &folder)
{
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // The added slash keeps /mnt/usb2 from counting as below /mnt/usb.
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// Looks at the path itself, not at what a link points to, so a dangling link still counts as
// present.
bool lstatOf(const QString &path, struct stat *st)
{
    return ::lstat(native(path).constData(), st) == 0;
}

enum class ReadResult { Read, Missing, Unreadable };

// A small regular file, never a link, a FIFO or a device that could block or never end.
ReadResult readSmallFile(const QString &path, qsizetype limit, QByteArray *out)
{
    // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from waiting for the other
    // end of a FIFO. The file type is then checked on the open descriptor, so it concerns the very
    // file that is read.
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Unreadable;
    struct stat st;
    ReadResult result = ReadResult::Unreadable;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        out->clear();
        char buffer[16384];
        result = ReadResult::Read;
        // The size is tested before each read, so the result can exceed the limit by up to one
        // buffer. That surplus is how a caller can tell that the file was too long.
        while (out->size() <= limit) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result = ReadResult::Unreadable;
                break;
            }
            if (n == 0)
                break;
            out->append(buffer, n);
        }
    }
    ::close(fd);
    return result;
}

// An existing link is refused even if it leads to a folder, since lstatOf() does not follow it.
// EEXIST from mkdir() covers another process creating the folder between the two calls.
bool ensureFolder(const QString &path, mode_t mode)
{
    struct stat st;
    if (lstatOf(path, &st))
        return S_ISDIR(st.st_mode);
    return ::mkdir(native(path).constData(), mode) == 0 || errno == EEXIST;
}

// Recurses up to the first ancestor that exists, then makes the missing ones from the outside in.
// Unlike ensureFolder(), it uses stat() for what is already there, so a path that leads through a
// link to a folder is accepted.
bool ensureFolderPath(const QString &path)
{
    struct stat st;
    if (lstatOf(path, &st) || path == QLatin1String("/"))
        return ::stat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
    return ensureFolderPath(parentOf(path)) && ensureFolder(path, 0700);
}

// files/ and info/ inside a trash folder, made when missing.
bool ensureTrashLayout(const QString &trash)
{
    return ensureFolder(trash, 0700) && ensureFolder(trash + QLatin1String("/files"), 0700)
        && ensureFolder(trash + QLatin1String("/info"), 0700);
}

// "$topdir/.Trash" counts only when the administrator made it a real, sticky folder.
bool sharedTrashUsable(const QString &topdir)
{
    struct stat st;
    // The sticky bit keeps users from renaming or removing one another's folders inside the shared
    // one.
    return lstatOf(topdir + QLatin1String("/.Trash"), &st) && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
}

// This user's own folder: a real folder, not a link, owned by the user.
bool ownFolder(const QString &path)
{
    struct stat st;
    return lstatOf(path, &st) && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// The user's folder inside the shared .Trash, for example /mnt/usb/.Trash/1000. Empty when the
// shared folder is unusable, when the entry belongs to someone else or is no real folder, or when
// it is missing and create is false or fails.
QString sharedTrashOf(const QString &topdir, bool create)
{
    if (!sharedTrashUsable(topdir))
        return QString();
    const QString mine = topdir + QLatin1String("/.Trash/") + uidText();
    struct stat st;
    if (lstatOf(mine, &st))
        return ownFolder(mine) ? mine : QString();
    if (!create || !ensureTrashLayout(mine))
        return QString();
    return mine;
}

// The folder directly in the top folder, for example /mnt/usb/.Trash-1000, with the same rules for
// an existing entry as sharedTrashOf(). The root is special-cased so that the path does not begin
// with two slashes.
QString userTrashOf(const QString &topdir, bool create)
{
    const QString mine = (topdir == QLatin1String("/") ? QString() : topdir) + QLatin1String("/.Trash-") + uidText();
    struct stat st;
    if (lstatOf(mine, &st))
        return ownFolder(mine) ? mine : QString();
    if (!create || !ensureTrashLayout(mine))
        return QString();
    return mine;
}

QString joined(const QString &folder, const QString &name)
{
    return folder == QLatin1String("/") ? QLatin1Char('/') + name : folder + QLatin1Char('/') + name;
}

// topdir is just the parent of the home trash here, not a mount point. Code that compares paths
// with topdir has to look at the home flag first.
Folder homeFolder()
{
    const QString home = homeTrashFolder();
    return Folder { home, parentOf(home), true };
}

// Every mount point of the machine, later mounts on the same point last.
QStringList allMountPoints(const std::vector<MountEntry> &table)
{
    QStringList points;
    for (const MountEntry &m : table)
        points << m.mountPoint;
    return points;
}

// The topdir of a volume trash folder, or empty when trash is no trash folder of this user.
QString topdirOfTrashFolder(const QString &trash)
{
    const QString name = fileNameOf(trash);
    const QString parent = parentOf(trash);
    QString topdir;
    if (name == QLatin1String(".Trash-") + uidText()) {
        topdir = parent;
        if (!ownFolder(trash))
            return QString();
    } else if (name == uidText() && fileNameOf(parent) == QLatin1String(".Trash")) {
        topdir = parentOf(parent);
        if (!sharedTrashUsable(topdir) || !ownFolder(trash))
            return QString();
    } else {
        return QString();
    }
    return trashableMountPoints(VolumeList::mountTable()).contains(topdir) ? topdir : QString();
}

bool sameFile(const QString &a, const QString &b)
{
    struct stat sa, sb;
    return ::stat(native(a).constData(), &sa) == 0 && ::stat(native(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev
        && sa.st_ino == sb.st_ino;
}

// The trash folder at path, when it is one of this user's.
std::optional<Folder> folderAt(const QString &path)
{
    const QString home = homeTrashFolder();
    // The home trash may be reached through another spelling, such as a linked parent folder, so
    // equal names are compared by device and inode. The cheap name test comes first to spare the
    // two stat() calls. The answer uses the home spelling, not the one passed in.
    if (path == home || (fileNameOf(path) == fileNameOf(home) && sameFile(path, home)))
        return homeFolder();
    const QString topdir = topdirOfTrashFolder(path);
    if (topdir.isEmpty())
        return std::nullopt;
    return Folder { path, topdir, false };
}

// Tries the ISO form first, then one without dashes between year, month and day. The result is an
// invalid date when neither fits.
QDateTime parseDate(const QByteArray &value)
{
    const QString text = QString::fromLatin1(value);
    QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        date = QDateTime::fromString(text, QStringLiteral("yyyyMMddTHH:mm:ss"));
    return date;
}

// Adds up the files of a folder recursively; whatever is neither file nor folder counts as 0. The
// whole tree is walked, so a large folder makes listing the trash slow.
qint64 sizeOf(const QString &path, bool *isFolder)
{
    FileSystemOps::Entry e = FileSystemOps::entryOf(path);
    *isFolder = e.type == FileSystemOps::EntryType::Folder;
    if (!*isFolder)
        return e.type == FileSystemOps::EntryType::File ? e.size : 0;
    qint64 total = 0;
    QStringList names;
    FileSystemOps::listFolder(path, &names);
    for (const QString &n : names) {
        bool folder = false;
        total += sizeOf(path + QLatin1Char('/') + n, &folder);
    }
    return total;
}

// The entry of one stored name of a trash folder; none when its item or its info file is missing.
std::optional<Entry> entryOf(const Folder &folder, const QString &storedName)
{
    // The name is appended to two folder paths, so "." and ".." would point at the folders
    // themselves or out of them.
    if (storedName.isEmpty() || storedName == QLatin1String(".") || storedName == QLatin1String(".."))
        return std::nullopt;
    Entry e;
    e.storedPath = folder.path + QLatin1String("/files/") + storedName;
    e.infoPath = folder.path + QLatin1String("/info/") + storedName + kInfoSuffix;
    struct stat st;
    if (!lstatOf(e.storedPath, &st))
        return std::nullopt;
    QByteArray content;
    const ReadResult read = readSmallFile(e.infoPath, kInfoMax, &content);
    if (read == ReadResult::Missing)
        return std::nullopt;
    // An info file that exists but can't be read gives an empty Info, so the item stays listed
    // under its stored name instead of vanishing. The user can then still erase it.
    const Info info = read == ReadResult::Read ? parseInfo(content, folder.topdir, folder.home) : Info();
    e.damaged = info.damaged();
    e.originalPath = info.originalPath;
    e.deletionDate = info.deletionDate;
    e.name = e.damaged ? storedName : fileNameOf(e.originalPath);
    e.size = sizeOf(e.storedPath, &e.isFolder);
    return e;
}

// A name for files/ whose info file name still fits: n > 1 adds a counter before the extension.
QString storedCandidate(const QString &name, int n)
{
    // ".trashinfo" takes 10 of the 255 bytes, which leaves 245 for the stored name.
    const qsizetype limit = kNameMax - kInfoSuffix.size();
    const QString counter = n > 1 ? QLatin1Char('.') + QString::number(n) : QString();
    // For "a.txt" and n = 2 the result is "a.2.txt". A dot at position 0 starts no extension, so
    // ".bashrc" becomes ".bashrc.2".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString base = dot > 0 ? name.left(dot) : name;
    QString extension = dot > 0 ? name.mid(dot) : QString();
    // An ending of more than 61 bytes (245 / 4) is treated as part of the name; otherwise it could
    // leave no room for the base.
    if (FileName::encode(extension).size() > limit / 4) {
        base = name;
        extension.clear();
    }
    const qsizetype room = limit - FileName::encode(QString(counter + extension)).size();
    // Room is measured in encoded bytes while the cut removes UTF-16 units, so the length is
    // encoded anew after each step.
    while (!base.isEmpty() && FileName::encode(base).size() > room) {
        base.chop(1);
        // Never split a surrogate pair.
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
    }
    return base + counter + extension;
}

// The folders of path that are missing, outermost first, and the deepest one that exists.
QStringList missingFolders(const QString &folder, QString *existing)
{
    QStringList missing;
    QString current = folder;
    struct stat st;
    // Every missing level is put in front of the deeper ones, so the caller can create them in
    // list order. The loop ends at "/" at the latest, so *existing is always set.
    while (current != QLatin1String("/") && !lstatOf(current, &st)) {
        missing.prepend(current);
        current = parentOf(current);
    }
    *existing = current;
    return missing;
}

Result resultOf(int error, const QString &why = QString())
{
    Result r;
    r.error = error;
    r.why = why;
    return r;
}

// A relative path is joined to the current folder, or to "/" if that can't be read. Links and ".."
// parts are left as they are.
QString absoluteOf(const QString &path)
{
    if (path.startsWith(QLatin1Char('/')))
        return withoutTrailingSlash(path);
    char *cwd = ::getcwd(nullptr, 0);
    const QString folder = cwd ? FileName::decode(cwd) : QStringLiteral("/");
    ::free(cwd);
    return withoutTrailingSlash(joined(folder, path));
}

// The trash folder that takes the item at the absolute path by a rename, made when missing.
std::optional<Folder> trashFolderTaking(const QString &path)
{
    struct stat st;
    if (!lstatOf(path, &st))
        return std::nullopt;
    // The home trash may not exist yet, so its deepest existing ancestor tells which device it
    // would be made on.
    const Folder home = homeFolder();
    QString homeExisting;
    missingFolders(home.path, &homeExisting);
    struct stat homeSt;
    // A rename works only within one file system, so the home trash serves only items on its own
    // device. If it can't be made there, the search ends without trying a volume trash.
    if (::stat(native(homeExisting).constData(), &homeSt) == 0 && homeSt.st_dev == st.st_dev) {
        if (ensureFolderPath(home.topdir) && ensureTrashLayout(home.path))
            return home;
        return std::nullopt;
    }
    // The top folder is the mount point that holds path: walk up the real folders while the device stays.
    const QString realParent = FileSystemOps::canonicalPath(parentOf(path));
    if (realParent.isEmpty())
        return std::nullopt;
    const std::vector<MountEntry> table = VolumeList::mountTable();
    const QStringList mounts = allMountPoints(table);
    QString topdir = realParent;
    // From /mnt/usb/docs this climbs to /mnt/usb and stops there if that is a mount point. A
    // change of device stops it too, even where the mount table names no such point.
    while (topdir != QLatin1String("/") && !mounts.contains(topdir)) {
        struct stat up;
        if (::stat(native(parentOf(topdir)).constData(), &up) != 0 || up.st_dev != st.st_dev)
            break;
        topdir = parentOf(topdir);
    }
    // Only where the listing looks: a trash on a network volume, or one the mount table does not
    // show, would hide what was thrown away. Such a volume has no trash; the caller offers a delete.
    if (!trashableMountPoints(table).contains(topdir))
        return std::nullopt;
    // The shared folder is preferred; the user's own .Trash-<uid> is the fallback. The layout is
    // checked once more below because an existing trash folder may lack files/ or info/.
    QString trash = sharedTrashOf(topdir, true);
    if (trash.isEmpty())
        trash = userTrashOf(topdir, true);
    if (trash.isEmpty() || !ensureTrashLayout(trash))
        return std::nullopt;
    // A trash folder that lies on another file system (a mount below topdir) would mean a copy.
    struct stat trashSt;
    if (::stat(native(trash).constData(), &trashSt) != 0 || trashSt.st_dev != st.st_dev)
        return std::nullopt;
    return Folder { trash, topdir, false };
}

} // namespace

QString damagedNote()
{
    return QStringLiteral("（信息已损坏）");
}

// Returns an Info without originalPath for each kind of bad content, keeping the date where it
// could be read. No disk access happens here: the path is checked only as text.
Info parseInfo(const QByteArray &content, const QString &topdir, bool homeTrash)
{
    Info damaged;
    if (content.size() > kInfoMax || content.contains('\0'))
        return damaged;
    QByteArray text = content;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    bool inSection = false;
    int pathCount = 0;
    QByteArray pathValue;
    QDateTime date;
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            // Keys count only inside this section; any other header switches them off again.
            inSection = line == "[Trash Info]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inSection || equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        if (key == "Path") {
            ++pathCount;
            pathValue = value;
        } else if (key == "DeletionDate") {
            date = parseDate(value);
        }
    }
    // From here on a damaged file still shows its date.
    Info result;
    result.deletionDate = date;
    // Two paths would let two readers restore to two places.
    if (pathCount != 1)
        return result;
    // Decoding comes before splitting, so a slash or ".." written as percent codes meets the same
    // checks below as a plain one.
    const std::optional<QByteArray> bytes = FileName::percentDecoded(pathValue);
    if (!bytes || bytes->isEmpty() || bytes->contains('\0') || bytes->size() > kPathMax)
        return result;
    QByteArrayList parts;
    for (const QByteArray &part : bytes->split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        // ".." is refused rather than resolved, because it could lead out of topdir after the
        // textual check.
        if (part == ".." || part.size() > kNameMax)
            return result;
        parts << part;
    }
    if (parts.isEmpty())
        return result;
    const QString top = withoutTrailingSlash(topdir);
    const QString rest = FileName::decode(parts.join('/'));
    // With topdir /mnt/usb, "docs/a.txt" becomes /mnt/usb/docs/a.txt. An absolute path keeps its
    // place, merely without empty and "." parts.
    const QString path = bytes->startsWith('/') ? QLatin1Char('/') + rest : joined(top, rest);
    // Only an info file of the home trash may name an arbitrary absolute place. For a volume the
    // path must lie strictly below topdir: /etc/x is refused for /mnt/usb, and so is /mnt/usb
    // itself.
    if (!homeTrash || !bytes->startsWith('/')) {
        if (top.isEmpty() || !isBelowOrAt(path, top) || path == top)
            return result;
    }
    if (native(path).size() > kPathMax)
        return result;
    result.originalPath = path;
    return result;
}

QString homeTrashFolder()
{
    // XDG_DATA_HOME counts only when it is absolute; otherwise the usual ~/.local/share is taken.
    QString data = FileName::decode(qgetenv("XDG_DATA_HOME"));
    if (data.isEmpty() || !data.startsWith(QLatin1Char('/')))
        data = homeFolderPath() + QLatin1String("/.local/share");
    return withoutTrailingSlash(data) + QLatin1String("/Trash");
}

// The mount points where a trash folder is made or looked for. moveToTrash(), the listing and
// folderAt() all depend on this one filter, so a volume dropped here loses its trash in all three.
QStringList trashableMountPoints(const std::vector<MountEntry> &table)
{
    // File systems that hold no user files, or whose folders are made up by the kernel.
    static const QSet<QString> pseudo = {
        "proc",
        "sysfs",
        "cgroup",
        "cgroup2",
        "devpts",
        "devtmpfs",
        "securityfs",
        "debugfs",
        "tracefs",
        "pstore",
        "bpf",
        "mqueue",
        "hugetlbfs",
        "configfs",
        "fusectl",
        "binfmt_misc",
        "autofs",
        "efivarfs",
        "selinuxfs",
        "nsfs",
        "rpc_pipefs",
        "squashfs",
        "fuse.lxcfs",
        "fuse.gvfsd-fuse",
        "fuse.portal",
        "fuse.snapfuse",
    };
    QStringList points;
    for (const MountEntry &m : table) {
        const QString &point = m.mountPoint;
        if (!point.startsWith(QLatin1Char('/')) || m.readOnly || pseudo.contains(m.fsType)
            || VolumeList::isNetworkFsType(m.fsType) || isBelowOrAt(point, QStringLiteral("/proc"))
            || isBelowOrAt(point, QStringLiteral("/sys")))
            continue;
        // Several mounts can sit on one point; it is reported once, at its first place in the
        // table.
        if (!points.contains(point))
            points << point;
    }
    return points;
}

std::vector<Folder> foldersOn(const QStringList &mountPoints)
{
    std::vector<Folder> found;
    std::vector<std::pair<dev_t, ino_t>> seen;
    // Device and inode identify a folder, so one reached through two mount points is listed once.
    // Paths left empty by the lookup functions are dropped here as well.
    auto add = [&](const Folder &f) {
        struct stat st;
        if (f.path.isEmpty() || ::stat(native(f.path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return;
        const std::pair<dev_t, ino_t> id { st.st_dev, st.st_ino };
        if (std::find(seen.begin(), seen.end(), id) != seen.end())
            return;
        seen.push_back(id);
        found.push_back(f);
    };
    // The home trash goes first: should a volume lead to the same folder, the entry kept is the
    // one with the home flag set.
    add(homeFolder());
    for (const QString &point : mountPoints) {
        const QString top = withoutTrailingSlash(point);
        // create is false because listing must not leave new trash folders on the volumes.
        add(Folder { sharedTrashOf(top, false), top, false });
        add(Folder { userTrashOf(top, false), top, false });
    }
    return found;
}

std::vector<Folder> folders()
{
    return foldersOn(trashableMountPoints(VolumeList::mountTable()));
}

QString trashFolderFor(const QString &path)
{
    const std::optional<Folder> folder = trashFolderTaking(absoluteOf(path));
    return folder ? folder->path : QString();
}

// Reserves a name through the info file, then renames the item into files/. storedPath is set only
// on success and may be null. ENOTSUP means that no trash folder can take the item, EINVAL that it
// already lies in one.
FileSystemOps::Result moveToTrash(const QString &path, QString *storedPath)
{
    const QString absolute = absoluteOf(path);
    if (isInsideTrash(absolute))
        return FileSystemOps::Result { EINVAL };
    const std::optional<Folder> trash = trashFolderTaking(absolute);
    if (!trash)
        return FileSystemOps::Result { ENOTSUP };
    const QString name = fileNameOf(absolute);
    // Only the parent is resolved, not the last part, so a link is itself thrown away and not its
    // target.
    const QString realParent = FileSystemOps::canonicalPath(parentOf(absolute));
    if (realParent.isEmpty() || name.isEmpty())
        return FileSystemOps::Result { ENOENT };
    const QString original = joined(realParent, name);
    QString recorded = original;
    // On a volume the path is kept relative to it, so it survives another mount point.
    if (!trash->home)
        recorded = trash->topdir == QLatin1String("/") ? original.mid(1) : original.mid(trash->topdir.size() + 1);
    const QString info = trash->path + QLatin1String("/info/");
    const QString files = trash->path + QLatin1String("/files/");
    const QByteArray content = "[Trash Info]\nPath=" + native(recorded).toPercentEncoding("/") + "\nDeletionDate="
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + "\n";
    // The info file is made first and exclusively: it reserves the name in files/ as well.
    for (int n = 1; n < 100000; ++n) {
        const QString stored = storedCandidate(name, n);
        const QString infoPath = info + stored + kInfoSuffix;
        int fd = ::open(native(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return FileSystemOps::Result { errno };
        }
        const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
        const bool closed = ::close(fd) == 0;
        if (!written || !closed) {
            const int error = errno ? errno : EIO;
            ::unlink(native(infoPath).constData());
            return FileSystemOps::Result { error };
        }
        FileSystemOps::Result r = FileSystemOps::renameNoReplace(absolute, files + stored);
        // An item without an info file can already occupy the name in files/. The reservation is
        // then given up and the next counter tried.
        if (r.error == EEXIST) {
            ::unlink(native(infoPath).constData());
            continue;
        }
        // Without its item the info file would only block the name, so it goes on any other
        // failure too.
        if (!r)
            ::unlink(native(infoPath).constData());
        else if (storedPath)
            *storedPath = files + stored;
        return r;
    }
    return FileSystemOps::Result { EEXIST };
}

std::vector<Entry> entriesOf(const Folder &folder)
{
    std::vector<Entry> list;
    QStringList names;
    // Listing starts from info/, so items without an info file don't appear; entryOf() drops info
    // files whose item is gone.
    FileSystemOps::listFolder(folder.path + QLatin1String("/info"), &names);
    for (const QString &infoName : names) {
        if (!infoName.endsWith(kInfoSuffix))
            continue;
        if (std::optional<Entry> e = entryOf(folder, infoName.chopped(kInfoSuffix.size())))
            list.push_back(std::move(*e));
    }
    return list;
}

std::vector<Entry> entries()
{
    std::vector<Entry> all;
    for (const Folder &folder : folders()) {
        std::vector<Entry> more = entriesOf(folder);
        all.insert(all.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    // Newest first; entries with equal dates keep the order of their folders, home trash first.
    std::stable_sort(
        all.begin(), all.end(), [](const Entry &a, const Entry &b) { return a.deletionDate > b.deletionDate; });
    return all;
}

// Accepts only a direct child of files/ in one of the user's trash folders. Something deeper
// inside a trashed folder gives no entry.
std::optional<Entry> entryForStoredPath(const QString &path)
{
    const QString stored = withoutTrailingSlash(path);
    const QString filesFolder = parentOf(stored);
    if (fileNameOf(filesFolder) != QLatin1String("files"))
        return std::nullopt;
    const std::optional<Folder> folder = folderAt(parentOf(filesFolder));
    if (!folder)
        return std::nullopt;
    return entryOf(*folder, fileNameOf(stored));
}

// A test on the name alone, without touching the disk. A match means only that the folder is worth
// a closer look, such as isInsideTrash() gives.
bool mayNameATrashFolder(const QString &name)
{
    static const QString uid = uidText();
    static const QString userTrashName = QLatin1String(".Trash-") + uid;
    return name == QLatin1String("Trash") || name == userTrashName || name == uid;
}

bool isInsideTrash(const QString &path)
{
    const QString home = homeTrashFolder();
    const QString uid = uidText();
    const QString userTrashName = QLatin1String(".Trash-") + uid;
    // Climbs from path to the root, so the trash folder itself counts as inside, as does anything
    // at any depth below it.
    for (QString current = withoutTrailingSlash(path); current != QLatin1String("/"); current = parentOf(current)) {
        const QString name = fileNameOf(current);
        // Only names a trash folder can have are worth a look at the disk.
        const bool candidate = current == home || name == fileNameOf(home) || name == userTrashName
            || (name == uid && fileNameOf(parentOf(current)) == QLatin1String(".Trash"));
        if (candidate && folderAt(current))
            return true;
    }
    return false;
}

Result restore(const Entry &given)
{
    // Only storedPath is taken from the given entry; the rest is read again, since the trash may
    // have changed after the caller listed it.
    const std::optional<Entry> found = entryForStoredPath(given.storedPath);
    if (!found)
        return resultOf(ENOENT, QStringLiteral("回收站中已没有此项。"));
    const Entry &entry = *found;
    if (entry.damaged)
        return resultOf(EINVAL, QStringLiteral("此项的回收站信息已损坏，不知道它原来的位置，无法还原，只能彻底删除。"));
    const QString target = entry.originalPath;
    struct stat st;
    // A dangling link at the target counts as occupied too.
    if (lstatOf(target, &st))
        return resultOf(EEXIST, QStringLiteral("原位置已有同名的文件或文件夹：%1").arg(NameDisplay::shown(target)));

    const std::optional<Folder> folder = folderAt(parentOf(parentOf(entry.storedPath)));
    struct stat trashSt;
    if (!folder || ::stat(native(folder->path + QLatin1String("/files")).constData(), &trashSt) != 0)
        return resultOf(ENOENT, QStringLiteral("回收站中已没有此项。"));
    QString existing;
    const QStringList missing = missingFolders(parentOf(target), &existing);
    // The folder that exists decides where the new ones go: through links too, so resolve it.
    const QString realExisting = FileSystemOps::canonicalPath(existing);
    struct stat existingSt;
    // Compares devices with files/, because the final rename can't cross file systems.
    const bool onVolume = !realExisting.isEmpty() && ::stat(native(realExisting).constData(), &existingSt) == 0
        && existingSt.st_dev == trashSt.st_dev;
    const QString realTop = folder->home ? QString() : FileSystemOps::canonicalPath(folder->topdir);
    // A volume trash restores only below its own top folder. Both sides are resolved first, so a
    // link inside the original path can't pass the textual comparison while leading elsewhere.
    if (!folder->home && (realTop.isEmpty() || !isBelowOrAt(realExisting, realTop) || !onVolume))
        return resultOf(
            EXDEV, QStringLiteral("原位置“%1”不在此回收站所在的卷上，无法还原。").arg(NameDisplay::shown(target)));
    // Checked before any folder is made. When nothing is missing, the rename itself reports a
    // different volume.
    if (!missing.isEmpty() && !onVolume)
        return resultOf(EXDEV, QStringLiteral("原位置“%1”位于另一个卷上，无法还原。").arg(NameDisplay::shown(target)));

    QStringList made;
    auto undoFolders = [&] {
        // Innermost first, since rmdir() removes only empty folders. A folder that something else
        // has filled in the meantime therefore stays.
        for (auto it = made.crbegin(); it != made.crend(); ++it)
            ::rmdir(native(*it).constData());
    };
    for (const QString &f : missing) {
        // With existing /home/u, the missing folder /home/u/a/b is cut to "a/b" and placed below
        // the resolved folder. For "/" there is no extra slash to skip.
        const QString real = joined(realExisting, f.mid(existing == QLatin1String("/") ? 1 : existing.size() + 1));
        if (::mkdir(native(real).constData(), 0777) != 0) {
            const int error = errno;
            undoFolders();
            return resultOf(error);
        }
        made << real;
    }
    // Resolved again now that all folders exist, so the check applies to the parent that the
    // rename will use.
    const QString realParent = FileSystemOps::canonicalPath(parentOf(target));
    if (realParent.isEmpty() || (!folder->home && !isBelowOrAt(realParent, realTop))) {
        undoFolders();
        return resultOf(
            EXDEV, QStringLiteral("原位置“%1”不在此回收站所在的卷上，无法还原。").arg(NameDisplay::shown(target)));
    }
    // The rename refuses an existing target, which covers a file that appeared after the first
    // check. The info file goes only after it succeeds; removed earlier, a failed restore would
    // leave an item that is no longer listed.
    const FileSystemOps::Result moved
        = FileSystemOps::renameNoReplace(entry.storedPath, joined(realParent, fileNameOf(target)));
    if (!moved) {
        undoFolders();
        if (moved.error == EEXIST)
            return resultOf(EEXIST, QStringLiteral("原位置已有同名的文件或文件夹：%1").arg(NameDisplay::shown(target)));
        if (moved.error == EXDEV)
            return resultOf(
                EXDEV, QStringLiteral("原位置“%1”位于另一个卷上，无法还原。").arg(NameDisplay::shown(target)));
        return resultOf(moved.error);
    }
    ::unlink(native(entry.infoPath).constData());
    return resultOf(0);
}

namespace {

// The info file of what is (or was) stored at path, directly inside a trash folder's files/; empty when path is no such
// place.
QString infoPathOf(const QString &storedPath)
{
    const QString stored = withoutTrailingSlash(storedPath);
    const QString filesFolder = parentOf(stored);
    const QString name = fileNameOf(stored);
    if (fileNameOf(filesFolder) != QLatin1String("files") || name.isEmpty() || name == QLatin1String(".")
        || name == QLatin1String("..") || !folderAt(parentOf(filesFolder)))
        return QString();
    return parentOf(filesFolder) + QLatin1String("/info/") + name + kInfoSuffix;
}

} // namespace

// Removes the info file of an item that has already left files/, and hands its content back for a
// later remember(). While the item is still there the call refuses, as the item would drop out of
// the listing.
Result forget(const QString &storedPath, QByteArray *info)
{
    const QString infoPath = infoPathOf(storedPath);
    if (infoPath.isEmpty())
        return resultOf(EINVAL, QStringLiteral("这不是回收站中的项目。"));
    struct stat st;
    if (lstatOf(withoutTrailingSlash(storedPath), &st))
        return resultOf(EEXIST, QStringLiteral("此项仍在回收站中。"));
    QByteArray content;
    // Read before the unlink, so a file that can't be read stays in place.
    if (readSmallFile(infoPath, kInfoMax, &content) != ReadResult::Read)
        return resultOf(ENOENT);
    if (::unlink(native(infoPath).constData()) != 0)
        return resultOf(errno);
    if (info)
        *info = content;
    return resultOf(0);
}

// The counterpart of forget(): writes the given content back for an item that is in files/ again.
// O_EXCL makes it fail rather than replace an existing info file.
Result remember(const QString &storedPath, const QByteArray &info)
{
    const QString infoPath = infoPathOf(storedPath);
    if (infoPath.isEmpty())
        return resultOf(EINVAL, QStringLiteral("这不是回收站中的项目。"));
    struct stat st;
    if (!lstatOf(withoutTrailingSlash(storedPath), &st))
        return resultOf(ENOENT);
    const int fd = ::open(native(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return resultOf(errno);
    const bool written = ::write(fd, info.constData(), size_t(info.size())) == info.size();
    // A partly written info file is removed, since it would show the item as damaged and block
    // another attempt.
    if (::close(fd) != 0 || !written) {
        const int error = errno ? errno : EIO;
        ::unlink(native(infoPath).constData());
        return resultOf(error);
    }
    return resultOf(0);
}

// Also works when the item or its info file is already gone, so an erase that stopped halfway can
// be repeated.
Result erase(const Entry &entry)
{
    const QString stored = withoutTrailingSlash(entry.storedPath);
    const QString infoPath = infoPathOf(stored);
    if (infoPath.isEmpty())
        return resultOf(EINVAL, QStringLiteral("这不是回收站中的项目。"));
    struct stat st;
    if (lstatOf(stored, &st)) {
        // The item goes before its info file. If removal fails partway, the info file is still
        // there and what remains stays listed.
        const FileSystemOps::Result removed = FileSystemOps::removeTree(stored);
        if (!removed)
            return resultOf(removed.error);
    }
    if (::unlink(native(infoPath).constData()) != 0 && errno != ENOENT)
        return resultOf(errno);
    return resultOf(0);
}

} // namespace Trash
