/*
 * Reads the command line of an emulator program and runs its device on an EmulatorPeer until
 * SIGINT, SIGTERM or the time limit ends it. ProgramSwitches keeps two tables: the switches a
 * program adds with flag() and value(), and the shared ones registered in its constructor that
 * fill `peer`. runPeerProgram starts the peer with those options, prints where it listens on
 * standard output, and then polls, turning SIGUSR1 or --back-after into peer.resume(). The signal
 * handlers only set atomic flags that this loop reads.
 */
#include "tests/emulators/PeerProgram.h"

#include "platform/Deadline.h"
#include "tests/emulators/EmulatorPeer.h"

#include <QDateTime>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <thread>

namespace {
// SIGINT and SIGTERM set this; the main loop ends on its next 100 ms slice.
std::atomic<bool> g_stop{false};
std::atomic<bool> g_wake{false};
void onSignal(int)
{
    g_stop = true;
}
// SIGUSR1: a silent device is switched on and answers from now on.
void onWake(int)
{
    g_wake = true;
}
} // namespace

ProgramSwitches::ProgramSwitches(const char *about) : m_about(about)
{
    using T = EmulatorPeer::Transport;
    // The shared switches go into m_every, which find() searches after m_own, so a program's own
    // switch of the same name wins.
    const auto every = [this](const char *name, const char *form, const char *help, Take take) {
        m_every.push_back({name, form, help, std::move(take)});
    };
    every("--pty", nullptr, "serve on a pseudo-terminal (the default); its path is printed first",
          asTake([this] { peer.transport = T::Pty; }));
    every("--tcp", nullptr, "serve over TCP on 127.0.0.1; the port is printed first",
          asTake([this] { peer.transport = T::Tcp; }));
    every("--tcp6", nullptr, "serve over TCP on ::1", asTake([this] { peer.transport = T::Tcp6; }));
    every("--seconds", "N", "end after N seconds (3600)", number(peer.seconds));
    every("--silent", nullptr, "answer nothing until SIGUSR1 switches the device on (a device that is off)",
          asTake([this] { peer.silent = true; }));
    every("--pace", "BYTES_PER_SECOND",
          "the line carries at most that many bytes a second each way (11520: 115200 baud); at the end the "
          "bytes carried and their time on such a line go to standard error",
          number(peer.pace, 1));
    every("--xoff-after", "N", "after N answers send XOFF (0x13) and answer nothing until SIGUSR1, which sends XON first",
          number(peer.xoffAfter));
    every("--rubbish", "N", "with --xoff-after: N bytes of line noise with an XOFF in their middle and no XON, "
                            "in place of the bare XOFF",
          number(peer.rubbish, 1));
    every("--no-xon", nullptr, "SIGUSR1 lets the device answer again without an XON: the program must get its "
                               "line going itself",
          asTake([this] { peer.noXon = true; }));
    every("--back-after", "MS", "with --xoff-after: the device comes back by itself MS milliseconds after its "
                                "XOFF, as on SIGUSR1",
          number(peer.backAfterMs));
}

// Turns a setter without an argument into a Take that ignores the value and always accepts.
ProgramSwitches::Take ProgramSwitches::asTake(std::function<void()> set)
{
    return [set = std::move(set)](const char *) {
        set();
        return true;
    };
}

void ProgramSwitches::flag(const char *name, const char *help, std::function<void()> set)
{
    m_own.push_back({name, nullptr, help, asTake(std::move(set))});
}

void ProgramSwitches::value(const char *name, const char *form, const char *help, Take take)
{
    m_own.push_back({name, form, help, std::move(take)});
}

const ProgramSwitches::Switch *ProgramSwitches::find(const char *name) const
{
    for (const std::vector<Switch> *table : {&m_own, &m_every})
        for (const Switch &s : *table)
            if (!std::strcmp(s.name, name))
                return &s;
    return nullptr;
}

// Returns 0 after --help, 2 on an unknown switch or a missing or refused value, and -1 when the
// program should run. "--seconds 10" sets peer.seconds to 10, while "--seconds" as the last word
// gives 2.
int ProgramSwitches::parse(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help")) {
            printHelp(argv[0]);
            return 0;
        }
        const Switch *s = find(argv[i]);
        if (!s) {
            std::fprintf(stderr, "%s: no switch %s (--help lists them)\n", argv[0], argv[i]);
            return 2;
        }
        // Flags get nullptr; a switch with a form uses up the next word as its value.
        if (!s->form) {
            s->take(nullptr);
        } else if (i + 1 >= argc || !s->take(argv[++i])) {
            std::fprintf(stderr, "%s: %s wants %s (--help says what it is)\n", argv[0], s->name, s->form);
            return 2;
        }
    }
    return -1;
}

void ProgramSwitches::printSwitches(const std::vector<Switch> &switches, int width) const
{
    for (const Switch &s : switches) {
        const std::string form = std::string(s.name) + (s.form ? std::string(" ") + s.form : std::string());
        std::printf("  %-*s  %s\n", width, form.c_str(), s.help);
    }
}

