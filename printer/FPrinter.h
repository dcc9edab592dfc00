#pragma once
// TFPrinter: the program's one driver of a fiscal printer (the global
// FPrinter()). It owns the link and frames every printer command on it:
//
// Link. Open(port, PC2) opens a serial port ("COMn", or a device path such as
// /dev/ttyUSB0), a parallel port ("LPTn": write only), a channel of the
// device hub ("VUXCOMMHUB ..." names, see the channel table in
// PrinterProtocol.h) or, when UseTCPConnection is set, the TCP connection to
// IP:TCPPort. "BRAK" (or an empty name) means no port: commands on that side
// are refused with "Wybierz port". The PC2 side is a second, independent
// side; the program always uses the main side (PC2 false).
//
// Framing. Write(text, mode) frames a command (ESC 'P' text [XOR checksum]
// ESC '\'), wraps it in R58 packets when that protocol is in force, and sends
// it; Read(marker, len) collects one reply: with a marker up to ESC '\',
// without one exactly len bytes. Everything is synchronous on the calling
// (GUI) thread; every wait is bounded by its time-out, pumps the UiServices
// and ends on Esc (ui().cancel()).
//
// Errors (see PrinterExceptions.h): port time-outs, port and system errors
// and a confirmed Esc on the serial port or hub raise EPX280CommError (the
// port error box first unless a timed read asked for none); Esc during a TCP
// wait shows its box and raises FiscalPrinter::ECommError; errors of the TCP
// client (ETcpError: connect, send, read time-out) and of the hub client
// (EHubError) reach the caller as they are. A command whose reply does not
// come raises the time-out error instead of returning an empty answer.
//
// Queries built on the framing: error texts and modes, identity (unique
// number, version, model), the fiscal-memory summary and its read-out record
// by record, and the printer check before a device verification.

#include "foundation/serial/KYXCommDevice.h"
#include "platform/Deadline.h"
#include "platform/TcpClient.h"
#include "printer/FMRecord.h"
#include "printer/FPrinterTypes.h"
#include "printer/PrinterExceptions.h"
#include "printer/R58Packets.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class HubClient;
class Deadline;
class CommandText;

class TFPrinter
{
public:
    TFPrinter();
    ~TFPrinter();
    TFPrinter(const TFPrinter &) = delete;
    TFPrinter &operator=(const TFPrinter &) = delete;

    // ---- link ------------------------------------------------------------------
    // Opens the side on the named port, hub channel or (main side, with
    // UseTCPConnection) the TCP link. False for "BRAK"/empty and when a port
    // or hub channel cannot be opened (after the box "Nie można otworzyć
    // portu <name>. Zmień port !", or that another program holds the port;
    // the side keeps its earlier port name).
    // A failed TCP connection raises ETcpError; a hub that is not there even
    // after a second try raises EHubError, and so does a hub service that
    // does not answer (EHubError::Timeout, after its one wait: its message
    // says to check that the service runs).
    bool Open(const QByteArray &port, bool PC2);
    // Whether the main side's port did not open because another program
    // holds it (its lock and exclusive hold): the box then says so instead
    // of asking for another port, in the words of PortHeldElsewhereText.
    bool PortHeldElsewhere() const;
    static QString PortHeldElsewhereText(const QByteArray &port);
    // Disconnects the side's hub link (one whose hub session has ended is
    // only forgotten) or switches its port off; never raises.
    void Close(bool PC2);
    void Reopen();
    // Purges both sides (hub link or port) and drops what a TCP link or the
    // R58 reception holds unread.
    void ResetCommunication();
    // The port settings: the hub channel dialog for a hub port name, else the
    // serial port settings dialog of the side's port.
    void CommProperty(bool PC2);

    const QByteArray &PortName() const { return FPortName; }
    void SetPortName(const QByteArray &v) { FPortName = v; }
    const QByteArray &PC2PortName() const { return FPC2PortName; }
    void SetPC2PortName(const QByteArray &v) { FPC2PortName = v; }
    TKYXCommDevice &COMPort() { return *FCOMPort; }
    TKYXCommDevice &port() { return *FCOMPort; }
    TKYXCommDevice &PC2COMPort() { return *FPC2COMPort; }
    bool HubMode() const { return FHubMode; }
    int GetChannelID() const { return FChannelID; }
    int ChannelID() const { return FChannelID; }
    QByteArray GetChannelName() const { return FChannelName; }
    QByteArray ChannelName() const { return FChannelName; }
    // 1 serial, 2 parallel, 0 not known yet.
    int PortType() const { return FPortType; }

    // TCP link of the main side.
    QByteArray GetIP() const;
    void SetIP(const QByteArray &host);
    QByteArray IP() const { return GetIP(); }
    int GetPort() const;
    void SetPort(int port);
    int TCPPort() const { return GetPort(); }
    void SetTCPPort(int port) { SetPort(port); }
    bool GetUseTCPConnection() const { return FUseTCPConnection; }
    bool UseTCPConnection() const { return FUseTCPConnection; }
    // False disconnects the TCP client; True disconnects and connects it again.
    void SetUseTCPConnection(bool value);
    // (Re)connects the TCP client with a 3000 ms connect time-out.
    void Connect();

    // The hub service's socket (tests point the driver at their own hub).
    void SetHubSocketPath(const QString &path);
    int HubTimeOut() const { return FHubTimeOut; }
    void SetHubTimeOut(int ms) { FHubTimeOut = ms; }
    int HubStandardTimeout() const { return FHubStandardTimeout; }
    int HubTestTimeOut() const { return FHubTestTimeOut; }
    // How long a TCP reply read waits for its end marker (5000 ms).
    int TcpReplyTimeout() const { return FTcpReplyTimeout; }
    void SetTcpReplyTimeout(int ms) { FTcpReplyTimeout = ms; }
    // How long the R58 probe waits for its answer over TCP (100 ms; tests
    // on a busy machine give a printer that does answer more room).
    int R58ProbeTcpTimeout() const { return FR58ProbeTcpTimeout; }
    void SetR58ProbeTcpTimeout(int ms) { FR58ProbeTcpTimeout = ms; }

