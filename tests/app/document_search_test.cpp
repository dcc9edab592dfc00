// The document search of the printouts window over electronic-copy files
// written by the fixture builder: a table of criteria with the rows found,
// their order and the per-letter totals; the found-document view; the CSV
// bytes; the product list; a file that cannot be read in the middle of a
// search; the search tab of the window itself.
#include "app/CsvExport.h"
#include "app/DocumentSearch.h"
#include "app/MyPreviewForm.h"
#include "app/PrinoutsForm.h"
#include "app/RecordTable.h"
#include "app/SearchReceiptPanel.h"
#include "emulators/ECopyBuilder.h"
#include "foundation/CodePage.h"
#include "foundation/Exceptions.h"
#include "foundation/Paths.h"
#include "foundation/RegionalFormat.h"
#include "foundation/Version.h"
#include "records/DailyReportExtractor.h"
#include "support/Fixtures.h"
#include "support/HeadlessUi.h"

#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

using namespace ecopy;

namespace {

// Parses a dot-decimal literal into a Currency. The parse result is not checked, so every literal
// passed here has to be well formed.
Currency amt(const char *text)
{
    Currency c;
    Currency::tryParse(QString::fromLatin1(text), QLatin1Char('.'), &c);
    return c;
}

// Every document in these fixtures falls in the same month, so only the day and the time of day
// vary between them.
QDateTime at(int day, int h, int m)
{
    return QDateTime(QDate(2021, 3, day), QTime(h, m));
}

// Two days of electronic copy and, between them, a file whose header reads
// but whose body does not.
struct Fixture
{
    // The fixture is kept in a function-local static, so this folder and its files last for the
    // whole test run and are shared by every test that calls fixture().
    QTemporaryDir dir;
    // files() returns these in the order day1, broken, day2, so the unreadable file sits between
    // two readable ones.
    QString day1, broken, day2;
    // The builder's record of each added document (its line span, time line and gross per letter),
    // used by later tests to locate lines and work out expected totals.
    Written plain, discount, cancelled, storno, pharmacy, invoice, big;

    Fixture()
    {
        // The header ranges cover the six documents added below (printouts 10 to 17, receipts 1 to
        // 5, invoice 1), so a search that reads the header does not rule this file out.
        ECopyBuilder::Header h;
        h.fileName = QStringLiteral("0001.txt");
        h.firstPrintout = QStringLiteral("10");
        h.lastPrintout = QStringLiteral("17");
        h.firstReceipt = QStringLiteral("1");
        h.lastReceipt = QStringLiteral("5");
        h.firstInvoice = QStringLiteral("1");
        h.lastInvoice = QStringLiteral("1");
        h.firstPrintoutDate = QStringLiteral("01-03-2021 08:00");
        h.lastPrintoutDate = QStringLiteral("01-03-2021 21:00");
        ECopyBuilder b(h);
        Document d;
        d.when = at(1, 9, 0);
        d.printoutNo = 10;
        d.docNo = 1;
        // An Item is given as name, quantity, unit price and tax letter. Chleb appears in three
        // documents and Mleko in two, which the text and product-list tests count on.
        d.items = {Item{QStringLiteral("Chleb"), Currency::fromInt(2), amt("3.50"), 'C'},
                   Item{QStringLiteral("Mleko"), Currency::fromInt(1), amt("2.99"), 'B'}};
        plain = b.addDocument(d);
        d.when = at(1, 9, 30);
        d.printoutNo = 11;
        d.docNo = 2;
        d.items = {Item{QStringLiteral("Chleb"), Currency::fromInt(1), amt("3.50"), 'C'},
                   Item{QStringLiteral("Kawa \"Złota\""), Currency::fromInt(1), amt("20.00"), 'A'}};
        d.subtotalDiscount = amt("-1.00");
        discount = b.addDocument(d);
        // A fresh Document, so it inherits neither the discount nor the number of the one before;
        // with no docNo its row later reads RCPNo 0.
        Document c;
        c.when = at(1, 10, 0);
        c.printoutNo = 12;
        c.withTimeLine = false; // a cancelled receipt prints no number
        c.items = {Item{QStringLiteral("Chleb"), Currency::fromInt(1), amt("3.50"), 'C'}};
        cancelled = b.addDocument(c);
        Document s;
        s.when = at(1, 11, 0);
        s.printoutNo = 13;
        s.docNo = 3;
        // The only storno document, so the onlyStorno criterion must find printout 13 and nothing
        // else.
        s.storno = true;
        s.items = {Item{QStringLiteral("Sok"), Currency::fromInt(1), amt("4.00"), 'A'}};
        storno = b.addDocument(s);
        Document p;
        // This kind is what documentTypeIndex 2 selects.
        p.kind = Kind::PharmacyReceipt;
        p.when = at(1, 12, 0);
        p.printoutNo = 14;
        p.docNo = 4;
        p.items = {Item{QStringLiteral("Apap"), Currency::fromInt(1), amt("9.00"), 'B'}};
        pharmacy = b.addDocument(p);
        Document iv;
        // The invoice is numbered in its own series starting at 1, and it carries the only buyer
        // tax id, which the taxPayerId criterion finds.
        iv.kind = Kind::Invoice;
        iv.when = at(1, 13, 0);
        iv.printoutNo = 15;
        iv.docNo = 1;
        iv.buyerTaxId = QStringLiteral("987-654-32-10");
        iv.items = {Item{QStringLiteral("Usługa"), Currency::fromInt(1), amt("100.00"), 'A'}};
        invoice = b.addDocument(iv);
        day1 = dir.filePath(QStringLiteral("0001.txt"));
        b.save(day1);

        // The header is copied so its ranges still match every search. Only the e-copy version is
        // spoiled, which leaves the header readable while the body cannot be read.
        ECopyBuilder::Header bh = h;
        bh.fileName = QStringLiteral("0002.txt");
        bh.ecopyVersion = QStringLiteral("x");
        ECopyBuilder bad(bh);
        // Reuses d exactly as it was last set (printout 11 with its discount); the document only
        // gives the broken file a body.
        bad.addDocument(d);
        broken = dir.filePath(QStringLiteral("0002.txt"));
        bad.save(broken);

        ECopyBuilder::Header h2 = h;
        h2.fileName = QStringLiteral("0003.txt");
        // These numbers are above 16777215, the bound the "open document range" case searches
        // past.
        h2.firstPrintout = h2.lastPrintout = QStringLiteral("16777300");
        h2.firstReceipt = h2.lastReceipt = QStringLiteral("16777299");
        h2.firstInvoice = h2.lastInvoice = QStringLiteral("0");
        h2.firstPrintoutDate = QStringLiteral("02-03-2021 08:00");
        h2.lastPrintoutDate = QStringLiteral("02-03-2021 21:00");
        ECopyBuilder b2(h2);
        Document g;
        g.when = at(2, 10, 0);
        g.printoutNo = 16777300;
        g.docNo = 16777299;
        g.items = {Item{QStringLiteral("Mleko"), Currency::fromInt(3), amt("2.99"), 'B'}};
        big = b2.addDocument(g);
        day2 = dir.filePath(QStringLiteral("0003.txt"));
        b2.save(day2);
    }

