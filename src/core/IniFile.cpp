/*
 * Reads and edits a settings file as a list of raw lines, with no parsed copy kept between calls.
 * A read loads the file afresh and lets find() locate section and key by lower-cased name; the
 * typed readers build on readString() and return the caller's fallback when the text does not fit.
 * Writes meet in writeSection(), which loads the lines, replaces or inserts some and hands the
 * whole list to store().
 */
#include "core/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <limits>

namespace {

// Touches the bytes A to Z alone, so UTF-8 sequences pass through intact and other letters, such
// as É, match in the same case only.
QByteArray asciiLower(QByteArray text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// A line is "[section]" when its trimmed form is bracketed.
bool sectionName(const QByteArray &line, QByteArray &name)
{
    QByteArray t = line.trimmed();
    if (t.size() < 2 || t.front() != '[')
        return false;
    // The name ends at the first closing bracket and the rest is ignored: "[ Main ] x" gives
    // "main".
    int end = t.indexOf(']');
    if (end < 0)
        return false;
    name = asciiLower(t.mid(1, end - 1).trimmed());
    return true;
}

// Splits at the first '=', so a value may contain more of them. On a line without a key, or with
// ';' or '#' in front, key and value stay untouched.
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
    // One pair of matching quotes comes off, which lets a value keep blanks at its ends. The size
    // test stops a lone quote from counting as both ends.
    if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') || (value.front() == '\'' && value.back() == '\'')))
        value = value.mid(1, value.size() - 2);
    return true;
}

struct Found
{
    int sectionLine = -1; // index of the "[section]" line, -1 when absent
    int sectionEnd = -1;  // index after the last line of the section
    int keyLine = -1;
    QByteArray value;
};

// Expects section and key already lower-cased; an empty key asks for the section's bounds alone.
// For the lines "[a]", "x=1", "[b]" with section "a" and key "x" it gives sectionLine 0, keyLine 1
// and sectionEnd 2.
Found find(const std::vector<QByteArray> &lines, const QByteArray &section, const QByteArray &key)
{
    Found f;
    bool inside = false;
    for (int i = 0; i < int(lines.size()); ++i) {
        QByteArray name;
        if (sectionName(lines[i], name)) {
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
        // The first of several equal keys counts; the scan still goes on, because sectionEnd is
        // not known yet.
        if (!inside || key.isEmpty() || f.keyLine >= 0)
            continue;
        QByteArray k, v;
        if (keyOf(lines[i], k, v) && k == key) {
            f.keyLine = i;
            f.value = v;
        }
    }
    if (inside)
        f.sectionEnd = int(lines.size());
    return f;
}

} // namespace

// out is written on success alone. Base 10 is fixed, so "010" is 10 and "0x10" fails.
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

IniFile::IniFile(QString path)
    : m_path(std::move(path))
{
}

std::vector<QByteArray> IniFile::load() const
{
    std::vector<QByteArray> lines;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    QByteArray all = file.readAll();
    // A byte order mark left in place would hide a section header on the first line, since
    // sectionName() wants '[' in front.
    if (all.startsWith("\xEF\xBB\xBF"))
        all.remove(0, 3);
    qsizetype start = 0;
    while (start < all.size()) {
        qsizetype nl = all.indexOf('\n', start);
        qsizetype end = nl < 0 ? all.size() : nl;
        QByteArray line = all.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool IniFile::store(const std::vector<QByteArray> &lines)
{
    // QSaveFile writes to a temporary file that commit() puts in the target's place. It remembers
    // a failed write and makes commit() fail, so the write() results are not tested one by one.
    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly)) {
        m_lastError = QStringLiteral("无法写入 %1：%2").arg(m_path, out.errorString());
        return false;
    }
    for (const QByteArray &line : lines) {
        out.write(line);
        out.write("\n");
    }
    if (!out.commit()) {
        m_lastError = QStringLiteral("无法写入 %1：%2").arg(m_path, out.errorString());
        return false;
    }
    m_lastError.clear();
    return true;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &fallback) const
{
    Found f = find(load(), asciiLower(section.toUtf8()), asciiLower(key.toUtf8()));
    if (f.keyLine < 0)
        return fallback;
    return QString::fromUtf8(f.value);
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    return find(load(), asciiLower(section.toUtf8()), asciiLower(key.toUtf8())).keyLine >= 0;
}

qint64 IniFile::readInt64(const QString &section, const QString &key, qint64 fallback) const
{
    qint64 v = 0;
    if (!hasKey(section, key) || !parseIniInteger(readString(section, key, QString()), v))
        return fallback;
    return v;
}

int IniFile::readInteger(const QString &section, const QString &key, int fallback) const
{
    // The lowest qint64 marks a missing or unreadable value. It lies outside the range of int, so
    // a file that really holds it gets the fallback just the same.
    qint64 v = readInt64(section, key, qint64(std::numeric_limits<qint64>::min()));
    if (v == std::numeric_limits<qint64>::min() || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return fallback;
    return int(v);
}

bool IniFile::readBool(const QString &section, const QString &key, bool fallback) const
{
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

QStringList IniFile::keys(const QString &section) const
{
    std::vector<QByteArray> lines = load();
    Found f = find(lines, asciiLower(section.toUtf8()), QByteArray());
    QStringList result;
    if (f.sectionLine < 0)
        return result;
    for (int i = f.sectionLine + 1; i < f.sectionEnd; ++i) {
        QByteArray k, v;
        int eq = lines[i].indexOf('=');
        // keyOf() lower-cases the key, so the name is cut from the line again to keep its
        // spelling.
        if (keyOf(lines[i], k, v))
            result << QString::fromUtf8(lines[i].left(eq).trimmed());
    }
    return result;
}

bool IniFile::writeSection(const QString &section, const std::vector<Entry> &entries)
{
    std::vector<QByteArray> lines = load();
    const QByteArray sec = asciiLower(section.toUtf8());
    for (const Entry &e : entries) {
        // A line break would split the line and corrupt the keys after it.
        if (e.value.contains(QLatin1Char('\n')) || e.value.contains(QLatin1Char('\r')) || e.key.contains(QLatin1Char('=')))
            continue;
        // Searched anew for each entry, because an insertion moves the lines behind it and an
        // entry may repeat a key added just before.
        Found f = find(lines, sec, asciiLower(e.key.toUtf8()));
        QByteArray line = e.key.toUtf8() + '=' + e.value.toUtf8();
        if (f.keyLine >= 0) {
            lines[f.keyLine] = line;
        } else if (f.sectionLine >= 0) {
            // After the section's last non-blank line, so blank separators stay between sections.
            int at = f.sectionEnd;
            // With the header at 0, keys at 1 and 2, a blank at 3 and the next header at 4, at
            // goes from 4 to 3. The lower bound keeps the new key below its header when the
            // section holds only blanks.
            while (at > f.sectionLine + 1 && lines[at - 1].trimmed().isEmpty())
                --at;
            lines.insert(lines.begin() + at, line);
        } else {
            if (!lines.empty() && !lines.back().trimmed().isEmpty())
                lines.push_back(QByteArray());
            lines.push_back('[' + section.toUtf8() + ']');
            lines.push_back(line);
        }
    }
    return store(lines);
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    return writeSection(section, {{key, value}});
}

bool IniFile::writeInteger(const QString &section, const QString &key, qint64 value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
