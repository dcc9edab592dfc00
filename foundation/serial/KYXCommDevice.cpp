#include "foundation/serial/KYXCommDevice.h"

#include "platform/Deadline.h"
#include "foundation/Delphi.h"
#include "foundation/Logger.h"
#include "foundation/Res.h"
#include "foundation/UiServices.h"
#include "foundation/serial/KYXCommWaitThread.h"
#include "foundation/serial/LinkDialogs.h"
#include "platform/PlatformError.h"
#include "platform/SerialDevicePaths.h"
#include "platform/ThreadAlarm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int kSliceMs = 50;
// How long a write goes without progress before the status line says that
// the device holds it back.
constexpr int kHeldStatusMs = 1000;

constexpr int kBaudValues[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                               19200, 38400, 56000, 57600, 115200, 128000, 256000};

// The GUI goes unpumped for at most one pump interval, across transfers
// too: a read-out of thousands of quick exchanges must still repaint and see
// Esc, and is not held by a pump per exchange (UiServices::pumpIfDue).
int msUntilPump()
{
    return ui().msUntilPump();
}

void pumpIfDue()
{
    ui().pumpIfDue();
}

// The system gave no thread alarm (no signal may be queued): the waits for
// an adapter's own buffer go without it, and the transmission log says so
// once in each log file.
void noteAlarmRefusal()
{
    const int err = ThreadAlarm::firstRefusal();
    if (!err || !Logger().isActive())
        return;
    static QString notedIn;
    if (Logger().FileName() == notedIn)
        return;
    notedIn = Logger().FileName();
    Logger().Log(QStringLiteral("KYXCommDevice"),
                 QStringLiteral("thread alarm refused (timer_create: %1): the wait for a serial adapter's own "
                                "buffer watches the driver's output queue only; what the adapter's chip keeps "
                                "counts as sent")
                     .arg(QString::fromLocal8Bit(std::strerror(err))));
}

int clampMs(qint64 v)
{
    return int(std::clamp<qint64>(v, 0, INT_MAX - 1000));
}

// "COM3" / "LPT12" (upper-cased already): 1 or 2; 0 when the name is none
// (the number must be plain decimal digits and not zero, the whole name
// shorter than 7).
int portTypeOfName(const QString &name)
{
    if (name.size() >= 7)
        return 0;
    if (name.startsWith(QLatin1StringView("COM")) && portNumber(name, QLatin1StringView("COM")) > 0)
        return 1;
    if (name.startsWith(QLatin1StringView("LPT")) && portNumber(name, QLatin1StringView("LPT")) > 0)
        return 2;
    return 0;
}

} // namespace

// One asynchronous transfer in flight: its operation (owned when the
// component made it) and its one-shot worker.
struct TKYXCommDevice::AsyncEntry
{
    std::unique_ptr<TKYXCommOperation> owned;
    TKYXCommOperation *op = nullptr;
    std::unique_ptr<TKYXCommWaitThread> thread;
};

TKYXCommStatusWindow::~TKYXCommStatusWindow() = default;

int BaudRateValue(TKYXCommBaudRate rate)
{
    return kBaudValues[std::clamp(int(rate), 0, int(cbr256000))];
}

bool BaudRateFromValue(int baud, TKYXCommBaudRate *rate)
{
    for (int i = 0; i <= cbr256000; ++i)
        if (kBaudValues[i] == baud) {
            *rate = TKYXCommBaudRate(i);
            return true;
        }
    return false;
}

QString ShortCutToText(int shortCut)
{
    if (shortCut == 0)
        return {};
    const int key = shortCut & 0xFF;
    QString name;
    switch (key) {
    case 8: name = QStringLiteral("BkSp"); break;
    case 9: name = QStringLiteral("Tab"); break;
    case 13: name = QStringLiteral("Enter"); break;
    case 27: name = QStringLiteral("Esc"); break;
    case 32: name = QStringLiteral("Space"); break;
    case 46: name = QStringLiteral("Del"); break;
    default:
        if (key >= 0x70 && key <= 0x87)
            name = QStringLiteral("F%1").arg(key - 0x6F);
        else if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
            name = QChar(key);
        else
            name = QStringLiteral("#%1").arg(key);
    }
    QString prefix;
    if (shortCut & scShift)
        prefix += QStringLiteral("Shift+");
    if (shortCut & scCtrl)
        prefix += QStringLiteral("Ctrl+");
    if (shortCut & scAlt)
        prefix += QStringLiteral("Alt+");
    return prefix + name;
}

TKYXCommDevice::TKYXCommDevice()
    : m_commOperation(std::make_unique<TKYXCommOperation>()),
      m_commThread(std::make_unique<TKYXCommWaitThread>(true)),
      m_context(new QObject)
{
    m_commOperation->Owner = this;
    m_commOperation->Thread = m_commThread.get();
}

