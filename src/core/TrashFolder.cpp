/*
 * Shows the desktop's trash as a shell folder whose items are identified by their stored path
 * inside a trash folder's files/. trashDirectories() finds the trash folders, listTrash() goes
 * through their files/, and trashItemOf() reads the .trashinfo record belonging to a stored path.
 * TrashFolder adds no fields of its own: its methods turn an identifier back into the stored path
 * and read disk again on each call. Whatever lies below a trashed folder is handed on to a
 * FileSystemFolder.
 */
#include "core/TrashFolder.h"
#include "core/UiLocale.h"

#include "core/ClassIds.h"
#include "core/DirectoryReader.h"
#include "core/FileSystemFolder.h"
#include "core/FileTypes.h"
#include "core/VolumeList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString homeTrash()
{
    // A relative XDG_DATA_HOME is treated as if it were not set, as the XDG rules ask.
    QString d = qEnvironmentVariable("XDG_DATA_HOME");
    if (d.isEmpty() || !QDir::isAbsolutePath(d))
        d = QDir::homePath() + QStringLiteral("/.local/share");
    return d + QStringLiteral("/Trash");
}

// $topdir/.Trash/$uid counts only when .Trash is a sticky folder and no link.
bool usableSharedTrash(const QString &topdir)
{
    struct stat st;
    QByteArray path = QFile::encodeName(topdir + QStringLiteral("/.Trash"));
    // lstat() looks at .Trash itself, so a link fails the S_ISDIR test even when it leads to a
    // folder.
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
}

// Gets back the path that EnumObjects() put into the identifier; only the first item of the list
// is looked at.
QString storedPathOf(PCItemIdList item)
{
    return QFile::decodeName(IdItem::payloadBytes(item));
}

} // namespace

// Lists the home trash first, then up to two folders per volume. One without a files/ folder is
// left out, and nothing is created here.
std::vector<QString> trashDirectories()
{
    std::vector<QString> dirs;
    QString home = homeTrash();
    if (QFileInfo(home + QStringLiteral("/files")).isDir())
        dirs.push_back(home);
    const QString uid = QString::number(::getuid());
    for (const Volume &v : VolumeList::current()) {
        // An empty top for "/" makes the paths below come out as "/.Trash-1000" and not
        // "//.Trash-1000".
        QString top = v.mountPoint == QLatin1String("/") ? QString() : v.mountPoint;
        if (usableSharedTrash(top.isEmpty() ? QStringLiteral("/") : top)) {
            QString shared = top + QStringLiteral("/.Trash/") + uid;
            if (QFileInfo(shared + QStringLiteral("/files")).isDir() && !QFileInfo(shared).isSymLink())
                dirs.push_back(shared);
        }
        QString own = top + QStringLiteral("/.Trash-") + uid;
        if (QFileInfo(own + QStringLiteral("/files")).isDir() && !QFileInfo(own).isSymLink())
            dirs.push_back(own);
    }
    return dirs;
}

// Finds the record by position: for "/mnt/usb/.Trash-1000/files/a.txt" it is
// "/mnt/usb/.Trash-1000/info/a.txt.trashinfo". An unreadable record is no error; the item then has
// an invalid date and its stored name as original path.
TrashItem trashItemOf(const QString &storedPath)
{
    TrashItem item;
    item.storedPath = storedPath;
    QFileInfo stored(storedPath);
    QString trashDir = QFileInfo(stored.path()).path();
    item.infoPath = trashDir + QStringLiteral("/info/") + stored.fileName() + QStringLiteral(".trashinfo");
    QFile info(item.infoPath);
    if (info.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : info.readAll().split('\n')) {
            if (line.startsWith("Path=")) {
                // The record keeps the path percent-encoded: "Path=my%20file" gives "my file".
                QString p = QUrl::fromPercentEncoding(line.mid(5).trimmed());
                // A volume's trash keeps paths relative to the volume's top folder.
                if (!p.startsWith(QLatin1Char('/'))) {
                    // Dropping the last part turns "/mnt/usb/.Trash-1000" into "/mnt/usb". The
                    // shared form "/mnt/usb/.Trash/1000" is one level deeper, so there two parts
                    // go. For a trash at the root, top is empty and the slash added below makes
                    // the path absolute.
                    QString top = trashDir.section(QLatin1Char('/'), 0, -2);
                    if (trashDir.contains(QStringLiteral("/.Trash/")))
                        top = trashDir.section(QLatin1Char('/'), 0, -3);
                    p = (top.isEmpty() ? QString() : top) + QLatin1Char('/') + p;
                }
                item.originalPath = p;
            } else if (line.startsWith("DeletionDate=")) {
                item.deletedAt = QDateTime::fromString(QString::fromLatin1(line.mid(13).trimmed()), Qt::ISODate);
            }
        }
    }
    // Callers take the shown name, type and icon from originalPath, so it must not stay empty.
    if (item.originalPath.isEmpty())
        item.originalPath = stored.fileName();
    return item;
}

// Goes by what is in files/, not by the records: an item without a record is listed, a record
// without its item is not.
std::vector<TrashItem> listTrash()
{
    std::vector<TrashItem> items;
    for (const QString &dir : trashDirectories()) {
        std::vector<DirectoryEntry> entries;
        DirectoryReader::list(QFile::encodeName(dir + QStringLiteral("/files")), entries);
        for (const DirectoryEntry &e : entries)
            items.push_back(trashItemOf(dir + QStringLiteral("/files/") + QFile::decodeName(e.name)));
    }
    return items;
}

ShellFolderPtr makeRecycleBinFolder()
{
    return std::make_shared<TrashFolder>();
}

