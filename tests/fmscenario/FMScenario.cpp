/*
 * Builds fiscal-memory record sequences for tests by writing each record's fields into one shared
 * RFMRecord buffer and appending a copy. Fields that a kind does not set therefore carry over from
 * earlier records. Builder's helpers set their fields and then call push, which writes the kind
 * and the date texts. daily also turns per-letter gross amounts into tax and sale totals, using
 * the rates of the last taxRates call. It keeps running counters as well: receipt and printout
 * numbers, cumulative taxes, and resets since the previous report. standardScenario and
 * taxiScenario drive one Builder through fixed call sequences and return copies of its records.
 */
#include "fmscenario/FMScenario.h"

#include "foundation/Currency.h"
#include "foundation/DateTime.h"

#include <cstdlib>
#include <stdexcept>

namespace fmscenario {

namespace {

// A rate text in hundredths of a percent; -1 unused, -2 tax-free.
qint64 rateOf(const char *text)
{
    // A null or blank text is unused (-1), and a text Currency cannot parse with '.' throws
    // std::invalid_argument. For example, "23.00" gives raw 230000, which becomes 2300.
    const QByteArray t = QByteArray(text ? text : "").trimmed();
    if (t.isEmpty())
        return -1;
    Currency rate;
    if (!Currency::tryParse(QString::fromLatin1(t), QLatin1Char('.'), &rate))
        throw std::invalid_argument("not a tax rate: " + t.toStdString());
    // Ten-thousandths of a percent to hundredths: the rates have two decimals at most.
    const qint64 v = rate.raw() / 100;
    // "99.99" and "101" both mean an unused letter.
    if (v == 9999 || v == 10100)
        return -1;
    if (v == 9998) // flat letter of a taximeter: sold, no tax
        return 0;
    // "98.99" and "100.00" both give the tax-free marker, -2.
    if (v == 9899 || v == 10000)
        return -2;
    return v;
}

// Tax of a gross amount at a rate, in grosze, half a grosz up (as the devices do).
qint64 taxOf(qint64 gross, qint64 rate)
{
    // Zero, tax-free and unused rates all give no tax.
    if (rate <= 0)
        return 0;
    const qint64 num = gross * rate;
    const qint64 den = 10000 + rate;
    // Gross times rate over 10000 plus rate, rounded half up by doubling. For example, gross 133
    // at 800: num is 106400 and den is 10800, so (212800 + 10800) / 21600 gives 10, where the
    // exact value is 9.85. Gross 12300 at 2300 gives exactly 2300.
    return (2 * num + den) / (2 * den);
}

QByteArray num(qint64 v)
{
    return QByteArray::number(v);
}

TDateTime dateOf(const QDateTime &t)
{
    // An invalid time is stored as 0.
    return t.isValid() ? DateTime::fromQDateTime(t) : 0.0;
}

QDateTime at(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

} // namespace

// The sign comes first, and the grosze always have two digits. For example, 12345 gives "123.45"
// and -5 gives "-0.05".
QByteArray amountText(qint64 grosze)
{
    const bool neg = grosze < 0;
    const qint64 a = std::llabs(grosze);
    return (neg ? QByteArrayLiteral("-") : QByteArray()) + num(a / 100) + '.'
        + num(a % 100).rightJustified(2, '0');
}

Builder::Builder() = default;

// Writes the kind and the six date texts without zero padding (2024-01-02 gives "24", "1", "2")
// into the shared buffer, then appends a copy. The returned reference is valid only until the next
// record is added, because push_back may reallocate.
RFMRecord &Builder::push(TFMRecordType kind, const QDateTime &time, bool setDate)
{
    m_buf.RecordType = kind;
    m_buf.Year = num(time.date().year() - 2000);
    m_buf.Month = num(time.date().month());
    m_buf.Day = num(time.date().day());
    m_buf.Hour = num(time.time().hour());
    m_buf.Minute = num(time.time().minute());
    m_buf.Second = num(time.time().second());
    // Without setDate the buffer's Date keeps its earlier value.
    if (setDate)
        m_buf.Date = dateOf(time);
    m_records.push_back(m_buf);
    return m_records.back();
}

// Only the buffer is changed, so the tax types ride on every later record.
void Builder::setTaxTypes(const std::array<qint32, 7> &kinds)
{
    for (int i = 0; i < 7; ++i)
        m_buf.TaxType[char('A' + i)] = kinds[size_t(i)];
}

RFMRecord &Builder::raw(const RFMRecord &r)
{
    // The whole buffer takes r's fields, so later records inherit them.
    m_buf = r;
    m_records.push_back(r);
    return m_records.back();
}

RFMRecord &Builder::firstCurrency(const QDateTime &time, const QByteArray &name)
{
    m_buf.Currency.Name = name;
    return push(fmrtFirstCurrencySet, time, false);
}

RFMRecord &Builder::taxRates(const QDateTime &time, const Rates &rates)
{
    // Only the pointers are kept, and daily reads them later to compute tax. The rate texts must
    // therefore stay alive while daily reports follow.
    m_rates = rates;
    for (int i = 0; i < 7; ++i)
        m_buf.PTU[char('A' + i)] = QByteArray(rates[size_t(i)]);
    return push(fmrtPTUChange, time);
}

RFMRecord &Builder::daily(const DailyReport &d)
{
    const bool pharmacyKind = d.kind == fmrtNewPhmDailyReportWithTotals || d.kind == fmrtNewPhmDailyReport2013
        || d.kind == fmrtNewPhmDailyReport2014 || d.kind == fmrtNewPhmDailyReport2017;
    RFMRecord &b = m_buf;
    qint64 tax = 0, sale = 0, invTax = 0, invSale = 0;
    for (int i = 0; i < 7; ++i) {
        const char c = char('A' + i);
        // An unused letter still gets its Total text but stays out of every sum.
        const qint64 rate = rateOf(m_rates[size_t(i)]);
        const qint64 g = d.gross[size_t(i)];
        const qint64 ig = d.invoiceGross[size_t(i)];
        b.Total[c] = amountText(g);
        if (rate == -1)
            continue;
        sale += g;
        invSale += ig;
        tax += taxOf(g, rate);
        invTax += taxOf(ig, rate);
        // The cumulative taxes add each day's rounded tax, so they can differ from the tax of the
        // summed gross.
        m_totalTax[size_t(i)] += taxOf(g, rate);
        m_totalInvoiceTax[size_t(i)] += taxOf(ig, rate);
    }
    // The running totals since fiscalisation grow with every daily report, including the kinds
    // that do not print them.
    m_taxFromBegin += tax;
    m_saleFromBegin += sale;
    m_invoiceTaxFromBegin += invTax;
    m_invoiceSaleFromBegin += invSale;

    b.ReceiptCount = num(d.receipts);
    b.CancelledReceiptCount = num(d.cancelled);
    b.ReportNumber = num(d.number);
    b.TotalSale = amountText(sale);
    b.TotalTax = amountText(tax);
    b.PrintoutCount = num(d.receipts + d.invoices + 3);
    b.ResetNumber = num(m_resetNumber);
    // The last receipt and printout numbers are running sums. For example, report 1 with 7
    // receipts gives 7, and report 2 with 3 more gives 10.
    b.LastReceipt = num(m_lastReceipt += d.receipts);
    b.LastPrintoutNo = num(m_lastPrintout += d.receipts + d.invoices + 3);
    b.CancelledReceiptTotal = amountText(d.cancelledTotal);
    // The oldest kind stores only "TAK" or nothing, and it writes none of the cumulative, invoice
    // or date fields below. Those fields keep the previous record's values.
    if (d.kind == fmrtNewDailyReport) {
        b.DBChangeCount = d.dbChanges > 0 ? QByteArrayLiteral("TAK") : QByteArray();
    } else {
        b.DBChangeCount = num(d.dbChanges);
        if (pharmacyKind) {
            b.PricingCount = d.pricings;
            b.Charge = amountText(d.charge);
            b.CanceledPricingCount = d.cancelledPricings;
        }
        for (int i = 0; i < 7; ++i) {
            const char c = char('A' + i);
            const qint64 rate = rateOf(m_rates[size_t(i)]);
            // The flat letter (rate 0) counts as taxed, while tax-free and unused letters get
            // empty texts.
            const bool taxed = rate >= 0;
            b.TotalPTU[c] = taxed ? amountText(m_totalTax[size_t(i)]) : QByteArray();
            b.TotalInvoice[c] = amountText(d.invoiceGross[size_t(i)]);
            b.TotalInvoicePTU[c] = taxed ? amountText(m_totalInvoiceTax[size_t(i)]) : QByteArray();
        }
        b.TotalTaxFromBegin = amountText(m_taxFromBegin);
        b.TotalSaleFromBegin = amountText(m_saleFromBegin);
        b.TotalInvoiceTaxFromBegin = amountText(m_invoiceTaxFromBegin);
        b.TotalInvoiceSaleFromBegin = amountText(m_invoiceSaleFromBegin);
        b.InvoiceCount = num(d.invoices);
        b.TotalInvoiceSale = amountText(invSale);
        b.TotalInvoiceTax = amountText(invTax);
        // This relies on the later kinds having enum values at or above fmrtNewDailyReport2013.
        if (d.kind >= fmrtNewDailyReport2013)
            b.ECopyCRC = d.ecopyCRC;
        if (d.kind == fmrtNewDailyReport2014 || d.kind == fmrtNewPhmDailyReport2014
            || d.kind == fmrtNewDailyReport2017 || d.kind == fmrtNewPhmDailyReport2017) {
            b.FirstSale = dateOf(d.firstSale);
            b.LastSale = dateOf(d.lastSale);
        }
        if (d.kind == fmrtNewDailyReport2017 || d.kind == fmrtNewPhmDailyReport2017) {
            b.NormalTicketsCount = d.tickets[0];
            b.DiscountTicketsWithRefoundCount = d.tickets[1];
            b.DiscountTicketsWithoutRefoundCount = d.tickets[2];
            b.ForeginTicketsCount = d.tickets[3];
            b.SaleWithoutTax = amountText(d.saleWithoutTax);
        }
    }
    // The printouts window: the resets since the previous report.
    b.ResetCount = num(m_resetsSinceReport);
    m_resetsSinceReport = 0;
    return push(d.kind, d.time);
}

RFMRecord &Builder::reset2013(const QDateTime &time, int number, TResetType type, bool saleAfter,
                              const QByteArray &reason)
{
    // The reset number set here is written into the ResetNumber of every following daily report.
    m_resetNumber = number;
    m_buf.ResetReason = reason;
    m_buf.ResetNumber = num(number);
    m_buf.ResetType = type;
    m_buf.SaleAfterReset = saleAfter;
    ++m_resetsSinceReport;
    return push(fmrtRAMReset2013, time);
}

RFMRecord &Builder::reset(const QDateTime &time, int number, const QByteArray &reason)
{
    m_resetNumber = number;
    m_buf.ResetReason = reason;
    m_buf.ResetNumber = num(number);
    ++m_resetsSinceReport;
    return push(fmrtRAMReset, time);
}

RFMRecord &Builder::currencyChange(const QDateTime &time, const QByteArray &name)
{
    m_buf.Currency.Name = name;
    // The record date drops the seconds of the change time.
    m_buf.Currency.RecordDate = dateOf(QDateTime(time.date(), QTime(time.time().hour(), time.time().minute())));
    return push(fmrtCurrencyChange, time);
}

RFMRecord &Builder::closeCard(const QDateTime &time, int cardNo)
{
    m_buf.Card.CardNo = cardNo;
    m_buf.Card.CloseDate = dateOf(time);
    return push(fmrtCloseCard, time);
}

RFMRecord &Builder::closeCard2013(const QDateTime &time, int cardNo, const QByteArray &id, const QByteArray &crc)
{
    m_buf.Card.CardNo = cardNo;
    m_buf.Card.CloseDate = dateOf(time);
    m_buf.Card.ID = id;
    m_buf.ECopyCRC = crc;
    return push(fmrtCloseCard2013, time);
}

RFMRecord &Builder::closeCard2014(const QDateTime &time, int cardNo, const QByteArray &id, const QByteArray &crc,
                                  const QDateTime &firstPrintout, const QDateTime &lastPrintout, int firstNo,
                                  int lastNo, int firstReport, int lastReport)
{
    RFMCloseCard &c = m_buf.Card;
    c.CardNo = cardNo;
    c.CloseDate = dateOf(time);
    c.ID = id;
    m_buf.ECopyCRC = crc;
    c.FirstPrintoutDate = dateOf(firstPrintout);
    c.LastPrintoutDate = dateOf(lastPrintout);
    c.FirstPrinoutNo = firstNo;
    c.LastPrinoutNo = lastNo;
    c.FirstReportDate = dateOf(firstPrintout);
    c.LastReportDate = dateOf(lastPrintout);
    c.FirstReportNo = firstReport;
    c.LastReportNo = lastReport;
    return push(fmrtCloseCard2014_, time);
}

RFMRecord &Builder::endOfData(const QDateTime &time)
{
    return push(fmrtEndOfData, time);
}

std::vector<RFMRecord> standardScenario(bool withEndOfData)
{
    Builder b;
    b.firstCurrency(at(2024, 1, 2, 8, 0), "PLN");
    // A 23%, B 8%, C 5%, D 0%, E tax-free, and F and G unused. Report 1 then gets tax 2300 + 800 +
    // 50 on A to C, for a sale of 26650.
    b.taxRates(at(2024, 1, 2, 8, 5), {"23.00", "8.00", "5.00", "0.00", "100.00", "101", "99.99"});

    DailyReport d;
    // 1: fiscalisation day
    d.kind = fmrtNewDailyReport2013;
    d.number = 1;
    d.time = at(2024, 1, 2, 21, 0);
    d.gross = {12300, 10800, 1050, 500, 2000, 0, 0};
    d.receipts = 7;
    d.ecopyCRC = "E1C0FFEE01";
    b.daily(d);
    // 2
    d = DailyReport();
    d.kind = fmrtNewDailyReport2014;
    d.number = 2;
    d.time = at(2024, 1, 3, 20, 15);
    d.gross = {50, 133, 99, 0, 0, 0, 0};
    d.invoiceGross = {24600, 0, 0, 0, 1000, 0, 0};
    d.receipts = 3;
    d.invoices = 2;
    d.cancelled = 1;
    d.cancelledTotal = 450;
    d.firstSale = at(2024, 1, 3, 8, 1, 7);
    d.lastSale = at(2024, 1, 3, 19, 58, 40);
    d.ecopyCRC = "E1C0FFEE02";
    b.daily(d);
    // the first medium is closed (oldest form)
    b.closeCard(at(2024, 1, 4, 7, 0), 1);
    // 3
    d = DailyReport();
    d.kind = fmrtNewDailyReportWithTotals;
    d.number = 3;
    d.time = at(2024, 1, 5, 22, 30);
    d.gross = {100000, 0, 0, 0, 0, 0, 0};
    d.receipts = 40;
    d.dbChanges = 2;
    b.daily(d);
    // a reset after sale, then report 4 carries one reset
    b.reset2013(at(2024, 1, 8, 7, 30), 1, rtReceipt, true);
    d = DailyReport();
    d.kind = fmrtNewDailyReport2014;
    d.number = 4;
    d.time = at(2024, 1, 8, 21, 5);
    d.gross = {1, 2, 3, 4, 5, 0, 0};
    d.receipts = 5;
    d.firstSale = at(2024, 1, 8, 9, 0);
    d.lastSale = at(2024, 1, 8, 20, 59);
    d.ecopyCRC = "E1C0FFEE04";
    b.daily(d);
    // B goes from 8% to 7%
    b.taxRates(at(2024, 1, 15, 6, 0), {"23.00", "7.00", "5.00", "0.00", "100.00", "101", "99.99"});
    // 5: tickets
    d = DailyReport();
    d.kind = fmrtNewDailyReport2017;
    d.number = 5;
    d.time = at(2024, 1, 15, 23, 59);
    d.gross = {24600, 10700, 0, 0, 0, 0, 0};
    d.invoiceGross = {0, 5350, 0, 0, 0, 0, 0};
    d.receipts = 12;
    d.invoices = 1;
    d.firstSale = at(2024, 1, 15, 6, 30);
    d.lastSale = at(2024, 1, 15, 23, 50);
    d.ecopyCRC = "E1C0FFEE05";
    d.tickets = {10, 4, 2, 1};
    d.saleWithoutTax = 1234;
    b.daily(d);
    // the second medium is closed with its ranges
    b.closeCard2014(at(2024, 1, 20, 10, 0), 2, "ABC12345678", "C2C2C2C2", at(2024, 1, 4, 8, 0),
                    at(2024, 1, 15, 23, 50), 120, 345, 3, 5);
    // 6: oldest daily kind with a goods-database change
    d = DailyReport();
    d.kind = fmrtNewDailyReport;
    d.number = 6;
    d.time = at(2024, 1, 22, 18, 0);
    d.gross = {3075, 0, 2100, 0, 999, 0, 0};
    d.receipts = 4;
    d.cancelled = 2;
    d.cancelledTotal = 1999;
    d.dbChanges = 1;
    b.daily(d);
    // 7: pharmacy
    d = DailyReport();
    d.kind = fmrtNewPhmDailyReport2013;
    d.number = 7;
    d.time = at(2024, 1, 31, 20, 0);
    d.gross = {0, 21400, 3150, 0, 0, 0, 0};
    d.receipts = 9;
    d.pricings = 3;
    d.cancelledPricings = 1;
    d.charge = 750;
    d.ecopyCRC = "E1C0FFEE07";
    b.daily(d);
    // the currency changes to EUR, then an old-style reset before report 8
    b.currencyChange(at(2024, 2, 1, 0, 0), "EUR");
    b.reset(at(2024, 2, 5, 6, 45), 2);
    // 8
    d = DailyReport();
    d.kind = fmrtNewPhmDailyReport2014;
    d.number = 8;
    d.time = at(2024, 2, 5, 21, 0);
    d.gross = {4920, 1070, 0, 1000, 0, 0, 0};
    d.receipts = 6;
    d.pricings = 0;
    d.charge = 0;
    d.firstSale = at(2024, 2, 5, 10, 0);
    d.lastSale = at(2024, 2, 5, 17, 30);
    d.ecopyCRC = "E1C0FFEE08";
    b.daily(d);
    // the third medium is closed with its label
    b.closeCard2013(at(2024, 2, 10, 12, 0), 3, "XYZ00000001", "C3C3C3C3");
    // 9
    d = DailyReport();
    d.kind = fmrtNewPhmDailyReportWithTotals;
    d.number = 9;
    d.time = at(2024, 2, 14, 19, 45);
    d.gross = {123456, 0, 0, 0, 100, 0, 0};
    d.receipts = 101;
    d.pricings = 5;
    d.charge = 1500;
    b.daily(d);
    // 10: pharmacy with tickets
    d = DailyReport();
    d.kind = fmrtNewPhmDailyReport2017;
    d.number = 10;
    d.time = at(2024, 2, 29, 22, 0);
    d.gross = {615, 535, 525, 0, 100, 0, 0};
    d.receipts = 3;
    d.pricings = 2;
    d.charge = 300;
    d.firstSale = at(2024, 2, 29, 8, 0);
    d.lastSale = at(2024, 2, 29, 21, 0);
    d.ecopyCRC = "E1C0FFEE10";
    d.tickets = {1, 0, 0, 0};
    b.daily(d);
    std::vector<RFMRecord> records = b.records();
    // The copy goes in before the last record, so the last report appears twice: first as end of
    // data, then as itself.
    if (withEndOfData) {
        // The printouts window hands a closed memory's last report first as
        // an end-of-data record (a copy of the report of that kind), then the report.
        RFMRecord end = records.back();
        end.RecordType = fmrtEndOfData;
        records.insert(records.end() - 1, end);
    }
    return records;
}

std::vector<RFMRecord> taxiScenario()
{
    Builder b;
    // The tax types are set before the first record, so every record carries them.
    b.setTaxTypes({TAX_TYPE_NORMAL, TAX_TYPE_FLAT_RATE, TAX_TYPE_FLAT, TAX_TYPE_FREE, TAX_TYPE_UNUSED,
                   TAX_TYPE_UNUSED, TAX_TYPE_UNUSED});
    b.firstCurrency(at(2024, 3, 1, 6, 0), "PLN");
    // C's "99.98" gives rate 0, and "101" leaves E to G unused.
    b.taxRates(at(2024, 3, 1, 6, 5), {"23.00", "8.00", "99.98", "100.00", "101", "101", "101"});

    // Writes the flat fields onto the record that daily has just returned. It is called at once,
    // while the reference is still valid.
    const auto flat = [](RFMRecord &r, std::array<const char *, 7> perLetter, const char *total,
                         const char *rateSale, const char *flatSale) {
        for (int i = 0; i < 7; ++i)
            r.FlatPTU[char('A' + i)] = QByteArray(perLetter[size_t(i)]);
        r.FlatPTUTotal = total;
        r.FlatRateTotalSale = rateSale;
        r.FlatTotalSale = flatSale;
        r.PTUSign = 0b1001;    // A and D
        r.FlatPTUSign = 0b010; // B
    };

    DailyReport d;
    d.kind = fmrtNewDailyReport2014;
    d.number = 1;
    d.time = at(2024, 3, 1, 22, 0);
    d.gross = {12300, 5400, 2500, 700, 0, 0, 0};
    d.receipts = 11;
    d.firstSale = at(2024, 3, 1, 7, 10);
    d.lastSale = at(2024, 3, 1, 21, 40);
    d.ecopyCRC = "7A7A0001";
    // Report 1: A 12300 at 23% gives 2300, and B 5400 at 8% gives 400, the value given for B. C
    // (rate 0) and D (tax-free) give no tax, and the sale is 20900.
    flat(b.daily(d), {"-1", "400", "-1", "-1", "-1", "-1", "-1"}, "400", "5400", "2500");
    // d is reused, so the kind and every field not set here stay as in report 1.
    d.number = 2;
    d.time = at(2024, 3, 2, 22, 0);
    d.gross = {2460, 1080, 0, 0, 0, 0, 0};
    d.receipts = 4;
    d.firstSale = at(2024, 3, 2, 7, 0);
    d.lastSale = at(2024, 3, 2, 20, 0);
    d.ecopyCRC = "7A7A0002";
    // B 1080 at 8% gives 80, so B's cumulative flat tax is 400 + 80 = 480.
    flat(b.daily(d), {"-1", "480", "-1", "-1", "-1", "-1", "-1"}, "480", "6480", "-1");
    return b.records();
}

} // namespace fmscenario
