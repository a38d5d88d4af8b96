/*
 * Searches bytes by filtering on two pattern bytes and verifying the places that pass. The
 * constructor prepares a folded pattern and its mask once, and find hands both to the widest scan
 * the processor supports. A wide scan passes the tail it cannot load whole to the next narrower
 * one. Each scan answers a position, -1, or kGaveUp with resume set, from where find goes on with
 * the linear search.
 */
#include "core/search/ByteSearch.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TARNWICK_X86 1
#endif

namespace {

// Setting 0x20 folds A–Z onto a–z and brings no other byte into that range: "@" becomes "`" and
// "[" becomes "{", both just outside it.
bool isAsciiLetter(unsigned char c)
{
    const unsigned char lower = c | 0x20;
    return lower >= 'a' && lower <= 'z';
}

// Borrows the finder's strings, so it must not outlive them.
struct Pattern
{
    const char *want;
    const char *mask;
    qsizetype size;
    bool masked;

    // Whether the bytes between the first and the last match too.
    bool matchesAt(const char *at) const
    {
        // One or two bytes are wholly covered by the scan's test of the first and last.
        if (size <= 2)
            return true;
        if (!masked)
            return std::memcmp(at, want, size_t(size)) == 0;
        for (qsizetype j = 0; j < size; ++j) {
            if (char(at[j] | mask[j]) != want[j])
                return false;
        }
        return true;
    }
};

// What a scan answers besides a position: the rest is better left to the linear search.
constexpr qsizetype kGaveUp = -2;

// Candidates verified for more bytes than this, against the bytes passed, mean a
// text that defeats the candidate filter.
bool tooCostly(qsizetype checked, qsizetype passed)
{
    // The fixed part keeps a few early candidates from ending the scan. With 100 pattern bytes and
    // a failing candidate at every position, scanScalar stops at the 43rd: 4300 exceeds 4 * 42 +
    // 4096 = 4264.
    return checked > 4 * passed + 4096;
}

qsizetype scanScalar(const char *text, qsizetype n, qsizetype from, const Pattern &p, qsizetype &resume)
{
    qsizetype checked = 0;
    const char first = p.want[0];
    const char firstMask = p.mask[0];
    const char last = p.want[p.size - 1];
    const char lastMask = p.mask[p.size - 1];
    for (qsizetype i = from; i + p.size <= n; ++i) {
        if (char(text[i] | firstMask) != first || char(text[i + p.size - 1] | lastMask) != last)
            continue;
        if (p.matchesAt(text + i))
            return i;
        // Counts the full size even if the comparison stopped at an early byte, so the cost is an
        // upper bound.
        checked += p.size;
        if (tooCostly(checked, i - from)) {
            // Position i has just failed, so the linear search may start after it.
            resume = i + 1;
            return kGaveUp;
        }
    }
    return -1;
}

#ifdef TARNWICK_X86

qsizetype scanSse2(const char *text, qsizetype n, qsizetype from, const Pattern &p, qsizetype &resume)
{
    const qsizetype lastOffset = p.size - 1;
    const __m128i first = _mm_set1_epi8(p.want[0]);
    const __m128i firstMask = _mm_set1_epi8(p.mask[0]);
    const __m128i last = _mm_set1_epi8(p.want[lastOffset]);
    const __m128i lastMask = _mm_set1_epi8(p.mask[lastOffset]);
    qsizetype checked = 0;
    qsizetype i = from;
    // The second load reaches furthest, to i + lastOffset + 16; this bound keeps both loads inside
    // the text.
    for (; i + lastOffset + 16 <= n; i += 16) {
        const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i)), firstMask);
        const __m128i b
            = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i + lastOffset)), lastMask);
        // Bit k is set when text[i + k] fits the first byte and text[i + k + lastOffset] the last.
        unsigned bits = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (bits) {
            // The lowest bit is the earliest position, so taking bits in this order returns the
            // first occurrence.
            const qsizetype at = i + __builtin_ctz(bits);
            if (p.matchesAt(text + at))
                return at;
            checked += p.size;
            bits &= bits - 1;
        }
        // Tested once per block, after all its candidates have failed; that is why resume can skip
        // the whole 16.
        if (tooCostly(checked, i - from)) {
            resume = i + 16;
            return kGaveUp;
        }
    }
    // The tail too short for a block is scanned from i, with the cost counted afresh.
    const qsizetype found = scanScalar(text, n, i, p, resume);
    return found;
}

