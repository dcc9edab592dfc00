// The cash-register driver's packet protocol end to end against the
// cash-register emulator: over a pseudo-terminal, over TCP on the loopback
// and through the test hub service.
#include "cashregister/RuvikDevice.h"
#include "cashregister/RuvikProtocol.h"
#include "platform/Deadline.h"
#include "support/HeadlessUi.h"
#include "tests/emulators/CashRegisterEmulator.h"
#include "tests/emulators/EmulatorPeer.h"
#include "tests/emulators/HubService.h"
#include "tests/cashregister/RegisterLink.h"
#include "tests/emulators/MonitorRecorder.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

const QString kUserBreak = QStringLiteral("Błędna komunikacja z kasą przerwana przez użytkownika");

// A register on a link and the driver pointed at it, with short time limits.
struct Register
{
    explicit Register(Kind kind, CashRegisterScenario s = CashRegisterScenario::standard(), int limitMs = 1500)
        : reg(std::move(s)), peer(reg, transportOf(kind))
    {
        peer.start();
        hub = pointDriverAt(d, peer, kind, dir, limitMs);
    }

    // The frames the register answers `task` with, as they come on the wire.
    QList<QByteArray> framesOf(const QByteArray &task, const QByteArray &first = {}, const QByteArray &last = {}) const
    {
        QList<QByteArray> out;
        for (const QByteArray &t : reg.scenario().answer(task, first, last))
            out.append(CashRegisterEmulator::frame(t));
        return out;
    }

    CashRegisterEmulator reg;
    EmulatorPeer peer;
    QTemporaryDir dir;
    std::unique_ptr<HubService> hub;
    TRuvikDevice d;
};

void setFaults(CashRegisterEmulator &reg, const std::function<void(CashRegisterEmulator::Faults &)> &change)
{
    CashRegisterEmulator::Faults f = reg.faults();
    change(f);
    reg.setFaults(f);
}

// A headless UI whose message pump delivers posted events, as the program's does.
class PumpingUi : public HeadlessUi
{
public:
    void pump() override { QCoreApplication::processEvents(); }
};

} // namespace

class RuvikExchangeOnEveryLink : public ::testing::TestWithParam<Kind>
{
};