    // The order matters: the cancel test stops after the first file, and the broken file's reason
    // is checked as the middle entry.
    QStringList files() const { return {day1, broken, day2}; }
};

// Built on first use and shared afterwards, so no test may change these files.
Fixture &fixture()
{
    static Fixture f;
    return f;
}

// Keeps row order, so a comparison checks the order of what was found as well as its content.
QList<qint32> printouts(const QList<FoundDocument> &rows)
{
    QList<qint32> r;
    for (const FoundDocument &f : rows)
        r << f.PrintoutNo;
    return r;
}

// A named criterion setter with its expected printouts. Tests that compare against another search
// or a golden file leave the list empty.
struct Case
{
    const char *name;
    std::function<void(DocumentSearchInput &)> set;
    QList<qint32> printouts;
};

TEST(DocumentSearch, CriteriaFindTheDocumentsInFileOrder)
{
    Fixture &f = fixture();
    const QList<Case> cases = {
        {"nothing set", [](DocumentSearchInput &) {}, {10, 11, 12, 13, 14, 15, 16777300}},
        {"printout range", [](DocumentSearchInput &i) { i.printoutNoFrom = QStringLiteral("11"), i.printoutNoTo = QStringLiteral("13"); }, {11, 12, 13}},
        {"open document range above 16777215",
         [](DocumentSearchInput &i) { i.docNoFrom = QStringLiteral("16777216"); }, {16777300}},
        {"text", [](DocumentSearchInput &i) { i.text = QStringLiteral("Mleko"); }, {10, 16777300}},
        {"tax letter", [](DocumentSearchInput &i) { i.ptu = QStringLiteral("B"); }, {10, 14, 16777300}},
        {"invoices", [](DocumentSearchInput &i) { i.documentTypeIndex = 6; }, {15}},
        {"pharmacy receipts", [](DocumentSearchInput &i) { i.documentTypeIndex = 2; }, {14}},
        {"buyer tax id", [](DocumentSearchInput &i) { i.taxPayerId = true; }, {15}},
        {"storno", [](DocumentSearchInput &i) { i.onlyStorno = true; }, {13}},
        {"items, any", [](DocumentSearchInput &i) { i.items = {{QStringLiteral(" kawa "), QString()}, {QStringLiteral("sok"), QStringLiteral("a")}}; }, {11, 13}},
        {"date of the second day",
         [](DocumentSearchInput &i) { i.dateFrom = QDate(2021, 3, 2); }, {16777300}},
    };
    for (const Case &c : cases) {
        DocumentSearchInput in;
        c.set(in);
        TItemsList items;
        // A fresh TItemsList for each case keeps items from a previous case out of BuildSearchRec.
        const DocumentSearchResult r = RunDocumentSearch(BuildSearchRec(in, items), f.files(), false);
        QList<qint32> got = printouts(r.rows);
        // A document can come back as several adjacent rows, for instance one per matching line,
        // so adjacent repeats are collapsed before the comparison.
        got.erase(std::unique(got.begin(), got.end()), got.end());
        EXPECT_EQ(got, c.printouts) << c.name;
        // The broken file is named once, when its header lets it be searched.
        EXPECT_LE(r.unreadable.size(), 1) << c.name;
        // With no criteria the header admits the broken file, so its reason is listed and begins
        // with the bare file name.
        if (std::string(c.name) == "nothing set") {
            ASSERT_EQ(r.unreadable.size(), 1);
            EXPECT_TRUE(r.unreadable.first().startsWith(QStringLiteral("0002.txt")));
        }
    }
}

TEST(DocumentSearch, ADumpWithoutAnECopyHeaderIsNamedInPolish)
{
    // A memory dump or a converted block file holds printed lines without
    // the read-out header that gives the e-copy version.
    QTemporaryDir dir;
    const QString dump = dir.filePath(QStringLiteral("zrzut.dmp"));
    {
        QFile f(dump);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Printed lines with CRLF endings and no read-out header before them.
        f.write("      PARAGON FISKALNY\r\nChleb 1 x 3,50 3,50A\r\n");
    }
    TItemsList items;
    const DocumentSearchResult r = RunDocumentSearch(BuildSearchRec(DocumentSearchInput(), items), {dump}, true);
    ASSERT_EQ(r.unreadable.size(), 1);
    const QString &why = r.unreadable.first();
    // The reason begins with the bare name and a colon, names the full path with native
    // separators, and is in Polish without the internal type name.
    EXPECT_TRUE(why.startsWith(QStringLiteral("zrzut.dmp: "))) << why.toStdString();
    EXPECT_TRUE(why.contains(QDir::toNativeSeparators(dump))) << why.toStdString();
    EXPECT_TRUE(why.contains(QStringLiteral("wersji kopii"))) << why.toStdString();
    EXPECT_FALSE(why.contains(QStringLiteral("TVersion"))) << why.toStdString();
    // Still the error a caller of the reader catches for an unreadable version.
    EXPECT_THROW(TDailyReportExtractor::FilterECopyFile(dump, false, false), EVersionConversionError);
}

// The totals cover every letter of each found document, not only the line that matched: c and a
// are summed from the whole gross of 10, 11 and 12.
TEST(DocumentSearch, TotalsPerLetterAndNumbersOfTheFoundDocuments)
{
    Fixture &f = fixture();
    DocumentSearchInput in;
    in.text = QStringLiteral("Chleb");
    TItemsList items;
    const DocumentSearchResult r = RunDocumentSearch(BuildSearchRec(in, items), {f.day1}, false);
    ASSERT_EQ(printouts(r.rows), (QList<qint32>{10, 11, 12}));
    Currency c, a;
    for (const Written *w : {&f.plain, &f.discount, &f.cancelled}) {
        c += w->gross.value('C');
        a += w->gross.value('A');
    }
    EXPECT_EQ(r.totals.TotalsInTax['C'], c);
    EXPECT_EQ(r.totals.TotalsInTax['A'], a);
    // The receipt range runs 1 to 2 because cancelled printout 12 has no number to widen it.
    EXPECT_EQ(r.totals.FirstReceiptNo, 1);
    EXPECT_EQ(r.totals.LastReceiptNo, 2);
    EXPECT_EQ(r.rows.at(2).RCPNo, 0);
    EXPECT_EQ(r.rows.at(0).Type, QStringLiteral("Paragon"));
}

TEST(DocumentSearch, NotFoundMessageNamesTheKind)
{
    // Index 6 is invoices and 7 receipts, matching the type indexes the criteria tests use; index
    // -1 gives the mask 255.
    EXPECT_EQ(NotFoundMessage(DocumentTypeMask(6)), QStringLiteral("Nie znaleziono faktur spełniających zadane kryteria"));
    EXPECT_EQ(NotFoundMessage(DocumentTypeMask(7)), QStringLiteral("Nie znaleziono paragonów spełniających zadane kryteria"));
    EXPECT_EQ(DocumentTypeMask(-1), 255);
}

// The cancel callback is asked before each file: the first call returns false so day1 is searched
// in full, and the second returns true before the broken file is opened.
TEST(DocumentSearch, CancelKeepsWhatWasFound)
{
    Fixture &f = fixture();
    int calls = 0;
    const DocumentSearchResult r =
        RunDocumentSearch(TSearchRec{}, f.files(), false, {}, [&] { return ++calls > 1; });
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(printouts(r.rows).last(), 15);
    EXPECT_EQ(r.filesSearched, 1);
}

// Thirty days of a few documents each, two files whose bodies do not read and
// one file that is not there, for the search shared among threads.
struct Month
{
    QTemporaryDir dir;
    QStringList files;