    // ---- properties --------------------------------------------------------------
    TProtocolVersion ProtocolVersion() const { return FProtocolVersion; }
    void SetProtocolVersion(TProtocolVersion v) { FProtocolVersion = v; }
    TCharacterSet CharacterSet() const { return FCharacterSet; }
    void SetCharacterSet(TCharacterSet v) { FCharacterSet = v; }
    TR58COM R58COM() const { return FR58COM; }
    void SetR58COM(TR58COM v);
    TPrinterVersion PrinterVersion() const { return FPrinterVersion; }
    // Only the field: the keyboard layouts and form fonts the variant once
    // switched have no meaning here.
    void SetPrinterVersion(TPrinterVersion v) { FPrinterVersion = v; }
    bool FMEOF() const { return FFMEOF; }
    const TOnProgress &OnProgressCallback() const { return FOnProgressCallback; }
    void SetOnProgressCallback(TOnProgress cb) { FOnProgressCallback = std::move(cb); }
    bool LastTransferOK() const { return FLastTransferOK; }
    const QByteArray &SentSequence() const { return FSentSequence; }
    bool Diagnostic() const { return FDiagnostic; }
    int AutoError() const { return FAutoError; }
    const QByteArray &AutoSeqID() const { return FAutoSeqID; }
    const QByteArray &IgnoredParameter() const { return FIgnoredParameter; }
    void SetIgnoredParameter(const QByteArray &v) { FIgnoredParameter = v; }
    const QByteArray &FiscVersion() const { return FFiscVersion; }
    const QByteArray &ApplVersion() const { return FApplVersion; }
    bool CalculateReceiptPrintTime() const { return FCalculateReceiptPrintTime; }
    void SetCalculateReceiptPrintTime(bool v) { FCalculateReceiptPrintTime = v; }
    int DiscountCalculationType() const { return FDiscountCalculationType; }
    void SetDiscountCalculationType(int v) { FDiscountCalculationType = v; }
    int DepositCalculationType() const { return FDepositCalculationType; }
    void SetDepositCalculationType(int v) { FDepositCalculationType = v; }
    const QByteArray &OptionalCashName() const { return FOptionalCashName; }
    void SetOptionalCashName(const QByteArray &v) { FOptionalCashName = v; }
    const QByteArray &OptionalCashierName() const { return FOptionalCashierName; }
    void SetOptionalCashierName(const QByteArray &v) { FOptionalCashierName = v; }
    // Optional monitors of the bytes sent and received (none in the program).
    std::function<void(const QByteArray &)> SentSequenceMemo;
    std::function<void(const QByteArray &)> ReadSequenceMemo;
    bool EditSequenceMode() const { return FEditSequenceMode; }
    void SetEditSequenceMode(bool v) { FEditSequenceMode = v; }
    // Optional panel showing the printer's answer time (none in the program).
    std::function<void(const QString &)> TimePanel;
    TTimeMeasuringType TimeMeasuringType() const { return FTimeMeasuringType; }
    void SetTimeMeasuringType(TTimeMeasuringType v) { FTimeMeasuringType = v; }
    bool UserCancel() const { return FUserCancel; }
    bool HideNextError() const { return FHideNextError; }
    void SetHideNextError(bool v) { FHideNextError = v; }
    bool BlockTransfer() const { return FBlockTransfer; }
    // The error table, one "code=text" line per entry (code page 1250).
    const QList<QByteArray> &Errors() const { return FErrors; }

    // ---- framing -------------------------------------------------------------------
    // Frames (mode fsAddCRC/fsAddFrame), wraps for the protocol in force and
    // sends one command; with block writing on, collects it instead.
    void Write(const QByteArray &sbuff, int mode, bool PC2);
    // One reply into sbuff, whose text on entry is the end marker (empty or a
    // single 0x00: exactly len bytes). On a serial or TCP link any marker
    // means "up to ESC '\'"; on a hub link the marker text itself. A reply
    // that does not come in time leaves sbuff empty. What came after the
    // reply's end (the printer's next answer, written with it) is kept for
    // the next read, on every link; a purge (ResetCommunication) drops it.
    void Read(QByteArray &sbuff, int len, bool MsgBox, bool PC2);
    // Read with the link's time-outs set to TimeOut for the call and without
    // the port error box. True when Read returned (with a marker and a silent
    // printer: True with an empty sbuff, which callers treat as no answer);
    // False on a link error; a user break is raised again.
    bool ReadTimeOut(QByteArray &sbuff, int len, int TimeOut);
    // Clears sbuff, then collects bytes until aEOF (kept; True), len bytes
    // (True) or TimeOut ms (False, sbuff holding what came). Byte by byte, so
    // what follows aEOF stays unread. On a hub link as ReadTimeOut with aEOF
    // as the marker.
    bool ReadTimeOutEx(QByteArray &sbuff, int len, int TimeOut, char aEOF);
    // As ReadTimeOutEx, but takes whatever is waiting at once and ends as
    // soon as aEOF1 occurs anywhere in sbuff (bytes after it remain in sbuff).
    bool ReadTimeOutEx2(QByteArray &sbuff, int len, int TimeOut, char aEOF1);
    // Sends ENQ (status) or DLE (device status) and reads the status byte; 0
    // when nothing usable came.
    void ReadStatusByte(char Command, quint8 &StatusByte);
    // Probes whether the printer answers in R58 packets. Errors of the
    // exchange reach the caller.
    bool IsR58();
    // Switches to prVESTRAK_R58 when the probe says so; never raises.
    void SetProtocolAuto();
    void EnterBlockWrite();
    void ExitBlockWrite();
    void ResetBlockWrite();
    void EnterBlockTransfer() { FBlockTransfer = true; }
    void ExitBlockTransfer() { FBlockTransfer = false; }
    // Sends hand-made frames after converting their Polish letters to the
    // printer's code page and giving them new checksums.
    void WriteSequence(const QByteArray &sequence);
    // A reply frame's checksum test: ESC 'P' body two-hex-digits ESC '\'.
    static bool CheckPacketCRC(const QByteArray &aPacket);
    // A Windows-1250 text in the printer's code page (only the 18 Polish letters change).
    QByteArray StrPX280(const QByteArray &str) const;
    static QByteArray PTUToPX280PTU(const QByteArray &PTU);
    static QByteArray StrToHex(const QByteArray &str);
    void DisableOperations() {}
    void EnableOperations() {}

