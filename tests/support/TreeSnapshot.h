#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QString>
#include <functional>
#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

// Everything a faithful copy must keep of a tree: per relative path its kind, bytes or link
// target, permissions and modification time. Two equal snapshots are byte-for-byte equal trees.
inline QMap<QString, QString> treeSnapshot(const QString &root)
{
    QMap<QString, QString> out;
    std::function<void(const QString &, const QString &)> walk = [&](const QString &path, const QString &rel) {
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return;
        QString line = QStringLiteral("mode=%1 mtime=%2.%3 ")
                           .arg(st.st_mode & 07777, 0, 8)
                           .arg(qint64(st.st_mtim.tv_sec))
                           .arg(qint64(st.st_mtim.tv_nsec));
        if (S_ISLNK(st.st_mode)) {
            char buf[4096];
            ssize_t n = ::readlink(QFile::encodeName(path).constData(), buf, sizeof buf);
            // A link's own mode and time are not portable to keep; its target is what counts.
            out[rel] = QStringLiteral("link ") + QString::fromUtf8(buf, int(n));
            return;
        }
        if (S_ISDIR(st.st_mode)) {
            out[rel] = QStringLiteral("folder ") + line;
            QDir dir(path);
            for (const QString &n :
                dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
                walk(path + QLatin1Char('/') + n, rel.isEmpty() ? n : rel + QLatin1Char('/') + n);
            return;
        }
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&f);
        out[rel] = QStringLiteral("file ") + line + QStringLiteral("size=%1 sha256=").arg(qint64(st.st_size))
            + QString::fromLatin1(hash.result().toHex());
    };
    walk(root, QString());
    return out;
}

// Names in a folder tree that a copy in progress would leave behind.
inline QStringList leftoverParts(const QString &root)
{
    QStringList found;
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        if (p.endsWith(QLatin1String(".part")) || p.contains(QLatin1String(".old.")))
            found << p;
    }
    return found;
}

// Readable failures for the Qt strings these tests compare.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
