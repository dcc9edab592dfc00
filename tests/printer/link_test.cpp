// Opening and closing the printer link by port name, the port's error and
// break handling, the device hub (through the test hub service), TCP and the
// printer check before a device verification.
#include "foundation/CodePage.h"
#include "foundation/serial/LinkDialogs.h"
#include "platform/HubClient.h"
#include "printer/OpenPortService.h"
#include "printer/PrinterProtocol.h"
#include "tests/emulators/HubService.h"
#include "tests/emulators/ScriptedHandler.h"
#include "tests/printer/PrinterTestSupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

using namespace PrinterProtocol;

// ---- port names ------------------------------------------------------------------------

TEST(PrinterLink, NoPortRefusesCommands)
{
    HeadlessUi ui;
    ScriptedHandler script;
    EmulatorPeer peer(script);
    peer.start();
    TFPrinter p;
    for (const QByteArray &name : {QByteArray(), QByteArray("brak"), QByteArray("BRAK")}) {
        EXPECT_FALSE(p.Open(name, false));
        EXPECT_EQ(p.PortName(), name.isEmpty() ? QByteArray("brak") : name);
        EXPECT_FALSE(p.COMPort().Active());
        // No busy cursor is left standing for a side that has no port.
        EXPECT_EQ(ui.busyDepth(), 0);
    }
    ui.expectBox(QStringLiteral("Wybierz port"));
    p.Write("#u", fsAddFrame, false);
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
    EXPECT_TRUE(p.SentSequence().isEmpty());

    // Over TCP there is no port to choose: the commands go out.
    p.SetIP(peer.host().toLatin1());
    EmulatorPeer tcp(script, EmulatorPeer::Transport::Tcp);
    tcp.start();
    p.SetTCPPort(tcp.port());
    p.SetUseTCPConnection(true);
    p.Write("#u", fsAddFrame, false);
    EXPECT_TRUE(tcp.waitForReceived(6, 3000));
    EXPECT_EQ(ui.boxes().size(), 1);
}

TEST(PrinterLink, PortNamesAndPortTypes)
{
    HeadlessUi ui;
    ScriptedHandler script;
    EmulatorPeer peer(script);
    peer.start();
    const QByteArray pty = peer.slavePath().toLocal8Bit();

    TFPrinter p;
    // A device path is opened as a serial port and leaves the port type as it was.
    EXPECT_TRUE(p.Open(pty, false));
    EXPECT_EQ(p.PortType(), 0);
    EXPECT_EQ(p.COMPort().PortName(), peer.slavePath());

    // The port is taken (by another program, as another copy of this one):
    // one box that says so instead of asking for another port, False, the
    // earlier name stays.
    TFPrinter other;
    EXPECT_TRUE(other.Open("brak", false) == false);
    ui.expectBox(QStringLiteral("Port ") + peer.slavePath() + QStringLiteral(" jest zajęty przez inny program"));
    EXPECT_FALSE(other.Open(pty, false));
    EXPECT_TRUE(other.PortHeldElsewhere());
    EXPECT_FALSE(p.PortHeldElsewhere());
    EXPECT_EQ(other.PortName(), "brak");
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());

    // A parallel port by its name in any case: type 2, and no reading from it.
    ui.expectBox(QStringLiteral("Nie można otworzyć portu lpt9. Zmień port !"));
    EXPECT_FALSE(p.Open("lpt9", false));
    EXPECT_EQ(p.PortType(), 2);
    EXPECT_EQ(p.PortName(), pty);
    QByteArray s("\\");
    try {
        p.Read(s, 10, true, false);
        FAIL() << "read a parallel port";
    } catch (const EPX280CommError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Odczyt przez port równoległy jest niemożliwy! \r\n"
                                              "Zmień port lub nie używaj instrukcji odczytu!"));
    }
    EXPECT_EQ(ui.boxes().size(), 2);
}

TEST(PrinterLink, PortErrorsAndTheirBox)
{
    HeadlessUi ui;
    ScriptedHandler silent;
    EmulatorPeer peer(silent);
    peer.start();
    TFPrinter p;
    ASSERT_TRUE(p.Open(peer.slavePath().toLocal8Bit(), false));
    p.COMPort().SetRdTimeout(200);
    const auto statusFails = [&p] {
        quint8 st = 0;
        try {
            p.ReadStatusByte(ENQ, st);
        } catch (const EPX280CommError &e) {
            return e.message() == QStringLiteral("Komunikacja została przerwana.");
        }
        return false;
    };
    ui.expectBox(QStringLiteral("Wystąpił błąd podczas komunikacji przez port szeregowy. (Timeout: "));
    EXPECT_TRUE(statusFails());
    EXPECT_EQ(ui.boxes().last().icon, MsgIcon::Error);
    EXPECT_EQ(ui.boxes().last().caption, QString());
    // Suppressed once, then shown again.
    p.SetHideNextError(true);
    EXPECT_TRUE(statusFails());
    EXPECT_FALSE(p.HideNextError());
    EXPECT_EQ(ui.boxes().size(), 1);
    ui.expectBox(QStringLiteral("(Timeout: "));
    EXPECT_TRUE(statusFails());
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
}

