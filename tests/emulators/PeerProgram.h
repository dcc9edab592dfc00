#pragma once
// The main() of an emulator program: serves a handler over a pseudo-terminal
// (default) or TCP on the loopback, prints where to find it on the first line
// of standard output ("pty /dev/pts/7" or "tcp 127.0.0.1 40123"), and runs
// until SIGINT/SIGTERM or the given number of seconds.
//
// A program's switches are one table (ProgramSwitches): the same entries read
// the command line and write --help, one line a switch, so that the help
// names every switch the program takes. The switches every emulator program
// takes (the link, how long it runs, a silent device, the pace of the line,
// XOFF) are in every table; a program adds its own.

#include "tests/emulators/EmulatorPeer.h"
#include "tests/emulators/ProtocolHandler.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <exception>
#include <functional>
#include <vector>

// What the switches of every emulator program set.
struct PeerOptions
{
    EmulatorPeer::Transport transport = EmulatorPeer::Transport::Pty;
    int seconds = 3600;
    bool silent = false; // answer nothing until SIGUSR1 switches the device on
    int pace = 0; // bytes a second each way; 0: as fast as the link goes
    int xoffAfter = -1; // after this many answers send XOFF and answer nothing until SIGUSR1
    int rubbish = 0; // with xoffAfter: line noise with an XOFF in it in place of the bare XOFF
    bool noXon = false; // SIGUSR1 lets the device answer again without an XON
    int backAfterMs = -1; // with xoffAfter: the device comes back by itself this long after its XOFF
};

class ProgramSwitches
{
public:
    // What a switch does with its value; false when the value does not read
    // (the program then ends with status 2, naming the switch and its form).
    using Take = std::function<bool(const char *value)>;

    // `about`: what the program plays, the first lines of its --help.
    explicit ProgramSwitches(const char *about);

    // A switch of the program's own without a value.
    void flag(const char *name, const char *help, std::function<void()> set);
    // A switch of the program's own with a value of the form `form` ("N",
    // "FILE", "N:K[:R]").
    void value(const char *name, const char *form, const char *help, Take take);
    // Lines --help prints after the switches (the kinds of register, say).
    void helpFooter(std::function<void()> print) { m_footer = std::move(print); }

    // Reads argv. -1: go on and serve; 0: --help was printed; 2: a switch
    // that is not known, a value missing or one that does not read (said on
    // standard error).
    int parse(int argc, char **argv);
    void printHelp(const char *program) const;

    // What the switches of every emulator program set.
    PeerOptions peer;

    // Takes for the common kinds of value.
    static Take number(int &target, int min = 0);
    static Take text(QString &target);
    static Take bytes(QByteArray &target);

private:
    struct Switch
    {
        const char *name;
        const char *form; // nullptr: a flag
        const char *help;
        Take take;
    };
    // What a switch without a value does.
    static Take asTake(std::function<void()> set);
    const Switch *find(const char *name) const;
    void printSwitches(const std::vector<Switch> &switches, int width) const;

    const char *m_about;
    std::vector<Switch> m_own, m_every;
    std::function<void()> m_footer;
};

int runPeerProgram(const char *program, const PeerOptions &options, ProtocolHandler &handler);

// Writes `data` to `path` whole (or not at all); 0, or 1 after a message on
// standard error naming `program` and the file.
int writeProgramFile(const char *program, const QString &path, const QByteArray &data);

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
