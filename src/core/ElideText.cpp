#include "core/ElideText.h"

#include <QTextBoundaryFinder>
#include <vector>

namespace ElideText {

QString keepingEnds(
    const QString &head, const QString &middle, const QString &tail, int maxWidth, const TextWidthFn &width)
{
    const QString whole = head + middle + tail;
    if (width(whole) <= maxWidth)
        return whole;
    // The boundaries between the characters a reader sees.
    std::vector<qsizetype> bounds;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, middle);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        bounds.push_back(at);
    const int count = int(bounds.size());
    auto form = [&](int kept) {
        // The front keeps the larger half: a name is recognised by its start.
        const int front = (kept + 1) / 2;
        const int back = kept - front;
        const qsizetype frontEnd = front > 0 ? bounds[size_t(front - 1)] : 0;
        const qsizetype backStart = back > 0 ? bounds[size_t(count - back - 1)] : middle.size();
        return head + middle.left(frontEnd) + Ellipsis + middle.mid(backStart) + tail;
    };
    // The most characters that fit; fewer never make the text wider.
    int low = 0, high = count - 1;
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        if (width(form(mid)) <= maxWidth)
            low = mid;
        else
            high = mid - 1;
    }
    return form(low);
}

} // namespace ElideText