TEST_P(RuvikExchangeOnEveryLink, MultiFrameReadRequestsCarryTheirTaskAndRange)
{
    HeadlessUi ui;
    Register r(GetParam());
    ASSERT_EQ(r.d.LoadPackets(kptNoTermRepEx00, "2", "4", false, false, false), 3);
    EXPECT_EQ(r.d.Packets(), r.framesOf("z#00", "2", "4"));
    EXPECT_EQ(r.d.ResultPacketsType(), kptNoTermRepEx00);
    EXPECT_EQ(r.d.ProcessName(), QStringLiteral("Pobieranie danych raportu okresowego (y) wg numerów"));
    ASSERT_EQ(r.reg.startPackets().size(), 1);
    const CashRegisterEmulator::StartPacket sp = r.reg.startPackets().at(0);
    EXPECT_EQ(sp.task, "z#00");
    EXPECT_EQ(sp.transType, 0);
    EXPECT_EQ(sp.first, QByteArray(17, ' ') + "2");
    EXPECT_EQ(sp.last, QByteArray(17, ' ') + "4");
    EXPECT_FALSE(r.d.Active()); // closed after the exchange

    // The cache goes out as subtype #39, a reset as transfer type 2, and the
    // last daily report is read with the daily report's layout.
    EXPECT_EQ(r.d.LoadPackets(kptECopyFromCache, "", "", false, false, false), 1);
    EXPECT_EQ(r.reg.startPackets().at(1).task, "@#39");
    EXPECT_EQ(r.d.LoadPackets(kptLastDayRep, "0", "0", true, false, false), 1);
    EXPECT_EQ(r.reg.startPackets().at(2).transType, 2);
    EXPECT_EQ(r.d.ResultPacketsType(), kptDayRep);
    EXPECT_GE(r.d.Statistics().HandshakeDelay.count, 3u);
    EXPECT_GE(r.d.Statistics().TransmitDelay.count, 5u);
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST_P(RuvikExchangeOnEveryLink, BadFramesAreAskedForAgainAndNaksResend)
{
    HeadlessUi ui;
    Register r(GetParam());
    setFaults(r.reg, [](auto &f) {
        f.nakEachFrame = 2;  // the start packet goes three times
        f.badCheckFrame = 2; // the second answer frame comes spoilt first
        f.wacks = 1;
        f.etb = true;        // frames ending with ETB count as well
    });
    ASSERT_EQ(r.d.LoadPackets(kptNoTermRep, "1", "5", false, false, false), 5);
    QList<QByteArray> expected;
    for (const QByteArray &t : r.reg.scenario().answer("Z", "1", "5"))
        expected.append(CashRegisterEmulator::frame(t, Ruvik::cETB));
    EXPECT_EQ(r.d.Packets(), expected);
    EXPECT_EQ(r.d.Statistics().Counters.NAK, 2u);
    EXPECT_EQ(r.peer.received().count('\x02'), 3);
    EXPECT_EQ(r.reg.framesSent(), 6);
    if (GetParam() == Kind::Tcp) {
        EXPECT_EQ(r.peer.connections(), 2); // the link was opened anew before the NAK
    }
    EXPECT_TRUE(ui.boxes().isEmpty());
}

// A register that gives up waiting for the acknowledgement sends EOT right
// after a frame: on every link the same error, its one box, at once; the
// frames before it are kept. EOT in place of a frame ends the answer early.
TEST_P(RuvikExchangeOnEveryLink, AFrameFollowedAtOnceByEotMeansTheRegisterGaveUp)
{
    HeadlessUi ui;
    Register r(GetParam(), CashRegisterScenario::standard(), 1500);
    setFaults(r.reg, [](auto &f) { f.eotAfterFrame = 2; });
    ui.expectBox(QStringLiteral("Kasa zakończyła transmisję z powodu przekroczenia czasu oczekiwania."));
    Deadline t(-1);
    try {
        r.d.LoadPackets(kptNoTermRep, "1", "5", false, false, false);
        ADD_FAILURE();
    } catch (const RuvikDevices::ECommError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Kasa zakończyła transmisję z powodu przekroczenia czasu oczekiwania."));
    }
    EXPECT_LT(t.elapsed(), 1500);
    EXPECT_EQ(r.d.GetPacketsCount(), 1);
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
    EXPECT_EQ(ui.boxes().size(), 1);

    // The next exchange starts clean.
    setFaults(r.reg, [](auto &f) {
        f.eotAfterFrame = 0;
        f.eotInsteadOfFrame = 3;
    });
    EXPECT_EQ(r.d.LoadPackets(kptNoTermRep, "1", "5", false, false, false), 2);
}

// The register never gets the ACK of a frame: over TCP the link drops right
// after the frame, on a line the ACK is lost. The driver opens the link again
// and sends NAK, the register sends that frame again, and it is kept once, in
// a whole answer and in one packet per call (the caller taking the packets
// away between calls, as the electronic copy does). Equal frames in a row
// with no reopen between them are all kept in an answer of many records (a
// register may hold three equal cashiers), and once in an answer of one
// frame, which holds one record. Over the hub a read that gets
// nothing ends the reception instead: a register that waits on after a
// garbled ACK ends it with the hub's read error, nothing kept twice.
TEST_P(RuvikExchangeOnEveryLink, AFrameRepeatedAfterTheLinkWasOpenedAgainIsKeptOnce)
{
    HeadlessUi ui;
    CashRegisterScenario s = CashRegisterScenario::standard();
    s.tasks.remove("N");
    for (int i = 0; i < 3; ++i) {
        s.add("N", "RN" + QByteArray("5250001009").leftJustified(13, ' '));
        s.add("D", "RD1" + QByteArray("Anna").leftJustified(18, ' '));
    }
    Register r(GetParam(), s, 500);
    if (GetParam() == Kind::Hub) {
        setFaults(r.reg, [](auto &f) { f.garbledAckOfFrame = 2; });
        ui.expectBox(QStringLiteral("CommHub: błąd odczytu."));
        EXPECT_THROW(r.d.LoadPackets(kptNoTermRep, "1", "5", false, false, false), RuvikDevices::ECommError);
        EXPECT_EQ(r.d.Packets(), r.framesOf("Z", "1", "2"));
        EXPECT_EQ(r.reg.framesSent(), 2);
        EXPECT_TRUE(ui.pendingExpectations().isEmpty());
        EXPECT_EQ(ui.boxes().size(), 1);
        r.reg.setFaults({});
        EXPECT_EQ(r.d.LoadPackets(kptNoTermRep, "1", "5", false, false, false), 5);
        return;
    }
    setFaults(r.reg, [](auto &f) { f.dropLinkAfterFrame = 2; });
    const int copies = 1; // frame 2's further send

    ASSERT_EQ(r.d.LoadPackets(kptNoTermRep, "1", "5", false, false, false), 5);
    EXPECT_EQ(r.d.Packets(), r.framesOf("Z", "1", "5"));
    EXPECT_EQ(r.reg.framesSent(), 5 + copies);
    waitUntilQuiet(r.peer);

    r.reg.clearRecords();
    ASSERT_EQ(r.d.LoadPackets(kptECopyByNo, "1", "3", false, false, true), 0);
    QList<QByteArray> got;
    while (r.d.GetPackets(true)) {
        got += r.d.Packets();
        r.d.ClearReceivedData();
    }
    EXPECT_EQ(got, r.framesOf("@#02", "1", "3"));
    EXPECT_EQ(r.reg.framesSent(), 3 + copies);
    r.d.CloseComPort();
    waitUntilQuiet(r.peer);

    r.reg.setFaults({});
    ASSERT_EQ(r.d.LoadPackets(kptCashier, "0", "0", false, false, false), 3);
    EXPECT_EQ(r.d.Packets(), r.framesOf("D"));
    ASSERT_EQ(r.d.LoadPackets(kptNIP, "0", "0", false, false, false), 1);
    EXPECT_EQ(r.d.Packets(), r.framesOf("N").mid(0, 1));
    EXPECT_TRUE(ui.boxes().isEmpty()) << ui.boxTexts().join(QLatin1Char('|')).toStdString();
}

namespace {

// Records of a periodic report in the base layout, the record type at 4: two
// daily reports ("1", each with its number) and between them a tax-rate
// change ("4", no number of its own). With the emulator's twiceFrame 2 the
// register holds the change twice in a row, byte for byte.
CashRegisterScenario reportRecords()
{
    CashRegisterScenario s = CashRegisterScenario::standard();
    s.tasks.remove("Z");
    s.add("Z", "RZ1240102" + QByteArray("0") + QByteArray("1").rightJustified(10, '0') + "0000012300", 1);
    s.add("Z", "RZ4240101" + QByteArray("2300080005000000FFFF99999999"));
    s.add("Z", "RZ1240103" + QByteArray("0") + QByteArray("2").rightJustified(10, '0') + "0000024600", 2);
    return s;
}

// The answer to the periodic report by numbers, whole (Packets()) or one
// packet per call, taken away between calls as the read-outs do.
QList<QByteArray> readReport(Register &r, bool stepMode)
{
    if (!stepMode) {
        r.d.LoadPackets(kptNoTermRep, "1", "2", false, false, false);
        return r.d.Packets();
    }
    r.d.LoadPackets(kptNoTermRep, "1", "2", false, false, true);
    QList<QByteArray> got;
    while (r.d.GetPackets(true)) {
        got += r.d.Packets();
        r.d.ClearReceivedData();
    }
    r.d.CloseComPort();
    return got;
}

} // namespace

// Two records equal byte for byte, one after the other (two tax-rate changes
// to the same rates within a minute), the second spoilt once on its way (a
// bad check code, a garbled character, cut short): the driver opens the link
// anew and asks with NAK, and it comes whole. The register had begun it
// before the NAK, so it had the ACK of the first: both are kept, with no
// doubt reported.
TEST_P(RuvikExchangeOnEveryLink, TwoEqualRecordsInARowAreBothKeptWhenTheSecondComesSpoiltOnce)
{
    HeadlessUi ui;
    Register r(GetParam(), reportRecords(), 500);
    QList<QByteArray> whole = r.framesOf("Z", "1", "2");
    whole.insert(2, whole.at(1));
    const struct
    {
        const char *name;
        int CashRegisterEmulator::Faults::*spoil;
    } spoils[] = {
        {"bad check code", &CashRegisterEmulator::Faults::badCheckFrame},
        {"garbled", &CashRegisterEmulator::Faults::garbledFrame},
        {"cut short", &CashRegisterEmulator::Faults::cutShortFrame},
    };
    for (const auto &spoil : spoils) {
        for (const bool stepMode : {false, true}) {
            SCOPED_TRACE(std::string(spoil.name) + (stepMode ? ", one packet per call" : ", whole answer"));
            CashRegisterEmulator::Faults f;
            f.twiceFrame = 2;
            f.*spoil.spoil = 3;
            r.reg.setFaults(f);
            r.reg.clearRecords();
            EXPECT_EQ(readReport(r, stepMode), whole);
            EXPECT_EQ(r.reg.framesSent(), 5);
            EXPECT_TRUE(r.d.UncertainRepeats().isEmpty());
            waitUntilQuiet(r.peer);
        }
    }
    EXPECT_TRUE(ui.boxes().isEmpty()) << ui.boxTexts().join(QLatin1Char('|')).toStdString();
}

// The link drops right after the register had the ACK of the first of two
// equal records, before anything of the second came (over TCP the connection
// closes, on a line the frame is lost): the register answers the NAK on the
// new link with the second. Nothing tells it from the first sent again (a
// garbled ACK, after which the register waits on and answers the NAK with the
// first, looks the same on the link): it is kept once and its place is
// reported for the caller to tell the user. A record that names itself is in
// no doubt: a daily report sent again is dropped, a different record after
// the drop kept. A record that came as the answer to the NAK may also be a
// frame that came late, whose copy is still to come: the equal record after
// it is taken for that copy and not answered, and once nothing comes for a
// read limit (the register waits for our answer) it is asked for again, and
// nothing tells it from the first sent again: kept once and reported (it
// goes twice); so also after the garbled ACK. Over the hub the read that
// gets nothing ends the reception.
TEST_P(RuvikExchangeOnEveryLink, AnEqualRecordAfterTheLinkDroppedIsKeptOnceAndReported)
{
    HeadlessUi ui;
    Register r(GetParam(), reportRecords(), 500);
    const QList<QByteArray> frames = r.framesOf("Z", "1", "2");
    const QByteArray d1 = frames.at(0), t = frames.at(1), d2 = frames.at(2);
    if (GetParam() == Kind::Hub) {
        setFaults(r.reg, [](auto &f) {
            f.twiceFrame = 2;
            f.dropLinkAfterAckOfFrame = 2;
        });
        ui.expectBox(QStringLiteral("CommHub: błąd odczytu."));
        EXPECT_THROW(readReport(r, false), RuvikDevices::ECommError);
        EXPECT_EQ(r.d.Packets(), (QList<QByteArray>{d1, t}));
        EXPECT_TRUE(ui.pendingExpectations().isEmpty());
        return;
    }
    const struct
    {
        const char *name;
        void (*set)(CashRegisterEmulator::Faults &);
        QList<QByteArray> kept;
        QList<int> doubts;
        int sent; // frames the register sent
    } cases[] = {
        {"drop after the ACK of the first", [](auto &f) { f.dropLinkAfterAckOfFrame = 2; }, {d1, t, d2}, {2}, 5},
        {"garbled ACK of the first", [](auto &f) { f.garbledAckOfFrame = 2; }, {d1, t, d2}, {2, 2}, 6},
        {"drop after the ACK of a daily report", [](auto &f) { f.dropLinkAfterAckOfFrame = 1; }, {d1, t, d2}, {2}, 6},
        {"drop before the ACK of a daily report", [](auto &f) { f.dropLinkAfterFrame = 1; }, {d1, t, t, d2}, {}, 5},
    };
    for (const auto &c : cases) {
        for (const bool stepMode : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (stepMode ? ", one packet per call" : ", whole answer"));
            CashRegisterEmulator::Faults f;
            f.twiceFrame = 2;
            c.set(f);
            r.reg.setFaults(f);
            r.reg.clearRecords();
            EXPECT_EQ(readReport(r, stepMode), c.kept);
            // As std::vector: QList's == of this Qt hands memcmp a null pointer for two empty lists.
            EXPECT_EQ(std::vector<int>(r.d.UncertainRepeats().begin(), r.d.UncertainRepeats().end()),
                      std::vector<int>(c.doubts.begin(), c.doubts.end()));
            EXPECT_EQ(r.reg.framesSent(), c.sent);
            waitUntilQuiet(r.peer);
        }
    }
    EXPECT_TRUE(ui.boxes().isEmpty()) << ui.boxTexts().join(QLatin1Char('|')).toStdString();
}

