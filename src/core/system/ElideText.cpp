/*
 * Shortens or softens texts for display by working on code unit positions and copying the pieces
 * to keep into a new string. Two ways of cutting are used: a fixed number of units at each line
 * end, checked only for split surrogate pairs, and a search over whole graphemes driven by the
 * caller's width function. The note-keeping form delegates to that search with the note as its
 * fixed tail. Nothing is shared between calls.
 */
#include "core/system/ElideText.h"

#include "core/namespace/NameDisplay.h"

#include <QTextBoundaryFinder>
#include <vector>

namespace ElideText {

QString capped(const QString &text, qsizetype ends)
{
    // An elided line has up to 2 * ends + 1 units, so cutting one this short would gain nothing.
    if (text.size() <= 2 * ends + 1)
        return text;
    const auto inside = [&](qsizetype at) { return text.at(at - 1).isHighSurrogate() && text.at(at).isLowSurrogate(); };
    QString out;
    // start may equal the size, so a final line break is followed by one empty line and survives.
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        if (end - start <= 2 * ends + 1) {
            out += QStringView(text).sliced(start, end - start);
        } else {
            // A cut within a surrogate pair moves outwards, dropping the whole pair: head steps
            // back, tail forward.
            const qsizetype head = start + ends - (inside(start + ends) ? 1 : 0);
            const qsizetype tail = end - ends + (inside(end - ends) ? 1 : 0);
            out += QStringView(text).sliced(start, head - start);
            out += Ellipsis;
            out += QStringView(text).sliced(tail, end - tail);
        }
        if (end < text.size())
            out += QLatin1Char('\n');
        start = end + 1;
    }
    return out;
}

QString breakableLongRuns(const QString &text, int maxRun)
{
    QString out;
    out.reserve(text.size());
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    qsizetype from = 0;
    int run = 0; // characters since the last place the line may break
    for (qsizetype at = characters.toNextBoundary(); at > 0; at = characters.toNextBoundary()) {
        out += QStringView(text).sliced(from, at - from);
        from = at;
        lines.setPosition(at);
        if (lines.isAtBoundary() || text[at - 1].isSpace()) {
            run = 0;
        } else if (++run >= maxRun) {
            // With maxRun 3, an unbreakable "abcdefg" gets breaks after "c" and "f".
            out += QChar(0x200B);
            run = 0;
        }
    }
    return out;
}

QString keepingEnds(
    const QString &head, const QString &middle, const QString &tail, int maxWidth, const TextWidthFn &width)
{
    const QString whole = head + middle + tail;
    if (width(whole) <= maxWidth)
        return whole;
    // The boundaries between the characters a reader sees.
    std::vector<qsizetype> bounds;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, middle);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        bounds.push_back(at);
    const int count = int(bounds.size());
    auto form = [&](int kept) {
        // The front keeps the larger half: a name is recognised by its start.
        const int front = (kept + 1) / 2;
        // Of seven characters "abcdefg" with kept 5, front is 3 and back 2, giving "abc…fg".
        const int back = kept - front;
        const qsizetype frontEnd = front > 0 ? bounds[size_t(front - 1)] : 0;
        const qsizetype backStart = back > 0 ? bounds[size_t(count - back - 1)] : middle.size();
        return head + middle.left(frontEnd) + Ellipsis + middle.mid(backStart) + tail;
    };
    // The most characters that fit; fewer never make the text wider.
    int low = 0, high = count - 1;
    while (low < high) {
        // Rounding up makes low = mid advance; rounding down would loop forever once high is low +
        // 1.
        const int mid = (low + high + 1) / 2;
        if (width(form(mid)) <= maxWidth)
            low = mid;
        else
            high = mid - 1;
    }
    return form(low);
}

} // namespace ElideText

namespace ElideText {

QString keepingNote(const QString &shownName, int maxWidth, const TextWidthFn &width)
{
    if (!shownName.endsWith(NameDisplay::GbkNote) || width(shownName) <= maxWidth)
        return shownName;
    return keepingEnds(
        QString(), shownName.chopped(NameDisplay::GbkNote.size()), NameDisplay::GbkNote, maxWidth, width);
}

} // namespace ElideText
