#pragma once
// TKYXCommDevice: the serial/parallel port component both device drivers talk
// through. It holds the port's settings (the "port state"), opens the port by
// name and moves bytes over it.
//
// Port names: "COM1".."COM999" (the standard serial port /dev/ttyS<n-1>),
// "LPT1".."LPT999" (/dev/lp<n-1>), an absolute device path under /dev/ (a USB
// adapter, a pseudo-terminal), or "BRAK" for no port. A name it refuses does
// not leave the earlier port in place: the port closes and opening fails
// naming the refused port.
//
// Transfers: Write, Read and ReadPacket are synchronous on the calling (GUI)
// thread. Each hands the transfer to the component's persistent worker thread
// and waits for it in slices of at most 50 ms, pumping the UiServices between
// slices and watching its cancel token (Esc). A wait ends the moment the
// transfer completes. A read ends:
//   - with all Length bytes, or, given an end string, as soon as it occurs
//     anywhere in what came (ReadPacket: as soon as the last byte is any one
//     character of it); the bytes after the end stay in the port;
//   - with UseRdTimeouts on, RdTimeout ms after it started (cetTimeout, or
//     cetDevice when line errors came in the meantime; the input is purged);
//   - on Esc, confirmed by the break events (cetUserBreak; input purged);
//   - when the port goes away (cetSystem with the errno, EIO on a hang-up).
// Writes end when every byte has left the port (the driver's output queue
// drained, tcdrain), so a purge that follows drops nothing written; with
// UseWrTimeouts on after WrTimeout + Length * WrByteTimeout ms at most
// (cetTimeout, the unsent rest purged). With the time-outs off a
// transfer still ends on Esc and when the port goes away: nothing can hang.
// A write the device holds back (it stopped the line with XOFF, or takes
// no bytes) is watched for how long it makes no progress: with nobody at
// the program (an Unattended scope with a held-write limit) it ends at that
// limit (cetTimeout, LastError ceOutputHeld, LastHeldMs how long it waited;
// the unsent rest purged), or at its own write time-out when that comes
// first with none of it taken (held all the same, the same error). The
// status line says after a second that the device holds the transfer: with
// somebody there the program's own, where Esc ends it as ever; with nobody,
// the line the Unattended scope names (its passingStatus), if any.
// This holds for the wait for a device's own buffer too (a USB adapter
// whose chip obeys XOFF itself takes the bytes at once and then keeps
// them): no wait of a transfer is one only the device can end. Such a
// chip lets go only when its port opens, so after a write the device held,
// Reset (or else the next transfer) opens the port again first.
// Once a write was held to the unattended limit, every later transfer of
// that Unattended scope (Unattended::heldLineMs) ends at once the same way,
// nothing sent: a held line is not fed one command after another, each
// waiting out the limit anew.
// While a transfer ends, and wherever the component waits for its worker,
// the UiServices are pumped: the windows are painted.
// Failed transfers return false, set LastErrorType/LastError and fire the
// error events; every event runs on the caller's thread. An exception thrown
// by an event handler ends the transfer and leaves the component idle.
//
// Opening failures raise ECanNotOpenCOMPort ("Can't open COM1 port!", or
// "Can't set COM1 parameters!" when the device refuses the port state) unless
// OnOpenError is assigned. A setting the open port refuses is taken back and
// reported through OnSetupError, or raised as ECommSetupError.

#include "foundation/Exceptions.h"
#include "foundation/Res.h"
#include "foundation/serial/KYXCommOperation.h"
#include "platform/SerialPort.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QObject;
class TKYXCommWaitThread;

enum TKYXCommBaudRate {
    cbr110, cbr300, cbr600, cbr1200, cbr2400, cbr4800, cbr9600, cbr14400, cbr19200, cbr38400,
    cbr56000, cbr57600, cbr115200, cbr128000, cbr256000
};
// The line speed a TKYXCommBaudRate stands for, and back (false for other speeds).
int BaudRateValue(TKYXCommBaudRate rate);
bool BaudRateFromValue(int baud, TKYXCommBaudRate *rate);

