/*
 * Turns the text of /proc/meminfo into byte figures and a load percentage. The lines are first
 * gathered by name, so their order does not matter, and the figures are then worked out from that
 * table.
 */
#include "core/folderinfo/MemoryStatus.h"

#include "core/system/SystemLoad.h"

#include <QHash>

MemoryStatus MemoryStatus::fromMeminfo(const QByteArray &text)
{
    // "Name:   123456 kB" per line.
    QHash<QByteArray, quint64> kb;
    for (const QByteArray &line : text.split('\n')) {
        int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        QByteArray value = line.mid(colon + 1).trimmed();
        int space = value.indexOf(' ');
        bool ok = false;
        // "16384 kB" is cut at the space and gives 16384; a value that is no number is skipped.
        quint64 n = (space < 0 ? value : value.left(space)).toULongLong(&ok);
        if (ok)
            kb.insert(line.left(colon), n);
    }
    MemoryStatus s;
    s.totalPhys = kb.value("MemTotal") * 1024;
    // Kernels before 3.14 have no MemAvailable; free plus caches is its old estimate.
    if (kb.contains("MemAvailable"))
        s.availPhys = kb.value("MemAvailable") * 1024;
    else
        s.availPhys = (kb.value("MemFree") + kb.value("Buffers") + kb.value("Cached")) * 1024;
    // Keeps the unsigned subtraction below from wrapping.
    s.availPhys = qMin(s.availPhys, s.totalPhys);
    s.totalPageFile = kb.value("SwapTotal") * 1024;
    s.availPageFile = qMin(kb.value("SwapFree") * 1024, s.totalPageFile);
    // Adding half the total rounds to nearest: 666 used of 1000 gives 67100 / 1000 = 67.
    if (s.totalPhys > 0)
        s.memoryLoad = int(((s.totalPhys - s.availPhys) * 100 + s.totalPhys / 2) / s.totalPhys);
    return s;
}

MemoryStatus MemoryStatus::current()
{
    return fromMeminfo(SystemLoad::readProcMeminfo());
}
