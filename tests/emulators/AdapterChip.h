#pragma once
// A USB serial adapter whose chip obeys XON/XOFF itself, played on the
// pseudo-terminal of an EmulatorPeer (attach it with EmulatorPeer::setAdapter)
// for the program's serial port in this process:
// - the chip takes every byte the program writes at once: the driver's
//   output queue reads empty (the port's queue probe);
// - while the port asks for XON/XOFF, the device's XOFF and XON never reach
//   the program's side: they stop and start the chip; while stopped the
//   chip keeps what the program wrote (the device gets it at XON) and the
//   port's wait until sent waits, as the kernel's does, until XON, or until
//   a signal ends the wait (EINTR);
// - opening the port resets the chip: it runs again, what it kept is lost.
// While one lives it stands in for every serial port of the process.

#include <QByteArray>

#include <mutex>

class AdapterChip
{
public:
    AdapterChip();
    ~AdapterChip();
    AdapterChip(const AdapterChip &) = delete;
    AdapterChip &operator=(const AdapterChip &) = delete;

    // The device end of the terminal (the peer's), where bytes the program
    // wrote wait until the peer reads them; -1: none.
    void setDeviceEnd(int fd);
    // What the device sends: while the port's settings ask for XON/XOFF
    // (the driver then sets the chip to obey them) the flow-control bytes
    // are taken out and act on the chip; otherwise they are data.
    QByteArray fromDevice(const QByteArray &bytes, bool obeyFlowControl);
    // What the program wrote: what the device gets now (nothing while the chip is stopped).
    QByteArray toDevice(const QByteArray &bytes);
    // What a XON let go, for the device; empty when nothing waits.
    QByteArray takeReleased();

    // The chip stops sending as if XOFF had come, whatever the port asks
    // for (a faulty adapter, or one a handshake line the port does not
    // watch holds); opening the port frees it as ever.
    void stop();
    bool stopped() const;
    // A handshake line holds the chip (the device keeps it low, or a faulty
    // adapter reads it so): it sends nothing while `on`, whatever XON says,
    // and opening the port resets the chip without freeing it: what it
    // kept is lost, what comes next waits again.
    void holdLine(bool on);
    // Times the program opened its port while the chip lived.
    int opens() const;
    // Times the chip was stopped while bytes of the program waited in it.
    int heldWrites() const;

private:
    mutable std::mutex m_mutex;
    int m_deviceEnd = -1;
    bool m_stopped = false;
    bool m_lineHeld = false;
    QByteArray m_kept, m_released;
    int m_opens = 0;
    int m_heldWrites = 0;
};
