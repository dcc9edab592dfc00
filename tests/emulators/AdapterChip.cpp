#include "tests/emulators/AdapterChip.h"

#include "platform/SerialPort.h"
#include "tests/emulators/EmulatorPeer.h"

#include <cerrno>
#include <ctime>

AdapterChip::AdapterChip()
{
    SerialPort::setOutputQueueProbe([](int) { return 0; });
    SerialPort::DrainStandIn standIn;
    standIn.drain = [this](int) {
        // The kernel's wait is an interruptible sleep: a signal ends it.
        for (;;) {
            if (!stopped())
                return 0;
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

QByteArray AdapterChip::fromDevice(const QByteArray &bytes)
{
    std::lock_guard<std::mutex> g(m_mutex);
    QByteArray passed;
    for (const char c : bytes) {
        if (c == EmulatorPeer::Xoff) {
            m_stopped = true;
        } else if (c == EmulatorPeer::Xon) {
            m_stopped = false;
            m_released += m_kept;
            m_kept.clear();
        } else {
            passed.append(c);
        }
    }
    return passed;
}

QByteArray AdapterChip::toDevice(const QByteArray &bytes)
{
    std::lock_guard<std::mutex> g(m_mutex);
    if (!m_stopped)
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

bool AdapterChip::stopped() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_stopped;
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
