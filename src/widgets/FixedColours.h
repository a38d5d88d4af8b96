#pragma once

#include <QColor>
#include <QPalette>

// The few colours the windows fix themselves (the path bar's black and red, the side
// panel's yellows): kept as they are on a light palette, and on a dark one mapped to
// colours that read well on it.
namespace FixedColours {

// A palette is dark when its window colour is.
bool isDark(const QPalette &palette);

// A fixed text colour: black becomes the palette's own text colour, any other colour
// keeps its hue and is lightened until it reads on the window's background.
QColor text(const QColor &fixed, const QPalette &palette);

// A fixed background: on a dark palette the palette's base colour with a tint of it,
// so light text reads on it and the panels still differ a little.
QColor background(const QColor &fixed, const QPalette &palette, qreal tint = 0.12);

// WCAG's contrast ratio of two colours, 1 to 21.
qreal contrast(const QColor &a, const QColor &b);

} // namespace FixedColours
