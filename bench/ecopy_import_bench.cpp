// The electronic-copy import of the printouts window over TCP on the
// loopback, against the printer emulator unpaced: the media lists and a
// hundred daily report files, staged, listed and put in place as a user's
// import does. The baseline, measured in the same run, is the driver alone
// downloading the same files; the ratio of the two and the program's own
// cost per report file (the import's time less the download's, per file) are
// what matter.
#include "app/PrinoutsForm.h"
#include "app/StagedFolder.h"
#include "bench/BenchOnce.h"
#include "foundation/Config.h"
#include "printer/FPrinter.h"
#include "printer/PrinterProtocol.h"
#include "tests/emulators/ECopySample.h"
#include "tests/emulators/ECopyServer.h"
#include "tests/emulators/EmulatorPeer.h"
#include "tests/emulators/FiscalPrinterEmulator.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const int Reports = benchonce::size(100);
const QByteArray UN = "ABC1234567890";

void BM_ECopyImportAgainstDriverDownload(benchmark::State &state)
{
    FiscalPrinterEmulator emulator;
    ECopyServer server(emulator);
    loadSampleCopy(server, UN, 1, Reports);
    EmulatorPeer peer(emulator, EmulatorPeer::Transport::Tcp);
    peer.start();
    TFPrinter &printer = FPrinter();
    printer.SetIP(peer.host().toLatin1());
    printer.SetTCPPort(peer.port());
    printer.SetUseTCPConnection(true);
    QTemporaryDir dir;
    // What the import put aside goes on its own thread: it goes before `dir` does.
    const auto settle = qScopeGuard([] { TStagedFolder::waitForRemovals(); });
    quint8 status = 0;
    printer.ReadStatusByte(PrinterProtocol::ENQ, status);
    // As the window asks: a printer in fiscal mode keeps its reports under other names.
    const bool fiscal = (status & PrinterProtocol::ENQFiscalBit) != 0;
    qint64 bytes = 0, baselineNs = 0, importNs = 0, files = 0;
    for (auto _ : state) {
        // Baseline: the driver alone.
        const QString folder = dir.path() + QStringLiteral("/driver/");
        QDir().mkpath(folder);
        QElapsedTimer t;
        t.start();
        qint64 got = 0;
        for (const char *name : {"id.txt", "idhist.txt"}) {
            printer.ECopyGetFile(name, folder + QLatin1StringView(name), QByteArray(), false);
            got += printer.LastFileData().size();
        }
        for (int n = 1; n <= Reports; ++n) {
            QString file;
            if (!printer.ECopyGetFileByNo(n, folder, fiscal, file, UN, false)) {
                state.SkipWithError("a report did not come");
                return;
            }
            got += printer.LastFileData().size();
        }
        baselineNs += t.nsecsElapsed();

        // The window's import of the same copy.
        QDir(dir.path() + QStringLiteral("/import")).removeRecursively();
        TZELKBPrinoutsForm window;
        window.FSourceIndex = SDCardTransmission;
        window.FullRange = true;
        window.FExternalData = dir.path() + QStringLiteral("/import");
        t.restart();
        window.OpenData();
        importNs += t.nsecsElapsed();
        if (window.PrintoutsSet->count() != Reports) {
            state.SkipWithError("the import listed another number of files");
            return;
        }
        bytes += got;
        files += Reports;
    }
    state.SetBytesProcessed(bytes);
    state.counters["baseline_bytes_per_s"] =
        benchmark::Counter(double(bytes) / (double(baselineNs) / 1e9));
    state.counters["import_bytes_per_s"] = benchmark::Counter(double(bytes) / (double(importNs) / 1e9));
    state.counters["import_to_baseline"] = benchmark::Counter(double(importNs) / double(baselineNs));
    state.counters["own_us_per_file"] = benchmark::Counter(double(importNs - baselineNs) / 1e3 / double(files));
}
BENCHMARK(BM_ECopyImportAgainstDriverDownload)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(benchonce::iterations(3));

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ReleaseFPrinter();
    return 0;
}
