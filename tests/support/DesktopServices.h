#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <vector>

// The services a Linux desktop gives a file manager, started by a test program for itself and
// stopped by their process ids when it ends: a system bus of its own (never the machine's
// socket), udev (unless one runs already), udisks2 on that bus, and a session bus in the private
// runtime folder, on which gvfs and GIO's volume monitors start when first asked. Only one test
// program at a time may run udev and udisks on a machine: the services are held under a lock
// file for the whole program (and ctest gives such programs one resource lock). Made once per
// program, before the first GIO call that looks for a volume monitor, and as root.
class DesktopServices
{
public:
    enum class Level { SessionOnly, WithDevices };

    static DesktopServices &start(Level level)
    {
        if (!instance())
            instance().reset(new DesktopServices(level));
        return *instance();
    }
    // Stops everything started; before main returns, while the private folders are still there.
    static void stop() { instance().reset(); }

    // Stops the services when the program's tests are over; each test program adds one.
    class Environment : public ::testing::Environment
    {
    public:
        void TearDown() override { DesktopServices::stop(); }
    };

    bool ready() const { return m_whyNot.isEmpty(); }
    QString whyNot() const { return m_whyNot; }
    QString scratch() const { return m_scratch.path(); }
    QString sessionBus() const { return m_sessionAddress; }

    // A loop device over a fresh ext4 image with that label, set up through udisks as a plugged
    // stick would appear ("/dev/loopN"); empty when it fails. Detached at the end if still there.
    QString plugStick(const QString &label, int megabytes = 64)
    {
        const QString image = m_scratch.filePath(label + QStringLiteral(".img"));
        QString output;
        if (run("truncate", { "-s", QString::number(megabytes) + "M", image }, &output) != 0
            || run("mkfs.ext4", { "-q", "-F", "-L", label, image }, &output) != 0
            || run("udisksctl", { "loop-setup", "--no-user-interaction", "-f", image }, &output) != 0) {
            qWarning("a stick could not be plugged: %s", qPrintable(output)); // the system's reason
            return QString();
        }
        // "Mapped file X as /dev/loopN."
        const qsizetype at = output.lastIndexOf(QStringLiteral(" as /dev/"));
        if (at < 0)
            return QString();
        QString device = output.mid(at + 4).trimmed();
        if (device.endsWith(QLatin1Char('.')))
            device.chop(1);
        m_sticks.push_back(device);
        run("udevadm", { "settle", "-t", "10" });
        return device;
    }
    // The stick pulled out: its mount goes at once (lazily, as the kernel drops a device that is
    // gone), then the loop device.
    bool pullStick(const QString &device, const QString &mountPoint)
    {
        QString output;
        if (!mountPoint.isEmpty() && run("umount", { "-l", mountPoint }, &output) != 0)
            qWarning("umount: %s", qPrintable(output));
        const bool detached = run("losetup", { "-d", device }, &output) == 0;
        if (!detached)
            qWarning("losetup: %s", qPrintable(output));
        return detached;
    }
    bool stickAttached(const QString &device) const
    {
        QString output;
        return run("losetup", { device }, &output) == 0 && !output.trimmed().isEmpty();
    }

