#include "core/namespace/NameDisplay.h"

#include "core/namespace/FileName.h"

#include <QStringList>
#include <optional>
#include <unicode/ucnv.h>
#include <vector>

namespace NameDisplay {

namespace {

constexpr char16_t kNoteOpen = 0xFF08; // the "（" of the note

bool isDirectionControl(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

bool isC1Control(char32_t c)
{
    return c >= 0x80 && c < 0xA0;
}

QString hex(unsigned value, int digits, const char *prefix)
{
    return QString::fromLatin1(prefix) + QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// Characters that draw nothing or break the line, which would make one name look
// like another: format characters (zero-width space, soft hyphen, byte-order mark,
// ...) but the joiners that emoji and some scripts draw with, and the line and
// paragraph separators.
bool isInvisible(char32_t c)
{
    if (c == 0x200C || c == 0x200D)
        return false;
    if (c == 0x2028 || c == 0x2029)
        return true;
    return QChar::category(c) == QChar::Other_Format;
}

// The visible form of one character, or a null string when it shows as itself.
QString escapeOf(char32_t c)
{
    switch (c) {
    case '\n':
        return QStringLiteral("\\n");
    case '\r':
        return QStringLiteral("\\r");
    case '\t':
        return QStringLiteral("\\t");
    default:
        break;
    }
    if (c < 0x20 || c == 0x7F)
        return hex(c, 2, "\\x");
    if (isC1Control(c) || isDirectionControl(c) || isInvisible(c))
        return c > 0xFFFF ? hex(c, 8, "\\U") : hex(c, 4, "\\u");
    return QString();
}

// After a backslash that is part of the name, what would read as an escape with it.
bool startsEscape(char32_t next)
{
    return next == '\\' || next == 'n' || next == 'r' || next == 't' || next == 'x' || next == 'u' || next == 'U';
}

bool isEscapedByte(char16_t c)
{
    return c >= 0xDC80 && c <= 0xDCFF;
}

// One character of a name: a character of its text (a surrogate pair is one), or one raw byte.
struct Unit
{
    char32_t value;
    int length; // in UTF-16 units
    bool rawByte;
};

Unit unitAt(QStringView text, qsizetype i)
{
    const char16_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
        return { QChar::surrogateToUcs4(c, text[i + 1].unicode()), 2, false };
    if (isEscapedByte(c))
        return { char32_t(c - 0xDC00), 1, true };
    return { c, 1, false };
}

QString escapeOfUnit(const Unit &u)
{
    if (u.rawByte)
        return hex(u.value, 2, "\\x");
    // A lone surrogate stands for no byte: no name read from the system holds one.
    if (u.value >= 0xD800 && u.value <= 0xDFFF)
        return hex(u.value, 4, "\\u");
    return escapeOf(u.value);
}

// The shown form of text (raw bytes as lone surrogates). The unit at noteAt is the "（" of a
// name's own "（GBK）" at its end, written as an escape so that the name never looks noted.
void appendShownText(QString &out, QStringView text, qsizetype noteAt)
{
    auto escaped
        = [&](const Unit &u, qsizetype at) { return at == noteAt ? hex(kNoteOpen, 4, "\\u") : escapeOfUnit(u); };
    for (qsizetype i = 0; i < text.size();) {
        const Unit u = unitAt(text, i);
        const QString escape = escaped(u, i);
        if (!escape.isNull()) {
            out += escape;
        } else if (u.value == '\\' && i + 1 < text.size()) {
            const Unit next = unitAt(text, i + 1);
            const bool doubled = !escaped(next, i + 1).isNull() || startsEscape(next.value);
            out += doubled ? QStringLiteral("\\\\") : QStringLiteral("\\");
        } else {
            out += text.sliced(i, u.length);
        }
        i += u.length;
    }
}

// One GB18030 converter per thread, opened once: names are shown from several threads.
class Gb18030
{
public:
    Gb18030()
    {
        UErrorCode status = U_ZERO_ERROR;
        m_converter = ucnv_open("gb18030", &status);
        if (U_FAILURE(status)) {
            m_converter = nullptr;
            return;
        }
        ucnv_setToUCallBack(m_converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        ucnv_setFromUCallBack(m_converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        if (U_FAILURE(status)) {
            ucnv_close(m_converter);
            m_converter = nullptr;
        }
    }
    ~Gb18030()
    {
        if (m_converter)
            ucnv_close(m_converter);
    }
    Gb18030(const Gb18030 &) = delete;
    Gb18030 &operator=(const Gb18030 &) = delete;

    std::optional<QString> decode(QByteArrayView bytes)
    {
        if (!m_converter)
            return std::nullopt;
        ucnv_resetToUnicode(m_converter);
        QString text(bytes.size() + 1, Qt::Uninitialized); // no byte gives more than one unit
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = ucnv_toUChars(m_converter, reinterpret_cast<UChar *>(text.data()), int32_t(text.size()),
            bytes.data(), int32_t(bytes.size()), &status);
        if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING)
            return std::nullopt;
        text.truncate(n);
        return text;
    }

    std::optional<QByteArray> encode(QStringView text)
    {
        if (!m_converter)
            return std::nullopt;
        ucnv_resetFromUnicode(m_converter);
        QByteArray bytes(text.size() * 4 + 1, Qt::Uninitialized);
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = ucnv_fromUChars(m_converter, bytes.data(), int32_t(bytes.size()),
            reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), &status);
        if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING)
            return std::nullopt;
        bytes.truncate(n);
        return bytes;
    }

private:
    UConverter *m_converter = nullptr;
};

Gb18030 &gb18030()
{
    thread_local Gb18030 converter;
    return converter;
}

// The GB18030 reading of a name that is not UTF-8, when its bytes are GB18030 from end to
// end and that reading is the only one: written back, it gives the same bytes.
std::optional<QString> gbReading(QStringView name)
{
    if (!FileName::hasRawBytes(name))
        return std::nullopt;
    const QByteArray bytes = FileName::encode(name);
    std::optional<QString> text = gb18030().decode(bytes);
    if (!text || text->contains(QChar(0)) || text->contains(QLatin1Char('/')))
        return std::nullopt;
    const std::optional<QByteArray> back = gb18030().encode(*text);
    if (!back || *back != bytes)
        return std::nullopt;
    return text;
}

// Names of plain ASCII letters show as they are.
bool showsAsItIs(QStringView name)
{
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u >= 0x7F || u == '\\')
            return false;
    }
    return true;
}

void appendShownName(QString &out, QStringView name)
{
    if (showsAsItIs(name)) {
        out += name;
        return;
    }
    if (const std::optional<QString> gb = gbReading(name)) {
        appendShownText(out, *gb, -1);
        out += GbkNote;
        return;
    }
    appendShownText(out, name, name.endsWith(GbkNote) ? name.size() - GbkNote.size() : -1);
}

int hexDigit(QChar c)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

// Text with the shown escapes read back.
QString unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\\') || i + 1 >= text.size()) {
            out.append(text[i]);
            continue;
        }
        const QChar kind = text[i + 1];
        if (kind == QLatin1Char('\\')) {
            out.append(kind);
            ++i;
            continue;
        }
        if (kind == QLatin1Char('n') || kind == QLatin1Char('r') || kind == QLatin1Char('t')) {
            out.append(kind == QLatin1Char('n') ? QLatin1Char('\n')
                    : kind == QLatin1Char('r')  ? QLatin1Char('\r')
                                                : QLatin1Char('\t'));
            ++i;
            continue;
        }
        const int digits = kind == QLatin1Char('x') ? 2
            : kind == QLatin1Char('u')              ? 4
            : kind == QLatin1Char('U')              ? 8
                                                    : 0;
        bool ok = digits > 0 && i + 1 + digits < text.size();
        char32_t value = 0;
        for (int d = 0; ok && d < digits; ++d) {
            const int v = hexDigit(text[i + 2 + d]);
            ok = v >= 0;
            value = value * 16 + char32_t(v);
        }
        // Only what shown() writes is read back; any other backslash is a character.
        if (ok && digits == 2)
            ok = value < 0x20 || value == 0x7F || value >= 0x80;
        if (ok && digits > 2 && !(digits == 4 && value == kNoteOpen)) {
            const QString escape = value <= 0x10FFFF ? escapeOf(value) : QString();
            ok = escape.size() == 2 + digits && escape[1] == kind;
        }
        if (!ok) {
            out.append(text[i]);
            continue;
        }
        if (digits == 2 && value >= 0x80)
            out.append(QChar(char16_t(0xDC00 + value)));
        else if (value > 0xFFFF)
            out.append(QString::fromUcs4(&value, 1));
        else
            out.append(QChar(char16_t(value)));
        i += 1 + digits;
    }
    return out;
}

