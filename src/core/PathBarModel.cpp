/*
 * Cuts a folder path into a fixed number of captions and joins them back into a path. The
 * separators stay inside the captions, so levelText() needs only to concatenate them and take off
 * the indent.
 */
#include "core/PathBarModel.h"

namespace PathBarModel {

QStringList segments(const QString &path)
{
    QStringList captions;
    captions.reserve(SegmentCount);
    for (int i = 0; i < SegmentCount; ++i)
        captions.append(QString());
    if (path.isEmpty())
        return captions;

    // Such a text is not split, even if it contains "/"; one trailing slash is dropped.
    if (!path.startsWith(QLatin1Char('/'))) {
        QString text = path;
        if (text.size() > 1 && text.endsWith(QLatin1Char('/')))
            text.chop(1);
        captions[0] = Indent + text;
        return captions;
    }

    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const int n = int(pieces.size());
    // The root takes segment 0, so that many pieces fit behind it.
    const int merged = n > SegmentCount - 1 ? n - (SegmentCount - 1) : 0;

    QString first = Indent + QLatin1Char('/');
    for (int i = 0; i < merged; ++i)
        first += pieces[i] + QLatin1Char('/');
    captions[0] = first;

    for (int i = merged; i < n; ++i) {
        QString caption = pieces[i];
        if (i < n - 1)
            caption += QLatin1Char('/');
        // With 20 segments and 22 pieces, merged is 3: pieces 0 to 2 join the root in segment 0,
        // piece 3 goes to segment 1 and piece 21 to segment 19.
        captions[1 + i - merged] = caption;
    }
    return captions;
}

QString levelText(const QStringList &captions, int level)
{
    QString text;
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

} // namespace PathBarModel
