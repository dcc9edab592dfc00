// TFPrinter: error texts and modes, identity queries and the fiscal-memory
// read-out.
#include "printer/FPrinter.h"

#include "foundation/CodePage.h"
#include "foundation/Delphi.h"
#include "foundation/Messages.h"
#include "platform/Deadline.h"
#include "printer/FMRecordReply.h"
#include "printer/PrinterErrors.h"
#include "printer/PrinterProtocol.h"
#include "printer/ReplyTokens.h"

#include <QElapsedTimer>

using namespace PrinterProtocol;

// ---- replies ------------------------------------------------------------------------

QByteArray TFPrinter::replyEnd() const
{
    return QByteArray(1, FProtocolVersion == prVESTRAK_TAXI ? ETX : ESC);
}

void TFPrinter::raiseTimeout()
{
    purgeAfterError();
    throw EPX280CommError(transferTimeoutText());
}

QString TFPrinter::transferTimeoutText() const
{
    // The question's own time counts against no time-out: after it the
    // printer still had what was left of the time-out and sent nothing. It
    // may have fallen silent before the question came as well: the text
    // holds for both.
    if (WaitClock::userWaitMs() > FUserWaitAtSend)
        return QStringLiteral("Drukarka przestała odpowiadać: po pytaniu, które czekało na ekranie w trakcie "
                              "transmisji, nie przysłała danych w czasie przewidzianym na transmisję (czasu, gdy "
                              "pytanie czekało, nie liczono).");
    return QStringLiteral("Przekroczony został maksymalny czas transferu danych.");
}

QByteArray TFPrinter::readReply(int len)
{
    QByteArray s(1, FProtocolVersion == prHUGIN_SVEDA ? EOT : FProtocolVersion == prVESTRAK_TAXI ? ETX : '\\');
    Read(s, len, true, false);
    // Silence is no answer: a command whose reply did not come fails as a
    // time-out instead of passing an empty text on as the printer's data.
    if (s.isEmpty())
        raiseTimeout();
    return s;
}

// ---- error texts and modes ------------------------------------------------------------

QByteArray TFPrinter::GetErrorStr(int ErrorCode) const
{
    if (ErrorCode == 0)
        return {};
    const QByteArray code = QByteArray::number(ErrorCode);
    QByteArray text = NameValue(FErrors, code);
    if (text.isEmpty())
        text = NameValue(FErrors, "apt" + code);
    if (text.isEmpty())
        text = "Nieznany b\xb3\xb9" "d ";
    return text + " (" + toCp1250(QStringLiteral("Kod błędu")) + ": " + code + ")";
}

int TFPrinter::GetLastError()
{
    ResetCommunication();
    Write(FIgnoredParameter + CmdLastError, fsAddCRC + fsAddFrame, false);
    ReplyTokens t(readReply(ShortReplyMax));
    t.next(AnsLastError);
    const QByteArray code = t.next(replyEnd());
    return code.isEmpty() ? 65535 : StrToInt(code);
}

void TFPrinter::SetPrinterErrorMode(int mode)
{
    Write(QByteArray::number(mode) + CmdErrorMode, fsAddCRC + fsAddFrame, false);
}

void TFPrinter::SetErrorMode(int mode)
{
    switch (mode) {
    case 0:
        FDiagnostic = false;
        FAutoAnswer = false;
        FDLEStatus = false;
        SetPrinterErrorMode(0);
        break;
    case 1:
        FDiagnostic = true;
        FAutoAnswer = false;
        FDLEStatus = false;
        FLongStatus = true;
        SetPrinterErrorMode(1);
        break;
    case 2:
        FDiagnostic = true;
        FAutoAnswer = false;
        FDLEStatus = false;
        FLongStatus = false;
        SetPrinterErrorMode(FProtocolVersion == prVESTRAK_R58 ? 0 : 1);
        break;
    case 3:
        FDiagnostic = false;
        FAutoAnswer = true;
        FDLEStatus = false;
        SetPrinterErrorMode(2);
        break;
    case 4:
        FDiagnostic = false;
        FAutoAnswer = true;
        FDLEStatus = false;
        SetPrinterErrorMode(3);
        break;
    case 5:
        FDiagnostic = true;
        FAutoAnswer = false;
        FDLEStatus = true;
        FLongStatus = false;
        SetPrinterErrorMode(1);
        break;
    default:
        break;
    }
}

void TFPrinter::RefreshErrorStatus()
{
    ReplyTokens t(readReply(ShortReplyMax));
    t.next(AnsAutoErrorStart);
    const QByteArray code = t.next(AnsAutoErrorSeq);
    if (!code.isEmpty())
        FAutoError = StrToInt(code);
    FAutoSeqID = t.next(replyEnd());
    if (code != "0")
        ShowInfo(QStringLiteral("Last error code: ") + Latin1(code) + QStringLiteral("\r\n")
                 + QStringLiteral("Last sequence ID: ") + fromCp1250(FAutoSeqID));
}

// ---- identity --------------------------------------------------------------------------

QByteArray TFPrinter::ReadPrinterUniqueNo()
{
    ResetCommunication();
    Write(CmdUniqueNo, fsAddFrame, false);
    QByteArray s("\\");
    Read(s, UniqueNoReplyMax, true, false);
    const qsizetype slash = s.lastIndexOf('/');
    if (slash < 0)
        return {};
    QByteArray un = s.mid(slash + 1, UniqueNoMaxLength);
    un.chop(2);
    return un;
}

