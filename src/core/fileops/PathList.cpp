/*
 * Joins paths into one text and splits it back; an empty path does not survive the round trip.
 */
#include "core/fileops/PathList.h"

namespace PathList {

QString fromPaths(const QStringList &paths)
{
    QString list;
    for (const QString &p : paths) {
        list += p;
        list += QChar(0);
    }
    return list;
}

QStringList toPaths(const QString &pathList)
{
    QStringList paths = pathList.split(QChar(0));
    if (!paths.isEmpty() && paths.last().isEmpty())
        paths.removeLast();
    // Adjacent U+0000s leave empty pieces: "/a", "", "/b" becomes "/a", "/b".
    paths.removeAll(QString());
    return paths;
}

} // namespace PathList
