// The seed inputs of the cashregister_exchange fuzz target are what the
// cash-register emulator answers the driver, thing by thing, in exchanges
// with and without its faults: the kept corpus under
// tests/fixtures/fuzz/cashregister_exchange/ must be what it answers now
// (VX_UPDATE_GOLDEN=1 rewrites it after the protocol or a fault changed).
#include "cashregister/RuvikDevice.h"
#include "cashregister/RuvikProtocol.h"
#include "support/FuzzSeeds.h"
#include "tests/emulators/ChunkRecorder.h"
#include "support/HeadlessUi.h"
#include "tests/cashregister/RegisterLink.h"
#include "tests/emulators/CashRegisterEmulator.h"
#include "tests/emulators/EmulatorPeer.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace {

// How long the thing the driver sends first in `in` is (-1: not whole yet):
// the stand-in device answers each such thing with one piece.
qsizetype unitLength(const QByteArray &in)
{
    if (in.at(0) != Ruvik::cSTX)
        return 1;
    const qsizetype n = Ruvik::frameLength(in.mid(1), true);
    return n < 0 ? -1 : n + 1;
}

struct SeedCase
{
    const char *name;
    quint8 choices; // as the fuzz target reads them: bits 0-1 the request, bit 2 questions
    std::function<void(CashRegisterEmulator::Faults &)> faults;
};

// The requests of the choices' bits 0-1, in the fuzz target's order.
constexpr TRuvikPacketType kRequests[] = {kptNoTermRepEx00, kptSVersionInfo, kptECopyByNo, kptDayRep};

} // namespace

// The stand-in register of the exchange's fuzz target hears each frame the
// driver sends as one unit, also a frame sent again that reaches it in one
// read with the first (each unit gets one piece of the input as its answer).
TEST(FuzzSeeds, TheStandInHearsEachFrameOfOneReadApart)
{
    const QByteArray start = Ruvik::frameOf(Ruvik::startPacketText('Z', 0, "1", "3", -1));
    QByteArray in = start + start + Ruvik::cEOT;
    QList<QByteArray> units;
    for (qsizetype n; !in.isEmpty() && (n = unitLength(in)) > 0; in.remove(0, n))
        units << in.left(n);
    EXPECT_EQ(units, (QList<QByteArray>{start, start, QByteArray(1, Ruvik::cEOT)}));
    EXPECT_TRUE(in.isEmpty());
    // A frame not yet whole is no unit.
    EXPECT_EQ(unitLength(start.left(start.size() - 1)), -1);
}

TEST(FuzzSeeds, KeptExchangeCorpusIsWhatTheRegisterAnswers)
{
    const SeedCase cases[] = {
        {"report", 0, [](auto &) {}},
        {"report_wack_nak", 0,
         [](auto &f) {
             f.wacks = 3;
             f.nakEachFrame = 2;
         }},
        {"report_spoilt_frames", 0,
         [](auto &f) {
             f.badCheckFrame = 2;
             f.garbledFrame = 3;
             f.twiceFrame = 2;
         }},
        {"report_eot_after_frame", 0, [](auto &f) { f.eotAfterFrame = 2; }},
        {"report_ack_as_nak", 0,
         [](auto &f) {
             f.ackAsNakOfFrame = 1;
             f.ackAsNakTimes = 2;
         }},
        {"status", 1, [](auto &) {}},
        {"status_refused", 1 | 4, [](auto &f) { f.errorCode = "05"; }},
        {"status_talk_refused", 1 | 4, [](auto &f) { f.enqAnswer = Ruvik::cNAK; }},
        {"ecopy", 2, [](auto &f) { f.etb = true; }},
        {"dayreport_unknown", 3, [](auto &f) { f.unknownTasks = true; }},
    };
    for (const SeedCase &c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessUi ui;
        ui.allowAnyBox();
        CashRegisterEmulator reg;
        CashRegisterEmulator::Faults f;
        c.faults(f);
        reg.setFaults(f);
        ChunkRecorder recorder(reg, unitLength);
        EmulatorPeer peer(recorder, EmulatorPeer::Transport::Pty);
        peer.start();
        QTemporaryDir dir;
        TRuvikDevice d;
        // Limits no answer of the emulator comes near: the same exchange on every run.
        pointDriverAt(d, peer, Kind::Pty, dir, 5000);
        try {
            d.LoadPackets(kRequests[c.choices & 3], "1", "3", false, c.choices & 4, false);
        } catch (const Exception &) {
        }
        waitUntilQuiet(peer);
        const QList<QByteArray> pieces = recorder.pieces();
        ASSERT_GE(pieces.size(), 3);
        checkFuzzSeed("cashregister_exchange", QString::fromLatin1(c.name),
                      ChunkRecorder::fuzzInput(c.choices, pieces));
    }
}
