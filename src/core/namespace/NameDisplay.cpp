#include "core/namespace/NameDisplay.h"

#include "core/namespace/FileName.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unorm2.h>
#include <unicode/uspoof.h>
#include <vector>

namespace NameDisplay {

namespace {

constexpr char16_t kNoteOpen = 0xFF08; // the "（" of the note

bool isMark(char32_t c)
{
    return (U_GET_GC_MASK(UChar32(c)) & U_GC_M_MASK) != 0;
}

// Characters that are never shown as themselves, wherever they stand: controls, format
// characters and everything else that draws nothing (direction controls, joiners, variation
// selectors, Hangul fillers, tags, ...), blanks other than the plain space, private use,
// unassigned code points and noncharacters (drawn as a box like any other), lone surrogates,
// and characters that are another character's canonical twin (the Kelvin sign beside K, a CJK
// compatibility ideograph beside the ideograph itself): none of them can be told from something else.
bool alwaysEscapedByProperties(char32_t c)
{
    if (c < 0x20 || c == 0x7F)
        return true;
    if (c < 0x7F)
        return false;
    const UChar32 u = UChar32(c);
    const uint32_t kinds = U_GET_GC_MASK(u);
    if (kinds & (U_GC_C_MASK | U_GC_ZL_MASK | U_GC_ZP_MASK))
        return true;
    if (kinds & U_GC_ZS_MASK)
        return true; // the plain space is below 0x7F
    if (c == 0x2800) // the blank Braille pattern, a symbol that draws nothing
        return true;
    return u_hasBinaryProperty(u, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)
        || u_getIntPropertyValue(u, UCHAR_NFC_QUICK_CHECK) == UNORM_NO;
}

// Joiners, emoji variation selectors and tags, which an emoji sequence draws as one picture.
bool joinsEmoji(char32_t c)
{
    return c == 0x200D || c == 0xFE0F || (c >= 0xE0020 && c <= 0xE007F);
}

// What each character below U+10000 is, looked up once: names are shown for every row drawn
// and sorted, and asking ICU for each of their characters would cost more than the rest.
enum CharKind : uint8_t {
    Always = 1, // always escaped
    Plain = 2, // shows as itself wherever it stands: no mark, no part of a composition, no joiner
};

const std::vector<uint8_t> &bmpKinds()
{
    static const std::vector<uint8_t> kinds = [] {
        std::vector<uint8_t> table(0x10000, 0);
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) {
                table[c] = Always;
                continue;
            }
            const UChar32 u = UChar32(c);
            if (alwaysEscapedByProperties(c))
                table[c] = Always;
            else if (!isMark(c) && u_getCombiningClass(u) == 0
                && u_getIntPropertyValue(u, UCHAR_NFC_QUICK_CHECK) == UNORM_YES && !joinsEmoji(c))
                table[c] = Plain;
        }
        return table;
    }();
    return kinds;
}

bool alwaysEscaped(char32_t c)
{
    return c < 0x10000 ? (bmpKinds()[c] & Always) != 0 : alwaysEscapedByProperties(c);
}

QString hex(unsigned value, int digits, const char *prefix)
{
    return QString::fromLatin1(prefix) + QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// The one way a character is written as an escape.
QString escapeOf(char32_t c)
{
    switch (c) {
    case '\n':
        return QStringLiteral("\\n");
    case '\r':
        return QStringLiteral("\\r");
    case '\t':
        return QStringLiteral("\\t");
    default:
        break;
    }
    if (c < 0x80)
        return hex(c, 2, "\\x");
    return c > 0xFFFF ? hex(c, 8, "\\U") : hex(c, 4, "\\u");
}

// After a backslash that is part of the name, what would read as an escape with it.
bool startsEscape(char32_t next)
{
    return next == '\\' || next == 'n' || next == 'r' || next == 't' || next == 'x' || next == 'u' || next == 'U';
}

bool isEscapedByte(char16_t c)
{
    return c >= 0xDC80 && c <= 0xDCFF;
}

// One character of a name: a character of its text (a surrogate pair is one), or one raw byte.
struct Unit
{
    char32_t value;
    int length; // in UTF-16 units
    bool rawByte;
};

Unit unitAt(QStringView text, qsizetype i)
{
    const char16_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
        return { QChar::surrogateToUcs4(c, text[i + 1].unicode()), 2, false };
    if (isEscapedByte(c))
        return { char32_t(c - 0xDC00), 1, true };
    return { c, 1, false };
}

QString escapeOfUnit(const Unit &u)
{
    return u.rawByte ? hex(u.value, 2, "\\x") : escapeOf(u.value);
}

const USpoofChecker *spoofChecker()
{
    // Made once and only read after: the checker may be shared by threads for skeletons.
    static USpoofChecker *const checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        USpoofChecker *made = uspoof_open(&status);
        return U_SUCCESS(status) ? made : nullptr;
    }();
    return checker;
}

