#pragma once

#include "core/namespace/CollationKey.h"
#include "core/namespace/ShellFolderIntf.h"
#include "core/system/PageMemory.h"
#include "core/system/Semaphore.h"
#include "core/system/WorkerThreads.h"

#include <QThread>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace RowSorting {

// Sort keys of many rows, made on the pool's threads while the caller goes on.
// Each row is reduced to what decides its place: the number, the rank of the
// text's collation key among the folder's few distinct texts, then the name's
// collation key; names equal to the collation (but for case) go by their bytes, so
// that they still sort the same way every time. The first sixteen bytes of the
// name's key live in the row, which settles most comparisons without leaving it;
// the rest of every key of a thread lies end to end in one buffer of that thread.
class RowSorter
{
public:
    // stats, when given, holds what the stat of each item said (sorting by size or date).
    RowSorter(ShellFolderPtr folder, int column, PageVector<PCItemIdList> items,
        const ShellFolderIntf::ChildStat *stats = nullptr)
        : m_folder(std::move(folder))
        , m_column(column)
        , m_items(std::move(items))
        , m_stats(stats)
        , m_rows(m_items.size())
    {
        const std::size_t n = m_items.size();
        m_parts = n < 4000 ? 1 : std::min<std::size_t>(8, std::size_t(std::max(1, QThread::idealThreadCount())));
        m_chunk = (n + m_parts - 1) / m_parts;
        m_partData.resize(m_parts);
    }

    void start()
    {
        if (m_parts == 1) {
            prepare(0);
            m_done.release();
            return;
        }
        const WorkerThreads::FileIdentity identity = WorkerThreads::FileIdentity::current();
        for (std::size_t t = 0; t < m_parts; ++t)
            WorkerThreads::helpers().start([this, t, identity] {
                WorkerThreads::lowerPriority();
                identity.apply();
                prepare(t);
                m_done.release();
            });
    }

    // Waits for the keys and answers the rows' order.
    PageVector<std::uint32_t> finish(bool ascending)
    {
        m_done.acquire(int(m_parts));
        rankTexts();
        auto less = [this, ascending](const Row &a, const Row &b) {
            if (a.isFolder != b.isFolder)
                return a.isFolder; // folders first in either direction
            int c = 0;
            if (a.head != b.head)
                c = a.head < b.head ? -1 : 1;
            else if (a.rank != b.rank)
                c = a.rank < b.rank ? -1 : 1;
            else if (a.prefix[0] != b.prefix[0])
                c = a.prefix[0] < b.prefix[0] ? -1 : 1;
            else if (a.prefix[1] != b.prefix[1])
                c = a.prefix[1] < b.prefix[1] ? -1 : 1;
            else if ((c = std::memcmp(restOf(a), restOf(b), std::min(a.restSize, b.restSize))) == 0
                && (c = int(a.restSize) - int(b.restSize)) == 0)
                c = compareBytes(m_items[a.index], m_items[b.index]);
            return ascending ? c < 0 : c > 0;
        };
        const std::size_t n = m_rows.size();
        // Each thread sorts a run; runs are then merged pairwise, also in parallel.
        std::vector<std::size_t> bounds;
        for (std::size_t t = 0; t <= m_parts; ++t)
            bounds.push_back(std::min(n, t * m_chunk));
        WorkerThreads::runTogether(bounds.size() - 1,
            [&](std::size_t t) { std::sort(m_rows.begin() + bounds[t], m_rows.begin() + bounds[t + 1], less); });
        PageVector<Row> buffer(bounds.size() > 2 ? n : 0);
        while (bounds.size() > 2) {
            // Runs 2k and 2k + 1 merge into one; an odd last run is copied as it is.
            const std::size_t runs = bounds.size() - 1;
            std::vector<std::size_t> merged;
            for (std::size_t i = 0; i < runs; i += 2)
                merged.push_back(bounds[i]);
            merged.push_back(n);
            WorkerThreads::runTogether((runs + 1) / 2, [&](std::size_t k) {
                const std::size_t i = 2 * k;
                if (i + 1 < runs)
                    std::merge(m_rows.begin() + bounds[i], m_rows.begin() + bounds[i + 1],
                        m_rows.begin() + bounds[i + 1], m_rows.begin() + bounds[i + 2], buffer.begin() + bounds[i],
                        less);
                else
                    std::copy(m_rows.begin() + bounds[i], m_rows.begin() + bounds[i + 1], buffer.begin() + bounds[i]);
            });
            m_rows.swap(buffer);
            bounds.swap(merged);
        }
        PageVector<Row>().swap(buffer);
        PageVector<std::uint32_t> order(n);
        for (std::size_t i = 0; i < n; ++i)
            order[i] = m_rows[i].index;
        // The keys are not needed any more: their memory goes before the caller's next step.
        PageVector<Row>().swap(m_rows);
        std::vector<PartData>().swap(m_partData);
        return order;
    }

private:
    struct TextSlot
    {
        std::string key;
        std::uint32_t rank = 0;
    };
    struct PartData
    {
        PageVector<char> rest; // the name keys past their first sixteen bytes, end to end
        std::vector<TextSlot> texts;
        std::unordered_map<QString, std::uint32_t> textIndex;
    };
    struct Row
    {
        quint64 head = 0;
        quint64 prefix[2] = { 0, 0 };
        std::uint32_t rank = 0; // the text's slot in its part until the texts are ranked
        std::uint32_t index = 0;
        std::uint32_t rest = 0;
        std::uint32_t restSize = 0;
        std::uint8_t part = 0;
        bool isFolder = false;
    };