// Line noise turns the driver's ACK of a frame into a NAK: the register
// sends that frame again on the same link, with no reopen and nothing asked
// for. A daily report names itself, so one equal to the frame kept last is
// that frame again and is kept once, also at the end of the answer; a record
// without a number of its own is kept again (it may be the next of two equal
// records). On every link, the whole answer and one packet per call alike.
TEST_P(RuvikExchangeOnEveryLink, AFrameSentAgainForAnAckTakenForANakIsKeptOnceWhenItNamesItself)
{
    HeadlessUi ui;
    Register r(GetParam(), reportRecords(), 500);
    const QList<QByteArray> frames = r.framesOf("Z", "1", "2");
    const QByteArray d1 = frames.at(0), t = frames.at(1), d2 = frames.at(2);
    const struct
    {
        const char *name;
        int frame; // whose ACK the register takes for a NAK
        QList<QByteArray> kept;
    } cases[] = {
        {"daily report 1", 1, {d1, t, d2}},
        {"daily report 2, the last", 3, {d1, t, d2}},
        {"tax-rate change", 2, {d1, t, t, d2}},
    };
    for (const auto &c : cases) {
        for (const bool stepMode : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (stepMode ? ", one packet per call" : ", whole answer"));
            CashRegisterEmulator::Faults f;
            f.ackAsNakOfFrame = c.frame;
            r.reg.setFaults(f);
            r.reg.clearRecords();
            r.peer.clearRecords();
            EXPECT_EQ(readReport(r, stepMode), c.kept);
            EXPECT_TRUE(r.d.UncertainRepeats().isEmpty());
            EXPECT_EQ(r.reg.framesSent(), 4); // one of them sent twice
            waitUntilQuiet(r.peer);
            EXPECT_EQ(r.peer.received().count('\x15'), 0); // nothing asked for again
        }
    }
    EXPECT_TRUE(ui.boxes().isEmpty()) << ui.boxTexts().join(QLatin1Char('|')).toStdString();
}

