#include <QApplication>
#include <gtest/gtest.h>

// Widgets need an application object; tests run on the offscreen platform
// unless a display is asked for explicitly (screenshots under Xvfb).
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
