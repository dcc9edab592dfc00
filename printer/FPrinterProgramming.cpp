// TFPrinter: the command builder every command of the driver's interface
// shares, and the programming and port-queue commands.
#include "printer/FPrinter.h"

#include "foundation/CodePage.h"
#include "foundation/Delphi.h"
#include "foundation/Messages.h"
#include "foundation/SeqUtils.h"
#include "foundation/UiServices.h"
#include "printer/CommandText.h"
#include "printer/PrinterCommands.h"
#include "printer/PrinterProtocol.h"
#include "printer/ReplyTokens.h"

#include <cctype>

using namespace PrinterProtocol;
namespace PC = PrinterCommands;

// ---- shared -------------------------------------------------------------------------

CommandText TFPrinter::command() const
{
    // Each command's text fields pass through StrPX280 via the converter given here.
    return CommandText([this](const QByteArray &s) { return StrPX280(s); });
}

void TFPrinter::sendCommand(const CommandText &c, int mode, bool PC2)
{
    // The masked log text is set only for commands that contain secrets. Both log buffers are
    // cleared after Write, whether it returns or throws, so the next command never sees them.
    FLogText = c.hasSecrets() ? c.logged() : QByteArray();
    try {
        Write(c.bytes(), mode, PC2);
    } catch (...) {
        FLogText.clear();
        FLoggedSequence.clear();
        throw;
    }
    FLogText.clear();
    FLoggedSequence.clear();
}

void TFPrinter::addOptionalNames(CommandText &c) const
{
    // Nothing is added when both names are empty. If only one is set, both are still sent, the
    // other as empty text.
    if (FOptionalCashName.isEmpty() && FOptionalCashierName.isEmpty())
        return;
    c.text(FOptionalCashName, "OptionalCashName").text(FOptionalCashierName, "OptionalCashierName");
}

QByteArray TFPrinter::replyText(const QByteArray &reply) const
{
    QByteArray a = reply;
    // Everything before FrameStart is dropped, along with the two bytes starting at it.
    if (const qsizetype start = a.indexOf(FrameStart); start >= 0)
        a.remove(0, start + 2);
    // VESTRAK_TAXI answers end at ETX, all others at FrameEnd. If no end is found, the rest is
    // kept whole.
    const qsizetype end = FProtocolVersion == prVESTRAK_TAXI ? a.indexOf(ETX) : a.indexOf(FrameEnd);
    return end >= 0 ? a.left(end) : a;
}

QByteArray TFPrinter::sideReply(int len, bool PC2)
{
    if (!PC2)
        return readReply(len);
    // On the PC2 path, Read is given a buffer holding a backslash. An empty result raises a
    // time-out.
    QByteArray s("\\");
    Read(s, len, true, true);
    if (s.isEmpty())
        raiseTimeout();
    return s;
}

// ---- clock, rates, header, numbers -------------------------------------------------

void TFPrinter::WriteDateAndTime(const QByteArray &Year, const QByteArray &Month, const QByteArray &Day,
                                 const QByteArray &Hour, const QByteArray &Minute)
{
    CommandText c = command();
    c.param(Year, "Year").raw(';').param(Month, "Month").raw(';').param(Day, "Day").raw(';');
    // The seconds constant goes between the minute and the command code, and the optional names
    // follow.
    c.param(Hour, "Hour").raw(';').param(Minute, "Minute").raw(';').raw(PC::DateAndTimeSeconds).raw(PC::DateAndTime);
    addOptionalNames(c);
    sendCommand(c);
}

namespace {

QByteArray rate(const QByteArray &ptu, const char *free, const char *unused)
{
    // The rate is mapped through the given free and unused codes, and StrStdDP then normalises the
    // decimal point.
    return SeqUtils::StrStdDP(SeqUtils::GetTaxRateStr(ptu, free, unused));
}

} // namespace

