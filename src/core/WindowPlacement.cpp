#include "core/WindowPlacement.h"

#include <algorithm>
#include <limits>

namespace {

// The strip along the top that the user drags: this much of it must show.
constexpr int kTitleHeight = 24;
constexpr int kGrabWidth = 80;

qint64 distance(const QRect &a, const QRect &b)
{
    const qint64 dx = qint64(a.center().x()) - b.center().x();
    const qint64 dy = qint64(a.center().y()) - b.center().y();
    return dx * dx + dy * dy;
}

} // namespace

namespace WindowPlacement {

QRect ontoScreens(const QRect &outer, const QList<QRect> &screens)
{
    if (screens.isEmpty() || outer.isEmpty())
        return outer;
    const QRect title(outer.topLeft(), QSize(outer.width(), std::min(kTitleHeight, outer.height())));
    for (const QRect &screen : screens) {
        const QRect shown = title.intersected(screen);
        if (shown.width() >= std::min(kGrabWidth, outer.width()) && shown.height() >= std::min(8, title.height()))
            return outer;
    }
    const QRect *nearest = &screens.first();
    qint64 best = std::numeric_limits<qint64>::max();
    for (const QRect &screen : screens)
        if (const qint64 d = distance(outer, screen); d < best) {
            best = d;
            nearest = &screen;
        }
    QRect placed(outer.topLeft(), outer.size().boundedTo(nearest->size()));
    placed.moveLeft(std::clamp(placed.left(), nearest->left(), nearest->right() - placed.width() + 1));
    placed.moveTop(std::clamp(placed.top(), nearest->top(), nearest->bottom() - placed.height() + 1));
    return placed;
}

} // namespace WindowPlacement
