#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstddef>

class QFile;

// The content of files, read or written whole.
namespace FileContent {

// A regular file's content mapped read-only for one pass front to back; another
// program may shorten the file meanwhile, so every read of it goes through BusGuard.
// folderFd is an open folder or DirectoryReader::kWorkingFolder.
class MappedFile
{
public:
    MappedFile(int folderFd, const char *name);
    ~MappedFile();
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    // Null for anything but a non-empty regular file that could be mapped.
    const uchar *data() const { return m_data; }
    qsizetype size() const { return m_size; }

private:
    const uchar *m_data = nullptr;
    qsizetype m_size = 0;
};

// A regular file read front to back in pieces into its reader's own buffer: for a walk over many
// files, where a copy costs less than a mapping and a file shortened meanwhile simply ends early.
// folderFd is an open folder or DirectoryReader::kWorkingFolder; a link is followed.
class FileReader
{
public:
    FileReader(int folderFd, const char *name);
    ~FileReader();
    FileReader(const FileReader &) = delete;
    FileReader &operator=(const FileReader &) = delete;

    // False for anything but a regular file that could be opened (a pipe or a device is not waited on).
    bool isOpen() const { return m_fd >= 0; }
    qint64 size() const { return m_size; } // as it was opened
    // Up to capacity bytes of what is left of size(); 0 at its end or on an error.
    qsizetype read(char *to, qsizetype capacity);

private:
    int m_fd = -1;
    qint64 m_size = 0;
    qint64 m_read = 0;
};

// What tells one version of a file from the next: a file renamed into place, or
// changed where it stands, differs in one of them.
struct Identity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const Identity &) const = default;
};
// Which files a reader takes: any regular file (links followed), or only a regular
// file of this user's own that nobody else may write, never through a link: what
// others could have written must not tell this user's programs what to act on.
enum class Taken { AnyFile, OwnFile };

// The file at the path; false when there is none (or none that is taken).
bool identify(const QByteArray &nativePath, Identity &identity, Taken taken = Taken::AnyFile);

// A regular file's content copied into pages of this process's own, made in one go:
// it never changes under its reader, whatever happens to the file.
class PageCopy
{
public:
    explicit PageCopy(const QByteArray &nativePath, Taken taken = Taken::AnyFile);
    ~PageCopy();
    PageCopy(const PageCopy &) = delete;
    PageCopy &operator=(const PageCopy &) = delete;

    // Null when the file was no readable, non-empty regular file.
    char *data() const { return m_data; }
    std::size_t size() const { return m_size; } // what was read
    const Identity &identity() const { return m_identity; } // of the file as it was opened
    void release(); // data becomes null

private:
    char *m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    Identity m_identity;
};

// The whole content of a regular file; empty when it cannot be read.
QByteArray readWhole(const QByteArray &nativePath, Taken taken = Taken::AnyFile);

// Writes content under a temporary name beside the path (the path and ".tmpXXXXXX"),
// mode 0600, and renames it into place. False with the system's error number.
bool writeReplacing(const QByteArray &nativePath, const QByteArray &content, int *error);

// The same for a file the user asked to have written, such as a saved list: a file replaced keeps
// its mode, a new one gets what the user's file mode mask lets files have.
bool writeUserFile(const QByteArray &nativePath, const QByteArray &content, int *error);

// The same in pieces, for content too large to hold whole: the temporary file is made at
// once and written as the pieces come; commit() renames it into place, and without a
// commit it is removed when the writer goes.
class ReplacingWriter
{
public:
    explicit ReplacingWriter(const QByteArray &nativePath);
    ~ReplacingWriter();
    ReplacingWriter(const ReplacingWriter &) = delete;
    ReplacingWriter &operator=(const ReplacingWriter &) = delete;

    void write(const char *data, qsizetype size); // an error is kept for commit()
    // False with the system's error number of the first thing that failed.
    bool commit(int *error);

private:
    QByteArray m_path;
    QByteArray m_temporary;
    int m_fd = -1;
    int m_error = 0;
};

// Opens file (which then has no name of its own) for reading the regular file at path, found by
// the path's exact bytes (FileName): Qt's own open turns a byte that is not UTF-8 into U+FFFD, and
// so opens another file of that name or none. False for anything but a regular file that could be
// opened (a pipe or a device is not waited on).
bool openExact(QFile &file, const QString &path);

// A regular file held open for reading, found by its path's exact bytes and closed with the
// object, on any thread: for a component that opens the file anew by the name of the open one.
class OpenFile
{
public:
    explicit OpenFile(const QString &path);
    ~OpenFile();
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // A name of the open file that Qt's own calls can take whatever the file's own name holds:
    // this process's name of the descriptor, valid while the object lives. Empty when not open.
    QString name() const;

private:
    int m_fd = -1;
};

// The size of an open file as it is now, -1 when unknown.
qint64 sizeOfOpen(int fileHandle);

} // namespace FileContent