void TFPrinter::SetPTU1(const QByteArray &ptuA, const QByteArray &ptuB, const QByteArray &ptuC,
                        const QByteArray &ptuD, const QByteArray &ptuE, const QByteArray &ptuF, bool UseDate,
                        const QByteArray &Year, const QByteArray &Month, const QByteArray &Day)
{
    CommandText c = command();
    c.prefix(FIgnoredParameter, "IgnoredParameter");
    if (UseDate) {
        // With no ignored parameter, "0;" takes its place before the date. Otherwise ";" separates
        // that prefix from the year.
        c.raw(FIgnoredParameter.isEmpty() ? "0;" : ";");
        c.param(Year, "Year").raw(';').param(Month, "Month").raw(';').param(Day, "Day");
    }
    c.raw(PC::TaxRates);
    addOptionalNames(c);
    const char *names[] = {"ptuA", "ptuB", "ptuC", "ptuD", "ptuE", "ptuF"};
    const QByteArray rates[] = {rate(ptuA, PC::RateFree, PC::RateUnused), rate(ptuB, PC::RateFree, PC::RateUnused),
                                rate(ptuC, PC::RateFree, PC::RateUnused), rate(ptuD, PC::RateFree, PC::RateUnused),
                                rate(ptuE, PC::RateFree, PC::RateUnused), rate(ptuF, PC::RateFree, PC::RateUnused)};
    // E and F are sent only if at least one of them is not unused. If E is "23" and F is unused,
    // six rates go; if both are unused, four go.
    const bool sendEF = !(rates[4] == PC::RateUnused && rates[5] == PC::RateUnused);
    for (int i = 0; i < (sendEF ? 6 : 4); ++i)
        c.amount(rates[i], names[i]);
    sendCommand(c);
}

void TFPrinter::SetPTU2(const QList<QString> *PTUs, qint32 Used, bool PosNet, bool UseDate, const QByteArray &Year,
                        const QByteArray &Month, const QByteArray &Day)
{
    CommandText c = command();
    c.number(Used);
    if (UseDate)
        c.raw(';').param(Year, "Year").raw(';').param(Month, "Month").raw(';').param(Day, "Day");
    c.raw(PC::TaxRates);
    addOptionalNames(c);
    // Used 0 sends four rates; otherwise Used entries are sent, using the PosNet free and unused
    // codes when PosNet is set.
    const int n = Used == 0 ? 4 : Used;
    for (int i = 0; i < n; ++i)
        c.amount(rate(CommandText::entry(PTUs, i), PosNet ? PC::RateFreePosNet : PC::RateFree,
                      PosNet ? PC::RateUnusedPosNet : PC::RateUnused),
                 "PTUs");
    sendCommand(c);
}

void TFPrinter::SetHeader(const QByteArray &text)
{
    CommandText c = command();
    c.raw(PC::HeaderMode).raw(PC::Header).block(text, "text");
    addOptionalNames(c);
    sendCommand(c);
}

void TFPrinter::ReadHeader(QByteArray &text)
{
    if (!FDiagnostic)
        ResetCommunication();
    Write(PC::ReadHeaderCmd, fsAddCRC + fsAddFrame, false);
    QByteArray s;
    // These two protocols make one read up to HeaderReplyMax. The buffer passed to Read holds EOT
    // or ETX respectively.
    if (FProtocolVersion == prHUGIN_SVEDA || FProtocolVersion == prVESTRAK_TAXI) {
        s = QByteArray(1, FProtocolVersion == prHUGIN_SVEDA ? EOT : ETX);
        Read(s, PC::HeaderReplyMax, true, false);
        if (s.isEmpty())
            raiseTimeout();
    } else {
        // Byte by byte up to the frame end: each read waits its time-out, and
        // an answer longer than any header ends the loop as well.
        while (!s.contains(FrameEnd)) {
            if (s.size() >= PC::HeaderReplyMax) {
                // The line is purged before the error is raised.
                purgeAfterError();
                throw EPX280CommError(QStringLiteral("Odpowiedź drukarki na odczyt nagłówka jest zbyt długa."));
            }
            QByteArray b;
            Read(b, 1, true, false);
            if (b.isEmpty())
                raiseTimeout();
            s += b;
        }
    }
    QByteArray kept = replyText(s);
    ReplyTokens t(kept);
    // A first '#'-field of "1" means the header ends with two hexadecimal checksum characters.
    const bool withSum = t.next('#') == "1";
    t.next(PC::AnsHeader);
    QByteArray header = t.rest();
    if (withSum) {
        const QByteArray got = header.right(2);
        // The sum covers the reply text without its last two characters and is compared with the
        // received pair in upper case. A mismatch only shows a message; the two characters are
        // removed either way.
        const quint8 x = frameChecksum(kept.left(kept.size() - 2));
        if (UpperCaseAscii(got) != hexByte(x))
            ShowInfo(QStringLiteral("Błędna suma kontrolna (jest ") + fromCp1250(got) + QStringLiteral(" a powinno być ")
                     + Latin1(hexByte(x)) + QStringLiteral(")."));
        header.chop(2);
    }
    text = header;
}

