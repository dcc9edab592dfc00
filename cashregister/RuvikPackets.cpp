// TRuvikDevice: the packet protocol on the link (exchanges, reception, the
// register's error report), read requests and received packets, the version
// probes, the multiplexer and the diagnostics.
#include "cashregister/RuvikDevice.h"

#include "cashregister/RuvikMultiplexer.h"
#include "cashregister/RuvikProtocol.h"
#include "foundation/CodePage.h"
#include "foundation/Delphi.h"
#include "foundation/Logger.h"
#include "foundation/Messages.h"
#include "foundation/RegionalFormat.h"
#include "foundation/UiServices.h"
#include "platform/Deadline.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QScopeGuard>

#include <chrono>
#include <thread>
#include <utility>

using namespace Ruvik;
using RuvikDevices::raiseCommError;
using RuvikDevices::showCommError;

namespace {

const QString &kUserBreak = RuvikDevices::UserBreakText;
const QString kBadExchange = QStringLiteral("Błędna komunikacja z kasą");
const QString kAskBreak = QStringLiteral("Czy przerwać komunikację ?");
const QString kNoAnswer = QStringLiteral("Kasa nie odpowiada");
const QString kReadError = QStringLiteral("Błąd odczytu.");

constexpr qint64 HubPauseEveryNs = 50LL * 1000 * 1000; // HUB_SLEEP_TIMEOUT
constexpr int HubPauseMs = 1;                          // HUB_SLEEP
// How long the register must have asked to wait before the status line says so.
constexpr qint64 WackStatusAfterMs = 1000;

QString hex2(char c)
{
    return IntToHex(uchar(c), 2);
}

// A question with the error icon and Yes and No; true when Yes was chosen.
// Every one of them asks whether to break off a failing exchange: with
// nobody at the program, Yes ends this exchange and the next attempt starts
// a new one.
bool askYes(const QString &text, bool yesPreselected)
{
    return KYXMessageDlg(text, mtError, mbYes | mbNo, 0, yesPreselected ? 1 : 2, mbYes) == mrYes;
}

void errorBox(const QString &text)
{
    KYXMessageDlg(text, mtError, mbOK, 0, 0);
}

// The platform's simple message box: no icon, the program's title.
void simpleBox(const QString &text)
{
    ui().messageBox(MsgIcon::None, QCoreApplication::applicationName(), text, mbOK);
}

// The multiplexer did not take the channel: the box, then the exception.
[[noreturn]] void muxFailed(const QByteArray &muxType)
{
    ui().messageBox(MsgIcon::Error, QStringLiteral("Błąd"),
                    QStringLiteral("Nie można wybrać podanego kanału multipleksera %1. Być może multiplekser nie jest "
                                   "właściwie podłączony, wybrano nie istniejący kanał multipleksera, bądź "
                                   "multiplekser nie działa prawidłowo.")
                        .arg(fromCp1250(muxType)),
                    mbOK);
    throw Exception(QStringLiteral("Błąd inicjacji multipleksera %1").arg(fromCp1250(muxType)));
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

// The Esc and Ctrl key-downs of the whole program reach the driver here
// while its loops pump; the keys still go on to their windows.
class RuvikKeyWatch : public QObject
{
public:
    explicit RuvikKeyWatch(TRuvikDevice &d) : m_device(d) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // An Esc breaks the exchange unless it belongs to a window the
            // user works in beside an exchange nobody started.
            if (key == Qt::Key_Escape && ui().escapeBreaksTransfer(watched))
                m_device.appEventsMessage(27);
            else if (key == Qt::Key_Control)
                m_device.appEventsMessage(17);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TRuvikDevice &m_device;
};

void TRuvikDevice::installKeyWatch()
{
    if (FKeyWatch || !QCoreApplication::instance())
        return;
    FKeyWatch = new RuvikKeyWatch(*this);
    QCoreApplication::instance()->installEventFilter(FKeyWatch);
}

void TRuvikDevice::appEventsMessage(int key)
{
    if (key == 27) {
        FBreak = true;
    } else if (key == 17) {
        FSendEOT = false;
        FSendNak = false;
        KeyConfirm = true;
    }
}

TRuvikDevice::FieldDecoderFn &TRuvikDevice::FieldDecoder()
{
    static FieldDecoderFn decoder;
    return decoder;
}

// ---- Frames and check codes ---------------------------------------------------------

QByteArray TRuvikDevice::GetCRC(const QByteArray &buff, bool GenerateError)
{
    return Ruvik::GetCRC(buff, GenerateError);
}

bool TRuvikDevice::CheckPacketCRC(const QByteArray &buff)
{
    switch (NakMode) {
    case NAK_ALWAYS:
        return false;
    case NAK_ADVANCE:
        if (FNakCount < MaxNakCount) {
            ++FNakCount;
            return false;
        }
        if (FAckCount < MaxAckCount) {
            ++FAckCount;
            return true;
        }
        FNakCount = FAckCount = 0;
        if (MaxNakCount > 0) {
            ++FNakCount;
            return false;
        }
        ++FAckCount;
        return true;
    case NAK_NORMAL:
        break;
    }
    return checkFrameCRC(buff);
}

void TRuvikDevice::AddStartPacket(char Task, int TransType, const QByteArray &BegNo, const QByteArray &EndNo,
                                  int SubType)
{
    FTxPackets.append(startPacketText(Task, TransType, BegNo, EndNo, SubType));
}

QString TRuvikDevice::GetPacketInfo(const QByteArray &packet) const
{
    return packetInfo(packet);
}

// ---- Small steps of the exchanges ----------------------------------------------------

void TRuvikDevice::pumpOrBreak()
{
    pump();
    if (FBreak) {
        FBreak = false;
        raiseCommError(kUserBreak);
    }
}

void TRuvikDevice::hubPacing()
{
    if (FDeviceType != dtConnectionHub)
        return;
    const qint64 now = Ticks();
    if (now - FLastHubPause > HubPauseEveryNs) {
        sleepMs(HubPauseMs);
        FLastHubPause = Ticks();
    }
}

void TRuvikDevice::sleepPumping(int ms)
{
    const Deadline pause(ms);
    while (!pause.expired()) {
        pumpOrBreak();
        sleepMs(pause.slice(10));
    }
}

bool TRuvikDevice::waitConfirm()
{
    KeyConfirm = false;
    FBreak = false;
    for (;;) {
        pump();
        if (KeyConfirm)
            return true;
        if (FBreak) {
            FBreak = false;
            return false;
        }
        sleepMs(5);
    }
}

bool TRuvikDevice::readChar(char &c)
{
    QByteArray b;
    if (!Read(b, 1) || b.size() != 1)
        return false;
    c = b.at(0);
    return true;
}

int TRuvikDevice::nakLimitMs() const
{
    return FDeviceType == dtTcpConnection ? FTcpTimeOut : Comm.RdTimeout();
}

class TRuvikDevice::WackStretch
{
public:
    explicit WackStretch(TRuvikDevice &d) : m_device(d), m_nobody(Unattended::current()) {}
    ~WackStretch() { over(); }
    WackStretch(const WackStretch &) = delete;
    WackStretch &operator=(const WackStretch &) = delete;

    // The register said WACK (once more).
    void wack()
    {
        if (!m_running) {
            m_since.restart();
            m_running = true;
        }
        const qint64 ms = m_since.elapsed();
        if (m_nobody) {
            const int limit = m_nobody->deviceWaitLimitMs();
            if (limit >= 0 && ms >= limit) {
                over();
                m_device.FLastExchangeError =
                    QStringLiteral("Kasa prosiła o czekanie (WACK) przez %1 s i nie przesłała odpowiedzi; transmisję "
                                   "przerwano.")
                        .arg(ms / 1000);
                raiseCommError(m_device.FLastExchangeError);
            }
        }
        if (ms >= WackStatusAfterMs)
            show(ms / 1000);
        m_device.pumpOrBreak();
    }

    // Something else came (or nothing did): the stretch is over.
    void over()
    {
        m_running = false;
        m_status.clear();
    }

private:
    // With nobody at the program the line is the automatic download's, which
    // names its own break key.
    void show(qint64 seconds)
    {
        m_status.show((m_nobody ? QStringLiteral("Kasa prosi o czekanie (WACK) od %1 s.")
                                : QStringLiteral("Kasa prosi o czekanie (WACK) od %1 s. Esc przerywa."))
                          .arg(seconds));
    }

    TRuvikDevice &m_device;
    Unattended *const m_nobody;
    Deadline m_since = Deadline::never();
    bool m_running = false;
    PassingStatus m_status;
};

bool TRuvikDevice::readAnswer(char &c)
{
    WackStretch asked(*this);
    for (;;) {
        if (!readChar(c))
            return false;
        ++FStatistics.Counters.WACK; // every answer character, as the counters always had it
        if (c != cWACK)
            return true;
        asked.wack();
    }
}

void TRuvikDevice::writeOrRaise(const QByteArray &data)
{
    if (Write(data))
        return;
    if (FDeviceType == dtTcpConnection)
        throw RuvikDevices::ECommError(QStringLiteral("TCP: błąd zapisu.")); // its box has been shown
    raiseCommError(QStringLiteral("Błąd zapisu."));
}

void TRuvikDevice::reopenLink()
{
    SetActive(false);
    SetActive(true);
}

QString TRuvikDevice::sentText(int i) const
{
    // The frame's own description, else what the exchange was for (a
    // request whose task code has no description of its own, such as the
    // electronic copy's): never an empty line, which would cut the message
    // short where only its first paragraph is shown.
    QString info = GetPacketInfo(FTxPackets.value(i));
    if (info.trimmed().isEmpty())
        info = FTxPacketsInfo.value(i);
    if (info.trimmed().isEmpty())
        return QString();
    return QStringLiteral("\nWysyłano: \n") + info;
}

void TRuvikDevice::insertStartPacket(int at)
{
    FTxPackets.insert(at, FTxPackets.at(0));
    FTxPacketsInfo.insert(at, FTxPacketsInfo.value(0));
}

// ---- The sending exchange -----------------------------------------------------------

bool TRuvikDevice::handshake(bool ShowDlg)
{
    for (int refusals = 0;;) {
        CommunicationReset();
        // A link that takes no ENQ, or a register that does not answer it, ends
        // the exchange with the link's error (its one box), not an empty answer.
        writeOrRaise(QByteArray(1, cENQ));
        char c = 0;
        WackStretch asked(*this);
        for (;;) {
            if (!readChar(c)) {
                asked.over();
                FLastExchangeError = kReadError;
                raiseCommError(kReadError);
            }
            if (c != cWACK)
                break;
            asked.wack();
        }
        asked.over();
        if (c == cACK)
            return true;
        const QString refused = QStringLiteral("Kasa Ruvik odmówiła komunikacji! Kod %1h.").arg(hex2(c));
        // A register that keeps refusing is not asked for ever, whoever
        // answers the question (nobody does without dialogs): give up after a few.
        if (++refusals >= MAX_RETRANSMISSIONS) {
            FLastExchangeError = refused;
            return false;
        }
        if (ShowDlg) {
            if (askYes(refused + u' ' + kAskBreak, false))
                throw Exception(kUserBreak);
        }
        pumpOrBreak();
    }
}

bool TRuvikDevice::SendPackets(bool ShowDlg, bool ShowError, bool StepMode)
{
    bool result = true;
    FSendEOT = true;
    FLastExchangeError.clear();
    FRequestType = std::exchange(FLoadingType, kptNone);
    FUncertainRepeats.clear();
    FBreak = false; // an Esc pressed before the exchange (to close a box) does not break it
    for (QByteArray &p : FTxPackets)
        p = frameOf(p, GenerateCRCErrors);
    while (FTxPacketsInfo.size() < FTxPackets.size())
        FTxPacketsInfo.append(QString());

    auto closing = qScopeGuard([&] {
        Comm.SetBlockTransfer(false);
        if (!StepMode && !NoClosePort) {
            try {
                SetActive(false);
            } catch (...) {
            }
        }
    });
    SetActive(true);
    if (UseMultiplexer) {
        Comm.SetDCBFlags(Comm.DCBFlags() - TKYXDCBFlags{dcbDtrHandshake, dcbRtsHandshake});
        if (!InitMultiplexer())
            muxFailed(MuxType);
    }
    Comm.SetBlockTransfer(true);

    if (!handshake(ShowDlg))
        return false;

    // New handshakes since a data frame was last taken (after a frame left
    // without answer, or a refusal answered No): an exchange that starts
    // again and again with the same frame ends after a few, however the
    // questions are answered.
    int restarts = 0;
    for (int i = 0; i < FTxPackets.size(); ++i) {
        hubPacing();
        pumpOrBreak();
        if (ConfirmPacket && i > 0 && !waitConfirm()) {
            FLastExchangeError = kUserBreak;
            return false;
        }
        const QByteArray frame = FTxPackets.at(i);
        char answer = 0;
        bool answered = false;
        for (int sends = 1;; ++sends) {
            writeOrRaise(frame);
            const qint64 sent = Ticks();
            answered = readAnswer(answer);
            if (answered && answer == cNAK) {
                ++FStatistics.Counters.NAK;
                if (sends < MaxFrameSends)
                    continue;
            } else if (answered && answer == cACK) {
                UpdateStatistic(sent, FStatistics.HandshakeDelay);
            }
            break;
        }

        if (!answered) {
            ++FStatistics.Counters.Retransmissions;
            if (++restarts > MAX_RETRANSMISSIONS) {
                try {
                    Write(QByteArray(1, cEOT));
                } catch (...) {
                }
                raiseCommError(QStringLiteral("Kasa nie odpowiada (pakiet nr %1: %2).")
                                   .arg(i)
                                   .arg(GetPacketInfo(frame)));
            }
            if (NoClosePort)
                CommunicationReset();
            else
                reopenLink();
            writeOrRaise(QByteArray(1, cEOT));
            sleepPumping(Timings.RecoveryPause);
            // What the register said meanwhile (its EOT, say) is dropped; a
            // silent one costs no further read limit here.
            takeWaiting();
            // The register starts over after a new start packet; the frame it
            // did not answer goes again after it (the start packet that went
            // unanswered is simply sent again).
            if (frame == FTxPackets.at(0)) {
                --i;
            } else {
                insertStartPacket(i + 1);
                FTxPackets.insert(i + 2, frame);
                FTxPacketsInfo.insert(i + 2, FTxPacketsInfo.value(i));
            }
            if (!handshake(ShowDlg))
                return false;
            continue;
        }

        bool notAccepted = false;
        switch (answer) {
        case cACK:
            if (frame != FTxPackets.at(0))
                restarts = 0; // a data frame taken: the exchange goes on
            break;
        case cNAK:
        case cEOT:
            notAccepted = true;
            break;
        case cRVI: {
            ++FStatistics.Counters.RVI;
            if (!ShowDlg) {
                result = false;
                FLastExchangeError = ShowError ? GetErrorPacket()
                                               : QStringLiteral("Kasa nie przyjęła pakietu nr %1. Kod: %2h.")
                                                     .arg(i)
                                                     .arg(hex2(answer));
                return result;
            }
            const QString report = GetErrorPacket() + sentText(i);
            if (restarts >= MAX_RETRANSMISSIONS) {
                throw RuvikDevices::ERuvikExchangeError(
                    report
                    + QStringLiteral("\nKasa odmawia przyjęcia pakietu także po %1 wznowieniach komunikacji. "
                                     "Komunikacja z kasą została przerwana.")
                          .arg(restarts));
            }
            if (askYes(report + u'\n' + kAskBreak, false))
                throw Exception(kUserBreak);
            ++restarts;
            if (i == 0 || (i == 1 && FTxPackets.size() == 2)) {
                i = -1;
            } else if (i < FTxPackets.size() - 1) {
                insertStartPacket(i);
                --i;
            } else {
                throw Exception(kBadExchange);
            }
            if (!handshake(ShowDlg))
                return false;
            continue;
        }
        default:
            if (ShowDlg)
                errorBox(QStringLiteral("Kasa odesłała błędny kod (%1h) po wysłaniu pakietu nr %2. Komunikacja "
                                        "zostanie przerwana!")
                             .arg(hex2(answer))
                             .arg(i));
            throw Exception(kBadExchange);
        }

        if (notAccepted) {
            const QString text = QStringLiteral("Kasa nie przyjęła pakietu nr %1. Kod: %2h.").arg(i).arg(hex2(answer));
            if (!ShowError) {
                FLastExchangeError = text;
                writeOrRaise(QByteArray(1, cEOT));
                return false;
            }
            if (askYes(text + u' ' + kAskBreak, false)) {
                writeOrRaise(QByteArray(1, cEOT));
                throw Exception(kUserBreak);
            }
        }
    }

    if (ConfirmPacket && !waitConfirm()) {
        FLastExchangeError = kUserBreak;
        return false;
    }
    writeOrRaise(QByteArray(1, cEOT));
    FStepModeFirstPacket = true;

    if (FTxPackets.size() > 1) {
        // A programming exchange: the register closes it with EOT.
        char c = 0;
        if (!readChar(c)) {
            errorBox(kNoAnswer);
            FLastExchangeError = kNoAnswer;
            result = false;
        } else if (c != cEOT) {
            FLastExchangeError = QStringLiteral("Kasa źle zakończyła transmisję! Kod: %1 !").arg(hex2(c));
            errorBox(FLastExchangeError);
            result = false;
        }
    } else if (!StepMode) {
        GetPackets(false);
    }
    return result;
}

// ---- The receiving exchange ------------------------------------------------------------

bool TRuvikDevice::GetPackets(bool aStepMode)
{
    bool result = false;
    FSendEOT = true;
    const int rd = Comm.RdTimeout(), wr = Comm.WrTimeout();
    auto restore = qScopeGuard([&] {
        Comm.SetRdTimeout(rd);
        Comm.SetWrTimeout(wr);
    });
    int retries = MAX_RETRANSMISSIONS;
    const int limit = DisableTimeout ? Timings.LongReception : Timings.Reception;
    Comm.SetRdTimeout(limit);
    Comm.SetWrTimeout(limit);
    FTcpTimeOut = DisableTimeout ? Timings.LongReception : Timings.TcpRead;
    FUdpTimeOut = DisableTimeout ? Timings.LongReception : Timings.UdpRead;

    bool waitStart = true;
    if (!aStepMode) {
        FRxPackets.clear();
    } else {
        waitStart = FStepModeFirstPacket;
        FStepModeFirstPacket = false;
    }
    FResultPacketsType = kptNone;

    if (waitStart) {
        // A new exchange.
        FLastKeptFrame.clear();
        FKeptInExchange = FRepeatsAfterAck = FRepeatsAfterNak = 0;
        FNakSinceAck = FNextFrameBegun = false;
        FUncertainRepeats.clear();
        FCopiesDue = 0;
        FAnswersDue = 1; // our ACK to its ENQ asks for the first frame
        FAckAnswered = false;
        FStaleJustDropped = false;
        char c = 0;
        WackStretch asked(*this);
        for (;;) {
            if (!readChar(c)) {
                asked.over();
                FLastExchangeError = kNoAnswer;
                raiseCommError(kNoAnswer);
            }
            if (c != cWACK)
                break;
            ++FStatistics.Counters.WACK;
            asked.wack();
        }
        asked.over();
        if (c == cEOT)
            return false;
        if (c != cENQ) {
            FLastExchangeError = QStringLiteral("Kasa błędnie rozpoczęła transmisję. Komunikacja będzie przerwana !");
            KYXMessageDlg(FLastExchangeError, mtError, mbYes, 0, 0);
            return false;
        }
        writeOrRaise(QByteArray(1, cACK));
    }

    // A frame that does not come or comes spoilt is asked for again (the
    // link reopened, NAK); a few in a row end the reception.
    const auto askAgain = [&] {
        if (--retries <= 0) {
            FLastExchangeError = kReadError;
            raiseCommError(kReadError);
        }
        reopenLink();
        writeOrRaise(QByteArray(1, cNAK));
        FNakSinceAck = true;
        ++FAnswersDue;
    };

    // The register answers each ACK and NAK of ours once, in turn: an ACK
    // with its next frame (or EOT), a NAK with the frame it sent last. A
    // frame later than our read limit is asked for again, and then comes
    // twice: late, and as the answer to that NAK. The copies due (answers
    // to NAKs we sent before our ACK of the frame kept last reached the
    // register) come before anything new; each is that frame again, spoilt
    // or not, and gets no answer of its own: the register has our ACK and
    // is at work on its next frame, and an ACK now would acknowledge that
    // frame before it came (the register would go on past it, and a NAK
    // later would bring the frame after it). A copy counted here may have
    // been lost with a link opened anew, and the register's next record may
    // equal the frame kept last: a frame taken for a copy, after which
    // nothing comes for a read limit, was the register waiting for our
    // answer, and comes again after our NAK, where a record without a number
    // of its own is kept once and reported (below).
    const auto staleCopy = [&](const QByteArray &frame, bool whole) {
        if (FCopiesDue <= 0)
            return false;
        if (whole && frame != FLastKeptFrame) {
            FCopiesDue = 0; // a frame of its own: the register has gone on
            return false;
        }
        --FCopiesDue;
        FStaleJustDropped = true;
        Logger().Log(QStringLiteral("TRuvikDevice"),
                     whole ? QStringLiteral("a copy of the frame kept last, asked for before our ACK of it, came "
                                            "after it; dropped without an answer")
                           : QStringLiteral("a spoilt copy of the frame kept last, asked for before our ACK of it, "
                                            "came after it; dropped without an answer"));
        return true;
    };
    // A frame of the register's answer came and is answered with ACK: what
    // our NAKs since our last ACK still have to bring are copies of it.
    const auto acknowledged = [&] {
        writeOrRaise(QByteArray(1, cACK));
        FCopiesDue = FAnswersDue;
        FAnswersDue = 1;
        FAckAnswered = false;
    };
    // Something came for our oldest question. The frame kept last once
    // more, as the first thing after our ACK, where it names itself (so that
    // it cannot be the next record) is the register's answer to a NAK: our
    // ACK never reached it as one (noise, a garbled byte), and no new frame
    // is coming for it.
    const auto answerCame = [&](bool sameAsLastKept) {
        FAnswersDue = std::max(0, FAnswersDue - 1);
        if (!std::exchange(FAckAnswered, true) && sameAsLastKept)
            FAnswersDue = std::max(0, FAnswersDue - 1);
    };

    FTransmitStart = Ticks();
    // WACKs in place of the next frame are the register at work on it;
    // NAKs that go on for a read's limit count as a frame that did not come.
    WackStretch asked(*this);
    Deadline naks(nakLimitMs());
    bool nakRun = false;
    for (;;) {
        hubPacing();
        pumpOrBreak();
        char c = 0;
        if (!readChar(c)) {
            asked.over();
            nakRun = false;
            // The frame taken for a copy was waited on: it answered our ACK
            // (a record equal to the frame kept last, or that frame again
            // where our ACK never reached the register as one), and our NAK
            // now brings it again, to be judged as the answer to the NAK.
            if (std::exchange(FStaleJustDropped, false))
                answerCame(false);
            askAgain();
            continue;
        }
        if (c == cWACK) {
            asked.wack();
            continue;
        }
        asked.over();
        if (c == cNAK) {
            if (!nakRun) {
                nakRun = true;
                naks.restart();
            } else if (naks.expired()) {
                nakRun = false;
                askAgain();
            }
            continue;
        }
        nakRun = false;
        if (c == cEOT)
            break;
        if (c == cSTX)
            UpdateStatistic(FTransmitStart, FStatistics.TransmitDelay);
        // Unasked: the register had the last ACK and began its next frame
        // (unless what began is a copy due, below).
        const bool begunUnasked = c == cSTX && !FNakSinceAck;
        QByteArray rest;
        const bool ended = ReadPacket(rest, 1024, QByteArray(ETXETB));
        const QByteArray frame = c + rest;
        const bool whole = ended && CheckPacketCRC(frame);
        FStaleJustDropped = false;
        if (staleCopy(frame, whole))
            continue;
        const bool equal = whole && !FLastKeptFrame.isEmpty() && frame == FLastKeptFrame;
        if (begunUnasked)
            FNextFrameBegun = true;
        answerCame(equal && (answerIsOneFrame(FRequestType) || frameCarriesOwnNumber(FRequestType, frame)));
        if (!whole) {
            askAgain();
            continue;
        }
        KeyConfirm = false;
        if (ConfirmPacket && !waitConfirm())
            return result;
        // A register that gave up waiting for the acknowledgement has sent
        // EOT right after the frame: on every link, what came after the frame
        // is looked at before the frame is acknowledged. It stays for the
        // next read (a copy of the frame may have come with it).
        const QByteArray &extra = waitingBytes();
        if (!extra.isEmpty() && extra.back() == cEOT) {
            FLastExchangeError = QStringLiteral("Kasa zakończyła transmisję z powodu przekroczenia czasu oczekiwania.");
            raiseCommError(FLastExchangeError);
        }
        // A frame equal to the frame kept last: the same frame again (its ACK
        // never reached the register, or reached it as a NAK through line
        // noise) or the next record, equal to it? A record names itself
        // once, and an answer of one frame holds one record: the same frame
        // again, wherever it comes. An unnumbered frame of a longer answer is
        // kept when it came with no NAK since our last ACK (the register took
        // our ACK for a NAK, or holds two equal records) or with the next
        // frame begun before the NAK (a record of its own); after a NAK with
        // nothing begun, nothing tells: it is kept once, and the caller says so.
        const bool asked = FNakSinceAck;
        const bool sameFrame =
            equal && (answerIsOneFrame(FRequestType) || frameCarriesOwnNumber(FRequestType, frame));
        const bool dropped = sameFrame || (equal && asked && !FNextFrameBegun);
        // A register that sends the frame kept last again whatever it is told
        // (noise on every ACK) is not answered for ever; nor is one that
        // answers our every NAK with it, though each such frame is the
        // register doing what it was asked and the bound is looser.
        if (dropped && ((!asked && FRepeatsAfterAck + 1 >= MaxFrameSends)
                        || (asked && FRepeatsAfterNak + 1 >= MaxEqualFramesAfterNak))) {
            FLastExchangeError = equalFramesText(sameFrame, FRepeatsAfterAck + (asked ? 0 : 1),
                                                 FRepeatsAfterNak + (asked ? 1 : 0));
            raiseCommError(FLastExchangeError);
        }
        acknowledged();
        FTransmitStart = Ticks();
        retries = MAX_RETRANSMISSIONS;
        FNakSinceAck = FNextFrameBegun = false;
        if (dropped) {
            const QString tag = QStringLiteral("TRuvikDevice");
            if (sameFrame) {
                Logger().Log(tag, asked ? QStringLiteral("the frame kept last came again after the link was opened "
                                                         "anew; kept once")
                                        : QStringLiteral("the frame kept last came again after its ACK (the register "
                                                         "took it for a NAK); kept once"));
            } else {
                FUncertainRepeats.append(FKeptInExchange);
                Logger().Log(tag, QStringLiteral("a frame equal to answer frame %1 came after the link was opened "
                                                 "anew: a repeat or a record of its own; kept once")
                                      .arg(FKeptInExchange));
            }
            ++(asked ? FRepeatsAfterNak : FRepeatsAfterAck);
            continue;
        }
        FRxPackets.append(frame);
        FLastKeptFrame = frame;
        ++FKeptInExchange;
        FRepeatsAfterAck = FRepeatsAfterNak = 0;
        result = true;
        if (aStepMode)
            return result;
    }
    if (!(ConfirmPacket && !FSendEOT))
        writeOrRaise(QByteArray(1, cEOT));
    return result;
}

QString TRuvikDevice::GetErrorPacket()
{
    const QString unknown = QStringLiteral("Nieznany błąd");
    writeOrRaise(QByteArray(1, cEOT));
    char c = 0;
    {
        WackStretch asked(*this);
        for (;;) {
            if (!readChar(c))
                return unknown; // the register never sent the report it announced
            if (c != cWACK)
                break;
            asked.wack();
        }
    }
    if (c != cENQ) {
        if (askYes(QStringLiteral("Kasa nie rozpoczęła wysyłania pakietu błędu, który zgłosiła! Kod %1h. %2")
                       .arg(hex2(c), kAskBreak),
                   true))
            throw Exception(kBadExchange);
        writeOrRaise(QByteArray(1, cEOT));
        return unknown;
    }
    writeOrRaise(QByteArray(1, cACK));
    QByteArray head, code, tail;
    // STX and three characters, the code, the rest of the 47 (not checked).
    if (!Read(head, 4) || !Read(code, 2) || !Read(tail, ErrorReportLength - 6))
        return unknown;
    writeOrRaise(QByteArray(1, cACK));
    const bool ended = readChar(c);
    if (!ended || c != cEOT) {
        if (askYes(QStringLiteral("Kasa źle zakończyła wysyłanie pakietu błędu %1! Kod: %2h. Komunikacja będzie "
                                  "przerwana !")
                       .arg(fromCp1250(code), ended ? hex2(c) : QStringLiteral("00")),
                   false))
            throw Exception(kBadExchange);
    }
    writeOrRaise(QByteArray(1, cEOT));
    return errorReportText(code);
}

// ---- Read requests and received packets -------------------------------------------------

int TRuvikDevice::LoadPackets(TRuvikPacketType PacketType, const QByteArray &First, const QByteArray &Last,
                              bool Reset, bool ShowDlg, bool StepMode)
{
    const int transType = Reset ? 2 : 0;
    RuvikTask task;
    if (!ruvikTaskOf(PacketType, task))
        throw Exception(QStringLiteral("Nieznany bądź nieobsługiwany typ pakietu"));
    FTxPackets.clear();
    FTxPacketsInfo.clear();
    FRxPackets.clear();
    AddStartPacket(task.task, transType, First, Last, task.subtype);
    FProcessName = ruvikPacketDescription(PacketType);
    FTxPacketsInfo.append(FProcessName);
    FLoadingType = PacketType;
    const bool ok = SendPackets(ShowDlg, true, StepMode);
    FResultPacketsType = ruvikResultPacketsType(PacketType);
    if (!ok) {
        // A refused request is not an empty answer.
        throw RuvikDevices::ERuvikExchangeError(
            FLastExchangeError.isEmpty() ? QStringLiteral("Kasa nie wykonała zadania: %1").arg(FProcessName)
                                         : FLastExchangeError);
    }
    return GetPacketsCount();
}

int TRuvikDevice::LoadPackets(const QString &FileName)
{
    FRxPackets.clear();
    return LoadPackets(QStringList{FileName});
}

int TRuvikDevice::LoadPackets(const QStringList &FilesName)
{
    FRxPackets.clear();
    for (const QString &name : FilesName) {
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly))
            throw EFileError(QStringLiteral("Nie można otworzyć pliku %1").arg(name));
        QByteArray all = f.readAll();
        all.replace("\r\n", "\n");
        QList<QByteArray> lines = all.split('\n');
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast();
        FRxPackets.append(lines);
    }
    return GetPacketsCount();
}

