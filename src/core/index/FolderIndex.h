#pragma once

#include "core/system/SharedText.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <string_view>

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
// Text is in the locale's character set; CR, LF and bytes that the character set
// cannot represent are written "?". Left out: names beginning with ".", links to
// folders (a link to anything else is listed as a file), and other mounts with
// everything below them.
//
// File name: the mount point with "%" written "%25" and "/" written "%2F", then
// ".fileslist" ("%2F.fileslist" for "/"). A name longer than kLongestIndexFileName
// bytes keeps as much of its front as fits, then "%%", 32 hex digits of the SHA-256
// of the whole mount point and ".fileslist". Files are mode 0600, written whole
// under a temporary name (the name and ".tmpXXXXXX") and renamed into place.

struct FolderIndexResult
{
    enum class Status {
        Complete,
        Unreadable, // the folder itself could not be listed: its line alone was written
        Missing, // the folder is not there (or no longer a folder): nothing written
        Stopped,
    };
    Status status = Status::Complete;
    qint64 folders = 0;
    qint64 files = 0;
};

struct FolderIndexOptions
{
    int threads = 0; // 0: one per processor, at most 16
    const std::atomic_bool *stop = nullptr;
};

// Appends to out the lines of folder and of its whole sub-tree, staying on the
// file system of folder.
FolderIndexResult WriteFolderIndex(const QString &folder, QByteArray &out, const FolderIndexOptions &options = {});

// Appends one name as the index writes it: its own bytes, CR and LF written "?".
void AppendIndexName(std::string &out, std::string_view rawName);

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
// Removes the index files of the folder; returns how many were removed.
int DeleteIndexFiles(const QString &indexFolder);

// The whole content of a regular file; empty when it cannot be read.
QByteArray ReadWholeFile(const QString &path);

// Turns a–z into A–Z and leaves every other unit unchanged.
void FoldAsciiCase(char *data, qsizetype size);
void FoldAsciiCase(char16_t *data, qsizetype size);

// The 0-based position of the first occurrence of pattern in text at or after
// start, -1 when there is none or pattern is empty. Linear in the text.
qsizetype FindSubstring(std::string_view text, std::string_view pattern, qsizetype start);
qsizetype FindSubstring(std::u16string_view text, std::u16string_view pattern, qsizetype start);

// One name-search hit in an index text, as positions in that text.
struct IndexHit
{
    enum class Kind { Folder, File };
    Kind kind = Kind::File;
    qsizetype lineStart = 0; // first unit of the line
    qsizetype pathEnd = 0; // where the line's "//" begins: the folder path is [lineStart, pathEnd)
    qsizetype nameStart = 0; // the found name is [nameStart, nameEnd); for a folder it lies in the path
    qsizetype nameEnd = 0;
};

// No name holds a NUL: a line with one was not written by the index, and its parts
// would name another file or a folder above it. Drops such lines in place and
// returns the new size; an index without a NUL is left as it is.
size_t DropLinesWithNul(char *data, size_t size);

// Runs the hit rules over one index text: a hit ends at the first "/" at or
// after it; the "/" that begins the line's "//" makes a folder hit, one after the
// "//" a file hit, any other (or none before the line's end) no result. The next
// search begins after that "/", so a name gives one result at most. onHit returns
// false to stop. Returns the number of hits.
qsizetype SearchIndexText(std::string_view text, std::string_view query, bool caseSensitive,
    const std::function<bool(const IndexHit &)> &onHit);
qsizetype SearchIndexText(std::u16string_view text, std::u16string_view query, bool caseSensitive,
    const std::function<bool(const IndexHit &)> &onHit);

struct NameQuery
{
    QString text;
    bool caseSensitive = false;
    QStringList mountPoints; // the checked volumes, in list order
    QString indexFolder;
};

// Searches the index files of the query's volumes in order and hands every result
// to found, in index order, as the folder that holds it (ending with "/") and its
// name, both UTF-8 and valid only during the call. A file that cannot be read
// gives no results. Ends early when stop is set or found returns false. Returns
// the number of results.
qsizetype SearchIndexes(const NameQuery &query,
    const std::function<bool(std::string_view location, std::string_view filename)> &found,
    const std::atomic_bool *stop = nullptr);

// The same, with the text the views point into when it outlives the call: while
// its keeper is held, the views stay valid (null when they last only for the call).
using NameResultSink
    = std::function<bool(std::string_view location, std::string_view filename, const SharedText *text)>;
qsizetype SearchIndexes(const NameQuery &query, const NameResultSink &found, const std::atomic_bool *stop = nullptr);