void TFPrinter::SetNIP(const QByteArray &NIP1, const QByteArray &NIP2, qint32 mode, bool Macedonia)
{
    CommandText c = command();
    // Mode, code and NIP1 are always sent; NIP2 only for Macedonia.
    c.number(mode).raw(PC::NIP).amount(NIP1, "NIP1");
    if (Macedonia)
        c.amount(NIP2, "NIP2");
    sendCommand(c);
}

void TFPrinter::SetDenomination()
{
    CommandText c = command();
    c.prefix(FIgnoredParameter, "IgnoredParameter").raw(PC::Denomination);
    sendCommand(c);
}

void TFPrinter::SetUniqueID(const QByteArray &UniqueID, bool Macedonia)
{
    CommandText c = command();
    // Macedonia sends '1' where other versions send the IgnoredParameter prefix.
    if (Macedonia)
        c.raw('1');
    else
        c.prefix(FIgnoredParameter, "IgnoredParameter");
    c.raw(PC::UniqueID).amount(UniqueID, "UniqueID");
    sendCommand(c);
}

void TFPrinter::ProgramExchangeRate(const QByteArray &CurrencyName, const QByteArray &ExchangeRate)
{
    CommandText c = command();
    // The rate's decimal point is normalised before sending.
    c.raw(PC::ExchangeRate).text(CurrencyName, "CurrencyName").amount(SeqUtils::StrStdDP(ExchangeRate), "ExchangeRate");
    sendCommand(c);
}

// ---- port queues ---------------------------------------------------------------------

qint32 TFPrinter::GetQueueSize(qint32 aPortNo, qint32 aQueue, bool PC2)
{
    CommandText c = command();
    // Every queue command is sent with CRC and frame. PC2 selects both the write path and the
    // answer path.
    c.raw(PC::QueueSize).raw(';').number(aPortNo).raw(';').number(aQueue).raw(PC::Queue).raw("0/\r");
    sendCommand(c, fsAddCRC + fsAddFrame, PC2);
    ReplyTokens t(sideReply(PC::QueueReplyMax, PC2));
    t.next(PC::Queue);
    // The count follows the Queue marker up to '/'. A value that is not a number gives 0.
    return StrToIntDef(t.next('/'), 0);
}

QByteArray TFPrinter::ReadQueue(qint32 aPortNo, qint32 aSize, bool PC2)
{
    CommandText c = command();
    c.raw(PC::QueueRead).raw(';').number(aPortNo).raw(';').raw(PC::QueueReadFrom).raw(PC::Queue);
    c.number(aSize).raw("/\r");
    sendCommand(c, fsAddCRC + fsAddFrame, PC2);
    ReplyTokens t(sideReply(PC::QueueReplyMax, PC2));
    t.next(PC::Queue);
    t.next('/');
    // After the marker, the first '/'-field is skipped and the data up to CR is returned.
    return t.next(CR);
}

void TFPrinter::WriteQueue(qint32 aPortNo, const QByteArray &aBuffer, bool PC2)
{
    // Two hexadecimal digits a byte: an odd length would lose its last digit
    // and any other character would change the command.
    bool hex = aBuffer.size() % 2 == 0;
    for (char ch : aBuffer)
        hex = hex && std::isxdigit(static_cast<unsigned char>(ch));
    if (!hex)
        throw EUnsafeText(QStringLiteral("Dane do kolejki portu muszą być zapisane szesnastkowo, po dwie cyfry na bajt: \"")
                          + fromCp1250(SeqUtils::DecodedSequence(aBuffer))
                          + QStringLiteral("\". Polecenie nie zostało wysłane."));
    CommandText c = command();
    c.raw(PC::QueueWrite).raw(';').number(aPortNo).raw(';').raw(PC::QueueWriteTo).raw(PC::Queue);
    // The count is in bytes, half the digit count, so "0A1B" is announced as 2.
    c.number(aBuffer.size() / 2).raw('/').raw(aBuffer).raw(CR);
    sendCommand(c, fsAddCRC + fsAddFrame, PC2);
}

void TFPrinter::ClearQueue(qint32 aPortNo, qint32 aQueue, bool PC2)
{
    CommandText c = command();
    // Port and queue numbers, then the code with a fixed "0//" tail.
    c.raw(PC::QueueClear).raw(';').number(aPortNo).raw(';').number(aQueue).raw(PC::Queue).raw("0//\r");
    sendCommand(c, fsAddCRC + fsAddFrame, PC2);
}
