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
//
// The packet protocol (RuvikPackets.cpp): an exchange opens with ENQ/ACK,
// sends the frames of TxPackets one by one, ends with EOT and, for a read
// request, receives the register's frames into Packets(). Read requests go
// through LoadPackets; programming exchanges fill TxPackets themselves and
// call SendPackets. An exchange that the register refuses or does not take
// up raises (see LoadPackets); Esc ends every wait, and nothing waits without
// a limit but a register that keeps saying "wait" (WACK) to somebody at the
// program (see WackStretch).

#include "cashregister/RuvikPacketType.h"
#include "foundation/Currency.h"
#include "foundation/Exceptions.h"
#include "foundation/FIFOBuffer.h"
#include "foundation/serial/KYXCommDevice.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class HubClient;
class QObject;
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

// A read request that the register refused ("@" with its error report, a
// refused handshake, a frame it would not take) or did not take up at all.
// The driver shows nothing for it: the caller's handler shows the message.
class ERuvikExchangeError : public Exception
{
public:
    using Exception::Exception;
};

// YYMMDD or YYYYMMDD (two-digit years below 49 in the 2000s) to a date in
// the system's short date format. EConvertError for an impossible date and
// for a part that is not a number.
QByteArray RuvikDateToSysDate(const QByteArray &RuvikDate);
// hhmm to hh, the time separator, mm (no check of the digits).
QByteArray RuvikTimeToSysTime(const QByteArray &RuvikTime);

// The box "Błąd komunikacji z kasą" with the error icon and OK.
void showCommError(const QString &message);
// Shows the box, then throws ECommError(message).
[[noreturn]] void raiseCommError(const QString &message);
// What the box of raiseCommError says for a message: the program adds what to
// check about the link; with none set the box says the message alone. The
// exception always carries the message alone.
void setCommErrorAdvice(std::function<QString(const QString &)> advice);
// What the box of raiseCommError says for a message (with the advice).
QString commErrorText(const QString &message);
// The message of an exchange broken off: by the user's Esc, or by Yes to
// the driver's question whether to break off a failing exchange.
inline const QString UserBreakText = QStringLiteral("Błędna komunikacja z kasą przerwana przez użytkownika");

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

// How received check codes are judged: as they stand (the program's only
// mode), every frame bad, or a cycle of bad and good frames (tests of a link).
enum TNakMode { NAK_NORMAL = 0, NAK_ALWAYS = 1, NAK_ADVANCE = 2 };

// The time limits of the packet protocol, in ms. Tests shorten them.
struct TRuvikTimings
{
    int Reception = 56000;       // the port's read and write limits during a reception
    int LongReception = 360000;  // the same with DisableTimeout
    int TcpRead = 12000;         // a fixed-length TCP read during a reception
    int UdpRead = 3000;
    int RecoveryPause = 3000;    // after an unanswered frame, before the new handshake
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

