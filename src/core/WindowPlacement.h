#pragma once

#include <QList>
#include <QRect>

// Where a window with stored outer geometry goes on the screens there are now:
// where it was, when enough of its title bar lies on a screen to grab it;
// otherwise on the nearest screen, no larger than that screen.
namespace WindowPlacement {

QRect ontoScreens(const QRect &outer, const QList<QRect> &screens);

} // namespace WindowPlacement
