#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The texts of the path bar's segments for a folder, and the paths they stand for.
namespace PathBarModel {

inline constexpr int SegmentCount = 20;
// The first segment is indented by this much.
inline const QString Indent = QStringLiteral("  ");

// Always SegmentCount captions, the unused ones empty. A path is split on "/"
// only: the root segment is "  /", every segment but the last shown ends with
// "/", empty pieces are dropped. A path deeper than the bar shows its last
// levels, the earlier ones merged into the first segment. The address of a remote
// place ("sftp://host/a") has "  sftp://host/" as its root segment. Any other text
// that does not begin with "/" (the display name of a virtual folder) is one segment.
QStringList segments(const QString &path);

// The path that segments 0..level stand for: their captions joined, without the indent.
QString levelText(const QStringList &captions, int level);

// The whole path the bar shows.
QString shownPath(const QStringList &captions);

// The folder a path typed into the bar names: "~" and "~/…" from home, "~name/…" from that
// user's home as homeOf tells it (a name homeOf does not know is a name like any other, as in a
// shell), a "file://" address by the bytes it encodes, 计算机, 回收站, 网络 and 桌面 by their virtual
// folders (as does their "::{…}" form), a relative path from the folder shown; "." and ".." are
// read off the text ("/.." is "/"). Blanks count: a folder name may end in one (TypedPath::lookUp
// tries the text without them too). Empty when the text cannot name a folder (nothing typed, an
// address of another kind).
QString resolveTyped(const QString &typed, const QString &home, const QString &shownFolder,
    const std::function<QString(const QString &user)> &homeOf = {});

// Tab in the typed path: the part after its last "/" completed with the names of the folders in
// the folder before it: the name and a "/" when one folder begins with it, else the longest
// beginning that all that begin with it share. Names that begin with "." count only when the
// part does. The text unchanged when no name begins with it. Matches ignore case only when
// none match as typed.
QString completeTyped(const QString &typed, const QStringList &folderNames, QStringList *matches = nullptr);

} // namespace PathBarModel
