#include "core/fileops/ClipboardFiles.h"

#include "core/fileops/FileOperation.h"
#include "core/fileops/FileSystemOps.h"
#include "core/fileops/PathList.h"
#include "core/namespace/FileName.h"
#include "core/namespace/NameDisplay.h"
#include "core/namespace/PathParts.h"
#include "core/system/LocaleCharset.h"

#include <QFile>
#include <algorithm>

namespace ClipboardFiles {

namespace {

// Blanks and line ends around an entry go; any other byte stays and is judged with it (a NUL refuses it).
QByteArrayView trimmed(QByteArrayView line)
{
    return line.trimmed();
}

// Every byte but the unreserved characters and "/" is escaped, so any name survives.
void appendUri(QByteArray &out, QByteArrayView bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    out += "file://";
    const qsizetype start = out.size();
    out.resize(start + bytes.size() * 3);
    char *o = out.data() + start;
    for (const char ch : bytes) {
        const uchar c = uchar(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~' || c == '/') {
            *o++ = char(c);
        } else {
            *o++ = '%';
            *o++ = hex[c >> 4];
            *o++ = hex[c & 15];
        }
    }
    out.truncate(o - out.constData());
}

void addEntries(QByteArrayView text, ClipboardFiles::FileOffer *offer)
{
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = trimmed(text.sliced(start, end - start));
        start = end + 1;
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QString path = ClipboardFiles::pathOfUri(line);
        if (path.isEmpty())
            offer->refused << QString::fromUtf8(line.data(), line.size());
        else
            offer->paths << path;
    }
}

// The formats for paths whose bytes eachPath hands to visit one by one: a URI list, the
// "copy"/"cut" list and the cut mark, written in one pass into buffers sized once, without
// a string for each path, so a selection of 100,000 rows is written in a moment.
template <typename EachPath>
QMap<QString, QByteArray> formatsOf(qsizetype count, qsizetype bytes, const EachPath &eachPath, Transfer transfer)
{
    QByteArray uriList;
    uriList.reserve(count * 10 + bytes * 3);
    eachPath([&](QByteArrayView path) {
        appendUri(uriList, path);
        uriList += "\r\n";
    });
    uriList.squeeze(); // the clipboard keeps it, without the room a worst case needed
    QByteArray gnome = transfer == Transfer::Cut ? "cut" : "copy";
    gnome.reserve(gnome.size() + uriList.size());
    for (qsizetype start = 0; start < uriList.size();) {
        const qsizetype end = uriList.indexOf("\r\n", start);
        gnome += '\n';
        gnome.append(uriList.constData() + start, end - start);
        start = end + 2;
    }
    return {
        { uriListFormat, uriList },
        { gnomeFormat, gnome },
        { kdeCutFormat, transfer == Transfer::Cut ? "1" : "0" },
    };
}

// Paths of a text handed over as their bytes, one at a time through one buffer.
template <typename EachText> auto encodedPaths(const EachText &eachText)
{
    return [&eachText](const auto &visit) {
        QByteArray bytes;
        eachText([&](QStringView path) {
            bytes.truncate(0);
            FileName::appendEncoded(bytes, path);
            visit(QByteArrayView(bytes));
        });
    };
}

} // namespace

QMap<QString, QByteArray> formatsFor(const QStringList &paths, Transfer transfer)
{
    qsizetype units = 0;
    for (const QString &p : paths)
        units += p.size();
    const auto eachText = [&](const auto &visit) {
        for (const QString &p : paths)
            visit(QStringView(p));
    };
    return formatsOf(paths.size(), units, encodedPaths(eachText), transfer);
}

namespace {

// Most paths show as they are; only the rest needs the longer look.
bool isPlain(QByteArrayView path)
{
    return NameDisplay::showsAsItIs(path);
}

// A path as the file list shows it: bytes that are not text cannot travel as text (they
// became "?"), control characters would break the line, and two names must not read alike.
void appendShownPath(QString &text, QStringView path)
{
    text += NameDisplay::shown(path);
}

} // namespace

