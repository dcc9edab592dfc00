#pragma once
// The cash-register driver pointed at an emulated register over a serial
// pseudo-terminal, TCP or the test hub service, with short time limits.

#include "cashregister/RuvikDevice.h"
#include "tests/emulators/EmulatorPeer.h"
#include "tests/emulators/HubService.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

enum class Kind { Pty, Tcp, Hub };

inline EmulatorPeer::Transport transportOf(Kind kind)
{
    return kind == Kind::Pty ? EmulatorPeer::Transport::Pty : EmulatorPeer::Transport::Tcp;
}

// Points `d` at the started `peer`; over the hub the returned service (kept
// alive by the caller) bridges channel 3 to it, its socket in `dir`.
inline std::unique_ptr<HubService> pointDriverAt(TRuvikDevice &d, EmulatorPeer &peer, Kind kind, const QTemporaryDir &dir,
                                                 int limitMs)
{
    std::unique_ptr<HubService> hub;
    switch (kind) {
    case Kind::Pty:
        d.SetDeviceType(dtSerialPort);
        d.Comm.SetPortName(peer.slavePath());
        break;
    case Kind::Tcp:
        d.SetDeviceType(dtTcpConnection);
        d.SetIp("127.0.0.1");
        d.SetRemotePort(peer.port());
        break;
    case Kind::Hub:
        hub = std::make_unique<HubService>(dir.filePath(QStringLiteral("hub.sock")));
        hub->addChannel(3, peer.host(), peer.port());
        hub->start();
        d.SetHubSocketPath(hub->socketPath());
        d.SetDeviceType(dtConnectionHub);
        d.ChannelID = 3;
        d.ChannelName = "KASA";
        break;
    }
    d.SetTimeout(limitMs);
    d.Timings.Reception = limitMs;
    d.Timings.TcpRead = limitMs;
    d.Timings.RecoveryPause = 50;
    return hub;
}

// The closing bytes of an exchange (its EOT) may still be on their way to the
// register when the driver returns: waits until nothing more has arrived for
// 200 ms, so that the peer's records can start anew.
inline void waitUntilQuiet(const EmulatorPeer &peer)
{
    for (QByteArray seen = peer.received(); QTest::qWaitFor([&] { return peer.received() != seen; }, 200);)
        seen = peer.received();
}
