// TFPrinter: the object, the link (serial or parallel port, hub channel,
// TCP) and the handlers of the port component's events.
#include "printer/FPrinter.h"

#include "foundation/CodePage.h"
#include "foundation/Config.h"
#include "foundation/Delphi.h"
#include "foundation/Logger.h"
#include "foundation/Messages.h"
#include "foundation/UiServices.h"
#include "foundation/serial/LinkDialogs.h"
#include "platform/Deadline.h"
#include "platform/HubClient.h"
#include "printer/OpenPortService.h"
#include "printer/PrinterErrors.h"
#include "printer/PrinterProtocol.h"

#include <cerrno>
#include <memory>
#include <utility>

using namespace PrinterProtocol;

namespace FiscalPrinter {

void RaiseCommError(const QString &Msg)
{
    ui().messageBox(MsgIcon::Error, CommErrorCaption, Msg, mbOK);
    throw ECommError(Msg);
}

} // namespace FiscalPrinter

namespace {

void setUpPort(TKYXCommDevice &p)
{
    p.SetPortName(QStringLiteral("COM1"));
    p.SetDCBFlags({dcbBinary, dcbOutX, dcbInX});
    p.SetBaudRate(cbr9600);
    p.SetParity(cprNone);
    p.SetStopBits(csb1);
    p.SetDataBits(8);
    p.SetXonChar(17);
    p.SetXoffChar(19);
    p.SetXonLimit(0);
    p.SetXoffLimit(0);
    p.SetEofChar(0);
    p.SetEvtChar(0);
    p.SetRdTimeout(PortTimeoutMs);
    p.SetWrTimeout(PortTimeoutMs);
    p.SetUseRdTimeouts(true);
    p.SetUseWrTimeouts(true);
    p.SetRdByteTimeout(0);
    p.SetWrByteTimeout(0);
    p.SetAutoInfos(true);
    p.SetStatusBarPanel(0);
    p.SetCancelShortcut(27);
    p.SetSyncMode(ctsmNone);
    p.SetDllMode(false);
}

WaitHooks pumpOnlyHooks()
{
    WaitHooks h;
    h.pump = [] { ui().pumpIfDue(); };
    h.pumpKeepsItsRate = true;
    return h;
}

std::unique_ptr<TFPrinter> g_printer;

} // namespace

TFPrinter::TFPrinter()
    : FCOMPort(std::make_unique<TKYXCommDevice>()),
      FPC2COMPort(std::make_unique<TKYXCommDevice>()),
      FTcp(std::make_unique<TcpClient>()),
      FHubSocketPath(HubClient::defaultSocketPath()),
      FHubStandardTimeout(HubTimeoutMs),
      FHubTestTimeOut(HubTimeoutMs),
      FHubTimeOut(HubTimeoutMs),
      FTcpReplyTimeout(TcpReplyTimeoutMs),
      FR58ProbeTcpTimeout(R58ProbeTcpTimeoutMs),
      FR58In(quint8(R58ChannelBase + kcPC2))
{
    for (TKYXCommDevice *p : {FCOMPort.get(), FPC2COMPort.get()}) {
        setUpPort(*p);
        p->OnError = [this](TKYXCommDevice *s) { COMPortError(s); };
        p->OnUserBreak = [this](TKYXCommDevice *s, TKYXCommOperation *op, bool &cancel) {
            COMPortUserBreak(s, op, cancel);
        };
    }
    FTcp->setPort(quint16(DefaultTcpPort));
    FTcp->setConnectTimeout(0);
    // Esc during a TCP wait ends it; between slices the program repaints.
    WaitHooks tcpHooks = pumpOnlyHooks();
    tcpHooks.cancelled = [] { return ui().cancel().isSet(); };
    FTcp->setWaitHooks(tcpHooks);
    FErrors = PrinterErrorLines();
}

TFPrinter::~TFPrinter()
{
    Close(false);
}

TFPrinter &FPrinter()
{
    if (!g_printer)
        g_printer = std::make_unique<TFPrinter>();
    return *g_printer;
}

