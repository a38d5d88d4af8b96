/*
 * Formats byte counts and percentages into the status strings, and shortens the drive string to a
 * given width. Sizes are divided by powers of 1024, and every decimal passes through
 * withoutGroups. driveText and fitDriveText share FiguresStart: the second finds the label by
 * searching for that marker, so a change to the layout of one must be matched in the other.
 */
#include "core/folderinfo/StatusTexts.h"

#include "core/folderinfo/MemoryStatus.h"
#include "core/system/ElideText.h"

#include <cmath>

namespace {

QLocale withoutGroups(QLocale locale)
{
    // Adds to the options already set, so the locale's other number options survive.
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale;
}

// Between the drive part with its label and the figures of a drive text.
const QString FiguresStart = QStringLiteral("     总空间:");

QString megabytes(quint64 bytes, const QLocale &locale)
{
    return StatusTexts::fixed2(double(bytes) / 1024.0 / 1024.0, locale);
}

} // namespace

namespace StatusTexts {

QString fixed2(double value, const QLocale &locale)
{
    return withoutGroups(locale).toString(value, 'f', 2);
}

QString gbShortForm(quint64 bytes, const QLocale &locale)
{
    // Scaled to hundredths so that rounding to a whole number keeps two decimals: 1610612736 bytes
    // become 150, then 1.5.
    long double hundredths = (long double)bytes / 1024.0L / 1024.0L / 1024.0L * 100.0L;
    // nearbyint follows the default rounding mode: an exact half goes to the even neighbour.
    double rounded = double(std::nearbyint(hundredths) / 100.0L);
    return withoutGroups(locale).toString(rounded, 'f', QLocale::FloatingPointShortest);
}

QString driveText(
    const QString &drivePart, const QString &label, quint64 totalBytes, quint64 freeBytes, const QLocale &locale)
{
    return drivePart + QLatin1Char('(') + label + QLatin1Char(')') + FiguresStart + gbShortForm(totalBytes, locale)
        + QStringLiteral(" G") + QStringLiteral(" 剩余空间:") + gbShortForm(freeBytes, locale) + QStringLiteral(" G");
}

QString fitDriveText(const QString &text, int maxWidth, const TextWidthFn &width)
{
    // The last occurrence is taken because the drive part or the label may contain the same
    // characters.
    const qsizetype figures = text.lastIndexOf(FiguresStart);
    // The label is the bracketed part before the figures, brackets inside it balanced.
    qsizetype open = -1;
    if (figures > 0 && text[figures - 1] == QLatin1Char(')')) {
        int depth = 0;
        // Walks back from the closing bracket until the depth returns to 0: in "/mnt(Data (1))"
        // the inner pair raises it to 2 and back to 1, and the bracket at index 4 ends the search.
        // A label with an unmatched ")" may leave open at -1, and the text is then elided as a
        // whole.
        for (qsizetype i = figures - 1; i >= 0 && open < 0; --i) {
            if (text[i] == QLatin1Char(')'))
                ++depth;
            else if (text[i] == QLatin1Char('(') && --depth == 0)
                open = i;
        }
    }
    if (open < 0)
        return ElideText::keepingEnds(QString(), text, QString(), maxWidth, width);
    return ElideText::keepingEnds(QString(), text.left(open), text.mid(open), maxWidth, width);
}

QString folderSizeText(quint64 bytes, const QLocale &locale)
{
    return QStringLiteral("当前目录大小为:") + megabytes(bytes, locale) + QStringLiteral("MB");
}

QString cpuLoadText(double percent, const QLocale &locale)
{
    return QStringLiteral("CPU占用率:") + fixed2(percent, locale) + QLatin1Char('%');
}

QString memoryText(const MemoryStatus &s, const QLocale &locale)
{
    // The figures are 64-bit: machines with more than 4 GB show what they have.
    quint64 usedPhys = s.totalPhys >= s.availPhys ? s.totalPhys - s.availPhys : 0;
    // Unsigned figures would wrap to a huge number if more were available than exists, so that
    // case counts as 0 used.
    quint64 usedPage = s.totalPageFile >= s.availPageFile ? s.totalPageFile - s.availPageFile : 0;
    return QStringLiteral("内存占用率:") + QString::number(s.memoryLoad) + QStringLiteral("% || ")
        + QStringLiteral("总物理内存:") + megabytes(s.totalPhys, locale) + QStringLiteral("MB  ")
        + QStringLiteral("已用物理内存:") + megabytes(usedPhys, locale) + QStringLiteral("MB  ")
        + QStringLiteral("交换文件大小:") + megabytes(s.totalPageFile, locale) + QStringLiteral("MB  ")
        + QStringLiteral("已用交换文件:") + megabytes(usedPage, locale) + QStringLiteral("MB");
}

} // namespace StatusTexts
