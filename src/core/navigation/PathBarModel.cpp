/*
 * Splits a folder's path into a fixed row of captions, joins captions back into a path, and reads
 * typed text as a path. segments() puts each non-empty piece of a path into some caption, merged
 * or not, and levelText() relies on that: plain joining gives a level's path back. resolveTyped()
 * tests the typed forms in a fixed order, with the relative path as the last resort. No state is
 * kept between calls.
 */
#include "core/navigation/PathBarModel.h"
#include "core/fileops/ClipboardFiles.h"
#include "core/namespace/ClassIds.h"
#include "core/namespace/FileName.h"
#include "core/namespace/PathParts.h"

namespace {

// The home of the user a "~name" or "~name/…" names; empty for any other text.
QString homeOfNamed(const QString &text, const std::function<QString(const QString &)> &homeOf)
{
    if (!homeOf || !text.startsWith(QLatin1Char('~')))
        return QString();
    // "~ann/docs" and "~ann" both give "ann"; "~/docs" gives an empty user, for whom homeOf is not
    // asked.
    const QString user = text.mid(1).section(QLatin1Char('/'), 0, 0);
    return user.isEmpty() ? QString() : homeOf(user);
}

} // namespace

namespace PathBarModel {

QStringList segments(const QString &path)
{
    QStringList captions;
    captions.reserve(SegmentCount);
    for (int i = 0; i < SegmentCount; ++i)
        captions.append(QString());
    if (path.isEmpty())
        return captions;

    // The address of a remote place: "scheme://host/" is its root, as "/" is a path's.
    QString rootText = QStringLiteral("/");
    QString below = path;
    const qsizetype mark = path.indexOf(QLatin1String("://"));
    if (!path.startsWith(QLatin1Char('/')) && mark > 0) {
        const qsizetype slash = path.indexOf(QLatin1Char('/'), mark + 3);
        rootText = slash < 0 ? path + QLatin1Char('/') : path.left(slash + 1);
        below = slash < 0 ? QString() : path.mid(slash + 1);
    } else if (!path.startsWith(QLatin1Char('/'))) {
        captions[0] = Indent + PathParts::withoutFinalSlash(path);
        return captions;
    }

    const QStringList pieces = below.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const int n = int(pieces.size());
    // The root takes segment 0, so that many pieces fit behind it.
    const int merged = n > SegmentCount - 1 ? n - (SegmentCount - 1) : 0;

    QString first = Indent + rootText;
    // With 21 pieces merged is 2: the first two join the root as "  /a/b/", and the other 19 fill
    // segments 1 to 19.
    for (int i = 0; i < merged; ++i)
        first += pieces[i] + QLatin1Char('/');
    captions[0] = first;

    for (int i = merged; i < n; ++i) {
        QString caption = pieces[i];
        // The last piece gets no slash, so the joined captions end in the folder's own name.
        if (i < n - 1)
            caption += QLatin1Char('/');
        captions[1 + i - merged] = caption;
    }
    return captions;
}

QString levelText(const QStringList &captions, int level)
{
    QString text;
    // A level past the end gives the whole path, a negative one an empty text.
    for (int i = 0; i <= level && i < captions.size(); ++i)
        text += captions[i];
    // Only the indent goes: a folder name may itself begin or end with spaces.
    if (text.startsWith(Indent))
        text.remove(0, Indent.size());
    return text;
}

QString shownPath(const QStringList &captions)
{
    return levelText(captions, int(captions.size()) - 1);
}

QString resolveTyped(const QString &typed, const QString &home, const QString &shownFolder,
    const std::function<QString(const QString &user)> &homeOf)
{
    const QString &text = typed;
    if (text.isEmpty())
        return QString();
    static const struct
    {
        const char *name;
        const QString &id;
    } virtuals[] = {
        { "计算机", ClassIds::Computer },
        { "回收站", ClassIds::RecycleBin },
        { "网络", ClassIds::Network },
        { "桌面", ClassIds::Desktop },
    };
    for (const auto &v : virtuals) {
        // Only the exact word counts, so a real folder of the same name can still be typed with a
        // path before it, as in "./桌面".
        if (text == QString::fromUtf8(v.name))
            return v.id;
    }
    if (ClassIds::isVirtual(text))
        return text;
    QString path;
    if (text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        // The address carries the name's bytes, percent-encoded.
        path = ClipboardFiles::pathOfUri(FileName::encode(text));
        if (path.isEmpty())
            return QString();
    } else if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/"))) {
        path = home + text.mid(1);
    } else if (const QString userHome = homeOfNamed(text, homeOf); !userHome.isEmpty()) {
        const qsizetype slash = text.indexOf(QLatin1Char('/'));
        path = slash < 0 ? userHome : userHome + text.mid(slash);
    } else if (text.startsWith(QLatin1Char('/'))) {
        path = text;
    } else if (text.contains(QLatin1String("://"))) {
        return QString(); // an address of another kind: nothing here
    } else {
        // A virtual folder or a remote place has no local path to put in front of a relative one.
        if (!shownFolder.startsWith(QLatin1Char('/')))
            return QString();
        path = PathParts::joined(shownFolder, text);
    }
    return PathParts::cleaned(path);
}

QString completeTyped(const QString &typed, const QStringList &folderNames, QStringList *matches)
{
    // Without a slash lastIndexOf() gives -1, so head is empty and part is the whole text.
    const qsizetype slash = typed.lastIndexOf(QLatin1Char('/'));
    const QString head = typed.left(slash + 1);
    const QString part = typed.mid(slash + 1);
    QStringList found;
    for (Qt::CaseSensitivity cs : { Qt::CaseSensitive, Qt::CaseInsensitive }) {
        for (const QString &name : folderNames) {
            if (name.startsWith(QLatin1Char('.')) && !part.startsWith(QLatin1Char('.')))
                continue;
            if (name.startsWith(part, cs))
                found << name;
        }
        if (!found.isEmpty())
            break;
    }
    found.sort();
    if (matches)
        *matches = found;
    if (found.isEmpty())
        return typed;
    // The folder's own spelling replaces the typed part, so "/home/doc" can become
    // "/home/Documents/".
    if (found.size() == 1)
        return head + found.front() + QLatin1Char('/');
    QString common = found.front();
    // common shrinks to what it shares with each name: "Documents" and "Downloads" leave "Do",
    // which completes "D" but adds nothing to "Do".
    for (const QString &name : found) {
        qsizetype n = 0;
        while (n < common.size() && n < name.size() && common.at(n) == name.at(n))
            ++n;
        common.truncate(n);
    }
    // A match that ignored case may share less than was typed: what was typed stays.
    return common.size() > part.size() ? head + common : typed;
}

} // namespace PathBarModel
