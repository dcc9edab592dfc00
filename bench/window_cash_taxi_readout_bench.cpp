// The cash register's and the taximeter's fiscal-memory read-outs through the
// printouts window, as a user runs them from the import wizard (its status and
// progress shown): the identity asked, every record fetched, stored in the
// staging folder, listed, the report texts written and the folder swapped.
// Each device holds 200 daily reports, written by its emulator's own encoder,
// and sits on a pseudo-terminal (and, in two more paced rows, behind TCP).
//
// Paced: the emulator's line carries 11520 bytes per second each way (115200
// baud). "of_link" is the time the bytes of the run (both directions, as a
// serial line carries them one after another in these half-duplex exchanges)
// need at that pace divided by the read-out's time: 1.0 means the program
// keeps the line busy from the first request to the folder on disk.
// "tail_ms" is how long the read-out went on after the line fell quiet.
//
// Unpaced: the program's own cost per record (ms_per_record), next to the
// driver alone fetching the same records over the same emulator
// (driver_ms_per_record).
//
// Run by hand: build-rel/bench/bench_window_cash_taxi_readout_bench (about a minute).
#include "tests/app/ReadOutHarness.h"

#include "app/SelectSourceForm.h"
#include "cashregister/taxi/SuloTaxiComm.h"
#include "cashregister/taxi/SuloTaxiProtocol.h"
#include "tests/emulators/CashRegisterEmulator.h"
#include "tests/emulators/CashRegisterModels.h"
#include "tests/emulators/TaximeterEmulator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

namespace M = CashRegisterModels;

constexpr int Reports = 200;
constexpr int LinkBytesPerSecond = 11520;
// The register of the benchmark: the current model, its reports with the sale times.
constexpr const char *RegisterKind = "current";

enum class Device { Register, Taximeter };

// The device's emulator on a pseudo-terminal, the main window that opened the
// link to it as the program does for that device, and the import wizard the
// read-out reports its status and progress to.
class Bench
{
public:
    Bench(Device d, Link link) : device(d)
    {
        if (d == Device::Register)
            handler = std::make_unique<CashRegisterEmulator>(M::scenario(*M::model(RegisterKind), M::dailies(Reports)));
        else
            handler = std::make_unique<TaximeterEmulator>(TaxiScenario::longMemory(Reports));
        const bool tcp = link == Link::Tcp;
        peer = std::make_unique<EmulatorPeer>(*handler, tcp ? EmulatorPeer::Transport::Tcp : EmulatorPeer::Transport::Pty);
        saved.CopyFrom(Config());
        peer->start();
        Config().AutoDownload = false;
        Config().SaveDirectory.clear();
        Config().R58Mode = false;
        Config().DeviceType = d == Device::Register ? 1 : 0;
        pointPortAt(*peer, link);
        FPrinter().SetProtocolVersion(prPOSNET);
        main = std::make_unique<TZELKBMainForm>();
        if (d == Device::Register)
            main->OpenPort(FPrinter().PortName(), false);
        wizard.show();
    }
    ~Bench()
    {
        main.reset();
        RuvikDevice().CloseComPort();
        FPrinter().Close(false);
        Config().CopyFrom(saved);
        TStagedFolder::waitForRemovals();
    }

    // Seconds of one read-out of everything; false (and why) when it did not end well.
    bool readOut(double *seconds, qint64 *tailMs, QString *why)
    {
        auto *w = new TZELKBPrinoutsForm;
        main->addChildWindow(w);
        w->FSourceIndex = device == Device::Register ? CashFiscalMemory : SuloTaxiTransmission;
        w->FullRange = true;
        w->RangeType = rtFromNumber;
        w->FUpdateStatus = [this](const QByteArray &f, const QByteArray &m, int r) { wizard.UpdateStatus(f, m, r); };
        w->FUpdateProgress = [this](int c, int m) { wizard.UpdateProgress(c, m); };
        QElapsedTimer t;
        t.start();
        *why = readOutError(w);
        *seconds = double(t.nsecsElapsed()) / 1e9;
        *tailMs = peer->msSinceLastTraffic();
        const int rows = w->PrintoutsSet->count();
        w->close();
        delete w;
        if (why->isEmpty() && !ui.boxes().isEmpty())
            *why = ui.boxTexts().join(QLatin1Char('|'));
        if (why->isEmpty() && rows != Reports)
            *why = QStringLiteral("%1 daily reports listed").arg(rows);
        return why->isEmpty();
    }

