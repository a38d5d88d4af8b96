#pragma once

#include "core/system/FileContent.h"

#include <memory>

#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

// The volume index: one text file per volume naming every folder and every file
// in it, written by Tarnwick and searched by vindle.
//
// Format. One line per folder of the volume, the root included, depth first with
// a folder's line before the lines of its sub-folders; sub-folders and files in
// the order the file system lists them:
//
//     <folder path without a final "/">//<file name>/<file name>/ ... LF
//
// "/" cannot occur in a POSIX name, so the first "//" of a line ends the folder
// path and every later "/" ends one file name. The root of the "/" volume has the
// empty path, so its line begins with "//"; a folder without files ends in "//".
// Names keep their own bytes. Left out: names beginning with ".", names holding CR
// or LF (no line can hold them, and any stand-in would read as another name), a
// folder so left out with everything below it, links to folders (a link to
// anything else is listed as a file), and other mounts with everything below them.
//
// A reader takes only the lines the writer of that volume can have written: no
// NUL, the mark present, the folder path the mount point or below it, no name
// empty or beginning with "." (so never "." or ".."), and no folder below the
// mount point so named. Any other line, whoever wrote it, would name a file the
// volume's walk never saw, or one on another volume.
//
// File name: the mount point with "%" written "%25" and "/" written "%2F", then
// ".fileslist" ("%2F.fileslist" for "/"). A name longer than kLongestIndexFileName
// bytes keeps as much of its front as fits, then "%%", 32 hex digits of the SHA-256
// of the whole mount point and ".fileslist". Files are mode 0600, written whole
// under a temporary name (the name and ".tmpXXXXXX") and renamed into place.

// Whether the index can hold a name: no CR or LF in it.
bool IndexHoldsName(std::string_view rawName);

// True when the locale's character set is UTF-8 (or plain ASCII, which file names
// on this platform are read as UTF-8 under).
bool IndexCodesetIsUtf8();

// 255 bytes, the longest name a file system takes, less what the temporary adds.
inline constexpr qsizetype kLongestIndexFileName = 255 - 10;
// Writer and reader both name a volume's file by this rule.
QString IndexFileName(const QString &mountPoint);
QString IndexFilePath(const QString &indexFolder, const QString &mountPoint);
// Whether a name in the index folder is an index file that closing removes
// (index files, and temporaries a crashed writer left; never hidden names).
bool IsRemovableIndexFileName(const QString &name);

// Writes content under a temporary name in the same folder and renames it into place.
// On failure error is the whole message, reason the system's part of it.
bool SaveIndexFile(const QString &path, const QByteArray &content, QString *error = nullptr, QString *reason = nullptr);
// The same for an index written as its walk goes: the lines go to a temporary file at once,
// which commit() puts in place; without a commit nothing changes.
class IndexFileWriter
{
public:
    explicit IndexFileWriter(const QString &path);
    ~IndexFileWriter();
    void write(const char *data, qsizetype size);
    bool commit(QString *error = nullptr, QString *reason = nullptr);

private:
    QString m_path;
    std::unique_ptr<FileContent::ReplacingWriter> m_file;
};
// Removes the index files of the folder; returns how many were removed.
int DeleteIndexFiles(const QString &indexFolder);

// The whole content of a regular file; empty when it cannot be read.
QByteArray ReadWholeFile(const QString &path);

// Drops in place every line that the writer of the volume at mountPoint (its bytes)
// cannot have written (see the format above) and returns the new size. The writer stays
// on its volume, so lines at or below another mount point under it (deeperMounts, each
// without a final "/") are dropped too: their paths name another volume's files.
size_t KeepLinesOfVolume(
    char *data, size_t size, std::string_view mountPoint, const std::vector<std::string> &deeperMounts = {});