// What a text looks like, in the confusables' terms: compatibility forms folded (full-width
// letters and brackets are their ASCII ones) and every letter that is drawn like another taken
// for that other one (Cyrillic К for K).
QString skeletonOf(QStringView text)
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2 *nfkc = unorm2_getNFKCInstance(&status);
    const USpoofChecker *checker = spoofChecker();
    if (U_FAILURE(status) || !checker)
        return text.toString();
    QString folded(text.size() * 18 + 8, Qt::Uninitialized); // the longest NFKC expansion is 18 units
    int32_t n = unorm2_normalize(nfkc, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()),
        reinterpret_cast<UChar *>(folded.data()), int32_t(folded.size()), &status);
    if (U_FAILURE(status))
        return text.toString();
    QString skeleton(n * 20 + 8, Qt::Uninitialized);
    n = uspoof_getSkeleton(checker, 0, reinterpret_cast<const UChar *>(folded.utf16()), n,
        reinterpret_cast<UChar *>(skeleton.data()), int32_t(skeleton.size()), &status);
    if (U_FAILURE(status))
        return text.toString();
    skeleton.truncate(n);
    return skeleton;
}

const QString &noteSkeleton()
{
    static const QString skeleton = skeletonOf(GbkNote);
    return skeleton;
}

// Whether a character may open a text that looks like the note: "（", "(", "﹙", "〔", "⑴", ...
bool opensLikeNote(char32_t c)
{
    if (c == kNoteOpen || c == '(')
        return true;
    const UChar32 u = UChar32(c);
    if (!(U_GET_GC_MASK(u) & (U_GC_PS_MASK | U_GC_NO_MASK | U_GC_SO_MASK)))
        return false;
    return skeletonOf(QString::fromUcs4(&c, 1)).startsWith(QLatin1Char('('));
}

// Whether a character may close such a text: the cheap test before the costly one.
bool mayCloseLikeNote(char32_t c)
{
    return c == ')' || c == 0xFF09
        || (c >= 0x80 && (U_GET_GC_MASK(UChar32(c)) & (U_GC_PE_MASK | U_GC_PS_MASK | U_GC_NO_MASK | U_GC_SO_MASK)));
}

// The skeleton of one character, kept by each thread once asked.
const QString &skeletonOfCharacter(char32_t c)
{
    thread_local QHash<char32_t, QString> known;
    auto at = known.constFind(c);
    if (at == known.constEnd())
        at = known.insert(c, skeletonOf(QString::fromUcs4(&c, 1)));
    return *at;
}

// Where the shortest end of the text that looks like the note begins (at a unit), or -1.
qsizetype noteLookAlikeAt(QStringView text, const std::vector<qsizetype> &starts)
{
    if (starts.empty() || !mayCloseLikeNote(unitAt(text, starts.back()).value))
        return -1;
    const QString &note = noteSkeleton();
    // Character by character from the end first, which almost every end that is no note fails at
    // once ("（1）"); a mark can change what its letter looks like, and so asks the whole end.
    qsizetype left = note.size();
    for (auto at = starts.rbegin(); at != starts.rend() && left > 0; ++at) {
        const Unit u = unitAt(text, *at);
        if (u.rawByte)
            return -1;
        if (isMark(u.value))
            break;
        const QString &one = skeletonOfCharacter(u.value);
        if (!QStringView(note).first(left).endsWith(one))
            return -1;
        left -= one.size();
    }
    for (auto at = starts.rbegin(); at != starts.rend() && text.size() - *at <= 4 * note.size() + 16; ++at) {
        if (unitAt(text, *at).rawByte)
            return -1;
        const QString skeleton = skeletonOf(text.sliced(*at));
        if (skeleton == note)
            return *at;
        if (skeleton.size() > note.size() + 2)
            return -1;
    }
    return -1;
}

