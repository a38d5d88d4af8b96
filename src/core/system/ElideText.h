#pragma once

#include "core/navigation/TabCaption.h"

#include <QString>

// Texts made to fit a width without losing the parts that matter: the part
// that may give way is elided in its middle, at character boundaries (never
// inside a character of several code units), and the parts around it stay whole.
namespace ElideText {

inline const QString Ellipsis = QString(QChar(0x2026));

// head + middle + tail as wide as maxWidth at most, middle elided in its middle.
// When even an ellipsis for middle is too wide, head + ellipsis + tail.
QString keepingEnds(
    const QString &head, const QString &middle, const QString &tail, int maxWidth, const TextWidthFn &width);

// A name as the file list shows it (NameDisplay), made as wide as maxWidth at most: the note of a
// GBK name stays whole, since it is what tells the name from the UTF-8 name of the same
// characters, and the name before it gives way in its middle. Any other name comes back as it is.
QString keepingNote(const QString &shownName, int maxWidth, const TextWidthFn &width);

// The text with a zero-width space wherever a run without a place to break the line
// has gone on for maxRun characters: a message box wraps a long name instead of
// growing past the screen. The breaks fall between characters a reader sees.
QString breakableLongRuns(const QString &text, int maxRun = 40);

// Each line of the text with at most ends characters of each of its ends, the rest given
// way to an ellipsis, never inside a character: a name of a hostile index can be a
// megabyte, which a label would lay out (and wrap, and measure) at every update.
QString capped(const QString &text, qsizetype ends = 400);

} // namespace ElideText
