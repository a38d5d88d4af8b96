#pragma once

#include <QIcon>

// The icons of the process's icon list (SystemImageList): the file list and the search
// results draw from one cache, for the window's thread.
namespace FileIcons {

// The theme's icon for an index of the list: its own name, else its family's generic one
// ("audio-mpeg" falls back to "audio-x-generic"), else the folder or the document icon.
QIcon icon(int index, bool folder = false);
// The same for an icon name, which joins the list.
QIcon forName(const QString &iconName, bool folder = false);
// Forgets what the theme answered; done by itself when the icon theme or the palette changes.
void renew();

} // namespace FileIcons
