#pragma once

#include <QByteArray>
#include <QtGlobal>

// Where the load figures come from: the kernel's text files, read whole.
namespace SystemLoad {

QByteArray readProcStat(); // /proc/stat; empty when it cannot be read
QByteArray readProcMeminfo(); // /proc/meminfo; empty when it cannot be read
qint64 clockTicksPerSecond(); // the unit of the /proc/stat counters

} // namespace SystemLoad
