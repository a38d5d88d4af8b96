#pragma once

#include <QDir>
#include <QTest>

#include <poll.h>
#include <unistd.h>

// Waits until no inotify instance of this process holds an unread event: the watching
// threads have read everything the changes made so far queued (the kernel queues an
// event before the call that caused it returns). Tells "read and not raised" apart from
// "not read yet" without waiting for a time.
inline bool watchEventsAllRead(int ms = 5000)
{
    return QTest::qWaitFor(
        [] {
            const QStringList fds = QDir(QStringLiteral("/proc/self/fd"))
                                        .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
            for (const QString &name : fds) {
                const QByteArray link = "/proc/self/fd/" + name.toLatin1();
                char target[64] = {};
                const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
                if (n <= 0 || QByteArray(target, int(n)) != "anon_inode:inotify")
                    continue;
                struct pollfd p = { name.toInt(), POLLIN, 0 };
                if (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN))
                    return false;
            }
            return true;
        },
        ms);
}