// The attribute allows AVX2 instructions in this function alone, so it may be called only after
// bestScan has found the processor supports them.
__attribute__((target("avx2"))) qsizetype scanAvx2(
    const char *text, qsizetype n, qsizetype from, const Pattern &p, qsizetype &resume)
{
    const qsizetype lastOffset = p.size - 1;
    const __m256i first = _mm256_set1_epi8(p.want[0]);
    const __m256i firstMask = _mm256_set1_epi8(p.mask[0]);
    const __m256i last = _mm256_set1_epi8(p.want[lastOffset]);
    const __m256i lastMask = _mm256_set1_epi8(p.mask[lastOffset]);
    qsizetype checked = 0;
    qsizetype i = from;
    for (; i + lastOffset + 32 <= n; i += 32) {
        const __m256i a = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(text + i)), firstMask);
        const __m256i b
            = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(text + i + lastOffset)), lastMask);
        unsigned bits
            = unsigned(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last))));
        while (bits) {
            const qsizetype at = i + __builtin_ctz(bits);
            if (p.matchesAt(text + at))
                return at;
            checked += p.size;
            bits &= bits - 1;
        }
        if (tooCostly(checked, i - from)) {
            resume = i + 32;
            return kGaveUp;
        }
    }
    return scanSse2(text, n, i, p, resume);
}

using Scan = qsizetype (*)(const char *, qsizetype, qsizetype, const Pattern &, qsizetype &);

Scan bestScan()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? scanAvx2 : scanSse2;
}

#else

using Scan = qsizetype (*)(const char *, qsizetype, qsizetype, const Pattern &, qsizetype &);

Scan bestScan()
{
    return scanScalar;
}

#endif

} // namespace

ByteFinder::ByteFinder(std::string_view pattern, bool ignoreAsciiCase)
    : m_want(pattern)
    , m_mask(pattern.size(), '\0')
{
    // The mask stays all zero, and OR with zero leaves the text bytes as they are, so the same
    // scans compare exactly.
    if (!ignoreAsciiCase)
        return;
    for (size_t j = 0; j < m_want.size(); ++j) {
        if (isAsciiLetter(static_cast<unsigned char>(m_want[j]))) {
            // Only letters get the bit: "Q" is stored as "q" with mask 0x20, while "1" keeps mask
            // 0 and matches nothing but itself.
            m_mask[j] = 0x20;
            m_want[j] = char(m_want[j] | 0x20);
            m_masked = true;
        }
    }
}

qsizetype ByteFinder::find(std::string_view text, qsizetype start) const
{
    const qsizetype m = size();
    const qsizetype n = qsizetype(text.size());
    // The scans read the pattern's first and last bytes unchecked, so an empty pattern must stop
    // here. Testing start before subtracting keeps n - start from going negative.
    if (m == 0 || start < 0 || start > n || n - start < m)
        return -1;
    // Chosen on the first search and kept for all later ones.
    static const Scan scan = bestScan();
    qsizetype resume = -1;
    const qsizetype found = scan(text.data(), n, start, Pattern { m_want.data(), m_mask.data(), m, m_masked }, resume);
    if (found != kGaveUp)
        return found;
    // With case ignored a letter stands for both its cases, as m_want holds it.
    const bool masked = m_masked;
    // Starts before resume are already ruled out, so the first match from there is the first
    // overall. The text is folded by letter, not by mask, because this search compares a text byte
    // with several pattern positions.
    return KnuthMorrisPratt(text, std::string_view(m_want), resume,
        [masked](char c) { return masked && isAsciiLetter(static_cast<unsigned char>(c)) ? char(c | 0x20) : c; });
}
