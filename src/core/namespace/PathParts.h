#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

// The folder and the name of a POSIX path, and a path made of the two: the one place
// paths are joined and trimmed by hand.
namespace PathParts {

// Without the slashes at its end, "/" staying "/".
inline QString withoutFinalSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// With one slash at its end, as a prefix of the paths inside the folder.
inline QString withFinalSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// The same for a path's bytes.
inline QByteArray withFinalSlash(QByteArray folder)
{
    if (!folder.endsWith('/'))
        folder += '/';
    return folder;
}

// Without "." and ".." and doubled slashes, read as text; ".." above "/" is "/" itself, as the
// system reads it, so a typed "/../etc" is shown as the "/etc" it opens.
inline QString cleaned(const QString &path)
{
    QString clean = QDir::cleanPath(path);
    while (clean.startsWith(QLatin1String("/..")) && (clean.size() == 3 || clean[3] == QLatin1Char('/')))
        clean.remove(0, 3);
    return clean.isEmpty() && path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : clean;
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

// Whether path lies below folder (not folder itself).
inline bool isInside(const QString &path, const QString &folder)
{
    return path.startsWith(withFinalSlash(folder));
}

// Two paths of one folder whose names differ only in case: on a volume that ignores case
// (FAT, exFAT) the second names the first item, not another one.
inline bool differOnlyInCase(const QString &a, const QString &b)
{
    if (parentOf(a) != parentOf(b))
        return false;
    const QString nameA = nameOf(a), nameB = nameOf(b);
    return nameA != nameB && nameA.toCaseFolded() == nameB.toCaseFolded();
}

} // namespace PathParts
