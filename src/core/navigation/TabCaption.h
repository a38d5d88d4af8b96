#pragma once

#include <QString>
#include <functional>

// The width of a text in the window's font, in pixels.
using TextWidthFn = std::function<int(const QString &)>;

// Shortens a folder path to fit maxWidth: the volume part (the mount point that
// holds the path) and the last folder name stay as long as possible, and the
// folders between them are replaced from the front by "..." until the text fits.
// When nothing fits, the narrowest form is answered; the last name is never cut.
// Texts that are not absolute paths (display names) come back unchanged.
QString MinimizeName(const QString &path, const QString &volumeRoot, int maxWidth, const TextWidthFn &width);

// The width of each of the six tabs: the file list's width / 6, an exact half
// rounded to the even integer.
int TabWidthForListWidth(int listWidth);
