#include "core/FileSystemOps.h"
#include "core/FileName.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileSystemOps {

namespace {

QByteArray native(const QString &path)
{
    return FileName::encode(path);
}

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
    e.mode = st.st_mode & 07777;
    e.mtimeSeconds = st.st_mtim.tv_sec;
    e.mtimeNanoseconds = st.st_mtim.tv_nsec;
    e.atimeSeconds = st.st_atim.tv_sec;
    e.atimeNanoseconds = st.st_atim.tv_nsec;
    e.device = st.st_dev;
    return e;
}

void timesOf(const Entry &e, struct timespec times[2])
{
    times[0].tv_sec = e.atimeSeconds;
    times[0].tv_nsec = e.atimeNanoseconds;
    times[1].tv_sec = e.mtimeSeconds;
    times[1].tv_nsec = e.mtimeNanoseconds;
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Large enough to keep the kernel busy, small enough for a prompt cancel and progress.
constexpr size_t kChunk = 256 * 1024 * 1024;

Result copyContents(int in, int out, qint64 size, const ByteProgress &progress)
{
    qint64 done = 0;
    bool kernelCopy = true;
    QByteArray buffer;
    while (true) {
        ssize_t n;
        if (kernelCopy) {
            n = ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
            if (n < 0 && done == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                kernelCopy = false;
                continue;
            }
        } else {
            if (buffer.isEmpty())
                buffer.resize(1024 * 1024);
            n = ::read(in, buffer.data(), size_t(buffer.size()));
            if (n > 0 && !writeAll(out, buffer.constData(), size_t(n)))
                return fail();
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail();
        }
        if (n == 0)
            break;
        done += n;
        if (progress && !progress(n))
            return Result { ECANCELED };
    }
    // A file that shrank while it was copied is not a faithful copy.
    if (done < size)
        return Result { EIO };
    return ok();
}

} // namespace

QString Result::reason() const
{
    switch (error) {
    case 0:
        return QStringLiteral("操作成功完成。");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘空间不足。");
    case EACCES:
    case EPERM:
        return QStringLiteral("拒绝访问。");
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
    case EOPNOTSUPP:
        return QStringLiteral("不支持对这种项目（设备、管道或套接字）执行此操作。");
    default:
        return QStringLiteral("系统错误 %1（%2）。").arg(error).arg(QString::fromLocal8Bit(strerror(error)));
    }
}

Entry entryOf(const QString &path)
{
    struct stat st;
    if (::lstat(native(path).constData(), &st) != 0) {
        Entry e;
        e.error = errno;
        return e;
    }
    return fromStat(st);
}

quint64 deviceOf(const QString &path, int *error)
{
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

Result listFolder(const QString &path, QStringList *names)
{
    DIR *dir = ::opendir(native(path).constData());
    if (!dir)
        return fail();
    errno = 0;
    while (struct dirent *d = ::readdir(dir)) {
        const char *n = d->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        names->append(FileName::decode(n));
    }
    Result r { errno };
    ::closedir(dir);
    return r;
}

Result copyFile(const QString &source, const QString &target, const Entry &sourceEntry, const ByteProgress &progress,
    Durability durability)
{
    int in = ::open(native(source).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return fail();
    const QByteArray targetName = native(target);
    // Owner-only while it is written, the real permissions once it is complete.
    int out = ::open(targetName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        ErrnoKeeper keep;
        ::close(in);
        return Result { keep.saved };
    }
    Result r = copyContents(in, out, sourceEntry.size, progress);
    struct timespec times[2];
    timesOf(sourceEntry, times);
    if (r && ::fchmod(out, sourceEntry.mode) != 0)
        r = fail();
    if (r && ::futimens(out, times) != 0)
        r = fail();
    if (r && durability == Durability::Synced && ::fsync(out) != 0)
        r = fail();
    // Delayed write errors (a full network volume) show up only at close.
    if (::close(out) != 0 && r)
        r = fail();
    ::close(in);
    if (!r)
        ::unlink(targetName.constData());
    return r;
}

Result copyLink(const QString &source, const QString &target, const Entry &sourceEntry)
{
    QByteArray buffer(qMax<qint64>(sourceEntry.size, 255) + 1, Qt::Uninitialized);
    ssize_t n = ::readlink(native(source).constData(), buffer.data(), size_t(buffer.size()));
    if (n < 0)
        return fail();
    buffer.truncate(n);
    const QByteArray targetName = native(target);
    if (::symlink(buffer.constData(), targetName.constData()) != 0)
        return fail();
    struct timespec times[2];
    timesOf(sourceEntry, times);
    ::utimensat(AT_FDCWD, targetName.constData(), times, AT_SYMLINK_NOFOLLOW);
    return ok();
}

Result makeFolder(const QString &path, quint32 mode)
{
    // Writable for the owner until its content is in place.
    if (::mkdir(native(path).constData(), (mode | 0700) & 07777) != 0)
        return fail();
    return ok();
}

Result setFolderAttributes(const QString &path, const Entry &sourceEntry)
{
    const QByteArray name = native(path);
    if (::chmod(name.constData(), sourceEntry.mode) != 0)
        return fail();
    struct timespec times[2];
    timesOf(sourceEntry, times);
    if (::utimensat(AT_FDCWD, name.constData(), times, 0) != 0)
        return fail();
    return ok();
}

Result renameNoReplace(const QString &from, const QString &to)
{
    if (::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(), RENAME_NOREPLACE) == 0)
        return ok();
    if (errno != EINVAL && errno != ENOSYS)
        return fail();
    // File systems without the flag: link and unlink keeps the no-replace promise for files.
    if (::link(native(from).constData(), native(to).constData()) == 0) {
        ::unlink(native(from).constData());
        return ok();
    }
    if (errno == EEXIST)
        return fail();
    if (::access(native(to).constData(), F_OK) == 0)
        return Result { EEXIST };
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        return fail();
    return ok();
}

Result renameReplace(const QString &from, const QString &to)
{
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        return fail();
    return ok();
}

Result removeTree(const QString &path)
{
    const QByteArray name = native(path);
    struct stat st;
    if (::lstat(name.constData(), &st) != 0)
        return fail();
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(name.constData()) != 0)
            return fail();
        return ok();
    }
    QStringList names;
    if (Result r = listFolder(path, &names); !r)
        return r;
    for (const QString &child : names) {
        if (Result r = removeTree(path + QLatin1Char('/') + child); !r)
            return r;
    }
    if (::rmdir(name.constData()) != 0)
        return fail();
    return ok();
}

QString temporarySibling(const QString &folder, const QString &name)
{
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString base = name.left(120);
    while (true) {
        QString tag;
        for (int i = 0; i < 6; ++i)
            tag += QLatin1Char(digits[QRandomGenerator::global()->bounded(36)]);
        QString candidate = folder + QLatin1String("/.") + base + QLatin1Char('.') + tag + QLatin1String(".part");
        if (entryOf(candidate).type == EntryType::Missing)
            return candidate;
    }
}

} // namespace FileSystemOps
