// The printouts window's fiscal-memory read-out of 2000 daily reports (a year
// and more), as a user runs it: positioning, every record fetched, stored in
// the staging folder, listed, and the report texts written before the swap.
//
// Paced: the printer emulator's line carries 11520 bytes per second each way
// (115200 baud). The figure is the window's read-out as a fraction of the
// link-limited time: the bytes the run exchanged at that pace ("of_link"),
// and the driver alone fetching the same records over the same line in the
// same run ("of_driver"). 1.0 means the program keeps the line fully busy.
//
// Unpaced: the program's own cost per record (ms_per_record), next to the
// driver alone over the same emulator (driver_ms_per_record).
//
// Run by hand: build/bench/bench_window_readout_bench (about a minute).
#include "bench/BenchScenario.h"
#include "tests/app/ReadOutHarness.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

namespace {

constexpr int Reports = 2000;
constexpr int LinkBytesPerSecond = 11520;

PrinterScenario scenario()
{
    return PrinterScenario::fromRecords(benchscenario::fullMemory(Reports));
}

// The driver alone: every record fetched, nothing else; returns the records read.
int driverReadOut()
{
    TFPrinter &p = FPrinter();
    p.FMSetFirstRecord("1", 4);
    RFMRecord r;
    int n = 0;
    for (; n < 100000; ++n) {
        p.FMReadRecord(r, false, false);
        if (p.FMEOF())
            break;
    }
    return n;
}

// Seconds of one window read-out; false when it did not end well.
bool windowReadOut(ReadOutHarness &h, double *seconds)
{
    TZELKBPrinoutsForm *w = h.fullReadOut();
    QElapsedTimer t;
    t.start();
    w->OpenData();
    *seconds = double(t.nsecsElapsed()) / 1e9;
    const bool ok = h.ui.boxes().isEmpty() && QFileInfo::exists(h.deviceFolder() + QStringLiteral("0001.fmr"));
    w->close();
    delete w;
    return ok;
}

void run(benchmark::State &state, int pace)
{
    ReadOutHarness h({Link::Pty, false}, scenario());
    const double records = double(h.emulator.scenario().records.size());
    double window = 0, driver = 0, linkSeconds = 0;
    int iterations = 0;
    for (auto _ : state) {
        h.peer.setPace(pace);
        h.peer.clearRecords();
        double s = 0;
        if (!windowReadOut(h, &s)) {
            state.SkipWithError(h.ui.boxTexts().join(QLatin1Char('|')).toStdString().c_str());
            return;
        }
        window += s;
        if (pace > 0)
            linkSeconds += double(h.peer.received().size() + h.peer.sent().size()) / pace;
        state.PauseTiming();
        h.peer.setPace(pace);
        QElapsedTimer t;
        t.start();
        const int read = driverReadOut();
        driver += double(t.nsecsElapsed()) / 1e9;
        benchmark::DoNotOptimize(read);
        state.ResumeTiming();
        ++iterations;
    }
    if (iterations == 0)
        return;
    state.counters["records"] = records;
    if (pace > 0) {
        state.counters["of_link"] = linkSeconds / window;
        state.counters["of_driver"] = driver / window;
    } else {
        state.counters["ms_per_record"] = window * 1000 / iterations / records;
        state.counters["driver_ms_per_record"] = driver * 1000 / iterations / records;
    }
}

void BM_WindowReadOutPaced(benchmark::State &state)
{
    run(state, LinkBytesPerSecond);
}
BENCHMARK(BM_WindowReadOutPaced)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_WindowReadOutUnpaced(benchmark::State &state)
{
    run(state, 0);
}
BENCHMARK(BM_WindowReadOutUnpaced)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
