#include "foundation/serial/KYXCommWaitThread.h"

#include "platform/Deadline.h"
#include "platform/SerialPort.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

enum class WaitResult { Ready, Timeout, Aborted, Hangup, Error };

// How long one wait for the device's own buffer lasts before the worker
// looks again at why it might stop: also how late Esc ends it at worst.
constexpr int kDrainSliceMs = 50;

int lineErrorFlags(const SerialPort::LineErrorCounts &before, const SerialPort::LineErrorCounts &now)
{
    int f = 0;
    if (now.bufferOverrun != before.bufferOverrun)
        f |= ceRxOver;
    if (now.overrun != before.overrun)
        f |= ceOverrun;
    if (now.parity != before.parity)
        f |= ceRxParity;
    if (now.frame != before.frame)
        f |= ceFrame;
    if (now.brk != before.brk)
        f |= ceBreak;
    return f;
}

} // namespace

TKYXCommWaitThread::TKYXCommWaitThread(bool persistent, Completion completion)
    : m_persistent(persistent), m_completion(std::move(completion))
{
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_thread = std::thread([this] { Run(); });
}

TKYXCommWaitThread::~TKYXCommWaitThread()
{
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_quit = true;
    }
    Abort(arClose);
    m_cv.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void TKYXCommWaitThread::Start(TKYXCommOperation *op, const SerialPort *port)
{
    std::lock_guard<std::mutex> g(m_mutex);
    op->Thread = this;
    op->Terminated = false;
    m_abort.store(arNone);
    m_job = op;
    m_port = port;
    m_cv.notify_all();
}

bool TKYXCommWaitThread::WaitFinished(const TKYXCommOperation *op, int ms)
{
    std::unique_lock<std::mutex> lk(m_mutex);
    return m_cv.wait_for(lk, std::chrono::milliseconds(std::max(ms, 0)), [op] { return op->Terminated.load(); });
}

void TKYXCommWaitThread::Abort(AbortReason reason)
{
    m_abort.store(reason);
    if (m_wakeFd >= 0) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    }
}

bool TKYXCommWaitThread::Busy() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_job || m_running;
}

void TKYXCommWaitThread::Run()
{
    for (;;) {
        TKYXCommOperation *op;
        const SerialPort *port;
        {
            std::unique_lock<std::mutex> lk(m_mutex);
            m_cv.wait(lk, [this] { return m_quit || m_job; });
            if (!m_job)
                return; // told to end while idle
            op = m_job;
            port = m_port;
            m_job = nullptr;
            m_running = op;
        }
        Perform(op, port);
        if (m_completion)
            m_completion(op);
        if (!m_persistent)
            return;
    }
}

