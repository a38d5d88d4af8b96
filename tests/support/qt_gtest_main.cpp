#include "PrivateUserFolders.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// Core tests get an event loop and nothing of a display: a core test that reaches for
// widgets does not link.
int main(int argc, char **argv)
{
    PrivateUserFolders folders;
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
