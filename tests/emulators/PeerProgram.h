#pragma once
// The main() of an emulator program: serves `handler` over a pseudo-terminal
// (default) or TCP on the loopback, prints where to find it on the first line
// of standard output ("pty /dev/pts/7" or "tcp 127.0.0.1 40123"), and runs
// until SIGINT/SIGTERM or the given number of seconds. Options:
//   --pty | --tcp | --tcp6     transport
//   --seconds N                end after N seconds (default: 3600)
//   --silent                   answer nothing (record only) until SIGUSR1 switches the device on
//   --xoff-after N             after N answers send XOFF (0x13) and answer
//                              nothing until SIGUSR1 (which sends XON first)
//   --rubbish N                with --xoff-after: N bytes of line noise, an
//                              XOFF in their middle and no XON, in place of
//                              the bare XOFF
//   --no-xon                   SIGUSR1 lets the device answer again without
//                              an XON: the program must get its line going
//   --back-after MS            with --xoff-after: the device comes back by
//                              itself MS milliseconds after its XOFF, as on SIGUSR1
//   --pace N                   the line carries at most N bytes per second each way

#include "tests/emulators/ProtocolHandler.h"

int runPeerProgram(int argc, char **argv, ProtocolHandler &handler);

// The usage lines of the options above, for a program's own --help (each
// line indented to follow "usage: <program> ...", ending in a line break).
extern const char *const PeerProgramOptionsUsage;

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <exception>

// Writes `data` to `path` whole (or not at all); 0, or 1 after a message on
// standard error naming `program` and the file.
int writeProgramFile(const char *program, const QString &path, const QByteArray &data);

// The value after option argv[i] (i moves on to it); ends the program with
// exit code 2 and a message when there is none.
const char *optionValue(int argc, char **argv, int &i);

// The scenario from `file`, or the built-in one (Scenario::standard()) when
// `file` is empty; false after a message on standard error naming `program`.
template<class Scenario>
bool loadProgramScenario(const char *program, const QString &file, Scenario &out)
{
    try {
        out = file.isEmpty() ? Scenario::standard() : Scenario::fromFile(file);
        return true;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return false;
    }
}
