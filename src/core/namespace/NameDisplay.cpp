#include "core/namespace/NameDisplay.h"

#include "core/namespace/FileName.h"

#include <unicode/ucnv.h>
#include <vector>

namespace NameDisplay {

namespace {

// One unit of a shown name: what it shows and the part of the name it stands for.
struct Piece
{
    QString shown;
    QString original;
};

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
bool startsEscape(QChar next)
{
    return next == QLatin1Char('\\') || next == QLatin1Char('n') || next == QLatin1Char('r') || next == QLatin1Char('t')
        || next == QLatin1Char('x') || next == QLatin1Char('u') || next == QLatin1Char('U');
}

bool isEscapedByte(char16_t c)
{
    return c >= 0xDC80 && c <= 0xDCFF;
}

// Pieces of a name that is text through and through (no raw bytes).
void appendText(QStringView text, std::vector<Piece> &out)
{
    for (qsizetype i = 0; i < text.size();) {
        qsizetype n = QChar::isHighSurrogate(text[i].unicode()) && i + 1 < text.size()
                && QChar::isLowSurrogate(text[i + 1].unicode())
            ? 2
            : 1;
        const QString original = text.sliced(i, n).toString();
        const QString escape
            = escapeOf(n == 1 ? char32_t(text[i].unicode()) : QChar::surrogateToUcs4(text[i], text[i + 1]));
        out.push_back({ escape.isNull() ? original : escape, original });
        i += n;
    }
}

// The bytes read as GB18030, one piece per character with the bytes it came from;
// false when they are not GB18030 from end to end.
bool appendGb18030(const QByteArray &bytes, std::vector<Piece> &out)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open("gb18030", &status);
    if (U_FAILURE(status))
        return false;
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::vector<UChar> text(std::size_t(bytes.size()) * 2 + 4);
    std::vector<int32_t> offsets(text.size());
    UChar *target = text.data();
    const char *source = bytes.constData();
    ucnv_toUnicode(converter, &target, text.data() + text.size(), &source, bytes.constData() + bytes.size(),
        offsets.data(), true, &status);
    ucnv_close(converter);
    if (U_FAILURE(status))
        return false;
    const qsizetype units = target - text.data();
    std::vector<Piece> pieces;
    for (qsizetype i = 0; i < units;) {
        qsizetype n = i + 1 < units && U16_IS_LEAD(text[std::size_t(i)]) ? 2 : 1;
        const int32_t from = offsets[std::size_t(i)];
        const int32_t to = i + n < units ? offsets[std::size_t(i + n)] : int32_t(bytes.size());
        const QString shownChar = QString(reinterpret_cast<const QChar *>(text.data() + i), n);
        const char32_t c = n == 2 ? QChar::surrogateToUcs4(shownChar[0], shownChar[1]) : shownChar[0].unicode();
        const QString escape = escapeOf(c);
        pieces.push_back({ escape.isNull() ? shownChar : escape, FileName::decode(bytes.mid(from, to - from)) });
        i += n;
    }
    out.insert(out.end(), pieces.begin(), pieces.end());
    return true;
}

std::vector<Piece> rawPiecesOf(QStringView name)
{
    std::vector<Piece> out;
    if (!FileName::hasRawBytes(name)) {
        appendText(name, out);
        return out;
    }
    // Not UTF-8: GB18030 for the whole name first, as an archive from a Chinese Windows writes it.
    if (appendGb18030(FileName::encode(name), out))
        return out;
    // Else each run of raw bytes on its own, the text around it as it is.
    for (qsizetype i = 0; i < name.size();) {
        qsizetype j = i;
        if (isEscapedByte(name[i].unicode())) {
            while (j < name.size() && isEscapedByte(name[j].unicode()))
                ++j;
            const QByteArray bytes = FileName::encode(name.sliced(i, j - i));
            if (!appendGb18030(bytes, out))
                for (char b : bytes)
                    out.push_back({ hex(quint8(b), 2, "\\x"), FileName::decode(QByteArray(1, b)) });
        } else {
            while (j < name.size() && !isEscapedByte(name[j].unicode()))
                ++j;
            appendText(name.sliced(i, j - i), out);
        }
        i = j;
    }
    return out;
}

// A backslash of the name is written "\\\\" where what follows it would read as an
// escape: a name spelt like an escape never looks like the name the escape stands for.
std::vector<Piece> piecesOf(QStringView name)
{
    std::vector<Piece> out = rawPiecesOf(name);
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        if (out[i].original == QLatin1String("\\") && out[i].shown == QLatin1String("\\")
            && startsEscape(out[i + 1].shown.front()))
            out[i].shown = QStringLiteral("\\\\");
    }
    return out;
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

// Typed text with the shown escapes read back.
QString unescape(QStringView text)
{
    QString out;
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
        if (ok && digits > 2) {
            const QString escape = value <= 0x10FFFF ? escapeOf(value) : QString();
            ok = escape.size() == 2 + digits && escape[1] == kind;
        }
        if (!ok) {
            out.append(text[i]);
            continue;
        }
        if (digits == 2 && value >= 0x80)
            out.append(FileName::decode(QByteArray(1, char(value))));
        else if (value > 0xFFFF)
            out.append(QString::fromUcs4(&value, 1));
        else
            out.append(QChar(char16_t(value)));
        i += 1 + digits;
    }
    return out;
}

} // namespace

bool isEscaped(char32_t c)
{
    return !escapeOf(c).isNull();
}

QString shown(QStringView name)
{
    QString out;
    for (const Piece &p : piecesOf(name))
        out += p.shown;
    return out;
}

QString fromEdited(QStringView original, QStringView edited)
{
    const std::vector<Piece> pieces = piecesOf(original);
    // The pieces at either end whose shown text the edit left in place.
    std::size_t head = 0;
    qsizetype headChars = 0;
    while (head < pieces.size() && edited.sliced(headChars).startsWith(pieces[head].shown)) {
        headChars += pieces[head].shown.size();
        ++head;
    }
    std::size_t tail = 0;
    qsizetype tailChars = 0;
    while (tail < pieces.size() - head) {
        const QString &s = pieces[pieces.size() - 1 - tail].shown;
        if (edited.size() - headChars - tailChars < s.size() || !edited.first(edited.size() - tailChars).endsWith(s))
            break;
        tailChars += s.size();
        ++tail;
    }
    QString name;
    for (std::size_t i = 0; i < head; ++i)
        name += pieces[i].original;
    name += unescape(edited.sliced(headChars, edited.size() - headChars - tailChars));
    for (std::size_t i = pieces.size() - tail; i < pieces.size(); ++i)
        name += pieces[i].original;
    // One spelling for each byte string, so names compare as the system compares them.
    return FileName::decode(FileName::encode(name));
}

} // namespace NameDisplay
