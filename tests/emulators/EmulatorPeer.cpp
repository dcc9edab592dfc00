#include "tests/emulators/EmulatorPeer.h"

#include "platform/Deadline.h"
#include "tests/emulators/AdapterChip.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

qint64 nowUs()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.nsecsElapsed() / 1000;
}

[[noreturn]] void fail(const char *what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

EmulatorPeer::EmulatorPeer(ProtocolHandler &handler, Transport transport)
    : m_handler(handler), m_transport(transport)
{
}

EmulatorPeer::~EmulatorPeer()
{
    stop();
}

QString EmulatorPeer::host() const
{
    return m_transport == Transport::Tcp6 ? QStringLiteral("::1") : QStringLiteral("127.0.0.1");
}

void EmulatorPeer::start()
{
    if (m_thread.joinable())
        return;
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0)
        fail("eventfd");
    if (m_transport == Transport::Pty) {
        char name[128] = {};
        termios raw{};
        ::cfmakeraw(&raw);
        if (::openpty(&m_master, &m_slaveHold, name, &raw, nullptr) != 0)
            fail("openpty");
        ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
        ::fcntl(m_slaveHold, F_SETFD, FD_CLOEXEC);
        setNonBlocking(m_master);
        m_slavePath = QString::fromLocal8Bit(name);
    } else {
        const bool v6 = m_transport == Transport::Tcp6;
        m_listen = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_listen < 0)
            fail("socket");
        const int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_storage ss{};
        socklen_t len;
        if (v6) {
            auto *a = reinterpret_cast<sockaddr_in6 *>(&ss);
            a->sin6_family = AF_INET6;
            a->sin6_addr = in6addr_loopback;
            len = sizeof *a;
        } else {
            auto *a = reinterpret_cast<sockaddr_in *>(&ss);
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            len = sizeof *a;
        }
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&ss), len) != 0)
            fail("bind");
        if (::listen(m_listen, 4) != 0)
            fail("listen");
        len = sizeof ss;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&ss), &len);
        m_port = v6 ? ntohs(reinterpret_cast<sockaddr_in6 *>(&ss)->sin6_port)
                    : ntohs(reinterpret_cast<sockaddr_in *>(&ss)->sin_port);
    }
    m_quit = false;
    if (m_transport == Transport::Pty)
        m_handler.linkOpened();
    m_thread = std::thread([this] { run(); });
}

void EmulatorPeer::stop()
{
    if (m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_quit = true;
        }
        wake();
        m_thread.join();
    }
    for (int *fd : {&m_master, &m_slaveHold, &m_listen, &m_client, &m_wakeFd})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

void EmulatorPeer::wake()
{
    const quint64 one = 1;
    if (m_wakeFd >= 0)
        [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
}

QByteArray EmulatorPeer::received() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_received;
}

QByteArray EmulatorPeer::sent() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_sent;
}

void EmulatorPeer::clearRecords()
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_received.clear();
    m_sent.clear();
}

bool EmulatorPeer::waitForReceived(qsizetype count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lk(m_mutex);
    return m_cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return m_received.size() >= count; });
}

qint64 EmulatorPeer::msSinceLastTraffic() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_lastTrafficUs < 0 ? -1 : (nowUs() - m_lastTrafficUs) / 1000;
}

qint64 EmulatorPeer::msSinceFirstTraffic() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_firstTrafficUs < 0 ? -1 : (nowUs() - m_firstTrafficUs) / 1000;
}

int EmulatorPeer::connections() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_connections;
}

bool EmulatorPeer::clientConnected() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_client >= 0;
}

void EmulatorPeer::setSilent(bool silent)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_silent = silent;
}

void EmulatorPeer::dropByte(int offset)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_dropOffset = offset;
}

void EmulatorPeer::setReplyDelay(int ms)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_replyDelay = ms;
}

void EmulatorPeer::setPace(int bytesPerSecond)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_pace = std::max(bytesPerSecond, 0);
    m_inFreeUs = m_outFreeUs = 0;
}

