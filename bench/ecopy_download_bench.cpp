// An electronic-copy download over TCP on the loopback, as the printouts
// window runs one: the media lists by name, then a few hundred daily report
// files by number, each stored in its hundreds folder, against the printer
// emulator serving its sample copy. Small and big packets; the cost per file
// and the bytes per second are what matter.
#include "foundation/Config.h"
#include "printer/FPrinter.h"
#include "tests/emulators/ECopySample.h"
#include "tests/emulators/ECopyServer.h"
#include "tests/emulators/EmulatorPeer.h"
#include "tests/emulators/FiscalPrinterEmulator.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int Reports = 300;
const QByteArray UN = "ABC1234567890";

void download(benchmark::State &state, bool big)
{
    FiscalPrinterEmulator emulator;
    ECopyServer server(emulator);
    loadSampleCopy(server, UN, 1, Reports);
    EmulatorPeer peer(emulator, EmulatorPeer::Transport::Tcp);
    peer.start();
    TFPrinter printer;
    printer.SetIP(peer.host().toLatin1());
    printer.SetTCPPort(peer.port());
    printer.SetUseTCPConnection(true);
    const bool savedBig = Config().BigPackets;
    Config().BigPackets = big;
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    qint64 files = 0, bytes = 0;
    for (auto _ : state) {
        for (const char *name : {"id.txt", "idhist.txt"}) {
            if (!printer.ECopyGetFile(name, folder + QLatin1StringView(name), QByteArray(), false)) {
                state.SkipWithError("a media list did not come");
                break;
            }
            bytes += printer.LastFileData().size();
        }
        for (int n = 1; n <= Reports; ++n) {
            QString file;
            if (!printer.ECopyGetFileByNo(n, folder, false, file, UN, false)) {
                state.SkipWithError("a report did not come");
                break;
            }
            bytes += printer.LastFileData().size();
        }
        files += 2 + Reports;
    }
    Config().BigPackets = savedBig;
    state.SetItemsProcessed(files);
    state.SetBytesProcessed(bytes);
}

void BM_ECopyDownloadSmallPackets(benchmark::State &state)
{
    download(state, false);
}
BENCHMARK(BM_ECopyDownloadSmallPackets)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ECopyDownloadBigPackets(benchmark::State &state)
{
    download(state, true);
}
BENCHMARK(BM_ECopyDownloadBigPackets)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
