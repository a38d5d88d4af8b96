/*
 * Creates files, folders and links below a temporary root, making parent folders as needed, and
 * returns full paths whether or not creation succeeded.
 */
#include "TempTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>

TempTree::TempTree()
    : m_root(m_dir.path())
{
}

TempTree::~TempTree()
{
    // Removed by raw name: Qt cannot name files whose bytes are no valid text, and would leave them.
    std::error_code ignored;
    // The error_code overload reports failure without throwing from the destructor; it runs before
    // m_dir's own cleanup.
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(m_root).toStdString()), ignored);
}

QString TempTree::path(const QString &relative) const
{
    return relative.isEmpty() ? m_root : m_root + QLatin1Char('/') + relative;
}

QString TempTree::file(const QString &relative, const QByteArray &content)
{
    QString full = path(relative);
    QDir().mkpath(QFileInfo(full).path());
    QFile f(full);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return full;
}

QString TempTree::folder(const QString &relative)
{
    QString full = path(relative);
    QDir().mkpath(full);
    return full;
}

QString TempTree::symlink(const QString &relative, const QString &target)
{
    QString full = path(relative);
    QDir().mkpath(QFileInfo(full).path());
    // The target is not resolved against the root: a relative one counts from the link's folder.
    QFile::link(target, full);
    return full;
}
