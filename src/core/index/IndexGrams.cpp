/*
 * Cuts a text into line-aligned blocks and records which blocks hold each three-byte sequence, so
 * that a query is narrowed to a few stretches of the text. A build reads the text block by block,
 * gathers the block's distinct trigrams in a Seen, hands them to a Postings, and last lays each
 * Postings out as a sorted Table. The whole pass is repeated with larger blocks while the result
 * takes too much memory. A lookup intersects the block sets of the query's trigrams, rarest first.
 * What it returns may still hold no match, since the trigrams can stand apart within a block, so
 * the caller has to search it.
 */
#include "core/index/IndexGrams.h"

#include <algorithm>
#include <limits>

namespace {

// Blocks of at least this many bytes, and never more blocks than a 16-bit number counts.
// Smaller blocks let fewer bytes through, larger ones take less memory: the filter takes
// the smallest whose memory is at most a quarter of the text's.
constexpr qsizetype kSmallestBlock = 4 * 1024;
constexpr qsizetype kLargestBlock = 64 * 1024;
constexpr qsizetype kMostBlocks = 65535;
// A trigram that stands in more than one block in this many is kept as a bitmap, which
// is then no larger than its list would be.
constexpr std::uint32_t kDenseShare = 16;

inline std::uint32_t fold(unsigned char c)
{
    // Bytes from 0x80 up pass unchanged, so only ASCII letters are folded: 'a' (97) becomes 65.
    // The 32-bit result lets the callers shift it by 16 without loss.
    return c >= 'a' && c <= 'z' ? std::uint32_t(c - 32) : std::uint32_t(c);
}

inline bool isLetter(unsigned char c)
{
    // Setting bit 0x20 maps A–Z onto a–z and moves no other byte into that range: '@' (0x40) gives
    // 0x60 and '[' (0x5B) gives 0x7B, both just outside it.
    const unsigned char lower = c | 0x20;
    return lower >= 'a' && lower <= 'z';
}

// Trigram -> its list of blocks, with open addressing: the build looks up every trigram of
// every block once.
class Postings
{
public:
    // Finds the key's list or starts an empty one. The reference holds only until the next call,
    // which may add a list and move them all.
    std::vector<std::uint16_t> &of(std::uint32_t key)
    {
        // Growing before the probe keeps at least half the slots empty, without which slot() might
        // never end. It also makes the first table, as 2 > 0 when there are no slots yet.
        if ((m_used + 1) * 2 > m_slots.size())
            grow();
        std::size_t at = slot(key);
        if (m_slots[at] == kEmpty) {
            m_slots[at] = key;
            m_ids[at] = std::uint32_t(m_lists.size());
            m_lists.emplace_back();
            m_keys.push_back(key);
            ++m_used;
        }
        return m_lists[m_ids[at]];
    }
    const std::vector<std::uint32_t> &keys() const { return m_keys; }
    const std::vector<std::uint16_t> &listOf(std::size_t id) const { return m_lists[id]; }

private:
    // Cannot clash with a key: a trigram fills 24 bits, so it is at most 0xFFFFFF.
    static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();
    std::size_t slot(std::uint32_t key) const
    {
        // The mask stands in for a modulo, which needs a power of two as the table size; grow()
        // starts at 1024 and only doubles. A taken slot leads to the next one, wrapping at the
        // end.
        std::size_t at = (key * 2654435761u) & (m_slots.size() - 1);
        while (m_slots[at] != kEmpty && m_slots[at] != key)
            at = (at + 1) & (m_slots.size() - 1);
        return at;
    }
    void grow()
    {
        std::vector<std::uint32_t> slots = std::move(m_slots);
        std::vector<std::uint32_t> ids = std::move(m_ids);
        // The new table must be in place before the loop, as slot() probes m_slots. Ids are
        // carried over as they are, so m_keys and m_lists stay untouched.
        m_slots.assign(std::max<std::size_t>(1024, slots.size() * 2), kEmpty);
        m_ids.assign(m_slots.size(), 0);
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (slots[i] == kEmpty)
                continue;
            const std::size_t at = slot(slots[i]);
            m_slots[at] = slots[i];
            m_ids[at] = ids[i];
        }
    }
    std::vector<std::uint32_t> m_slots;
    std::vector<std::uint32_t> m_ids;
    std::vector<std::uint32_t> m_keys; // by id
    std::vector<std::vector<std::uint16_t>> m_lists; // by id
    std::size_t m_used = 0;
};

