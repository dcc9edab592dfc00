#include "tests/emulators/AdapterChip.h"

#include "platform/SerialPort.h"
#include "tests/emulators/EmulatorPeer.h"

#include <QElapsedTimer>

#include <cerrno>
#include <ctime>
#include <sys/ioctl.h>

AdapterChip::AdapterChip()
{
    SerialPort::setOutputQueueProbe([](int) { return 0; });
    SerialPort::DrainStandIn standIn;
    standIn.drain = [this](int) {
        // The chip's transmitter is empty unless it keeps bytes. Bytes just
        // written may not have reached the device end of the terminal yet
        // (the terminal hands them over on a kernel worker, the peer reads
        // them on its thread): a stopped chip that keeps nothing says "sent"
        // once nothing waits there and a moment has passed. The kernel's
        // wait is an interruptible sleep: a signal ends it.
        QElapsedTimer since;
        since.start();
        for (;;) {
            {
                std::lock_guard<std::mutex> g(m_mutex);
                int unread = 0;
                if (m_deviceEnd >= 0)
                    ::ioctl(m_deviceEnd, FIONREAD, &unread);
                if (!(m_stopped || m_lineHeld) || (m_kept.isEmpty() && unread == 0 && since.elapsed() >= 30))
                    return 0;
            }
            const timespec ms{0, 1000000};
            if (::nanosleep(&ms, nullptr) != 0 && errno == EINTR)
                return -1;
        }
    };
    standIn.opened = [this](int) {
        std::lock_guard<std::mutex> g(m_mutex);
        ++m_opens;
        m_stopped = false;
        m_kept.clear();
    };
    SerialPort::setDrainStandIn(std::move(standIn));
}

AdapterChip::~AdapterChip()
{
    SerialPort::setDrainStandIn({});
    SerialPort::setOutputQueueProbe({});
}

void AdapterChip::setDeviceEnd(int fd)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_deviceEnd = fd;
}

QByteArray AdapterChip::fromDevice(const QByteArray &bytes, bool obeyFlowControl)
{
    if (!obeyFlowControl)
        return bytes;
    std::lock_guard<std::mutex> g(m_mutex);
    QByteArray passed;
    for (const char c : bytes) {
        if (c == EmulatorPeer::Xoff) {
            m_stopped = true;
        } else if (c == EmulatorPeer::Xon) {
            m_stopped = false;
            if (!m_lineHeld) {
                m_released += m_kept;
                m_kept.clear();
            }
        } else {
            passed.append(c);
        }
    }
    return passed;
}

QByteArray AdapterChip::toDevice(const QByteArray &bytes)
{
    std::lock_guard<std::mutex> g(m_mutex);
    if (!m_stopped && !m_lineHeld)
        return bytes;
    if (m_kept.isEmpty() && !bytes.isEmpty())
        ++m_heldWrites;
    m_kept += bytes;
    return {};
}

QByteArray AdapterChip::takeReleased()
{
    std::lock_guard<std::mutex> g(m_mutex);
    QByteArray r;
    r.swap(m_released);
    return r;
}

void AdapterChip::stop()
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_stopped = true;
}

bool AdapterChip::stopped() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_stopped || m_lineHeld;
}

void AdapterChip::holdLine(bool on)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_lineHeld = on;
    if (!on && !m_stopped) {
        m_released += m_kept;
        m_kept.clear();
    }
}

int AdapterChip::opens() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_opens;
}

int AdapterChip::heldWrites() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_heldWrites;
}
