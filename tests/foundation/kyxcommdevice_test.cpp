// The serial port component against the emulator over a real pseudo-terminal.
#include "platform/Deadline.h"
#include "foundation/serial/KYXCommDevice.h"
#include "foundation/serial/LinkDialogs.h"
#include "platform/PlatformError.h"
#include "platform/SerialPortSpeed.h"
#include "platform/ThreadAlarm.h"
#include "foundation/Config.h"
#include "foundation/Logger.h"
#include "support/HeadlessUi.h"
#include "tests/emulators/AdapterChip.h"
#include "tests/emulators/EmulatorPeer.h"
#include "tests/emulators/ScriptedHandler.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// An XON or XOFF written by the device end is acted on by the terminal
// layer a moment later, on a kernel worker; nothing shows when. Generous, as
// a loaded test machine may run that worker late.
void flowControlTakesEffect()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
}

bool waitUntil(const std::function<bool()> &done, int ms = 5000)
{
    Deadline limit(ms);
    while (!done()) {
        if (limit.expired())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Whether this process may make a thread alarm (it may queue signals).
bool threadAlarmsCanBeMade()
{
    const ThreadAlarm probe(1000, 1000);
    return probe.armed();
}

// No signal may be queued while one lives (RLIMIT_SIGPENDING 0, as under
// prlimit --sigpending=0): no thread alarm can be made.
class NoSignalsQueued
{
public:
    NoSignalsQueued()
    {
        ::getrlimit(RLIMIT_SIGPENDING, &m_saved);
        rlimit none = m_saved;
        none.rlim_cur = 0;
        m_set = ::setrlimit(RLIMIT_SIGPENDING, &none) == 0;
    }
    ~NoSignalsQueued()
    {
        if (m_set)
            ::setrlimit(RLIMIT_SIGPENDING, &m_saved);
    }
    bool set() const { return m_set; }

private:
    rlimit m_saved{};
    bool m_set = false;
};

// What the device end sees of the line settings.
struct LineView
{
    termios t{};
    qint32 speed = -1;
};
LineView lineOf(const EmulatorPeer &peer)
{
    LineView v;
    ::tcgetattr(peer.slaveDescriptor(), &v.t);
    v.speed = lineSpeed(peer.slaveDescriptor());
    return v;
}

// Records the component's events by name, in order.
struct EventLog
{
    QStringList names;
    void attach(TKYXCommDevice &d)
    {
        d.OnReadCompleted = [this](TKYXCommDevice *, TKYXCommOperation *) { names << QStringLiteral("ReadCompleted"); };
        d.OnWriteCompleted = [this](TKYXCommDevice *, TKYXCommOperation *) { names << QStringLiteral("WriteCompleted"); };
        d.OnCompleted = [this](TKYXCommDevice *, TKYXCommOperation *) { names << QStringLiteral("Completed"); };
        d.OnReadError = [this](TKYXCommDevice *, TKYXCommOperation *, bool &) { names << QStringLiteral("ReadError"); };
        d.OnWriteError = [this](TKYXCommDevice *, TKYXCommOperation *, bool &) { names << QStringLiteral("WriteError"); };
        d.OnReadUserBreak = [this](TKYXCommDevice *, TKYXCommOperation *, bool &) { names << QStringLiteral("ReadUserBreak"); };
        d.OnUserBreak = [this](TKYXCommDevice *, TKYXCommOperation *, bool &) { names << QStringLiteral("UserBreak"); };
        d.OnError = [this](TKYXCommDevice *) { names << QStringLiteral("Error"); };
    }
    QStringList withoutCompletions() const
    {
        QStringList r = names;
        r.removeAll(QStringLiteral("ReadCompleted"));
        r.removeAll(QStringLiteral("WriteCompleted"));
        r.removeAll(QStringLiteral("Completed"));
        return r;
    }
};

class PtyPort : public ::testing::Test
{
protected:
    void SetUp() override
    {
        peer.start();
        port.SetPortName(peer.slavePath());
        // Most reads here have no time-out and end on the device's answer,
        // an Esc or a hang-up. Should one of them not end as it ought to,
        // the watchdog frees it (Esc, and bytes enough for any read), so the
        // test fails instead of hanging.
        watchdog = std::thread([this] {
            std::unique_lock<std::mutex> lk(watchdogMutex);
            if (watchdogCv.wait_for(lk, std::chrono::seconds(20), [this] { return testOver; }))
                return;
            ADD_FAILURE() << "a transfer did not end by itself";
            while (!watchdogCv.wait_for(lk, std::chrono::milliseconds(100), [this] { return testOver; })) {
                ui.cancel().set();
                peer.send(QByteArray(2048, 'W'));
            }
        });
    }
    void TearDown() override
    {
        {
            std::lock_guard<std::mutex> g(watchdogMutex);
            testOver = true;
        }
        watchdogCv.notify_all();
        watchdog.join();
    }
    // The device stops the open port's output with XOFF (and says nothing more).
    void deviceSendsXoff()
    {
        peer.send(QByteArray(1, EmulatorPeer::Xoff));
        ASSERT_TRUE(waitUntil([this] { return peer.sent().size() == 1; }));
        flowControlTakesEffect();
    }
    // A descriptor of its own that can take the device exclusively shows
    // that nobody holds it any more.
    static bool deviceIsFree(const QString &path)
    {
        TKYXCommDevice other;
        other.SetPortName(path);
        try {
            other.SetActive(true);
        } catch (const ECanNotOpenCOMPort &) {
            return false;
        }
        return other.Active();
    }

    HeadlessUi ui;
    ScriptedHandler script;
    EmulatorPeer peer{script};
    TKYXCommDevice port;
    std::thread watchdog;
    std::mutex watchdogMutex;
    std::condition_variable watchdogCv;
    bool testOver = false;
};

} // namespace

TEST(KYXCommDevice, StartsWithTheDocumentedSettings)
{
    HeadlessUi ui;
    TKYXCommDevice d;
    EXPECT_FALSE(d.Active());
    EXPECT_EQ(d.PortName(), QStringLiteral("COM1"));
    EXPECT_EQ(d.DCBFlags().bits(), 0x301);
    EXPECT_EQ(d.BaudRate(), cbr9600);
    EXPECT_EQ(d.CommState().BaudRate, 9600);
    EXPECT_EQ(d.Parity(), cprNone);
    EXPECT_EQ(d.StopBits(), csb1);
    EXPECT_EQ(d.DataBits(), 8);
    EXPECT_EQ(d.XonChar(), 17);
    EXPECT_EQ(d.XoffChar(), 19);
    EXPECT_EQ(d.RdTimeout(), 5000);
    EXPECT_EQ(d.WrTimeout(), 5000);
    EXPECT_EQ(d.RdByteTimeout(), 0);
    EXPECT_FALSE(d.UseRdTimeouts());
    EXPECT_FALSE(d.UseWrTimeouts());
    EXPECT_EQ(d.CancelShortcut(), 27);
    EXPECT_TRUE(d.AutoInfos());
    EXPECT_EQ(d.AutoRdInfo(), QStringLiteral("Receiving... "));
    EXPECT_EQ(d.AutoWrInfo(), QStringLiteral("Transmiting... "));
    EXPECT_EQ(d.SyncMode(), ctsmNone);
    EXPECT_FALSE(d.DllMode());
    EXPECT_EQ(d.LastErrorType(), cetNone);
    EXPECT_EQ(d.InQueue(), 0);
    EXPECT_EQ(d.Handle(), -1);
}

TEST(KYXCommDevice, PortNameRules)
{
    HeadlessUi ui;
    struct Case
    {
        const char *given;
        const char *stored;
        int type;
        bool refused;
    };
    const Case cases[] = {
        {" com3 ", "COM3", 1, false},   {"lpt2", "LPT2", 2, false},       {"COM01", "COM01", 1, false},
        {"COM999", "COM999", 1, false}, {"COM0", "COM0", 0, true},        {"COM1234", "COM1234", 0, true},
        {"USB1", "USB1", 0, true},      {"LPT", "LPT", 0, true},          {"COM-1", "COM-1", 0, true},
        {"COM$A", "COM$A", 0, true},    {"brak", "BRAK", 0, false},       {"/dev/ttyUSB0", "/dev/ttyUSB0", 1, false},
        {"/dev/lp0", "/dev/lp0", 2, false}, {"/dev/../etc/passwd", "/DEV/../ETC/PASSWD", 0, true},
        {"ttyUSB0", "TTYUSB0", 0, true},
    };
    for (const Case &c : cases) {
        TKYXCommDevice d;
        int setupErrors = 0;
        d.OnSetupError = [&](TKYXCommDevice *) { ++setupErrors; };
        d.SetPortName(QString::fromLatin1(c.given));
        EXPECT_EQ(d.PortName(), QString::fromLatin1(c.stored)) << c.given;
        EXPECT_EQ(d.PortType(), c.type) << c.given;
        EXPECT_EQ(setupErrors, c.refused ? 1 : 0) << c.given;
    }
}

TEST(KYXCommDevice, OpeningANameWithoutAPortFailsNamingIt)
{
    HeadlessUi ui;
    for (const char *name : {"COM0", "BRAK", "USB1"}) {
        TKYXCommDevice d;
        d.SetPortName(QString::fromLatin1(name));
        try {
            d.SetActive(true);
            ADD_FAILURE() << name << " opened";
        } catch (const ECanNotOpenCOMPort &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Can't open %1 port!").arg(QString::fromLatin1(name)));
        }
        EXPECT_FALSE(d.Active());
    }
}

TEST_F(PtyPort, OpensAndAppliesTheLineSettings)
{
    port.SetActive(true);
    ASSERT_TRUE(port.Active());
    EXPECT_GE(port.Handle(), 0);
    LineView v = lineOf(peer);
    EXPECT_EQ(v.speed, 9600);
    EXPECT_TRUE(v.t.c_iflag & IXON);  // dcbOutX
    EXPECT_TRUE(v.t.c_iflag & IXOFF); // dcbInX
    EXPECT_FALSE(v.t.c_lflag & (ICANON | ECHO));
    EXPECT_FALSE(v.t.c_oflag & OPOST);

    // Speeds, standard and not (termios2): an open port takes them at once.
    for (TKYXCommBaudRate rate : {cbr19200, cbr115200, cbr14400, cbr56000, cbr256000}) {
        port.SetBaudRate(rate);
        EXPECT_EQ(lineOf(peer).speed, BaudRateValue(rate)) << BaudRateValue(rate);
    }
    port.SetDCBFlags({dcbBinary});
    v = lineOf(peer);
    EXPECT_FALSE(v.t.c_iflag & (IXON | IXOFF));
    port.SetXonChar(0x05);
    EXPECT_EQ(lineOf(peer).t.c_cc[VSTART], 0x05);
}

TEST_F(PtyPort, SettingsOfAClosedPortWaitForTheOpen)
{
    port.SetBaudRate(cbr38400);
    port.SetDCBFlags({dcbBinary, dcbOutX});
    EXPECT_NE(lineOf(peer).speed, 38400);
    port.SetActive(true);
    const LineView v = lineOf(peer);
    EXPECT_EQ(v.speed, 38400);
    EXPECT_TRUE(v.t.c_iflag & IXON);
    EXPECT_FALSE(v.t.c_iflag & IXOFF);
}

TEST_F(PtyPort, AFramingTheDeviceRefusesFailsTheOpenAndHoldsNothing)
{
    // A pseudo-terminal forces 8 data bits without parity.
    port.SetDataBits(7);
    try {
        port.SetActive(true);
        FAIL() << "opened with 7 data bits";
    } catch (const ECanNotOpenCOMPort &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Can't set %1 parameters!").arg(peer.slavePath()));
        EXPECT_EQ(e.systemError(), EINVAL);
    }
    EXPECT_FALSE(port.Active());
    EXPECT_EQ(port.Handle(), -1);
    EXPECT_TRUE(deviceIsFree(peer.slavePath()));
}

TEST_F(PtyPort, ASettingTheOpenPortRefusesIsTakenBack)
{
    port.SetActive(true);
    EXPECT_THROW(port.SetParity(cprEven), ECommSetupError);
    EXPECT_EQ(port.Parity(), cprNone);
    EXPECT_EQ(port.LastErrorType(), cetSystem);
    EXPECT_TRUE(port.Active());

    int setupErrors = 0;
    port.OnSetupError = [&](TKYXCommDevice *) { ++setupErrors; };
    port.SetDataBits(6);
    EXPECT_EQ(setupErrors, 1);
    EXPECT_EQ(port.DataBits(), 8);

    // Still a working link.
    script.on("ping", "pong");
    ASSERT_TRUE(port.Write("ping"));
    QByteArray got;
    EXPECT_TRUE(port.Read(got, 4));
    EXPECT_EQ(got, "pong");
}

TEST_F(PtyPort, APortHeldByAnotherIsRefused)
{
    port.SetActive(true);
    TKYXCommDevice second;
    second.SetPortName(peer.slavePath());
    try {
        second.SetActive(true);
        FAIL() << "opened a held port";
    } catch (const ECanNotOpenCOMPort &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Can't open %1 port!").arg(peer.slavePath()));
    }
    int openErrors = 0;
    second.OnOpenError = [&](TKYXCommDevice *) { ++openErrors; };
    second.SetActive(true); // the handler instead of the exception
    EXPECT_EQ(openErrors, 1);
    EXPECT_FALSE(second.Active());
}

TEST_F(PtyPort, ARefusedNameLeavesNoEarlierPortOpen)
{
    port.SetActive(true);
    int setupErrors = 0;
    port.OnSetupError = [&](TKYXCommDevice *) { ++setupErrors; };
    port.SetPortName(QStringLiteral("COM0"));
    EXPECT_EQ(setupErrors, 1);
    EXPECT_FALSE(port.Active());
    EXPECT_EQ(port.Handle(), -1);
    EXPECT_TRUE(deviceIsFree(peer.slavePath()));
    try {
        port.SetActive(true);
        FAIL() << "a refused name opened something";
    } catch (const ECanNotOpenCOMPort &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Can't open COM0 port!"));
    }
    EXPECT_TRUE(deviceIsFree(peer.slavePath()));
}

TEST_F(PtyPort, ChangingTheNameOfAnOpenPortMovesTheLink)
{
    ScriptedHandler otherScript;
    EmulatorPeer other(otherScript);
    other.start();
    port.SetActive(true);
    port.SetPortName(other.slavePath());
    EXPECT_TRUE(port.Active());
    EXPECT_TRUE(deviceIsFree(peer.slavePath()));
    ASSERT_TRUE(port.Write("x"));
    EXPECT_TRUE(other.waitForReceived(1, 5000));
    EXPECT_TRUE(peer.received().isEmpty());
}

TEST_F(PtyPort, ReadsEndWhereTheyShould)
{
    struct Case
    {
        const char *name;
        QByteArray answer;
        int chunk;     // answer sent in pieces of this size, 20 ms apart (0: whole)
        bool packet;   // ReadPacket
        int length;
        QByteArray eof;
        QByteArray expected;
        QByteArray left; // what stays in the port
    };
    const QByteArray esc = "\x1b";
    const Case cases[] = {
        {"exact count", "hellorest", 0, false, 5, {}, "hello", "rest"},
        {"exact count in pieces", "hellorest", 2, false, 9, {}, "hellorest", {}},
        {"end string, the rest stays", esc + "P123/UN" + esc + "\\tail", 0, false, 1024, "\\",
         esc + "P123/UN" + esc + "\\", "tail"},
        {"end string anywhere", "a\\b" + esc + "\\c", 3, false, 1024, esc + "\\", "a\\b" + esc + "\\", "c"},
        {"length before the end string", "abcdef\\", 0, false, 4, "\\", "abcd", "ef\\"},
        {"packet: any end character", "\x02" "ab\x17" "\x02" "cd\x03", 0, true, 1024, "\x03\x17", "\x02" "ab\x17",
         "\x02" "cd\x03"},
    };
    port.SetDCBFlags({dcbBinary}); // the answers carry no flow-control bytes, but keep it plain
    port.SetActive(true);
    for (const Case &c : cases) {
        script.clear();
        script.on("Q", c.answer);
        peer.setChunking(c.chunk, 20);
        ASSERT_TRUE(port.Write("Q")) << c.name;
        QByteArray got;
        const bool ok = c.packet ? port.ReadPacket(got, c.length, c.eof) : port.Read(got, c.length, c.eof);
        EXPECT_TRUE(ok) << c.name;
        EXPECT_EQ(got, c.expected) << c.name;
        QByteArray rest;
        if (!c.left.isEmpty()) {
            EXPECT_TRUE(port.Read(rest, int(c.left.size()))) << c.name;
        }
        EXPECT_EQ(rest, c.left) << c.name;
        EXPECT_EQ(port.LastErrorType(), cetNone) << c.name;
    }
}

TEST_F(PtyPort, ASilentDeviceTimesOutWithWhatCame)
{
    EventLog log;
    log.attach(port);
    port.SetUseRdTimeouts(true);
    port.SetRdTimeout(300);
    port.SetActive(true);
    script.on("Q", "ab");
    ASSERT_TRUE(port.Write("Q"));
    log.names.clear();
    QElapsedTimer t;
    t.start();
    QByteArray got;
    EXPECT_FALSE(port.Read(got, 5));
    const qint64 took = t.elapsed();
    EXPECT_GE(took, 250);
    EXPECT_LT(took, 5000);
    EXPECT_EQ(port.LastErrorType(), cetTimeout);
    EXPECT_EQ(port.LastError(), -1);
    EXPECT_EQ(got, "ab");
    EXPECT_EQ(log.withoutCompletions(), (QStringList{QStringLiteral("ReadError"), QStringLiteral("Error")}));
    EXPECT_EQ(log.names.first(), QStringLiteral("ReadCompleted"));
    EXPECT_EQ(ui.busyDepth(), 0);
}

TEST_F(PtyPort, EscEndsAReadThatHasNoTimeOut)
{
    EventLog log;
    log.attach(port);
    port.SetActive(true);
    std::thread esc([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ui.cancel().set();
    });
    QByteArray got;
    const bool ok = port.Read(got, 10);
    esc.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(port.LastErrorType(), cetUserBreak);
    EXPECT_EQ(port.LastError(), -1);
    EXPECT_FALSE(ui.cancel().isSet()); // one press cancels once
    EXPECT_EQ(log.withoutCompletions(), (QStringList{QStringLiteral("ReadUserBreak"), QStringLiteral("UserBreak"),
                                                     QStringLiteral("ReadError"), QStringLiteral("Error")}));
}

TEST_F(PtyPort, ADeclinedBreakWaitsOnAndTheNextEscEndsIt)
{
    int asked = 0;
    port.OnUserBreak = [&](TKYXCommDevice *, TKYXCommOperation *, bool &cancel) {
        ++asked;
        cancel = asked > 1; // "No" the first time, "Yes" the second
    };
    port.SetActive(true);
    std::thread esc([this] {
        for (int press = 0; press < 2; ++press) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ui.cancel().set();
            waitUntil([this] { return !ui.cancel().isSet(); });
        }
    });
    QByteArray got;
    EXPECT_FALSE(port.Read(got, 10));
    esc.join();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(port.LastErrorType(), cetUserBreak);
}

