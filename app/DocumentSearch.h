#pragma once
// The document search of the printouts window without its controls: the
// criteria as the "Paragony i Faktury" tab's controls give them, the walk over
// the listed electronic-copy files, the found-document rows with their totals,
// the view of one found document, and the print lines of all found documents.
//
// Every listed file is read once by one extractor; a file whose header says it
// cannot hold a match is not opened further. A file that cannot be read does
// not stop the search: it is named in the result and the rest is searched.
// The walk checks a cancel callback between files and keeps what was found.

#include "foundation/Currency.h"
#include "foundation/DateTime.h"
#include "records/SearchRec.h"
#include "foundation/Common.h"
#include "foundation/ItemsList.h"

#include <QDate>
#include <QTime>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the tab's controls hold.
struct DocumentSearchInput
{
    QString printoutNoFrom, printoutNoTo, docNoFrom, docNoTo; // edits as typed
    int documentTypeIndex = -1; // the type combo: -1 no selection
    QString text;
    QString ptu;
    std::optional<QDate> dateFrom, dateTo;   // set when the date box is ticked
    std::optional<QTime> timeFrom, timeTo;   // set when the time box is ticked (and the date box)
    QList<std::pair<QString, QString>> items; // "Towar", "PTU" cells in row order
    bool onlyStorno = false;
    bool allItems = false;
    bool taxPayerId = false;
};

// The document type combo's items and their masks.
const QStringList &DocumentTypeItems();
qint32 DocumentTypeMask(int aIndex);
// The largest number of an open-ended printout or document range.
inline constexpr qint32 MaxSearchNumber = TSearchRec::MaxNumber;

// The criteria record of the input; aItems receives the item list it points to.
TSearchRec BuildSearchRec(const DocumentSearchInput &aInput, TItemsList &aItems);

// One found document (a row of the found list).
struct FoundDocument
{
    QString File;
    qint32 StartLine = 0, EndLine = 0;
    qint32 Line = 0; // the matching line's index + 1
    qint32 PrintoutNo = 0;
    qint32 RCPNo = 0; // 0: a cancelled receipt
    TDateTime Date = 0;
    qint32 DocType = 0;
    QString Type; // "Paragon", "Faktura", ...
};

struct SearchTotals
{
    VRArray<Currency> Taxes{}, TotalsInTax{}, TaxRates{};
    Currency FileTotal, FileTaxTotal;
    qint32 FirstReceiptNo = 0, LastReceiptNo = 0;
    TDateTime FirstReceiptDate = 0, LastReceiptDate = 0;
};

struct DocumentSearchResult
{
    QList<FoundDocument> rows;
    SearchTotals totals;
    // The found documents' sales, for a dump's receipt-based summary: only the
    // amounts and rates are kept; cancelled receipts add nothing and each
    // letter's rate is the one of the documents that sold in it.
    SearchTotals sales;
    QStringList unreadable; // files that could not be read, with the reason
    bool cancelled = false;
    int filesSearched = 0;
};

// How the search shares its files among threads. Files are handed out in
// batches; between batches the calling thread reports progress and asks
// whether to stop. A list shorter than minFiles, or threads 1, is searched
// on the calling thread alone, one file at a time.
struct DocumentSearchThreads
{
    int threads = 0; // 0: as many as the machine runs at once
    int batch = 48;  // files per batch
    int minFiles = 16;
};

// The search over aFiles, with the per-letter totals of the documents found.
// aDumpFile: the list holds one dump or cache text (no header: it qualifies).
// aProgress(done, count) is called after each file (each batch when the
// files are searched on several threads); aCancel() true stops the walk
// there. Whatever the threads, the result is that of one walk over the
// files in their order: the rows, their order, the totals and the
// unreadable files; a stopped search keeps the whole files searched before
// the stop.
DocumentSearchResult RunDocumentSearch(const TSearchRec &aSearchRec, const QStringList &aFiles, bool aDumpFile,
                                       const std::function<void(int, int)> &aProgress = {},
                                       const std::function<bool()> &aCancel = {},
                                       const DocumentSearchThreads &aThreads = {});

// "Nie znaleziono paragonów|faktur spełniających zadane kryteria".
QString NotFoundMessage(qint32 aDocumentType);

// Whether a stored line is one the displays hide ("42000000", "40000000").
bool IsHiddenECopyLine(const QByteArray &aLine);

// The found document as the tab shows it: its visible lines (attribute
// fields dropped, markers blanked), which of them is the matching line (-1:
// none shown) and by how many lines the view scrolls to bring it to the top.
struct FoundDocumentView
{
    QList<QByteArray> lines;
    int marked = -1;
    int scroll = 0;
};
FoundDocumentView BuildFoundDocumentView(const QList<QByteArray> &aFiltered, int aStart, int aEnd, int aLine);
FoundDocumentView BuildFoundDocumentView(const FoundDocument &aRow);

// The print lines of all found rows in their order: every printout number
// once (at its first row), each document as the tab shows it, then an empty line.
QList<QByteArray> AllSearchResultLines(const QList<FoundDocument> &aRows);

// The rows ordered by printout number (stable), each printout once.
QList<FoundDocument> OnePerPrintout(const QList<FoundDocument> &aRows);
