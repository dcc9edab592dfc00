// Daily reports read back from the electronic copy into fiscal-memory records,
// with the side records they show and the texts the verification needs.
#include "RecordsTestSupport.h"
#include "emulators/ECopyBuilder.h"
#include "foundation/CodePage.h"
#include "foundation/RegionalFormat.h"
#include "printer/FMRecord.h"
#include "records/DailyReportExtractor.h"
#include "records/ECopyMarkers.h"
#include "records/TextFileReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ecopy;

namespace {

QDateTime at(int h, int m)
{
    return QDateTime(QDate(2020, 11, 5), QTime(h, m));
}

TDateTime dt(int h, int m)
{
    return DateTime::fromQDateTime(at(h, m));
}

DailyReport report()
{
    DailyReport r;
    r.when = at(21, 3);
    r.reportNo = 57;
    r.printoutNo = 512;
    r.sale = {{'A', amt("100")}, {'E', amt("10")}};
    r.invoiceSale = {{'A', amt("50")}};
    r.cumulativeTax = {{'A', amt("1000")}, {'B', amt("81.5")}};
    r.cumulativeTotal = amt("9999.99");
    r.receiptCount = 12;
    r.invoiceCount = 1;
    r.firstSale = at(8, 1);
    r.lastSale = at(20, 15);
    r.resetBlock = true;
    r.dbChanges = 3;
    r.cancelledTotal = amt("12.50");
    r.cancelledCount = 2;
    return r;
}

struct Sink
{
    QList<RFMRecord> records;
    TAddRecord fn()
    {
        return [this](const RFMRecord &r) { records.append(r); };
    }
    QList<int> kinds() const
    {
        QList<int> out;
        for (const RFMRecord &r : records)
            out.append(r.RecordType);
        return out;
    }
};

QString save(const QTemporaryDir &dir, const ECopyBuilder &b, const char *name = "0057.txt")
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    b.save(path);
    return path;
}

QString saveBytes(const QTemporaryDir &dir, const QByteArray &bytes, const char *name = "0057.txt")
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    return path;
}

// A receipt before the report, as a day's file has.
void receiptBefore(ECopyBuilder &b)
{
    Document d;
    d.when = at(9, 0);
    d.printoutNo = 500;
    d.items = {Item{QStringLiteral("Chleb"), amt("1"), amt("3.50"), 'C'}};
    b.addDocument(d);
}

} // namespace