// Bits of the port state's flags word, in bit order.
enum TKYXDCBFlag {
    dcbBinary, dcbParity, dcbOutxCtsFlow, dcbOutxDsrFlow, dcbDtrEnable, dcbDtrHandshake, dcbDsrSensitivity,
    dcbTXContinueOnXoff, dcbOutX, dcbInX, dcbErrorChar, dcbNull, dcbRtsEnable, dcbRtsHandshake, dcbAbortOnError
};

// A set of TKYXDCBFlag, written to the flags word as it is (bit n = flag n).
class TKYXDCBFlags
{
public:
    constexpr TKYXDCBFlags() = default;
    constexpr TKYXDCBFlags(std::initializer_list<TKYXDCBFlag> flags)
    {
        for (TKYXDCBFlag f : flags)
            m_bits = quint16(m_bits | (1u << f));
    }
    static constexpr TKYXDCBFlags fromBits(quint16 bits)
    {
        TKYXDCBFlags s;
        s.m_bits = quint16(bits & 0x7FFF);
        return s;
    }
    constexpr quint16 bits() const { return m_bits; }
    constexpr bool contains(TKYXDCBFlag f) const { return m_bits & (1u << f); }
    constexpr TKYXDCBFlags operator+(TKYXDCBFlags o) const { return fromBits(quint16(m_bits | o.m_bits)); }
    constexpr TKYXDCBFlags operator-(TKYXDCBFlags o) const { return fromBits(quint16(m_bits & ~o.m_bits)); }
    constexpr bool operator==(const TKYXDCBFlags &o) const = default;

private:
    quint16 m_bits = 0;
};

enum TKYXCommParity { cprNone, cprOdd, cprEven, cprMark, cprSpace };
enum TKYXCommStopBits { csb1, csb1_5, csb2 };
using TKYXCommDataBits = int; // 4..8

// Modem status lines as GetModemStatus reports them.
enum TKYXModemStatus : int { msCTS = 0x10, msDSR = 0x20, msRing = 0x40, msRLSD = 0x80 };

// The port state every setting is written into and applied from.
struct TKYXCommState
{
    int BaudRate = 9600;
    TKYXDCBFlags Flags{dcbBinary, dcbOutX, dcbInX};
    int XonLim = 0;
    int XoffLim = 0;
    int ByteSize = 8;
    TKYXCommParity Parity = cprNone;
    TKYXCommStopBits StopBits = csb1;
    char XonChar = 17;
    char XoffChar = 19;
    char ErrorChar = 0;
    char EofChar = 0;
    char EvtChar = 0;
};

// The port cannot be opened, or refuses its port state when opened.
class ECanNotOpenCOMPort : public Exception
{
public:
    ECanNotOpenCOMPort(QString message, int systemError) : Exception(std::move(message)), m_err(systemError) {}
    int systemError() const { return m_err; }

private:
    int m_err;
};

// The open port refused a changed setting (the earlier state stays in force).
class ECommSetupError : public Exception
{
public:
    ECommSetupError(QString message, int systemError) : Exception(std::move(message)), m_err(systemError) {}
    int systemError() const { return m_err; }

private:
    int m_err;
};

// Where an optional status window shows _DebugMsg.
class TKYXCommStatusWindow
{
public:
    virtual ~TKYXCommStatusWindow();
    virtual QString Status() const = 0;
    virtual void SetStatus(const QString &text) = 0;
};

class TKYXCommDevice;
using TKYXCommEvent = std::function<void(TKYXCommDevice *Sender, TKYXCommOperation *Operation)>;
using TKYXCommBreakEvent = std::function<void(TKYXCommDevice *Sender, TKYXCommOperation *Operation, bool &Cancel)>;
using TKYXNotifyEvent = std::function<void(TKYXCommDevice *Sender)>;
// Shows a status text in panel `panel` of a status bar.
using TKYXStatusBar = std::function<void(const QString &text, int panel)>;

// A key with modifiers, as the cancel key is given: the key code plus
// scShift/scCtrl/scAlt; 0 is no key.
enum : int { scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000 };
// "Esc", "Ctrl+F2"...
QString ShortCutToText(int shortCut);

class TKYXCommDevice
{
public:
    TKYXCommDevice();
    ~TKYXCommDevice();
    TKYXCommDevice(const TKYXCommDevice &) = delete;
    TKYXCommDevice &operator=(const TKYXCommDevice &) = delete;

