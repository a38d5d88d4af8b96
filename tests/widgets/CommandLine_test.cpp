/*
 * Checks how the command line is split between Qt and the program. Raw byte arguments go through
 * argumentsOf into CommandLine::arguments and the remaining strings are compared with a table,
 * then CommandLine::answer fills a Parsed for two different programs.
 */
#include "widgets/CommandLine.h"

#include "core/namespace/FileName.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

QStringList argumentsOf(std::vector<QByteArray> argv)
{
    // The expected lists hold no program name, so arguments must drop the first entry; a case of
    // three arguments is passed with a count of four.
    argv.insert(argv.begin(), "tarnwick");
    // Filled only after the insert above, which may move the byte arrays. The pointers refer to
    // this function's own copy of argv, which outlives the call.
    std::vector<char *> pointers;
    for (QByteArray &a : argv)
        pointers.push_back(a.data());
    return CommandLine::arguments(int(pointers.size()), pointers.data());
}

// Qt's own options go to Qt, with their values; everything else is the program's, by its bytes.
TEST(CommandLine, QtsOwnOptionsAreLeftToQtAndTheRestKeepTheirBytes)
{
    const struct
    {
        std::vector<QByteArray> argv;
        QStringList expected;
    } cases[] = {
        { { "-platform", "offscreen", "/srv/a" }, { "/srv/a" } },
        { { "--style", "fusion", "-style=fusion", "-reverse", "-qmljsdebugger=port:1" }, {} },
        { { "-display", ":1", "--new-window", "-", "--" }, { "--new-window", "-", "--" } },
        { { "-platformx", "报告 1" }, { "-platformx", "报告 1" } },
        { { "caf\xe9" }, { FileName::decode("caf\xe9") } },
    };
    for (const auto &c : cases) {
        const QStringList got = argumentsOf(c.argv);
        EXPECT_EQ(got, c.expected) << got.join(' ').toStdString();
    }
    // A lone 0xE9 byte is not valid UTF-8, so an ordinary decoding would lose it; encoding the
    // argument again must give back the same byte.
    EXPECT_EQ(FileName::encode(argumentsOf({ "caf\xe9" }).value(0)), "caf\xe9");
}

TEST(CommandLine, ParsedArgumentsAndTheNewWindowOption)
{
    QByteArray program = "tarnwick", option = "--new-window", a = "/srv/a b", b = "file:///srv/%E6%8A%A5";
    char *argv[] = { program.data(), option.data(), a.data(), b.data() };
    CommandLine::Parsed parsed;
    EXPECT_FALSE(CommandLine::answer(CommandLine::Program::Tarnwick, 4, argv, &parsed));
    EXPECT_TRUE(parsed.newWindow);
    EXPECT_EQ(parsed.positional, (QStringList { "/srv/a b", "file:///srv/%E6%8A%A5" }));
    CommandLine::Parsed words;
    char *vindle[] = { program.data(), a.data() };
    EXPECT_FALSE(CommandLine::answer(CommandLine::Program::Vindle, 2, vindle, &words));
    EXPECT_FALSE(words.newWindow);
    EXPECT_EQ(words.positional, QStringList { "/srv/a b" });
}

} // namespace