QByteArray TRuvikDevice::GetResultPacketField(int PacketNo, int ItemIndex) const
{
    const QString badIndex = QStringLiteral("Błędny index odebranego pakietu");
    if (PacketNo < 0 || PacketNo >= GetPacketsCount())
        throw Exception(badIndex);
    const QList<QByteArray> items = splitItems(FRxPackets.at(PacketNo));
    if (ItemIndex < 0 || ItemIndex >= items.size())
        throw Exception(badIndex);
    return items.at(ItemIndex);
}

namespace {

// Field numbers of the online-sales map (the field decoder's vocabulary).
enum : int {
    kbfNo = 1, kbfPrice = 3, kbfPTU = 4, kbfCode = 9, kbfPrecs = 13, kbfDate = 27, kbfTime = 28, kbfCredit = 32,
    kbfType = 43, kbfTotalSale = 47, kbfQty = 65, kbfXXValue = 66, kbfItemCount = 67, kbfCashier = 68,
    kbfCashierN = 69, kbfECRId = 70, kbfMinus = 71, kbfPCash = 72, kbfPCheq = 73, kbfPCard = 74, kbfPTal = 75,
    kbfMBack = 76, kbfDCardCode = 81, kbfDCDiscount = 82, kbfPrintoutNo = 83,
};

struct FtpItem
{
    int field;
    int item;
};

// Fields taken as they stand from an item of the ';' split.
constexpr FtpItem FtpItems[] = {
    {kbfType, 1},      {kbfCode, 2},     {kbfItemCount, 2}, {kbfDCardCode, 2}, {kbfNo, 3},     {kbfPTU, 3},
    {kbfDCDiscount, 3}, {kbfPrecs, 4},   {kbfPrintoutNo, 4}, {kbfPrice, 6},    {kbfXXValue, 7}, {kbfCashierN, 7},
    {kbfECRId, 8},     {kbfMinus, 9},    {kbfPCash, 11},    {kbfPCheq, 12},    {kbfPCard, 13},  {kbfPTal, 14},
    {kbfCredit, 15},   {kbfMBack, 16},
};

// A quantity in units of 10^-precision, as a number in the general format:
// rounded to four decimals (halves to even), no trailing zeros.
QByteArray scaledQuantity(const QByteArray &value, const QByteArray &precision)
{
    const QChar sep = RegionalFormat::current().decimalSeparator;
    const QString text = QString::fromLatin1(value).trimmed();
    bool ok = false;
    const int prec = Trim(precision).toInt(&ok);
    // Digits with at most one separator, an optional sign.
    QString digits;
    int decimals = 0;
    bool negative = false, seenSep = false, any = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (i == 0 && (ch == u'-' || ch == u'+')) {
            negative = ch == u'-';
        } else if (ch == sep && !seenSep) {
            seenSep = true;
        } else if (ch.isDigit() && ch.unicode() < 128) {
            digits += ch;
            any = true;
            if (seenSep)
                ++decimals;
        } else {
            any = false;
            break;
        }
    }
    if (!any || !ok || prec < 0 || digits.size() > 30)
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    // value = digits * 10^-(decimals + prec); keep four decimals.
    const int scale = decimals + prec;
    QString d = digits;
    qint64 units = 0;
    if (scale <= 4) {
        d += QString(4 - scale, u'0');
        units = d.toLongLong();
    } else {
        const int cut = scale - 4;
        const QString kept = d.size() > cut ? d.left(d.size() - cut) : QStringLiteral("0");
        const QString dropped = d.right(qMin<qsizetype>(cut, d.size())).rightJustified(cut, u'0');
        units = kept.toLongLong();
        const QChar first = dropped.at(0);
        const bool restZero = dropped.mid(1).count(u'0') == dropped.size() - 1;
        if (first > u'5' || (first == u'5' && (!restZero || units % 2 != 0)))
            ++units;
    }
    QString out = QString::number(units / 10000);
    qint64 frac = units % 10000;
    if (frac) {
        QString f = QString::number(frac).rightJustified(4, u'0');
        while (f.endsWith(u'0'))
            f.chop(1);
        out += sep + f;
    }
    if (negative && units != 0)
        out.prepend(u'-');
    return out.toLatin1();
}

} // namespace

