#include "core/Trash.h"
#include "core/FileName.h"

#include "core/VolumeList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using FileSystemOps::Result;

namespace Trash {

namespace {

QByteArray native(const QString &path)
{
    return FileName::encode(path);
}

QString uidText()
{
    return QString::number(::getuid());
}

bool ensureFolder(const QString &path, mode_t mode)
{
    struct stat st;
    if (::lstat(native(path).constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    return ::mkdir(native(path).constData(), mode) == 0 || errno == EEXIST;
}

// files/ and info/ inside a trash folder, made when missing.
bool ensureTrashLayout(const QString &trash)
{
    return ensureFolder(trash, 0700) && ensureFolder(trash + QLatin1String("/files"), 0700)
        && ensureFolder(trash + QLatin1String("/info"), 0700);
}

// The top folder of the file system that holds path: the highest folder above it on the same device.
QString topdirOf(const QString &path, dev_t device)
{
    QString current = QFileInfo(path).absolutePath();
    while (current != QLatin1String("/")) {
        const QString up = QFileInfo(current).path();
        struct stat st;
        if (::stat(native(up).constData(), &st) != 0 || st.st_dev != device)
            break;
        current = up;
    }
    return current;
}

// "$topdir/.Trash/$uid" is used only when the administrator made .Trash a real, sticky folder.
QString sharedTrashOf(const QString &topdir, bool create)
{
    const QString shared = topdir + QLatin1String("/.Trash");
    struct stat st;
    if (::lstat(native(shared).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || !(st.st_mode & S_ISVTX))
        return QString();
    const QString mine = shared + QLatin1Char('/') + uidText();
    if (::lstat(native(mine).constData(), &st) == 0)
        return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() ? mine : QString();
    if (!create || !ensureTrashLayout(mine))
        return QString();
    return mine;
}

QString userTrashOf(const QString &topdir, bool create)
{
    const QString mine = topdir + QLatin1String("/.Trash-") + uidText();
    struct stat st;
    if (::lstat(native(mine).constData(), &st) == 0)
        return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() ? mine : QString();
    if (!create || !ensureTrashLayout(mine))
        return QString();
    return mine;
}

QString decodePath(const QByteArray &encoded)
{
    return FileName::decode(QByteArray::fromPercentEncoding(encoded));
}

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

} // namespace

QString homeTrashFolder()
{
    QString data = FileName::decode(qgetenv("XDG_DATA_HOME"));
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QLatin1String("/.local/share");
    return data + QLatin1String("/Trash");
}

QString trashFolderFor(const QString &path)
{
    struct stat st;
    if (::lstat(native(path).constData(), &st) != 0)
        return QString();
    const QString home = homeTrashFolder();
    QDir().mkpath(QFileInfo(home).path());
    struct stat homeSt;
    if (::stat(native(QFileInfo(home).path()).constData(), &homeSt) == 0 && homeSt.st_dev == st.st_dev)
        return ensureTrashLayout(home) ? home : QString();
    const QString topdir = topdirOf(path, st.st_dev);
    QString trash = sharedTrashOf(topdir, true);
    if (trash.isEmpty())
        trash = userTrashOf(topdir, true);
    if (trash.isEmpty() || !ensureTrashLayout(trash))
        return QString();
    // A trash folder that lies on another file system (a mount below topdir) would mean a copy.
    struct stat trashSt;
    if (::stat(native(trash).constData(), &trashSt) != 0 || trashSt.st_dev != st.st_dev)
        return QString();
    return trash;
}

Result moveToTrash(const QString &path)
{
    const QString trash = trashFolderFor(path);
    if (trash.isEmpty())
        return Result { ENOTSUP };
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const bool home = trash == homeTrashFolder();
    QString recorded = absolute;
    if (!home) {
        struct stat st;
        ::lstat(native(path).constData(), &st);
        const QString topdir = topdirOf(path, st.st_dev);
        recorded = topdir == QLatin1String("/") ? absolute.mid(1) : absolute.mid(topdir.size() + 1);
    }
    const QString name = QFileInfo(absolute).fileName();
    const QString info = trash + QLatin1String("/info/");
    const QString files = trash + QLatin1String("/files/");
    const QByteArray content = "[Trash Info]\nPath=" + FileName::encode(recorded).toPercentEncoding("/")
        + "\nDeletionDate=" + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1()
        + "\n";
    // The info file is made first and exclusively: it reserves the name in files/ as well.
    for (int n = 1; n < 100000; ++n) {
        QString stored = name;
        if (n > 1) {
            const int dot = name.lastIndexOf(QLatin1Char('.'));
            stored = dot > 0 ? name.left(dot) + QLatin1Char('.') + QString::number(n) + name.mid(dot)
                             : name + QLatin1Char('.') + QString::number(n);
        }
        const QString infoPath = info + stored + QLatin1String(".trashinfo");
        int fd = ::open(native(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return Result { errno };
        }
        const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
        const bool closed = ::close(fd) == 0;
        if (!written || !closed) {
            const int error = errno ? errno : EIO;
            ::unlink(native(infoPath).constData());
            return Result { error };
        }
        Result r = FileSystemOps::renameNoReplace(absolute, files + stored);
        if (r.error == EEXIST) {
            ::unlink(native(infoPath).constData());
            continue;
        }
        if (!r)
            ::unlink(native(infoPath).constData());
        return r;
    }
    return Result { EEXIST };
}

std::vector<Entry> entriesOf(const QString &trashFolder, const QString &topdir)
{
    std::vector<Entry> list;
    const QString info = trashFolder + QLatin1String("/info");
    QStringList names;
    FileSystemOps::listFolder(info, &names);
    for (const QString &infoName : names) {
        if (!infoName.endsWith(QLatin1String(".trashinfo")))
            continue;
        QFile f(info + QLatin1Char('/') + infoName);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        Entry e;
        e.infoPath = f.fileName();
        e.storedPath = trashFolder + QLatin1String("/files/") + infoName.chopped(10);
        bool inSection = false;
        for (const QByteArray &raw : f.readAll().split('\n')) {
            const QByteArray line = raw.trimmed();
            if (line.startsWith('[')) {
                inSection = line == "[Trash Info]";
            } else if (inSection && line.startsWith("Path=")) {
                const QString p = decodePath(line.mid(5));
                e.originalPath
                    = QDir::isAbsolutePath(p) || topdir.isEmpty() ? p : QDir::cleanPath(topdir + QLatin1Char('/') + p);
            } else if (inSection && line.startsWith("DeletionDate=")) {
                e.deletionDate = QDateTime::fromString(QString::fromLatin1(line.mid(13)), Qt::ISODate);
            }
        }
        if (e.originalPath.isEmpty() || FileSystemOps::entryOf(e.storedPath).type == FileSystemOps::EntryType::Missing)
            continue;
        e.name = QFileInfo(e.originalPath).fileName();
        e.size = sizeOf(e.storedPath, &e.isFolder);
        list.push_back(e);
    }
    return list;
}

std::vector<Entry> entries()
{
    std::vector<Entry> all = entriesOf(homeTrashFolder(), QString());
    QStringList seen { QFileInfo(homeTrashFolder()).canonicalFilePath() };
    for (const Volume &v : VolumeList::current()) {
        for (const QString &trash : { sharedTrashOf(v.mountPoint, false), userTrashOf(v.mountPoint, false) }) {
            const QString c = QFileInfo(trash).canonicalFilePath();
            if (trash.isEmpty() || seen.contains(c))
                continue;
            seen << c;
            std::vector<Entry> more = entriesOf(trash, v.mountPoint);
            all.insert(all.end(), more.begin(), more.end());
        }
    }
    std::stable_sort(
        all.begin(), all.end(), [](const Entry &a, const Entry &b) { return a.deletionDate > b.deletionDate; });
    return all;
}

namespace {

// The trash folder whose files/ holds path directly, with the volume top its records are relative to.
bool trashOfStored(const QString &storedPath, QString *trash, QString *topdir)
{
    const QString files = QFileInfo(storedPath).path();
    if (QFileInfo(files).fileName() != QLatin1String("files"))
        return false;
    const QString folder = QFileInfo(files).path();
    if (folder == homeTrashFolder()) {
        *trash = folder;
        topdir->clear();
        return true;
    }
    const QString name = QFileInfo(folder).fileName();
    const QString parent = QFileInfo(folder).path();
    if (name == QLatin1String(".Trash-") + uidText()) {
        *trash = folder;
        *topdir = parent;
        return true;
    }
    if (name == uidText() && QFileInfo(parent).fileName() == QLatin1String(".Trash")) {
        *trash = folder;
        *topdir = QFileInfo(parent).path();
        return true;
    }
    return false;
}

} // namespace

bool isInsideTrash(const QString &path)
{
    QString trash, topdir;
    for (QString p = path; p.size() > 1; p = QFileInfo(p).path()) {
        if (trashOfStored(p, &trash, &topdir))
            return true;
    }
    return false;
}

std::optional<Entry> entryForStoredPath(const QString &storedPath)
{
    QString trash, topdir;
    if (!trashOfStored(storedPath, &trash, &topdir))
        return std::nullopt;
    for (const Entry &e : entriesOf(trash, topdir)) {
        if (e.storedPath == storedPath)
            return e;
    }
    return std::nullopt;
}

Result restore(const Entry &entry)
{
    if (FileSystemOps::entryOf(entry.originalPath).type != FileSystemOps::EntryType::Missing)
        return Result { EEXIST };
    QDir().mkpath(QFileInfo(entry.originalPath).path());
    Result r = FileSystemOps::renameNoReplace(entry.storedPath, entry.originalPath);
    if (r)
        ::unlink(native(entry.infoPath).constData());
    return r;
}

Result erase(const Entry &entry)
{
    Result r = FileSystemOps::removeTree(entry.storedPath);
    if (r)
        ::unlink(native(entry.infoPath).constData());
    return r;
}

} // namespace Trash
