#pragma once

#include <QList>
#include <QString>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uspoof.h>

// What a person sees of a text on screen, as far as its characters tell (no font is asked): two
// texts of one drawn form look alike. The model of the shown names' tests and fuzz target:
// - what draws nothing is not seen: format characters, controls and every other default
//   ignorable (joiners, variation selectors, Hangul fillers, tags), but in an emoji sequence
//   that the emoji font draws as one picture (RGI), where they make that picture;
// - every blank is a space (the blank Braille pattern too), and spaces at the ends are not seen;
// - every character no font draws (private use, unassigned, a noncharacter, a lone surrogate)
//   is the same box;
// - canonically equivalent texts look alike, and so does a mark on the same mark as the mark
//   alone; a mark that begins the text sits on a dotted circle;
// - looked at for the note only: letters drawn alike in different scripts, and compatibility
//   forms (full-width letters and brackets), look alike.
namespace DrawnText {

inline bool isMark(char32_t c)
{
    return (U_GET_GC_MASK(UChar32(c)) & U_GC_M_MASK) != 0;
}

inline bool drawsNothing(char32_t c)
{
    const uint32_t kinds = U_GET_GC_MASK(UChar32(c));
    return (kinds & (U_GC_CC_MASK | U_GC_CF_MASK))
        || u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

inline bool isBlank(char32_t c)
{
    const uint32_t kinds = U_GET_GC_MASK(UChar32(c));
    return (kinds & (U_GC_ZS_MASK | U_GC_ZL_MASK | U_GC_ZP_MASK)) || c == 0x2800;
}

inline bool isBox(char32_t c)
{
    const uint32_t kinds = U_GET_GC_MASK(UChar32(c));
    return (kinds & (U_GC_CO_MASK | U_GC_CN_MASK | U_GC_CS_MASK)) != 0;
}

inline bool drawsAsOnePicture(QStringView cluster)
{
    const auto *p = reinterpret_cast<const UChar *>(cluster.utf16());
    const int32_t n = int32_t(cluster.size());
    return u_stringHasBinaryProperty(p, n, UCHAR_RGI_EMOJI_ZWJ_SEQUENCE)
        || u_stringHasBinaryProperty(p, n, UCHAR_RGI_EMOJI_TAG_SEQUENCE);
}

inline QString of(const QString &text)
{
    QString seen;
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator *clusters
        = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), &status);
    for (int32_t from = ubrk_first(clusters), to = ubrk_next(clusters); U_SUCCESS(status) && to != UBRK_DONE;
         from = to, to = ubrk_next(clusters)) {
        const QStringView cluster = QStringView(text).sliced(from, to - from);
        if (drawsAsOnePicture(cluster)) {
            seen += cluster;
        } else {
            for (char32_t c : cluster.toUcs4()) {
                if (isBox(c))
                    seen += QChar(0x25A1);
                else if (isBlank(c))
                    seen += QLatin1Char(' ');
                else if (!drawsNothing(c))
                    seen += QString::fromUcs4(&c, 1);
            }
        }
    }
    ubrk_close(clusters);
    // Marks as they stack: decomposed, a mark that repeats the one before it is drawn on it.
    const QList<uint> decomposed = seen.normalized(QString::NormalizationForm_D).toUcs4();
    QList<char32_t> stacked;
    for (uint c : decomposed)
        if (!(isMark(c) && !stacked.isEmpty() && stacked.back() == c))
            stacked.push_back(c);
    if (!stacked.isEmpty() && isMark(stacked.front()))
        stacked.prepend(0x25CC);
    QString drawn = QString::fromUcs4(stacked.constData(), stacked.size()).normalized(QString::NormalizationForm_C);
    while (drawn.startsWith(QLatin1Char(' ')))
        drawn.remove(0, 1);
    while (drawn.endsWith(QLatin1Char(' ')))
        drawn.chop(1);
    return drawn;
}

// Whether a text ends in something drawn like the note after a GBK name, "（GBK）", in any letters
// or brackets that look like those.
inline bool endsLikeTheNote(const QString &text)
{
    static USpoofChecker *const checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        return uspoof_open(&status);
    }();
    const auto skeleton = [](const QString &part) {
        const QString folded = part.normalized(QString::NormalizationForm_KC);
        QString out(folded.size() * 20 + 8, Qt::Uninitialized);
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = uspoof_getSkeleton(checker, 0, reinterpret_cast<const UChar *>(folded.utf16()),
            int32_t(folded.size()), reinterpret_cast<UChar *>(out.data()), int32_t(out.size()), &status);
        out.truncate(U_SUCCESS(status) ? n : 0);
        return out;
    };
    static const QString note = skeleton(QString::fromUtf8("（GBK）"));
    for (qsizetype from = text.size() - 1; from >= 0 && from >= text.size() - 40; --from)
        if (skeleton(text.mid(from)) == note)
            return true;
    return false;
}

} // namespace DrawnText