// Whether the text is its own canonical composition (NFC): a text that is not draws like the
// one that is (é written as e and a combining acute).
bool isComposed(QStringView text)
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2 *nfc = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status))
        return true;
    const auto *p = reinterpret_cast<const UChar *>(text.utf16());
    const UNormalizationCheckResult quick = unorm2_quickCheck(nfc, p, int32_t(text.size()), &status);
    if (quick == UNORM_YES || U_FAILURE(status))
        return true;
    status = U_ZERO_ERROR;
    return unorm2_isNormalized(nfc, p, int32_t(text.size()), &status) && U_SUCCESS(status);
}

// The last mark of a character as it is drawn: its own, or the last of its decomposition (é
// ends in the acute); 0 for none.
char32_t lastMarkOf(const Unit &u)
{
    if (u.rawByte)
        return 0;
    if (isMark(u.value))
        return u.value;
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2 *nfd = unorm2_getNFDInstance(&status);
    UChar parts[32];
    const int32_t n = U_SUCCESS(status) ? unorm2_getDecomposition(nfd, UChar32(u.value), parts, 32, &status) : -1;
    if (n <= 0 || U_FAILURE(status))
        return 0;
    UChar32 last = 0;
    int32_t at = n;
    U16_PREV(parts, 0, at, last);
    return isMark(char32_t(last)) ? char32_t(last) : 0;
}

// The units of emoji sequences that the emoji font draws as one picture (a family, a flag of
// tags): their joiners, selectors and tags show as themselves, every other one is escaped.
std::vector<bool> emojiJoints(QStringView text)
{
    std::vector<bool> kept(size_t(text.size()), false);
    // ICU's clusters: Qt's own split a character beyond U+FFFF in two after some scripts' letters.
    UErrorCode status = U_ZERO_ERROR;
    const auto *p = reinterpret_cast<const UChar *>(text.utf16());
    UBreakIterator *clusters = ubrk_open(UBRK_CHARACTER, "", p, int32_t(text.size()), &status);
    if (U_FAILURE(status))
        return kept;
    for (int32_t from = ubrk_first(clusters), to = ubrk_next(clusters); to != UBRK_DONE;
         from = to, to = ubrk_next(clusters)) {
        if (u_stringHasBinaryProperty(p + from, to - from, UCHAR_RGI_EMOJI_ZWJ_SEQUENCE)
            || u_stringHasBinaryProperty(p + from, to - from, UCHAR_RGI_EMOJI_TAG_SEQUENCE))
            std::fill(kept.begin() + from, kept.begin() + to, true);
    }
    ubrk_close(clusters);
    return kept;
}

