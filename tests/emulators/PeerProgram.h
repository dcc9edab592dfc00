#pragma once
// The main() of an emulator program: serves `handler` over a pseudo-terminal
// (default) or TCP on the loopback, prints where to find it on the first line
// of standard output ("pty /dev/pts/7" or "tcp 127.0.0.1 40123"), and runs
// until SIGINT/SIGTERM or the given number of seconds. Options:
//   --pty | --tcp | --tcp6     transport
//   --seconds N                end after N seconds (default: 3600)
//   --silent                   answer nothing (record only)

#include "tests/emulators/ProtocolHandler.h"

int runPeerProgram(int argc, char **argv, ProtocolHandler &handler);

class QString;
class QByteArray;
// Writes `data` to `path` whole (or not at all); 0, or 1 after a message on
// standard error naming `program` and the file.
int writeProgramFile(const char *program, const QString &path, const QByteArray &data);
