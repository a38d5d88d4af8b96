#include "core/search/TextSearch.h"
#include "core/namespace/FileName.h"

#include "core/system/BusGuard.h"
#include "core/system/DirectoryReader.h"
#include "core/system/FileContent.h"
#include "core/system/FolderStack.h"
#include "core/system/LocaleCharset.h"

#include <QFile>
#include <QLocale>
#include <QStringDecoder>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

bool isBlank(QChar c)
{
    return c.unicode() >= 0x0001 && c.unicode() <= 0x0020;
}

enum class Encoding { Utf16LE, Utf16BE, Utf8, Locale };

struct Detected
{
    Encoding encoding;
    qsizetype bom;
};

Detected detect(const uchar *data, qsizetype size)
{
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE)
        return { Encoding::Utf16LE, 2 };
    if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF)
        return { Encoding::Utf16BE, 2 };
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
        return { Encoding::Utf8, 3 };
    return { Encoding::Locale, 0 };
}

// A text that survives the trip to bytes unchanged can be searched for as bytes:
// the decoders only ever add U+FFFD, so a needle without it or lone surrogates
// matches the bytes exactly where it matches the decoded text.
bool searchableAsBytes(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() == 0xFFFD)
            return false;
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

const uchar *findBytes(
    const uchar *from, const uchar *end, const QByteArray &needle, qsizetype alignment, const uchar *alignBase)
{
    while (from < end) {
        const void *hit = memmem(from, size_t(end - from), needle.constData(), size_t(needle.size()));
        if (!hit)
            return nullptr;
        const uchar *at = static_cast<const uchar *>(hit);
        if ((at - alignBase) % alignment == 0)
            return at;
        from = at + 1;
    }
    return nullptr;
}

// Only plain reads and copies touch the mapping, each inside the bus guard, so a
// file shortened by another program while it is searched is simply no hit.
QByteArray copyOut(const uchar *from, qsizetype length, bool &ok)
{
    QByteArray bytes(length, Qt::Uninitialized);
    char *to = bytes.data();
    ok = BusGuard::run([&] { memcpy(to, from, size_t(length)); });
    return bytes;
}

enum class Answer { Position, HitOnly };

qint64 searchMapped(const QString &text, const uchar *data, qsizetype size, Answer answer)
{
    Detected found { Encoding::Locale, 0 };
    if (!BusGuard::run([&] { found = detect(data, size); }))
        return 0;
    const uchar *body = data + found.bom;
    const uchar *end = data + size;
    const qsizetype bodySize = size - found.bom;
    const bool localeIsUtf8 = LocaleCharset::name() == "UTF-8";
    bool ok = true;

    if (searchableAsBytes(text)) {
        if (found.encoding == Encoding::Utf8 || (found.encoding == Encoding::Locale && localeIsUtf8)) {
            const QByteArray needle = text.toUtf8();
            const uchar *hit = nullptr;
            if (!BusGuard::run([&] { hit = findBytes(body, end, needle, 1, body); }) || !hit)
                return 0;
            if (answer == Answer::HitOnly) // the walk needs no position: spare decoding all before the hit
                return 1;
            const QByteArray prefix = copyOut(body, hit - body, ok);
            return ok ? QString::fromUtf8(prefix).size() + 1 : 0;
        }
        if (found.encoding == Encoding::Utf16LE || found.encoding == Encoding::Utf16BE) {
            QByteArray needle(text.size() * 2, Qt::Uninitialized);
            for (qsizetype i = 0; i < text.size(); ++i) {
                const char16_t u = text.at(i).unicode();
                const char high = char(u >> 8), low = char(u & 0xFF);
                needle[2 * i] = found.encoding == Encoding::Utf16LE ? low : high;
                needle[2 * i + 1] = found.encoding == Encoding::Utf16LE ? high : low;
            }
            const uchar *hit = nullptr;
            if (!BusGuard::run([&] { hit = findBytes(body, end, needle, 2, body); }))
                return 0;
            return hit ? (hit - body) / 2 + 1 : 0;
        }
    }

    const QByteArray bytes = copyOut(body, bodySize, ok);
    if (!ok)
        return 0;
    QString content;
    switch (found.encoding) {
    case Encoding::Utf16LE:
        content = QStringDecoder(QStringConverter::Utf16LE).decode(bytes);
        break;
    case Encoding::Utf16BE:
        content = QStringDecoder(QStringConverter::Utf16BE).decode(bytes);
        break;
    case Encoding::Utf8:
        content = QString::fromUtf8(bytes);
        break;
    case Encoding::Locale:
        content = LocaleCharset::decode(bytes);
        break;
    }
    return content.indexOf(text, 0, Qt::CaseSensitive) + 1;
}

qint64 fileContainsTextAt(const QString &text, int folderFd, const char *name, Answer answer);

} // namespace