TKYXCommDevice::~TKYXCommDevice()
{
    // Nothing is pumped from here on: the program may be ending.
    m_dllMode = true;
    SetActive(false);
    m_commThread.reset();
    delete m_context; // drops completions of one-shot transfers still queued
    m_context = nullptr;
    m_threads.clear();
    if (m_blockBusy)
        ui().setBusy(false);
}

// --- settings --------------------------------------------------------------

SerialPort::Settings TKYXCommDevice::PortSettings() const
{
    SerialPort::Settings s;
    s.baudRate = m_state.BaudRate;
    s.dataBits = m_state.ByteSize;
    s.parity = SerialPort::Parity(int(m_state.Parity));
    s.stopBits = SerialPort::StopBits(int(m_state.StopBits));
    const TKYXDCBFlags f = m_state.Flags;
    s.parityCheck = f.contains(dcbParity);
    s.xonXoffOutput = f.contains(dcbOutX);
    s.xonXoffInput = f.contains(dcbInX);
    s.ctsFlow = f.contains(dcbOutxCtsFlow);
    const int dtr = (f.contains(dcbDtrEnable) ? 1 : 0) | (f.contains(dcbDtrHandshake) ? 2 : 0);
    const int rts = (f.contains(dcbRtsEnable) ? 1 : 0) | (f.contains(dcbRtsHandshake) ? 2 : 0);
    // DTR has no handshake on Linux: it is simply raised.
    s.dtr = dtr == 0 ? SerialPort::LineControl::Off : SerialPort::LineControl::On;
    s.rts = SerialPort::LineControl(rts);
    s.xonChar = m_state.XonChar;
    s.xoffChar = m_state.XoffChar;
    return s;
}

bool TKYXCommDevice::ApplyState(int *err)
{
    int e = 0;
    const bool ok = m_port.apply(PortSettings(), &e);
    if (err)
        *err = e;
    return ok;
}

void TKYXCommDevice::SetLastError(TKYXCommErrorType type, int error)
{
    m_lastErrorType = type;
    m_lastError = error;
    if (!m_commThread->Busy()) {
        m_commOperation->ErrorType = type;
        m_commOperation->Error = error;
    }
}

void TKYXCommDevice::ChangeState(const TKYXCommState &next, TKYXCommBaudRate rate)
{
    const TKYXCommState old = m_state;
    const TKYXCommBaudRate oldRate = m_baudRate;
    m_state = next;
    m_baudRate = rate;
    if (!m_active || m_portType != 1)
        return; // a closed port only stores it; opening applies it
    int err = 0;
    if (ApplyState(&err))
        return;
    // The device refused: put the earlier state back in force, then say so.
    m_state = old;
    m_baudRate = oldRate;
    ApplyState(nullptr);
    SetLastError(cetSystem, err);
    if (OnSetupError) {
        OnSetupError(this);
        return;
    }
    throw ECommSetupError(Res::CommCanNotSet.arg(m_portName), err);
}

void TKYXCommDevice::UpdateCommState()
{
    if (!m_active || m_portType != 1)
        return;
    int err = 0;
    if (ApplyState(&err))
        return;
    SetLastError(cetSystem, err);
    if (OnSetupError) {
        OnSetupError(this);
        return;
    }
    throw ECommSetupError(Res::CommCanNotSet.arg(m_portName), err);
}

void TKYXCommDevice::SetDCBFlags(TKYXDCBFlags value)
{
    ChangeStateField(&TKYXCommState::Flags, value);
}

void TKYXCommDevice::SetBaudRate(TKYXCommBaudRate value)
{
    TKYXCommState s = m_state;
    s.BaudRate = BaudRateValue(value);
    ChangeState(s, value);
}

void TKYXCommDevice::SetParity(TKYXCommParity value)
{
    ChangeStateField(&TKYXCommState::Parity, value);
}

void TKYXCommDevice::SetStopBits(TKYXCommStopBits value)
{
    ChangeStateField(&TKYXCommState::StopBits, value);
}

void TKYXCommDevice::SetDataBits(TKYXCommDataBits value)
{
    ChangeStateField(&TKYXCommState::ByteSize, value);
}

void TKYXCommDevice::SetXonLimit(int value)
{
    ChangeStateField(&TKYXCommState::XonLim, value);
}

void TKYXCommDevice::SetXoffLimit(int value)
{
    ChangeStateField(&TKYXCommState::XoffLim, value);
}

void TKYXCommDevice::SetXonChar(char value)
{
    ChangeStateField(&TKYXCommState::XonChar, value);
}

void TKYXCommDevice::SetXoffChar(char value)
{
    ChangeStateField(&TKYXCommState::XoffChar, value);
}

