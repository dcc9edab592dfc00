// main() of every test program: a QApplication on the offscreen platform
// (unless the environment asks for another, e.g. xcb under Xvfb for a
// screenshot), the program and documents folders moved to a temporary folder
// (no test reads or writes the real ones), then GoogleTest.
#include "support/Fixtures.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QTemporaryDir folders;
    if (!folders.isValid())
        return 2;
    initTestFolders(folders.path());
    return RUN_ALL_TESTS();
}