    // Thirty files named 0001.txt to 0030.txt; printout and receipt numbers keep counting from one
    // file to the next.
    Month()
    {
        const QStringList names = {QStringLiteral("Chleb"), QStringLiteral("Mleko"), QStringLiteral("Kawa"),
                                   QStringLiteral("Ser żółty")};
        int printout = 100, receiptNo = 1;
        for (int f = 1; f <= 30; ++f) {
            ECopyBuilder::Header h;
            h.fileName = QStringLiteral("%1.txt").arg(f, 4, 10, QLatin1Char('0'));
            // Between one and four documents per file, for example f=3 gives 4 and f=4 gives 1.
            const int documents = 1 + f % 4;
            h.firstPrintout = QString::number(printout);
            h.lastPrintout = QString::number(printout + documents - 1);
            // Files 7 and 22 get a spoiled version, so their bodies do not read.
            if (f == 7 || f == 22)
                h.ecopyVersion = QStringLiteral("x");
            ECopyBuilder b(h);
            for (int r = 0; r < documents; ++r) {
                Document d;
                // The day wraps at 28, so f=28 falls on day 1 and dates repeat across files; the
                // hour grows with the document's position.
                d.when = at(1 + f % 28, 8 + r, 0);
                d.printoutNo = printout++;
                // Cancelled when (f+r) is a multiple of 9, for example f=9 with r=0; a cancelled
                // receipt takes number 0 and does not advance receiptNo.
                d.withTimeLine = (f + r) % 9 != 0; // now and then a cancelled receipt
                d.docNo = d.withTimeLine ? receiptNo++ : 0;
                // The price grows with the file (2.50 times f) and the letter cycles through A, B
                // and C, so each letter appears in many files.
                d.items = {Item{names.at((f + r) % 4), Currency::fromInt(1 + r), amt("2.50") * qint64(f),
                                char('A' + (f + r) % 3)},
                           Item{names.at((f + r + 1) % 4), Currency::fromInt(1), amt("1.10"), 'B'}};
                if (f % 5 == 0)
                    d.subtotalDiscount = amt("-0.30");
                b.addDocument(d);
            }
            const QString path = dir.filePath(h.fileName);
            b.save(path);
            files << path;
        }
        // Inserted at index 12, giving 31 entries. With two unreadable bodies and this missing
        // file, 28 files are searched, and the missing one is not listed as unreadable.
        files.insert(12, dir.filePath(QStringLiteral("missing.txt")));
    }
};

// Compares two results row by row in order, then the per-letter totals for A to G, the receipt
// range and dates, the unreadable list, the count of files searched and the cancel flag. The size
// ASSERT returns from this helper only.
void expectSameSearch(const DocumentSearchResult &a, const DocumentSearchResult &b, const char *what)
{
    ASSERT_EQ(a.rows.size(), b.rows.size()) << what;
    for (qsizetype i = 0; i < a.rows.size(); ++i) {
        const FoundDocument &x = a.rows.at(i), &y = b.rows.at(i);
        EXPECT_TRUE(x.File == y.File && x.StartLine == y.StartLine && x.EndLine == y.EndLine && x.Line == y.Line
                    && x.PrintoutNo == y.PrintoutNo && x.RCPNo == y.RCPNo && x.Date == y.Date
                    && x.DocType == y.DocType && x.Type == y.Type)
            << what << ": row " << i;
    }
    const SearchTotals &s = a.totals, &t = b.totals;
    for (char c = 'A'; c <= 'G'; ++c) {
        EXPECT_EQ(s.Taxes[c], t.Taxes[c]) << what << ' ' << c;
        EXPECT_EQ(s.TotalsInTax[c], t.TotalsInTax[c]) << what << ' ' << c;
        EXPECT_EQ(s.TaxRates[c], t.TaxRates[c]) << what << ' ' << c;
    }
    EXPECT_EQ(s.FileTotal, t.FileTotal) << what;
    EXPECT_EQ(s.FileTaxTotal, t.FileTaxTotal) << what;
    EXPECT_EQ(s.FirstReceiptNo, t.FirstReceiptNo) << what;
    EXPECT_EQ(s.LastReceiptNo, t.LastReceiptNo) << what;
    EXPECT_EQ(s.FirstReceiptDate, t.FirstReceiptDate) << what;
    EXPECT_EQ(s.LastReceiptDate, t.LastReceiptDate) << what;
    EXPECT_EQ(a.unreadable, b.unreadable) << what;
    EXPECT_EQ(a.filesSearched, b.filesSearched) << what;
    EXPECT_EQ(a.cancelled, b.cancelled) << what;
}

// A single walk is the reference. The pool splits the 31 files into batches of five over four
// threads and must give the same rows in the same order with the same totals.
TEST(DocumentSearch, ThreadsFindWhatOneWalkFinds)
{
    Month m;
    DocumentSearchThreads one;
    one.threads = 1;
    DocumentSearchThreads pool;
    pool.threads = 4;
    pool.batch = 5;
    // Two files are already enough to use the pool, so this 31-file list always does.
    pool.minFiles = 2;
    const QList<Case> cases = {
        {"nothing set", [](DocumentSearchInput &) {}, {}},
        {"text", [](DocumentSearchInput &i) { i.text = QStringLiteral("Ser żółty"); }, {}},
        {"tax letter", [](DocumentSearchInput &i) { i.ptu = QStringLiteral("C"); }, {}},
        {"printout range", [](DocumentSearchInput &i) { i.printoutNoFrom = QStringLiteral("120"), i.printoutNoTo = QStringLiteral("160"); }, {}},
    };
    for (const Case &c : cases) {
        DocumentSearchInput in;
        c.set(in);
        TItemsList items;
        const TSearchRec sr = BuildSearchRec(in, items);
        const DocumentSearchResult walk = RunDocumentSearch(sr, m.files, false, {}, {}, one);
        QList<int> progress;
        const DocumentSearchResult shared =
            RunDocumentSearch(sr, m.files, false, [&](int done, int count) { progress << done << count; }, {}, pool);
        expectSameSearch(shared, walk, c.name);
        EXPECT_EQ(progress, (QList<int>{5, 31, 10, 31, 15, 31, 20, 31, 25, 31, 30, 31, 31, 31})) << c.name;
        if (std::string(c.name) == "nothing set") {
            EXPECT_GT(walk.rows.size(), 60);
            EXPECT_EQ(walk.unreadable.size(), 2);
            EXPECT_EQ(walk.filesSearched, 28);
        }
    }
    // Stopped after two batches: the whole first ten files, as one walk over them finds them.
    int calls = 0;
    const DocumentSearchResult stopped =
        RunDocumentSearch(TSearchRec{}, m.files, false, {}, [&] { return ++calls > 2; }, pool);
    // The first ten entries are 0001.txt to 0010.txt, since the missing file sits at index 12;
    // 0007.txt among them is the one unreadable file.
    DocumentSearchResult firstTen = RunDocumentSearch(TSearchRec{}, m.files.mid(0, 10), false, {}, {}, one);
    // Set by hand because the ten-file walk finishes, while the stopped search reports it was
    // cancelled.
    firstTen.cancelled = true;
    expectSameSearch(stopped, firstTen, "stopped");
    EXPECT_EQ(stopped.unreadable.size(), 1);
}

// Ten days of electronic copy with every kind of document, in eight of them
// one line of one document damaged as a worn card or a bad copy leaves it
// (its digits gone, its time cut short, its amount or number missing), in a
// document the criteria look for and in one they do not.
struct DamagedDays
{
    QTemporaryDir dir;
    QStringList files;

