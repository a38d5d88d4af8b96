#pragma once

#include <QDateTime>
#include <QString>

// What the properties window says of one file or folder, read from its own bytes (FileName):
// the item itself, a link not followed but named with its target. Asks the system (and, for
// the owner's name, the user database): call from a worker.
struct ItemProperties
{
    enum class Kind { Missing, File, Folder, Link, Special };
    Kind kind = Kind::Missing;
    int error = 0; // why it is Missing
    bool linksToFolder = false; // a link whose target is a folder
    QString linkTarget; // a link's text, as the link holds it
    qint64 size = 0;
    QDateTime created; // invalid where the file system keeps no birth time
    QDateTime modified;
    QDateTime accessed;
    quint32 ownerId = 0;
    quint32 groupId = 0;
    QString owner; // empty when the user database has no name for the number
    QString group;
    quint32 mode = 0; // permission bits

    bool exists() const { return kind != Kind::Missing; }
    // Counted and shown as a folder: a folder, or a link to one.
    bool isFolder() const { return kind == Kind::Folder || (kind == Kind::Link && linksToFolder); }

    // Owner and group names ask the user database: left out for many items, which show none.
    enum class Names { Read, Skip };
    static ItemProperties read(const QString &path, Names names = Names::Read);
};