TEST_F(PtyPort, AnEscLatchedBeforeTheTransferEndsItTooButNotWithoutACancelKey)
{
    port.SetActive(true);
    port.SetCancelShortcut(0);
    port.SetUseRdTimeouts(true);
    port.SetRdTimeout(200);
    ui.cancel().set();
    QByteArray got;
    EXPECT_FALSE(port.Read(got, 1));
    EXPECT_EQ(port.LastErrorType(), cetTimeout); // cancelling switched off
    EXPECT_TRUE(ui.cancel().isSet());

    port.SetCancelShortcut(27);
    port.SetUseRdTimeouts(false);
    EXPECT_FALSE(port.Read(got, 1));
    EXPECT_EQ(port.LastErrorType(), cetUserBreak);
}

TEST_F(PtyPort, AHandlerThatThrowsLeavesThePortReady)
{
    port.OnUserBreak = [](TKYXCommDevice *, TKYXCommOperation *, bool &) {
        throw std::runtime_error("przerwano");
    };
    port.SetActive(true);
    ui.cancel().set();
    QByteArray got;
    EXPECT_THROW(port.Read(got, 10), std::runtime_error);
    EXPECT_EQ(ui.busyDepth(), 0);

    port.OnUserBreak = nullptr;
    script.on("Q", "ok");
    ASSERT_TRUE(port.Write("Q"));
    EXPECT_TRUE(port.Read(got, 2));
    EXPECT_EQ(got, "ok");
}