void TKYXCommDevice::SetEofChar(char value)
{
    ChangeStateField(&TKYXCommState::EofChar, value);
}

void TKYXCommDevice::SetEvtChar(char value)
{
    ChangeStateField(&TKYXCommState::EvtChar, value);
}

void TKYXCommDevice::SetPortName(const QString &value)
{
    QString name = Trim(value);
    const bool devicePath = isDevicePath(name);
    if (!devicePath)
        name = UpperCaseAscii(name);
    if (name == m_portName)
        return;
    int type = 0;
    bool accepted = true;
    if (devicePath)
        type = isParallelDevicePath(name) ? 2 : 1;
    else if (name == QLatin1StringView("BRAK"))
        type = 0; // no port: opening it fails
    else if ((type = portTypeOfName(name)) == 0)
        accepted = false;

    const bool wasOpen = m_active;
    SetActive(false);
    // A refused name is kept too, unusable: opening then fails naming it
    // instead of quietly opening the earlier port.
    m_portName = name;
    m_portType = type;
    if (!accepted) {
        if (OnSetupError)
            OnSetupError(this);
        return;
    }
    if (wasOpen && type != 0)
        SetActive(true);
}

void TKYXCommDevice::OpenFailed(const QString &message, int err)
{
    SetLastError(cetSystem, err);
    if (OnOpenError) {
        OnOpenError(this);
        return;
    }
    throw ECanNotOpenCOMPort(message, err);
}

void TKYXCommDevice::SetActive(bool value)
{
    if (value == m_active)
        return;
    if (!value) {
        TerminateThreads();
        if (m_commThread->Busy()) { // closed from an event handler during a transfer
            m_commThread->Abort(TKYXCommWaitThread::arClose);
            FinishWorker(m_commThread.get(), m_commOperation.get());
        }
        m_port.close();
        m_imOutput.clear();
        m_active = false;
        m_reopenDue = false;
        return;
    }
    const QString openMessage = Res::CommCanNotOpen.arg(m_portName);
    const QString path = m_portType == 0 ? QString() : devicePathForPort(m_portName);
    int err = 0;
    if (path.isEmpty()) {
        OpenFailed(openMessage, ENODEV);
        return;
    }
    if (!m_port.open(path, &err)) {
        OpenFailed(openMessage, err);
        return;
    }
    if (m_portType == 1 && !ApplyState(&err)) {
        m_port.close();
        OpenFailed(Res::CommCanNotSet.arg(m_portName), err);
        return;
    }
    m_active = true;
    m_talkedSinceOpen = false;
}

int TKYXCommDevice::Handle() const
{
    return m_active ? m_port.fd() : -1;
}

void TKYXCommDevice::SetHandle(int fd)
{
    SetActive(false);
    if (fd < 0)
        return;
    m_port.adopt(fd);
    m_active = true;
    m_talkedSinceOpen = false;
    m_portType = m_port.isTty() ? 1 : 2;
    UpdatePropertiesFromDCB();
}

void TKYXCommDevice::UpdatePropertiesFromDCB()
{
    SerialPort::Settings s;
    if (!m_active || !m_port.readSettings(&s, nullptr))
        return;
    if (s.baudRate > 0) {
        m_state.BaudRate = s.baudRate;
        BaudRateFromValue(s.baudRate, &m_baudRate); // another speed leaves BaudRate as it was
    }
    m_state.Parity = TKYXCommParity(int(s.parity));
    m_state.StopBits = TKYXCommStopBits(int(s.stopBits));
    m_state.ByteSize = s.dataBits;
}

void TKYXCommDevice::SystemCommSetup()
{
    TKYXCommState s = m_state;
    if (!ShowCommSetupDialog(m_portName, s))
        return;
    TKYXCommBaudRate rate = m_baudRate;
    BaudRateFromValue(s.BaudRate, &rate);
    ChangeState(s, rate);
}

void TKYXCommDevice::FinishWorker(TKYXCommWaitThread *worker, const TKYXCommOperation *op)
{
    // The worker ends within one of its waits' slices; the windows are
    // painted meanwhile all the same.
    for (;;) {
        const int slice = m_dllMode ? kSliceMs : std::min(kSliceMs, std::max(msUntilPump(), 1));
        if (worker->WaitFinished(op, slice))
            return;
        if (!m_dllMode)
            pumpIfDue();
    }
}

bool TKYXCommDevice::ReopenPort()
{
    m_reopenDue = false;
    if (!m_active || !m_port.ownsDescriptor())
        return true; // a descriptor opened elsewhere is not ours to open again
    int err = 0;
    m_talkedSinceOpen = false;
    if (m_port.reopen(&err) && (m_portType != 1 || ApplyState(&err)))
        return true;
    m_port.close();
    m_imOutput.clear();
    m_active = false;
    OpenFailed(Res::CommCanNotOpen.arg(m_portName), err);
    return false;
}