ClipboardContents contentsFor(const NativePathList &paths, Transfer transfer)
{
    ClipboardContents contents;
    const auto eachPath = [&](const auto &visit) {
        for (qsizetype i = 0; i < paths.size(); ++i)
            visit(paths.at(i));
    };
    contents.formats = formatsOf(paths.size(), paths.bytes.size(), eachPath, transfer);
    // The text is for people and for other programs' text fields: each path as the file
    // list shows it. Bytes that are not text cannot travel as text (they became "?");
    // the formats above carry every name's own bytes.
    contents.text.reserve(paths.bytes.size() + paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (i > 0)
            contents.text += QLatin1Char('\n');
        const QByteArrayView path = paths.at(i);
        if (isPlain(path))
            contents.text += QLatin1StringView(path.data(), path.size());
        else
            contents.text += NameDisplay::shown(FileName::decode(path));
    }
    if (transfer == Transfer::Cut) {
        // As the offer reads back: only absolute paths are taken from it.
        contents.cutFiles.reserve(paths.size());
        for (qsizetype i = 0; i < paths.size(); ++i)
            if (paths.at(i).startsWith('/'))
                contents.cutFiles.insert(FileName::decode(paths.at(i)));
    }
    return contents;
}

QString textFor(const QStringList &paths)
{
    QString text;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (i > 0)
            text += QLatin1Char('\n');
        appendShownPath(text, paths.at(i));
    }
    return text;
}

QByteArray uriOf(const QString &path)
{
    QByteArray uri;
    appendUri(uri, FileName::encode(path));
    return uri;
}

QString pathOfUri(QByteArrayView uri)
{
    if (uri.size() < 6 || qstrnicmp(uri.data(), "file:", 5) != 0)
        return QString();
    QByteArrayView rest = uri.sliced(5);
    if (rest.startsWith("//")) {
        rest = rest.sliced(2);
        const qsizetype slash = rest.indexOf('/');
        if (slash < 0)
            return QString();
        const QByteArrayView host = rest.first(slash);
        if (!host.isEmpty() && host.compare("localhost", Qt::CaseInsensitive) != 0)
            return QString();
        rest = rest.sliced(slash);
    }
    if (!rest.startsWith('/'))
        return QString();
    // A query or a fragment would shorten the path; an encoded NUL would cut it.
    if (rest.contains('?') || rest.contains('#') || rest.contains('\0') || rest.contains("%00"))
        return QString();
    if (!rest.contains('%'))
        return FileName::decode(rest);
    // An escaped "/" is no separator: no name holds one, and the path it would make is another.
    if (rest.contains("%2F") || rest.contains("%2f"))
        return QString();
    const std::optional<QByteArray> bytes = FileName::percentDecoded(rest);
    if (!bytes || bytes->contains('\0'))
        return QString();
    return FileName::decode(*bytes);
}

namespace {

FileOffer offerOf(const ClipboardSnapshot &snapshot)
{
    FileOffer offer;
    // The GNOME list carries its own action; the URI list takes KDE's cut mark.
    if (snapshot.formats.contains(gnomeFormat)) {
        const QByteArray &text = snapshot.formats.value(gnomeFormat);
        const qsizetype end = text.indexOf('\n');
        const QByteArrayView action = trimmed(QByteArrayView(text).first(end < 0 ? text.size() : end));
        if (action == "cut" || action == "copy") {
            offer.present = true;
            offer.transfer = action == "cut" ? Transfer::Cut : Transfer::Copy;
            if (end >= 0)
                addEntries(QByteArrayView(text).sliced(end + 1), &offer);
            return offer;
        }
    }
    if (snapshot.formats.contains(uriListFormat)) {
        const QByteArray mark = snapshot.formats.value(kdeCutFormat);
        offer.present = true;
        offer.transfer = !mark.isEmpty() && mark.at(0) == '1' ? Transfer::Cut : Transfer::Copy;
        addEntries(snapshot.formats.value(uriListFormat), &offer);
    }
    return offer;
}

} // namespace

FileOffer offerIn(const ClipboardSnapshot &snapshot)
{
    FileOffer offer = offerOf(snapshot);
    // Another program may offer one item twice: it is copied once, not asked about as its
    // own conflict. (A drop is a few items; the clipboard's million are not looked through.)
    if (snapshot.dropped)
        offer.paths.removeDuplicates();
    return offer;
}

QString refusedMessage(const FileOffer &offer, bool dropped)
{
    if (offer.refused.isEmpty())
        return QString();
    const QString from = dropped ? QStringLiteral("拖放来的") : QStringLiteral("剪贴板中的");
    return QStringLiteral("%1以下 %2 项不是本机文件的完整路径，已被忽略：\n%3")
        .arg(from)
        .arg(offer.refused.size())
        .arg(pathsForMessage(offer.refused));
}