void EmulatorPeer::setChunking(int chunkSize, int gapMs)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_chunkSize = chunkSize;
    m_chunkGap = gapMs;
}

void EmulatorPeer::holdNextAnswer(int sendFirst)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_holdNext = std::max(sendFirst, 0);
}

bool EmulatorPeer::holding() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return !m_out.empty() && m_out.front().dueUs == HeldUs;
}

bool EmulatorPeer::waitForHolding(int timeoutMs) const
{
    std::unique_lock<std::mutex> lk(m_mutex);
    return m_cv.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                         [&] { return !m_out.empty() && m_out.front().dueUs == HeldUs; });
}

void EmulatorPeer::releaseHeld()
{
    {
        std::lock_guard<std::mutex> g(m_mutex);
        const qint64 now = nowUs();
        for (Chunk &c : m_out)
            if (c.dueUs == HeldUs)
                c.dueUs = now;
    }
    wake();
}

bool EmulatorPeer::releaseHeldAndSend(int timeoutMs)
{
    releaseHeld();
    std::unique_lock<std::mutex> lk(m_mutex);
    return m_cv.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                         [&] { return m_out.empty() || m_out.front().dueUs > nowUs(); });
}

void EmulatorPeer::giveUp()
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_out.clear();
    m_silent = true;
}

void EmulatorPeer::send(const QByteArray &bytes)
{
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_out.push_back({bytes, nowUs()});
    }
    wake();
}

void EmulatorPeer::stopAfter(int answers, const QByteArray &stopBytes)
{
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_stopAfter = std::max(answers, 0);
        m_stopBytes = stopBytes;
        if (m_stopAfter == 0) {
            m_stopAfter = -1;
            m_out.push_back({stopBytes, m_out.empty() ? nowUs() : m_out.back().dueUs});
            m_silent = true;
        }
    }
    wake();
}

void EmulatorPeer::resume(bool sendXon)
{
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_stopAfter = -1;
        m_silent = false;
        if (sendXon)
            m_out.push_back({QByteArray(1, Xon), m_out.empty() ? nowUs() : m_out.back().dueUs});
    }
    wake();
}

QByteArray EmulatorPeer::rubbish(int count)
{
    QByteArray noise;
    quint32 x = 0x2545F491u + quint32(count);
    while (noise.size() < count) {
        x = x * 1664525u + 1013904223u; // a plain linear congruential sequence
        const char c = char(x >> 24);
        if (c != Xon && c != Xoff)
            noise.append(c);
    }
    if (count > 0)
        noise[count / 2] = Xoff;
    return noise;
}

void EmulatorPeer::closeLink()
{
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_closeLinkRequested = true;
    }
    wake();
    // Done when the thread has acted on it: tests rely on the link being gone.
    Deadline limit(5000);
    std::unique_lock<std::mutex> lk(m_mutex);
    m_cv.wait_for(lk, std::chrono::milliseconds(limit.remaining()), [this] { return !m_closeLinkRequested; });
}

// Called with m_mutex held.
void EmulatorPeer::queueAnswer(const QByteArray &answer, bool fromHandler, qint64 earliestUs,
                               ProtocolHandler::LinkAction action)
{
    const bool counts = fromHandler && !m_silent && !answer.isEmpty();
    queueOneAnswer(answer, fromHandler, earliestUs, action);
    if (!counts || m_stopAfter < 0 || --m_stopAfter > 0)
        return;
    // The answer went (or waits) first; then the device stops taking data.
    m_stopAfter = -1;
    m_out.push_back({m_stopBytes, m_out.empty() ? nowUs() : m_out.back().dueUs});
    m_silent = true;
}

