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
// Stored fiscal-memory folders of 200, 2000 and 20000 reports opened through
// the main window (BM_OpenStoredFM, BM_OpenStoredFMGrowth).
// A register's or a taximeter's row is one more ReadOutDevice (its emulator,
// its settings, its wizard pages, its driver's own loop) run by run().
//
// Run by hand on a Release build (README, "Speed"):
//   build-rel/bench/bench_window_readout_bench            (about three minutes)
// It runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise
// (xvfb-run -a env QT_QPA_PLATFORM=xcb ... runs it on a virtual X display).
#include "bench/BenchOnce.h"
#include "bench/BenchScenario.h"
#include "bench/ProgramReadOut.h"
#include "cashregister/RuvikDevice.h"
#include "cashregister/RuvikPacketType.h"
#include "cashregister/taxi/SuloTaxiComm.h"
#include "cashregister/taxi/SuloTaxiProtocol.h"
#include "foundation/Delphi.h"
#include "foundation/WholeFile.h"
#include "printer/FPrinter.h"
#include "records/DeviceInfo.h"
#include "records/FMRecordFile.h"
#include "tests/emulators/CashRegisterEmulator.h"
#include "tests/emulators/CashRegisterModels.h"
#include "tests/emulators/FiscalPrinterEmulator.h"
#include "tests/emulators/TaximeterEmulator.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRadioButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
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
    ProgramSession session(&device);
    const double records = device.records();
    double window = 0, driver = 0, linkSeconds = 0, peak = 0, windowCpu = 0, driverCpu = 0, pump = 0, tail = 0;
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
        tail += double(r.tailMs);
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
        state.counters["tail_ms"] = tail / iterations;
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
    ->Args({benchonce::size(2000), benchonce::lineSpeed(115200)})
    ->Args({benchonce::size(200), benchonce::lineSpeed(9600)})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrinterFM)
    ->ArgNames({"reports", "baud"})
    ->Args({benchonce::size(200), Unpaced})
    ->Args({benchonce::size(2000), Unpaced})
    ->Iterations(benchonce::iterations(3))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The register's and the taximeter's rows: 200 daily reports (written by the
// emulator's own encoder), at 115200 baud and unpaced on a pseudo-terminal,
// and at 115200 baud behind TCP (a serial server in between).
const int DeviceReports = benchonce::size(200);

EmulatorPeer::Transport transportOf(int tcp)
{
    return tcp ? EmulatorPeer::Transport::Tcp : EmulatorPeer::Transport::Pty;
}

// The settings of a link to the peer: its pseudo-terminal, or its TCP port.
void pointLinkAt(const EmulatorPeer &peer)
{
    if (peer.transport() == EmulatorPeer::Transport::Pty) {
        Config().PortTypeID = 0;
        Config().PortName = peer.slavePath();
    } else {
        Config().PortTypeID = 1;
        Config().PortName = QStringLiteral("COM1");
        Config().TCPHost = QStringLiteral("127.0.0.1");
        Config().TCPPort = peer.port();
    }
    FPrinter().SetProtocolVersion(prPOSNET);
}

// A cash register (the current model) whose fiscal memory holds `reports` daily reports.
class RegisterFM : public ReadOutDevice
{
public:
    RegisterFM(int reports, EmulatorPeer::Transport transport)
        : m_model(*CashRegisterModels::model("current")),
          m_emulator(CashRegisterModels::scenario(m_model, CashRegisterModels::dailies(reports))),
          m_peer(m_emulator, transport), m_reports(reports)
    {
        m_peer.start();
    }
    EmulatorPeer &peer() override { return m_peer; }
    void pointSettings() override
    {
        Config().DeviceType = 1;
        pointLinkAt(m_peer);
    }
    void choose(TZELKBSelectSourceForm &w) override
    {
        w.DeviceTypeOption2->setChecked(true); // "Kasa fiskalna"
        w.NextBT->click();
        w.DataTypeCB2->setChecked(true); // "Pamięć fiskalna"
        w.NextBT->click();
        w.NextBT->click(); // the register's own number
        w.RangeOption4->setChecked(true); // "Wszystko"
    }
    int driverReadOut() override
    {
        return RuvikDevice().LoadPackets(m_model.byNumber, "0", "2143", false, true, false);
    }
    int records() const override
    {
        return int(m_emulator.scenario().answer(ruvikPacketTypeInfo(m_model.byNumber)->taskCode, "0", "2143").size());
    }
    bool stored(TZELKBPrinoutsForm &w) const override
    {
        return w.PrintoutsSet->count() == m_reports && QFileInfo::exists(w.DeviceFolder + QStringLiteral("0001.fmr"));
    }

private:
    const CashRegisterModels::Model &m_model;
    CashRegisterEmulator m_emulator;
    EmulatorPeer m_peer;
    int m_reports;
};

// A taximeter in fiscal mode whose memory holds `reports` daily reports.
class TaximeterFM : public ReadOutDevice
{
public:
    TaximeterFM(int reports, EmulatorPeer::Transport transport)
        : m_emulator(TaxiScenario::longMemory(reports)), m_peer(m_emulator, transport), m_reports(reports)
    {
        m_peer.start();
    }
    EmulatorPeer &peer() override { return m_peer; }
    void pointSettings() override
    {
        Config().DeviceType = 0;
        pointLinkAt(m_peer);
    }
    void choose(TZELKBSelectSourceForm &w) override
    {
        w.DeviceTypeOption3->setChecked(true); // the taximeter
        w.NextBT->click();
        w.RangeOption4->setChecked(true); // "Wszystko"
    }
    int driverReadOut() override
    {
        using namespace SuloTaxi;
        TFPrinter &p = FPrinter();
        p.ResetCommunication();
        p.Write(TSuloTaxiComm::BuildPacket(TSuloTaxiComm::CreateReadFMPacket(rtFromNumber, 1, MaxDailyReportNo)), 0,
                false);
        QByteArray b;
        if (!p.ReadTimeOut(b, 1, TAXI_TIMEOUT) || b != QByteArray(1, ACK))
            return 0;
        int n = 0;
        for (;; ++n) {
            b.clear();
            if (!p.ReadTimeOut(b, 1, TAXI_TIMEOUT) || b.isEmpty() || b.at(0) == EOT)
                break;
            if (TSuloTaxiComm::ReadAnswerFrame(b.at(0), TAXI_TIMEOUT).state != TTaxiFrameState::Whole)
                break;
            p.Write(QByteArray(1, ACK), 0, false);
        }
        return n;
    }
    int records() const override { return int(m_emulator.scenario().records.size()); }
    bool stored(TZELKBPrinoutsForm &w) const override
    {
        return w.PrintoutsSet->count() == m_reports && QFileInfo::exists(w.DeviceFolder + QStringLiteral("0001.fmr"));
    }

private:
    TaximeterEmulator m_emulator;
    EmulatorPeer m_peer;
    int m_reports;
};

// A register's or a taximeter's rows: paced at 115200 baud on a
// pseudo-terminal and behind TCP, three read-outs each; unpaced, five.
void cashTaxiPacedRows(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"baud", "tcp"})->Args({benchonce::lineSpeed(115200), 0})->Args({benchonce::lineSpeed(115200), 1})->Iterations(benchonce::iterations(3))->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