    // --- settings -------------------------------------------------------
    bool Active() const { return m_active; }
    void SetActive(bool value);
    const QString &PortName() const { return m_portName; }
    void SetPortName(const QString &value);
    // 1 serial, 2 parallel, 0 no usable port ("BRAK" or a refused name).
    int PortType() const { return m_portType; }
    // The open port's descriptor, -1 when closed. SetHandle adopts a
    // descriptor opened elsewhere (not closed by the component; made
    // non-blocking, so its transfers end on Esc and time-outs too).
    int Handle() const;
    void SetHandle(int fd);

    TKYXDCBFlags DCBFlags() const { return m_state.Flags; }
    void SetDCBFlags(TKYXDCBFlags value);
    TKYXCommBaudRate BaudRate() const { return m_baudRate; }
    void SetBaudRate(TKYXCommBaudRate value);
    TKYXCommParity Parity() const { return m_state.Parity; }
    void SetParity(TKYXCommParity value);
    TKYXCommStopBits StopBits() const { return m_state.StopBits; }
    void SetStopBits(TKYXCommStopBits value);
    TKYXCommDataBits DataBits() const { return m_state.ByteSize; }
    void SetDataBits(TKYXCommDataBits value);
    int XonLimit() const { return m_state.XonLim; }
    void SetXonLimit(int value);
    int XoffLimit() const { return m_state.XoffLim; }
    void SetXoffLimit(int value);
    char XonChar() const { return m_state.XonChar; }
    void SetXonChar(char value);
    char XoffChar() const { return m_state.XoffChar; }
    void SetXoffChar(char value);
    char EofChar() const { return m_state.EofChar; }
    void SetEofChar(char value);
    char EvtChar() const { return m_state.EvtChar; }
    void SetEvtChar(char value);
    const TKYXCommState &CommState() const { return m_state; }

    const TKYXStatusBar &StatusBar() const { return m_statusBar; }
    void SetStatusBar(TKYXStatusBar bar) { m_statusBar = std::move(bar); }
    int StatusBarPanel() const { return m_statusBarPanel; }
    void SetStatusBarPanel(int panel) { m_statusBarPanel = panel; }
    const QString &TaskInfo() const { return m_taskInfo; }
    void SetTaskInfo(const QString &text) { m_taskInfo = text; }
    const QString &BreakInfo() const { return m_breakInfo; }
    void SetBreakInfo(const QString &text) { m_breakInfo = text; }
    bool AutoInfos() const { return m_autoInfos; }
    void SetAutoInfos(bool on) { m_autoInfos = on; }
    const QString &AutoRdInfo() const { return m_autoRdInfo; }
    void SetAutoRdInfo(const QString &text) { m_autoRdInfo = text; }
    const QString &AutoWrInfo() const { return m_autoWrInfo; }
    void SetAutoWrInfo(const QString &text) { m_autoWrInfo = text; }
    // The status text of the running (or last) transfer, as StartReport shows it.
    const QString &CurrentInfo() const { return m_shownInfo; }

    int RdTimeout() const { return m_rdTimeout; }
    void SetRdTimeout(int ms) { m_rdTimeout = ms; }
    int WrTimeout() const { return m_wrTimeout; }
    void SetWrTimeout(int ms) { m_wrTimeout = ms; }
    int RdByteTimeout() const { return m_rdByteTimeout; }
    void SetRdByteTimeout(int ms) { m_rdByteTimeout = ms; }
    int WrByteTimeout() const { return m_wrByteTimeout; }
    void SetWrByteTimeout(int ms) { m_wrByteTimeout = ms; }
    bool UseRdTimeouts() const { return m_useRdTimeouts; }
    void SetUseRdTimeouts(bool on) { m_useRdTimeouts = on; }
    bool UseWrTimeouts() const { return m_useWrTimeouts; }
    void SetUseWrTimeouts(bool on) { m_useWrTimeouts = on; }

    // Esc (27) by default; 0 switches cancelling off. Any key set here is
    // served by the program's one cancel token (UiServices::cancel()).
    int CancelShortcut() const { return m_cancelShortcut; }
    void SetCancelShortcut(int shortCut) { m_cancelShortcut = shortCut; }
    TKYXCommThreadSyncMode SyncMode() const { return m_syncMode; }
    void SetSyncMode(TKYXCommThreadSyncMode mode) { m_syncMode = mode; }
    // No cursor, status text, message pumping or cancel key.
    bool DllMode() const { return m_dllMode; }
    void SetDllMode(bool on) { m_dllMode = on; }

