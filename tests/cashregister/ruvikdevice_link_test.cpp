// The cash-register driver's link against emulator peers: over a
// pseudo-terminal, over TCP on the loopback and through the test hub service.
#include "cashregister/RuvikDevice.h"
#include "platform/Deadline.h"
#include "platform/HubClient.h"
#include "support/HeadlessUi.h"
#include "support/QtPrinters.h"
#include "tests/emulators/EchoHandler.h"
#include "tests/emulators/EmulatorPeer.h"
#include "tests/emulators/HubService.h"
#include "tests/emulators/ScriptedHandler.h"
#include "tests/cashregister/RegisterLink.h"
#include "cashregister/RuvikProtocol.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

const QString kUserBreak = QStringLiteral("Błędna komunikacja z kasą przerwana przez użytkownika");
// A frame: STX, text, ETX, four check characters.
const QByteArray kFrame = QByteArray("\x02") + "07#01;T" + "\x03" + "1A2B";

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A port that is free (nothing listens on it).
quint16 closedPort()
{
    EchoHandler echo;
    EmulatorPeer p(echo, EmulatorPeer::Transport::Tcp);
    p.start();
    const quint16 port = p.port();
    p.stop();
    return port;
}

} // namespace

TEST(RuvikLink, StartsClosedOnASerialPortAndKindChangesDropTheMultiplexer)
{
    HeadlessUi ui;
    TRuvikDevice d;
    EXPECT_EQ(d.DeviceType(), dtSerialPort);
    EXPECT_FALSE(d.Active());
    EXPECT_EQ(d.Comm.PortName(), QStringLiteral("COM1"));
    EXPECT_EQ(d.Comm.BaudRate(), cbr9600);
    EXPECT_EQ(d.Comm.DCBFlags(), (TKYXDCBFlags{dcbBinary, dcbDtrEnable, dcbRtsEnable}));
    EXPECT_EQ(d.Comm.RdTimeout(), 6000);
    EXPECT_EQ(d._Comm.DCBFlags(), (TKYXDCBFlags{dcbBinary, dcbAbortOnError}));
    for (TRuvikDeviceType t : {dtSerialPort, dtConnectionHub, dtTcpConnection, dtUdpConnection}) {
        d.UseMultiplexer = true;
        d.SetDeviceType(t);
        EXPECT_FALSE(d.UseMultiplexer);
        EXPECT_EQ(d.DeviceType(), t);
    }
}

TEST(RuvikLink, SerialPortTestWritesReadsAndFrames)
{
    HeadlessUi ui;
    ScriptedHandler script;
    EmulatorPeer peer(script);
    peer.start();
    TRuvikDevice d;
    d.SetDeviceType(dtSerialPort);

    // A port that is not there fails the test silently.
    d.Comm.SetPortName(QStringLiteral("/dev/ttyNONE7"));
    EXPECT_FALSE(d.Open("COM1"));
    EXPECT_TRUE(ui.boxes().isEmpty());

    d.Comm.SetPortName(peer.slavePath());
    EXPECT_TRUE(d.Open("COM1"));
    EXPECT_FALSE(d.Comm.Active()); // opened and closed again

    script.on("\x05", kFrame.left(4));
    d.SetActive(true);
    ASSERT_TRUE(d.Write("\x05"));
    ASSERT_TRUE(peer.waitForReceived(1, 2000));
    EXPECT_EQ(peer.received(), QByteArray("\x05"));
    // The frame's rest comes later: the read ends once the terminator stands
    // fifth from the end, with every byte once.
    std::thread late([&] {
        sleepMs(60);
        peer.send(kFrame.mid(4));
    });
    QByteArray frame;
    EXPECT_TRUE(d.ReadPacket(frame, 0, QByteArray("\x03\x17")));
    late.join();
    EXPECT_EQ(frame, kFrame);

    // The smallest frame completes as its last check character arrives.
    const QByteArray tiny = QByteArray("\x02T\x03") + "0000";
    peer.send(tiny);
    EXPECT_TRUE(d.ReadPacket(frame, 0, QByteArray("\x03\x17")));
    EXPECT_EQ(frame, tiny);

    peer.send("\x06");
    QByteArray ack;
    EXPECT_TRUE(d.Read(ack, 1));
    EXPECT_EQ(ack, QByteArray("\x06"));
    d.CloseComPort();
    EXPECT_FALSE(d.Comm.Active());
}

