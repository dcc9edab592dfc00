// The checks that tell a whole electronic-copy file from one its device
// ended early, as the printer's and the register's downloads make them (the
// header read, EndsInsideHeader, EndsBeforeItsData), over arbitrary bytes:
// none of them raises; a file whose header reads is never one cut inside its
// header; and for such a file, cut at the start of any header line after the
// first it ends inside its header, cut where its header ends it reads the
// same header, and cut after its header but before the end of the data the
// header announces it ends before its data. What follows the data it
// announces is told as its device writes it (nothing, one signature line,
// padding) or as a file cut in its signature or going on past it, by the
// same rules on the file and on the bytes, and the input itself, taken as
// such a tail, is told consistently: padding added to a whole tail leaves it
// whole, a byte added to one that goes on past its signature leaves that.
#include "records/ReportFileHeader.h"
#include "records/TextFileReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

QString written(const QTemporaryDir &dir, const QByteArray &bytes)
{
    const QString path = dir.filePath(QStringLiteral("0001.txt"));
    QFile f(path);
    check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    check(f.write(bytes) == bytes.size());
    f.close();
    return path;
}

} // namespace

void tailRules(const QByteArray &tail)
{
    const TDataTail kind = DataTailKind(tail);
    check((kind == TDataTail::Nothing) == tail.isEmpty());
    const bool padding = std::all_of(tail.cbegin(), tail.cend(), [](char c) {
        return c == '\0' || c == '\xff' || c == '\r' || c == '\n';
    });
    check((kind == TDataTail::Padding) == (!tail.isEmpty() && padding));
    if (kind == TDataTail::Signature || kind == TDataTail::Padding) {
        const TDataTail padded = DataTailKind(tail + QByteArray(3, '\0'));
        check(padded == TDataTail::Signature || padded == TDataTail::Padding);
    }
    if (kind == TDataTail::TooLong)
        check(DataTailKind(tail + 'X') == TDataTail::TooLong);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    tailRules(bytes);

    const QString path = written(dir, bytes);
    TReportFileHeader h;
    const bool readable = ReadHeaderFromFile(path, h, true);
    const bool insideHeader = EndsInsideHeader(path);
    check(!(readable && insideHeader));
    if (!readable)
        return 0;
    EndsBeforeItsData(path, h);
    const qint64 end = qint64(h.PrintoutDataPos) + h.TotalDataSize;
    if (h.PrintoutDataPos > 0 && h.TotalDataSize >= 0) {
        const TDataTail kind = DataTailOf(path, h);
        if (bytes.size() - end < (1 << 20)) // longer tails are not read: too long for a report file
            check(kind == (end < bytes.size() ? DataTailKind(bytes.mid(end)) : TDataTail::Nothing));
        check(EndsInsideSignature(path, h) == (kind == TDataTail::CutSignature));
        check(GoesOnPastItsSignature(path, h) == (kind == TDataTail::TooLong));
    }

    // Where each header line begins, read by the same rules in memory.
    QList<qsizetype> starts;
    qsizetype pos = 0;
    TReportFileHeader again;
    ReportFileHeaderReader::read(
        [&] {
            starts.append(pos);
            qsizetype length = 0;
            const qsizetype at = pos;
            return TextFileReader::nextLine(bytes, pos, &length) ? bytes.mid(at, length) : QByteArray();
        },
        again);
    const qsizetype headerEnd = pos;
    for (const qsizetype k : {qsizetype(1), starts.size() / 2, starts.size() - 1}) {
        if (k < 1 || k >= starts.size())
            continue;
        const QString cut = written(dir, bytes.left(starts.at(k)));
        TReportFileHeader unread;
        check(!ReadHeaderFromFile(cut, unread, true));
        check(EndsInsideHeader(cut));
    }
    {
        const QString cut = written(dir, bytes.left(headerEnd));
        TReportFileHeader same;
        check(ReadHeaderFromFile(cut, same, true) && same == h);
        check(!EndsInsideHeader(cut));
    }
    if (h.PrintoutDataPos > 0 && h.TotalDataSize >= 0 && end - 1 >= headerEnd) {
        const qsizetype at = qsizetype(std::min<qint64>(bytes.size(), end - 1));
        if (at >= headerEnd) {
            const QString cut = written(dir, bytes.left(at));
            TReportFileHeader inData;
            check(ReadHeaderFromFile(cut, inData, true) && EndsBeforeItsData(cut, inData));
            check(!EndsInsideHeader(cut));
        }
    }
    return 0;
}