    // --- state ----------------------------------------------------------
    int InQueue() const;
    int OutQueue() const;
    TKYXCommErrorType LastErrorType() const;
    int LastError() const;
    // The last error in words (errno text, line errors, time-out, break).
    QString LastErrorText() const;
    // How long the last write that ended held (ceOutputHeld), or that its
    // own time-out ended, went without the device taking a byte, in ms. A
    // transfer of an unattended scope whose line was held (see below) ends
    // at once as held, with the held write's time.
    int LastHeldMs() const { return m_lastHeldMs; }
    bool BlockTransfer() const { return m_blockTransfer; }
    // True keeps the busy cursor up for a whole exchange; transfers then leave
    // it alone. With nobody at the program (Unattended) no cursor is shown.
    void SetBlockTransfer(bool on);
    QString _DebugMsg() const;
    void Set_DebugMsg(const QString &text);
    void SetStatusForm(TKYXCommStatusWindow *window) { m_statusForm = window; }

    // --- events (all run on the caller's thread) -------------------------
    TKYXCommEvent OnWriteCompleted, OnReadCompleted, OnCompleted;
    TKYXCommBreakEvent OnWriteError, OnReadError, OnWriteUserBreak, OnReadUserBreak, OnUserBreak;
    TKYXNotifyEvent OnOpenError, OnSetupError, OnError;

    // --- transfers ------------------------------------------------------
    // False at once on a closed port (no events).
    bool Write(const QByteArray &Data);
    // False at once on a closed or parallel port. Data receives what came,
    // also when the read fails.
    bool Read(QByteArray &Data, int Length, const QByteArray &EOFString = QByteArray());
    // As Read, but the read ends when the last byte is any one character of EOFString.
    bool ReadPacket(QByteArray &Data, int Length, const QByteArray &EOFString);

    // Asynchronous transfers on a one-shot worker (Operation nullptr: one made
    // and freed by the component) or on the caller's idle Operation (not one
    // whose completion is still to come: that is refused). They
    // return at once; the result is in the operation when OnWriteCompleted or
    // OnReadCompleted (then OnCompleted) run on the component's thread, which
    // needs its event loop. Closing the port ends them.
    bool WriteAsync(const QByteArray &Data, TKYXCommOperation *Operation = nullptr);
    bool ReadAsync(int Length, const QByteArray &EOFString, TKYXCommOperation *Operation = nullptr);
    // Lets the worker of a one-shot operation end after its transfer (they all do).
    void TerminateOperation(TKYXCommOperation *Operation);

    // Without a worker and without waiting: reads what is already waiting (at
    // most Length bytes; false when nothing waits) / writes what the driver
    // takes at once, keeping the rest for the next call (false until all went).
    bool ReadImmediatelly(QByteArray &Data, int Length);
    bool WriteImmediatelly(const QByteArray &Data);
    // As ReadImmediatelly, but no further than the first End byte, which is
    // taken: what follows it stays in the port. One read per byte (a serial
    // device cannot be read up to a byte), nothing else. The count of bytes
    // taken into Data (0: nothing waits, or the port reads nothing).
    int ReadWaitingTo(QByteArray &Data, int Length, char End);

    // --- port control ---------------------------------------------------
    // Ends a transfer still running (a handler of its break resets the
    // port), opens the port again after a held write (a failure to is
    // reported as by SetActive(true), the port then closed), purges both
    // directions, applies the port state again, clears a break and lets
    // output go on as after XON. (Not the last: in an Unattended scope with
    // a held-write limit, once the port opened has carried a transfer, an
    // XOFF the device sent stands until its XON or the held limit.)
    void Reset();
    // Drops what waits in the input only: the line's output is left as the
    // device set it (an XOFF it sent stands), nothing is opened again.
    void PurgeInput();
    // Applies the port state to the open serial port (see ECommSetupError).
    void UpdateCommState();
    // Takes speed, parity, stop bits and data bits back from the open port.
    void UpdatePropertiesFromDCB();
    // The port settings dialog (installed by the program; see LinkDialogs.h).
    void SystemCommSetup();
    // Sizes of the driver's queues. Linux sizes them itself: true when open.
    bool SetupComm(int inQueue, int outQueue);
    // Modem lines (false where the device has none, e.g. a pseudo-terminal).
    bool SetDTR(bool on);
    bool SetRTS(bool on);
    bool GetModemStatus(int *status);
    bool SetBreak(bool on);

private:
    friend class TKYXCommDeviceTest;
    struct AsyncEntry;
    class HeldStatus;