TEST(RuvikLink, TcpConnectionFailureShowsAtTheFirstWrite)
{
    HeadlessUi ui;
    TRuvikDevice d;
    d.SetIp("127.0.0.1");
    d.SetRemotePort(closedPort());
    d.SetDeviceType(dtTcpConnection);
    EXPECT_TRUE(d.Open("COM1")); // a TCP link that did not connect still counts as open
    d.SetActive(true);
    EXPECT_FALSE(d.TcpConnected());
    ui.expectBox(QStringLiteral("TCP: błąd zapisu."));
    EXPECT_FALSE(d.Write("\x05"));
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
    EXPECT_EQ(ui.boxes().at(0).caption, QStringLiteral("Błąd komunikacji z kasą"));
    EXPECT_EQ(ui.boxes().at(0).icon, MsgIcon::Error);
}

TEST(RuvikLink, TcpFramesComeWholeWithEveryByte)
{
    HeadlessUi ui;
    EchoHandler echo;
    EmulatorPeer peer(echo, EmulatorPeer::Transport::Tcp);
    peer.start();
    TRuvikDevice d;
    d.SetIp("127.0.0.1");
    d.SetRemotePort(peer.port());
    d.SetDeviceType(dtTcpConnection);
    d.SetActive(true);
    ASSERT_TRUE(d.TcpConnected());

    // Written and echoed back: a frame in one piece.
    ASSERT_TRUE(d.Write(kFrame));
    QByteArray frame;
    EXPECT_TRUE(d.ReadPacket(frame, 0, QByteArray()));
    EXPECT_EQ(frame, kFrame);

    // In two pieces with a pause longer than a chunk's 10 ms: returned once, every byte once.
    std::thread sender([&] {
        peer.send(kFrame.left(5));
        sleepMs(80);
        peer.send(kFrame.mid(5));
    });
    EXPECT_TRUE(d.ReadPacket(frame, 0, QByteArray()));
    sender.join();
    EXPECT_EQ(frame, kFrame);

    // A zero byte is data like any other: nothing after it is lost.
    std::thread zero([&] {
        peer.send(QByteArray("\x02" "AB\0ZZ", 6));
        sleepMs(80);
        peer.send(QByteArray("\x03") + "9999");
    });
    EXPECT_TRUE(d.ReadPacket(frame, 0, QByteArray()));
    zero.join();
    EXPECT_EQ(frame, QByteArray("\x02" "AB\0ZZ\x03" "9999", 11));

    // Fixed-length reads.
    peer.send("\x06\x15");
    QByteArray two;
    EXPECT_TRUE(d.Read(two, 2));
    EXPECT_EQ(two, QByteArray("\x06\x15"));

    d.CloseComPort();
    EXPECT_FALSE(d.TcpConnected());
}

TEST(RuvikLink, EscDuringATcpReadBreaksItAndEmptiesTheBuffer)
{
    HeadlessUi ui;
    EchoHandler echo;
    EmulatorPeer peer(echo, EmulatorPeer::Transport::Tcp);
    peer.start();
    TRuvikDevice d;
    d.SetIp("127.0.0.1");
    d.SetRemotePort(peer.port());
    d.SetDeviceType(dtTcpConnection);
    d.SetActive(true);
    peer.send("\x02" "half");
    sleepMs(50);
    ui.cancel().set(); // Esc
    ui.expectBox(kUserBreak);
    QByteArray frame;
    EXPECT_THROW(d.ReadPacket(frame, 0, QByteArray()), RuvikDevices::ECommError);
    EXPECT_FALSE(ui.cancel().isSet()); // one press breaks once
    // What had come before the break is gone with it.
    peer.send(kFrame);
    EXPECT_TRUE(d.ReadPacket(frame, 0, QByteArray()));
    EXPECT_EQ(frame, kFrame);
}

