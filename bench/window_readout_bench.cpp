// Read-outs as the program runs them (bench/ProgramReadOut.h): the main
// window shown, the import wizard over it, the program's own pump, status
// texts and look, the printouts window filling its list in the workspace, and
// the device folder synced and swapped in at the end.
//
// Each row names a device and a line speed (or "unpaced"):
// - paced (the emulator's line carries baud/10 bytes per second each way):
//   of_link is the time the run's bytes need on such a line divided by the
//   read-out's time (1.0: the line never waits for the program); of_driver is
//   the driver alone fetching the same records over the same line in the same
//   run, divided by the read-out's time.
// - unpaced: ms_per_record is the read-out's own time per record, next to
//   driver_ms_per_record, the driver alone over the same emulator, and their
//   ratio (of_driver).
// cpu_of_driver is the CPU time of the GUI thread (which runs the whole
// read-out) in the driver's loop divided by the same in the read-out: steadier
// than the clock on a busy machine. peak_mb is how far the resident memory
// rose above what it was before the read-out, at its peak during it.
// pump_share is the part of the read-out spent in the program's pump
// (painting the windows, the status, Esc), pump_ms the time of one pump.
//
// Printer fiscal memory: 2000 daily reports (2050 records) at 115200 baud and
// unpaced, 200 at 9600 baud (2000 would take six minutes a run).
//
// Run by hand on a Release build (README, "Speed"):
//   build-rel/bench/bench_window_readout_bench            (about three minutes)
// It runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise
// (xvfb-run -a env QT_QPA_PLATFORM=xcb ... runs it on a virtual X display).
#include "bench/BenchScenario.h"
#include "bench/ProgramReadOut.h"
#include "printer/FPrinter.h"
#include "tests/emulators/FiscalPrinterEmulator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRadioButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace programreadout;

namespace {

constexpr int Unpaced = 0;

// A fiscal printer whose memory holds `reports` daily reports, on a pseudo-terminal.
class PrinterFM : public ReadOutDevice
{
public:
    explicit PrinterFM(int reports)
        : m_emulator(PrinterScenario::fromRecords(benchscenario::fullMemory(reports))),
          m_peer(m_emulator, EmulatorPeer::Transport::Pty)
    {
        m_peer.start();
    }
    EmulatorPeer &peer() override { return m_peer; }
    void pointSettings() override
    {
        Config().PortTypeID = 0;
        Config().PortName = m_peer.slavePath();
        FPrinter().SetProtocolVersion(prPOSNET);
    }
    void choose(TZELKBSelectSourceForm &w) override
    {
        w.DeviceTypeOption1->setChecked(true); // "Drukarka fiskalna"
        w.NextBT->click();
        w.DataTypeCB2->setChecked(true); // "Pamięć fiskalna"
        w.NextBT->click();
        w.NextBT->click(); // the current unique number
        w.RangeOption4->setChecked(true); // "Wszystko"
    }
    int driverReadOut() override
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
    int records() const override { return int(m_emulator.scenario().records.size()); }
    bool stored(TZELKBPrinoutsForm &w) const override
    {
        return !w.DeviceFolder.isEmpty() && QFileInfo::exists(w.DeviceFolder + QStringLiteral("device.xml"))
            && QFileInfo::exists(w.DeviceFolder + QStringLiteral("0001.fmr"));
    }

private:
    FiscalPrinterEmulator m_emulator;
    EmulatorPeer m_peer;
};

// The row: `baud` 0 runs the link unpaced.
void run(benchmark::State &state, ReadOutDevice &device, int baud)
{
    const int pace = baud / 10;
    ProgramSession session(device);
    const double records = device.records();
    double window = 0, driver = 0, linkSeconds = 0, peak = 0, windowCpu = 0, driverCpu = 0, pump = 0;
    int pumps = 0;
    int iterations = 0;
    for (auto _ : state) {
        device.peer().setPace(pace);
        device.peer().clearRecords();
        const Run r = session.readOut();
        if (!r.ok) {
            state.SkipWithError(r.error.toStdString().c_str());
            return;
        }
        window += r.seconds;
        windowCpu += r.cpuSeconds;
        pump += r.pumpSeconds;
        pumps += r.pumps;
        peak = std::max(peak, double(r.peakGrowth));
        if (pace > 0)
            linkSeconds += double(device.peer().received().size() + device.peer().sent().size()) / pace;
        state.PauseTiming();
        // The driver alone over the same line, with the program's pump in place.
        device.peer().setPace(pace);
        QElapsedTimer t;
        const double cpu = threadCpuSeconds();
        t.start();
        benchmark::DoNotOptimize(device.driverReadOut());
        driver += double(t.nsecsElapsed()) / 1e9;
        driverCpu += threadCpuSeconds() - cpu;
        state.ResumeTiming();
        ++iterations;
    }
    if (iterations == 0)
        return;
    state.counters["records"] = records;
    state.counters["peak_mb"] = peak / (1024 * 1024);
    state.counters["cpu_of_driver"] = driverCpu / windowCpu;
    state.counters["pump_share"] = pump / window;
    state.counters["pump_ms"] = pumps > 0 ? pump * 1000 / pumps : 0;
    if (pace > 0) {
        state.counters["of_link"] = linkSeconds / window;
        state.counters["of_driver"] = driver / window;
    } else {
        state.counters["ms_per_record"] = window * 1000 / iterations / records;
        state.counters["driver_ms_per_record"] = driver * 1000 / iterations / records;
        state.counters["cpu_ms_per_record"] = windowCpu * 1000 / iterations / records;
        state.counters["driver_cpu_ms_per_record"] = driverCpu * 1000 / iterations / records;
        state.counters["of_driver"] = driver / window;
    }
}

void BM_PrinterFM(benchmark::State &state)
{
    PrinterFM printer(int(state.range(0)));
    run(state, printer, int(state.range(1)));
}
BENCHMARK(BM_PrinterFM)
    ->ArgNames({"reports", "baud"})
    ->Args({2000, 115200})
    ->Args({200, 9600})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrinterFM)
    ->ArgNames({"reports", "baud"})
    ->Args({200, Unpaced})
    ->Args({2000, Unpaced})
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The program's and documents folders, and the window placements, in a
    // folder of this run: nothing of the user's is read or written.
    QTemporaryDir folders;
    if (!folders.isValid())
        return 2;
    initTestFolders(folders.path());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
