#include "core/FileName.h"

namespace FileName {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

bool isEscape(char16_t c)
{
    return c >= 0xDC80 && c <= 0xDCFF;
}

// Length of the valid UTF-8 sequence at p (1..4), or 0 when the byte there starts none.
int sequenceLength(const unsigned char *p, const unsigned char *end)
{
    const unsigned char b = p[0];
    if (b < 0x80)
        return 1;
    auto continuation = [&](int i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
    if (b >= 0xC2 && b <= 0xDF)
        return continuation(1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (!continuation(1) || !continuation(2))
            return 0;
        // Overlong forms and encoded surrogates are not valid UTF-8.
        if (b == 0xE0 && p[1] < 0xA0)
            return 0;
        if (b == 0xED && p[1] >= 0xA0)
            return 0;
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3))
            return 0;
        if (b == 0xF0 && p[1] < 0x90)
            return 0;
        if (b == 0xF4 && p[1] >= 0x90)
            return 0;
        return 4;
    }
    return 0;
}

// Appends the character of a valid UTF-8 sequence of n bytes.
void appendSequence(QString &out, const unsigned char *p, int n)
{
    char32_t c = n == 1 ? p[0] : n == 2 ? (p[0] & 0x1F) : n == 3 ? (p[0] & 0x0F) : (p[0] & 0x07);
    for (int i = 1; i < n; ++i)
        c = (c << 6) | (p[i] & 0x3F);
    if (c >= 0x10000) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

} // namespace

QString decode(QByteArrayView bytes)
{
    const auto *begin = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = begin + bytes.size();
    const unsigned char *p = begin;
    while (p < end && *p < 0x80)
        ++p;
    if (p == end)
        return QString::fromLatin1(bytes.data(), bytes.size());
    // Most names are valid UTF-8: check first, and let Qt's fast decoder do the work.
    const unsigned char *check = p;
    bool valid = true;
    while (check < end) {
        const int n = sequenceLength(check, end);
        if (n == 0) {
            valid = false;
            break;
        }
        check += n;
    }
    // Qt's decoder drops a byte-order mark at the start, which in a name is a character of it.
    if (valid && !bytes.startsWith("\xef\xbb\xbf"))
        return QString::fromUtf8(bytes.data(), bytes.size());

    QString out;
    out.reserve(bytes.size());
    p = begin;
    while (p < end) {
        const int n = sequenceLength(p, end);
        if (n == 0) {
            out.append(QChar(char16_t(kEscapeBase + *p)));
            ++p;
            continue;
        }
        appendSequence(out, p, n);
        p += n;
    }
    return out;
}

namespace {

// The position of the first escaped byte at or after from, or -1. The low half of a surrogate
// pair (U+10080 is D800 DC80) is a character, not an escape.
qsizetype nextEscape(QStringView text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        if (isEscape(c))
            return i;
    }
    return -1;
}

} // namespace

bool hasRawBytes(QStringView text)
{
    return nextEscape(text, 0) >= 0;
}

QByteArray encode(QStringView text)
{
    qsizetype escape = nextEscape(text, 0);
    if (escape < 0)
        return text.toUtf8();
    QByteArray out;
    out.reserve(text.size() * 3);
    qsizetype runStart = 0;
    while (escape >= 0) {
        out.append(text.sliced(runStart, escape - runStart).toUtf8());
        out.append(char(text[escape].unicode() - kEscapeBase));
        runStart = escape + 1;
        escape = nextEscape(text, runStart);
    }
    out.append(text.sliced(runStart).toUtf8());
    return out;
}

std::optional<QByteArray> percentDecoded(QByteArrayView text)
{
    auto hexValue = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.append(text[i]);
            continue;
        }
        const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low < 0)
            return std::nullopt;
        out.append(char(high * 16 + low));
        i += 2;
    }
    return out;
}

} // namespace FileName