QByteArray TRuvikDevice::GetResultFTPPacketField(TRuvikPacketType PacketType, int PacketNo, int Field,
                                                 int ItemIndex) const
{
    Q_UNUSED(ItemIndex);
    if (PacketType != kptSOnlineSales || Field > kbfPrintoutNo)
        return {};
    for (const FtpItem &f : FtpItems)
        if (f.field == Field)
            return GetResultPacketField(PacketNo, f.item);
    switch (Field) {
    case kbfDate:
        return RuvikDevices::RuvikDateToSysDate(GetResultPacketField(PacketNo, 5));
    case kbfTime:
        return RuvikDevices::RuvikTimeToSysTime(GetResultPacketField(PacketNo, 6));
    case kbfQty:
        return scaledQuantity(GetResultPacketField(PacketNo, 5), GetResultPacketField(PacketNo, 4));
    case kbfTotalSale: {
        QByteArray total = Trim(GetResultPacketField(PacketNo, 10));
        if (GetResultPacketField(PacketNo, 9) == "-")
            total.prepend('-');
        return total;
    }
    case kbfCashier:
    default:
        return {};
    }
}

// ---- Probes and cashier signs ----------------------------------------------------------------

int TRuvikDevice::SignToCashierID(const QByteArray &Sign)
{
    if (Sign.isEmpty())
        return -1;
    const uchar c = uchar(Sign.at(0));
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 65)
        return c - 55;
    return -1;
}

