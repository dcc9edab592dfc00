#include "cashregister/RuvikDevice.h"

#include "cashregister/RuvikProtocol.h"
#include "foundation/CodePage.h"
#include "foundation/Logger.h"
#include "foundation/Messages.h"
#include "platform/TransmissionMonitor.h"
#include "foundation/UiServices.h"
#include "platform/Deadline.h"
#include "platform/HubClient.h"
#include "platform/TcpClient.h"

#include <QLoggingCategory>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcRuvik, "vx.ruvik", QtWarningMsg)

namespace {

const QString &kUserBreak = RuvikDevices::UserBreakText;

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The waits of the register's network links pump at the program's pump rate.
WaitHooks pumpingHooks()
{
    WaitHooks hooks;
    hooks.pump = [] { ui().pumpIfDue(); };
    hooks.pumpKeepsItsRate = true;
    return hooks;
}

// Waits up to ms for bytes on a port descriptor; true when the port says
// it has some. A port that is gone (or hung up) is not waited on with a busy
// loop: a short sleep stands in.
bool waitForInput(int fd, int ms)
{
    ms = std::max(ms, 0);
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) > 0 && (p.revents & POLLIN))
            return true;
        if (ms == 0 || !(p.revents & (POLLHUP | POLLERR | POLLNVAL)))
            return false;
    }
    sleepMs(std::min(ms, 1));
    return false;
}

} // namespace

namespace RuvikDevices {

void showCommError(const QString &message)
{
    ui().messageBox(MsgIcon::Error, QStringLiteral("Błąd komunikacji z kasą"), message, mbOK);
}

namespace {
std::function<QString(const QString &)> &commErrorAdvice()
{
    static std::function<QString(const QString &)> advice;
    return advice;
}
} // namespace

void setCommErrorAdvice(std::function<QString(const QString &)> advice)
{
    commErrorAdvice() = std::move(advice);
}

QString commErrorText(const QString &message)
{
    const auto &advice = commErrorAdvice();
    return advice ? advice(message) : message;
}

void raiseCommError(const QString &message)
{
    showCommError(commErrorText(message));
    throw ECommError(message);
}

} // namespace RuvikDevices

using RuvikDevices::raiseCommError;
using RuvikDevices::showCommError;

TRuvikDevice::TRuvikDevice() : tcp(std::make_unique<TcpClient>())
{
    setUpPortComponent(Comm, TKYXDCBFlags{dcbBinary, dcbDtrEnable, dcbRtsEnable});
    setUpPortComponent(_Comm, TKYXDCBFlags{dcbBinary, dcbAbortOnError});
    Comm.SetPortName(QStringLiteral("COM1"));
    Comm.SetBaudRate(cbr9600);

    tcp->setWaitHooks(pumpingHooks());
    tcp->setPort(5001);
    FRemotePort = 5001;
    ResetStatistics();
}

TRuvikDevice::~TRuvikDevice()
{
    delete FKeyWatch; // leaves the application's event filters with it
    try {
        CloseComPort();
    } catch (...) {
    }
    try {
        if (FHub && FHub->isSessionOpen() && !FLink.isEmpty())
            FHub->disconnect(FLink);
    } catch (...) {
    }
    if (FUdpSocket >= 0)
        ::close(FUdpSocket);
}

void TRuvikDevice::setUpPortComponent(TKYXCommDevice &c, TKYXDCBFlags flags)
{
    c.SetDCBFlags(flags);
    c.SetBaudRate(cbr19200);
    c.SetParity(cprNone);
    c.SetStopBits(csb1);
    c.SetDataBits(8);
    c.SetXonLimit(0);
    c.SetXoffLimit(0);
    c.SetRdTimeout(6000);
    c.SetWrTimeout(6000);
    c.SetRdByteTimeout(0);
    c.SetWrByteTimeout(0);
    c.SetUseRdTimeouts(true);
    c.SetUseWrTimeouts(true);
    c.SetCancelShortcut(27);
    c.SetSyncMode(ctsmNone);
    c.SetDllMode(false);
    // A time-out is left to the caller, which sees the failed result.
    c.OnReadError = [](TKYXCommDevice *sender, TKYXCommOperation *, bool &) {
        if (sender->LastErrorType() != cetTimeout)
            raiseCommError(QStringLiteral("Błąd odczytu."));
    };
    c.OnWriteError = [](TKYXCommDevice *sender, TKYXCommOperation *, bool &) {
        if (sender->LastErrorType() != cetTimeout)
            raiseCommError(QStringLiteral("Błąd zapisu."));
    };
    c.OnUserBreak = [](TKYXCommDevice *, TKYXCommOperation *, bool &) { raiseCommError(kUserBreak); };
}

