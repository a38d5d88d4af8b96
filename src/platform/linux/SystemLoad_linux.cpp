#include "core/system/SystemLoad.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

// A plain read: QFile would stat and buffer for a file read once a second.
QByteArray readWhole(const char *path)
{
    QByteArray out;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return out;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        out.append(buffer, n);
    }
    ::close(fd);
    return out;
}

} // namespace

namespace SystemLoad {

QByteArray readProcStat()
{
    return readWhole("/proc/stat");
}

QByteArray readProcMeminfo()
{
    return readWhole("/proc/meminfo");
}

qint64 clockTicksPerSecond()
{
    long ticks = ::sysconf(_SC_CLK_TCK);
    return ticks > 0 ? ticks : 100;
}

} // namespace SystemLoad