    // Packet helpers of the framing (byte for byte as on the wire).
    QByteArray R58Packets(const QByteArray &data) const;
    static QByteArray HSPacket(const QByteArray &data);
    static QByteArray UnpackHSPacket(const QByteArray &data);
    static QByteArray TaxiFrame(const QByteArray &text, bool withCR);

    // ---- error texts and modes -----------------------------------------------------------
    // "<text> (Kod błędu: <code>)", "" for 0, "Nieznany błąd " for a code without text.
    QByteArray GetErrorStr(int ErrorCode) const;
    // Asks the printer for its last error code; 65535 when the answer has none.
    int GetLastError();
    // Error mode 0..5 of the driver and the printer; other values do nothing.
    void SetErrorMode(int mode);
    void SetPrinterErrorMode(int mode);

    // ---- identity ------------------------------------------------------------------------
    // The text after the last '/' of the "#u" answer (blanks possible); empty
    // when the printer does not answer.
    QByteArray ReadPrinterUniqueNo();
    // PosNet: the text after "#R" of "#v"; else the text after "#V" of "1$v",
    // whose first two '/' fields become FiscVersion and ApplVersion. Time:
    // milliseconds of the wait for the answer.
    void ReadVersion(bool PosNet, QByteArray &VersionText, qint64 &Time);
    TPX280Printer GetPrinter();

    // ---- fiscal memory -----------------------------------------------------------------------
    TFiscalMemoryInfo ReadFiscalMemoryInfo();
    // Positions the reading at the first record from a date (texts sent as
    // they are: year less 2000, month, day...) or at daily report Number,
    // for packet version VersionEx; no answer is read.
    void FMSetFirstRecord(const QByteArray &Year, const QByteArray &Month, const QByteArray &Day,
                          const QByteArray &Hour, const QByteArray &Minute, const QByteArray &Second, int VersionEx);
    void FMSetFirstRecord(const QByteArray &Number, int VersionEx);
    // Reads the next record into FMRecord (only its kind and that kind's
    // fields are written). A wrong checksum shows its box and the record is
    // used; FMEOF is set by the end-of-data record.
    void FMReadRecord(RFMRecord &FMRecord, bool NewMacedonianVersion, bool ReadAgain);

    // ---- electronic copy -----------------------------------------------------------------
    // Downloads run packet by packet in the timed reads (Config().Timeout per
    // packet over a port, the TCP reply time-out over TCP), with the packet
    // size of Config().BigPackets. A packet that fails is asked again three
    // times; a file packet that still fails is a gap, and a file with gaps is
    // fetched once more in dfHex to fill them. False means the printer did
    // not deliver the file (it has none of that name, or its packets could
    // not be read). A printer that stops answering in a file transfer raises
    // EPrinterSilent after ECopyMaxGapsInARow gaps in a row (naming the file
    // as one being downloaded only when a packet of it came, else as the
    // file asked for); a link that is gone (the TCP connection closed, the
    // hub's session broke or its device went, the line hung up), found by a
    // read or by the send of a request, raises ELinkLost at once, in any
    // transfer. Esc (after the
    // question on a port) raises EPX280CommError, over TCP ECommError. Text
    // from outside that would reach the command or a path unchecked raises
    // EUnsafeText, and nothing is sent.
    //
    // A file is stored through a temporary file: until a transfer has
    // succeeded and the file is written whole, an earlier file of the same
    // name stays as it was. A file that cannot be written raises EFileError.

    // One "@EP" request; no reply is read. A send that finds the link gone
    // (the TCP connection closed or never made, the hub that cannot reach
    // the printer or is gone, the line hung up) raises ELinkLost; any other
    // failed send (one that timed out) is swallowed and shows as a missing
    // reply, unless it was a user break.
    void ECopyRead(int aIndex, const QByteArray &aFrom, const QByteArray &aTo, int lType, const QByteArray &aDir,
                   TDataFormat aDataFormat, bool aReadCache);
    // A packet's data field decoded (see ECopyPackets::extractData).
    static QByteArray ExtractData(const QByteArray &aData, TDataFormat aDataFormat);
    // One transfer: the cache (aReadCache; from "0" to "99999999") or the
    // file aFrom of device folder aUniqueID. Each whole file goes to
    // onFileDownloaded (may be empty) with the name the printer gave it. True
    // when the printer ended the transfer and some packet carried data. With
    // aOneFileMode false every file of the transfer is delivered on its own
    // and a gap ends the transfer with false (a second pass would restart
    // the whole range). A packet is taken only as the next packet of the
    // file asked for: its name is that file's (the cache's, a series' file's:
    // the name of its first packet) and its number follows the number of the
    // packet taken last. A packet that came after its time-out, and so was
    // asked again, is taken once: the printer's copies of it (its number,
    // end mark and data) are dropped, and so are older packets of the file
    // and packets of another file (late answers), also those still on the
    // line when the transfer ends. A packet that fits none of that fails the
    // transfer: nothing is stored.
    bool ECopyGetFiles(const QByteArray &aFrom, const QByteArray &aTo, const TOnFileDownloaded &onFileDownloaded,
                       bool aOneFileMode, const QByteArray &aUniqueID, bool aReadCache);
    // The driver's own file handler: keeps the file in LastFileData.
    void onFileFinish(const QByteArray &aData, const QByteArray &aFileName);
    // One file by name ("id.txt", "idhist.txt"), or with aReadCache the cache
    // memory, stored as aSaveFile (its folder must exist). Resets the
    // progress counters. True when the file came and was stored.
    bool ECopyGetFile(const QByteArray &aFileName, const QString &aSaveFile, const QByteArray &aUniqueID,
                      bool aReadCache);
    // The file of daily report aReportNo ("%4.4d.txt", with aFiscal
    // "%4.4d.bz" from the fiscal drive), asked for in the device folder made
    // of aUniqueID (trimmed; its first character '-' unless aInternal) and
    // stored as aSavePath + "%4.4d/" (the hundreds folder) + the file name;
    // aFileName receives that path, or empty. The progress counters go on.
    bool ECopyGetFileByNo(int aReportNo, const QString &aSavePath, bool aFiscal, QString &aFileName,
                          const QByteArray &aUniqueID, bool aInternal);
    // The number of the first daily report dated within the range, from the
    // fiscal memory (its first 30 records from aFromDate on) or else from
    // the printer's electronic copy. aToNo is always 0. Errors of the
    // fiscal-memory reads reach the caller.
    bool ECopyGetReportRange(TDateTime aFromDate, TDateTime aToDate, int &aFromNo, int &aToNo);
    // The file last handed to onFileFinish, and the transfer counters.
    const QByteArray &LastFileData() const { return FLastFileData; }
    // Why the last transfer that gave False delivered nothing, in Polish
    // ("drukarka nie ma tego pliku", a link error's message); empty after a
    // transfer that succeeded.
    const QString &LastECopyError() const { return FLastECopyError; }
    // True when the last transfer that gave False had given a packet up and
    // the printer's answers came all the same, later than the reads waited
    // (read off the line afterwards): the printer sent the file, too late.
    // False after one whose given-up packets never came, and after success.
    bool LastECopyCameLate() const { return FLastECopyCameLate; }
    // True once the last transfer (however it ended) got a good packet of
    // its file from the printer, one with data or one that more follow: the
    // printer holds that file and began to send it. Its answer for a file it
    // has not got (the end of the transfer, no data) is no such packet, and a
    // transfer that failed before any says nothing of whether it holds it.
    bool LastECopyBegun() const { return FLastECopyBegun; }
    // True when the last transfer of a file by name failed because the
    // printer has not got that file: its answer to the request that opened
    // the transfer, read as the first answer after it with nothing asked
    // again, was an end (of the transfer, or of a file without data) with
    // no data under the file's own name. Nothing else tells so: the same
    // answer to "again" or "next" (what a printer switched off and on,
    // knowing of no transfer, says), one under another name, an answer that
    // does not parse or none at all leave it false, as does every transfer
    // that began.
    bool LastECopyNotHeld() const { return FLastECopyNotHeld; }
    qint64 DataTransfered() const { return FDataTransfered; }
    qint64 TransferSpeed() const { return FTransferSpeed; }

