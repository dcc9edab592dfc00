// TFPrinter: the information queries (status, cash and document counters,
// totals, tax rates, clock, exchange rate, card authorisation, tests).
#include "printer/FPrinter.h"

#include "foundation/CodePage.h"
#include "foundation/Delphi.h"
#include "foundation/Messages.h"
#include "foundation/RegionalFormat.h"
#include "foundation/SeqUtils.h"
#include "printer/CommandText.h"
#include "printer/FMRecordReply.h"
#include "printer/PrinterCommands.h"
#include "printer/PrinterProtocol.h"
#include "printer/ReplyTokens.h"
#include "printer/StatusReply.h"

#include <QElapsedTimer>

#include <algorithm>

using namespace PrinterProtocol;
namespace PC = PrinterCommands;

namespace {

// ReadTotals takes whatever follows this label on a cash-information line as one total.
const QString TotalizerLabel = QStringLiteral("Totalizer ");
// ReadCashLevel takes the text after this label as the cash level.
const QString CashLabel = QStringLiteral("Gotówka w kasie = ");

// Converts answer bytes from code page 1250 to a QString; ReadEFTAuthorizationInfo uses it for its
// info lines.
QString str(const QByteArray &b)
{
    return fromCp1250(b);
}

// Returns the first non-letter character of the current short date format, so "dd.MM.yyyy" gives
// '.'. A format with no such character gives '-'.
QChar dateSeparator()
{
    for (QChar ch : RegionalFormat::current().shortDateFormat)
        if (!ch.isLetter())
            return ch;
    return QLatin1Char('-');
}

// The timed exchange of the status queries: Time is the wait for the answer
// (set also when the reading raises).
struct AnswerClock
{
    // Refers to the caller's variable, so that variable must outlive the clock.
    qint64 &time;
    QElapsedTimer t;
    explicit AnswerClock(qint64 &out) : time(out) { t.start(); }
    // The elapsed milliseconds are written from the destructor. The caller's Time is therefore set
    // both when the read returns and when it throws.
    ~AnswerClock() { time = t.elapsed(); }
};

// The clock starts only when this is called, after the command has been sent. Time therefore
// measures the wait for the answer and not the sending.
template <typename Read>
QByteArray timedAnswer(qint64 &Time, Read read)
{
    AnswerClock clock(Time);
    return read();
}

// The lines of a decoded answer; a checksum that does not match is shown.
void take(const StatusReply &r, QList<QString> &Strings)
{
    // A message appears only when the checksum was checked and does not match. The lines are
    // handed over either way, so Strings alone does not show a bad checksum.
    if (r.checksum.checked && !r.checksum.matches)
        ShowInfo(FMChecksumMessage(r.checksum));
    // Replaces the caller's list as a whole instead of appending to it.
    Strings = r.lines;
}

} // namespace

// ---- status answers -------------------------------------------------------------------

void TFPrinter::statusLines(const QByteArray &A, bool cashInfo, bool Param23, bool Macedonia,
                            QList<QString> &Strings)
{
    // The parser gets a callback that turns printer error codes into text through GetErrorStr.
    const StatusReply r =
        ParseStatusAnswer(A, cashInfo, Param23, Macedonia, [this](int code) { return GetErrorStr(code); });
    // Holds the error of the most recent status answer. Diagnose reads it right after
    // ReadCashInfo.
    FLastError = r.printerError;
    take(r, Strings);
}

void TFPrinter::ReadPrinterInfo(const QByteArray &Question, QList<QString> &Strings, qint64 &Time)
{
    CommandText c = command();
    c.verbatim(Question, "Question");
    // The reset is skipped when FDiagnostic is set. In that mode Diagnose may already have read
    // the status bytes.
    if (!FDiagnostic)
        ResetCommunication();
    // The question is sent framed but without a CRC, unlike ReadDocumentsInfo.
    sendCommand(c, fsAddFrame);
    const QByteArray reply = timedAnswer(Time, [&] { return readReply(PC::InfoReplyMax); });
    // Parsed as a plain status answer: no cash layout, no Param23 and no Macedonian variant.
    statusLines(replyText(reply), false, false, false, Strings);
}

void TFPrinter::ReadCashInfo(QList<QString> &Strings, bool Param22, bool Param23, bool VESTRAKiC, bool Macedonia,
                             qint64 &Time)
{
    CommandText c = command();
    // VESTRAKiC wins over Param22, and Param22 wins over Param23. With both Param22 and Param23
    // true, CashInfo22 is sent, yet Param23 still reaches the parser below.
    if (VESTRAKiC)
        c.prefix(FIgnoredParameter, "IgnoredParameter").raw(PC::CashInfoVestrak);
    else if (Param22)
        c.raw(PC::CashInfo22);
    else if (Param23)
        c.raw(PC::CashInfo23);
    else
        c.prefix(FIgnoredParameter, "IgnoredParameter").raw(PC::CashInfo);
    if (!FDiagnostic)
        ResetCommunication();
    sendCommand(c, fsAddFrame);
    const QByteArray reply = timedAnswer(Time, [&] { return readReply(PC::InfoReplyMax); });
    // Only Param23 and Macedonia shape the parsing; Param22 and VESTRAKiC choose only the command.
    statusLines(replyText(reply), true, Param23, Macedonia, Strings);
}