// The trigrams first seen in the block being read; cleared by the ones it saw.
class Seen
{
public:
    Seen()
        : m_bits(std::size_t(1) << 18, 0)
    {
    }
    void note(std::uint32_t key)
    {
        std::uint64_t &word = m_bits[key >> 6];
        const std::uint64_t bit = std::uint64_t(1) << (key & 63);
        if (!(word & bit)) {
            word |= bit;
            m_new.push_back(key);
        }
    }
    // Blocks must be handed over in rising order, each once: that leaves every list ascending and
    // without duplicates, as the binary search in holds() needs.
    void handTo(Postings &postings, std::uint16_t block)
    {
        for (std::uint32_t key : m_new) {
            postings.of(key).push_back(block);
            // Clearing the whole word is right because each bit set in it belongs to a key in
            // m_new, and all of those are handed over in this loop. The cost follows the block's
            // distinct trigrams, not the 2 MiB.
            m_bits[key >> 6] = 0;
        }
        m_new.clear();
    }

private:
    std::vector<std::uint64_t> m_bits;
    std::vector<std::uint32_t> m_new;
};

} // namespace

std::shared_ptr<const IndexGrams> IndexGrams::build(std::string_view text, const std::atomic_bool *stop)
{
    for (qsizetype block = kSmallestBlock;; block *= 2) {
        // The division rounds up to the least block size that keeps the count within kMostBlocks.
        // For a text of 512 MiB it gives 8193, which then replaces the 4096 of the first try.
        auto grams = buildWith(text, std::max(block, (qsizetype(text.size()) + kMostBlocks - 1) / kMostBlocks), stop);
        // A null result means the build was stopped, so no larger size is tried. The largest size
        // is accepted whatever memory it takes.
        if (!grams || block >= kLargestBlock || grams->bytes() * 4 <= text.size())
            return grams;
    }
}

std::shared_ptr<const IndexGrams> IndexGrams::buildWith(
    std::string_view text, qsizetype block, const std::atomic_bool *stop)
{
    auto grams = std::make_shared<IndexGrams>();
    const qsizetype n = qsizetype(text.size());
    grams->m_textSize = text.size();
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    Postings folded;
    Postings exact;
    Seen seenFolded;
    Seen seenExact;
    for (qsizetype start = 0; start < n;) {
        qsizetype end = std::min(n, start + block);
        // Whole lines: the block ends after a line end.
        while (end < n && bytes[end - 1] != '\n')
            ++end;
        const auto number = std::uint16_t(grams->m_blockStarts.size());
        grams->m_blockStarts.push_back(start);
        for (qsizetype i = start; i + 2 < end; ++i) {
            const unsigned char a = bytes[i], b = bytes[i + 1], c = bytes[i + 2];
            // A match never spans lines, so these trigrams are left out; candidates() turns away a
            // query with a line end for the same reason.
            if (a == '\n' || b == '\n' || c == '\n')
                continue;
            seenFolded.note(fold(a) << 16 | fold(b) << 8 | fold(c));
            // Without a letter the folded and exact keys are equal, so the folded table alone
            // serves both kinds of search. candidates() must choose its table by this same test,
            // or it would miss keys and wrongly report no match.
            if (isLetter(a) || isLetter(b) || isLetter(c))
                seenExact.note(std::uint32_t(a) << 16 | std::uint32_t(b) << 8 | c);
        }
        seenFolded.handTo(folded, number);
        seenExact.handTo(exact, number);
        // Looked at once in 64 blocks, about every 256 KiB with the smallest block.
        if (stop && (number & 63) == 0 && stop->load())
            return nullptr;
        start = end;
    }
    const std::size_t blocks = grams->m_blockStarts.size();
    // Added after the blocks are counted: with this end mark, block b always ends at entry b + 1,
    // the last one too.
    grams->m_blockStarts.push_back(n);
    // Rounded up: 65 blocks need two words.
    grams->m_words = (blocks + 63) / 64;
    auto finish = [&](const Postings &postings, Table &table) {
        std::vector<std::uint32_t> ids(postings.keys().size());
        for (std::uint32_t i = 0; i < ids.size(); ++i)
            ids[i] = i;
        // Ids follow the order of first sight; the table needs ascending keys for the lower_bound
        // in candidates().
        std::sort(ids.begin(), ids.end(), [&](auto x, auto y) { return postings.keys()[x] < postings.keys()[y]; });
        for (std::uint32_t id : ids) {
            const std::vector<std::uint16_t> &list = postings.listOf(id);
            table.keys.push_back(postings.keys()[id]);
            table.counts.push_back(std::uint32_t(list.size()));
            // With 1000 blocks, a trigram in 62 of them stays a list (992) and one in 63 gets a
            // bitmap (1008).
            if (list.size() * kDenseShare > blocks) {
                const std::size_t first = table.bitmaps.size();
                // Bitmaps all have m_words words, so the index of one is enough to find it; the
                // top bit tells it from an offset into lists.
                table.where.push_back(0x80000000u | std::uint32_t(first / grams->m_words));
                table.bitmaps.resize(first + grams->m_words, 0);
                for (std::uint16_t b : list)
                    table.bitmaps[first + b / 64] |= std::uint64_t(1) << (b % 64);
            } else {
                table.where.push_back(std::uint32_t(table.lists.size()));
                table.lists.insert(table.lists.end(), list.begin(), list.end());
            }
        }
    };
    finish(folded, grams->m_folded);
    finish(exact, grams->m_exact);
    return grams;
}