    // ---- device verification ---------------------------------------------------------------
    // Reopens the link through the main window's link set-up (when one is
    // registered), switches to R58 when the printer answers it and tells a
    // printer (true) from a cash register (ENQ answered with ACK).
    bool CheckIfPrinter();
    // Has the printer confirm a document: aData its text as printed
    // (Windows-1250; sent in the printer's code page in pieces of 200
    // bytes), aHashCode its control number, aID a QDW_ECOPY_COM_VERYFICATION_
    // TYPE_ kind, aUniqueID the device's unique number. True: confirmed;
    // false: the printer denied it. An exchange that fails or that no printer
    // answers is no verdict: it raises FiscalPrinter::ECommError after its
    // box (a user break raises as the link does). A unique number of another
    // form, or a control number or text holding a control byte (which would
    // break the frame), raises EUnsafeText before anything is sent; any other
    // control number, empty ones included, goes out as given for the printer
    // to judge. A cash register on the link raises EPX280Error.
    bool CheckReceipt(const QByteArray &aData, const QByteArray &aHashCode, int aID, const QString &aUniqueID);
    // The same for the data block of a stored electronic-copy file (sent in
    // pieces of 128 bytes as hex, with a status poll between pieces) and the
    // signature that follows it.
    bool CheckFile(const QByteArray &aData, const QByteArray &aHashCode, int aID, const QString &aUniqueID);

    // ---- commands of the driver's interface ------------------------------------------------
    // The program's windows call none of these. Each builds one command and
    // sends it framed with its checksum on the main side (the queue commands
    // on the side asked) unless said otherwise; the queries read one reply.
    // Caller texts that would end a field or the frame early raise
    // EUnsafeText and a line list shorter than the count it goes with raises
    // ERangeError, both before anything is sent. Line lists may be null
    // (no list). Link errors are those of Write and Read; a query whose reply
    // does not come raises the time-out error. Card and patient data reach
    // the transmission log as '*'.

    // Programming and port queues (FPrinterProgramming.cpp).
    void WriteDateAndTime(const QByteArray &Year, const QByteArray &Month, const QByteArray &Day,
                          const QByteArray &Hour, const QByteArray &Minute);
    void SetPTU1(const QByteArray &ptuA, const QByteArray &ptuB, const QByteArray &ptuC, const QByteArray &ptuD,
                 const QByteArray &ptuE, const QByteArray &ptuF, bool UseDate, const QByteArray &Year,
                 const QByteArray &Month, const QByteArray &Day);
    // Used rates of PTUs (4 when Used is 0).
    void SetPTU2(const QList<QString> *PTUs, qint32 Used, bool PosNet, bool UseDate, const QByteArray &Year,
                 const QByteArray &Month, const QByteArray &Day);
    // The header's lines (CR between them) in Windows-1250.
    void SetHeader(const QByteArray &text);
    // The header as the printer holds it; a checksum that does not match is
    // shown in a box and the header still returned. An answer longer than
    // any header raises EPX280CommError.
    void ReadHeader(QByteArray &text);
    void SetNIP(const QByteArray &NIP1, const QByteArray &NIP2, qint32 mode, bool Macedonia);
    void SetDenomination();
    void SetUniqueID(const QByteArray &UniqueID, bool Macedonia);
    void ProgramExchangeRate(const QByteArray &CurrencyName, const QByteArray &ExchangeRate);
    // 0 when the answer holds no number.
    qint32 GetQueueSize(qint32 aPortNo, qint32 aQueue, bool PC2);
    // Up to aSize bytes of the port's queue, as hexadecimal text.
    QByteArray ReadQueue(qint32 aPortNo, qint32 aSize, bool PC2);
    // aBuffer: hexadecimal text, two digits per byte (an odd length or
    // another character raises EUnsafeText).
    void WriteQueue(qint32 aPortNo, const QByteArray &aBuffer, bool PC2);
    void ClearQueue(qint32 aPortNo, qint32 aQueue, bool PC2);

