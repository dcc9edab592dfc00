// The cash-register driver's link exchange over arbitrary answers: a read
// request runs against a stand-in register on a pseudo-terminal, which
// answers each thing the driver sends (ENQ, its start frame, ACK, NAK, EOT)
// with the next piece of the fuzzer's input, as a register or a noisy line
// would: WACK stretches, NAKs, ENQ and EOT, frames whole, cut, spoilt or
// several at once. Once the input is spent the register hangs up.
//
// Input: one byte of choices, then pieces, each a length byte and that many
// bytes (a length of 255 goes on with the next length: a long frame). The
// choices: bits 0-1 the request (a report whose records name
// themselves, a one-frame status, an electronic copy, a daily report), bit 2
// whether the driver asks its questions, bit 3 whether nobody is at the
// program, bits 4-7 the answers to its questions (Yes where set, in turn).
//
// The exchange must end, with the answer or with the program's own
// exception (any other escapes and ends the run); it keeps only frames whose
// check passes; it sends the register only the protocol's characters and
// whole frames of its own; and it leaves the port closed.
#include "cashregister/RuvikDevice.h"
#include "cashregister/RuvikProtocol.h"
#include "fuzz/QuietUi.h"
#include "foundation/Exceptions.h"
#include "foundation/UiServices.h"
#include "fuzz/StandInDevice.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Every read limit of the exchange: short, so that a piece that leaves the
// driver waiting costs little. A register slower than this (a busy machine)
// is a register that did not answer in time: another road, no false finding.
constexpr int kLimitMs = 25;
// Pieces taken from one input at most: each may cost a read limit or two.
constexpr int kMaxPieces = 64;

// Answers a question from the input's answer bits; records nothing but the status.
class ScriptedUi final : public QuietUi
{
public:
    explicit ScriptedUi(uint8_t answers) : m_answers(answers) {}
    void setStatusText(const QString &text) override { m_status = text; }
    QString statusText() const override { return m_status; }

protected:
    int answer(MsgIcon, const QString &, MsgButtons buttons) override
    {
        if (buttons.testFlag(mbYes) && buttons.testFlag(mbNo))
            return (m_answers >> (m_asked++ % 4)) & 1 ? mrYes : mrNo;
        return mrOK;
    }

private:
    const uint8_t m_answers;
    int m_asked = 0;
    QString m_status;
};

// What the driver may send: one of the protocol's characters, or a frame.
bool heardRightly(const QByteArray &unit)
{
    if (unit.size() == 1)
        return unit.at(0) == Ruvik::cENQ || unit.at(0) == Ruvik::cACK || unit.at(0) == Ruvik::cNAK
            || unit.at(0) == Ruvik::cEOT;
    return unit.startsWith(Ruvik::cSTX) && Ruvik::checkFrameCRC(unit);
}

// The length of the unit the driver sent at the start of `in`: a frame
// once whole, any other byte alone; -1 while a frame is still coming.
qsizetype unitLength(const QByteArray &in)
{
    if (in.at(0) != Ruvik::cSTX)
        return 1;
    const qsizetype n = Ruvik::frameLength(in.mid(1), true);
    return n < 0 ? -1 : n + 1;
}

constexpr TRuvikPacketType kRequests[] = {kptNoTermRepEx00, kptSVersionInfo, kptECopyByNo, kptDayRep};

} // namespace

// Without libFuzzer: each input is a whole exchange over a pseudo-terminal
// (a few milliseconds, more where it waits out a read limit), so the replay
// generates fewer inputs than for a parser.
extern "C" int VxFuzzGeneratedInputs()
{
    return 600;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t choices = data[0];
    const QList<QByteArray> pieces = fuzzPieces(data + 1, size - 1, kMaxPieces);

    ScriptedUi ui(uint8_t(choices >> 4));
    UiServices *before = setUiServices(&ui);
    {
        StandInDevice reg(pieces, unitLength);
        TRuvikDevice d;
        d.SetDeviceType(dtSerialPort);
        d.Comm.SetPortName(reg.path());
        d.SetTimeout(kLimitMs);
        d.Timings.Reception = d.Timings.LongReception = d.Timings.TcpRead = d.Timings.UdpRead = kLimitMs;
        d.Timings.RecoveryPause = 0;
        std::optional<Unattended> nobody;
        if (choices & 8)
            nobody.emplace();
        try {
            d.LoadPackets(kRequests[choices & 3], "1", "3", false, choices & 4, false);
        } catch (const Exception &) {
            // the program's own: a link that failed, a refused request, a break
        }
        nobody.reset();
        reg.stop();
        for (const QByteArray &p : d.Packets())
            check(Ruvik::checkFrameCRC(p) && p.size() < qsizetype(size));
        check(!d.Active() && !d.Comm.Active());
        for (const QByteArray &unit : reg.heard())
            check(heardRightly(unit));
        // A frame may be cut off where the register hung up.
        const QByteArray cut = reg.unfinished();
        check(cut.isEmpty() || cut.startsWith(Ruvik::cSTX));
    }
    setUiServices(before);
    return 0;
}
