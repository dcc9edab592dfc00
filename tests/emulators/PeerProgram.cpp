#include "tests/emulators/PeerProgram.h"

#include "platform/Deadline.h"
#include "tests/emulators/EmulatorPeer.h"

#include <QDateTime>
#include <QSaveFile>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <thread>

namespace {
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

const char *const PeerProgramOptionsUsage =
    "          [--pty|--tcp|--tcp6] [--seconds N] [--silent] [--pace BYTES_PER_SECOND]\n"
    "          [--xoff-after N [--rubbish N]] [--no-xon] [--back-after MS]\n";

int runPeerProgram(int argc, char **argv, ProtocolHandler &handler)
{
    EmulatorPeer::Transport transport = EmulatorPeer::Transport::Pty;
    int seconds = 3600;
    bool silent = false;
    int pace = 0;
    int xoffAfter = -1, rubbish = 0;
    bool noXon = false;
    int backAfterMs = -1;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--pty"))
            transport = EmulatorPeer::Transport::Pty;
        else if (!std::strcmp(argv[i], "--tcp"))
            transport = EmulatorPeer::Transport::Tcp;
        else if (!std::strcmp(argv[i], "--tcp6"))
            transport = EmulatorPeer::Transport::Tcp6;
        else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--silent"))
            silent = true;
        else if (!std::strcmp(argv[i], "--pace") && i + 1 < argc && std::atoi(argv[i + 1]) > 0)
            pace = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--xoff-after") && i + 1 < argc && std::atoi(argv[i + 1]) >= 0)
            xoffAfter = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--rubbish") && i + 1 < argc && std::atoi(argv[i + 1]) > 0)
            rubbish = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--no-xon"))
            noXon = true;
        else if (!std::strcmp(argv[i], "--back-after") && i + 1 < argc && std::atoi(argv[i + 1]) >= 0)
            backAfterMs = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: %s\n%s", argv[0], PeerProgramOptionsUsage);
            return 2;
        }
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGUSR1, onWake);
    EmulatorPeer peer(handler, transport);
    try {
        peer.start();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    peer.setSilent(silent);
    peer.setPace(pace);
    if (xoffAfter >= 0)
        peer.stopAfter(xoffAfter, rubbish > 0 ? EmulatorPeer::rubbish(rubbish) : QByteArray(1, EmulatorPeer::Xoff));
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
        if (xoffAfter >= 0 && backAfterMs >= 0 && !back) {
            const QByteArray sent = peer.sent();
            if (sent.indexOf(EmulatorPeer::Xoff, sentBefore) >= 0)
                back.emplace(backAfterMs);
            sentBefore = sent.size();
        }
        if (back && back->expired()) {
            back.reset();
            backAfterMs = -1;
            g_wake = true;
        }
        if (g_wake.exchange(false))
            peer.resume(xoffAfter >= 0 && !noXon);
        std::this_thread::sleep_for(std::chrono::milliseconds(limit.slice(100)));
    }
    if (pace > 0) {
        // What the paced line carried, to set a run's time against.
        const qint64 in = peer.received().size(), out = peer.sent().size();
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
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) < 0 || !f.commit()) {
        std::fprintf(stderr, "%s: cannot write %s\n", program, path.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

const char *optionValue(int argc, char **argv, int &i)
{
    if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", argv[i]);
        std::exit(2);
    }
    return argv[++i];
}