    // Information queries (FPrinterInfo.cpp). Time: milliseconds of the wait
    // for the answer. Lists of lines are cleared and filled with labelled
    // Polish lines.
    void ReadPrinterInfo(const QByteArray &Question, QList<QString> &Strings, qint64 &Time);
    void ReadCashInfo(QList<QString> &Strings, bool Param22, bool Param23, bool VESTRAKiC, bool Macedonia,
                      qint64 &Time);
    void ReadDocumentsInfo(QList<QString> &Strings, qint64 &Time);
    void ReadAdditionalCashInfo(QList<QString> &l, qint64 &Time);
    // "A = 12,34", one line per totalizer.
    void ReadTotals(QList<QString> &Totals, bool PosNet, bool PTUG);
    QByteArray ReadCashLevel();
    // Appends the letters of the rates in use.
    void ReadPTUs(QByteArray &PTUs, bool PosNet, bool PTUG);
    // 'YYYY-MM-DD HH:NN'; a field that is not a number raises EConvertError.
    void ReadDateAndTime(QByteArray &DateTime, qint64 &Time);
    QByteArray SalePossibility(const QByteArray &Name, const QByteArray &PTU);
    QByteArray ReadExchangeRate(const QByteArray &CurrencyName);
    void ReadEFTAuthorizationInfo(QByteArray &State, QByteArray &Error, QList<QString> &Info);
    QByteArray ReadCurrentReceiptValue();
    // "Nie testowany", "Błąd" or "OK".
    QString TestResult(int item);
    void DatabaseTest(int mode, const QByteArray &Name, const QByteArray &PTU);
    // With Diagnostic on: raises EPX280Error "Błąd drukarki fiskalnej!" when
    // the printer reports an error.
    void Diagnose();

    // Sale, receipt and cash (FPrinterSale.cpp).
    void SetNotFiscalDocumentsPrintMode(int mode);
    void ReceiptOpen(int LinesCount, const QList<QString> *HdrStrings, bool Return, bool Macedonia);
    void InvoiceOpen(int LinesCount, const QList<QString> *HdrStrings, const QByteArray &Number,
                     const QByteArray &NIP, int Description, bool Margin);
    void ReceiptLine(int LineNumber, const QByteArray &Name, const QByteArray &Quantity, const QByteArray &PTU,
                     const QByteArray &Price, const QByteArray &Amount, const QByteArray &Discount,
                     const QByteArray &DiscDescNo, const QByteArray &DiscDesc, const QByteArray &Plu);
    void IncDepositIn(const QByteArray &Amount, const QByteArray &Nr, const QByteArray &Quantity);
    void DecDepositIn(const QByteArray &Amount, const QByteArray &Nr, const QByteArray &Quantity);
    void IncDepositOut(const QByteArray &Amount, const QByteArray &Nr, const QByteArray &Quantity);
    void DecDepositOut(const QByteArray &Amount, const QByteArray &Nr, const QByteArray &Quantity);
    void ReceiptCancel(int EndType, const QByteArray &NrSys);
    void ReceiptClose1(const QByteArray &CashierInfo, const QByteArray &Discount, const QByteArray &Total,
                       const QByteArray &Cash, const QList<QString> *FtrStrings, int EndType, int DiscountType,
                       bool ShortEnd, bool Macedonia, const QByteArray &Cash2);
    void CloseInvoice(const QByteArray &CashierInfo, const QByteArray &Discount, const QByteArray &Total,
                      const QByteArray &Cash, const QList<QString> *FtrStrings, const QByteArray &PayIn,
                      const QByteArray &Buyer, const QByteArray &Seller, int BuyerDispIdx, int SellerDispIdx);
    void ReceiptClose2(const QByteArray &CashierInfo, const QByteArray &Total, const QByteArray &Cash, bool UseCash,
                       const QByteArray &Card, const QByteArray &CardName, bool UseCard, const QByteArray &Cheque,
                       const QByteArray &ChequeName, bool UseCheque, const QByteArray &Voucher,
                       const QByteArray &VoucherName, bool UseVoucher, const QByteArray &DepositIn, bool UseDepIn,
                       const QByteArray &DepositOut, bool UseDepOut, const QByteArray &Rest, bool UseRest,
                       const QList<QString> *FtrStrings, const QByteArray &Discount, int DiscountType, int EndType,
                       bool ShortEnd, int FtrStrsMaxCnt, bool Macedonia, const QByteArray &Cash2,
                       const QByteArray &CardCurrency, const QByteArray &ChequeCurrency,
                       const QByteArray &VoucherCurrency);
    void PaymentForms(bool Dec, int Kind, const QByteArray &Name, const QByteArray &Amount, bool Macedonia,
                      const QByteArray &Currency);
    void PaymentForms2(bool Dec, int Kind, const QByteArray &Name, const QByteArray &Amount, const QByteArray &Rate,
                       const QByteArray &Value);
    void ReceiptClose3(const QByteArray &CashInfo, const QByteArray &CashierInfo, const QByteArray &Total,
                       const QByteArray &Dsp, const QByteArray &Cash, bool UseCash, const QList<QString> *Payments,
                       const QList<QString> *PaymentTypes, const QList<QString> *PaymentNames, const QByteArray &Rest,
                       bool UseRest, const QList<QString> *DepIns, const QList<QString> *DepInNumbers,
                       const QList<QString> *DepInQuantities, const QList<QString> *DepOuts,
                       const QList<QString> *DepOutNumbers, const QList<QString> *DepOutQuantities,
                       const QByteArray &Discount, int DiscountType, bool DiscDescPresent, const QByteArray &DiscDesc,
                       const QList<QString> *FtrStrings, int EndType, bool ShortEnd, const QByteArray &SysNumber);
    void CardTransaction(const QByteArray &CashInfo, const QByteArray &CashierInfo, const QByteArray &ReceiptNumber,
                         const QByteArray &Client, const QByteArray &Terminal, const QByteArray &CardName,
                         const QByteArray &CardNumber, const QByteArray &Month, const QByteArray &Year,
                         const QByteArray &Code, const QByteArray &Amount, bool SkipCashInfos, int PrintOption);
    void CardTrsReturn(const QByteArray &CashInfo, const QByteArray &CashierInfo, const QByteArray &ReceiptNumber,
                       const QByteArray &Client, const QByteArray &Terminal, const QByteArray &CardName,
                       const QByteArray &CardNumber, const QByteArray &Month, const QByteArray &Year,
                       const QByteArray &Code, const QByteArray &Amount, bool SkipCashInfos, int PrintOption);
    // Framed without a checksum.
    void Display(int Ps, const QByteArray &str);
    void OpenDrawer();
    void Feed(const QByteArray &LinesCount);
    // The bare BEL (in the packets of the protocol in force), no frame.
    void Beep();
    void IncCash(const QByteArray &Cash1, const QByteArray &Cash2, const QByteArray &CurrencyName);
    void DecCash(const QByteArray &Cash1, const QByteArray &Cash2, const QByteArray &CurrencyName);
    void CashLevelReport();
    void Login(const QByteArray &CashierInfo, const QByteArray &CashInfo);
    void Logout(const QByteArray &CashierInfo, const QByteArray &CashInfo);
    void DepositReturn(const QByteArray &Deposit);
    void CashReturn(const QByteArray &Amount);
    void CashReport();

