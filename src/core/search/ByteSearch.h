#pragma once

#include <QtGlobal>
#include <string>
#include <string_view>
#include <vector>

// Finds a pattern in bytes, optionally with a–z and A–Z alike (no other folding:
// bytes of other characters compare as they are).
//
// Candidates are the places where the pattern's first and last bytes both stand,
// found 32 (or 16) bytes at a time; each candidate is then checked in full. When
// checking costs more than a few bytes per byte passed (a text like "aaaa…" and a
// pattern like "aa…ab"), the rest of the text is left to Knuth–Morris–Pratt, so
// the time stays linear. The result is always the first occurrence.
class ByteFinder
{
public:
    ByteFinder(std::string_view pattern, bool ignoreAsciiCase);

    // The position of the first occurrence at or after start, -1 when there is none
    // or the pattern is empty.
    qsizetype find(std::string_view text, qsizetype start) const;

    qsizetype size() const { return qsizetype(m_want.size()); }

private:
    // Byte j of the text matches when (byte | m_mask[j]) == m_want[j]; the mask is
    // 0x20 for a letter when case is ignored, since a–z and A–Z differ in that bit only.
    std::string m_want;
    std::string m_mask;
    bool m_masked = false;
};

// The first occurrence of pattern in text at or after start, comparing unit(c) of
// every text unit with the pattern's (which must already be in that form); -1
// when there is none. Linear in the text whatever the two hold.
template <typename C, typename Unit>
qsizetype KnuthMorrisPratt(
    std::basic_string_view<C> text, std::basic_string_view<C> pattern, qsizetype start, Unit unit)
{
    const qsizetype m = qsizetype(pattern.size());
    const qsizetype n = qsizetype(text.size());
    if (m == 0)
        return -1;
    std::vector<qsizetype> border(size_t(m), 0);
    for (qsizetype i = 1, k = 0; i < m; ++i) {
        while (k > 0 && pattern[size_t(i)] != pattern[size_t(k)])
            k = border[size_t(k - 1)];
        if (pattern[size_t(i)] == pattern[size_t(k)])
            ++k;
        border[size_t(i)] = k;
    }
    for (qsizetype p = start, k = 0; p < n; ++p) {
        const C c = unit(text[size_t(p)]);
        while (k > 0 && c != pattern[size_t(k)])
            k = border[size_t(k - 1)];
        if (c == pattern[size_t(k)])
            ++k;
        if (k == m)
            return p - m + 1;
    }
    return -1;
}