void cashTaxiUnpacedRow(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"baud", "tcp"})->Args({Unpaced, 0})->Iterations(benchonce::iterations(5))->UseRealTime()->Unit(benchmark::kMillisecond);
}

void BM_RegisterFM(benchmark::State &state)
{
    RegisterFM device(DeviceReports, transportOf(int(state.range(1))));
    run(state, device, int(state.range(0)));
}
BENCHMARK(BM_RegisterFM)->Apply(cashTaxiPacedRows);
BENCHMARK(BM_RegisterFM)->Apply(cashTaxiUnpacedRow);

void BM_TaximeterFM(benchmark::State &state)
{
    TaximeterFM device(DeviceReports, transportOf(int(state.range(1))));
    run(state, device, int(state.range(0)));
}
BENCHMARK(BM_TaximeterFM)->Apply(cashTaxiPacedRows);
BENCHMARK(BM_TaximeterFM)->Apply(cashTaxiUnpacedRow);

// A stored folder of a fiscal memory of `reports` daily reports (record files
// and the device description, as a read-out leaves them), made once per row.
class StoredFolder
{
public:
    explicit StoredFolder(int reports)
    {
        const std::vector<RFMRecord> records = benchscenario::fullMemory(reports);
        m_folder = m_dir.filePath(QStringLiteral("FMData/ABC1234567890/"));
        QDir().mkpath(m_folder);
        const WholeFile::PlainWriteFolder plain(m_folder);
        for (size_t i = 0; i < records.size(); ++i)
            SaveFMRecToFile(m_folder + ZeroPad(qint64(i) + 1, 4) + QStringLiteral(".fmr"), records[i]);
        TDeviceInfo info;
        info.IsFiscal = true;
        info.NIP = "5250001009";
        info.LineLen = 40;
        info.DailyReportVersion = 2;
        info.HasTotals = true;
        info.HasInvoices = true;
        info.SaveToFile(m_folder + QStringLiteral("device.xml"));
        m_records = int(records.size());
    }
    QString folder() const { return m_folder; }
    int records() const { return m_records; }

private:
    QTemporaryDir m_dir;
    QString m_folder;
    int m_records = 0;
};

