#pragma once

#include <QtGlobal>
#include <string>
#include <string_view>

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
    qsizetype knuthMorrisPratt(std::string_view text, qsizetype start) const;

    // Byte j of the text matches when (byte | m_mask[j]) == m_want[j]; the mask is
    // 0x20 for a letter when case is ignored, since a–z and A–Z differ in that bit only.
    std::string m_want;
    std::string m_mask;
    bool m_masked = false;
};
