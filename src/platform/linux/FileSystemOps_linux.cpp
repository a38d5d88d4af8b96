#include "core/fileops/FileSystemOps.h"
#include "core/namespace/FileName.h"
#include "core/namespace/PathParts.h"
#include "core/system/DirectoryReader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <mutex>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace FileSystemOps {

namespace {

QByteArray native(const QString &path)
{
    return FileName::encode(path);
}

// No name holds a NUL: the system would read such a path cut short there, as another item's.
// Every call below that takes a path refuses one, so a text from outside can never act on
// the folder its first part names.
bool cutShort(const QString &path)
{
    return path.contains(QChar(0));
}

Result cutShortRefused()
{
    return Result { EINVAL, QStringLiteral("路径中含有空字符，没有项目叫这个名字。") };
}

// Call it directly after the failing system call, before anything else can touch errno. EIO stands
// in when errno is 0, because a Result with error 0 means success.
Result fail()
{
    return Result { errno ? errno : EIO };
}

Result ok()
{
    return Result {};
}

// Keeps errno of the first failure across the cleanup calls that follow it.
struct ErrnoKeeper
{
    int saved = errno;
    ~ErrnoKeeper() { errno = saved; }
};

Entry fromStat(const struct stat &st)
{
    Entry e;
    if (S_ISREG(st.st_mode))
        e.type = EntryType::File;
    else if (S_ISDIR(st.st_mode))
        e.type = EntryType::Folder;
    else if (S_ISLNK(st.st_mode))
        e.type = EntryType::Link;
    else
        e.type = EntryType::Special;
    e.size = st.st_size;
    // Keeps the set-ID and sticky bits with the nine permission bits; the file type bits are
    // already turned into e.type.
    e.mode = st.st_mode & 07777;
    e.mtimeSeconds = st.st_mtim.tv_sec;
    e.mtimeNanoseconds = st.st_mtim.tv_nsec;
    e.atimeSeconds = st.st_atim.tv_sec;
    e.atimeNanoseconds = st.st_atim.tv_nsec;
    e.ctimeSeconds = st.st_ctim.tv_sec;
    e.ctimeNanoseconds = st.st_ctim.tv_nsec;
    e.device = st.st_dev;
    e.inode = st.st_ino;
    e.links = st.st_nlink;
    e.owner = st.st_uid;
    e.group = st.st_gid;
    return e;
}

// The order is fixed by futimens and utimensat: access time first, modification time second.
void timesOf(const Entry &e, struct timespec times[2])
{
    times[0].tv_sec = e.atimeSeconds;
    times[0].tv_nsec = e.atimeNanoseconds;
    times[1].tv_sec = e.mtimeSeconds;
    times[1].tv_nsec = e.mtimeNanoseconds;
}

// The permission bits a copy may keep: set-user-ID and set-group-ID only with their owner and group.
quint32 keptMode(const Entry &source, bool ownerKept, bool groupKept)
{
    // A set-user-ID program that changed owner would run as whoever made the copy. For example,
    // mode 04755 becomes 0755 when the owner was not kept.
    quint32 mode = source.mode;
    if (!ownerKept)
        mode &= ~quint32(S_ISUID);
    if (!groupKept)
        mode &= ~quint32(S_ISGID);
    return mode;
}

// Owner and group as `cp -a` keeps them: both when allowed (root), else the group when the
// user belongs to it. Returns whether each ended up as the source's.
template <typename Chown> void keepOwnership(const Entry &source, Chown chown, bool *ownerKept, bool *groupKept)
{
    // When setting both is refused, the owner stays as it is and counts as kept only if the source
    // already belongs to the effective user. The second call passes -1 as the user, which leaves
    // the owner alone.
    if (chown(source.owner, source.group) == 0) {
        *ownerKept = *groupKept = true;
        return;
    }
    *ownerKept = source.owner == ::geteuid();
    *groupKept = chown(uid_t(-1), source.group) == 0;
}

// Extended attributes the destination takes; one it refuses (another file system, a
// namespace the user may not write) is left out, as `cp -a` leaves it out.
template <typename List, typename Get, typename Set> void copyAttributes(List list, Get get, Set set)
{
    // A call with size 0 only returns the room needed; the second call fills the list. The names
    // lie one after another, each ended by a NUL, which is why the loop steps by the length plus
    // one.
    ssize_t size = list(nullptr, 0);
    if (size <= 0)
        return;
    QByteArray names(size, Qt::Uninitialized);
    size = list(names.data(), size_t(names.size()));
    if (size <= 0)
        return;
    QByteArray value;
    for (const char *name = names.constData(); name < names.constData() + size; name += std::strlen(name) + 1) {
        ssize_t n = get(name, nullptr, 0);
        if (n < 0)
            continue;
        // At least one byte, because a size of 0 would ask for the length again instead of reading
        // the value. An empty attribute then gives n = 0 and is still set.
        value.resize(qMax<ssize_t>(n, 1));
        n = get(name, value.data(), size_t(value.size()));
        // An attribute that vanished or outgrew the buffer since it was measured fails here and is
        // left out.
        if (n >= 0)
            set(name, value.constData(), size_t(n));
    }
}

// Writes at the given offset without using the descriptor's own position. On false, errno is still
// that of the failed write, so the caller can use fail() at once.
bool writeAll(int fd, const char *data, size_t size, off_t offset)
{
    while (size > 0) {
        ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
        offset += n;
    }
    return true;
}

// Steps small enough for a prompt cancel and progress on slow media, large enough to keep
// the kernel busy on fast ones: they grow while a step takes under 20 ms and shrink above 100 ms.
constexpr qint64 kMinStep = 256 * 1024;
constexpr qint64 kMaxStep = 8 * 1024 * 1024;
// Where the kernel cannot copy (across file systems), bytes pass through a buffer of this
// size: one that stays in the processor's cache, as cp's does; one of a whole step (8 MB) made
// a move to another volume half as slow again as mv.
constexpr qint64 kBufferBytes = 256 * 1024;

class RangeCopier
{
public:
    RangeCopier(int in, int out, const ByteProgress &progress)
        : m_in(in)
        , m_out(out)
        , m_progress(progress)
    {
    }

