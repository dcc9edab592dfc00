// The document search and the product list over a year of electronic copy:
// 2143 daily files (the largest report number), each with a day of receipts,
// an invoice and the daily report, as the printouts window searches them. The
// text and tax-letter searches report their time as a ratio to "grep -c" over
// the same files timed in the same loop (ratio_to_grep with the files shared
// among the machine's threads as the window searches them, `threads` of
// them; ratio_to_grep_1thread on one thread; grep uses one), each the median
// of the iterations' ratios, measured on a Release build.
//
//   build-rel/bench/bench_ecopy_search_bench   (a Release build, see the README)
#include "bench/BenchOnce.h"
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
#include <cstdio>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>
#include <time.h>

using namespace ecopy;

namespace {

const int Files = benchonce::size(2143);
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
        // A year written before (a folder of the same layout), for repeated
        // profiles of one row: the files are taken as they are.
        const QString given = qEnvironmentVariable("ECOPY_SEARCH_BENCH_YEAR");
        if (!given.isEmpty()) {
            for (int f = 1; f <= Files; ++f)
                files.append(QStringLiteral("%1/%2/%3.txt")
                                 .arg(given)
                                 .arg((f / 100) * 100, 4, 10, QLatin1Char('0'))
                                 .arg(f, 4, 10, QLatin1Char('0')));
            return;
        }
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
        // The year on disk before anything is timed: no write-back of the
        // fresh files runs under the first search or grep.
        ::sync();
        // Kept for ECOPY_SEARCH_BENCH_YEAR of later runs when asked for.
        if (qEnvironmentVariableIsSet("ECOPY_SEARCH_BENCH_KEEP")) {
            dir.setAutoRemove(false);
            std::fprintf(stderr, "the year is kept in %s\n", qPrintable(dir.path()));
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

// The processor time of the calling thread and of the children waited for.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

double childrenCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    const auto seconds = [](const timeval &v) { return double(v.tv_sec) + v.tv_usec / 1e6; };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// The baseline: "grep -c" over the same files (one process, one thread),
// timed in the same loop as the search it is compared with; cpuSeconds
// receives the processor time grep used (user and system).
double grepSeconds(const QByteArray &pattern, double *cpuSeconds = nullptr)
{
    // The pattern's bytes as they stand in the files (Windows-1250).
    QStringList args = {QStringLiteral("-c"), QStringLiteral("-F"), QStringLiteral("-e"), QString::fromLatin1(pattern)};
    args << year().files;
    QProcess grep;
    grep.setProcessChannelMode(QProcess::SeparateChannels);
    const double cpu = childrenCpuSeconds();
    QElapsedTimer t;
    t.start();
    grep.start(QStringLiteral("grep"), args);
    grep.waitForFinished(-1);
    grep.readAllStandardOutput();
    const double seconds = t.nsecsElapsed() / 1e9;
    if (cpuSeconds)
        *cpuSeconds = childrenCpuSeconds() - cpu;
    return seconds;
}

// The time of one search over the year; cpuSeconds receives the calling
// thread's processor time (all of it when the search runs there alone).
double timedSearch(const TSearchRec &sr, const DocumentSearchThreads &threads, qsizetype &found,
                   double *cpuSeconds = nullptr)
{
    const double cpu = threadCpuSeconds();
    QElapsedTimer t;
    t.start();
    found = searchAll(sr, year().files, threads).size();
    const double seconds = t.nsecsElapsed() / 1e9;
    if (cpuSeconds)
        *cpuSeconds = threadCpuSeconds() - cpu;
    return seconds;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Each iteration runs grep, the search as the window runs it (the files
// shared among the machine's threads) and the same search on the calling
// thread alone, one after the other, so that all three meet the same load;
// the ratios are the medians of the iterations' own ratios. The processor
// time of the one-thread search against grep's (cpu_ratio_to_grep_1thread)
// moves less than the clock on a busy machine.
void runSearch(benchmark::State &state, const TSearchRec &sr, const QByteArray &grepPattern)
{
    year();
    DocumentSearchThreads one;
    one.threads = 1;
    qsizetype found = 0, foundOne = 0;
    std::vector<double> grep, all, single, ratio, ratioOne, cpuRatioOne;
    for (auto _ : state) {
        double grepCpu = 0, singleCpu = 0;
        grep.push_back(grepSeconds(grepPattern, &grepCpu));
        all.push_back(timedSearch(sr, {}, found));
        single.push_back(timedSearch(sr, one, foundOne, &singleCpu));
        ratio.push_back(all.back() / grep.back());
        ratioOne.push_back(single.back() / grep.back());
        cpuRatioOne.push_back(singleCpu / std::max(grepCpu, 1e-6));
    }
    if (found != foundOne)
        state.SkipWithError("the search on one thread found other documents");
    state.counters["found"] = double(found);
    state.counters["files"] = Files;
    state.counters["threads"] = QThread::idealThreadCount(); // what DocumentSearchThreads{} runs
    state.counters["grep_threads"] = 1;
    state.counters["grep_ms"] = median(grep) * 1000;
    state.counters["search_ms"] = median(all) * 1000;
    state.counters["search_1thread_ms"] = median(single) * 1000;
    state.counters["ratio_to_grep"] = median(ratio);
    state.counters["ratio_to_grep_1thread"] = median(ratioOne);
    state.counters["cpu_ratio_to_grep_1thread"] = median(cpuRatioOne);
}

void BM_SearchText(benchmark::State &state)
{
    TSearchRec sr;
    sr.Text = QStringLiteral("Ser żółty");
    // grep scans for the text's ASCII head: the same bytes to read, no code page on the command line.
    runSearch(state, sr, QByteArrayLiteral("Ser "));
}
BENCHMARK(BM_SearchText)->Unit(benchmark::kMillisecond)->Iterations(benchonce::iterations(9));

void BM_SearchTaxLetter(benchmark::State &state)
{
    TSearchRec sr;
    sr.PTU = "C";
    // grep counts the lines of tax letter C items: the same bytes, no parsing.
    runSearch(state, sr, QByteArrayLiteral(" C"));
}
BENCHMARK(BM_SearchTaxLetter)->Unit(benchmark::kMillisecond)->Iterations(benchonce::iterations(9));

// The one-thread search alone, repeated without grep and without the pool
// (0: the text, 1: tax letter C): a profile of it is not mixed with the
// other work of the rows above. Not compared with anything. For a profile
// under a slow tool, ECOPY_SEARCH_BENCH_ITERATIONS sets the count and
// ECOPY_SEARCH_BENCH_YEAR names a year written before (one a run with
// ECOPY_SEARCH_BENCH_KEEP set kept).
void BM_SearchOneThreadAlone(benchmark::State &state)
{
    year();
    TSearchRec sr;
    if (state.range(0) == 0)
        sr.Text = QStringLiteral("Ser żółty");
    else
        sr.PTU = "C";
    DocumentSearchThreads one;
    one.threads = 1;
    qsizetype found = 0;
    std::vector<double> cpu;
    for (auto _ : state) {
        double seconds = 0;
        timedSearch(sr, one, found, &seconds);
        cpu.push_back(seconds);
    }
    state.counters["found"] = double(found);
    state.counters["cpu_ms"] = median(cpu) * 1000;
}
int aloneIterations()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("ECOPY_SEARCH_BENCH_ITERATIONS", &ok);
    return ok && n > 0 ? n : benchonce::iterations(20);
}
BENCHMARK(BM_SearchOneThreadAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(aloneIterations());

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