// How one name's text (or a GBK name's reading) shows. noted: the note follows it, so it may
// end as the note does.
void appendShownText(QString &out, QStringView text, bool noted)
{
    // Most names hold only characters that show as themselves wherever they stand.
    const std::vector<uint8_t> &kinds = bmpKinds();
    const bool plain = !text.isEmpty() && text.front() != QLatin1Char(' ') && text.back() != QLatin1Char(' ')
        && std::all_of(
            text.begin(), text.end(), [&](QChar c) { return c != QLatin1Char('\\') && (kinds[c.unicode()] & Plain); })
        && (noted || !mayCloseLikeNote(text.back().unicode())) && !text.contains(GbkNote);
    if (plain) {
        out += text;
        return;
    }
    std::vector<qsizetype> starts; // the units, where each begins
    starts.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); i += unitAt(text, i).length)
        starts.push_back(i);
    std::vector<char> escaped(size_t(text.size()), 0); // by unit start
    bool joins = false;
    bool marks = false; // a mark, or a character that composes with the one before it
    for (qsizetype i : starts) {
        const Unit u = unitAt(text, i);
        escaped[size_t(i)] = u.rawByte || alwaysEscaped(u.value);
        if (u.rawByte || escaped[size_t(i)]) {
            joins = joins || (!u.rawByte && joinsEmoji(u.value));
            continue;
        }
        marks = marks
            || (u.value < 0x10000 ? !(kinds[u.value] & Plain)
                                  : isMark(u.value) || u_getCombiningClass(UChar32(u.value)) != 0
                        || u_getIntPropertyValue(UChar32(u.value), UCHAR_NFC_QUICK_CHECK) != UNORM_YES);
    }
    if (joins) {
        const std::vector<bool> kept = emojiJoints(text);
        for (qsizetype i : starts)
            if (kept[size_t(i)] && joinsEmoji(unitAt(text, i).value))
                escaped[size_t(i)] = 0;
    }
    // Blanks at either end are not seen.
    for (auto at = starts.begin(); at != starts.end() && text[*at] == QLatin1Char(' '); ++at)
        escaped[size_t(*at)] = 1;
    for (auto at = starts.rbegin(); at != starts.rend() && text[*at] == QLatin1Char(' '); ++at)
        escaped[size_t(*at)] = 1;
    // Marks: a text that is not composed shows the marks that make it so; a mark with nothing to
    // sit on (the start, an escape) or on the same mark draws as something else or nothing.
    const bool composed = !marks || isComposed(text);
    for (size_t k = 0; marks && k < starts.size(); ++k) {
        const Unit u = unitAt(text, starts[k]);
        if (u.rawByte || escaped[size_t(starts[k])] || joinsEmoji(u.value))
            continue; // an emoji's joiner still here is one of a picture
        const UChar32 c = UChar32(u.value);
        const bool combining = u_getCombiningClass(c) != 0 || isMark(u.value);
        if (!composed && (combining || u_getIntPropertyValue(c, UCHAR_NFC_QUICK_CHECK) != UNORM_YES))
            escaped[size_t(starts[k])] = 1;
        else if (isMark(u.value)
            && (k == 0 || escaped[size_t(starts[k - 1])] || lastMarkOf(unitAt(text, starts[k - 1])) == u.value))
            escaped[size_t(starts[k])] = 1;
    }
    // Only the program's own note reads "（GBK）", and only at the end of a GBK name: the note
    // in a name of its own, or an end that looks like it, shows its opening bracket escaped.
    for (qsizetype at = text.indexOf(GbkNote); at >= 0; at = text.indexOf(GbkNote, at + 1))
        escaped[size_t(at)] = 1;
    if (!noted)
        if (const qsizetype at = noteLookAlikeAt(text, starts); at >= 0)
            escaped[size_t(at)] = 1;

    for (size_t k = 0; k < starts.size(); ++k) {
        const qsizetype i = starts[k];
        const Unit u = unitAt(text, i);
        if (escaped[size_t(i)]) {
            out += escapeOfUnit(u);
        } else if (u.value == '\\' && k + 1 < starts.size()) {
            const qsizetype next = starts[k + 1];
            const bool doubled = escaped[size_t(next)] || startsEscape(unitAt(text, next).value);
            out += doubled ? QStringLiteral("\\\\") : QStringLiteral("\\");
        } else {
            out += text.sliced(i, u.length);
        }
    }
}

// One GB18030 converter per thread, opened once: names are shown from several threads.
class Gb18030
{
public:
    Gb18030()
    {
        UErrorCode status = U_ZERO_ERROR;
        m_converter = ucnv_open("gb18030", &status);
        if (U_FAILURE(status)) {
            m_converter = nullptr;
            return;
        }
        ucnv_setToUCallBack(m_converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        ucnv_setFromUCallBack(m_converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        if (U_FAILURE(status)) {
            ucnv_close(m_converter);
            m_converter = nullptr;
        }
    }
    ~Gb18030()
    {
        if (m_converter)
            ucnv_close(m_converter);
    }
    Gb18030(const Gb18030 &) = delete;
    Gb18030 &operator=(const Gb18030 &) = delete;

    std::optional<QString> decode(QByteArrayView bytes)
    {
        if (!m_converter)
            return std::nullopt;
        ucnv_resetToUnicode(m_converter);
        QString text(bytes.size() + 1, Qt::Uninitialized); // no byte gives more than one unit
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = ucnv_toUChars(m_converter, reinterpret_cast<UChar *>(text.data()), int32_t(text.size()),
            bytes.data(), int32_t(bytes.size()), &status);
        if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING)
            return std::nullopt;
        text.truncate(n);
        return text;
    }

    std::optional<QByteArray> encode(QStringView text)
    {
        if (!m_converter)
            return std::nullopt;
        ucnv_resetFromUnicode(m_converter);
        QByteArray bytes(text.size() * 4 + 1, Qt::Uninitialized);
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = ucnv_fromUChars(m_converter, bytes.data(), int32_t(bytes.size()),
            reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), &status);
        if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING)
            return std::nullopt;
        bytes.truncate(n);
        return bytes;
    }