    // Copies [begin, end) of the source to the same place in the target.
    Result copy(off_t begin, off_t end)
    {
        off_t inOffset = begin;
        off_t outOffset = begin;
        while (inOffset < end) {
            QElapsedTimer clock;
            clock.start();
            const size_t want = size_t(std::min<qint64>(m_step, end - inOffset));
            ssize_t n;
            if (m_kernelCopy) {
                n = ::copy_file_range(m_in, &inOffset, m_out, &outOffset, want, 0);
                if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                    m_kernelCopy = false;
                    continue;
                }
            } else {
                if (m_buffer.isEmpty())
                    m_buffer.resize(kBufferBytes);
                n = ::pread(m_in, m_buffer.data(), std::min<size_t>(want, size_t(kBufferBytes)), inOffset);
                if (n > 0) {
                    if (!writeAll(m_out, m_buffer.constData(), size_t(n), outOffset))
                        return fail();
                    inOffset += n;
                    outOffset += n;
                }
            }
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return fail();
            }
            if (n == 0)
                break; // shorter than it was: the caller sees the change
            const qint64 took = clock.elapsed();
            if (took < 20 && m_step < kMaxStep)
                m_step *= 2;
            else if (took > 100 && m_step > kMinStep)
                m_step /= 2;
            if (m_progress && !m_progress(n))
                return Result { ECANCELED };
        }
        return ok();
    }

private:
    int m_in;
    int m_out;
    const ByteProgress &m_progress;
    qint64 m_step = 1024 * 1024;
    bool m_kernelCopy = true;
    QByteArray m_buffer;
};

// The data of the file, holes left as holes: only the ranges that hold data are copied, and
// the size is set at the end so a hole at the end stays one too.
Result copyContents(int in, int out, const struct stat &st, const ByteProgress &progress)
{
    RangeCopier copier(in, out, progress);
    const off_t size = st.st_size;
    const bool sparse = qint64(st.st_blocks) * 512 < qint64(size);
    if (!sparse)
        return copier.copy(0, size);
    off_t offset = 0;
    while (offset < size) {
        const off_t data = ::lseek(in, offset, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO)
                break; // only a hole is left
            // No hole search on this file system: copy the rest as it is.
            if (Result r = copier.copy(offset, size); !r)
                return r;
            break;
        }
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0)
            hole = size;
        if (Result r = copier.copy(data, std::min<off_t>(hole, size)); !r)
            return r;
        offset = hole;
    }
    // The size is set only when a hole is left at the end: some drivers (a FUSE FAT one)
    // refuse every truncate, and one that grows the file is written out as zeros instead.
    struct stat written;
    if (::fstat(out, &written) != 0)
        return fail();
    if (written.st_size == size || ::ftruncate(out, size) == 0)
        return ok();
    const int refused = errno;
    if (written.st_size > size)
        return Result { refused };
    const QByteArray zeros(int(std::min<qint64>(kBufferBytes, size - written.st_size)), '\0');
    for (off_t at = written.st_size; at < size;) {
        const size_t n = size_t(std::min<qint64>(zeros.size(), size - at));
        if (!writeAll(out, zeros.constData(), n, at))
            return fail();
        at += off_t(n);
    }
    return ok();
}

