#pragma once

#include <QByteArray>
#include <QtGlobal>

// The machine's memory figures in bytes; the page file figures are the swap figures.
struct MemoryStatus
{
    int memoryLoad = 0; // percent of physical memory in use, rounded to a whole number
    quint64 totalPhys = 0;
    quint64 availPhys = 0;
    quint64 totalPageFile = 0;
    quint64 availPageFile = 0;

    // Reads /proc/meminfo text; absent fields count as 0.
    static MemoryStatus fromMeminfo(const QByteArray &text);
    static MemoryStatus current();
};