TEST(PrinterLink, JudgingTheLastPortTransfer)
{
    HeadlessUi ui;
    // A box that stood before the driver was made is none of its transfers'
    // business: their time-out says so plainly.
    ui.expectBox(QStringLiteral("Wcześniejsze pytanie"), mrOK, [] { WaitClock::advance(1000); });
    ui.messageBox(MsgIcon::Question, QString(), QStringLiteral("Wcześniejsze pytanie"), mbOK);
    ui.clearBoxes();
    ScriptedHandler silent;
    EmulatorPeer peer(silent);
    peer.start();
    TFPrinter p;
    ASSERT_TRUE(p.Open(peer.slavePath().toLocal8Bit(), false));
    p.COMPort().OnError = nullptr;
    p.COMPort().OnUserBreak = nullptr;
    p.COMPort().SetRdTimeout(200);
    QByteArray b;
    EXPECT_TRUE(p.COMPortOK());

    p.COMPort().Read(b, 1);
    try {
        p.COMPortOK();
        FAIL();
    } catch (const EPX280CommError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Przekroczony został maksymalny czas transferu danych."));
    }
    // A user break: False, no error.
    p.COMPort().SetRdTimeout(5000);
    ui.cancel().set();
    EXPECT_FALSE(p.COMPort().Read(b, 1));
    EXPECT_EQ(p.COMPort().LastErrorType(), cetUserBreak);
    EXPECT_FALSE(p.COMPortOK());
    // The line went away.
    peer.closeLink();
    EXPECT_FALSE(p.COMPort().Read(b, 1));
    try {
        p.COMPortOK();
        FAIL();
    } catch (const EPX280CommError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Utracono połączenie z drukarką: "))) << e.what();
        EXPECT_TRUE(e.message().endsWith(QStringLiteral(" (5)."))) << e.what();
    }
    EXPECT_TRUE(ui.boxes().isEmpty());
}

// A line that hung up (the device or its adapter went away; here the
// pseudo-terminal's far end closes) ends every read waiting on it at once,
// not when the read's limit has run out: the line stays readable with
// nothing to read, and a read that kept waiting on it spun a core all that
// time. Each read ends within a fraction of its limit, in R58 packets too.
TEST(PrinterLink, AReadOnALineThatHungUpEndsAtOnce)
{
    constexpr int limit = 20000;
    const struct
    {
        const char *what;
        bool r58;
        std::function<void(TFPrinter &)> read;
    } cases[] = {
        {"a timed reply", false,
         [](TFPrinter &p) {
             QByteArray s("\\");
             EXPECT_FALSE(p.ReadTimeOut(s, 1024, limit));
         }},
        {"a timed reply in R58 packets", true,
         [](TFPrinter &p) {
             QByteArray s("\\");
             EXPECT_FALSE(p.ReadTimeOut(s, 1024, limit));
         }},
        {"a reply", false,
         [](TFPrinter &p) {
             QByteArray s("\\");
             p.Read(s, 1024, true, false);
         }},
        {"a read up to an end byte", false,
         [](TFPrinter &p) {
             QByteArray s;
             EXPECT_FALSE(p.ReadTimeOutEx(s, 1024, limit, ETX));
         }},
        {"a read of what waits", false,
         [](TFPrinter &p) {
             QByteArray s;
             EXPECT_FALSE(p.ReadTimeOutEx2(s, 1024, limit, ETX));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        HeadlessUi ui;
        ui.allowAnyBox(); // the port's own box, where no timed read keeps it quiet
        ConfigTimeoutGuard guard;
        Config().Timeout = limit;
        PrinterLink l(Link::Pty, c.r58);
        l.printer.COMPort().SetRdTimeout(limit);
        l.peer.closeLink();
        Deadline took(-1);
        try {
            c.read(l.printer);
        } catch (const std::exception &) {
            // the lost link said as the read says it
        }
        EXPECT_LT(took.elapsed(), limit / 4);
    }
}

TEST(PrinterLink, SerialPortSettingsDialog)
{
    HeadlessUi ui;
    QString asked;
    SetCommSetupDialog([&asked](const QString &port, TKYXCommState &) {
        asked = port;
        return false;
    });
    TFPrinter p;
    p.SetPortName("COM3");
    p.CommProperty(false);
    EXPECT_EQ(asked, QStringLiteral("COM3"));
    SetCommSetupDialog(nullptr);
}

// ---- device hub ----------------------------------------------------------------------------

namespace {

class HubLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        peer.start();
        for (int ch : {1, 2, 3, 9, 10, 11, 12})
            hub.addChannel(ch, peer.host(), peer.port());
        hub.start();
        printer.SetHubSocketPath(hub.socketPath());
    }

    HeadlessUi ui;
    ConfigTimeoutGuard guard;
    QTemporaryDir dir;
    FiscalPrinterEmulator emulator;
    EmulatorPeer peer{emulator, EmulatorPeer::Transport::Tcp};
    HubService hub{dir.filePath(QStringLiteral("hub.sock"))};
    TFPrinter printer;
};

} // namespace

