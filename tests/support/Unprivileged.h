#pragma once

#include <QFile>
#include <QString>
#include <sys/fsuid.h>
#include <unistd.h>

// Tests run as root in CI, and root reads every folder. While this lives, the calling
// thread and every thread it starts check file permissions as an ordinary user, so a
// folder with mode 0 is unreadable to the code under test as it is to a user. The folders
// on the way to the fixture must let that user through.
class Unprivileged
{
public:
    explicit Unprivileged(const QString &fixtureRoot)
    {
        if (::geteuid() != 0)
            return;
        QFile::setPermissions(fixtureRoot,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                | QFileDevice::ExeOther);
        ::setfsgid(65534);
        ::setfsuid(65534);
        m_active = true;
    }
    ~Unprivileged()
    {
        if (!m_active)
            return;
        ::setfsuid(0);
        ::setfsgid(0);
    }
    Unprivileged(const Unprivileged &) = delete;
    Unprivileged &operator=(const Unprivileged &) = delete;

private:
    bool m_active = false;
};

// A folder that the code under test cannot read (with Unprivileged alive when run as root).
inline QString makeUnreadable(const QString &folder)
{
    QFile::setPermissions(folder, QFileDevice::Permissions {});
    return folder;
}
