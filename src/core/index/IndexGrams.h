#pragma once

#include <QtGlobal>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

// Which parts of an index text can hold a name search's query, so that a search of three
// bytes or more reads only those. The text is cut into blocks of whole lines; for every
// three bytes in a row (a trigram) the filter knows the blocks they stand in, once with
// a–z and A–Z alike and once exactly. A match lies in one line, so in one block, and every
// trigram of the query stands in that block: the blocks holding all of them are the only
// ones a match can be in, and a search over just those finds exactly what a search over
// the whole text finds, in the same order.
class IndexGrams
{
public:
    using Runs = std::vector<std::pair<qsizetype, qsizetype>>; // [start, end) of the text, in order

    // Reads the whole text once; null when stop was set meanwhile. Any thread.
    static std::shared_ptr<const IndexGrams> build(std::string_view text, const std::atomic_bool *stop = nullptr);

    // The parts of the text a match of query can lie in, whole lines each, in order: all of
    // it for a query shorter than three bytes, none when a trigram of the query stands nowhere.
    Runs candidates(std::string_view query, bool caseSensitive) const;

    // Memory the filter holds.
    std::size_t bytes() const;

private:
    struct Table
    {
        std::vector<std::uint32_t> keys; // sorted
        std::vector<std::uint32_t> where; // per key: offset into lists, or bit 31 and the index of its bitmap
        std::vector<std::uint32_t> counts; // per key: blocks it stands in
        std::vector<std::uint16_t> lists; // block numbers, ascending per key
        std::vector<std::uint64_t> bitmaps; // one bit per block for the keys that stand in many
    };
    static std::shared_ptr<const IndexGrams> buildWith(
        std::string_view text, qsizetype block, const std::atomic_bool *stop);
    bool holds(const Table &table, std::size_t entry, std::uint32_t block) const;

    std::size_t m_textSize = 0;
    std::vector<qsizetype> m_blockStarts; // and the text's size at the end
    std::size_t m_words = 0; // 64-bit words of one bitmap
    Table m_folded; // every trigram, a–z read as A–Z
    Table m_exact; // the trigrams that hold an ASCII letter, as they are
};
