#include "app/DocumentSearch.h"

#include "foundation/CodePage.h"
#include "foundation/Exceptions.h"
#include "records/DailyReportExtractor.h"
#include "records/ECopyMarkers.h"
#include "records/Receipt.h"
#include "records/ReportFileHeader.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

qint32 numberOf(const QString &aText)
{
    bool ok = false;
    const qint32 v = aText.trimmed().toInt(&ok);
    return ok && v >= 0 ? v : -1;
}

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
    return (lo <= first && last <= hi) || (first <= lo && lo <= last) || (first <= hi && hi <= last);
}

bool headerQualifies(const TReportFileHeader &h, const TSearchRec &sr)
{
    if (sr.PrintoutNoFrom != -1 || sr.PrintoutNoTo != -1) {
        const qint32 lo = sr.PrintoutNoFrom != -1 ? sr.PrintoutNoFrom : 0;
        const qint32 hi = sr.PrintoutNoTo != -1 ? sr.PrintoutNoTo : MaxSearchNumber;
        if (!overlaps(h.FirstPrintout, h.LastPrintout, lo, hi))
            return false;
    }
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

DocumentSearchResult RunDocumentSearch(const TSearchRec &aSearchRec, const QStringList &aFiles, bool aDumpFile,
                                       const std::function<void(int, int)> &aProgress,
                                       const std::function<bool()> &aCancel)
{
    DocumentSearchResult r;
    SearchTotals &t = r.totals;
    t.TaxRates.fill(Currency());
    TReceipt receipt;
    const auto addRcp = [&](const TRcpData &d, qint32 aIndex) {
        if (t.FirstReceiptNo == 0 && d.DocumentNumber != 0) {
            t.FirstReceiptNo = d.DocumentNumber;
            t.FirstReceiptDate = d.Date;
        }
        if (d.DocumentNumber != 0 && d.DocumentNumber > t.LastReceiptNo) {
            t.LastReceiptNo = d.DocumentNumber;
            t.LastReceiptDate = d.Date;
        }
        FoundDocument f;
        f.File = d.FileName;
        f.StartLine = d.FirstLine;
        f.EndLine = d.LastLine;
        f.Line = aIndex + 1;
        f.PrintoutNo = d.PrintoutNumber;
        f.RCPNo = d.DocumentNumber;
        f.Date = d.Date;
        f.DocType = d.DocType;
        f.Type = DocKind::displayName(d.DocType);
        r.rows.append(std::move(f));
    };
    const auto calcTotals = [&](TReceipt &s) {
        for (char c = 'A'; c <= 'G'; ++c) {
            t.Taxes[c] += s.Taxes[c];
            t.TotalsInTax[c] += s.SaleInPTU[c];
            t.TaxRates[c] = s.TaxRates[c];
        }
        t.FileTotal += s.Total;
        t.FileTaxTotal += s.TotalTax;
    };
    for (int i = 0; i < aFiles.size(); ++i) {
        // Room for the rows still to come, judged by the rows per file so far:
        // a few large steps instead of many.
        if (i > 0 && r.rows.capacity() - r.rows.size() < r.rows.size() / i * 2)
            r.rows.reserve(r.rows.size() + r.rows.size() / i * (aFiles.size() - i) * 11 / 10 + 16);
        if (aCancel && aCancel()) {
            r.cancelled = true;
            break;
        }
        const QString &file = aFiles.at(i);
        // One extractor per file: it reads the file once for the header and the walk.
        TDailyReportExtractor x;
        bool search = true;
        if (!aDumpFile) {
            TReportFileHeader h;
            search = x.ReadSearchHeader(file, h) && headerQualifies(h, aSearchRec);
        }
        if (search) {
            try {
                x.ExtractReceipt(aSearchRec, file, nullptr, receipt, addRcp, calcTotals);
                ++r.filesSearched;
            } catch (const Exception &e) {
                r.unreadable << QFileInfo(file).fileName() + QStringLiteral(": ") + e.message();
            }
        }
        if (aProgress)
            aProgress(i + 1, int(aFiles.size()));
    }
    return r;
}

QString NotFoundMessage(qint32 aDocumentType)
{
    return QStringLiteral("Nie znaleziono ")
        + (DocKind::isReceiptKind(aDocumentType) ? QStringLiteral("paragonów") : QStringLiteral("faktur"))
        + QStringLiteral(" spełniających zadane kryteria");
}

bool IsHiddenECopyLine(const QByteArray &aLine)
{
    const QByteArray attr = aLine.left(8);
    return attr == "42000000" || attr == "40000000";
}

FoundDocumentView BuildFoundDocumentView(const QList<QByteArray> &L, int s, int e, int aLine)
{
    FoundDocumentView v;
    const int m = aLine - 1;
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
        const std::pair<QString, qint32> key{r.File, r.PrintoutNo};
        if (done.contains(key))
            continue;
        done.insert(key);
        if (r.File != loaded) {
            filtered = TDailyReportExtractor::FilterECopyFile(r.File, true, true);
            loaded = r.File;
        }
        out << BuildFoundDocumentView(filtered, r.StartLine, r.EndLine, -1).lines;
        out << QByteArray();
    }
    return out;
}

QList<FoundDocument> OnePerPrintout(const QList<FoundDocument> &aRows)
{
    QList<FoundDocument> sorted = aRows;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const FoundDocument &a, const FoundDocument &b) { return a.PrintoutNo < b.PrintoutNo; });
    QList<FoundDocument> out;
    for (const FoundDocument &r : sorted)
        if (out.isEmpty() || out.last().PrintoutNo != r.PrintoutNo)
            out << r;
    return out;
}

void SumSalesOfDump(const TSearchRec &aSearchRec, const QString &aFile, SearchTotals &aTotals)
{
    SearchTotals sums;
    bool cancelled = false;
    const auto found = [&](const TRcpData &d, qint32) { cancelled = d.DocumentNumber == 0; };
    const auto add = [&](TReceipt &s) {
        if (cancelled)
            return; // a cancelled receipt sold nothing
        for (char c = 'A'; c <= 'G'; ++c) {
            sums.Taxes[c] += s.Taxes[c];
            sums.TotalsInTax[c] += s.SaleInPTU[c];
            // Only a document that sold in the letter knows its rate.
            if (!s.SaleInPTU[c].isZero())
                sums.TaxRates[c] = s.TaxRates[c];
        }
        sums.FileTotal += s.Total;
        sums.FileTaxTotal += s.TotalTax;
    };
    TDailyReportExtractor x;
    TReceipt receipt;
    x.ExtractReceipt(aSearchRec, aFile, nullptr, receipt, found, add);
    aTotals.Taxes = sums.Taxes;
    aTotals.TotalsInTax = sums.TotalsInTax;
    aTotals.TaxRates = sums.TaxRates;
    aTotals.FileTotal = sums.FileTotal;
    aTotals.FileTaxTotal = sums.FileTaxTotal;
}
