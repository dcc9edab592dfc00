/*
 * Turns the printer's fiscal-memory answers into values. Fields wraps ReplyTokens so that each
 * call takes the next token up to its separator; the parsers therefore read in the exact order the
 * device writes, and a skipped or extra call shifts every later field. ParseFMRecordAnswer reads
 * the code and flags and settles the kind from the code, the printer variant, the ';' count and
 * the pharmacy flag. It then reads the six date parts and hands the fields of that kind to a case
 * or a helper, and finally compares the trailing checksum. The two info parsers read fixed
 * CR-ended layouts into TFiscalMemoryInfo.
 */
#include "printer/FMRecordReply.h"

#include "foundation/Common.h"
#include "foundation/Delphi.h"
#include "foundation/SeqUtils.h"
#include "printer/PrinterProtocol.h"
#include "printer/ReplyTokens.h"

using namespace PrinterProtocol;

namespace {

constexpr char kSemi[] = ";";
constexpr char kSlash[] = "/";
constexpr char kCR[] = "\r";

// Only the exact text "1" is on; "-1", " 1" or an empty token count as off.
bool flagOn(const QByteArray &t)
{
    return t == "1";
}

// Linear search of RecordCodes: the first entry with this code gives the kind, and a code absent
// from the table gives fmrtUnknown.
TFMRecordType kindOfCode(int code)
{
    for (const RecordCode &rc : RecordCodes)
        if (rc.code == code)
            return rc.kind;
    return fmrtUnknown;
}

// Date-time of six parts; raises EConvertError when it is no date.
TDateTime dateTimeOf(int y, int mo, int d, int h, int mi, int s)
{
    return DateTime::combine(DateTime::encodeDate(y, mo, d), DateTime::encodeTime(h, mi, s, 0));
}

// The same, 0 for parts that make no date.
TDateTime dateTimeOrZero(int y, int mo, int d, int h, int mi, int s)
{
    TDateTime date = 0, time = 0;
    // Either part failing gives 0, so a range the device leaves all zero (month 0 is no month)
    // becomes 0 rather than an exception.
    if (!DateTime::tryEncodeDate(y, mo, d, &date) || !DateTime::tryEncodeTime(h, mi, s, 0, &time))
        return 0;
    return DateTime::combine(date, time);
}

// Holds the read position; each method below consumes tokens from it, and none goes back.
class Fields
{
public:
    explicit Fields(const QByteArray &a) : t(a) {}