    // Pharmacy (FPrinterPharmacy.cpp).
    void PharmReceiptOpen(int LinesCount, const QList<QString> *HdrStrings);
    void PharmReceiptLine(int LineNumber, const QByteArray &Name, const QByteArray &Quantity, const QByteArray &PTU,
                          const QByteArray &Price, const QByteArray &Amount, const QByteArray &Prescription,
                          const QByteArray &Oplata, const QByteArray &Plu);
    void PharmReceiptClose(const QByteArray &CashierInfo, const QByteArray &Total, const QByteArray &Cash,
                           const QByteArray &Oplata, const QList<QString> *FtrStrings);
    void PharmWycenaLeku(const QByteArray &Nazwa, const QByteArray &PostacDawka, const QByteArray &Opakowanie,
                         const QByteArray &PTU, const QByteArray &Ilosc, const QByteArray &KasaNr,
                         const QByteArray &Platne, const QByteArray &Prescription, const QByteArray &RefundacjaOpis,
                         const QByteArray &Wydal, const QByteArray &Wartosc, const QByteArray &Cena,
                         const QByteArray &VAT, const QByteArray &Oplata, bool NieDrukujLimit, const QByteArray &Limit,
                         bool NieDrukujPonadLimit, const QByteArray &PonadLimit, bool NieDrukujDoplata,
                         const QByteArray &Doplata, bool NieDrukujOplataPodst, const QByteArray &OplataPodst,
                         bool NieDrukujRefundacja, const QByteArray &Refundacja, const QByteArray &data,
                         const QByteArray &IloscLekospis, const QByteArray &Pacjent, const QByteArray &Lekarz,
                         const QByteArray &Refundator, const QByteArray &Wojewodztwo, int TrybPracyObcinacza);
    void PharmStornoWyceny(const QByteArray &Nazwa);
    void PharmKasowanieWycen();
    void PharmZamowienie(const QByteArray &Year1, const QByteArray &Month1, const QByteArray &Day1,
                         const QByteArray &Year2, const QByteArray &Month2, const QByteArray &Day2,
                         const QByteArray &Numer, const QByteArray &Osoba, const QByteArray &Przedplata,
                         const QByteArray &Pacjent, const QByteArray &Lekarz, const QByteArray &CopyCount,
                         bool SkipPrzedplata);
    void PharmWycenaRecepty(bool PosNet, bool DrukujRefundacje, bool DrukujLimit, bool DrukujDoplate,
                            bool DrukujMarze, bool DrukujTaxaLaborum, bool DrukujPacjenta, bool DrukujLekarza,
                            bool DrukujRefundatora, bool DrukujWojewodztwo, const QList<QString> *Recepty,
                            const QList<QString> *Nazwy, const QList<QString> *Dawki,
                            const QList<QString> *Opakowania, const QList<QString> *Ilosci,
                            const QList<QString> *Ceny, const QList<QString> *VATy, const QList<QString> *Wartosci,
                            const QList<QString> *Refundacje, const QList<QString> *Limity,
                            const QList<QString> *WartosciLimitow, const QList<QString> *Zaplaty,
                            const QByteArray &Recepta, const QByteArray &Numer, const QByteArray &Wartosc,
                            const QByteArray &WartoscDoLimitu, const QByteArray &ZaplataDoLimitu,
                            const QByteArray &Kasa, const QByteArray &Wydal, const QByteArray &Refundacja,
                            const QByteArray &Doplata, const QByteArray &Oplata, const QByteArray &Marza,
                            const QByteArray &TaxaLaborum, const QByteArray &Pacjent, const QByteArray &Lekarz,
                            const QByteArray &Refundator, const QByteArray &Wojewodztwo);
    // Wersja 0, 1 or 2; any other sends nothing.
    void PharmWycenaLekuRobionego(int Wersja, bool DrukujPrzyjal, bool DrukujZestawil, bool DrukujWydal,
                                  bool DrukujMarze, bool DrukujPacjenta, bool DrukujLekarza, bool DrukujRefundatora,
                                  bool DrukujWojewodztwo, const QByteArray &Nazwa, const QByteArray &Recepta,
                                  const QByteArray &Ilosc, const QByteArray &Przyjal, const QByteArray &Zestawil,
                                  const QByteArray &Wydal, const QList<QString> *Nazwy, const QList<QString> *Ilosci,
                                  const QList<QString> *Ceny, const QByteArray &PTU, const QByteArray &Wartosc,
                                  const QByteArray &VAT, const QByteArray &TaxaLaborum, const QByteArray &Oplata,
                                  const QByteArray &Pacjent, const QByteArray &Lekarz, const QByteArray &Refundator,
                                  const QByteArray &Wojewodztwo, const QByteArray &Marza,
                                  const QByteArray &StawkaVAT);
    void PharmOpisDzialania(const QByteArray &Nazwa, const QByteArray &Opis);
    void PharmKasowanieOpisu(const QByteArray &Nazwa);
    void PharmAdditionalPort(int NoFiscalPrinterType, int OuterPrinterDensity);
    void PharmCashReport(bool SevenTaxRates, const QByteArray &Year1, const QByteArray &Month1,
                         const QByteArray &Day1, const QByteArray &Hour1, const QByteArray &Min1,
                         const QByteArray &Year2, const QByteArray &Month2, const QByteArray &Day2,
                         const QByteArray &Hour2, const QByteArray &Min2, const QByteArray &CashInfo,
                         const QByteArray &CashierInfo, const QByteArray &ReceiptNumberBeg,
                         const QByteArray &ReceiptNumberEnd, const QByteArray &GrossA, const QByteArray &GrossB,
                         const QByteArray &GrossC, const QByteArray &GrossD, const QByteArray &GrossE,
                         const QByteArray &GrossF, const QByteArray &GrossG, const QByteArray &GrossTotal,
                         const QByteArray &ptuA, const QByteArray &ptuB, const QByteArray &ptuC,
                         const QByteArray &ptuD, const QByteArray &ptuE, const QByteArray &ptuF,
                         const QByteArray &PTUG, const QByteArray &PTUTotal, const QByteArray &CashBeg,
                         const QByteArray &CashEnd, const QByteArray &Zaliczki, char CharZ, bool SkipVATBlock,
                         bool SkipCashBlock);

