#pragma once

#include <QStringList>
#include <optional>

// The command lines of both programs: their own options and arguments, Qt's own options left to
// Qt, and --help, --version and mistakes answered in Chinese before any window is made, so they
// need no display.
namespace CommandLine {

enum class Program { Tarnwick, Vindle };

struct Parsed
{
    bool newWindow = false; // tarnwick --new-window
    QStringList positional; // as file names: every argument keeps its bytes
};

// The arguments after the program's name, decoded as file names, without the options Qt takes
// for itself (-platform, -style, ...), which stay in argv for the application object.
QStringList arguments(int argc, char **argv);

// Parses the arguments. When they ask for help or the version, or hold an unknown option, the
// answer is printed (help and version to standard output, a mistake to standard error) and the
// exit code returned; otherwise nothing is printed and parsed is filled.
std::optional<int> answer(Program program, int argc, char **argv, Parsed *parsed);

} // namespace CommandLine