    // --- packet protocol -----------------------------------------------------
    static QByteArray GetCRC(const QByteArray &buff, bool GenerateError = false);
    // Judges a received frame by NakMode.
    bool CheckPacketCRC(const QByteArray &buff);
    // Appends a start packet's text to TxPackets (SubType -1: none).
    void AddStartPacket(char Task, int TransType, const QByteArray &BegNo, const QByteArray &EndNo,
                        int SubType = -1);
    // Sends TxPackets as one exchange and, for a single start packet without
    // StepMode, receives the answer. False when the register did not take the
    // exchange up or refused a frame (LastExchangeError() says how); raises
    // ECommError on link failures (no answer to the ENQ, a frame still
    // unanswered after MAX_RETRANSMISSIONS recoveries, a register that gave up
    // in the middle of its answer, Esc), its one box shown, and Exception on
    // the user's break or a broken exchange. The exchange starts again (a new
    // handshake) at most MAX_RETRANSMISSIONS times without a data frame
    // taken, however the questions are answered: the handshake refused that
    // often returns false, a frame refused once more raises
    // ERuvikExchangeError. The link closes at the end unless StepMode or NoClosePort.
    bool SendPackets(bool ShowDlg, bool ShowError, bool StepMode);
    // Receives the register's packets: all of them (aStepMode false, Packets
    // emptied first) or the next one (true; the first call of an exchange
    // waits for the register's ENQ). False when the register ended the exchange.
    // A frame that does not come in time or comes spoilt is asked for again
    // (the link opened anew, NAK; three in a row raise "Błąd odczytu."). The
    // register answers NAK with the frame it sent last, so the first good
    // frame after that may be the frame kept last once more (its ACK never
    // reached the register) or the next record, equal to it. It is that next
    // record when something of a frame (its STX) came after the last ACK and
    // before the NAK: the register sends nothing new before it has its ACK.
    // A frame that names itself (a daily report, a RAM reset, a card
    // closing, an electronic-copy packet) and equals the frame kept last is
    // that frame again wherever it comes (also with no reopen, when line noise
    // made a NAK of our ACK) and is not kept twice; so is a frame equal to the
    // first of an answer of one frame (Ruvik::answerIsOneFrame). After a
    // reopen, where neither tells, an equal frame is kept once and its place
    // goes to UncertainRepeats(); with no reopen an unnumbered frame is kept
    // again. The same frame sent again after our ACK MaxFrameSends times in a
    // row raises; equal frames that answer our NAK do so only at
    // MaxEqualFramesAfterNak in a row (Ruvik::equalFramesText says what came).
    // Limits: the port's read and write 56 s (360 s with DisableTimeout),
    // a TCP read 12 s; Esc breaks every wait.
    bool GetPackets(bool aStepMode);
    // Frames of the last exchange's answer that came again after the link
    // was opened anew, equal to the frame before them, with nothing to tell a
    // repeat from a record of their own: each the place (from 1, counted over
    // the whole answer, also in step mode) of the frame kept before the
    // dropped copy. Kept once; a reception without the link dropping settles it.
    const QList<int> &UncertainRepeats() const { return FUncertainRepeats; }
    // After an "@": collects the register's error report and returns its message.
    QString GetErrorPacket();
    // What a sent frame is, for messages.
    QString GetPacketInfo(const QByteArray &packet) const;
    // Frames (texts before SendPackets) of the next exchange and their descriptions.
    QList<QByteArray> &TxPackets() { return FTxPackets; }
    QStringList &TxPacketsInfo() { return FTxPacketsInfo; }
    // Why the last exchange failed (empty when it did not).
    const QString &LastExchangeError() const { return FLastExchangeError; }

    // --- read requests ----------------------------------------------------------
    // Sends the start packet of PacketType (First, Last: its two numbers;
    // Reset: read and reset) and receives the answer into Packets(). Returns
    // the number of packets (0 in StepMode). Raises Exception "Nieznany bądź
    // nieobsługiwany typ pakietu" before any traffic for a type without a task
    // code, ERuvikExchangeError when the register refused the request or did
    // not take it up, and what SendPackets raises.
    int LoadPackets(TRuvikPacketType PacketType, const QByteArray &First, const QByteArray &Last, bool Reset,
                    bool ShowDlg, bool StepMode);
    // Packets from text files, one packet a line (bytes as they stand).
    int LoadPackets(const QString &FileName);
    int LoadPackets(const QStringList &FilesName);
    const QList<QByteArray> &Packets() const { return FRxPackets; }
    int GetPacketsCount() const { return int(FRxPackets.size()); }
    void ClearReceivedData() { FRxPackets.clear(); }
    // Puts a packet back changed (the field decoder marks a packet it read
    // with a marked report layout); an index out of range changes nothing.
    void ReplaceReceivedPacket(int PacketNo, const QByteArray &Packet)
    {
        if (PacketNo >= 0 && PacketNo < FRxPackets.size())
            FRxPackets[PacketNo] = Packet;
    }
    // Item ItemIndex (from 0) of packet PacketNo split at ';'. Exception
    // "Błędny index odebranego pakietu" for a packet or item that is not there.
    QByteArray GetResultPacketField(int PacketNo, int ItemIndex) const;
    // A field (TRuvikDBField number) of a ';'-separated online-sales packet;
    // empty for other packet types and fields.
    QByteArray GetResultFTPPacketField(TRuvikPacketType PacketType, int PacketNo, int Field, int ItemIndex) const;
    // The layout that fits the last request's answers (kptNone after a reception starts).
    TRuvikPacketType ResultPacketsType() const { return FResultPacketsType; }
    const QString &ProcessName() const { return FProcessName; }
    // The field decoder of the packet layouts, installed by the decoder's own
    // module: (device, layout, packet, field number, item) -> text. The
    // probes read the model and version fields through it.
    using FieldDecoderFn = std::function<QByteArray(TRuvikDevice &, TRuvikPacketType, int, int, int)>;
    static FieldDecoderFn &FieldDecoder();