HubClient &TRuvikDevice::hub()
{
    // Once obtained, the hub stays for the rest of the run.
    if (!FHub) {
        FHub = std::make_unique<HubClient>(FHubSocketPath.isEmpty() ? HubClient::defaultSocketPath()
                                                                    : FHubSocketPath);
        FHub->setWaitHooks(pumpingHooks());
    }
    return *FHub;
}

bool TRuvikDevice::TcpConnected() const
{
    return tcp->isConnected();
}

void TRuvikDevice::pump()
{
    // At the program's pump rate, however many exchanges and waits ask.
    ui().pumpIfDue();
    CancelToken &token = ui().cancel();
    if (token.isSet()) {
        token.reset(); // one press breaks once
        FBreak = true;
    }
}

// ---- Set-up -------------------------------------------------------------------------

void TRuvikDevice::CloseComPort()
{
    NoClosePort = false;
    SetActive(false);
}

void TRuvikDevice::Disconnect()
{
    tcp->disconnect();
}

bool TRuvikDevice::Open(const QByteArray &aPortName)
{
    Q_UNUSED(aPortName);
    try {
        SetActive(true);
        SetActive(false);
        return true;
    } catch (...) {
        return false;
    }
}

void TRuvikDevice::SetDeviceType(TRuvikDeviceType Value)
{
    FDeviceType = Value;
    UseMultiplexer = false;
}

void TRuvikDevice::SetIp(const QByteArray &Value)
{
    tcp->setHost(QString::fromLatin1(Value));
    FIp = Value;
}

void TRuvikDevice::SetRemotePort(int Value)
{
    tcp->setPort(quint16(Value));
    FRemotePort = Value;
}

void TRuvikDevice::SetTimeout(int Value)
{
    Comm.SetRdTimeout(Value);
    Comm.SetWrTimeout(Value);
    FTcpTimeOut = Value;
    FUdpTimeOut = Value;
    FTimeout = Value;
}

void TRuvikDevice::attachMonitor()
{
    // Once held, the monitor stays for the rest of the run.
    if (FMonitorHeld)
        return;
    if (transmissionMonitor().openMonitor("Mirel98")) {
        FMonitorHeld = true;
        return;
    }
    MsgError(toCp1250(QStringLiteral("Nie można utworzyć obiektu monitora. Logowanie komunikacji nie jest możliwe.")));
    EnableLogging = false;
}

void TRuvikDevice::SetActive(bool Active)
{
    if (Active && EnableLogging)
        attachMonitor();
    // What the closed link held is no part of what the next one brings.
    FPending.clear();
    switch (FDeviceType) {
    case dtSerialPort:
        Comm.SetActive(Active);
        break;
    case dtConnectionHub:
        if (FLink.isEmpty()) {
            HubClient &h = hub();
            if (Active)
                FLink = h.connect(ChannelID, ChannelName, true, ChannelName);
        }
        if (!Active && !FLink.isEmpty()) {
            const QByteArray link = FLink;
            FLink.clear(); // also when the hub refuses
            // A link ends with the hub session it was made in: after a call
            // the service left unanswered (which ends the session) there is
            // nothing to disconnect, and asking on a new session would cost
            // the service's whole time-out once more.
            if (hub().isSessionOpen())
                hub().disconnect(link);
        }
        break;
    case dtTcpConnection:
    case dtUdpConnection:
        if (!Active) {
            tcp->disconnect();
        } else {
            connectNetwork();
        }
        break;
    }
    FIsActive = Active;
}

void TRuvikDevice::connectNetwork()
{
    // A connection that fails is not reported here: the first write of the
    // next exchange shows it.
    try {
        if (FDeviceType == dtTcpConnection) {
            if (FUdpSocket >= 0) {
                ::close(FUdpSocket);
                FUdpSocket = -1;
            }
            if (tcp->isConnected())
                tcp->disconnect();
            sleepMs(10);
            tcp->setConnectTimeout(4000);
            tcp->connectToHost();
        } else {
            if (tcp->isConnected())
                tcp->disconnect();
            if (FUdpSocket < 0)
                FUdpSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        }
    } catch (const std::exception &e) {
        qCDebug(lcRuvik) << "connect:" << e.what();
    }
}

// ---- Transfers -----------------------------------------------------------------------