void TFPrinter::ReadVersion(bool PosNet, QByteArray &VersionText, qint64 &Time)
{
    ResetCommunication();
    if (PosNet)
        Write(CmdVersionPosnet, fsAddFrame, false);
    else
        Write(CmdVersion, fsAddCRC + fsAddFrame, false);
    QElapsedTimer t;
    t.start();
    QByteArray s;
    try {
        s = readReply(ShortReplyMax);
    } catch (...) {
        Time = t.elapsed();
        throw;
    }
    Time = t.elapsed();
    ReplyTokens tokens(s);
    tokens.next(PosNet ? AnsVersionPosnet : AnsVersion);
    VersionText = tokens.next(replyEnd());
    if (!PosNet) {
        ReplyTokens parts(VersionText);
        FFiscVersion = parts.next('/');
        FApplVersion = parts.next('/');
    }
}

TPX280Printer TFPrinter::GetPrinter()
{
    QByteArray text;
    qint64 time = 0;
    ReadVersion(false, text, time);
    ReplyTokens t(text);
    t.next('/');
    t.next('/');
    const QByteArray model = UpperCaseAscii(t.next(replyEnd()));
    if (model == "KS814")
        return fpKS814;
    if (model == "KS830")
        return fpKS830;
    if (model == "RV512")
        return fpRV512;
    return fpUnknown;
}

// ---- fiscal memory ------------------------------------------------------------------------

TFiscalMemoryInfo TFPrinter::ReadFiscalMemoryInfo()
{
    TFiscalMemoryInfo info;
    Write(CmdFMInfo, fsAddCRC + fsAddFrame, false);
    ParseFMInfoAnswer(readReply(FMInfoReplyMax), info);
    FUserCancel = false;
    try {
        Write(CmdFMInfo2, fsAddCRC + fsAddFrame, false);
        ParseFMInfo2Answer(readReply(FMInfoReplyMax), info);
    } catch (...) {
        // Older printers do not know the second query. A break by the user
        // still ends the read-out.
        if (FUserCancel)
            throw;
        info.LogCount = info.MaxLogCount = info.ConcessionCount = info.ConcessionGroupCount = -1;
        info.ServiceInspectionCount = info.MaxServiceInspectionCount = -1;
        info.RecordedDataSize = info.MaxRecordedDataSize = info.ProducerOptions = -1;
    }
    return info;
}

void TFPrinter::FMSetFirst(const QByteArray &command)
{
    ResetCommunication();
    Write(command, fsAddCRC + fsAddFrame, false);
    FFMEOF = false;
}

void TFPrinter::FMSetFirstRecord(const QByteArray &Year, const QByteArray &Month, const QByteArray &Day,
                                 const QByteArray &Hour, const QByteArray &Minute, const QByteArray &Second,
                                 int VersionEx)
{
    const int v = VersionEx >= 0 && VersionEx <= 4 ? VersionEx : 5;
    FMSetFirst(QByteArray(PositionByDateCodes[v]) + ';' + Year + ';' + Month + ';' + Day + ';' + Hour + ';' + Minute
               + ';' + Second + CmdPositionSuffix);
}

void TFPrinter::FMSetFirstRecord(const QByteArray &Number, int VersionEx)
{
    const int v = VersionEx >= 0 && VersionEx <= 4 ? VersionEx : 5;
    FMSetFirst(QByteArray(PositionByNumberCodes[v]) + CmdPositionSuffix + Number + '/');
}

void TFPrinter::FMReadRecord(RFMRecord &FMRecord, bool NewMacedonianVersion, bool ReadAgain)
{
    Write(ReadAgain ? CmdFMReadAgain : NewMacedonianVersion ? CmdFMReadMacedonian : CmdFMRead, fsAddFrame, false);
    const QByteArray reply = readReply(FMRecordReplyMax);
    const QByteArray A =
        FMAnswerText(reply, FProtocolVersion == prVESTRAK_TAXI ? QByteArray(1, ETX) : QByteArray(FrameEnd));
    // Every record answer carries "#X" after its code. An answer without it
    // is the printer's late answer to an earlier command: the second summary
    // query, whose silence the read-out has taken for an older printer, or a
    // packet of the electronic copy given up. It is no record, and what the
    // read-out built on that silence does not hold: the reading ends here,
    // with what is on the line dropped, rather than go on out of step.
    if (!A.contains(AnsRecord)) {
        purgeAfterError();
        throw EPX280CommError(QStringLiteral("Drukarka przysłała zamiast rekordu pamięci fiskalnej inną odpowiedź "
                                             "(zapewne spóźnioną odpowiedź na wcześniejsze polecenie). Transmisję "
                                             "przerwano; spróbuj ponownie."));
    }
    FMReplyChecksum sum;
    try {
        ParseFMRecordAnswer(A, FMRecord, FPrinterVersion, &sum);
    } catch (...) {
        FFMEOF = FMRecord.RecordType == fmrtEndOfData;
        throw;
    }
    FFMEOF = FMRecord.RecordType == fmrtEndOfData;
    if (sum.checked && !sum.matches)
        ShowInfo(FMChecksumMessage(sum));
}
