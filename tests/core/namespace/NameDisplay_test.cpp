#include "DrawnText.h"
#include "GeneratedNames.h"
#include "core/namespace/FileName.h"
#include "core/namespace/NameDisplay.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <map>
#include <vector>

namespace {

QString fromBytes(const char *bytes)
{
    return FileName::decode(QByteArray(bytes));
}

std::string printable(const QByteArray &bytes)
{
    return bytes.toPercentEncoding(" /()\\.").toStdString();
}

// Whether a shown text draws as what it says: no lone half of a character beyond U+FFFF, no
// character that would act (reorder, break the line, draw nothing), and nothing another text
// would be drawn like (DrawnText); the note only where the name is read as GB18030.
::testing::AssertionResult drawsAsItSays(const QString &name, const QString &shown)
{
    for (qsizetype i = 0; i < shown.size(); ++i) {
        char32_t c = shown[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < shown.size() && QChar::isLowSurrogate(shown[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(shown[i], shown[i + 1]);
            ++i;
        } else if (QChar::isSurrogate(c)) {
            return ::testing::AssertionFailure() << "half a character";
        }
    }
    const QString drawn = DrawnText::of(shown);
    if (drawn != shown)
        return ::testing::AssertionFailure() << "drawn like " << drawn.toStdString();
    const QStringList names = name.split(QLatin1Char('/')), shownNames = shown.split(QLatin1Char('/'));
    if (names.size() != shownNames.size())
        return ::testing::AssertionFailure() << "another number of names";
    for (qsizetype i = 0; i < names.size(); ++i)
        if (DrawnText::endsLikeTheNote(shownNames[i]) != NameDisplay::readsAsGb18030(names[i]))
            return ::testing::AssertionFailure() << shownNames[i].toStdString() << " looks noted or is not";
    return ::testing::AssertionSuccess();
}

// What must hold for one name: shown and read back unedited it is the same bytes, however it
// is read back, and what is shown draws as it says.
void expectRoundTrip(const QByteArray &bytes)
{
    const QString name = FileName::decode(bytes);
    const QString shown = NameDisplay::shown(name);
    ASSERT_EQ(FileName::encode(NameDisplay::fromShown(shown)), bytes)
        << printable(bytes) << " shown as " << shown.toStdString();
    ASSERT_EQ(FileName::encode(NameDisplay::fromEdited(name, shown)), bytes) << printable(bytes);
    ASSERT_TRUE(drawsAsItSays(name, shown)) << printable(bytes) << " shown as " << shown.toStdString();
}

// Names that are drawn alike are the same name.
class LookAlikes
{
public:
    void add(const QByteArray &bytes)
    {
        const auto [at, added] = m_seen.emplace(DrawnText::of(NameDisplay::shown(FileName::decode(bytes))), bytes);
        if (!added && at->second != bytes)
            ADD_FAILURE() << printable(at->second) << " and " << printable(bytes) << " both show as "
                          << at->first.toStdString();
    }

private:
    std::map<QString, QByteArray> m_seen;
};

} // namespace

TEST(NameDisplay, ShowsEveryNameReadablyAndOnOneLineInItsOwnOrder)
{
    struct Case
    {
        const char *bytes;
        const char *shown; // UTF-8
    };
    const Case cases[] = {
        { "plain.txt", "plain.txt" },
        { "中文名.txt", "中文名.txt" },
        { "bad\xff.txt", "bad\\xFF.txt" },
        { "bad\xef\xbf\xbd.txt", "bad\xef\xbf\xbd.txt" }, // a real U+FFFD is a character like any other
        { "\xd0\xc2\xbd\xa8\xce\xc4\xbc\xfe\xbc\xd0", "新建文件夹（GBK）" }, // GBK, as Windows archives write it
        { "\xc4\xe3\xba\xc3.txt", "你好.txt（GBK）" },
        { "\xd6\xd0.txt", "中.txt（GBK）" },
        { "中.txt", "中.txt" },
        { "\xd6\xd0\xce\xc4\xff", "\\xD6\\xD0\\xCE\\xC4\\xFF" }, // not GB18030 from end to end
        { "中文\xff.txt", "中文\\xFF.txt" },
        { "rtl\xe2\x80\xaetxt.exe", "rtl\\u202Etxt.exe" },
        { "a\xe2\x81\xa6"
          "b\xe2\x80\x8f"
          "c\xd8\x9c",
            "a\\u2066b\\u200Fc\\u061C" },
        { "new\nline.txt", "new\\nline.txt" },
        { "tab\tand\x1b"
          "esc",
            "tab\\tand\\x1Besc" },
        { "c1\xc2\x85.txt", "c1\\u0085.txt" },
        // Characters that draw nothing would make look-alike names.
        { "zw\xe2\x80\x8bsp.txt", "zw\\u200Bsp.txt" },
        { "soft\xc2\xad.txt", "soft\\u00AD.txt" },
        { "\xef\xbb\xbf"
          "bom.txt",
            "\\uFEFFbom.txt" },
        { "para\xe2\x80\xa9.txt", "para\\u2029.txt" },
        { "tag\xf3\xa0\x80\x81.txt", "tag\\U000E0001.txt" },
        // Emoji joined into one picture stay joined; a joiner or selector elsewhere draws nothing.
        { "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7",
            "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7" }, // 👨‍👩‍👧
        { "\xf0\x9f\x8f\xb3\xef\xb8\x8f\xe2\x80\x8d\xf0\x9f\x8c\x88",
            "\xf0\x9f\x8f\xb3\xef\xb8\x8f\xe2\x80\x8d\xf0\x9f\x8c\x88" }, // 🏳️‍🌈
        { "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9", "\xf0\x9f\x91\xa8\\u200D\xf0\x9f\x91\xa9" }, // no one picture
        { "\xe2\x9d\xa4\xef\xb8\x8f", "\xe2\x9d\xa4\\uFE0F" }, // ❤️ beside ❤
        { "a\xe2\x80\x8c"
          "b\xe2\x80\x8d",
            "a\\u200Cb\\u200D" },
        // A character beyond U+FFFF beside a raw byte stays whole.
        { "\xff\xf0\x9f\x93\x82\xa0.txt", "\\xFF\xf0\x9f\x93\x82\\xA0.txt" },
        { "\xf0\x90\x82\x80\xff", "\xf0\x90\x82\x80\\xFF" }, // U+10080, whose low half is DC80
        // A backslash of the name that an escape could be taken for is doubled.
        { "lit\\xFF.txt", "lit\\\\xFF.txt" },
        { "a\\\\b", "a\\\\\\b" },
        { "dir\\sub", "dir\\sub" },
        { "end\\", "end\\" },
        { "nl\\\n", "nl\\\\\\n" },
        { "\xc4\xe3\\u", "\xe4\xbd\xa0\\\\u（GBK）" }, // GBK with a backslash of its own
        // A name of its own ending in the note does not look noted.
        { "中（GBK）", "中\\uFF08GBK）" },
        { "a\\（GBK）", "a\\\\\\uFF08GBK）" },
        { "（GBK）x", "\\uFF08GBK）x" }, // the note's text is the note's alone
        { "\xd6\xd0\xa3\xa8GBK\xa3\xa9", "中\\uFF08GBK）（GBK）" }, // GBK 中（GBK）
        // Nothing after the note makes a name look noted: blanks, invisibles, lookalike letters.
        { "中（GBK） ", "中\\uFF08GBK）\\x20" },
        { "中（GBK）\xc2\xa0", "中\\uFF08GBK）\\u00A0" },
        { "中（GBK）\xe3\x80\x80", "中\\uFF08GBK）\\u3000" },
        { "中（GBK）\xe2\x80\x83", "中\\uFF08GBK）\\u2003" },
        { "中（GBK）\xef\xb8\x8f", "中\\uFF08GBK）\\uFE0F" },
        { "中（GBK）\xcd\x8f", "中\\uFF08GBK）\\u034F" },
        { "中（GBK）\xe1\x85\x9f", "中\\uFF08GBK）\\u115F" },
        { "中（GBK）\xe3\x85\xa4", "中\\uFF08GBK）\\u3164" },
        { "中（GBK）\xe2\xa0\x80", "中\\uFF08GBK）\\u2800" },
        { "中（GBK）\xf3\xa0\x80\x80", "中\\uFF08GBK）\\U000E0000" },
        { "中（GB\xd0\x9a）", "中\\uFF08GB\xd0\x9a）" }, // Cyrillic К
        { "中(GBK)", "中\\x28GBK)" },
        { "中\xef\xb9\x99GBK\xef\xb9\x9a", "中\\uFE59GBK\xef\xb9\x9a" }, // small brackets
        { "x(GBK)", "x\\x28GBK)" },
        { "x(GBK))", "x(GBK))" },
        { "（中）", "（中）" }, // other brackets are brackets
        // Blanks: at the ends a plain space is not seen, elsewhere any other blank is not one.
        { "trail ", "trail\\x20" },
        { " lead", "\\x20lead" },
        { "  ", "\\x20\\x20" },
        { "two  spaces", "two  spaces" },
        { "nb\xc2\xa0sp", "nb\\u00A0sp" },
        { "\xe4\xb8\xad\xe3\x80\x80\xe6\x96\x87", "中\\u3000文" },
        { "/home/a /b", "/home/a\\x20/b" },
        // A name that is not composed shows its marks; a composed one shows as it is.
        { "caf\xc3\xa9", "caf\xc3\xa9" },
        { "cafe\xcc\x81", "cafe\\u0301" },
        { "\xcc\x81"
          "a",
            "\\u0301a" }, // a mark with nothing to sit on
        { "\xc3\xa9\xcc\x81", "\xc3\xa9\\u0301" }, // the acute on the acute
        { "q\xcc\x81", "q\xcc\x81" }, // no q with an acute of its own: composed
        { "\xe2\x84\xaa", "\\u212A" }, // the Kelvin sign beside K
        { "\xef\xa4\x80", "\\uF900" }, // a compatibility ideograph beside 豈
        { "\xe8\xb1\x88", "\xe8\xb1\x88" },
        // What no font draws is a box for every one of them.
        { "\xef\xbf\xbf", "\\uFFFF" },
        { "\xf4\x8f\xbf\xbf", "\\U0010FFFF" },
        { "\xee\x80\x80", "\\uE000" },
        { "\xf0\xb0\x80\x80", "\xf0\xb0\x80\x80" }, // U+30000, assigned
        { "\xf3\xb0\x80\x80", "\\U000F0000" }, // private use
        // A path shows name by name: the UTF-8 folders read as UTF-8, the GBK one as GBK.
        { "/home/用户/\xd6\xd0/\xff", "/home/用户/中（GBK）/\\xFF" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(NameDisplay::shown(fromBytes(c.bytes)), QString::fromUtf8(c.shown)) << c.bytes;
        expectRoundTrip(c.bytes);
    }
}

TEST(NameDisplay, AnEditKeepsTheNameAsShownAndTakesWhatWasTyped)
{
    struct Case
    {
        const char *original;
        const char *edited; // the shown text after editing, UTF-8
        QByteArray name; // the bytes renamed to
    };
    const Case cases[] = {
        { "bad\xff.txt", "bad\\xFF.txt", "bad\xff.txt" },
        { "bad\xff.txt", "bad\\xFF2.txt",
            "bad\xff"
            "2.txt" },
        { "bad\xff.txt", "good.txt", "good.txt" },
        { "bad\xff.txt", "bad\\xFE.txt", "bad\xfe.txt" }, // an escape typed is a byte
        // A GBK name stays GBK while its note stays, wherever the typing went.
        { "\xd0\xc2\xbd\xa8\xce\xc4\xbc\xfe\xbc\xd0", "新建文件夹（GBK） 2",
            "\xd0\xc2\xbd\xa8\xce\xc4\xbc\xfe\xbc\xd0 2" },
        { "\xc4\xe3\xba\xc3.txt", "你好.md（GBK）", "\xc4\xe3\xba\xc3.md" },
        { "\xc4\xe3\xba\xc3.txt", "你们.txt（GBK）", "\xc4\xe3\xc3\xc7.txt" },
        { "\xc4\xe3\xba\xc3.txt", "你好.txt", "你好.txt" }, // without the note it is UTF-8
        { "\xc4\xe3\xba\xc3.txt", "再见.txt", "再见.txt" },
        { "\xc4\xe3\xba\xc3.txt", "你\\xFF（GBK）", "\xc4\xe3\xff" },
        { "plain.txt", "报告（GBK）", "报告（GBK）" }, // typed, the note is text
        { "rtl\xe2\x80\xaetxt.exe", "rtl\\u202Etxt.exe.bak", "rtl\xe2\x80\xaetxt.exe.bak" },
        { "rtl\xe2\x80\xaetxt.exe", "rtltxt.exe", "rtltxt.exe" },
        { "new\nline.txt", "new\\nline2.txt", "new\nline2.txt" },
        { "plain.txt", "C:\\x41\\dir", "C:\\x41\\dir" }, // other backslashes are characters
        { "plain.txt", "lit\\\\xFF.txt", "lit\\xFF.txt" }, // a doubled one is one backslash
        { "plain.txt", "zw\\u200Bsp", "zw\xe2\x80\x8bsp" },
        { "plain.txt", "zw\\u0041", "zw\\u0041" }, // not an escape shown() writes
        { "plain.txt", "\xf0\x9f\x93\x82\\xA0", "\xf0\x9f\x93\x82\xa0" },
        { "trail ", "trail\\x20.txt", "trail .txt" }, // escapes a name may show are read back anywhere
        { "plain.txt", "nb\\u00A0sp", "nb\xc2\xa0sp" },
        { "plain.txt", "cafe\\u0301", "cafe\xcc\x81" },
        { "plain.txt", "\\x28GBK)", "(GBK)" },
        { "plain.txt", "\\U0001F4C2", "\\U0001F4C2" }, // 📂 is never shown as an escape
        { "\xd6\xd0", "\\uFF08GBK）（GBK）", "\xa3\xa8GBK\xa3\xa9" },
    };
    for (const Case &c : cases) {
        const QString name = NameDisplay::fromEdited(fromBytes(c.original), QString::fromUtf8(c.edited));
        EXPECT_EQ(FileName::encode(name), c.name) << c.original << " -> " << c.edited;
    }
}

// F2 then Return renamed names that mix raw bytes with characters beyond U+FFFF, and a GBK
// and a UTF-8 中.txt showed alike: over generated names, each shows its own way and reads
// back as itself.
TEST(NameDisplay, EveryGeneratedNameReadsBackAsItselfAndNoTwoShowAlike)
{
    QRandomGenerator random(24);
    LookAlikes lookAlikes;
    for (int i = 0; i < 30000; ++i) {
        const QByteArray bytes = GeneratedNames::random(random);
        expectRoundTrip(bytes);
        lookAlikes.add(bytes);
        if (::testing::Test::HasFailure())
            return;
    }
}

// Every name of up to four pieces from the ones that come closest to each other.
TEST(NameDisplay, NoTwoNamesOfTheCloseOnesShowAlike)
{
    const std::vector<QByteArray> close = { "\\", "x", "F", "u", "\xef\xbc\x88", "GBK\xef\xbc\x89", "\xe4\xb8\xad",
        "\xd6\xd0", "\xff", "\xd6", "\xf0\x9f\x93\x82", "\xc2", "\xa0", "\xe2\x80\xae" };
    LookAlikes lookAlikes;
    std::vector<QByteArray> names = { QByteArray() };
    for (int length = 1; length <= 4; ++length) {
        std::vector<QByteArray> longer;
        for (const QByteArray &head : names)
            for (const QByteArray &piece : close)
                longer.push_back(head + piece);
        for (const QByteArray &name : longer) {
            expectRoundTrip(name);
            lookAlikes.add(name);
        }
        if (::testing::Test::HasFailure())
            return;
        names = std::move(longer);
    }
}

// Every name of up to four pieces from the ones that made names look alike on screen: after the
// note, blanks and what draws nothing; letters that look like its own; marks; emoji selectors.
TEST(NameDisplay, NoTwoNamesOfTheLookalikesAreDrawnAlike)
{
    const std::vector<QByteArray> close = { "\xd6\xd0", "\xe4\xb8\xad", "\xef\xbc\x88GBK\xef\xbc\x89", "\xef\xbc\x88",
        "\xd0\x9a", "K", " ", "\xc2\xa0", "\xe3\x80\x80", "\xef\xb8\x8f", "\xe2\x80\x8d", "e", "\xc3\xa9", "\xcc\x81",
        "\xe2\x9d\xa4", "\xf0\x9f\x91\xa8" };
    LookAlikes lookAlikes;
    std::vector<QByteArray> names = { QByteArray() };
    for (int length = 1; length <= 4; ++length) {
        std::vector<QByteArray> longer;
        for (const QByteArray &head : names)
            for (const QByteArray &piece : close)
                longer.push_back(head + piece);
        for (const QByteArray &name : longer) {
            expectRoundTrip(name);
            lookAlikes.add(name);
        }
        if (::testing::Test::HasFailure())
            return;
        names = std::move(longer);
    }
}