// Called with m_mutex held.
void EmulatorPeer::queueOneAnswer(const QByteArray &answerIn, bool fromHandler, qint64 earliestUs,
                                  ProtocolHandler::LinkAction action)
{
    QByteArray answer = answerIn;
    if (fromHandler && m_silent)
        return;
    if (fromHandler && m_dropOffset >= 0 && !answer.isEmpty()) {
        if (m_dropOffset < answer.size()) {
            answer.remove(m_dropOffset, 1);
            m_dropOffset = -1;
        }
    }
    // A pseudo-terminal cannot be dropped and opened again: the handler stands in for it.
    const bool dropAfter = action.dropAfter && m_transport != Transport::Pty;
    if (answer.isEmpty() && !dropAfter)
        return;
    if (action.release) {
        // What was held goes out now, in its order (spaced as asked), before this answer.
        qint64 at = nowUs();
        for (Chunk &c : m_out)
            if (c.dueUs >= HeldUs) {
                c.dueUs = at;
                at += qint64(action.releaseSpacingMs) * 1000;
            }
    }
    qint64 due = std::max(nowUs() + qint64(m_replyDelay) * 1000, earliestUs) + qint64(action.delayMs) * 1000;
    if (!m_out.empty() && m_out.back().joinNext && !answer.isEmpty()) {
        // One write with the answer held for it, when both are due.
        Chunk &held = m_out.back();
        held.data += answer;
        held.notBeforeUs = std::max(held.notBeforeUs, due);
        held.joinNext = false;
        held.dueUs = held.notBeforeUs;
        held.dropAfter = held.dropAfter || dropAfter;
        return;
    }
    if (!m_out.empty())
        due = std::max(due, m_out.back().dueUs);
    if (action.joinNext && !answer.isEmpty()) {
        Chunk held{answer, HeldUs, dropAfter};
        held.joinNext = true;
        held.notBeforeUs = due;
        m_out.push_back(std::move(held));
        return;
    }
    if (fromHandler && m_holdNext >= 0 && !answer.isEmpty()) {
        const qsizetype first = std::min<qsizetype>(m_holdNext, answer.size());
        m_holdNext = -1;
        if (first > 0)
            m_out.push_back({answer.left(first), due});
        m_out.push_back({answer.mid(first), HeldUs, dropAfter});
        return;
    }
    if (!action.waitSignal.isEmpty() && action.waitForMs != 0 && !answer.isEmpty()) {
        // The device says "wait" first: at once and at every interval of the
        // stretch; the answer goes when the stretch is over, or never.
        const qint64 every = qint64(std::max(action.waitEveryMs, 1)) * 1000;
        const qint64 until = action.waitForMs < 0 ? HeldUs : due + qint64(action.waitForMs) * 1000;
        m_out.push_back({action.waitSignal, due, false, every, until, action.waitSignal});
        if (action.waitForMs < 0)
            return;
        due = until;
    }
    if (action.hold && !answer.isEmpty()) {
        m_out.push_back({answer, HeldUs});
        return;
    }
    if (answer.isEmpty()) {
        // Nothing to send: the link drops once what is queued has gone out.
        m_out.push_back({QByteArray(), due, true});
        return;
    }
    const auto markLast = qScopeGuard([&] {
        if (dropAfter && !m_out.empty())
            m_out.back().dropAfter = true;
    });
    if (m_pace > 0) {
        // The answer goes out no faster than the line carries it: in pieces
        // of about a millisecond, each when its last byte would have left.
        const qint64 start = std::max(due, m_outFreeUs);
        const qsizetype piece = std::max(1, m_pace / 1000);
        for (qsizetype at = 0; at < answer.size(); at += piece) {
            const qsizetype end = std::min(answer.size(), at + piece);
            m_out.push_back({answer.mid(at, end - at), start + linkUs(end)});
        }
        m_outFreeUs = start + linkUs(answer.size());
        return;
    }
    if (m_chunkSize <= 0) {
        m_out.push_back({answer, due});
        return;
    }
    for (qsizetype at = 0; at < answer.size(); at += m_chunkSize) {
        m_out.push_back({answer.mid(at, m_chunkSize), due});
        due += qint64(m_chunkGap) * 1000;
    }
}

void EmulatorPeer::setAdapter(AdapterChip *chip)
{
    if (chip)
        chip->setDeviceEnd(m_master);
    m_adapter.store(chip);
    wake();
}

