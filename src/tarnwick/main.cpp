#include "tarnwick/TForm1.h"
#include "widgets/Application.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Application::setUp(QStringLiteral("Tarnwick"));
    TForm1 window;
    Application::closeOnTermination(&window);
    window.show();
    return app.exec();
}
