// A taximeter on a pseudo-terminal or on TCP at 127.0.0.1, serving the
// built-in scenario (seven daily reports with flat-rate letters, tax-rate
// changes, resets, the currency declared and changed, records of codes
// without fields of their own, the end of fiscal mode and the end of data),
// so the program can be pointed at it by hand. The first line of
// output says where it is ("pty /dev/pts/7" or "tcp 127.0.0.1 40123").
// Its switches, and those of every emulator program, are the table below;
// --help lists them.
#include "tests/emulators/PeerProgram.h"
#include "tests/emulators/TaximeterEmulator.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

namespace {

// Splits the option on ':' and matches the first part against the name table; the function
// defaults to "129" and the frame to 1. For example, "refuse:130:3" gives Refuse, "130" and frame
// 3. A frame text that is not a number reads as 0 and is rejected. An unknown name returns false
// and leaves fault as it was.
bool parseFault(const QByteArray &option, TaximeterEmulator::Fault &fault, QByteArray &function, int &frame)
{
    using F = TaximeterEmulator::Fault;
    static const std::pair<const char *, F> names[] = {
        {"bad-check", F::BadCheck},         {"over-long", F::OverLong},
        {"no-end", F::NoEnd},               {"refuse", F::Refuse},
        {"no-answer", F::NoAnswer},
        {"ack-then-silence", F::AckThenSilence}, {"eot-with-nothing", F::EotWithNothing},
        {"silent-from", F::SilentFrom},
    };
    const QList<QByteArray> parts = option.split(':');
    bool known = false;
    for (const auto &[name, f] : names)
        if (parts[0] == name) {
            fault = f;
            known = true;
        }
    // The function text is passed on as given, without any check.
    function = parts.size() > 1 ? parts[1] : QByteArray("129");
    frame = parts.size() > 2 ? parts[2].toInt() : 1;
    // Both the name and the frame must be valid for the switch to be accepted.
    return known && frame >= 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TaxiScenario scenario = TaxiScenario::standard();
    TaximeterEmulator::Fault fault = TaximeterEmulator::Fault::None;
    QByteArray faultFunction = "129";
    int faultFrame = 1;
    using S = ProgramSwitches;
    S switches("A taximeter: its framed protocol (unique number, NIP, status, version, fiscal-mode period) and its "
               "fiscal memory frame by frame.");
    // The count goes through S::number with 1 passed, and values above 2143 are cut to 2143.
    switches.value("--reports", "N", "a long memory in place of the built-in scenario: N daily reports (1 to "
                                     "2143), one a day, a reset every 50, of a taximeter still in fiscal mode",
                   [&](const char *v) {
                       int reports = 0;
                       if (!S::number(reports, 1)(v))
                           return false;
                       // The switches bound to these three fields may already have run, so their
                       // values are saved and put back onto the long-memory scenario. A later
                       // --version still writes into the same scenario object.
                       const QByteArray keep = scenario.version, unique = scenario.uniqueNo, nip = scenario.nip;
                       scenario = TaxiScenario::longMemory(std::min(reports, 2143));
                       scenario.version = keep;
                       scenario.uniqueNo = unique;
                       scenario.nip = nip;
                       return true;
                   });
    switches.value("--version", "TEXT", "the firmware version: 5.01 (the default) the later daily report layout, "
                                        "4.10 the earlier one",
                   S::bytes(scenario.version));
    switches.value("--unique-no", "TEXT", "the unique number (11 or 13 characters; ABC12345678)",
                   S::bytes(scenario.uniqueNo));
    switches.value("--nip", "TEXT", "the tax payer number", S::bytes(scenario.nip));
    switches.flag("--not-fiscal", "the status says: not in fiscal mode", [&] { scenario.status = 0; });
    switches.value("--fault", "NAME[:FN[:FRAME]]",
                   "one fault in the answers to function FN (129, the fiscal memory) at frame FRAME (1); NAME is "
                   "bad-check, over-long, no-end, refuse, no-answer, ack-then-silence, eot-with-nothing or silent-from",
                   [&](const char *v) { return parseFault(v, fault, faultFunction, faultFrame); });
    LateAnswers::Setting late;
    switches.value("--late", "N:MS", "every N-th answer of the taximeter (counted over its run) goes out MS "
                                     "milliseconds late; the ones after it queue behind it",
                   [&](const char *v) {
                       // With a %c after the second number, sscanf returns 2 only when nothing
                       // follows the milliseconds. For example, "5:250" is accepted, while
                       // "5:250x" gives 3 and is rejected.
                       int n = 0, ms = 0;
                       char end = 0;
                       if (std::sscanf(v, "%d:%d%c", &n, &ms, &end) != 2 || n < 1 || ms < 0)
                           return false;
                       late.every = n;
                       late.ms = ms;
                       return true;
                   });
    switches.flag("--late-with-next", "with --late: a late answer goes out together with the taximeter's next "
                                      "reply in one write",
                  [&] { late.withNext = true; });
    // A non-negative status ends the program with that code, and a negative one lets it go on.
    if (const int status = switches.parse(argc, argv); status >= 0)
        return status;
    // The scenario is moved only after parsing, so that every switch has been applied to it.
    TaximeterEmulator taximeter(std::move(scenario));
    taximeter.setFault(fault, faultFunction, faultFrame);
    taximeter.setLate(late);
    return runPeerProgram(argv[0], switches.peer, taximeter);
}
