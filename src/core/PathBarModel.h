#pragma once

#include <QString>
#include <QStringList>

// The texts of the path bar's segments for a folder, and the paths they stand for.
namespace PathBarModel {

inline constexpr int SegmentCount = 20;
// The first segment is indented by this much.
inline const QString Indent = QStringLiteral("  ");

// Always SegmentCount captions, the unused ones empty. A path is split on "/"
// only: the root segment is "  /", every segment but the last shown ends with
// "/", empty pieces are dropped. A path deeper than the bar shows its last
// levels, the earlier ones merged into the first segment. A text that does not
// begin with "/" (the display name of a virtual folder) is one segment.
QStringList segments(const QString &path);

// The path that segments 0..level stand for: their captions joined, without the indent.
QString levelText(const QStringList &captions, int level);

// The whole path the bar shows.
QString shownPath(const QStringList &captions);

} // namespace PathBarModel
