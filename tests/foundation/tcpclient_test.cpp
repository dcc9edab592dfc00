// The TCP client against the emulator's TCP listener on the loopback.
#include "platform/Deadline.h"
#include "platform/TcpClient.h"
#include "tests/emulators/EmulatorPeer.h"
#include "tests/emulators/ScriptedHandler.h"
#include "tests/support/Fixtures.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class TcpLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        peer.start();
        client.setHost(peer.host());
        client.setPort(peer.port());
    }
    ScriptedHandler script;
    EmulatorPeer peer{script, EmulatorPeer::Transport::Tcp};
    TcpClient client;
};

} // namespace

TEST(TcpClient, ARefusedConnectionIsOneClearError)
{
    TcpClient c;
    c.setHost(QStringLiteral("127.0.0.1"));
    const quint16 port = refusingLoopbackPort();
    c.setPort(port);
    try {
        c.connectToHost();
        FAIL() << "connected to a closed port";
    } catch (const ETcpError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("127.0.0.1:%1").arg(port))) << e.what();
        EXPECT_EQ(e.systemError(), ECONNREFUSED);
    }
    EXPECT_FALSE(c.isConnected());
    EXPECT_THROW(c.write("x"), ETcpError); // nothing to send on
    EXPECT_THROW(c.readExactly(1, 10), ETcpError);
}

TEST(TcpClient, AnUnknownHostNameFailsWithinTheConnectTimeOut)
{
    TcpClient c;
    c.setHost(QStringLiteral("no-such-host.invalid"));
    c.setPort(5001);
    EXPECT_EQ(c.connectTimeout(), 0); // 0: the default 3000 ms
    QElapsedTimer t;
    t.start();
    EXPECT_THROW(c.connectToHost(), ETcpError);
    EXPECT_LT(t.elapsed(), 10000);
}

TEST_F(TcpLink, ExchangesBytesBothWays)
{
    script.on("#u", "\x1bP1/ABC123\x1b\\");
    client.connectToHost();
    EXPECT_TRUE(client.isConnected());
    client.write("#u");
    EXPECT_EQ(client.readExactly(12, 10000), QByteArray("\x1bP1/ABC123\x1b\\"));
    EXPECT_EQ(peer.received(), "#u");
}

TEST_F(TcpLink, BytesThatCameTooLateStayForTheNextRead)
{
    // The rest of the answer is sent only once the short read has given up,
    // so no load on the test machine can bring it early.
    script.on("Q", "he");
    client.connectToHost();
    client.write("Q");
    ASSERT_TRUE(peer.waitForReceived(1, 10000));
    EXPECT_THROW(client.readExactly(5, 150), ETcpReadTimeout);
    peer.send("llo");
    EXPECT_EQ(client.readExactly(5, 10000), "hello"); // nothing lost, nothing doubled

    script.clear();
    client.write("Q");
    ASSERT_TRUE(peer.waitForReceived(2, 10000));
    EXPECT_EQ(client.readSome(10, 50), QByteArray()); // not yet
    peer.send("hello");
    EXPECT_EQ(client.readExactly(5, 10000), "hello");
}

TEST_F(TcpLink, APacedLineCarriesNoFasterThanItsPace)
{
    // 100 bytes per second: a 2-byte command and a 40-byte answer need at
    // least 0.42 s of line. The clock gives lower bounds only, which no load
    // can break: the first 20 bytes of the answer are not there before 0.2 s
    // after the command was sent, the whole answer not before 0.4 s, and it
    // comes in order.
    const QByteArray answer(40, 'x');
    script.on("#u", answer);
    peer.setPace(100);
    client.connectToHost();
    QElapsedTimer t;
    t.start();
    client.write("#u");
    EXPECT_EQ(client.readExactly(20, 10000), answer.left(20));
    EXPECT_GE(t.elapsed(), 200);
    EXPECT_EQ(client.readExactly(20, 10000), answer.mid(20));
    EXPECT_GE(t.elapsed(), 400);
    EXPECT_EQ(peer.sent(), answer);
}