QStringList splitExtensionList(const QString &text)
{
    QStringList items;
    // The text ends at its first NUL, as a C string would.
    const qsizetype nul = text.indexOf(QChar(0));
    const qsizetype n = nul < 0 ? text.size() : nul;
    qsizetype p = 0;
    while (p < n && isBlank(text.at(p)))
        ++p;
    while (p < n) {
        QString item;
        if (text.at(p) == QLatin1Char('"')) {
            ++p;
            while (p < n) {
                if (text.at(p) == QLatin1Char('"')) {
                    if (p + 1 < n && text.at(p + 1) == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text.at(p++);
            }
        } else {
            const qsizetype start = p;
            while (p < n && text.at(p) != QLatin1Char('|') && text.at(p).unicode() > 0x0020)
                ++p;
            item = text.mid(start, p - start);
        }
        items << item;
        while (p < n && isBlank(text.at(p)))
            ++p;
        if (p < n && text.at(p) == QLatin1Char('|')) {
            if (p == n - 1)
                items << QString();
            ++p;
            while (p < n && isBlank(text.at(p)))
                ++p;
        }
    }
    return items;
}

bool parseSizeLimit(const QString &text, qint64 &bytes)
{
    bool ok = false;
    double megabytes = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        megabytes = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || std::isnan(megabytes))
        return false;
    const double value = std::trunc(megabytes * 1048576.0);
    if (value >= double(std::numeric_limits<qint64>::max()))
        bytes = std::numeric_limits<qint64>::max();
    else if (value <= double(std::numeric_limits<qint64>::min()))
        bytes = std::numeric_limits<qint64>::min();
    else
        bytes = qint64(value);
    return true;
}

QString sizeLimitError(const QString &text)
{
    return QStringLiteral("'%1' is not a valid floating point value").arg(text);
}

qint64 FileContainsText(const QString &text, const QString &path)
{
    return fileContainsTextAt(
        text, DirectoryReader::kWorkingFolder, FileName::encode(path).constData(), Answer::Position);
}

namespace {

qint64 fileContainsTextAt(const QString &text, int folderFd, const char *name, Answer answer)
{
    if (text.isEmpty())
        return 0;
    const FileContent::MappedFile file(folderFd, name);
    if (!file.data())
        return 0;
    return searchMapped(text, file.data(), file.size(), answer);
}

} // namespace

TextSearch::TextSearch(QString folder, QString text, QString extensionList, qint64 sizelimit)
    : m_folder(std::move(folder))
    , m_text(std::move(text))
    , m_extensionList(std::move(extensionList))
    , m_sizelimit(sizelimit)
{
}

QString TextSearch::examiningText(const QString &path)
{
    return QStringLiteral("当前搜索的文件：") + path;
}

QString TextSearch::doneText(qsizetype results)
{
    return QStringLiteral("共有") + QString::number(results) + QStringLiteral("个文件符合条件！");
}

void TextSearch::run()
{
    for (const QString &extension : splitExtensionList(m_extensionList)) {
        if (stopped())
            return;
        SearchFolder(m_folder, m_text, extension);
    }
}

void TextSearch::SearchFolder(const QString &folder, const QString &text, const QString &extension)
{
    QByteArray path = FileName::encode(folder);
    if (!path.endsWith('/'))
        path += '/';
    m_text = text;
    searchTree(path, QStringLiteral("*") + extension);
}

// Only regular files are read (a pipe or device would block or never end);
// folders are entered only when they are real folders on the same file system
// and not one of their own ancestors, so links and mounts never lead the walk
// elsewhere or round in a circle. Each folder is opened relative to its parent
// and the walk keeps its own stack: any depth, any length of path.
void TextSearch::searchTree(const QByteArray &root, const QString &pattern)
{
    FolderStack folders;
    if (!folders.openRoot(std::string_view(root.constData(), size_t(root.size()))))
        return;
    const quint64 device = folders.device();
    folders.walk(
        [&] {
            QByteArray path = QByteArray::fromStdString(folders.path());
            if (!path.endsWith('/'))
                path += '/';
            return searchFolder(folders.fd(), path, pattern, device);
        },
        [this] { return stopped(); });
}

// Searches the matching files of one open folder, in the order it lists them;
// gives its sub-folders in that order.
std::vector<std::string> TextSearch::searchFolder(
    int dirFd, const QByteArray &folder, const QString &pattern, quint64 device)
{
    std::vector<std::string> subfolders;
    const QString folderText = FileName::decode(folder);
    bool stop = false;
    DirectoryReader::readAt(dirFd, DirectoryReader::IdentifyFolders, [&](const DirectoryReader::Entry &entry) {
        if (stop)
            return;
        if (entry.type == DirectoryEntry::Type::Folder) {
            if (entry.statted && entry.device == device)
                subfolders.emplace_back(entry.name, entry.size);
            return;
        }
        const QString name = FileName::decode(QByteArray::fromRawData(entry.name, qsizetype(entry.size)));
        if (!FileName::matchesWildcard(name, pattern))
            return;
        // A link counts as the file it points to; a link to a folder is neither searched nor entered,
        // and only regular files are read.
        const DirectoryReader::EntryStat st = DirectoryReader::statAt(dirFd, entry.name, true);
        if (st.kind != DirectoryReader::EntryStat::Kind::File || st.size > m_sizelimit)
            return;
        if (stopped()) {
            stop = true;
            return;
        }
        const QString full = folderText + name;
        if (m_callbacks.examining)
            m_callbacks.examining(full);
        if (fileContainsTextAt(m_text, dirFd, entry.name, Answer::HitOnly) > 0) {
            if (stopped()) {
                stop = true;
                return;
            }
            if (m_callbacks.found)
                m_callbacks.found(name, folderText);
        }
    });
    return subfolders;
}