void TKYXCommWaitThread::Perform(TKYXCommOperation *op, const SerialPort *port)
{
    TKYXCommOperationType type;
    QByteArray out, eof;
    int length, limitMs;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        type = op->OperationType;
        out = op->Data;
        eof = op->EOFString;
        length = op->DataLength;
        limitMs = op->ThreadTimeout;
    }
    quint64 drained;
    while (::read(m_wakeFd, &drained, sizeof drained) > 0) {
    }

    const bool writing = type == cotSyncWrite || type == cotAsyncWrite;
    if (writing)
        m_leftInDevice.store(false);
    const int fd = port ? port->fd() : -1;
    Deadline limit(limitMs < 0 ? -1 : qint64(limitMs) + 20);
    SerialPort::LineErrorCounts before;
    const bool haveCounts = port && port->lineErrorCounts(&before);

    QByteArray got;
    int done = 0;
    TKYXCommErrorType kind = cetNone;
    int error = 0;

    // A transfer ended short: line errors on the way make it a device error.
    const auto endShort = [&] {
        SerialPort::LineErrorCounts now;
        const int flags = haveCounts && port->lineErrorCounts(&now) ? lineErrorFlags(before, now) : 0;
        kind = flags ? cetDevice : cetTimeout;
        error = flags ? flags : -1;
    };
    const auto endAborted = [&] {
        switch (m_abort.load()) {
        case arUserBreak: kind = cetUserBreak; error = -1; break;
        case arClose: kind = cetUserBreak; error = ECANCELED; break;
        case arHeld:
            // What the device would not take must not go out when it takes
            // data again (a UART's queue; a pseudo-terminal keeps none).
            port->purge(false, true);
            kind = cetTimeout;
            error = ceOutputHeld;
            break;
        default: endShort(); break;
        }
    };
    const auto waitFor = [&](short events, int *err) {
        for (;;) {
            if (m_abort.load() != arNone)
                return WaitResult::Aborted;
            if (limit.expired())
                return WaitResult::Timeout;
            pollfd p[2] = {{fd, events, 0}, {m_wakeFd, POLLIN, 0}};
            const int rc = ::poll(p, 2, limit.isForever() ? 1000 : int(std::min<qint64>(limit.remaining(), 1000)));
            if (rc < 0) {
                if (errno == EINTR)
                    continue;
                *err = errno;
                return WaitResult::Error;
            }
            if (p[1].revents) {
                quint64 v;
                while (::read(m_wakeFd, &v, sizeof v) > 0) {
                }
                continue; // the flag says whether it was meant for this transfer
            }
            if (p[0].revents & POLLNVAL) {
                *err = EBADF;
                return WaitResult::Error;
            }
            if (p[0].revents & events)
                return WaitResult::Ready;
            if (p[0].revents & (POLLHUP | POLLERR))
                return WaitResult::Hangup;
        }
    };

    if (fd < 0) {
        kind = cetSystem;
        error = EBADF;
    } else if (writing) {
        while (done < out.size()) {
            const ssize_t n = ::write(fd, out.constData() + done, size_t(out.size() - done));
            if (n > 0) {
                done += int(n);
                m_progress.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN) {
                kind = cetSystem;
                error = errno;
                break;
            }
            int err = 0;
            const WaitResult w = waitFor(POLLOUT, &err);
            if (w == WaitResult::Ready)
                continue;
            if (w == WaitResult::Aborted) {
                endAborted();
            } else if (w == WaitResult::Timeout) {
                port->purge(false, true);
                endShort();
            } else {
                kind = cetSystem;
                error = w == WaitResult::Hangup ? EIO : err;
            }
            break;
        }
        // A write is done when its bytes have left the port, not when the
        // driver holds them: a purge right after it (Reset before the next
        // command) would otherwise throw away what a slow line had not sent.
        if (kind == cetNone && port->isTty()) {
            bool transmitterKnown = false;
            for (int unsent = -1;;) {
                const int left = port->unsentBytes(&transmitterKnown);
                if (left <= 0)
                    break;
                if (unsent >= 0 && left < unsent)
                    m_progress.fetch_add(1, std::memory_order_relaxed); // the line carries it on
                unsent = left;
                if (m_abort.load() != arNone) {
                    endAborted();
                    break;
                }
                if (limit.expired()) {
                    port->purge(false, true);
                    endShort();
                    break;
                }
                // About a byte's time at 9600 baud and below, without spinning.
                pollfd p{m_wakeFd, POLLIN, 0};
                ::poll(&p, 1, limit.isForever() ? 2 : int(std::min<qint64>(limit.remaining(), 2)));
                quint64 v;
                while (::read(m_wakeFd, &v, sizeof v) > 0) {
                }
            }
            // The device's own buffer (a USB adapter's chip): the kernel's
            // wait for it has no end of its own, and a chip that obeys XOFF
            // itself holds it for as long as the far end says so. It is
            // waited for in slices, so the write's limit, the caller's held
            // limit, Esc and closing end it like any other wait.
            while (kind == cetNone && !transmitterKnown) {
                if (m_abort.load() != arNone) {
                    endAborted();
                    m_leftInDevice.store(true);
                } else if (limit.expired()) {
                    port->purge(false, true);
                    endShort();
                    m_leftInDevice.store(true);
                } else if (port->drain(limit.isForever() ? kDrainSliceMs
                                                         : int(std::clamp<qint64>(limit.remaining(), 1, kDrainSliceMs)))) {
                    break;
                } else if (errno != ETIMEDOUT) {
                    kind = cetSystem; // the device went away: nothing to free
                    error = errno;
                }
            }
        }
    } else {
        // With an end string the bytes are taken one at a time, so nothing
        // after the end is consumed; otherwise as many as are still missing.
        const bool byteMode = !eof.isEmpty();
        const bool packetEnd = type == cotSyncPacketRead;
        char buf[4096];
        while (got.size() < length) {
            const size_t want = byteMode ? 1 : std::min<size_t>(sizeof buf, size_t(length - got.size()));
            const ssize_t n = ::read(fd, buf, want);
            if (n > 0) {
                got.append(buf, n);
                if (byteMode && (packetEnd ? eof.contains(got.back()) : got.contains(eof)))
                    break;
                continue;
            }
            if (n == 0) { // the line hung up (a tty read says EAGAIN when merely empty)
                kind = cetSystem;
                error = EIO;
                break;
            }
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN) {
                kind = cetSystem;
                error = errno;
                break;
            }
            int err = 0;
            const WaitResult w = waitFor(POLLIN, &err);
            if (w == WaitResult::Ready)
                continue;
            if (w == WaitResult::Aborted) {
                endAborted();
            } else if (w == WaitResult::Timeout) {
                port->purge(true, false);
                endShort();
            } else if (w == WaitResult::Hangup) {
                kind = cetSystem;
                error = EIO;
            } else {
                kind = cetSystem;
                error = err;
            }
            break;
        }
        done = int(got.size());
    }

    std::lock_guard<std::mutex> g(m_mutex);
    if (!writing)
        op->Data = got;
    op->LengthDone = done;
    op->ErrorType = kind;
    op->Error = error;
    op->Terminated = true;
    m_running = nullptr;
    m_cv.notify_all();
}