private:
    UConverter *m_converter = nullptr;
};

Gb18030 &gb18030()
{
    thread_local Gb18030 converter;
    return converter;
}

// The GB18030 reading of a name that is not UTF-8, when its bytes are GB18030 from end to
// end and that reading is the only one: written back, it gives the same bytes.
std::optional<QString> gbReading(QStringView name)
{
    if (!FileName::hasRawBytes(name))
        return std::nullopt;
    const QByteArray bytes = FileName::encode(name);
    std::optional<QString> text = gb18030().decode(bytes);
    if (!text || text->contains(QChar(0)) || text->contains(QLatin1Char('/')))
        return std::nullopt;
    const std::optional<QByteArray> back = gb18030().encode(*text);
    if (!back || *back != bytes)
        return std::nullopt;
    return text;
}

// Names of plain ASCII letters show as they are, unless a blank stands at an end or they end
// as the note does.
bool showsAsItIs(QStringView name)
{
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u >= 0x7F || u == '\\')
            return false;
    }
    return name.isEmpty()
        || (name.front() != QLatin1Char(' ') && name.back() != QLatin1Char(' ')
            && !(name.back() == QLatin1Char(')') && name.endsWith(QLatin1String("(GBK)"))));
}

void appendShownName(QString &out, QStringView name)
{
    if (showsAsItIs(name)) {
        out += name;
        return;
    }
    if (const std::optional<QString> gb = gbReading(name)) {
        appendShownText(out, *gb, true);
        out += GbkNote;
        return;
    }
    appendShownText(out, name, false);
}

int hexDigit(QChar c)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

// Whether shown() writes the character as an escape anywhere: always, or where it stands (a
// blank at an end, a mark, the note's bracket and what looks like it, an emoji's joiner).
bool mayBeEscapedAnywhere(char32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return false;
    if (alwaysEscaped(c) || c == ' ' || opensLikeNote(c))
        return true;
    const UChar32 u = UChar32(c);
    return isMark(c) || u_getCombiningClass(u) != 0 || u_getIntPropertyValue(u, UCHAR_NFC_QUICK_CHECK) != UNORM_YES;
}

// Text with the shown escapes read back.
QString unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\\') || i + 1 >= text.size()) {
            out.append(text[i]);
            continue;
        }
        const QChar kind = text[i + 1];
        if (kind == QLatin1Char('\\')) {
            out.append(kind);
            ++i;
            continue;
        }
        if (kind == QLatin1Char('n') || kind == QLatin1Char('r') || kind == QLatin1Char('t')) {
            out.append(kind == QLatin1Char('n') ? QLatin1Char('\n')
                    : kind == QLatin1Char('r')  ? QLatin1Char('\r')
                                                : QLatin1Char('\t'));
            ++i;
            continue;
        }
        const int digits = kind == QLatin1Char('x') ? 2
            : kind == QLatin1Char('u')              ? 4
            : kind == QLatin1Char('U')              ? 8
                                                    : 0;
        bool ok = digits > 0 && i + 1 + digits < text.size();
        char32_t value = 0;
        for (int d = 0; ok && d < digits; ++d) {
            const int v = hexDigit(text[i + 2 + d]);
            ok = v >= 0;
            value = value * 16 + char32_t(v);
        }
        // Only what shown() writes is read back; any other backslash is a character.
        if (ok && digits == 2)
            ok = value >= 0x80 || mayBeEscapedAnywhere(value);
        if (ok && digits > 2) {
            const QString escape = mayBeEscapedAnywhere(value) ? escapeOf(value) : QString();
            ok = escape.size() == 2 + digits && escape[1] == kind;
        }
        if (!ok) {
            out.append(text[i]);
            continue;
        }
        if (digits == 2 && value >= 0x80)
            out.append(QChar(char16_t(0xDC00 + value)));
        else if (value > 0xFFFF)
            out.append(QString::fromUcs4(&value, 1));
        else
            out.append(QChar(char16_t(value)));
        i += 1 + digits;
    }
    return out;
}

