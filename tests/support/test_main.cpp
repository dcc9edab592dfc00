// main() of every test program: a QApplication on the offscreen platform
// (unless the environment asks for another, e.g. xcb under Xvfb for a
// screenshot), the program and documents folders moved to a temporary folder
// (no test reads or writes the real ones), then GoogleTest.
#include "support/Fixtures.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir folders;
    if (!folders.isValid())
        return 2;
    // Without a runtime folder of the session Qt makes one in the temporary
    // folder and leaves it there: this run's goes with the run's folders.
    setenv("XDG_RUNTIME_DIR", QFile::encodeName(folders.path()).constData(), 0);
    QApplication app(argc, argv);
    initTestFolders(folders.path());
    return RUN_ALL_TESTS();
}
