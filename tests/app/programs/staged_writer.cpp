// A read-out's storage alone, for the crash-safety test: writes `count`
// record-sized files "<tag> <i>" into the staging folder of `folder` and
// commits it. With "leave" it ends before the commit as a killed run does
// (no clean-up), leaving its staging folder behind.
// staged_writer <folder> <count> <tag> [leave]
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
    const bool leave = argc == 5 && std::string(argv[4]) == "leave";
    if (argc != 4 && !leave) {
        std::fprintf(stderr, "usage: staged_writer <folder> <count> <tag> [leave]\n");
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
        }
        if (leave)
            ::_exit(0);
        stage.commit();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
