// Trash records (.trashinfo files), which any program can write: a record that is trusted
// names an absolute, clean path, inside its volume's top folder for a volume trash, and
// never the top folder itself; anything else is damaged, never a place to restore to.
//
// Input: the first byte picks the trash (home, a volume at /media/usb, a volume at /), the rest is the file.
#include "FuzzSupport.h"
#include "core/fileops/Trash.h"
#include "core/namespace/FileName.h"

#include <QDir>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int which = data[0] % 3;
    const bool home = which == 0;
    const QString topdir = which == 1 ? QStringLiteral("/media/usb") : which == 2 ? QStringLiteral("/") : QString();
    const QByteArray content(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const Trash::Info info = Trash::parseInfo(content, topdir, home);
    if (info.damaged())
        return 0;
    const QString &path = info.originalPath;
    FUZZ_CHECK(path.startsWith(QLatin1Char('/')), "relative %s", qPrintable(path));
    FUZZ_CHECK(!FileName::encode(path).contains('\0'), "a NUL in %s", qPrintable(path));
    FUZZ_CHECK(QDir::cleanPath(path) == path, "not clean: %s", qPrintable(path));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    FUZZ_CHECK(!parts.contains(QStringLiteral("..")) && !parts.contains(QStringLiteral(".")), "%s", qPrintable(path));
    if (!home) {
        const QString below = topdir == QLatin1String("/") ? topdir : topdir + QLatin1Char('/');
        FUZZ_CHECK(path.startsWith(below) && path.size() > below.size(), "%s outside %s", qPrintable(path),
            qPrintable(topdir));
    }
    return 0;
}
