#include "cashregister/taxi/SuloTaxiComm.h"

#include "foundation/Delphi.h"
#include "foundation/RegionalFormat.h"
#include "platform/Deadline.h"
#include "printer/FPrinter.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>

using namespace SuloTaxi;

namespace {

int g_timeout = TAXI_TIMEOUT;

const QByteArray kCR(1, CR);

QByteArray request(const char *aFunction, const QByteArray &p1 = "0", const QByteArray &p2 = "0")
{
    return QByteArray(RequestPrefix) + CR + aFunction + CR + p1 + CR + p2 + CR + "0" + CR + "0" + CR;
}

// The CR-separated pieces of an answer after its marker STX + code + CR,
// counted from 1. The last piece runs to the end of the text (check
// characters and ETX included) when no CR follows it; pieces past the end,
// and every piece of an answer without the marker, are empty.
class Pieces
{
public:
    Pieces(const QByteArray &aAnswer, const QByteArray &aCode)
    {
        const QByteArray marker = QByteArray(1, STX) + aCode + CR;
        const qsizetype at = aAnswer.indexOf(marker);
        if (at < 0)
            return;
        QByteArray rest = aAnswer.mid(at + marker.size());
        while (!rest.isEmpty()) {
            const qsizetype cr = rest.indexOf(CR);
            if (cr < 0) {
                m_pieces << rest;
                break;
            }
            m_pieces << rest.left(cr);
            rest.remove(0, cr + 1);
        }
    }
    QByteArray operator[](int aIndex) const { return aIndex >= 1 && aIndex <= m_pieces.size() ? m_pieces[aIndex - 1] : QByteArray(); }

private:
    QList<QByteArray> m_pieces;
};

// The text after STX + code + CR up to the following CR (a no-handshake answer).
QByteArray firstField(const QByteArray &aAnswer, const char *aCode)
{
    return Pieces(aAnswer, aCode)[1];
}

bool sentByWriteAndAnswered(const QByteArray &aFrame, int aTimeoutMs, QByteArray &aAnswer)
{
    FPrinter().Write(aFrame, 0, false);
    return FPrinter().ReadTimeOutEx(aAnswer, MaxFrameTail, aTimeoutMs, ETX);
}

TDateTime yearHundredIsNone(TDateTime d)
{
    return d != 0 && DateTime::toQDate(d).year() == 100 ? 0 : d;
}

} // namespace

// ---- Requests ---------------------------------------------------------------------------

QByteArray TSuloTaxiComm::CreateReadNipPacket() { return request(FnReadNip); }
QByteArray TSuloTaxiComm::CreateReadUniqueIDPacket() { return request(FnReadUniqueId); }
QByteArray TSuloTaxiComm::CreateReadFiscalInfoPacket() { return request(FnReadFiscalInfo); }

QByteArray TSuloTaxiComm::CreateReadFMPacket(eRangeType aRangeType, const QVariant &aFrom, const QVariant &)
{
    if (aRangeType == rtFromNumber) {
        int n = 0;
        if (!TryStrToInt(aFrom.toString(), &n))
            n = 0;
        return request(FnReadFiscalMemory, RangeByNumber, QByteArray::number(n));
    }
    // The device sends everything from this moment on: the first day's own
    // time (midnight for a whole day) keeps its early records in the range.
    const QDateTime from = DateTime::toQDateTime(aFrom.toDouble());
    return request(FnReadFiscalMemory, RangeByDate,
                   from.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1());
}

// ---- Framing ----------------------------------------------------------------------------

QByteArray TSuloTaxiComm::CRC(const QByteArray &aText)
{
    quint8 x = 0;
    for (char c : aText)
        x ^= quint8(c);
    return IntToHexB(x, 2);
}

QByteArray TSuloTaxiComm::BuildPacket(const QByteArray &aPacket)
{
    const QByteArray head = QByteArray(1, STX) + aPacket;
    return head + CRC(head) + ETX;
}

