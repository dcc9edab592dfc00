/*
 * Finds documents in electronic-copy files that match a criteria record, and shapes the found rows
 * for display and printing. BuildSearchRec turns the tab's raw input into a TSearchRec.
 * RunDocumentSearch then runs searchFile on each file, in batches over a thread pool or alone on
 * the calling thread. Each file's FileOutcome is merged by mergeFile strictly in file order, so
 * the rows and totals match a single sequential walk. The view helpers work on the filtered lines
 * of one file, using each row's StartLine, EndLine and Line indices.
 */
#include "app/DocumentSearch.h"

#include "foundation/CodePage.h"
#include "foundation/Exceptions.h"
#include "records/DailyReportExtractor.h"
#include "records/ECopyMarkers.h"
#include "records/Receipt.h"
#include "records/ReportFileHeader.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSemaphore>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <exception>
#include <vector>

namespace {

// Trimmed text becomes a number; blank, non-numeric or negative text gives -1, which
// headerQualifies reads as "no bound". For example " 12 " gives 12, and "-3" or "abc" gives -1.
qint32 numberOf(const QString &aText)
{
    bool ok = false;
    const qint32 v = aText.trimmed().toInt(&ok);
    return ok && v >= 0 ? v : -1;
}

// No date gives 0, the "no bound" value checked in headerQualifies; a time without a date is
// dropped.
TDateTime dateTimeOf(const std::optional<QDate> &d, const std::optional<QTime> &t)
{
    if (!d)
        return 0;
    TDateTime v = DateTime::fromQDate(*d);
    if (t)
        v += DateTime::fromQTime(*t);
    return v;
}

// Whether the file's range [first, last] meets [lo, hi].
template <typename T>
bool overlaps(T first, T last, T lo, T hi)
{
    // The three cases are: the file lies inside the range, the range's low end falls in the file,
    // or its high end does. For example, file [10,20] and range [15,30] match by the second case.
    return (lo <= first && last <= hi) || (first <= lo && lo <= last) || (first <= hi && hi <= last);
}

// Rejects a file only when its header ranges miss a criterion that is set; a bound left at -1 or 0
// is widened to 0/MaxSearchNumber or ±1e9 days.
bool headerQualifies(const TReportFileHeader &h, const TSearchRec &sr)
{
    if (sr.PrintoutNoFrom != -1 || sr.PrintoutNoTo != -1) {
        const qint32 lo = sr.PrintoutNoFrom != -1 ? sr.PrintoutNoFrom : 0;
        const qint32 hi = sr.PrintoutNoTo != -1 ? sr.PrintoutNoTo : MaxSearchNumber;
        if (!overlaps(h.FirstPrintout, h.LastPrintout, lo, hi))
            return false;
    }
    // The combined kinds (the default case) span both the receipt and the invoice number ranges,
    // from the smaller first number to the larger last number.
    if (sr.DocNoFrom != -1 || sr.DocNoTo != -1) {
        qint32 first, last;
        switch (sr.DocumentType) {
        case DocKind::Receipt:
        case DocKind::PharmacyReceipt:
        case DocKind::Ticket: first = h.FirstReceipt, last = h.LastReceipt; break;
        case DocKind::Invoice:
        case DocKind::PharmacyInvoice: first = h.FirstInvoiceNo, last = h.LastInvoiceNo; break;
        default:
            first = std::min(h.FirstReceipt, h.FirstInvoiceNo);
            last = std::max(h.LastReceipt, h.LastInvoiceNo);
        }
        const qint32 lo = sr.DocNoFrom != -1 ? sr.DocNoFrom : 0;
        const qint32 hi = sr.DocNoTo != -1 ? sr.DocNoTo : MaxSearchNumber;
        if (!overlaps(first, last, lo, hi))
            return false;
    }
    if (sr.PrintoutDateFrom != 0 || sr.PrintoutDateTo != 0) {
        // Only the date part is compared, so a time set on the criteria never excludes a file by
        // its header.
        const double d1 = sr.PrintoutDateFrom != 0 ? DateTime::dateOf(sr.PrintoutDateFrom) : -1e9;
        const double d2 = sr.PrintoutDateTo != 0 ? DateTime::dateOf(sr.PrintoutDateTo) : 1e9;
        if (!overlaps(double(DateTime::dateOf(h.FirstPrintoutDate)), double(DateTime::dateOf(h.LastPrintoutDate)), d1, d2))
            return false;
    }
    return true;
}

} // namespace