// The name written in GB18030: raw bytes typed as escapes stay those bytes.
QString gbName(QStringView text)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype j = i;
        if (isEscapedByte(text[i].unicode())) {
            while (j < text.size() && isEscapedByte(text[j].unicode()))
                ++j;
            FileName::appendEncoded(bytes, text.sliced(i, j - i));
        } else {
            // A low surrogate that ends a pair is no raw byte, whatever its value.
            while (
                j < text.size() && (!isEscapedByte(text[j].unicode()) || QChar::isHighSurrogate(text[j - 1].unicode())))
                ++j;
            const QStringView run = text.sliced(i, j - i);
            if (const std::optional<QByteArray> gb = gb18030().encode(run))
                bytes += *gb;
            else
                FileName::appendEncoded(bytes, run);
        }
        i = j;
    }
    return FileName::decode(bytes);
}

QString nameOfShown(QStringView shownName, bool noteMeansGb)
{
    if (noteMeansGb && shownName.endsWith(GbkNote))
        return gbName(unescape(shownName.chopped(GbkNote.size())));
    // One spelling for each byte string, so names compare as the system compares them.
    return FileName::decode(FileName::encode(unescape(shownName)));
}

// Each name of a path on its own: no name holds a "/", and no shown name either.
template <typename NameOf> QString eachName(QStringView text, NameOf nameOf)
{
    QString out;
    for (qsizetype from = 0;;) {
        const qsizetype slash = text.indexOf(QLatin1Char('/'), from);
        out += nameOf(text.sliced(from, (slash < 0 ? text.size() : slash) - from));
        if (slash < 0)
            return out;
        out += QLatin1Char('/');
        from = slash + 1;
    }
}

} // namespace

