#include "PrivateUserFolders.h"

#include "widgets/Application.h"

#include <QApplication>
#include <QFile>
#include <gtest/gtest.h>

// Widgets need an application object; tests run on the offscreen platform
// unless a display is asked for explicitly (screenshots under Xvfb).
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Index files a started main window writes go to a folder of this run, not the user's.
    PrivateUserFolders folders;
    // The offscreen screen is as large as the screen of the screenshot runs, so stored
    // window geometry is fitted onto the same desktop in both.
    if (folders.isValid() && qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        QFile screens(folders.runtimeDir() + QStringLiteral("/screens.json"));
        if (screens.open(QIODevice::WriteOnly)
            && screens.write(R"({"screens":[{"name":"screen0","x":0,"y":0,"width":1600,"height":1000}]})") > 0) {
            screens.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens.fileName()));
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    Application::keepGlDriverLoaded();
    return RUN_ALL_TESTS();
}