// The cancel key's question, left open for a minute in the middle of a read
// and answered "No", is time the program waits on the user: neither the
// read's time-out nor the worker's own limit counts it, and nothing the
// device sent while it stood is thrown away. The minute passes on the wait
// clock while the box stands; the test does not wait it out.
TEST_F(PtyPort, AQuestionLeftOpenCountsAgainstNoTimeOutAndLosesNothing)
{
    const struct
    {
        const char *name;
        bool whileShown; // the device sends the rest while the question stands, else right after it
    } cases[] = {
        {"the rest of the answer and the next one come while the question stands", true},
        {"the rest of the answer comes after the question", false},
    };
    port.SetUseRdTimeouts(true);
    port.SetRdTimeout(2000);
    port.SetActive(true);
    port.OnUserBreak = [this](TKYXCommDevice *, TKYXCommOperation *, bool &cancel) {
        cancel = ui.messageBox(MsgIcon::Question, QString(), QStringLiteral("Przerwać?"), mbYes | mbNo) == mrYes;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bool pressed = false, answered = false, sentAfter = false;
        ui.setPumpHook([&] {
            if (!pressed) { // Esc, once the read waits for the rest
                pressed = true;
                ui.cancel().set();
            } else if (answered && !sentAfter) {
                sentAfter = true;
                peer.send("EFGHIJNEXT");
            }
        });
        ui.expectBox(QStringLiteral("Przerwać?"), mrNo, [&] {
            if (c.whileShown) {
                peer.send("EFGHIJNEXT");
                waitUntil([&] { return port.InQueue() == 4; }); // the read has its ten bytes
            }
            WaitClock::advance(60000);
            answered = true;
            sentAfter = c.whileShown;
        });
        peer.send("ABCD");
        QByteArray got;
        EXPECT_TRUE(port.Read(got, 10)) << port.LastErrorText().toStdString();
        EXPECT_TRUE(ui.pendingExpectations().isEmpty());
        EXPECT_EQ(got, "ABCDEFGHIJ");
        ui.setPumpHook(nullptr);
        QByteArray next;
        EXPECT_TRUE(port.Read(next, 4)) << port.LastErrorText().toStdString();
        EXPECT_EQ(next, "NEXT");
        port.Reset();
    }
}

