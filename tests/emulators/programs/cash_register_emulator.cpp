// A cash register on a pseudo-terminal or on TCP at 127.0.0.1, answering the
// program's packet protocol from a scenario, so the program can be pointed
// at it by hand. The first line of output says where it is ("pty /dev/pts/7"
// or "tcp 127.0.0.1 40123"). Its switches, and those of every emulator
// program, are the table below; --help lists them.
#include "tests/emulators/CashRegisterEmulator.h"
#include "tests/emulators/CashRegisterMemory.h"
#include "tests/emulators/CashRegisterModels.h"
#include "tests/emulators/ECopySample.h"
#include "tests/emulators/PeerProgram.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <exception>
#include <vector>

// Builds the register's scenario from --register or from a scenario file, applies every fault
// switch to one Faults value, and then either writes the scenario as JSON and ends, or serves it
// over the link chosen by the peer switches. The register is served on its own, or inside a memory
// wrapper when --memory-image is given.
int main(int argc, char **argv)
{
    // The application object is created before any switch is parsed or any Qt file or link is
    // used.
    QCoreApplication app(argc, argv);
    QString scenarioFile, writeFile, memoryImage;
    QByteArray registerKind;
    // Zero means the switch was not given: with --register and no --reports,
    // CashRegisterModels::scenario(*m) picks the daily reports itself, and no electronic copy is
    // added.
    int reports = 0, ecopyReports = 0;
    // The switch callbacks below write straight into this one value, which goes to the emulator
    // whole after parsing, so the order of the switches on the command line does not matter except
    // when one switch is repeated.
    CashRegisterEmulator::Faults faults;
    using S = ProgramSwitches;
    S switches("A cash register: its packet protocol (ENQ/ACK, frames with their check code, NAK, WACK, EOT) "
               "answered from a scenario of packet texts per task code.");
    // The S::text, S::bytes and S::number helpers bind a parser to a local of main by reference,
    // which stays valid because parsing happens in this same scope.
    switches.value("--scenario", "FILE", "serve this scenario (JSON, see tests/emulators/CashRegisterScenario.h)",
                   S::text(scenarioFile));
    switches.value("--register", "KIND", "serve the fiscal memory of one kind of register (listed below), "
                                         "written field by field",
                   S::bytes(registerKind));
    switches.value("--reports", "N", "with --register: daily reports 1 to N, one a day (3)", S::number(reports));
    switches.value("--ecopy-reports", "N", "with --register: an electronic copy of daily reports 1 to N, one a day",
                   S::number(ecopyReports));
    switches.value("--write-scenario", "FILE", "write the scenario it would serve (the built-in one, or that of "
                                               "--register) as JSON and end",
                   S::text(writeFile));
    switches.value("--nak", "N", "NAK each frame the program sends N times first (7 refuses it)",
                   S::number(faults.nakEachFrame));
    switches.value("--twice", "N", "the register holds record N of its fiscal memory twice in a row, byte for "
                                   "byte (the other switches count frames with the second one)",
                   S::number(faults.twiceFrame));
    switches.value("--bad-check", "N", "answer frame N goes first with a spoilt check code",
                   S::number(faults.badCheckFrame));
    switches.value("--bad-check-times", "K", "with --bad-check: its first K sends are spoilt (-1: every one, so "
                                             "that the program gives the frame up)",
                   S::number(faults.badCheckTimes, -1));
    switches.value("--restart-after", "N", "the register is switched off and on right after answer frame N: the "
                                           "link drops (TCP) and the exchange is gone",
                   S::number(faults.restartAfterFrame));
    switches.value("--file-ends-at", "N", "electronic copy: answer frame N ends its file, the file's later frames "
                                          "are left out",
                   S::number(faults.fileEndsAtFrame));
    // "N:K" leaves answers at -1, every answer, and "N:K:A" sets it; sscanf counts matched fields,
    // so "4" alone or "4:x" fails with a count below 2. For example "4:2:3" damages report 4 at
    // its second packet in three answers, while "4:0" and "4:2:-2" are refused.
    switches.value("--damaged-report", "N:K[:A]",
                   "daily report N is damaged in the register's memory: its electronic-copy file ends with its "
                   "K-th packet wherever it comes, the answer going on with the next file, in A answers (-1: every one)",
                   [&](const char *v) {
                       int n = 0, k = 0, answers = -1;
                       if (std::sscanf(v, "%d:%d:%d", &n, &k, &answers) < 2 || n < 1 || k < 1 || answers < -1)
                           return false;
                       faults.damagedReport = n;
                       faults.damagedPacket = k;
                       faults.damagedAnswers = answers;
                       return true;
                   });
    // This flag only switches the damaged packet's handling from ending the file to a spoilt
    // check; it is not checked against --damaged-report, and without that switch it has no effect.
    switches.flag("--damaged-spoil", "with --damaged-report: that packet comes with a spoilt check code at every "
                                     "send instead (the program gives the exchange up)",
                  [&] { faults.damagedEndsFile = false; });
    switches.value("--leave-out", "N[:A]",
                   "electronic copy: the register leaves the file of daily report N out of A answers that carry it "
                   "among other files (-1, the default: every one); asked for N alone, it sends it",
                   [&](const char *v) {
                       int n = 0, answers = -1;
                       // "5" alone is accepted (one matched field) and keeps answers at -1, every
                       // answer; "5:2" leaves report 5 out of two answers; an answer count of 0 or
                       // below -1 is refused.
                       if (std::sscanf(v, "%d:%d", &n, &answers) < 1 || n < 1 || answers < -1 || answers == 0)
                           return false;
                       faults.leftOutReport = n;
                       faults.leftOutAnswers = answers;
                       return true;
                   });
    switches.value("--file-ends-in-data", "N", "electronic copy: the N-th file of the answer ends after its header, "
                                               "halfway through the printout data it announces",
                   S::number(faults.fileEndsInData));
    switches.value("--garbled", "N", "answer frame N goes first with a character of its text garbled",
                   S::number(faults.garbledFrame));
    switches.value("--cut-short", "N", "answer frame N goes first without its last two characters",
                   S::number(faults.cutShortFrame));
    switches.value("--eot-after", "N", "answer frame N is followed at once by EOT (the register gave up waiting)",
                   S::number(faults.eotAfterFrame));
    switches.value("--eot-instead", "N", "the answer ends with EOT in place of frame N",
                   S::number(faults.eotInsteadOfFrame));
    switches.value("--error", "CODE", "refuse every request with this error code (two hex digits, e.g. 0D)",
                   S::bytes(faults.errorCode));
    switches.flag("--unknown-tasks", "refuse every task as unknown (error 01)", [&] { faults.unknownTasks = true; });
    switches.flag("--silent-to-frames", "answer ENQ, then nothing", [&] { faults.silentToFrames = true; });
    switches.value("--wack", "N", "N WACKs before every answer", S::number(faults.wacks));
    switches.value("--wack-for", "S|ever", "the register works on each answer S seconds (ever: for ever), saying "
                                           "WACK meanwhile once a second",
                   [&](const char *v) {
                       // "ever" is tested before any number is parsed and stored as -1; any other
                       // text must be a whole number of seconds.
                       if (!std::strcmp(v, "ever")) {
                           faults.wackForMs = -1;
                           return true;
                       }
                       int seconds = 0;
                       // S::number(seconds) yields a parser, and calling it on the text both
                       // validates it and fills seconds, so "3" becomes 3000 ms below.
                       if (!S::number(seconds)(v))
                           return false;
                       faults.wackForMs = seconds * 1000;
                       return true;
                   });
    switches.value("--wack-every", "MS", "with --wack-for: a WACK every MS milliseconds instead of every second",
                   S::number(faults.wackEveryMs, 1));
    switches.value("--wack-before", "N[,N...]", "with --wack-for: only before these answers of each exchange (1: "
                                                "its answer to ENQ, 2 to the request, 3 the ENQ of its answer, "
                                                "then its frames)",
                   [&](const char *v) {
                       // Clearing first makes a repeated --wack-before replace the earlier list
                       // instead of adding to it.
                       faults.wackAnswers.clear();
                       for (const QByteArray &n : QByteArray(v).split(',')) {
                           // toInt gives 0 for text that is not a number, so "2,x", an empty piece
                           // as in "1,,3", and "0" are all refused here.
                           if (n.toInt() <= 0)
                               return false;
                           faults.wackAnswers.append(n.toInt());
                       }
                       return true;
                   });
    switches.flag("--etb", "answer frames end with ETB", [&] { faults.etb = true; });
    // 0x15 is the ASCII NAK byte.
    switches.flag("--refuse-enq", "answer ENQ with NAK (it will not talk)", [&] { faults.enqAnswer = 0x15; });
    switches.value("--pause-before", "N", "answer frame N goes out only after a pause (15 s, or --pause-ms); what "
                                          "the program sends meanwhile is taken after it",
                   S::number(faults.pauseBeforeFrame));
    switches.value("--pause-ms", "MS", "with --pause-before: the pause in milliseconds", S::number(faults.pauseMs));
    switches.value("--drop-after", "N", "the link drops right after answer frame N, before its ACK (TCP: the "
                                        "connection closes; on a line the ACK is lost); frame N comes again on NAK",
                   S::number(faults.dropLinkAfterFrame));
    switches.value("--garbled-ack", "N", "the ACK of answer frame N arrives garbled: the register waits on; frame "
                                         "N comes again on NAK",
                   S::number(faults.garbledAckOfFrame));
    switches.value("--drop-after-ack", "N", "the link drops right after the register got the ACK of answer frame "
                                            "N (on a line frame N + 1 is lost); frame N + 1 comes on NAK",
                   S::number(faults.dropLinkAfterAckOfFrame));
    switches.value("--ack-as-nak", "N", "the ACK of answer frame N reaches the register as a NAK (line noise): "
                                        "frame N comes again on the same link",
                   S::number(faults.ackAsNakOfFrame));
    switches.value("--withhold-after-ack", "N", "after the ACK of answer frame N the register sends nothing until "
                                                "the program's NAK, which gets the next frame",
                   S::number(faults.withholdAfterAckOfFrame));
    switches.value("--withhold-times", "K", "with --withhold-after-ack: so after the ACKs of frames N to N + K - 1",
                   S::number(faults.withholdTimes));
    switches.value("--late", "N:MS", "every N-th answer of the register (counted over its run) goes out MS "
                                     "milliseconds late; the ones after it queue behind it",
                   [&](const char *v) {
                       int n = 0, ms = 0;
                       char end = 0;
                       // The trailing %c catches anything after the milliseconds: "3:200" matches
                       // two fields and is accepted, while "3:200x" matches three and "3" matches
                       // one, and both are refused. An MS of 0 is allowed.
                       if (std::sscanf(v, "%d:%d%c", &n, &ms, &end) != 2 || n < 1 || ms < 0)
                           return false;
                       faults.lateEvery = n;
                       faults.lateMs = ms;
                       return true;
                   });
    switches.flag("--late-frames-only", "with --late: count only the answer frames and the EOT after the last",
                  [&] { faults.lateFramesOnly = true; });
    switches.flag("--late-with-next", "with --late: a late answer goes out together with the register's next "
                                      "reply in one write (the copy the program asks for with NAK, say)",
                  [&] { faults.lateWithNext = true; });
    switches.value("--memory-image", "FILE", "serve FILE to memory dumps and take memory uploads (see "
                                             "tests/emulators/CashRegisterMemory.h)",
                   S::text(memoryImage));
    // The footer is handed to the switch parser for --help and prints each register kind with its
    // summary and unique number.
    switches.helpFooter([] {
        std::printf("\nKinds of register (--register):\n");
        for (const CashRegisterModels::Model &m : CashRegisterModels::models())
            std::printf("  %-11s %s; unique number %s\n", m.key, m.summary,
                        CashRegisterModels::uniqueNumber(m).constData());
    });
    // A status of zero or above ends the program with that status, as after --help or a bad
    // switch; a negative status lets it go on.
    if (const int status = switches.parse(argc, argv); status >= 0)
        return status;

    CashRegisterScenario scenario;
    // The scenario has three sources: a register kind, otherwise whatever loadProgramScenario
    // gives for the --scenario value, which may be empty.
    if (!registerKind.isEmpty()) {
        const CashRegisterModels::Model *m = CashRegisterModels::model(registerKind);
        // An unknown kind is reported first even when --scenario is also given; the conflict
        // message is chosen only once the kind is known.
        if (!m || !scenarioFile.isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", argv[0],
                         m ? "--register and --scenario exclude each other" : "no such kind of register (see --help)");
            return 1;
        }
        // Both report counts are capped at 2143, so --reports 5000 serves daily reports 1 to 2143,
        // and the electronic copy always starts at report 1.
        scenario = reports > 0 ? CashRegisterModels::scenario(*m, CashRegisterModels::dailies(std::min(reports, 2143)))
                               : CashRegisterModels::scenario(*m);
        if (ecopyReports > 0)
            addRegisterSampleCopy(scenario, CashRegisterModels::uniqueNumber(*m), 1, std::min(ecopyReports, 2143));
    } else if (reports > 0 || ecopyReports > 0) {
        std::fprintf(stderr, "%s: --reports and --ecopy-reports need --register\n", argv[0]);
        return 1;
    } else if (!loadProgramScenario(argv[0], scenarioFile, scenario)) {
        return 1;
    }
    // Writing ends the program before the register is built, so the fault switches have no effect
    // on the written file.
    if (!writeFile.isEmpty())
        return writeProgramFile(argv[0], writeFile, scenario.toJson());
    CashRegisterEmulator reg(std::move(scenario));
    reg.setFaults(faults);
    // Without an image the register answers directly; otherwise CashRegisterMemory is built on the
    // register and served in its place, and both are locals that outlive the run.
    if (memoryImage.isEmpty())
        return runPeerProgram(argv[0], switches.peer, reg);
    QFile image(memoryImage);
    if (!image.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], qPrintable(memoryImage));
        return 1;
    }
    const QByteArray data = image.readAll();
    CashRegisterMemory memory(reg);
    // The header carries the image's size as decimal text, so a 4096-byte file gives "4096".
    memory.setDump(CashRegisterMemory::dumpHeader(QByteArray::number(data.size())), data);
    return runPeerProgram(argv[0], switches.peer, memory);
}