void EmulatorPeer::deliver(const QByteArray &bytes, qint64 readAt)
{
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_received.append(bytes);
        m_lastTrafficUs = nowUs();
        if (m_firstTrafficUs < 0)
            m_firstTrafficUs = m_lastTrafficUs;
    }
    m_cv.notify_all();
    // A handler that throws is a fault of the emulator, not of the
    // program under test: the peer stays silent on those bytes and
    // keeps the text for the test to report, instead of taking the
    // whole test program down from its own thread.
    QByteArray answer;
    try {
        answer = m_handler.received(bytes);
    } catch (const std::exception &e) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_handlerErrors << QString::fromUtf8(e.what());
        std::fprintf(stderr, "emulator handler failed: %s\n", e.what());
        return;
    }
    const ProtocolHandler::LinkAction action = m_handler.takeLinkAction();
    std::lock_guard<std::mutex> g(m_mutex);
    qint64 arrived = 0;
    if (m_pace > 0) {
        // A paced line delivers the command no sooner than it carries it.
        m_inFreeUs = std::max(readAt, m_inFreeUs) + linkUs(bytes.size());
        arrived = m_inFreeUs;
    }
    queueAnswer(answer, true, arrived, action);
    m_cv.notify_all(); // an answer held now is waited for
}

void EmulatorPeer::readFrom(int fd)
{
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            // The line's time runs from when the bytes came, not from when
            // the handler (this emulator's own work) is done with them.
            const qint64 readAt = nowUs();
            QByteArray bytes(buf, n);
            if (AdapterChip *chip = m_adapter.load(); chip && m_transport == Transport::Pty)
                bytes = chip->toDevice(bytes); // a stopped chip keeps them
            if (!bytes.isEmpty())
                deliver(bytes, readAt);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 && fd == m_client) {
            dropClient();
            return;
        }
        // EAGAIN, or EIO on a master with no slave open: nothing to read now.
        if (n < 0 && fd == m_client && errno != EAGAIN) {
            dropClient();
        }
        return;
    }
}

bool EmulatorPeer::flushDue(int fd)
{
    std::lock_guard<std::mutex> g(m_mutex);
    const auto told = qScopeGuard([this] { m_cv.notify_all(); }); // what went out is waited for
    const qint64 now = nowUs();
    while (!m_out.empty() && m_out.front().dueUs <= now) {
        Chunk &c = m_out.front();
        AdapterChip *chip = m_transport == Transport::Pty ? m_adapter.load() : nullptr;
        if (chip && !c.throughAdapter) {
            // The chip takes the flow control; the program's side sees the rest.
            m_sent.append(c.data);
            termios line{};
            const bool xonXoff = ::tcgetattr(m_slaveHold, &line) == 0 && (line.c_iflag & IXON);
            c.data = chip->fromDevice(c.data, xonXoff);
            c.throughAdapter = true;
            if (c.data.isEmpty()) {
                m_out.pop_front();
                continue;
            }
        }
        if (c.data.isEmpty()) { // only a drop of the link
            const bool drop = c.dropAfter;
            m_out.pop_front();
            if (drop)
                return true;
            continue;
        }
        const ssize_t n = ::send(fd, c.data.constData(), size_t(c.data.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        const ssize_t w = (n < 0 && errno == ENOTSOCK) ? ::write(fd, c.data.constData(), size_t(c.data.size())) : n;
        if (w <= 0)
            return false; // full for now (or gone: the read side notices)
        if (!c.throughAdapter)
            m_sent.append(c.data.left(w));
        m_lastTrafficUs = now;
        if (m_firstTrafficUs < 0)
            m_firstTrafficUs = now;
        c.data.remove(0, w);
        if (c.data.isEmpty()) {
            const bool drop = c.dropAfter;
            Chunk next{c.again, c.dueUs + c.everyUs, false, c.everyUs, c.untilUs, c.again};
            m_out.pop_front();
            if (next.everyUs > 0 && next.dueUs < next.untilUs)
                m_out.push_front(std::move(next));
            if (drop)
                return true; // nothing after it goes out on this connection
        }
    }
    return false;
}

qint64 EmulatorPeer::nextDueUs() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    if (m_out.empty())
        return 200000;
    const qint64 left = m_out.front().dueUs - nowUs();
    // A paced line wakes the thread a little before the piece is due and
    // waits out the rest awake: the piece leaves when its last byte would
    // have arrived, not when the scheduler gets round to a sleeping thread
    // (tens of microseconds late, at the end of every answer).
    const qint64 awake = m_pace > 0 ? PacedAwakeUs : 0;
    return std::clamp<qint64>(left - awake, 0, 200000);
}

qint64 EmulatorPeer::linkUs(qsizetype bytes) const
{
    return qint64(bytes) * 1000000 / m_pace;
}

void EmulatorPeer::dropClient()
{
    if (m_client < 0)
        return;
    ::close(m_client);
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_client = -1;
        m_out.clear();
    }
    m_handler.linkClosed();
}

