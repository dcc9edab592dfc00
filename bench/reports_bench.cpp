// The report generator over a device's whole fiscal memory: 2143 daily
// reports with rate changes, resets, medium closings and a currency change,
// and over its first 200 reports (the growth must stay linear).
// SaveAll is what every read-out and every reopened folder runs, into the
// read-out's staging folder (written plainly, made durable once at the swap);
// the periodic report is what each filter of the window runs.

#include "bench/BenchScenario.h"
#include "foundation/WholeFile.h"
#include "records/DailyReportFormatter.h"
#include "records/FMRecordFile.h"

#include <QDir>
#include <QTemporaryDir>

#include <optional>

#include <benchmark/benchmark.h>

namespace {

using benchscenario::fullMemory;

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
        state.PauseTiming();
        staging.reset();
        files = double(QDir(folder).entryList(QDir::Files).size());
        QDir(folder).removeRecursively();
        state.ResumeTiming();
    }
    state.counters["files"] = files;
}
BENCHMARK(BM_SaveAll)->Arg(200)->Arg(2143)->Unit(benchmark::kMillisecond);

// The periodic report alone, over everything (200 and 2143 reports) and over
// a filter of a hundred reports out of 2143.
void BM_PeriodicalReport(benchmark::State &state)
{
    const std::vector<RFMRecord> records = fullMemory(state.range(0) == 0 ? 2143 : int(state.range(0)));
    QTemporaryDir dir;
    const WholeFile::PlainWriteFolder staging(dir.path());
    TDailyReportFormatter f;
    configure(f, records);
    f.ReportFileName = dir.filePath(QStringLiteral("range.txt"));
    const bool whole = state.range(0) != 0;
    for (auto _ : state)
        f.PeriodicalReport(true, whole ? QByteArray() : "1000", whole ? QByteArray() : "1100", true);
    state.counters["lines"] = double(f.Lines().size());
}
BENCHMARK(BM_PeriodicalReport)->Arg(200)->Arg(2143)->Arg(0)->Unit(benchmark::kMillisecond);

// Reopening a stored folder: every record file read back.
void BM_LoadRecordFiles(benchmark::State &state)
{
    const std::vector<RFMRecord> records = fullMemory(2143);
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
