#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <vector>

// Where the stored geometry of a window may put it: settings come from an
// earlier session, perhaps on another desktop, so they are brought onto the
// screens there are now instead of being obeyed.
namespace WindowPlacement {

// The rule of windows that may span screens (the preview): where it was, when
// enough of its title bar lies on a screen to grab it and it is no larger than
// that screen; one larger is shrunk to that screen and moved whole onto it, one
// off every screen goes onto the nearest, no larger than that screen.
QRect ontoScreens(const QRect &outer, const QList<QRect> &screens);

// The rule of the main window, which must show whole: the stored outer rectangle (the figures as read, whatever they
// are) moved and shrunk onto the available area of one screen: the one it overlaps most, else the one nearest to it. It
// keeps at least minimum unless the screen is smaller still. Without screens the size alone is checked.
QRect fitOntoScreens(
    qint64 left, qint64 top, qint64 width, qint64 height, const QList<QRect> &availableAreas, QSize minimum);

// The widths of the side panels of a window: as stored while the list between
// them keeps listMinimum (and the splitter handles) of windowWidth, else cut
// by shareWidths.
std::vector<int> fitSidePanels(const std::vector<int> &stored, int windowWidth, int listMinimum, int handles);

} // namespace WindowPlacement
