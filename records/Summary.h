#pragma once
// The accumulator of one currency period of the periodic report. FMRecord is
// used as a sum: its Total[c] holds the net sale of letter c, Sale[c] its tax,
// TotalInvoice[c] and InvoiceSale[c] the same for invoices, the other amounts
// and counts the sums of the daily reports (as text, exactly).

#include "foundation/Common.h"
#include "foundation/Currency.h"
#include "printer/FMRecord.h"

class TSummary
{
public:
    TSummary();

    qint32 ReportsCount = 0;
    RFMRecord FMRecord;
    VRArray<Currency> FlatTotals; // net flat-rate sale per letter (taximeter)
    VRArray<Currency> FlatSales;  // flat-rate tax per letter
    VRArray<bool> TotalsUsed;
    VRArray<bool> FlatTotalsUsed;
    VRArray<bool> FlatTotalsFlatUsed;
    VRArray<QByteArray> FlatTax;       // flat-rate tax texts
    VRArray<QByteArray> LastReportTax; // rates of the last tax-rate change seen
    Currency FlatRTotal;
    Currency FlatRSale;
};
