#include "platform/SerialPort.h"

#include "platform/Deadline.h"
#include "platform/PlatformError.h"
#include "platform/SerialPortSpeed.h"
#include "platform/ThreadAlarm.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The system errors a link meets, in the user's words; the number stays in
// brackets for whoever helps the user.
struct SystemErrorEntry
{
    int err;
    const char *text; // UTF-8
};

constexpr SystemErrorEntry kSystemErrors[] = {
    {ENOENT, "nie ma takiego urządzenia"},
    {ENODEV, "nie ma takiego urządzenia"},
    {ENXIO, "nie ma takiego urządzenia"},
    {EACCES, "brak uprawnień do urządzenia"},
    {EPERM, "brak uprawnień do urządzenia"},
    {EBUSY, "urządzenie jest zajęte przez inny program"},
    {ECONNREFUSED, "połączenie odrzucone"},
    {ECONNRESET, "połączenie zerwane przez drugą stronę"},
    {EPIPE, "połączenie zamknięte przez drugą stronę"},
    {ETIMEDOUT, "przekroczony czas oczekiwania"},
    {EHOSTUNREACH, "komputer jest nieosiągalny"},
    {ENETUNREACH, "sieć jest nieosiągalna"},
    {EIO, "błąd wejścia/wyjścia urządzenia"},
};

} // namespace

QString systemErrorText(int err)
{
    for (const SystemErrorEntry &e : kSystemErrors)
        if (e.err == err)
            return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(e.text)).arg(err);
    return QStringLiteral("błąd systemu nr %1 (%2)").arg(err).arg(QString::fromLocal8Bit(std::strerror(err)));
}

namespace {

struct BaudEntry
{
    qint32 rate;
    speed_t code;
};

constexpr BaudEntry kBaudTable[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000},
};

bool standardCode(qint32 rate, speed_t *code)
{
    for (const BaudEntry &e : kBaudTable)
        if (e.rate == rate) {
            *code = e.code;
            return true;
        }
    return false;
}

bool fail(int *err, int value)
{
    if (err)
        *err = value;
    return false;
}

int modemToTiocm(int lines)
{
    int m = 0;
    if (lines & SerialPort::Dtr)
        m |= TIOCM_DTR;
    if (lines & SerialPort::Rts)
        m |= TIOCM_RTS;
    return m;
}

// How long closing a terminal may wait for what its driver still sends.
constexpr int kCloseWaitMs = 200;

SerialPort::DrainStandIn &drainStandIn()
{
    static SerialPort::DrainStandIn standIn;
    return standIn;
}

} // namespace

SerialPort::~SerialPort()
{
    close();
}

bool SerialPort::isStandardBaudRate(qint32 baud)
{
    speed_t c;
    return standardCode(baud, &c);
}

bool SerialPort::open(const QString &devicePath, int *err)
{
    close();
    const QByteArray path = QFile::encodeName(devicePath);
    int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EINVAL || errno == EROFS)) {
        // A printer port may take writing only.
        const int first = errno;
        fd = ::open(path.constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            errno = first;
    }
    if (fd < 0)
        return fail(err, errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = (errno == EWOULDBLOCK) ? EBUSY : errno;
        ::close(fd);
        return fail(err, e);
    }
    if (::isatty(fd) && ::ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) {
        const int e = errno;
        ::close(fd);
        return fail(err, e);
    }
    m_fd = fd;
    m_owned = true;
    m_path = devicePath;
    if (const auto &standIn = drainStandIn(); standIn.opened)
        standIn.opened(fd);
    return true;
}

bool SerialPort::reopen(int *err)
{
    if (m_fd < 0 || !m_owned || m_path.isEmpty())
        return fail(err, EBADF);
    const QString path = m_path;
    close();
    return open(path, err);
}

void SerialPort::adopt(int fd)
{
    close();
    // The transfers poll the descriptor and must never sit in a read or
    // write that Esc and the time-outs cannot break.
    const int flags = fd >= 0 ? ::fcntl(fd, F_GETFL) : -1;
    if (flags >= 0 && !(flags & O_NONBLOCK))
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    m_fd = fd;
    m_owned = false;
    m_path.clear();
}

