/*
 * Reads and edits INI settings while keeping the lines it does not change. Loading turns the bytes
 * into a list of lines, each with its own line end; lookups scan that list, and storing joins it
 * again in the encoding the file had. Nothing is cached: each read loads the file afresh, and a
 * write loads, edits and replaces it under one lock. Section and key names are compared in ASCII
 * lower case, so callers of the lookup must fold them first. Failed writes leave their reason in
 * the last error.
 */
#include "core/settings/IniFile.h"
#include "core/namespace/FileName.h"
#include "core/namespace/NameDisplay.h"

#include "core/settings/PrivateFile.h"

#include <QDir>
#include <QStringDecoder>
#include <QStringEncoder>
#include <limits>

namespace {

// Far above any settings file; a larger file is not one of ours.
constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

// Folds A to Z only. Bytes of multi-byte UTF-8 characters pass unchanged, so names that differ in
// the case of a non-ASCII letter stay different.
QByteArray asciiLower(QByteArray text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// The same set that QByteArray::trimmed() strips; storedForm relies on this to know which values
// need quotes.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

// A line is "[section]" when its trimmed form is bracketed.
bool sectionName(const QByteArray &line, QByteArray &name)
{
    QByteArray t = line.trimmed();
    if (t.size() < 2 || t.front() != '[')
        return false;
    int end = t.indexOf(']');
    if (end < 0)
        return false;
    // The first "]" ends the name and anything after it is ignored: "[ Main ] x" gives "main".
    name = asciiLower(t.mid(1, end - 1).trimmed());
    return true;
}

// Splits at the first "=", so a value may hold more of them: "a = b=c" gives key "a" and value
// "b=c". One matching pair of outer quotes is removed after trimming, so blanks inside the quotes
// survive. Returns false for comment lines and for lines without a key, leaving both outputs
// alone.
bool keyOf(const QByteArray &line, QByteArray &key, QByteArray &value)
{
    int eq = line.indexOf('=');
    if (eq <= 0)
        return false;
    QByteArray k = line.left(eq).trimmed();
    if (k.isEmpty() || k.startsWith(';') || k.startsWith('#'))
        return false;
    key = asciiLower(k);
    value = line.mid(eq + 1).trimmed();
    // The size check keeps a value that is one lone quote from being taken as a pair.
    if (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return true;
}

// What a value looks like in the file so that keyOf gives it back unchanged.
QByteArray storedForm(const QString &value)
{
    // A path's own bytes, so a folder whose name is not text is stored and comes back as itself.
    const QByteArray bytes = FileName::encode(value);
    if (bytes.isEmpty())
        return bytes;
    // Quotes are added only where keyOf would otherwise take something off. A value with a leading
    // blank is wrapped to keep it, and "x" with its own quotes becomes ""x"", of which keyOf
    // removes just the outer pair.
    const bool trimmedAway = isBlank(bytes.front()) || isBlank(bytes.back());
    const bool unquotedAway = bytes.size() >= 2 && isQuote(bytes.front()) && bytes.back() == bytes.front();
    return trimmedAway || unquotedAway ? '"' + bytes + '"' : bytes;
}

struct Line
{
    QByteArray text; // UTF-8 for files of UTF-16; the bytes themselves otherwise
    QByteArray end; // "\n", "\r\n" or nothing for a last line without a break
};

struct Found
{
    int sectionLine = -1; // index of the "[section]" line, -1 when absent
    int sectionEnd = -1; // index after the last line of the section
    // The first line in the section with the key, or -1; value means something only when this is
    // set, since an empty value is also legal.
    int keyLine = -1;
    QByteArray value;
};

// Expects section and key already in lower case. An empty key asks only for the section's bounds.
// The scan goes on after the key is found, because sectionEnd is known only at the next header or
// at the end of the file.
Found find(const std::vector<Line> &lines, const QByteArray &section, const QByteArray &key)
{
    Found f;
    bool inside = false;
    for (int i = 0; i < int(lines.size()); ++i) {
        QByteArray name;
        if (sectionName(lines[i].text, name)) {
            // Any header closes the section, even one that repeats its name.
            if (inside) {
                f.sectionEnd = i;
                return f;
            }
            // The first section of that name holds; later copies are left alone.
            if (name == section && f.sectionLine < 0) {
                inside = true;
                f.sectionLine = i;
            }
            continue;
        }
        if (!inside || key.isEmpty() || f.keyLine >= 0)
            continue;
        QByteArray k, v;
        if (keyOf(lines[i].text, k, v) && k == key) {
            f.keyLine = i;
            f.value = v;
        }
    }
    if (inside)
        f.sectionEnd = int(lines.size());
    return f;
}

enum class Encoding { Utf8, Utf8Bom, Utf16LE, Utf16BE };

const QByteArray Utf8Bom("\xEF\xBB\xBF");
const QByteArray Utf16LEBom("\xFF\xFE");
const QByteArray Utf16BEBom("\xFE\xFF");

} // namespace

struct IniFile::Content
{
    Encoding encoding = Encoding::Utf8;
    QByteArray newline = "\n"; // for lines this program adds: the file's first line end
    std::vector<Line> lines;
    bool unreadable = false;
    QString reason;
};

// The whole text must be one decimal number that fits 64 bits: " 12 " gives 12, while "12px" and
// an overflowing number fail. On failure out keeps its value.
bool parseIniInteger(const QString &text, qint64 &out)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    qint64 v = t.toLongLong(&ok, 10);
    if (!ok)
        return false;
    out = v;
    return true;
}

// Gives a folder that can be written as a value, climbing above the first component with a line
// break. For "/a/b\nc/d" the break is at index 4, the last "/" before it at 2, and the result is
// "/a".
QString nearestStorableFolder(const QString &folder)
{
    if (IniFile::canStore(folder))
        return folder;
    qsizetype firstBreak = folder.size();
    for (QChar c : { QLatin1Char('\n'), QLatin1Char('\r') }) {
        const qsizetype at = folder.indexOf(c);
        if (at >= 0)
            firstBreak = std::min(firstBreak, at);
    }
    // The ancestor ends at the last "/" before the break.
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'), firstBreak);
    return slash <= 0 ? QStringLiteral("/") : folder.left(slash);
}

IniFile::IniFile(QString path)
    : m_path(std::move(path))
{
}

bool IniFile::canStore(const QString &value)
{
    return !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r'));
}

IniFile::Content IniFile::load() const
{
    Content content;
    QByteArray all;
    switch (PrivateFile::tryRead(m_path, MaxFileSize, &all, &content.reason)) {
    case PrivateFile::ReadState::Missing:
        // A missing file counts as an empty one in UTF-8 with "\n" line ends, which lets the first
        // write create it.
        return content;
    case PrivateFile::ReadState::Unreadable:
        content.unreadable = true;
        return content;
    case PrivateFile::ReadState::Read:
        break;
    }
    if (all.startsWith(Utf16LEBom) || all.startsWith(Utf16BEBom)) {
        // UTF-16 is turned into UTF-8 here so that the parsing below can work on bytes; store()
        // turns it back.
        const bool little = all.startsWith(Utf16LEBom);
        content.encoding = little ? Encoding::Utf16LE : Encoding::Utf16BE;
        QStringDecoder decode(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        all = QString(decode(QByteArrayView(all).sliced(2))).toUtf8();
    } else if (all.startsWith(Utf8Bom)) {
        content.encoding = Encoding::Utf8Bom;
        all.remove(0, 3);
    }
    // Text and line end are kept apart but together give back the same bytes: "a\r\nb" becomes "a"
    // with "\r\n" and "b" with no end. A file that mixes line ends therefore keeps its mix.
    qsizetype start = 0;
    bool first = true;
    while (start < all.size()) {
        const qsizetype nl = all.indexOf('\n', start);
        Line line;
        if (nl < 0) {
            line.text = all.mid(start);
            start = all.size();
        } else {
            line.text = all.mid(start, nl - start);
            line.end = "\n";
            if (line.text.endsWith('\r')) {
                line.text.chop(1);
                line.end = "\r\n";
            }
            start = nl + 1;
            if (first)
                content.newline = line.end;
            first = false;
        }
        content.lines.push_back(std::move(line));
    }
    return content;
}

bool IniFile::store(const Content &content)
{
    QByteArray text;
    for (const Line &line : content.lines)
        text += line.text + line.end;
    QByteArray bytes;
    switch (content.encoding) {
    case Encoding::Utf8:
        bytes = text;
        break;
    case Encoding::Utf8Bom:
        bytes = Utf8Bom + text;
        break;
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
        const bool little = content.encoding == Encoding::Utf16LE;
        QStringEncoder encode(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        // load() cut the byte-order mark off and the encoder writes none by default, so it is put
        // back by hand.
        bytes = (little ? Utf16LEBom : Utf16BEBom) + QByteArray(encode(QString::fromUtf8(text)));
        break;
    }
    }
    QString reason;
    if (!PrivateFile::tryReplace(m_path, bytes, &reason)) {
        m_lastError = reason;
        return false;
    }
    m_lastError.clear();
    return true;
}

// A missing file is not unreadable. The reason is filled in only when the answer is true.
bool IniFile::isUnreadable(QString *reason) const
{
    const Content content = load();
    if (content.unreadable && reason)
        *reason = content.reason;
    return content.unreadable;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &fallback) const
{
    Found f = find(load().lines, asciiLower(section.toUtf8()), asciiLower(key.toUtf8()));
    // The fallback stands for an absent key only; "key=" gives an empty text.
    if (f.keyLine < 0)
        return fallback;
    return FileName::decode(f.value);
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    return find(load().lines, asciiLower(section.toUtf8()), asciiLower(key.toUtf8())).keyLine >= 0;
}

qint64 IniFile::readInt64(const QString &section, const QString &key, qint64 fallback) const
{
    qint64 v = 0;
    // Two separate loads. Should the key vanish between them, the empty text fails to parse and
    // the fallback is still returned.
    if (!hasKey(section, key) || !parseIniInteger(readString(section, key, QString()), v))
        return fallback;
    return v;
}

int IniFile::readInteger(const QString &section, const QString &key, int fallback) const
{
    // The smallest 64-bit number marks "no number here". Values beyond int also give the fallback
    // instead of wrapping: 3000000000 is not cut down to a negative int.
    qint64 v = readInt64(section, key, qint64(std::numeric_limits<qint64>::min()));
    if (v == std::numeric_limits<qint64>::min() || v < std::numeric_limits<int>::min()
        || v > std::numeric_limits<int>::max())
        return fallback;
    return int(v);
}

// Any non-zero integer is true. A word such as "true" is not a number and gives the fallback.
bool IniFile::readBool(const QString &section, const QString &key, bool fallback) const
{
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

// Names come back in file order and in the file's own spelling, and a repeated key is listed each
// time.
QStringList IniFile::keys(const QString &section) const
{
    const std::vector<Line> lines = load().lines;
    Found f = find(lines, asciiLower(section.toUtf8()), QByteArray());
    QStringList result;
    if (f.sectionLine < 0)
        return result;
    for (int i = f.sectionLine + 1; i < f.sectionEnd; ++i) {
        QByteArray k, v;
        int eq = lines[i].text.indexOf('=');
        if (keyOf(lines[i].text, k, v))
            result << QString::fromUtf8(lines[i].text.left(eq).trimmed());
    }
    return result;
}

// The keys of the result are in ASCII lower case, so look them up that way.
QHash<QString, QString> IniFile::readSection(const QString &section) const
{
    const std::vector<Line> lines = load().lines;
    const Found f = find(lines, asciiLower(section.toUtf8()), QByteArray());
    QHash<QString, QString> values;
    for (int i = f.sectionLine + 1; f.sectionLine >= 0 && i < f.sectionEnd; ++i) {
        QByteArray k, v;
        if (keyOf(lines[i].text, k, v)) {
            const QString key = QString::fromUtf8(k);
            // The first copy of a repeated key wins, as it does in find().
            if (!values.contains(key))
                values.insert(key, FileName::decode(v));
        }
    }
    return values;
}

bool IniFile::writeSections(const std::vector<Section> &sections)
{
    // Taken before load() and held until return, so the lines edited are the ones read under this
    // lock.
    const PrivateFile::RewriteLock lock(m_path);
    Content content = load();
    // Going on with the empty line list would replace the whole file with just the new entries.
    if (content.unreadable) {
        m_lastError = QStringLiteral("无法读取“%1”：%2 为免丢失其内容，没有写入。")
                          .arg(NameDisplay::shown(m_path), content.reason);
        return false;
    }
    std::vector<Line> &lines = content.lines;
    QStringList refused;
    for (const Section &section : sections) {
        const QByteArray sec = asciiLower(section.name.toUtf8());
        for (const Entry &e : section.entries) {
            // A line break would split the line and corrupt the keys after it.
            if (!canStore(e.value) || !canStore(e.key) || e.key.contains(QLatin1Char('='))) {
                refused << section.name + QLatin1Char('/') + e.key;
                continue;
            }
            // Searched anew for each entry, since an insertion shifts the indexes after it, and a
            // section added for one entry must be found by the next.
            Found f = find(lines, sec, asciiLower(e.key.toUtf8()));
            const QByteArray text = e.key.toUtf8() + '=' + storedForm(e.value);
            if (f.keyLine >= 0) {
                // Only the text changes; the line keeps its place and its own line end.
                lines[f.keyLine].text = text;
                continue;
            }
            // A last line without its break gets one before anything follows it.
            if (!lines.empty() && lines.back().end.isEmpty())
                lines.back().end = content.newline;
            if (f.sectionLine >= 0) {
                // After the section's last non-blank line, so blank separators stay between sections.
                int at = f.sectionEnd;
                // With the header at 0, "a=1" at 1, a blank at 2 and the next header at 3, the new
                // line goes in at 2. The lower bound keeps it below the header when the section
                // holds only blanks.
                while (at > f.sectionLine + 1 && lines[at - 1].text.trimmed().isEmpty())
                    --at;
                lines.insert(lines.begin() + at, Line { text, content.newline });
            } else {
                // A new section goes at the end, set off by one blank line unless the file is
                // empty or already ends in a blank one.
                if (!lines.empty() && !lines.back().text.trimmed().isEmpty())
                    lines.push_back(Line { QByteArray(), content.newline });
                lines.push_back(Line { '[' + section.name.toUtf8() + ']', content.newline });
                lines.push_back(Line { text, content.newline });
            }
        }
    }
    if (!store(content))
        return false;
    // The accepted entries are stored by now; false here means that some were left out. The
    // message is set after store(), which clears the last error when it succeeds.
    if (!refused.isEmpty()) {
        m_lastError = QStringLiteral("“%1”中的 %2 含有换行，无法保存。")
                          .arg(NameDisplay::shown(m_path), refused.join(QStringLiteral("、")));
        return false;
    }
    return true;
}

bool IniFile::writeSection(const QString &section, const std::vector<Entry> &entries)
{
    return writeSections({ { section, entries } });
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    return writeSection(section, { { key, value } });
}

bool IniFile::writeInteger(const QString &section, const QString &key, qint64 value)
{
    return writeString(section, key, QString::number(value));
}

// Written as a number because readBool goes through readInteger.
bool IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
