#include "vindle/TvindleForm.h"
#include "widgets/Application.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Application::setUp(QStringLiteral("vindle"));
    TvindleForm window;
    Application::closeOnTermination(&window);
    Application::endWithWindow(&window);
    window.show();
    return app.exec();
}