// An answer of one frame holds one record. Line noise turns the driver's ACK
// of it into a NAK and the register sends it again on the same link: it is
// kept once (the identity, version and unique-number answers a read-out asks
// before it chooses its packets). A register that sends it again whatever it
// is told (noise on every ACK) is not answered for ever.
TEST_P(RuvikExchangeOnEveryLink, AOneFrameAnswerSentAgainForAnAckTakenForANakIsKeptOnce)
{
    HeadlessUi ui;
    Register r(GetParam(), CashRegisterScenario::standard(), 500);
    const struct
    {
        TRuvikPacketType type;
        QByteArray task;
    } requests[] = {
        {kptNIPEx, "N#00"}, {kptSVersionInfo, "p"}, {kptFiscalIDEx00, "1#00"}, {kptNIP, "N"},
        {kptVersionInfo, "e"}, {kptFiscalIDEx, "1"}, {kptFiscalID, "M"},       {kptECRID, "P"},
    };
    CashRegisterEmulator::Faults noise;
    noise.ackAsNakOfFrame = 1;
    r.reg.setFaults(noise);
    for (const auto &q : requests) {
        SCOPED_TRACE(q.task.toStdString());
        r.reg.clearRecords();
        r.peer.clearRecords();
        EXPECT_EQ(r.d.LoadPackets(q.type, "0", "0", false, false, false), 1);
        EXPECT_EQ(r.d.Packets(), r.framesOf(q.task));
        EXPECT_EQ(r.reg.framesSent(), 2); // the frame came again
        waitUntilQuiet(r.peer);
        EXPECT_EQ(r.peer.received().count('\x15'), 0); // nothing asked for again
    }
    EXPECT_TRUE(ui.boxes().isEmpty()) << ui.boxTexts().join(QLatin1Char('|')).toStdString();

    noise.ackAsNakTimes = 100;
    r.reg.setFaults(noise);
    r.reg.clearRecords();
    const QString endless = QStringLiteral("Kasa przesłała ten sam pakiet 8 razy z rzędu, mimo potwierdzenia. "
                                           "Komunikacja z kasą została przerwana.");
    ui.expectBox(endless);
    try {
        r.d.LoadPackets(kptNIPEx, "0", "0", false, false, false);
        ADD_FAILURE();
    } catch (const RuvikDevices::ECommError &e) {
        EXPECT_EQ(e.message(), endless);
    }
    EXPECT_EQ(r.reg.framesSent(), 8);
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
    EXPECT_EQ(ui.boxes().size(), 1);
    EXPECT_FALSE(r.d.Active());
}

// Frames that come only after the program's NAK: a register that sends its
// next frame only when asked (or a line that loses each frame after its
// ACK), or a garbled ACK that leaves the register waiting. Each such frame is
// the register answering the NAK, not a register that repeats itself whatever
// it is told: equal frames among them do not count towards the eight sends
// despite the ACKs. Twenty cashiers equal byte for byte, the second to the
// eighth each sent once after a NAK: nothing tells them from the first sent
// again, so each is kept once and its place reported. The answer to the ACK
// before each NAK is still counted as due (a late frame would bring it), so
// the next equal frame is taken for its copy and not answered; the register
// waits, and asked again it is judged as the answer to the NAK: the ninth
// too is kept once and reported, each of the eight goes twice, and the
// eleven after them, which come after the ACK, are kept. A run of equal frames after NAKs ends
// the reception only at sixteen in a row, and the message says what is known:
// how many equal frames came in a row, after which of our answers, and whether
// they may be records of their own. Over the hub a read that gets nothing
// ends the reception at once.
TEST_P(RuvikExchangeOnEveryLink, EqualFramesThatAnswerANakAreNoRegisterRepeatingItself)
{
    HeadlessUi ui;
    CashRegisterScenario cashiers = CashRegisterScenario::standard();
    cashiers.tasks.remove("D");
    for (int i = 0; i < 20; ++i)
        cashiers.add("D", "RD1" + QByteArray("Anna").leftJustified(18, ' '));
    const QString end = QStringLiteral(" Komunikacja z kasą została przerwana.");
    const struct
    {
        const char *name;
        bool dailyReports; // else the cashiers
        void (*set)(CashRegisterEmulator::Faults &);
        int kept;        // frames kept (no error)
        QList<int> doubts;
        QString error;   // else the error the reception ends with
        int sent;
    } cases[] = {
        {"seven cashiers sent only after a NAK", false,
         [](auto &f) {
             f.withholdAfterAckOfFrame = 1;
             f.withholdTimes = 7;
         },
         12, {1, 1, 1, 1, 1, 1, 1, 1}, {}, 27},
        {"sixteen cashiers sent only after a NAK", false,
         [](auto &f) {
             f.withholdAfterAckOfFrame = 1;
             f.withholdTimes = 19;
         },
         0, {},
         QStringLiteral("Kasa przesłała 17 jednakowych pakietów z rzędu, każdy następny na nasze żądanie (NAK), gdy "
                        "po potwierdzeniu poprzedniego nie nadeszło nic poprawnego; nie da się odróżnić, czy to kolejne "
                        "rekordy, czy powtórzenia tego samego pakietu.")
             + end,
         32},
        {"a daily report whose every ACK comes garbled", true,
         [](auto &f) {
             f.garbledAckOfFrame = 1;
             f.garbledAckTimes = 100;
         },
         0, {},
         QStringLiteral("Kasa przesłała ten sam pakiet 17 razy z rzędu, powtarzając go na nasze żądanie (NAK), gdy po "
                        "potwierdzeniu nie nadeszło nic poprawnego.")
             + end,
         17},
        {"a daily report whose ACK comes garbled twice, then as a NAK", true,
         [](auto &f) {
             f.garbledAckOfFrame = 1;
             f.garbledAckTimes = 2;
             f.ackAsNakOfFrame = 1;
             f.ackAsNakTimes = 100;
         },
         0, {},
         QStringLiteral("Kasa przesłała ten sam pakiet 10 razy z rzędu: 7 razy mimo potwierdzenia i 2 razy na nasze "
                        "żądanie (NAK), gdy po potwierdzeniu nie nadeszło nic poprawnego.")
             + end,
         10},
    };
    Register r(GetParam(), cashiers, 500);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (GetParam() == Kind::Hub && !c.error.isEmpty())
            continue; // the first read that gets nothing ends it there
        CashRegisterEmulator::Faults f;
        c.set(f);
        r.reg.setFaults(f);
        r.reg.setScenario(c.dailyReports ? reportRecords() : cashiers);
        r.reg.clearRecords();
        ui.clearBoxes();
        const QString error = GetParam() == Kind::Hub ? QStringLiteral("CommHub: błąd odczytu.") : c.error;
        if (!error.isEmpty())
            ui.expectBox(error);
        try {
            const int n = c.dailyReports ? r.d.LoadPackets(kptNoTermRep, "1", "2", false, false, false)
                                         : r.d.LoadPackets(kptCashier, "0", "0", false, false, false);
            EXPECT_TRUE(error.isEmpty()) << "no error";
            EXPECT_EQ(n, c.kept);
            EXPECT_EQ(r.d.Packets(), QList<QByteArray>(c.kept, r.framesOf("D").at(0)));
            EXPECT_EQ(std::vector<int>(r.d.UncertainRepeats().begin(), r.d.UncertainRepeats().end()),
                      std::vector<int>(c.doubts.begin(), c.doubts.end()));
        } catch (const RuvikDevices::ECommError &e) {
            EXPECT_EQ(e.message(), error);
        }
        EXPECT_TRUE(ui.pendingExpectations().isEmpty());
        EXPECT_EQ(ui.boxes().size(), error.isEmpty() ? 0 : 1) << ui.boxTexts().join(QLatin1Char('|')).toStdString();
        if (GetParam() != Kind::Hub) {
            EXPECT_EQ(r.reg.framesSent(), c.sent);
        }
        EXPECT_FALSE(r.d.Active());
        waitUntilQuiet(r.peer);
    }
}

