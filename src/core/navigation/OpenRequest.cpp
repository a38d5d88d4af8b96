/*
 * Turns command-line arguments into targets, packs them into bytes and unpacks them again, and
 * works out what to show for each. fromArguments makes every path absolute before encode writes
 * it, so decode can refuse a relative one and lookUp needs no working folder. Only lookUp asks the
 * file system about a target; its answers carry either a folder or a problem, and problemMessage
 * gathers the problems. searchTextOf stands apart: it shares the scheme test but yields plain
 * words instead of targets. The functions keep no state between calls.
 */
#include "core/navigation/OpenRequest.h"

#include "core/fileops/ClipboardFiles.h"
#include "core/fileops/FileSystemOps.h"
#include "core/namespace/FileName.h"
#include "core/namespace/NameDisplay.h"
#include "core/namespace/PathParts.h"
#include "core/system/DirectoryReader.h"

#include <QDir>
#include <cerrno>

namespace OpenRequest {

namespace {

// Written first by encode and required byte for byte by decode, so changing it makes requests from
// a program with the old header unreadable.
const QByteArray kHeader = QByteArrayLiteral("TARNWICK-OPEN 1\n");

// "scheme:" as URIs begin (a letter, then letters, digits, "+", "-" or "."); the length of the
// scheme, or 0.
qsizetype schemeLength(const QString &text)
{
    // The bound of 128 keeps letters outside ASCII, which isLetter also accepts, from starting a
    // scheme.
    if (text.isEmpty() || !(text.at(0).isLetter() && text.at(0).unicode() < 128))
        return 0;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == ':')
            return i;
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+'
            || c == '-' || c == '.';
        if (!allowed)
            return 0;
    }
    return 0;
}

// The count is of bytes and leaves out the closing newline, so the value may itself hold spaces or
// newlines. The word may not hold a space, since takeRecord ends it at the first one.
void appendRecord(QByteArray &out, QByteArrayView word, QByteArrayView bytes)
{
    out += word;
    out += ' ';
    out += QByteArray::number(bytes.size());
    out += '\n';
    out += bytes;
    out += '\n';
}

// One "word length\nbytes\n" record from the front of rest; false when it is not one.
bool takeRecord(QByteArrayView &rest, QByteArrayView *word, QByteArrayView *bytes)
{
    const qsizetype space = rest.indexOf(' ');
    const qsizetype newline = rest.indexOf('\n');
    // Covers a missing separator (-1), an empty word and an empty length. At most nine digits
    // keeps the sum below from overflowing.
    if (space <= 0 || newline <= space + 1 || newline - space - 1 > 9)
        return false;
    // One way to write each length, so a request taken is the request sent.
    if (rest.at(space + 1) == '0' && newline - space - 1 > 1)
        return false;
    qsizetype length = 0;
    for (const char c : rest.sliced(space + 1, newline - space - 1)) {
        if (c < '0' || c > '9')
            return false;
        length = length * 10 + (c - '0');
    }
    const qsizetype start = newline + 1;
    // The size test comes first so that at() stays in range. For "path 4\n/tmp\n", start is 7 and
    // the size 12, so 4 bytes just fit and the newline is at 11.
    if (length > rest.size() - start - 1 || rest.at(start + length) != '\n')
        return false;
    *word = rest.first(space);
    *bytes = rest.sliced(start, length);
    // Reached only for a whole record; on failure rest and both outputs are left as they were. The
    // outputs are views into the caller's buffer.
    rest = rest.sliced(start + length + 1);
    return true;
}

QString shownName(const QString &text)
{
    return NameDisplay::shown(text);
}

} // namespace

QList<Target> fromArguments(const QStringList &arguments, const QString &workingFolder)
{
    QList<Target> targets;
    for (const QString &argument : arguments) {
        // Named as what it is, not passed over in silence (a script's unset variable).
        if (argument.isEmpty()) {
            targets.append({ Target::Kind::NotLocal, QString() });
            continue;
        }
        const qsizetype scheme = schemeLength(argument);
        if (scheme > 0 && argument.left(scheme).compare(QLatin1String("file"), Qt::CaseInsensitive) == 0) {
            const QString path = ClipboardFiles::pathOfUri(FileName::encode(argument));
            if (path.isEmpty())
                targets.append({ Target::Kind::NotLocal, argument });
            else
                targets.append({ Target::Kind::Path, QDir::cleanPath(path) });
            continue;
        }
        // "a:b" may well be a name here; "http://…", "smb://…", "trash:///" are addresses.
        if (scheme > 0 && argument.mid(scheme + 1).startsWith(QLatin1Char('/'))) {
            targets.append({ Target::Kind::NotLocal, argument });
            continue;
        }
        // Joined here because the working folder is not part of the encoded request. With "/srv"
        // as working folder, "docs/../a.txt" becomes "/srv/a.txt"; cleanPath works on the text
        // alone, without looking at the disk.
        const QString path
            = argument.startsWith(QLatin1Char('/')) ? argument : PathParts::joined(workingFolder, argument);
        targets.append({ Target::Kind::Path, QDir::cleanPath(path) });
    }
    return targets;
}