void TFPrinter::ReadDocumentsInfo(QList<QString> &Strings, qint64 &Time)
{
    if (!FDiagnostic)
        ResetCommunication();
    // This query adds a CRC to the frame.
    Write(PC::DocumentsInfo, fsAddCRC + fsAddFrame, false);
    const QByteArray reply = timedAnswer(Time, [&] { return readReply(PC::InfoReplyMax); });
    take(ParseDocumentsAnswer(replyText(reply)), Strings);
}

void TFPrinter::ReadAdditionalCashInfo(QList<QString> &l, qint64 &Time)
{
    if (!FDiagnostic)
        ResetCommunication();
    Write(PC::AdditionalCashInfo, fsAddFrame, false);
    const QByteArray reply = timedAnswer(Time, [&] { return readReply(PC::AdditionalInfoReplyMax); });
    take(ParseAdditionalCashAnswer(replyText(reply), dateSeparator()), l);
}

// ---- derived from the cash information ----------------------------------------------------

void TFPrinter::ReadTotals(QList<QString> &Totals, bool PosNet, bool PTUG)
{
    QList<QString> lines;
    qint64 time = 0;
    // Arguments in order: Param22 off, Param23 = PTUG, VESTRAKiC = !PosNet. A non-PosNet printer
    // therefore gets the VESTRAK command with the IgnoredParameter prefix.
    ReadCashInfo(lines, false, PTUG, !PosNet, FPrinterVersion == pvMacedonian, time);
    Totals.clear();
    for (const QString &line : lines) {
        const qsizetype at = line.indexOf(TotalizerLabel);
        if (at < 0)
            continue;
        QString v = line.mid(at + TotalizerLabel.size());
        // Trailing non-digits are stripped, then the first '.' becomes the regional decimal
        // separator. For example "12.50 A" becomes "12.50", and then "12,50" under a comma locale.
        while (!v.isEmpty() && !v.back().isDigit())
            v.chop(1);
        if (const qsizetype dot = v.indexOf(QLatin1Char('.')); dot >= 0)
            v[dot] = RegionalFormat::current().decimalSeparator;
        Totals << v;
    }
}

QByteArray TFPrinter::ReadCashLevel()
{
    QList<QString> lines;
    qint64 time = 0;
    // Here the plain CashInfo command is always used, unlike ReadTotals and ReadPTUs.
    ReadCashInfo(lines, false, false, false, FPrinterVersion == pvMacedonian, time);
    QByteArray level;
    // The loop does not stop at a match, so the last line carrying the label wins. With no such
    // line the result is empty.
    for (const QString &line : lines)
        if (const qsizetype at = line.indexOf(CashLabel); at >= 0)
            level = toCp1250(line.mid(at + CashLabel.size()));
    return level;
}

void TFPrinter::ReadPTUs(QByteArray &PTUs, bool PosNet, bool PTUG)
{
    QList<QString> lines;
    qint64 time = 0;
    ReadCashInfo(lines, false, PTUG, !PosNet, FPrinterVersion == pvMacedonian, time);
    // A line counts if it starts with "PTU ", has a character after it and does not contain
    // "nieużywana". Its fifth character is appended, so "PTU A 23%" adds 'A'. PTUs is appended to,
    // not cleared.
    for (const QString &line : lines)
        if (line.startsWith(QStringLiteral("PTU ")) && line.size() > 4 && !line.contains(QStringLiteral("nieużywana")))
            PTUs += toCp1250(line.mid(4, 1));
}

// ---- single answers -------------------------------------------------------------------------

void TFPrinter::ReadDateAndTime(QByteArray &DateTime, qint64 &Time)
{
    CommandText c = command();
    c.prefix(FIgnoredParameter, "IgnoredParameter").raw(PC::ReadClock);
    // Unlike the cash queries, this resets even in diagnostic mode.
    ResetCommunication();
    sendCommand(c, fsAddFrame);
    const QByteArray reply = timedAnswer(Time, [&] { return readReply(PC::ShortInfoReplyMax); });
    ReplyTokens t(replyText(reply));
    // The token ending at AnsClock is dropped. Then five ';'-separated fields follow: year, month,
    // day, hour and minute.
    t.next(PC::AnsClock);
    int year = StrToInt(t.next(';'));
    // A two-digit year below CenturyPivot falls in the 2000s, otherwise in the 1900s. Year 24 with
    // a higher pivot becomes 2024.
    year += year < PC::CenturyPivot ? 2000 : 1900;
    const int month = StrToInt(t.next(';'));
    const int day = StrToInt(t.next(';'));
    const int hour = StrToInt(t.next(';'));
    const int minute = StrToInt(t.next(';'));
    // Gives, for example, "2024-03-05 09:07".
    DateTime = QString::asprintf("%04d-%02d-%02d %02d:%02d", year, month, day, hour, minute).toLatin1();
}

