#pragma once
// A device for the fuzz targets of a driver's exchanges: the far end of a
// pseudo-terminal, on a thread of its own, that answers each thing the driver
// sends (a unit: a frame once whole, or a byte alone, as `unitLength` tells
// them apart) with the next piece of the fuzzer's input. Once the pieces are
// spent it hangs up (its master closes), so a driver meets a link that is
// gone rather than waiting out its limits.

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

class StandInDevice
{
public:
    // The length of the unit at the start of `in` (never empty); -1 while it
    // is still coming.
    using UnitLength = std::function<qsizetype(const QByteArray &in)>;

    StandInDevice(QList<QByteArray> pieces, UnitLength unitLength)
        : m_pieces(std::move(pieces)), m_unitLength(std::move(unitLength))
    {
        char name[128] = {};
        termios raw{};
        ::cfmakeraw(&raw);
        // The slave end held open: the far end stays while the driver closes
        // and opens its port.
        if (::openpty(&m_master, &m_slaveHold, name, &raw, nullptr) != 0)
            std::abort();
        ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
        ::fcntl(m_slaveHold, F_SETFD, FD_CLOEXEC);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        m_path = QString::fromLocal8Bit(name);
        m_thread = std::thread([this] { run(); });
    }
    ~StandInDevice()
    {
        stop();
        for (int fd : {m_master, m_slaveHold, m_wake})
            if (fd >= 0)
                ::close(fd);
    }
    StandInDevice(const StandInDevice &) = delete;
    StandInDevice &operator=(const StandInDevice &) = delete;

    const QString &path() const { return m_path; }
    // Ends the device once it has heard what the driver sent.
    void stop()
    {
        if (!m_thread.joinable())
            return;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
        m_thread.join();
    }
    // What the driver sent, unit by unit, and what it began and did not end.
    QList<QByteArray> heard() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_heard;
    }
    QByteArray unfinished() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_in;
    }
    // The pieces sent so far, in order.
    QList<QByteArray> sent() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_pieces.mid(0, m_next);
    }

private:
    void run()
    {
        for (;;) {
            pollfd p[2] = {{m_wake, POLLIN, 0}, {m_master, POLLIN, 0}};
            ::poll(p, m_master >= 0 ? 2 : 1, 1000);
            const bool last = p[0].revents & POLLIN; // told to end: what is there still counts
            if (m_master < 0) {
                if (last)
                    return;
                continue;
            }
            char buf[512];
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (last && n <= 0)
                return;
            if (n <= 0) {
                // No slave open for a moment (the driver reopens its port).
                if (p[1].revents & POLLHUP)
                    ::usleep(1000);
                continue;
            }
            std::unique_lock<std::mutex> g(m_mutex);
            m_in.append(buf, n);
            for (qsizetype unit; !m_in.isEmpty() && (unit = m_unitLength(m_in)) >= 0;) {
                m_heard.append(m_in.left(unit));
                m_in.remove(0, unit);
                if (last)
                    continue;
                g.unlock();
                answer();
                g.lock();
            }
        }
    }

    // The next piece, or the device hangs up once there is none.
    void answer()
    {
        if (m_next >= m_pieces.size()) {
            ::close(m_master);
            m_master = -1;
            return;
        }
        QByteArray piece;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            piece = m_pieces.at(m_next++);
        }
        for (qsizetype done = 0; done < piece.size();) {
            const ssize_t n = ::write(m_master, piece.constData() + done, size_t(piece.size() - done));
            if (n > 0) {
                done += n;
                continue;
            }
            pollfd p{m_master, POLLOUT, 0};
            if (::poll(&p, 1, 100) <= 0)
                return; // nobody reads: the rest is lost on the line
        }
    }

    QList<QByteArray> m_pieces;
    UnitLength m_unitLength;
    int m_next = 0;
    int m_master = -1, m_slaveHold = -1, m_wake = -1;
    QString m_path;
    mutable std::mutex m_mutex;
    QList<QByteArray> m_heard;
    QByteArray m_in;
    std::thread m_thread;
};

// Splits a fuzz input into pieces: each a length byte and that many bytes, a
// length of 255 going on with the next length (a long piece); at most `max`.
inline QList<QByteArray> fuzzPieces(const uint8_t *data, size_t size, qsizetype max)
{
    QList<QByteArray> pieces;
    for (size_t at = 0; at < size && pieces.size() < max;) {
        QByteArray piece;
        for (bool more = true; more && at < size;) {
            const size_t n = std::min<size_t>(data[at], size - at - 1);
            more = data[at] == 255;
            piece.append(reinterpret_cast<const char *>(data + at + 1), qsizetype(n));
            at += 1 + n;
        }
        pieces.append(piece);
    }
    return pieces;
}