    // Printer reports (FPrinterReports.cpp).
    void ShiftReport1(int ReportKind, const QByteArray &ShiftInfo, const QByteArray &CashierInfo);
    void ShiftReport2(const QByteArray &ShiftInfo, const QByteArray &CashierInfo, const QByteArray &ShiftBegStr,
                      const QByteArray &ShiftEndStr, const QByteArray &Income, const QByteArray &Cash,
                      const QList<QString> *Cards, const QList<QString> *CardNames, const QList<QString> *Cheques,
                      const QList<QString> *ChequeNames, const QList<QString> *Vouchers,
                      const QList<QString> *VoucherNames, const QByteArray &CashIn, const QByteArray &DepositIn,
                      const QByteArray &CashOut, const QByteArray &DepositOut, const QByteArray &CashLevel,
                      const QByteArray &ReceiptsCount, const QByteArray &CancelledCount,
                      const QByteArray &StornoCount, bool SendChequeNames, bool SkipUnusedParams);
    void ShiftReport3(const QByteArray &ShiftInfo, const QByteArray &CashInfo, const QByteArray &CashierInfo,
                      const QByteArray &ShiftBegStr, const QByteArray &ShiftEndStr, const QByteArray &Income,
                      const QByteArray &Outcome, const QByteArray &Cash, bool UseCash, const QList<QString> *Payments,
                      const QList<QString> *PaymentTypes, const QList<QString> *PaymentNames,
                      const QByteArray &CashIn, const QByteArray &DepositIn, const QList<QString> *DepIns,
                      const QList<QString> *DepInNames, const QByteArray &CashOut, const QByteArray &DepositOut,
                      const QList<QString> *DepOuts, const QList<QString> *DepOutNames, const QByteArray &CashLevel,
                      const QByteArray &ReceiptsCount, const QByteArray &CancelledCount,
                      const QByteArray &StornoCount);
    void PeriodicalReport(int Kind, const QByteArray &Y1, const QByteArray &M1, const QByteArray &D1,
                          const QByteArray &Y2, const QByteArray &M2, const QByteArray &D2, const QByteArray &N1,
                          const QByteArray &N2);
    void DailyReport(const QByteArray &Y, const QByteArray &M, const QByteArray &D);
    // Irreversible: asks first (No is the default button); only Yes sends.
    // No window of the program offers it.
    void EndFiscalMode();
    void DescriptorsReport();
    void WriteDescriptor(const QByteArray &Number, const QByteArray &Title, const QByteArray &Mask, bool LeftAlign);
    void AccountingReport(const QByteArray &Y1, const QByteArray &M1, const QByteArray &D1, const QByteArray &Y2,
                          const QByteArray &M2, const QByteArray &D2);
    void MonthlyReport(const QByteArray &Y, const QByteArray &M);

    // ---- port component events ---------------------------------------------------------------
    // Judges COMPort's last transfer: true, false on a user break, or raises
    // EPX280CommError (time-out, system or port error); purges unless true.
    bool COMPortOK();

private:

    // link internals
    bool isTcp(bool PC2) const { return !PC2 && FUseTCPConnection; }
    bool isHub(bool PC2) const { return PC2 ? FHubPC2Mode : FHubMode; }
    const QByteArray &sidePortName(bool PC2) const { return PC2 ? FPC2PortName : FPortName; }
    TKYXCommDevice &sidePort(bool PC2) { return PC2 ? *FPC2COMPort : *FCOMPort; }
    bool openHub(const QByteArray &port, bool PC2, const QByteArray &previousName);
    HubClient &hubClient();
    QByteArray &sideLink(bool PC2) { return PC2 ? FPC2Link : FLink; }
    void COMPortError(TKYXCommDevice *Sender);
    void COMPortUserBreak(TKYXCommDevice *Sender, TKYXCommOperation *Operation, bool &Cancel);
    // The question of a user break; on Yes purges and raises EPX280CommError.
    void confirmUserBreak();
    // Esc during a TCP wait: ECommError with its box.
    [[noreturn]] void tcpUserBreak();
    void InternalWrite(const QByteArray &aData);
    bool InternalRead(QByteArray &aData, int aLength);
    bool TcpWriteStr(const QByteArray &Buf, unsigned TimeOut);
    QByteArray TCPReadPrinterPacket();
    void DoWrite(bool PC2);
    void measureAnswerTime();
    // Reception
    QByteArray hubRead(const QByteArray &marker, int len, bool MsgBox, bool PC2);
    QByteArray receive(const QByteArray &marker, int len, bool PC2);
    QByteArray receiveSerialToEnd(bool PC2);
    QByteArray receiveR58(bool hasMarker, int len, bool PC2);
    // The link went away in the middle of an answer: raises ELinkLost saying so.
    [[noreturn]] void linkLost(const QString &why);
    // Whether the port's last write ended held back (see TKYXCommDevice).
    bool outputHeld() const;
    // Raises EOutputHeld for it, saying how long and what to check; the
    // line's output is let go on first.
    [[noreturn]] void raiseOutputHeld();
    // As ReadTimeOut, but a link that is gone raises ELinkLost instead of
    // giving False: the electronic-copy download must not take a lost link
    // for a packet that did not come.
    bool readTimeOutOnLiveLink(QByteArray &sbuff, int len, int TimeOut);
    bool timedRead(QByteArray &sbuff, int len, int TimeOut, bool lostLinkRaises);
    // Reads n raw bytes of an R58 answer from the port within `limit`.
    QByteArray readR58Raw(int n, bool PC2, const Deadline &limit);
    // R58 packets carry any byte, their count bytes 17 and 19 too: while they
    // are in use the serial port takes XON/XOFF as data; plain frames get the
    // port's flow control back.
    void syncR58FlowControl();
    int waitingBytes(bool PC2);
    // Pumps when due (a user break raises), then waits within `limit` (and
    // no longer than the pump allows) for bytes on the port; false when the
    // line hung up (then nothing more can come: the caller reads a byte so
    // that the port reports the hang-up). Bytes kept from an earlier read
    // end the wait at once.
    bool waitForInput(bool PC2, const Deadline &limit);
    // Bytes a read took off the link after the end of the answer it was
    // receiving: the start of what the printer sent next (a late answer and
    // the one after it written at once). Every read takes them first; a
    // purge of the link (ResetCommunication, and so every error's purge) and
    // a new link drop them.
    QByteArray &pendingIn(bool PC2) { return PC2 ? FPC2PendingIn : FPendingIn; }
    // The first `max` kept bytes (all with -1), taken.
    QByteArray takePending(bool PC2, qsizetype max = -1);
    // Keeps what a read took past the end of its answer, before what is kept already.
    void keepPending(bool PC2, const QByteArray &rest);
    // Exactly `len` bytes of the side (fewer after a time-out): the kept ones
    // first, the rest from the port or the TCP link. False when the port's
    // read failed (the caller judges it with COMPortOK).
    bool readCount(QByteArray &s, int len, bool PC2, bool *fromLink);
    void pumpAndCheckBreak(bool tcp);
    QByteArray hsCheck(QByteArray sbuff, bool &again);
    // A command's reply: Read with the marker of the protocol; raises the
    // time-out error when nothing came.
    QByteArray readReply(int len);
    [[noreturn]] void raiseTimeout();
    // The time-out's message: the plain one, or, when the program waited on
    // the user (a question on the screen) since the command went out, that
    // the printer stopped answering while the question stood.
    QString transferTimeoutText() const;
    void purgeAfterError();
    QByteArray replyEnd() const;
    void RefreshErrorStatus();
    void FMSetFirst(const QByteArray &command);
    // electronic copy and verification internals
    void reportProgress(qint64 bytes);
    void storeFile(const QString &path, const QByteArray &data, bool logSteps);
    bool ECopyAskForFirstReport(TDateTime aFromDate, TDateTime aToDate, int &aFromNo);
    // commands of the driver's interface
    CommandText command() const;
    // Write(text, mode, PC2); secret fields go to the log as '*'.
    void sendCommand(const CommandText &c, int mode = fsAddCRC + fsAddFrame, bool PC2 = false);
    // Both optional names, each converted and ended by CR, when either is set.
    void addOptionalNames(CommandText &c) const;
    // A reply's text between ESC 'P' and its end (ESC '\', ETX for the taximeter protocol).
    QByteArray replyText(const QByteArray &reply) const;
    // The status answer as labelled lines (ReadPrinterInfo, ReadCashInfo).
    void statusLines(const QByteArray &A, bool cashInfo, bool Param23, bool Macedonia, QList<QString> &Strings);
    QByteArray sideReply(int len, bool PC2);
    bool verify(const QList<QByteArray> &pieces, const QByteArray &mark, bool hex, const QByteArray &aHashCode,
                int aID, const QByteArray &uid);