// The name written in GB18030: raw bytes typed as escapes stay those bytes.
QString gbName(QStringView text)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype j = i;
        if (isEscapedByte(text[i].unicode())) {
            while (j < text.size() && isEscapedByte(text[j].unicode()))
                ++j;
            FileName::appendEncoded(bytes, text.sliced(i, j - i));
        } else {
            // A low surrogate that ends a pair is no raw byte, whatever its value.
            while (
                j < text.size() && (!isEscapedByte(text[j].unicode()) || QChar::isHighSurrogate(text[j - 1].unicode())))
                ++j;
            const QStringView run = text.sliced(i, j - i);
            if (const std::optional<QByteArray> gb = gb18030().encode(run))
                bytes += *gb;
            else
                FileName::appendEncoded(bytes, run);
        }
        i = j;
    }
    return FileName::decode(bytes);
}

QString nameOfShown(QStringView shownName, bool noteMeansGb)
{
    if (noteMeansGb && shownName.endsWith(GbkNote))
        return gbName(unescape(shownName.chopped(GbkNote.size())));
    // One spelling for each byte string, so names compare as the system compares them.
    return FileName::decode(FileName::encode(unescape(shownName)));
}

// Each name of a path on its own: no name holds a "/", and no shown name either.
template <typename NameOf> QString eachName(QStringView text, NameOf nameOf)
{
    QString out;
    for (qsizetype from = 0;;) {
        const qsizetype slash = text.indexOf(QLatin1Char('/'), from);
        out += nameOf(text.sliced(from, (slash < 0 ? text.size() : slash) - from));
        if (slash < 0)
            return out;
        out += QLatin1Char('/');
        from = slash + 1;
    }
}

} // namespace

bool mayBeEscaped(char32_t c)
{
    return mayBeEscapedAnywhere(c);
}

QString shownExtension(QStringView name)
{
    const std::optional<QString> gb = gbReading(name);
    const QStringView text = gb ? QStringView(*gb) : name;
    QString out;
    appendShownText(out, text.sliced(text.lastIndexOf(QLatin1Char('.')) + 1), false);
    return out;
}

bool readsAsGb18030(QStringView name)
{
    return gbReading(name).has_value();
}

QString shown(QStringView nameOrPath)
{
    QString out;
    for (qsizetype from = 0;;) {
        const qsizetype slash = nameOrPath.indexOf(QLatin1Char('/'), from);
        const QStringView name = nameOrPath.sliced(from, (slash < 0 ? nameOrPath.size() : slash) - from);
        if (from == 0 && slash < 0 && showsAsItIs(name))
            return nameOrPath.toString(); // shared, not copied
        appendShownName(out, name);
        if (slash < 0)
            return out;
        out += QLatin1Char('/');
        from = slash + 1;
    }
}

bool showsAsItIs(QByteArrayView nameOrPath)
{
    for (qsizetype from = 0;;) {
        const qsizetype slash = nameOrPath.indexOf('/', from);
        const QByteArrayView name = nameOrPath.sliced(from, (slash < 0 ? nameOrPath.size() : slash) - from);
        const bool plain
            = std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '\\'; });
        if (!plain || (!name.isEmpty() && (name.front() == ' ' || name.back() == ' ' || name.endsWith("(GBK)"))))
            return false;
        if (slash < 0)
            return true;
        from = slash + 1;
    }
}

QString fromShown(QStringView text)
{
    return eachName(text, [](QStringView name) { return nameOfShown(name, true); });
}

QString fromEdited(QStringView original, QStringView edited)
{
    if (edited == shown(original))
        return original.toString();
    bool noted = false;
    for (QStringView name : QStringTokenizer(original, QLatin1Char('/')))
        noted = noted || readsAsGb18030(name);
    return eachName(edited, [noted](QStringView name) {
        // Typed after the note (the end key, then the new end), the name stays in GB18030 too.
        const qsizetype note = noted ? name.lastIndexOf(GbkNote) : -1;
        if (note < 0)
            return nameOfShown(name, false);
        return gbName(unescape(name.first(note)) + unescape(name.sliced(note + GbkNote.size())));
    });
}

} // namespace NameDisplay
