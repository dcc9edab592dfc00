// The document search over electronic-copy files written by the fixture
// builder: each criterion finds exactly the documents the fixture holds, line
// numbers index every filtered view of the file, and the totals add up.
#include "RecordsTestSupport.h"
#include "emulators/ECopyBuilder.h"
#include "foundation/CodePage.h"
#include "foundation/Common.h"
#include "foundation/ItemsList.h"
#include "records/DailyReportExtractor.h"
#include "records/ECopyMarkers.h"
#include "records/TextFileReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace ecopy;

namespace {

// Every fixture date falls in November 2020; only the day, hour and minute vary.
QDateTime at(int day, int h, int m)
{
    return QDateTime(QDate(2020, 11, day), QTime(h, m));
}

// One call of the found callback: the document record and the line index it reported.
struct Found
{
    TRcpData rcp;
    int index;
};

// The fixture day: every kind of document once or more, in one file.
struct DayFile
{
    QTemporaryDir dir;
    QString path;
    QList<Written> docs;
    // The documents as the builder wrote them, with the line numbers and sums the search results
    // are checked against.
    Written receiptWithDiscount, storno, invoice, pharmacy, ticket, pharmacyInvoice, receiptWithBuyer, percentReceipt;

    DayFile()
    {
        // A default header, whose unique number is the ABC12345678 the totals test expects.
        ECopyBuilder b(ECopyBuilder::Header{});
        Document d;
        d.when = at(5, 9, 15);
        d.printoutNo = 101;
        d.docNo = 41;
        // Two tax-C items and one tax-A item, followed by a subtotal discount, so this receipt is
        // the one the discount criterion must find.
        d.items = {Item{QStringLiteral("Chleb razowy"), Currency::fromInt(2), amt("3.50"), 'C'},
                   Item{QStringLiteral("Masło"), Currency::fromInt(1), amt("7.99"), 'C'},
                   Item{QStringLiteral("Woda mineralna"), Currency::fromInt(6), amt("1.85"), 'A', false, amt("-1.10"), true}};
        d.subtotalDiscount = amt("-2.00");
        receiptWithDiscount = b.addDocument(d);

        Document s;
        s.when = at(5, 10, 2);
        s.printoutNo = 102;
        s.docNo = 42;
        s.items = {Item{QStringLiteral("Sok pomarańczowy"), Currency::fromInt(1), amt("5.49"), 'A', true}};
        // The only cancelled document, so the cancellation criterion finds printout 102 alone.
        s.storno = true;
        storno = b.addDocument(s);

        Document iv;
        iv.kind = Kind::Invoice;
        iv.when = at(5, 11, 30);
        iv.printoutNo = 103;
        iv.docNo = 7;
        // The buyer's tax id puts this invoice, with receiptWithBuyer, under the tax-payer
        // criterion.
        iv.buyerTaxId = QStringLiteral("987-654-32-10");
        iv.items = {Item{QStringLiteral("Usługa serwisowa"), Currency::fromInt(2), amt("100.00"), 'A'},
                    Item{QStringLiteral("Szkolenie"), Currency::fromInt(1), amt("50.00"), 'E'}};
        invoice = b.addDocument(iv);

        Document ph;
        ph.kind = Kind::PharmacyReceipt;
        ph.when = at(5, 12, 45);
        ph.printoutNo = 104;
        ph.docNo = 43;
        ph.items = {Item{QStringLiteral("Witamina C"), Currency::fromInt(1), amt("12.30"), 'B'}};
        pharmacy = b.addDocument(ph);

        Document t;
        t.kind = Kind::Ticket;
        t.when = at(5, 13, 5);
        t.printoutNo = 105;
        t.docNo = 44;
        t.items = {Item{QStringLiteral("Bilet normalny"), Currency::fromInt(1), amt("3.80"), 'B'}};
        ticket = b.addDocument(t);

        Document pi;
        pi.kind = Kind::PharmacyInvoice;
        pi.when = at(5, 14, 20);
        pi.printoutNo = 106;
        pi.docNo = 8;
        pi.items = {Item{QStringLiteral("Opatrunek"), Currency::fromInt(3), amt("4.10"), 'B'}};
        pharmacyInvoice = b.addDocument(pi);

        Document rb;
        rb.when = at(5, 15, 40);
        rb.printoutNo = 107;
        rb.docNo = 45;
        // A receipt with a buyer's tax id, so the tax-payer criterion covers a receipt as well as
        // an invoice.
        rb.buyerTaxId = QStringLiteral("123-456-32-18");
        rb.items = {Item{QStringLiteral("Chleb razowy"), Currency::fromInt(1), amt("3.50"), 'C'}};
        receiptWithBuyer = b.addDocument(rb);

        Document pc;
        pc.when = at(5, 16, 0);
        pc.printoutNo = 108;
        pc.docNo = 46;
        pc.items = {Item{QStringLiteral("Kawa"), Currency::fromInt(1), amt("10.00"), 'A'},
                    Item{QStringLiteral("Ciastko"), Currency::fromInt(2), amt("4.00"), 'B'}};
        pc.subtotalDiscount = amt("-1.80");
        // The same kind of discount, shown in percent, is still found by the discount criterion.
        pc.subtotalStyle = SubtotalStyle::Percent;
        percentReceipt = b.addDocument(pc);

        // A line kept only in the electronic copy: the views that hide it must
        // still count it, so line numbers stay the same in every view.
        b.addCopyOnlyLine(QStringLiteral(" Linia tylko w kopii elektronicznej"));
        // Kept in file order, which is the order the search reports documents in.
        docs = {receiptWithDiscount, storno, invoice, pharmacy, ticket, pharmacyInvoice, receiptWithBuyer, percentReceipt};
        path = dir.filePath(QStringLiteral("0001.txt"));
        b.save(path);
    }
};

// Everything one ExtractReceipt call passes back: its result, each found-callback call and each
// summary.
struct SearchRun
{
    bool result = false;
    QList<Found> found;
    QList<TReceipt> summaries;