int TRuvikDevice::SignToCashierID2(const QByteArray &Sign)
{
    return Sign.isEmpty() ? -1 : int(uchar(Sign.at(0))) - 48;
}

char TRuvikDevice::CashierIDToSign(int ID)
{
    if (ID < 0)
        return 0;
    if (ID <= 9)
        return char('0' + ID);
    return char(uchar((ID + 55) % 256));
}

bool TRuvikDevice::versionRequest(TRuvikPacketType type, bool showDlg)
{
    return LoadPackets(type, QByteArray(), QByteArray(), false, showDlg, false) > 0;
}

QByteArray TRuvikDevice::decodedField(TRuvikPacketType type, int packetNo, int field)
{
    const FieldDecoderFn &decode = FieldDecoder();
    return decode ? decode(*this, type, packetNo, field, 0) : QByteArray();
}

namespace {
constexpr int kbfName = 2, kbfApplVersion = 57, kbfPrnVersion = 59, kbfNoTrimName = 162;
}

bool TRuvikDevice::IsRX7100()
{
    try {
        if (!versionRequest(kptSVersionInfo, false))
            return false;
        return decodedField(kptSVersionInfo, 0, kbfName).toUpper().contains("RX7100");
    } catch (...) {
        return false;
    }
}

bool TRuvikDevice::IsOldBelvora()
{
    try {
        if (!versionRequest(kptSVersionInfo, false))
            return false;
        return Copy(decodedField(kptSVersionInfo, 0, kbfNoTrimName), 4, 7).contains("Belvora");
    } catch (...) {
        return false;
    }
}

