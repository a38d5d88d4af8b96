/*
 * Finds the character, word, line or sentence at, before or after an offset, and converts between
 * UTF-16 offsets and character counts. The lookups clamp the offset into the text, and unitAt()
 * does the search on an offset that must lie inside it. before() and after() first find the unit
 * at the offset, then ask for the one touching its start or end. Nothing is kept between calls.
 */
#include "widgets/TextUnits.h"

#include <algorithm>

namespace {

bool inWord(QChar c)
{
    // Surrogates count as word characters, so a pair such as an emoji is never split at a word
    // boundary.
    return c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_') || c.isSurrogate();
}

bool endsSentence(QChar c)
{
    static const QString marks = QStringLiteral(".!?。！？\n");
    return marks.contains(c);
}

// [start, end) of the unit that holds offset, offset in [0, size).
void unitAt(const QString &text, int offset, QAccessible::TextBoundaryType boundary, int *start, int *end)
{
    const int size = int(text.size());
    int s = offset;
    int e = offset;
    switch (boundary) {
    case QAccessible::CharBoundary:
        // An offset in the middle of a surrogate pair moves back to the pair's first half, so both
        // halves give the same unit.
        if (text[s].isLowSurrogate() && s > 0 && text[s - 1].isHighSurrogate())
            --s;
        e = s + 1;
        if (e < size && text[s].isHighSurrogate() && text[e].isLowSurrogate())
            ++e;
        break;
    case QAccessible::WordBoundary:
        // A word and the spaces and marks after it, up to the next word's start.
        while (s > 0 && !inWord(text[s]))
            --s;
        while (s > 0 && inWord(text[s - 1]))
            --s;
        if (!inWord(text[s]))
            s = 0;
        e = std::max(e, s);
        while (e < size && inWord(text[e]))
            ++e;
        while (e < size && !inWord(text[e]))
            ++e;
        if (e <= offset)
            e = std::min(size, offset + 1);
        break;
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary:
        // A line and its line break.
        while (s > 0 && text[s - 1] != QLatin1Char('\n'))
            --s;
        while (e < size && text[e] != QLatin1Char('\n'))
            ++e;
        if (e < size)
            ++e;
        break;
    default: // SentenceBoundary
        // From the start: a sentence ends after its mark and the spaces after it.
        s = 0;
        // For "Hi! Yo." at offset 5, the first pass ends at 4, which is not past the offset, so
        // the second starts there and gives [4, 7). Each pass takes at least one unit of text, so
        // the loop ends.
        for (;;) {
            e = s;
            while (e < size && !endsSentence(text[e]))
                ++e;
            if (e < size)
                ++e;
            while (e < size && text[e] == QLatin1Char(' '))
                ++e;
            if (e > offset || e >= size)
                break;
            s = e;
        }
        break;
    }
    *start = s;
    *end = std::max(e, s);
}

QString none(int offset, int *start, int *end)
{
    *start = *end = offset;
    return {};
}

} // namespace

namespace TextUnits {

int characters(const QString &text, int utf16)
{
    utf16 = std::clamp(utf16, 0, int(text.size()));
    int count = 0;
    for (int i = 0; i < utf16; ++i) {
        // Only a low half that completes a pair is skipped; a lone surrogate counts as a
        // character. "a😀b" has 4 units and 3 characters.
        if (!(text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate()))
            ++count;
    }
    return count;
}

int utf16(const QString &text, int characters)
{
    const int size = int(text.size());
    int i = 0;
    for (int n = 0; n < characters && i < size; ++n) {
        ++i;
        if (i < size && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate())
            ++i;
    }
    // A negative count is handed back unchanged, and one beyond the text gives its size. For
    // "a😀b", 2 characters give 3 units.
    return characters < 0 ? characters : i;
}

bool answers(QAccessible::TextBoundaryType boundary)
{
    return boundary != QAccessible::NoBoundary;
}

QString at(const QString &text, int offset, QAccessible::TextBoundaryType boundary, int *start, int *end)
{
    const int size = int(text.size());
    offset = std::clamp(offset, 0, size);
    if (offset == size) {
        // At the end: the last word or sentence, as a caret after it reads it; no character.
        if (size == 0 || boundary == QAccessible::CharBoundary)
            return none(size, start, end);
        offset = size - 1;
    }
    unitAt(text, offset, boundary, start, end);
    return text.mid(*start, *end - *start);
}

QString before(const QString &text, int offset, QAccessible::TextBoundaryType boundary, int *start, int *end)
{
    const int size = int(text.size());
    offset = std::clamp(offset, 0, size);
    int s = offset;
    int e = offset;
    // At the end of the text no unit holds the offset, so s stays at size and the last unit is the
    // one before.
    if (offset < size)
        unitAt(text, offset, boundary, &s, &e);
    if (s == 0)
        return none(0, start, end);
    unitAt(text, s - 1, boundary, start, end);
    return text.mid(*start, *end - *start);
}

QString after(const QString &text, int offset, QAccessible::TextBoundaryType boundary, int *start, int *end)
{
    const int size = int(text.size());
    offset = std::clamp(offset, 0, size);
    if (offset >= size)
        return none(size, start, end);
    int s = 0;
    int e = 0;
    unitAt(text, offset, boundary, &s, &e);
    // The unit at the offset reaches the end of the text, so none follows, and unitAt() may not be
    // called with e.
    if (e >= size)
        return none(size, start, end);
    unitAt(text, e, boundary, start, end);
    return text.mid(*start, *end - *start);
}

} // namespace TextUnits
