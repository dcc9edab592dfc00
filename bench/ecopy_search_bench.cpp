// The document search and the product list over a year of electronic copy:
// 2143 daily files (the largest report number), each with a day of receipts,
// an invoice and the daily report, as the printouts window searches them.
//
//   build/bench/bench_ecopy_search_bench
#include "tests/emulators/ECopyBuilder.h"
#include "foundation/CodePage.h"
#include "records/DailyReportExtractor.h"
#include "records/PLUList.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace ecopy;

namespace {

constexpr int Files = 2143;
constexpr int ReceiptsPerDay = 20;

Currency money(qint64 cents)
{
    return Currency::fromRaw(cents * 100);
}

// The folder of generated files, made once per run.
struct Year
{
    QTemporaryDir dir;
    QStringList files;

    Year()
    {
        const QStringList names = {QStringLiteral("Chleb"), QStringLiteral("Mleko"), QStringLiteral("Masło"),
                                   QStringLiteral("Kawa"), QStringLiteral("Herbata"), QStringLiteral("Woda"),
                                   QStringLiteral("Sok jabłkowy"), QStringLiteral("Ser żółty")};
        int printout = 1, receiptNo = 1;
        const QDate first(2015, 1, 1);
        for (int f = 1; f <= Files; ++f) {
            const QDate day = first.addDays(f - 1);
            ECopyBuilder::Header h;
            h.fileName = QStringLiteral("%1.txt").arg(f, 4, 10, QLatin1Char('0'));
            h.reportNo = QString::number(f);
            ECopyBuilder b(h);
            for (int r = 0; r < ReceiptsPerDay; ++r) {
                Document d;
                d.when = QDateTime(day, QTime(8 + r / 2, (r % 2) * 30));
                d.printoutNo = printout++;
                d.docNo = receiptNo++;
                for (int i = 0; i < 3; ++i) {
                    const int k = (f + r + i) % names.size();
                    d.items.append(Item{names.at(k), Currency::fromInt(1 + i), money(150 + 37 * k), char('A' + k % 3)});
                }
                if (r % 7 == 3)
                    d.subtotalDiscount = money(-100);
                b.addDocument(d);
            }
            Document iv;
            iv.kind = Kind::Invoice;
            iv.when = QDateTime(day, QTime(19, 0));
            iv.printoutNo = printout++;
            iv.docNo = f;
            iv.buyerTaxId = QStringLiteral("987-654-32-10");
            iv.items = {Item{QStringLiteral("Usługa"), Currency::fromInt(1), money(10000), 'A'}};
            b.addDocument(iv);
            DailyReport rep;
            rep.when = QDateTime(day, QTime(21, 0));
            rep.reportNo = f;
            rep.printoutNo = printout++;
            rep.sale = {{'A', money(12345)}, {'B', money(2345)}, {'C', money(345)}};
            rep.cumulativeTax = {{'A', money(100000)}};
            rep.firstSale = QDateTime(day, QTime(8, 0));
            rep.lastSale = QDateTime(day, QTime(18, 30));
            b.addDailyReport(rep);
            const QString folder = dir.filePath(QStringLiteral("%1").arg((f / 100) * 100, 4, 10, QLatin1Char('0')));
            QDir().mkpath(folder);
            const QString path = QDir(folder).filePath(h.fileName);
            b.save(path);
            files.append(path);
        }
    }
};

Year &year()
{
    static Year y;
    return y;
}

struct Row
{
    QString file;
    int printout;
};

// The search button: a new extractor per listed file.
QList<Row> searchAll(const TSearchRec &sr)
{
    QList<Row> rows;
    TReceipt receipt;
    for (const QString &f : year().files) {
        TDailyReportExtractor x;
        x.ExtractReceipt(sr, f, nullptr, receipt, [&](const TRcpData &d, qint32) { rows.append({d.FileName, d.PrintoutNumber}); }, {});
    }
    return rows;
}

void BM_SearchText(benchmark::State &state)
{
    year();
    TSearchRec sr;
    sr.Text = QStringLiteral("Ser żółty");
    qsizetype found = 0;
    for (auto _ : state)
        found = searchAll(sr).size();
    state.counters["found"] = double(found);
    state.counters["files"] = Files;
}
BENCHMARK(BM_SearchText)->Unit(benchmark::kMillisecond);

void BM_SearchDateRange(benchmark::State &state)
{
    year();
    TSearchRec sr;
    sr.PrintoutDateFrom = DateTime::fromQDate(QDate(2016, 3, 1));
    sr.PrintoutDateTo = DateTime::fromQDate(QDate(2016, 3, 31));
    qsizetype found = 0;
    for (auto _ : state)
        found = searchAll(sr).size();
    state.counters["found"] = double(found);
}
BENCHMARK(BM_SearchDateRange)->Unit(benchmark::kMillisecond);

void BM_SearchTaxPayerId(benchmark::State &state)
{
    year();
    TSearchRec sr;
    sr.TaxPayerId = true;
    sr.DocumentType = DocKind::AllInvoices;
    qsizetype found = 0;
    for (auto _ : state)
        found = searchAll(sr).size();
    state.counters["found"] = double(found);
}
BENCHMARK(BM_SearchTaxPayerId)->Unit(benchmark::kMillisecond);

// The product list: every document of the year found, then re-read one
// printout number at a time through one extractor, as the window does.
void BM_ProductList(benchmark::State &state)
{
    year();
    QList<Row> rows = searchAll(TSearchRec{});
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.printout < b.printout; });
    int products = 0;
    for (auto _ : state) {
        TDailyReportExtractor x;
        TReceipt receipt;
        TPLUList list;
        int last = -1;
        for (const Row &r : rows) {
            if (r.printout == last)
                continue;
            last = r.printout;
            TSearchRec sr;
            sr.PrintoutNoFrom = sr.PrintoutNoTo = r.printout;
            sr.OneDocMode = true;
            receipt.Clear();
            if (x.ExtractReceipt(sr, r.file, nullptr, receipt, {}, {}))
                for (int i = 0; i < receipt.Count(); ++i)
                    list.Add(receipt.Items(i)->Name, receipt.Items(i)->Quantity, receipt.Items(i)->Total);
        }
        QStringList csv;
        list.FillCSVList(csv);
        products = list.Count();
        benchmark::DoNotOptimize(csv);
    }
    state.counters["documents"] = double(rows.size());
    state.counters["products"] = products;
}
BENCHMARK(BM_ProductList)->Unit(benchmark::kMillisecond)->Iterations(1);

// Loading alone: every file filtered for the display.
void BM_FilterYear(benchmark::State &state)
{
    year();
    qint64 lines = 0;
    for (auto _ : state) {
        lines = 0;
        for (const QString &f : year().files)
            lines += TDailyReportExtractor::FilterECopyFile(f, true, true).size();
    }
    state.counters["lines"] = double(lines);
}
BENCHMARK(BM_FilterYear)->Unit(benchmark::kMillisecond);

} // namespace
