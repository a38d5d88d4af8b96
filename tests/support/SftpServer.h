/*
 * Builds a throwaway sshd in the constructor, step by step: account, password, host key, port,
 * configuration, start, then a wait until the port accepts connections. The first step that fails
 * records its reason and ends the setup, so callers check ready() before they use the address or
 * the login. The process id of the listener ties the rest together: freezing and stopping both
 * find the session processes by walking down from it. Destruction stops the processes first and
 * then deletes the account.
 */
#pragma once

#include "DesktopServices.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

// An sftp server on 127.0.0.1 for one test program: openssh's sshd on a free port with a
// configuration, host key and test user of its own (password login, nothing else). The user and
// everything the server started go when it ends. Needs root.
class SftpServer
{
public:
    SftpServer()
    {
        if (::geteuid() != 0 || !m_scratch.isValid()) {
            m_whyNot = QStringLiteral("needs root");
            return;
        }
        // The process id keeps test programs that run side by side on different accounts: pid
        // 1234567 gives twsftp34567.
        m_user = QStringLiteral("twsftp%1").arg(::getpid() % 100000);
        m_password = QStringLiteral("Pw-%1").arg(QRandomGenerator::global()->generate() % 1000000);
        QString hash;
        if (DesktopServices::run("useradd", { "-m", "-s", "/bin/sh", m_user }) != 0) {
            m_whyNot = QStringLiteral("useradd failed");
            return;
        }
        // Set as soon as the account exists, so the destructor deletes it even when a later step
        // fails.
        m_userMade = true;
        // usermod -p expects a hash that is already computed, and the trim drops the newline
        // openssl prints after it.
        if (DesktopServices::run("openssl", { "passwd", "-6", m_password }, &hash) != 0
            || DesktopServices::run("usermod", { "-p", hash.trimmed(), m_user }) != 0) {
            m_whyNot = QStringLiteral("cannot set the password");
            return;
        }
        const QString key = m_scratch.filePath(QStringLiteral("host_key"));
        if (DesktopServices::run("ssh-keygen", { "-q", "-t", "ed25519", "-N", "", "-f", key }) != 0) {
            m_whyNot = QStringLiteral("ssh-keygen failed");
            return;
        }
        m_port = freePort();
        const QString config = m_scratch.filePath(QStringLiteral("sshd_config"));
        QFile conf(config);
        if (!conf.open(QIODevice::WriteOnly)) {
            m_whyNot = QStringLiteral("cannot write the configuration");
            return;
        }
        // The key path and the user go in through one two-argument arg() call, so a percent
        // sequence in the path is not taken for a placeholder.
        conf.write(
            QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2\nUsePAM no\nPasswordAuthentication yes\n"
                           "KbdInteractiveAuthentication no\nPubkeyAuthentication no\nAllowUsers %3\n"
                           "Subsystem sftp internal-sftp\nPidFile none\n")
                .arg(m_port)
                .arg(key, m_user)
                .toUtf8());
        // Closing flushes the text to disk before sshd reads it.
        conf.close();
        QDir().mkpath(QStringLiteral("/run/sshd"));
        // With -D sshd stays in the foreground instead of forking away, so m_sshd remains the
        // listener's pid, which freeze() and stop() rely on.
        m_sshd = DesktopServices::spawn(QStringLiteral("/usr/sbin/sshd"), { "-D", "-e", "-f", config },
            m_scratch.filePath(QStringLiteral("sshd.log")));
        if (m_sshd <= 0 || !QTest::qWaitFor([this] { return listening(); }, 10000)) {
            m_whyNot = QStringLiteral("sshd did not start");
            return;
        }
    }
    ~SftpServer()
    {
        // Comes before userdel, which refuses to delete an account that still has running
        // processes.
        stop();
        if (m_userMade)
            DesktopServices::run("userdel", { "-r", m_user });
    }
    SftpServer(const SftpServer &) = delete;
    SftpServer &operator=(const SftpServer &) = delete;

    // Tells whether setup succeeded, not whether the server runs now: it stays true after stop().
    bool ready() const { return m_whyNot.isEmpty(); }
    QString whyNot() const { return m_whyNot; }
    QString user() const { return m_user; }
    QString password() const { return m_password; }
    int port() const { return m_port; }
    QString home() const { return QStringLiteral("/home/") + m_user; }
    // The user's home as an address: "sftp://user@127.0.0.1:port/home/user".
    QString address() const { return QStringLiteral("sftp://%1@127.0.0.1:%2%3").arg(m_user).arg(m_port).arg(home()); }
    // A file of the user's, owned by the user.
    bool put(const QString &relative, const QByteArray &content) const
    {
        // Replaces an existing file; the folder must already exist, since open() does not create
        // it.
        QFile f(home() + QLatin1Char('/') + relative);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            return false;
        f.close();
        return DesktopServices::run("chown", { m_user, f.fileName() }) == 0;
    }

    // The server stops answering (its processes stopped, the connection open), and goes on again.
    void freeze(bool frozen)
    {
        // The listener itself is not in this list, so only the sessions open at the time of the
        // call are halted.
        for (pid_t pid : descendantsOf(m_sshd))
            ::kill(pid, frozen ? SIGSTOP : SIGCONT);
    }

    // The server goes away at once: the listener and every session it started.
    void stop()
    {
        if (m_sshd <= 0)
            return;
        // Collected while the listener lives: once it exits, its children get another parent and
        // can't be traced from m_sshd.
        const std::vector<pid_t> sessions = descendantsOf(m_sshd);
        DesktopServices::stop(m_sshd, "sshd");
        for (pid_t pid : sessions)
            DesktopServices::stop(pid, "sshd");
        // Makes a second call, such as the destructor's after a test's own stop(), return at once.
        m_sshd = -1;
    }

private:
    static int freePort()
    {
        // The address is bound with port 0, which makes the kernel pick a free port, and
        // getsockname() reads it back. The result is 0 when either call fails.
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        int port = 0;
        if (::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
            && ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &length) == 0)
            port = ntohs(a.sin_port);
        ::close(s);
        return port;
    }
    bool listening() const
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(quint16(m_port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool up = ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        ::close(s);
        return up;
    }
    // The processes below pid, from their parents in /proc.
    static std::vector<pid_t> descendantsOf(pid_t root)
    {
        std::vector<pid_t> found { root };
        // Passes repeat until one adds nothing, because a child can be listed before its parent.
        // With root 100, 200 its child and 120 a child of 200, the first pass adds 200, the second
        // adds 120 and the third ends the loop.
        for (bool grew = true; grew;) {
            grew = false;
            for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
                bool number = false;
                const pid_t pid = entry.toInt(&number);
                if (!number || std::find(found.begin(), found.end(), pid) != found.end())
                    continue;
                QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
                // A process may exit between the listing and this open; it is skipped.
                if (!stat.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray text = stat.readAll();
                // The program name stands in parentheses and may hold spaces or parentheses
                // itself, so splitting starts after the last one. "42 (a) b) S 7" yields "S" and
                // "7": the state, then the parent's pid.
                const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
                if (fields.size() > 1
                    && std::find(found.begin(), found.end(), pid_t(fields[1].toInt())) != found.end()) {
                    found.push_back(pid);
                    grew = true;
                }
            }
        }
        // The root only seeded the search and is not its own descendant.
        found.erase(found.begin());
        return found;
    }

    QTemporaryDir m_scratch;
    QString m_whyNot;
    QString m_user;
    QString m_password;
    int m_port = 0;
    pid_t m_sshd = -1;
    bool m_userMade = false;
};