bool TRuvikDevice::Write(const QByteArray &Buffer)
{
    const QByteArray logged = maskedForLog(Buffer);
    if (FMonitorHeld)
        transmissionMonitor().logData(logged, TransmissionMonitor::Sent);
    Logger().LogWrite(logged);
    switch (FDeviceType) {
    case dtSerialPort:
        if (!Comm.Write(Buffer)) {
            if (Comm.LastErrorType() == cetTimeout)
                raiseHeldWrite();
            raiseCommError(QStringLiteral("Błąd zapisu."));
        }
        return true;
    case dtConnectionHub: {
        bool ok = false;
        if (!FLink.isEmpty()) {
            try {
                hub().writeString(FLink, Buffer);
                ok = true;
            } catch (const EHubError &) {
            }
        }
        if (!ok)
            raiseCommError(QStringLiteral("CommHub: błąd zapisu."));
        return true;
    }
    case dtTcpConnection:
        return tcpWrite(Buffer);
    case dtUdpConnection: {
        if (FUdpSocket < 0)
            return false;
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo *res = nullptr;
        const QByteArray service = QByteArray::number(FRemotePort);
        if (::getaddrinfo(FIp.constData(), service.constData(), &hints, &res) != 0 || !res)
            return false;
        const ssize_t n = ::sendto(FUdpSocket, Buffer.constData(), size_t(Buffer.size()), 0, res->ai_addr,
                                   res->ai_addrlen);
        ::freeaddrinfo(res);
        return n == Buffer.size();
    }
    }
    return false;
}

void TRuvikDevice::raiseHeldWrite()
{
    // The register (or the adapter of its port) took nothing more for that
    // long: the line is there, nothing to say of power or cable.
    const int seconds = std::max(1, (Comm.LastHeldMs() + 500) / 1000);
    raiseCommError((Comm.DCBFlags().contains(dcbOutX)
                        ? QStringLiteral("Kasa wstrzymała przyjmowanie danych (XOFF) i przez %1 s nie przyjęła danych")
                        : QStringLiteral("Kasa przez %1 s nie przyjęła danych (transmisję wstrzymuje kasa albo "
                                         "przejściówka USB jej portu)"))
                       .arg(seconds)
                   + QStringLiteral("; transmisję przerwano. Sprawdź, czy kasa nie sygnalizuje błędu i czy do jej "
                                    "portu nie podłączono innego urządzenia."));
}

bool TRuvikDevice::tcpWrite(const QByteArray &data)
{
    pump();
    FBreak = false;
    bool result = true;
    try {
        tcp->write(data, 5000);
    } catch (const ETcpError &) {
        result = false;
        showCommError(RuvikDevices::commErrorText(QStringLiteral("TCP: błąd zapisu.")));
    }
    pump();
    if (FBreak)
        raiseCommError(kUserBreak);
    return result;
}

bool TRuvikDevice::Read(QByteArray &Buffer, int Len, const QByteArray &aEOF)
{
    const bool ok = readLink(Buffer, Len, aEOF);
    if (ok && FMonitorHeld)
        transmissionMonitor().logData(Buffer, TransmissionMonitor::Received);
    return ok;
}

bool TRuvikDevice::readLink(QByteArray &Buffer, int Len, const QByteArray &aEOF)
{
    switch (FDeviceType) {
    case dtSerialPort: {
        // What came after the last frame is read first (it was logged as it came).
        Buffer = takePending(Len, aEOF);
        if (Buffer.size() == Len || (!Buffer.isEmpty() && aEOF.contains(Buffer.back())))
            return true;
        QByteArray rest;
        const bool ok = Comm.Read(rest, Len - int(Buffer.size()), aEOF);
        Logger().LogRead(rest);
        Buffer += rest;
        return ok;
    }
    case dtConnectionHub:
        if (FLink.isEmpty())
            return false;
        if (!aEOF.isEmpty())
            raiseCommError(QStringLiteral("wymagana funkcjonalność EOF w Read()"));
        // Each character may take the hub's long limit, the whole read no
        // longer than the port's read limit of the running request.
        Buffer = hubReadStrTimeout(Len, HubTimeout, Comm.RdTimeout());
        Logger().LogRead(Buffer);
        // A read that Esc ended is the user's break, not a link that failed.
        if (Buffer.size() != Len)
            raiseCommError(std::exchange(FBreak, false) ? kUserBreak : QStringLiteral("CommHub: błąd odczytu."));
        return true;
    case dtTcpConnection: {
        const qint64 start = Ticks();
        Buffer = tcpReadStrTimeout(Len, FTcpTimeOut);
        Logger().LogRead(Buffer);
        qCDebug(lcRuvik).noquote() << QStringLiteral("%1: Read, readed = %2\r\n")
                                          .arg((Ticks() - start) / 1000000)
                                          .arg(Buffer.size());
        return Buffer.size() == Len;
    }
    case dtUdpConnection:
        Buffer.clear();
        if (Len != 0) {
            FNetworkBuffer.Clear();
            raiseCommError(QStringLiteral("UDP: błąd odczytu."));
        }
        return true;
    }
    return false;
}