void TKYXCommDevice::Reset()
{
    if (!m_active)
        return;
    // The purge aborts what is under way: a transfer still running (the
    // handler of its break resets the port) ends before the output flows
    // again, so nothing of it goes out after the break.
    if (m_commThread->Busy()) {
        m_commThread->Abort(TKYXCommWaitThread::arUserBreak);
        FinishWorker(m_commThread.get(), m_commOperation.get());
    }
    if (m_reopenDue && !ReopenPort())
        return;
    m_port.purge(true, true);
    UpdateCommState();
    m_port.setBreak(false);
    // As after XON, except in a tick (nobody at the program, a held-write
    // limit) once the port has carried a transfer: an XOFF the device sent
    // since then is its word, and the next command waits for its XON, up to
    // that limit, instead of going out over it (the device's words would be
    // lost to a silence). A port just opened, or opened again after a held
    // write, lets go what an earlier tick left stopped.
    const Unattended *nobody = Unattended::current();
    if (!nobody || nobody->heldWriteLimitMs() < 0 || !m_talkedSinceOpen)
        m_port.resumeOutput();
}

void TKYXCommDevice::PurgeInput()
{
    if (m_active && !m_commThread->Busy())
        m_port.purge(true, false);
}

bool TKYXCommDevice::SetupComm(int, int)
{
    return m_active;
}

bool TKYXCommDevice::SetDTR(bool on)
{
    return m_active && m_port.setModemLines(on ? SerialPort::Dtr : 0, on ? 0 : SerialPort::Dtr, nullptr);
}

bool TKYXCommDevice::SetRTS(bool on)
{
    return m_active && m_port.setModemLines(on ? SerialPort::Rts : 0, on ? 0 : SerialPort::Rts, nullptr);
}

bool TKYXCommDevice::GetModemStatus(int *status)
{
    int lines = 0;
    if (!m_active || !m_port.modemLines(&lines, nullptr))
        return false;
    int s = 0;
    if (lines & SerialPort::Cts)
        s |= msCTS;
    if (lines & SerialPort::Dsr)
        s |= msDSR;
    if (lines & SerialPort::Ring)
        s |= msRing;
    if (lines & SerialPort::Carrier)
        s |= msRLSD;
    *status = s;
    return true;
}

bool TKYXCommDevice::SetBreak(bool on)
{
    return m_active && m_port.setBreak(on);
}

// --- state -----------------------------------------------------------------

int TKYXCommDevice::InQueue() const
{
    return m_active ? m_port.inQueue() : 0;
}

int TKYXCommDevice::OutQueue() const
{
    return m_active ? m_port.outQueue() : 0;
}

TKYXCommErrorType TKYXCommDevice::LastErrorType() const
{
    return m_lastErrorType;
}

int TKYXCommDevice::LastError() const
{
    return m_lastError;
}

QString TKYXCommDevice::LastErrorText() const
{
    switch (m_lastErrorType) {
    case cetNone: return {};
    case cetUserBreak:
        return m_lastError == ECANCELED ? Res::CommClosedDuringTransfer
                                        : Res::CommUserBreak;
    case cetTimeout:
        if (m_lastError == ceOutputHeld)
            return (m_state.Flags.contains(dcbOutX) ? Res::CommOutputHeldXoff : Res::CommOutputHeld)
                .arg(std::max(1, (m_lastHeldMs + 500) / 1000));
        return Res::CommTimeout;
    case cetSystem:
        if (m_lastError == EIO)
            return Res::CommPortWentAway.arg(systemErrorText(EIO));
        return systemErrorText(m_lastError);
    case cetDevice: {
        QStringList parts;
        if (m_lastError & ceRxOver) parts << QStringLiteral("przepełnienie kolejki odbioru");
        if (m_lastError & ceOverrun) parts << QStringLiteral("przepełnienie odbiornika");
        if (m_lastError & ceRxParity) parts << QStringLiteral("błąd parzystości");
        if (m_lastError & ceFrame) parts << QStringLiteral("błąd ramki");
        if (m_lastError & ceBreak) parts << QStringLiteral("wykryto stan przerwy");
        return Res::CommLineErrors + parts.join(QStringLiteral(", "));
    }
    }
    return {};
}

void TKYXCommDevice::SetBlockTransfer(bool on)
{
    if (on == m_blockTransfer)
        return;
    m_blockTransfer = on;
    // The cursor as TransferCursor shows it: not while nobody is at the program.
    if (on && !Unattended::current()) {
        m_blockBusy = true;
        ui().setBusy(true);
    } else if (!on && m_blockBusy) {
        m_blockBusy = false;
        ui().setBusy(false);
    }
}

