// Command/answer round trips of the port component, on the two roads a
// serial port takes:
// - `pseudo_terminal`: a port with no transmitter of its own (an emulator, a
//   bridge to a network port): a write is done once the terminal took it;
// - `usb_adapter`: a port shown as a USB serial adapter (the AdapterChip of
//   the tests on the same pseudo-terminal): the driver's queue reads empty
//   but the chip's own buffer is unknown, so every write goes to the port's
//   worker and waits for the chip in slices, as it does on such an adapter.
// A read-out is thousands of these, so each must cost what the bytes cost:
// a fixed sleep on the path would show up here as a floor of milliseconds,
// and work the road adds per command (a hand-over to the worker, a timer and
// a signal for the slices) as CPU.
//
// The baseline, timed in the same loop, is a bare client that makes the same
// exchange through a pseudo-terminal of its own with nothing but write, poll
// and read: what the kernel's round trip costs on this machine now. Printed
// per exchange: us (the component's time, the row's figure), bare_us,
// ratio (the component's time over the bare client's; 1.0: the component
// adds nothing), and the same for the CPU of the whole process, the device's
// emulator and the port's worker included (cpu_us, bare_cpu_us, cpu_ratio).
// Compare the two roads by their ratios from one run; the machine's load moves
// the plain figures more than the ratios.
//
//   build-rel/bench/bench_serial_roundtrip_bench   (a Release build, see the README)
#include "foundation/serial/KYXCommDevice.h"
#include "tests/emulators/AdapterChip.h"
#include "tests/emulators/EmulatorPeer.h"
#include "tests/emulators/ScriptedHandler.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <ctime>
#include <memory>
#include <optional>

namespace {

const QByteArray Command = "\x1bP#u\x1b\\";
const QByteArray Answer = "\x1bP1#X/ABC12345678\x1b\\";
const QByteArray Status = "\x05";

void answerBoth(ScriptedHandler &script)
{
    script.on(Command, Answer);
    script.on(Status, "\x60");
}

enum Road { PseudoTerminal, UsbAdapter };

// The component on its road.
struct Link
{
    ScriptedHandler script;
    EmulatorPeer peer{script};
    std::optional<AdapterChip> chip;
    TKYXCommDevice port;
    explicit Link(Road road)
    {
        answerBoth(script);
        peer.start();
        if (road == UsbAdapter) {
            chip.emplace();
            peer.setAdapter(&*chip);
        }
        port.SetPortName(peer.slavePath());
        port.SetUseRdTimeouts(true);
        port.SetRdTimeout(6000);
        port.SetActive(true);
    }
    ~Link()
    {
        port.SetActive(false);
        peer.setAdapter(nullptr);
    }
};

// The bare client on a pseudo-terminal of its own.
struct Bare
{
    ScriptedHandler script;
    EmulatorPeer peer{script};
    int fd = -1;
    Bare()
    {
        answerBoth(script);
        peer.start();
        fd = ::open(QFile::encodeName(peer.slavePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            termios t{};
            ::tcgetattr(fd, &t);
            ::cfmakeraw(&t);
            ::tcsetattr(fd, TCSANOW, &t);
        }
    }
    ~Bare()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Writes the command and reads until `last` came (or `length` bytes).
    bool exchange(const QByteArray &out, qsizetype length, char last)
    {
        if (::write(fd, out.constData(), size_t(out.size())) != out.size())
            return false;
        char buf[256];
        qsizetype got = 0;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 6000) <= 0)
                return false;
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                return false;
            got += n;
            if (got >= length || buf[n - 1] == last)
                return true;
        }
    }
};

qint64 nowNs(clockid_t clock)
{
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// One exchange timed on the wall clock and on the process's CPU clock.
struct Cost
{
    qint64 wallNs = 0, cpuNs = 0;
    qint64 lastWallNs = 0;
    template<typename F>
    bool add(F &&exchange)
    {
        const qint64 cpu0 = nowNs(CLOCK_PROCESS_CPUTIME_ID), wall0 = nowNs(CLOCK_MONOTONIC);
        const bool ok = exchange();
        lastWallNs = nowNs(CLOCK_MONOTONIC) - wall0;
        wallNs += lastWallNs;
        cpuNs += nowNs(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
        return ok;
    }
};

// `statusByte`: one byte out, exactly one byte back; otherwise a framed
// command and an answer read up to its end marker.
void roundTrips(benchmark::State &state, bool statusByte)
{
    const Road road = Road(state.range(0));
    state.SetLabel(road == UsbAdapter ? "usb_adapter" : "pseudo_terminal");
    Link link(road);
    Bare bare;
    if (!link.port.Active() || bare.fd < 0) {
        state.SkipWithError("the port did not open");
        return;
    }
    const QByteArray &out = statusByte ? Status : Command;
    const qsizetype length = statusByte ? 1 : Answer.size();
    QByteArray answer;
    const auto component = [&] {
        return link.port.Write(out)
            && (statusByte ? link.port.Read(answer, 1) : link.port.Read(answer, 1024, "\\"));
    };
    const auto baseline = [&] { return bare.exchange(out, length, statusByte ? '\x60' : '\\'); };
    Cost mine, theirs;
    for (auto _ : state) {
        // In turn, so that both meet the same moments of the machine.
        if (!mine.add(component) || !theirs.add(baseline)) {
            state.SkipWithError("transfer failed");
            break;
        }
        benchmark::DoNotOptimize(answer);
        state.SetIterationTime(double(mine.lastWallNs) / 1e9); // the row's time is the component's
    }
    const double n = double(state.iterations());
    if (n <= 0)
        return;
    state.counters["us"] = double(mine.wallNs) / n / 1e3;
    state.counters["bare_us"] = double(theirs.wallNs) / n / 1e3;
    state.counters["ratio"] = theirs.wallNs > 0 ? double(mine.wallNs) / double(theirs.wallNs) : 0;
    state.counters["cpu_us"] = double(mine.cpuNs) / n / 1e3;
    state.counters["bare_cpu_us"] = double(theirs.cpuNs) / n / 1e3;
    state.counters["cpu_ratio"] = theirs.cpuNs > 0 ? double(mine.cpuNs) / double(theirs.cpuNs) : 0;
    state.SetItemsProcessed(state.iterations());
}

void BM_CommandAnswerToEndMarker(benchmark::State &state)
{
    roundTrips(state, false);
}
BENCHMARK(BM_CommandAnswerToEndMarker)->Arg(PseudoTerminal)->Arg(UsbAdapter)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_StatusByte(benchmark::State &state)
{
    roundTrips(state, true);
}
BENCHMARK(BM_StatusByte)->Arg(PseudoTerminal)->Arg(UsbAdapter)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