void ReleaseFPrinter()
{
    g_printer.reset();
}

// ---- link -------------------------------------------------------------------------

void TFPrinter::SetHubSocketPath(const QString &path)
{
    FHubSocketPath = path;
    FHub.reset();
}

HubClient &TFPrinter::hubClient()
{
    if (!FHub) {
        FHub = std::make_unique<HubClient>(FHubSocketPath);
        FHub->setWaitHooks(pumpOnlyHooks());
    }
    return *FHub;
}

QString TFPrinter::PortHeldElsewhereText(const QByteArray &port)
{
    return QStringLiteral("Port %1 jest zajęty przez inny program (być może przez drugą kopię tego programu, "
                          "która odczytuje teraz urządzenie). Spróbuj ponownie, gdy tamten program zwolni port.")
        .arg(fromCp1250(Trim(port)));
}

bool TFPrinter::PortHeldElsewhere() const
{
    return FCOMPort->LastErrorType() == cetSystem && FCOMPort->LastError() == EBUSY && !FCOMPort->Active();
}

bool TFPrinter::Open(const QByteArray &portIn, bool PC2)
{
    FProtocolVersion = Config().R58Mode ? prVESTRAK_R58 : prPOSNET;
    const QByteArray port = portIn.isEmpty() ? QByteArrayLiteral("brak") : portIn;
    Close(PC2);
    const QByteArray previous = sidePortName(PC2);
    (PC2 ? FPC2PortName : FPortName) = port;
    (PC2 ? FHubPC2Mode : FHubMode) = false;
    FR58In.reset();
    pendingIn(PC2).clear(); // a new link: nothing of the old one is its answer
    const QByteArray up = UpperCaseAscii(port);

    if (up == NoPort) {
        // No port: the side stays closed and the framing refuses its
        // commands. The port component's block-transfer switch (a busy
        // cursor held for good) is left off: nothing is being transferred.
        sidePort(PC2).SetActive(false);
        return false;
    }
    if (FUseTCPConnection) {
        Connect();
        return true;
    }
    int &portType = PC2 ? FPC2PortType : FPortType;
    const char first = up.at(0);
    if (first == 'C')
        portType = 1;
    else if (first == 'L')
        portType = 2;
    else if (first == HubPrefix[0])
        return openHub(port, PC2, previous);

    TKYXCommDevice &c = sidePort(PC2);
    try {
        c.SetActive(false);
        c.SetPortName(QString::fromLocal8Bit(port));
        if (PC2)
            c.SetRdTimeout(PC2ReadTimeoutMs);
        c.SetActive(true);
        c.SetupComm(PortBufferSize, PortBufferSize);
        return true;
    } catch (const std::exception &) {
        // Another program holds the port (another copy of this one reading
        // the printer, say): no other port is the answer to that.
        if (c.LastErrorType() == cetSystem && c.LastError() == EBUSY)
            MsgError(toCp1250(PortHeldElsewhereText(port)));
        else
            MsgError("Nie mo\xbfna otworzy\xe6 portu " + port + ". Zmie\xf1 port !");
        (PC2 ? FPC2PortName : FPortName) = previous;
        try {
            c.SetPortName(QString::fromLocal8Bit(previous));
        } catch (const std::exception &) {
        }
        return false;
    }
}

