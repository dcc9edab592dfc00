// TFPrinter: command framing, reply reception, timed reads, status bytes,
// the R58 probe, block writing and the printer's code page.
#include "printer/FPrinter.h"

#include "foundation/CodePage.h"
#include "foundation/Config.h"
#include "foundation/Delphi.h"
#include "foundation/Logger.h"
#include "foundation/Messages.h"
#include "foundation/SeqUtils.h"
#include "foundation/UiServices.h"
#include "platform/Deadline.h"
#include "platform/HubClient.h"
#include "printer/PrinterProtocol.h"
#include "printer/ReplyTokens.h"

#include <QElapsedTimer>

#include <algorithm>
#include <poll.h>
#include <thread>

using namespace PrinterProtocol;

namespace {

constexpr int kSliceMs = 50;

// The GUI goes unpumped for at most one pump interval while a reply is
// awaited, and is pumped no oftener however quick the exchanges are.
void pumpIfDue()
{
    ui().pumpIfDue();
}

// How long a wait for input may sleep before the next pump is due.
int waitSlice(const Deadline &limit)
{
    return limit.slice(std::clamp(ui().msUntilPump(), 1, kSliceMs));
}

bool isNoPort(const QByteArray &name)
{
    return UpperCaseAscii(name) == NoPort;
}

QByteArray hex4(quint32 v)
{
    return hexByte(quint8((v >> 8) & 0xFF)) + hexByte(quint8(v & 0xFF));
}

// A restore of the timed reads' settings that runs however the read ends.
template<class F>
struct Finally
{
    F f;
    ~Finally() { f(); }
};
template<class F>
Finally(F) -> Finally<F>;

} // namespace

// ---- packets ---------------------------------------------------------------------

QByteArray TFPrinter::R58Packets(const QByteArray &data) const
{
    return R58::wrap(data, quint8(R58ChannelBase + FR58COM));
}

QByteArray TFPrinter::HSPacket(const QByteArray &data)
{
    QByteArray body = QByteArray(1, STX) + FS + HSKind + data + ETX;
    body.prepend(HSSignature);
    quint32 sum = 0;
    for (char c : body)
        sum += quint8(c);
    return QByteArray(1, SOH) + body + hex4(sum & 0xFFFF) + EOT;
}

QByteArray TFPrinter::UnpackHSPacket(const QByteArray &data)
{
    ReplyTokens t(data.mid(HSHeaderSize));
    return t.next(ETX);
}

QByteArray TFPrinter::TaxiFrame(const QByteArray &text, bool withCR)
{
    QByteArray f(1, STX);
    if (withCR)
        f += CR;
    f += text;
    quint8 x = 0;
    for (char c : f)
        x ^= quint8(c);
    return f + hexByte(x) + ETX;
}

// ---- sending ----------------------------------------------------------------------

void TFPrinter::Write(const QByteArray &sbuff, int mode, bool PC2)
{
    // The no-port refusal belongs to a port side; a TCP link has no port name.
    if (!isTcp(PC2) && isNoPort(sidePortName(PC2))) {
        ShowInfo(QStringLiteral("Wybierz port"));
        return;
    }
    const auto wire = [&](QByteArray s) {
        if ((mode & fsAddCRC) && FProtocolVersion != prVESTRAK_TAXI)
            s += hexByte(frameChecksum(s));
        if (mode & fsAddFrame) {
            if (FProtocolVersion == prVESTRAK_TAXI)
                s = TaxiFrame(s, !(mode & fsTAXIPacket));
            else
                s = FrameStart + s + FrameEnd;
        }
        if (FProtocolVersion == prHUGIN_SVEDA)
            s = HSPacket(s);
        else if (FProtocolVersion == prVESTRAK_R58)
            s = R58Packets(s);
        return s;
    };
    const QByteArray s = wire(sbuff);
    if (FBlockWrite) {
        FSentSequence += s;
        // The log's copy of the block keeps each command's secrets masked.
        FLoggedBlock += FLogText.size() == sbuff.size() ? wire(FLogText) : s;
        return;
    }
    FSentSequence = s;
    // The log's copy of a command with secrets has them masked, framed alike.
    FLoggedSequence = FLogText.size() == sbuff.size() ? wire(FLogText) : QByteArray();
    DoWrite(PC2);
    if (FProtocolVersion == prHUGIN_SVEDA) {
        std::this_thread::sleep_for(std::chrono::milliseconds(HSAckWaitMs));
        QByteArray ack(1, EOT);
        Read(ack, ShortReplyMax, true, false);
        if (ack.size() < HSAckPosition || ack.at(HSAckPosition - 1) != ACK)
            MsgError("Drukarka nie odes\xb3" "a\xb3" "a <ACK>(" + SeqUtils::DecodedSequence(ack) + ")");
    }
}