ClipboardSnapshot droppedFiles(const QByteArray &uriList, Transfer transfer)
{
    ClipboardSnapshot snapshot;
    snapshot.formats.insert(uriListFormat, uriList);
    if (transfer == Transfer::Cut)
        snapshot.formats.insert(kdeCutFormat, QByteArrayLiteral("1"));
    snapshot.dropped = true;
    return snapshot;
}

bool offersFiles(const ClipboardSnapshot &snapshot)
{
    if (snapshot.formats.contains(uriListFormat))
        return true;
    const QByteArray gnome = snapshot.formats.value(gnomeFormat);
    const qsizetype end = gnome.indexOf('\n');
    const QByteArrayView action = trimmed(QByteArrayView(gnome).first(end < 0 ? gnome.size() : end));
    return action == "cut" || action == "copy";
}

bool offersCut(const ClipboardSnapshot &snapshot)
{
    const QByteArray gnome = snapshot.formats.value(gnomeFormat);
    const qsizetype end = gnome.indexOf('\n');
    const QByteArrayView action = trimmed(QByteArrayView(gnome).first(end < 0 ? gnome.size() : end));
    if (action == "cut" || action == "copy")
        return action == "cut";
    const QByteArray mark = snapshot.formats.value(kdeCutFormat);
    return snapshot.formats.contains(uriListFormat) && !mark.isEmpty() && mark.at(0) == '1';
}

QStringList filesIn(const ClipboardSnapshot &snapshot, Transfer *transfer)
{
    FileOffer offer = offerIn(snapshot);
    *transfer = offer.transfer;
    return offer.paths;
}

QStringList textLines(const QString &text)
{
    QString t = text;
    const int nul = t.indexOf(QChar(0));
    if (nul >= 0)
        t.truncate(nul);
    QStringList lines;
    QString current;
    bool pending = false; // a line has begun that no break has ended yet
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << current;
            current.clear();
            pending = false;
            if (c == QLatin1Char('\r') && i + 1 < t.size() && t.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            current += c;
            pending = true;
        }
    }
    if (pending)
        lines << current;
    return lines;
}

QString textBaseName(const QString &text)
{
    const QStringList lines = textLines(text);
    if (lines.isEmpty())
        return QString();
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    const QString &first = lines.first();
    int end = 0;
    while (end < first.size() && end < 254 && !forbidden.contains(first.at(end)))
        ++end;
    // With ".txt" the name must fit 255 bytes; a character is never cut in half.
    int bytes = 4;
    int fits = 0;
    while (fits < end) {
        const int width = first.at(fits).isHighSurrogate() && fits + 1 < end ? 2 : 1;
        const int size = int(FileName::encode(QStringView(first).sliced(fits, width)).size());
        if (bytes + size > FileSystemOps::kNameMax)
            break;
        bytes += size;
        fits += width;
    }
    return first.left(fits);
}

QString bitmapFileName(const QDateTime &when, const QLocale &locale)
{
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t'));
    QString stamp = locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(when.time(), timeFormat.trimmed());
    stamp.replace(QLatin1Char(':'), QLatin1Char('.'));
    // A "/" of the date would make a path of the name.
    stamp.replace(QLatin1Char('/'), QLatin1Char('-'));
    return stamp.trimmed() + QStringLiteral(".bmp");
}

} // namespace ClipboardFiles

namespace {

bool isFree(const QString &path)
{
    return FileSystemOps::entryOf(path).type == FileSystemOps::EntryType::Missing;
}

// Writes a new file; false when the name was taken meanwhile or the folder refuses it.
bool writeNewFile(const QString &path, const QByteArray &content)
{
    return bool(FileSystemOps::createFile(path, content));
}

// Tries free names until one is written; a name taken between the test and the write moves on.
bool writeUnder(const QString &folder, const QString &name, const QByteArray &content)
{
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString target = PathParts::joined(folder, freeName(folder, name));
        if (writeNewFile(target, content))
            return true;
        if (isFree(target))
            return false; // refused for another reason than the name
    }
    return false;
}

} // namespace