void TRuvikDevice::CheckVersion()
{
    FErrorCorrectionNeeded = false;
    FApplVersion = -1;
    FExtendedProtocol = false;
    if (!VersionChecking)
        return;
    bool got = false;
    try {
        got = versionRequest(kptSVersionInfo, false);
    } catch (const RuvikDevices::ERuvikExchangeError &) {
        // A register that does not know the status request refuses it: ask the older way.
    }
    TRuvikPacketType answered = kptSVersionInfo;
    if (got) {
        FExtendedProtocol = true;
    } else {
        if (!versionRequest(kptVersionInfo, true))
            return;
        answered = kptVersionInfo;
    }
    int v = 0;
    FApplVersion = TryStrToInt(Trim(decodedField(answered, 0, kbfApplVersion)), &v) ? v : 0;
    const QByteArray printer = decodedField(answered, 0, kbfPrnVersion).toUpper();
    if ((printer == "RV512" || printer == "KS830" || printer == "KS814") && FApplVersion < 127)
        FErrorCorrectionNeeded = true;
}

// ---- Multiplexer and diagnostics -------------------------------------------------------------

namespace {

// The multiplexer's lines on the port component; the KYX-4S command goes over the link.
class CommMuxLines : public MuxLines
{
public:
    CommMuxLines(TRuvikDevice &d) : m_d(d) {}
    void setDtr(bool on) override { m_d.Comm.SetDTR(on); }
    void setRts(bool on) override { m_d.Comm.SetRTS(on); }
    int modemStatus() override
    {
        int s = 0;
        m_d.Comm.GetModemStatus(&s);
        return s;
    }
    TKYXDCBFlags flags() override { return m_d.Comm.DCBFlags(); }
    void setFlags(TKYXDCBFlags f) override { m_d.Comm.SetDCBFlags(f); }
    void write(const QByteArray &data) override { m_d.Write(data); }
    void wait(int ms) override { sleepMs(ms); }

private:
    TRuvikDevice &m_d;
};

} // namespace

