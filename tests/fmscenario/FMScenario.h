#pragma once
// Builds sequences of fiscal-memory records the way a printer read-out hands
// them to the printouts window: one record buffer that each record writes
// only its own fields into (so a daily report carries the rates of the last
// tax-rate change, as on a real read-out), the record date composed from the
// six date texts, and each daily report carrying the number of RAM resets
// since the previous one. Tests of the report generator, the record files and
// the device emulators share it.
//
// Amounts are given in grosze (hundredths) and stored as the device's text
// ("123.45"); a daily report's tax and totals are computed the way a device
// computes them (tax per letter from the gross, half a grosz up).

#include "printer/FMRecord.h"

#include <QByteArray>
#include <QDateTime>

#include <array>
#include <vector>

namespace fmscenario {

// Rates 'A'..'G' as the device writes them ("23.00", "100.00" tax-free, "101" unused...).
using Rates = std::array<const char *, 7>;
// Per-letter gross amounts in grosze.
using Grosze = std::array<qint64, 7>;

// "123.45" from 12345 grosze.
QByteArray amountText(qint64 grosze);

struct DailyReport
{
    TFMRecordType kind = fmrtNewDailyReport2014;
    int number = 0;
    QDateTime time;
    Grosze gross{};          // receipt sale per letter
    Grosze invoiceGross{};   // invoice sale per letter
    int receipts = 0;
    int invoices = 0;
    int cancelled = 0;       // cancelled receipts
    qint64 cancelledTotal = 0;
    int dbChanges = 0;       // goods-database changes (kind 2: any change gives "TAK")
    QDateTime firstSale, lastSale; // invalid: 0 in the record
    QByteArray ecopyCRC;
    // Pharmacy fields (pharmacy kinds and pharmacy-format answers)
    int pricings = 0;
    int cancelledPricings = 0;
    qint64 charge = 0;
    // Ticket fields (kinds 25 and 26)
    std::array<int, 4> tickets{};
    qint64 saleWithoutTax = 0;
};

class Builder
{
public:
    Builder();

    // Each adds one record and returns it for adjustments before the next one.
    RFMRecord &firstCurrency(const QDateTime &time, const QByteArray &name);
    RFMRecord &taxRates(const QDateTime &time, const Rates &rates);
    RFMRecord &daily(const DailyReport &d);
    RFMRecord &reset2013(const QDateTime &time, int number, TResetType type, bool saleAfter,
                         const QByteArray &reason = "1");
    RFMRecord &reset(const QDateTime &time, int number, const QByteArray &reason = "2");
    RFMRecord &currencyChange(const QDateTime &time, const QByteArray &name);
    RFMRecord &closeCard(const QDateTime &time, int cardNo);
    RFMRecord &closeCard2013(const QDateTime &time, int cardNo, const QByteArray &id, const QByteArray &crc);
    RFMRecord &closeCard2014(const QDateTime &time, int cardNo, const QByteArray &id, const QByteArray &crc,
                             const QDateTime &firstPrintout, const QDateTime &lastPrintout, int firstNo,
                             int lastNo, int firstReport, int lastReport);
    RFMRecord &endOfData(const QDateTime &time);
    // Tax kinds (eTaxTypes) of the letters from now on, as a taximeter sends them.
    void setTaxTypes(const std::array<qint32, 7> &kinds);
    // Any record appended as it stands (kinds the builder has no helper for).
    RFMRecord &raw(const RFMRecord &r);

    const std::vector<RFMRecord> &records() const { return m_records; }
    std::vector<RFMRecord> &records() { return m_records; }
    // The per-letter rates in force (as last set by taxRates).
    const Rates &rates() const { return m_rates; }

private:
    RFMRecord &push(TFMRecordType kind, const QDateTime &time, bool setDate = true);

    RFMRecord m_buf;
    Rates m_rates{};
    int m_resetsSinceReport = 0;
    int m_resetNumber = 0;
    qint64 m_lastReceipt = 0;
    qint64 m_lastPrintout = 0;
    // Cumulative totals since fiscalisation, in grosze.
    std::array<qint64, 7> m_totalTax{};
    std::array<qint64, 7> m_totalInvoiceTax{};
    qint64 m_taxFromBegin = 0;
    qint64 m_saleFromBegin = 0;
    qint64 m_invoiceTaxFromBegin = 0;
    qint64 m_invoiceSaleFromBegin = 0;
    std::vector<RFMRecord> m_records;
};

// The shared scenario: fiscalisation (first currency, rates A 23%, B 8%, C 5%,
// D 0%, E tax-free, F and G unused), ten daily reports over January and
// February 2024 of every daily kind the printer sends, a change of B to 7%, a
// RAM reset after sale and an old-style reset, closings of three media (each
// form), a change of currency to EUR, invoices on some days. With
// withEndOfData the fiscal mode has ended: as the printouts window does, the
// last report comes first as an end-of-data record, then as itself.
// As on a real read-out, a field a kind does not carry keeps the previous
// record's value: the ticket counts of report 5 stay in reports 6 to 9, the
// medium's control line in report 6.
std::vector<RFMRecord> standardScenario(bool withEndOfData = false);
// The same reports for a taximeter: letter A normal 23%, B flat-rate (kind 3)
// 8%, C flat (kind 4), D tax-free, the flat values of the cumulative block in
// hundredths.
std::vector<RFMRecord> taxiScenario();

} // namespace fmscenario