void TFPrinter::DoWrite(bool PC2)
{
    if (FEditSequenceMode)
        return;
    if (SentSequenceMemo)
        SentSequenceMemo(SeqUtils::DecodedSequence(FSentSequence));
    // A new command: whatever the R58 reception held belongs to an earlier answer.
    FR58In.reset();
    FUserWaitAtSend = WaitClock::userWaitMs();
    // A break of an earlier command is no break of this one.
    FUserCancel = false;
    if (PC2) {
        if (FHubPC2Mode)
            hubClient().writeString(FPC2Link, FSentSequence);
        else
            FPC2COMPort->Write(FSentSequence);
        return;
    }
    if (FHubMode) {
        hubClient().writeString(FLink, FSentSequence);
        if (FAutoAnswer)
            RefreshErrorStatus();
        return;
    }
    syncR58FlowControl();
    try {
        InternalWrite(FSentSequence);
    } catch (...) {
        FLastTransferOK = false; // a TCP send that could not go out
        throw;
    }
    // Only a port send leaves a port state to judge.
    FLastTransferOK = FUseTCPConnection ? true : COMPortOK();
    measureAnswerTime();
    if (FAutoAnswer)
        RefreshErrorStatus();
}

void TFPrinter::measureAnswerTime()
{
    if (!TimePanel || FAutoAnswer || FIsMeasuringTime)
        return;
    FIsMeasuringTime = true;
    Finally done{[this] { FIsMeasuringTime = false; }};
    TimePanel(QStringLiteral("Czas wykonania: ") + QStringLiteral("..."));
    QElapsedTimer t;
    t.start();
    quint8 status = 0;
    switch (FTimeMeasuringType) {
    case mtENQ: ReadStatusByte(ENQ, status); break;
    case mtDLE: ReadStatusByte(DLE, status); break;
    case mtCashInfo: // the cash information query is not part of this driver
    case mtNone: return;
    }
    TimePanel(QStringLiteral("Czas wykonania: ") + QString::number(t.elapsed()) + QStringLiteral(" ms"));
}

// ---- receiving ----------------------------------------------------------------------

void TFPrinter::pumpAndCheckBreak(bool tcp)
{
    pumpIfDue();
    CancelToken &token = ui().cancel();
    if (!token.isSet())
        return;
    token.reset(); // one press breaks once
    if (tcp)
        tcpUserBreak();
    confirmUserBreak();
}

int TFPrinter::waitingBytes(bool PC2)
{
    return sidePort(PC2).InQueue();
}

bool TFPrinter::waitForInput(bool PC2, const Deadline &limit)
{
    // The windows' turn (when due) and Esc come before the wait, so that
    // bytes that end it are read the moment they come.
    pumpAndCheckBreak(false);
    if (!pendingIn(PC2).isEmpty())
        return true;
    const int ms = waitSlice(limit);
    const int fd = sidePort(PC2).Handle();
    if (fd < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return true;
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0 || !(p.revents & (POLLHUP | POLLERR | POLLNVAL)))
        return true;
    // A line that hung up reads as readable for ever, with nothing to read:
    // waiting on it would spin until the read's limit. What it still holds
    // is read first.
    return (p.revents & POLLIN) && waitingBytes(PC2) > 0;
}

QByteArray TFPrinter::takePending(bool PC2, qsizetype max)
{
    QByteArray &kept = pendingIn(PC2);
    if (max < 0 || max >= kept.size())
        return std::exchange(kept, QByteArray());
    QByteArray out = kept.left(max);
    kept.remove(0, max);
    return out;
}

void TFPrinter::keepPending(bool PC2, const QByteArray &rest)
{
    if (!rest.isEmpty())
        pendingIn(PC2).prepend(rest);
}

bool TFPrinter::readCount(QByteArray &s, int len, bool PC2, bool *fromLink)
{
    s = takePending(PC2, len);
    *fromLink = s.size() < len;
    if (!*fromLink)
        return true;
    QByteArray rest;
    const bool ok = PC2 ? FPC2COMPort->Read(rest, int(len - s.size())) : InternalRead(rest, int(len - s.size()));
    s += rest;
    return ok;
}

