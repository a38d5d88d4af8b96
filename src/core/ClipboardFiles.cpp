/*
 * Turns file lists into clipboard formats and clipboard snapshots into files. Copying encodes the
 * paths in three formats at once, so that different desktops can read them. Pasting works from a
 * snapshot alone: filesIn finds the paths and the action, FileOperation transfers them, and text
 * or a picture becomes a new file through writeUnder. New files are opened so that an existing one
 * is never overwritten.
 */
#include "core/ClipboardFiles.h"

#include "core/FileOperation.h"
#include "core/FileSystemOps.h"
#include "core/LocaleCharset.h"
#include "core/PathList.h"

#include <QFile>
#include <QUrl>

namespace ClipboardFiles {

namespace {

QByteArray uriOf(const QString &path)
{
    return QUrl::fromLocalFile(path).toEncoded();
}

QStringList localFilesOf(const QList<QByteArray> &lines)
{
    QStringList paths;
    for (const QByteArray &raw : lines) {
        // Splitting at "\n" leaves the "\r" of a CRLF ending on the line; trimming removes it.
        // Lines starting with "#" are comments in a URI list.
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QUrl url = QUrl::fromEncoded(line);
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

} // namespace

QMap<QString, QByteArray> formatsFor(const QStringList &paths, Transfer transfer)
{
    QByteArray uriList;
    QByteArray gnome = transfer == Transfer::Cut ? "cut" : "copy";
    for (const QString &p : paths) {
        const QByteArray uri = uriOf(p);
        uriList += uri + "\r\n";
        gnome += '\n' + uri;
    }
    return {
        { uriListFormat, uriList },
        { gnomeFormat, gnome },
        { kdeCutFormat, transfer == Transfer::Cut ? "1" : "0" },
    };
}

QString textFor(const QStringList &paths)
{
    return paths.join(QLatin1Char('\n'));
}

QStringList filesIn(const ClipboardSnapshot &snapshot, Transfer *transfer)
{
    *transfer = Transfer::Copy;
    // The GNOME list carries its own action; the URI list takes KDE's cut mark.
    if (snapshot.formats.contains(gnomeFormat)) {
        QList<QByteArray> lines = snapshot.formats.value(gnomeFormat).split('\n');
        // Taking the action off leaves only URIs in the list. With any other first line, the URI
        // list below is tried instead.
        const QByteArray action = lines.isEmpty() ? QByteArray() : lines.takeFirst().trimmed();
        if (action == "cut" || action == "copy") {
            *transfer = action == "cut" ? Transfer::Cut : Transfer::Copy;
            return localFilesOf(lines);
        }
    }
    if (snapshot.formats.contains(uriListFormat)) {
        const QByteArray mark = snapshot.formats.value(kdeCutFormat);
        *transfer = !mark.isEmpty() && mark.at(0) == '1' ? Transfer::Cut : Transfer::Copy;
        return localFilesOf(snapshot.formats.value(uriListFormat).split('\n'));
    }
    return {};
}

// Splits at CR, LF or CRLF. A final break adds no empty line: "a\r\nb\n" gives "a" and "b", while
// "a\n\n" gives "a" and an empty line.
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
            // Without this skip, a CRLF would count as two breaks and add an empty line.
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

// Keeps the first line up to the first forbidden character, so "Re: plan" gives "Re". The result
// is empty when the line is empty or starts with such a character.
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
    return first.left(end);
}

QString bitmapFileName(const QDateTime &when, const QLocale &locale)
{
    // In a Qt time format "t" stands for the time zone; the blank it leaves at an end is trimmed
    // below.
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

// The length test keeps the root folder as "/" instead of emptying it.
QString withoutFinalSlash(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

QString join(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

bool isFree(const QString &path)
{
    return FileSystemOps::entryOf(path).type == FileSystemOps::EntryType::Missing;
}

// Writes a new file; false when the name was taken meanwhile or the folder refuses it.
bool writeNewFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    // NewOnly makes the open fail when the name exists, which closes the gap between testing a
    // name and using it.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    // The flush brings out errors of buffered data before success is reported.
    const bool ok = f.write(content) == content.size() && f.flush();
    f.close();
    // Removing the partial file also frees its name, so writeUnder sees a failure that another
    // name would not cure and stops.
    if (!ok)
        f.remove();
    return ok;
}

// Tries free names until one is written; a name taken between the test and the write moves on.
bool writeUnder(const QString &folder, const QString &name, const QByteArray &content)
{
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString target = join(folder, freeName(folder, name));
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
    const QStringList paths = PathList::toPaths(pathList);
    ClipboardStore::instance().setContents(
        ClipboardFiles::formatsFor(paths, cut ? ClipboardFiles::Transfer::Cut : ClipboardFiles::Transfer::Copy),
        ClipboardFiles::textFor(paths));
}

// Text comes first, then the picture, then files; a text or picture that cannot be written ends
// the paste. A snapshot with both text and a picture gives two files.
void PasteFromClipboard(const QString &destination, const ClipboardSnapshot &snapshot)
{
    if (destination.startsWith(QLatin1String("::{")))
        return;
    const QString folder = withoutFinalSlash(destination);
    ClipboardFiles::Transfer transfer = ClipboardFiles::Transfer::Copy;
    const QStringList files = ClipboardFiles::filesIn(snapshot, &transfer);

    // With files on the clipboard the text is only their names, not a text of its own.
    if (snapshot.hasText && files.isEmpty()) {
        const QStringList lines = ClipboardFiles::textLines(snapshot.text);
        if (lines.isEmpty())
            return;
        QString content;
        // Every line gets a "\n", the last one too: "a\r\nb" is written as "a\nb\n".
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
    if (!files.isEmpty())
        FileOperation(PathList::fromPaths(files), folder, transfer == ClipboardFiles::Transfer::Cut ? 1 : 0);
}

void PasteFromClipboard(const QString &destination)
{
    // Reads the live clipboard, so it belongs on the user-interface thread; a worker passes a
    // snapshot it was given.
    PasteFromClipboard(destination, ClipboardStore::instance().snapshot());
}

QString CreateNewFolder(const QString &parent, const QString &name)
{
    const QString folder = withoutFinalSlash(parent);
    QString candidate = join(folder, name);
    for (int n = 1; !isFree(candidate); ++n)
        candidate = join(folder, name + QString::number(n));
    FileSystemOps::makeFolder(candidate, 0777); // the umask decides, as for any new folder
    return candidate;
}

QString CreateNewFile(const QString &folder, const QString &name, const QString &ext)
{
    const QString base = withoutFinalSlash(folder);
    const QString suffix = QLatin1Char('.') + ext;
    QString candidate = join(base, name + suffix);
    // The number stands before the dot: "Text.txt", then "Text1.txt".
    for (int n = 1; !isFree(candidate); ++n)
        candidate = join(base, name + QString::number(n) + suffix);
    QFile f(candidate);
    if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        f.close();
    return candidate;
}
