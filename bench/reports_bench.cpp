// The report generator over a device's whole fiscal memory: 2143 daily
// reports with rate changes, resets, medium closings and a currency change,
// over its first 200 reports, and over 20000 (a device that lives long
// enough): the growth must stay linear.
// SaveAll is what every read-out and every reopened folder runs, into the
// read-out's staging folder (written plainly, made durable at the end with
// one sync of the file system, as the read-out's swap does, and timed with it);
// the periodic report is what each filter of the window runs; feeding is
// what a read-out and a reopened folder hand the generator record by record.
// BM_Growth times feeding, the periodic report and SaveAll over 2000 and over
// 20000 reports in one run: x10 is the time for ten times the records divided
// by ten times the time (1.0: linear).

#include "bench/BenchOnce.h"
#include "bench/BenchScenario.h"
#include "foundation/WholeFile.h"
#include "records/DailyReportFormatter.h"
#include "records/FMRecordFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <optional>

#include <benchmark/benchmark.h>

namespace {

using benchscenario::fullMemory;

// One sync of the file system that holds the folder, as a read-out's swap makes.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

void configure(TDailyReportFormatter &f, const std::vector<RFMRecord> &records)
{
    f.LineLen = 40;
    f.NIP = "5250001009";
    f.FiscalNo = "ABC12345678";
    f.DailyReportVersion = 2;
    f.AddTotals = true;
    f.AddInvoice = true;
    f.IsFiscal = true;
    f.Init();
    f.AddHeader("1", QByteArray::number(records.size()), true);
    for (RFMRecord r : records) {
        if (r.RecordType == fmrtPTUChange)
            f.AddTaxChange(r);
        f.Add(r);
    }
}

// Each run writes into a new staging folder, as a read-out does (the texts
// are new files there; rewriting files that exist would measure the file
// system's care for truncated files instead).
void BM_SaveAll(benchmark::State &state)
{
    const std::vector<RFMRecord> records = fullMemory(int(state.range(0)));
    QTemporaryDir dir;
    TDailyReportFormatter f;
    configure(f, records);
    int run = 0;
    double files = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = dir.filePath(QString::number(++run)) + QLatin1Char('/');
        QDir().mkpath(folder);
        std::optional<WholeFile::PlainWriteFolder> staging(std::in_place, folder);
        f.ReportFileName = folder + QStringLiteral("range.txt");
        state.ResumeTiming();
        f.SaveAll(folder, true);
        syncFolder(folder);
        state.PauseTiming();
        staging.reset();
        files = double(QDir(folder).entryList(QDir::Files).size());
        QDir(folder).removeRecursively();
        state.ResumeTiming();
    }
    state.counters["files"] = files;
}
BENCHMARK(BM_SaveAll)
    ->Arg(benchonce::size(200))
    ->Arg(benchonce::size(2143))
    ->Arg(benchonce::size(20000))
    ->Unit(benchmark::kMillisecond);

// Feeding the generator as a read-out does: Init, the header, every record.
void BM_Feed(benchmark::State &state)
{
    const std::vector<RFMRecord> records = fullMemory(int(state.range(0)));
    for (auto _ : state) {
        TDailyReportFormatter f;
        configure(f, records);
        benchmark::DoNotOptimize(f.Count());
    }
    state.counters["us_per_record"] = benchmark::Counter(double(records.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert) ;
}
BENCHMARK(BM_Feed)
    ->Arg(benchonce::size(200))
    ->Arg(benchonce::size(2000))
    ->Arg(benchonce::size(20000))
    ->Unit(benchmark::kMillisecond);

// Feeding, the periodic report and SaveAll over n reports; seconds of each.
struct Steps
{
    double feed = 0, periodic = 0, saveAll = 0;
};
Steps timedSteps(const std::vector<RFMRecord> &records, const QString &folder)
{
    Steps s;
    QElapsedTimer t;
    TDailyReportFormatter f;
    t.start();
    configure(f, records);
    s.feed = double(t.nsecsElapsed()) / 1e9;
    QDir().mkpath(folder);
    const WholeFile::PlainWriteFolder staging(folder);
    f.ReportFileName = folder + QStringLiteral("range.txt");
    t.start();
    f.PeriodicalReport(true, QByteArray(), QByteArray(), true);
    s.periodic = double(t.nsecsElapsed()) / 1e9;
    t.start();
    f.SaveAll(folder, true);
    syncFolder(folder);
    s.saveAll = double(t.nsecsElapsed()) / 1e9;
    QDir(folder).removeRecursively();
    return s;
}

void BM_Growth(benchmark::State &state)
{
    const std::vector<RFMRecord> small = fullMemory(benchonce::size(2000)), large = fullMemory(benchonce::size(20000));
    QTemporaryDir dir;
    Steps a, b;
    int run = 0;
    for (auto _ : state) {
        const Steps s = timedSteps(small, dir.filePath(QString::number(++run)) + QLatin1Char('/'));
        const Steps l = timedSteps(large, dir.filePath(QString::number(++run)) + QLatin1Char('/'));
        a.feed += s.feed, a.periodic += s.periodic, a.saveAll += s.saveAll;
        b.feed += l.feed, b.periodic += l.periodic, b.saveAll += l.saveAll;
    }
    state.counters["feed_x10"] = b.feed / a.feed / 10;
    state.counters["periodic_x10"] = b.periodic / a.periodic / 10;
    state.counters["saveall_x10"] = b.saveAll / a.saveAll / 10;
    const double n = double(state.iterations());
    state.counters["feed_ms_20000"] = b.feed * 1000 / n;
    state.counters["periodic_ms_20000"] = b.periodic * 1000 / n;
    state.counters["saveall_ms_20000"] = b.saveAll * 1000 / n;
}
BENCHMARK(BM_Growth)->Unit(benchmark::kMillisecond)->Iterations(benchonce::iterations(3));

// The periodic report alone, over everything (200 and 2143 reports) and over
// a filter of a hundred reports out of 2143.
void BM_PeriodicalReport(benchmark::State &state)
{
    const std::vector<RFMRecord> records = fullMemory(state.range(0) == 0 ? benchonce::size(2143) : int(state.range(0)));
    QTemporaryDir dir;
    const WholeFile::PlainWriteFolder staging(dir.path());
    TDailyReportFormatter f;
    configure(f, records);
    f.ReportFileName = dir.filePath(QStringLiteral("range.txt"));
    const bool whole = state.range(0) != 0;
    for (auto _ : state)
        f.PeriodicalReport(true, whole ? QByteArray() : "1000", whole ? QByteArray() : "1100", true);
    state.counters["kb"] = double(QFileInfo(f.ReportFileName).size()) / 1024;
}
BENCHMARK(BM_PeriodicalReport)
    ->Arg(benchonce::size(200))
    ->Arg(benchonce::size(2143))
    ->Arg(benchonce::size(20000))
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);

// Reopening a stored folder: every record file read back.
void BM_LoadRecordFiles(benchmark::State &state)
{
    const std::vector<RFMRecord> records = fullMemory(benchonce::size(2143));
    QTemporaryDir dir;
    QStringList files;
    for (size_t i = 0; i < records.size(); ++i) {
        files << dir.filePath(QStringLiteral("%1.fmr").arg(i + 1, 4, 10, QLatin1Char('0')));
        SaveFMRecToFile(files.back(), records[i]);
    }
    for (auto _ : state)
        for (const QString &f : files)
            benchmark::DoNotOptimize(LoadFromFMRecFromFile(f));
    state.counters["files"] = double(files.size());
}
BENCHMARK(BM_LoadRecordFiles)->Unit(benchmark::kMillisecond);

} // namespace