void SerialPort::close()
{
    if (m_fd < 0)
        return;
    if (m_owned) {
        if (::isatty(m_fd)) {
            ::ioctl(m_fd, TIOCNXCL);
            // The close is not repeated on EINTR: the descriptor is gone either way.
            const ThreadAlarm bound(kCloseWaitMs, kCloseWaitMs);
            if (!bound.armed())
                dropOutputBeforeClose();
            ::close(m_fd);
        } else {
            ::close(m_fd);
        }
    }
    m_fd = -1;
    m_owned = false;
    m_path.clear();
}

bool SerialPort::isTty() const
{
    return m_fd >= 0 && ::isatty(m_fd);
}

bool SerialPort::apply(const Settings &s, int *err)
{
    if (m_fd < 0)
        return fail(err, EBADF);
    struct termios t {};
    if (::tcgetattr(m_fd, &t) != 0)
        return fail(err, errno);

    // Raw bytes both ways: no line editing, no echo, no signals, no CR/LF games.
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY
                           | INPCK | IGNPAR | IUCLC | IMAXBEL);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CREAD | CLOCAL;

    tcflag_t size;
    switch (s.dataBits) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return fail(err, EINVAL);
    }
    t.c_cflag |= size;
    switch (s.parity) {
    case Parity::None: break;
    case Parity::Odd: t.c_cflag |= PARENB | PARODD; break;
    case Parity::Even: t.c_cflag |= PARENB; break;
    case Parity::Mark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case Parity::Space: t.c_cflag |= PARENB | CMSPAR; break;
    }
    if (s.stopBits != StopBits::One)
        t.c_cflag |= CSTOPB; // with 5 data bits the UART makes 1.5 of it
    if (s.parityCheck && s.parity != Parity::None)
        t.c_iflag |= INPCK;
    if (s.xonXoffOutput)
        t.c_iflag |= IXON;
    if (s.xonXoffInput)
        t.c_iflag |= IXOFF;
    if (s.ctsFlow || s.rts == LineControl::Handshake)
        t.c_cflag |= CRTSCTS;
    t.c_cc[VSTART] = cc_t(s.xonChar);
    t.c_cc[VSTOP] = cc_t(s.xoffChar);
    // VMIN 1: a read with nothing waiting says EAGAIN, so a read of 0 bytes
    // can only mean the line hung up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;

    speed_t code;
    const bool standard = standardCode(s.baudRate, &code);
    if (s.baudRate <= 0)
        return fail(err, EINVAL);
    if (standard) {
        ::cfsetispeed(&t, code);
        ::cfsetospeed(&t, code);
    }
    if (::tcsetattr(m_fd, TCSANOW, &t) != 0)
        return fail(err, errno);
    if (!standard && !setCustomLineSpeed(m_fd, s.baudRate, err))
        return false;

    // tcsetattr() succeeds when any part of the request was taken: read back.
    struct termios back {};
    if (::tcgetattr(m_fd, &back) != 0)
        return fail(err, errno);
    const tcflag_t framing = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
    if ((back.c_cflag & framing) != (t.c_cflag & framing))
        return fail(err, EINVAL);
    const qint32 got = lineSpeed(m_fd);
    if (got > 0) {
        const qint64 diff = qAbs(qint64(got) - s.baudRate);
        if (diff * 100 > qint64(s.baudRate) * 3) // UARTs round odd rates a little
            return fail(err, EINVAL);
    }

    // The modem lines a handshake does not drive. Devices without them
    // (a pseudo-terminal) refuse quietly; that is no error of the port state.
    int set = 0, clear = 0;
    (s.dtr == LineControl::Off ? clear : set) |= Dtr;
    if (s.rts != LineControl::Handshake)
        (s.rts == LineControl::Off ? clear : set) |= Rts;
    setModemLines(set, clear, nullptr);
    return true;
}

