/*
 * Sets pairs of locale charset and language by override and checks the resulting set name and the
 * fallback for unmarked text, then sends Chinese text through encode and decode.
 */
#include "core/system/LocaleCharset.h"

#include <gtest/gtest.h>

TEST(LocaleCharset, NamesTheSetAndTheFallbackForUnmarkedText)
{
    struct Case
    {
        QByteArray charset;
        QByteArray language;
        QByteArray name;
        QByteArray fallback;
    };
    // With UTF-8 the language picks the fallback: en_US gives ISO-8859-1, zh_CN gives GB18030.
    // ISO-8859-15 is its own fallback, while GBK and gb2312 both become GB18030.
    const Case cases[] = {
        { "UTF-8", "en_US.UTF-8", "UTF-8", "ISO-8859-1" },
        { "UTF-8", "zh_CN.UTF-8", "UTF-8", "GB18030" },
        { "GBK", "zh_CN.GBK", "GB18030", "GB18030" },
        { "gb2312", "zh_SG", "GB18030", "GB18030" },
        { "ISO-8859-15", "de_DE@euro", "ISO-8859-15", "ISO-8859-15" },
        { "ANSI_X3.4-1968", "C", "GB18030", "GB18030" },
        { "UTF-8", "C.UTF-8", "UTF-8", "GB18030" },
        { "UTF-8", "POSIX", "UTF-8", "GB18030" },
    };
    for (const Case &c : cases) {
        LocaleCharset::setOverride(c.charset, c.language);
        EXPECT_EQ(LocaleCharset::name(), c.name) << c.charset.constData() << " " << c.language.constData();
        EXPECT_EQ(LocaleCharset::legacyFallback(), c.fallback)
            << c.charset.constData() << " " << c.language.constData();
    }
    LocaleCharset::setOverride("GBK", "zh_CN");
    const QString chinese = QString::fromUtf8("中文");
    EXPECT_EQ(LocaleCharset::decode(LocaleCharset::encode(chinese)), chinese);
    // Two characters at two bytes each; UTF-8 would need six bytes.
    EXPECT_EQ(LocaleCharset::encode(chinese).size(), 4);
    LocaleCharset::setOverride(QByteArray());
}
