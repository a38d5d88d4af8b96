/*
 * Fits a stored window rectangle into one of the screen areas there are now, and works out the
 * widths of side panels. fitOntoScreens() picks the area the window overlaps most, or the nearest
 * when it touches none, then shrinks and moves the window until it lies wholly inside. The sums
 * are done in 64 bits and cast to int only at the end.
 */
#include "core/WindowPlacement.h"

#include "core/ShareWidths.h"

#include <algorithm>
#include <limits>

namespace {

// Rectangles in 64 bits: stored figures near the ends of int overflow a QRect.
struct Box
{
    qint64 left, top, width, height;
    // One past the last pixel, unlike QRect::right(), which is one less.
    qint64 right() const { return left + width; }
    qint64 bottom() const { return top + height; }
};

Box boxOf(const QRect &r)
{
    return { r.left(), r.top(), r.width(), r.height() };
}

qint64 overlap(const Box &a, const Box &b)
{
    const qint64 w = std::min(a.right(), b.right()) - std::max(a.left, b.left);
    const qint64 h = std::min(a.bottom(), b.bottom()) - std::max(a.top, b.top);
    // Both must be positive: two negative gaps would multiply to a positive area.
    return w > 0 && h > 0 ? w * h : 0;
}

// Distance from the window's centre to the nearest point of the area, squared in
// a double: far-off figures still compare.
double distance(const Box &window, const Box &area)
{
    const double cx = double(window.left) + double(window.width) / 2;
    const double cy = double(window.top) + double(window.height) / 2;
    // Only the side the centre lies beyond counts: for an area from 0 to 1920 and a centre at 2100
    // this is 180, and anywhere inside it is 0.
    const double dx = std::max({ double(area.left) - cx, 0.0, cx - double(area.right()) });
    const double dy = std::max({ double(area.top) - cy, 0.0, cy - double(area.bottom()) });
    return dx * dx + dy * dy;
}

// If low is above high, low wins.
qint64 clamp64(qint64 value, qint64 low, qint64 high)
{
    return std::max(low, std::min(value, high));
}

} // namespace

namespace WindowPlacement {

QRect fitOntoScreens(
    qint64 left, qint64 top, qint64 width, qint64 height, const QList<QRect> &availableAreas, QSize minimum)
{
    // Half the range, so that left plus width still fits an int: twice 1073741823 is 2147483646.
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
        // Distance decides only while no area has been touched; with equal overlaps the earlier
        // area stays.
        if (!best || o > bestOverlap || (o == bestOverlap && bestOverlap == 0 && d < bestDistance)) {
            best = &area;
            bestOverlap = o;
            bestDistance = d;
        }
    }
    const Box area = boxOf(*best);
    // Shrinking comes before moving, or the range for left and top could be reversed. An area
    // smaller than minimum wins over minimum.
    window.width = std::min(window.width, area.width);
    window.height = std::min(window.height, area.height);
    // With an area from 0 to 1920 and a width of 800, a left of 1500 becomes 1120.
    window.left = clamp64(window.left, area.left, area.right() - window.width);
    window.top = clamp64(window.top, area.top, area.bottom() - window.height);
    return QRect(int(window.left), int(window.top), int(window.width), int(window.height));
}

// The panels share what the list and the handles leave: 1000 wide with a list minimum of 300 and
// handles of 10 gives 690.
std::vector<int> fitSidePanels(const std::vector<int> &stored, int windowWidth, int listMinimum, int handles)
{
    return shareWidths(stored, windowWidth - listMinimum - handles);
}

} // namespace WindowPlacement