// Compares two looks at the same file. The access time is left out because reading the file may
// move it; the change time catches a write whose modification time was set back.
bool sameContent(const struct stat &a, const struct stat &b)
{
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
        && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// --- work-in-progress names ---

QByteArray shortDigest(const QByteArray &text)
{
    // Eight hex digits, the exact length parseTemporary demands of the machine and boot fields.
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().left(8);
}

QByteArray firstLine(const char *path)
{
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readLine().trimmed();
}

QByteArray machineTag()
{
    static const QByteArray tag = [] {
        QByteArray id = firstLine("/etc/machine-id");
        // Without a machine ID the host name tells machines apart. The array starts zeroed and its
        // last byte is held back, so the text is ended even if the name is cut.
        if (id.isEmpty()) {
            char host[256] = {};
            ::gethostname(host, sizeof host - 1);
            id = host;
        }
        return shortDigest(id);
    }();
    return tag;
}

QByteArray bootTag()
{
    // The kernel makes a new boot ID at each start, so names from before a restart carry another
    // tag. One reading is enough for the life of the process.
    static const QByteArray tag = shortDigest(firstLine("/proc/sys/kernel/random/boot_id"));
    return tag;
}

// The start time of a process in clock ticks since boot (field 22 of its stat), 0 when it is gone.
quint64 processStart(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // The command name in parentheses may hold spaces; the fields follow its last ")".
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // A process killed but not yet reaped by its parent has ended all the same.
    if (fields.isEmpty() || fields[0] == "Z" || fields[0] == "X")
        return 0;
    return fields.size() > 19 ? fields[19].toULongLong() : 0;
}

QByteArray writerTag()
{
    // A process number is given out again after its process ends; together with the start time it
    // names one process within a boot.
    static const QByteArray tag = "tw-" + machineTag() + '-' + bootTag() + '-' + QByteArray::number(::getpid()) + '-'
        + QByteArray::number(processStart(::getpid()));
    return tag;
}

// The front of a name in at most limit bytes, not cut inside a UTF-8 character.
QByteArray headOf(const QByteArray &name, int limit)
{
    if (name.size() <= limit)
        return name;
    int end = limit;
    // Bytes of the form 10xxxxxx continue a character. Cutting "aé" (61 C3 A9) to 2 bytes would
    // split the é, so the end moves back to 1 and "a" is left.
    while (end > 0 && (uchar(name[end]) & 0xC0) == 0x80)
        --end;
    return name.left(end);
}

struct ParsedTemporary
{
    QByteArray machine, boot;
    qint64 pid = 0;
    quint64 start = 0;
    TemporaryKind kind = TemporaryKind::Part;
};

bool parseTemporary(const QByteArray &name, ParsedTemporary *out)
{
    if (!name.startsWith('.'))
        return false;
    QByteArray rest;
    if (name.endsWith(".part")) {
        out->kind = TemporaryKind::Part;
        rest = name.chopped(5);
    } else if (name.endsWith(".aside")) {
        out->kind = TemporaryKind::Aside;
        rest = name.chopped(6);
    } else if (name.endsWith(".unfinished")) {
        out->kind = TemporaryKind::Unfinished;
        rest = name.chopped(11);
    } else {
        return false;
    }
    const qsizetype at = rest.lastIndexOf(".tw-");
    if (at < 0)
        return false;
    // tw-MACHINE-BOOT-PID-START-RANDOM
    const QList<QByteArray> fields = rest.mid(at + 4).split('-');
    if (fields.size() != 5 || fields[0].size() != 8 || fields[1].size() != 8)
        return false;
    bool pidOk = false, startOk = false;
    out->machine = fields[0];
    out->boot = fields[1];
    out->pid = fields[2].toLongLong(&pidOk);
    out->start = fields[3].toULongLong(&startOk);
    return pidOk && startOk && out->pid > 0;
}

} // namespace

bool Entry::unchangedSince(const Entry &earlier) const
{
    if (type != earlier.type || device != earlier.device || inode != earlier.inode || size != earlier.size
        || mtimeSeconds != earlier.mtimeSeconds || mtimeNanoseconds != earlier.mtimeNanoseconds)
        return false;
    // Adding or removing another name of the same file moves its change time without touching the
    // data. A file that had several links is therefore judged without it.
    if (earlier.links > 1 && type == EntryType::File)
        return true;
    return ctimeSeconds == earlier.ctimeSeconds && ctimeNanoseconds == earlier.ctimeNanoseconds;
}

QString Result::reason() const
{
    if (!why.isEmpty())
        return why;
    switch (error) {
    case 0:
        return QStringLiteral("操作成功完成。");
    case ChangedWhileCopied:
        return QStringLiteral("文件在复制过程中被其他程序修改了。");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘空间不足。");
    case EACCES:
        return QStringLiteral("拒绝访问。");
    case EPERM:
        return QStringLiteral("不允许执行此操作（该卷可能不支持它）。");
    case EROFS:
        return QStringLiteral("目标位于只读文件系统上。");
    case ENOENT:
        return QStringLiteral("找不到该文件或文件夹。");
    case EEXIST:
        return QStringLiteral("已存在同名的文件或文件夹。");
    case ENOTEMPTY:
        return QStringLiteral("文件夹不是空的。");
    case EIO:
        return QStringLiteral("读写设备时出错。");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长。");
    case ENOTDIR:
        return QStringLiteral("路径中的某一部分不是文件夹。");
    case EISDIR:
        return QStringLiteral("目标是一个文件夹。");
    case EBUSY:
        return QStringLiteral("文件正在使用中。");
    case EXDEV:
        return QStringLiteral("不能跨文件系统执行此操作。");
    case ECANCELED:
        return QStringLiteral("操作已取消。");
    case ELOOP:
        return QStringLiteral("符号链接层次太多。");
    case EINVAL:
        return QStringLiteral("参数无效。");
    case EFBIG:
        return QStringLiteral("文件太大，目标文件系统无法存放。");
    case EMLINK:
        return QStringLiteral("链接数目太多。");
    case EMFILE:
        return QStringLiteral("同时打开的文件太多。");
    case EOPNOTSUPP:
        return QStringLiteral("不支持对这种项目（设备、管道或套接字）执行此操作。");
    case ENOSYS:
        return QStringLiteral("该卷不支持这种操作。");
    case ENOTCONN:
    case ESTALE:
        return QStringLiteral("与该卷的连接已断开。");
    case ENODEV:
    case ENXIO:
        return QStringLiteral("设备不存在，可能已被拔出。");
    case ETIMEDOUT:
        return QStringLiteral("操作超时。");
    case ENOMEM:
        return QStringLiteral("内存不足。");
    case ETXTBSY:
        return QStringLiteral("文件正在运行，无法写入。");
    case EAGAIN:
        return QStringLiteral("资源暂时不可用，请稍后重试。");
    default:
        // The system's own text is English: the number is for whoever looks it up.
        return QStringLiteral("发生了系统错误（错误代码 %1）。").arg(error);
    }
}

Entry entryOf(const QString &path)
{
    if (cutShort(path)) {
        Entry e;
        e.error = EINVAL;
        return e;
    }
    struct stat st;
    if (::lstat(native(path).constData(), &st) != 0) {
        Entry e;
        e.error = errno;
        return e;
    }
    return fromStat(st);
}

// Since Linux 6.8; older kernels leave it out of the answer's mask.
#ifndef STATX_MNT_ID_UNIQUE
#define STATX_MNT_ID_UNIQUE 0x4000U
#endif