const QStringList &DocumentTypeItems()
{
    static const QStringList items = {QStringLiteral("Paragon"),          QStringLiteral("Faktura"),
                                      QStringLiteral("Paragon apteczny"), QStringLiteral("Faktura apteczna"),
                                      QStringLiteral("Paragon biletowy"), QStringLiteral("Wszystkie paragony"),
                                      QStringLiteral("Wszystkie faktury"), QStringLiteral("Wszystkie")};
    return items;
}

qint32 DocumentTypeMask(int aIndex)
{
    static constexpr qint32 masks[] = {1, 2, 4, 16, 8, 13, 18, 255};
    return aIndex >= 0 && aIndex < 8 ? masks[aIndex] : 255;
}

// sr.Items points into aItems, so aItems must outlive every use of the returned record. Rows with
// a blank name are dropped together with their PTU, and names and PTUs are upper-cased. A list
// left empty gives a null Items.
TSearchRec BuildSearchRec(const DocumentSearchInput &in, TItemsList &aItems)
{
    TSearchRec sr;
    sr.PrintoutNoFrom = numberOf(in.printoutNoFrom);
    sr.PrintoutNoTo = numberOf(in.printoutNoTo);
    sr.DocNoFrom = numberOf(in.docNoFrom);
    sr.DocNoTo = numberOf(in.docNoTo);
    sr.DocumentType = DocumentTypeMask(in.documentTypeIndex);
    sr.Text = in.text;
    sr.PTU = toCp1250(in.ptu);
    sr.PrintoutDateFrom = dateTimeOf(in.dateFrom, in.timeFrom);
    sr.PrintoutDateTo = dateTimeOf(in.dateTo, in.timeTo);
    sr.OneDocMode = false;
    aItems.Clear();
    for (const auto &[name, ptu] : in.items) {
        const QString n = name.trimmed();
        if (!n.isEmpty())
            aItems.AddItem(n.toUpper(), ptu.trimmed().toUpper());
    }
    sr.Items = aItems.Count() > 0 ? &aItems : nullptr;
    sr.HasStorno = in.onlyStorno;
    sr.HasDiscount = false;
    sr.AllItems = in.allItems;
    sr.TaxPayerId = in.taxPayerId;
    return sr;
}

namespace {

// A found document's sales as the summary callback hands them over.
struct DocumentSums
{
    VRArray<Currency> Taxes{}, SaleInPTU{}, TaxRates{};
    Currency Total, TotalTax;
    bool cancelled = false; // a receipt without a number
};

// What one file adds to the search, in the order the walk met it. A file
// that fails keeps what was found in it before the failure, as a walk over
// the files one by one would. Used again file after file (its lists keep
// their room).
struct FileOutcome
{
    // A row and its sums are pushed by separate callbacks; mergeFile folds all rows first, then
    // all sums.
    QList<FoundDocument> rows;
    std::vector<DocumentSums> sums;
    bool searched = false;
    QString unreadable;
    std::exception_ptr fault; // anything but a file error: raised on the calling thread

