/*
 * Maps a special folder code to a class id, for the recycle bin, the computer and the network, or
 * to a path from the desktop's standard locations. Paths pass through existingFolder, so a
 * location that is not an existing folder gives an empty string, as do the codes with no
 * counterpart here. Nothing is created on disk.
 */
#include "core/namespace/SpecialFolders.h"

#include "core/namespace/ClassIds.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The result is absolute and cleaned, so it can be compared with other cleaned paths, as
// systemApplicationsFolder does.
QString existingFolder(const QString &path)
{
    if (path.isEmpty())
        return QString();
    QFileInfo info(path);
    return info.isDir() ? QDir::cleanPath(info.absoluteFilePath()) : QString();
}

QString standardFolder(QStandardPaths::StandardLocation location)
{
    QString path = QStandardPaths::writableLocation(location);
    // Without a desktop's user-dirs file some locations fall back to the home folder itself.
    if (QDir::cleanPath(path) == QDir::homePath())
        return QString();
    return existingFolder(path);
}

// The menu's desktop entries that come with the system, as opposed to the user's own.
QString systemApplicationsFolder()
{
    const QString own = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation));
    // The user's own folder is among these locations, so it is skipped by comparing cleaned paths.
    // The first other folder that exists wins.
    for (const QString &path : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        QString folder = existingFolder(path);
        if (!folder.isEmpty() && folder != own)
            return folder;
    }
    return QString();
}

} // namespace

namespace SpecialFolders {

QString targetOf(Code code)
{
    switch (code) {
    case BitBucket:
        return ClassIds::RecycleBin;
    case Drives:
        return ClassIds::Computer;
    case Network:
        return ClassIds::Network;
    case Desktop:
        return standardFolder(QStandardPaths::DesktopLocation);
    case Personal:
        return standardFolder(QStandardPaths::DocumentsLocation);
    case MyPictures:
        return standardFolder(QStandardPaths::PicturesLocation);
    case MyMusic:
        return standardFolder(QStandardPaths::MusicLocation);
    case Programs:
        return existingFolder(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation));
    case StartMenu:
        return systemApplicationsFolder();
    case Startup:
        return existingFolder(
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart"));
    case InternetCache:
        return existingFolder(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
    case NetHood: {
        // Network places the desktop has mounted appear as folders here.
        QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        // Without the empty check, a missing runtime folder would turn into /gvfs at the root.
        return runtime.isEmpty() ? QString() : existingFolder(runtime + QStringLiteral("/gvfs"));
    }
    case Controls:
    case Printers:
    case Recent:
    case Favorites:
    case Cookies:
        break;
    }
    return QString();
}

} // namespace SpecialFolders
