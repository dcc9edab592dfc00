// A fiscal printer on a pseudo-terminal or on TCP at 127.0.0.1, serving a
// scenario of fiscal-memory records and an electronic copy, so the program
// can be pointed at it by hand. The first line of output says where it is ("pty /dev/pts/7" or
// "tcp 127.0.0.1 40123"). Options of its own, before those of every
// emulator program (--pty | --tcp | --tcp6, --seconds N, --silent, --pace N,
// --xoff-after N, --rubbish N, --no-xon, --back-after MS; see PeerProgram.h):
//   --scenario FILE        serve this scenario (JSON, see PrinterScenario.h)
//   --write-scenario FILE  write the built-in scenario as JSON and end
//   --model TEXT           the model and version text, e.g. "QVZ B E/3.00"
//   --unique-no TEXT       the unique number
//   --r58                  answer in R58 packets only
//   --cash-register        answer ENQ with ACK, as a cash register does
//   --non-fiscal           a printer out of fiscal mode (bit 3 of its ENQ
//                          status clear): it keeps its daily reports as
//                          NNNN.txt on drive 1:, not as NNNN.bz on drive 2:
//   --ecopy FOLDER         serve this electronic-copy folder (as the program
//                          stores one: cache.txt, id.txt, idhist.txt,
//                          NNNN/NNNN.bz or NNNN/NNNN.txt) instead of the
//                          built-in sample
//   --write-ecopy FOLDER   write the built-in sample copy there and end
//   --sample-reports N     the built-in sample holds reports 1..N (10)
// Faults of the electronic-copy transfer, each for the first transfer of
// daily report N that meets it (packets counted from 1):
//   --ecopy-cut N:K        the file ends with its K-th packet (the end mark
//                          comes early)
//   --ecopy-spoil N:K[:T]  the K-th packet comes with a spoilt checksum every
//                          time it is asked for, in both passes, in T
//                          transfers of the file (1; -1: in every one, a
//                          report damaged in the printer's memory)
//   --ecopy-off N:K[:R]    the printer is switched off when the K-th packet
//                          is due and on again after R more requests (0): over
//                          TCP the connection drops; it then knows of no transfer
//   --ecopy-off-mid N:K[:R] the same while the K-th packet is on its way: the
//                          first half of it goes out, the rest never does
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

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::vector<char *> rest{argv[0]};
    QString scenarioFile, writeFile, ecopyFolder, writeEcopy;
    int sampleReports = 10;
    QByteArray model, uniqueNo;
    bool r58 = false, cashRegister = false, nonFiscal = false;
    // An electronic-copy fault: report, packet (from 1), and for --ecopy-off the requests it stays off.
    struct ECopyFault
    {
        ECopyServer::Fault fault;
        bool off;
        int report, packet, offRequests;
        bool midPacket = false;
    };
    std::vector<ECopyFault> ecopyFaults;
    const auto ecopyFault = [&](const char *option, const char *text, ECopyServer::Fault f, bool off,
                                bool midPacket = false) {
        const bool spoil = f == ECopyServer::Fault::BadChecksum;
        int report = 0, packet = 0, requests = spoil ? 1 : 0;
        const int n = std::sscanf(text, "%d:%d:%d", &report, &packet, &requests);
        if (n < 2 || report < 1 || packet < 1 || requests < (spoil ? -1 : 0) || (spoil && requests == 0)
            || (n == 3 && !off && !spoil)) {
            std::fprintf(stderr, "%s: %s wants N:K%s\n", argv[0], option, off ? "[:R]" : spoil ? "[:T]" : "");
            return false;
        }
        ecopyFaults.push_back({f, off, report, packet, requests, midPacket});
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        const auto value = [&](const char *) { return optionValue(argc, argv, i); };
        if (!std::strcmp(argv[i], "--scenario"))
            scenarioFile = QString::fromLocal8Bit(value("--scenario"));
        else if (!std::strcmp(argv[i], "--write-scenario"))
            writeFile = QString::fromLocal8Bit(value("--write-scenario"));
        else if (!std::strcmp(argv[i], "--ecopy"))
            ecopyFolder = QString::fromLocal8Bit(value("--ecopy"));
        else if (!std::strcmp(argv[i], "--write-ecopy"))
            writeEcopy = QString::fromLocal8Bit(value("--write-ecopy"));
        else if (!std::strcmp(argv[i], "--sample-reports"))
            sampleReports = std::atoi(value("--sample-reports"));
        else if (!std::strcmp(argv[i], "--model"))
            model = value("--model");
        else if (!std::strcmp(argv[i], "--unique-no"))
            uniqueNo = value("--unique-no");
        else if (!std::strcmp(argv[i], "--r58"))
            r58 = true;
        else if (!std::strcmp(argv[i], "--cash-register"))
            cashRegister = true;
        else if (!std::strcmp(argv[i], "--non-fiscal"))
            nonFiscal = true;
        else if (!std::strcmp(argv[i], "--ecopy-cut")) {
            if (!ecopyFault("--ecopy-cut", value("--ecopy-cut"), ECopyServer::Fault::EndsFile, false))
                return 2;
        } else if (!std::strcmp(argv[i], "--ecopy-spoil")) {
            if (!ecopyFault("--ecopy-spoil", value("--ecopy-spoil"), ECopyServer::Fault::BadChecksum, false))
                return 2;
        } else if (!std::strcmp(argv[i], "--ecopy-off")) {
            if (!ecopyFault("--ecopy-off", value("--ecopy-off"), ECopyServer::Fault::Drop, true))
                return 2;
        } else if (!std::strcmp(argv[i], "--ecopy-off-mid")) {
            if (!ecopyFault("--ecopy-off-mid", value("--ecopy-off-mid"), ECopyServer::Fault::Drop, true, true))
                return 2;
        }
        else if (!std::strcmp(argv[i], "--help")) {
            std::printf("usage: %s [--scenario FILE | --write-scenario FILE] [--model TEXT] [--unique-no TEXT]\n"
                        "          [--r58] [--cash-register] [--non-fiscal] [--ecopy FOLDER | --write-ecopy FOLDER]\n"
                        "          [--sample-reports N] [--ecopy-cut N:K] [--ecopy-spoil N:K[:T]] [--ecopy-off N:K[:R]]\n"
                        "          [--ecopy-off-mid N:K[:R]]\n"
                        "%s"
                        "models the read-outs know:",
                        argv[0], PeerProgramOptionsUsage);
            for (const QByteArray &m : PrinterScenario::knownModels())
                std::printf(" \"%s\"", m.constData());
            std::printf("\n");
            return 0;
        } else
            rest.push_back(argv[i]);
    }

    PrinterScenario scenario;
    if (!loadProgramScenario(argv[0], scenarioFile, scenario))
        return 1;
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
    if (cashRegister)
        scenario.device.status = 0x06;
    if (!writeFile.isEmpty())
        return writeProgramFile(argv[0], writeFile, scenario.toJson());
    const QByteArray un = scenario.device.uniqueNo;
    FiscalPrinterEmulator printer(std::move(scenario));
    ECopyServer ecopy(printer);
    try {
        if (ecopyFolder.isEmpty())
            loadSampleCopy(ecopy, un, 1, std::max(1, sampleReports));
        else if (ecopy.loadFolder(ecopyFolder) == 0)
            std::fprintf(stderr, "%s: no electronic-copy files in %s\n", argv[0], ecopyFolder.toLocal8Bit().constData());
        if (!writeEcopy.isEmpty()) {
            ecopy.saveFolder(writeEcopy);
            return 0;
        }
        for (const ECopyFault &f : ecopyFaults) {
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
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return runPeerProgram(int(rest.size()), rest.data(), printer);
}
