// A fiscal printer's electronic-copy download over TCP on the loopback, the
// driver's part of it as the printouts window runs it: the printer's mode
// from its status byte, the media lists by name, then a few hundred daily
// report files by number under the names of that mode, each stored in its
// hundreds folder, with the window's progress text made after every packet.
// Small and big packets.
//
// The baseline, timed in the same loop against an emulator of its own that
// serves the same copy, is a bare client making the same exchanges with
// nothing but the socket: the request frames built, each answer read to its
// frame end and its end mark looked at, nothing decoded or stored. Printed:
// ms_per_file (the download) next to bare_ms_per_file, and ratio, the
// download's time over the bare client's (1.0: the driver and the storing
// cost nothing beyond the link); the bytes per second are the files' own.
//
//   build-rel/bench/bench_ecopy_download_bench   (a Release build, see the README)
#include "app/PrinoutsForm.h"
#include "bench/BenchOnce.h"
#include "foundation/Config.h"
#include "platform/TcpClient.h"
#include "printer/FPrinter.h"
#include "printer/PrinterProtocol.h"
#include "tests/emulators/ECopySample.h"
#include "tests/emulators/ECopyServer.h"
#include "tests/emulators/EmulatorPeer.h"
#include "tests/emulators/FiscalPrinterEmulator.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace PrinterProtocol;

namespace {

const int Reports = benchonce::size(300);
const QByteArray UN = "ABC1234567890";
const QList<QByteArray> MediaLists = {IdFileName, IdHistFileName};

// A printer holding the sample copy on a TCP port of the loopback.
struct Printer
{
    FiscalPrinterEmulator emulator;
    ECopyServer server{emulator};
    EmulatorPeer peer{emulator, EmulatorPeer::Transport::Tcp};
    Printer()
    {
        loadSampleCopy(server, UN, 1, Reports);
        peer.start();
    }
    // The bytes of every file the download fetches.
    qint64 copyBytes() const
    {
        qint64 n = 0;
        for (const QByteArray &name : MediaLists)
            n += server.rootFile(name).size();
        for (int r = 1; r <= Reports; ++r)
            n += server.reportFile(r).size();
        return n;
    }
};

// The bare client: one file fetched packet by packet, the answers read to
// their frame end and left undecoded. False when the printer has no such file
// or the link fails.
bool bareFile(TcpClient &c, bool big, const QByteArray &folder, const QByteArray &name)
{
    const QByteArray size = big ? ECopyBigPackets : ECopySmallPackets;
    QByteArray text = size + CmdECopy + QByteArray::number(ECopyStart) + '/' + QByteArray::number(ECopyKindFile) + '/'
                      + folder + CR + name + CR + CR + QByteArray::number(int(dfMixed)) + '/';
    const QByteArray next = size + CmdECopy + QByteArray::number(ECopyNext) + '/' + QByteArray::number(ECopyKindFile)
                            + '/' + CR + CR + CR + QByteArray::number(int(dfMixed)) + '/';
    for (;;) {
        c.write(FiscalPrinterEmulator::replyFrame(text, true));
        QByteArray answer;
        while (!answer.contains(FrameEnd)) {
            const QByteArray got = c.readSome(1 << 16, 2000);
            if (got.isEmpty())
                return false;
            answer += got;
        }
        // "@EP<number>/<end mark>/<name>" ...
        const qsizetype at = answer.indexOf(CmdECopy);
        if (at < 0)
            return false;
        const int mark = answer.mid(at + 3).split('/').value(1).toInt();
        if (mark == ECopyEndOfFile)
            return true;
        if (mark == ECopyEndOfTransfer)
            return false;
        text = next;
    }
}

bool bareDownload(Printer &p, bool big)
{
    TcpClient c;
    c.setHost(p.peer.host());
    c.setPort(p.peer.port());
    c.connectToHost();
    c.write(QByteArray(1, ENQ));
    const QByteArray status = c.readExactly(1, 2000);
    const bool fiscal = !status.isEmpty() && (quint8(status.at(0)) & ENQFiscalBit) != 0;
    for (const QByteArray &name : MediaLists)
        if (!bareFile(c, big, QByteArray(), name))
            return false;
    for (int n = 1; n <= Reports; ++n)
        if (!bareFile(c, big, ECopyServer::reportFolder(UN, n, fiscal, true), p.server.reportName(n)))
            return false;
    return true;
}

// The driver's download as the window runs it; the bytes of the files, -1 when one did not come.
qint64 download(TFPrinter &printer, const QString &folder)
{
    quint8 status = 0;
    printer.ReadStatusByte(ENQ, status);
    const bool fiscal = (status & ENQFiscalBit) != 0;
    qint64 bytes = 0;
    printer.SetOnProgressCallback({});
    for (const QByteArray &name : MediaLists) {
        if (!printer.ECopyGetFile(name, folder + QLatin1StringView(name), QByteArray(), false))
            return -1;
        bytes += printer.LastFileData().size();
    }
    printer.SetOnProgressCallback(
        [](qint64 total, qint64 speed) { benchmark::DoNotOptimize(TZELKBPrinoutsForm::ProgressText(total, speed)); });
    for (int n = 1; n <= Reports; ++n) {
        QString file;
        if (!printer.ECopyGetFileByNo(n, folder, fiscal, file, UN, false))
            return -1;
        bytes += printer.LastFileData().size();
    }
    printer.SetOnProgressCallback({});
    return bytes;
}

void run(benchmark::State &state, bool big)
{
    Printer forDriver, forBare;
    TFPrinter printer;
    printer.SetIP(forDriver.peer.host().toLatin1());
    printer.SetTCPPort(forDriver.peer.port());
    printer.SetUseTCPConnection(true);
    const bool savedBig = Config().BigPackets;
    Config().BigPackets = big;
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const qint64 copy = forDriver.copyBytes();
    qint64 files = 0, bytes = 0, driverNs = 0, bareNs = 0;
    for (auto _ : state) {
        // The row's own time is the download's; the bare client's is kept apart.
        state.PauseTiming();
        QElapsedTimer t;
        t.start();
        const bool bare = bareDownload(forBare, big);
        bareNs += t.nsecsElapsed();
        state.ResumeTiming();
        if (!bare) {
            state.SkipWithError("the bare client did not get every file");
            break;
        }
        t.restart();
        const qint64 got = download(printer, folder);
        driverNs += t.nsecsElapsed();
        if (got != copy) {
            state.SkipWithError(got < 0 ? "a file did not come" : "the files differ from the printer's copy");
            break;
        }
        files += 2 + Reports;
        bytes += got;
    }
    Config().BigPackets = savedBig;
    if (files == 0)
        return;
    state.SetItemsProcessed(files);
    state.SetBytesProcessed(bytes);
    state.counters["files"] = double(2 + Reports);
    state.counters["ms_per_file"] = double(driverNs) / 1e6 / double(files);
    state.counters["bare_ms_per_file"] = double(bareNs) / 1e6 / double(files);
    state.counters["ratio"] = double(driverNs) / double(bareNs);
}

void BM_ECopyDownloadSmallPackets(benchmark::State &state)
{
    run(state, false);
}
BENCHMARK(BM_ECopyDownloadSmallPackets)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ECopyDownloadBigPackets(benchmark::State &state)
{
    run(state, true);
}
BENCHMARK(BM_ECopyDownloadBigPackets)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