TEST_F(HubLink, ChannelTable)
{
    struct Case
    {
        QByteArray port;
        int channel;
        QString name, link;
        bool master;
    };
    const QString viewer = QStringLiteral("Przeglądarka - drukarka");
    const Case cases[] = {
        {"vuxcommhub borsal", 1, viewer, viewer, true},
        {"VUXCOMMHUB MIREL", 2, QStringLiteral("Przeglądarka - Kasa"), QStringLiteral("Przeglądarka - Kasa"), true},
        {"VUXCOMMHUB AUX 1", 10, QStringLiteral("AUX 1"), QStringLiteral("AUX 1"), true},
        {"VUXCOMMHUB AUX 2", 11, QStringLiteral("AUX 2"), QStringLiteral("AUX 2"), true},
        {"VUXCOMMHUB PC2", 12, QStringLiteral("PC2"), QStringLiteral("PC2"), true},
        {"VUXCOMMHUB DRUV", 3, QStringLiteral("dRuv"), QStringLiteral("dRuv"), false},
        {"VUXCOMMHUB SCANNER3", 9, QStringLiteral("Scanner3"), QStringLiteral("Scanner3"), true},
        {"VUXCOMMHUB ELSEWHERE", 1, QStringLiteral("PRNChannel1"), QStringLiteral("PRNLink1"), true},
        {"Virtual", 1, QStringLiteral("PRNChannel1"), QStringLiteral("PRNLink1"), true}, // 'V' goes to the hub
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.port.toStdString());
        ASSERT_TRUE(printer.Open(c.port, false));
        EXPECT_TRUE(printer.HubMode());
        EXPECT_EQ(printer.ChannelID(), c.channel);
        EXPECT_EQ(fromCp1250(printer.ChannelName()), c.name);
        const HubService::ConnectRequest r = hub.connects().last();
        EXPECT_EQ(r.channel, c.channel);
        EXPECT_EQ(fromCp1250(r.channelName), c.name);
        EXPECT_EQ(fromCp1250(r.linkName), c.link);
        EXPECT_EQ(r.master, c.master);
    }
    printer.Close(false);
    EXPECT_EQ(hub.openLinks(), 0);
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST_F(HubLink, ReadOutThroughTheHub)
{
    for (const bool r58 : {false, true}) {
        SCOPED_TRACE(r58);
        emulator.setR58(r58);
        Config().R58Mode = r58;
        ASSERT_TRUE(printer.Open("VUXCOMMHUB BORSAL", false));
        EXPECT_EQ(printer.ProtocolVersion(), r58 ? prVESTRAK_R58 : prPOSNET);
        EXPECT_EQ(printer.ReadPrinterUniqueNo(), "ABC1234567890");
        QByteArray version;
        qint64 time = 0;
        printer.ReadVersion(true, version, time);
        EXPECT_EQ(version, "KESTRA E/4.03");
        quint8 st = 0;
        printer.ReadStatusByte(ENQ, st);
        EXPECT_EQ(st, 0x68);
        EXPECT_EQ(printer.ReadFiscalMemoryInfo().DailyReportCount, 10);
        printer.FMSetFirstRecord("1", 4);
        const auto want = PrinterScenario::standard().records;
        const auto got = readAll(printer, RFMRecord(), want);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(recordDifferences(got[i], want[i]).isEmpty()) << i;
    }
    Config().R58Mode = false;
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST_F(HubLink, TheMarkerTextEndsAHubRead)
{
    // On a hub link the end marker is looked for as it is: the first '\' ends the reply.
    emulator.setVersionText("A\\B/1.00");
    ASSERT_TRUE(printer.Open("VUXCOMMHUB BORSAL", false));
    QByteArray version;
    qint64 time = 0;
    printer.ReadVersion(true, version, time);
    EXPECT_EQ(version, "A\\");
}

TEST_F(HubLink, TheR58ProbeIsShortAndQuiet)
{
    // A plain printer behind the hub: the probe gives up after the serial
    // line's short wait, without a box, and the hub's own time-out is back.
    ASSERT_TRUE(printer.Open("VUXCOMMHUB BORSAL", false));
    QElapsedTimer t;
    t.start();
    printer.SetProtocolAuto();
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_EQ(printer.ProtocolVersion(), prPOSNET);
    EXPECT_EQ(printer.HubTimeOut(), 10000);
    EXPECT_EQ(printer.ReadPrinterUniqueNo(), "ABC1234567890"); // nothing of the probe left behind
    // A printer that answers R58 behind the hub is still found.
    emulator.setR58(true);
    printer.SetProtocolAuto();
    EXPECT_EQ(printer.ProtocolVersion(), prVESTRAK_R58);
    EXPECT_EQ(printer.ReadPrinterUniqueNo(), "ABC1234567890");
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST_F(HubLink, SilentPrinterBehindTheHub)
{
    ASSERT_TRUE(printer.Open("VUXCOMMHUB BORSAL", false));
    printer.SetHubTimeOut(300);
    emulator.addFault(FiscalPrinterEmulator::Fault::Silent, 1, -1);
    ui.expectBox(QStringLiteral("Przekroczony został limit czasu oczekiwania na odpowiedź..."));
    RFMRecord r;
    QElapsedTimer t;
    t.start();
    EXPECT_THROW(printer.FMReadRecord(r, false, false), EPX280CommError);
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
    // A timed read asks for no box.
    QByteArray s("\\");
    EXPECT_TRUE(printer.ReadTimeOut(s, 100, 200));
    EXPECT_EQ(ui.boxes().size(), 1);
}

TEST_F(HubLink, HubNotThereOrChannelRefused)
{
    // A channel the hub has no device for: the box, False, the earlier name back.
    ASSERT_TRUE(printer.Open("VUXCOMMHUB BORSAL", false));
    ui.expectBox(QStringLiteral("Nie można otworzyć portu VUXCOMMHUB EFT. Zmień port !"));
    EXPECT_FALSE(printer.Open("VUXCOMMHUB EFT", false));
    EXPECT_EQ(printer.PortName(), "VUXCOMMHUB BORSAL");
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());

    // No hub at all, even on the second try: the hub's error reaches the caller.
    printer.SetHubSocketPath(dir.filePath(QStringLiteral("none.sock")));
    try {
        printer.Open("VUXCOMMHUB MIREL", false);
        FAIL() << "opened a hub that is not there";
    } catch (const EHubError &e) {
        EXPECT_EQ(e.kind(), EHubError::ServiceMissing);
    }
    EXPECT_EQ(printer.PortName(), "VUXCOMMHUB MIREL");
    EXPECT_FALSE(printer.HubMode());
}

TEST_F(HubLink, HubChannelDialog)
{
    printer.SetPortName("VUXCOMMHUB BORSAL");
    THubChannelChoice seen;
    bool ok = true;
    SetHubChannelDialog([&](THubChannelChoice &c) {
        seen = c;
        c.PortName = "VUXCOMMHUB MIREL";
        c.StandardTimeout = QStringLiteral("abc");
        c.TestTimeout = QStringLiteral(" 2500 ");
        return ok;
    });
    printer.CommProperty(false);
    EXPECT_EQ(seen.PortName, "VUXCOMMHUB BORSAL");
    EXPECT_EQ(printer.PortName(), "VUXCOMMHUB MIREL");
    EXPECT_EQ(printer.HubStandardTimeout(), 10000);
    EXPECT_EQ(printer.HubTestTimeOut(), 2500);
    EXPECT_EQ(printer.HubTimeOut(), 10000);
    ok = false;
    printer.SetHubTimeOut(1);
    printer.CommProperty(false);
    EXPECT_EQ(printer.HubTimeOut(), 1);
    SetHubChannelDialog(nullptr);
}

// ---- TCP -------------------------------------------------------------------------------------

TEST(PrinterTcp, ConnectAndSendFailuresReachTheCaller)
{
    HeadlessUi ui;
    TFPrinter p;
    quint16 closedPort;
    {
        ScriptedHandler h;
        EmulatorPeer gone(h, EmulatorPeer::Transport::Tcp);
        gone.start();
        closedPort = gone.port();
    }
    p.SetIP("127.0.0.1");
    p.SetTCPPort(closedPort);
    EXPECT_THROW(p.SetUseTCPConnection(true), ETcpError);
    EXPECT_TRUE(p.UseTCPConnection());

    ScriptedHandler h;
    EmulatorPeer peer(h, EmulatorPeer::Transport::Tcp);
    peer.start();
    p.SetTCPPort(peer.port());
    p.SetUseTCPConnection(true);
    p.Write("#u", fsAddFrame, false);
    ASSERT_TRUE(peer.waitForReceived(6, 3000));
    // The device drops the connection: a send that cannot go out is an error, not silence.
    peer.closeLink();
    bool raised = false;
    for (int i = 0; i < 50 && !raised; ++i) {
        try {
            p.Write("#u", fsAddFrame, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } catch (const ETcpError &) {
            raised = true;
        }
    }
    EXPECT_TRUE(raised);
    EXPECT_FALSE(p.LastTransferOK());
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST(PrinterTcp, StaleBytesAreDroppedByThePurge)
{
    // The R58 probe of a plain printer leaves its bare answer behind; the
    // next command's answer must not be taken from it.
    HeadlessUi ui;
    ConfigTimeoutGuard guard;
    PrinterLink l(Link::Tcp, false);
    l.printer.SetProtocolAuto();
    EXPECT_EQ(l.printer.ProtocolVersion(), prPOSNET);
    EXPECT_EQ(Config().Timeout, guard.saved);
    quint8 st = 0;
    l.printer.ReadStatusByte(ENQ, st);
    EXPECT_EQ(st, 0x68);
}

TEST(PrinterLinkBreak, EscBreaksOnlyTheWaitItCameIn)
{
    // After a break the user starts the next command: its answer must be
    // waited for as usual, not broken again by the Esc of the last one.
    for (const Link link : {Link::Pty, Link::Tcp}) {
        SCOPED_TRACE(link == Link::Pty ? "pty" : "tcp");
        HeadlessUi ui;
        ConfigTimeoutGuard guard;
        PrinterLink l(link, false);
        l.setReplyTimeout(3000);
        l.emulator.addFault(FiscalPrinterEmulator::Fault::Silent, l.emulator.requestCount() + 1, 1);
        if (link == Link::Tcp)
            ui.expectBox(QStringLiteral("Błędna komunikacja z drukarką przerwana przez użytkownika"));
        else
            ui.expectBox(QStringLiteral("Czy rzeczywiście chcesz przerwać transmisję?"), mrYes);
        ui.cancel().set();
        bool broken = false;
        try {
            l.printer.ReadPrinterUniqueNo();
        } catch (const FiscalPrinter::ECommError &) {
            broken = link == Link::Tcp;
        } catch (const EPX280CommError &) {
            broken = link == Link::Pty;
        }
        EXPECT_TRUE(broken);
        EXPECT_TRUE(ui.pendingExpectations().isEmpty());
        ui.clearBoxes();

        // Longer than one wait slice, so the driver looks for a break while it waits.
        l.peer.setReplyDelay(200);
        EXPECT_EQ(l.printer.ReadPrinterUniqueNo(), "ABC1234567890");
        EXPECT_TRUE(ui.boxes().isEmpty());
    }
}

// ---- the printer check ----------------------------------------------------------------------

TEST(PrinterCheck, ReopensTheLinkAndTellsAPrinterFromACashRegister)
{
    HeadlessUi ui;
    for (const bool r58 : {false, true}) {
        FiscalPrinterEmulator emulator;
        emulator.setR58(r58);
        EmulatorPeer peer(emulator);
        peer.start();
        TFPrinter p;
        TestOpenPort openPort(p);
        const QByteArray pty = peer.slavePath().toLocal8Bit();
        ASSERT_TRUE(p.Open(pty, false));
        p.COMPort().SetRdTimeout(500);
        EXPECT_TRUE(p.CheckIfPrinter());
        EXPECT_EQ(openPort.calls, QList<QByteArray>{pty + " printer"});
        EXPECT_EQ(p.ProtocolVersion(), r58 ? prVESTRAK_R58 : prPOSNET);
        emulator.setStatusByte(ACK);
        EXPECT_FALSE(p.CheckIfPrinter());
    }
    EXPECT_TRUE(ui.boxes().isEmpty());
}