bool TFPrinter::openHub(const QByteArray &port, bool PC2, const QByteArray &previous)
{
    const HubChannel &row = hubChannelOf(UpperCaseAscii(port));
    FChannelID = row.channel;
    FChannelName = row.channelName;
    const auto connectOn = [&](HubClient &hub) {
        if (FProtocolVersion == prVESTRAK_TAXI)
            return hub.connect(HubTaxiChannel.channel, HubTaxiChannel.channelName, row.master,
                               HubTaxiChannel.linkName);
        return hub.connect(row.channel, row.channelName, row.master, row.linkName);
    };
    QByteArray link;
    try {
        link = connectOn(hubClient());
    } catch (const EHubError &e) {
        // A hub service that takes the request and does not answer it in
        // time: the service hangs, not the device or its cable. Asking again
        // would only wait as long once more.
        if (e.kind() == EHubError::Timeout)
            throw EHubError(EHubError::Timeout,
                            QStringLiteral("Usługa VUXCommHub nie odpowiada: nie można otworzyć portu %1. Sprawdź, "
                                           "czy usługa VUXCommHub działa (w razie potrzeby uruchom ją ponownie).")
                                .arg(QString::fromLocal8Bit(port)),
                            e.systemError());
        // Not there, or the session to it broke: the hub is taken afresh.
        if (e.kind() != EHubError::ServiceMissing && e.kind() != EHubError::Broken) {
            MsgError("Nie mo\xbfna otworzy\xe6 portu " + port + ". Zmie\xf1 port !");
            (PC2 ? FPC2PortName : FPortName) = previous;
            return false;
        }
        // The hub was not there: a fresh client tries once more, and what
        // fails now reaches the caller.
        FHub.reset();
        link = connectOn(hubClient());
    }
    sideLink(PC2) = link;
    (PC2 ? FHubPC2Mode : FHubMode) = true;
    return true;
}

void TFPrinter::Close(bool PC2)
{
    pendingIn(PC2).clear();
    try {
        if (isHub(PC2)) {
            // A link ends with the hub session it was made in: after a call
            // the service left unanswered (which ends the session) it is
            // only forgotten, not asked about on a new session, where it
            // would cost the service's whole time-out once more.
            const QByteArray link = std::exchange(sideLink(PC2), QByteArray());
            if (FHub && FHub->isSessionOpen() && !link.isEmpty())
                FHub->disconnect(link);
        } else {
            sidePort(PC2).SetActive(false);
        }
    } catch (...) {
    }
}

void TFPrinter::Reopen()
{
    Open(FPortName, false);
}

void TFPrinter::ResetCommunication()
{
    // A command that gets no answer is not lost to this purge: the port's
    // Write ends only once its bytes have left the port.
    for (const bool pc2 : {false, true}) {
        if (isHub(pc2)) {
            if (FHub && !sideLink(pc2).isEmpty())
                FHub->reset(sideLink(pc2));
        } else {
            sidePort(pc2).Reset();
        }
    }
    // What a TCP link, the R58 reception or an earlier read holds unread is
    // stale as well: a late answer must not pass for the answer of the next
    // command.
    FR58In.reset();
    FPendingIn.clear();
    FPC2PendingIn.clear();
    if (FUseTCPConnection && FTcp->isConnected()) {
        FTcp->bytesAvailable();
        FTcp->clearBuffer();
    }
}

void TFPrinter::CommProperty(bool PC2)
{
    QByteArray &name = PC2 ? FPC2PortName : FPortName;
    if (!name.isEmpty() && name.at(0) == HubPrefix[0]) {
        THubChannelChoice choice;
        choice.PortName = name;
        choice.StandardTimeout = QString::number(FHubStandardTimeout);
        choice.TestTimeout = QString::number(FHubTestTimeOut);
        if (!ShowHubChannelDialog(choice))
            return;
        FHubStandardTimeout = StrToIntDef(Trim(choice.StandardTimeout), HubTimeoutMs);
        FHubTestTimeOut = StrToIntDef(Trim(choice.TestTimeout), HubTestTimeoutFallbackMs);
        name = choice.PortName;
        FHubTimeOut = FHubStandardTimeout;
        return;
    }
    TKYXCommDevice &c = sidePort(PC2);
    c.SetPortName(QString::fromLocal8Bit(name));
    c.SystemCommSetup();
}

void TFPrinter::SetR58COM(TR58COM v)
{
    FR58COM = v;
    FR58In.setChannel(quint8(R58ChannelBase + v));
}

// ---- TCP ----------------------------------------------------------------------------

QByteArray TFPrinter::GetIP() const
{
    return FTcp->host().toLatin1();
}

void TFPrinter::SetIP(const QByteArray &host)
{
    FTcp->setHost(QString::fromLatin1(host));
}

int TFPrinter::GetPort() const
{
    return FTcp->port();
}