// Late answers against a read limit of 300 ms: every N-th frame (or every
// N-th answer of any kind) comes 150 ms late (within the limit) or 450 ms
// late (past it: the driver asks again with NAK and then meets the late frame
// and the register's copy, one after the other or in one read), alone or
// together with the register's next reply. Whatever the driver keeps is the
// register's answer byte for byte, each frame once and in order, two equal
// records in a row among them (an electronic copy's numbered packets, and
// cashiers without numbers of their own: a place in doubt is reported, never
// taken silently), or the reception ends with the link's error. No extra ACK
// makes the register go on past a frame the driver has not had: the register
// never has to send a frame again for a NAK after the driver took it.
TEST_P(RuvikExchangeOnEveryLink, LateAnswersAreKeptAsTheRegisterSentThemOrNotAtAll)
{
    HeadlessUi ui;
    ui.allowAnyBox();
    CashRegisterScenario s = CashRegisterScenario::standard();
    s.tasks.remove("D");
    for (const char *name : {"Anna", "Bogdan", "Dorota", "Dorota", "Ewa", "Gosia"})
        s.add("D", "RD1" + QByteArray(name).leftJustified(18, ' '));
    constexpr int pair = 3; // the place of the first of the equal pair
    Register r(GetParam(), s, 300);
    const QList<QByteArray> cashiers = r.framesOf("D");
    const QList<QByteArray> ecopy = r.framesOf("@#02", "0000100003", "000");
    const struct
    {
        const char *name;
        int every, ms;
        bool framesOnly, withNext;
        bool whole; // the reception must end well on a pseudo-terminal and over TCP
    } cases[] = {
        {"every third frame late within the limit", 3, 150, true, false, true},
        {"every third frame late past the limit", 3, 450, true, false, true},
        {"every third frame late, with the copy", 3, 450, true, true, true},
        {"every frame late past the limit", 1, 450, true, false, false},
        {"every frame late, each with the next", 1, 450, true, true, false},
        {"every second answer of any kind late, with the next", 2, 450, false, true, false},
    };
    for (const auto &c : cases) {
        for (const bool numbered : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (numbered ? ", electronic copy" : ", cashiers"));
            CashRegisterEmulator::Faults f;
            f.lateEvery = c.every;
            f.lateMs = c.ms;
            f.lateFramesOnly = c.framesOnly;
            f.lateWithNext = c.withNext;
            r.reg.setFaults(f);
            r.reg.clearRecords();
            const QList<QByteArray> &expected = numbered ? ecopy : cashiers;
            bool ended = true;
            QString error;
            try {
                if (numbered)
                    r.d.LoadPackets(kptECopyByNo, "0000100003", "000", false, false, false);
                else
                    r.d.LoadPackets(kptCashier, "0", "0", false, false, false);
            } catch (const Exception &e) {
                ended = false;
                error = e.message();
            }
            const QList<QByteArray> got = r.d.Packets();
            // What was kept, one short name a frame, for the messages.
            const auto names = [](const QList<QByteArray> &frames) {
                QByteArray out;
                for (const QByteArray &f : frames)
                    out += f.mid(4, 9).trimmed() + ' ';
                return out.toStdString();
            };
            SCOPED_TRACE("kept " + names(got) + "doubts " + std::to_string(r.d.UncertainRepeats().size()) + " error "
                         + error.toStdString());
            // A place in doubt names the frame kept before a copy that came
            // when nothing told a copy from a record of its own, dropped (the
            // user is told so): at the equal pair the second of them may be
            // missing; elsewhere it was a copy indeed. What was kept is the
            // answer (its beginning, where the reception ended with an error).
            QList<QByteArray> without = expected;
            for (const int place : r.d.UncertainRepeats()) {
                EXPECT_TRUE(place >= 1 && place <= got.size()) << place;
                if (place == pair && without.size() == expected.size() && without.at(pair) == without.at(pair - 1))
                    without.removeAt(pair);
            }
            const auto isAnswer = [&](const QList<QByteArray> &answer) {
                return ended ? got == answer : got == answer.mid(0, got.size());
            };
            EXPECT_TRUE(isAnswer(expected) || (without.size() < expected.size() && isAnswer(without)))
                << names(expected);
            if (c.whole && GetParam() != Kind::Hub) {
                EXPECT_TRUE(ended);
            }
            EXPECT_GT(r.reg.lateAnswers(), 0);
            EXPECT_FALSE(r.d.Active());
            // Late answers still on their way go before the next case starts.
            QTest::qWait(c.ms + 200);
            r.reg.setFaults({});
            waitUntilQuiet(r.peer);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Links, RuvikExchangeOnEveryLink, ::testing::Values(Kind::Pty, Kind::Tcp, Kind::Hub),
                         [](const auto &info) {
                             return std::string(info.param == Kind::Pty ? "Pty" : info.param == Kind::Tcp ? "Tcp" : "Hub");
                         });

TEST(RuvikExchange, AnUnsupportedTypeRaisesBeforeAnyTraffic)
{
    HeadlessUi ui;
    Register r(Kind::Tcp);
    ASSERT_EQ(r.d.LoadPackets(kptNIP, "0", "0", false, false, false), 1);
    waitUntilQuiet(r.peer);
    r.peer.clearRecords();
    for (TRuvikPacketType t : {kptTermRep, kptNone, kptCloseCard, TRuvikPacketType(200)}) {
        try {
            r.d.LoadPackets(t, "", "", false, false, false);
            ADD_FAILURE() << int(t);
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Nieznany bądź nieobsługiwany typ pakietu"));
        }
    }
    EXPECT_TRUE(r.peer.received().isEmpty());
    EXPECT_EQ(r.d.GetPacketsCount(), 1); // the last answer stays
}

TEST(RuvikExchange, AFrameNakedSevenTimesIsNotAccepted)
{
    HeadlessUi ui;
    Register r(Kind::Pty);
    setFaults(r.reg, [](auto &f) { f.nakEachFrame = 7; });
    ui.expectBox(QStringLiteral("Kasa nie przyjęła pakietu nr 0. Kod: 15h. Czy przerwać komunikację ?"), mrYes);
    try {
        r.d.LoadPackets(kptNIP, "0", "0", false, false, false);
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), kUserBreak);
    }
    EXPECT_EQ(r.peer.received().count('\x02'), 7);
    EXPECT_EQ(r.d.Statistics().Counters.NAK, 7u);
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
}

