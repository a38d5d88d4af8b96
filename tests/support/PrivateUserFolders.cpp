/*
 * Builds home and runtime folders inside a temporary folder and points the process environment at
 * them; the variables keep these values after the object is gone.
 */
#include "PrivateUserFolders.h"

#include <QDir>
#include <QFile>

PrivateUserFolders::PrivateUserFolders()
{
    // Leaves the environment untouched, so callers need to check isValid().
    if (!m_dir.isValid())
        return;
    const struct
    {
        const char *variable;
        const char *folder;
    } folders[] = {
        { "HOME", "home" },
        { "XDG_CONFIG_HOME", "home/.config" },
        { "XDG_DATA_HOME", "home/.local/share" },
        { "XDG_STATE_HOME", "home/.local/state" },
        { "XDG_CACHE_HOME", "home/.cache" },
        { "XDG_RUNTIME_DIR", "runtime" },
    };
    for (const auto &f : folders) {
        const QString path = m_dir.filePath(QString::fromLatin1(f.folder));
        QDir().mkpath(path);
        // Set after the folder exists, so the variable names a real path.
        qputenv(f.variable, QFile::encodeName(path));
    }
    // The runtime folder must be the user's alone, or Qt ignores it.
    QFile::setPermissions(runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString PrivateUserFolders::runtimeDir() const
{
    return m_dir.filePath(QStringLiteral("runtime"));
}
