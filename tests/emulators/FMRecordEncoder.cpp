/*
 * Builds the answer text an emulated fiscal printer sends for one fiscal-memory record: the head,
 * the record marker, six date fields, the fields of the record's kind, and a checksum over all of
 * it. The local Out class appends each field to its public buffer `a` and ends it with the
 * separator the caller passes. Its helpers add groups of fields: letter arrays, cumulative totals
 * and dates. answerText chooses the layout from the record kind and passes the whole daily-report
 * family to dailyWithTotals. Whether that layout includes the pharmacy fields is decided by
 * carriesPharmacyFields from the head that is actually sent.
 */
#include "tests/emulators/FMRecordEncoder.h"

#include "foundation/DateTime.h"
#include "printer/PrinterProtocol.h"

namespace FMRecordEncoder {

namespace {

// Each method returns *this so calls can be chained, and the order of the chained calls is the
// order of the fields in the answer.
class Out
{
public:
    // Every field is followed by its separator, even an empty one, so f("", '\r') appends only a
    // CR.
    Out &f(const QByteArray &v, char sep)
    {
        a += v;
        a += sep;
        return *this;
    }
    // Numbers are written in decimal with no padding, so 7 gives "7".
    Out &f(qint64 v, char sep) { return f(QByteArray::number(v), sep); }
    // Writes `times` copies of v, each ending in sep: zeros('/', 3) gives "0/0/0/". A count of
    // zero or less writes nothing.
    Out &zeros(char sep, int times, const QByteArray &v = "0")
    {
        for (int i = 0; i < times; ++i)
            f(v, sep);
        return *this;
    }
    // The array is indexed by the letter character itself, from 'A' up to and including `last`.
    // The default 'G' gives seven fields; the Macedonian layouts pass 'F' and get six.
    Out &letters(const VRArray<QByteArray> &arr, char sep, char last = 'G')
    {
        for (char c = 'A'; c <= last; ++c)
            f(arr[c], sep);
        return *this;
    }
    // Cumulative totals: the device writes "--" for a letter not in use.
    Out &totals(const VRArray<QByteArray> &arr)
    {
        // The last letter is fixed at 'G' here, so this always writes seven '/'-ended fields.
        for (char c = 'A'; c <= 'G'; ++c)
            f(arr[c].isEmpty() ? QByteArray("--") : arr[c], '/');
        return *this;
    }
    // Year, month, day, hour, minute of a date, each ended by '/'.
    Out &dateSlash5(TDateTime t)
    {
        // The year is written less 2000 (2024 gives 24), and seconds are left out, unlike date6.
        const QDateTime d = DateTime::toQDateTime(t);
        return f(d.date().year() - 2000, '/').f(d.date().month(), '/').f(d.date().day(), '/')
            .f(d.time().hour(), '/').f(d.time().minute(), '/');
    }
    Out &date6(TDateTime t, bool fullYear = false)
    {
        // Adds the six ';'-ended fields from dateFields; fullYear keeps the four-digit year.
        a += dateFields(t, fullYear);
        return *this;
    }
    QByteArray a;
};

QByteArray hexOf(quint32 v)
{
    // Upper-case hex with no leading zeros, so 255 gives "FF" and 10 gives "A".
    return QByteArray::number(v, 16).toUpper();
}

// These kinds have no case of their own in answerText and are routed here to dailyWithTotals.
bool isDaily(TFMRecordType k)
{
    switch (k) {
    case fmrtNewDailyReportWithTotals:
    case fmrtNewPhmDailyReportWithTotals:
    case fmrtNewDailyReport2013:
    case fmrtNewDailyReport2014:
    case fmrtNewPhmDailyReport2013:
    case fmrtNewPhmDailyReport2014:
    case fmrtNewDailyReport2017:
    case fmrtNewPhmDailyReport2017: return true;
    default: return false;
    }
}

// Writes the body shared by the code-32, 34, 37 and 39 daily reports. With `phm`, the pharmacy
// fields go in at fixed points: the pricing count after the last printout number, the charge after
// the cancelled total, and the cancelled pricing count after the CR. The later kinds only add
// fields at the end.
void dailyWithTotals(Out &o, const RFMRecord &r, bool phm)
{
    const TFMRecordType k = r.RecordType;
    o.f(r.ReceiptCount, ';').f(r.CancelledReceiptCount, ';').f(r.DBChangeCount, ';').f(r.ReportNumber, ';');
    o.f(r.TotalSale, '/').f(r.TotalTax, '/');
    o.f(r.PrintoutCount, ';').f(r.ResetNumber, ';').f(r.LastReceipt, ';').f(r.LastPrintoutNo, ';');
    if (phm)
        o.f(r.PricingCount, ';');
    o.f(r.CancelledReceiptTotal, '/');
    if (phm)
        o.f(r.Charge, '/');
    o.letters(r.Total, '/').totals(r.TotalPTU);
    o.f(r.TotalTaxFromBegin, '/').f(r.TotalSaleFromBegin, '/');
    o.letters(r.TotalInvoice, '/').totals(r.TotalInvoicePTU);
    o.f(r.TotalInvoiceTaxFromBegin, '/').f(r.TotalInvoiceSaleFromBegin, '/');
    // A constant 0 field sits between the invoice count and the invoice sale total.
    o.f(r.InvoiceCount, ';').f("0", ';').f(r.TotalInvoiceSale, '/').f(r.TotalInvoiceTax, '/');
    // Seven "0.00" fields, then an empty field ended by CR, close the totals block.
    o.zeros('/', 7, "0.00").f("", '\r');
    if (phm)
        o.f(r.CanceledPricingCount, ';');
    // Only the two code-32 kinds leave out the e-copy CRC.
    const bool withCRC = k != fmrtNewDailyReportWithTotals && k != fmrtNewPhmDailyReportWithTotals;
    if (withCRC)
        o.f(r.ECopyCRC, '\r');
    const bool withSales = k == fmrtNewDailyReport2014 || k == fmrtNewPhmDailyReport2014 || k == fmrtNewDailyReport2017
        || k == fmrtNewPhmDailyReport2017;
    // The first sale keeps the full year and the last sale does not, so a year of 2024 is written
    // "2024;" and then "24;".
    if (withSales)
        o.date6(r.FirstSale, true).date6(r.LastSale);
    // Only the 2017 kinds append the ticket counts and the sale without tax.
    if (k == fmrtNewDailyReport2017 || k == fmrtNewPhmDailyReport2017) {
        o.f(r.NormalTicketsCount, '/').f(r.DiscountTicketsWithRefoundCount, '/');
        o.f(r.DiscountTicketsWithoutRefoundCount, '/').f(r.ForeginTicketsCount, '/').f(r.SaleWithoutTax, '/');
    }
}

} // namespace

// Fields are year, month, day, hour, minute, second, each ending in ';'. For 2024-03-05 14:07:09
// this gives "24;3;5;14;7;9;", or "2024;3;5;14;7;9;" with fullYear.
QByteArray dateFields(TDateTime t, bool fullYear)
{
    if (t == 0)
        return "0;0;0;0;0;0;";
    const QDateTime d = DateTime::toQDateTime(t);
    QByteArray a;
    for (int v : {d.date().year() - (fullYear ? 0 : 2000), d.date().month(), d.date().day(), d.time().hour(),
                  d.time().minute(), d.time().second()})
        a += QByteArray::number(v) + ';';
    return a;
}

QByteArray defaultHead(TFMRecordType kind)
{
    switch (kind) {
    case fmrtStdDailyReport:
    case fmrtMacedonianDailyReport:
    case fmrtPhmDailyReport: return "10";
    case fmrtNewDailyReport: return "20";
    case fmrtNewMacedonianDailyReport: return "14";
    case fmrtPTUChange: return "11";
    case fmrtRAMReset: return "12";
    case fmrtSaleInit: return "13";
    case fmrtCurrencyChange:
    case fmrtFirstCurrencySet: return "31";
    case fmrtCurrencyDeclaration: return "30";
    case fmrtCloseCard: return "33";
    case fmrtEndOfData: return "25";
    // Code 32 carries no flags: the pharmacy kind is told by its longer layout.
    case fmrtNewDailyReportWithTotals:
    case fmrtNewPhmDailyReportWithTotals: return "32";
    case fmrtNewDailyReport2013: return "34";
    // The flag after the code is what carriesPharmacyFields reads for codes below 37.
    case fmrtNewPhmDailyReport2013: return "34;1";
    // For code 37, carriesPharmacyFields treats either of the two flags being "1" as pharmacy.
    case fmrtNewDailyReport2014: return "37;0;0";
    case fmrtNewPhmDailyReport2014: return "37;0;1";
    case fmrtCloseCard2013: return "35";
    case fmrtRAMReset2013: return "36";
    case fmrtCloseCard2014_: return "38;0;0";
    case fmrtNewDailyReport2017: return "39;0;1"; // a ticket printer
    case fmrtNewPhmDailyReport2017: return "39;1;1";
    case fmrtUnknown:
    case fmrtSummary:
    case fmrtNewDailyReport2016: break;
    }
    return "99";
}

// Traced cases: "34;1" has code 34, below 37, with flag "1", so true. "34" has a single part, so
// false. "37;0;1" has its third part "1", so true. "37;0;0" gives false.
bool carriesPharmacyFields(TFMRecordType kind, const QByteArray &head)
{
    const QList<QByteArray> parts = head.split(';');
    const int code = parts.value(0).toInt();
    // Code 32 heads have no flags, so this check must come before the size check; otherwise the
    // pharmacy kind with head "32" would give false.
    if (kind == fmrtNewPhmDailyReportWithTotals)
        return true;
    if (parts.size() < 2)
        return false;
    // Any code-39 head with at least one flag gives true whatever the flags say, so both 2017
    // kinds are written in the longer layout.
    if (code == 39)
        return true;
    if (code < 37)
        return parts.value(1) == "1";
    return parts.value(1) == "1" || parts.value(2) == "1";
}

QByteArray answerText(const RFMRecord &r, const QByteArray &headIn, bool macedonian, bool badChecksum)
{
    const TFMRecordType k = r.RecordType;
    // An empty head means the kind's default. A caller-supplied head can change the pharmacy
    // decision at the daily-report case.
    const QByteArray head = headIn.isEmpty() ? defaultHead(k) : headIn;
    Out o;
    // The buffer is assigned directly, so no separator comes between the head and the record
    // marker.
    o.a = head + PrinterProtocol::AnsRecord;
    // The record's stored date texts are written as they are; they do not go through dateFields.
    o.f(r.Year, ';').f(r.Month, ';').f(r.Day, ';').f(r.Hour, ';').f(r.Minute, ';').f(r.Second, ';');
    switch (k) {
    case fmrtStdDailyReport:
        o.f(r.ReceiptCount, ';').f(r.CancelledReceiptCount, ';').f(r.DBChangeCount, ';');
        o.f(r.CancelledReceiptTotal, '/').letters(r.Total, '/');
        break;
    case fmrtNewDailyReport:
        // This layout writes the DB-change field as a flag ("TAK" becomes 1, anything else 0). The
        // standard and pharmacy layouts write the field verbatim.
        o.f(r.ReceiptCount, ';').f(r.CancelledReceiptCount, ';').f(r.DBChangeCount == "TAK" ? "1" : "0", ';');
        o.f(r.ReportNumber, ';').f(r.TotalSale, '/').f(r.TotalTax, '/');
        o.f(r.PrintoutCount, ';').f(r.ResetNumber, ';').f(r.LastReceipt, ';').f(r.LastPrintoutNo, ';');
        o.f(r.CancelledReceiptTotal, '/').letters(r.Total, '/');
        break;
    case fmrtMacedonianDailyReport:
        o.f(r.ReportNumber, '/').letters(r.Total, '/', 'F').f(r.CancelledReceiptTotal, '/').f(r.ReceiptTotal, '/');
        o.f(r.TotalTax, '/').f(r.ReceiptCount, '/').f(r.PrintoutCount, '/').f(r.CancelledReceiptCount, '/');
        o.f(r.LastReceipt, '/').f(r.ReturnReceiptCount, '/');
        break;
    case fmrtNewMacedonianDailyReport:
        o.f(r.ReportNumber, '/').letters(r.Total, '/', 'F').f(r.CancelledReceiptTotal, '/').f(r.ReceiptTotal, '/');
        o.f(r.TotalTax, '/').f(r.ReturnReceiptTotal, '/').f(r.MacedonianReturnReceiptTotal, '/');
        o.f(r.ReceiptCount, '/').f(r.PrintoutCount, '/').f(r.CancelledReceiptCount, '/').f(r.LastReceipt, '/');
        o.f(r.ReturnReceiptCount, '/').f(r.MacedonianReturnReceiptCount, '/');
        break;
    case fmrtPhmDailyReport:
        o.f(r.ReceiptCount, ';').f(r.CancelledReceiptCount, ';').f(r.DBChangeCount, ';').f(r.ValuationCount, ';');
        o.f(r.CancelledReceiptTotal, '/').f(r.TotalPayment, '/').letters(r.Total, '/');
        break;
    case fmrtPTUChange:
        // Three zero fields come first, then a zero ended by ';' on the Macedonian printer or '/'
        // otherwise. The rates follow: A to F for Macedonian, A to G otherwise.
        o.zeros(';', 3).f("0", macedonian ? ';' : '/').letters(r.PTU, '/', macedonian ? 'F' : 'G');
        break;
    case fmrtRAMReset:
        o.f(r.ResetReason, ';').f(r.ResetNumber, ';').f("0", ';').zeros('/', 8);
        break;
    case fmrtRAMReset2013:
        // The reset type is written in hex (255 gives "FF"), and a sale after the reset is written
        // as "-1", otherwise "0".
        o.f(r.ResetReason, ';').f(r.ResetNumber, ';').f(hexOf(r.ResetType), ';').f(r.SaleAfterReset ? "-1" : "0", ';');
        break;
    case fmrtSaleInit:
        o.zeros(';', 3).zeros('/', 8);
        break;
    case fmrtCurrencyDeclaration:
        o.zeros(';', 3).f(r.Currency.Name, '\r').zeros('/', 7);
        break;
    case fmrtCurrencyChange:
        o.zeros(';', 3).f(r.Currency.Name, '\r').dateSlash5(r.Currency.RecordDate).zeros('/', 2);
        break;
    case fmrtFirstCurrencySet:
        // Five zeros and then two give the same seven "0/" fields as the declaration layout. They
        // stand where the currency change writes its five date fields and two zeros.
        o.zeros(';', 3).f(r.Currency.Name, '\r').zeros('/', 5).zeros('/', 2);
        break;
    case fmrtCloseCard:
    case fmrtCloseCard2013:
    case fmrtCloseCard2014_:
        o.zeros(';', 3).f(r.Card.CardNo, '/').dateSlash5(r.Card.CloseDate);
        // The code-33 close ends at the close date. The 2013 and 2014 kinds add the card ID and
        // CRC, and the 2014 kind also adds printout and report ranges.
        if (k == fmrtCloseCard)
            break;
        o.f(r.Card.ID, '\r').f(r.ECopyCRC, '\r');
        if (k == fmrtCloseCard2014_) {
            o.date6(r.Card.FirstPrintoutDate).date6(r.Card.LastPrintoutDate);
            o.f(r.Card.FirstPrinoutNo, '/').f(r.Card.LastPrinoutNo, '/');
            o.date6(r.Card.FirstReportDate).date6(r.Card.LastReportDate);
            o.f(r.Card.FirstReportNo, '/').f(r.Card.LastReportNo, '/');
        }
        break;
    // End of data carries only the head and the date fields.
    case fmrtEndOfData:
        break;
    default:
        // Other kinds (unknown, summary, 2016) get no body: only the head and the date.
        if (isDaily(k))
            dailyWithTotals(o, r, carriesPharmacyFields(k, head));
        break;
    }
    quint8 sum = PrinterProtocol::frameChecksum(o.a);
    // XOR with a nonzero mask always changes the byte, so the digits never match.
    if (badChecksum)
        sum ^= 0x5A; // FiscalPrinterEmulator::BadChecksumMask
    return o.a + PrinterProtocol::hexByte(sum);
}

} // namespace FMRecordEncoder
