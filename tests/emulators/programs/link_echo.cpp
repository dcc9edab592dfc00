// Echoes every byte back over a pseudo-terminal or TCP: a peer to try the
// program's links against by hand (see PeerProgram.h for the options).
#include "tests/emulators/EchoHandler.h"
#include "tests/emulators/PeerProgram.h"

int main(int argc, char **argv)
{
    EchoHandler echo;
    return runPeerProgram(argc, argv, echo);
}