// Time spent in a box stops every deadline (on any thread) and is told
// apart; boxes opened from inside a box count once.
TEST(WaitClock, ADeadlineLeavesOutTheTimeTheProgramWaitedOnTheUser)
{
    Deadline limit(10000);
    {
        const UserWait outer;
        WaitClock::advance(30000);
        {
            const UserWait inner;
            WaitClock::advance(30000);
        }
        EXPECT_FALSE(limit.expired());
    }
    EXPECT_FALSE(limit.expired());
    EXPECT_GE(limit.userWaited(), 60000);
    EXPECT_LT(limit.userWaited(), 60000 + 10000);
    WaitClock::advance(10000);
    EXPECT_TRUE(limit.expired());
    EXPECT_GT(Deadline(10000).remaining(), 0);
}

TEST_F(PtyPort, TheDeviceGoingAwayEndsAReadThatHasNoTimeOut)
{
    port.SetActive(true);
    std::thread unplug([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        peer.closeLink();
    });
    QElapsedTimer t;
    t.start();
    QByteArray got;
    const bool ok = port.Read(got, 10);
    unplug.join();
    EXPECT_FALSE(ok);
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(port.LastErrorType(), cetSystem);
    EXPECT_EQ(port.LastError(), EIO);
    EXPECT_TRUE(port.LastErrorText().contains(QStringLiteral("Port przestał być dostępny")));
    EXPECT_FALSE(port.Write("x"));
    EXPECT_EQ(port.LastErrorType(), cetSystem);
}

TEST_F(PtyPort, WritesStopUnderXoffAndTimeOut)
{
    port.SetUseWrTimeouts(true);
    port.SetWrTimeout(300);
    port.SetActive(true);
    ASSERT_TRUE(port.Write("one"));
    ASSERT_TRUE(peer.waitForReceived(3, 5000));

    peer.send("\x13"); // XOFF: the line's output stops (dcbOutX)
    ASSERT_TRUE(waitUntil([this] { return peer.sent().size() == 1; }));
    flowControlTakesEffect();
    EventLog log;
    log.attach(port);
    EXPECT_FALSE(port.Write("two"));
    EXPECT_EQ(port.LastErrorType(), cetTimeout);
    EXPECT_EQ(log.withoutCompletions(), (QStringList{QStringLiteral("WriteError"), QStringLiteral("Error")}));
    EXPECT_EQ(port.InQueue(), 0); // flow-control bytes are not data

    peer.send("\x11"); // XON
    ASSERT_TRUE(waitUntil([this] { return peer.sent().size() == 2; }));
    flowControlTakesEffect();
    EXPECT_TRUE(port.Write("three"));
    EXPECT_TRUE(peer.waitForReceived(8, 5000));
    EXPECT_TRUE(peer.received().endsWith("three"));
}

// A pseudo-terminal keeps no output queue; the port's queue probe plays the
// queue of a UART at 9600 baud, whose bytes leave about one a millisecond.
class PlayedOutputQueue
{
public:
    PlayedOutputQueue()
    {
        SerialPort::setOutputQueueProbe([this](int) {
            std::lock_guard<std::mutex> g(m_mutex);
            if (m_never)
                return 16;
            return int(std::max<qint64>(0, m_queued - m_since.elapsed()));
        });
    }
    ~PlayedOutputQueue() { SerialPort::setOutputQueueProbe({}); }
    void queue(int bytes, bool never = false)
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_queued = bytes;
        m_never = never;
        m_since.start();
    }
    qint64 left()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_never ? 16 : std::max<qint64>(0, m_queued - m_since.elapsed());
    }