    void clear()
    {
        rows.clear();
        sums.clear();
        searched = false;
        unreadable.clear();
        fault = nullptr;
    }
};

// The extractor of one thread of the search, used file after file (its
// buffers kept, the file it read let go of before the next).
struct SearchExtractor
{
    TDailyReportExtractor x;
    // Only summaries are extracted, which is enough for the row and the DocumentSums of each
    // match.
    SearchExtractor() { x.SetSummaryOnly(true); } // a found document gives its row and its sums only
};

// One file with the thread's extractor: safe on any thread (the extractor,
// its text and the receipt are the thread's own; the criteria are only read).
void searchFile(SearchExtractor &aExtractor, const TSearchRec &aSearchRec, const QString &aFile, bool aDumpFile,
                FileOutcome &o)
{
    // The outcome is reused across files, so it is emptied first; an early return leaves searched
    // false.
    o.clear();
    try {
        TDailyReportExtractor &x = aExtractor.x;
        // Lets go of the previous file before this one is read, so that buffers are kept but no
        // file stays held.
        x.ReleaseSearchFile();
        bool search = true;
        if (!aDumpFile) {
            TReportFileHeader h;
            // A dump or cache text has no header, so it is always searched; an unreadable header
            // skips the file without any error.
            search = x.ReadSearchHeader(aFile, h) && headerQualifies(h, aSearchRec);
        }
        if (!search)
            return;
        TReceipt receipt;
        bool cancelled = false;
        const auto addRcp = [&](const TRcpData &d, qint32 aIndex) {
            // The sums callback reads this flag, so each DocumentSums takes the cancelled state of
            // the latest row added.
            cancelled = d.DocumentNumber == 0;
            FoundDocument &f = o.rows.emplaceBack();
            f.File = d.FileName;
            f.StartLine = d.FirstLine;
            f.EndLine = d.LastLine;
            f.Line = aIndex + 1;
            f.PrintoutNo = d.PrintoutNumber;
            f.RCPNo = d.DocumentNumber;
            f.Date = d.Date;
            f.DocType = d.DocType;
            f.Type = DocKind::displayName(d.DocType);
        };
        const auto addSums = [&](TReceipt &s) {
            o.sums.push_back(DocumentSums{s.Taxes, s.SaleInPTU, s.TaxRates, s.Total, s.TotalTax, cancelled});
        };
        try {
            x.ExtractReceipt(aSearchRec, aFile, nullptr, receipt, addRcp, addSums);
            o.searched = true;
        } catch (const Exception &e) {
            // A file error keeps the rows and sums gathered before it and names the file; the
            // search goes on.
            o.unreadable = QFileInfo(aFile).fileName() + QStringLiteral(": ") + e.message();
        }
    } catch (...) {
        // Any other failure is stored, not thrown, so that it never escapes a pool thread;
        // mergeFile rethrows it after merging this file.
        o.fault = std::current_exception();
    }
}

// Adds a file's outcome to the result, as the walk would have met it.
void mergeFile(DocumentSearchResult &r, FileOutcome &o, int aDone, int aCount)
{
    SearchTotals &t = r.totals;
    // Room for the rows still to come, judged by the rows per file so far:
    // a few large steps instead of many.
    const qsizetype size = r.rows.size() + o.rows.size();
    // Grows by an estimate of the rows still to come. For example, 300 rows after 3 of 10 files
    // gives 100 per file and a reserve of 300 + 700*11/10 + 16 = 1086.
    if (r.rows.capacity() < size) {
        const qsizetype perFile = size / std::max(aDone, 1);
        r.rows.reserve(size + perFile * (aCount - aDone) * 11 / 10 + 16);
    }
    for (FoundDocument &f : o.rows) {
        // The first receipt is the first nonzero number in walk order; the last is the largest
        // number seen, not the last one met.
        if (t.FirstReceiptNo == 0 && f.RCPNo != 0) {
            t.FirstReceiptNo = f.RCPNo;
            t.FirstReceiptDate = f.Date;
        }
        if (f.RCPNo != 0 && f.RCPNo > t.LastReceiptNo) {
            t.LastReceiptNo = f.RCPNo;
            t.LastReceiptDate = f.Date;
        }
        r.rows.append(std::move(f));
    }
    SearchTotals &sales = r.sales;
    for (const DocumentSums &s : o.sums) {
        // The totals include cancelled receipts, and each letter's rate is overwritten by every
        // document, even with a zero rate.
        for (char c = 'A'; c <= 'G'; ++c) {
            t.Taxes[c] += s.Taxes[c];
            t.TotalsInTax[c] += s.SaleInPTU[c];
            t.TaxRates[c] = s.TaxRates[c];
        }
        t.FileTotal += s.Total;
        t.FileTaxTotal += s.TotalTax;
        if (s.cancelled)
            continue; // a cancelled receipt sold nothing
        for (char c = 'A'; c <= 'G'; ++c) {
            sales.Taxes[c] += s.Taxes[c];
            sales.TotalsInTax[c] += s.SaleInPTU[c];
            // Only a document that sold in the letter knows its rate.
            if (!s.SaleInPTU[c].isZero())
                sales.TaxRates[c] = s.TaxRates[c];
        }
        sales.FileTotal += s.Total;
        sales.FileTaxTotal += s.TotalTax;
    }
    if (o.searched)
        ++r.filesSearched;
    if (!o.unreadable.isEmpty())
        r.unreadable << o.unreadable;
    // Rethrows only after this file's partial rows and totals are merged; later files are never
    // merged.
    if (o.fault)
        std::rethrow_exception(o.fault);
}

// The threads of the search, apart from the calling thread, which searches too.
Q_GLOBAL_STATIC(QThreadPool, searchPool)

} // namespace