QByteArray TFPrinter::receiveSerialToEnd(bool PC2)
{
    TKYXCommDevice &port = sidePort(PC2);
    if (!port.Active())
        return {};
    const Deadline limit(FCOMPort->RdTimeout());
    // What an earlier read took past its answer's end comes first; what this
    // one takes past its own end waits for the next read (the printer's next
    // answer, written right behind this one).
    QByteArray buf = takePending(PC2);
    for (;;) {
        const qsizetype end = buf.indexOf(FrameEnd);
        if (buf.size() > 2 && end >= 0) {
            keepPending(PC2, buf.mid(end + 2));
            return buf.left(end + 2);
        }
        if (const int n = waitingBytes(PC2); n > 0) {
            QByteArray chunk;
            if (PC2)
                FPC2COMPort->Read(chunk, n);
            else
                InternalRead(chunk, n);
            buf += chunk;
            continue;
        }
        if (limit.expired()) {
            // An answer begun and not ended in time (a late one) is kept:
            // the next read gets it whole, not its tail alone.
            keepPending(PC2, buf);
            COMPortOK();
            return {};
        }
        if (!waitForInput(PC2, limit)) {
            // The line went away: a read lets the port component report it.
            QByteArray b;
            if (PC2)
                FPC2COMPort->Read(b, 1);
            else
                InternalRead(b, 1);
            COMPortOK();
            buf += b;
        }
    }
}

QByteArray TFPrinter::TCPReadPrinterPacket()
{
    const Deadline limit(FTcpReplyTimeout);
    // As on a serial line: a reply ends at its first ESC '\' (a piece that
    // merely ends in ESC and another byte, the frame start ESC 'P', is not
    // the end of it), and what came behind it in the same read is the next
    // answer, kept for the next read.
    QByteArray buf = takePending(false);
    for (;;) {
        const qsizetype end = buf.indexOf(FrameEnd);
        if (buf.size() > 2 && end >= 0) {
            keepPending(false, buf.mid(end + 2));
            return buf.left(end + 2);
        }
        try {
            buf += FTcp->readSome(65536, waitSlice(limit));
        } catch (const ETcpCancelled &) {
            tcpUserBreak();
        } catch (const ETcpError &e) {
            linkLost(e.message()); // nothing more can come: said so, not as a time-out
        }
        if (buf.indexOf(FrameEnd) >= 0 && buf.size() > 2)
            continue;
        pumpAndCheckBreak(true);
        if (limit.expired()) {
            keepPending(false, buf); // begun and not ended in time: see receiveSerialToEnd
            return {};
        }
    }
}

QByteArray TFPrinter::readR58Raw(int n, bool PC2, const Deadline &limit)
{
    TKYXCommDevice &port = sidePort(PC2);
    const int rdTimeout = port.RdTimeout();
    port.SetRdTimeout(int(std::max<qint64>(1, limit.remaining(rdTimeout))));
    Finally restore{[&] { port.SetRdTimeout(rdTimeout); }};
    QByteArray raw;
    if (PC2)
        FPC2COMPort->Read(raw, n);
    else
        InternalRead(raw, n);
    return raw;
}

void TFPrinter::linkLost(const QString &why)
{
    throw ELinkLost(why);
}

void TFPrinter::syncR58FlowControl()
{
    if (FUseTCPConnection || FHubMode || !FCOMPort->Active())
        return;
    // The probe's exchange carries no flow-control byte (DC2, the channel,
    // a count of 1, a status byte 70h..77h): the line keeps XON/XOFF for it,
    // so that a plain printer's XOFF after its bare answer stops the line
    // whenever it comes, instead of passing for data.
    const bool r58 = FProtocolVersion == prVESTRAK_R58 && !FR58Probing;
    const TKYXDCBFlags xonXoff{dcbOutX, dcbInX};
    if (r58 == FR58FlowControlOff)
        return;
    const TKYXDCBFlags flags = FCOMPort->DCBFlags();
    FR58FlowControlOff = r58;
    if (r58) {
        FFlowControlFlags = TKYXDCBFlags::fromBits(quint16(flags.bits() & xonXoff.bits()));
        if (FFlowControlFlags.bits())
            FCOMPort->SetDCBFlags(flags - xonXoff);
    } else if (FFlowControlFlags.bits()) {
        FCOMPort->SetDCBFlags(flags + FFlowControlFlags);
    }
}