    // --- probes and cashier signs -------------------------------------------
    static int SignToCashierID(const QByteArray &Sign);
    static int SignToCashierID2(const QByteArray &Sign);
    static char CashierIDToSign(int ID);
    bool IsRX7100();
    bool IsOldBelvora();
    void CheckVersion();
    bool VersionChecking = false;
    int ApplVersion() const { return FApplVersion; }
    bool ExtendedProtocol() const { return FExtendedProtocol; }
    bool ErrorCorrectionNeeded() const { return FErrorCorrectionNeeded; }

    // --- multiplexer and diagnostics --------------------------------------
    // Selects MuxChannel on the multiplexer of kind MuxType ("FALWI",
    // "RTSDTR", "KYX-4S", any letter case); false for another kind. ECommError on a hub link.
    bool InitMultiplexer();
    // A step-by-step link check, each step in an information box; reads what
    // the register answers ENQ with, for at most the port's read limit.
    void ConnectionTest();
    bool OpenComPortAndSendString(const QByteArray &Str);
    void Testmsg(const QByteArray &S) { Write(S); }
    // Raises "Nie można otworzyć portu <port>..." (bound to nothing).
    [[noreturn]] void CommOpenError(void *Sender);
    // Sleeps 1 ms (bound to nothing).
    void SleepTimerTimer(void *Sender);
    // Requests the electronic copy by file; the arguments are not used and
    // nothing is saved. True when packets came.
    bool ECopyGetFile(const QString &aFileName, const QString &aFileToSave);

    // --- the keys the driver watches (Esc breaks, Ctrl confirms a step) ----
    // Fed by the program's key-down events (installKeyWatch) or by tests.
    void appEventsMessage(int key);
    // Watches the application's key-downs for Esc and Ctrl, without taking
    // them (RuvikDevice() installs it on the one driver).
    void installKeyWatch();
    bool KeyConfirm = false;
    bool ConfirmPacket = false; // wait for Ctrl before each frame
    bool GenerateCRCErrors = false;
    TNakMode NakMode = NAK_NORMAL;
    int MaxNakCount = 0, MaxAckCount = 0;
    TRuvikTimings Timings;

    void ResetStatistics() { FStatistics = TStatistics(); }
    // Adds the time since StartTicks to S.
    static void UpdateStatistic(qint64 StartTicks, TStatistic &S);
    // The performance counter.
    static qint64 Ticks();
    const TStatistics &Statistics() const { return FStatistics; }

    // --- programming exchanges (RuvikProgramming.cpp, RuvikSettings.cpp,
    // RuvikNetwork.cpp, RuvikMemory.cpp) --------------------------------------
    // Starters empty TxPackets and TxPacketsInfo and add the table's start
    // packet; record builders append one data packet each; the caller sends
    // with SendPackets(true, true, false). Texts are Windows-1250 bytes.
    // Every builder refuses (Exception, nothing added, nothing sent) a value
    // that does not fit its field (a fraction of a grosz, a number wider than
    // its field, a text that would shift the fields after it); the register's
    // own sentinels stay: a negative article price goes as "no price" (blanks)
    // and a text in a packet's last field goes whole. An article code of 1-4
    // characters that is not a number raises EConvertError.
    void BeginPLUPackets();
    void BeginPLUPacketsEx();
    void BeginPLUPacketsEx3();
    void BeginChangePLUPackets();
    void BeginLinkedPLUPackets();
    void BeginLinkedPLUPacketsEx();
    void BeginDeptPackets();
    void BeginPLUListsPackets();
    void BeginPLUListItemsPackets();
    void BeginUnitsPackets();
    void BeginCashierPackets();
    void BeginCashierPacketsEx();
    void BeginRolePackets();
    void BeginRolePacketsEX02();
    void BeginHALOPackets();
    void BeginKeyPackets();
    void BeginKeyPacketsEx();
    void BeginKeyPacketsEx1();
    void BeginRebatesPackets();
    void BeginRebatesPacketsEx();
    void BeginMenuPackets();
    void BeginPaymentsPackets();
    void BeginSellersPackets();
    void BeginMessagesPackets();
    // Clears table Index (0-9) of the register AT ONCE and for good: a caller
    // must have the user confirm it first.
    void BeginClearPacket(int Index);

