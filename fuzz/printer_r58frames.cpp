// The printer driver's reception of R58 packets (receiveR58, readR58Raw)
// from a stand-in printer on a pseudo-terminal, which answers each packet the
// driver sends with the next piece of the fuzzer's input, as a printer behind
// a shared line or a noisy line would: packets of its own channel and the
// other, cut, joined, with counts that lie, DC2 inside the data, bytes
// outside any packet, or nothing. Once the input is spent it hangs up.
//
// Input: one byte of choices (the calls of fuzzcalls::r58Session: a status
// byte, a reply up to its end marker, read plainly or as a timed read, an
// exact count), then pieces, each a length byte and that many bytes (255
// goes on with the next length).
//
// Every call must end, with its result or the program's own exception (any
// other escapes and ends the run). A reply up to the end marker is empty or
// ends with ESC '\', the only one it holds; an exact read gives no more
// bytes than asked. The driver sends nothing but its own commands, each in
// whole R58 packets of its channel: nothing the printer sent goes back.
#include "foundation/Config.h"
#include "fuzz/ProgramFolders.h"
#include "foundation/UiServices.h"
#include "fuzz/FuzzScratch.h"
#include "fuzz/PrinterCalls.h"
#include "fuzz/QuietUi.h"
#include "fuzz/StandInDevice.h"
#include "printer/FPrinter.h"
#include "printer/PrinterProtocol.h"
#include "printer/R58Packets.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>

using namespace PrinterProtocol;

namespace {

FuzzScratch &scratch()
{
    static FuzzScratch dir("r58frames");
    return dir;
}

void check(bool ok)
{
    if (!ok)
        scratch().fail();
}

// Every read limit: short, so that a piece that leaves the driver waiting
// costs little.
constexpr int kLimitMs = 10;
constexpr int kMaxPieces = 32;
// The driver's channel (kcPC2, its default).
constexpr quint8 kChannel = R58ChannelBase + kcPC2;

} // namespace

// Each input is a session over a pseudo-terminal: fewer generated inputs
// without libFuzzer.
extern "C" int VxFuzzGeneratedInputs()
{
    return 200;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 4000) // more than a pseudo-terminal holds unread
        return 0;
    const quint8 choices = data[0];
    const QList<QByteArray> pieces = fuzzPieces(data + 1, size - 1, kMaxPieces);

    QuietUi ui;
    UiServices *before = setUiServices(&ui);
    pointProgramFoldersAt(scratch().path()); // nothing of the user's is read
    Config().Timeout = kLimitMs;
    Config().R58Mode = true;
    {
        StandInDevice printer(pieces, fuzzcalls::r58Unit);
        TFPrinter p;
        check(p.Open(printer.path().toLocal8Bit(), false));
        check(p.ProtocolVersion() == prVESTRAK_R58);
        p.COMPort().SetRdTimeout(kLimitMs);
        p.COMPort().SetRdByteTimeout(kLimitMs);
        p.COMPort().SetWrTimeout(kLimitMs); // a line hung up takes nothing more
        p.SetTcpReplyTimeout(kLimitMs);
        const QList<fuzzcalls::Got> got = fuzzcalls::r58Session(p, choices);
        printer.stop();
        p.Close(false);

        for (const fuzzcalls::Got &g : got) {
            if (g.len > 0) {
                check(g.reply.size() <= g.len);
            } else if (!g.reply.isEmpty()) {
                check(g.reply.endsWith(FrameEnd) && g.reply.indexOf(FrameEnd) == g.reply.size() - 2);
            }
        }
        // What the driver sent: whole packets of its channel, each holding one
        // of its own commands (none is longer than a packet).
        const QSet<QByteArray> mine = {QByteArray(1, ENQ), frame(CmdUniqueNo, false)};
        for (const QByteArray &unit : printer.heard())
            check(unit.size() > R58HeaderSize && unit.at(0) == R58Start && quint8(unit.at(1)) == kChannel
                  && quint8(unit.at(2)) == unit.size() - R58HeaderSize && mine.contains(unit.mid(R58HeaderSize)));
        check(printer.unfinished().isEmpty() || printer.unfinished().startsWith(R58Start));
    }
    Config().R58Mode = false;
    setUiServices(before);
    return 0;
}