QByteArray TFPrinter::receiveR58(bool hasMarker, int len, bool PC2)
{
    const bool tcp = isTcp(PC2);
    // A packet cut short must not hold the read-out for the port's own long
    // time-out: on a serial line the rest of an R58 answer is awaited no
    // longer than the program's answer time-out, then the link error ends it.
    const int serialLimit = std::min(FCOMPort->RdTimeout(), Config().Timeout);
    const auto readExact = [&](int n, const Deadline &limit) {
        QByteArray raw = takePending(PC2, n); // raw bytes an earlier read took past its answer
        if (!raw.isEmpty())
            return raw;
        if (tcp) {
            InternalRead(raw, n);
            return raw;
        }
        raw = readR58Raw(n, PC2, limit);
        COMPortOK();
        return raw;
    };
    if (!hasMarker) {
        // Exactly len bytes of the own channel; packets of the other channel
        // are read whole and dropped. Each read has the link's time-out; the
        // whole is bounded as well, should the other channel never stop.
        const Deadline limit(tcp ? Config().Timeout : serialLimit);
        while (FR58In.data().size() < len) {
            FR58In.feed(readExact(FR58In.rawNeeded(int(len - FR58In.data().size())), limit));
            if (FR58In.data().size() >= len)
                break;
            if (limit.expired())
                return {};
            pumpAndCheckBreak(tcp);
        }
        return FR58In.take(len);
    }
    if (!tcp && !sidePort(PC2).Active())
        return {};
    // Up to ESC '\' in the unwrapped data of the own channel, within the read
    // time-out; a reply on the other channel only never ends the wait. The
    // raw bytes are unwrapped packet by packet: those after the packet that
    // ends the answer are the next answer's, kept for the next read.
    const auto feedToTheEnd = [&](const QByteArray &raw) {
        qsizetype at = 0;
        while (at < raw.size()) {
            const qsizetype n = std::min<qsizetype>(FR58In.rawNeeded(int(raw.size())), raw.size() - at);
            FR58In.feed(raw.mid(at, n));
            at += n;
            if (FR58In.idle() && FR58In.data().contains(FrameEnd))
                break;
        }
        keepPending(PC2, raw.mid(at));
    };
    const Deadline limit(tcp ? FTcpReplyTimeout : serialLimit);
    feedToTheEnd(takePending(PC2));
    for (;;) {
        const qsizetype end = FR58In.data().indexOf(FrameEnd);
        if (end >= 0)
            return FR58In.take(end + 2);
        if (tcp) {
            try {
                feedToTheEnd(FTcp->readSome(65536, waitSlice(limit)));
            } catch (const ETcpCancelled &) {
                tcpUserBreak();
            } catch (const ETcpError &e) {
                FR58In.dropData();
                linkLost(e.message());
            }
        } else if (const int n = waitingBytes(PC2); n > 0) {
            QByteArray chunk;
            if (PC2)
                FPC2COMPort->Read(chunk, n);
            else
                InternalRead(chunk, n);
            feedToTheEnd(chunk);
        }
        if (FR58In.data().contains(FrameEnd))
            continue;
        if (limit.expired()) {
            FR58In.dropData();
            if (!tcp)
                COMPortOK();
            return {};
        }
        if (tcp) {
            pumpAndCheckBreak(true);
        } else if (!waitForInput(PC2, limit)) {
            readExact(1, limit);
        }
    }
}

QByteArray TFPrinter::receive(const QByteArray &marker, int len, bool PC2)
{
    const bool hasMarker = !marker.isEmpty();
    if (FProtocolVersion == prVESTRAK_R58)
        return receiveR58(hasMarker, len, PC2);
    if (!hasMarker) {
        QByteArray s;
        bool fromLink = false;
        readCount(s, len, PC2, &fromLink);
        if (fromLink && !isTcp(PC2))
            COMPortOK();
        return s;
    }
    if (isTcp(PC2))
        return TCPReadPrinterPacket();
    return receiveSerialToEnd(PC2);
}

