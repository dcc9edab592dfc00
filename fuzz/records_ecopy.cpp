// The electronic-copy loader and the document search over arbitrary bytes,
// as a numbered file and as the cache file: every filtered view has as many
// lines as the file, every reported position lies inside it (whole documents
// and the search tab's row-and-sums reading alike), and nothing fails except
// with the program's own errors.
#include "printer/FMRecord.h"
#include "records/DailyReportExtractor.h"
#include "records/ECopyMarkers.h"
#include "records/PrintoutPictures.h"
#include "records/TextFileReader.h"

#include "foundation/ItemsList.h"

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

template<class F>
void mayRaise(F f)
{
    try {
        f();
    } catch (const Exception &) {
    }
}

void searchAll(const QString &path, qsizetype lineCount)
{
    TItemsList items;
    items.AddItem(QStringLiteral("A"), QString());
    items.AddItem(QStringLiteral("B"), QStringLiteral("A"));
    for (const qint32 type : {0, 1, 2, 13, 18, 255}) {
        for (const bool summaryOnly : {false, true}) {
            TSearchRec sr;
            sr.DocumentType = type;
            if (type == 13) {
                sr.Text = QStringLiteral("1");
                sr.PTU = "A";
                sr.TaxPayerId = true;
                sr.Items = &items;
                sr.HasDiscount = true;
            } else if (type == 18) {
                sr.PrintoutNoTo = 100;
                sr.DocNoFrom = 1;
                sr.PrintoutDateFrom = 40000;
                sr.AllItems = true;
                sr.Items = &items;
            }
            TDailyReportExtractor x;
            x.SetSummaryOnly(summaryOnly); // as the search tab reads: a found document's row and sums
            TReceipt receipt;
            QList<QByteArray> lines;
            mayRaise([&] {
                x.ExtractReceipt(
                    sr, path, summaryOnly ? nullptr : &lines, receipt,
                    [&](const TRcpData &d, qint32 i) {
                        check(d.FirstLine >= 0 && d.FirstLine <= d.LastLine && d.LastLine < lineCount);
                        check(i >= 0 && i < lineCount);
                    },
                    [&](TReceipt &r) { check(r.DocType > 0); });
            });
            // An invoice's first lines may be a line of the document before it too.
            check(lines.size() <= 3 * lineCount);
        }
    }
    TDailyReportExtractor x;
    TReceipt receipt;
    TSearchRec one;
    one.PrintoutNoFrom = one.PrintoutNoTo = 1;
    one.OneDocMode = true;
    mayRaise([&] { x.ExtractReceipt(one, path, nullptr, receipt, {}, {}); });
    mayRaise([&] { x.ExtractReceiptText(path, 0, int(lineCount)); });
}

void readFile(const QString &path)
{
    const qsizetype lineCount = TextFileReader::readAllLines(path, TextFileReader::DetectByteOrderMark).size();
    for (const bool markers : {false, true})
        for (const bool copyOnly : {false, true})
            mayRaise([&] { check(TDailyReportExtractor::FilterECopyFile(path, markers, copyOnly).size() == lineCount); });
    searchAll(path, lineCount);

    TDailyReportExtractor x([](const RFMRecord &) {});
    for (const bool firstFile : {true, false})
        mayRaise([&] { x.Parse(path, firstFile); });
    mayRaise([&] { x.ParseDailyReportText(path); });
    mayRaise([&] { x.ExtractSerialNumber(path); });
    mayRaise([&] { x.ExtractDailyHashNumber(path); });
    mayRaise([&] {
        QList<QByteArray> lines = x.LoadFile(path);
        FormatPictures(lines);
        AddKopiaTitle(lines);
        for (const QByteArray &l : lines) {
            ClearMarkers(l);
            if (IsPictureInLine(l)) {
                QByteArray bmp;
                mayRaise([&] { GetPictureFromLine(l, bmp); });
            }
        }
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    for (const char *name : {"0001.txt", "cache.txt"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(reinterpret_cast<const char *>(data), qint64(size));
        f.close();
        readFile(path);
    }
    return 0;
}
