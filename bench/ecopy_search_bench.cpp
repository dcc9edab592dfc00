// The document search and the product list over a year of electronic copy:
// 2143 daily files (the largest report number), each with a day of receipts,
// an invoice and the daily report, as the printouts window searches them. The
// text and tax-letter searches report their time as a ratio to "grep -c" over
// the same files in the same run (ratio_to_grep, to stay within 2; the best
// run of each, measured on a Release build).
//
//   build-rel/bench/bench_ecopy_search_bench   (a Release build, see the README)
#include "tests/emulators/ECopyBuilder.h"
#include "foundation/CodePage.h"
#include "records/DailyReportExtractor.h"
#include "records/PLUList.h"
#include "app/CsvExport.h"
#include "app/DocumentSearch.h"

#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QThread>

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

// The search button over the whole year: the header pre-filter, one
// extractor per file, the found rows and their totals.
QList<FoundDocument> searchAll(const TSearchRec &sr, const QStringList &files = year().files,
                              const DocumentSearchThreads &threads = {})
{
    return RunDocumentSearch(sr, files, false, {}, {}, threads).rows;
}

// The baseline: "grep -c" over the same files, timed in this run.
double grepSeconds(const QByteArray &pattern)
{
    static QHash<QByteArray, double> cache;
    if (cache.contains(pattern))
        return cache.value(pattern);
    // The pattern's bytes as they stand in the files (Windows-1250).
    QStringList args = {QStringLiteral("-c"), QStringLiteral("-F"), QStringLiteral("-e"), QString::fromLatin1(pattern)};
    args << year().files;
    QElapsedTimer t;
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        QProcess grep;
        grep.setProcessChannelMode(QProcess::SeparateChannels);
        t.start();
        grep.start(QStringLiteral("grep"), args);
        grep.waitForFinished(-1);
        grep.readAllStandardOutput();
        best = std::min(best, t.nsecsElapsed() / 1e9);
    }
    cache.insert(pattern, best);
    return best;
}

// The time of one search over the year.
double timedSearch(const TSearchRec &sr, const DocumentSearchThreads &threads, qsizetype &found)
{
    QElapsedTimer t;
    t.start();
    found = searchAll(sr, year().files, threads).size();
    return t.nsecsElapsed() / 1e9;
}

void runSearch(benchmark::State &state, const TSearchRec &sr, const QByteArray &grepPattern)
{
    year();
    const double grep = grepSeconds(grepPattern);
    DocumentSearchThreads one;
    one.threads = 1;
    qsizetype found = 0, foundOne = 0;
    double best = 1e9, bestOne = 1e9;
    for (auto _ : state) {
        // What the user gets (the files shared among the machine's threads)
        // and the same search on the calling thread alone.
        best = std::min(best, timedSearch(sr, {}, found));
        bestOne = std::min(bestOne, timedSearch(sr, one, foundOne));
    }
    if (found != foundOne)
        state.SkipWithError("the search on one thread found other documents");
    state.counters["found"] = double(found);
    state.counters["files"] = Files;
    state.counters["threads"] = QThread::idealThreadCount();
    state.counters["grep_ms"] = grep * 1000;
    state.counters["search_ms"] = best * 1000;
    state.counters["search_1thread_ms"] = bestOne * 1000;
    // Within 2x of a plain scan of the same bytes: the best run of each, as
    // both share a machine that other work may slow at any moment.
    state.counters["ratio_to_grep"] = best / grep;
    state.counters["ratio_to_grep_1thread"] = bestOne / grep;
}

void BM_SearchText(benchmark::State &state)
{
    TSearchRec sr;
    sr.Text = QStringLiteral("Ser żółty");
    // grep scans for the text's ASCII head: the same bytes to read, no code page on the command line.
    runSearch(state, sr, QByteArrayLiteral("Ser "));
}
BENCHMARK(BM_SearchText)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_SearchTaxLetter(benchmark::State &state)
{
    TSearchRec sr;
    sr.PTU = "C";
    // grep counts the lines of tax letter C items: the same bytes, no parsing.
    runSearch(state, sr, QByteArrayLiteral(" C"));
}
BENCHMARK(BM_SearchTaxLetter)->Unit(benchmark::kMillisecond)->MinTime(1);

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

// The product list of every document in a tenth of the year (1) and in the
// whole year (10): re-read one printout number at a time, as "Inwentaryzacja"
// does; the time must grow linearly (compare the per-document figure).
void BM_ProductList(benchmark::State &state)
{
    year();
    const int files = Files * int(state.range(0)) / 10;
    const QList<FoundDocument> rows = searchAll(TSearchRec{}, year().files.mid(0, files));
    int products = 0;
    for (auto _ : state) {
        TPLUList list;
        BuildProductList(rows, list);
        QStringList csv;
        list.FillCSVList(csv);
        products = list.Count();
        benchmark::DoNotOptimize(csv);
    }
    state.counters["documents"] = double(rows.size());
    state.counters["per_document"] = benchmark::Counter(double(rows.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["products"] = products;
}
BENCHMARK(BM_ProductList)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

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
