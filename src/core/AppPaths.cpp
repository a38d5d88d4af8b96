/*
 * Picks the folders for settings and for the index. Every call works the answer out again; only
 * the two overrides are remembered, so they must be set before a caller asks for a path and keeps
 * it. Settings live beside the program when that folder is writable, otherwise under the user's
 * configuration folder. Index folders must pass makePrivateFolder, and an empty result means none
 * qualified.
 */
#include "core/AppPaths.h"
#include "core/FileName.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString g_settingsOverride;
QString g_indexOverride;

QString makePrivateFolder(const QString &path)
{
    QDir().mkpath(path);
    QByteArray native = FileName::encode(path);
    ::chmod(native.constData(), 0700);
    // The chmod result is not tested; the owner check here rejects a folder that belongs to
    // another user.
    struct stat st;
    if (::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return QString();
    return path;
}
} // namespace

namespace AppPaths {

QString programFolder()
{
    QString dir = QCoreApplication::applicationDirPath();
    return dir.isEmpty() ? QDir::currentPath() : dir;
}

QString settingsFolder()
{
    if (!g_settingsOverride.isEmpty())
        return g_settingsOverride;
    QString program = programFolder();
    if (::access(FileName::encode(program).constData(), W_OK) == 0)
        return program;
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value would depend on the current directory, so it counts as unset.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    QString folder = base + QStringLiteral("/tarnwick");
    QDir().mkpath(folder);
    return folder;
}

QString settingsFile(const QString &name)
{
    return settingsFolder() + QLatin1Char('/') + name;
}

QString confIni()
{
    return settingsFile(QStringLiteral("conf.ini"));
}

QString configIni()
{
    return settingsFile(QStringLiteral("config.ini"));
}

QString indexFolder()
{
    if (!g_indexOverride.isEmpty())
        return makePrivateFolder(g_indexOverride);
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The runtime folder must already exist, because mkpath would otherwise create it.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir()) {
        QString folder = makePrivateFolder(runtime + QStringLiteral("/tarnwick"));
        if (!folder.isEmpty())
            return folder;
    }
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return makePrivateFolder(cache + QStringLiteral("/tarnwick"));
}

void setSettingsFolderOverride(const QString &folder)
{
    g_settingsOverride = folder;
}

void setIndexFolderOverride(const QString &folder)
{
    g_indexOverride = folder;
}

} // namespace AppPaths