    // The driver alone: the same records fetched, nothing else; the records read.
    int driverReadOut()
    {
        if (device == Device::Register) {
            const M::Model &m = *M::model(RegisterKind);
            return RuvikDevice().LoadPackets(m.byNumber, "0", "2143", false, true, false);
        }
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

    const Device device;
    HeadlessUi ui;
    ScopedTestFolders folders;
    TConfig saved{TConfig::NoLoad{}};
    std::unique_ptr<ProtocolHandler> handler;
    std::unique_ptr<EmulatorPeer> peer;
    std::unique_ptr<TZELKBMainForm> main;
    TZELKBSelectSourceForm wizard;
};

void run(benchmark::State &state, Device device, int pace, Link link = Link::Pty)
{
    Bench b(device, link);
    double window = 0, driver = 0, linkSeconds = 0;
    qint64 tail = 0;
    int iterations = 0, records = 0;
    for (auto _ : state) {
        b.peer->setPace(pace);
        b.peer->clearRecords();
        double s = 0;
        qint64 tailMs = 0;
        QString why;
        if (!b.readOut(&s, &tailMs, &why)) {
            state.SkipWithError(why.toStdString().c_str());
            return;
        }
        window += s;
        tail += tailMs;
        if (pace > 0)
            linkSeconds += double(b.peer->received().size() + b.peer->sent().size()) / pace;
        state.PauseTiming();
        if (pace == 0) {
            QElapsedTimer t;
            t.start();
            records = b.driverReadOut();
            driver += double(t.nsecsElapsed()) / 1e9;
        }
        state.ResumeTiming();
        ++iterations;
    }
    if (iterations == 0)
        return;
    state.counters["reports"] = Reports;
    if (pace > 0) {
        state.counters["of_link"] = linkSeconds / window;
        state.counters["tail_ms"] = double(tail) / iterations;
    } else {
        state.counters["records"] = records;
        state.counters["ms_per_record"] = window * 1000 / iterations / std::max(records, 1);
        state.counters["driver_ms_per_record"] = driver * 1000 / iterations / std::max(records, 1);
    }
}

void BM_RegisterReadOutPaced(benchmark::State &state)
{
    run(state, Device::Register, LinkBytesPerSecond);
}
BENCHMARK(BM_RegisterReadOutPaced)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RegisterReadOutUnpaced(benchmark::State &state)
{
    run(state, Device::Register, 0);
}
BENCHMARK(BM_RegisterReadOutUnpaced)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TaximeterReadOutPaced(benchmark::State &state)
{
    run(state, Device::Taximeter, LinkBytesPerSecond);
}
BENCHMARK(BM_TaximeterReadOutPaced)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TaximeterReadOutUnpaced(benchmark::State &state)
{
    run(state, Device::Taximeter, 0);
}
BENCHMARK(BM_TaximeterReadOutUnpaced)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same paced line reached over TCP (a serial server or a pacing proxy in between).
void BM_RegisterReadOutPacedTcp(benchmark::State &state)
{
    run(state, Device::Register, LinkBytesPerSecond, Link::Tcp);
}
BENCHMARK(BM_RegisterReadOutPacedTcp)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TaximeterReadOutPacedTcp(benchmark::State &state)
{
    run(state, Device::Taximeter, LinkBytesPerSecond, Link::Tcp);
}
BENCHMARK(BM_TaximeterReadOutPacedTcp)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Window positions and the program's folders stay out of the user's own.
    QTemporaryDir root;
    initTestFolders(root.path());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
