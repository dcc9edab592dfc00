/*
 * Connects to a host and port over TCP and exchanges bytes with it, with every wait bounded by a
 * Deadline and cut into slices by waitFor(). waitFor() checks the cancel hook before each poll and
 * pumps after it. connectToHost() resolves the name on a detached thread, so the look-up shares
 * the connect deadline, then tries each resolved address in turn. drainSocket() moves whatever the
 * socket holds into m_buffer without waiting, and every read serves from that buffer, so bytes
 * left by a timed-out read go to the next one. m_peerClosed stays set until disconnect().
 */
#include "platform/TcpClient.h"

#include "platform/Deadline.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// An address holding ':' is an IPv6 literal and is bracketed so the port stays apart: "::1" with
// port 80 gives "[::1]:80".
QString target(const QString &host, quint16 port)
{
    return host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]:%2").arg(host).arg(port)
                                           : QStringLiteral("%1:%2").arg(host).arg(port);
}

// getaddrinfo() has no time-out of its own: it runs on a helper thread that
// may outlive the wait (it then frees its own result).
struct Lookup
{
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    // Set by the caller when it stops waiting; the thread then frees its own result instead of
    // handing it over.
    bool abandoned = false;
    int rc = 0;
    addrinfo *result = nullptr;
};

} // namespace

TcpClient::~TcpClient()
{
    disconnect();
}

void TcpClient::disconnect()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_peerClosed = false;
    m_buffer.clear();
}

bool TcpClient::waitFor(short events, int ms)
{
    if (m_hooks.isCancelled())
        throw ETcpCancelled(QStringLiteral("Przerwano oczekiwanie na %1.").arg(target(m_host, m_port)));
    pollfd p{m_fd, events, 0};
    int rc;
    do
        rc = ::poll(&p, 1, std::clamp(ms, 0, int(WaitHooks::SliceMs)));
    while (rc < 0 && errno == EINTR);
    m_hooks.pumpIfDue();
    if (rc < 0)
        throw ETcpError(QStringLiteral("Błąd gniazda TCP: %1").arg(systemErrorText(errno)), errno);
    return rc > 0;
}

void TcpClient::connectToHost()
{
    disconnect();
    // A time-out of 0 or less means DefaultConnectTimeoutMs; this one deadline covers the look-up
    // and every address tried.
    const int limit = m_connectTimeout > 0 ? m_connectTimeout : DefaultConnectTimeoutMs;
    Deadline deadline(limit);
    const QString where = target(m_host, m_port);
    if (m_host.isEmpty())
        throw ETcpError(QStringLiteral("Nie podano adresu urządzenia TCP."));

    // The thread holds its own copy of the shared_ptr, so the Lookup outlives whichever side lets
    // go last.
    auto lookup = std::make_shared<Lookup>();
    {
        const QByteArray host = m_host.toUtf8();
        const QByteArray service = QByteArray::number(m_port);
        std::thread([lookup, host, service] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
            addrinfo *res = nullptr;
            const int rc = ::getaddrinfo(host.constData(), service.constData(), &hints, &res);
            std::lock_guard<std::mutex> g(lookup->m);
            // The check and the hand-over run under the mutex, so either the caller sees done or
            // it has already set abandoned.
            if (lookup->abandoned) {
                if (res)
                    ::freeaddrinfo(res);
                return;
            }
            lookup->rc = rc;
            lookup->result = res;
            lookup->done = true;
            lookup->cv.notify_all();
        }).detach();
    }
    {
        std::unique_lock<std::mutex> lk(lookup->m);
        while (!lookup->done) {
            const bool cancelled = m_hooks.isCancelled();
            // Setting abandoned under the lock hands any later result to the thread to free.
            if (deadline.expired() || cancelled) {
                lookup->abandoned = true;
                if (cancelled)
                    throw ETcpCancelled(QStringLiteral("Przerwano łączenie z %1.").arg(where));
                throw ETcpError(QStringLiteral("Nie można połączyć z %1: przekroczony czas wyszukiwania adresu.").arg(where),
                                ETIMEDOUT);
            }
            lookup->cv.wait_for(lk, std::chrono::milliseconds(deadline.slice(WaitHooks::SliceMs)));
            if (!lookup->done) {
                // Released while pumping so the thread can finish its hand-over meanwhile.
                lk.unlock();
                m_hooks.pumpIfDue();
                lk.lock();
            }
        }
    }
    if (lookup->rc != 0)
        throw ETcpError(QStringLiteral("Nie można połączyć z %1: %2").arg(where, QString::fromLocal8Bit(::gai_strerror(lookup->rc))));
    // From here the list is freed on every exit, the throws below included.
    std::unique_ptr<addrinfo, void (*)(addrinfo *)> list(lookup->result, ::freeaddrinfo);

    int lastErr = ECONNREFUSED;
    for (addrinfo *ai = list.get(); ai; ai = ai->ai_next) {
        // Non-blocking, so connect() returns at once and the waiting goes through waitFor() with
        // its cancel checks.
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            lastErr = errno;
            continue;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        int rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        // EINPROGRESS is the normal answer of a non-blocking connect; any other error moves on to
        // the next address.
        if (rc != 0 && errno != EINPROGRESS) {
            lastErr = errno;
            ::close(fd);
            continue;
        }
        m_fd = fd; // so waitFor() can poll it
        bool connected = rc == 0;
        try {
            // A slice without POLLOUT only loops again; writable with SO_ERROR 0 means connected.
            while (!connected && !deadline.expired()) {
                if (waitFor(POLLOUT, deadline.slice(WaitHooks::SliceMs))) {
                    int soErr = 0;
                    socklen_t len = sizeof soErr;
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len);
                    if (soErr != 0) {
                        lastErr = soErr;
                        break;
                    }
                    connected = true;
                }
            }
        } catch (...) {
            // A cancel or poll error closes this socket before passing on, so no half-open
            // descriptor stays in m_fd.
            m_fd = -1;
            ::close(fd);
            throw;
        }
        if (connected)
            return;
        m_fd = -1;
        ::close(fd);
        // Once the deadline has passed, no further address is tried.
        if (deadline.expired()) {
            lastErr = ETIMEDOUT;
            break;
        }
    }
    throw ETcpError(QStringLiteral("Nie można połączyć z %1: %2").arg(where, systemErrorText(lastErr)), lastErr);
}

