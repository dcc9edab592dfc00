// The printer driver's replies read off a serial line (readReply, and the
// read up to the end marker under it) from a stand-in printer on a
// pseudo-terminal, which answers each frame or byte the driver sends with
// the next piece of the fuzzer's input, as a printer or a noisy line would:
// replies whole, cut, several in one piece, late, garbled, or none. Once the
// input is spent it hangs up.
//
// Input: one byte of choices (the calls of fuzzcalls::replySession: the last
// error, a fiscal-memory record, the fiscal-memory summary, the unique
// number read as a timed read), then pieces, each a length byte and that
// many bytes (255 goes on with the next length).
//
// Every call must end, with its result or the program's own exception (any
// other escapes and ends the run). The driver takes what comes off the line
// in its order: the replies it read up to their end markers lie in the
// line's bytes one after the other (bytes the driver purged, or left for a
// later read, between them), each ending with its first ESC '\'; a plain
// serial line keeps its XON/XOFF flow control and takes those bytes for
// itself. The driver sends nothing but its own commands, framed.
#include "foundation/Config.h"
#include "fuzz/ProgramFolders.h"
#include "foundation/UiServices.h"
#include "fuzz/FuzzScratch.h"
#include "fuzz/PrinterCalls.h"
#include "fuzz/QuietUi.h"
#include "fuzz/StandInDevice.h"
#include "printer/FPrinter.h"
#include "printer/PrinterProtocol.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>

#include <termios.h>

using namespace PrinterProtocol;

namespace {

FuzzScratch &scratch()
{
    static FuzzScratch dir("readreply");
    return dir;
}

void check(bool ok)
{
    if (!ok)
        scratch().fail();
}

constexpr int kLimitMs = 10;
constexpr int kMaxPieces = 32;

// The frames the driver may send in a session, each whole.
QSet<QByteArray> commandsOf(const TFPrinter &p)
{
    QSet<QByteArray> all;
    for (const QByteArray &text :
         {QByteArray(p.IgnoredParameter() + CmdLastError), QByteArray(CmdFMInfo), QByteArray(CmdFMInfo2)})
        all << frame(text, true);
    for (const char *text : {CmdFMRead, CmdUniqueNo})
        all << frame(text, false);
    return all;
}

} // namespace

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
    Config().R58Mode = false;
    {
        StandInDevice printer(pieces, fuzzcalls::frameUnit);
        TFPrinter p;
        check(p.Open(printer.path().toLocal8Bit(), false));
        p.COMPort().SetRdTimeout(kLimitMs);
        p.COMPort().SetRdByteTimeout(kLimitMs);
        p.COMPort().SetWrTimeout(kLimitMs); // a line hung up takes nothing more
        termios line{};
        const bool flowControl = ::tcgetattr(p.COMPort().Handle(), &line) == 0 && (line.c_iflag & IXON);
        const QList<fuzzcalls::Got> got = fuzzcalls::replySession(p, choices);
        printer.stop();
        p.Close(false);

        // The line as the driver met it, and the replies kept in it, in order.
        QByteArray sent;
        for (const QByteArray &piece : printer.sent())
            sent += piece;
        if (flowControl) {
            sent.replace(char(0x11), QByteArray());
            sent.replace(char(0x13), QByteArray());
        }
        qsizetype at = 0;
        for (const fuzzcalls::Got &g : got) {
            if (g.reply.isEmpty())
                continue;
            check(g.reply.endsWith(FrameEnd) && g.reply.indexOf(FrameEnd) == g.reply.size() - 2);
            const qsizetype found = sent.indexOf(g.reply, at);
            check(found >= 0);
            at = found + g.reply.size();
        }
        const QSet<QByteArray> mine = commandsOf(p);
        for (const QByteArray &unit : printer.heard())
            check(mine.contains(unit));
        check(printer.unfinished().isEmpty() || printer.unfinished().startsWith(ESC));
    }
    setUiServices(before);
    return 0;
}