// Opening a stored folder through the main window's "Otwórz katalog pamięci
// fiskalnej": every record file read, the reports rebuilt, the list filled.
// us_per_record must stay flat from 200 to 20000 reports.
void BM_OpenStoredFM(benchmark::State &state)
{
    const StoredFolder stored(int(state.range(0)));
    ProgramSession session(nullptr);
    double seconds = 0, peak = 0;
    for (auto _ : state) {
        const Run r = session.openStoredFolder(stored.folder());
        if (!r.ok) {
            state.SkipWithError(r.error.toStdString().c_str());
            return;
        }
        seconds += r.seconds;
        peak = std::max(peak, double(r.peakGrowth));
    }
    state.counters["records"] = stored.records();
    state.counters["us_per_record"] = seconds * 1e6 / double(state.iterations()) / stored.records();
    state.counters["peak_mb"] = peak / (1024 * 1024);
}
BENCHMARK(BM_OpenStoredFM)
    ->ArgName("reports")
    ->Arg(benchonce::size(200))
    ->Arg(benchonce::size(2000))
    ->Arg(benchonce::size(20000))
    ->Iterations(benchonce::iterations(3))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The same at 2000 and 20000 reports in one run: x10 is the time for ten
// times the records divided by ten times the time (1.0: linear).
void BM_OpenStoredFMGrowth(benchmark::State &state)
{
    const StoredFolder small(benchonce::size(2000)), large(benchonce::size(20000));
    ProgramSession session(nullptr);
    double a = 0, b = 0;
    for (auto _ : state) {
        const Run s = session.openStoredFolder(small.folder());
        const Run l = session.openStoredFolder(large.folder());
        if (!s.ok || !l.ok) {
            state.SkipWithError("a folder did not open well");
            return;
        }
        a += s.seconds;
        b += l.seconds;
    }
    state.counters["x10"] = (b / large.records()) / (a / small.records());
}
BENCHMARK(BM_OpenStoredFMGrowth)->Iterations(benchonce::iterations(3))->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // --write-fm-scenario N FILE: the printer emulator's scenario of N daily
    // reports as this benchmark builds it (for bench/program_readout.sh).
    if (argc == 4 && !std::strcmp(argv[1], "--write-fm-scenario")) {
        QCoreApplication app(argc, argv);
        QFile f(QString::fromLocal8Bit(argv[3]));
        const QByteArray json = PrinterScenario::fromRecords(benchscenario::fullMemory(std::atoi(argv[2]))).toJson();
        return f.open(QIODevice::WriteOnly) && f.write(json) == json.size() ? 0 : 1;
    }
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
