/*
 * Gives the fiscal-memory record types their constructors, their equality operators and their type
 * names. VRArray members, which are indexed by tax letter, are walked letter by letter from
 * VRArrayLowBound to VRArrayHighBound, both included. Two helpers do this walk, one to compare and
 * one to fill. FMRecordCarriedState() starts a fresh record that keeps only Status, Currency, PTU
 * and TaxType of the given one. FMRecordTypeName() maps a type number to its entry in
 * RecordTypeNames.
 */
#include "printer/FMRecord.h"

namespace {

// Compares every letter of the range with T's own ==, stopping at the first letter that differs.
template <typename T>
bool sameLetters(const VRArray<T> &a, const VRArray<T> &b)
{
    for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c)
        if (!(a[c] == b[c]))
            return false;
    return true;
}

template <typename T>
void fillLetters(VRArray<T> &a, const T &v)
{
    for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c)
        a[c] = v;
}

// Indexed by record type number; FMRecordTypeName() bounds the index before reading here.
const char *const RecordTypeNames[FMRecordTypeCount] = {
    "fmrtUnknown",
    "fmrtStdDailyReport",
    "fmrtNewDailyReport",
    "fmrtMacedonianDailyReport",
    "fmrtNewMacedonianDailyReport",
    "fmrtPhmDailyReport",
    "fmrtPTUChange",
    "fmrtRAMReset",
    "fmrtSaleInit",
    "fmrtSummary",
    "fmrtCurrencyChange",
    "fmrtCurrencyDeclaration",
    "fmrtFirstCurrencySet",
    "fmrtCloseCard",
    "fmrtEndOfData",
    "fmrtNewDailyReportWithTotals",
    "fmrtNewPhmDailyReportWithTotals",
    "fmrtNewDailyReport2013",
    "fmrtNewDailyReport2014",
    "fmrtNewPhmDailyReport2013",
    "fmrtNewPhmDailyReport2014",
    "fmrtCloseCard2013",
    "fmrtRAMReset2013",
    "fmrtCloseCard2014_",
    "fmrtNewDailyReport2016",
    "fmrtNewDailyReport2017",
    "fmrtNewPhmDailyReport2017",
};

} // namespace

RFMStats::RFMStats()
{
    // Marks every tax letter unused in both usage arrays; the statistics arrays get no fill here.
    fillLetters(PTUUsed, tsUnused);
    fillLetters(FlatPTUUsed, tsUnused);
}

RFMRecord::RFMRecord()
{
    // Every letter's tax type starts at 0; the other members keep the defaults of their
    // declarations.
    fillLetters(TaxType, qint32(0));
}

RFMRecord FMRecordCarriedState(const RFMRecord &r)
{
    // Everything not copied below keeps the value of a new RFMRecord, so counters, totals and
    // dates start over.
    RFMRecord next;
    next.Status = r.Status;
    next.Currency = r.Currency;
    next.PTU = r.PTU;
    next.TaxType = r.TaxType;
    return next;
}

bool operator==(const RFMStats &a, const RFMStats &b)
{
    // Dates and numbers must match, and so must all four letter arrays over the whole letter
    // range.
    return a.BeginDate == b.BeginDate && a.EndDate == b.EndDate && a.BeginNo == b.BeginNo && a.EndNo == b.EndNo
        && sameLetters(a.PTUStat, b.PTUStat) && sameLetters(a.PTUUsed, b.PTUUsed)
        && sameLetters(a.FlatPTUUsed, b.FlatPTUUsed) && sameLetters(a.FlatPTUStat, b.FlatPTUStat);
}

bool operator==(const RFMCurrency &a, const RFMCurrency &b)
{
    return a.Name == b.Name && a.ChangeDate == b.ChangeDate && a.RecordDate == b.RecordDate;
}

bool operator==(const RFMCloseCard &a, const RFMCloseCard &b)
{
    // Every date and number of the closing card takes part, those of the first and last printout
    // and report included.
    return a.CardNo == b.CardNo && a.CloseDate == b.CloseDate && a.ID == b.ID
        && a.FirstPrintoutDate == b.FirstPrintoutDate && a.LastPrintoutDate == b.LastPrintoutDate
        && a.FirstPrinoutNo == b.FirstPrinoutNo && a.LastPrinoutNo == b.LastPrinoutNo
        && a.FirstReportDate == b.FirstReportDate && a.LastReportDate == b.LastReportDate
        && a.FirstReportNo == b.FirstReportNo && a.LastReportNo == b.LastReportNo;
}