// The batch loop tracks the begin/end window of files, with one FileOutcome slot for each file in
// the batch.
DocumentSearchResult RunDocumentSearch(const TSearchRec &aSearchRec, const QStringList &aFiles, bool aDumpFile,
                                       const std::function<void(int, int)> &aProgress,
                                       const std::function<bool()> &aCancel, const DocumentSearchThreads &aThreads)
{
    DocumentSearchResult r;
    // Only the totals' rates are set explicitly; the sales rates stay as default-constructed until
    // a selling document sets them.
    r.totals.TaxRates.fill(Currency());
    const int count = int(aFiles.size());
    int threads = aThreads.threads > 0 ? aThreads.threads : QThread::idealThreadCount();
    // A zero or negative thread count asks Qt for the ideal count, and the result is held between
    // 1 and 64.
    threads = std::clamp(threads, 1, 64);
    const int batch = std::max(aThreads.batch, 1);

    // Few files, or a single thread, take the sequential path, where progress and cancel are
    // checked file by file.
    if (threads == 1 || count < aThreads.minFiles || count < 2) {
        // One file at a time on the calling thread.
        SearchExtractor x;
        FileOutcome o;
        for (int i = 0; i < count; ++i) {
            if (aCancel && aCancel()) {
                r.cancelled = true;
                break;
            }
            searchFile(x, aSearchRec, aFiles.at(i), aDumpFile, o);
            mergeFile(r, o, i + 1, count);
            if (aProgress)
                aProgress(i + 1, count);
        }
        return r;
    }

    QThreadPool &pool = *searchPool();
    // The shared pool only ever grows; the calling thread is the extra worker, hence threads - 1.
    if (pool.maxThreadCount() < threads - 1)
        pool.setMaxThreadCount(threads - 1);
    std::vector<FileOutcome> outcomes;
    SearchExtractor own; // the calling thread's
    for (int begin = 0; begin < count; begin += batch) {
        if (aCancel && aCancel()) {
            r.cancelled = true;
            break;
        }
        const int end = std::min(begin + batch, count);
        // Slots are reused across batches; searchFile clears each one before filling it.
        outcomes.resize(size_t(end - begin)); // each cleared as its file is searched
        // Each thread takes the next file of the batch until none is left.
        std::atomic<int> next{begin};
        const auto drain = [&](SearchExtractor &x) {
            // Files are claimed through the atomic counter, so each index is searched exactly once
            // whichever thread takes it; slot k - begin keeps the file order.
            for (int k; (k = next.fetch_add(1, std::memory_order_relaxed)) < end;)
                searchFile(x, aSearchRec, aFiles.at(k), aDumpFile, outcomes[size_t(k - begin)]);
        };
        // The calling thread drains too, so a batch of n files needs at most n - 1 helpers. For
        // example, 8 threads and a final batch of 3 files start 2 helpers.
        const int helpers = std::min(threads - 1, end - begin - 1);
        QSemaphore finished;
        for (int h = 0; h < helpers; ++h)
            pool.start([&] {
                SearchExtractor x;
                drain(x);
                finished.release();
            });
        drain(own);
        // This wait is required: helper tasks hold references to next, drain and finished, which
        // go out of scope with this iteration.
        finished.acquire(helpers);
        // Merging in index order, after every thread is done, reproduces the sequential rows,
        // totals and unreadable list.
        for (int k = begin; k < end; ++k)
            mergeFile(r, outcomes[size_t(k - begin)], k + 1, count);
        if (aProgress)
            aProgress(end, count);
    }
    return r;
}