    // Collapses neighbouring calls for the same printout, because a document is reported once per
    // matching line. Calls for 101, 101, 107 give {101, 107}. A printout that comes back after
    // another one is kept twice.
    QList<int> printouts() const
    {
        QList<int> out;
        for (const Found &f : found)
            if (out.isEmpty() || out.last() != f.rcp.PrintoutNumber)
                out.append(f.rcp.PrintoutNumber);
        return out;
    }
};

// A new extractor for each search, so no file text is carried over. No line list is asked for. The
// first callback gets each found document and its line, the second each document summary.
SearchRun search(const QString &path, const TSearchRec &sr)
{
    TDailyReportExtractor x;
    TReceipt receipt;
    SearchRun run;
    run.result = x.ExtractReceipt(
        sr, path, nullptr, receipt, [&](const TRcpData &d, qint32 i) { run.found.append({d, i}); },
        [&](TReceipt &r) { run.summaries.append(r); });
    return run;
}

// The file's lines read in CP1250 with nothing filtered, so the eight-character attribute field is
// still at the front of each line.
QList<QByteArray> TextFileReader_lines(const QString &path)
{
    return TextFileReader::readAllLines(path, TextFileReader::Cp1250Only);
}

} // namespace


// The printout numbers of the given documents, in the order they are given.
QList<int> printoutsOf(std::initializer_list<const Written *> docs)
{
    QList<int> out;
    for (const Written *w : docs)
        out.append(w->printoutNo);
    return out;
}

TEST(ECopySearch, EveryKindIsFoundWhereTheFixturePutIt)
{
    DayFile f;
    // An empty search record sets no criterion, so every document in the file is reported.
    const SearchRun run = search(f.path, TSearchRec{});
    ASSERT_TRUE(run.result);
    ASSERT_EQ(run.found.size(), f.docs.size()); // no line matched: one call per document
    for (int k = 0; k < f.docs.size(); ++k) {
        const Written &w = f.docs.at(k);
        const TRcpData &d = run.found.at(k).rcp;
        SCOPED_TRACE(w.printoutNo);
        // With no criterion there is no matching line, so the reported index is the document's
        // first line.
        EXPECT_EQ(run.found.at(k).index, d.FirstLine);
        EXPECT_EQ(d.FirstLine, w.firstLine);
        EXPECT_EQ(d.LastLine, w.lastLine);
        EXPECT_EQ(d.PrintoutNumber, w.printoutNo);
        EXPECT_EQ(d.DocumentNumber, w.docNo);
        EXPECT_EQ(d.DocType, int(w.kind));
        // The date reported is the printout time the builder wrote, to the minute.
        EXPECT_EQ(DateTime::toQDateTime(d.Date), w.when);
        EXPECT_EQ(d.FileName, f.path);
    }
    // An invoice with the seller's "NIP: " two lines above its title begins
    // there; a pharmacy invoice begins at its title.
    EXPECT_EQ(f.invoice.firstLine, f.invoice.startLine - 2);
    EXPECT_EQ(f.pharmacyInvoice.firstLine, f.pharmacyInvoice.startLine);
}

