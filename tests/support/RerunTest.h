#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QThread>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

// Some cases can only be checked in another setting than the test process's own: as an ordinary
// user (CI runs as root, whom no permission stops), or on an X server. Such a case runs itself
// again in a child process in that setting, and the child's outcome is the case's:
//
//     TEST(Suite, Case)
//     {
//         if (ranAsUnprivilegedUser())   // or ranOnPrivateXServer(), see XServer.h
//             return;
//         ... the case ...
//     }
//
// The child is started with posix_spawn (not QProcess, whose child runs Qt's code in the test's
// memory until exec) and stopped by its process id if it does not end.
namespace RerunTest {

// The running case, as --gtest_filter names it.
inline QString currentCase()
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    return QString::fromUtf8(test->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(test->name());
}

struct Outcome
{
    int status = -1; // the exit status, -1 when it did not end by itself
    QByteArray output;
};

// The argv and envp of a child: words[0] (searched in PATH) and its words, the environment with
// extra ("NAME=value") put over it. The pointers point into this, which stays where it is.
class SpawnWords
{
public:
    SpawnWords(const QStringList &words, const QStringList &extra)
    {
        for (const QString &w : words)
            m_args.push_back(QFile::encodeName(w));
        for (char **e = environ; *e; ++e) {
            const QByteArray entry(*e);
            const QByteArray name = entry.left(entry.indexOf('=') + 1);
            bool replaced = false;
            for (const QString &x : extra)
                replaced = replaced || x.toUtf8().startsWith(name);
            if (!replaced)
                m_env.push_back(entry);
        }
        for (const QString &x : extra)
            m_env.push_back(x.toUtf8());
        for (QByteArray &w : m_args)
            m_argv.push_back(w.data());
        m_argv.push_back(nullptr);
        for (QByteArray &e : m_env)
            m_envp.push_back(e.data());
        m_envp.push_back(nullptr);
    }
    SpawnWords(const SpawnWords &) = delete;
    SpawnWords &operator=(const SpawnWords &) = delete;

    char *const *argv() const { return m_argv.data(); }
    char *const *envp() const { return m_envp.data(); }
    QByteArray program() const { return m_args.empty() ? QByteArray() : m_args.front(); }

private:
    std::vector<QByteArray> m_args, m_env;
    std::vector<char *> m_argv, m_envp;
};

// Runs words[0] (searched in PATH) with its words, the environment plus extra ("NAME=value"), and
// waits for its end; standard output and errors together.
inline Outcome spawn(const QStringList &words, const QStringList &extra, int timeoutMs = 180000)
{
    Outcome outcome;
    const SpawnWords spawned(words, extra);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return outcome;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, spawned.argv()[0], &actions, nullptr, spawned.argv(), spawned.envp());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (failed != 0) {
        ::close(pipeFds[0]);
        outcome.output = "could not start " + spawned.program() + ": " + QByteArray(::strerror(failed));
        return outcome;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool killed = false;
    for (;;) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            outcome.output += "\n<killed after " + QByteArray::number(timeoutMs) + " ms>";
            break;
        }
        pollfd fd { pipeFds[0], POLLIN, 0 };
        if (::poll(&fd, 1, int(std::min<qint64>(left.count(), 1000))) < 0 && errno != EINTR)
            break;
        if (fd.revents & (POLLIN | POLLHUP)) {
            char buffer[4096];
            const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
            if (n > 0)
                outcome.output.append(buffer, n);
            else if (n == 0 || errno != EINTR)
                break;
        }
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (WIFEXITED(status) && !killed)
        outcome.status = WEXITSTATUS(status);
    return outcome;
}

// The running case again, in a child: wrapper words before the test program, extra environment.
// The child must pass the case, not skip it.
inline void runAgain(const QStringList &wrapper, const QStringList &extra)
{
    const Outcome child = spawn(wrapper
            + QStringList { QCoreApplication::applicationFilePath(),
                QStringLiteral("--gtest_filter=") + currentCase() },
        extra);
    EXPECT_EQ(child.status, 0) << child.output.toStdString();
    EXPECT_TRUE(child.output.contains("[  PASSED  ] 1 test."))
        << "the case did not run in the child: " << child.output.toStdString();
}