private:
    std::mutex m_mutex;
    qint64 m_queued = 0;
    bool m_never = false;
    QElapsedTimer m_since;
};

// With nobody at the program a write the device holds back ends at the
// unattended limit, however long the port's own write time-out: it says
// that the device stopped taking data (XOFF) and for how long. The limit
// counts time without progress, not the whole write.
TEST_F(PtyPort, AHeldWriteEndsAtTheUnattendedLimitAndSaysWhy)
{
    port.SetUseWrTimeouts(true);
    port.SetWrTimeout(6000000);
    port.SetActive(true);
    deviceSendsXoff();
    ASSERT_FALSE(HasFatalFailure());
    EventLog log;
    log.attach(port);
    {
        Unattended nobody;
        nobody.setHeldWriteLimit(300);
        EXPECT_FALSE(port.Write("held"));
    }
    EXPECT_EQ(port.LastErrorType(), cetTimeout);
    EXPECT_EQ(port.LastError(), ceOutputHeld);
    EXPECT_GE(port.LastHeldMs(), 300);
    EXPECT_TRUE(port.LastErrorText().startsWith(QStringLiteral("Urządzenie wstrzymało przyjmowanie danych (XOFF) na ")))
        << port.LastErrorText().toStdString();
    EXPECT_EQ(log.withoutCompletions(), (QStringList{QStringLiteral("WriteError"), QStringLiteral("Error")}));
    EXPECT_TRUE(ui.statusTexts().isEmpty()) << ui.statusTexts().join(QLatin1Char('|')).toStdString();

    // The line taken up again, a write whose bytes leave slowly (a UART's
    // queue at 9600 baud for longer than the limit) is no held one.
    port.Reset();
    PlayedOutputQueue uart;
    uart.queue(800);
    Unattended nobody;
    nobody.setHeldWriteLimit(300);
    EXPECT_TRUE(port.Write("slow"));
    EXPECT_TRUE(peer.waitForReceived(4, 5000));
}

// With somebody at the program a held write waits on (the port's own write
// time-out), the status line says after a moment that the device holds the
// transfer, and Esc ends it; what the line said before is back after it.
TEST_F(PtyPort, WhileAWriteIsHeldTheStatusLineSaysSoAndEscEndsIt)
{
    port.SetUseWrTimeouts(true);
    port.SetWrTimeout(6000000);
    port.SetActive(true);
    deviceSendsXoff();
    ASSERT_FALSE(HasFatalFailure());
    ui.setStatusText(QStringLiteral("Przesłano: 12kB"));
    QString held;
    ui.setPumpHook([&] {
        if (held.isEmpty() && ui.statusText().contains(QStringLiteral("XOFF"))) {
            held = ui.statusText();
            ui.cancel().set();
        }
    });
    EXPECT_FALSE(port.Write("held"));
    ui.setPumpHook({});
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Urządzenie wstrzymało przyjmowanie danych \\(XOFF\\): "
                                                   "transmisja czeka od \\d+ s\\. Esc przerywa\\.$"))
                    .match(held)
                    .hasMatch())
        << held.toStdString();
    EXPECT_EQ(port.LastErrorType(), cetUserBreak);
    EXPECT_EQ(ui.statusText(), QStringLiteral("Przesłano: 12kB"));
}

// The break of a held write resets the port from its handler (as the
// printer's driver does when the user confirms the break): the write ends
// before the line's output flows again, so none of it reaches the device.
TEST_F(PtyPort, AResetFromTheBreakOfAHeldWriteSendsNothingOfIt)
{
    port.SetActive(true);
    deviceSendsXoff();
    ASSERT_FALSE(HasFatalFailure());
    port.OnUserBreak = [this](TKYXCommDevice *, TKYXCommOperation *, bool &) {
        port.Reset();
        throw std::runtime_error("przerwano");
    };
    ui.setPumpHook([this] { ui.cancel().set(); });
    EXPECT_THROW(port.Write("held"), std::runtime_error);
    ui.setPumpHook({});
    port.OnUserBreak = nullptr;
    ASSERT_TRUE(port.Write("next"));
    ASSERT_TRUE(peer.waitForReceived(4, 5000));
    EXPECT_EQ(peer.received(), "next");
}

TEST_F(PtyPort, AWriteEndsOnlyWhenItsBytesLeftThePortSoAPurgeDropsNothing)
{
    PlayedOutputQueue uart;
    port.SetUseWrTimeouts(true);
    port.SetWrTimeout(2000);
    port.SetActive(true);
    const QByteArray command = "\x1bP1#e1A\x1b\\"; // the error-mode command, then the purge of the next one
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        peer.clearRecords();
        uart.queue(int(command.size()) * 3);
        ASSERT_TRUE(port.Write(command));
        EXPECT_EQ(uart.left(), 0);
        port.Reset();
        ASSERT_TRUE(peer.waitForReceived(command.size(), 5000));
        EXPECT_EQ(peer.received(), command);
    }

    // Output that never leaves (a stopped line): the write time-out ends it.
    EventLog log;
    log.attach(port);
    port.SetWrTimeout(300);
    uart.queue(0, true);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(port.Write("stuck"));
    EXPECT_EQ(port.LastErrorType(), cetTimeout);
    EXPECT_GE(t.elapsed(), 300);
    EXPECT_EQ(log.withoutCompletions(), (QStringList{QStringLiteral("WriteError"), QStringLiteral("Error")}));

    // Without a time-out Esc still ends the wait.
    port.SetUseWrTimeouts(false);
    std::thread esc([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ui.cancel().set();
    });
    const bool ok = port.Write("stuck");
    esc.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(port.LastErrorType(), cetUserBreak);
}

