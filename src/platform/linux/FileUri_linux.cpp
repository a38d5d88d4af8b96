// GIO's headers use "signals" as an identifier, which Qt defines as a macro.
#include <gio/gio.h>

#include "core/namespace/FileName.h"
#include "core/system/FileUri.h"

namespace FileUri {

QByteArray of(const QString &path)
{
    const QByteArray bytes = FileName::encode(path);
    if (!bytes.startsWith('/'))
        return {};
    // The default VFS is gvfs's when it is installed: it gives a path below its FUSE
    // folder the URI of the remote place, and a local path its file:// URI.
    GFile *file = g_vfs_get_file_for_path(g_vfs_get_default(), bytes.constData());
    if (!file)
        return {};
    char *uri = g_file_get_uri(file);
    g_object_unref(file);
    QByteArray result(uri ? uri : "");
    g_free(uri);
    return result;
}

} // namespace FileUri