// A receipt is written before the report, so the parser has to find the report after other
// content. The flag passed to Parse is true here, and the sink then gets a tax-rate record first;
// SideRecordsInTheirOrder passes false and gets no such record from the report itself.
TEST(DailyReportParse, EveryFieldOfTheReport)
{
    // The default regional format gives the ',' forms expected below. The scope restores the
    // previous format when the test ends.
    ScopedRegionalFormat fmt{RegionalFormat{}};
    QTemporaryDir dir;
    ECopyBuilder b(ECopyBuilder::Header{});
    receiptBefore(b);
    b.addDailyReport(report());
    Sink sink;
    TDailyReportExtractor x(sink.fn());
    const RFMRecord r = x.Parse(save(dir, b), true);

    EXPECT_EQ(r.RecordType, fmrtNewDailyReport);
    EXPECT_EQ(r.ReportPrintoutNo, QByteArray("000512"));
    EXPECT_EQ(r.ReportNumber, QByteArray("0057"));
    EXPECT_EQ(r.Date, dt(21, 3));
    // The list is indexed by letter minus 'A'. E keeps its '.' form, and F and G are expected
    // empty.
    const QList<QByteArray> rates = {"23,00", "8,00", "5,00", "0,00", "98.99", "", ""};
    for (char c = 'A'; c <= 'G'; ++c) {
        EXPECT_EQ(r.PTU[c], rates.at(c - 'A')) << c;
        // With the flag true, every letter's statistics start at "99,99" and unused, as
        // feedReadOut sets them at a read-out's first tax change.
        EXPECT_EQ(r.Status.PTUStat[c], QByteArray("99,99"));
        EXPECT_EQ(r.Status.PTUUsed[c], tsUnused);
    }
    EXPECT_EQ(r.Sale['A'], QByteArray("100"));
    // 118,7 is the 100 sale plus an 18.70 tax line. That is consistent with 23% taken out of the
    // gross: 100 × 23 / 123 = 18.70.
    EXPECT_EQ(r.Total['A'], QByteArray("118,7")); // sale and tax lines summed, regional form
    EXPECT_EQ(r.Sale['E'], QByteArray("10"));
    EXPECT_EQ(r.Total['E'], QByteArray("10"));
    EXPECT_EQ(r.InvoiceSale['A'], QByteArray("50"));
    // Likewise 50 + 9.35 (50 × 23 / 123) = 59,35.
    EXPECT_EQ(r.TotalInvoice['A'], QByteArray("59,35"));
    // Some fields keep a plain two-decimal '.' form, while others follow the regional separator.
    // Each field's expected form has to be checked on its own.
    EXPECT_EQ(r.TotalPTU['A'], QByteArray("1000.00"));
    EXPECT_EQ(r.TotalPTU['B'], QByteArray("81.50"));
    // 28.05 = 18.70 + 9.35. E adds no tax.
    EXPECT_EQ(r.TotalTax, QByteArray("28.05"));
    // 1081,5 is the cumulative A and B taxes, 1000 + 81.5.
    EXPECT_EQ(r.TotalTaxFromBegin, QByteArray("1081,5"));
    // 160.00 = 100 + 10 + 50, the sales with the invoice sale.
    EXPECT_EQ(r.TotalSale, QByteArray("160.00"));
    EXPECT_EQ(r.TotalSaleFromBegin, QByteArray("9999,99"));
    EXPECT_EQ(r.ReceiptCount, QByteArray("12"));
    EXPECT_EQ(r.InvoiceCount, QByteArray("1"));
    EXPECT_EQ(r.FirstSale, dt(8, 1));
    EXPECT_EQ(r.LastSale, dt(20, 15));
    EXPECT_EQ(x.DailyReportVersion, 1);
    EXPECT_EQ(r.DBChangeCount, QByteArray("3"));
    EXPECT_EQ(r.CancelledReceiptTotal, QByteArray("12,5"));
    EXPECT_EQ(r.CancelledReceiptCount, QByteArray("2"));
    EXPECT_EQ(r.ECopyCRC, QByteArray("5F3A9C017BD2E4A8"));
    // report() sets no fiscalisation, so the date stays zero (compare the check on
    // daily.FiscalizationDate in the next test).
    EXPECT_EQ(r.FiscalizationDate, 0.0);
    EXPECT_EQ(x.LineLen(), 40);

    // The sink: the report's own rates (first file), the reset, the report.
    ASSERT_EQ(sink.kinds(), (QList<int>{fmrtPTUChange, fmrtRAMReset2013, fmrtNewDailyReport}));
    EXPECT_EQ(sink.records.at(0).PTU['A'], QByteArray("23,00"));
    const RFMRecord &reset = sink.records.at(1);
    // The reset keeps its own time, 20:03, an hour before the report.
    EXPECT_EQ(reset.Date, dt(20, 3));
    EXPECT_EQ(reset.ResetNumber, QByteArray("0003"));
    EXPECT_EQ(reset.ResetReason, QByteArray("1"));
    EXPECT_EQ(reset.ResetDBCount, QByteArray("1"));
    EXPECT_TRUE(reset.SaleAfterReset);
    // The record handed to the sink equals the one Parse returns.
    EXPECT_EQ(sink.records.at(2), r);

    // The regional decimal separator decides the regional form.
    RegionalFormat dot;
    dot.decimalSeparator = QLatin1Char('.');
    ScopedRegionalFormat dotFmt(dot);
    // The extractor also works without a sink. Here it parses the same file, with only the decimal
    // separator changed.
    TDailyReportExtractor y;
    EXPECT_EQ(y.Parse(save(dir, b), true).Total['A'], QByteArray("118.7"));
}