bool operator==(const RFMRecord &a, const RFMRecord &b)
{
    // Letter arrays are compared through sameLetters() and the other fields with their own ==. A
    // member added to RFMRecord counts for equality only once it is listed here.
    return a.RecordType == b.RecordType && a.Status == b.Status && a.Currency == b.Currency
        && a.Year == b.Year && a.Month == b.Month && a.Day == b.Day && a.Hour == b.Hour && a.Minute == b.Minute
        && a.Second == b.Second && a.ReceiptCount == b.ReceiptCount && a.InvoiceCount == b.InvoiceCount
        && a.CancelledReceiptCount == b.CancelledReceiptCount && a.ValuationCount == b.ValuationCount
        && a.CancelledReceiptTotal == b.CancelledReceiptTotal && a.TotalPayment == b.TotalPayment
        && sameLetters(a.Total, b.Total) && sameLetters(a.TotalInvoice, b.TotalInvoice)
        && sameLetters(a.InvoiceSale, b.InvoiceSale) && sameLetters(a.Sale, b.Sale) && sameLetters(a.PTU, b.PTU)
        && a.PTUTotal == b.PTUTotal && sameLetters(a.TotalPTU, b.TotalPTU)
        && sameLetters(a.TotalInvoicePTU, b.TotalInvoicePTU) && a.TotalInvoiceTax == b.TotalInvoiceTax
        && a.TotalInvoiceSale == b.TotalInvoiceSale && a.SumTotalInvoiceSale == b.SumTotalInvoiceSale
        && a.ResetReason == b.ResetReason && a.ResetNumber == b.ResetNumber && a.ResetCount == b.ResetCount
        && a.ResetDBCount == b.ResetDBCount && a.ResetDBCtrlCount == b.ResetDBCtrlCount
        && a.DBMemChangeCount == b.DBMemChangeCount && a.DBChangeCount == b.DBChangeCount
        && a.ReportNumber == b.ReportNumber && a.ReportPrintoutNo == b.ReportPrintoutNo
        && a.ReceiptTotal == b.ReceiptTotal && a.ReturnReceiptTotal == b.ReturnReceiptTotal
        && a.MacedonianReturnReceiptTotal == b.MacedonianReturnReceiptTotal && a.PrintoutCount == b.PrintoutCount
        && a.LastReceipt == b.LastReceipt && a.LastPrintoutNo == b.LastPrintoutNo
        && a.ReturnReceiptCount == b.ReturnReceiptCount
        && a.MacedonianReturnReceiptCount == b.MacedonianReturnReceiptCount && a.TotalTax == b.TotalTax
        && a.TotalSale == b.TotalSale && a.TotalSaleFromBegin == b.TotalSaleFromBegin
        && a.TotalTaxFromBegin == b.TotalTaxFromBegin && a.TotalInvoiceSaleFromBegin == b.TotalInvoiceSaleFromBegin
        && a.TotalInvoiceTaxFromBegin == b.TotalInvoiceTaxFromBegin && a.Date == b.Date
        && a.TotalFree == b.TotalFree && a.TotalInvoiceFree == b.TotalInvoiceFree && a.SaleFree == b.SaleFree
        && a.FreeRatesNames == b.FreeRatesNames && a.Card == b.Card && sameLetters(a.TaxType, b.TaxType)
        && a.PricingCount == b.PricingCount && a.CanceledPricingCount == b.CanceledPricingCount
        && a.Charge == b.Charge && a.FiscalizationDate == b.FiscalizationDate && a.ECopyCRC == b.ECopyCRC
        && a.ResetType == b.ResetType && a.SaleAfterReset == b.SaleAfterReset
        && a.CloseFiscalDate == b.CloseFiscalDate && a.FirstSale == b.FirstSale && a.LastSale == b.LastSale
        && a.NormalTicketsCount == b.NormalTicketsCount
        && a.DiscountTicketsWithRefoundCount == b.DiscountTicketsWithRefoundCount
        && a.DiscountTicketsWithoutRefoundCount == b.DiscountTicketsWithoutRefoundCount
        && a.ForeginTicketsCount == b.ForeginTicketsCount && a.SaleWithoutTax == b.SaleWithoutTax
        && sameLetters(a.FlatPTU, b.FlatPTU) && a.FlatPTUTotal == b.FlatPTUTotal
        && a.FlatRateTotalSale == b.FlatRateTotalSale && a.FlatTotalSale == b.FlatTotalSale
        && a.PTUSign == b.PTUSign && a.FlatPTUSign == b.FlatPTUSign;
}

const char *FMRecordTypeName(int aType)
{
    // A negative type, or one at or past FMRecordTypeCount, gives the first name: -1 and
    // FMRecordTypeCount both return "fmrtUnknown".
    if (aType < 0 || aType >= FMRecordTypeCount)
        return RecordTypeNames[0];
    return RecordTypeNames[aType];
}