    static bool udevAnswers()
    {
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, "/run/udev/control", sizeof address.sun_path - 1);
        const bool answers = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        ::close(fd);
        return answers;
    }

    // Runs a program to its end; its exit code, -1 when it could not run.
    static int run(const QString &program, const QStringList &arguments, QString *output = nullptr,
        const std::map<QByteArray, QByteArray> &environment = {})
    {
        QTemporaryDir scratch;
        const QString log = scratch.filePath(QStringLiteral("out"));
        const pid_t pid = spawn(program, arguments, log, environment);
        if (pid <= 0)
            return -1;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0)
            if (errno != EINTR)
                return -1;
        if (output) {
            QFile f(log);
            *output = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Starts a program in the background with its output in log; its process id, or -1.
    // Not QProcess: its child runs Qt's code in the parent's memory until exec, which leaves the
    // thread sanitizer blind to every later lock of the test's thread.
    static pid_t spawn(const QString &program, const QStringList &arguments, const QString &log,
        const std::map<QByteArray, QByteArray> &environment = {})
    {
        std::vector<QByteArray> words { QFile::encodeName(program) };
        for (const QString &a : arguments)
            words.push_back(QFile::encodeName(a));
        std::vector<char *> argv;
        for (QByteArray &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        std::vector<QByteArray> env;
        for (char **e = environ; *e; ++e) {
            const QByteArray entry(*e);
            if (!environment.count(entry.left(entry.indexOf('='))))
                env.push_back(entry);
        }
        for (const auto &[name, value] : environment)
            env.push_back(name + '=' + value);
        std::vector<char *> envp;
        for (QByteArray &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const QByteArray logPath = QFile::encodeName(log);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, logPath.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        const int failed = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return failed ? -1 : pid;
    }

    // Ends a process this program started, after checking that the id still names it.
    static void stop(pid_t pid, const QByteArray &commandStart)
    {
        if (pid <= 0)
            return;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains(commandStart))
            return;
        ::kill(pid, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid || ::kill(pid, 0) != 0)
                return;
            QThread::msleep(20);
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    ~DesktopServices()
    {
        for (const QString &device : m_sticks)
            if (stickAttached(device)) {
                run("udisksctl", { "unmount", "--no-user-interaction", "-b", device });
                run("losetup", { "-d", device });
            }
        stopSessionServices();
        stop(m_udisks, "udisksd");
        stop(m_systemBus, "dbus-daemon");
        if (m_udev > 0) {
            stop(m_udev, "systemd-udevd");
            QDir(QStringLiteral("/run/udev")).removeRecursively();
            QDir(QStringLiteral("/dev/disk")).removeRecursively();
        }
        if (m_udisks > 0) {
            QDir(QStringLiteral("/run/udisks2")).removeRecursively();
            QDir(QStringLiteral("/var/lib/udisks2")).removeRecursively();
            QDir().rmdir(QStringLiteral("/media/root"));
        }
        if (m_lock >= 0)
            ::close(m_lock);
    }

private:
    static std::unique_ptr<DesktopServices> &instance()
    {
        static std::unique_ptr<DesktopServices> services;
        return services;
    }

    explicit DesktopServices(Level level)
    {
        m_scratch.setAutoRemove(true);
        if (::geteuid() != 0) {
            m_whyNot = QStringLiteral("needs root");
            return;
        }
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty() || !m_scratch.isValid()) {
            m_whyNot = QStringLiteral("no private runtime folder");
            return;
        }
        if (level == Level::WithDevices && !startDeviceServices())
            return;
        startSessionBus(runtime);
    }

    bool startDeviceServices()
    {
        // One program at a time runs udev and udisks on this machine.
        m_lock = ::open("/run/lock/tarnwick-desktop-services.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_lock < 0
            && (m_lock = ::open("/tmp/tarnwick-desktop-services.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600)) < 0)
            return fail(QStringLiteral("no lock file"));
        while (::flock(m_lock, LOCK_EX) != 0)
            if (errno != EINTR)
                return fail(QStringLiteral("cannot take the lock"));

        const QString config = m_scratch.filePath(QStringLiteral("system-bus.conf"));
        const QString socket = m_scratch.filePath(QStringLiteral("system_bus_socket"));
        QFile conf(config);
        if (!conf.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("cannot write the bus configuration"));
        conf.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
  </policy>
</busconfig>
)")
                       .arg(socket)
                       .toUtf8());
        conf.close();
        m_systemBus = spawn(QStringLiteral("dbus-daemon"), { "--config-file=" + config, "--nofork", "--nopidfile" },
            m_scratch.filePath(QStringLiteral("system-bus.log")));
        if (m_systemBus <= 0 || !QTest::qWaitFor([&] { return QFile::exists(socket); }, 10000))
            return fail(QStringLiteral("the system bus did not start"));
        m_systemAddress = "unix:path=" + QFile::encodeName(socket);
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_systemAddress);

        // udev: the machine's own when it runs one, else ours. A control socket nobody answers
        // is what a udev that was killed left: without events udisks never sees a new stick.
        if (!udevAnswers()) {
            QDir(QStringLiteral("/run/udev")).removeRecursively();
            m_udev = spawn(
                QStringLiteral("/lib/systemd/systemd-udevd"), {}, m_scratch.filePath(QStringLiteral("udev.log")));
            if (m_udev <= 0
                || !QTest::qWaitFor([] { return QFile::exists(QStringLiteral("/run/udev/control")); }, 10000))
                return fail(QStringLiteral("udev did not start"));
        }
        run("udevadm", { "trigger", "--subsystem-match=block", "--action=add" });
        run("udevadm", { "settle", "-t", "20" });

        m_udisks = spawn(QStringLiteral("/usr/libexec/udisks2/udisksd"), { "--no-debug" },
            m_scratch.filePath(QStringLiteral("udisks.log")));
        // "udisksctl status" ends well before the daemon is on the bus; its manager answers once it is.
        const bool up = QTest::qWaitFor(
            [] {
                return run("gdbus",
                           { "call", "--system", "--dest", "org.freedesktop.UDisks2", "--object-path",
                               "/org/freedesktop/UDisks2/Manager", "--method", "org.freedesktop.DBus.Properties.Get",
                               "org.freedesktop.UDisks2.Manager", "Version" })
                    == 0;
            },
            60000);
        if (m_udisks <= 0 || !up)
            return fail(QStringLiteral("udisksd did not start"));
        return true;
    }

    void startSessionBus(const QString &runtime)
    {
        const QString socket = runtime + QStringLiteral("/bus");
        m_sessionBus = spawn(QStringLiteral("dbus-daemon"),
            { "--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket },
            m_scratch.filePath(QStringLiteral("session-bus.log")));
        if (m_sessionBus <= 0 || !QTest::qWaitFor([&] { return QFile::exists(socket); }, 10000)) {
            fail(QStringLiteral("the session bus did not start"));
            return;
        }
        m_sessionAddress = "unix:path=" + QFile::encodeName(socket);
        m_runtime = runtime;
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_sessionAddress);
    }

    // The programs the session bus started (gvfs and its monitors) know it by its address.
    void stopSessionServices()
    {
        if (m_sessionBus <= 0)
            return;
        std::vector<pid_t> started;
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const pid_t pid = entry.toInt(&number);
            if (!number || pid == ::getpid())
                continue;
            QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
            if (environ.open(QIODevice::ReadOnly)
                && environ.readAll().split('\0').contains("DBUS_SESSION_BUS_ADDRESS=" + m_sessionAddress))
                started.push_back(pid);
        }
        for (pid_t pid : started)
            stop(pid, "gvfs");
        stop(m_sessionBus, "dbus-daemon");
        // gvfs's FUSE folder goes with its daemon; a lazy unmount leaves nothing behind if it did not.
        const QString fuse = m_runtime + QStringLiteral("/gvfs");
        run("umount", { "-l", fuse });
        // The folder gvfs made for it is read-only: the private runtime folder must go whole.
        QFile::setPermissions(fuse, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir().rmdir(fuse);
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    bool fail(const QString &why)
    {
        m_whyNot = why;
        return false;
    }

    QTemporaryDir m_scratch { QDir::tempPath() + QStringLiteral("/tarnwick-services-XXXXXX") };
    QString m_whyNot;
    QString m_runtime;
    QByteArray m_systemAddress;
    QByteArray m_sessionAddress;
    pid_t m_systemBus = -1;
    pid_t m_udev = -1;
    pid_t m_udisks = -1;
    pid_t m_sessionBus = -1;
    int m_lock = -1;
    std::vector<QString> m_sticks;
};
