/*
 * Makes a fresh temporary folder under TMPDIR, or /tmp if that is empty, on first use, and aborts
 * the process if that fails.
 */
#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <unistd.h>

const QString &FuzzFolder()
{
    static const QString folder = [] {
        QByteArray base = qgetenv("TMPDIR");
        if (base.isEmpty())
            base = "/tmp";
        QByteArray pattern = base + "/tarnwick-fuzz-XXXXXX";
        const char *made = ::mkdtemp(pattern.data());
        if (!made)
            std::abort();
        return QFile::decodeName(made);
    }();
    return folder;
}