    std::unique_ptr<TKYXCommDevice> FCOMPort;
    std::unique_ptr<TKYXCommDevice> FPC2COMPort;
    std::unique_ptr<TcpClient> FTcp;
    std::unique_ptr<HubClient> FHub;
    QString FHubSocketPath;

    TPrinterVersion FPrinterVersion = pvPolish;
    QByteArray FPortName;
    QByteArray FPC2PortName;
    bool FLastTransferOK = true;
    // WaitClock::userWaitMs() when the last command went out (at first, when
    // the driver was made: a box shown before it is none of its business).
    qint64 FUserWaitAtSend = WaitClock::userWaitMs();
    QByteArray FSentSequence;
    bool FBlockWrite = false;
    bool FDiagnostic = false;
    bool FDLEStatus = false;
    bool FLongStatus = true;
    bool FAutoAnswer = false;
    int FAutoError = 0;
    QByteArray FAutoSeqID = "  ";
    bool FLastError = false;
    bool FBlockTransfer = false;
    int FPortType = 0;
    int FPC2PortType = 0;
    QByteArray FIgnoredParameter;
    bool FCalculateReceiptPrintTime = false;
    int FDiscountCalculationType = 0;
    int FDepositCalculationType = 0;
    QByteArray FOptionalCashName;
    QByteArray FOptionalCashierName;
    QByteArray FFiscVersion;
    QByteArray FApplVersion;
    bool FHubMode = false;
    bool FHubPC2Mode = false;
    int FHubStandardTimeout;
    int FHubTestTimeOut;
    int FHubTimeOut;
    QByteArray FLink;
    QByteArray FPC2Link;
    bool FEditSequenceMode = false;
    TTimeMeasuringType FTimeMeasuringType = mtNone;
    bool FIsMeasuringTime = false;
    bool FFMEOF = false;
    TProtocolVersion FProtocolVersion = prPOSNET;
    TCharacterSet FCharacterSet = csMAZOVIA;
    TR58COM FR58COM = kcPC2;
    int FChannelID = 0;
    QByteArray FChannelName;
    bool FUserCancel = false;
    QByteArray FLastFileData;
    QString FLastECopyError;
    bool FLastECopyCameLate = false;
    bool FLastECopyBegun = false;
    bool FLastECopyNotHeld = false;
    qint64 FDataTransfered = 0;
    qint64 FTransferSpeed = 0;
    qint64 FStartTime = 0;
    TOnProgress FOnProgressCallback;
    bool FUseTCPConnection = false;
    bool FHideNextError = false;
    int FTcpReplyTimeout;
    int FR58ProbeTcpTimeout;
    QList<QByteArray> FErrors;
    TR58Receiver FR58In;
    QByteArray FPendingIn;    // see pendingIn()
    QByteArray FPC2PendingIn;
    bool FR58FlowControlOff = false;
    bool FR58Probing = false; // IsR58's exchange runs: see syncR58FlowControl, purgeAfterError
    TKYXDCBFlags FFlowControlFlags; // the XON/XOFF flags R58 switched off
    // The text of the command being sent with its secrets masked (empty:
    // nothing to mask), and its framed sequence, which the log shows; while
    // commands are collected for one block write, the log's copy of the block.
    QByteArray FLogText;
    QByteArray FLoggedSequence;
    QByteArray FLoggedBlock;
};

// The program's printer driver, created on first use (main() creates it
// first among the windows).
TFPrinter &FPrinter();
// Destroys it (at exit); FPrinter() would make a new one.
void ReleaseFPrinter();