    static constexpr char ppaRemovePlu = '0';
    static constexpr char ppaAddModifyPLU = '1';
    void AddChangePluPacket(const QByteArray &Code, Currency Price, int Precission, bool CO, bool CP, bool AP,
                            bool SP, int Dept, int HALO, const QByteArray &Tandem);
    void AddLinkedPLUPacket(char Action, const QByteArray &Code, const QByteArray &LinkedCode, bool Remove);
    void AddLinkedPLUPacketEx(char Action, const QByteArray &Code, const QByteArray &LinkedCode, bool Remove,
                              Currency DefPrice, int Mul);
    void AddCashierPacket(char CashierNo, const QByteArray &Name, const QByteArray &Password);
    void AddCashierPacketEx(int CashierNo, const QByteArray &Name, const QByteArray &Password, int Role,
                            quint32 RightsGiven, quint32 RightsDenied, bool Remove);
    void AddRolePacket(char Action, int Role, const QByteArray &Name, quint32 RightsGiven);
    void AddRolePacketEX02(char Action, int Role, const QByteArray &Name, quint64 RightsGiven);
    void AddSellerPacket(char Action, int Nr, const QByteArray &Nazwa);
    void AddPaymentsPacket(char Action, int Nr, int Typ, int Stan, const QByteArray &Nazwa);
    void AddUnitPacket(int Index, const QByteArray &Name);
    void AddHALOPacket(const QList<Currency> &HALOs);
    void AddKeyPacket(int KeyNo, const QByteArray &KeyCode);
    void AddKeyPacketEx(int KeyNo, const QByteArray &KeyCode);
    void AddKeyPacketExF(int KeyNo, const QByteArray &KeyCode);
    void AddKeyPacketEx1(int KeyNo, const QByteArray &KeyCode, int Options, Currency DefPrice, int DefCount);
    void AddKeyPacketExF1(int KeyNo, const QByteArray &KeyCode);
    void AddMessagePacket(char Action, const QByteArray &dataczas, const QByteArray &tresc);
    void AddMenuPacket(const QByteArray &packet);

    // One-shot settings exchanges: build the whole exchange and send it
    // (SendPackets(true, true, false)); a refused value raises before the
    // lists are touched.
    void SetClock(const QByteArray &date, const QByteArray &time);
    void SetPTU(const QList<QByteArray> &PTUs, bool UseExtPackets);
    void SetDiscountCardDefinition(const QList<QByteArray> &Discounts, const QByteArray &DCIdentPos,
                                   const QByteArray &DCIdentLen, const QByteArray &DCIdentTmpl,
                                   const QByteArray &DCDatePos, const QByteArray &DCDateLen,
                                   const QByteArray &DCIndexPos, bool ClearData);
    void SetHeader(const QByteArray &Header);
    void SetNewHeader(const QByteArray &Header);
    void SetFootter(const QByteArray &Footter);
    void SetConfig(int WeightCodeType, int WeightType, int GetOldTime, int PCSpeed, const QByteArray &BitOptions);
    void SetConfig_System(int WeightCodeType, int WeightType, int GetOldTime, int PCSpeed,
                          const QByteArray &BitOptions);
    void SetConfig_RX7100(const QByteArray &opt, int ex);
    void SetECRId(const QByteArray &EcrID);
    void SetNIP(const QByteArray &NIP);
    void SetDiscount(Currency StdProcDiscount, Currency MaxProcDiscount, Currency StdProcMarkup,
                     Currency MaxProcMarkup, Currency StdCashDiscount, Currency MaxCashDiscount,
                     Currency StdCashMarkup, Currency MaxCashMarkup);
    void SetEURRate(double NewRate);
    void SetAlert(int AlertIndex, int ActionIndex, const QByteArray &Msg, const QDateTime &date,
                  const QDateTime &time, const QByteArray &Password, const QByteArray &OldPassword);
    // Device self-test `item` (tc... codes); false and the box "Kasa błędnie
    // odesłała wynik testu!" when the answer is not one packet.
    bool Test(int item, bool ShowDlg);
    // The euro rate through the field decoder (0 when no packet came).
    double ReadEURRate();

