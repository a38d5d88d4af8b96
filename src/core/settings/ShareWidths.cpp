#include "core/settings/ShareWidths.h"

#include <QtGlobal>
#include <algorithm>
#include <numeric>

std::vector<int> shareWidths(const std::vector<int> &wanted, int room)
{
    std::vector<int> widths;
    widths.reserve(wanted.size());
    for (int w : wanted)
        widths.push_back(std::max(0, w));
    room = std::max(0, room);
    const qint64 total = std::accumulate(widths.begin(), widths.end(), qint64(0));
    if (total <= room || widths.empty())
        return widths;

    // The cap: walk the widths from the narrowest; each one below the even share
    // of what is left keeps its width and leaves the rest to the wider ones.
    std::vector<int> sorted = widths;
    std::sort(sorted.begin(), sorted.end());
    qint64 left = room;
    std::size_t remaining = sorted.size();
    int cap = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i, --remaining) {
        const qint64 share = left / qint64(remaining);
        if (sorted[i] > share) {
            cap = int(share);
            break;
        }
        left -= sorted[i];
    }
    // What the even share leaves over goes one pixel each to the first capped widths.
    qint64 spare = left - qint64(cap) * qint64(remaining);
    for (int &w : widths) {
        if (w > cap) {
            w = cap + (spare > 0 ? 1 : 0);
            if (spare > 0)
                --spare;
        }
    }
    return widths;
}