TEST(ECopySearch, EachCriterionFindsExactlyItsDocuments)
{
    DayFile f;
    TItemsList chleb, chlebOrKawa, chlebAndMaslo, chlebTwice;
    // With the upper-case name CHLEB this still finds "Chleb razowy", so item names are compared
    // in upper case. The plain text search, by contrast, is case-sensitive.
    chleb.AddItem(QStringLiteral("CHLEB"), QString());
    chlebOrKawa.AddItem(QStringLiteral("CHLEB"), QStringLiteral("C"));
    chlebOrKawa.AddItem(QStringLiteral("KAWA"), QString());
    chlebAndMaslo.AddItem(QStringLiteral("CHLEB"), QString());
    chlebAndMaslo.AddItem(QStringLiteral("MASŁO"), QString());
    chlebTwice.AddItem(QStringLiteral("CHLEB"), QString());
    chlebTwice.AddItem(QStringLiteral("CHLEB"), QString());
    // A date with no time. Adding encodeTime gives a moment within that day, and adding 1 moves it
    // to the next day.
    const TDateTime day = DateTime::fromQDate(QDate(2020, 11, 5));
    const TDateTime noon = day + DateTime::encodeTime(12, 0, 0, 0);
    const TDateTime two = day + DateTime::encodeTime(14, 0, 0, 0);

    struct Case
    {
        const char *name;
        std::function<void(TSearchRec &)> set;
        QList<int> printouts;
    };
    // Plain receipts exclude pharmacy receipts and tickets, while the all-receipts mask takes them
    // in. A mask of 0 means no filter. A PrintoutDateTo of the bare day still takes in the 16:00
    // receipt, so the upper date counts the whole of that day.
    const QList<Case> cases = {
        {"receipts", [](TSearchRec &s) { s.DocumentType = DocKind::Receipt; }, {101, 102, 107, 108}},
        {"invoices", [](TSearchRec &s) { s.DocumentType = DocKind::Invoice; }, {103}},
        {"pharmacy receipts", [](TSearchRec &s) { s.DocumentType = DocKind::PharmacyReceipt; }, {104}},
        {"tickets", [](TSearchRec &s) { s.DocumentType = DocKind::Ticket; }, {105}},
        {"pharmacy invoices", [](TSearchRec &s) { s.DocumentType = DocKind::PharmacyInvoice; }, {106}},
        {"all receipt kinds", [](TSearchRec &s) { s.DocumentType = DocKind::AllReceipts; }, {101, 102, 104, 105, 107, 108}},
        {"both invoice kinds", [](TSearchRec &s) { s.DocumentType = DocKind::AllInvoices; }, {103, 106}},
        {"unknown mask means all", [](TSearchRec &s) { s.DocumentType = 0; }, {101, 102, 103, 104, 105, 106, 107, 108}},
        {"printouts 103..105", [](TSearchRec &s) { s.PrintoutNoFrom = 103; s.PrintoutNoTo = 105; }, {103, 104, 105}},
        {"printouts up to 102", [](TSearchRec &s) { s.PrintoutNoTo = 102; }, {101, 102}},
        {"printouts from 107", [](TSearchRec &s) { s.PrintoutNoFrom = 107; }, {107, 108}},
        {"document numbers 41..42", [](TSearchRec &s) { s.DocNoFrom = 41; s.DocNoTo = 42; }, {101, 102}},
        {"document numbers up to 8", [](TSearchRec &s) { s.DocNoTo = 8; }, {103, 106}},
        {"12:00..14:00", [&](TSearchRec &s) { s.PrintoutDateFrom = noon; s.PrintoutDateTo = two; }, {104, 105}},
        {"the whole day", [&](TSearchRec &s) { s.PrintoutDateFrom = day; s.PrintoutDateTo = day; }, {101, 102, 103, 104, 105, 106, 107, 108}},
        {"up to noon", [&](TSearchRec &s) { s.PrintoutDateTo = noon; }, {101, 102, 103}},
        {"the day after", [&](TSearchRec &s) { s.PrintoutDateFrom = day + 1; }, {}},
        {"text", [](TSearchRec &s) { s.Text = QStringLiteral("Chleb"); }, {101, 107}},
        {"text is case-sensitive", [](TSearchRec &s) { s.Text = QStringLiteral("CHLEB"); }, {}},
        {"Polish text", [](TSearchRec &s) { s.Text = QStringLiteral("Usługa"); }, {103}},
        {"tax letter B", [](TSearchRec &s) { s.PTU = "B"; }, {104, 105, 106, 108}},
        {"tax letter E on no receipt", [](TSearchRec &s) { s.PTU = "E"; s.DocumentType = DocKind::Receipt; }, {}},
        {"buyer's tax payer id", [](TSearchRec &s) { s.TaxPayerId = true; }, {103, 107}},
        {"cancellation", [](TSearchRec &s) { s.HasStorno = true; }, {102}},
        {"discount", [](TSearchRec &s) { s.HasDiscount = true; }, {101, 108}},
        {"one item", [&](TSearchRec &s) { s.Items = &chleb; }, {101, 107}},
        {"any of two items", [&](TSearchRec &s) { s.Items = &chlebOrKawa; }, {101, 107, 108}},
        {"all of two items", [&](TSearchRec &s) { s.Items = &chlebAndMaslo; s.AllItems = true; }, {101}},
        {"the same name twice never meets all", [&](TSearchRec &s) { s.Items = &chlebTwice; s.AllItems = true; }, {}},
        {"criteria combine", [&](TSearchRec &s) { s.Items = &chleb; s.TaxPayerId = true; }, {107}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSearchRec sr;
        c.set(sr);
        const SearchRun run = search(f.path, sr);
        // Compared after neighbouring repeats are collapsed, since a document may match on several
        // lines.
        EXPECT_EQ(run.printouts(), c.printouts);
        // ExtractReceipt returns true exactly when at least one document was reported.
        EXPECT_EQ(run.result, !c.printouts.isEmpty());
    }
}

TEST(ECopySearch, MatchingLinesAreReportedOncePerMatch)
{
    DayFile f;
    // The reported line indexes, one per callback call, with repeats kept.
    auto indexes = [&](const TSearchRec &sr) {
        QList<int> out;
        for (const Found &x : search(f.path, sr).found)
            out.append(x.index);
        return out;
    };
    TSearchRec byPrintout;
    byPrintout.PrintoutNoFrom = byPrintout.PrintoutNoTo = 104;
    // The printout-number criterion points at the line that holds the number, not at the
    // document's start.
    EXPECT_EQ(indexes(byPrintout), QList<int>{f.pharmacy.startLine + 1}); // the printout-number line

    TSearchRec byNumberAndDate;
    byNumberAndDate.DocNoFrom = byNumberAndDate.DocNoTo = 41;
    byNumberAndDate.PrintoutDateFrom = DateTime::fromQDate(QDate(2020, 11, 5));
    byNumberAndDate.PrintoutDateTo = byNumberAndDate.PrintoutDateFrom;
    // The time line matched twice: two calls with the same line.
    EXPECT_EQ(indexes(byNumberAndDate), (QList<int>{f.receiptWithDiscount.timeLine, f.receiptWithDiscount.timeLine}));

    TSearchRec byTaxId;
    byTaxId.TaxPayerId = true;
    // Each document with a tax id is reported at its tax-id line, the invoice before the receipt
    // as they lie in the file.
    EXPECT_EQ(indexes(byTaxId), (QList<int>{f.invoice.taxIdLine, f.receiptWithBuyer.taxIdLine}));
}

TEST(ECopySearch, LineNumbersIndexEveryFilteredView)
{
    DayFile f;
    TSearchRec sr;
    sr.Text = QStringLiteral("Witamina");
    const SearchRun run = search(f.path, sr);
    ASSERT_EQ(run.found.size(), 1);
    const Found &hit = run.found.first();

    // The view of the printouts window: markers blanked, copy-only lines kept whole.
    const QList<QByteArray> shown = TDailyReportExtractor::FilterECopyFile(f.path, true, true);
    const QList<QByteArray> searched = TDailyReportExtractor::FilterECopyFile(f.path, false, false);
    const QList<QByteArray> raw = TextFileReader_lines(f.path);
    // Both filtered views keep one entry per line of the file, including the copy-only line, so a
    // search index is valid in either.
    ASSERT_EQ(shown.size(), raw.size());
    ASSERT_EQ(searched.size(), raw.size());
    // The found index points at the item's line in the window view.
    EXPECT_TRUE(fromCp1250(shown.at(hit.index)).contains(QStringLiteral("Witamina C")));
    // A pharmacy document runs from the line with its start marker to the line with the printout
    // checksum marker.
    EXPECT_TRUE(searched.at(hit.rcp.FirstLine).contains(QDW_ECOPY_MARKER_DOC_RCP_PHARMACY));
    EXPECT_TRUE(searched.at(hit.rcp.LastLine).contains(QDW_ECOPY_MARKER_PRINTOUT_CRC));
    // Line i of every view is line i of the file, attribute field removed.
    for (int i = hit.rcp.FirstLine; i <= hit.rcp.LastLine; ++i)
        EXPECT_EQ(searched.at(i), raw.at(i).mid(8));
}

TEST(ECopySearch, TotalsPerTaxLetterAddUp)
{
    DayFile f;
    const SearchRun run = search(f.path, TSearchRec{});
    // One summary per document, in file order.
    ASSERT_EQ(run.summaries.size(), f.docs.size());
    for (int k = 0; k < f.docs.size(); ++k) {
        const Written &w = f.docs.at(k);
        const TReceipt &r = run.summaries.at(k);
        SCOPED_TRACE(w.printoutNo);
        EXPECT_EQ(r.PrintoutNo, w.printoutNo);
        EXPECT_EQ(r.No, w.docNo);
        EXPECT_EQ(r.Total, w.total);
        EXPECT_EQ(r.TotalTax, w.totalTax);
        EXPECT_EQ(r.UniqueNo, QStringLiteral("ABC12345678"));
        EXPECT_EQ(r.Hash, w.hash);
        Currency sale, tax;
        // Letters A to G are every tax letter a summary is checked for. The per-letter sales must
        // add up to Total and the per-letter taxes to TotalTax.
        for (char c = 'A'; c <= 'G'; ++c) {
            EXPECT_EQ(r.SaleInPTU[c], w.gross.value(c)) << c;
            EXPECT_EQ(r.Taxes[c], w.tax.value(c)) << c;
            // A letter the document does not use has the rate -1, not 0.
            EXPECT_EQ(r.TaxRates[c], w.gross.contains(c) ? taxRatePercent(c) : Currency::fromInt(-1)) << c;
            sale += r.SaleInPTU[c];
            tax += r.Taxes[c];
        }
        EXPECT_EQ(sale, r.Total);
        EXPECT_EQ(tax, r.TotalTax);
        // Item values, after discounts are spread, add up to the total.
        ASSERT_EQ(r.Count(), w.items.size());
        Currency items;
        for (int i = 0; i < r.Count(); ++i) {
            EXPECT_EQ(r.Items(i)->Name, w.items.at(i).name);
            EXPECT_EQ(r.Items(i)->Quantity, w.items.at(i).quantity);
            items += r.Items(i)->Total;
        }
        // The item totals, with any subtotal discount already spread over them, equal the document
        // total.
        EXPECT_EQ(items, r.Total);
    }
    // Indexes follow the order of docs: 0 is the discounted receipt, 1 the cancellation, 2 the
    // invoice and 6 the receipt with a buyer.
    EXPECT_TRUE(run.summaries.at(1).HasStorno);
    EXPECT_TRUE(run.summaries.at(0).HasDiscount);
    EXPECT_EQ(run.summaries.at(2).TaxPayerId, QStringLiteral("987-654-32-10"));
    // The invoice's tax-E item carries the text "ZW. " as its tax label, not the letter.
    EXPECT_EQ(run.summaries.at(2).Items(1)->PTU, QStringLiteral("ZW. "));
    EXPECT_EQ(DateTime::toQDate(run.summaries.at(2).SaleDate), QDate(2020, 11, 5));
    EXPECT_EQ(run.summaries.at(6).TaxPayerId, QStringLiteral("123-456-32-18"));
}

TEST(ECopySearch, InvoiceOnlySearchRecordsNamesAndLettersOnly)
{
    DayFile f;
    TSearchRec sr;
    sr.DocumentType = DocKind::Invoice;
    const SearchRun run = search(f.path, sr);
    // The invoice search gives only the invoice's summary.
    ASSERT_EQ(run.summaries.size(), 1);
    const TReceipt &r = run.summaries.first();
    ASSERT_EQ(r.Count(), 2);
    // Its items carry names and tax labels, but quantity and total stay zero.
    EXPECT_EQ(r.Items(0)->PTU, QStringLiteral("A"));
    EXPECT_EQ(r.Items(1)->PTU, QStringLiteral("ZW. "));
    for (int i = 0; i < r.Count(); ++i) {
        EXPECT_EQ(r.Items(i)->Quantity, Currency());
        EXPECT_EQ(r.Items(i)->Total, Currency());
    }
}

TEST(ECopySearch, OneDocumentModeStopsAtItsDocumentAndKeepsIt)
{
    DayFile f;
    TDailyReportExtractor x;
    TReceipt r;
    TSearchRec sr;
    sr.PrintoutNoFrom = sr.PrintoutNoTo = 104;
    // One-document mode with a single printout number: the walk stops at that document and leaves
    // its data in r.
    sr.OneDocMode = true;
    QList<QByteArray> lines;
    // The line list is filled and both callbacks are empty, yet the call returns true because the
    // document was reached.
    EXPECT_TRUE(x.ExtractReceipt(sr, f.path, &lines, r, {}, {}));
    EXPECT_EQ(r.PrintoutNo, 104);
    // The pharmacy document has only the one item written into it.
    ASSERT_EQ(r.Count(), 1);
    EXPECT_EQ(r.Items(0)->Name, QStringLiteral("Witamina C"));
    // Only the document entered was read, its short lines left out.
    EXPECT_EQ(lines.size(), f.pharmacy.lastLine - f.pharmacy.firstLine);
    EXPECT_TRUE(lines.first().contains(QDW_ECOPY_MARKER_DOC_RCP_PHARMACY));
    // The lines handed out own their bytes (the walked lines point into the
    // extractor's text, which goes with it).
    for (const QByteArray &l : lines)
        EXPECT_TRUE(l.isEmpty() || l.isDetached()) << l.constData();

    // The same extractor reads the file once for further documents.
    sr.PrintoutNoFrom = sr.PrintoutNoTo = 101;
    // The same extractor is reused for another document of the same file.
    EXPECT_TRUE(x.ExtractReceipt(sr, f.path, nullptr, r, {}, {}));
    EXPECT_EQ(r.PrintoutNo, 101);
    EXPECT_EQ(r.Count(), 3);

    // Without the list callback nothing is reported, and no one-document stop: false.
    TSearchRec all;
    EXPECT_FALSE(x.ExtractReceipt(all, f.path, nullptr, r, {}, {}));
}

TEST(ECopySearch, DocumentsOfTheCacheFileAndOfOlderFilesAreFoundToo)
{
    QTemporaryDir dir;
    Document d;
    d.when = at(6, 8, 0);
    d.printoutNo = 7;
    d.docNo = 3;
    d.items = {Item{QStringLiteral("Bułka"), Currency::fromInt(4), amt("0.60"), 'C'}};

    // The cache file has no header and no version.
    ECopyBuilder cache = ECopyBuilder::cacheFile();
    cache.addDocument(d);
    const QString cachePath = dir.filePath(QStringLiteral("cache.txt"));
    cache.save(cachePath);

    ECopyBuilder::Header h;
    // A file whose version predates attribute fields, saved with LF line ends only, so the plain
    // line format and the other line end are both covered.
    h.ecopyVersion = QStringLiteral("1.00.300"); // no attribute fields
    ECopyBuilder old(h);
    old.addDocument(d);
    const QString oldPath = dir.filePath(QStringLiteral("0002.txt"));
    old.save(oldPath, "\n");

    for (const QString &path : {cachePath, oldPath}) {
        SCOPED_TRACE(path);
        const SearchRun run = search(path, TSearchRec{});
        ASSERT_EQ(run.summaries.size(), 1);
        // Four items at 0.60 give 2.40 in both files.
        EXPECT_EQ(run.summaries.first().Total, amt("2.40"));
        EXPECT_EQ(run.found.first().rcp.DocumentNumber, 3);
    }
}

// ---- Faults of the walk that are mended ------------------------------------------

TEST(ECopySearch, DocumentWithoutUniqueNumberDoesNotSwallowTheNextOnes)
{
    QTemporaryDir dir;
    ECopyBuilder b(ECopyBuilder::Header{});
    QList<Written> w;
    for (int k = 0; k < 3; ++k) {
        Document d;
        d.when = at(7, 9 + k, 0);
        d.printoutNo = 201 + k;
        d.docNo = 61 + k;
        d.items = {Item{QStringLiteral("Herbata"), Currency::fromInt(1), amt("6.20"), 'A'}};
        // Documents 201 and 203 keep their unique-number line; 202 has none.
        d.withUniqueNo = k != 1; // the middle one lost its footer line
        w.append(b.addDocument(d));
    }
    const QString path = dir.filePath(QStringLiteral("0003.txt"));
    b.save(path);

    const SearchRun run = search(path, TSearchRec{});
    // 202 is not reported, and 203 is still found on its own lines, not as part of 202's run.
    EXPECT_EQ(run.printouts(), (QList<int>{201, 203}));
    ASSERT_EQ(run.found.size(), 2);
    // The second call's first and last lines are exactly those written for 203.
    EXPECT_EQ(run.found.at(1).rcp.FirstLine, w.at(2).firstLine);
    EXPECT_EQ(run.found.at(1).rcp.LastLine, w.at(2).lastLine);
    // The summary for 203 carries its own total, 6.20.
    EXPECT_EQ(run.summaries.at(1).Total, amt("6.20"));
}

TEST(ECopySearch, DocumentWithoutTimeLineDoesNotTakeTheDateOfTheOneBefore)
{
    QTemporaryDir dir;
    ECopyBuilder b(ECopyBuilder::Header{});
    Document d;
    d.when = at(8, 10, 30);
    d.printoutNo = 301;
    d.docNo = 71;
    d.items = {Item{QStringLiteral("Mleko"), Currency::fromInt(1), amt("3.20"), 'C'}};
    b.addDocument(d);
    d.printoutNo = 302;
    d.docNo = 72;
    // The second document differs from the first only by its number and the missing time line.
    d.withTimeLine = false;
    b.addDocument(d);
    const QString path = dir.filePath(QStringLiteral("0004.txt"));
    b.save(path);

    const SearchRun run = search(path, TSearchRec{});
    ASSERT_EQ(run.found.size(), 2);
    EXPECT_EQ(run.found.at(1).rcp.PrintoutNumber, 302);
    // Without its time line, the second document's number and date both stay 0 and are not taken
    // over from 301.
    EXPECT_EQ(run.found.at(1).rcp.DocumentNumber, 0);
    EXPECT_EQ(run.found.at(1).rcp.Date, 0.0);
}

TEST(ECopySearch, MarkersNearTheEndOfTheListAreNotReadPastIt)
{
    QTemporaryDir dir;
    // Each tail is a document start, a plain invoice title or a pharmacy start placed on the last
    // line, where nothing follows it.
    const QList<QByteArray> tails = {
        QByteArray("00000000") + QDW_ECOPY_MARKER_DOC_RCP + "  start on the last line",
        QByteArray("00000000          F A K T U R A         "),
        QByteArray("00000000") + QDW_ECOPY_MARKER_DOC_RCP_PHARMACY + " pharmacy start",
    };
    for (const QByteArray &tail : tails) {
        ECopyBuilder b = ECopyBuilder::cacheFile();
        Document d;
        d.when = at(9, 9, 0);
        d.printoutNo = 401;
        d.items = {Item{QStringLiteral("Jabłka"), Currency::fromInt(1), amt("4.00"), 'C'}};
        b.addDocument(d);
        const QString path = dir.filePath(QStringLiteral("cache.txt"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The tail is followed by CR LF, so it becomes the file's last line.
        file.write(b.bytes() + tail + "\r\n");
        file.close();
        const SearchRun run = search(path, TSearchRec{});
        // Only the complete document 401 is reported; none of the tails starts a second one.
        EXPECT_EQ(run.printouts(), QList<int>{401});
    }

    // A discount line as the last line of an open document.
    auto mark = [](char m) { return fromCp1250(QByteArray(1, m)); };
    ECopyBuilder b = ECopyBuilder::cacheFile();
    b.addLine(mark(QDW_ECOPY_MARKER_DOC_RCP) + QStringLiteral(" NIP 123-456-32-18"));
    b.addLine(QStringLiteral(" 09-11-2020 ") + mark(QDW_ECOPY_MARKER_PRINTOUT_NO) + QStringLiteral("nr wydr.000402"));
    // The file ends on this discount line: the document has a start and a printout number but no
    // end.
    b.addLine(QStringLiteral(" RABAT 10%           ") + mark(QDW_ECOPY_MARKER_DISCOUNT) + QStringLiteral("-1,00"));
    const QString path = dir.filePath(QStringLiteral("cache.txt"));
    b.save(path);
    // A document left open at the end of the file is not reported, so the search returns false.
    EXPECT_FALSE(search(path, TSearchRec{}).result);
}

TEST(ECopySearch, DiscountLineWithoutAmountSpreadsNothing)
{
    QTemporaryDir dir;
    ECopyBuilder b(ECopyBuilder::Header{});
    Document d;
    d.when = at(10, 9, 0);
    d.printoutNo = 501;
    d.docNo = 81;
    d.items = {Item{QStringLiteral("Ser"), Currency::fromInt(1), amt("10.00"), 'C'},
               Item{QStringLiteral("Jogurt"), Currency::fromInt(1), amt("2.00"), 'C'}};
    // The first document has a real subtotal discount of -1.00.
    d.subtotalDiscount = amt("-1.00");
    b.addDocument(d);
    d.printoutNo = 502;
    d.docNo = 82;
    // The second has no discount amount, only free text that contains the word RABAT.
    d.subtotalDiscount = Currency();
    d.freeText = QStringLiteral("RABAT w nastepnym miesiacu");
    b.addDocument(d);
    const QString path = dir.filePath(QStringLiteral("0005.txt"));
    b.save(path);

    const SearchRun run = search(path, TSearchRec{});
    ASSERT_EQ(run.summaries.size(), 2);
    const TReceipt &second = run.summaries.at(1);
    // The word alone marks the document as discounted, but the item totals keep their full 10.00
    // and 2.00.
    EXPECT_TRUE(second.HasDiscount);
    EXPECT_EQ(second.Items(0)->Total, amt("10.00"));
    EXPECT_EQ(second.Items(1)->Total, amt("2.00"));
}

TEST(ECopySearch, ReceiptTextOfAFoundDocument)
{
    DayFile f;
    TDailyReportExtractor x;
    const QList<QByteArray> lines = TDailyReportExtractor::FilterECopyFile(f.path, false, false);
    const Written &w = f.receiptWithBuyer;
    QByteArray expected;
    // The expected text runs from the first line to two lines before the unique-number line, each
    // line ending in CR LF.
    for (int i = w.firstLine; i <= w.uidLine - 2; ++i)
        expected += lines.at(i) + "\r\n";
    // Line numbers are those of the search view, which has no attribute fields.
    EXPECT_EQ(x.ExtractReceiptText(f.path, w.firstLine, w.lastLine), expected);
    EXPECT_TRUE(expected.contains(QDW_ECOPY_MARKER_RCP_TIME));
    // The lines left out at the end include the line with the signature marker.
    EXPECT_FALSE(expected.contains(QDW_ECOPY_MARKER_SIGN));
    // A range without a unique-number line gives nothing.
    EXPECT_TRUE(x.ExtractReceiptText(f.path, w.firstLine, w.uidLine - 1).isEmpty());
}

// A tax summary line's sale is the first amount between its ':' and its
// "PTU" once the blanks there are out: read in place, it is the amount (or
// the failure) of that blank-less text, over lines of digits, blanks, signs,
// separators and letters.
TEST(ECopySearch, TaxLineSaleAsWithoutBlanks)
{
    // A fixed seed, so every run tests the same random middles.
    std::mt19937 random(20261214);
    const char alphabet[] = "0123456789  ,.-xP%";
    // The pick range stops one short of the last array entry, leaving out the string's terminating
    // NUL.
    std::uniform_int_distribution<int> pick(0, int(sizeof(alphabet)) - 2), length(0, 16);
    // Hand-picked middles: blanks inside a number, a sign apart from its digits, a leading comma,
    // empty input and text with several separators.
    QList<QByteArray> middles = {"          11,16 ", " 1 234,56 ", " - 7,44", " 12 ,5 ", " ,5", "", "  ", "1,2,3", " 7 x 3"};
    for (int k = 0; k < 3000; ++k) {
        QByteArray m;
        for (int n = length(random); n > 0; --n)
            m += alphabet[pick(random)];
        middles << m;
    }
    for (const QByteArray &m : middles) {
        // The middle sits between the label's colon and the PTU part, which is where the sale
        // amount is read.
        const QByteArray line = "\x91SP.OP.A:" + m + "PTU 23,00% 2,09";
        SCOPED_TRACE(line.toStdString());
        QByteArray spaceless;
        for (const char c : m)
            if (c != ' ')
                spaceless += c;
        Currency want;
        bool wantOk = true;
        try {
            // The expected amount, or failure, comes from the same middle with every blank
            // removed.
            want = GetFirstCurrBytes(spaceless);
        } catch (const Exception &) {
            wantOk = false;
        }
        TReceipt r;
        bool ok = true;
        try {
            // The label names letter A, so the sale read goes to SaleInPTU['A'].
            TDailyReportExtractor::ExtractPTUSaleData(line, r);
        } catch (const Exception &) {
            ok = false;
        }
        // Both readings must fail together or succeed together.
        EXPECT_EQ(ok, wantOk);
        if (ok && wantOk) {
            // The amounts are compared through their raw values.
            EXPECT_EQ(r.SaleInPTU['A'].raw(), want.raw());
        }
    }
}

// The tax total's label is read in any case, also on a line without its
// marker: such a line without an amount names the file as unreadable whether
// its document is found whole, found for its sums or read for its damage only.
TEST(ECopySearch, TaxTotalLabelInAnyCase)
{
    struct Case
    {
        const char *text;
        bool raises;
    };
    // Only the words SUMA and PTU with a blank between them, in any case, count as the label.
    // Joined by a hyphen, or with PT in place of PTU, the line is plain text and raises nothing.
    const Case cases[] = {{"suma Ptu bez kwoty", true}, {"SuMa pTu", true}, {"suma-ptu bez kwoty", false},
                          {"SUMA PT bez kwoty", false}};
    for (const Case &c : cases) {
        QTemporaryDir dir;
        ECopyBuilder b(ECopyBuilder::Header{});
        Document d;
        d.when = at(10, 9, 0);
        d.printoutNo = 601;
        d.docNo = 91;
        d.items = {Item{QStringLiteral("Ser"), Currency::fromInt(1), amt("10.00"), 'C'}};
        d.freeText = QString::fromLatin1(c.text);
        b.addDocument(d);
        const QString path = dir.filePath(QStringLiteral("0005.txt"));
        b.save(path);
        // The three searches: whole has no tax filter, sums filters on C (the document's own
        // letter), and damageOnly filters on G, which the document does not use.
        TSearchRec whole, sums, damageOnly;
        sums.PTU = "C";
        damageOnly.PTU = "G";
        for (const TSearchRec *sr : {&whole, &sums, &damageOnly}) {
            SCOPED_TRACE(std::string(c.text) + " PTU " + sr->PTU.toStdString());
            TDailyReportExtractor x;
            // The two searches that filter on a letter run in summary-only mode.
            x.SetSummaryOnly(sr != &whole);
            TReceipt receipt;
            bool raised = false;
            try {
                // The callbacks do nothing; only whether the call throws is checked.
                x.ExtractReceipt(*sr, path, nullptr, receipt, [](const TRcpData &, qint32) {}, [](TReceipt &) {});
            } catch (const Exception &) {
                raised = true;
            }
            EXPECT_EQ(raised, c.raises);
        }
    }
}

// A gross total line's amount is the last amount of the line once its blanks
// are out: read in place, it is the amount (or the failure) of that
// blank-less text, over totals of digits, blanks, signs, separators and
// letters after the label and its padding.
TEST(ECopySearch, GrossTotalAsWithoutBlanks)
{
    ECopyBuilder b(ECopyBuilder::Header{});
    Document d;
    d.when = at(10, 9, 0);
    d.printoutNo = 601;
    d.docNo = 91;
    d.items = {Item{QStringLiteral("Ser"), Currency::fromInt(1), amt("10.00"), 'C'}};
    b.addDocument(d);
    const QByteArray file = b.bytes();
    // The label is searched with the marker byte in front of it, so only the gross-total line is
    // found.
    const qsizetype label = file.indexOf("\xB7SUMA PLN");
    ASSERT_GT(label, 0);
    // The line runs up to its CR, so the replacement keeps the line end.
    const qsizetype labelEnd = file.indexOf('\r', label);

    // A fixed seed, so the same tails are tested on every run.
    std::mt19937 random(20261216);
    const char alphabet[] = "0123456789     ,.-x";
    std::uniform_int_distribution<int> pick(0, int(sizeof(alphabet)) - 2), length(0, 20);
    // Hand-picked tails: a padded total, grouped thousands, a separated sign, stray separators,
    // letters and an empty tail.
    QList<QByteArray> tails = {"                   10,00", "  1 234,56", "  - 7,44", " 12 ,5 ", " ,5", "", " 1,2,3", " 7 x 3",
                               "  -  1 000 000,00  x"};
    for (int k = 0; k < 300; ++k) {
        QByteArray t;
        for (int n = length(random); n > 0; --n)
            t += alphabet[pick(random)];
        tails << t;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("0005.txt"));
    for (const QByteArray &tail : tails) {
        const QByteArray line = "\xB7SUMA PLN  " + tail; // long enough to be read
        SCOPED_TRACE(line.toStdString());
        // The expected result is that of the whole line, label included, with every blank removed.
        QByteArray spaceless = line;
        spaceless.replace(" ", "");
        Currency want;
        bool wantOk = true;
        try {
            want = GetLastCurr(spaceless);
        } catch (const Exception &) {
            wantOk = false;
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Only the total line of a copy of the file changes; everything else stays as built.
        f.write(QByteArray(file).replace(label, labelEnd - label, line));
        f.close();
        TDailyReportExtractor x;
        // Summary-only mode with the document's letter C, so the total is read for the document's
        // sums.
        x.SetSummaryOnly(true);
        TSearchRec sr;
        sr.PTU = "C";
        TReceipt receipt;
        Currency total;
        bool ok = true;
        try {
            x.ExtractReceipt(sr, path, nullptr, receipt, [](const TRcpData &, qint32) {},
                             [&](TReceipt &r) { total = r.Total; });
        } catch (const Exception &) {
            ok = false;
        }
        // Both readings must fail together or succeed together.
        EXPECT_EQ(ok, wantOk);
        if (ok && wantOk) {
            EXPECT_EQ(total.raw(), want.raw());
        }
    }
}