bool SerialPort::readSettings(Settings *s, int *err) const
{
    if (m_fd < 0)
        return fail(err, EBADF);
    struct termios t {};
    if (::tcgetattr(m_fd, &t) != 0)
        return fail(err, errno);
    Settings r;
    const qint32 speed = lineSpeed(m_fd);
    r.baudRate = speed > 0 ? speed : 0;
    switch (t.c_cflag & CSIZE) {
    case CS5: r.dataBits = 5; break;
    case CS6: r.dataBits = 6; break;
    case CS7: r.dataBits = 7; break;
    default: r.dataBits = 8; break;
    }
    if (!(t.c_cflag & PARENB))
        r.parity = Parity::None;
    else if (t.c_cflag & CMSPAR)
        r.parity = (t.c_cflag & PARODD) ? Parity::Mark : Parity::Space;
    else
        r.parity = (t.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
    r.stopBits = !(t.c_cflag & CSTOPB) ? StopBits::One : (r.dataBits == 5 ? StopBits::OneAndHalf : StopBits::Two);
    r.parityCheck = t.c_iflag & INPCK;
    r.xonXoffOutput = t.c_iflag & IXON;
    r.xonXoffInput = t.c_iflag & IXOFF;
    r.ctsFlow = t.c_cflag & CRTSCTS;
    r.xonChar = char(t.c_cc[VSTART]);
    r.xoffChar = char(t.c_cc[VSTOP]);
    int lines = 0;
    if (modemLines(&lines, nullptr)) {
        r.dtr = (lines & Dtr) ? LineControl::On : LineControl::Off;
        r.rts = r.ctsFlow ? LineControl::Handshake : ((lines & Rts) ? LineControl::On : LineControl::Off);
    }
    *s = r;
    return true;
}

namespace {

// The far side of a pseudo-terminal (an emulator, a bridge to a network port).
bool pseudoTerminal(int fd)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const unsigned m = major(st.st_rdev);
    return m >= 136 && m <= 143;
}

} // namespace

bool SerialPort::isPseudoTerminal() const
{
    // With a drain stand-in a test plays an adapter on the pseudo-terminal.
    return m_fd >= 0 && pseudoTerminal(m_fd) && !drainStandIn().drain;
}

void SerialPort::dropOutputBeforeClose()
{
    // No alarm ends the close's wait for what the driver still sends (up to
    // the driver's closing wait, 30 s on most): the same moment is given to
    // it here, and what is left then is dropped, as an ended close drops it.
    // A pseudo-terminal keeps nothing to wait for.
    if (pseudoTerminal(m_fd))
        return;
    const Deadline limit(kCloseWaitMs);
    while (outQueue() > 0 && !limit.expired()) {
        const timespec step{0, 2 * 1000000L};
        ::nanosleep(&step, nullptr);
    }
    if (outQueue() > 0)
        ::tcflush(m_fd, TCOFLUSH);
}

bool SerialPort::purge(bool input, bool output) const
{
    if (m_fd < 0 || (!input && !output) || !::isatty(m_fd))
        return m_fd >= 0;
    // A pseudo-terminal has no transmitter: what was written already sits in
    // the other side's input, and flushing our output would take back bytes
    // its reader has not got to yet. Writes wait until their bytes are out,
    // so there is never anything of ours left to drop.
    if (output && pseudoTerminal(m_fd)) {
        output = false;
        if (!input)
            return true;
    }
    const int which = input && output ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH);
    return ::tcflush(m_fd, which) == 0;
}

int SerialPort::inQueue() const
{
    int n = 0;
    if (m_fd < 0 || ::ioctl(m_fd, FIONREAD, &n) != 0)
        return 0;
    return n;
}

namespace {
std::function<int(int)> &outputQueueProbe()
{
    static std::function<int(int)> probe;
    return probe;
}
} // namespace

void SerialPort::setOutputQueueProbe(std::function<int(int fd)> probe)
{
    outputQueueProbe() = std::move(probe);
}

int SerialPort::outQueue() const
{
    if (m_fd < 0)
        return 0;
    if (const auto &probe = outputQueueProbe())
        return probe(m_fd);
    int n = 0;
    if (::ioctl(m_fd, TIOCOUTQ, &n) != 0)
        return 0;
    return n;
}