    QByteArray text(const char *sep) { return t.next(sep); }
    void skip(const char *sep, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            t.next(sep);
    }
    // The whole token must be a number: an empty or non-numeric field raises EConvertError.
    int integer(const char *sep) { return StrToInt(t.next(sep)); }
    void letters(VRArray<QByteArray> &a, const char *sep, char last = 'G')
    {
        // The array is indexed by the letter itself; the default 'G' reads seven fields, 'F' six.
        for (char c = 'A'; c <= last; ++c)
            a[c] = t.next(sep);
    }
    // A cumulative per-letter total; the device marks an unused letter with '-'.
    void totals(VRArray<QByteArray> &a)
    {
        for (char c = 'A'; c <= 'G'; ++c) {
            const QByteArray v = t.next(kSlash);
            // Stored empty, not as the device's mark, so an unused letter can be told from one
            // whose total is "0".
            a[c] = IsTotalEmpty(v) ? QByteArray() : v;
        }
    }
    // Six ';' integer fields.
    void six(int p[6])
    {
        for (int i = 0; i < 6; ++i)
            p[i] = integer(kSemi);
    }
    const QByteArray &rest() const { return t.rest(); }

private:
    ReplyTokens t;
};

// After the date parts come three unused ';' fields, then the card number and five '/' parts (year
// from 2000, month, day, hour, minute; seconds are 0). Each later kind only appends fields, so the
// function returns as soon as its kind's part is read.
void parseCardClose(Fields &f, RFMRecord &r, TFMRecordType kind)
{
    f.skip(kSemi, 3);
    r.Card.CardNo = f.integer(kSlash);
    int p[5];
    for (int &v : p)
        v = f.integer(kSlash);
    r.Card.CloseDate = dateTimeOf(p[0] + 2000, p[1], p[2], p[3], p[4], 0);
    if (kind == fmrtCloseCard)
        return;
    r.Card.ID = f.text(kCR);
    r.ECopyCRC = f.text(kCR);
    if (kind != fmrtCloseCard2014_)
        return;
    // Six ';' integers with the year counted from 2000; a range the medium never used gives 0
    // through dateTimeOrZero.
    const auto date = [&f]() {
        int d[6];
        f.six(d);
        return dateTimeOrZero(d[0] + 2000, d[1], d[2], d[3], d[4], d[5]);
    };
    r.Card.FirstPrintoutDate = date();
    r.Card.LastPrintoutDate = date();
    r.Card.FirstPrinoutNo = f.integer(kSlash);
    r.Card.LastPrinoutNo = f.integer(kSlash);
    r.Card.FirstReportDate = date();
    r.Card.LastReportDate = date();
    r.Card.FirstReportNo = f.integer(kSlash);
    r.Card.LastReportNo = f.integer(kSlash);
}

// Shared layout of record codes 32, 34, 37 and 39. The pharmacy layout inserts PricingCount,
// Charge and CanceledPricingCount at fixed places; newer kinds append the e-copy line (34 on),
// first and last sale (37 on) and ticket counts (39).
void parseDailyWithTotals(Fields &f, RFMRecord &r, TFMRecordType kind, bool pharmacyFields)
{
    r.ReceiptCount = f.text(kSemi);
    r.CancelledReceiptCount = f.text(kSemi);
    // Normalised to a decimal number, so a non-numeric token is stored as "0", unlike the raw text
    // of code 10 and the "TAK" of code 20.
    r.DBChangeCount = QByteArray::number(StrToIntDef(f.text(kSemi), 0));
    r.ReportNumber = f.text(kSemi);
    r.TotalSale = f.text(kSlash);
    r.TotalTax = f.text(kSlash);
    r.PrintoutCount = f.text(kSemi);
    r.ResetNumber = f.text(kSemi);
    r.LastReceipt = f.text(kSemi);
    r.LastPrintoutNo = f.text(kSemi);
    if (pharmacyFields)
        r.PricingCount = f.integer(kSemi);
    r.CancelledReceiptTotal = f.text(kSlash);
    if (pharmacyFields)
        r.Charge = f.text(kSlash);
    f.letters(r.Total, kSlash);
    f.totals(r.TotalPTU);
    r.TotalTaxFromBegin = f.text(kSlash);
    r.TotalSaleFromBegin = f.text(kSlash);
    f.letters(r.TotalInvoice, kSlash);
    f.totals(r.TotalInvoicePTU);
    r.TotalInvoiceTaxFromBegin = f.text(kSlash);
    r.TotalInvoiceSaleFromBegin = f.text(kSlash);
    r.InvoiceCount = f.text(kSemi);
    f.skip(kSemi);
    r.TotalInvoiceSale = f.text(kSlash);
    r.TotalInvoiceTax = f.text(kSlash);
    // Seven '/' fields and one CR-ended field are read past without being kept.
    f.skip(kSlash, 7);
    f.skip(kCR);
    if (pharmacyFields)
        r.CanceledPricingCount = StrToIntDef(f.text(kSemi), 0);
    const bool from2013 = kind == fmrtNewDailyReport2013 || kind == fmrtNewDailyReport2014
        || kind == fmrtNewPhmDailyReport2013 || kind == fmrtNewPhmDailyReport2014
        || kind == fmrtNewDailyReport2017 || kind == fmrtNewPhmDailyReport2017;
    if (from2013)
        r.ECopyCRC = f.text(kCR);
    const bool withSales = kind == fmrtNewDailyReport2014 || kind == fmrtNewPhmDailyReport2014
        || kind == fmrtNewDailyReport2017 || kind == fmrtNewPhmDailyReport2017;
    if (withSales) {
        const auto sale = [&f]() {
            int d[6];
            f.six(d);
            // Accepts both forms: a year part of 14 becomes 2014, while a four-digit 2014 stays as
            // it is.
            if (d[0] < 2000)
                d[0] += 2000;
            return dateTimeOrZero(d[0], d[1], d[2], d[3], d[4], d[5]);
        };
        r.FirstSale = sale();
        r.LastSale = sale();
    }
    if (kind == fmrtNewDailyReport2017 || kind == fmrtNewPhmDailyReport2017) {
        r.NormalTicketsCount = f.integer(kSlash);
        r.DiscountTicketsWithRefoundCount = f.integer(kSlash);
        r.DiscountTicketsWithoutRefoundCount = f.integer(kSlash);
        r.ForeginTicketsCount = f.integer(kSlash);
        r.SaleWithoutTax = f.text(kSlash);
    }
}

} // namespace