// A USB adapter whose chip obeys XOFF itself takes a write at once and then
// keeps it: the wait for its own buffer is the only one left, and the
// kernel's has no end of its own. Every road out of a write ends it as it
// ends the wait for the driver's queue, and the port is opened again before
// the next command (that resets the chip): what the chip kept never reaches
// the device, the next command does, without the device ever sending XON.
// With XON the held write goes on and the port stays as it is.
// Where the process may make no thread alarm (run under prlimit
// --sigpending=0 too) the kernel's wait is never entered: every write ends
// at once, what the chip keeps counted as sent, and reaches the device at XON.
TEST_F(PtyPort, AnAdapterThatHoldsAWriteIsEndedLikeAnyWaitAndOpenedAgain)
{
    const bool alarm = threadAlarmsCanBeMade();
    enum class End { HeldLimit, WriteTimeOut, Esc, Xon };
    const struct
    {
        const char *name;
        End end;
        TKYXCommErrorType type; // cetNone: the write goes through
        int error;
    } cases[] = {
        {"nobody there: the held-write limit", End::HeldLimit, cetTimeout, ceOutputHeld},
        {"the port's own write time-out", End::WriteTimeOut, cetTimeout, -1},
        {"somebody there: Esc", End::Esc, cetUserBreak, -1},
        {"the device sends XON", End::Xon, cetNone, 0},
    };
    AdapterChip chip;
    peer.setAdapter(&chip);
    port.SetActive(true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(port.LastErrorType(), cetNone) << port.LastErrorText().toStdString();
        peer.clearRecords();
        port.SetUseWrTimeouts(c.end == End::WriteTimeOut);
        port.SetWrTimeout(c.end == End::WriteTimeOut ? 300 : 6000000);
        peer.send(QByteArray(1, EmulatorPeer::Xoff));
        ASSERT_TRUE(waitUntil([&] { return chip.stopped(); }));
        const int opens = chip.opens();
        QString held;
        ui.setPumpHook([&] {
            if (!held.isEmpty() || !ui.statusText().contains(QStringLiteral("XOFF")))
                return;
            held = ui.statusText();
            if (c.end == End::Esc)
                ui.cancel().set();
            if (c.end == End::Xon)
                peer.send(QByteArray(1, EmulatorPeer::Xon));
        });
        bool ok;
        QElapsedTimer t;
        t.start();
        if (c.end == End::HeldLimit) {
            Unattended nobody;
            nobody.setHeldWriteLimit(300);
            ok = port.Write("held");
        } else {
            ok = port.Write("held");
        }
        const qint64 took = t.elapsed();
        ui.setPumpHook({});
        if (!alarm) {
            EXPECT_TRUE(ok) << port.LastErrorText().toStdString();
            EXPECT_LT(took, 1000);
            EXPECT_TRUE(held.isEmpty()) << held.toStdString();
            EXPECT_FALSE(peer.waitForReceived(1, 100));
            peer.send(QByteArray(1, EmulatorPeer::Xon));
            ASSERT_TRUE(peer.waitForReceived(4, 5000));
            EXPECT_EQ(peer.received(), "held");
            continue;
        }
        EXPECT_EQ(ok, c.type == cetNone);
        EXPECT_EQ(port.LastErrorType(), c.type) << port.LastErrorText().toStdString();
        EXPECT_EQ(port.LastError(), c.error);
        EXPECT_LT(took, 5000);
        if (c.end == End::HeldLimit) {
            EXPECT_TRUE(port.LastErrorText().startsWith(
                QStringLiteral("Urządzenie wstrzymało przyjmowanie danych (XOFF) na ")))
                << port.LastErrorText().toStdString();
        }
        if (c.end == End::Esc || c.end == End::Xon) { // the status line said who holds the transfer
            EXPECT_TRUE(held.startsWith(QStringLiteral("Urządzenie wstrzymało przyjmowanie danych (XOFF): "
                                                       "transmisja czeka od ")))
                << held.toStdString();
        }

        if (c.type == cetNone) {
            ASSERT_TRUE(peer.waitForReceived(4, 5000));
            EXPECT_EQ(peer.received(), "held");
            EXPECT_EQ(chip.opens(), opens);
            continue;
        }
        // The device never sends XON: the next command opens the port again.
        ASSERT_TRUE(port.Write("next")) << port.LastErrorText().toStdString();
        EXPECT_EQ(chip.opens(), opens + 1);
        ASSERT_TRUE(peer.waitForReceived(4, 5000));
        EXPECT_EQ(peer.received(), "next");
        EXPECT_TRUE(port.Active());
    }
    // The port is still the program's own.
    EXPECT_FALSE(deviceIsFree(peer.slavePath()));
    peer.setAdapter(nullptr);
}

// Where no thread alarm can be made (no signal may be queued) the drain
// never sits in the kernel's wait, which nothing else could end: it watches
// the driver's output queue for at most its slice and says "not yet" when
// the queue does not empty. A write an adapter keeps ends at once, counted
// as sent, and the transmission log says once that the alarm was refused.
TEST_F(PtyPort, WithoutAThreadAlarmTheDrainWatchesTheDriversQueueAndEnds)
{
    const NoSignalsQueued noSignals;
    ASSERT_TRUE(noSignals.set());
    ASSERT_FALSE(threadAlarmsCanBeMade());

    SerialPort direct;
    int err = 0;
    ASSERT_TRUE(direct.open(peer.slavePath(), &err)) << err;
    {
        PlayedOutputQueue uart;
        uart.queue(0, true); // a stopped line: the queue never empties
        QElapsedTimer t;
        t.start();
        errno = 0;
        EXPECT_FALSE(direct.drain(150));
        EXPECT_EQ(errno, ETIMEDOUT);
        EXPECT_GE(t.elapsed(), 140); // its slice, on clocks that count milliseconds apart
        EXPECT_LT(t.elapsed(), 2000);
        uart.queue(80); // a queue that empties within the slice
        t.restart();
        EXPECT_TRUE(direct.drain(2000));
        EXPECT_LT(t.elapsed(), 2000);
    }
    direct.close();
    EXPECT_NE(ThreadAlarm::firstRefusal(), 0);

    QTemporaryDir logs;
    const QString savedFolder = Config().LogFolder;
    Config().LogFolder = logs.path() + QLatin1Char('/');
    Logger().Start();
    AdapterChip chip;
    peer.setAdapter(&chip);
    port.SetActive(true);
    peer.send(QByteArray(1, EmulatorPeer::Xoff));
    ASSERT_TRUE(waitUntil([&] { return chip.stopped(); }));
    QElapsedTimer t;
    t.start();
    {
        Unattended nobody;
        nobody.setHeldWriteLimit(60000);
        EXPECT_TRUE(port.Write("held"));
        EXPECT_TRUE(port.Write("more"));
    }
    EXPECT_LT(t.elapsed(), 2000);
    const QString logName = Logger().FileName();
    Logger().Stop();
    Config().LogFolder = savedFolder;
    QFile log(logName);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << logName.toStdString();
    EXPECT_EQ(log.readAll().count("thread alarm refused"), 1);
    peer.send(QByteArray(1, EmulatorPeer::Xon));
    ASSERT_TRUE(peer.waitForReceived(8, 5000));
    EXPECT_EQ(peer.received(), "heldmore");
    peer.setAdapter(nullptr);
}