QByteArray TFPrinter::hubRead(const QByteArray &marker, int len, bool MsgBox, bool PC2)
{
    TransferCursor hourglass;
    HubClient &hub = hubClient();
    const QByteArray &link = sideLink(PC2);
    const bool r58 = FProtocolVersion == prVESTRAK_R58;
    const Deadline limit(FHubTimeOut);
    QByteArray raw;
    // The hub hands bytes out one at a time, so a read never takes more than
    // its answer; bytes kept from an earlier read are taken first all the same.
    QByteArray kept = takePending(PC2);
    for (;;) {
        char b = 0;
        const bool fromKept = !kept.isEmpty();
        const bool got = fromKept || hub.readByte(link, &b);
        if (fromKept) {
            b = kept.at(0);
            kept.remove(0, 1);
        }
        if (got) {
            if (r58)
                FR58In.feed(b);
            else
                raw += b;
        }
        const QByteArray &data = r58 ? FR58In.data() : raw;
        if (marker.isEmpty() ? data.size() >= len : data.contains(marker)) {
            keepPending(PC2, kept);
            break;
        }
        if (limit.expired()) {
            keepPending(PC2, kept);
            if (MsgBox)
                ShowInfo(QStringLiteral("Przekroczony został limit czasu oczekiwania na odpowiedź..."));
            break;
        }
        if (!got) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            pumpAndCheckBreak(false);
        }
    }
    if (!r58)
        return raw;
    return marker.isEmpty() ? FR58In.take(len) : FR58In.takeAll();
}

QByteArray TFPrinter::hsCheck(QByteArray s, bool &again)
{
    again = false;
    if (!s.contains(EOT))
        return s;
    const qsizetype soh = s.indexOf(SOH);
    s.remove(0, soh < 0 ? s.size() : soh);
    const qsizetype n = s.size();
    quint32 sum = 0;
    for (qsizetype i = 1; i <= n - 6; ++i)
        sum += quint8(s.at(i));
    const QByteArray computed = hex4(sum & 0xFFFF);
    const QByteArray received = n >= 5 ? s.mid(n - 5, 4) : QByteArray();
    const bool acknowledgement =
        n >= HSAckPosition && (s.at(HSAckPosition - 1) == ACK || s.at(HSAckPosition - 1) == NAK);
    if (UpperCaseAscii(received) == computed) {
        if (!acknowledgement) {
            FSentSequence = HSPacket(QByteArray(1, ACK));
            DoWrite(false);
        }
        return s;
    }
    MsgError("Drukarka odes\xb3" "a\xb3" "a z\xb3\xb9 sum\xea CRC = " + received + "!\r\nObliczona suma CRC = " + computed);
    if (!acknowledgement) {
        FSentSequence = HSPacket(QByteArray(1, NAK));
        DoWrite(false);
        again = true;
    }
    return s;
}

void TFPrinter::Read(QByteArray &sbuff, int len, bool MsgBox, bool PC2)
{
    if (len == 0)
        return;
    const bool noMarker = sbuff.isEmpty() || sbuff == QByteArray(1, '\0');
    const QByteArray marker = noMarker ? QByteArray() : sbuff;
    if (!isTcp(PC2) && isNoPort(sidePortName(PC2))) {
        ShowInfo(QStringLiteral("Wybierz port"));
        return;
    }
    if (isHub(PC2)) {
        sbuff = hubRead(marker, len, MsgBox, PC2);
    } else {
        // A parallel port cannot be read (a stale port type of an earlier
        // port does not stop the reads of a TCP link).
        if (!isTcp(PC2) && (PC2 ? FPC2PortType : FPortType) == 2)
            throw EPX280CommError(QStringLiteral("Odczyt przez port równoległy jest niemożliwy! ")
                                  + QStringLiteral("\r\n") + QStringLiteral("Zmień port lub nie używaj instrukcji odczytu!"));
        const int attempts = FProtocolVersion == prHUGIN_SVEDA ? HSAttempts : 1;
        for (int a = 0; a < attempts; ++a) {
            sbuff = receive(marker, len, PC2);
            if (FProtocolVersion != prHUGIN_SVEDA)
                break;
            bool again = false;
            sbuff = hsCheck(sbuff, again);
            if (!again)
                break;
        }
    }
    if (ReadSequenceMemo)
        ReadSequenceMemo(SeqUtils::DecodedSequence(sbuff));
}

// ---- timed reads ----------------------------------------------------------------------

bool TFPrinter::ReadTimeOut(QByteArray &sbuff, int len, int TimeOut)
{
    return timedRead(sbuff, len, TimeOut, false);
}