// The identifier holds the full stored path, because items of several trash folders are mixed
// here. An empty trash also returns true.
bool TrashFolder::EnumObjects(quint32 flags, std::vector<IdListPtr> &children)
{
    for (const TrashItem &t : listTrash()) {
        bool folder = DirectoryReader::isFolder(QFile::encodeName(t.storedPath));
        // Each kind needs its own flag: with only Folders set, files are skipped, and the other
        // way round.
        if (folder ? !(flags & SHCONTF::Folders) : !(flags & SHCONTF::NonFolders))
            continue;
        children.emplace_back(IdItem::make(IdItem::TrashEntry, t.storedPath));
    }
    return true;
}

// An empty list means the trash itself, a single item one trashed file or folder, and a longer
// list something inside a trashed folder.
QString TrashFolder::GetDisplayNameOf(PCItemIdList relative, quint32 flags)
{
    if (IdItemSize(relative) == 0)
        return (flags & SHGDN::ForParsing) ? ClassIds::RecycleBin : QStringLiteral("回收站");
    QString stored = storedPathOf(relative);
    if (IdItemSize(NextIdItem(relative)) != 0)
        return std::make_shared<FileSystemFolder>(stored)->GetDisplayNameOf(NextIdItem(relative), flags);
    if ((flags & SHGDN::ForParsing) && !(flags & SHGDN::InFolder))
        return stored;
    // A stored name may have been altered to keep it unique in files/, so the name shown is the
    // one from the record.
    return QFileInfo(trashItemOf(stored).originalPath).fileName();
}

quint32 TrashFolder::GetAttributesOf(PCItemIdList relative, quint32 mask)
{
    quint32 a = SFGAO::CanDelete | SFGAO::CanCopy | SFGAO::CanMove | SFGAO::HasPropSheet | SFGAO::FileSystem;
    if (DirectoryReader::isFolder(QFile::encodeName(storedPathOf(relative))))
        a |= SFGAO::Folder | SFGAO::FileSysAncestor;
    // A mask of 0 asks for all attributes.
    return a & (mask ? mask : ~0u);
}

// Null for an item that is no folder. A longer list is bound step by step: the first item here,
// the rest by the FileSystemFolder.
ShellFolderPtr TrashFolder::BindToObject(PCItemIdList relative)
{
    // Needs the object to be owned by a shared_ptr, as makeRecycleBinFolder() creates it.
    if (IdItemSize(relative) == 0)
        return shared_from_this();
    QString stored = storedPathOf(relative);
    if (!DirectoryReader::isFolder(QFile::encodeName(stored)))
        return nullptr;
    auto folder = std::make_shared<FileSystemFolder>(stored);
    return IdItemSize(NextIdItem(relative)) == 0 ? folder : folder->BindToObject(NextIdItem(relative));
}

// The column numbers are shared with GetDetailsOf() and GetSortKey(); a change to one needs the
// same change in the others.
bool TrashFolder::GetColumnHeading(int column, ColumnHeading &heading)
{
    switch (column) {
    case 0: heading = {QStringLiteral("名称"), false, 25}; return true;
    case 1: heading = {QStringLiteral("原位置"), false, 25}; return true;
    case 2: heading = {QStringLiteral("删除日期"), false, 16}; return true;
    case 3: heading = {QStringLiteral("大小"), true, 10}; return true;
    case 4: heading = {QStringLiteral("类型"), false, 14}; return true;
    default: return false;
    }
}

bool TrashFolder::GetDetailsOf(PCItemIdList relative, int column, QString &text)
{
    TrashItem t = trashItemOf(storedPathOf(relative));
    bool folder = DirectoryReader::isFolder(QFile::encodeName(t.storedPath));
    switch (column) {
    case 0: text = QFileInfo(t.originalPath).fileName(); return true;
    case 1: text = QFileInfo(t.originalPath).path(); return true;
    // A missing or unreadable deletion date shows as blank.
    case 2: text = t.deletedAt.isValid() ? uiLocale().toString(t.deletedAt, QLocale::ShortFormat) : QString(); return true;
    case 3:
        // A folder's size is left blank; its content is not added up.
        text = folder ? QString() : FileTypes::sizeText(DirectoryReader::stat(QFile::encodeName(t.storedPath)).size);
        return true;
    case 4: text = FileTypes::typeName(QFileInfo(t.originalPath).fileName(), folder); return true;
    default: return false;
    }
}

// The name is filled for every column. Columns 1 and 4 add a text, 2 and 3 a number; a folder's
// size counts as -1, which puts it below an empty file with 0.
ShellFolderIntf::SortKey TrashFolder::GetSortKey(int column, PCItemIdList relative)
{
    TrashItem t = trashItemOf(storedPathOf(relative));
    SortKey key;
    key.name = QFileInfo(t.originalPath).fileName();
    bool folder = DirectoryReader::isFolder(QFile::encodeName(t.storedPath));
    if (column == 1)
        key.text = QFileInfo(t.originalPath).path();
    else if (column == 2)
        key.number = t.deletedAt.toMSecsSinceEpoch();
    else if (column == 3)
        key.number = folder ? -1 : DirectoryReader::stat(QFile::encodeName(t.storedPath)).size;
    else if (column == 4)
        key.text = FileTypes::typeName(key.name, folder);
    return key;
}

QString TrashFolder::IconNameOf(PCItemIdList relative, bool open)
{
    QString stored = storedPathOf(relative);
    if (DirectoryReader::isFolder(QFile::encodeName(stored)))
        return open ? QStringLiteral("folder-open") : QStringLiteral("folder");
    // Chosen by the original name, whose ending the stored name need not have kept.
    return FileTypes::iconName(QFileInfo(trashItemOf(stored).originalPath).fileName(), false);
}