// A user of no rights made for one test and removed after it: uniquely named, no home, no login.
class TestUser
{
public:
    TestUser()
    {
        static int made = 0;
        m_name = QStringLiteral("tarnwick-t%1-%2").arg(::getpid()).arg(++made);
        // The user database is locked while another program changes it: try again for a while.
        for (int attempt = 0; attempt < 60; ++attempt) {
            const Outcome add = spawn({ QStringLiteral("useradd"), QStringLiteral("--system"),
                                          QStringLiteral("--no-create-home"), QStringLiteral("--user-group"),
                                          QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"), m_name },
                {});
            if (add.status == 0)
                break;
            m_error = add.output;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        if (const passwd *entry = ::getpwnam(QFile::encodeName(m_name).constData())) {
            m_uid = entry->pw_uid;
            m_gid = entry->pw_gid;
            m_made = true;
        }
    }
    ~TestUser()
    {
        if (!m_made)
            return;
        for (int attempt = 0; attempt < 60; ++attempt) {
            if (spawn({ QStringLiteral("userdel"), m_name }, {}).status == 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        ADD_FAILURE() << "could not remove the test user " << m_name.toStdString();
    }
    TestUser(const TestUser &) = delete;
    TestUser &operator=(const TestUser &) = delete;

    bool made() const { return m_made; }
    QByteArray error() const { return m_error; }
    // setpriv's words that run a program as this user, with no group of root's.
    QStringList asUser() const
    {
        return { QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(m_uid),
            QStringLiteral("--regid=%1").arg(m_gid), QStringLiteral("--clear-groups"), QStringLiteral("--") };
    }

private:
    QString m_name;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    bool m_made = false;
    QByteArray m_error;
};

// An X server of the test's own (Xvfb on a display it finds free), stopped by its process id at
// the end: a case that needs a real X server neither depends on the suite's display nor shares a
// clipboard with the cases running beside it.
class PrivateXServer
{
public:
    PrivateXServer()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        char *argv[] = { const_cast<char *>("Xvfb"), const_cast<char *>("-displayfd"), const_cast<char *>("3"),
            const_cast<char *>("-nolisten"), const_cast<char *>("tcp"), const_cast<char *>("-screen"),
            const_cast<char *>("0"), const_cast<char *>("1024x768x24"), nullptr };
        if (::posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv, environ) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The server writes its display number when it is ready for clients.
        QByteArray number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m_pid && !number.endsWith('\n') && std::chrono::steady_clock::now() < deadline) {
            pollfd fd { fds[0], POLLIN, 0 };
            if (::poll(&fd, 1, 1000) > 0) {
                char c = 0;
                if (::read(fds[0], &c, 1) != 1)
                    break;
                number += c;
            }
        }
        ::close(fds[0]);
        if (number.endsWith('\n'))
            m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    }
    ~PrivateXServer()
    {
        if (!m_pid)
            return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
    }
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    // ":N", or empty when the server did not start.
    QString display() const { return m_display; }

private:
    pid_t m_pid = 0;
    QString m_display;
};

} // namespace RerunTest

// Outside a child of its own, runs the case again on an X server of its own with Qt's X platform
// and returns true: its outcome is the case's. In that child returns false and the case runs.
inline bool ranOnPrivateXServer()
{
    if (qEnvironmentVariableIsSet("TARNWICK_PRIVATE_X_SERVER"))
        return false;
    RerunTest::PrivateXServer server;
    if (server.display().isEmpty()) {
        ADD_FAILURE() << "Xvfb (package xvfb) did not start";
        return true;
    }
    RerunTest::runAgain({},
        { QStringLiteral("DISPLAY=") + server.display(), QStringLiteral("QT_QPA_PLATFORM=xcb"),
            QStringLiteral("TARNWICK_PRIVATE_X_SERVER=1") });
    return true;
}

// As root, runs the case again as a user made for it and returns true: its outcome is the
// case's. Otherwise returns false and the case runs here.
inline bool ranAsUnprivilegedUser()
{
    if (::geteuid() != 0)
        return false;
    RerunTest::TestUser user;
    if (!user.made()) {
        ADD_FAILURE() << "could not make a user to run the case as: " << user.error().toStdString();
        return true;
    }
    RerunTest::runAgain(user.asUser(), {});
    return true;
}
