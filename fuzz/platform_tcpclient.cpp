// The TCP client's reads (readSome, readExactly, bytesAvailable) of what a
// device on the network sends: a stand-in device on 127.0.0.1 sends the
// pieces of the fuzzer's input one by one, each when the client is about to
// take its step, and then closes the connection, gracefully or by a reset.
//
// Input: one byte of choices (bit 0: the device resets the connection at the
// end instead of closing it), then pieces, each a length byte and that many
// bytes (255 goes on with the next length). A piece's first byte is the
// client's step, the rest what the device sends before it: bits 0-4 a count
// (1 to 32), bit 5 readExactly of that count (else readSome of at most it),
// bit 6 asks bytesAvailable first and reads exactly that many with readSome,
// bit 7 waits 5 ms for bytes (else none).
//
// The client hands out the bytes in the order they came, none twice, none
// left out: what its reads gave is the start of what the device sent, all of
// it once the connection has closed gracefully and a read said so. readSome
// gives at most its count, and nothing only when nothing came in its wait;
// readExactly gives exactly its count or raises, keeping what came;
// bytesAvailable's count is what the next read hands out. Its calls raise
// nothing but ETcpError and its kinds.
#include "platform/TcpClient.h"

#include <QByteArray>
#include <QList>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

constexpr int kMaxPieces = 48;

QList<QByteArray> piecesOf(const uint8_t *data, size_t size)
{
    QList<QByteArray> pieces;
    for (size_t at = 0; at < size && pieces.size() < kMaxPieces;) {
        QByteArray piece;
        for (bool more = true; more && at < size;) {
            const size_t n = std::min<size_t>(data[at], size - at - 1);
            more = data[at] == 255;
            piece.append(reinterpret_cast<const char *>(data + at + 1), qsizetype(n));
            at += 1 + n;
        }
        if (!piece.isEmpty())
            pieces.append(piece);
    }
    return pieces;
}

// The device: listens on the loopback, takes one connection, sends piece k's
// bytes when told to, and closes.
class StandInTcpDevice
{
public:
    StandInTcpDevice(QList<QByteArray> sends, bool reset) : m_sends(std::move(sends)), m_reset(reset)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        check(m_listen >= 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        check(::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(m_listen, 1) == 0);
        socklen_t len = sizeof a;
        check(::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) == 0);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~StandInTcpDevice()
    {
        sendUpTo(int(m_sends.size()) + 1); // and close
        m_thread.join();
        ::close(m_listen);
    }
    quint16 port() const { return m_port; }
    // Sends the pieces up to `n` (past the last: closes) and waits until they went.
    void sendUpTo(int n)
    {
        std::unique_lock<std::mutex> lk(m_mutex);
        m_upTo = std::max(m_upTo, n);
        m_cv.notify_all();
        m_cv.wait(lk, [&] { return m_done >= std::min(m_upTo, int(m_sends.size()) + 1) || m_gone; });
    }
    QByteArray sent() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_sent;
    }

private:
    void run()
    {
        pollfd p{m_listen, POLLIN, 0};
        const int fd = ::poll(&p, 1, 3000) > 0 ? ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC) : -1;
        if (fd >= 0) {
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        }
        for (int k = 0;; ++k) {
            {
                std::unique_lock<std::mutex> lk(m_mutex);
                m_cv.wait(lk, [&] { return m_upTo > k; });
            }
            if (k >= m_sends.size() || fd < 0)
                break;
            const QByteArray &bytes = m_sends.at(k);
            qsizetype done = 0;
            while (done < bytes.size()) {
                const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                done += n;
            }
            std::lock_guard<std::mutex> g(m_mutex);
            m_sent += bytes.left(done);
            m_done = k + 1;
            m_cv.notify_all();
        }
        if (fd >= 0) {
            if (m_reset) {
                const linger l{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            }
            ::close(fd);
        }
        std::lock_guard<std::mutex> g(m_mutex);
        m_done = int(m_sends.size()) + 1;
        m_gone = true;
        m_cv.notify_all();
    }

    const QList<QByteArray> m_sends;
    const bool m_reset;
    int m_listen = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_upTo = 0, m_done = 0;
    bool m_gone = false;
    QByteArray m_sent;
};

} // namespace

// Each input is a connection on the loopback: fewer generated inputs without libFuzzer.
extern "C" int VxFuzzGeneratedInputs()
{
    return 1000;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool reset = data[0] & 1;
    const QList<QByteArray> pieces = piecesOf(data + 1, size - 1);
    QList<QByteArray> sends;
    for (const QByteArray &piece : pieces)
        sends.append(piece.mid(1));

    StandInTcpDevice device(sends, reset);
    TcpClient client;
    client.setHost(QStringLiteral("127.0.0.1"));
    client.setPort(device.port());
    client.setConnectTimeout(2000);
    try {
        client.connectToHost();
    } catch (const ETcpError &) {
        return 0; // a machine out of ports: no finding
    }
    QByteArray got;
    bool closed = false;
    for (qsizetype k = 0; k < pieces.size() && !closed; ++k) {
        const quint8 step = quint8(pieces.at(k).at(0));
        const int count = 1 + (step & 31);
        const int waitMs = step & 128 ? 5 : 0;
        device.sendUpTo(int(k) + 1);
        try {
            if (step & 64) {
                const int ready = client.bytesAvailable();
                check(ready >= 0);
                if (ready > 0) {
                    const QByteArray r = client.readSome(ready, 0);
                    check(r.size() == ready);
                    got += r;
                }
            } else if (step & 32) {
                const QByteArray r = client.readExactly(count, waitMs);
                check(r.size() == count);
                got += r;
            } else {
                const QByteArray r = client.readSome(count, waitMs);
                check(r.size() <= count);
                got += r;
            }
        } catch (const ETcpConnectionClosed &) {
            closed = true;
        } catch (const ETcpReadTimeout &) {
            // what came stays buffered for the next read
        } catch (const ETcpError &) {
            closed = true;
        }
        check(device.sent().startsWith(got));
    }
    // The device closes; the rest comes out, then the close is said.
    device.sendUpTo(int(pieces.size()) + 1);
    for (int round = 0; round < 1000 && !closed; ++round) {
        try {
            got += client.readSome(65536, 5);
        } catch (const ETcpConnectionClosed &) {
            closed = true;
        } catch (const ETcpError &) {
            closed = true;
            break;
        }
    }
    const QByteArray sent = device.sent();
    check(sent.startsWith(got));
    if (!reset)
        check(closed && got == sent);
    client.disconnect();
    return 0;
}