TTaxiFrameState TSuloTaxiComm::CheckFrame(const QByteArray &aFrame)
{
    if (aFrame.size() > MaxFrameLength)
        return TTaxiFrameState::TooLong;
    if (aFrame.isEmpty() || aFrame.back() != ETX)
        return aFrame.size() >= MaxFrameLength ? TTaxiFrameState::TooLong : TTaxiFrameState::NoEnd;
    if (aFrame.size() < 4 || aFrame.front() != STX)
        return TTaxiFrameState::BadCheck;
    const QByteArray body = aFrame.left(aFrame.size() - 3);
    return UpperCaseAscii(aFrame.mid(aFrame.size() - 3, 2)) == CRC(body) ? TTaxiFrameState::Whole
                                                                           : TTaxiFrameState::BadCheck;
}

TTaxiFrame TSuloTaxiComm::ReadAnswerFrame(char aFirst, int aTimeoutMs)
{
    TTaxiFrame f;
    QByteArray rest;
    const bool ended = FPrinter().ReadTimeOutEx(rest, MaxFrameTail, aTimeoutMs, ETX);
    f.bytes = QByteArray(1, aFirst) + rest;
    f.state = ended ? CheckFrame(f.bytes) : TTaxiFrameState::NoEnd;
    return f;
}

QString TSuloTaxiComm::FrameFault(TTaxiFrameState aState)
{
    switch (aState) {
    case TTaxiFrameState::Whole: break;
    case TTaxiFrameState::NoEnd: return QStringLiteral("Odpowiedź taksometru nie nadeszła w całości w wyznaczonym czasie.");
    case TTaxiFrameState::TooLong:
        return QStringLiteral("Taksometr przysłał odpowiedź dłuższą niż %1 bajtów.").arg(MaxFrameLength);
    case TTaxiFrameState::BadCheck: return QStringLiteral("Taksometr przysłał odpowiedź z błędną sumą kontrolną.");
    }
    return {};
}

// ---- Exchanges --------------------------------------------------------------------------

int TSuloTaxiComm::Timeout() { return g_timeout; }
void TSuloTaxiComm::SetTimeout(int aMs) { g_timeout = aMs; }

namespace {
QList<QByteArray> g_strayAnswers;
}

const QList<QByteArray> &TSuloTaxiComm::StrayAnswers()
{
    return g_strayAnswers;
}

QByteArray TSuloTaxiComm::Process(const QByteArray &aPacket)
{
    TFPrinter &printer = FPrinter();
    g_strayAnswers.clear();
    printer.ResetCommunication();
    printer.Write(aPacket, 0, false);
    // The answer carries the request's function code; one with another code
    // is the late answer to an earlier request (its ACK and frame came after
    // that request had given up, and after the purge above): it is taken as
    // received, kept aside for the caller, and the answer to this request is
    // read after it, within the same limit; so is a status or version frame
    // (no handshake) that comes before the ACK.
    const QByteArray function = Pieces(aPacket, RequestPrefix)[1];
    const Deadline limit(g_timeout);
    for (;;) {
        const int wait = int(std::max<qint64>(1, limit.remaining()));
        QByteArray b;
        if (!printer.ReadTimeOut(b, 1, wait) || b.isEmpty())
            return {};
        if (b.at(0) == NAK)
            throw Exception(QStringLiteral("Urządzenie nie zaakceptowało przesłanych danych."));
        if (b.at(0) == STX) {
            // A frame without the handshake: the late answer to a status or
            // version question, set aside (those are not acknowledged).
            const TTaxiFrame late = ReadAnswerFrame(b.at(0), int(std::max<qint64>(1, limit.remaining())));
            if (late.state != TTaxiFrameState::Whole)
                return {};
            g_strayAnswers << late.bytes;
            continue;
        }
        if (b.at(0) != ACK)
            return {};
        b.clear();
        if (!printer.ReadTimeOut(b, 1, int(std::max<qint64>(1, limit.remaining()))) || b.isEmpty())
            return {};
        if (b.at(0) == EOT)
            throw Exception(QStringLiteral("Brak danych w podanym zakresie."));
        const TTaxiFrame f = ReadAnswerFrame(b.at(0), int(std::max<qint64>(1, limit.remaining())));
        if (f.state == TTaxiFrameState::NoEnd)
            return {};
        // Only a whole answer is acknowledged: the device may then drop it.
        if (f.state != TTaxiFrameState::Whole)
            throw ETaxiFrameError(FrameFault(f.state));
        // The port's Write ends once the byte has left it, so the purge that
        // begins the next exchange cannot drop this acknowledgement.
        printer.Write(QByteArray(1, ACK), 0, false);
        if (function.isEmpty() || Copy(f.bytes, 2, function.size()) == function)
            return f.bytes;
        g_strayAnswers << f.bytes;
        if (limit.expired())
            return {};
    }
}

