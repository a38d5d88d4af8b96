/*
 * Decides whether a palette is dark and, if so, maps fixed text and background colours to ones
 * that suit it; light palettes get the fixed colour back untouched. Text is lightened against the
 * window colour by measured contrast, backgrounds are blended into the base colour.
 */
#include "widgets/FixedColours.h"

#include <algorithm>
#include <cmath>

namespace {

qreal luminance(const QColor &colour)
{
    const auto channel = [](qreal c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

} // namespace

namespace FixedColours {

bool isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

qreal contrast(const QColor &a, const QColor &b)
{
    const qreal la = luminance(a);
    const qreal lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor text(const QColor &fixed, const QPalette &palette)
{
    if (!isDark(palette))
        return fixed;
    // Black, white and every grey end here, so the loop below only meets colours that have a hue
    // to keep.
    if (fixed.lightness() == 0 || fixed.hslSaturation() == 0)
        return palette.color(QPalette::WindowText);
    const QColor background = palette.color(QPalette::Window);
    QColor mapped = fixed.toHsl();
    // Ends at contrast 4.5 or at lightness 255, whichever comes first; the clamp to 255 guarantees
    // an end.
    for (int lightness = mapped.lightness(); lightness < 255 && contrast(mapped, background) < 4.5;) {
        lightness = std::min(255, lightness + 8);
        mapped.setHsl(mapped.hslHue(), mapped.hslSaturation(), lightness);
    }
    return mapped.toRgb();
}

QColor background(const QColor &fixed, const QPalette &palette, qreal tint)
{
    if (!isDark(palette))
        return fixed;
    const QColor base = palette.color(QPalette::Base);
    // With tint 0.12, from 30 and to 255 give 30 + 27 = 57.
    const auto mix = [tint](int from, int to) { return int(std::lround(from + (to - from) * tint)); };
    return QColor(mix(base.red(), fixed.red()), mix(base.green(), fixed.green()), mix(base.blue(), fixed.blue()));
}

} // namespace FixedColours