bool TFPrinter::readTimeOutOnLiveLink(QByteArray &sbuff, int len, int TimeOut)
{
    return timedRead(sbuff, len, TimeOut, true);
}

bool TFPrinter::timedRead(QByteArray &sbuff, int len, int TimeOut, bool lostLinkRaises)
{
    FUserCancel = false;
    const int hubTimeOut = FHubTimeOut;
    const int rdTimeout = FCOMPort->RdTimeout();
    const int wrTimeout = FCOMPort->WrTimeout();
    FHubTimeOut = TimeOut;
    FCOMPort->SetRdTimeout(TimeOut);
    FCOMPort->SetWrTimeout(TimeOut);
    FCOMPort->OnError = nullptr; // no port error box for a timed read
    Finally restore{[&] {
        FHubTimeOut = hubTimeOut;
        FCOMPort->SetRdTimeout(rdTimeout);
        FCOMPort->SetWrTimeout(wrTimeout);
        FCOMPort->OnError = [this](TKYXCommDevice *s) { COMPortError(s); };
    }};
    try {
        Read(sbuff, len, false, false);
        return true;
    } catch (...) {
        if (FUserCancel)
            throw;
        if (!lostLinkRaises)
            return false;
        // A time-out is no answer; a connection the device closed, a hub
        // whose session broke or a line that hung up is no link.
        try {
            throw;
        } catch (const ELinkLost &) {
            throw;
        } catch (const ETcpReadTimeout &) {
        } catch (const ETcpCancelled &) {
        } catch (const ETcpError &e) {
            linkLost(e.message());
        } catch (const EHubError &e) {
            if (e.kind() != EHubError::Cancelled)
                linkLost(e.message());
        } catch (...) {
        }
        return false;
    }
}

bool TFPrinter::ReadTimeOutEx(QByteArray &sbuff, int len, int TimeOut, char aEOF)
{
    if (FHubMode || FHubPC2Mode) {
        sbuff = QByteArray(1, aEOF);
        return ReadTimeOut(sbuff, len, TimeOut);
    }
    FUserCancel = false;
    sbuff.clear();
    // Bytes an earlier read took past its answer come first, up to the end byte.
    if (!pendingIn(false).isEmpty()) {
        const QByteArray &kept = pendingIn(false);
        const qsizetype eof = kept.indexOf(aEOF);
        sbuff = takePending(false, std::min<qsizetype>(eof < 0 ? kept.size() : eof + 1, len));
        if (sbuff.endsWith(aEOF) || sbuff.size() >= len)
            return true;
    }
    const Deadline limit(TimeOut);
    const bool tcp = FUseTCPConnection;
    while (!limit.expired()) {
        int n;
        if (tcp) {
            // Over TCP the bytes are taken from the connection itself, one by one.
            QByteArray b;
            try {
                b = FTcp->readSome(1, waitSlice(limit));
            } catch (const ETcpCancelled &) {
                tcpUserBreak();
            } catch (const ETcpError &) {
                return false;
            }
            if (!b.isEmpty()) {
                Logger().LogRead(b);
                sbuff += b;
                if (b.at(0) == aEOF || sbuff.size() >= len)
                    return true;
            }
            pumpAndCheckBreak(true);
            continue;
        }
        // What has come is taken at once on this thread (no wait, so no
        // hand-over to the port's worker), up to the end byte: what follows
        // it stays in the port for the next read.
        QByteArray chunk;
        n = FCOMPort->ReadWaitingTo(chunk, int(len - sbuff.size()), aEOF);
        if (n > 0) {
            Logger().LogRead(chunk);
            sbuff += chunk;
            if (chunk.back() == aEOF || sbuff.size() >= len)
                return true;
            continue;
        }
        if (!waitForInput(false, limit)) {
            QByteArray b;
            InternalRead(b, 1);
            COMPortOK();
            sbuff += b;
        }
    }
    return false;
}

