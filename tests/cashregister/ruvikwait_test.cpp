// A cash register that says "wait" (WACK) while it works on an answer,
// against the cash-register emulator over a pseudo-terminal, TCP and the
// test hub service: with somebody at the program it is waited for as long as
// it says so (the status line names the wait, Esc breaks it off), with
// nobody there up to the unattended limit, and silence after a WACK still
// ends at the link's read limit.
#include "cashregister/RuvikDevice.h"
#include "support/HeadlessUi.h"
#include "tests/cashregister/RegisterLink.h"
#include "tests/emulators/CashRegisterEmulator.h"
#include "tests/emulators/EmulatorPeer.h"
#include "tests/emulators/HubService.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

constexpr char WACK = 0x09;
const QString kUserBreak = RuvikDevices::UserBreakText;
const QString kWackStatus = QStringLiteral("Kasa prosi o czekanie (WACK) od ");
const QString kKeptAsking = QStringLiteral("prosiła o czekanie (WACK)");

const char *linkName(Kind kind)
{
    return kind == Kind::Pty ? "Pty" : kind == Kind::Tcp ? "Tcp" : "Hub";
}

// A register on a link and the driver pointed at it.
struct Register
{
    Register(Kind kind, int limitMs) : peer(reg, transportOf(kind))
    {
        peer.start();
        hub = pointDriverAt(d, peer, kind, dir, limitMs);
    }
    // WACK every everyMs for forMs (-1: for ever) before the answers named
    // (counted in each exchange from its answer to ENQ).
    void saysWait(int forMs, int everyMs, QList<int> answers, const QByteArray &errorCode = {})
    {
        CashRegisterEmulator::Faults f;
        f.wackForMs = forMs;
        f.wackEveryMs = everyMs;
        f.wackAnswers = std::move(answers);
        f.errorCode = errorCode;
        reg.setFaults(f);
    }
    QList<QByteArray> framesOf(const QByteArray &task, const QByteArray &first, const QByteArray &last) const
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

// What the status line said about the register's WACKs.
QStringList wackStatuses(const HeadlessUi &ui)
{
    QStringList out;
    for (const QString &s : ui.statusTexts())
        if (s.startsWith(kWackStatus))
            out << s;
    return out;
}

// The request of the tests: a periodic report of three records.
constexpr TRuvikPacketType kRequest = kptNoTermRepEx00;
const QByteArray kTask = "z#00";

} // namespace

// A register at work on an answer for 20 s, saying WACK once a second, is
// read whole where the wait runs past every read limit of its link (the
// program's own limits): nothing is asked again, no box. With somebody at
// the program the status line counts the seconds and says what it said
// before once the answer comes; with nobody there it says nothing of it.
struct LongWait
{
    Kind kind;
    int answer;          // the answer of the exchange it works on
    bool nobody;         // the automatic download's tick, not a person
    const char *where;
};

class RuvikWaitLong : public ::testing::TestWithParam<LongWait>
{
};