    bool EndInHeldLine(TKYXCommOperation *op, TKYXCommOperationType type, const QByteArray &out, QByteArray *in,
                       int length);
    bool StartTransfer(TKYXCommOperation *op, TKYXCommOperationType type, const QByteArray &out, int length,
                       const QByteArray &eof);
    bool StartAsync(TKYXCommOperationType type, const QByteArray &out, int length, const QByteArray &eof,
                    TKYXCommOperation *Operation);
    bool SyncTransfer(TKYXCommOperationType type, const QByteArray &out, QByteArray *in, int length,
                      const QByteArray &eof);
    int WriteOnCallingThread(TKYXCommOperation *op, bool *done);
    bool WorkerTransfer(TKYXCommOperation *op, bool reading, const QByteArray &out, int writtenHere);
    void StartReport();
    void EndReport();
    bool UserCancel();
    bool ApplyState(int *err);
    void ChangeState(const TKYXCommState &next, TKYXCommBaudRate rate);
    // One field of the port state changed, the speed kept.
    template<class F, class V>
    void ChangeStateField(F TKYXCommState::*field, V value)
    {
        TKYXCommState next = m_state;
        next.*field = value;
        ChangeState(next, m_baudRate);
    }
    void OpenFailed(const QString &message, int err);
    // Waits for `worker` to finish `op` (it was told to end), pumping.
    void FinishWorker(TKYXCommWaitThread *worker, const TKYXCommOperation *op);
    // Opens the port again after a held write (see Reset); false when it
    // cannot be opened (closed then, the failure reported as by SetActive).
    bool ReopenPort();
    void TerminateThreads();
    void HasTransfered(TKYXCommOperation *op);
    void SetLastError(TKYXCommErrorType type, int error);
    SerialPort::Settings PortSettings() const;

    bool m_active = false;
    QString m_portName = QStringLiteral("COM1");
    int m_portType = 1;
    SerialPort m_port;
    TKYXCommState m_state;
    TKYXCommBaudRate m_baudRate = cbr9600;

    TKYXStatusBar m_statusBar;
    int m_statusBarPanel = 0;
    QString m_taskInfo, m_breakInfo;
    bool m_autoInfos = true;
    QString m_autoRdInfo = Res::CommAutoRdInfo;
    QString m_autoWrInfo = Res::CommAutoWrInfo;
    QString m_currInfo, m_shownInfo;
    int m_rdTimeout = 5000, m_wrTimeout = 5000, m_rdByteTimeout = 0, m_wrByteTimeout = 0;
    bool m_useRdTimeouts = false, m_useWrTimeouts = false;
    int m_cancelShortcut = 27;
    TKYXCommThreadSyncMode m_syncMode = ctsmNone;
    bool m_dllMode = false;
    bool m_blockTransfer = false;
    bool m_reportBusy = false;
    bool m_blockBusy = false; // the block transfer showed the busy cursor
    TKYXCommStatusWindow *m_statusForm = nullptr;
    TKYXCommErrorType m_lastErrorType = cetNone;
    int m_lastError = 0;
    int m_lastHeldMs = 0;
    bool m_reopenDue = false; // a held write left the device holding bytes
    bool m_talkedSinceOpen = false; // a transfer ran since the port was (re)opened: see Reset

    std::unique_ptr<TKYXCommOperation> m_commOperation;
    std::unique_ptr<TKYXCommWaitThread> m_commThread;
    std::vector<std::unique_ptr<AsyncEntry>> m_threads;
    QObject *m_context = nullptr; // receives the completions of one-shot transfers
    QByteArray m_imOutput;        // rest of an immediate write
};