bool TFPrinter::ReadTimeOutEx2(QByteArray &sbuff, int len, int TimeOut, char aEOF1)
{
    if (FHubMode || FHubPC2Mode) {
        sbuff = QByteArray(1, aEOF1);
        return ReadTimeOut(sbuff, len, TimeOut);
    }
    FUserCancel = false;
    // Bytes an earlier read took past its answer come first.
    sbuff = takePending(false, len);
    if (sbuff.contains(aEOF1) || (len > 0 && sbuff.size() >= len))
        return true;
    const Deadline limit(TimeOut);
    const bool tcp = FUseTCPConnection;
    while (!limit.expired()) {
        QByteArray chunk;
        if (tcp) {
            try {
                chunk = FTcp->readSome(int(len - sbuff.size()), waitSlice(limit));
            } catch (const ETcpCancelled &) {
                tcpUserBreak();
            } catch (const ETcpError &) {
                return false;
            }
            if (!chunk.isEmpty())
                Logger().LogRead(chunk);
        } else if (const int n = std::min<int>(FCOMPort->InQueue(), int(len - sbuff.size())); n > 0) {
            InternalRead(chunk, n);
        }
        sbuff += chunk;
        if (sbuff.contains(aEOF1) || sbuff.size() >= len)
            return true;
        if (tcp) {
            pumpAndCheckBreak(true);
        } else if (!waitForInput(false, limit)) {
            InternalRead(chunk, 1);
            COMPortOK();
            sbuff += chunk;
        }
    }
    return false;
}

// ---- status bytes and the R58 probe -----------------------------------------------------

void TFPrinter::ReadStatusByte(char Command, quint8 &StatusByte)
{
    const QByteArray cmd(1, Command);
    if (FProtocolVersion == prHUGIN_SVEDA)
        FSentSequence = HSPacket(cmd);
    else if (FProtocolVersion == prVESTRAK_R58)
        FSentSequence = R58Packets(cmd);
    else
        FSentSequence = cmd;
    DoWrite(false);
    if (FProtocolVersion == prHUGIN_SVEDA) {
        QByteArray ack(1, EOT);
        Read(ack, ShortReplyMax, true, false);
        if (ack.size() < HSAckPosition || ack.at(HSAckPosition - 1) != ACK) {
            MsgError("Drukarka nie odes\xb3" "a\xb3" "a <ACK>(" + SeqUtils::DecodedSequence(ack) + ")");
            return;
        }
        QByteArray answer(1, EOT);
        Read(answer, ShortReplyMax, true, false);
        const QByteArray data = UnpackHSPacket(answer);
        StatusByte = data.isEmpty() ? 0 : quint8(data.at(0));
        return;
    }
    QByteArray s;
    Read(s, 1, true, false);
    StatusByte = s.isEmpty() ? 0 : quint8(s.at(0));
}

bool TFPrinter::IsR58()
{
    // The probe is short and quiet on every link: a plain printer's bare
    // answer is not an R58 packet, so the read simply runs out. Over the hub
    // it waits as long as on a serial line and shows no time-out box.
    const bool tcp = FUseTCPConnection;
    const bool hub = isHub(false);
    const int configTimeout = Config().Timeout;
    const int rdTimeout = FCOMPort->RdTimeout();
    const int hubTimeOut = FHubTimeOut;
    const TProtocolVersion protocol = FProtocolVersion;
    if (tcp)
        Config().Timeout = FR58ProbeTcpTimeout;
    else
        FCOMPort->SetRdTimeout(R58ProbeSerialTimeoutMs);
    if (hub)
        FHubTimeOut = R58ProbeSerialTimeoutMs;
    FR58Probing = true;
    Finally restore{[&] {
        FR58Probing = false;
        FProtocolVersion = protocol;
        if (tcp)
            Config().Timeout = configTimeout;
        else
            FCOMPort->SetRdTimeout(rdTimeout);
        FHubTimeOut = hubTimeOut;
        // The probe's port error stays unannounced, but the next real one is shown.
        FHideNextError = false;
    }};
    FHideNextError = true;
    ResetCommunication();
    FProtocolVersion = prVESTRAK_R58;
    QByteArray s;
    try {
        Write(QByteArray(1, DLE), 0, false);
        if (!tcp && !hub) {
            // A plain printer answers the DLE at once with its bare status
            // byte, which starts no R58 packet: the probe ends there instead
            // of waiting out its time-out (a second of every read-out).
            const QByteArray first = readR58Raw(1, false, Deadline(R58ProbeSerialTimeoutMs));
            if (first.isEmpty())
                COMPortOK(); // the time-out (or a port error) as the read itself raises it
            if (first.size() == 1 && quint8(first.at(0)) >= DLEStatusLow && quint8(first.at(0)) <= DLEStatusHigh)
                throw EPX280CommError(QStringLiteral("Drukarka odpowiedziała poza pakietem R58."));
            FR58In.feed(first);
        }
        Read(s, 1, !hub, false);
    } catch (...) {
        // A plain printer's bare answer must not stay behind for the next
        // command (an XOFF it sent stands: see purgeAfterError).
        purgeAfterError();
        throw;
    }
    if (hub && s.size() != 1)
        purgeAfterError(); // nor over the hub, where the read gives up quietly
    return s.size() == 1 && quint8(s.at(0)) >= DLEStatusLow && quint8(s.at(0)) <= DLEStatusHigh;
}