TEST_P(RuvikWaitLong, ARegisterAtWorkOnAnAnswerIsReadWhole)
{
    const LongWait c = GetParam();
    SCOPED_TRACE(c.where);
    HeadlessUi ui;
    ui.setStatusText(QStringLiteral("przed odczytem"));
    Register r(c.kind, 6000);
    r.d.Timings = TRuvikTimings(); // 56 s a character in a reception, a TCP read 12 s
    r.saysWait(20000, 1000, {c.answer});
    std::optional<Unattended> nobody;
    if (c.nobody)
        nobody.emplace();
    ASSERT_EQ(r.d.LoadPackets(kRequest, "2", "4", false, false, false), 3);
    EXPECT_EQ(r.d.Packets(), r.framesOf(kTask, "2", "4"));
    EXPECT_GE(r.peer.sent().count(WACK), 19);
    EXPECT_EQ(r.reg.exchanges(), 1);
    EXPECT_FALSE(r.peer.received().contains('\x15')) << "a frame was asked for again";
    EXPECT_TRUE(ui.boxes().isEmpty()) << ui.boxTexts().join(QLatin1Char('|')).toStdString();
    if (nobody) {
        EXPECT_TRUE(nobody->boxes().isEmpty());
        EXPECT_TRUE(wackStatuses(ui).isEmpty()) << wackStatuses(ui).join(QLatin1Char('|')).toStdString();
    } else {
        // The seconds count up from the first few and run past the link's
        // read limits; a busy machine may let a second's text be replaced
        // before anyone saw it, so not every second need be there.
        const QStringList said = wackStatuses(ui);
        const QRegularExpression words(QStringLiteral("^Kasa prosi o czekanie \\(WACK\\) od (\\d+) s\\. Esc przerywa\\.$"));
        QList<int> seconds;
        for (const QString &s : said) {
            const auto m = words.match(s);
            ASSERT_TRUE(m.hasMatch()) << s.toStdString();
            seconds << m.captured(1).toInt();
        }
        ASSERT_FALSE(seconds.isEmpty());
        EXPECT_LE(seconds.first(), 3) << said.join(QLatin1Char('|')).toStdString();
        EXPECT_GE(seconds.last(), 15) << said.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(std::is_sorted(seconds.begin(), seconds.end())) << said.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(ui.statusText(), QStringLiteral("przed odczytem"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Links, RuvikWaitLong,
    ::testing::Values(LongWait{Kind::Pty, 2, false, "before its ACK of the request, past the port's 6 s"},
                      LongWait{Kind::Tcp, 4, true, "before the first answer frame, past a TCP read's 12 s"},
                      LongWait{Kind::Hub, 1, false, "before its ACK of the ENQ, past a hub read's 6 s"}),
    [](const auto &info) { return std::string(linkName(info.param.kind)); });

// A register that says WACK for ever ends the exchange, with nobody at the
// program, once it has asked for the unattended limit: in each wait of the
// protocol, with words that say it kept asking to wait (not that it did not
// answer), in its one box.
TEST(RuvikWait, ARegisterThatSaysWaitForEverEndsAtTheUnattendedLimit)
{
    const struct
    {
        const char *wait;
        Kind kind;
        int answer;
        QByteArray errorCode; // it refuses the request and says WACK before its error report
    } cases[] = {
        {"its answer to ENQ", Kind::Pty, 1, {}},
        {"its answer to the request", Kind::Tcp, 2, {}},
        {"the ENQ that opens its answer", Kind::Hub, 3, {}},
        {"the second answer frame", Kind::Pty, 5, {}},
        {"the ENQ of its error report", Kind::Tcp, 3, "0D"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.wait);
        HeadlessUi ui;
        Register r(c.kind, 1500);
        r.saysWait(-1, 100, {c.answer}, c.errorCode);
        Unattended nobody;
        nobody.setDeviceWaitLimit(1000);
        try {
            r.d.LoadPackets(kRequest, "2", "4", false, false, false);
            ADD_FAILURE() << "the exchange ended well";
        } catch (const RuvikDevices::ECommError &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Kasa prosiła o czekanie (WACK) przez ")))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("i nie przesłała odpowiedzi"))) << e.message().toStdString();
        }
        ASSERT_EQ(nobody.boxes().size(), 1);
        EXPECT_EQ(nobody.boxes().at(0).caption, QStringLiteral("Błąd komunikacji z kasą"));
        EXPECT_TRUE(nobody.boxes().at(0).text.contains(kKeptAsking)) << nobody.boxes().at(0).text.toStdString();
        EXPECT_TRUE(wackStatuses(ui).isEmpty());
        EXPECT_EQ(r.reg.exchanges(), 1); // ended, not begun again
        EXPECT_FALSE(r.d.Active());
    }
}

// With somebody at the program a register that says WACK for ever is waited
// for until Esc, which the status line names; Esc breaks the exchange off as
// the user's break (over the hub too, not as a read that failed), and the
// status line says again what it said before.
TEST(RuvikWait, WithSomebodyThereEscBreaksOffAWaitTheStatusLineNames)
{
    for (const Kind kind : {Kind::Tcp, Kind::Hub}) {
        SCOPED_TRACE(linkName(kind));
        HeadlessUi ui;
        ui.setStatusText(QStringLiteral("przed odczytem"));
        Register r(kind, 1500);
        r.saysWait(-1, 200, {4});
        ui.setPumpHook([&ui] {
            if (ui.statusText().startsWith(QStringLiteral("Kasa prosi o czekanie (WACK) od 2 s")))
                ui.cancel().set();
        });
        ui.expectBox(kUserBreak);
        try {
            r.d.LoadPackets(kRequest, "2", "4", false, false, false);
            ADD_FAILURE() << "the exchange ended well";
        } catch (const RuvikDevices::ECommError &e) {
            EXPECT_EQ(e.message(), kUserBreak);
        }
        ui.setPumpHook({});
        EXPECT_TRUE(ui.pendingExpectations().isEmpty());
        EXPECT_EQ(ui.boxes().size(), 1);
        // Past the read limit of the link.
        EXPECT_TRUE(wackStatuses(ui).contains(QStringLiteral("Kasa prosi o czekanie (WACK) od 2 s. Esc przerywa.")))
            << wackStatuses(ui).join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(ui.statusText(), QStringLiteral("przed odczytem"));
        EXPECT_FALSE(r.d.Active());
        ui.cancel().reset();
    }
}

// A register that said WACK and then falls silent is not waited for: the
// silence ends at the link's read limit, as any silence does, with somebody
// at the program too. Before the handshake's answer that is the link's
// error; in the middle of the answer the frame is asked for again and comes.
TEST(RuvikWait, SilenceAfterAWackEndsAtTheReadLimit)
{
    {
        SCOPED_TRACE("its answer to ENQ, on a serial line");
        HeadlessUi ui;
        Register r(Kind::Pty, 1500);
        r.saysWait(-1, 600000, {1}); // one WACK, then nothing for ten minutes
        ui.expectBox(QStringLiteral("Błąd odczytu."));
        EXPECT_THROW(r.d.LoadPackets(kRequest, "2", "4", false, false, false), RuvikDevices::ECommError);
        EXPECT_EQ(r.peer.sent(), QByteArray(1, WACK));
        EXPECT_TRUE(ui.pendingExpectations().isEmpty());
    }
    {
        SCOPED_TRACE("the first answer frame, over TCP");
        HeadlessUi ui;
        Register r(Kind::Tcp, 1500);
        r.saysWait(-1, 600000, {4});
        ASSERT_EQ(r.d.LoadPackets(kRequest, "2", "4", false, false, false), 3);
        EXPECT_EQ(r.d.Packets(), r.framesOf(kTask, "2", "4"));
        EXPECT_EQ(r.peer.connections(), 2); // the link opened anew
        EXPECT_TRUE(r.peer.received().contains('\x15')); // and the frame asked for with NAK
        EXPECT_TRUE(ui.boxes().isEmpty()) << ui.boxTexts().join(QLatin1Char('|')).toStdString();
    }
}