TEST(RuvikExchange, AnErrorPacketIsReportedWithItsText)
{
    HeadlessUi ui;
    Register r(Kind::Tcp);
    setFaults(r.reg, [](auto &f) { f.errorCode = "0d"; });
    // Without dialogs: no box, and the refusal is not an empty answer.
    try {
        r.d.LoadPackets(kptNIP, "0", "0", false, false, false);
        ADD_FAILURE();
    } catch (const RuvikDevices::ERuvikExchangeError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Kasa odesłała kod błędu 0d\nNiewłaściwy tryb pracy - zmień tryb. W "
                                              "kasach RX7100 oraz Belvora należy wyjść z menu."));
    }
    EXPECT_TRUE(ui.boxes().isEmpty());
    EXPECT_EQ(r.d.Statistics().Counters.RVI, 1u);

    // With dialogs the user is asked, naming what was sent.
    ui.expectBox(QStringLiteral("Kasa odesłała kod błędu 0d\nNiewłaściwy tryb pracy - zmień tryb. W kasach RX7100 "
                                "oraz Belvora należy wyjść z menu.\nWysyłano: \nNumer NIP\nCzy przerwać komunikację ?"),
                 mrYes);
    EXPECT_THROW(r.d.LoadPackets(kptNIP, "0", "0", false, true, false), Exception);
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
    EXPECT_EQ(ui.boxes().at(0).icon, MsgIcon::Error);
    EXPECT_EQ(ui.boxes().at(0).defaultButton, mbNo);

    // An unknown task is refused with error 01.
    setFaults(r.reg, [](auto &f) {
        f.errorCode.clear();
        f.unknownTasks = true;
    });
    try {
        r.d.LoadPackets(kptFiscalID, "0", "0", false, false, false);
        ADD_FAILURE();
    } catch (const RuvikDevices::ERuvikExchangeError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Kasa odesłała kod błędu 01\nBłędny typ zadania"));
    }
}

TEST(RuvikExchange, ASilentRegisterEndsInTheLinkErrorWithinTheLimit)
{
    for (Kind kind : {Kind::Pty, Kind::Tcp}) {
        HeadlessUi ui;
        Register r(kind, CashRegisterScenario::standard(), 300);
        // Nothing at all: the handshake fails with the link's error, its one box.
        setFaults(r.reg, [](auto &f) { f.silent = true; });
        ui.expectBox(QStringLiteral("Błąd odczytu."));
        Deadline t(-1);
        try {
            r.d.LoadPackets(kptNIP, "0", "0", false, false, false);
            ADD_FAILURE();
        } catch (const RuvikDevices::ECommError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Błąd odczytu."));
        }
        EXPECT_LT(t.elapsed(), 2000);
        EXPECT_TRUE(ui.pendingExpectations().isEmpty());
        EXPECT_EQ(ui.boxes().size(), 1);

        // It takes the handshake but never answers the start packet: the
        // packet goes again after each recovery, and the fourth silence ends it.
        setFaults(r.reg, [](auto &f) {
            f.silent = false;
            f.silentToFrames = true;
        });
        r.reg.clearRecords();
        r.peer.clearRecords();
        ui.expectBox(QStringLiteral("Kasa nie odpowiada (pakiet nr 0: Numer NIP)."));
        t.restart();
        EXPECT_THROW(r.d.LoadPackets(kptNIP, "0", "0", false, false, false), RuvikDevices::ECommError);
        EXPECT_LT(t.elapsed(), 6000);
        EXPECT_EQ(r.reg.exchanges(), 4);
        EXPECT_EQ(r.peer.received().count('\x02'), 4);
        EXPECT_EQ(r.d.Statistics().Counters.Retransmissions, 4u);
        EXPECT_TRUE(ui.pendingExpectations().isEmpty());
        EXPECT_FALSE(r.d.Active());
    }
}

TEST(RuvikExchange, RefusalsAndWriteFailuresAreReportedNotTakenForEmptyAnswers)
{
    HeadlessUi ui;
    // A register that keeps refusing the opening: the driver gives up after
    // three tries instead of asking for ever.
    Register r(Kind::Tcp);
    setFaults(r.reg, [](auto &f) { f.enqAnswer = 0x15; });
    const auto refusal = [&r](bool showDlg) {
        try {
            r.d.LoadPackets(kptNIP, "0", "0", false, showDlg, false);
        } catch (const RuvikDevices::ERuvikExchangeError &e) {
            return e.message();
        }
        return QString();
    };
    const QString refused = QStringLiteral("Kasa Ruvik odmówiła komunikacji! Kod 15h.");
    EXPECT_EQ(refusal(false), refused);
    EXPECT_EQ(r.reg.exchanges(), 3);
    EXPECT_TRUE(ui.boxes().isEmpty());
    // With dialogs the user decides: Yes breaks off; No tries again, and
    // the third refusal ends it all the same.
    const QString asked = refused + QStringLiteral(" Czy przerwać komunikację ?");
    ui.expectBox(asked, mrYes);
    EXPECT_THROW(r.d.LoadPackets(kptNIP, "0", "0", false, true, false), Exception);
    r.reg.clearRecords();
    ui.expectBox(asked, mrNo);
    ui.expectBox(asked, mrNo);
    EXPECT_EQ(refusal(true), refused);
    EXPECT_EQ(r.reg.exchanges(), 3);
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
    EXPECT_EQ(ui.boxes().size(), 3);

    // Nothing listens: the write of the opening fails and says so, once.
    r.peer.stop();
    ui.clearBoxes();
    ui.expectBox(QStringLiteral("TCP: błąd zapisu."));
    EXPECT_THROW(r.d.LoadPackets(kptNIP, "0", "0", false, false, false), RuvikDevices::ECommError);
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
    EXPECT_EQ(ui.boxes().size(), 1);
}