bool TSuloTaxiComm::IsFiscal()
{
    QByteArray answer;
    const bool answered = sentByWriteAndAnswered(QByteArray(1, SYN), g_timeout, answer);
    if (answered && CheckFrame(answer) == TTaxiFrameState::BadCheck)
        throw ETaxiFrameError(FrameFault(TTaxiFrameState::BadCheck));
    const QByteArray field = firstField(answer, AnswerStatus);
    bool ok = false;
    const uint status = field.toUInt(&ok, 16);
    if (!answered || !ok)
        throw EConvertError(QStringLiteral("Taksometr nie podał swojego stanu (odpowiedź „%1”).")
                                .arg(QString::fromLatin1(field)));
    return (status & StatusFiscalBit) != 0;
}

QByteArray TSuloTaxiComm::ReadVersion()
{
    TFPrinter &printer = FPrinter();
    try {
        printer.ResetCommunication();
        QByteArray answer;
        const int wait = g_timeout * VERSION_TIMEOUT / TAXI_TIMEOUT;
        if (!sentByWriteAndAnswered(BuildPacket(QByteArray(RequestVersion) + CR), wait, answer))
            return {};
        return firstField(answer, AnswerVersion);
    } catch (const std::exception &) {
        // A device that does not tell its version gets the oldest layout;
        // Esc still breaks the read-out.
        if (printer.UserCancel())
            throw;
        return {};
    }
}

// ---- Decoders ---------------------------------------------------------------------------

QByteArray TSuloTaxiComm::DecodeNIPPacket(const QByteArray &aAnswer)
{
    return Trim(Pieces(aAnswer, FnReadNip)[1]);
}

QByteArray TSuloTaxiComm::DecodeReadUniquePacket(const QByteArray &aAnswer)
{
    return Trim(Pieces(aAnswer, FnReadUniqueId)[1]);
}

TFiscalInfo TSuloTaxiComm::DecodeFiscalInfoPacket(const QByteArray &aAnswer)
{
    const Pieces p(aAnswer, FnReadFiscalInfo);
    TFiscalInfo info;
    info.StartFiscalDate = MyStrToDateTimeDef(Trim(p[1]), 0);
    info.StopFiscalDate = MyStrToDateTimeDef(Trim(p[2]), 0);
    return info;
}