TEST(RuvikLink, HubChannelConnectsWritesReadsAndDisconnects)
{
    HeadlessUi ui;
    QTemporaryDir dir;
    EchoHandler echo;
    EmulatorPeer peer(echo, EmulatorPeer::Transport::Tcp);
    peer.start();
    HubService hub(dir.filePath(QStringLiteral("hub.sock")));
    hub.addChannel(2, peer.host(), peer.port());
    hub.start();

    TRuvikDevice d;
    d.SetHubSocketPath(hub.socketPath());
    d.ChannelID = 2;
    d.ChannelName = "Przegl\xb9" "darka - Kasa";
    d.SetDeviceType(dtConnectionHub);
    EXPECT_TRUE(d.Open("VUXCOMMHUB Mirel"));
    EXPECT_EQ(hub.openLinks(), 0); // the test closed its link again
    ASSERT_EQ(hub.connects().size(), 1);
    EXPECT_EQ(hub.connects()[0].channel, 2);
    EXPECT_EQ(hub.connects()[0].channelName, d.ChannelName);
    EXPECT_EQ(hub.connects()[0].linkName, d.ChannelName);
    EXPECT_TRUE(hub.connects()[0].master);

    d.SetActive(true);
    ASSERT_FALSE(d.HubLink().isEmpty());
    d.CommunicationReset();
    ASSERT_TRUE(d.Write(kFrame));
    QByteArray frame;
    EXPECT_TRUE(d.ReadPacket(frame, 0, QByteArray()));
    EXPECT_EQ(frame, kFrame);

    // The hub reads fixed lengths only.
    ui.expectBox(QStringLiteral("wymagana funkcjonalność EOF w Read()"));
    EXPECT_THROW(d.Read(frame, 3, "\x03"), RuvikDevices::ECommError);

    d.CloseComPort();
    EXPECT_TRUE(d.HubLink().isEmpty());
    EXPECT_EQ(hub.openLinks(), 0);
    ui.expectBox(QStringLiteral("CommHub: błąd zapisu."));
    EXPECT_THROW(d.Write("x"), RuvikDevices::ECommError);
}

// A hub service that hangs in the middle of an exchange: the read's call
// waits out its time-out, which ends the session and the link with it.
// Closing the link then calls the service no more, and once it answers
// again the next opening connects a link of its own.
TEST(RuvikLink, AHubLinkWhoseServiceHungIsClosedWithoutAnotherCall)
{
    HeadlessUi ui;
    QTemporaryDir dir;
    EchoHandler echo;
    EmulatorPeer peer(echo, EmulatorPeer::Transport::Tcp);
    peer.start();
    HubService hub(dir.filePath(QStringLiteral("hub.sock")));
    hub.addChannel(2, peer.host(), peer.port());
    hub.start();

    TRuvikDevice d;
    d.SetHubSocketPath(hub.socketPath());
    d.ChannelID = 2;
    d.ChannelName = "Kasa";
    d.SetDeviceType(dtConnectionHub);
    d.SetActive(true);
    ASSERT_FALSE(d.HubLink().isEmpty());
    const qsizetype before = hub.requests().size();
    hub.setSilent(true);
    QByteArray got;
    EXPECT_THROW(d.Read(got, 1), EHubError);
    d.CloseComPort();
    EXPECT_TRUE(d.HubLink().isEmpty());
    const QList<QByteArray> asked = hub.requests().mid(before);
    ASSERT_EQ(asked.size(), 1) << QByteArray(asked.join('|')).toStdString();
    EXPECT_TRUE(asked[0].startsWith("READ ")) << asked[0].toStdString();

    hub.setSilent(false);
    d.SetActive(true);
    ASSERT_FALSE(d.HubLink().isEmpty());
    ASSERT_TRUE(d.Write(kFrame));
    QByteArray frame;
    EXPECT_TRUE(d.ReadPacket(frame, 0, QByteArray()));
    EXPECT_EQ(frame, kFrame);
    d.CloseComPort();
    EXPECT_EQ(hub.openLinks(), 0);
}