bool isEscaped(char32_t c)
{
    return !escapeOf(c).isNull();
}

bool readsAsGb18030(QStringView name)
{
    return gbReading(name).has_value();
}

QString shown(QStringView nameOrPath)
{
    if (showsAsItIs(nameOrPath))
        return nameOrPath.toString();
    QString out;
    for (qsizetype from = 0;;) {
        const qsizetype slash = nameOrPath.indexOf(QLatin1Char('/'), from);
        appendShownName(out, nameOrPath.sliced(from, (slash < 0 ? nameOrPath.size() : slash) - from));
        if (slash < 0)
            return out;
        out += QLatin1Char('/');
        from = slash + 1;
    }
}

QString fromShown(QStringView text)
{
    return eachName(text, [](QStringView name) { return nameOfShown(name, true); });
}

QString fromEdited(QStringView original, QStringView edited)
{
    if (edited == shown(original))
        return original.toString();
    bool noted = false;
    for (QStringView name : QStringTokenizer(original, QLatin1Char('/')))
        noted = noted || readsAsGb18030(name);
    return eachName(edited, [noted](QStringView name) {
        // Typed after the note (the end key, then the new end), the name stays in GB18030 too.
        const qsizetype note = noted ? name.lastIndexOf(GbkNote) : -1;
        if (note < 0)
            return nameOfShown(name, false);
        return gbName(unescape(name.first(note)) + unescape(name.sliced(note + GbkNote.size())));
    });
}

} // namespace NameDisplay