QString TKYXCommDevice::_DebugMsg() const
{
    return m_statusForm ? m_statusForm->Status() : QString();
}

void TKYXCommDevice::Set_DebugMsg(const QString &text)
{
    if (m_statusForm)
        m_statusForm->SetStatus(text);
}

// --- transfers ---------------------------------------------------------------

void TKYXCommDevice::StartReport()
{
    // As TransferCursor: the operation around this transfer (a read-out
    // somebody started) holds the cursor already, so this only counts; with
    // nobody at the program it is left alone.
    m_reportBusy = !m_blockTransfer && !Unattended::current();
    if (m_reportBusy)
        ui().setBusy(true);
    QString text = m_autoInfos ? m_currInfo : m_taskInfo;
    if (m_cancelShortcut != 0)
        text += QStringLiteral(" (") + ShortCutToText(m_cancelShortcut) + QLatin1Char('-')
              + (m_autoInfos ? Res::CommStop : m_breakInfo) + QLatin1Char(')');
    m_shownInfo = text;
    if (m_statusBar)
        m_statusBar(text, m_statusBarPanel);
}

void TKYXCommDevice::EndReport()
{
    if (m_reportBusy)
        ui().setBusy(false);
    m_reportBusy = false;
    if (m_statusBar)
        m_statusBar(Res::CommDone, m_statusBarPanel);
}

bool TKYXCommDevice::UserCancel()
{
    if (m_cancelShortcut == 0)
        return false;
    CancelToken &token = ui().cancel();
    if (!token.isSet())
        return false;
    token.reset(); // one press cancels once
    return true;
}

bool TKYXCommDevice::StartTransfer(TKYXCommOperation *op, TKYXCommOperationType type, const QByteArray &out,
                                   int length, const QByteArray &eof)
{
    const bool writing = type == cotSyncWrite || type == cotAsyncWrite;
    op->Owner = this;
    op->OperationType = type;
    op->TaskInfo = m_currInfo;
    if (writing) {
        op->Data = out;
        op->DataLength = int(out.size());
        op->EOFString.clear();
    } else {
        op->Data.clear();
        op->DataLength = std::max(length, 0);
        op->EOFString = eof;
    }
    op->LengthDone = 0;
    op->ErrorType = cetNone;
    op->Error = 0;
    op->SyncMode = m_syncMode;
    if (writing)
        op->ThreadTimeout = m_useWrTimeouts ? clampMs(qint64(op->DataLength) * m_wrByteTimeout + m_wrTimeout) : -1;
    else
        op->ThreadTimeout = m_useRdTimeouts ? clampMs(qint64(op->DataLength) * m_rdByteTimeout + m_rdTimeout) : -1;
    return true;
}