bool IndexGrams::holds(const Table &table, std::size_t entry, std::uint32_t block) const
{
    const std::uint32_t where = table.where[entry];
    if (where & 0x80000000u) {
        const std::size_t first = std::size_t(where & 0x7FFFFFFFu) * m_words;
        return table.bitmaps[first + block / 64] >> (block % 64) & 1;
    }
    const auto begin = table.lists.begin() + where;
    return std::binary_search(begin, begin + table.counts[entry], std::uint16_t(block));
}

IndexGrams::Runs IndexGrams::candidates(std::string_view query, bool caseSensitive) const
{
    const qsizetype whole = qsizetype(m_textSize);
    // Too short to hold a trigram, so nothing can be ruled out.
    if (query.size() < 3)
        return { { 0, whole } };
    struct Wanted
    {
        const Table *table;
        std::size_t entry;
    };
    std::vector<Wanted> wanted;
    const auto *q = reinterpret_cast<const unsigned char *>(query.data());
    for (std::size_t j = 0; j + 2 < query.size(); ++j) {
        const unsigned char a = q[j], b = q[j + 1], c = q[j + 2];
        if (a == '\n' || b == '\n' || c == '\n')
            return {};
        const bool exactly = caseSensitive && (isLetter(a) || isLetter(b) || isLetter(c));
        const Table &table = exactly ? m_exact : m_folded;
        const std::uint32_t key
            = exactly ? (std::uint32_t(a) << 16 | std::uint32_t(b) << 8 | c) : (fold(a) << 16 | fold(b) << 8 | fold(c));
        const auto at = std::lower_bound(table.keys.begin(), table.keys.end(), key);
        if (at == table.keys.end() || *at != key)
            return {}; // a trigram that stands nowhere: no match anywhere
        wanted.push_back({ &table, std::size_t(at - table.keys.begin()) });
    }
    // Starting from the smallest set leaves the fewest blocks to test against the others. Counts
    // from both tables compare directly, as both count the same blocks.
    std::sort(wanted.begin(), wanted.end(),
        [](const Wanted &x, const Wanted &y) { return x.table->counts[x.entry] < y.table->counts[y.entry]; });
    std::vector<std::uint32_t> blocks;
    const Wanted &rarest = wanted.front();
    const std::uint32_t where = rarest.table->where[rarest.entry];
    if (where & 0x80000000u) {
        // Every trigram stands in many blocks: their bitmaps together.
        std::vector<std::uint64_t> all(m_words, ~std::uint64_t(0));
        for (const Wanted &w : wanted) {
            const std::uint32_t at = w.table->where[w.entry];
            if (!(at & 0x80000000u))
                continue;
            const std::uint64_t *bits = w.table->bitmaps.data() + std::size_t(at & 0x7FFFFFFFu) * m_words;
            for (std::size_t i = 0; i < m_words; ++i)
                all[i] &= bits[i];
        }
        const std::size_t count = m_blockStarts.size() - 1;
        for (std::size_t i = 0; i < m_words; ++i) {
            // word & (word - 1) drops the lowest set bit, so blocks come out ascending: 0b1010
            // gives 1, then 3.
            for (std::uint64_t word = all[i]; word; word &= word - 1) {
                const std::size_t b = i * 64 + std::size_t(__builtin_ctzll(word));
                if (b < count)
                    blocks.push_back(std::uint32_t(b));
            }
        }
    } else {
        const auto begin = rarest.table->lists.begin() + where;
        blocks.assign(begin, begin + rarest.table->counts[rarest.entry]);
    }
    // Filtering only removes blocks and keeps their order, which the joining of neighbours below
    // relies on.
    for (std::size_t k = 1; k < wanted.size() && !blocks.empty(); ++k) {
        const Wanted &w = wanted[k];
        blocks.erase(
            std::remove_if(blocks.begin(), blocks.end(), [&](std::uint32_t b) { return !holds(*w.table, w.entry, b); }),
            blocks.end());
    }
    Runs runs;
    for (std::uint32_t b : blocks) {
        const qsizetype start = m_blockStarts[b];
        const qsizetype end = m_blockStarts[b + 1];
        // Neighbouring blocks become one run: [0, 4100) and [4100, 8200) give [0, 8200).
        if (!runs.empty() && runs.back().second == start)
            runs.back().second = end;
        else
            runs.emplace_back(start, end);
    }
    return runs;
}

std::size_t IndexGrams::bytes() const
{
    auto of = [](const Table &t) {
        // The 12 bytes per key are its three 32-bit entries in keys, where and counts. Sizes are
        // counted, not the spare capacity of the vectors.
        return t.keys.size() * 12 + t.lists.size() * sizeof(std::uint16_t) + t.bitmaps.size() * sizeof(std::uint64_t);
    };
    return of(m_folded) + of(m_exact) + m_blockStarts.size() * sizeof(qsizetype);
}
