#pragma once

#include "core/navigation/TabCaption.h"

#include <QLocale>
#include <QString>

struct MemoryStatus;

// The texts of the two status lines, built from figures so tests reach them
// without a window. Decimals use the locale's decimal separator and no group separator.
namespace StatusTexts {

// "0.00": at least one integer digit, exactly two decimals.
QString fixed2(double value, const QLocale &locale = QLocale());

// Bytes in GB, rounded to hundredths (halves to even), printed without trailing zeros.
QString gbShortForm(quint64 bytes, const QLocale &locale = QLocale());

// drivePart(label)     总空间:total G 剩余空间:free G
QString driveText(const QString &drivePart, const QString &label, quint64 totalBytes, quint64 freeBytes,
    const QLocale &locale = QLocale());
// A drive text as driveText makes it, shortened to maxWidth: the drive part
// (a mount point) gives way, elided in its middle; the label and the figures
// stay. Other texts are elided in their middle.
QString fitDriveText(const QString &text, int maxWidth, const TextWidthFn &width);

// 当前目录大小为:1234.50MB
QString folderSizeText(quint64 bytes, const QLocale &locale = QLocale());

// CPU占用率:12.34%  (percent, not clamped)
QString cpuLoadText(double percent, const QLocale &locale = QLocale());

// 内存占用率:45% || 总物理内存:...MB  已用物理内存:...MB  交换文件大小:...MB  已用交换文件:...MB
QString memoryText(const MemoryStatus &status, const QLocale &locale = QLocale());

} // namespace StatusTexts