bool TRuvikDevice::InitMultiplexer()
{
    if (FDeviceType == dtConnectionHub)
        raiseCommError(QStringLiteral("Obecnie wybrany tryb połączenia nie dopuszcza użycia multipleksera."));
    CommMuxLines lines(*this);
    return selectMuxChannel(lines, MuxType, MuxChannel);
}

void TRuvikDevice::ConnectionTest()
{
    SetActive(true);
    simpleBox(QStringLiteral("Debug:after active"));
    if (UseMultiplexer) {
        Comm.SetDCBFlags(Comm.DCBFlags() - TKYXDCBFlags{dcbDtrHandshake, dcbRtsHandshake});
        if (!InitMultiplexer())
            muxFailed(MuxType);
    }
    simpleBox(QStringLiteral("Debug:before reset"));
    CommunicationReset();
    simpleBox(QStringLiteral("Debug:after reset"));
    Write(QByteArray(1, cENQ));
    simpleBox(QStringLiteral("Debug:after write"));
    Write(QByteArray(1, cENQ));
    Write(QByteArray(1, cENQ));
    Write(QByteArray(1, cEOT));
    // What the register answers, up to its first character other than EOT;
    // a register that answers only EOT or nothing ends the test at the read limit.
    QByteArray got;
    const Deadline limit(FDeviceType == dtTcpConnection ? FTcpTimeOut : Comm.RdTimeout());
    for (;;) {
        char c = 0;
        const bool ok = readChar(c);
        if (ok)
            got += c;
        if ((ok && c != cEOT) || limit.expired())
            break;
        pumpOrBreak();
    }
    simpleBox(QStringLiteral("Debug:after read"));
    if (!NoClosePort)
        SetActive(false);
    simpleBox(QStringLiteral("Debug:after deactive"));
    simpleBox(QStringLiteral("Odebrano = [") + fromCp1250(got) + u']');
}

