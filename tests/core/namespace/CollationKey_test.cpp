#include "core/namespace/CollationKey.h"

#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>

// Rows are sorted by comparing these keys as plain bytes; the order they give is the
// order the user sees. The tests run under the neutral C locale, which reads as
// Simplified Chinese: Chinese names go by their reading (pinyin), not by their code
// points, and come before Latin letters, as Chinese collation puts them.

namespace {

std::string keyOf(CollationKeyMaker &maker, const QString &text)
{
    std::string key;
    maker.append(text, key);
    return key;
}

QStringList sortedByKey(QStringList names)
{
    CollationKeyMaker maker;
    std::stable_sort(names.begin(), names.end(),
        [&](const QString &a, const QString &b) { return keyOf(maker, a) < keyOf(maker, b); });
    return names;
}

QString list(const QStringList &names)
{
    return names.join(QStringLiteral(" < "));
}

} // namespace

TEST(CollationKey, namesSortByTheRulesOfTheUsersCollation)
{
    struct Case
    {
        const char *name;
        QStringList ordered; // each strictly before the next
    };
    const Case cases[] = {
        // By reading: a, ba, cao, zhang, zhong. By code point it would be 中 八 张 草 阿.
        { "Chinese by reading", { "阿", "八", "草", "张", "中" } },
        { "Chinese words by reading, syllable by syllable", { "北京", "成都", "成功", "上海", "中国" } },
        { "a shared first character, then the second by reading", { "文档", "文件", "文具" } },
        { "numbers by value", { "文件1", "文件2", "文件10", "文件100" } },
        { "numbers inside Latin names", { "img2.png", "img9.png", "img10.png", "img100.png" } },
        { "numbers ahead of the rest of the name", { "2 号", "3-a", "11 号", "20" } },
        { "leading zeros do not make a number larger", { "v01", "v2", "v010", "v11" } },
        { "case ignored between letters", { "apple", "Banana", "cherry", "Date" } },
        { "case ignored inside a name", { "ab", "AC", "ad", "AE" } },
        { "Chinese before Latin letters", { "阿", "中", "a", "zebra" } },
        { "mixed Chinese and Latin names", { "计划书", "计划A", "计划B", "A计划", "B计划" } },
        { "digits before Chinese and letters", { "1", "9", "10", "阿", "a" } },
        { "empty before everything", { "", " ", "!", "1", "阿", "a" } },
        { "punctuation before digits", { "_notes", "-dash", "(1)", "1", "a" } },
        { "a name before the longer names it begins", { "报告", "报告 (1)", "报告2", "报告书" } },
        { "accented letters keep their place in the alphabet", { "d", "é", "è", "f" } },
    };
    CollationKeyMaker maker;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 1; i < c.ordered.size(); ++i)
            EXPECT_LT(keyOf(maker, c.ordered[i - 1]), keyOf(maker, c.ordered[i]))
                << c.ordered[i - 1].toStdString() << " before " << c.ordered[i].toStdString();
        // The whole list, shuffled, sorts back into the same order.
        QStringList shuffled = c.ordered;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
        std::reverse(shuffled.begin(), shuffled.end());
        EXPECT_EQ(list(sortedByKey(shuffled)).toStdString(), list(c.ordered).toStdString());
    }
}

TEST(CollationKey, namesThatDifferOnlyInCaseOrInLeadingZerosMakeTheSameKey)
{
    // The rows' sorter breaks these ties by the names' bytes, so each still has one place.
    const std::pair<const char *, const char *> same[] = {
        { "readme.txt", "README.TXT" },
        { "Abc", "aBC" },
        { "文件A", "文件a" },
        { "照片007", "照片7" },
    };
    CollationKeyMaker maker;
    for (const auto &[a, b] : same) {
        SCOPED_TRACE(a);
        EXPECT_EQ(keyOf(maker, QString::fromUtf8(a)), keyOf(maker, QString::fromUtf8(b)));
    }
    // Accents are not case: names that differ by one are told apart.
    EXPECT_NE(keyOf(maker, QStringLiteral("resume")), keyOf(maker, QStringLiteral("résumé")));
}

TEST(CollationKey, keysEndInTheirOnlyZeroSoThatTheyCanLieEndToEnd)
{
    CollationKeyMaker maker;
    for (const char *text : { "", "a", "文件10", "中国 (2).txt" }) {
        SCOPED_TRACE(text);
        std::string key;
        maker.append(QString::fromUtf8(text), key);
        ASSERT_FALSE(key.empty());
        EXPECT_EQ(key.back(), '\0');
        EXPECT_EQ(key.find('\0'), key.size() - 1);
        // Appending goes on after what the buffer holds.
        std::string two = key;
        maker.append(QStringLiteral("b"), two);
        EXPECT_EQ(two.substr(0, key.size()), key);
    }
}