Identity identityOf(const QString &path)
{
    Identity id;
    if (cutShort(path))
        return id;
    const QByteArray name = native(path);
    struct statx sx;
    if (::statx(
            AT_FDCWD, name.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME | STATX_MNT_ID_UNIQUE, &sx)
        != 0)
        return id;
    id.exists = true;
    id.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    id.inode = sx.stx_ino;
    id.ctimeSeconds = sx.stx_ctime.tv_sec;
    id.ctimeNanoseconds = sx.stx_ctime.tv_nsec;
    if (sx.stx_mask & STATX_BTIME) {
        id.hasBirth = true;
        id.birthSeconds = sx.stx_btime.tv_sec;
        id.birthNanoseconds = sx.stx_btime.tv_nsec;
    }
    if (sx.stx_mask & STATX_MNT_ID_UNIQUE) {
        id.hasMount = true;
        id.mount = sx.stx_mnt_id;
    }
    // The generation is asked of an open file; only files and folders are opened, since
    // opening a device can act on it.
    const bool openable = S_ISREG(sx.stx_mode) || S_ISDIR(sx.stx_mode);
    const int fd = openable ? ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC) : -1;
    if (fd >= 0) {
        struct stat st;
        long generation = 0; // the call's argument is a long, whatever a volume writes into it
        if (::fstat(fd, &st) == 0 && st.st_ino == id.inode && st.st_dev == id.device
            && ::ioctl(fd, FS_IOC_GETVERSION, &generation) == 0) {
            id.hasGeneration = true;
            id.generation = quint32(generation);
        }
        ::close(fd);
    }
    return id;
}

Sameness sameFile(const Identity &now, const Identity &then)
{
    if (!now.exists || !then.exists || now.device != then.device || now.inode != then.inode)
        return Sameness::Other;
    bool told = false;
    if (now.hasBirth && then.hasBirth) {
        if (now.birthSeconds != then.birthSeconds || now.birthNanoseconds != then.birthNanoseconds)
            return Sameness::Other;
        told = true;
    }
    if (now.hasGeneration && then.hasGeneration) {
        if (now.generation != then.generation)
            return Sameness::Other;
        told = true;
    }
    if (told)
        return Sameness::Same;
    // Nothing of its own tells: within one mount, a file whose change time is still the one
    // recorded is the one recorded (a new file under a reused number has a new change time).
    // Another mount may hold another volume whose numbers and times look alike.
    if (now.hasMount && then.hasMount && now.mount == then.mount && now.ctimeSeconds == then.ctimeSeconds
        && now.ctimeNanoseconds == then.ctimeNanoseconds)
        return Sameness::Same;
    return Sameness::Unknown;
}

QString canonicalPath(const QString &path)
{
    if (cutShort(path))
        return QString();
    // With no buffer given, realpath allocates one, which is freed below. All parts of the path
    // must exist; otherwise the result is an empty string.
    char *resolved = ::realpath(native(path).constData(), nullptr);
    if (!resolved)
        return QString();
    const QString result = FileName::decode(resolved);
    ::free(resolved);
    return result;
}

// Follows links, unlike entryOf, so a link to a folder gives the device that folder is on. The
// error, when asked for, tells a failure apart from the returned 0.
quint64 deviceOf(const QString &path, int *error)
{
    if (cutShort(path)) {
        if (error)
            *error = EINVAL;
        return 0;
    }
    struct stat st;
    if (::stat(native(path).constData(), &st) != 0) {
        if (error)
            *error = errno;
        return 0;
    }
    if (error)
        *error = 0;
    return st.st_dev;
}

// Adds to the list without clearing it. If reading fails partway, the names found up to then stay
// in it beside the error.
Result listFolder(const QString &path, QStringList *names)
{
    if (cutShort(path))
        return cutShortRefused();
    const int fd = DirectoryReader::openFolderAt(DirectoryReader::kWorkingFolder, native(path).constData(), true);
    if (fd < 0)
        return fail();
    int error = 0;
    DirectoryReader::readAt(
        fd, 0,
        [&](const DirectoryReader::Entry &entry) {
            names->append(FileName::decode(QByteArray::fromRawData(entry.name, qsizetype(entry.size))));
        },
        &error);
    ::close(fd);
    return Result { error };
}