// The 2 is the length of the start sequence (ESC 'P'). The end is searched only after the cut, so
// an end byte before the start does not truncate.
QByteArray FMAnswerText(const QByteArray &reply, const QByteArray &end)
{
    QByteArray a = reply;
    const qsizetype start = a.indexOf(FrameStart);
    if (start >= 0)
        a.remove(0, start + 2);
    const qsizetype stop = end.isEmpty() ? -1 : a.indexOf(end);
    if (stop >= 0)
        a.truncate(stop);
    return a;
}

TFMRecordType ParseFMRecordAnswer(const QByteArray &A, RFMRecord &rec, TPrinterVersion variant,
                                  FMReplyChecksum *checksum)
{
    // The checksum covers every byte but the last two, which are taken to be the hex digits; an
    // answer shorter than two bytes gives the checksum of nothing.
    const quint8 computed = frameChecksum(A.left(std::max<qsizetype>(0, A.size() - 2)));
    // Set before any token is read, so an exception from the code field leaves the record marked
    // unknown.
    rec.RecordType = fmrtUnknown;
    bool pharmacy = false, pharmacyFormat = false;

    Fields f(A);
    int code;
    const qsizetype semi = A.indexOf(';');
    const qsizetype x = A.indexOf(AnsRecord);
    // Flags exist only when a ';' precedes the record marker: "34;0;1#X…" carries them, "25#X…"
    // does not.
    if (semi >= 0 && x >= 0 && semi < x) {
        code = f.integer(kSemi);
        // Older codes carry only the pharmacy flag. The ticket code carries pharmacy then ticket,
        // with the pharmacy layout implied. The rest carry the format flag, then the pharmacy
        // flag.
        if (code < FirstCodeWithFormatFlag) {
            pharmacy = flagOn(f.text(AnsRecord));
        } else if (code == TicketCode) {
            pharmacyFormat = true;
            pharmacy = flagOn(f.text(kSemi));
            f.text(AnsRecord); // the ticket flag: the report layout does not depend on it
        } else {
            pharmacyFormat = flagOn(f.text(kSemi));
            pharmacy = flagOn(f.text(AnsRecord));
        }
    } else {
        code = f.integer(AnsRecord);
    }

    // Counted over the whole answer: for codes 10 and 32 the number of fields, not a flag, marks
    // the pharmacy layout.
    const int semicolons = int(A.count(';'));
    TFMRecordType kind = kindOfCode(code);
    // On the Macedonian variant code 10 is always the Macedonian report, whatever the ';' count.
    if (code == 10) {
        if (variant == pvMacedonian)
            kind = fmrtMacedonianDailyReport;
        else if (semicolons > PhmSemicolonsCode10)
            kind = fmrtPhmDailyReport;
    } else if (code == 32 && semicolons > PhmSemicolonsCode32) {
        kind = fmrtNewPhmDailyReportWithTotals;
    }
    // Only the 34, 37 and 39 kinds have pharmacy twins; for code 32 the flag still reaches
    // parseDailyWithTotals and selects the pharmacy fields there.
    if (pharmacy) {
        if (kind == fmrtNewDailyReport2013)
            kind = fmrtNewPhmDailyReport2013;
        else if (kind == fmrtNewDailyReport2014)
            kind = fmrtNewPhmDailyReport2014;
        else if (kind == fmrtNewDailyReport2017)
            kind = fmrtNewPhmDailyReport2017;
    }
    rec.RecordType = kind;
    // Returns before the date parts and before the checksum test, so the record is otherwise
    // untouched.
    if (kind == fmrtUnknown)
        return kind;

    // Read for every known kind, end-of-data included, and kept as the device's text.
    rec.Year = f.text(kSemi);
    rec.Month = f.text(kSemi);
    rec.Day = f.text(kSemi);
    rec.Hour = f.text(kSemi);
    rec.Minute = f.text(kSemi);
    rec.Second = f.text(kSemi);

    switch (kind) {
    case fmrtStdDailyReport:
        rec.ReceiptCount = f.text(kSemi);
        rec.CancelledReceiptCount = f.text(kSemi);
        rec.DBChangeCount = f.text(kSemi);
        rec.CancelledReceiptTotal = f.text(kSlash);
        f.letters(rec.Total, kSlash);
        break;
    case fmrtNewDailyReport:
        rec.ReceiptCount = f.text(kSemi);
        rec.CancelledReceiptCount = f.text(kSemi);
        // Code 20 sends a flag: "1" is stored as "TAK", any other token as empty.
        rec.DBChangeCount = f.text(kSemi) == "1" ? QByteArrayLiteral("TAK") : QByteArray();
        rec.ReportNumber = f.text(kSemi);
        rec.TotalSale = f.text(kSlash);
        rec.TotalTax = f.text(kSlash);
        rec.PrintoutCount = f.text(kSemi);
        rec.ResetNumber = f.text(kSemi);
        rec.LastReceipt = f.text(kSemi);
        rec.LastPrintoutNo = f.text(kSemi);
        rec.CancelledReceiptTotal = f.text(kSlash);
        f.letters(rec.Total, kSlash);
        break;
    case fmrtMacedonianDailyReport:
        rec.ReportNumber = f.text(kSlash);
        f.letters(rec.Total, kSlash, 'F');
        rec.CancelledReceiptTotal = f.text(kSlash);
        rec.ReceiptTotal = f.text(kSlash);
        rec.TotalTax = f.text(kSlash);
        rec.ReceiptCount = f.text(kSlash);
        rec.PrintoutCount = f.text(kSlash);
        rec.CancelledReceiptCount = f.text(kSlash);
        rec.LastReceipt = f.text(kSlash);
        rec.ReturnReceiptCount = f.text(kSlash);
        break;
    case fmrtNewMacedonianDailyReport:
        rec.ReportNumber = f.text(kSlash);
        f.letters(rec.Total, kSlash, 'F');
        rec.CancelledReceiptTotal = f.text(kSlash);
        rec.ReceiptTotal = f.text(kSlash);
        rec.TotalTax = f.text(kSlash);
        rec.ReturnReceiptTotal = f.text(kSlash);
        rec.MacedonianReturnReceiptTotal = f.text(kSlash);
        rec.ReceiptCount = f.text(kSlash);
        rec.PrintoutCount = f.text(kSlash);
        rec.CancelledReceiptCount = f.text(kSlash);
        rec.LastReceipt = f.text(kSlash);
        rec.ReturnReceiptCount = f.text(kSlash);
        rec.MacedonianReturnReceiptCount = f.text(kSlash);
        break;
    case fmrtPhmDailyReport:
        rec.ReceiptCount = f.text(kSemi);
        rec.CancelledReceiptCount = f.text(kSemi);
        rec.DBChangeCount = f.text(kSemi);
        rec.ValuationCount = f.text(kSemi);
        rec.CancelledReceiptTotal = f.text(kSlash);
        rec.TotalPayment = f.text(kSlash);
        f.letters(rec.Total, kSlash);
        break;
    case fmrtPTUChange:
        f.skip(kSemi, 3);
        // The Macedonian layout ends this skipped field at ';' and has no rate G; the others end
        // it at '/' and read G after F.
        f.skip(variant == pvMacedonian ? kSemi : kSlash);
        f.letters(rec.PTU, kSlash, 'F');
        if (variant != pvMacedonian)
            rec.PTU['G'] = f.text(kSlash);
        break;
    case fmrtRAMReset:
        rec.ResetReason = f.text(kSemi);
        rec.ResetNumber = f.text(kSemi);
        f.skip(kSemi);
        f.skip(kSlash, 8);
        break;
    case fmrtRAMReset2013:
        rec.ResetReason = f.text(kSemi);
        rec.ResetNumber = f.text(kSemi);
        // The type arrives as hex text: "66FF" gives 26367, rtECopyMemory. The value is cut to 16
        // bits.
        rec.ResetType = TResetType(quint32(SeqUtils::HexToInt(f.text(kSemi))));
        // Only "-1" sets the flag; "1" leaves it false.
        rec.SaleAfterReset = f.text(kSemi) == "-1";
        break;
    case fmrtSaleInit:
        f.skip(kSemi, 3);
        f.skip(kSlash, 8);
        break;
    case fmrtCurrencyDeclaration:
        f.skip(kSemi, 3);
        f.skip(kCR);
        f.skip(kSlash, 7);
        break;
    case fmrtCurrencyChange: {
        f.skip(kSemi, 3);
        rec.Currency.Name = f.text(kCR);
        int p[5];
        for (int &v : p)
            v = f.integer(kSlash);
        // Five zero parts mean the first currency setting. The kind changes both in the record and
        // in the return value, and RecordDate is left as it was, because dateTimeOf would raise on
        // these parts.
        if (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0 && p[4] == 0)
            rec.RecordType = kind = fmrtFirstCurrencySet;
        else
            rec.Currency.RecordDate = dateTimeOf(p[0] + 2000, p[1], p[2], p[3], p[4], 0);
        f.skip(kSlash, 2);
        break;
    }
    case fmrtCloseCard:
    case fmrtCloseCard2013:
    case fmrtCloseCard2014_:
        parseCardClose(f, rec, kind);
        break;
    case fmrtEndOfData:
        break;
    case fmrtNewDailyReportWithTotals:
    case fmrtNewPhmDailyReportWithTotals:
    case fmrtNewDailyReport2013:
    case fmrtNewDailyReport2014:
    case fmrtNewPhmDailyReport2013:
    case fmrtNewPhmDailyReport2014:
    case fmrtNewDailyReport2017:
    case fmrtNewPhmDailyReport2017:
        // Pharmacy fields are read when the ';' count chose the code-32 pharmacy kind or when
        // either flag is on.
        parseDailyWithTotals(f, rec, kind,
                             kind == fmrtNewPhmDailyReportWithTotals || pharmacy || pharmacyFormat);
        break;
    default:
        break;
    }

    // The test runs only when bytes remain after the last field read. A non-hex pair raises even
    // without a checksum to fill; a mismatch raises nothing, and the caller decides.
    if (!f.rest().isEmpty()) {
        const QByteArray got = f.rest().right(2);
        // E.g. "5A" gives 0x5A, which is compared with the value computed over the bytes before
        // it.
        const quint8 sent = quint8(SeqUtils::HexToInt(got));
        if (checksum) {
            checksum->checked = true;
            checksum->matches = sent == computed;
            checksum->received = got;
            checksum->computed = computed;
        }
    }
    return kind;
}

