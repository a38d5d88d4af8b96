#pragma once

#include "RerunTest.h"

#include <QByteArray>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

// A program run beside the test while the test's own event loop goes on (a screen reader's client
// that asks this process questions, another X client, a drag peer). Started with posix_spawn, not
// QProcess: QProcess's child runs Qt's code in the test's memory until exec, which leaves the
// thread sanitizer blind to the test thread's later locks and makes it report races in code that
// has none. Stopped by its own process id, never by name.
class ChildProcess
{
public:
    enum class Channels { Separate, Merged };

    ChildProcess() = default;
    ~ChildProcess() { kill(); }
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Runs words[0] (searched in PATH) with its words and the environment plus extra ("NAME=value").
    bool start(const QStringList &words, Channels channels = Channels::Separate, const QStringList &extra = {})
    {
        const RerunTest::SpawnWords spawned(words, extra);

        int out[2] = { -1, -1 };
        int err[2] = { -1, -1 };
        if (::pipe2(out, O_CLOEXEC) != 0)
            return false;
        if (channels == Channels::Separate && ::pipe2(err, O_CLOEXEC) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, channels == Channels::Separate ? err[1] : out[1], 2);
        const int failed = ::posix_spawnp(&m_pid, spawned.argv()[0], &actions, nullptr, spawned.argv(), spawned.envp());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (err[1] >= 0)
            ::close(err[1]);
        m_out = out[0];
        m_err = err[0];
        for (int fd : { m_out, m_err })
            if (fd >= 0)
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        if (failed != 0) {
            m_pid = -1;
            m_errors = "could not start " + spawned.program() + ": " + QByteArray(::strerror(failed));
            return false;
        }
        return true;
    }

    // True until the child has ended (it is reaped then); reads what it wrote so far.
    bool running()
    {
        drain();
        if (m_pid <= 0)
            return false;
        int status = 0;
        const pid_t got = ::waitpid(m_pid, &status, WNOHANG);
        if (got == 0 || (got < 0 && errno == EINTR))
            return true;
        m_exitCode = got == m_pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m_pid = -1;
        drain();
        return false;
    }

    // Waits for the end with this thread's event loop running, without pauses: every question
    // the child asks this process is answered at the loop's next turn. False if it did not end.
    bool waitForFinished(int timeoutMs)
    {
        if (!running())
            return true;
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (!running())
                loop.quit();
        });
        check.start(10);
        std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
        for (int fd : { m_out, m_err }) {
            if (fd < 0)
                continue;
            notifiers.push_back(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read));
            QSocketNotifier *notifier = notifiers.back().get();
            QObject::connect(notifier, &QSocketNotifier::activated, &loop, [this, notifier, fd] {
                if (!drainOne(fd, fd == m_out ? m_output : m_errors))
                    notifier->setEnabled(false); // closed: nothing more to read there
            });
        }
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        return !running();
    }

    // Its exit status, -1 while it runs or when it did not end by itself.
    int exitCode() const { return m_pid > 0 ? -1 : m_exitCode; }

    // What it wrote (both channels when merged), taken out.
    QByteArray readStandardOutput()
    {
        drain();
        return std::exchange(m_output, QByteArray());
    }
    QByteArray readStandardError()
    {
        drain();
        return std::exchange(m_errors, QByteArray());
    }

    // Ends it (SIGKILL, by its id, which is still its own: it is not reaped yet) and reaps it.
    void kill()
    {
        if (m_pid > 0 && running()) {
            ::kill(m_pid, SIGKILL);
            while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) { }
            m_pid = -1;
            m_exitCode = -1;
        }
        for (int *fd : { &m_out, &m_err }) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

private:
    void drain()
    {
        if (m_out >= 0)
            drainOne(m_out, m_output);
        if (m_err >= 0)
            drainOne(m_err, m_errors);
    }

    // Reads what is there now; false once the writing end is closed.
    static bool drainOne(int fd, QByteArray &into)
    {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                into.append(buffer, n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                return n < 0; // EAGAIN: still open, nothing yet
        }
    }

    pid_t m_pid = -1;
    int m_exitCode = -1;
    int m_out = -1;
    int m_err = -1;
    QByteArray m_output;
    QByteArray m_errors;
};
