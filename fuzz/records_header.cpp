// The read-out file header reader over arbitrary bytes: it either reads the
// whole header or fails with one of the program's errors, and a failed read
// leaves the caller's header as it was.
#include "foundation/Exceptions.h"
#include "records/ReportFileHeader.h"
#include "records/TextFileReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    // In memory, line by line.
    const QList<QByteArray> lines = TextFileReader::splitLines(bytes);
    qsizetype next = 0;
    TReportFileHeader partial;
    try {
        ReportFileHeaderReader::read([&] { return next < lines.size() ? lines.at(next++) : QByteArray(); }, partial);
    } catch (const Exception &) {
    }

    // Through the file, as the windows read it.
    const QString path = dir.filePath(QStringLiteral("0001.txt"));
    QFile f(path);
    check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    TReportFileHeader h;
    h.ReportNo = -12345;
    const TReportFileHeader before = h;
    const bool ok = ReadHeaderFromFile(path, h, true);
    if (!ok)
        check(h == before);
    else
        check(h == partial); // both readers agree on a header that reads
    return 0;
}
