// A cash register on a pseudo-terminal or on TCP at 127.0.0.1, answering the
// program's packet protocol from a scenario, so the program can be pointed
// at it by hand. The first line of output says where it is ("pty /dev/pts/7"
// or "tcp 127.0.0.1 40123"). Options of its own, before those of every
// emulator program (--pty | --tcp | --tcp6, --seconds N, --silent, --pace N,
// --xoff-after N, --rubbish N, --no-xon, --back-after MS; see PeerProgram.h):
//   --scenario FILE          serve this scenario (JSON, see CashRegisterScenario.h)
//   --register KIND          serve the fiscal memory of one kind of register (see
//                            CashRegisterModels.h; --help lists them)
//   --reports N              with --register: daily reports 1 to N (3), one a day
//   --ecopy-reports N        with --register: an electronic copy of daily reports 1 to N, one a day
//   --write-scenario FILE    write the built-in scenario as JSON and end
//   --nak N                  NAK each frame the program sends N times first
//   --twice N                the register holds record N of its fiscal memory twice in a row, byte
//                            for byte (the other switches count frames with the second one)
//   --bad-check N            answer frame N goes first with a spoilt check code
//   --bad-check-times K      with --bad-check: its first K sends are spoilt (-1: every one, so the
//                            program gives the frame up)
//   --restart-after N        the register is switched off and on right after answer frame N: the link
//                            drops (TCP) and the exchange is gone
//   --file-ends-at N         electronic copy: answer frame N ends its file, the file's later frames are
//                            left out (the register ends the file early)
//   --damaged-report N:K[:A] daily report N is damaged in the register's memory: its electronic-copy
//                            file ends with its K-th packet, wherever it comes (the answer goes on with
//                            the next file), in A answers (-1, the default: in every one)
//   --damaged-spoil          with --damaged-report: the K-th packet comes with a spoilt check code every
//                            time it is sent, instead (the program gives the exchange up)
//   --file-ends-in-data N    electronic copy: the N-th file of the answer ends after its header, halfway
//                            through the printout data the header announces
//   --garbled N              answer frame N goes first with a character of its text garbled
//   --cut-short N            answer frame N goes first without its last two characters
//   --eot-after N            answer frame N is followed at once by EOT
//   --eot-instead N          EOT comes in place of answer frame N
//   --error CODE             refuse every request with this error code (two hex digits)
//   --unknown-tasks          refuse every task as unknown (error 01)
//   --silent-to-frames       answer ENQ, then nothing
//   --wack N                 N WACKs before each answer
//   --wack-for S             the register works on each answer for S seconds ("ever": it never
//                            answers), saying WACK meanwhile once a second (--wack-every MS)
//   --wack-before N[,N...]   with --wack-for: only before these answers of each exchange (1: its
//                            answer to ENQ; see CashRegisterEmulator.h)
//   --etb                    end answer frames with ETB
//   --refuse-enq             answer ENQ with NAK (it will not talk)
//   --pause-before N         answer frame N goes out only after a pause (15 s, or --pause-ms MS)
//   --drop-after N           the link drops right after answer frame N, before its ACK (TCP: the
//                            connection closes; on a line the ACK is lost); frame N comes again on NAK
//   --garbled-ack N          the ACK of answer frame N arrives garbled: the register waits on; frame N
//                            comes again on NAK
//   --drop-after-ack N       the link drops right after the register got the ACK of answer frame N
//                            (TCP: the connection closes; on a line frame N + 1 is lost); frame N + 1
//                            comes on NAK
//   --ack-as-nak N           the ACK of answer frame N reaches the register as a NAK (line noise):
//                            frame N comes again, with no reopen
//   --memory-image FILE      serve FILE to memory dumps (uploads are taken and checked)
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

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::vector<char *> rest{argv[0]};
    QString scenarioFile, writeFile, memoryImage;
    QByteArray registerKind;
    int reports = 0, ecopyReports = 0;
    CashRegisterEmulator::Faults faults;
    for (int i = 1; i < argc; ++i) {
        const auto value = [&](const char *) { return optionValue(argc, argv, i); };
        const char *a = argv[i];
        if (!std::strcmp(a, "--scenario"))
            scenarioFile = QString::fromLocal8Bit(value(a));
        else if (!std::strcmp(a, "--register"))
            registerKind = value(a);
        else if (!std::strcmp(a, "--reports"))
            reports = std::atoi(value(a));
        else if (!std::strcmp(a, "--ecopy-reports"))
            ecopyReports = std::atoi(value(a));
        else if (!std::strcmp(a, "--write-scenario"))
            writeFile = QString::fromLocal8Bit(value(a));
        else if (!std::strcmp(a, "--nak"))
            faults.nakEachFrame = std::atoi(value(a));
        else if (!std::strcmp(a, "--twice"))
            faults.twiceFrame = std::atoi(value(a));
        else if (!std::strcmp(a, "--garbled"))
            faults.garbledFrame = std::atoi(value(a));
        else if (!std::strcmp(a, "--bad-check"))
            faults.badCheckFrame = std::atoi(value(a));
        else if (!std::strcmp(a, "--bad-check-times"))
            faults.badCheckTimes = std::atoi(value(a));
        else if (!std::strcmp(a, "--restart-after"))
            faults.restartAfterFrame = std::atoi(value(a));
        else if (!std::strcmp(a, "--file-ends-at"))
            faults.fileEndsAtFrame = std::atoi(value(a));
        else if (!std::strcmp(a, "--damaged-report")) {
            int n = 0, k = 0, answers = -1;
            if (std::sscanf(value(a), "%d:%d:%d", &n, &k, &answers) < 2 || n < 1 || k < 1 || answers < -1) {
                std::fprintf(stderr, "%s: --damaged-report wants N:K[:A]\n", argv[0]);
                return 2;
            }
            faults.damagedReport = n;
            faults.damagedPacket = k;
            faults.damagedAnswers = answers;
        } else if (!std::strcmp(a, "--damaged-spoil"))
            faults.damagedEndsFile = false;
        else if (!std::strcmp(a, "--file-ends-in-data"))
            faults.fileEndsInData = std::atoi(value(a));
        else if (!std::strcmp(a, "--cut-short"))
            faults.cutShortFrame = std::atoi(value(a));
        else if (!std::strcmp(a, "--eot-after"))
            faults.eotAfterFrame = std::atoi(value(a));
        else if (!std::strcmp(a, "--eot-instead"))
            faults.eotInsteadOfFrame = std::atoi(value(a));
        else if (!std::strcmp(a, "--error"))
            faults.errorCode = value(a);
        else if (!std::strcmp(a, "--unknown-tasks"))
            faults.unknownTasks = true;
        else if (!std::strcmp(a, "--silent-to-frames"))
            faults.silentToFrames = true;
        else if (!std::strcmp(a, "--wack"))
            faults.wacks = std::atoi(value(a));
        else if (!std::strcmp(a, "--wack-for")) {
            const char *v = value(a);
            faults.wackForMs = !std::strcmp(v, "ever") ? -1 : std::max(std::atoi(v), 0) * 1000;
        } else if (!std::strcmp(a, "--wack-every"))
            faults.wackEveryMs = std::max(std::atoi(value(a)), 1);
        else if (!std::strcmp(a, "--wack-before")) {
            for (const QByteArray &n : QByteArray(value(a)).split(','))
                if (n.toInt() > 0)
                    faults.wackAnswers.append(n.toInt());
        }
        else if (!std::strcmp(a, "--etb"))
            faults.etb = true;
        else if (!std::strcmp(a, "--refuse-enq"))
            faults.enqAnswer = 0x15;
        else if (!std::strcmp(a, "--pause-before"))
            faults.pauseBeforeFrame = std::atoi(value(a));
        else if (!std::strcmp(a, "--pause-ms"))
            faults.pauseMs = std::atoi(value(a));
        else if (!std::strcmp(a, "--drop-after"))
            faults.dropLinkAfterFrame = std::atoi(value(a));
        else if (!std::strcmp(a, "--garbled-ack"))
            faults.garbledAckOfFrame = std::atoi(value(a));
        else if (!std::strcmp(a, "--drop-after-ack"))
            faults.dropLinkAfterAckOfFrame = std::atoi(value(a));
        else if (!std::strcmp(a, "--ack-as-nak"))
            faults.ackAsNakOfFrame = std::atoi(value(a));
        else if (!std::strcmp(a, "--withhold-after-ack"))
            faults.withholdAfterAckOfFrame = std::atoi(value(a));
        else if (!std::strcmp(a, "--withhold-times"))
            faults.withholdTimes = std::atoi(value(a));
        else if (!std::strcmp(a, "--memory-image"))
            memoryImage = QString::fromLocal8Bit(value("--memory-image"));
        else if (!std::strcmp(a, "--help")) {
            std::printf("usage: %s [--scenario FILE | --register KIND [--reports N] [--ecopy-reports N]] [--write-scenario FILE]\n"
                        "          [--nak N] [--twice N] [--bad-check N [--bad-check-times K]] [--garbled N] [--cut-short N]\n"
                        "          [--eot-after N] [--eot-instead N] [--restart-after N] [--file-ends-at N] [--error CODE]\n"
                        "          [--damaged-report N:K[:A] [--damaged-spoil]]\n"
                        "          [--file-ends-in-data N]\n"
                        "          [--unknown-tasks] [--silent-to-frames] [--wack N] [--etb] [--refuse-enq]\n"
                        "          [--wack-for SECONDS|ever [--wack-every MS] [--wack-before N[,N...]]]\n"
                        "          [--pause-before N [--pause-ms MS]] [--drop-after N] [--garbled-ack N]\n"
                        "          [--drop-after-ack N] [--ack-as-nak N] [--withhold-after-ack N [--withhold-times K]]\n"
                        "          [--memory-image FILE]\n"
                        "%s"
                        "kinds of register (--register):\n",
                        argv[0], PeerProgramOptionsUsage);
            for (const CashRegisterModels::Model &m : CashRegisterModels::models())
                std::printf("  %-11s %s; unique number %s\n", m.key, m.summary,
                            CashRegisterModels::uniqueNumber(m).constData());
            return 0;
        } else
            rest.push_back(argv[i]);
    }

    CashRegisterScenario scenario;
    if (!registerKind.isEmpty()) {
        const CashRegisterModels::Model *m = CashRegisterModels::model(registerKind);
        if (!m || !scenarioFile.isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", argv[0],
                         m ? "--register and --scenario exclude each other" : "no such kind of register (see --help)");
            return 1;
        }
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
    if (!writeFile.isEmpty())
        return writeProgramFile(argv[0], writeFile, scenario.toJson());
    CashRegisterEmulator reg(std::move(scenario));
    reg.setFaults(faults);
    if (memoryImage.isEmpty())
        return runPeerProgram(int(rest.size()), rest.data(), reg);
    QFile image(memoryImage);
    if (!image.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], qPrintable(memoryImage));
        return 1;
    }
    const QByteArray data = image.readAll();
    CashRegisterMemory memory(reg);
    memory.setDump(CashRegisterMemory::dumpHeader(QByteArray::number(data.size())), data);
    return runPeerProgram(int(rest.size()), rest.data(), memory);
}