bool TRuvikDevice::ReadPacket(QByteArray &Buffer, int Len, const QByteArray &aEOF)
{
    Q_UNUSED(Len);
    switch (FDeviceType) {
    case dtSerialPort: {
        // What came after the last frame is this frame's beginning.
        Buffer = std::exchange(FPending, QByteArray());
        // One limit for the whole frame: a few seconds, never more than the port's read limit.
        const Deadline limit(std::min(5000, Comm.RdTimeout()));
        bool ready = false;
        for (;;) {
            const int waiting = Comm.InQueue();
            if (ready && waiting <= 0)
                sleepMs(1); // the port says it has bytes it does not give: no busy loop on it
            if (waiting > 0) {
                // What has come is taken at once on this thread (no wait, so
                // no hand-over to the port's worker); what follows the frame
                // (the register's EOT when it gave up waiting, a copy that
                // came with a late frame) waits for the next read.
                QByteArray piece;
                Comm.ReadImmediatelly(piece, waiting);
                // Nothing given: the port's own read reports what keeps the bytes from coming.
                if (piece.isEmpty())
                    Comm.Read(piece, 1);
                Logger().LogRead(piece);
                Buffer += piece;
            }
            // A spoilt frame is judged so once the port holds nothing more.
            const qsizetype n = Ruvik::frameLength(Buffer, Comm.InQueue() <= 0, aEOF);
            if (n >= 0) {
                FPending = Buffer.mid(n);
                Buffer.truncate(n);
                return true;
            }
            if (limit.expired())
                return false;
            // The port component takes an Esc latched meanwhile as its user break.
            ui().pumpIfDue();
            // The rest of the frame is looked for the moment it comes, not after a fixed sleep.
            ready = waitForInput(Comm.Handle(), int(std::min<qint64>(limit.remaining(), std::max(ui().msUntilPump(), 1))));
        }
    }
    case dtConnectionHub:
    case dtTcpConnection: {
        const bool viaHub = FDeviceType == dtConnectionHub;
        if (viaHub && FLink.isEmpty())
            raiseCommError(QStringLiteral("CommHub: błąd odczytu."));
        const qint64 start = Ticks();
        Buffer = readNetworkFrame(viaHub);
        if (FMonitorHeld)
            transmissionMonitor().logData(Buffer, TransmissionMonitor::Received);
        Logger().LogRead(Buffer);
        qCDebug(lcRuvik).noquote() << QStringLiteral("%1: ReadPacket\r\n").arg((Ticks() - start) / 1000000);
        return true; // an empty buffer is a frame that did not come; the protocol treats it as bad
    }
    case dtUdpConnection:
        return false;
    }
    return false;
}

QByteArray TRuvikDevice::readNetworkFrame(bool viaHub)
{
    // The reception's read limit bounds the whole frame.
    const Deadline limit(viaHub ? Comm.RdTimeout() : FTcpTimeOut);
    QByteArray text;
    while (!limit.expired()) {
        // Over TCP the frame is looked at as soon as any piece of it came; a
        // piece that brings nothing (10 ms of silence) settles a spoilt frame.
        const QByteArray piece = viaHub ? hubReadStrTimeout(1024, 10) : tcpReadStrTimeout(1024, 10, true);
        text += piece;
        const qsizetype n = Ruvik::frameLength(text, piece.isEmpty());
        if (n >= 0) {
            FPending.prepend(text.mid(n));
            text.truncate(n);
            return text;
        }
        // Esc ends the wait for the frame (over TCP the read itself raises).
        if (FBreak)
            raiseCommError(kUserBreak);
    }
    return {};
}

const QByteArray &TRuvikDevice::waitingBytes()
{
    QByteArray more;
    switch (FDeviceType) {
    case dtSerialPort:
        if (Comm.InQueue() > 0)
            Comm.Read(more, Comm.InQueue());
        break;
    case dtConnectionHub: {
        char byte = 0;
        try {
            while (!FLink.isEmpty() && hub().readByte(FLink, &byte))
                more += byte;
        } catch (const EHubError &) {
        }
        break;
    }
    case dtTcpConnection: {
        if (const int n = FNetworkBuffer.GetCount(); n > 0) {
            QByteArray piece(n, '\0');
            FNetworkBuffer.Get(piece.data(), n);
            more += piece;
        }
        try {
            more += tcp->readSome(TFIFOBuffer::Size, 0);
        } catch (const ETcpError &) {
        }
        break;
    }
    case dtUdpConnection:
        break;
    }
    if (!more.isEmpty())
        Logger().LogRead(more);
    FPending += more;
    return FPending;
}