// A write the port takes whole at once, with nothing of it left to send when
// the call returns (a pseudo-terminal hands it on at once, a UART may have
// shifted a byte out), is done on the calling thread, without the hand-over
// to the worker and back: an acknowledgement between two frames of a read-out
// does not wait for it. What the port does not take at once, a line still
// sending (or one that cannot tell) and every failure go to the worker as
// before. Returns the bytes written here; *done when nothing is left to do.
int TKYXCommDevice::WriteOnCallingThread(TKYXCommOperation *op, bool *done)
{
    *done = false;
    const int fd = m_port.fd();
    const qsizetype size = op->Data.size();
    if (fd < 0 || size == 0)
        return 0;
    ssize_t n;
    do {
        n = ::write(fd, op->Data.constData(), size_t(size));
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return 0;
    if (n < size)
        return int(n);
    if (m_port.isTty()) {
        bool transmitterKnown = false;
        if (m_port.unsentBytes(&transmitterKnown) > 0 || (!transmitterKnown && !m_port.isPseudoTerminal()))
            return int(n);
    }
    op->LengthDone = int(n);
    op->ErrorType = cetNone;
    op->Error = 0;
    *done = true;
    return int(n);
}

// While a write is held back, the status line says so (somebody is at the
// program); once it goes on, or ends, the text that stood before is back,
// unless something else has been shown meanwhile.
class TKYXCommDevice::HeldStatus
{
public:
    explicit HeldStatus(const TKYXCommDevice *port) : m_port(port) {}

    // With nobody at the program the text goes to the scope's own line
    // (the automatic download's, which names its own break key) or nowhere.
    void show(qint64 heldMs, bool nobody)
    {
        const QString key = nobody ? QString() : ShortCutToText(m_port->m_cancelShortcut);
        QString text = (m_port->m_state.Flags.contains(dcbOutX) ? Res::CommOutputHeldStatusXoff : Res::CommOutputHeldStatus)
                           .arg(heldMs / 1000);
        if (!key.isEmpty())
            text += Res::CommOutputHeldBreak.arg(key);
        m_status.show(text);
    }
    void clear() { m_status.clear(); }

private:
    const TKYXCommDevice *m_port;
    PassingStatus m_status;
};

// The transfer on the worker, the caller pumping and watching Esc and its
// limit meanwhile; a write of which `writtenHere` bytes went out already
// leaves the rest to it. Returns whether the user broke it off.
bool TKYXCommDevice::WorkerTransfer(TKYXCommOperation *op, bool reading, const QByteArray &out, int writtenHere)
{
    if (writtenHere > 0) {
        op->Data = out.mid(writtenHere);
        op->DataLength = int(op->Data.size());
    }
    m_commThread->Start(op, &m_port);
    const Deadline callerLimit(reading && m_useRdTimeouts ? qint64(m_rdTimeout) : -1);
    // How long a write has gone without the device taking a byte: the
    // deadline starts again at every step the write makes.
    Unattended *const nobody = Unattended::current();
    Deadline held(!reading && nobody ? nobody->heldWriteLimitMs() : -1);
    quint64 progress = m_commThread->Progress();
    HeldStatus heldStatus(this);

    // Whatever leaves this scope early (a handler that throws), the worker is
    // stopped first: the next transfer must not meet a running one.
    struct Stop
    {
        TKYXCommDevice *port;
        TKYXCommOperation *op;
        bool armed = true;
        ~Stop()
        {
            if (!armed)
                return;
            port->m_commThread->Abort(TKYXCommWaitThread::arUserBreak);
            port->FinishWorker(port->m_commThread.get(), op);
        }
    } stop{this, op};

    bool cancel = false;
    bool ending = false;
    bool progressed = false;
    for (;;) {
        int slice = kSliceMs;
        if (!m_dllMode)
            slice = std::min(slice, std::max(msUntilPump(), 1));
        if (!ending && !callerLimit.isForever())
            slice = std::min<int>(slice, int(callerLimit.remaining(kSliceMs)));
        if (!ending && !held.isForever())
            slice = std::min<int>(slice, int(held.remaining(kSliceMs)) + 1);
        if (m_commThread->WaitFinished(op, slice))
            break;
        if (ending) {
            // The worker ends within a slice of its own wait: the windows
            // are painted meanwhile, a key is not taken twice.
            if (!m_dllMode)
                pumpIfDue();
            continue;
        }
        if (!reading) {
            if (const quint64 now = m_commThread->Progress(); now != progress) {
                progress = now;
                progressed = true;
                held.restart();
                heldStatus.clear();
            } else if (held.expired()) {
                m_lastHeldMs = int(std::min<qint64>(held.elapsed(), INT_MAX));
                m_commThread->Abort(TKYXCommWaitThread::arHeld);
                ending = true;
                continue;
            } else if (!m_dllMode && held.elapsed() >= kHeldStatusMs) {
                heldStatus.show(held.elapsed(), nobody != nullptr);
            }
        }
        if (!m_dllMode) {
            pumpIfDue();
            if (UserCancel()) {
                cancel = true;
                if (reading ? bool(OnReadUserBreak) : bool(OnWriteUserBreak))
                    (reading ? OnReadUserBreak : OnWriteUserBreak)(this, op, cancel);
                if (OnUserBreak)
                    OnUserBreak(this, op, cancel);
                if (cancel) {
                    m_port.purge(reading, !reading);
                    m_commThread->Abort(TKYXCommWaitThread::arUserBreak);
                    ending = true;
                    continue;
                }
            }
        }
        if (callerLimit.expired()) {
            m_port.purge(true, false);
            m_commThread->Abort(TKYXCommWaitThread::arCallerTimeout);
            ending = true;
        }
    }
    stop.armed = false;
    if (!reading)
        noteAlarmRefusal();
    // With nobody at the program a write whose own time-out came first (it
    // may be shorter than the held-write limit) while the device took none
    // of it was held all the same: it says so, and ends the scope's talk,
    // whichever of the two limits happened to end it.
    if (!reading && nobody && nobody->heldWriteLimitMs() >= 0 && !progressed && op->ErrorType == cetTimeout
        && op->Error != ceOutputHeld) {
        op->Error = ceOutputHeld;
        m_lastHeldMs = int(std::min<qint64>(held.elapsed(), INT_MAX));
    }
    // A write the device held (or left in an adapter's own buffer) is
    // followed by opening the port again before the next command.
    if (!reading && op->ErrorType != cetNone
        && ((op->ErrorType == cetTimeout && op->Error == ceOutputHeld) || m_commThread->LeftInDevice()))
        m_reopenDue = true;
    if (!reading && op->ErrorType == cetTimeout) {
        // Held to the unattended limit: nothing more goes into that line
        // while the scope lasts. A write its own time-out ended waited as
        // long without the device taking the rest: its words say how long.
        if (op->Error == ceOutputHeld && nobody)
            nobody->noteHeldLine(m_lastHeldMs);
        else if (op->Error != ceOutputHeld)
            m_lastHeldMs = int(std::min<qint64>(held.elapsed(), INT_MAX));
    }
    if (writtenHere > 0) {
        op->Data = out;
        op->DataLength = int(out.size());
        op->LengthDone += writtenHere;
    }
    return cancel;
}

bool TKYXCommDevice::SyncTransfer(TKYXCommOperationType type, const QByteArray &out, QByteArray *in, int length,
                                  const QByteArray &eof)
{
    const bool reading = type != cotSyncWrite;
    if (!m_active || (reading && m_portType != 1))
        return false;
    TKYXCommOperation *op = m_commOperation.get();
    if (m_commThread->Busy())
        return false; // a transfer started from an event handler of a running one
    if (const Unattended *nobody = Unattended::current(); nobody && nobody->heldLineMs() >= 0)
        return EndInHeldLine(op, type, out, in, length);
    if (m_reopenDue && !ReopenPort())
        return false;
    m_talkedSinceOpen = true;

    m_currInfo = reading ? m_autoRdInfo : m_autoWrInfo;
    struct Report
    {
        TKYXCommDevice *d;
        ~Report()
        {
            if (!d->m_dllMode)
                d->EndReport();
        }
    } report{this};
    if (!m_dllMode)
        StartReport();

    StartTransfer(op, type, out, length, eof);
    bool doneHere = false;
    const int writtenHere = reading ? 0 : WriteOnCallingThread(op, &doneHere);
    bool cancel = doneHere ? false : WorkerTransfer(op, reading, out, writtenHere);

    if (in)
        *in = op->Data;
    m_lastErrorType = op->ErrorType;
    m_lastError = op->Error;
    if (reading ? bool(OnReadCompleted) : bool(OnWriteCompleted))
        (reading ? OnReadCompleted : OnWriteCompleted)(this, op);
    if (OnCompleted)
        OnCompleted(this, op);
    if (op->ErrorType == cetNone)
        return true;
    if (reading ? bool(OnReadError) : bool(OnWriteError))
        (reading ? OnReadError : OnWriteError)(this, op, cancel);
    if (OnError)
        OnError(this);
    return false;
}

bool TKYXCommDevice::EndInHeldLine(TKYXCommOperation *op, TKYXCommOperationType type, const QByteArray &out,
                                   QByteArray *in, int length)
{
    // A write of this unattended scope was held to its limit: the transfer
    // fails as that write did, nothing sent, nothing waited for, and its
    // events tell the driver so.
    const bool reading = type != cotSyncWrite;
    StartTransfer(op, type, out, length, QByteArray());
    if (in)
        in->clear();
    op->ErrorType = cetTimeout;
    op->Error = ceOutputHeld;
    m_lastHeldMs = Unattended::current()->heldLineMs();
    m_lastErrorType = op->ErrorType;
    m_lastError = op->Error;
    bool cancel = false;
    if (reading ? bool(OnReadCompleted) : bool(OnWriteCompleted))
        (reading ? OnReadCompleted : OnWriteCompleted)(this, op);
    if (OnCompleted)
        OnCompleted(this, op);
    if (reading ? bool(OnReadError) : bool(OnWriteError))
        (reading ? OnReadError : OnWriteError)(this, op, cancel);
    if (OnError)
        OnError(this);
    return false;
}

bool TKYXCommDevice::Write(const QByteArray &Data)
{
    return SyncTransfer(cotSyncWrite, Data, nullptr, 0, {});
}

bool TKYXCommDevice::Read(QByteArray &Data, int Length, const QByteArray &EOFString)
{
    return SyncTransfer(cotSyncRead, {}, &Data, Length, EOFString);
}

bool TKYXCommDevice::ReadPacket(QByteArray &Data, int Length, const QByteArray &EOFString)
{
    return SyncTransfer(cotSyncPacketRead, {}, &Data, Length, EOFString);
}

// --- asynchronous and immediate transfers -----------------------------------

bool TKYXCommDevice::StartAsync(TKYXCommOperationType type, const QByteArray &out, int length,
                                const QByteArray &eof, TKYXCommOperation *Operation)
{
    if (Operation) {
        // The persistent operation is the synchronous calls'; another one
        // must be idle: its completion handed out (until then the
        // completion handlers still read it), and no worker of any
        // component running it (the flag is written by that worker's
        // thread: it is read atomically).
        const bool pending = std::any_of(m_threads.begin(), m_threads.end(),
                                         [Operation](const std::unique_ptr<AsyncEntry> &e) { return e->op == Operation; });
        if (Operation == m_commOperation.get() || pending || !Operation->Terminated.load())
            return false;
    }
    auto entry = std::make_unique<AsyncEntry>();
    if (!Operation) {
        entry->owned = std::make_unique<TKYXCommOperation>();
        entry->owned->FreeOnTerminate = true;
        Operation = entry->owned.get();
    }
    entry->op = Operation;
    m_currInfo = type == cotAsyncWrite ? m_autoWrInfo : m_autoRdInfo;
    StartTransfer(Operation, type, out, length, eof);
    QObject *context = m_context;
    entry->thread = std::make_unique<TKYXCommWaitThread>(false, [this, context](TKYXCommOperation *op) {
        QMetaObject::invokeMethod(context, [this, op] { HasTransfered(op); }, Qt::QueuedConnection);
    });
    entry->thread->Start(Operation, &m_port);
    m_threads.push_back(std::move(entry));
    return true;
}

bool TKYXCommDevice::WriteAsync(const QByteArray &Data, TKYXCommOperation *Operation)
{
    return m_active && StartAsync(cotAsyncWrite, Data, 0, {}, Operation);
}

bool TKYXCommDevice::ReadAsync(int Length, const QByteArray &EOFString, TKYXCommOperation *Operation)
{
    return m_active && m_portType == 1 && StartAsync(cotAsyncRead, {}, Length, EOFString, Operation);
}

void TKYXCommDevice::TerminateOperation(TKYXCommOperation *)
{
    // One-shot workers end after their one transfer anyway.
}

void TKYXCommDevice::TerminateThreads()
{
    for (auto &e : m_threads)
        if (e->thread)
            e->thread->Abort(TKYXCommWaitThread::arClose);
    for (auto &e : m_threads)
        e->thread.reset(); // joins; the completion is already queued
}

void TKYXCommDevice::HasTransfered(TKYXCommOperation *op)
{
    const auto it = std::find_if(m_threads.begin(), m_threads.end(),
                                 [op](const std::unique_ptr<AsyncEntry> &e) { return e->op == op; });
    if (it == m_threads.end())
        return;
    std::unique_ptr<AsyncEntry> entry = std::move(*it);
    m_threads.erase(it);
    entry->thread.reset();
    if (!m_commThread->Busy()) {
        m_lastErrorType = op->ErrorType;
        m_lastError = op->Error;
        m_commOperation->ErrorType = op->ErrorType;
        m_commOperation->Error = op->Error;
    }
    // Runs from the event loop: nothing may escape into it.
    try {
        const bool writing = op->OperationType == cotAsyncWrite || op->OperationType == cotSyncWrite;
        if (writing ? bool(OnWriteCompleted) : bool(OnReadCompleted))
            (writing ? OnWriteCompleted : OnReadCompleted)(this, op);
        if (OnCompleted)
            OnCompleted(this, op);
    } catch (const Exception &e) {
        ui().messageBox(MsgIcon::Error, Res::ErrorCaption, e.message(), mbOK);
    } catch (const std::exception &e) {
        ui().messageBox(MsgIcon::Error, Res::ErrorCaption, QString::fromUtf8(e.what()), mbOK);
    }
}

bool TKYXCommDevice::ReadImmediatelly(QByteArray &Data, int Length)
{
    if (!m_active || m_portType != 1 || Length <= 0)
        return false;
    const int n = std::min(Length, m_port.inQueue());
    if (n <= 0)
        return false;
    QByteArray buf(n, Qt::Uninitialized);
    const ssize_t got = ::read(m_port.fd(), buf.data(), size_t(n));
    if (got <= 0)
        return false;
    buf.truncate(got);
    Data = buf;
    return got == n;
}

int TKYXCommDevice::ReadWaitingTo(QByteArray &Data, int Length, char End)
{
    Data.clear();
    if (!m_active || m_portType != 1)
        return 0;
    const int fd = m_port.fd();
    while (Data.size() < Length) {
        char c;
        const ssize_t got = ::read(fd, &c, 1);
        if (got == 1) {
            Data.append(c);
            if (c == End)
                break;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        break; // nothing more waits (or the port failed: the next wait tells)
    }
    return int(Data.size());
}

bool TKYXCommDevice::WriteImmediatelly(const QByteArray &Data)
{
    if (!m_active)
        return false;
    const auto push = [this](QByteArray &pending) {
        while (!pending.isEmpty()) {
            const ssize_t n = ::write(m_port.fd(), pending.constData(), size_t(pending.size()));
            if (n > 0) {
                pending.remove(0, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN)
                pending.clear(); // the port failed: nothing left to send
            return false;
        }
        return true;
    };
    if (!m_imOutput.isEmpty() && !push(m_imOutput))
        return false; // the previous immediate write is still incomplete
    m_imOutput = Data;
    return push(m_imOutput);
}
