/*
 * Names, saves, reads, deletes and filters the per-volume index text files. A mount point becomes
 * an escaped file name, which IndexFilePath places directly in the index folder; content then goes
 * out in one call through SaveIndexFile, or piece by piece through IndexFileWriter, whose write()
 * calls must come before its commit(). Text read back can be passed to KeepLinesOfVolume, which
 * tests one line at a time with writable() and compacts the buffer in place. Only IndexFileWriter
 * holds state between calls.
 */
#include "core/index/IndexFormat.h"
#include "core/namespace/FileName.h"
#include "core/namespace/NameDisplay.h"

#include "core/system/FileContent.h"
#include "core/system/LocaleCharset.h"

#include <QCryptographicHash>
#include <QDir>
#include <algorithm>
#include <cstring>

bool IndexCodesetIsUtf8()
{
    const QByteArray codeset = LocaleCharset::processCodeset();
    // An empty codeset counts as UTF-8; the upper-casing below makes "utf-8" and "UTF-8" equal.
    if (codeset.isEmpty())
        return true;
    const QByteArray name = codeset.toUpper();
    return name == "UTF-8" || name == "UTF8" || name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII";
}

bool IndexHoldsName(std::string_view rawName)
{
    return rawName.find_first_of("\r\n") == std::string_view::npos;
}

QString IndexFileName(const QString &mountPoint)
{
    QString name = mountPoint;
    // "%" must be escaped before "/": in the other order the "%" of a fresh "%2F" would itself
    // become "%25". So "/mnt/a%b" gives "%2Fmnt%2Fa%25b".
    name.replace(QLatin1Char('%'), QStringLiteral("%25"));
    name.replace(QLatin1Char('/'), QStringLiteral("%2F"));
    const QString suffix = QStringLiteral(".fileslist");
    // The limit is in encoded bytes, not QString units, since a non-ASCII character can take
    // several bytes.
    if (FileName::encode(name + suffix).size() <= kLongestIndexFileName)
        return name + suffix;
    // Too long for a file name: as much of the front as fits, cut between two
    // characters and never inside a "%25" or "%2F", then "%%" and a digest of the
    // whole mount point. Every other "%" of a name is followed by "2", so a
    // shortened name is never that of a short mount point, and the digest keeps
    // two long mount points with the same front apart.
    const QByteArray digest
        = QCryptographicHash::hash(FileName::encode(mountPoint), QCryptographicHash::Sha256).toHex().left(32);
    const QString tail = QStringLiteral("%%") + QString::fromLatin1(digest) + suffix;
    // The tail takes 2 + 32 + 10 = 44 bytes, which leaves 201 of the 245 for the front.
    qsizetype room = kLongestIndexFileName - FileName::encode(tail).size();
    qsizetype cut = 0;
    while (cut < name.size()) {
        // Each "%" in name now starts a three-unit escape, and a high surrogate takes its partner
        // along. The clamp below covers a lone high surrogate at the very end.
        qsizetype next = cut + (name.at(cut) == QLatin1Char('%') ? 3 : name.at(cut).isHighSurrogate() ? 2 : 1);
        next = std::min(next, name.size());
        const qsizetype bytes = FileName::encode(name.mid(cut, next - cut)).size();
        if (bytes > room)
            break;
        room -= bytes;
        cut = next;
    }
    return name.left(cut) + tail;
}

QString IndexFilePath(const QString &indexFolder, const QString &mountPoint)
{
    return indexFolder + QLatin1Char('/') + IndexFileName(mountPoint);
}

bool IsRemovableIndexFileName(const QString &name)
{
    if (name.startsWith(QLatin1Char('.')))
        return false;
    return name.endsWith(QLatin1String(".fileslist")) || name.contains(QLatin1String(".fileslist.tmp"));
}

bool SaveIndexFile(const QString &path, const QByteArray &content, QString *error, QString *reason)
{
    auto fail = [&](int code) {
        const QString why = QString::fromLocal8Bit(std::strerror(code));
        // Both values go into one arg() call because the path usually contains "%2F": with chained
        // calls the second would also replace the "%2" inside the path.
        if (error)
            *error = QStringLiteral("无法创建文件“%1”。%2").arg(NameDisplay::shown(path), why);
        if (reason)
            *reason = why;
        return false;
    };
    int code = 0;
    if (!FileContent::writeReplacing(FileName::encode(path), content, &code))
        return fail(code);
    return true;
}

