// A taximeter on a pseudo-terminal or on TCP at 127.0.0.1, serving the
// built-in scenario (seven daily reports with flat-rate letters, tax-rate
// changes, resets, the currency declared and changed, records of codes
// without fields of their own, the end of fiscal mode and the end of data),
// so the program can be pointed at it by hand. The first line of
// output says where it is ("pty /dev/pts/7" or "tcp 127.0.0.1 40123").
// Options of its own, before those of every emulator program
// (--pty | --tcp | --tcp6, --seconds N, --silent, --pace N,
// --xoff-after N, --rubbish N, --no-xon, --back-after MS; see PeerProgram.h):
//   --reports N         a long memory instead: N daily reports, one a day,
//                       of a taximeter still in fiscal mode
//   --version TEXT      the firmware version (5.01: the later report layout;
//                       4.10: the earlier one)
//   --unique-no TEXT    the unique number (11 or 13 characters)
//   --nip TEXT          the tax payer number
//   --not-fiscal        the status says: not in fiscal mode
//   --fault NAME[:FN[:FRAME]]
//                       one fault in the answers to function FN (129) at
//                       frame FRAME (1): bad-check, over-long, no-end, refuse, no-answer,
//                       ack-then-silence, eot-with-nothing, silent-from
#include "tests/emulators/PeerProgram.h"
#include "tests/emulators/TaximeterEmulator.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

namespace {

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
    function = parts.size() > 1 ? parts[1] : QByteArray("129");
    frame = parts.size() > 2 ? parts[2].toInt() : 1;
    return known && frame >= 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::vector<char *> rest{argv[0]};
    TaxiScenario scenario = TaxiScenario::standard();
    TaximeterEmulator::Fault fault = TaximeterEmulator::Fault::None;
    QByteArray faultFunction = "129";
    int faultFrame = 1;
    for (int i = 1; i < argc; ++i) {
        const auto value = [&](const char *opt) -> QByteArray {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", opt);
                std::exit(2);
            }
            return QByteArray(argv[++i]);
        };
        if (!std::strcmp(argv[i], "--reports")) {
            const QByteArray keep = scenario.version, unique = scenario.uniqueNo, nip = scenario.nip;
            scenario = TaxiScenario::longMemory(std::clamp(value("--reports").toInt(), 1, 2143));
            scenario.version = keep;
            scenario.uniqueNo = unique;
            scenario.nip = nip;
        } else if (!std::strcmp(argv[i], "--version"))
            scenario.version = value("--version");
        else if (!std::strcmp(argv[i], "--unique-no"))
            scenario.uniqueNo = value("--unique-no");
        else if (!std::strcmp(argv[i], "--nip"))
            scenario.nip = value("--nip");
        else if (!std::strcmp(argv[i], "--not-fiscal"))
            scenario.status = 0;
        else if (!std::strcmp(argv[i], "--fault")) {
            if (!parseFault(value("--fault"), fault, faultFunction, faultFrame)) {
                std::fprintf(stderr, "%s: unknown fault %s\n", argv[0], argv[i]);
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--help")) {
            std::printf("usage: %s [--reports N] [--version TEXT] [--unique-no TEXT] [--nip TEXT] [--not-fiscal]\n"
                        "          [--fault bad-check|over-long|no-end|refuse|no-answer|ack-then-silence|eot-with-nothing|"
                        "silent-from[:FN[:FRAME]]]\n"
                        "%s",
                        argv[0], PeerProgramOptionsUsage);
            return 0;
        } else
            rest.push_back(argv[i]);
    }
    TaximeterEmulator taximeter(std::move(scenario));
    taximeter.setFault(fault, faultFunction, faultFrame);
    return runPeerProgram(int(rest.size()), rest.data(), taximeter);
}