QString searchTextOf(const QStringList &arguments)
{
    QStringList words;
    for (const QString &argument : arguments) {
        const qsizetype scheme = schemeLength(argument);
        if (scheme > 0 && argument.left(scheme).compare(QLatin1String("file"), Qt::CaseInsensitive) == 0) {
            const QString path = ClipboardFiles::pathOfUri(FileName::encode(argument));
            // The root has no name to search for, so its URI, like one that yields no path, is
            // kept as typed.
            if (!path.isEmpty() && path != QLatin1String("/")) {
                words << PathParts::nameOf(path);
                continue;
            }
        }
        words << argument;
    }
    return words.join(QLatin1Char(' ')).trimmed();
}

QByteArray encode(const QList<Target> &targets, const QByteArray &activationToken)
{
    QByteArray out = kHeader;
    // Written even when the token is empty, as "token 0\n\n", because decode insists on this
    // record before any target.
    appendRecord(out, "token", activationToken);
    for (const Target &target : targets) {
        // Paths go out as file-name bytes and other texts as UTF-8; decode must reverse each in
        // the same way.
        if (target.kind == Target::Kind::Path)
            appendRecord(out, "path", FileName::encode(target.text));
        else
            appendRecord(out, "text", target.text.toUtf8());
    }
    return out;
}

// All or nothing: one malformed record, unknown word or target beyond MaxTargets rejects the whole
// request, including targets already read. A request with a token and no targets is accepted.
std::optional<Request> decode(QByteArrayView bytes)
{
    if (bytes.size() > MaxBytes || !bytes.startsWith(kHeader))
        return std::nullopt;
    QByteArrayView rest = bytes.sliced(kHeader.size());
    Request request;
    QByteArrayView word, value;
    if (!takeRecord(rest, &word, &value) || word != "token")
        return std::nullopt;
    // Copied, since value only points into the caller's bytes and the request may outlive them.
    request.activationToken = value.toByteArray();
    while (!rest.isEmpty()) {
        if (!takeRecord(rest, &word, &value) || request.targets.size() >= MaxTargets)
            return std::nullopt;
        if (word == "path") {
            // Only what a start makes: an absolute path that the system would read whole.
            if (!value.startsWith('/') || value.contains('\0'))
                return std::nullopt;
            request.targets.append({ Target::Kind::Path, FileName::decode(value) });
        } else if (word == "text") {
            request.targets.append({ Target::Kind::NotLocal, QString::fromUtf8(value) });
        } else {
            return std::nullopt;
        }
    }
    return request;
}

Shown lookUp(const Target &target)
{
    Shown shown;
    // Comes before the test of the kind, because fromArguments marks an empty argument as NotLocal
    // and the message there would quote nothing.
    if (target.text.isEmpty()) {
        shown.problem = QStringLiteral("命令行中有一个空的参数：它不是文件或文件夹，已被忽略。");
        return shown;
    }
    if (target.kind == Target::Kind::NotLocal) {
        shown.problem = QStringLiteral("“%1”不是本机的文件或文件夹，无法打开。").arg(shownName(target.text));
        return shown;
    }
    const QString path = target.text;
    // Repeats the conditions decode sets, since a target can also reach this function without
    // having been through decode.
    if (path.contains(QChar(0)) || !path.startsWith(QLatin1Char('/'))) {
        shown.problem = QStringLiteral("“%1”不是文件或文件夹的路径。").arg(shownName(path));
        return shown;
    }
    if (DirectoryReader::isFolder(FileName::encode(path))) {
        shown.folder = path;
        return shown;
    }
    // Anything that exists but is not a folder is shown through its parent: "/srv/a.txt" gives
    // folder "/srv" with the full path as select.
    const FileSystemOps::Entry entry = FileSystemOps::entryOf(path);
    if (entry.type != FileSystemOps::EntryType::Missing) {
        shown.folder = PathParts::parentOf(path);
        // The error separates a path that may not be looked at from one that is not there, so the
        // user is not told that a protected file is missing.
        shown.select = path;
    } else if (entry.error == EACCES || entry.error == EPERM) {
        shown.problem = QStringLiteral("没有权限打开“%1”。").arg(shownName(path));
    } else {
        shown.problem = QStringLiteral("找不到“%1”。").arg(shownName(path));
    }
    return shown;
}

QString problemMessage(const QList<Shown> &shown)
{
    // Keeps the order of the targets, one problem to a line; repeated problems are not merged.
    QStringList problems;
    for (const Shown &s : shown)
        if (!s.problem.isEmpty())
            problems << s.problem;
    return problems.join(QLatin1Char('\n'));
}

} // namespace OpenRequest
