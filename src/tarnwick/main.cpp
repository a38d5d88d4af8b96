#include "core/system/Workers.h"
#include "tarnwick/MainWindow.h"
#include "tarnwick/PreviewWindow.h"
#include "viewer/PreViewer.h"
#include "widgets/Application.h"

int main(int argc, char **argv)
{
    PreViewer::prepareProcess();
    QApplication app(argc, argv);
    Application::setUp(QStringLiteral("Tarnwick"));
    MainWindow window;
    PreviewWindow preview;
    window.setPreviewWindow(&preview);
    Application::closeOnTermination(&window);
    Application::endWithWindow(&window);
    window.show();
    const int code = app.exec();
    // Every worker stops and is waited for while the windows it reports to still exist.
    Workers::stopAll();
    return code;
}
