// A long multi-frame answer of the cash register over TCP loopback: the
// driver's whole read request (handshake, start packet, one ACK per frame)
// against the emulator, next to a bare client that makes the same exchange
// with nothing but the socket. "ratio" is driver time / bare time in the same
// run, "us_per_frame" the driver's time per frame: a fixed sleep on the path
// of a frame would show as a floor of a millisecond per frame.
#include "bench/BenchOnce.h"
#include "cashregister/RuvikDevice.h"
#include "cashregister/RuvikProtocol.h"
#include "platform/TcpClient.h"
#include "tests/emulators/CashRegisterEmulator.h"
#include "tests/emulators/EmulatorPeer.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

namespace {

constexpr int Frames = 400;

CashRegisterScenario longAnswer()
{
    CashRegisterScenario s;
    for (int i = 0; i < Frames; ++i)
        s.add("W", "RWD" + QByteArray::number(i).rightJustified(6, '0') + QByteArray(50, 'x'));
    return s;
}

// The same exchange with the bare socket: ENQ, start packet, EOT, then an ACK per frame.
bool bareExchange(quint16 port)
{
    TcpClient c;
    c.setHost(QStringLiteral("127.0.0.1"));
    c.setPort(port);
    c.connectToHost();
    const auto one = [&] { return c.readExactly(1, 2000); };
    c.write("\x05");
    if (one() != "\x06")
        return false;
    c.write(Ruvik::frameOf(Ruvik::startPacketText('W', 0, "", "", -1)));
    if (one() != "\x06")
        return false;
    c.write("\x04");
    if (one() != "\x05")
        return false;
    c.write("\x06");
    int frames = 0;
    QByteArray rest;
    for (;;) {
        const QByteArray first = one();
        if (first == "\x04")
            break;
        rest.clear();
        while (Ruvik::frameLength(rest, false) < 0)
            rest += c.readSome(4096, 2000); // the register waits for the ACK: nothing follows the frame
        c.write("\x06");
        ++frames;
    }
    c.write("\x04");
    return frames == Frames;
}

void BM_LongAnswerOverTcp(benchmark::State &state)
{
    CashRegisterEmulator reg(longAnswer());
    EmulatorPeer peer(reg, EmulatorPeer::Transport::Tcp);
    peer.start();
    TRuvikDevice d;
    d.SetDeviceType(dtTcpConnection);
    d.SetIp("127.0.0.1");
    d.SetRemotePort(peer.port());

    qint64 driverNs = 0, bareNs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!bareExchange(peer.port())) {
            state.SkipWithError("bare exchange failed");
            break;
        }
        bareNs += t.nsecsElapsed();
        t.restart();
        if (d.LoadPackets(kptDayRep, "", "", false, false, false) != Frames) {
            state.SkipWithError("read request failed");
            break;
        }
        driverNs += t.nsecsElapsed();
    }
    const double n = double(state.iterations()) * Frames;
    state.counters["us_per_frame"] = double(driverNs) / 1000.0 / n;
    state.counters["bare_us_per_frame"] = double(bareNs) / 1000.0 / n;
    state.counters["ratio"] = bareNs ? double(driverNs) / double(bareNs) : 0.0;
    state.SetItemsProcessed(int64_t(n));
}
BENCHMARK(BM_LongAnswerOverTcp)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(benchonce::iterations(5));

} // namespace
