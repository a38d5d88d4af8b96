#include "core/namespace/FileName.h"

#include <cstring>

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

// Writes the character of a valid UTF-8 sequence of n bytes; returns the units written.
int writeSequence(char16_t *out, const unsigned char *p, int n)
{
    char32_t c = n == 1 ? p[0] : n == 2 ? (p[0] & 0x1F) : n == 3 ? (p[0] & 0x0F) : (p[0] & 0x07);
    for (int i = 1; i < n; ++i)
        c = (c << 6) | (p[i] & 0x3F);
    if (c >= 0x10000) {
        out[0] = QChar::highSurrogate(c);
        out[1] = QChar::lowSurrogate(c);
        return 2;
    }
    out[0] = char16_t(c);
    return 1;
}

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

QString decode(QByteArrayView bytes)
{
    QString out;
    appendDecoded(out, bytes);
    return out;
}

void appendDecoded(QString &out, QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    const qsizetype start = out.size();
    // No sequence takes more units than it has bytes. Written by hand rather than by Qt's
    // decoder, which would drop a byte-order mark at the start, a character of a name.
    out.resize(start + bytes.size());
    char16_t *o = reinterpret_cast<char16_t *>(out.data()) + start;
    while (p < end) {
        if (*p < 0x80) {
            *o++ = *p++;
            continue;
        }
        const int n = sequenceLength(p, end);
        if (n == 0) {
            *o++ = char16_t(kEscapeBase + *p++);
            continue;
        }
        o += writeSequence(o, p, n);
        p += n;
    }
    out.truncate(o - reinterpret_cast<const char16_t *>(out.constData()));
}

bool hasRawBytes(QStringView text)
{
    return nextEscape(text, 0) >= 0;
}

QByteArray encode(QStringView text)
{
    QByteArray out;
    appendEncoded(out, text);
    return out;
}

void appendEncoded(QByteArray &out, QStringView text)
{
    const qsizetype start = out.size();
    out.resize(start + text.size() * 3); // no unit takes more than three bytes
    auto *o = reinterpret_cast<unsigned char *>(out.data()) + start;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            *o++ = uchar(c);
        } else if (c < 0x800) {
            *o++ = uchar(0xC0 | (c >> 6));
            *o++ = uchar(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            const char32_t u = QChar::surrogateToUcs4(c, text[++i].unicode());
            *o++ = uchar(0xF0 | (u >> 18));
            *o++ = uchar(0x80 | ((u >> 12) & 0x3F));
            *o++ = uchar(0x80 | ((u >> 6) & 0x3F));
            *o++ = uchar(0x80 | (u & 0x3F));
        } else if (isEscape(c)) {
            *o++ = uchar(c - kEscapeBase);
        } else if (QChar::isSurrogate(c)) {
            // A lone surrogate that stands for no byte: as Qt's encoder writes it.
            const QByteArray replaced = text.sliced(i, 1).toUtf8();
            const qsizetype at = o - reinterpret_cast<unsigned char *>(out.data());
            out.resize(out.size() + replaced.size());
            o = reinterpret_cast<unsigned char *>(out.data()) + at;
            std::memcpy(o, replaced.constData(), std::size_t(replaced.size()));
            o += replaced.size();
        } else {
            *o++ = uchar(0xE0 | (c >> 12));
            *o++ = uchar(0x80 | ((c >> 6) & 0x3F));
            *o++ = uchar(0x80 | (c & 0x3F));
        }
    }
    out.truncate(o - reinterpret_cast<const unsigned char *>(out.constData()));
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
    QByteArray out(text.size(), Qt::Uninitialized);
    char *o = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            *o++ = text[i];
            continue;
        }
        const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low < 0)
            return std::nullopt;
        *o++ = char(high * 16 + low);
        i += 2;
    }
    out.truncate(o - out.constData());
    return out;
}

bool matchesWildcard(QStringView name, QStringView pattern)
{
    if (pattern == u"*.*" || pattern == u"*")
        return true;
    // Greedy matching with one backtrack point per star: linear in practice.
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern.at(p) == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (p < pattern.size()
            && (pattern.at(p) == QLatin1Char('?') || pattern.at(p).toCaseFolded() == name.at(n).toCaseFolded())) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern.at(p) == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

} // namespace FileName