void PutFilesOnClipboard(const QString &pathList, bool cut)
{
    // The paths are read where they lie in the list, as PathList::toPaths would split it.
    const QStringView list(pathList);
    QString text;
    text.reserve(pathList.size());
    qsizetype count = 0;
    auto eachText = [&](const auto &visit) {
        for (qsizetype start = 0; start < list.size();) {
            qsizetype end = list.indexOf(QChar(0), start);
            if (end < 0)
                end = list.size();
            if (end > start)
                visit(list.sliced(start, end - start));
            start = end + 1;
        }
    };
    eachText([&](QStringView path) {
        if (count++ > 0)
            text += QLatin1Char('\n');
        ClipboardFiles::appendShownPath(text, path);
    });
    ClipboardStore::dropPendingContents();
    ClipboardStore::instance().setContents(
        ClipboardFiles::formatsOf(count, pathList.size(), ClipboardFiles::encodedPaths(eachText),
            cut ? ClipboardFiles::Transfer::Cut : ClipboardFiles::Transfer::Copy),
        text);
}

void PutFilesOnClipboard(NativePathSource paths, bool cut, std::function<void(const ClipboardContents &)> beforeSet)
{
    const ClipboardFiles::Transfer transfer = cut ? ClipboardFiles::Transfer::Cut : ClipboardFiles::Transfer::Copy;
    // A few files go on at once; many are written on a worker, and the clipboard takes them when done.
    constexpr qsizetype kAtOnce = 2000;
    if (paths.count <= kAtOnce) {
        const ClipboardContents contents = ClipboardFiles::contentsFor(paths.make(), transfer);
        // A larger put still being made is replaced, not waited for.
        ClipboardStore::dropPendingContents();
        if (beforeSet)
            beforeSet(contents);
        ClipboardStore::instance().setContents(contents.formats, contents.text);
        return;
    }
    ClipboardStore::setContentsLater(
        [make = std::move(paths.make), transfer] { return ClipboardFiles::contentsFor(make(), transfer); },
        std::move(beforeSet));
}

void PasteFromClipboard(const QString &destination, const ClipboardSnapshot &snapshot,
    std::vector<FileOperationStep> *done, FileOperationKind *doneKind)
{
    if (destination.startsWith(QLatin1String("::{")))
        return;
    const QString folder = PathParts::withoutFinalSlash(destination);
    const ClipboardFiles::FileOffer offer = ClipboardFiles::offerIn(snapshot);

    // With files on the clipboard the text is only their names, not a text of its own.
    if (snapshot.hasText && !offer.present) {
        const QStringList lines = ClipboardFiles::textLines(snapshot.text);
        if (lines.isEmpty())
            return;
        QString content;
        for (const QString &line : lines)
            content += line + QLatin1Char('\n');
        const QString name = ClipboardFiles::textBaseName(snapshot.text) + QStringLiteral(".txt");
        if (!writeUnder(folder, name, LocaleCharset::encode(content)))
            return;
    }
    if (!snapshot.bitmap.isEmpty()) {
        const QString name = ClipboardFiles::bitmapFileName(QDateTime::currentDateTime(), QLocale::system());
        if (!writeUnder(folder, name, snapshot.bitmap))
            return;
    }
    if (!offer.present)
        return;
    const FileOperationKind kind
        = offer.transfer == ClipboardFiles::Transfer::Cut ? FileOperationKind::Move : FileOperationKind::Copy;
    auto prompts = FileOperationPrompts::create(kind);
    if (!offer.refused.isEmpty())
        prompts->message(ClipboardFiles::refusedMessage(offer, snapshot.dropped));
    if (offer.paths.isEmpty())
        return;
    FileOperationJob job(kind, offer.paths, folder, *prompts);
    job.run();
    if (done)
        *done = job.steps();
    if (doneKind)
        *doneKind = kind;
}

void PasteFromClipboard(const QString &destination)
{
    PasteFromClipboard(destination, ClipboardStore::instance().snapshot());
}

QString CreateNewFolder(const QString &parent, const QString &name)
{
    const QString folder = PathParts::withoutFinalSlash(parent);
    QString candidate = PathParts::joined(folder, name);
    for (int n = 1; !isFree(candidate); ++n)
        candidate = PathParts::joined(folder, name + QString::number(n));
    FileSystemOps::makeFolder(candidate, 0777); // the umask decides, as for any new folder
    return candidate;
}

QString CreateNewFile(const QString &folder, const QString &name, const QString &ext)
{
    const QString base = PathParts::withoutFinalSlash(folder);
    const QString suffix = QLatin1Char('.') + ext;
    QString candidate = PathParts::joined(base, name + suffix);
    for (int n = 1; !isFree(candidate); ++n)
        candidate = PathParts::joined(base, name + QString::number(n) + suffix);
    FileSystemOps::createFile(candidate, QByteArray());
    return candidate;
}