Result copyFile(const QString &source, const QString &target, Entry *copied, const ByteProgress &progress)
{
    if (cutShort(source) || cutShort(target))
        return cutShortRefused();
    int in = ::open(native(source).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return fail();
    struct stat before;
    if (::fstat(in, &before) != 0 || !S_ISREG(before.st_mode)) {
        const int error = S_ISREG(before.st_mode) ? errno : EOPNOTSUPP;
        ::close(in);
        return Result { error };
    }
    if (copied)
        *copied = fromStat(before);
    const Entry sourceEntry = fromStat(before);
    const QByteArray targetName = native(target);
    // Made and, on failure, removed through its folder, not by its name: a volume detached
    // meanwhile (a stick pulled out) still gets its half file taken away.
    const qsizetype slash = targetName.lastIndexOf('/');
    const QByteArray folderName = slash > 0 ? targetName.left(slash) : QByteArray(slash == 0 ? "/" : ".");
    const QByteArray baseName = targetName.mid(slash + 1);
    const int folder = ::open(folderName.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        ErrnoKeeper keep;
        ::close(in);
        return Result { keep.saved };
    }
    // Owner-only while it is written, the real permissions once it is complete.
    int out = ::openat(folder, baseName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        ErrnoKeeper keep;
        ::close(in);
        ::close(folder);
        return Result { keep.saved };
    }
    Result r = copyContents(in, out, before, progress);
    struct stat after;
    if (r && (::fstat(in, &after) != 0 || !sameContent(before, after)))
        r = Result { ChangedWhileCopied };
    if (r) {
        copyAttributes([&](char *list, size_t size) { return ::flistxattr(in, list, size); },
            [&](const char *name, void *value, size_t size) { return ::fgetxattr(in, name, value, size); },
            [&](const char *name, const void *value, size_t size) { ::fsetxattr(out, name, value, size, 0); });
        bool ownerKept = false, groupKept = false;
        keepOwnership(
            sourceEntry, [&](uid_t uid, gid_t gid) { return ::fchown(out, uid, gid); }, &ownerKept, &groupKept);
        // What the destination cannot keep (FAT has no permission bits, some drivers no times)
        // stays as it gives it, as `cp -a` goes on with a warning: the content is what counts.
        // A refused chmod leaves the owner-only mode, never more than the source allowed.
        ::fchmod(out, keptMode(sourceEntry, ownerKept, groupKept));
        struct timespec times[2];
        timesOf(sourceEntry, times);
        ::futimens(out, times);
    }
    // Delayed write errors (a full network volume) show up only at close.
    if (::close(out) != 0 && r)
        r = fail();
    ::close(in);
    if (!r)
        ::unlinkat(folder, baseName.constData(), 0);
    ::close(folder);
    return r;
}

void keepTimes(const QString &path, const Entry &source)
{
    if (cutShort(path))
        return;
    const QByteArray name = native(path);
    struct stat st;
    if (::lstat(name.constData(), &st) != 0
        || (st.st_mtim.tv_sec == source.mtimeSeconds && st.st_mtim.tv_nsec == source.mtimeNanoseconds))
        return;
    struct timespec times[2];
    timesOf(source, times);
    ::utimensat(AT_FDCWD, name.constData(), times, AT_SYMLINK_NOFOLLOW);
}

Result copyLink(const QString &source, const QString &target, const Entry &sourceEntry)
{
    if (cutShort(source) || cutShort(target))
        return cutShortRefused();
    QByteArray buffer(qMax<qint64>(sourceEntry.size, 255) + 1, Qt::Uninitialized);
    ssize_t n = ::readlink(native(source).constData(), buffer.data(), size_t(buffer.size()));
    if (n < 0)
        return fail();
    buffer.truncate(n);
    const QByteArray targetName = native(target);
    if (::symlink(buffer.constData(), targetName.constData()) != 0) {
        if (errno == EPERM || errno == ENOSYS || errno == EOPNOTSUPP)
            return Result { errno, QStringLiteral("目标卷不能保存符号链接。") };
        return fail();
    }
    if (::geteuid() == 0)
        ::fchownat(AT_FDCWD, targetName.constData(), sourceEntry.owner, sourceEntry.group, AT_SYMLINK_NOFOLLOW);
    struct timespec times[2];
    timesOf(sourceEntry, times);
    ::utimensat(AT_FDCWD, targetName.constData(), times, AT_SYMLINK_NOFOLLOW);
    return ok();
}

Result makeLink(const QString &existing, const QString &target)
{
    if (cutShort(existing) || cutShort(target))
        return cutShortRefused();
    if (::link(native(existing).constData(), native(target).constData()) != 0)
        return fail();
    return ok();
}

// Fails with EEXIST if the name is taken, even by a link that leads nowhere, because O_EXCL does
// not follow it. If writing or closing fails, the new file is removed, so no half-written one
// stays.
Result createFile(const QString &path, const QByteArray &content)
{
    if (cutShort(path))
        return cutShortRefused();
    const QByteArray name = native(path);
    // The umask decides the permissions, as for any new file.
    int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail();
    Result r = writeAll(fd, content.constData(), size_t(content.size()), 0) ? ok() : fail();
    if (::close(fd) != 0 && r)
        r = fail();
    if (!r) {
        ErrnoKeeper keep;
        ::unlink(name.constData());
    }
    return r;
}

Result explainAtTarget(Result r, const QString &source, const QString &target)
{
    if (r || !r.why.isEmpty())
        return r;
    const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
    const QString parent = slash > 0 ? target.left(slash) : QStringLiteral("/");
    const QString name = target.mid(slash + 1);
    struct statvfs room
    {
    };
    const bool measured = ::statvfs(native(parent).constData(), &room) == 0;
    const qint64 free = measured ? qint64(room.f_bavail) * qint64(room.f_frsize) : -1;
    switch (r.error) {
    case ENOSPC:
        if (measured && room.f_files > 0 && room.f_favail == 0 && free > 0)
            r.why = QStringLiteral("目标卷上的文件数已达上限（尽管还有 %1 MB 可用空间）。").arg(free >> 20);
        break;
    case EPERM: {
        const Entry from = entryOf(source);
        if (measured && from.type == EntryType::File && free < from.size)
            r.why = QStringLiteral("磁盘空间不足。");
        break;
    }
    case EILSEQ:
        r.why = QStringLiteral("目标卷不能保存这个名字（它不是有效的 UTF-8 文字）。");
        break;
    case ENOENT:
    case EINVAL: {
        // The source is there and so is the folder: it is the name the volume refuses.
        static const QString refused = QStringLiteral("\"*:<>?\\|");
        bool odd = false;
        for (const QChar c : name)
            odd = odd || refused.contains(c) || c.unicode() < 0x20;
        if (entryOf(parent).type == EntryType::Folder && entryOf(source).type != EntryType::Missing
            && (odd || r.error == ENOENT))
            r.why = odd ? QStringLiteral("目标卷不能保存这个名字（其中有 \" * : < > ? \\ | 或换行等字符）。")
                        : QStringLiteral("目标卷不能保存这个名字。");
        break;
    }
    default:
        break;
    }
    return r;
}

// A source folder of mode 0555 is made with 0755, less the umask, so that children can be created
// in it. setFolderAttributes gives it the real mode later.
Result makeFolder(const QString &path, quint32 mode)
{
    if (cutShort(path))
        return cutShortRefused();
    // Writable for the owner until its content is in place.
    if (::mkdir(native(path).constData(), (mode | 0700) & 07777) != 0)
        return fail();
    return ok();
}

Result setFolderAttributes(const QString &source, const QString &target, const Entry &sourceEntry)
{
    if (cutShort(source) || cutShort(target))
        return cutShortRefused();
    const QByteArray from = native(source);
    const QByteArray name = native(target);
    copyAttributes([&](char *list, size_t size) { return ::llistxattr(from.constData(), list, size); },
        [&](const char *attribute, void *value, size_t size) {
            return ::lgetxattr(from.constData(), attribute, value, size);
        },
        [&](const char *attribute, const void *value, size_t size) {
            ::lsetxattr(name.constData(), attribute, value, size, 0);
        });
    bool ownerKept = false, groupKept = false;
    keepOwnership(
        sourceEntry, [&](uid_t uid, gid_t gid) { return ::chown(name.constData(), uid, gid); }, &ownerKept, &groupKept);
    // A volume that keeps no permissions (FAT) still keeps the times.
    const int modeError = ::chmod(name.constData(), keptMode(sourceEntry, ownerKept, groupKept)) != 0 ? errno : 0;
    struct timespec times[2];
    timesOf(sourceEntry, times);
    if (::utimensat(AT_FDCWD, name.constData(), times, 0) != 0)
        return fail();
    return Result { modeError };
}

namespace {

Result renameOnce(const QByteArray &source, const QByteArray &target)
{
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return ok();
    if (errno != EINVAL && errno != ENOSYS)
        return fail();
    // File systems without the flag: link and unlink keeps the no-replace promise for files.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return ok();
    }
    if (errno == EEXIST)
        return fail();
    struct stat st;
    if (::lstat(target.constData(), &st) == 0)
        return Result { EEXIST };
    if (::rename(source.constData(), target.constData()) != 0)
        return fail();
    return ok();
}

} // namespace