void TFPrinter::SetProtocolAuto()
{
    try {
        if (IsR58())
            FProtocolVersion = prVESTRAK_R58;
    } catch (...) {
    }
}

// ---- block writing, hand-made sequences, code page ---------------------------------------

void TFPrinter::EnterBlockWrite()
{
    if (!FDiagnostic && FProtocolVersion != prHUGIN_SVEDA && FProtocolVersion != prVESTRAK_R58)
        FBlockWrite = true;
    FSentSequence.clear();
    FLoggedBlock.clear();
}

void TFPrinter::ExitBlockWrite()
{
    if (!FBlockWrite)
        return;
    // Cleared before sending: a failed send must not leave later commands collected and never sent.
    FBlockWrite = false;
    FLoggedSequence = FLoggedBlock.size() == FSentSequence.size() ? FLoggedBlock : QByteArray();
    FLoggedBlock.clear();
    struct Forget
    {
        QByteArray &logged;
        ~Forget() { logged.clear(); }
    } forget{FLoggedSequence};
    DoWrite(false);
}

void TFPrinter::ResetBlockWrite()
{
    FBlockWrite = false;
    FLoggedBlock.clear();
}

void TFPrinter::WriteSequence(const QByteArray &sequence)
{
    QList<QByteArray> frames;
    QByteArray rest = sequence;
    for (qsizetype e; (e = rest.indexOf(FrameEnd)) >= 0;) {
        frames.append(rest.left(e + 2));
        rest.remove(0, e + 2);
    }
    if (!rest.isEmpty())
        frames.append(rest);

    const auto newChecksum = [](QByteArray f) {
        f.replace("\r\n", "\r");
        if (f.startsWith(FrameStart))
            f.remove(0, 2);
        if (f.endsWith(FrameEnd))
            f.chop(2);
        if (f.size() > 2)
            f.chop(2);
        return frame(f, true);
    };
    QByteArray joined;
    for (QByteArray f : frames) {
        if (FCharacterSet == csIBM_LATIN2)
            f = newChecksum(SeqUtils::StrConvertPLChars(f, SeqUtils::plchrMazovia, SeqUtils::plchrLatin2, false));
        else if (FCharacterSet == csISO_LATIN)
            f = newChecksum(SeqUtils::StrConvertPLChars(f, SeqUtils::plchrMazovia, SeqUtils::plchrISO, false));
        joined += f;
    }
    Write(joined, 0, false);
}

bool TFPrinter::CheckPacketCRC(const QByteArray &aPacket)
{
    const qsizetype n = aPacket.size();
    if (n < 7)
        return false;
    const QByteArray body = aPacket.mid(2, n - 6);
    return hexByte(frameChecksum(body)) == aPacket.mid(n - 4, 2);
}

QByteArray TFPrinter::StrPX280(const QByteArray &str) const
{
    switch (FCharacterSet) {
    case csIBM_LATIN2: return SeqUtils::StrConvertPLChars(str, SeqUtils::plchrSystem, SeqUtils::plchrLatin2, false);
    case csISO_LATIN: return SeqUtils::StrConvertPLChars(str, SeqUtils::plchrSystem, SeqUtils::plchrISO, false);
    case csMAZOVIA: return SeqUtils::StrConvertPLChars(str, SeqUtils::plchrSystem, SeqUtils::plchrMazovia, false);
    case csWINDOWS: break;
    }
    return str;
}

QByteArray TFPrinter::PTUToPX280PTU(const QByteArray &PTU)
{
    qsizetype b = 0, e = PTU.size();
    while (b < e && PTU.at(b) == ' ')
        ++b;
    while (e > b && PTU.at(e - 1) == ' ')
        --e;
    return PTU.mid(b, e - b);
}

QByteArray TFPrinter::StrToHex(const QByteArray &str)
{
    return SeqUtils::ByteStrToHex(str);
}
