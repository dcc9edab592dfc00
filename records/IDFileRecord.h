#pragma once
// One electronic-copy medium (card) of a media list: its date and number
// ranges of reports, printouts, receipts and invoices, its per-letter totals
// and its closing data. The media-list reader also appends one record for the
// medium that is still open (reports up to 2143).

#include "foundation/Common.h"
#include "foundation/Currency.h"
#include "foundation/DateTime.h"

#include <QString>

struct TIDFileRecord
{
    qint32 CardNo = 0;
    QString UniqueNo;
    TDateTime OpenDate = 0;
    TDateTime FirstReportDate = 0, LastReportDate = 0;
    qint32 FirstReportNo = 0, LastReportNo = 0;
    TDateTime FirstPrintoutDate = 0, LastPrintoutDate = 0;
    qint32 FirstPrintoutNo = 0, LastPrintoutNo = 0;
    TDateTime FirstReceiptDate = 0, LastReceiptDate = 0;
    qint32 FirstReceiptNo = 0, LastReceiptNo = 0;
    TDateTime FirstInvoiceDate = 0, LastInvoiceDate = 0;
    qint32 FirstInvoiceNo = 0, LastInvoiceNo = 0;
    TDateTime CloseDate = 0;
    VRArray<Currency> PTUs{}, InvoicesPTUs{}, Totals{}, InvoicesTotals{};
    QString FileName, Content, Version, DeviceType;
    qint32 LineLen = 0;
    QString Device, ECopyVersion, ECopyDataHolder;
    TDateTime FileCreateDate = 0;
    qint32 HeaderSize = 0;
    QString CloseSign, SignN, SignNP;
    // Carried for the windows; the reader never fills them.
    TDateTime FirstNonFiscalDate = 0, LastNonFiscalDate = 0;
    qint32 FirstNonFiscalNo = 0, LastNonFiscalNo = 0;
};
