#pragma once
// The criteria of a document search in the electronic copy
// (TDailyReportExtractor::ExtractReceipt). A criterion that is not set always
// passes; a document is delivered when every criterion that is set is met.

#include "foundation/DateTime.h"
#include "records/Receipt.h"

#include <QByteArray>
#include <QString>

class TItemsList;

struct TSearchRec
{
    // Printout and document (receipt or invoice) number ranges; -1 leaves a
    // bound unset (then 0 below, MaxNumber above).
    qint32 PrintoutNoFrom = -1;
    qint32 PrintoutNoTo = -1;
    qint32 DocNoFrom = -1;
    qint32 DocNoTo = -1;
    // One kind, 13 (all receipt kinds), 18 (both invoice kinds); anything else means every kind.
    qint32 DocumentType = DocKind::All;
    // A text a line of the document must hold (Windows-1250 once converted); empty: not set.
    QString Text;
    // A tax letter one item must carry; empty: not set.
    QByteArray PTU;
    // Date-time range, bounds included; 0 leaves a bound unset. When neither
    // bound carries a time of day, only the document's date is compared.
    TDateTime PrintoutDateFrom = 0;
    TDateTime PrintoutDateTo = 0;
    // Stop at the end of the first document whose printout or document number
    // matched, and leave it in the caller's TReceipt.
    bool OneDocMode = false;
    // Item criteria (name part and tax letter, upper-cased by the caller); not owned.
    const TItemsList *Items = nullptr;
    bool HasStorno = false;   // the document holds "## STORNO ##"
    bool HasDiscount = false; // the document holds a discount or surcharge
    bool AllItems = false;    // every item criterion must be met (else one)
    bool TaxPayerId = false;  // the document carries a buyer's tax payer id

    // Upper bound of an unset number range.
    static constexpr qint32 MaxNumber = 0xFFFFFFF; // the largest printout number, documents too
};