// Answered "Nie", a refused frame starts the exchange again; whoever answers
// the questions (a person, or nobody in an unattended download), a register
// that refuses it each time ends the exchange after three new starts, with
// the refusal as its error: a read request refused, a record of a
// programming exchange refused. (The opening refused: above.)
TEST(RuvikExchange, AnExchangeRefusedAgainAndAgainEndsWhateverTheQuestionsAnswer)
{
    HeadlessUi ui;
    ui.allowAnyBox(); // every question answered No
    Register r(Kind::Tcp);
    const auto questions = [&ui] {
        return int(std::count_if(ui.boxes().cbegin(), ui.boxes().cend(),
                                 [](const ShownBox &b) { return b.text.endsWith(QStringLiteral("Czy przerwać komunikację ?")); }));
    };

    const QString refusedRequest = QStringLiteral("Kasa odesłała kod błędu 01\nBłędny typ zadania\nWysyłano: \nNumer NIP");
    const QString gaveUp = QStringLiteral("\nKasa odmawia przyjęcia pakietu także po 3 wznowieniach komunikacji. "
                                          "Komunikacja z kasą została przerwana.");
    setFaults(r.reg, [](auto &f) { f.errorCode = "01"; });
    try {
        r.d.LoadPackets(kptNIP, "0", "0", false, true, false);
        ADD_FAILURE();
    } catch (const RuvikDevices::ERuvikExchangeError &e) {
        EXPECT_EQ(e.message(), refusedRequest + gaveUp);
    }
    EXPECT_EQ(r.reg.startPackets().size(), 4);
    EXPECT_EQ(questions(), 3);
    EXPECT_EQ(ui.boxes().size(), 3);
    EXPECT_FALSE(r.d.Active());

    // A record refused each time goes again after a new start packet each time.
    r.reg.setTaskHandler("B", [](CashRegisterEmulator &, const CashRegisterEmulator::StartPacket &,
                                 const QByteArray &record) {
        return CashRegisterEmulator::Answer{{}, record == "BAD" ? QByteArray("10") : QByteArray()};
    });
    setFaults(r.reg, [](auto &f) { f.errorCode.clear(); });
    r.reg.clearRecords();
    ui.clearBoxes();
    r.d.TxPackets() = {Ruvik::startPacketText('B', 1, "", "", -1), "B1HEADER", "BAD", "B3LAST"};
    r.d.TxPacketsInfo() = {QStringLiteral("Programowanie nagłówka")};
    EXPECT_THROW(r.d.SendPackets(true, true, false), RuvikDevices::ERuvikExchangeError);
    EXPECT_EQ(r.reg.records().count("BAD"), 4);
    EXPECT_EQ(r.reg.records().count("B3LAST"), 0);
    EXPECT_EQ(questions(), 3);
}

TEST(RuvikExchange, AFixedLengthHubReadEndsAtTheReadLimit)
{
    HeadlessUi ui;
    Register r(Kind::Hub, CashRegisterScenario::standard(), 300);
    r.peer.setSilent(true);
    r.d.SetActive(true);
    ui.expectBox(QStringLiteral("CommHub: błąd odczytu."));
    QByteArray b;
    Deadline t(-1);
    EXPECT_THROW(r.d.Read(b, 3), RuvikDevices::ECommError);
    EXPECT_LT(t.elapsed(), 2000);
    r.d.CloseComPort();
}

TEST(RuvikExchange, TheTransmissionMonitorSeesEveryBlock)
{
    HeadlessUi ui;
    Register r(Kind::Tcp);
    {
        MonitorRecorder refusing;
        refusing.refuseOpen = true;
        r.d.EnableLogging = true;
        ui.expectBox(QStringLiteral("Nie można utworzyć obiektu monitora. Logowanie komunikacji nie jest możliwe."));
        ASSERT_EQ(r.d.LoadPackets(kptNIP, "0", "0", false, false, false), 1);
        EXPECT_FALSE(r.d.EnableLogging);
        EXPECT_TRUE(refusing.blocks.isEmpty());
    }
    MonitorRecorder monitor;
    r.d.EnableLogging = true;
    waitUntilQuiet(r.peer);
    r.peer.clearRecords();
    ASSERT_EQ(r.d.LoadPackets(kptNIP, "0", "0", false, false, false), 1);
    ASSERT_EQ(monitor.clients, QList<QByteArray>{"Mirel98"});
    QByteArray sent, received;
    for (const MonitorRecorder::Block &b : monitor.blocks)
        (b.direction == TransmissionMonitor::Sent ? sent : received) += b.data;
    EXPECT_TRUE(r.peer.waitForReceived(sent.size(), 2000));
    EXPECT_EQ(sent, r.peer.received());
    EXPECT_EQ(received, r.peer.sent());
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
}

