#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

// A volume of a USB stick's kind for one test: case-insensitive names, no owners, no hard or
// symbolic links, no permission bits of its own. FAT is mounted by the kernel's vfat driver
// where there is one, elsewhere by the FUSE driver fusefat, which refuses chmod with "Function not
// implemented" and takes only ASCII names; exFAT by the kernel's driver, else by exfat-fuse over a
// loop device. Needs root (mount, loop devices, /dev/fuse), the mkfs tool and one of the drivers;
// whyNot() says what is missing.
class FatVolume
{
public:
    enum class Kind { Fat, ExFat };

    explicit FatVolume(Kind kind = Kind::Fat, int megabytes = 32)
        : m_kind(kind)
    {
        if (::geteuid() != 0 || !m_dir.isValid()) {
            m_whyNot = QStringLiteral("needs root to mount a FAT volume");
            return;
        }
        const QString image = m_dir.path() + QStringLiteral("/stick.img");
        m_mountPoint = m_dir.path() + QStringLiteral("/mnt");
        QDir().mkpath(m_mountPoint);
        const bool fat = kind == Kind::Fat;
        if (run({ "truncate", "-s", QString::number(megabytes) + "M", image }) != 0
            || run({ fat ? "mkfs.vfat" : "mkfs.exfat", fat ? "-n" : "-L", "TWSTICK", image }) != 0) {
            m_whyNot = fat ? QStringLiteral("mkfs.vfat (dosfstools) is missing")
                           : QStringLiteral("mkfs.exfat (exfatprogs) is missing");
            return;
        }
        m_image = image;
        mountImage();
    }
    ~FatVolume()
    {
        if (m_fuse > 0)
            stopFuse();
        else if (!m_driver.isEmpty())
            run({ "umount", "-l", m_mountPoint });
    }
    FatVolume(const FatVolume &) = delete;
    FatVolume &operator=(const FatVolume &) = delete;

    bool mounted() const { return !m_driver.isEmpty(); }
    QString whyNot() const { return m_whyNot; }
    // "vfat", "fusefat", "exfat" or "exfat-fuse".
    QString driver() const { return m_driver; }
    const QString &root() const { return m_mountPoint; }
    // Unmounts and mounts the image again, as a stick pulled out and put back in.
    bool remount()
    {
        if (m_fuse > 0)
            stopFuse();
        else if (!m_driver.isEmpty() && run({ "umount", m_mountPoint }) != 0)
            return false;
        m_driver.clear();
        mountImage();
        return mounted();
    }

private:
    void mountImage()
    {
        const bool fat = m_kind == Kind::Fat;
        const QString type = fat ? QStringLiteral("vfat") : QStringLiteral("exfat");
        if (kernelHas(type) && run({ "mount", "-t", type, "-o", "loop", m_image, m_mountPoint }) == 0) {
            m_driver = type;
            return;
        }
        QString device = m_image;
        if (!fat) {
            // exfat-fuse wants a block device when it runs as root.
            m_loop = output({ "losetup", "-f", "--show", m_image }).trimmed();
            if (m_loop.isEmpty()) {
                m_whyNot = QStringLiteral("no loop device for exfat-fuse");
                return;
            }
            device = m_loop;
        }
        // In the foreground (exfat-fuse: -d), so the test knows its process and waits for it at the end.
        m_fuse = fat ? spawn({ "fusefat", "-f", "-o", "rw+", device, m_mountPoint })
                     : spawn({ "mount.exfat-fuse", "-d", device, m_mountPoint });
        if (m_fuse <= 0 || !QTest::qWaitFor([this] { return isMounted(); }, 10000)) {
            stopFuse();
            m_whyNot = fat ? QStringLiteral("neither the vfat driver nor fusefat mounted the image")
                           : QStringLiteral("neither the exfat driver nor exfat-fuse mounted the image");
            return;
        }
        m_driver = fat ? QStringLiteral("fusefat") : QStringLiteral("exfat-fuse");
    }
    static bool kernelHas(const QString &type)
    {
        QFile f(QStringLiteral("/proc/filesystems"));
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("\t" + type.toLatin1() + "\n");
    }
    bool isMounted() const
    {
        QFile f(QStringLiteral("/proc/self/mountinfo"));
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(" " + QFile::encodeName(m_mountPoint) + " ");
    }
    void stopFuse()
    {
        // Unmounting ends the driver; it is ended by its own id only if it does not.
        if (isMounted() && run({ "umount", m_mountPoint }) != 0)
            run({ "umount", "-l", m_mountPoint });
        int status = 0;
        if (m_fuse > 0 && !QTest::qWaitFor([&] { return ::waitpid(m_fuse, &status, WNOHANG) == m_fuse; }, 5000)) {
            ::kill(m_fuse, SIGTERM);
            ::waitpid(m_fuse, &status, 0);
        }
        m_fuse = 0;
        if (!m_loop.isEmpty())
            run({ "losetup", "-d", m_loop });
        m_loop.clear();
    }
    static pid_t spawn(const QStringList &command, int outputTo = -1)
    {
        std::vector<QByteArray> words;
        for (const QString &a : command)
            words.push_back(QFile::encodeName(a));
        std::vector<char *> argv;
        for (QByteArray &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // fusefat talks about the image on its output: keep the test's output readable.
        if (outputTo >= 0)
            posix_spawn_file_actions_adddup2(&actions, outputTo, 1);
        else
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return error == 0 ? pid : -1;
    }
    static int run(const QStringList &command, int outputTo = -1)
    {
        const pid_t pid = spawn(command, outputTo);
        if (pid <= 0)
            return -1;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR)
                return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    QString output(const QStringList &command)
    {
        QFile out(m_dir.path() + QStringLiteral("/output"));
        if (!out.open(QIODevice::ReadWrite | QIODevice::Truncate) || run(command, out.handle()) != 0)
            return QString();
        out.seek(0);
        return QString::fromLocal8Bit(out.readAll());
    }

    Kind m_kind;
    QTemporaryDir m_dir;
    QString m_image;
    QString m_mountPoint;
    QString m_driver;
    QString m_whyNot;
    QString m_loop;
    pid_t m_fuse = 0;
};
