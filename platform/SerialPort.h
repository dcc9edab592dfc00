#pragma once
// A serial or parallel device opened by path, on POSIX termios. The port
// component of the program (TKYXCommDevice) sits on this; it moves the bytes
// itself with poll()/read()/write() on fd(), which stays non-blocking.
//
// open() takes the device exclusively (TIOCEXCL and an flock, the flock also
// holding against a second opener running as root). apply() puts the whole
// port state in force and reads it back: a value the device does not take
// (a speed it cannot make, a framing a pseudo-terminal forces to 8N1) makes it
// fail with EINVAL, so a refused setting never passes for success.
// Speeds outside the standard table go through termios2/BOTHER.

#include <QString>
#include <QtGlobal>

#include <functional>

class SerialPort
{
public:
    enum class Parity { None, Odd, Even, Mark, Space };
    enum class StopBits { One, OneAndHalf, Two };
    // How DTR or RTS is driven: dropped, raised, by the hardware handshake,
    // or raised while sending (treated as raised: Linux has no such mode here).
    enum class LineControl { Off, On, Handshake, Toggle };

    struct Settings
    {
        qint32 baudRate = 9600;
        int dataBits = 8; // 5..8; anything else is refused
        Parity parity = Parity::None;
        StopBits stopBits = StopBits::One;
        bool parityCheck = false;   // check the parity of received bytes
        bool xonXoffOutput = false; // XOFF/XON received stop and resume our output
        bool xonXoffInput = false;  // we send XOFF/XON when our input fills
        bool ctsFlow = false;       // RTS/CTS hardware flow control
        LineControl dtr = LineControl::On;
        LineControl rts = LineControl::On;
        char xonChar = 17;
        char xoffChar = 19;
    };

    // Counts of line errors since the port was opened (serial hardware only).
    struct LineErrorCounts
    {
        quint32 frame = 0, overrun = 0, parity = 0, brk = 0, bufferOverrun = 0;
    };

    // Modem lines, as bits of modemLines() and setModemLines().
    enum ModemLine : int { Dtr = 0x01, Rts = 0x02, Cts = 0x04, Dsr = 0x08, Ring = 0x10, Carrier = 0x20 };

    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    // Opens the device for reading and writing (a parallel printer device
    // write-only when it refuses reading). On failure *err is the errno
    // (EBUSY when another holder has it) and nothing stays open.
    bool open(const QString &devicePath, int *err);
    // Takes a descriptor opened elsewhere, switched to non-blocking (the
    // transfers rely on it); close() then forgets it without closing it.
    void adopt(int fd);
    // A terminal's close may wait for output still queued (up to the
    // driver's closing wait, 30 s on most): it waits here at most a
    // moment, as every write already waited for its bytes to leave.
    // (Without an alarm what the driver still holds then is dropped before
    // the close; an adapter's chip that keeps bytes still costs the
    // driver's closing wait.)
    void close();
    // Closes the device opened by path and opens it again, exclusively as
    // open() does; the caller puts the port state back in force. An
    // adapter's driver resets its chip when the port opens: what the chip
    // held back (the far end stopped it with XOFF) is gone, the line free.
    // On failure nothing stays open and *err says why (EBUSY: another
    // program took the port meanwhile).
    bool reopen(int *err);
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    bool ownsDescriptor() const { return m_owned; }
    bool isTty() const;
    // The far side of a pseudo-terminal: no transmitter, what is written is
    // in the other side's input when the write returns. (Not while a test's
    // drain stand-in plays an adapter on it.)
    bool isPseudoTerminal() const;
    const QString &path() const { return m_path; }

    bool apply(const Settings &s, int *err);
    bool readSettings(Settings *s, int *err) const;

    // Drops what waits in the driver's input and/or output queue.
    bool purge(bool input, bool output) const;
    // Bytes waiting in the input / output queue; 0 when closed or unknown.
    int inQueue() const;
    int outQueue() const;
    // Bytes written but not yet on the line: the driver's output queue, plus
    // one while the transmitter still shifts a byte out. *transmitterKnown
    // says whether the device told its transmitter state (a UART does; a USB
    // adapter or a pseudo-terminal does not): without it the caller ends
    // with drain(), which then only waits for the device's own buffer.
    int unsentBytes(bool *transmitterKnown) const;
    // tcdrain(), for at most about waitMs: true once the device reports
    // its output sent; false with errno ETIMEDOUT when it has not yet (a
    // ThreadAlarm ends the wait), or another errno when it failed. Call it
    // once unsentBytes() is 0. What is left is the device's own buffer,
    // which an adapter whose chip obeys XOFF itself holds for as long as
    // the far end says so: the caller drains in slices and decides itself
    // how long to go on. Where the system gives no alarm (no signal may be
    // queued), the kernel's wait is not entered: the driver's output queue
    // is watched for at most waitMs instead, and what the adapter's chip
    // keeps counts as sent (nothing without a signal can tell it).
    bool drain(int waitMs) const;
    // Tests only: stands in for the driver's output queue count (a
    // pseudo-terminal keeps none), so a queue that drains at line speed or
    // never can be played. An empty function restores the real count.
    static void setOutputQueueProbe(std::function<int(int fd)> probe);
    // Tests only: stands in for the device's wait until sent (tcdrain) and
    // is told each time a port opens (the driver resets an adapter's chip
    // then). The drain returns 0, or -1 with errno, EINTR when a signal
    // ended its wait, as the system call does. Empty functions restore
    // the real wait.
    struct DrainStandIn
    {
        std::function<int(int fd)> drain;
        std::function<void(int fd)> opened;
    };
    static void setDrainStandIn(DrainStandIn standIn);
    bool setBreak(bool on);
    // Output goes on as if XON had been received.
    bool resumeOutput();
    // Raises the lines in `set` and drops those in `clear` (Dtr, Rts).
    bool setModemLines(int set, int clear, int *err);
    bool modemLines(int *lines, int *err) const;
    // False where the device keeps no counts (a pseudo-terminal, a USB adapter without them).
    bool lineErrorCounts(LineErrorCounts *c) const;

    static bool isStandardBaudRate(qint32 baud);

private:
    bool drainWithoutAlarm(int waitMs) const;
    void dropOutputBeforeClose();

    int m_fd = -1;
    bool m_owned = false;
    QString m_path;
};