TEST_F(TcpLink, ReadSomeHandsOutWhatIsThere)
{
    script.on("Q", "abcdef");
    client.connectToHost();
    client.write("Q");
    ASSERT_TRUE(peer.waitForReceived(1, 10000));
    Deadline limit(3000);
    while (client.bytesAvailable() < 6 && !limit.expired())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(client.readSome(4, 0), "abcd");
    EXPECT_EQ(client.readSome(4, 0), "ef");
}

TEST_F(TcpLink, APeerThatClosesIsReportedNotSwallowed)
{
    client.connectToHost();
    Deadline up(10000);
    while (!peer.clientConnected() && !up.expired())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    peer.closeLink();
    EXPECT_THROW(client.readExactly(1, 10000), ETcpConnectionClosed);
    // A send into a closed connection fails at the latest on the second try.
    bool failed = false;
    for (int i = 0; i < 20 && !failed; ++i) {
        try {
            client.write("data");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } catch (const ETcpError &) {
            failed = true;
        }
    }
    EXPECT_TRUE(failed);
}

TEST_F(TcpLink, CancelEndsAWaitAndThePumpRuns)
{
    client.connectToHost();
    std::atomic<bool> esc{false};
    int pumps = 0;
    WaitHooks hooks;
    hooks.pump = [&] { ++pumps; };
    hooks.cancelled = [&] { return esc.load(); };
    client.setWaitHooks(hooks);
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        esc = true;
    });
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(client.readExactly(1, 60000), ETcpCancelled);
    t.join();
    EXPECT_LT(timer.elapsed(), 30000); // far below the read's own minute
    EXPECT_GE(pumps, 2);
}

TEST_F(TcpLink, ReconnectingReplacesTheConnection)
{
    script.on("Q", "A");
    client.connectToHost();
    client.connectToHost();
    client.write("Q");
    EXPECT_EQ(client.readExactly(1, 10000), "A");
    EXPECT_EQ(peer.connections(), 2);
    client.disconnect();
    EXPECT_FALSE(client.isConnected());
}

TEST(TcpClient, ConnectsOverIPv6WhenTheMachineHasIt)
{
    ScriptedHandler script;
    EmulatorPeer peer(script, EmulatorPeer::Transport::Tcp6);
    try {
        peer.start();
    } catch (const std::exception &e) {
        GTEST_SKIP() << "no IPv6 loopback: " << e.what();
    }
    script.on("Q", "six");
    TcpClient c;
    c.setHost(QStringLiteral("::1"));
    c.setPort(peer.port());
    c.connectToHost();
    c.write("Q");
    EXPECT_EQ(c.readExactly(3, 10000), "six");
}

namespace {
// Refuses the byte 'x' the way a broken emulator would: by throwing.
class ThrowingHandler : public ProtocolHandler
{
public:
    QByteArray received(const QByteArray &bytes) override
    {
        if (bytes.contains('x'))
            throw std::runtime_error("cannot handle x");
        return bytes;
    }
};
} // namespace

TEST(EmulatorPeerFaults, AThrowingHandlerIsRecordedAndThePeerGoesOn)
{
    ThrowingHandler h;
    EmulatorPeer peer{h, EmulatorPeer::Transport::Tcp};
    peer.start();
    TcpClient c;
    c.setHost(peer.host());
    c.setPort(peer.port());
    c.connectToHost();
    c.write("x");
    ASSERT_TRUE(peer.waitForReceived(1, 5000));
    // The peer is still there and answers what it can.
    c.write("ok");
    EXPECT_EQ(c.readExactly(2, 5000), QByteArray("ok"));
    EXPECT_EQ(peer.handlerErrors(), QStringList{QStringLiteral("cannot handle x")});
}
