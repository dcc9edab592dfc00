// A read-out's storage alone, for the crash-safety test: writes `count`
// record-sized files "<tag> <i>" into the staging folder of `folder` and
// commits it. staged_writer <folder> <count> <tag>
#include "app/StagedFolder.h"
#include "foundation/Exceptions.h"
#include "foundation/WholeFile.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: staged_writer <folder> <count> <tag>\n");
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
        stage.commit();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