void TFPrinter::SetPort(int port)
{
    FTcp->setPort(quint16(port));
}

void TFPrinter::SetUseTCPConnection(bool value)
{
    FUseTCPConnection = value;
    FR58In.reset();
    FPendingIn.clear();
    FTcp->disconnect();
    if (value) {
        try {
            FTcp->connectToHost();
        } catch (const ETcpCancelled &) {
            tcpUserBreak();
        }
    }
}

void TFPrinter::Connect()
{
    FTcp->disconnect();
    FPendingIn.clear();
    FTcp->setConnectTimeout(TcpConnectTimeoutMs);
    try {
        FTcp->connectToHost();
    } catch (const ETcpCancelled &) {
        tcpUserBreak();
    }
}

void TFPrinter::tcpUserBreak()
{
    // One press breaks one wait: the next command waits for its answer again.
    ui().cancel().reset();
    FUserCancel = true;
    FiscalPrinter::RaiseCommError(QStringLiteral("Błędna komunikacja z drukarką przerwana przez użytkownika"));
}

bool TFPrinter::TcpWriteStr(const QByteArray &Buf, unsigned)
{
    // Only painting and activation get through while the command goes out
    // (no other action can start in the middle of an exchange), and only
    // when a pump is due: a read-out sends thousands of commands.
    ui().pumpIfDue();
    try {
        FTcp->write(Buf, TcpWriteTimeoutMs);
    } catch (const ETcpCancelled &) {
        tcpUserBreak();
    }
    ui().pumpIfDue();
    return true;
}

void TFPrinter::InternalWrite(const QByteArray &aData)
{
    if (FUseTCPConnection)
        TcpWriteStr(aData, TcpWriteTimeoutMs); // a failed send raises ETcpError
    else
        FCOMPort->Write(aData);
    Logger().LogWrite(!FLoggedSequence.isEmpty() && FLoggedSequence.size() == aData.size() ? FLoggedSequence : aData);
}

bool TFPrinter::InternalRead(QByteArray &aData, int aLength)
{
    bool ok = true;
    if (FUseTCPConnection) {
        try {
            aData = FTcp->readExactly(aLength, Config().Timeout);
        } catch (const ETcpCancelled &) {
            tcpUserBreak();
        }
    } else {
        ok = FCOMPort->Read(aData, aLength);
    }
    Logger().LogRead(aData);
    return ok;
}

// ---- port component events ----------------------------------------------------------

void TFPrinter::purgeAfterError()
{
    // The purge must not put its own failure (a port that went away refuses
    // its settings) in place of the error being reported.
    try {
        if (FR58Probing && !FUseTCPConnection && !FHubMode) {
            // The probe fails on every plain printer: what it answered is
            // dropped, but the line stays as the printer set it. An XOFF it
            // sent after its answer stands, and the next command waits for
            // its XON as it asked (the port's reset would let it go on).
            FCOMPort->PurgeInput();
            FR58In.reset();
            FPendingIn.clear();
            return;
        }
        ResetCommunication();
    } catch (...) {
    }
}

bool TFPrinter::COMPortOK()
{
    const TKYXCommErrorType type = FCOMPort->LastErrorType();
    if (type == cetNone)
        return true;
    purgeAfterError();
    switch (type) {
    case cetNone:
    case cetUserBreak:
        return false;
    case cetTimeout:
        if (outputHeld())
            raiseOutputHeld();
        throw EPX280CommError(transferTimeoutText());
    case cetSystem:
        // EIO: the line hung up (the device or its adapter went away).
        if (FCOMPort->LastError() == EIO)
            linkLost(systemErrorText(EIO) + QLatin1Char('.'));
        throw EPX280CommError(QStringLiteral("System zgłosił błąd: ") + systemErrorText(FCOMPort->LastError())
                              + QLatin1Char('.'));
    case cetDevice: {
        static const struct
        {
            int flag;
            const char *text;
        } flags[] = {
            {1, "Receive Queue overflow (1)"},   {2, "Receive Overrun Error (2)"},
            {4, "Receive Parity Error (4)"},     {8, "Receive Framing error (8)"},
            {16, "Break Detected (16)"},         {256, "TX Queue is full (256)"},
            {512, "LPTx Timeout (512)"},         {1024, "LPTx I/O Error (1024)"},
            {2048, "LPTx Device not selected (2048)"}, {4096, "LPTx Out-Of-Paper (4096)"},
            {32768, "Requested mode unsupported (32768)"},
        };
        QString msg = QStringLiteral("Wykryto błąd portu: ");
        for (const auto &f : flags)
            if (FCOMPort->LastError() & f.flag)
                msg += QStringLiteral("\r\n") + QLatin1StringView(f.text);
        throw EPX280CommError(msg);
    }
    }
    return false;
}

