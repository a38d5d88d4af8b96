#include "PrivateUserFolders.h"

#include <QDir>
#include <QFile>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// A test run as root mounts scratch volumes; in a mount table of its own they are seen by
// it and its children only, so the volume lists and per-volume trash folders of tests
// running beside it stay theirs, and a killed test leaves no mount behind.
void privateMountTable()
{
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0)
        return;
    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
}

} // namespace

PrivateUserFolders::PrivateUserFolders()
{
    privateMountTable();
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
        qputenv(f.variable, QFile::encodeName(path));
    }
    // The runtime folder must be the user's alone, or Qt ignores it.
    QFile::setPermissions(runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString PrivateUserFolders::runtimeDir() const
{
    return m_dir.filePath(QStringLiteral("runtime"));
}