// Every side block is set in one report, so the order in which they reach the sink can be checked
// in a single pass.
TEST(DailyReportParse, SideRecordsInTheirOrder)
{
    QTemporaryDir dir;
    ECopyBuilder b(ECopyBuilder::Header{});
    // Only A and B are given, so C must come back empty.
    b.addTaxRateChange(400, at(7, 0), {{'A', QStringLiteral("22,00")}, {'B', QStringLiteral("7,00")}});
    receiptBefore(b);
    DailyReport r = report();
    r.currencyChange = QStringLiteral("EUR");
    r.currencyDate = at(10, 0);
    r.fiscalisation = at(6, 30);
    r.endOfFiscalMode = at(21, 0);
    b.addDailyReport(r);
    Sink sink;
    TDailyReportExtractor x(sink.fn());
    // With false, the statistics are left untouched; the last check below expects PTUStat['A'] to
    // be empty.
    const RFMRecord daily = x.Parse(save(dir, b), false);

    // A further file: the tax-rate change printout first (dated as the report's
    // printout), then the currency change, the reset, the end of fiscal mode
    // (found after the other blocks too), the report.
    ASSERT_EQ(sink.kinds(),
              (QList<int>{fmrtPTUChange, fmrtCurrencyChange, fmrtRAMReset2013, fmrtEndOfData, fmrtNewDailyReport}));
    EXPECT_EQ(sink.records.at(0).PTU['A'], QByteArray("22,00"));
    EXPECT_EQ(sink.records.at(0).PTU['C'], QByteArray());
    // The rate change is dated to the whole day at midnight, not to its own 07:00.
    EXPECT_EQ(sink.records.at(0).Date, DateTime::fromQDate(QDate(2020, 11, 5)));
    EXPECT_EQ(sink.records.at(1).Currency.Name, QByteArray("EUR"));
    EXPECT_EQ(sink.records.at(1).Currency.RecordDate, dt(10, 0));
    EXPECT_EQ(sink.records.at(3).Date, dt(21, 0));
    EXPECT_EQ(daily.FiscalizationDate, dt(6, 30));
    EXPECT_EQ(daily.ReportNumber, QByteArray("0057"));
    EXPECT_EQ(daily.Status.PTUStat['A'], QByteArray()); // not the first file

    // In report number 1 the currency is set for the first time.
    ECopyBuilder first(ECopyBuilder::Header{});
    // r is reused with all its side blocks. Only the report number changes, and the currency
    // record becomes fmrtFirstCurrencySet.
    r.reportNo = 1;
    first.addDailyReport(r);
    Sink sink1;
    TDailyReportExtractor y(sink1.fn());
    // This builder has no rate-change block, yet fmrtPTUChange still comes first, because the flag
    // is true.
    y.Parse(save(dir, first, "0001.txt"), true);
    EXPECT_EQ(sink1.kinds(),
              (QList<int>{fmrtPTUChange, fmrtFirstCurrencySet, fmrtRAMReset2013, fmrtEndOfData, fmrtNewDailyReport}));
}

TEST(DailyReportParse, OnlyTheReportsOwnTimeIsAdded)
{
    QTemporaryDir dir;
    ECopyBuilder b(ECopyBuilder::Header{});
    DailyReport r = report();
    // Extra time lines are written into the report, but Date must still be the report's own 21:03.
    r.extraTimeLines = 2;
    b.addDailyReport(r);
    TDailyReportExtractor x;
    EXPECT_EQ(x.Parse(save(dir, b), true).Date, dt(21, 3));
}