QByteArray TRuvikDevice::takeWaiting()
{
    waitingBytes();
    return std::exchange(FPending, QByteArray());
}

QByteArray TRuvikDevice::takePending(int Len, const QByteArray &aEOF)
{
    qsizetype n = std::min<qsizetype>(std::max(Len, 0), FPending.size());
    for (qsizetype i = 0; i < n; ++i)
        if (aEOF.contains(FPending.at(i))) {
            n = i + 1;
            break;
        }
    QByteArray out = FPending.left(n);
    FPending.remove(0, n);
    return out;
}

QByteArray TRuvikDevice::hubReadStrTimeout(int Len, int Timeout, int TotalLimit)
{
    FBreak = false;
    QByteArray result = FPending.left(Len);
    FPending.remove(0, result.size());
    const Deadline total(TotalLimit);
    for (qsizetype i = result.size(); i < Len && !total.expired(); ++i) {
        const Deadline limit(total.isForever() ? Timeout : std::min<qint64>(Timeout, total.remaining()));
        int idle = 0;
        bool got = false;
        while (!limit.expired()) {
            if (FBreak)
                return {};
            char byte = 0;
            if (hub().readByte(FLink, &byte)) {
                result += byte;
                got = true;
                break;
            }
            // Spin a while before the first sleep: a fast link answers within it.
            ++idle;
            if (idle >= 1000 && (idle - 1000) % 100 == 0)
                sleepMs(1);
            pump();
        }
        if (!got)
            break;
    }
    return result;
}

QByteArray TRuvikDevice::tcpReadStrTimeout(int Len, int Timeout, bool AnyData)
{
    FBreak = false;
    QByteArray result = FPending.left(Len);
    FPending.remove(0, result.size());
    const Deadline limit(Timeout);
    for (;;) {
        const int missing = Len - int(result.size());
        if (FNetworkBuffer.GetCount() > 0) {
            // Every byte counts, a zero byte too (frames are 8-bit data).
            const int n = std::min(FNetworkBuffer.GetCount(), missing);
            QByteArray piece(n, '\0');
            FNetworkBuffer.Get(piece.data(), n);
            result += piece;
        }
        if (result.size() >= Len || (AnyData && !result.isEmpty()) || limit.expired())
            break;
        try {
            // Waits for the socket (at most a slice), not a fixed sleep: the
            // read goes on the moment bytes arrive.
            const int room = TFIFOBuffer::Size - FNetworkBuffer.GetCount();
            const QByteArray in = tcp->readSome(std::min(Len - int(result.size()), room), limit.slice(1));
            if (!in.isEmpty())
                FNetworkBuffer.Add(in.constData(), int(in.size()));
        } catch (const ETcpError &) {
            // A closed or missing connection: the read runs into its limit.
            sleepMs(limit.slice(1));
        }
        pump();
        if (FBreak) {
            FNetworkBuffer.Clear();
            raiseCommError(kUserBreak);
        }
    }
    return result;
}

void TRuvikDevice::CommunicationReset()
{
    FPending.clear();
    switch (FDeviceType) {
    case dtSerialPort:
        Comm.Reset();
        break;
    case dtUdpConnection:
        FNetworkBuffer.Clear();
        if (FUdpSocket < 0)
            FUdpSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        break;
    case dtTcpConnection:
    case dtConnectionHub:
        break;
    }
    if (FDeviceType == dtConnectionHub && !FLink.isEmpty())
        hub().reset(FLink);
}

qint64 TRuvikDevice::Ticks()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TRuvikDevice::UpdateStatistic(qint64 StartTicks, TStatistic &S)
{
    const qint64 d = Ticks() - StartTicks;
    if (S.min_time == 0 || S.min_time > d)
        S.min_time = d;
    if (S.max_time < d)
        S.max_time = d;
    S.total += d;
    S.count += 1;
}

// ---- The one instance ---------------------------------------------------------------------

namespace {
TRuvikDevice *g_device = nullptr;
}

TRuvikDevice &RuvikDevice()
{
    if (!g_device) {
        g_device = new TRuvikDevice();
        g_device->installKeyWatch();
    }
    return *g_device;
}

void ReleaseRuvikDevice()
{
    TRuvikDevice *d = g_device;
    g_device = nullptr;
    delete d;
}
