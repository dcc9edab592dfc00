#pragma once
// TRuvikDevice: the cash-register driver, one instance for the whole run
// (RuvikDevice()). This part is its link to the register: the four link
// kinds, how each is opened and closed, and how bytes, fixed-length reads and
// whole frames travel over each of them, with their time limits, the user
// break (Esc, through the program's cancel token), the driver's exception and
// the transfer statistics. The packet protocol that runs on the link builds
// on Write, Read, ReadPacket and CommunicationReset.
//
// Links:
//   dtSerialPort     the port component Comm (6000 ms read and write limits);
//   dtConnectionHub  a channel of the device communication hub (ChannelID,
//                    ChannelName), connected on SetActive(true);
//   dtTcpConnection  a TCP connection to Ip:RemotePort, made on SetActive(true)
//                    (a failed connection is silent: the first Write reports it);
//   dtUdpConnection  datagrams to Ip:RemotePort, sending only.
//
// Everything runs on the GUI thread; the waits pump the program's message
// queue (ui().processEvents()) and end on Esc. Link failures raise
// RuvikDevices::ECommError after showing its box "Błąd komunikacji z kasą".

#include "foundation/Exceptions.h"
#include "foundation/FIFOBuffer.h"
#include "foundation/serial/KYXCommDevice.h"

#include <QByteArray>
#include <QString>

#include <memory>

class HubClient;
class TcpClient;

enum TRuvikDeviceType : quint8 { dtSerialPort = 0, dtConnectionHub = 1, dtTcpConnection = 2, dtUdpConnection = 3 };

namespace RuvikDevices {

// The cash-register driver's exception (a class of its own, not the printer
// driver's exception of the same name). Constructing it shows nothing:
// raiseCommError shows the box, then throws.
class ECommError : public Exception
{
public:
    using Exception::Exception;
};

// The box "Błąd komunikacji z kasą" with the error icon and OK.
void showCommError(const QString &message);
// Shows the box, then throws ECommError(message).
[[noreturn]] void raiseCommError(const QString &message);

} // namespace RuvikDevices

// Transfer statistics, in ticks of the performance counter (nanoseconds).
struct TStatistic
{
    qint64 min_time = 0;
    qint64 max_time = 0;
    qint64 total = 0;
    quint32 count = 0;
};

struct TStatisticCounters
{
    quint32 WACK = 0;
    quint32 NAK = 0;
    quint32 RVI = 0;
    quint32 Retransmissions = 0;
};

struct TStatistics
{
    TStatistic TransmitDelay;
    TStatistic HandshakeDelay;
    TStatisticCounters Counters;
};

class TRuvikDevice
{
public:
    TRuvikDevice();
    ~TRuvikDevice();
    TRuvikDevice(const TRuvikDevice &) = delete;
    TRuvikDevice &operator=(const TRuvikDevice &) = delete;

    // --- set-up, in the order the main window uses it -------------------
    // Clears NoClosePort and closes the link.
    void CloseComPort();
    // Disconnects the TCP client (only that).
    void Disconnect();
    // Port test: opens and closes the link; false when either raised (the
    // error is swallowed; a box it showed has been shown). aPortName is not used.
    bool Open(const QByteArray &aPortName);

    TRuvikDeviceType DeviceType() const { return FDeviceType; }
    // Stores the link kind and switches the multiplexer off.
    void SetDeviceType(TRuvikDeviceType Value);
    const QByteArray &Ip() const { return FIp; }
    void SetIp(const QByteArray &Value);
    int RemotePort() const { return FRemotePort; }
    void SetRemotePort(int Value);
    int LocalPort() const { return FLocalPort; }
    void SetLocalPort(int Value) { FLocalPort = Value; }
    // Read and write limits of Comm and the held TCP/UDP time-outs.
    void SetTimeout(int Value);
    int ChannelID = 0;
    QByteArray ChannelName;

    bool Active() const { return FIsActive; }
    // Opens or closes the link of the current kind.
    void SetActive(bool Active);

    // --- transfers (used by the packet protocol) ------------------------
    // Logs the data as sent, then sends them. Serial: false raises "Błąd
    // zapisu."; hub: "CommHub: błąd zapisu."; TCP: a failed send shows "TCP:
    // błąd zapisu." and returns false; UDP: one datagram.
    bool Write(const QByteArray &Buffer);
    // Exactly Len bytes (serial: up to aEOF when given).
    bool Read(QByteArray &Buffer, int Len, const QByteArray &aEOF = QByteArray());
    // One frame: STX, text, a terminator (one of aEOF on the serial link; ETX
    // or ETB on the hub and TCP), four check characters.
    bool ReadPacket(QByteArray &Buffer, int Len, const QByteArray &aEOF);
    // Purges the current link before an exchange.
    void CommunicationReset();

    void ResetStatistics() { FStatistics = TStatistics(); }
    // Adds the time since StartTicks to S.
    static void UpdateStatistic(qint64 StartTicks, TStatistic &S);
    // The performance counter.
    static qint64 Ticks();
    const TStatistics &Statistics() const { return FStatistics; }

    // --- plain properties ----------------------------------------------
    bool NoClosePort = false; // keep the link open after an exchange
    bool UseMultiplexer = false;
    int MuxChannel = 0;
    QByteArray MuxType;
    bool DisableTimeout = false;
    int HubTimeout = 3600000;
    bool EnableLogging = false;

    // The serial port component; _Comm is a second one that is never opened.
    TKYXCommDevice Comm;
    TKYXCommDevice _Comm;

    // Test seam: the hub's socket (default: where the hub client looks).
    void SetHubSocketPath(const QString &path) { FHubSocketPath = path; }
    // The hub link in use, empty when none.
    const QByteArray &HubLink() const { return FLink; }
    bool TcpConnected() const;

private:
    void setUpPortComponent(TKYXCommDevice &c, TKYXDCBFlags flags);
    void connectNetwork();
    bool tcpWrite(const QByteArray &data);
    // The characters that arrive within the limits: the hub per character
    // (Timeout each), TCP for the whole read; Esc ends the wait.
    QByteArray hubReadStrTimeout(int Len, int Timeout);
    QByteArray tcpReadStrTimeout(int Len, int Timeout);
    // Collects a frame from the hub or TCP for at most 60000 ms.
    QByteArray readNetworkFrame(bool hub);
    // Pumps and turns an Esc latched since the last look into FBreak.
    void pump();
    HubClient &hub();

    bool FBreak = false;
    std::unique_ptr<HubClient> FHub;
    QByteArray FLink;
    QString FHubSocketPath;
    TRuvikDeviceType FDeviceType = dtSerialPort;
    bool FIsActive = false;
    TStatistics FStatistics;
    QByteArray FIp;
    int FLocalPort = 0;
    int FRemotePort = 0;
    std::unique_ptr<TcpClient> tcp;
    int FUdpSocket = -1;
    TFIFOBuffer FNetworkBuffer;
    int FUdpTimeOut = 3000;
    int FTcpTimeOut = 12000;
    int FTimeout = 0;
};

// The cash-register driver, created on first use (main() creates it after the
// printer driver) and kept until ReleaseRuvikDevice() at exit.
TRuvikDevice &RuvikDevice();
void ReleaseRuvikDevice();