    void SetEthernetPacket(const QByteArray &Ip, const QByteArray &Mask, const QByteArray &Gate,
                           const QByteArray &DNS);
    void SetEthernetServicePacket(int Service, int LocalPort, const QByteArray &RemoteIP, int RemotePort,
                                  int Protocol, int Option);
    // The password goes to the transmission monitor and the log masked.
    void SetFTPManager(const QByteArray &FTPServerName, int FTPPort, const QByteArray &FTPPath,
                       const QByteArray &FTPLogin, const QByteArray &FTPPassword,
                       const QByteArray &FTPConnectionOptions, const QByteArray &FTPOptions, bool FTPActive);
    void SetFTPManagerOptions(const QByteArray &FTPOptions, const QDateTime &FTPStart, const QDateTime &FTPStop,
                              int FTPConnectAfter, int FTPRetransmitionCount, int FTPConnectionGap,
                              const QByteArray &FTPReportOptions, const QByteArray &FTPExportOptions,
                              const QByteArray &FTPExportOptionsEx, const QByteArray &FTPReportOptionsEx,
                              const QByteArray &FTPReportOptions2, const QByteArray &FTPReportOptions3);
    void SendCommand(int Code, bool sync, const QByteArray &Par1, const QByteArray &Par2);
    void SetOnlinePrintoutNo(const QByteArray &No);
    // Changes the register's currency for good: a caller must have the user
    // confirm it first.
    void ChangeCurrency(const QByteArray &aName, const QDateTime &aDateTime);
    // True when the register takes the newer header (no box on a refusal).
    bool CheckNewHeader();

    // Memory area Index into FileName (text: the seven header parts, each
    // with CR LF, then the data; binary: the data only), written through a
    // safe save once all data are in. A broken dump raises Exception ("Memory
    // dump error ..."): what arrived is then kept in FileName + ".czesciowy",
    // never under FileName. Closes only the link in use.
    bool DumpMemory(int Index, const QString &FileName, bool Binary);
    // Sends the memory image FileName in blocks of 128 bytes (the last one
    // filled with 00h). False, with the block number in LastExchangeError(),
    // when a block was not taken.
    bool SendMemory(const QString &FileName, bool Debug);
    void PutChar(char Msg);
    // Bad sends of one dump block answered with NAK before the dump is given up.
    int MaxDumpBlockRetries = 10;
    int DumpTimeout = 360000; // the link's read and write limits during a dump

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
    friend class RuvikKeyWatch;
    // ENQ until the register takes the exchange up; refused
    // MAX_RETRANSMISSIONS times, false (LastExchangeError() says why).
    bool handshake(bool ShowDlg);
    // One character; false when none came in time.
    bool readChar(char &c);
    // Reads answer characters while they are WACK (each counted).
    bool readAnswer(char &c);
    // How long NAKs in place of a frame of the register's answer go on
    // before the frame counts as one that did not come: one read's limit of
    // the link. (NAK is no "wait": a register that sends it for ever must
    // not hold the exchange.)
    int nakLimitMs() const;
    // A stretch of WACKs: the register works on its answer and says "wait".
    // Each WACK must come within the link's read limit, as any character.
    // With somebody at the program the register is waited for as long as it
    // says so: after a second the status line says since when, and Esc
    // breaks the exchange off. With nobody there (Unattended) the stretch
    // ends the exchange once it has lasted Unattended::deviceWaitLimitMs(),
    // with words that say the register kept asking to wait.
    class WackStretch;
    void writeOrRaise(const QByteArray &data);
    void reopenLink();
    void hubPacing();
    // Pumps until Ctrl (true) or Esc (false).
    bool waitConfirm();
    // Pumps; Esc raises the user break.
    void pumpOrBreak();
    void sleepPumping(int ms);
    bool versionRequest(TRuvikPacketType type, bool showDlg);
    QByteArray decodedField(TRuvikPacketType type, int packetNo, int field);
    void insertStartPacket(int at);
    // "Wysyłano:" and what frame i of TxPackets is, for the register's
    // refusal of it (a line break first); empty when nothing tells.
    QString sentText(int i) const;
    void setUpPortComponent(TKYXCommDevice &c, TKYXDCBFlags flags);
    bool readLink(QByteArray &Buffer, int Len, const QByteArray &aEOF);
    // With EnableLogging: opens the transmission monitor for this client once
    // (a monitor that cannot be had shows a box and switches logging off).
    void attachMonitor();
    void connectNetwork();
    bool tcpWrite(const QByteArray &data);
    // The characters that arrive within the limits: the hub per character
    // (Timeout each), TCP for the whole read; Esc ends the wait.
    // TotalLimit (ms, -1 none) bounds the whole hub read; AnyData ends a TCP
    // read as soon as something came.
    QByteArray hubReadStrTimeout(int Len, int Timeout, int TotalLimit = -1);
    QByteArray tcpReadStrTimeout(int Len, int Timeout, bool AnyData = false);
    // Collects a frame from the hub or TCP within the reception's read limit;
    // bytes that came after the frame stay in FPending for the next read.
    QByteArray readNetworkFrame(bool hub);
    // Everything the link holds at this moment, taken without waiting.
    QByteArray takeWaiting();
    // The same, left where the next read finds it (FPending): a look at what
    // came after a frame, never a loss of it.
    const QByteArray &waitingBytes();
    // Up to Len bytes of FPending, no further than a byte of aEOF.
    QByteArray takePending(int Len, const QByteArray &aEOF);
    // Pumps and turns an Esc latched since the last look into FBreak.
    void pump();
    // A write on the serial port that ended by a time-out (held to the
    // unattended limit, or to the port's write time-out): the register held
    // the transfer; the box says for how long.
    [[noreturn]] void raiseHeldWrite();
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
    // Bytes that came after a frame, on every link: read first by the next
    // read; gone when the link closes or is purged.
    QByteArray FPending;
    int FUdpTimeOut = 3000;
    int FTcpTimeOut = 12000;
    int FTimeout = 0;