namespace {

std::mutex g_traceMutex;
DiskTrace g_trace;

void trace(const char *what, const QString &path, const QString &to = QString())
{
    std::lock_guard lock(g_traceMutex);
    if (g_trace)
        g_trace(what, path, to);
}

} // namespace

void setDiskTrace(DiskTrace diskTrace)
{
    std::lock_guard lock(g_traceMutex);
    g_trace = std::move(diskTrace);
}

Result renameNoReplace(const QString &from, const QString &to)
{
    trace("rename", from, to);
    if (cutShort(from) || cutShort(to))
        return cutShortRefused();
    const QByteArray source = native(from);
    const QByteArray target = native(to);
    Result r = renameOnce(source, target);
    if (r.error != EEXIST || !PathParts::differOnlyInCase(from, to))
        return r;
    // Another case of its own name, which "exists" as itself on a volume that ignores case:
    // through a name of its own. Once the item has left its name, the new one is free where
    // the volume ignores case, and still taken (by another item) where it does not, which
    // then sends it back. A name the clean-up never removes, should the program die between.
    const qsizetype slash = from.lastIndexOf(QLatin1Char('/'));
    const QByteArray aside = native(temporarySibling(from.left(slash + 1), from.mid(slash + 1), TemporaryKind::Aside));
    if (!renameOnce(source, aside))
        return r;
    if (Result placed = renameOnce(aside, target); !placed) {
        renameOnce(aside, source);
        return placed;
    }
    return ok();
}

bool folderRenamesKeepContent(const QString &folder)
{
    if (cutShort(folder))
        return true;
    const Identity volume = identityOf(folder);
    if (!volume.exists)
        return true;
    // Mount ids are unique on newer kernels; on older ones a reused one only costs a check too few,
    // which the copy's look at what it placed still makes up for.
    static std::mutex mutex;
    static QHash<QPair<quint64, quint64>, bool> triedMounts;
    const QPair<quint64, quint64> key(volume.device, volume.hasMount ? volume.mount : 0);
    {
        std::lock_guard lock(mutex);
        if (const auto it = triedMounts.constFind(key); it != triedMounts.constEnd())
            return *it;
    }
    const QString probe = temporarySibling(folder, QStringLiteral("rename-check"));
    const QByteArray top = native(probe);
    bool kept = true, tried = false;
    if (::mkdir(top.constData(), 0700) == 0) {
        const QByteArray before = top + "/a", after = top + "/b";
        const int fd = ::mkdir(before.constData(), 0700) == 0
            ? ::open((before + "/f").constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)
            : -1;
        if (fd >= 0) {
            ::close(fd);
            if (renameOnce(before, after)) {
                tried = true;
                QStringList names;
                listFolder(FileName::decode(after), &names);
                kept = names.contains(QStringLiteral("f"), Qt::CaseInsensitive);
            }
        }
        removeTree(probe);
    }
    releaseTemporary(probe);
    // A probe that could not run (a read-only or full volume) is tried again next time.
    if (tried) {
        std::lock_guard lock(mutex);
        triedMounts.insert(key, kept);
    }
    return kept;
}