RFMRecord TSuloTaxiComm::DecodeFMPacket(const QByteArray &aPacket, int aVersion, const RFMRecord &aPrevious)
{
    const QByteArray code = Copy(aPacket, 2, 3);
    if (code != AnswerFiscalMemory && code != AnswerFiscalMemoryLast)
        throw Exception(QStringLiteral("Błędna odpowiedź z kasy"));
    // The taximeter sends only the fields of the record's own kind: the rest
    // stay as the record before left them (a reset still shows the last
    // report's number and sums, every record the fiscalisation date).
    RFMRecord r = aPrevious;
    r.RecordType = fmrtUnknown;
    const Pieces all(aPacket, code);
    const int recordCode = StrToIntDef(all[1], 0);
    // The record's own pieces, counted from 1 after the record code.
    const auto p = [&all](int i) { return all[i + 1]; };

    switch (recordCode) {
    case RecDailyReport: {
        using namespace Daily;
        r.RecordType = fmrtNewDailyReport;
        r.Date = MyStrToDateTime(p(Date), 0);
        r.ReceiptCount = p(ReceiptCount);
        r.CancelledReceiptCount = p(CancelledCount);
        const int attributes = StrToIntDef(p(Attributes), 0);
        r.DBChangeCount = (attributes & REP_ATTR_DBCHANGED) ? QByteArray("TAK") : QByteArray();
        r.CancelledReceiptTotal = ConvertValue(p(CancelledTotal));
        for (char c = 'A'; c <= 'G'; ++c)
            r.Total[c] = ConvertValue(p(TotalA + (c - 'A')));
        r.ReportNumber = p(ReportNumber);
        r.PrintoutCount = p(PrintoutCount);
        r.LastPrintoutNo = p(LastPrintoutNo);
        r.TotalTax = ConvertValue(p(TotalTax));
        r.TotalSale = ConvertValue(p(TotalSale));
        if (aVersion >= 2)
            r.DBChangeCount = p(DBChangeCount);
        if (!p(FirstSale).isEmpty())
            r.FirstSale = MyStrToDateTimeDef(p(FirstSale), 0);
        if (!p(LastSale).isEmpty())
            r.LastSale = MyStrToDateTimeDef(p(LastSale), 0);
        r.FirstSale = yearHundredIsNone(r.FirstSale);
        r.LastSale = yearHundredIsNone(r.LastSale);
        if (StrToInt(Trim(r.ReportNumber)) == 1 && aVersion < 2)
            r.FiscalizationDate = r.Date;
        r.CloseFiscalDate = (attributes & REP_ATTR_FISCAL_STOP) ? r.Date : 0;
        break;
    }
    case RecTaxChange: {
        using namespace TaxChange;
        r.RecordType = fmrtPTUChange;
        r.Date = MyStrToDateTime(p(Date), 0);
        for (char c = 'A'; c <= 'G'; ++c) {
            r.PTU[c] = ConvertTaxFormat(p(RateA + (c - 'A')));
            r.TaxType[c] = ConvertToTaxType(p(KindA + (c - 'A')));
        }
        break;
    }
    case RecReset: {
        using namespace Reset;
        r.RecordType = fmrtRAMReset;
        const QByteArray date = p(Date);
        if (date.size() >= LongDateLength) {
            r.Date = MyStrToDateTime(date, 0);
            r.RecordType = fmrtRAMReset2013;
        } else {
            r.Date = MyStrToDate(date, 0);
        }
        r.ResetReason = p(Reason);
        r.ResetNumber = p(Number);
        const int kind = StrToIntDef(p(Kind), 0);
        r.ResetDBCount = kind == KindDatabase ? QByteArray("1") : QByteArray();
        r.ResetType = kind == KindReceipt ? rtReceipt : rtRAMFiscal;
        r.SaleAfterReset = StrToIntDef(p(SaleAfterReset), 0) != 0;
        break;
    }
    case RecCurrencyDeclaration: r.RecordType = fmrtCurrencyDeclaration; break;
    case RecCurrencyChange: {
        using namespace CurrencyChange;
        r.RecordType = fmrtCurrencyChange;
        r.Currency.Name = p(Name);
        int v[5];
        for (int i = 0; i < 5; ++i)
            v[i] = StrToInt(p(Year + i));
        if (v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0 && v[4] == 0) {
            r.RecordType = fmrtFirstCurrencySet;
        } else {
            r.Currency.RecordDate = DateTime::combine(DateTime::encodeDate(2000 + v[0], v[1], v[2]),
                                                      DateTime::encodeTime(v[3], v[4], 0, 0));
        }
        break;
    }
    case RecEndOfData: r.RecordType = fmrtEndOfData; break;
    default: break; // 13, 16 to 24 and unknown codes: the kind alone is new
    }
    return r;
}

// ---- Conversions ------------------------------------------------------------------------

QByteArray TSuloTaxiComm::ConvertValue(const QByteArray &aValue)
{
    return MyCurrToStr(MyStrToCurr(aValue).divRound(100)).toLatin1();
}

QByteArray TSuloTaxiComm::ConvertTaxFormat(const QByteArray &aValue)
{
    if (aValue.isEmpty())
        return {};
    Currency rate;
    if (!Currency::tryParse(QString::fromLatin1(Trim(aValue)), RegionalFormat::current().decimalSeparator, &rate))
        throw EConvertError(QStringLiteral("„%1” nie jest poprawną stawką podatku").arg(QString::fromLatin1(aValue)));
    return MyCurrToStr(rate.divRound(100)).toLatin1();
}

qint32 TSuloTaxiComm::ConvertToTaxType(const QByteArray &aValue)
{
    return StrToInt(aValue);
}
