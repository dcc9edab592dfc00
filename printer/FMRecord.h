#pragma once
// One fiscal-memory record as the whole program passes it around: a daily
// report, a change of tax rates, a reset, a start of sale, a currency change,
// the closing of an electronic-copy medium, the end of the data. The printer
// read-out fills it field by field, the taximeter and cash-register read-outs
// and the electronic-copy reader from their own sources, the record file
// stores it and the report generator turns it into printout-like text.
//
// Counters and amounts stay the device's own decimal text (code page 1250
// bytes), exactly as received; only the code that prints or sums them turns
// them into numbers. The record is a plain value: copying copies everything.
// A read-out does not clear the record it fills, so fields of a kind it does
// not write keep whatever they held.

#include "foundation/Common.h"
#include "foundation/DateTime.h"

#include <QByteArray>

#include <cstdint>

// The kind of a record (one byte). The comment gives the printer's record code.
enum TFMRecordType : std::uint8_t {
    fmrtUnknown = 0,                      // any other code; no field is valid
    fmrtStdDailyReport = 1,               // 10: daily report, oldest format
    fmrtNewDailyReport = 2,               // 20: with report number and totals of the day
    fmrtMacedonianDailyReport = 3,        // 10, Macedonian variant (letters A..F)
    fmrtNewMacedonianDailyReport = 4,     // 14: with return receipts
    fmrtPhmDailyReport = 5,               // 10 with more than 9 ';': pharmacy, oldest format
    fmrtPTUChange = 6,                    // 11: change of the tax rates
    fmrtRAMReset = 7,                     // 12
    fmrtSaleInit = 8,                     // 13: start of sale
    fmrtSummary = 9,                      // produced by no read-out
    fmrtCurrencyChange = 10,              // 31
    fmrtCurrencyDeclaration = 11,         // 30: no field kept
    fmrtFirstCurrencySet = 12,            // 31 with an all-zero date
    fmrtCloseCard = 13,                   // 33: closing of an electronic-copy medium
    fmrtEndOfData = 14,                   // 25: the read-out ends here
    fmrtNewDailyReportWithTotals = 15,    // 32: with cumulative totals
    fmrtNewPhmDailyReportWithTotals = 16, // 32 with more than 16 ';'
    fmrtNewDailyReport2013 = 17,          // 34: totals and electronic-copy control sum
    fmrtNewDailyReport2014 = 18,          // 37: as 17, with first and last sale
    fmrtNewPhmDailyReport2013 = 19,       // 34 with the pharmacy flag
    fmrtNewPhmDailyReport2014 = 20,       // 37 with the pharmacy flag
    fmrtCloseCard2013 = 21,               // 35: medium label and control sum
    fmrtRAMReset2013 = 22,                // 36: reset kind and sale-after-reset flag
    fmrtCloseCard2014_ = 23,              // 38: date and number ranges of the medium
    fmrtNewDailyReport2016 = 24,          // produced by no read-out
    fmrtNewDailyReport2017 = 25,          // 39: as 18, with tickets and sale not subject to tax
    fmrtNewPhmDailyReport2017 = 26,       // 39 with the pharmacy flag
};
inline constexpr int FMRecordTypeCount = 27;

// The kind of a reset in a fmrtRAMReset2013 record. The field holds whatever
// 16-bit number the device sent; these are the known values.
using TResetType = std::uint16_t;
inline constexpr TResetType rtRAMFiscal = 135;            // 0x87
inline constexpr TResetType rtDBFiscal = 152;             // 0x98: goods database
inline constexpr TResetType rtFiscalRamWithoutPLU = 2439; // 0x987
inline constexpr TResetType rtECopyMemory = 26367;        // 0x66FF: RAM and e-copy cache
inline constexpr TResetType rtReceipt = 65297;            // 0xFF11
inline constexpr TResetType rtALL = 65535;                // 0xFFFF

// How a tax letter was used over a period (one byte).
enum TTaxState : std::uint8_t {
    tsUnused = 0, // not used
    tsTax = 1,    // taxed at a rate
    tsFree = 2,   // tax-free
    tsMix = 3,    // the rate changed within the period
    tsZero = 4,   // rate 0%
};

// Period statistics, kept by the report generator (the cash-register read-out
// sets the four bounds).
struct RFMStats
{
    TDateTime BeginDate = 0;
    TDateTime EndDate = 0;
    qint32 BeginNo = 0;
    qint32 EndNo = 0;
    VRArray<QByteArray> PTUStat;   // rate text of each letter over the period, or "mix"
    VRArray<TTaxState> PTUUsed;
    VRArray<TTaxState> FlatPTUUsed; // the same for the flat-rate letters of taximeters
    VRArray<QByteArray> FlatPTUStat;

    RFMStats();
};

struct RFMCurrency
{
    QByteArray Name;          // name of the new accounting currency
    TDateTime ChangeDate = 0; // not filled by the printer read-out
    TDateTime RecordDate = 0; // when the change was recorded
};

