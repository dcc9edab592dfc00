// Echoes every byte back over a pseudo-terminal or TCP: a peer to try the
// program's links against by hand (--help lists its switches).
#include "tests/emulators/EchoHandler.h"
#include "tests/emulators/PeerProgram.h"

int main(int argc, char **argv)
{
    ProgramSwitches switches("A peer that echoes every byte it receives.");
    if (const int status = switches.parse(argc, argv); status >= 0)
        return status;
    EchoHandler echo;
    return runPeerProgram(argv[0], switches.peer, echo);
}
