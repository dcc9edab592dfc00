// Command/answer round trips of the port component over a pseudo-terminal.
// A read-out is thousands of these, so each must cost what the bytes cost:
// a fixed sleep on the path would show up here as a floor of milliseconds.
#include "foundation/serial/KYXCommDevice.h"
#include "tests/emulators/EmulatorPeer.h"
#include "tests/emulators/ScriptedHandler.h"

#include <benchmark/benchmark.h>

namespace {

struct Link
{
    ScriptedHandler script;
    EmulatorPeer peer{script};
    TKYXCommDevice port;
    Link()
    {
        script.on("\x1bP#u\x1b\\", "\x1bP1#X/ABC12345678\x1b\\");
        script.on("\x05", "\x60");
        peer.start();
        port.SetPortName(peer.slavePath());
        port.SetUseRdTimeouts(true);
        port.SetRdTimeout(6000);
        port.SetActive(true);
    }
};

// A framed command and an answer read up to its end marker.
void BM_CommandAnswerToEndMarker(benchmark::State &state)
{
    Link link;
    QByteArray answer;
    for (auto _ : state) {
        if (!link.port.Write("\x1bP#u\x1b\\") || !link.port.Read(answer, 1024, "\\")) {
            state.SkipWithError("transfer failed");
            break;
        }
        benchmark::DoNotOptimize(answer);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CommandAnswerToEndMarker)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A status byte: one byte out, exactly one byte back.
void BM_StatusByte(benchmark::State &state)
{
    Link link;
    QByteArray answer;
    for (auto _ : state) {
        if (!link.port.Write("\x05") || !link.port.Read(answer, 1)) {
            state.SkipWithError("transfer failed");
            break;
        }
        benchmark::DoNotOptimize(answer);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StatusByte)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