TEST(DailyReportParse, ReportsThatDoNotReadAreErrors)
{
    QTemporaryDir dir;
    ECopyBuilder b(ECopyBuilder::Header{});
    b.addDailyReport(report());
    const QByteArray good = b.bytes();
    struct Case
    {
        const char *name;
        QByteArray from, to;
    };
    // Each case breaks the good bytes by one substitution. Every case must end in the same
    // format-error message.
    const QList<Case> cases = {
        {"a rate line with a letter past G", " PTU  D", " PTU  H"},
        {"a sale line with a letter past G", " SP.ZW.E", " SP.ZW.X"},
        {"a sale line without an amount", " SP.OP.A                          100,00", " SP.OP.A                            brak"},
        {"no cumulative section", toCp1250(QStringLiteral("NARASTAJĄCO")), "PODSUMOWANIE"},
        {"no report marker", "\xA7\xA9", "  "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bad = good;
        // If the marker were missing, replace would change nothing and the case would not test
        // what its name says.
        ASSERT_TRUE(bad.contains(c.from));
        bad.replace(c.from, c.to);
        // A fresh extractor is used for each case, so one case's state cannot carry into the next.
        TDailyReportExtractor x;
        try {
            x.Parse(saveBytes(dir, bad), true);
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Błędny format pliku"));
        }
    }
    // A report cut short fails too, without reading past the list.
    const QList<QByteArray> lines = TextFileReader::splitLines(good);
    QByteArray cut;
    // The last 12 lines are dropped, so the report ends partway through and Parse must throw
    // rather than index past the end.
    for (int i = 0; i < lines.size() - 12; ++i)
        cut += lines.at(i) + "\r\n";
    TDailyReportExtractor x;
    EXPECT_THROW(x.Parse(saveBytes(dir, cut), true), Exception);
    // A file of nine repeated short lines holding no report also throws.
    EXPECT_THROW(x.Parse(saveBytes(dir, QByteArray("00000000\xA7\r\n").repeated(9), "cache.txt"), true), Exception);
}

TEST(DailyReportParse, TaxRatesStopAtAnUnreadableLine)
{
    const QList<QByteArray> lines = {" PTU  A    23,00 %", " PTU  Z    8,00 %", "~~~~"};
    RFMRecord r;
    int index = 0;
    TDailyReportExtractor x;
    // The invalid letter Z stops the parse. index is left on that line (1), and the rate read
    // before it is kept.
    EXPECT_FALSE(x.ParseTaxRates(lines, index, r, false));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(r.PTU['A'], QByteArray("23,00"));
    index = 0;
    // A single valid line with no closing line after it still returns false. index is reset first
    // because the previous call moved it.
    EXPECT_FALSE(x.ParseTaxRates({" PTU  A    23,00 %"}, index, r, false)); // no closing line
}

TEST(DailyReportParse, CurrencyChangeAndResetBlocks)
{
    RFMRecord c;
    // Leading spaces and the label are skipped, and the name is trimmed. The same date and time
    // fill both Date and RecordDate.
    TDailyReportExtractor::ParseCurrencyChange("  05-11-2020 10:00    Waluta: EUR ", c);
    EXPECT_EQ(c.Currency.Name, QByteArray("EUR"));
    EXPECT_EQ(c.Date, dt(10, 0));
    EXPECT_EQ(c.Currency.RecordDate, dt(10, 0));
    TDailyReportExtractor::ParseCurrencyChange("05-11-2020 10:00 PLN", c);
    // "05-11-" is six characters, so the name is everything from the seventh on: "2020 10:00 PLN".
    EXPECT_EQ(c.Currency.Name, QByteArray("2020 10:00 PLN")); // no label: from the 7th character

    struct Case
    {
        QString title;
        TResetType type;
        bool star;
    };
    // Each title maps to a reset type. A trailing '*' sets SaleAfterReset, and a title that is not
    // recognised gives type 0.
    const QList<Case> cases = {
        {QStringLiteral("ZEROWANIE BAZY TOW."), rtDBFiscal, false},
        {QStringLiteral("ZEROWANIE BAZY I PAMIĘCI PODRĘCZNEJ *"), rtECopyMemory, true},
        {QStringLiteral("Z E R O W A N I E"), TResetType(0), false},
    };
    for (const Case &k : cases) {
        Sink sink;
        TDailyReportExtractor x(sink.fn());
        // The block is a title, a separator, a date, a number and the reason "  2 ", followed by
        // two further lines.
        const QList<QByteArray> lines = {toCp1250(k.title), "----", " Data: 05-11-2020 20:03", " Numer: 0004", "  2 ",
                                         " inna linia", "dalej"};
        int index = 0;
        x.ParseRamReset(lines, index);
        // index ends on "dalej", so the block took the title through "inna linia". The reason is
        // trimmed to "2", and with no count line the DB count stays empty.
        EXPECT_EQ(index, 6);
        ASSERT_EQ(sink.records.size(), 1);
        EXPECT_EQ(sink.records.first().ResetType, k.type);
        EXPECT_EQ(sink.records.first().SaleAfterReset, k.star);
        EXPECT_EQ(sink.records.first().ResetReason, QByteArray("2"));
        EXPECT_EQ(sink.records.first().ResetDBCount, QByteArray());
        EXPECT_EQ(sink.records.first().Date, dt(20, 3));
    }
}

TEST(DailyReportParse, PrintedTextHashAndUniqueNumber)
{
    QTemporaryDir dir;
    ECopyBuilder b(ECopyBuilder::Header{});
    receiptBefore(b);
    DailyReport r = report();
    r.taxiLabel = QStringLiteral("Nr rejestr.: WX 12345");
    // Written gives the line indices the builder used for the report, from its first line to its
    // time line.
    const Written w = b.addDailyReport(r);
    const QString path = save(dir, b);
    TDailyReportExtractor x;
    const QList<QByteArray> lines = x.LoadFile(path);
    QByteArray expected;
    // The expected text is those lines inclusive, each ending with CRLF.
    for (int i = w.firstLine; i <= w.timeLine; ++i)
        expected += lines.at(i) + "\r\n";
    EXPECT_EQ(x.ParseDailyReportText(path), expected);
    EXPECT_EQ(x.ExtractSerialNumber(path), QByteArray("ABC12345678"));
    // The digits are taken from the hash line with its letters and spaces dropped, even when a
    // registration-number line is present.
    EXPECT_EQ(x.ExtractDailyHashNumber(path), QByteArray("12345678")); // "AB 12 34 56 78"

    ECopyBuilder late(ECopyBuilder::Header{});
    r.taxiLabel.clear();
    // A hash with an inner space still gives the eight digits without the space.
    r.hash = QStringLiteral("123456 78");
    late.addDailyReport(r);
    const QString latePath = save(dir, late, "0058.txt");
    EXPECT_EQ(x.ExtractDailyHashNumber(latePath), QByteArray("12345678"));
    EXPECT_EQ(x.GetPrintoutLen(latePath), 40);

    // In a file with no report, the two extractors return empty, while the report text throws.
    const QString empty = saveBytes(dir, "00000000 nic\r\n", "cache.txt");
    EXPECT_EQ(x.ExtractSerialNumber(empty), QByteArray());
    EXPECT_EQ(x.ExtractDailyHashNumber(empty), QByteArray());
    EXPECT_THROW(x.ParseDailyReportText(empty), Exception);
}