TEST(RuvikLink, WithoutAHubTheTestFails)
{
    HeadlessUi ui;
    QTemporaryDir dir;
    TRuvikDevice d;
    d.SetHubSocketPath(dir.filePath(QStringLiteral("none.sock")));
    d.SetDeviceType(dtConnectionHub);
    EXPECT_FALSE(d.Open("VUXCOMMHUB Borsal"));
}

TEST(RuvikLink, UdpSendsOnly)
{
    HeadlessUi ui;
    TRuvikDevice d;
    d.SetIp("127.0.0.1");
    d.SetRemotePort(closedPort());
    d.SetDeviceType(dtUdpConnection);
    d.SetActive(true);
    EXPECT_TRUE(d.Write("ping"));
    QByteArray none;
    EXPECT_FALSE(d.ReadPacket(none, 0, QByteArray()));
    EXPECT_TRUE(d.Read(none, 0));
    ui.expectBox(QStringLiteral("UDP: błąd odczytu."));
    EXPECT_THROW(d.Read(none, 1), RuvikDevices::ECommError);
}

TEST(RuvikLink, Statistics)
{
    TStatistic s;
    const qint64 start = TRuvikDevice::Ticks();
    TRuvikDevice::UpdateStatistic(start, s);
    TRuvikDevice::UpdateStatistic(start - 5000000, s);
    EXPECT_EQ(s.count, 2u);
    EXPECT_GE(s.max_time, 5000000);
    EXPECT_LT(s.min_time, s.max_time);
    EXPECT_EQ(s.total >= s.min_time + s.max_time, true);
}

// Frames that reach the driver in one read (a late frame and the copy that
// answered the NAK, a frame and the register's EOT) are taken one by one on
// every link: each read gets one frame, with a terminator among its data
// where it has one, and what came after it waits for the next read.
class RuvikLinkKinds : public ::testing::TestWithParam<Kind>
{
};

TEST_P(RuvikLinkKinds, FramesThatComeInOneReadAreTakenOneByOne)
{
    HeadlessUi ui;
    EchoHandler echo;
    EmulatorPeer peer(echo, transportOf(GetParam()));
    peer.start();
    QTemporaryDir dir;
    TRuvikDevice d;
    const auto hub = pointDriverAt(d, peer, GetParam(), dir, 1500);
    const QByteArray first = Ruvik::frameOf(QByteArray("D@000001 ab") + Ruvik::cETX + "1234cd");
    const QByteArray second = Ruvik::frameOf("D@000002 ef");
    d.SetActive(true);
    d.CommunicationReset();
    // Echoed back in one piece.
    ASSERT_TRUE(d.Write(first + second + second + Ruvik::cEOT));
    for (const QByteArray &expected : {first, second, second}) {
        QByteArray stx, rest;
        ASSERT_TRUE(d.Read(stx, 1));
        ASSERT_EQ(stx, QByteArray(1, Ruvik::cSTX));
        EXPECT_TRUE(d.ReadPacket(rest, 0, QByteArray(Ruvik::ETXETB)));
        EXPECT_EQ(stx + rest, expected);
    }
    QByteArray eot;
    EXPECT_TRUE(d.Read(eot, 1));
    EXPECT_EQ(eot, QByteArray(1, Ruvik::cEOT));
    d.CloseComPort();
    EXPECT_TRUE(ui.boxes().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Links, RuvikLinkKinds, ::testing::Values(Kind::Pty, Kind::Tcp, Kind::Hub),
                         [](const auto &info) {
                             return std::string(info.param == Kind::Pty ? "Pty" : info.param == Kind::Tcp ? "Tcp" : "Hub");
                         });
