/*
 * Runs the search window as a program of its own: answers the command line, shows the window, runs
 * the event loop and stops the workers before returning.
 */
#include "core/navigation/OpenRequest.h"
#include "core/system/Workers.h"
#include "vindle/SearchWindow.h"
#include "widgets/Application.h"
#include "widgets/CommandLine.h"

int main(int argc, char **argv)
{
    CommandLine::Parsed command;
    // A command line that is answered ends the program here with its code, before a QApplication
    // exists.
    if (const std::optional<int> code = CommandLine::answer(CommandLine::Program::Vindle, argc, argv, &command))
        return *code;
    QApplication app(argc, argv);
    Application::setUp(QStringLiteral("vindle"));
    SearchWindow window;
    Application::closeOnTermination(&window);
    Application::endWithWindow(&window);
    window.show();
    // vindle TEXT: searched for at once, on every volume ticked at start.
    if (const QString text = OpenRequest::searchTextOf(command.positional); !text.isEmpty())
        window.searchNameFor(text);
    const int code = app.exec();
    Workers::stopAll();
    return code;
}
