// A fiscal printer on a pseudo-terminal or on TCP at 127.0.0.1, serving a
// scenario of fiscal-memory records and an electronic copy, so the program
// can be pointed at it by hand. The first line of output says where it is
// ("pty /dev/pts/7" or "tcp 127.0.0.1 40123"). Its switches, and those of
// every emulator program, are the table below; --help lists them.
#include "printer/PrinterProtocol.h"
#include "tests/emulators/ECopySample.h"
#include "tests/emulators/ECopyServer.h"
#include "tests/emulators/FiscalPrinterEmulator.h"
#include "tests/emulators/PeerProgram.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <exception>
#include <vector>

// Loads a printer scenario, overrides parts of it from the switches, and either writes it as JSON
// and ends, or builds the printer with an electronic-copy server on it. It then loads or writes
// that copy, applies the copy's faults and lacking files, and serves the printer over the peer
// link.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString scenarioFile, writeFile, ecopyFolder, writeEcopy;
    int sampleReports = 10;
    QByteArray model, uniqueNo;
    bool r58 = false, cashRegister = false, nonFiscal = false;
    // An electronic-copy fault: report, packet (from 1), and for --ecopy-off the requests it stays off.
    struct ECopyFault
    {
        ECopyServer::Fault fault;
        bool off;
        // offRequests holds the third number of the switch: R, requests staying off, for
        // --ecopy-off, and T, the number of transfers, for --ecopy-spoil.
        int report, packet, offRequests;
        bool midPacket = false;
    };
    std::vector<ECopyFault> ecopyFaults;
    // Collected while parsing and applied only once the electronic copy is loaded.
    std::vector<std::pair<int, int>> lacking; // report, requests
    // Late answers: every N-th answer (of "@EP" only, or of every request) MS late, joined or not.
    struct Late
    {
        int every = 0, ms = 0;
        FiscalPrinterEmulator::Joined joined = FiscalPrinterEmulator::Joined::Alone;
        bool ecopyOnly = false;
    };
    Late late;
    // --late and --ecopy-late both write into the same late, so whichever of them comes last on
    // the command line wins; ecopyOnly records which one it was.
    const auto lateAnswers = [&late](bool ecopyOnly) {
        return [&late, ecopyOnly](const char *text) {
            int every = 0, ms = 0, used = 0;
            // %n stores how many characters the two numbers used without adding to sscanf's count,
            // so the rest of the text is the mode: "4:250:with-next" gives every 4, 250 ms and
            // ":with-next", and "4:250" gives an empty mode, which means alone.
            if (std::sscanf(text, "%d:%d%n", &every, &ms, &used) != 2 || every < 1 || ms < 0)
                return false;
            const QByteArray mode = QByteArray(text + used);
            if (mode.isEmpty() || mode == ":alone")
                late.joined = FiscalPrinterEmulator::Joined::Alone;
            else if (mode == ":with-next")
                late.joined = FiscalPrinterEmulator::Joined::WithNext;
            else if (mode == ":next-with-next")
                late.joined = FiscalPrinterEmulator::Joined::NextWithNext;
            else
                return false;
            late.every = every;
            late.ms = ms;
            late.ecopyOnly = ecopyOnly;
            return true;
        };
    };
    const auto ecopyFault = [&](ECopyServer::Fault f, bool off, bool midPacket = false) {
        return [&ecopyFaults, f, off, midPacket](const char *text) {
            const bool spoil = f == ECopyServer::Fault::BadChecksum;
            // A spoilt packet defaults to one transfer; the other faults default to 0 further
            // requests.
            int report = 0, packet = 0, requests = spoil ? 1 : 0;
            const int n = std::sscanf(text, "%d:%d:%d", &report, &packet, &requests);
            // N and K must both be at least 1. For a spoil the third number may be -1 or positive
            // but not 0; for the others it may not be negative, and --ecopy-cut takes no third
            // number at all, so "3:2:1" is refused there.
            if (n < 2 || report < 1 || packet < 1 || requests < (spoil ? -1 : 0) || (spoil && requests == 0)
                || (n == 3 && !off && !spoil))
                return false;
            // Unlike --late, each fault switch adds an entry, so several faults can be given
            // together.
            ecopyFaults.push_back({f, off, report, packet, requests, midPacket});
            return true;
        };
    };

    ProgramSwitches switches("A fiscal printer: its fiscal memory record by record (optionally in R58 packets) and "
                             "its electronic copy, from a scenario.");
    switches.value("--scenario", "FILE", "serve this scenario (JSON, see tests/emulators/PrinterScenario.h)",
                   ProgramSwitches::text(scenarioFile));
    switches.value("--write-scenario", "FILE", "write the built-in scenario as JSON and end",
                   ProgramSwitches::text(writeFile));
    switches.value("--model", "TEXT", "the model and version text the printer reports, e.g. \"QVZ B E/3.00\" "
                                      "(the read-outs know those listed below)",
                   ProgramSwitches::bytes(model));
    switches.value("--unique-no", "TEXT", "the unique number (ABC1234567890)", ProgramSwitches::bytes(uniqueNo));
    switches.flag("--r58", "answer in R58 packets only", [&] { r58 = true; });
    switches.flag("--cash-register", "answer a status query (ENQ) with ACK, as a cash register does",
                  [&] { cashRegister = true; });
    switches.flag("--non-fiscal", "a printer out of fiscal mode: its daily reports are NNNN.txt on drive 1:, "
                                  "not NNNN.bz on drive 2:",
                  [&] { nonFiscal = true; });
    switches.value("--ecopy", "FOLDER", "serve this electronic-copy folder (as the program stores one: cache.txt, "
                                        "id.txt, idhist.txt, NNNN/NNNN.bz) instead of the built-in sample",
                   ProgramSwitches::text(ecopyFolder));
    switches.value("--write-ecopy", "FOLDER", "write the electronic copy it would serve into FOLDER and end",
                   ProgramSwitches::text(writeEcopy));
    switches.value("--sample-reports", "N", "the built-in sample copy holds daily reports 1 to N (10)",
                   ProgramSwitches::number(sampleReports, 1));
    switches.value("--ecopy-cut", "N:K", "the first transfer of daily report N ends its file with the K-th packet",
                   ecopyFault(ECopyServer::Fault::EndsFile, false));
    switches.value("--ecopy-spoil", "N:K[:T]", "the K-th packet of report N comes with a spoilt checksum through "
                                              "the retries of both passes, in T transfers (1; -1: every one, a "
                                              "report damaged in the printer's memory)",
                   ecopyFault(ECopyServer::Fault::BadChecksum, false));
    switches.value("--ecopy-off", "N:K[:R]", "the printer is switched off as the K-th packet of report N is due, on "
                                            "again after R more requests (0); over TCP the connection drops",
                   ecopyFault(ECopyServer::Fault::Drop, true));
    switches.value("--ecopy-off-mid", "N:K[:R]", "as --ecopy-off, while the K-th packet is on its way: half of it "
                                                "comes, the rest never does",
                   ecopyFault(ECopyServer::Fault::Drop, true, true));
    switches.value("--ecopy-lack", "N:R", "the printer answers the first R requests for report N (-1: every one) "
                                          "as for a file it has not got, though its media lists name it",
                   [&](const char *v) {
                       int n = 0, r = 0;
                       if (std::sscanf(v, "%d:%d", &n, &r) != 2 || n < 1 || r < -1 || r == 0)
                           return false;
                       lacking.emplace_back(n, r);
                       return true;
                   });
    switches.value("--late", "N:MS[:HOW]",
                   "every N-th answer goes out MS ms after its request, what is asked meanwhile is answered after "
                   "it; HOW: alone (each answer in a write of its own), with-next (the late answer in one write "
                   "with the answer after it), next-with-next (the answer after the late one in one write with the "
                   "one after that)",
                   lateAnswers(false));
    switches.value("--ecopy-late", "N:MS[:HOW]", "as --late, counting only the electronic copy's answers (\"@EP\")",
                   lateAnswers(true));
    switches.helpFooter([] {
        std::printf("\nModels the read-outs know (--model):");
        for (const QByteArray &m : PrinterScenario::knownModels())
            std::printf(" \"%s\"", m.constData());
        std::printf("\n");
    });
    if (const int status = switches.parse(argc, argv); status >= 0)
        return status;

    PrinterScenario scenario;
    if (!loadProgramScenario(argv[0], scenarioFile, scenario))
        return 1;
    // The overrides are applied after loading so that they win over the scenario file; the unique
    // number is set both where the device reports it and in its summary.
    if (!model.isEmpty())
        scenario.setModel(model);
    if (!uniqueNo.isEmpty()) {
        scenario.device.uniqueNo = uniqueNo;
        scenario.device.summary.UniqueNO = uniqueNo;
    }
    if (r58)
        scenario.device.r58 = true;
    if (nonFiscal)
        scenario.device.status &= quint8(~PrinterProtocol::ENQFiscalBit);
    // Coming after --non-fiscal, --cash-register replaces the whole status byte with 0x06, so the
    // fiscal bit cleared above does not survive.
    if (cashRegister)
        scenario.device.status = 0x06;
    // The scenario is written before the electronic copy exists, so the --ecopy switches do not
    // change the written file.
    if (!writeFile.isEmpty())
        return writeProgramFile(argv[0], writeFile, scenario.toJson());
    // The unique number is taken before scenario is moved into the printer, for the sample copy
    // below.
    const QByteArray un = scenario.device.uniqueNo;
    FiscalPrinterEmulator printer(std::move(scenario));
    ECopyServer ecopy(printer);
    // An empty command filter, as --late's help puts it, counts the answers to every request;
    // --ecopy-late counts only those to CmdECopy.
    if (late.every > 0)
        printer.setLateAnswers(late.every, late.ms, late.joined,
                               late.ecopyOnly ? QByteArray(PrinterProtocol::CmdECopy) : QByteArray());
    // Any std::exception thrown while the copy is loaded, written or faulted is reported, and the
    // program ends with status 1.
    try {
        if (ecopyFolder.isEmpty())
            loadSampleCopy(ecopy, un, 1, std::max(1, sampleReports));
        else if (ecopy.loadFolder(ecopyFolder) == 0)
            std::fprintf(stderr, "%s: no electronic-copy files in %s\n", argv[0], ecopyFolder.toLocal8Bit().constData());
        // The copy is written before any fault is applied, so the written folder holds the copy
        // unspoilt.
        if (!writeEcopy.isEmpty()) {
            ecopy.saveFolder(writeEcopy);
            return 0;
        }
        for (const ECopyFault &f : ecopyFaults) {
            // The switches count packets from 1 and the server from 0, hence every packet - 1
            // below.
            const QByteArray name = ecopy.reportName(f.report);
            if (f.off)
                ecopy.switchOffAt(f.packet - 1, f.offRequests, name, f.midPacket);
            else if (f.fault != ECopyServer::Fault::BadChecksum)
                ecopy.addFault(f.fault, f.packet - 1, 1, 0, name);
            else // a spoilt packet fails the first pass's tries and the second pass's, in each transfer
                ecopy.addFault(f.fault, f.packet - 1,
                               f.offRequests < 0 ? -1 : f.offRequests * 2 * (PrinterProtocol::ECopyRetries + 1), 0,
                               name);
        }
        for (const auto &[report, requests] : lacking)
            ecopy.lackFile(report, requests);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    // Only the printer is given to the peer; ecopy, built on it, is a local that stays alive for
    // the whole run.
    return runPeerProgram(argv[0], switches.peer, printer);
}
