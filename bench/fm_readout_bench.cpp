// A whole fiscal-memory read-out over TCP on the loopback: positioning, then
// record after record to the end of data, as the printouts window runs it,
// against the fiscal-printer emulator serving the shared scenario. A printer
// keeps thousands of records, so the cost per record is what matters here.
#include "printer/FPrinter.h"
#include "tests/emulators/EmulatorPeer.h"
#include "tests/emulators/FiscalPrinterEmulator.h"

#include <benchmark/benchmark.h>

namespace {

void readOut(benchmark::State &state, bool r58)
{
    FiscalPrinterEmulator emulator;
    emulator.setR58(r58);
    EmulatorPeer peer(emulator, EmulatorPeer::Transport::Tcp);
    peer.start();
    TFPrinter printer;
    printer.SetIP(peer.host().toLatin1());
    printer.SetTCPPort(peer.port());
    printer.SetUseTCPConnection(true);
    printer.SetProtocolVersion(r58 ? prVESTRAK_R58 : prPOSNET);
    qint64 records = 0;
    for (auto _ : state) {
        printer.FMSetFirstRecord("1", 4);
        RFMRecord r;
        int n = 0;
        for (; n < 10000; ++n) {
            printer.FMReadRecord(r, false, false);
            if (printer.FMEOF())
                break;
        }
        if (n == 0) {
            state.SkipWithError("no records");
            break;
        }
        records += n;
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(records);
}

void BM_ReadOutOverTcp(benchmark::State &state)
{
    readOut(state, false);
}
BENCHMARK(BM_ReadOutOverTcp)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ReadOutOverTcpInR58Packets(benchmark::State &state)
{
    readOut(state, true);
}
BENCHMARK(BM_ReadOutOverTcpInR58Packets)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