// With nobody at the program a write held to the limit ends the talk with
// the device: every later transfer of that scope fails at once the same
// way (the held write's time in its words), sending nothing; a new scope
// talks again.
TEST_F(PtyPort, AfterAHeldWriteNothingMoreGoesIntoTheLineInThatScope)
{
    port.SetUseRdTimeouts(true);
    port.SetRdTimeout(5000);
    port.SetActive(true);
    deviceSendsXoff();
    ASSERT_FALSE(HasFatalFailure());
    QElapsedTimer t;
    int heldMs = 0;
    EventLog log;
    {
        Unattended nobody;
        nobody.setHeldWriteLimit(300);
        ASSERT_FALSE(port.Write("held"));
        heldMs = port.LastHeldMs();
        EXPECT_GE(heldMs, 300);
        EXPECT_EQ(nobody.heldLineMs(), heldMs);
        port.Reset(); // as a driver does after a failed command: the line's output goes on
        t.start();
        log.attach(port);
        EXPECT_FALSE(port.Write("next"));
        QByteArray got;
        EXPECT_FALSE(port.Read(got, 1));
        EXPECT_LT(t.elapsed(), 250);
        EXPECT_EQ(port.LastErrorType(), cetTimeout);
        EXPECT_EQ(port.LastError(), ceOutputHeld);
        EXPECT_EQ(port.LastHeldMs(), heldMs);
        EXPECT_EQ(log.withoutCompletions(), (QStringList{QStringLiteral("WriteError"), QStringLiteral("Error"),
                                                         QStringLiteral("ReadError"), QStringLiteral("Error")}));
    }
    EXPECT_FALSE(peer.waitForReceived(1, 100));
    Unattended later;
    later.setHeldWriteLimit(300);
    EXPECT_TRUE(port.Write("again"));
    ASSERT_TRUE(peer.waitForReceived(5, 5000));
    EXPECT_EQ(peer.received(), "again");
}

// Reset after a held write opens the port before it purges (the printer's
// driver resets the line after every failed command), once.
TEST_F(PtyPort, AResetAfterAHeldWriteOpensThePortAgainOnce)
{
    AdapterChip chip;
    peer.setAdapter(&chip);
    port.SetActive(true);
    peer.send(QByteArray(1, EmulatorPeer::Xoff));
    ASSERT_TRUE(waitUntil([&] { return chip.stopped(); }));
    {
        Unattended nobody;
        nobody.setHeldWriteLimit(200);
        ASSERT_FALSE(port.Write("held"));
    }
    const int opens = chip.opens();
    port.Reset();
    EXPECT_EQ(chip.opens(), opens + 1);
    EXPECT_FALSE(chip.stopped());
    port.Reset();
    EXPECT_EQ(chip.opens(), opens + 1);
    EXPECT_TRUE(port.Write("next"));
    EXPECT_EQ(chip.opens(), opens + 1);
    ASSERT_TRUE(peer.waitForReceived(4, 5000));
    EXPECT_EQ(peer.received(), "next");
    peer.setAdapter(nullptr);
}

TEST_F(PtyPort, ResetPurgesInputAndLetsOutputGoOn)
{
    port.SetActive(true);
    peer.send("stale");
    ASSERT_TRUE(waitUntil([this] { return port.InQueue() == 5; }));
    peer.send("\x13");
    ASSERT_TRUE(waitUntil([this] { return peer.sent().size() == 6; }));
    flowControlTakesEffect();
    port.Reset();
    EXPECT_EQ(port.InQueue(), 0);
    port.SetUseWrTimeouts(true);
    port.SetWrTimeout(2000);
    EXPECT_TRUE(port.Write("go"));
    EXPECT_TRUE(peer.waitForReceived(2, 5000));
}

TEST_F(PtyPort, ClosedAndParallelPortsRefuseTransfers)
{
    EventLog log;
    log.attach(port);
    QByteArray got;
    EXPECT_FALSE(port.Write("x"));
    EXPECT_FALSE(port.Read(got, 1));
    EXPECT_TRUE(log.names.isEmpty());

    // A descriptor that is no terminal counts as a parallel port: it writes, it does not read.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    port.SetHandle(fds[1]);
    EXPECT_TRUE(port.Active());
    EXPECT_EQ(port.PortType(), 2);
    EXPECT_FALSE(port.Read(got, 1));
    EXPECT_TRUE(port.Write("lpt"));
    char buf[8] = {};
    EXPECT_EQ(::read(fds[0], buf, sizeof buf), 3);
    port.SetActive(false);
    ::close(fds[0]);
    ::close(fds[1]); // adopted, not owned: the component left it open
}

TEST(KYXCommDevice, AnAdoptedBlockingTerminalStillTimesOut)
{
    HeadlessUi ui;
    int master = -1, slave = -1;
    termios raw{};
    ::cfmakeraw(&raw);
    ASSERT_EQ(::openpty(&master, &slave, nullptr, &raw, nullptr), 0);
    std::atomic<bool> done{false};
    // Should the read block after all, bytes from the device end free it, so
    // the test fails instead of hanging.
    std::thread rescue([&] {
        waitUntil([&] { return done.load(); }, 5000);
        if (!done)
            [[maybe_unused]] const ssize_t n = ::write(master, "0123456789abcdef", 16);
    });
    {
        TKYXCommDevice d;
        d.SetHandle(slave);
        ASSERT_TRUE(d.Active());
        EXPECT_EQ(d.PortType(), 1);
        d.SetUseRdTimeouts(true);
        d.SetRdTimeout(300);
        QElapsedTimer t;
        t.start();
        QByteArray got;
        EXPECT_FALSE(d.Read(got, 5));
        EXPECT_LT(t.elapsed(), 4000);
        EXPECT_EQ(d.LastErrorType(), cetTimeout);
        done = true;
    }
    rescue.join();
    ::close(slave);
    ::close(master);
}

TEST_F(PtyPort, ModemLinesOnAPseudoTerminalFailCleanly)
{
    int status = -1;
    EXPECT_FALSE(port.SetDTR(true)); // closed
    port.SetActive(true);
    port.SetDTR(true);
    port.SetRTS(false);
    port.SetBreak(false);
    EXPECT_FALSE(port.GetModemStatus(&status)); // a pty has no modem lines
    EXPECT_TRUE(port.Write("still fine"));
}