void EmulatorPeer::run()
{
    // A paced line hands each piece over when its last byte would have
    // arrived, not up to the scheduler's default slack (50 us) later.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    for (;;) {
        {
            std::unique_lock<std::mutex> lk(m_mutex);
            if (m_quit)
                return;
            if (m_closeLinkRequested) {
                lk.unlock();
                if (m_transport == Transport::Pty) {
                    for (int *fd : {&m_master, &m_slaveHold})
                        if (*fd >= 0) {
                            ::close(*fd);
                            *fd = -1;
                        }
                    m_handler.linkClosed();
                } else {
                    dropClient();
                }
                lk.lock();
                m_out.clear();
                m_closeLinkRequested = false;
                m_cv.notify_all();
            }
        }
        const int io = m_transport == Transport::Pty ? m_master : m_client;
        bool wantOut;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            wantOut = !m_out.empty() && m_out.front().dueUs <= nowUs();
        }
        pollfd p[3];
        int n = 0;
        p[n++] = {m_wakeFd, POLLIN, 0};
        const int ioIndex = io >= 0 ? n : -1;
        if (io >= 0)
            p[n++] = {io, short(POLLIN | (wantOut ? POLLOUT : 0)), 0};
        const int listenIndex = m_listen >= 0 ? n : -1;
        if (m_listen >= 0)
            p[n++] = {m_listen, POLLIN, 0};
        const qint64 waitUs = wantOut ? 0 : nextDueUs();
        const timespec wait{time_t(waitUs / 1000000), long(waitUs % 1000000) * 1000};
        const int rc = ::ppoll(p, nfds_t(n), &wait, nullptr);
        if (rc < 0 && errno != EINTR)
            return;
        if (p[0].revents) {
            quint64 v;
            while (::read(m_wakeFd, &v, sizeof v) > 0) {
            }
        }
        if (listenIndex >= 0 && (p[listenIndex].revents & POLLIN)) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0) {
                dropClient(); // one program at a time: the newest wins
                const int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                {
                    std::lock_guard<std::mutex> g(m_mutex);
                    m_client = fd;
                    ++m_connections;
                }
                m_handler.linkOpened();
                continue;
            }
        }
        if (ioIndex >= 0) {
            const short re = p[ioIndex].revents;
            if (re & (POLLIN | POLLHUP | POLLERR))
                readFrom(io);
            if (m_transport == Transport::Pty && (re & POLLHUP) && !(re & POLLIN)) {
                // No slave open besides ours cannot happen; a hang-up here
                // means the pty is gone. Avoid spinning on it.
                ::poll(nullptr, 0, 10);
            }
        }
        const int out = m_transport == Transport::Pty ? m_master : m_client;
        if (out >= 0 && flushDue(out))
            dropClient();
        if (AdapterChip *chip = m_adapter.load(); chip && m_transport == Transport::Pty) {
            // What a XON let go reaches the device now.
            const QByteArray released = chip->takeReleased();
            if (!released.isEmpty())
                deliver(released, nowUs());
        }
    }
}

QStringList EmulatorPeer::handlerErrors() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_handlerErrors;
}