IndexFileWriter::IndexFileWriter(const QString &path)
    : m_path(path)
    , m_file(std::make_unique<FileContent::ReplacingWriter>(FileName::encode(path)))
{
}

IndexFileWriter::~IndexFileWriter() = default;

// Returns no result; a caller learns of success or failure from commit() alone.
void IndexFileWriter::write(const char *data, qsizetype size)
{
    m_file->write(data, size);
}

bool IndexFileWriter::commit(QString *error, QString *reason)
{
    int code = 0;
    if (m_file->commit(&code))
        return true;
    const QString why = QString::fromLocal8Bit(std::strerror(code));
    if (error)
        *error = QStringLiteral("无法创建文件“%1”。%2").arg(NameDisplay::shown(m_path), why);
    if (reason)
        *reason = why;
    return false;
}

int DeleteIndexFiles(const QString &indexFolder)
{
    // QDir treats an empty path as the current directory, so without this return matching files
    // there would be removed.
    if (indexFolder.isEmpty())
        return 0;
    QDir dir(indexFolder);
    int removed = 0;
    for (const QString &name : dir.entryList(QDir::Files | QDir::System | QDir::Hidden)) {
        // Hidden names are listed but refused by the name test, and a file that could not be
        // removed is not counted.
        if (IsRemovableIndexFileName(name) && dir.remove(name))
            ++removed;
    }
    return removed;
}

QByteArray ReadWholeFile(const QString &path)
{
    return FileContent::readWhole(FileName::encode(path));
}

namespace {

// The character after the prefix must be "/" or the end, so "/mnt/ab" is not under "/mnt/a".
bool underAny(std::string_view path, const std::vector<std::string> &mounts)
{
    for (const std::string &mount : mounts) {
        if (path.substr(0, mount.size()) == mount && (path.size() == mount.size() || path[mount.size()] == '/'))
            return true;
    }
    return false;
}

bool writable(std::string_view line, std::string_view mountPoint, const std::vector<std::string> &deeperMounts)
{
    if (line.find('\0') != std::string_view::npos)
        return false;
    const size_t mark = line.find("//");
    if (mark == std::string_view::npos)
        return false;
    // The root of "/" is the empty path; every other mount point is written as it stands.
    const std::string_view root = mountPoint == "/" ? std::string_view() : mountPoint;
    const std::string_view path = line.substr(0, mark);
    if (path.substr(0, root.size()) != root)
        return false;
    // For mount point "/mnt/a", the path "/mnt/ab" leaves "b", which lacks the leading "/" and is
    // refused; the mount point itself leaves nothing and passes.
    const std::string_view below = path.substr(root.size());
    if (!below.empty() && below.front() != '/')
        return false;
    if (!deeperMounts.empty() && underAny(path, deeperMounts))
        return false;
    // "/." starts a folder below the mount point, or a file, whose name begins with ".";
    // "//" after the mark is an empty name. The text after the last "/" is no name.
    const std::string_view names = line.substr(mark + 1, line.rfind('/') - mark);
    // names starts at the mark's second "/", so even the first name has a "/" before it:
    // "/mnt/a/b//x/y/" gives below "/b" and names "/x/y/". A folder without files gives just "/",
    // which passes.
    return below.find("/.") == std::string_view::npos && names.find("/.") == std::string_view::npos
        && names.find("//") == std::string_view::npos;
}

} // namespace

size_t KeepLinesOfVolume(
    char *data, size_t size, std::string_view mountPoint, const std::vector<std::string> &deeperMounts)
{
    size_t kept = 0;
    for (size_t at = 0; at < size;) {
        const auto *lf = static_cast<const char *>(std::memchr(data + at, '\n', size - at));
        const size_t end = lf ? size_t(lf - data) + 1 : size;
        // The line is tested without its LF but moved with it; a last line lacking one is kept as
        // it is.
        const size_t textEnd = lf ? end - 1 : end;
        if (writable(std::string_view(data + at, textEnd - at), mountPoint, deeperMounts)) {
            // kept never passes at, so a move overwrites only text already tested. Source and
            // target can overlap: after a dropped 20-byte line, a 30-byte line moves from 20 to 0,
            // hence memmove.
            if (kept != at)
                std::memmove(data + kept, data + at, end - at);
            kept += end - at;
        }
        at = end;
    }
    // Bytes beyond the returned size are leftovers, so the caller must use only the first kept
    // bytes.
    return kept;
}