QString FMChecksumMessage(const FMReplyChecksum &c)
{
    return QStringLiteral("Błędna suma kontrolna (jest ") + Latin1(c.received) + QStringLiteral(" a powinno być ")
        + Latin1(hexByte(c.computed)) + QStringLiteral(").");
}

// After the info marker the fields are CR-ended in a fixed order and are assigned as they are
// read, so a non-number midway leaves the earlier fields written. Unreadable dates become 0.
void ParseFMInfoAnswer(const QByteArray &reply, TFiscalMemoryInfo &info)
{
    ReplyTokens t(reply);
    t.next(AnsFMInfo);
    const auto integer = [&t]() { return StrToInt(t.next(kCR)); };
    info.MemorySize = integer();
    info.RecordSize = integer();
    // The integer is cut to one byte before it becomes a state.
    info.FiscalState = TFiscalState(quint8(integer()));
    info.UniqueNO = t.next(kCR);
    info.NIP = t.next(kCR);
    info.MaxRecordsCount = integer();
    info.RecordsCount = integer();
    info.MaxReportCount = integer();
    info.DailyReportCount = integer();
    info.MaxRamResetCount = integer();
    info.RamResetCount = integer();
    info.MaxPTUChangeCount = integer();
    info.PTUChangeCount = integer();
    info.MaxCurrencyChangeCount = integer();
    info.CurrencyChangeCount = integer();
    info.FiscalizationDate = FullStrToDateTimeDef(t.next(kCR), 0);
    info.FiscalCloseDate = FullStrToDateTimeDef(t.next(kCR), 0);
    info.CurrencyName = t.next(kCR);
}

void ParseFMInfo2Answer(const QByteArray &reply, TFiscalMemoryInfo &info)
{
    ReplyTokens t(reply);
    t.next(AnsFMInfo);
    // All fields are read before any is assigned, so a non-number raises with info untouched; only
    // the first nine values are kept.
    qint32 v[FMInfo2Fields];
    for (qint32 &x : v)
        x = StrToInt(t.next(kCR));
    info.LogCount = v[0];
    info.MaxLogCount = v[1];
    info.ConcessionCount = v[2];
    info.ConcessionGroupCount = v[3];
    info.ServiceInspectionCount = v[4];
    info.MaxServiceInspectionCount = v[5];
    info.RecordedDataSize = v[6];
    info.MaxRecordedDataSize = v[7];
    info.ProducerOptions = v[8];
}
