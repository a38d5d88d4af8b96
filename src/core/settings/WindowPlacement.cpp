/*
 * Brings a stored window rectangle onto the screens given, in two separate ways. ontoScreens works
 * on a QRect and leaves it untouched when enough of its top strip shows on a screen large enough
 * for it. fitOntoScreens takes raw 64-bit figures, limits them first, picks one area, and narrows
 * to int only at the end. Both shrink before they move, because the range of allowed positions
 * depends on the final size.
 */
#include "core/settings/WindowPlacement.h"

#include "core/settings/ShareWidths.h"

#include <algorithm>
#include <limits>

namespace {

// Rectangles in 64 bits: stored figures near the ends of int overflow a QRect.
struct Box
{
    qint64 left, top, width, height;
    qint64 right() const { return left + width; }
    qint64 bottom() const { return top + height; }
};

// A Box ends one past its last pixel, unlike a QRect: left 0 and width 1920 give a right() of
// 1920, not 1919.
Box boxOf(const QRect &r)
{
    return { r.left(), r.top(), r.width(), r.height() };
}

qint64 overlap(const Box &a, const Box &b)
{
    const qint64 w = std::min(a.right(), b.right()) - std::max(a.left, b.left);
    const qint64 h = std::min(a.bottom(), b.bottom()) - std::max(a.top, b.top);
    // Both must be positive: two negative sides, from boxes apart in both directions, would
    // multiply to a positive area.
    return w > 0 && h > 0 ? w * h : 0;
}

// Distance from the window's centre to the nearest point of the area, squared in
// a double: far-off figures still compare.
double distance(const Box &window, const Box &area)
{
    const double cx = double(window.left) + double(window.width) / 2;
    const double cy = double(window.top) + double(window.height) / 2;
    // Zero while the centre is within the span. For a span of 0 to 1920 and a centre at 2000, the
    // greatest of -2000, 0 and 80 is 80.
    const double dx = std::max({ double(area.left) - cx, 0.0, cx - double(area.right()) });
    const double dy = std::max({ double(area.top) - cy, 0.0, cy - double(area.bottom()) });
    return dx * dx + dy * dy;
}

qint64 clamp64(qint64 value, qint64 low, qint64 high)
{
    return std::max(low, std::min(value, high));
}

// The strip along the top that the user drags: this much of it must show.
constexpr int kTitleHeight = 24;
constexpr int kGrabWidth = 80;

qint64 centreDistance(const QRect &a, const QRect &b)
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
    const QRect *holder = nullptr;
    for (const QRect &screen : screens) {
        const QRect shown = title.intersected(screen);
        // A window narrower than 80 has to show its full width, and a strip lower than 8 its full
        // height; fixed limits would reject tiny windows everywhere.
        if (shown.width() >= std::min(kGrabWidth, outer.width()) && shown.height() >= std::min(8, title.height())) {
            holder = &screen;
            break;
        }
    }
    if (holder && outer.width() <= holder->width() && outer.height() <= holder->height())
        return outer;
    // Off every screen, or larger than the one it is on: whole on that one, or on the nearest.
    const QRect *nearest = holder ? holder : &screens.first();
    qint64 best = std::numeric_limits<qint64>::max();
    for (const QRect &screen : screens)
        if (const qint64 d = centreDistance(outer, screen); !holder && d < best) {
            best = d;
            nearest = &screen;
        }
    QRect placed(outer.topLeft(), outer.size().boundedTo(nearest->size()));
    // QRect::right() is the last pixel, hence the + 1: a width of 800 on a screen from 0 to 1919
    // allows a left of at most 1120.
    placed.moveLeft(std::clamp(placed.left(), nearest->left(), nearest->right() - placed.width() + 1));
    placed.moveTop(std::clamp(placed.top(), nearest->top(), nearest->bottom() - placed.height() + 1));
    return placed;
}

QRect fitOntoScreens(
    qint64 left, qint64 top, qint64 width, qint64 height, const QList<QRect> &availableAreas, QSize minimum)
{
    // Half of int's range for a position and for a size keeps their sum within int.
    constexpr qint64 most = std::numeric_limits<int>::max() / 2;
    Box window { clamp64(left, -most, most), clamp64(top, -most, most), clamp64(width, minimum.width(), most),
        clamp64(height, minimum.height(), most) };
    if (availableAreas.isEmpty())
        return QRect(int(window.left), int(window.top), int(window.width), int(window.height));

    const QRect *best = nullptr;
    qint64 bestOverlap = 0;
    double bestDistance = 0;
    for (const QRect &area : availableAreas) {
        const qint64 o = overlap(window, boxOf(area));
        const double d = distance(window, boxOf(area));
        // Distance decides only while no area overlaps the window; on a tie the earlier area
        // stays.
        if (!best || o > bestOverlap || (o == bestOverlap && bestOverlap == 0 && d < bestDistance)) {
            best = &area;
            bestOverlap = o;
            bestDistance = d;
        }
    }
    const Box area = boxOf(*best);
    window.width = std::min(window.width, area.width);
    window.height = std::min(window.height, area.height);
    window.left = clamp64(window.left, area.left, area.right() - window.width);
    window.top = clamp64(window.top, area.top, area.bottom() - window.height);
    return QRect(int(window.left), int(window.top), int(window.width), int(window.height));
}

std::vector<int> fitSidePanels(const std::vector<int> &stored, int windowWidth, int listMinimum, int handles)
{
    // With a window of 1200, a list minimum of 400 and handles of 10, the panels share 790.
    return shareWidths(stored, windowWidth - listMinimum - handles);
}

} // namespace WindowPlacement