void ProgramSwitches::printHelp(const char *program) const
{
    // Names and forms in one column, as wide as most of them need.
    int width = 0;
    for (const std::vector<Switch> *table : {&m_own, &m_every})
        for (const Switch &s : *table)
            width = std::max(width, int(std::strlen(s.name) + (s.form ? std::strlen(s.form) + 1 : 0)));
    // The column is capped at 24 so one long entry does not push every help text right; longer
    // entries overflow their column. "--xoff-after N" needs 14.
    width = std::min(width, 24);
    std::printf("usage: %s [SWITCH ...]\n%s\n", program, m_about);
    if (!m_own.empty()) {
        std::printf("\nSwitches of its own:\n");
        printSwitches(m_own, width);
    }
    std::printf("\nSwitches of every emulator program:\n");
    printSwitches(m_every, width);
    if (m_footer)
        m_footer();
}

// Refuses, leaving target untouched, an empty value, trailing characters, overflow (errno set by
// strtol), a value below min or above INT_MAX. With min 1, "12x" and "0" both fail. target is
// captured by reference and must outlive the Take.
ProgramSwitches::Take ProgramSwitches::number(int &target, int min)
{
    return [&target, min](const char *value) {
        char *end = nullptr;
        errno = 0;
        const long n = std::strtol(value, &end, 10);
        if (errno || end == value || *end || n < min || n > std::numeric_limits<int>::max())
            return false;
        target = int(n);
        return true;
    };
}

ProgramSwitches::Take ProgramSwitches::text(QString &target)
{
    return [&target](const char *value) {
        target = QString::fromLocal8Bit(value);
        return true;
    };
}

ProgramSwitches::Take ProgramSwitches::bytes(QByteArray &target)
{
    return [&target](const char *value) {
        target = value;
        return true;
    };
}

int runPeerProgram(const char *program, const PeerOptions &options, ProtocolHandler &handler)
{
    const EmulatorPeer::Transport transport = options.transport;
    const int seconds = options.seconds, pace = options.pace, xoffAfter = options.xoffAfter;
    const bool noXon = options.noXon;
    int backAfterMs = options.backAfterMs;
    // The handlers are installed before the peer starts, so no signal that comes in between kills
    // the process.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGUSR1, onWake);
    EmulatorPeer peer(handler, transport);
    try {
        peer.start();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return 1;
    }
    peer.setSilent(options.silent);
    peer.setPace(pace);
    // A negative xoffAfter leaves flow stopping off; with --rubbish N the XOFF is hidden inside N
    // bytes of noise.
    if (xoffAfter >= 0)
        peer.stopAfter(xoffAfter, options.rubbish > 0 ? EmulatorPeer::rubbish(options.rubbish)
                                                      : QByteArray(1, EmulatorPeer::Xoff));
    // The first line on standard output says where to connect ("pty <path>" or "tcp <host>
    // <port>"); it is flushed so a parent reading a pipe gets it at once.
    if (transport == EmulatorPeer::Transport::Pty)
        std::printf("pty %s\n", peer.slavePath().toLocal8Bit().constData());
    else
        std::printf("tcp %s %u\n", peer.host().toLatin1().constData(), unsigned(peer.port()));
    std::fflush(stdout);
    const Deadline limit(qint64(seconds) * 1000);
    // --back-after: the device that stopped the line is switched on again
    // that long after it did (as on SIGUSR1), answering from then on.
    std::optional<Deadline> back;
    qsizetype sentBefore = 0;
    while (!g_stop && !limit.expired()) {
        // Only bytes sent since the last check are scanned for XOFF, and the deadline starts once,
        // at the first XOFF seen.
        if (xoffAfter >= 0 && backAfterMs >= 0 && !back) {
            const QByteArray sent = peer.sent();
            if (sent.indexOf(EmulatorPeer::Xoff, sentBefore) >= 0)
                back.emplace(backAfterMs);
            sentBefore = sent.size();
        }
        // backAfterMs becomes -1 so the device comes back by itself only once; after that, only
        // SIGUSR1 resumes it.
        if (back && back->expired()) {
            back.reset();
            backAfterMs = -1;
            g_wake = true;
        }
        // exchange clears the flag, so each wake gives one resume. XON goes first only when flow
        // stopping is set and --no-xon was not given.
        if (g_wake.exchange(false))
            peer.resume(xoffAfter >= 0 && !noXon);
        // Sleeps in slices of at most 100 ms and never past the time limit.
        std::this_thread::sleep_for(std::chrono::milliseconds(limit.slice(100)));
    }
    if (pace > 0) {
        // What the paced line carried, to set a run's time against.
        const qint64 in = peer.received().size(), out = peer.sent().size();
        // A negative time means there was no traffic; it prints as "-".
        const qint64 first = peer.msSinceFirstTraffic(), last = peer.msSinceLastTraffic();
        const QDateTime now = QDateTime::currentDateTime();
        const auto at = [&](qint64 ago) {
            return ago < 0 ? std::string("-") : now.addMSecs(-ago).toString(QStringLiteral("HH:mm:ss.zzz")).toStdString();
        };
        std::fprintf(stderr, "line: received %lld sent %lld bytes (%.3f s at %d B/s), first byte %s, last byte %s\n",
                     (long long)in, (long long)out, double(in + out) / pace, pace, at(first).c_str(), at(last).c_str());
    }
    peer.stop();
    return 0;
}

int writeProgramFile(const char *program, const QString &path, const QByteArray &data)
{
    // QSaveFile writes to a temporary file and commit() replaces the target only when all went
    // well, so a failure leaves any existing file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) < 0 || !f.commit()) {
        std::fprintf(stderr, "%s: cannot write %s\n", program, path.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
