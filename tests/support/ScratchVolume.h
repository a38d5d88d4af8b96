#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

// A small file system of its own, mounted for one test: a loop-mounted ext4 image, or a
// tmpfs with mount options. Needs root; tests GTEST_SKIP when mounted() is false.
class ScratchVolume
{
public:
    enum class Kind { Ext4Image, Tmpfs };

    // Mounted at mountPoint when one is given (an existing folder, which it then covers).
    ScratchVolume(Kind kind, int megabytes, const QString &options = QString(), const QString &mountPoint = QString())
    {
        if (::geteuid() != 0 || !m_dir.isValid())
            return;
        // Reachable for tests that act as another user.
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
        m_mountPoint = mountPoint.isEmpty() ? m_dir.path() + QStringLiteral("/mnt") : mountPoint;
        QDir().mkpath(m_mountPoint);
        if (kind == Kind::Ext4Image) {
            m_image = m_dir.path() + QStringLiteral("/volume.img");
            if (run("truncate", { "-s", QString::number(megabytes) + "M", m_image }) != 0
                || run("mkfs.ext4", { "-q", "-F", "-m", "0", m_image }) != 0)
                return;
            QString opts = QStringLiteral("loop");
            if (!options.isEmpty())
                opts += QLatin1Char(',') + options;
            m_mounted = run("mount", { "-o", opts, m_image, m_mountPoint }) == 0;
        } else {
            QString opts = QStringLiteral("size=%1m").arg(megabytes);
            if (!options.isEmpty())
                opts += QLatin1Char(',') + options;
            m_mounted = run("mount", { "-t", "tmpfs", "-o", opts, "tmpfs", m_mountPoint }) == 0;
        }
    }
    ~ScratchVolume()
    {
        if (m_mounted)
            run("umount", { "-l", m_mountPoint });
    }
    ScratchVolume(const ScratchVolume &) = delete;
    ScratchVolume &operator=(const ScratchVolume &) = delete;

    bool mounted() const { return m_mounted; }
    const QString &root() const { return m_mountPoint; }
    // Remounts read-only or read-write.
    bool setReadOnly(bool readOnly)
    {
        return run("mount", { "-o", readOnly ? "remount,ro" : "remount,rw", m_mountPoint }) == 0;
    }

    // Runs a tool and returns its exit status (-1 when it could not run). Not QProcess: its
    // child runs Qt's code in the parent's memory until exec, which leaves the thread
    // sanitizer blind to every later lock of the test's thread.
    static int run(const QString &program, const QStringList &arguments)
    {
        std::vector<QByteArray> words { QFile::encodeName(program) };
        for (const QString &a : arguments)
            words.push_back(QFile::encodeName(a));
        std::vector<char *> argv;
        for (QByteArray &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            return -1;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR)
                return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    QTemporaryDir m_dir;
    QString m_image;
    QString m_mountPoint;
    bool m_mounted = false;
};
