// The seed inputs of the cashregister_exchange fuzz target are what the
// cash-register emulator answers the driver, thing by thing, in exchanges
// with and without its faults: the kept corpus under
// tests/fixtures/fuzz/cashregister_exchange/ must be what it answers now
// (VX_UPDATE_GOLDEN=1 rewrites it after the protocol or a fault changed).
#include "cashregister/RuvikDevice.h"
#include "cashregister/RuvikProtocol.h"
#include "support/FuzzSeeds.h"
#include "support/HeadlessUi.h"
#include "tests/cashregister/RegisterLink.h"
#include "tests/emulators/CashRegisterEmulator.h"
#include "tests/emulators/EmulatorPeer.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace {

// The emulator fed one thing the driver sends at a time (a protocol
// character, or a frame once whole), what it answers to each kept: the
// fuzz target's stand-in register answers each thing with one piece.
class PieceRecorder : public ProtocolHandler
{
public:
    explicit PieceRecorder(CashRegisterEmulator &reg) : m_reg(reg) {}

    QByteArray received(const QByteArray &bytes) override
    {
        m_in += bytes;
        QByteArray out;
        for (qsizetype n; !m_in.isEmpty() && (n = unitLength(m_in)) >= 0;) {
            const QByteArray answer = m_reg.received(m_in.left(n));
            m_in.remove(0, n);
            std::lock_guard g(m_mutex);
            m_pieces.append(answer);
            out += answer;
        }
        return out;
    }
    void linkOpened() override { m_reg.linkOpened(); }
    void linkClosed() override
    {
        m_in.clear();
        m_reg.linkClosed();
    }
    LinkAction takeLinkAction() override { return m_reg.takeLinkAction(); }

    QList<QByteArray> pieces() const
    {
        std::lock_guard g(m_mutex);
        return m_pieces;
    }

private:
    static qsizetype unitLength(const QByteArray &in)
    {
        if (in.at(0) != Ruvik::cSTX)
            return 1;
        const qsizetype n = Ruvik::frameLength(in.mid(1));
        return n < 0 ? -1 : n + 1;
    }

    CashRegisterEmulator &m_reg;
    QByteArray m_in;
    mutable std::mutex m_mutex;
    QList<QByteArray> m_pieces;
};

// The fuzz target's input: the choices, then each piece as length bytes
// (255: the piece goes on) and its bytes.
QByteArray fuzzInput(quint8 choices, const QList<QByteArray> &pieces)
{
    QByteArray out(1, char(choices));
    for (const QByteArray &p : pieces) {
        qsizetype at = 0;
        for (; p.size() - at >= 255; at += 255)
            out += char(255) + p.mid(at, 255);
        out += char(p.size() - at) + p.mid(at);
    }
    return out;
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
        PieceRecorder recorder(reg);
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
        checkFuzzSeed("cashregister_exchange", QString::fromLatin1(c.name), fuzzInput(c.choices, pieces));
    }
}
