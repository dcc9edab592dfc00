// A read-out's storage alone, for the crash-safety and the two-copies tests:
// writes `count` record-sized files "<tag> <i>" into the staging folder of
// `folder` and commits it. With "leave" it ends before the commit as a
// killed run does (no clean-up), leaving its staging folder and its lock
// behind; with "slow" it takes 10 ms a file, as a read-out paced by its
// device. Ends with 3 and the message when another copy reads the device.
// staged_writer <folder> <count> <tag> [leave|slow]
#include "app/StagedFolder.h"
#include "foundation/Exceptions.h"
#include "foundation/WholeFile.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::string mode = argc == 5 ? argv[4] : "";
    const bool leave = mode == "leave";
    const bool slow = mode == "slow";
    if (argc != 4 && !leave && !slow) {
        std::fprintf(stderr, "usage: staged_writer <folder> <count> <tag> [leave|slow]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int count = std::atoi(argv[2]);
    const QByteArray tag = argv[3];
    try {
        TStagedFolder stage(folder);
        for (int i = 1; i <= count; ++i) {
            const QString name = QStringLiteral("%1.fmr").arg(i, 4, 10, QLatin1Char('0'));
            QString error;
            if (!WholeFile::write(stage.path() + name, tag + ' ' + QByteArray::number(i) + QByteArray(200, 'x'),
                                  &error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
            if (slow)
                ::usleep(10 * 1000);
        }
        if (leave)
            ::_exit(0);
        stage.commit();
    } catch (const EDeviceBeingRead &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 3;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
