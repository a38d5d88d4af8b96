#pragma once

#include <QString>

// The folder and the name of a POSIX path, and a path made of the two.
namespace PathParts {

inline QString withoutFinalSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

inline QString parentOf(const QString &path)
{
    const QString p = withoutFinalSlash(path);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : p.left(slash);
}

inline QString nameOf(const QString &path)
{
    const QString p = withoutFinalSlash(path);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

inline QString joined(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace PathParts
