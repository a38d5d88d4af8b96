#pragma once

#include <QIcon>
#include <QPalette>
#include <functional>

// Icons of the desktop's icon theme for the windows' own commands. A symbolic icon
// (one dark shape drawn to be tinted) is tinted with the palette's text colour
// whenever it is drawn, so it stays visible on a dark palette.
namespace ThemeIcons {

QIcon toolIcon(const QString &name);

// The picture recoloured to colour, its transparency kept.
QPixmap tinted(const QPixmap &pixmap, const QColor &colour);

// Runs renew whenever the icon theme or the application's palette changes.
void onThemeOrPaletteChange(QObject *context, std::function<void()> renew);

} // namespace ThemeIcons
