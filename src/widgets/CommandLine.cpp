/*
 * Separates Qt's own options from the program's and parses the rest, in up to two passes. The
 * first pass in answer() is silent and needs no application object; an ordinary start ends there
 * with the result filled in. Help, the version or a mistake leads to a second pass, made with a
 * QCoreApplication and Qt's translations in place so that the printed text can use them. Both
 * passes take the same list from arguments() and set up their parser through setUp().
 */
#include "widgets/CommandLine.h"

#include "widgets/Application.h"

#include "core/namespace/FileName.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

namespace CommandLine {

namespace {

// Qt's own options of a widget program, and whether each takes a value.
struct QtOption
{
    // Written without dashes and compared whole, so abbreviations do not match.
    const char *name;
    bool takesValue;
};
constexpr QtOption kQtOptions[] = {
    { "platform", true }, { "platformpluginpath", true }, { "platformtheme", true }, { "plugin", true },
    { "qwindowgeometry", true }, { "qwindowicon", true }, { "qwindowtitle", true }, { "session", true },
    { "display", true }, { "geometry", true }, { "style", true }, { "stylesheet", true }, { "reverse", false },
    { "widgetcount", false }, { "nograb", false }, { "dograb", false }, { "sync", false },
    { "qmljsdebugger", false }, // its value always follows "="
};

// The option a "-name", "--name" or "-name=value" names among Qt's, or nothing.
const QtOption *qtOptionOf(const QString &argument, bool *valueAttached)
{
    // A bare "--" is not an option of Qt's but the parser's mark for the end of options, so it is
    // passed on.
    if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("--"))
        return nullptr;
    // One dash or two make no difference: "-style" and "--style" both become "style".
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    *valueAttached = equals >= 0;
    // "-style=fusion" is cut to "style", and valueAttached tells the caller that no separate value
    // follows.
    if (equals >= 0)
        name.truncate(equals);
    for (const QtOption &option : kQtOptions)
        if (name == QLatin1String(option.name))
            return &option;
    // An unmatched name such as "--new-window" stays in the list, and the parser decides whether
    // it is known.
    return nullptr;
}

struct Texts
{
    QString description;
    QString positionalName;
    QString positionalDescription;
    QString positionalSyntax;
};

Texts textsOf(Program program)
{
    if (program == Program::Tarnwick)
        return { QStringLiteral("Tarnwick 文件管理器：在六个标签页中浏览和管理文件与文件夹。\n"
                                "给出的文件夹显示在当前标签页中，给出的文件显示在它所在的文件夹中并被选中；"
                                "已有 Tarnwick 在运行时，由它显示。"),
            QStringLiteral("文件夹|文件|地址"), QStringLiteral("要显示的文件夹、文件或 file:// 地址。"),
            QStringLiteral("[文件夹|文件|地址...]") };
    return { QStringLiteral("vindle：在 Tarnwick 的索引中按名称查找文件，或在文件夹中按内容查找。\n"
                            "给出的文字填入名称搜索框并立即搜索。"),
        QStringLiteral("文字"), QStringLiteral("要按名称搜索的文字；多个词以空格连成一段。"),
        QStringLiteral("[文字...]") };
}

// The parser with the program's options; its texts are those of the translators installed now.
void setUp(QCommandLineParser &parser, Program program, QCommandLineOption *newWindow)
{
    const Texts texts = textsOf(program);
    parser.setApplicationDescription(texts.description);
    parser.addHelpOption();
    parser.addVersionOption();
    if (program == Program::Tarnwick)
        parser.addOption(*newWindow);
    parser.addPositionalArgument(texts.positionalName, texts.positionalDescription, texts.positionalSyntax);
}

QString programName(Program program)
{
    // Used as the first entry of the parsed list, which the parser takes for the program's name,
    // and in the error text.
    return program == Program::Tarnwick ? QStringLiteral("tarnwick") : QStringLiteral("vindle");
}

} // namespace

QStringList arguments(int argc, char **argv)
{
    QStringList result;
    // Starts at 1 to leave out the program's own name. argv is only read, so Qt still finds its
    // options there.
    for (int i = 1; i < argc; ++i) {
        const QString argument = FileName::decode(argv[i]);
        bool valueAttached = false;
        if (const QtOption *option = qtOptionOf(argument, &valueAttached)) {
            // Skips the value as well: "-style fusion docs" leaves "docs". If the value is missing
            // at the end, i passes argc and the loop simply stops.
            if (option->takesValue && !valueAttached)
                ++i;
            continue;
        }
        result << argument;
    }
    return result;
}

std::optional<int> answer(Program program, int argc, char **argv, Parsed *parsed)
{
    const QStringList given = QStringList { programName(program) } + arguments(argc, argv);
    // Lives outside the inner block because both passes register it.
    QCommandLineOption newWindow(
        QStringLiteral("new-window"), QStringLiteral("另开一个窗口，即使已有 Tarnwick 在运行。"));
    {
        QCommandLineParser parser;
        setUp(parser, program, &newWindow);
        const bool ok = parser.parse(given);
        // "help-all" comes with addHelpOption() and has to be tested separately from "help".
        if (ok && !parser.isSet(QStringLiteral("help")) && !parser.isSet(QStringLiteral("help-all"))
            && !parser.isSet(QStringLiteral("version"))) {
            // The program is tested first because the parser warns when asked about an option that
            // was never added, as would happen for vindle.
            parsed->newWindow = program == Program::Tarnwick && parser.isSet(newWindow);
            parsed->positional = parser.positionalArguments();
            return std::nullopt;
        }
    }
    // Help, the version or a mistake: said in Chinese, as Qt's catalogue words its parts of it.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(
        program == Program::Tarnwick ? QStringLiteral("Tarnwick") : QStringLiteral("vindle"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARNWICK_VERSION));
    // Must come before the second setUp() and parse, since texts fetched earlier would stay
    // untranslated.
    Application::installQtTranslations();
    QCommandLineParser parser;
    // addOption() copies the option, so its description has to be final before setUp() runs.
    newWindow.setDescription(QStringLiteral("另开一个窗口，即使已有 Tarnwick 在运行。"));
    setUp(parser, program, &newWindow);
    if (!parser.parse(given)) {
        const QString text
            = QStringLiteral("%1：%2\n请用“%1 --help”查看可用的选项。\n").arg(programName(program), parser.errorText());
        // The converted bytes live until the end of this statement, long enough for fputs() to
        // read them.
        std::fputs(text.toLocal8Bit().constData(), stderr);
        return 1;
    }
    // Prints the help (--help-all with Qt's own options) or the version and ends the process.
    parser.process(given);
    // Normally not reached, as process() exits with 0 itself; it gives the function the same
    // result if it ever returns.
    return 0;
}

} // namespace CommandLine
