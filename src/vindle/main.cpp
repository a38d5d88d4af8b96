/*
 * Sets up the application, shows the search window, runs the event loop and stops the workers once
 * it ends.
 */
#include "core/system/Workers.h"
#include "vindle/SearchWindow.h"
#include "widgets/Application.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Application::setUp(QStringLiteral("vindle"));
    SearchWindow window;
    Application::closeOnTermination(&window);
    Application::endWithWindow(&window);
    window.show();
    const int code = app.exec();
    Workers::stopAll();
    return code;
}