    QList<QByteArray> FTxPackets;
    QStringList FTxPacketsInfo;
    QList<QByteArray> FRxPackets;
    // The frame the reception last kept, for the whole exchange (the caller
    // may take Packets() away between step-mode calls): the one a register
    // sends again when the link was opened anew before its ACK reached it.
    QByteArray FLastKeptFrame;
    int FKeptInExchange = 0;
    // Frames dropped as the frame kept last sent again (or in doubt), since
    // it was kept: those that came after our ACK, and those that answered our NAK.
    int FRepeatsAfterAck = 0;
    int FRepeatsAfterNak = 0;
    // Since the last ACK of the reception: a NAK asked for a frame again, and
    // an STX came before it (the register had that ACK and began the next frame).
    bool FNakSinceAck = false;
    bool FNextFrameBegun = false;
    // Our questions of the reception (the ACK, and the NAKs after it) whose
    // answers have not come; and copies of the frame kept last still to
    // come: answers to NAKs sent before our ACK of it, each the register
    // sending that frame again before it had the ACK (a frame that came
    // later than our read limit, then its copy).
    int FAnswersDue = 0;
    int FCopiesDue = 0;
    // Something came since our last ACK (its answer, or what stands for it).
    bool FAckAnswered = false;
    // The last thing that came was taken for a copy due.
    bool FStaleJustDropped = false;
    QList<int> FUncertainRepeats;
    // The request of the exchange (kptNone for a programming exchange): it
    // tells which answer frames name themselves. LoadPackets hands it to SendPackets.
    TRuvikPacketType FRequestType = kptNone;
    TRuvikPacketType FLoadingType = kptNone;
    QString FProcessName;
    QString FLastExchangeError;
    TRuvikPacketType FResultPacketsType = kptNone;
    bool FSendEOT = true;
    bool FSendNak = false;
    bool FStepModeFirstPacket = false;
    int FNakCount = 0, FAckCount = 0;
    qint64 FLastHubPause = 0;
    qint64 FTransmitStart = 0;
    int FApplVersion = -1;
    bool FExtendedProtocol = false;
    bool FErrorCorrectionNeeded = false;
    QObject *FKeyWatch = nullptr;
    bool FMonitorHeld = false;
    // Texts written masked to the monitor and the log (a password in a frame).
    QList<QByteArray> FLogSecrets;
    QByteArray maskedForLog(const QByteArray &data) const;
    // Programming helpers (RuvikProgramming.cpp).
    void beginTable(char task, int subType, const QString &startInfo, const QString &process);
    void addData(const QByteArray &packet, const QString &info);
    void sendOneShot(char task, int subType, const QString &startInfo, const QString &process,
                     const QByteArray &packet, const QString &info);
};

// The cash-register driver, created on first use (main() creates it after the
// printer driver) and kept until ReleaseRuvikDevice() at exit.
TRuvikDevice &RuvikDevice();
void ReleaseRuvikDevice();