QString NotFoundMessage(qint32 aDocumentType)
{
    // Picks the receipt plural when DocKind::isReceiptKind holds for the mask, otherwise the
    // invoice plural.
    return QStringLiteral("Nie znaleziono ")
        + (DocKind::isReceiptKind(aDocumentType) ? QStringLiteral("paragonów") : QStringLiteral("faktur"))
        + QStringLiteral(" spełniających zadane kryteria");
}

bool IsHiddenECopyLine(const QByteArray &aLine)
{
    // Only the first eight bytes count; a shorter line never matches.
    const QByteArray attr = aLine.left(8);
    return attr == "42000000" || attr == "40000000";
}

FoundDocumentView BuildFoundDocumentView(const QList<QByteArray> &L, int s, int e, int aLine)
{
    FoundDocumentView v;
    // Line holds index + 1, so m is the matching line's index into L; a Line of -1 gives -2, which
    // never matches.
    const int m = aLine - 1;
    // A range outside L, or reversed, gives an empty view with nothing marked.
    if (s < 0 || e < 0 || s > e || s >= L.size() || e >= L.size())
        return v;
    for (int i = s; i <= e; ++i) {
        if (IsHiddenECopyLine(L.at(i)))
            continue;
        if (i == m) {
            v.marked = int(v.lines.size());
            v.scroll = v.marked;
        }
        v.lines << ClearMarkers(L.at(i));
    }
    return v;
}

FoundDocumentView BuildFoundDocumentView(const FoundDocument &aRow)
{
    if (aRow.File.isEmpty())
        return {};
    // The whole file is filtered again on each call.
    return BuildFoundDocumentView(TDailyReportExtractor::FilterECopyFile(aRow.File, true, true), aRow.StartLine,
                                  aRow.EndLine, aRow.Line);
}

QList<QByteArray> AllSearchResultLines(const QList<FoundDocument> &aRows)
{
    QList<QByteArray> out;
    QSet<std::pair<QString, qint32>> done;
    QString loaded;
    QList<QByteArray> filtered;
    for (const FoundDocument &r : aRows) {
        // One printout may hold several found rows; it is printed once, at its first row.
        const std::pair<QString, qint32> key{r.File, r.PrintoutNo};
        if (done.contains(key))
            continue;
        done.insert(key);
        // Only the most recently loaded file is cached, so a file met again after another one is
        // filtered again.
        if (r.File != loaded) {
            filtered = TDailyReportExtractor::FilterECopyFile(r.File, true, true);
            loaded = r.File;
        }
        // -1 marks no line, and the empty line separates one document from the next.
        out << BuildFoundDocumentView(filtered, r.StartLine, r.EndLine, -1).lines;
        out << QByteArray();
    }
    return out;
}

QList<FoundDocument> OnePerPrintout(const QList<FoundDocument> &aRows)
{
    QList<FoundDocument> sorted = aRows;
    // The stable sort keeps each printout's rows in their input order, so the row kept is the
    // first one found. The printout number alone is the key, across all files.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const FoundDocument &a, const FoundDocument &b) { return a.PrintoutNo < b.PrintoutNo; });
    QList<FoundDocument> out;
    for (const FoundDocument &r : sorted)
        if (out.isEmpty() || out.last().PrintoutNo != r.PrintoutNo)
            out << r;
    return out;
}