bool TRuvikDevice::OpenComPortAndSendString(const QByteArray &Str)
{
    NoClosePort = true;
    try {
        SetActive(false);
        SetActive(true);
        Write(Str + "\r\n");
    } catch (...) {
        ui().messageBox(MsgIcon::Error, QStringLiteral("Błąd !"),
                        QStringLiteral("Nie można otworzyć portu szeregowego %1. Sprawdź czy wybrano właściwy port i "
                                       "czy nie jest on zajęty przez inną aplikację.")
                            .arg(Comm.PortName()),
                        mbOK);
        return false;
    }
    return true;
}

void TRuvikDevice::CommOpenError(void *Sender)
{
    Q_UNUSED(Sender);
    throw Exception(QStringLiteral("Nie można otworzyć portu %1. Port może być niedostępny lub zajęty przez inną "
                                   "aplikację, w tym także otwartą sesję MS-DOS, jeśli kiedykolwiek używała ona tego "
                                   "portu")
                        .arg(Comm.PortName()));
}

void TRuvikDevice::SleepTimerTimer(void *Sender)
{
    Q_UNUSED(Sender);
    sleepMs(1);
}

bool TRuvikDevice::ECopyGetFile(const QString &aFileName, const QString &aFileToSave)
{
    Q_UNUSED(aFileName);
    Q_UNUSED(aFileToSave);
    return LoadPackets(kptECopyByFile, QByteArray(), QByteArray(), false, true, false) > 0;
}
