#include "PrivateUserFolders.h"

#include "widgets/Application.h"

#include <QApplication>
#include <gtest/gtest.h>

// The windows as a user's desktop shows them: on the X server and accessibility bus that
// with_atspi.py starts for the run, set up as the programs set themselves up.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    PrivateUserFolders folders;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    Application::setUp(QStringLiteral("Tarnwick"));
    return RUN_ALL_TESTS();
}