bool TFPrinter::outputHeld() const
{
    return FCOMPort->LastErrorType() == cetTimeout && FCOMPort->LastError() == ceOutputHeld;
}

void TFPrinter::raiseOutputHeld()
{
    // The port's Reset lets the line's output go on as after XON (the probe's
    // too: the printer's XOFF has been waited out).
    try {
        ResetCommunication();
    } catch (...) {
    }
    const int seconds = std::max(1, (FCOMPort->LastHeldMs() + 500) / 1000);
    const QString how = FCOMPort->DCBFlags().contains(dcbOutX)
        ? QStringLiteral("Drukarka wstrzymała przyjmowanie danych (XOFF) i przez %1 s nie przyjęła polecenia")
        : QStringLiteral("Drukarka przez %1 s nie przyjęła polecenia");
    throw EOutputHeld(how.arg(seconds),
                      QStringLiteral("; transmisję przerwano. Sprawdź, czy drukarka nie sygnalizuje błędu (brak "
                                     "papieru, otwarta pokrywa) i czy do jej portu nie podłączono innego "
                                     "urządzenia."));
}

void TFPrinter::COMPortError(TKYXCommDevice *)
{
    // A command the printer held back with nobody there to break it off:
    // the held write says so itself, without the port's box.
    if (outputHeld()) {
        FHideNextError = false;
        raiseOutputHeld();
    }
    purgeAfterError();
    if (!FHideNextError) {
        static const char *const names[] = {"None", "UserBreak", "Timeout", "System", "Device"};
        const int type = int(FCOMPort->LastErrorType());
        const QString detail = type == cetSystem ? systemErrorText(FCOMPort->LastError())
                                                 : QString::number(FCOMPort->LastError());
        ui().messageBox(MsgIcon::Error, QString(),
                        QStringLiteral("Wystąpił błąd podczas komunikacji przez port szeregowy.") + QStringLiteral(" (")
                            + QLatin1StringView(names[type >= 0 && type < 5 ? type : 0]) + QStringLiteral(": ")
                            + detail + QLatin1Char(')'),
                        mbOK);
    }
    FHideNextError = false;
    throw EPX280CommError(QStringLiteral("Komunikacja została przerwana."));
}

void TFPrinter::COMPortUserBreak(TKYXCommDevice *, TKYXCommOperation *, bool &Cancel)
{
    Cancel = false;
    confirmUserBreak();
}

void TFPrinter::confirmUserBreak()
{
    // Asked only after an Esc meant for the transfer: with nobody at the
    // program (an Esc in the automatic download's own place) that Esc is the answer.
    const int answer = ui().messageBox(MsgIcon::Question, QString(),
                                       QStringLiteral("Czy rzeczywiście chcesz przerwać transmisję?"), mbYes | mbNo,
                                       mbNone, mbYes);
    if (answer != mrYes)
        return;
    purgeAfterError();
    FUserCancel = true;
    throw EPX280CommError(QStringLiteral("Komunikacja została przerwana przez użytkownika."));
}

// ---- device verification ------------------------------------------------------------

bool TFPrinter::CheckIfPrinter()
{
    if (OpenPortService *svc = openPortService())
        svc->OpenPort(FPortName, true);
    SetProtocolAuto();
    quint8 status = 0;
    ReadStatusByte(ENQ, status);
    return status != quint8(ACK);
}