// Closing of an electronic-copy medium.
struct RFMCloseCard
{
    qint32 CardNo = 0;
    TDateTime CloseDate = 0;
    QByteArray ID; // the medium's label
    TDateTime FirstPrintoutDate = 0;
    TDateTime LastPrintoutDate = 0;
    qint32 FirstPrinoutNo = 0;
    qint32 LastPrinoutNo = 0;
    TDateTime FirstReportDate = 0;
    TDateTime LastReportDate = 0;
    qint32 FirstReportNo = 0;
    qint32 LastReportNo = 0;
};

// The 77 fields in their order (the record file stores them in its own order).
struct RFMRecord
{
    TFMRecordType RecordType = fmrtUnknown;
    RFMStats Status;
    RFMCurrency Currency;
    // Date and time as the device sends them; the year counts from 2000.
    QByteArray Year, Month, Day, Hour, Minute, Second;
    QByteArray ReceiptCount;
    QByteArray InvoiceCount;
    QByteArray CancelledReceiptCount;
    QByteArray ValuationCount;
    QByteArray CancelledReceiptTotal;
    QByteArray TotalPayment;
    VRArray<QByteArray> Total;        // gross sale of the day per letter
    VRArray<QByteArray> TotalInvoice; // gross invoice sale of the day per letter
    VRArray<QByteArray> InvoiceSale;
    VRArray<QByteArray> Sale;
    VRArray<QByteArray> PTU;          // tax rate of each letter, as the device writes it
    QByteArray PTUTotal;
    VRArray<QByteArray> TotalPTU;        // cumulative tax per letter; empty when the device sent '-'
    VRArray<QByteArray> TotalInvoicePTU; // cumulative invoice tax per letter
    QByteArray TotalInvoiceTax;
    QByteArray TotalInvoiceSale;
    QByteArray SumTotalInvoiceSale;
    QByteArray ResetReason; // "1" internal, "2" external
    QByteArray ResetNumber;
    QByteArray ResetCount;  // RAM resets printed under a daily report
    QByteArray ResetDBCount; // non-empty: the goods database was not cleared
    QByteArray ResetDBCtrlCount;
    QByteArray DBMemChangeCount;
    QByteArray DBChangeCount;
    QByteArray ReportNumber;
    QByteArray ReportPrintoutNo;
    QByteArray ReceiptTotal;
    QByteArray ReturnReceiptTotal;
    QByteArray MacedonianReturnReceiptTotal;
    QByteArray PrintoutCount;
    QByteArray LastReceipt;
    QByteArray LastPrintoutNo;
    QByteArray ReturnReceiptCount;
    QByteArray MacedonianReturnReceiptCount;
    QByteArray TotalTax;
    QByteArray TotalSale;
    QByteArray TotalSaleFromBegin;
    QByteArray TotalTaxFromBegin;
    QByteArray TotalInvoiceSaleFromBegin;
    QByteArray TotalInvoiceTaxFromBegin;
    TDateTime Date = 0; // the record's date as a value, built by the read-out's caller
    QByteArray TotalFree;
    QByteArray TotalInvoiceFree;
    QByteArray SaleFree;
    QByteArray FreeRatesNames; // tax-free letters, each followed by ','
    RFMCloseCard Card;
    VRArray<qint32> TaxType; // eTaxTypes value of each letter
    qint32 PricingCount = 0;
    qint32 CanceledPricingCount = 0;
    QByteArray Charge;
    TDateTime FiscalizationDate = 0;
    QByteArray ECopyCRC; // the electronic-copy control line under a report or closing
    TResetType ResetType = 0;
    bool SaleAfterReset = false; // the report title gets " *"
    TDateTime CloseFiscalDate = 0;
    TDateTime FirstSale = 0;
    TDateTime LastSale = 0;
    qint32 NormalTicketsCount = 0;
    qint32 DiscountTicketsWithRefoundCount = 0;
    qint32 DiscountTicketsWithoutRefoundCount = 0;
    qint32 ForeginTicketsCount = 0;
    QByteArray SaleWithoutTax;
    VRArray<QByteArray> FlatPTU; // flat-rate tax per letter (taximeter)
    QByteArray FlatPTUTotal;
    QByteArray FlatRateTotalSale;
    QByteArray FlatTotalSale;
    qint32 PTUSign = 0;     // bit 0 = 'A' .. bit 6 = 'G' (taximeter)
    qint32 FlatPTUSign = 0; // the same for the flat-rate letters

    RFMRecord();
};

// The record a reader fills next after `r`: what the fiscal memory carries
// from record to record (the tax rates and kinds in force, the accounting
// currency, the per-letter statistics of the tax-rate changes); every other
// field empty, so that no field of an earlier kind shows up under a record
// that does not carry it.
RFMRecord FMRecordCarriedState(const RFMRecord &r);

// Field-by-field equality, for tests and for checking a stored record.
bool operator==(const RFMStats &a, const RFMStats &b);
bool operator==(const RFMCurrency &a, const RFMCurrency &b);
bool operator==(const RFMCloseCard &a, const RFMCloseCard &b);
bool operator==(const RFMRecord &a, const RFMRecord &b);

// The enumeration name of a kind ("fmrtPTUChange"), "fmrtUnknown" for values past the end.
const char *FMRecordTypeName(int aType);