TEST_F(PtyPort, StatusTextAndCursorDuringATransfer)
{
    QStringList shown;
    int busyDuring = -1;
    port.SetStatusBar([&](const QString &text, int panel) {
        shown << QStringLiteral("%1:%2").arg(panel).arg(text);
        busyDuring = ui.busyDepth();
    });
    port.SetStatusBarPanel(2);
    port.SetActive(true);
    script.on("Q", "a");
    ASSERT_TRUE(port.Write("Q"));
    QByteArray got;
    ASSERT_TRUE(port.Read(got, 1));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("2:Transmiting...  (Esc-STOP)"), QStringLiteral("2:OK"),
                                  QStringLiteral("2:Receiving...  (Esc-STOP)"), QStringLiteral("2:OK")}));
    EXPECT_EQ(ui.busyDepth(), 0);

    shown.clear();
    port.SetAutoInfos(false);
    port.SetTaskInfo(QStringLiteral("Czekam na drukarkę"));
    port.SetBreakInfo(QStringLiteral("przerwij"));
    ASSERT_TRUE(port.Write("Q"));
    EXPECT_EQ(shown.first(), QStringLiteral("2:Czekam na drukarkę (Esc-przerwij)"));
    port.SetCancelShortcut(scCtrl | 'Q');
    ASSERT_TRUE(port.Read(got, 1));
    EXPECT_EQ(shown.at(2), QStringLiteral("2:Czekam na drukarkę (Ctrl+Q-przerwij)"));

    // A block transfer keeps the busy cursor for the whole exchange.
    port.SetBlockTransfer(true);
    EXPECT_EQ(ui.busyDepth(), 1);
    ASSERT_TRUE(port.Write("Q"));
    EXPECT_EQ(busyDuring, 1);
    ASSERT_TRUE(port.Read(got, 1));
    EXPECT_EQ(ui.busyDepth(), 1);
    port.SetBlockTransfer(false);
    EXPECT_EQ(ui.busyDepth(), 0);

    // With nobody at the program (the automatic download) the cursor is left
    // alone, block transfer or not, also when the block ends after the scope.
    const int cursorShown = ui.busyShown();
    {
        Unattended nobody;
        ASSERT_TRUE(port.Write("Q"));
        EXPECT_EQ(busyDuring, 0);
        port.SetBlockTransfer(true);
        ASSERT_TRUE(port.Read(got, 1));
        EXPECT_EQ(busyDuring, 0);
    }
    port.SetBlockTransfer(false);
    EXPECT_EQ(ui.busyDepth(), 0);
    EXPECT_EQ(ui.busyShown(), cursorShown);
}

TEST_F(PtyPort, AsynchronousTransfersCompleteOnTheEventLoop)
{
    port.SetActive(true);
    script.on("Q", "hello");
    QByteArray readData;
    TKYXCommErrorType readKind = cetDevice;
    int completions = 0;
    port.OnReadCompleted = [&](TKYXCommDevice *, TKYXCommOperation *op) {
        readData = op->Data;
        readKind = op->ErrorType;
        EXPECT_TRUE(op->FreeOnTerminate);
    };
    port.OnCompleted = [&](TKYXCommDevice *, TKYXCommOperation *) { ++completions; };
    ASSERT_TRUE(port.ReadAsync(5, {}));
    ASSERT_TRUE(port.WriteAsync("Q"));
    Deadline limit(5000);
    while (completions < 2 && !limit.expired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(readData, "hello");
    EXPECT_EQ(readKind, cetNone);

    // Closing the port ends a pending one; its completion still comes.
    completions = 0;
    ASSERT_TRUE(port.ReadAsync(5, {}));
    port.SetActive(false);
    limit.restart();
    while (completions < 1 && !limit.expired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(readKind, cetUserBreak);
    EXPECT_FALSE(port.ReadAsync(5, {})); // closed
}

TEST_F(PtyPort, AnOperationIsTakenAgainOnlyOnceItsCompletionCame)
{
    port.SetActive(true);
    script.on("Q", "hello");
    TKYXCommOperation op;
    QList<QByteArray> delivered;
    port.OnReadCompleted = [&](TKYXCommDevice *, TKYXCommOperation *o) { delivered << o->Data; };
    ASSERT_TRUE(port.Write("Q"));
    ASSERT_TRUE(port.ReadAsync(5, {}, &op));
    // Whether or not the worker is done by now, the completion has not been
    // handed out, and the handlers must not meet a second transfer in it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(port.ReadAsync(5, {}, &op));
    EXPECT_FALSE(port.WriteAsync("x", &op));
    Deadline limit(5000);
    while (delivered.isEmpty() && !limit.expired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(delivered, QList<QByteArray>{"hello"});
    EXPECT_TRUE(port.ReadAsync(5, {}, &op)); // idle again
    port.SetActive(false);
    limit.restart();
    while (delivered.size() < 2 && !limit.expired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(delivered.size(), 2);
}

TEST_F(PtyPort, ImmediateTransfersNeitherWaitNorBlock)
{
    port.SetActive(true);
    QByteArray got;
    EXPECT_FALSE(port.ReadImmediatelly(got, 4)); // nothing waiting
    script.on("ping", "pong");
    EXPECT_TRUE(port.WriteImmediatelly("ping"));
    ASSERT_TRUE(waitUntil([this] { return port.InQueue() == 4; }));
    EXPECT_TRUE(port.ReadImmediatelly(got, 10));
    EXPECT_EQ(got, "pong");
}

TEST_F(PtyPort, TheSettingsDialogHookEditsTheState)
{
    port.SetActive(true);
    SetCommSetupDialog([](const QString &name, TKYXCommState &s) {
        EXPECT_TRUE(name.startsWith(QStringLiteral("/dev/pts/")));
        s.BaudRate = 57600;
        return true;
    });
    port.SystemCommSetup();
    SetCommSetupDialog({});
    EXPECT_EQ(port.BaudRate(), cbr57600);
    EXPECT_EQ(lineOf(peer).speed, 57600);
    port.SystemCommSetup(); // no dialog installed: nothing changes
    EXPECT_EQ(port.BaudRate(), cbr57600);
}

TEST(SystemErrorTexts, TheErrorsALinkMeetsReadInPolishWithTheirNumber)
{
    const struct
    {
        int err;
        const char *text;
    } cases[] = {
        {ENOENT, "nie ma takiego urządzenia (2)"},
        {EACCES, "brak uprawnień do urządzenia (13)"},
        {EBUSY, "urządzenie jest zajęte przez inny program (16)"},
        {ECONNREFUSED, "połączenie odrzucone (111)"},
        {ECONNRESET, "połączenie zerwane przez drugą stronę (104)"},
        {EPIPE, "połączenie zamknięte przez drugą stronę (32)"},
        {ETIMEDOUT, "przekroczony czas oczekiwania (110)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(systemErrorText(c.err), QString::fromUtf8(c.text));
    EXPECT_TRUE(systemErrorText(EXDEV).startsWith(QStringLiteral("błąd systemu nr 18 (")));
}
