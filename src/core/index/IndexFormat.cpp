#include "core/index/IndexFormat.h"
#include "core/namespace/FileName.h"

#include "core/system/FileContent.h"
#include "core/system/LocaleCharset.h"

#include <QCryptographicHash>
#include <QDir>
#include <algorithm>
#include <cstring>

bool IndexCodesetIsUtf8()
{
    const QByteArray codeset = LocaleCharset::processCodeset();
    if (codeset.isEmpty())
        return true;
    const QByteArray name = codeset.toUpper();
    return name == "UTF-8" || name == "UTF8" || name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII";
}

void AppendIndexName(std::string &out, std::string_view rawName)
{
    // The name's own bytes, so a result acts on that file and no other; only a line end, which
    // the line format cannot hold, is replaced.
    const size_t start = out.size();
    out.append(rawName);
    for (size_t i = start; i < out.size(); ++i) {
        if (out[i] == '\r' || out[i] == '\n')
            out[i] = '?';
    }
}

QString IndexFileName(const QString &mountPoint)
{
    QString name = mountPoint;
    name.replace(QLatin1Char('%'), QStringLiteral("%25"));
    name.replace(QLatin1Char('/'), QStringLiteral("%2F"));
    const QString suffix = QStringLiteral(".fileslist");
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
    qsizetype room = kLongestIndexFileName - FileName::encode(tail).size();
    qsizetype cut = 0;
    while (cut < name.size()) {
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
        if (error)
            *error = QStringLiteral("无法创建文件“%1”。%2").arg(path, why);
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
        *error = QStringLiteral("无法创建文件“%1”。%2").arg(m_path, why);
    if (reason)
        *reason = why;
    return false;
}

int DeleteIndexFiles(const QString &indexFolder)
{
    if (indexFolder.isEmpty())
        return 0;
    QDir dir(indexFolder);
    int removed = 0;
    for (const QString &name : dir.entryList(QDir::Files | QDir::System | QDir::Hidden)) {
        if (IsRemovableIndexFileName(name) && dir.remove(name))
            ++removed;
    }
    return removed;
}

QByteArray ReadWholeFile(const QString &path)
{
    return FileContent::readWhole(FileName::encode(path));
}

size_t DropLinesWithNul(char *data, size_t size)
{
    if (!std::memchr(data, 0, size))
        return size;
    size_t kept = 0;
    for (size_t at = 0; at < size;) {
        const auto *lf = static_cast<const char *>(std::memchr(data + at, '\n', size - at));
        const size_t end = lf ? size_t(lf - data) + 1 : size;
        if (!std::memchr(data + at, 0, end - at)) {
            std::memmove(data + kept, data + at, end - at);
            kept += end - at;
        }
        at = end;
    }
    return kept;
}