    // The line of the document that holds marker byte m (the first one), or -1.
    static int lineWith(const QList<QByteArray> &lines, const Written &w, char m)
    {
        // Searching starts at byte 8, so the line's leading eight-byte field is never matched. The
        // size check keeps a lastLine beyond the file from indexing out of range.
        for (int k = w.firstLine; k <= w.lastLine && k < lines.size(); ++k)
            if (lines.at(k).indexOf(m, 8) >= 0)
                return k;
        return -1;
    }

    // Replaces every digit after the first eight bytes with 'x', keeping the line's length and its
    // markers.
    static void noDigits(QByteArray &line)
    {
        for (qsizetype i = 8; i < line.size(); ++i)
            if (line.at(i) >= '0' && line.at(i) <= '9')
                line[i] = 'x';
    }

    DamagedDays()
    {
        const QStringList names = {QStringLiteral("Chleb"), QStringLiteral("Mleko"), QStringLiteral("Ser żółty"),
                                   QStringLiteral("Kawa")};
        int printout = 500, receiptNo = 40;
        for (int f = 1; f <= 10; ++f) {
            ECopyBuilder::Header h;
            h.fileName = QStringLiteral("%1.txt").arg(f, 4, 10, QLatin1Char('0'));
            h.firstPrintout = QString::number(printout);
            // Seven documents per file: printouts and receipts n to n+6, the invoice numbered f,
            // and header dates on day f.
            h.lastPrintout = QString::number(printout + 6);
            h.firstReceipt = QString::number(receiptNo);
            h.lastReceipt = QString::number(receiptNo + 6);
            h.firstInvoice = h.lastInvoice = QString::number(f);
            h.firstPrintoutDate = QStringLiteral("%1-03-2021 08:00").arg(f, 2, 10, QLatin1Char('0'));
            h.lastPrintoutDate = QStringLiteral("%1-03-2021 21:00").arg(f, 2, 10, QLatin1Char('0'));
            ECopyBuilder b(h);
            QList<Written> docs;
            for (int r = 0; r < 7; ++r) {
                Document d;
                // Minutes cycle 0, 15, 30, 45, so times differ within a file.
                d.when = at(f, 8 + r, 15 * (r % 4));
                d.printoutNo = printout++;
                d.docNo = receiptNo++;
                d.items = {Item{names.at((f + r) % 4), Currency::fromInt(1 + r % 3), amt("2.50") * qint64(f), char('A' + (f + r) % 3)},
                           Item{names.at((f + r + 1) % 4), Currency::fromInt(1), amt("1.10"), 'B', r == 2}};
                // Each position gets one kind of document. 1 has a subtotal discount and 2 an item
                // discount. 3 is a pharmacy receipt on odd days and a ticket on even ones. 4 is an
                // invoice, or a pharmacy invoice when f is a multiple of 3, numbered f. 5 is a
                // storno on even days with a positive subtotal amount. 6 loses its time line on
                // days 1, 5 and 9.
                switch (r) {
                case 1: d.subtotalDiscount = amt("-0.40"); break;
                case 2: d.items[0].discount = amt("-0.20"); break;
                case 3:
                    d.kind = f % 2 ? Kind::PharmacyReceipt : Kind::Ticket;
                    break;
                case 4:
                    d.kind = f % 3 ? Kind::Invoice : Kind::PharmacyInvoice;
                    d.docNo = f;
                    d.buyerTaxId = QStringLiteral("987-654-32-10");
                    d.items[1].letter = 'E'; // exempt: "ZW" on the invoice
                    break;
                case 5: d.storno = f % 2 == 0; d.subtotalDiscount = amt("0.30"); break;
                case 6: d.withTimeLine = f % 4 != 1; break;
                }
                docs << b.addDocument(d);
            }
            // A copy of the lines is damaged and then written by hand rather than with save, so
            // the damaged bytes reach the file.
            QList<QByteArray> lines = b.lines();
            // The damaged line: which document (by position) and how.
            const auto damage = [&](int r, char m, auto change) {
                const int k = lineWith(lines, docs.at(r), m);
                if (k >= 0)
                    change(lines[k]);
            };
            switch (f) {
            // Keeps the line up to the time marker and puts a time with a letter in place of a
            // digit after it.
            case 1: damage(0, mark::Time, [](QByteArray &l) { l = l.left(l.indexOf(mark::Time) + 1) + " 1x:30"; }); break;
            case 2: damage(1, mark::SumValue, noDigits); break;
            case 3: damage(2, mark::ItemTaxId, noDigits); break;
            case 4: damage(5, mark::Tax, noDigits); break;
            case 5: damage(4, mark::PrintoutNo, noDigits); break;
            case 6: damage(0, mark::SumTax, noDigits); break;
            case 7: damage(4, mark::IvSumTax, noDigits); break;
            case 8: damage(6, mark::Time, noDigits); break;
            // Days 9 and 10 stay whole, so every criterion also meets undamaged files.
            default: break;
            }
            QByteArray bytes;
            // CRLF after every line, including the last.
            for (const QByteArray &l : lines)
                bytes += l + "\r\n";
            const QString path = dir.filePath(h.fileName);
            QFile out(path);
            if (out.open(QIODevice::WriteOnly))
                out.write(bytes);
            files << path;
        }
    }
};

// Everything a search hands back, as text.
QString searchDigest(const DocumentSearchResult &r)
{
    QString s;
    for (const FoundDocument &f : r.rows)
        s += QStringLiteral("row %1 %2-%3 line %4 printout %5 no %6 %7 %8\n")
                 .arg(QFileInfo(f.File).fileName())
                 .arg(f.StartLine)
                 .arg(f.EndLine)
                 .arg(f.Line)
                 .arg(f.PrintoutNo)
                 .arg(f.RCPNo)
                 .arg(DateTime::toQDateTime(f.Date).toString(QStringLiteral("yyyy-MM-dd HH:mm")))
                 .arg(f.Type);
    for (const SearchTotals *t : {&r.totals, &r.sales}) {
        s += t == &r.totals ? QStringLiteral("totals") : QStringLiteral("sales");
        for (char c = 'A'; c <= 'G'; ++c)
            s += QStringLiteral(" %1:%2/%3/%4")
                     .arg(QLatin1Char(c))
                     .arg(t->TotalsInTax[c].toString(4, QLatin1Char('.')), t->Taxes[c].toString(4, QLatin1Char('.')),
                          t->TaxRates[c].toString(4, QLatin1Char('.')));
        s += QStringLiteral(" total %1 tax %2 receipts %3-%4\n")
                 .arg(t->FileTotal.toString(4, QLatin1Char('.')), t->FileTaxTotal.toString(4, QLatin1Char('.')))
                 .arg(t->FirstReceiptNo)
                 .arg(t->LastReceiptNo);
    }
    for (const QString &u : r.unreadable)
        s += QStringLiteral("unreadable %1\n").arg(u);
    s += QStringLiteral("searched %1\n").arg(r.filesSearched);
    return s;
}

// The rows, totals and unreadable files of every criterion over the damaged
// days stay exactly those recorded in the golden file (VX_UPDATE_GOLDEN=1
// rewrites it; review every change by hand): a faster reading of the
// documents must neither find nor lose a document nor a damaged file.
TEST(DocumentSearch, DamagedDaysGiveTheRecordedResults)
{
    DamagedDays days;
    const QList<Case> cases = {
        {"nothing set", [](DocumentSearchInput &) {}, {}},
        {"text", [](DocumentSearchInput &i) { i.text = QStringLiteral("Ser żółty"); }, {}},
        {"text nowhere", [](DocumentSearchInput &i) { i.text = QStringLiteral("Herbata"); }, {}},
        {"tax letter", [](DocumentSearchInput &i) { i.ptu = QStringLiteral("C"); }, {}},
        {"exempt", [](DocumentSearchInput &i) { i.ptu = QStringLiteral("ZW. "); }, {}},
        {"tax letter and a text", [](DocumentSearchInput &i) { i.ptu = QStringLiteral("B"), i.text = QStringLiteral("Mleko"); }, {}},
        {"printout range", [](DocumentSearchInput &i) { i.printoutNoFrom = QStringLiteral("520"), i.printoutNoTo = QStringLiteral("540"); }, {}},
        {"document range", [](DocumentSearchInput &i) { i.docNoFrom = QStringLiteral("50"), i.docNoTo = QStringLiteral("70"); }, {}},
        {"dates", [](DocumentSearchInput &i) { i.dateFrom = QDate(2021, 3, 3), i.dateTo = QDate(2021, 3, 6); }, {}},
        {"storno", [](DocumentSearchInput &i) { i.onlyStorno = true; }, {}},
        {"buyer tax id", [](DocumentSearchInput &i) { i.taxPayerId = true; }, {}},
        {"items, all", [](DocumentSearchInput &i) { i.items = {{QStringLiteral("kawa"), QString()}, {QStringLiteral("chleb"), QString()}}, i.allItems = true; }, {}},
        {"invoices", [](DocumentSearchInput &i) { i.documentTypeIndex = 6; }, {}},
        {"receipts", [](DocumentSearchInput &i) { i.documentTypeIndex = 5; }, {}},
        {"tickets with a text", [](DocumentSearchInput &i) { i.documentTypeIndex = 4, i.text = QStringLiteral("Kawa"); }, {}},
    };
    QString actual;
    for (const Case &c : cases) {
        DocumentSearchInput in;
        c.set(in);
        TItemsList items;
        const DocumentSearchResult r = RunDocumentSearch(BuildSearchRec(in, items), days.files, false);
        // Each case is headed by its name, so a golden mismatch can be traced to its criterion.
        actual += QStringLiteral("== %1\n").arg(QLatin1String(c.name)) + searchDigest(r);
    }
    const QString golden = fixturePath(QStringLiteral("search/damaged-days.txt"));
    // Rewrites the golden file from this run and skips, so a rewrite never passes by comparing
    // with itself.
    if (qEnvironmentVariableIntValue("VX_UPDATE_GOLDEN") == 1) {
        QFile f(golden);
        QDir().mkpath(QFileInfo(golden).path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(actual.toUtf8());
        GTEST_SKIP() << "rewrote " << golden.toStdString();
    }
    QFile f(golden);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "missing " << golden.toStdString();
    const QStringList expected = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    const QStringList got = actual.split(QLatin1Char('\n'));
    // Stops at the first differing line and names its number in the golden file; the line counts
    // are compared after that.
    for (qsizetype i = 0; i < qMin(got.size(), expected.size()); ++i)
        ASSERT_EQ(got.at(i).toStdString(), expected.at(i).toStdString()) << "line " << i + 1 << " of " << golden.toStdString();
    EXPECT_EQ(got.size(), expected.size());
}

TEST(FoundDocumentView, MatchingLineMarkedAndScrolledToTheTop)
{
    Fixture &f = fixture();
    // The same filtered lines the view is built from, so the document's line indexes refer to L.
    const QList<QByteArray> L = TDailyReportExtractor::FilterECopyFile(f.day1, true, true);
    const int s = f.discount.firstLine, e = f.discount.lastLine;
    struct
    {
        const char *name;
        int start, end, line;
        int marked;
        int lines;
    } cases[] = {
        {"time line", s, e, f.discount.timeLine + 1, f.discount.timeLine - s, e - s + 1},
        {"first line", s, e, s + 1, 0, e - s + 1}, // marked at the top: nothing to scroll
        {"line outside the document", s, e, e + 5, -1, e - s + 1},
        {"end before start", e, s, s + 1, -1, 0},
        {"end past the file", s, int(L.size()), s + 1, -1, 0},
    };
    for (const auto &c : cases) {
        const FoundDocumentView v = BuildFoundDocumentView(L, c.start, c.end, c.line);
        EXPECT_EQ(v.marked, c.marked) << c.name;
        // The view scrolls the marked line to the top, or stays at 0 when nothing is marked.
        EXPECT_EQ(v.scroll, std::max(c.marked, 0)) << c.name;
        EXPECT_EQ(v.lines.size(), c.lines) << c.name;
    }
    // Attribute fields and markers are gone from the view.
    const FoundDocumentView v = BuildFoundDocumentView(L, s, e, -1);
    for (const QByteArray &l : v.lines) {
        EXPECT_FALSE(l.startsWith("00000000")) << l.constData();
        for (char ch : l)
            EXPECT_FALSE(uchar(ch) == 0xA1 || uchar(ch) == 0xB0) << l.constData();
    }
}

TEST(FoundDocumentView, HiddenLinesAreNotShownNorPrinted)
{
    QTemporaryDir dir;
    ECopyBuilder b{ECopyBuilder::Header{}};
    Document d;
    d.when = at(1, 9, 0);
    d.printoutNo = 1;
    d.items = {Item{QStringLiteral("Chleb"), Currency::fromInt(1), amt("3.50"), 'C'}};
    const Written w = b.addDocument(d);
    b.addCopyOnlyLine(QStringLiteral("KOPIA TYLKO"));
    const QString path = dir.filePath(QStringLiteral("0001.txt"));
    b.save(path);
    QList<QByteArray> L = TDailyReportExtractor::FilterECopyFile(path, true, true);
    FoundDocument row;
    row.File = path;
    row.PrintoutNo = 1;
    row.StartLine = w.firstLine;
    // EndLine is the last index of L, so the range includes the copy-only line.
    row.EndLine = int(L.size()) - 1; // the copy-only line inside the range
    row.Line = row.EndLine + 1;      // and it is the matching one
    const FoundDocumentView v = BuildFoundDocumentView(row);
    EXPECT_EQ(v.marked, -1);
    // The range spans EndLine-StartLine+1 lines and the hidden one is left out, so one fewer is
    // shown.
    EXPECT_EQ(v.lines.size(), row.EndLine - row.StartLine);
    // Three rows of one printout, one apart in the order: printed once.
    FoundDocument other = row;
    other.PrintoutNo = 2;
    // Printouts 1, 2, 1, 1 give two documents. Each is written once with its lines and one more
    // line, and no line keeps the leading zero field.
    const QList<QByteArray> all = AllSearchResultLines({row, other, row, row});
    EXPECT_EQ(all.size(), 2 * (v.lines.size() + 1));
    EXPECT_FALSE(all.first().startsWith("00000000"));
}

TEST(CsvExport, BytesExactly)
{
    Fixture &f = fixture();
    // Fixes the decimal comma and the date and time formats, so the expected bytes do not depend
    // on the machine's settings.
    RegionalFormat rf;
    rf.decimalSeparator = QLatin1Char(',');
    rf.shortDateFormat = QStringLiteral("yyyy-MM-dd");
    rf.longTimeFormat = QStringLiteral("HH:mm:ss");
    ScopedRegionalFormat scoped(rf);
    DocumentSearchInput in;
    in.printoutNoFrom = QStringLiteral("11");
    in.printoutNoTo = QStringLiteral("11");
    TItemsList items;
    DocumentSearchResult r = RunDocumentSearch(BuildSearchRec(in, items), {f.day1}, false);
    ASSERT_FALSE(r.rows.isEmpty());
    // Three copies of the same rows; the export must still write one line per printout.
    r.rows << r.rows << r.rows; // rows of one printout give one line
    const QByteArray csv = CsvExportBytes(r.rows);
    // Lines end in CRLF, so splitting on LF leaves a trailing \r on each line and an empty piece
    // after the last.
    const QList<QByteArray> lines = csv.split('\n');
    ASSERT_EQ(lines.size(), 3); // header, one document, the empty rest
    EXPECT_TRUE(lines.at(0).startsWith("\"LP\";\"Data/Czas\";\"Nr paragonu\";\"NIP nabywcy\";\"Brutto og\xF3\xB3" "em\""));
    EXPECT_TRUE(lines.at(0).endsWith("\"VAT G\";\"Sprzeda\xBF nie podlegaj\xB9" "ca PTU\"\r"));
    const Currency total = f.discount.total, tax = f.discount.totalTax;
    // The expected line opens with the row counter 1, the date and time, receipt 2 and an empty
    // buyer id, followed by gross, net (gross minus tax) and tax with a decimal comma.
    const QByteArray expectStart = "\"1\";\"2021-03-01 09:30:00\";\"2\";\"\";\"" + toCp1250(total.toString(2, QLatin1Char(',')))
        + "\";\"" + toCp1250((total - tax).toString(2, QLatin1Char(','))) + "\";\""
        + toCp1250(tax.toString(2, QLatin1Char(','))) + "\";";
    EXPECT_EQ(lines.at(1).left(expectStart.size()), expectStart);
    EXPECT_TRUE(lines.at(1).endsWith("\"0,00\"\r"));
    // Twenty-eight separators make 29 fields, the same count as the header.
    EXPECT_EQ(lines.at(1).count(';'), 28);
    // A quote inside a field is doubled.
    TPLUList list;
    BuildProductList(r.rows, list);
    QStringList plu;
    list.FillCSVList(plu);
    EXPECT_TRUE(plu.join(QLatin1Char('\n')).contains(QStringLiteral("\"\"Złota\"\"")));
}

// Returns a visible marker instead of failing, so a comparison shows a missing file plainly.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

void put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Writes beyond aBytes into any file fail with EFBIG while it lives (root
// included): a disc that fills up in the middle of a write.
struct FileSizeLimit
{
    // The limits at construction, restored by the destructor.
    rlimit saved{};
    void (*savedHandler)(int) = nullptr;
    explicit FileSizeLimit(rlim_t aBytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        // Ignoring SIGXFSZ makes an oversized write fail with EFBIG instead of ending the test
        // process.
        savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = saved;
        l.rlim_cur = aBytes;
        // Only the soft limit is lowered, so the destructor can raise it again.
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedHandler);
    }
};

// Writes that fail for root as for anyone: the earlier file stays whole,
// nothing half-written is left beside it, and the error names the file.
TEST(CsvExport, FailedWriteLeavesTheEarlierFile)
{
    QTemporaryDir dir;
    const QString earlier = dir.filePath(QStringLiteral("earlier.csv"));
    put(earlier, "earlier");
    // The chosen name is a folder (holding the earlier file).
    const QString folder = dir.filePath(QStringLiteral("folder.csv"));
    ASSERT_TRUE(QDir().mkpath(folder));
    put(folder + QStringLiteral("/inside.csv"), "inside");
    // The chosen name's folder is a regular file.
    const QString notAFolder = dir.filePath(QStringLiteral("plik"));
    put(notAFolder, "plik");

    // True only for an EFileError whose message names the path. False when nothing is thrown; any
    // other exception leaves the test.
    auto fails = [](const QString &path) {
        try {
            // Even with no rows the export writes its header line, which is what runs into the
            // size limit below.
            ExportFoundDocumentsCsv({}, path);
        } catch (const EFileError &e) {
            EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
            return true;
        }
        return false;
    };
    EXPECT_TRUE(fails(folder));
    EXPECT_EQ(contents(folder + QStringLiteral("/inside.csv")), QByteArray("inside"));
    EXPECT_TRUE(fails(notAFolder + QStringLiteral("/out.csv")));
    EXPECT_EQ(contents(notAFolder), QByteArray("plik"));
    {
        FileSizeLimit limit(16); // the header line alone is longer
        EXPECT_TRUE(fails(earlier));
    }
    EXPECT_EQ(contents(earlier), QByteArray("earlier"));
    // After all three failures the folder holds only the files put there, with no partial or
    // temporary file left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("earlier.csv"), QStringLiteral("plik")}));

    // From the tab: "Eksport" onto the folder says why in a box.
    HeadlessUi ui;
    Fixture &f = fixture();
    TSearchReceiptPanel panel;
    // The panel searches whatever this callback returns, so only day1 is searched.
    panel.filesToSearch = [&] { return QStringList{f.day1}; };
    panel.SearchBTClick();
    ASSERT_TRUE(panel.EksportBT->isEnabled());
    // Answers the next save dialog with the folder's path, so the export fails the same way it
    // does above.
    ui.queueFileName(folder);
    ui.expectBox(QStringLiteral("Nie można zapisać pliku ") + folder);
    panel.EksportBT->click();
    EXPECT_EQ(ui.boxes().size(), 1);
    EXPECT_EQ(contents(folder + QStringLiteral("/inside.csv")), QByteArray("inside"));
}

// Each document's items are counted once, whatever the number of rows pointing at it.
TEST(ProductList, SumsTheItemsOfEachDocumentOnce)
{
    Fixture &f = fixture();
    DocumentSearchInput in;
    in.text = QStringLiteral("Chleb");
    TItemsList items;
    DocumentSearchResult r = RunDocumentSearch(BuildSearchRec(in, items), {f.day1}, false);
    r.rows << r.rows; // repeated rows add nothing
    TPLUList list;
    BuildProductList(r.rows, list);
    QStringList text;
    list.FillCSVList(text);
    const QString all = text.join(QLatin1Char('\n'));
    // Chleb: 2 + 1 + 1 pieces, in three documents.
    EXPECT_TRUE(all.contains(QStringLiteral("\"Chleb\";\"4,00\""))) << all.toStdString();
    EXPECT_EQ(list.Count(), 3); // Chleb, Mleko, Kawa
}

TEST(SearchTab, SearchShowsRowsTotalsAndTheMarkedLine)
{
    HeadlessUi ui;
    Fixture &f = fixture();
    TSearchReceiptPanel panel;
    panel.resize(900, 500);
    panel.filesToSearch = [&] { return f.files(); };
    panel.show();
    panel.SearchTextEd->setText(QStringLiteral("Kawa"));
    // The broken file's box is expected before the search, because the search reports it when it
    // meets the file.
    ui.expectBox(QStringLiteral("0002.txt"));
    panel.SearchBTClick();
    // Kawa is in printout 11 only.
    ASSERT_EQ(panel.RCPSet->count(), 1);
    const FoundDocument *sel = panel.SelectedDocument();
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(sel->PrintoutNo, 11);
    ASSERT_GE(panel.MarkedLine(), 0);
    const QTextBlock b = panel.ReceiptMemo->document()->findBlockByNumber(panel.MarkedLine());
    EXPECT_TRUE(b.text().contains(QStringLiteral("Kawa")));
    // The marked line is drawn in red.
    EXPECT_EQ(b.begin().fragment().charFormat().foreground().color(), QColor(Qt::red));
    EXPECT_TRUE(panel.CheckReceiptBT->isEnabled());
    // The grid holds the per-letter totals, so a document with letters has more than one row.
    EXPECT_GT(panel.TotalsGrid->rowCount(), 1);
    EXPECT_EQ(panel.FoundCountLabel->text(), QStringLiteral("Znaleziono 1 dokument"));
    // The status line says it at once, in place of the count of files searched.
    ASSERT_FALSE(ui.statusTexts().isEmpty());
    EXPECT_EQ(ui.statusTexts().last(), QStringLiteral("Znaleziono 1 dokument.")) << ui.statusTexts().join(QLatin1Char('|')).toStdString();

    // Nothing found: the message, the view empty, "Sprawdź" off.
    panel.SearchTextEd->setText(QStringLiteral("nie ma takiego"));
    // Index 6 restricts the search to invoices, so the not-found box names invoices.
    panel.DocumentType->setCurrentIndex(6);
    ui.expectBox(QStringLiteral("0002.txt"));
    ui.expectBox(QStringLiteral("Nie znaleziono faktur"));
    panel.SearchBTClick();
    EXPECT_EQ(panel.SelectedDocument(), nullptr);
    EXPECT_TRUE(panel.ReceiptMemo->toPlainText().isEmpty());
    EXPECT_FALSE(panel.CheckReceiptBT->isEnabled());
    EXPECT_EQ(panel.FoundCountLabel->text(), QStringLiteral("Znaleziono 0 dokumentów"));
    EXPECT_EQ(ui.statusTexts().last(), QStringLiteral("Znaleziono 0 dokumentów."));
}

// The number of documents found, said in the Polish form for the number.
TEST(SearchTab, TheNumberFoundIsSaidInItsPolishForm)
{
    struct Case
    {
        // Found is the count searched out, shown the count left after the filters; they differ
        // only when a filter hides rows.
        int found, shown;
        bool cancelled;
        const char16_t *text;
    };
    // The noun follows the last digits: 1 gives dokument, a last digit of 2 to 4 gives dokumenty
    // unless the last two are 12 to 14, and everything else gives dokumentów. So 22 and 104 take
    // dokumenty, while 12, 21 and 112 take dokumentów. A smaller shown count adds ", pokazano" and
    // a cancelled search adds "(przerwano)".
    const Case cases[] = {
        {0, 0, false, u"Znaleziono 0 dokumentów"},
        {1, 1, false, u"Znaleziono 1 dokument"},
        {2, 2, false, u"Znaleziono 2 dokumenty"},
        {4, 4, false, u"Znaleziono 4 dokumenty"},
        {5, 5, false, u"Znaleziono 5 dokumentów"},
        {11, 11, false, u"Znaleziono 11 dokumentów"},
        {12, 12, false, u"Znaleziono 12 dokumentów"},
        {14, 14, false, u"Znaleziono 14 dokumentów"},
        {21, 21, false, u"Znaleziono 21 dokumentów"},
        {22, 22, false, u"Znaleziono 22 dokumenty"},
        {104, 104, false, u"Znaleziono 104 dokumenty"},
        {112, 112, false, u"Znaleziono 112 dokumentów"},
        {1000, 1000, false, u"Znaleziono 1000 dokumentów"},
        {3, 1, false, u"Znaleziono 3 dokumenty, pokazano 1"},
        {2, 2, true, u"Znaleziono 2 dokumenty (przerwano)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TSearchReceiptPanel::FoundCountText(c.found, c.shown, c.cancelled), QString::fromUtf16(c.text))
            << c.found;
}

TEST(SearchTab, CancelledFiltersAndSorting)
{
    HeadlessUi ui;
    Fixture &f = fixture();
    TSearchReceiptPanel panel;
    panel.filesToSearch = [&] { return QStringList{f.day1}; };
    // The label stays empty until a search has run.
    EXPECT_EQ(panel.FoundCountLabel->text(), QString());
    panel.SearchBTClick();
    auto shown = [&] { return printouts(panel.VisibleRows()); };
    EXPECT_EQ(shown(), (QList<qint32>{10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(panel.FoundCountLabel->text(), QStringLiteral("Znaleziono 6 dokumentów"));
    // Only cancelled printout 12 remains; the label keeps the six found and adds the one shown.
    panel.OnlyCancelledRcpChb->click();
    EXPECT_EQ(shown(), (QList<qint32>{12}));
    EXPECT_EQ(panel.FoundCountLabel->text(), QStringLiteral("Znaleziono 6 dokumentów, pokazano 1"));
    // The two cancelled filters exclude each other: ticking hide unticks only-cancelled and leaves
    // the other five.
    panel.HideCanceledChb->click();
    EXPECT_FALSE(panel.OnlyCancelledRcpChb->isChecked());
    EXPECT_EQ(shown(), (QList<qint32>{10, 11, 13, 14, 15}));
    EXPECT_EQ(panel.FoundCountLabel->text(), QStringLiteral("Znaleziono 6 dokumentów, pokazano 5"));
    // The first click sorts by the column and the second reverses it, which gives descending
    // printouts.
    panel.SortByColumn(0);
    panel.SortByColumn(0);
    EXPECT_EQ(shown(), (QList<qint32>{15, 14, 13, 11, 10}));
    // Picking a date ticks its box.
    panel.PrintoutDateFromEd->setDate(QDate(2021, 3, 2));
    EXPECT_TRUE(panel.UsePrintoutDateFromChb->isChecked());
    const std::optional<QList<QByteArray>> all = panel.GetAllSearchResults();
    ASSERT_TRUE(all.has_value());
    // Each of the five visible documents ends with one empty line in the combined output.
    EXPECT_EQ(all->count(QByteArray()), 5);
}

// "Inwentaryzacja", "Wydruk": the product list opens as a preview beside the window.
TEST(SearchTab, ProductListOpensAsAPreview)
{
    HeadlessUi ui;
    Fixture &f = fixture();
    QMdiArea area;
    auto *panel = new TSearchReceiptPanel;
    area.addSubWindow(panel);
    area.resize(900, 600);
    area.show();
    panel->filesToSearch = [&] { return QStringList{f.day1}; };
    // Runs once the dialog's own event loop is going and accepts it with its default choice.
    QTimer::singleShot(0, [] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            d->accept(); // "Format danych" with "Wydruk"
    });
    panel->PLUListBTClick();
    TMyPreviewForm *preview = nullptr;
    // The preview opens as a sibling subwindow in the same area, so it is looked for there.
    for (QMdiSubWindow *sub : area.subWindowList())
        if (auto *p = qobject_cast<TMyPreviewForm *>(sub->widget()))
            preview = p;
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->ReportTitle, QStringLiteral("Lista Towarów"));
    EXPECT_GT(preview->pageCount(), 0);
}

// "Plik CSV": the product list goes to the data folder, the status bar names
// it, and the desktop's program for CSV files opens it; where there is none,
// a box says so (the file stays written).
TEST(SearchTab, TheProductListAsCsvIsNamedAndOpened)
{
    HeadlessUi ui;
    Fixture &f = fixture();
    TSearchReceiptPanel panel;
    panel.filesToSearch = [&] { return QStringList{f.day1}; };
    const QString csv = GetDataPath() + QStringLiteral("inventory.csv");
    // Picks the CSV option in the format dialog before accepting it, once the dialog is modal.
    const auto chooseCsv = [] {
        QTimer::singleShot(0, [] {
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!d)
                return;
            if (auto *option = d->findChild<QRadioButton *>(QStringLiteral("OptionsCSVRG")))
                option->setChecked(true);
            d->accept();
        });
    };
    // Runs once with a program associated with CSV files and once without; the file is written and
    // named in the status bar either way.
    for (const bool viewer : {true, false}) {
        QFile::remove(csv);
        ui.setAssociatedProgram(viewer);
        if (!viewer)
            ui.expectBox(QStringLiteral("Nie można otworzyć pliku %1: brak programu skojarzonego")
                             .arg(QDir::toNativeSeparators(csv)));
        chooseCsv();
        panel.PLUListBTClick();
        EXPECT_TRUE(QFile::exists(csv)) << viewer;
        ASSERT_FALSE(ui.statusTexts().isEmpty());
        EXPECT_EQ(ui.statusTexts().last(), QStringLiteral("Zapisano plik: ") + QDir::toNativeSeparators(csv));
        EXPECT_TRUE(ui.pendingExpectations().isEmpty());
    }
    // Only the run with an associated program opened the file.
    EXPECT_EQ(ui.opened(), QStringList{csv});
}

// A single dump file opened in the window: no header decides, every document
// is searched, and the receipt-based sales summary of what was found goes to
// the periodic-report tab; a search of stored daily reports leaves it alone.
TEST(SearchTab, DumpFileSearchSummarisesTheFoundDocuments)
{
    HeadlessUi ui;
    ScopedTestFolders folders;
    // A default regional format, so the summary prints amounts with a dot and dates as expected
    // below.
    ScopedRegionalFormat regional(RegionalFormat{});
    QTemporaryDir dir;
    ECopyBuilder::Header h;
    // A header that no search would pass: it is not read for a dump.
    h.firstPrintout = h.lastPrintout = QStringLiteral("1");
    h.firstReceipt = h.lastReceipt = QStringLiteral("1");
    ECopyBuilder b(h);
    Document d;
    d.when = at(4, 9, 15);
    d.printoutNo = 20;
    d.docNo = 7;
    d.items = {Item{QStringLiteral("Kawa"), Currency::fromInt(1), amt("123.00"), 'A'},
               Item{QStringLiteral("Bułka"), Currency::fromInt(1), amt("54.00"), 'B'}};
    b.addDocument(d);
    Document c; // cancelled: no number
    c.when = at(4, 9, 30);
    c.printoutNo = 21;
    c.withTimeLine = false;
    c.items = {Item{QStringLiteral("Bułka"), Currency::fromInt(1), amt("54.00"), 'B'}};
    b.addDocument(c);
    Document e; // the last found carries no letter A
    e.when = at(5, 18, 40);
    e.printoutNo = 22;
    e.docNo = 9;
    e.items = {Item{QStringLiteral("Bułka"), Currency::fromInt(1), amt("54.00"), 'B'}};
    b.addDocument(e);
    const QString dump = dir.filePath(QStringLiteral("zrzut.txt"));
    b.save(dump);

    TZELKBPrinoutsForm w;
    w.OpenFile(dump);
    w.SearchPanel->PrintoutNoFromEd->setText(QStringLiteral("20"));
    w.SearchPanel->SearchBTClick();
    // The cancelled printout 21 is found as well, even though the summary counts nothing from it.
    EXPECT_EQ(printouts(w.SearchPanel->VisibleRows()), (QList<qint32>{20, 21, 22}));
    // Spaces are collapsed so the checks do not depend on the summary's column padding.
    QStringList lines = w.RangeReportMemo->toPlainText().split(QLatin1Char('\n'));
    for (QString &l : lines)
        l = l.simplified();
    // Returns the nth line starting with a prefix. Od and Do appear twice, first for receipt
    // numbers 7 to 9 and then for the dates.
    auto line = [&](const QString &start, int nth = 0) {
        for (const QString &l : lines)
            if (l.startsWith(start) && nth-- == 0)
                return l;
        return QString();
    };
    EXPECT_EQ(lines.value(0), QStringLiteral("Podsumowanie sprzedaży na podstawie paragonów"));
    EXPECT_EQ(line(QStringLiteral("Od:"), 0), QStringLiteral("Od: 7"));
    EXPECT_EQ(line(QStringLiteral("Do:"), 0), QStringLiteral("Do: 9"));
    EXPECT_EQ(line(QStringLiteral("Od:"), 1), QStringLiteral("Od: 2021-03-04 09:15:00"));
    EXPECT_EQ(line(QStringLiteral("Do:"), 1), QStringLiteral("Do: 2021-03-05 18:40:00"));
    // The cancelled receipt adds nothing; each letter's tax at its own rate.
    EXPECT_EQ(line(QStringLiteral("Kwota PTU A")), QStringLiteral("Kwota PTU A 23.00"));
    EXPECT_EQ(line(QStringLiteral("Kwota PTU B")), QStringLiteral("Kwota PTU B 8.00"));
    EXPECT_EQ(line(QStringLiteral("Kwota PTU C")), QStringLiteral("Kwota PTU C 0.00"));
    EXPECT_EQ(line(QStringLiteral("SP.OP.A")), QStringLiteral("SP.OP.A 100.00"));
    EXPECT_EQ(line(QStringLiteral("SP.OP.B")), QStringLiteral("SP.OP.B 100.00"));
    EXPECT_EQ(line(QStringLiteral("Należność")), QStringLiteral("Należność: 231.00"));

    // Nothing found: the summary of nothing, not the earlier one.
    w.SearchPanel->SearchTextEd->setText(QStringLiteral("nie ma takiego"));
    ui.expectBox(QStringLiteral("Nie znaleziono"));
    w.SearchPanel->SearchBTClick();
    // A search that finds nothing still writes the summary heading, with none of the earlier
    // amounts in it.
    EXPECT_TRUE(w.RangeReportMemo->toPlainText().contains(QStringLiteral("Należność:")));
    EXPECT_FALSE(w.RangeReportMemo->toPlainText().contains(QStringLiteral("231.00")));

    // Stored daily reports: the header decides and no summary is written.
    TZELKBPrinoutsForm stored;
    TPrintoutRow row;
    row.File = fixture().day1;
    // A stored daily report row makes this a search of stored copies, where the header is read and
    // no summary is written.
    stored.PrintoutsSet->append(row);
    stored.SearchPanel->SearchBTClick();
    EXPECT_FALSE(stored.SearchPanel->VisibleRows().isEmpty());
    EXPECT_TRUE(stored.RangeReportMemo->toPlainText().isEmpty());
}

} // namespace