void TcpClient::raiseClosed(const char *what)
{
    throw ETcpConnectionClosed(QStringLiteral("Urządzenie %1 zamknęło połączenie TCP (%2).")
                                   .arg(target(m_host, m_port), QLatin1StringView(what)),
                               ECONNRESET);
}

void TcpClient::write(const QByteArray &data, int timeoutMs)
{
    if (m_fd < 0)
        throw ETcpError(QStringLiteral("Brak połączenia TCP z %1.").arg(target(m_host, m_port)), ENOTCONN);
    Deadline deadline(timeoutMs);
    qsizetype done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of SIGPIPE;
        // partial sends advance done.
        const ssize_t n = ::send(m_fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            const int e = errno;
            throw ETcpError(QStringLiteral("Błąd wysyłania do %1: %2").arg(target(m_host, m_port), systemErrorText(e)), e);
        }
        // Checked only when nothing was sent, so a send that keeps progressing is not cut short.
        if (deadline.expired())
            throw ETcpError(QStringLiteral("Błąd wysyłania do %1: przekroczony czas.").arg(target(m_host, m_port)),
                            ETIMEDOUT);
        waitFor(POLLOUT, deadline.slice(WaitHooks::SliceMs));
    }
}

bool TcpClient::drainSocket()
{
    if (m_fd < 0 || m_peerClosed)
        return false;
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            m_buffer.append(chunk, n);
            continue;
        }
        // A zero-byte recv is the peer's orderly close; what is buffered stays for the reads.
        if (n == 0) {
            m_peerClosed = true;
            return false;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        const int e = errno;
        // Any other recv error counts as a lost connection, so later reads raise closed too.
        m_peerClosed = true;
        throw ETcpConnectionClosed(QStringLiteral("Błąd odbioru z %1: %2").arg(target(m_host, m_port), systemErrorText(e)),
                                   e);
    }
}

QByteArray TcpClient::readExactly(int count, int timeoutMs)
{
    if (count <= 0)
        return {};
    // Without a socket the call can still succeed from the buffer; only a shortfall raises.
    if (m_fd < 0 && m_buffer.size() < count)
        throw ETcpError(QStringLiteral("Brak połączenia TCP z %1.").arg(target(m_host, m_port)), ENOTCONN);
    Deadline deadline(timeoutMs);
    for (;;) {
        drainSocket();
        if (m_buffer.size() >= count) {
            QByteArray out = m_buffer.left(count);
            m_buffer.remove(0, count);
            return out;
        }
        // Checked after the buffer, so bytes sent before the close are still handed out.
        if (m_peerClosed)
            raiseClosed("odczyt");
        // Asking for 10 bytes with 4 come raises with 4 and 10 in the message, and the 4 stay
        // buffered.
        if (deadline.expired())
            throw ETcpReadTimeout(QStringLiteral("Przekroczony czas odczytu z %1 (odebrano %2 z %3 bajtów).")
                                      .arg(target(m_host, m_port))
                                      .arg(m_buffer.size())
                                      .arg(count),
                                  ETIMEDOUT);
        waitFor(POLLIN, deadline.slice(WaitHooks::SliceMs));
    }
}

QByteArray TcpClient::readSome(int maxCount, int waitMs)
{
    if (maxCount <= 0)
        return {};
    Deadline deadline(waitMs);
    for (;;) {
        drainSocket();
        // Returns what is buffered without waiting for more: with 5 buffered and maxCount 3, it
        // gives 3 and keeps 2.
        if (!m_buffer.isEmpty()) {
            QByteArray out = m_buffer.left(maxCount);
            m_buffer.remove(0, out.size());
            return out;
        }
        if (m_peerClosed)
            raiseClosed("odczyt");
        if (m_fd < 0)
            throw ETcpError(QStringLiteral("Brak połączenia TCP z %1.").arg(target(m_host, m_port)), ENOTCONN);
        if (deadline.expired())
            return {};
        waitFor(POLLIN, deadline.slice(WaitHooks::SliceMs));
    }
}

int TcpClient::bytesAvailable()
{
    // ETcpConnectionClosed is an ETcpError too, so a failed drain still reports the buffered
    // count.
    try {
        drainSocket();
    } catch (const ETcpError &) {
    }
    return int(m_buffer.size());
}