QByteArray TFPrinter::SalePossibility(const QByteArray &Name, const QByteArray &PTU)
{
    CommandText c = command();
    c.raw(PC::SalePossibilityCmd).text(Name, "Name").amount(PTU, "PTU");
    ResetCommunication();
    sendCommand(c);
    ReplyTokens t(replyText(readReply(PC::ShortInfoReplyMax)));
    t.next(PC::AnsSalePossibility);
    // Everything after the marker is returned unsplit.
    return t.rest();
}

QByteArray TFPrinter::ReadExchangeRate(const QByteArray &CurrencyName)
{
    CommandText c = command();
    c.raw(PC::ReadExchangeRateCmd).text(CurrencyName, "CurrencyName");
    ResetCommunication();
    sendCommand(c);
    ReplyTokens t(replyText(readReply(PC::ShortInfoReplyMax)));
    t.next(PC::AnsExchangeRate);
    // Only the text up to the first '/' after the marker is returned.
    return t.next('/');
}

void TFPrinter::ReadEFTAuthorizationInfo(QByteArray &State, QByteArray &Error, QList<QString> &Info)
{
    ResetCommunication();
    Write(PC::EFTAuthorization, fsAddFrame, false);
    ReplyTokens t(replyText(readReply(PC::ShortInfoReplyMax)));
    t.next(PC::AnsEFTAuthorization);
    State = t.next('/');
    Error = t.next('/');
    Info.clear();
    QByteArray rest = t.rest();
    // Each pass takes the text before the next CR and then removes it together with that CR.
    // "a\rb\rc" yields "a" and "b"; the "c" after the last CR is not added.
    for (qsizetype cr; (cr = rest.indexOf(CR)) >= 0; rest.remove(0, cr + 1))
        Info << str(rest.left(cr));
}

QByteArray TFPrinter::ReadCurrentReceiptValue()
{
    ResetCommunication();
    Write(PC::ReceiptValue, fsAddFrame, false);
    ReplyTokens t(replyText(readReply(PC::ShortInfoReplyMax)));
    t.next(PC::AnsReceiptValue);
    return t.next('/');
}

// The hub time-out is raised to the test time-out for this exchange only. On both the normal and
// the exception path it is set back to FHubStandardTimeout, not to whatever it held before the
// call.
QString TFPrinter::TestResult(int item)
{
    const int standard = FHubStandardTimeout;
    FHubTimeOut = FHubTestTimeOut;
    QByteArray result;
    try {
        ResetCommunication();
        // The command is the item number followed by PC::Test, sent with CRC and frame.
        Write(QByteArray::number(item) + PC::Test, fsAddCRC + fsAddFrame, false);
        ReplyTokens t(replyText(readReply(PC::ShortInfoReplyMax)));
        t.next(PC::AnsTest);
        // The result is the field between the first and the second AnsTest marker.
        result = t.next(PC::AnsTest);
    } catch (...) {
        FHubTimeOut = standard;
        throw;
    }
    FHubTimeOut = standard;
    // An empty field gives "Nie testowany", a field starting with '0' gives "Błąd", and anything
    // else gives "OK".
    if (result.isEmpty())
        return QStringLiteral("Nie testowany");
    return result.startsWith('0') ? QStringLiteral("Błąd") : QStringLiteral("OK");
}

void TFPrinter::DatabaseTest(int mode, const QByteArray &Name, const QByteArray &PTU)
{
    CommandText c = command();
    // Modes 0 and 4 send only the number. Mode 1 adds Name and PTU. Mode 2 adds the optional cash
    // and cashier names when either is set.
    switch (mode) {
    case 0:
    case 4: c.number(mode).raw(PC::Database); break;
    case 1: c.number(mode).raw(PC::Database).text(Name, "Name").amount(PTU, "PTU"); break;
    case 2:
        c.number(mode).raw(PC::Database);
        addOptionalNames(c);
        break;
    default: return; // no test of that number: an empty command would only make the printer report an error
    }
    ResetCommunication();
    sendCommand(c);
}

void TFPrinter::Diagnose()
{
    if (!FDiagnostic)
        return;
    // Without long status, the DLE byte is read first when FDLEStatus is set. The ENQ read then
    // overwrites status, so only the ENQ byte decides whether Diagnose returns early.
    if (!FLongStatus) {
        quint8 status = 0;
        if (FDLEStatus)
            ReadStatusByte(DLE, status);
        ReadStatusByte(ENQ, status);
        if (status & PC::ENQStopBit)
            return;
    }
    QList<QString> scratch;
    qint64 time = 0;
    // Read with Param23 set, only to refresh FLastError; the lines are discarded.
    ReadCashInfo(scratch, false, true, false, FPrinterVersion == pvMacedonian, time);
    if (FLastError) {
        // Block transfer is left and then re-entered if it was on. The mode after the throw
        // therefore matches the mode before the call.
        const bool wasBlock = FBlockTransfer;
        ExitBlockTransfer();
        if (wasBlock)
            EnterBlockTransfer();
        throw EPX280Error(QStringLiteral("Błąd drukarki fiskalnej!"));
    }
}
