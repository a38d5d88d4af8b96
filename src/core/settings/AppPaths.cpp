#include "core/settings/AppPaths.h"

#include "core/namespace/FileName.h"
#include "core/settings/PrivateFile.h"
#include "core/system/DirectoryReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

// The main build gives the installed layout (cmake/Install.cmake); a build of core alone,
// such as the fuzz targets', installs nothing and takes these.
#ifndef TARNWICK_MODULE_DIR_FROM_BIN
#define TARNWICK_MODULE_DIR_FROM_BIN "../lib/tarnwick"
#endif
#ifndef TARNWICK_APP_ID
#define TARNWICK_APP_ID "org.tarnwick.Tarnwick"
#define VINDLE_APP_ID "org.tarnwick.Vindle"
#endif

namespace {
QString g_settingsOverride;
QString g_indexOverride;
QString g_programOverride;

QString makePrivateFolder(const QString &path)
{
    QDir().mkpath(path);
    // The outcome of mkpath is not checked, since claimFolder decides: when it refuses the folder,
    // the caller gets an empty path.
    return PrivateFile::claimFolder(path) ? path : QString();
}
} // namespace

namespace AppPaths {

QString programFolder()
{
    if (!g_programOverride.isEmpty())
        return g_programOverride;
    // By the bytes the system gives: Qt names the program's folder in UTF-8, so a folder whose
    // name is not is one that is not there, and the settings beside the program were not found.
    const QByteArray program = DirectoryReader::linkText(QByteArrayLiteral("/proc/self/exe"));
    const qsizetype slash = program.lastIndexOf('/');
    if (program.startsWith('/') && !program.endsWith(" (deleted)"))
        return slash == 0 ? QStringLiteral("/") : FileName::decode(program.left(slash));
    QString dir = QCoreApplication::applicationDirPath();
    return dir.isEmpty() ? QDir::currentPath() : dir;
}

QString installedModuleFolder(const QString &program)
{
    return QDir::cleanPath(program + QStringLiteral("/" TARNWICK_MODULE_DIR_FROM_BIN));
}

bool isInstalled(const QString &program)
{
    return !program.isEmpty() && DirectoryReader::isFolder(FileName::encode(installedModuleFolder(program)));
}

QString moduleFile(const QString &fileName)
{
    const QString program = programFolder();
    const QString installed = installedModuleFolder(program) + QLatin1Char('/') + fileName;
    if (DirectoryReader::exists(FileName::encode(installed)))
        return installed;
    return program + QLatin1Char('/') + fileName;
}

QString tarnwickAppId()
{
    return QStringLiteral(TARNWICK_APP_ID);
}

QString vindleAppId()
{
    return QStringLiteral(VINDLE_APP_ID);
}

bool isSystemFolder(const QString &folder)
{
    // Links are followed: /bin may stand for /usr/bin, a link in the home folder for /opt.
    QString path = QFileInfo(folder).canonicalFilePath();
    // The canonical path is empty for a folder that does not exist; the cleaned absolute path then
    // stands in, with links unresolved.
    if (path.isEmpty())
        path = QDir::cleanPath(QDir(folder).absolutePath());
    if (path == QLatin1String("/"))
        return true;
    static const char *const roots[] = { "/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64", "/libx32", "/opt",
        "/proc", "/sbin", "/snap", "/sys", "/usr", "/var" };
    for (const char *root : roots) {
        const QString r = QString::fromLatin1(root);
        // The added slash limits the match to whole path components: /usr/local lies under /usr,
        // but /usrdata does not.
        if (path == r || path.startsWith(r + QLatin1Char('/')))
            return true;
    }
    return false;
}

QString settingsFolderFor(const QString &program)
{
    if (!program.isEmpty() && DirectoryReader::stat(FileName::encode(program)).writable && !isSystemFolder(program)
        && !isInstalled(program))
        return program;
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    const QString folder = base + QStringLiteral("/tarnwick");
    QString reason;
    // A folder that cannot be made is reported by the first write into it.
    PrivateFile::tryMakePrivateFolder(folder, &reason);
    return folder;
}

QString settingsFolder()
{
    if (!g_settingsOverride.isEmpty())
        return g_settingsOverride;
    return settingsFolderFor(programFolder());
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
    // An override has no fallback: if its folder cannot be claimed, the result is empty.
    if (!g_indexOverride.isEmpty())
        return makePrivateFolder(g_indexOverride);
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir()) {
        // A failure here is not final; the search goes on to the cache folder below.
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

void setProgramFolderOverride(const QString &folder)
{
    g_programOverride = folder;
}

void setIndexFolderOverride(const QString &folder)
{
    g_indexOverride = folder;
}

} // namespace AppPaths