int SerialPort::unsentBytes(bool *transmitterKnown) const
{
    *transmitterKnown = false;
    if (m_fd < 0)
        return 0;
    int n = outQueue();
    if (n > 0)
        return n;
    unsigned int lsr = 0;
    if (!outputQueueProbe() && ::ioctl(m_fd, TIOCSERGETLSR, &lsr) == 0) {
        *transmitterKnown = true;
        if (!(lsr & TIOCSER_TEMT))
            n = 1;
    }
    return n;
}

void SerialPort::setDrainStandIn(DrainStandIn standIn)
{
    drainStandIn() = std::move(standIn);
}

bool SerialPort::drain(int waitMs) const
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    if (!::isatty(m_fd))
        return true;
    int rc, err = 0;
    {
        const ThreadAlarm bound(waitMs, std::max(waitMs, 5));
        if (!bound.armed())
            return drainWithoutAlarm(waitMs);
        const auto &standIn = drainStandIn();
        rc = standIn.drain ? standIn.drain(m_fd) : ::tcdrain(m_fd);
        err = errno;
    }
    if (rc == 0)
        return true;
    errno = err == EINTR ? ETIMEDOUT : err;
    return false;
}

bool SerialPort::drainWithoutAlarm(int waitMs) const
{
    // Without a signal nothing ends the kernel's wait until sent, so it is
    // not entered: the driver's output queue is watched instead, within the
    // same limit. An adapter's own buffer (what its chip keeps while the far
    // end holds it with XOFF) is invisible here: once the driver has handed
    // everything to the chip, the bytes count as sent, and the device's
    // silence ends the exchange within the answer's time-out.
    const Deadline limit(std::max(waitMs, 0));
    for (;;) {
        if (outQueue() <= 0)
            return true;
        if (limit.expired()) {
            errno = ETIMEDOUT;
            return false;
        }
        const timespec step{0, long(std::min<qint64>(limit.remaining(), 2)) * 1000000L};
        ::nanosleep(&step, nullptr);
    }
}

bool SerialPort::setBreak(bool on)
{
    return m_fd >= 0 && ::ioctl(m_fd, on ? TIOCSBRK : TIOCCBRK) == 0;
}

bool SerialPort::resumeOutput()
{
    // TCOON alone only undoes a TCOOFF; through a TCOOFF it also lifts a stop
    // by a received XOFF.
    return m_fd >= 0 && ::tcflow(m_fd, TCOOFF) == 0 && ::tcflow(m_fd, TCOON) == 0;
}

bool SerialPort::setModemLines(int set, int clear, int *err)
{
    if (m_fd < 0)
        return fail(err, EBADF);
    const int s = modemToTiocm(set), c = modemToTiocm(clear);
    if (s && ::ioctl(m_fd, TIOCMBIS, &s) != 0)
        return fail(err, errno);
    if (c && ::ioctl(m_fd, TIOCMBIC, &c) != 0)
        return fail(err, errno);
    return true;
}

bool SerialPort::modemLines(int *lines, int *err) const
{
    if (m_fd < 0)
        return fail(err, EBADF);
    int m = 0;
    if (::ioctl(m_fd, TIOCMGET, &m) != 0)
        return fail(err, errno);
    int r = 0;
    if (m & TIOCM_DTR) r |= Dtr;
    if (m & TIOCM_RTS) r |= Rts;
    if (m & TIOCM_CTS) r |= Cts;
    if (m & TIOCM_DSR) r |= Dsr;
    if (m & TIOCM_RNG) r |= Ring;
    if (m & TIOCM_CAR) r |= Carrier;
    *lines = r;
    return true;
}

bool SerialPort::lineErrorCounts(LineErrorCounts *c) const
{
    struct serial_icounter_struct ic {};
    if (m_fd < 0 || ::ioctl(m_fd, TIOCGICOUNT, &ic) != 0)
        return false;
    c->frame = quint32(ic.frame);
    c->overrun = quint32(ic.overrun);
    c->parity = quint32(ic.parity);
    c->brk = quint32(ic.brk);
    c->bufferOverrun = quint32(ic.buf_overrun);
    return true;
}