    const char *restOf(const Row &r) const { return m_partData[r.part].rest.data() + r.rest; }

    static int compareBytes(PCItemIdList a, PCItemIdList b)
    {
        const std::size_t sa = IdListSize(a), sb = IdListSize(b);
        if (int c = std::memcmp(a, b, std::min(sa, sb)))
            return c;
        return sa == sb ? 0 : (sa < sb ? -1 : 1);
    }

    static quint64 bigEndian(const std::string &bytes, std::size_t at)
    {
        quint64 v = 0;
        for (std::size_t b = 0; b < 8; ++b)
            v = (v << 8) | (at + b < bytes.size() ? quint8(bytes[at + b]) : 0);
        return v;
    }

    void prepare(std::size_t part)
    {
        CollationKeyMaker maker;
        PartData &data = m_partData[part];
        const std::size_t n = m_items.size();
        const std::size_t from = std::min(n, part * m_chunk), to = std::min(n, (part + 1) * m_chunk);
        data.rest.reserve((to - from) * 16);
        std::string bytes;
        for (std::size_t i = from; i < to; ++i) {
            PCItemIdList id = m_items[i];
            const ShellFolderIntf::SortKey key
                = m_stats ? m_folder->sortKeyFromStat(m_column, id, m_stats[i]) : m_folder->sortKey(m_column, id);
            Row &r = m_rows[i];
            r.head = quint64(key.number) ^ (quint64(1) << 63); // signed order as unsigned
            auto [slot, added] = data.textIndex.try_emplace(key.text, std::uint32_t(data.texts.size()));
            if (added) {
                data.texts.emplace_back();
                maker.append(key.text, data.texts.back().key);
            }
            r.rank = slot->second;
            bytes.clear();
            maker.append(key.name, bytes);
            r.prefix[0] = bigEndian(bytes, 0);
            r.prefix[1] = bigEndian(bytes, 8);
            if (bytes.size() > 16) {
                r.rest = std::uint32_t(data.rest.size());
                r.restSize = std::uint32_t(bytes.size() - 16);
                data.rest.insert(data.rest.end(), bytes.begin() + 16, bytes.end());
            }
            r.index = std::uint32_t(i);
            r.part = std::uint8_t(part);
            r.isFolder = m_folder->GetAttributesOf(id, SFGAO::Folder) & SFGAO::Folder;
        }
        data.textIndex.clear();
    }

    // The distinct texts of all threads ranked together: equal keys share a rank.
    void rankTexts()
    {
        std::vector<TextSlot *> order;
        for (auto &data : m_partData)
            for (auto &slot : data.texts)
                order.push_back(&slot);
        std::sort(order.begin(), order.end(), [](const TextSlot *a, const TextSlot *b) { return a->key < b->key; });
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i]->rank = i > 0 && order[i]->key == order[i - 1]->key ? order[i - 1]->rank : std::uint32_t(i);
        for (Row &r : m_rows)
            r.rank = m_partData[r.part].texts[r.rank].rank;
    }

    ShellFolderPtr m_folder;
    int m_column;
    PageVector<PCItemIdList> m_items;
    const ShellFolderIntf::ChildStat *m_stats = nullptr;
    PageVector<Row> m_rows;
    std::vector<PartData> m_partData;
    std::size_t m_parts = 1;
    std::size_t m_chunk = 0;
    Semaphore m_done;
};
} // namespace RowSorting