TEST(RuvikExchange, EscMidAnswerEndsTheExchange)
{
    HeadlessUi ui;
    CashRegisterScenario s;
    for (int i = 0; i < 200; ++i)
        s.add("W", "RWD" + QByteArray::number(i).rightJustified(40, '0'));
    Register r(Kind::Tcp, s);
    r.peer.setReplyDelay(5);
    std::atomic<bool> done{false};
    std::thread esc([&] {
        const Deadline limit(5000);
        while (!done && r.reg.framesSent() < 5 && !limit.expired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ui.cancel().set();
    });
    ui.expectBox(kUserBreak);
    EXPECT_THROW(r.d.LoadPackets(kptDayRep, "", "", false, false, false), RuvikDevices::ECommError);
    done = true;
    esc.join();
    EXPECT_LT(r.d.GetPacketsCount(), 200);
    EXPECT_FALSE(r.d.Active());
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
}

TEST(RuvikExchange, AProgrammingExchangeIsClosedByTheRegister)
{
    HeadlessUi ui;
    Register r(Kind::Pty, CashRegisterScenario::standard(), 400);
    const auto program = [&](QList<QByteArray> records) {
        r.d.TxPackets() = {Ruvik::startPacketText('B', 1, "", "", -1)};
        r.d.TxPackets().append(records);
        r.d.TxPacketsInfo() = {QStringLiteral("Programowanie nagłówka")};
        return r.d.SendPackets(false, false, false);
    };
    EXPECT_TRUE(program({"B1HEADER", "B2LINE"}));
    EXPECT_EQ(r.reg.records(), (QList<QByteArray>{"B1HEADER", "B2LINE"}));
    EXPECT_EQ(r.reg.startPackets().at(0).transType, 1);

    // A record left without answer goes again after the start packet: none is lost.
    r.reg.clearRecords();
    setFaults(r.reg, [](auto &f) { f.ignoreFrame = 3; }); // start, B1, then B2 unanswered
    EXPECT_TRUE(program({"B1HEADER", "B2LINE", "B3LAST"}));
    EXPECT_EQ(r.reg.records(), (QList<QByteArray>{"B1HEADER", "B2LINE", "B3LAST"}));
    EXPECT_EQ(r.reg.exchanges(), 2);
    EXPECT_EQ(r.d.Statistics().Counters.Retransmissions, 1u);

    // A record the register refuses ends the exchange without dialogs, and says why.
    r.reg.setTaskHandler("B", [](CashRegisterEmulator &, const CashRegisterEmulator::StartPacket &,
                                 const QByteArray &record) {
        return CashRegisterEmulator::Answer{{}, record == "BAD" ? QByteArray("10") : QByteArray()};
    });
    setFaults(r.reg, [](auto &f) { f.ignoreFrame = 0; });
    EXPECT_FALSE(program({"B1HEADER", "BAD"}));
    EXPECT_EQ(r.d.LastExchangeError(), QStringLiteral("Kasa nie przyjęła pakietu nr 2. Kod: 40h."));

    // A register that closes with something else than EOT is reported.
    setFaults(r.reg, [](auto &f) { f.closeWithoutEot = true; });
    ui.expectBox(QStringLiteral("Kasa źle zakończyła transmisję! Kod: 06 !"));
    EXPECT_FALSE(program({"B1HEADER"}));
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
}

TEST(RuvikExchange, StepModeReceivesOnePacketPerCall)
{
    HeadlessUi ui;
    Register r(Kind::Tcp);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(r.d.LoadPackets(kptECopyByNo, "1", "3", false, false, true), 0);
        EXPECT_TRUE(r.d.Active()); // the link stays open for the caller
        int calls = 0;
        while (r.d.GetPackets(true)) {
            ++calls;
            EXPECT_EQ(r.d.GetPacketsCount(), calls);
        }
        EXPECT_EQ(calls, 3);
        EXPECT_EQ(r.d.Packets(), r.framesOf("@#02", "1", "3"));
        r.d.ClearReceivedData();
    }
    r.d.CloseComPort();
    EXPECT_FALSE(r.d.Active());
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST(RuvikExchange, ProbesReadTheVersionsThroughTheFieldDecoder)
{
    HeadlessUi ui;
    // The status and version layouts, read by the test itself.
    TRuvikDevice::FieldDecoder() = [](TRuvikDevice &d, TRuvikPacketType type, int no, int field, int) {
        const QByteArray p = d.Packets().at(no);
        const bool status = type == kptSVersionInfo;
        switch (field) {
        case 2: return p.mid(34, 10).trimmed();
        case 162: return p.mid(34, 10);
        case 57: return status ? p.mid(44, 4) : p.mid(3, 4);
        case 59: return status ? p.mid(52, 5).trimmed() : p.mid(11, 5).trimmed();
        default: return QByteArray();
        }
    };
    auto reset = qScopeGuard([] { TRuvikDevice::FieldDecoder() = nullptr; });
    Register r(Kind::Tcp);
    EXPECT_TRUE(r.d.IsRX7100());
    EXPECT_FALSE(r.d.IsOldBelvora());

    r.d.CheckVersion(); // switched off: nothing sent
    EXPECT_EQ(r.d.ApplVersion(), -1);
    EXPECT_EQ(r.reg.startPackets().size(), 2);
    r.d.VersionChecking = true;
    r.d.CheckVersion();
    EXPECT_EQ(r.d.ApplVersion(), 130);
    EXPECT_TRUE(r.d.ExtendedProtocol());
    EXPECT_FALSE(r.d.ErrorCorrectionNeeded());

    // An older register refuses the status request: the version request answers.
    CashRegisterScenario old = CashRegisterScenario::standard();
    old.tasks.remove("p");
    old.tasks.remove("e");
    old.add("e", "Re0126" "0007" "RV512");
    r.reg.setScenario(old);
    EXPECT_FALSE(r.d.IsRX7100());
    r.d.CheckVersion();
    EXPECT_EQ(r.d.ApplVersion(), 126);
    EXPECT_FALSE(r.d.ExtendedProtocol());
    EXPECT_TRUE(r.d.ErrorCorrectionNeeded());
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST(RuvikExchange, MultiplexerCommandAndDiagnosticsOnALink)
{
    HeadlessUi ui;
    Register r(Kind::Pty);
    r.d.UseMultiplexer = true;
    r.d.MuxType = "kyx-4s";
    r.d.MuxChannel = 2;
    ASSERT_EQ(r.d.LoadPackets(kptNIP, "0", "0", false, false, false), 1);
    EXPECT_TRUE(r.peer.received().startsWith("$$$\x02\x05")) << r.peer.received().toHex(' ').toStdString();

    r.d.MuxType = "NONE";
    ui.expectBox(QStringLiteral("Nie można wybrać podanego kanału multipleksera NONE."));
    try {
        r.d.LoadPackets(kptNIP, "0", "0", false, false, false);
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Błąd inicjacji multipleksera NONE"));
    }
    r.d.UseMultiplexer = false;

    // The link check reports each step and what the register answered ENQ with.
    ui.allowAnyBox();
    ui.clearBoxes();
    r.d.ConnectionTest();
    ASSERT_FALSE(ui.boxTexts().isEmpty());
    EXPECT_EQ(ui.boxTexts().first(), QStringLiteral("Debug:after active"));
    EXPECT_EQ(ui.boxTexts().last(), QStringLiteral("Odebrano = [\x06]"));
    // A register that answers nothing ends the check at the read limit.
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the answers to the other ENQs came and go
    setFaults(r.reg, [](auto &f) { f.silent = true; });
    ui.clearBoxes();
    Deadline t(-1);
    r.d.ConnectionTest();
    EXPECT_LT(t.elapsed(), 4000);
    EXPECT_EQ(ui.boxTexts().last(), QStringLiteral("Odebrano = []"));

    r.peer.clearRecords();
    EXPECT_TRUE(r.d.OpenComPortAndSendString("AT"));
    EXPECT_TRUE(r.d.Active());
    EXPECT_TRUE(r.peer.waitForReceived(4, 2000));
    EXPECT_EQ(r.peer.received(), "AT\r\n");
    r.d.CloseComPort();
}

TEST(RuvikExchange, TheKeyWatchSeesEscAndCtrlAndTheHubTakesNoMultiplexer)
{
    HeadlessUi ui;
    TRuvikDevice d;
    d.installKeyWatch();
    QObject target;
    QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QCoreApplication::sendEvent(&target, &ctrl);
    EXPECT_TRUE(d.KeyConfirm);

    // An Esc pressed before an exchange does not break it; one pressed
    // while the answer comes (delivered as the driver pumps) does.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &esc);
    CashRegisterScenario s;
    for (int i = 0; i < 200; ++i)
        s.add("W", "RWD" + QByteArray::number(i).rightJustified(40, '0'));
    Register r(Kind::Tcp, s);
    r.d.installKeyWatch();
    QCoreApplication::sendEvent(&target, &esc);
    EXPECT_EQ(r.d.LoadPackets(kptDayRep, "", "", false, false, false), 200);
    // The register pauses before its sixth frame, so the Esc pressed after
    // the fifth lands while the answer is still coming, however slow the machine.
    CashRegisterEmulator::Faults pause;
    pause.pauseBeforeFrame = 6;
    r.reg.setFaults(pause);
    r.reg.clearRecords();
    {
    PumpingUi pumping;
    std::thread press([&] {
        const Deadline limit(5000);
        while (r.reg.framesSent() < 5 && !limit.expired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    pumping.expectBox(kUserBreak);
    EXPECT_THROW(r.d.LoadPackets(kptDayRep, "", "", false, false, false), RuvikDevices::ECommError);
    press.join();
    EXPECT_LT(r.d.GetPacketsCount(), 200);
    EXPECT_TRUE(pumping.pendingExpectations().isEmpty());
    }

    d.SetDeviceType(dtConnectionHub);
    ui.expectBox(QStringLiteral("Obecnie wybrany tryb połączenia nie dopuszcza użycia multipleksera."));
    EXPECT_THROW(d.InitMultiplexer(), RuvikDevices::ECommError);
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
}