Result renameReplace(const QString &from, const QString &to)
{
    if (cutShort(from) || cutShort(to))
        return cutShortRefused();
    trace("rename", from, to);
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        return fail();
    return ok();
}

// Both items must exist. They swap names in one step, and there is no fallback where the file
// system lacks the flag.
Result exchange(const QString &a, const QString &b)
{
    if (cutShort(a) || cutShort(b))
        return cutShortRefused();
    if (::renameat2(AT_FDCWD, native(a).constData(), AT_FDCWD, native(b).constData(), RENAME_EXCHANGE) != 0)
        return fail();
    return ok();
}

Result removeFile(const QString &path)
{
    if (cutShort(path))
        return cutShortRefused();
    if (::unlink(native(path).constData()) != 0)
        return fail();
    return ok();
}

Result removeEmptyFolder(const QString &path)
{
    if (cutShort(path))
        return cutShortRefused();
    if (::rmdir(native(path).constData()) != 0)
        return fail();
    return ok();
}

namespace {

// Removes name in the open folder and all below it, one name at a time relative to an open
// folder, so no path grows past the system's limit however deep the tree goes. Links are
// removed, never followed.
Result removeAt(int folder, const QByteArray &name, const RemovalStep &step)
{
    struct stat st;
    if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return fail();
    if (S_ISDIR(st.st_mode)) {
        const int fd = DirectoryReader::openFolderAt(folder, name.constData(), false);
        if (fd < 0)
            return errno == EMFILE ? Result { EMFILE, QStringLiteral("文件夹层次太深，无法一层一层删除到底。") }
                                   : fail();
        std::vector<QByteArray> names;
        int error = 0;
        DirectoryReader::readAt(
            fd, 0, [&](const DirectoryReader::Entry &e) { names.emplace_back(e.name, qsizetype(e.size)); }, &error);
        Result r = error ? Result { error } : ok();
        for (std::size_t i = 0; r && i < names.size(); ++i)
            r = removeAt(fd, names[i], step);
        ::close(fd);
        if (!r)
            return r;
    }
    if (::unlinkat(folder, name.constData(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0)
        return fail();
    return step && !step() ? Result { ECANCELED } : ok();
}

} // namespace

Result removeTree(const QString &path, const RemovalStep &step)
{
    if (cutShort(path))
        return cutShortRefused();
    QByteArray name = native(path);
    while (name.size() > 1 && name.endsWith('/'))
        name.chop(1);
    const qsizetype slash = name.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? name.left(slash) : slash == 0 ? QByteArray("/") : QByteArray(".");
    const QByteArray leaf = name.mid(slash + 1);
    if (leaf.isEmpty() || leaf == "." || leaf == "..")
        return Result { EINVAL };
    // Its folder is opened however long the path (a tree that lies too deep for a path).
    const int parent = DirectoryReader::openFolderAt(DirectoryReader::kWorkingFolder, folder.constData(), true);
    if (parent < 0)
        return fail();
    const Result r = removeAt(parent, leaf, step);
    ::close(parent);
    return r;
}

Result makeDurable(const QStringList &files, const QStringList &folders)
{
    // One at a time, each flush would wait for a commit of the volume's journal of its own (and
    // on a busy disk for everything else that commit carries); flushes asked for together are
    // served by one commit, so files and folders are flushed all at once, on many threads. The
    // promise holds once every one of them has returned, whatever their order.
    const qsizetype total = files.size() + folders.size();
    // The writing of every file's data is started first, all of it queued at once as a sync of
    // the volume would queue it, so that each flush below mostly waits for what is under way.
    for (const QString &file : files) {
        if (cutShort(file))
            continue;
        const int fd = ::open(native(file).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0) {
            ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
            ::close(fd);
        }
    }
    std::atomic<qsizetype> next { 0 };
    std::atomic<int> error { 0 };
    auto flush = [&] {
        for (qsizetype i = next++; i < total && error.load() == 0; i = next++) {
            const bool folder = i >= files.size();
            const QString &path = folder ? folders[i - files.size()] : files[i];
            if (cutShort(path)) {
                error = ENAMETOOLONG;
                break;
            }
            const int fd = ::open(
                native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (folder ? O_DIRECTORY : 0));
            // What is not there any more has nothing to lose; the caller looks for what arrived
            // before it lets a source go.
            int failed = fd < 0 && errno != ENOENT ? errno : 0;
            if (fd >= 0 && ::fsync(fd) != 0) {
                failed = errno;
                // A file system that cannot flush one file is flushed whole instead.
                if ((failed == EINVAL || failed == ENOSYS || failed == EOPNOTSUPP) && ::syncfs(fd) == 0)
                    failed = 0;
            }
            if (fd >= 0)
                ::close(fd);
            if (fd >= 0 && failed == 0)
                trace("durable", path);
            if (failed != 0) {
                int none = 0;
                error.compare_exchange_strong(none, failed);
            }
        }
    };
    const int helpers = int(std::min<qsizetype>(15, total / 16));
    std::vector<std::thread> threads;
    for (int t = 0; t < helpers; ++t)
        threads.emplace_back(flush);
    flush();
    for (std::thread &t : threads)
        t.join();
    return Result { error.load() };
}

namespace {

// This process's work in progress that an operation still uses; the rest of its own is left over.
std::mutex g_liveMutex;
QSet<QString> g_live;

bool isOwnLeftover(const QString &path, const ParsedTemporary &t)
{
    if (t.machine != machineTag() || t.boot != bootTag() || t.pid != ::getpid() || t.start != processStart(::getpid()))
        return false;
    std::lock_guard lock(g_liveMutex);
    return !g_live.contains(path);
}

// A stale mark beside a folder: the folder it names goes only when the same mark is inside it,
// so a folder someone else made under that name since stays. Then the mark goes.
bool removeUnfinished(const QString &base, const QString &markName)
{
    QFile file(base + markName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray name = file.read(kNameMax + 1);
    file.close();
    if (!name.isEmpty() && !name.contains('/') && name != "." && name != "..") {
        const QString target = base + FileName::decode(name);
        const Entry inside = entryOf(target + QLatin1Char('/') + markName);
        if (entryOf(target).type == EntryType::Folder && inside.type == EntryType::File) {
            if (!removeTree(target))
                return false;
        }
    }
    return bool(removeFile(base + markName));
}

} // namespace

void releaseTemporary(const QString &path)
{
    std::lock_guard lock(g_liveMutex);
    g_live.remove(path);
}

namespace {

std::mutex g_recordMutex;
QString g_recordFolder;
QSet<QString> g_recorded;

// Each folder once per run, appended to the run's record, names ending in NUL.
void recordWorkFolder(const QString &folder)
{
    std::lock_guard lock(g_recordMutex);
    if (g_recordFolder.isEmpty() || g_recorded.contains(folder))
        return;
    g_recorded.insert(folder);
    QDir().mkpath(g_recordFolder);
    const QByteArray file = native(g_recordFolder + QLatin1Char('/')) + writerTag() + ".folders";
    const int fd = ::open(file.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const QByteArray line = native(folder) + '\0';
    [[maybe_unused]] const ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
    ::close(fd);
}

} // namespace

void setWorkRecordFolder(const QString &folder)
{
    std::lock_guard lock(g_recordMutex);
    g_recordFolder = folder;
    g_recorded.clear();
}

int removeLeftoversOfEndedRuns()
{
    QString recordFolder;
    {
        std::lock_guard lock(g_recordMutex);
        recordFolder = g_recordFolder;
    }
    if (recordFolder.isEmpty())
        return 0;
    QStringList records;
    listFolder(recordFolder, &records);
    int removed = 0;
    for (const QString &record : records) {
        if (!record.endsWith(QLatin1String(".folders")))
            continue;
        // The record's name is its writer's tag; a work-in-progress name of that writer says
        // whether it still runs.
        const QString writer = record.chopped(8);
        if (!isStaleTemporary(QStringLiteral(".x.") + writer + QStringLiteral("-aaaaaa.part")))
            continue;
        const QString path = recordFolder + QLatin1Char('/') + record;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> folders = file.readAll().split('\0');
        file.close();
        for (const QByteArray &folder : folders) {
            if (!folder.isEmpty())
                removed += removeStaleTemporaries(FileName::decode(folder));
        }
        ::unlink(native(path).constData());
    }
    return removed;
}

QString temporarySibling(const QString &folder, const QString &name, TemporaryKind kind)
{
    if (kind != TemporaryKind::Aside)
        recordWorkFolder(folder);
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    const QByteArray suffix = kind == TemporaryKind::Part ? QByteArrayLiteral(".part")
        : kind == TemporaryKind::Aside                    ? QByteArrayLiteral(".aside")
                                                          : QByteArrayLiteral(".unfinished");
    const QByteArray writer = writerTag();
    // "." + head + "." + writer + "-" + 6 random + suffix, within the name limit in bytes.
    const int room = kNameMax - 2 - int(writer.size()) - 7 - int(suffix.size());
    const QByteArray head = headOf(native(name), std::clamp(room, 0, 120));
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    while (true) {
        QByteArray tag;
        for (int i = 0; i < 6; ++i)
            tag += digits[QRandomGenerator::global()->bounded(36)];
        const QByteArray candidate = '.' + head + '.' + writer + '-' + tag + suffix;
        const QString path = base + FileName::decode(candidate);
        if (entryOf(path).type == EntryType::Missing) {
            if (kind == TemporaryKind::Part) {
                std::lock_guard lock(g_liveMutex);
                g_live.insert(path);
            }
            return path;
        }
    }
}

bool isStaleTemporary(const QString &name)
{
    ParsedTemporary t;
    // On a shared volume the writer may be running on another machine, where its process cannot be
    // checked, so such names do not count as stale.
    if (!parseTemporary(native(name), &t) || t.machine != machineTag())
        return false;
    // No process survives a restart, so the writer is gone.
    if (t.boot != bootTag())
        return true;
    // If the name says process 42 started at 5000 and process 42 now shows 9000, the number was
    // given out again and the writer is gone. An ended process gives 0, which differs as well.
    return processStart(t.pid) != t.start;
}

int removeStaleTemporaries(const QString &folder)
{
    QStringList names;
    listFolder(folder, &names);
    int removed = 0;
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const QString &name : names) {
        ParsedTemporary t;
        if (!name.startsWith(QLatin1Char('.')) || !parseTemporary(native(name), &t) || t.kind == TemporaryKind::Aside)
            continue;
        if (t.kind == TemporaryKind::Unfinished) {
            if (isStaleTemporary(name) && removeUnfinished(base, name))
                ++removed;
            continue;
        }
        if ((isStaleTemporary(name) || isOwnLeftover(base + name, t)) && removeTree(base + name))
            ++removed;
    }
    return removed;
}

QString markUnfinished(const QString &target)
{
    const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
    const QString name = target.mid(slash + 1);
    const QString mark = temporarySibling(target.left(slash + 1), name, TemporaryKind::Unfinished);
    return createFile(mark, native(name)) ? mark : QString();
}

QString unfinishedInside(const QString &mark, const QString &target)
{
    return target + QLatin1Char('/') + mark.mid(mark.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace FileSystemOps
