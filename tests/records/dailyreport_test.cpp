// The printouts rebuilt from single records: the daily report body and its
// closing lines in each layout, the tax-rate and currency changes, the event
// printouts and the receipt-based sales summary.

#include "foundation/CodePage.h"
#include "foundation/Exceptions.h"
#include "foundation/RegionalFormat.h"
#include "records/DailyReportFormatter.h"

#include <gtest/gtest.h>

namespace {

// Lines are held as CP1250 bytes, so Polish literals are converted first and compared byte for
// byte.
QByteArray cp(const char16_t *s)
{
    return toCp1250(QString::fromUtf16(s));
}

QList<QByteArray> cpLines(std::initializer_list<const char16_t *> lines)
{
    QList<QByteArray> out;
    for (const char16_t *l : lines)
        out.append(cp(l));
    return out;
}

TDateTime at(int y, int mo, int d, int h = 0, int mi = 0)
{
    return DateTime::fromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi)));
}

// The prefix match ignores padding, so a check can be about a line being present or absent without
// knowing its width.
bool hasLine(const TDailyReportFormatter &f, const QByteArray &start)
{
    for (const QByteArray &l : f.Lines())
        if (l.startsWith(start))
            return true;
    return false;
}

// A day with A 23%, B 8%, C tax-free and D..G unused.
RFMRecord day()
{
    // The figures add up. A: 100 + 23 tax = 123.00. B: 10 + 0.80 = 10.80. C: 5.00 tax-free.
    // TotalTax is 23.80 and TotalSale 138.80.
    RFMRecord r;
    r.RecordType = fmrtNewDailyReport2014;
    r.ReportNumber = "12";
    r.Date = at(2024, 5, 6, 21, 30);
    r.PTU['A'] = "23.00";
    r.PTU['B'] = "8.00";
    // The rate "100" prints as a tax-free letter and "101" as unused; the expected body shows only
    // A, B and C.
    r.PTU['C'] = "100";
    for (char c = 'D'; c <= 'G'; ++c)
        r.PTU[c] = "101";
    for (char c = 'A'; c <= 'G'; ++c) {
        r.Total[c] = "0.00";
        r.TotalInvoice[c] = "0.00";
    }
    r.Total['A'] = "123.00";
    r.Total['B'] = "10.80";
    r.Total['C'] = "5.00";
    r.TotalTax = "23.80";
    r.TotalSale = "138.80";
    r.CancelledReceiptCount = "0";
    r.CancelledReceiptTotal = "0.00";
    r.ResetCount = "1";
    r.ReceiptCount = "15";
    r.InvoiceCount = "0";
    r.FirstSale = at(2024, 5, 6, 8, 0);
    r.ECopyCRC = "ABCD";
    return r;
}

} // namespace

TEST(DailyReport, WholeBodyOfTheNewestLayout)
{
    TDailyReportFormatter f;
    f.LineLen = 40;
    // Version 2 gives the full layout: the start and end of sales, cancelled receipts and the
    // reset count.
    f.DailyReportVersion = 2;
    // A currency known for the day adds a currency-change block inside the body, dated at
    // midnight.
    const QList<CurrencyInfo> currencies = {{"EUR", at(2024, 5, 6)}};
    f.AddDailyReportBody(day(), true, "PLN", &currencies);
    // The closing lines (item count, reporting currency, control line) are only added by the
    // flush.
    f.FlushLastDailyReport();
    const QList<QByteArray> expected = cpLines({
        u"PTU A                             23.00%",
        u"PTU B                              8.00%",
        u"C                              SP.ZW.PTU",
        u"~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
        u"             ZMIANA WALUTY",
        u"06-05-2024 00:00             Waluta: EUR",
        u"~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
        u"Rozpoczęcie sprzedaży:  06-05-2024 08:00",
        u"Zakończenie sprzedaży:                 -",
        u"~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
        u"06-05-2024 21:30       Nr raportu:  0012",
        u"~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
        u"SP.OP.A                           100.00",
        u"SP.OP.B                            10.00",
        u"SP.ZW.C                             5.00",
        u"Kwota PTU A                        23.00",
        u"Kwota PTU B                         0.80",
        u"Suma PTU:                          23.80",
        u"~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
        u"Należność:                    PLN 138.80",
        u"~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
        u"Wart. anul. paragonów:              0.00",
        u"Ilość anul. paragonów:                 0",
        u"~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
        u"Ilość zerowań RAM:                     1",
        u"~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
        u"Ilość paragonów:                      15",
        u"~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
        u"Ilość pozycji:                        19",
        u"Waluta ewidencyjna:                  PLN",
        u"~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
        u"                  ABCD",
        u"~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
    });
    EXPECT_EQ(f.Lines(), expected);
    // LinesCount is 0 after the close.
    EXPECT_EQ(f.LinesCount(), 0); // the close starts the next report's count
}

TEST(DailyReport, OldestLayoutCountsItemsAtTheClose)
{
    TDailyReportFormatter f;
    f.LineLen = 40;
    // In version 0 the header carries the date without a time, and the start-of-sale,
    // cancelled-receipt and reset lines are left out.
    f.DailyReportVersion = 0;
    RFMRecord r = day();
    r.ResetCount.clear(); // no reset line in the oldest layout
    r.ECopyCRC.clear();   // an empty control line closes with the separator only
    f.AddDailyReportBody(r, false, "PLN");
    f.FlushLastDailyReport();
    const QList<QByteArray> &l = f.Lines();
    ASSERT_GE(l.size(), 3);
    EXPECT_EQ(l[0], QByteArray("06-05-2024             Nr raportu:  0012")); // date without time
    EXPECT_FALSE(hasLine(f, cp(u"Rozpoczęcie")));
    EXPECT_FALSE(hasLine(f, cp(u"Wart. anul.")));
    EXPECT_FALSE(hasLine(f, cp(u"Ilość zerowań")));
    EXPECT_EQ(l[l.size() - 3], cp(u"Ilość paragonów:                      15"));
    EXPECT_EQ(l[l.size() - 2], cp(u"Ilość pozycji:                         9"));
    // With an empty control line, the item count is followed directly by the closing separator.
    EXPECT_EQ(l.back(), QByteArray(40, '~'));
}

TEST(DailyReport, ConditionalLines)
{
    // Fiscalisation: report 1 of a fiscalised device, dated by the fiscalisation date when known.
    {
        TDailyReportFormatter f;
        f.LineLen = 40;
        // A fiscal device's report number 0001 opens with the fiscalisation title. Its date line
        // is padded to LineLen.
        f.IsFiscal = true;
        RFMRecord r = day();
        r.ReportNumber = "0001";
        f.AddDailyReportBody(r, false, "PLN");
        EXPECT_EQ(f.Lines().value(0), QByteArray("              FISKALIZACJA"));
        EXPECT_EQ(f.Lines().value(1), QByteArray("06-05-2024 21:30").leftJustified(40));
        f.Init();
        f.FiscalStartDate = at(2024, 5, 1, 7, 15);
        f.AddDailyReportBody(r, false, "PLN");
        EXPECT_EQ(f.Lines().value(1), QByteArray("01-05-2024 07:15").leftJustified(40));
    }
    // All rates unused: no sale or tax lines, but the totals stay.
    {
        TDailyReportFormatter f;
        f.LineLen = 40;
        RFMRecord r = day();
        // "99.99" also marks a letter as unused. When every letter is unused, the sale and tax
        // lines go, but the totals are still printed.
        for (char c = 'A'; c <= 'G'; ++c)
            r.PTU[c] = "99.99";
        f.AddDailyReportBody(r, false, "PLN");
        EXPECT_FALSE(hasLine(f, "SP."));
        EXPECT_FALSE(hasLine(f, "Kwota"));
        EXPECT_TRUE(hasLine(f, "Suma PTU:"));
        EXPECT_TRUE(hasLine(f, cp(u"Należność:")));
    }
    // Invoices all zero with SkipInvoiceIfEmpty: no invoice lines, the count stays.
    {
        TDailyReportFormatter f;
        f.LineLen = 40;
        f.AddInvoice = true;
        // All of day()'s invoice totals are 0.00, so with this flag the invoice sale and tax lines
        // are skipped, while the invoice count stays.
        f.SkipInvoiceIfEmpty = true;
        f.AddDailyReportBody(day(), false, "PLN");
        EXPECT_FALSE(hasLine(f, "SP.OP.AFV"));
        EXPECT_FALSE(hasLine(f, "Kwota PTU AFV"));
        EXPECT_TRUE(hasLine(f, cp(u"Ilość faktur:")));
        f.SkipInvoiceIfEmpty = false;
        // The checks that follow show that AddInvoice and the changed SkipInvoiceIfEmpty survive
        // Init.
        f.Init();
        f.AddDailyReportBody(day(), false, "PLN");
        EXPECT_TRUE(hasLine(f, "SP.OP.AFV"));
        EXPECT_TRUE(hasLine(f, "SP.ZW.CFV"));
        EXPECT_TRUE(hasLine(f, "Kwota PTU AFV"));
        // Tax-free C gets an invoice sale line but no invoice tax line.
        EXPECT_FALSE(hasLine(f, "Kwota PTU CFV"));
    }
    // The reset count as a plain number.
    {
        TDailyReportFormatter f;
        f.LineLen = 40;
        RFMRecord r = day();
        // "003" prints as 3.
        r.ResetCount = "003";
        f.AddDailyReportBody(r, false, "PLN");
        EXPECT_TRUE(f.Lines().contains(cp(u"Ilość zerowań RAM:                     3")));
    }
    // Pharmacy and tickets.
    {
        TDailyReportFormatter f;
        f.LineLen = 40;
        f.PharmacyVersion = true;
        f.TicketVersion = true;
        RFMRecord r = day();
        // "7.5" prints as 7.50.
        r.Charge = "7.5";
        r.CanceledPricingCount = 2;
        r.SaleWithoutTax = "1.10";
        r.NormalTicketsCount = 3;
        r.ForeginTicketsCount = 1;
        f.AddDailyReportBody(r, false, "PLN");
        EXPECT_TRUE(f.Lines().contains(cp(u"Opłaty razem:                       7.50")));
        EXPECT_FALSE(hasLine(f, cp(u"Ilość wycen:"))); // none and an old layout
        EXPECT_TRUE(f.Lines().contains(cp(u"Ilość anul. wycen:                     2")));
        EXPECT_TRUE(f.Lines().contains(cp(u"SP.NIE PODLEGAJĄCA PTU              1.10")));
        // 4 is the sum of the 3 normal tickets and the 1 foreign ticket; the second line shows the
        // foreign count alone.
        EXPECT_TRUE(f.Lines().contains(QByteArray("BILETY                                 4")));
        EXPECT_TRUE(f.Lines().contains(QByteArray("  ZAGRANICZNE                          1")));
    }
}

TEST(DailyReport, UnreadableAmountFailsTheBody)
{
    TDailyReportFormatter f;
    f.LineLen = 40;
    RFMRecord r = day();
    r.TotalSale = "brak";
    // The throw comes after earlier lines were written, and they are not removed.
    EXPECT_THROW(f.AddDailyReportBody(r, false, "PLN"), EConvertError);
    EXPECT_TRUE(hasLine(f, "Suma PTU:")); // what was written stays
    r = day();
    // f is not re-initialised, so this body appends after the lines left over. Only the throw is
    // checked.
    r.ReportNumber = "12a";
    EXPECT_THROW(f.AddDailyReportBody(r, false, "PLN"), EConvertError);
}

TEST(DailyReport, TaximeterTotalsAndCumulativeBlock)
{
    TDailyReportFormatter f;
    f.LineLen = 40;
    // With the taxi layout, letters are grouped by tax type: ordinary letters under their names,
    // flat-rate ones with an R suffix.
    f.TaxiVersion = true;
    f.DailyReportVersion = 3;
    f.AddTotals = true;
    RFMRecord r = day();
    r.PTU['C'] = "5.00";
    // C becomes 10 + 0.50 tax. So the A,C group's tax is 23 + 0.50 = 23.50, and its gross is 123 +
    // 10.50 = 133.50.
    r.Total['C'] = "10.50";
    // B moves to the flat-rate group BR, with its 10.80 gross and 0.80 tax.
    r.TaxType['B'] = TAX_TYPE_FLAT_RATE;
    r.TotalPTU['A'] = "23.00";
    r.TotalTaxFromBegin = "23.00";
    r.TotalSaleFromBegin = "200.00";
    for (char c = 'A'; c <= 'G'; ++c)
        r.FlatPTU[c] = "-1";
    // 80 hundredths prints as 0.80, and the "-1" letters are skipped.
    r.FlatPTU['B'] = "80";
    r.FlatPTUTotal = "80";
    r.PTUSign = 1;
    r.FlatPTUSign = 2;
    r.FlatRateTotalSale = "1080";
    r.FlatTotalSale = "-1";
    f.AddDailyReportBody(r, false, "PLN");
    // One flat-rate letter: no second tax total (the one "Suma PTU BR" is the cumulative one).
    EXPECT_TRUE(f.Lines().contains(QByteArray("Suma PTU A,C                       23.50")));
    EXPECT_EQ(f.Lines().count(QByteArray("Suma PTU BR                         0.80")), 1);
    EXPECT_TRUE(f.Lines().contains(cp(u"Należność:  A,C               PLN 133.50")));
    EXPECT_TRUE(f.Lines().contains(cp(u"Należność:  BR                 PLN 10.80")));
    // The cumulative flat values are in hundredths; "-1" marks an absent one.
    EXPECT_TRUE(f.Lines().contains(QByteArray("Kwota PTU BR                        0.80")));
    EXPECT_FALSE(hasLine(f, "Kwota PTU AR"));
    EXPECT_TRUE(f.Lines().contains(QByteArray("Suma PTU BR                         0.80")));
    // The cumulative due for A is TotalSaleFromBegin, 200.00.
    EXPECT_TRUE(f.Lines().contains(cp(u"Należność:  A                 PLN 200.00")));
    EXPECT_TRUE(f.Lines().contains(cp(u"Należność:  BR                 PLN 10.80")));

    // Two flat-rate letters: the flat tax total is printed too.
    f.Init();
    // r is reused after Init, with C now flat too. The flat total becomes 0.80 + 0.50 = 1.30.
    r.TaxType['C'] = TAX_TYPE_FLAT_RATE;
    f.AddDailyReportBody(r, false, "PLN");
    EXPECT_TRUE(f.Lines().contains(QByteArray("Suma PTU BR,CR                      1.30")));
}

TEST(DailyReport, RateAndCurrencyPrintouts)
{
    TDailyReportFormatter f;
    f.LineLen = 40;
    f.PrintDate = at(2024, 6, 1);
    f.DailyReportVersion = 2;
    // The last flag makes the next rate printout the initial rates. The second printout is then
    // titled as a change.
    f.FormatHeader("1", "2", true, 0, 0, 0, 0); // the next rates are the initial ones
    // The header's size is kept so the comparison covers only the lines added after it.
    const qsizetype header = f.Lines().size();
    RFMRecord r = day();
    r.Date = at(2024, 5, 6, 6, 0);
    f.AddTaxRateBody(r);
    f.AddTaxRateBody(r);
    r.Currency.Name = "EUR";
    r.Currency.RecordDate = at(2024, 5, 7, 0, 1);
    f.AddCurrencyChangeBody(r);
    const QList<QByteArray> expected = {
        "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
        "06-05-2024 06:00          POCZ. WAR. ST.",
        "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
        "PTU A                             23.00%",
        "PTU B                              8.00%",
        "C                              SP.ZW.PTU",
        "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
        "06-05-2024 06:00       ZMIANA STAWEK PTU",
        "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
        "PTU A                             23.00%",
        "PTU B                              8.00%",
        "C                              SP.ZW.PTU",
        "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
        "             ZMIANA WALUTY",
        "07-05-2024 00:01             Waluta: EUR",
        "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
    };
    EXPECT_EQ(f.Lines().mid(header), expected);
    EXPECT_EQ(f.LinesCount(), 4 + 4 + 4 + 2);
}

TEST(DailyReport, ReceiptBasedSummary)
{
    ScopedRegionalFormat rf(RegionalFormat{});
    TDailyReportFormatter f;
    f.LineLen = 44;
    VRArray<Currency> rates, sales;
    // Only A is set; the other letters default and print as 0.00, as B does below.
    rates['A'] = Currency::fromInt(23);
    sales['A'] = Currency::fromInt(123);
    const QByteArray text = f.FastTaxReport(Currency::fromInt(123), Currency::fromInt(23), rates, sales, 10,
                                            at(2024, 5, 6, 8, 15), 12, at(2024, 5, 7));
    // The text is split on LF, so each expected line keeps its CR.
    const QList<QByteArray> lines = text.split('\n');
    EXPECT_TRUE(text.endsWith("\r\n"));
    EXPECT_EQ(lines[0], cp(u"Podsumowanie sprzedaży na podstawie paragonów\r")); // longer than 44: no indent
    EXPECT_EQ(lines[2], QByteArray("Od:                                       10\r"));
    EXPECT_EQ(lines[5], QByteArray("Od:                      2024-05-06 08:15:00\r"));
    // An end time of midnight prints the date only, while the start shows the full time with
    // seconds.
    EXPECT_EQ(lines[6], QByteArray("Do:                               2024-05-07\r")); // midnight: no time
    EXPECT_EQ(lines[8], QByteArray("Kwota PTU A                            23.00\r"));
    EXPECT_EQ(lines[9], QByteArray("Kwota PTU B                             0.00\r"));
    // 100.00 is the 123.00 sale less its 23.00 tax.
    EXPECT_EQ(lines[16], QByteArray("SP.OP.A                               100.00\r"));
    EXPECT_EQ(lines[25], cp(u"Należność:                            123.00\r"));
    // There are seven tax lines and seven sale lines, one for each of the letters A to G.
    EXPECT_EQ(text.count("Kwota PTU "), 7);
    EXPECT_EQ(text.count("SP.OP."), 7);
}

// ---- Event printouts ----

TEST(EventReports, ResetTitlesAndReasons)
{
    struct Case { TFMRecordType kind; TResetType type; bool saleAfter; const char16_t *title; };
    // For the 2013 kind, the type picks the title and a sale after the reset adds '*'. The old
    // kind always gets the same title.
    const Case cases[] = {
        {fmrtRAMReset2013, rtReceipt, true, u"ZEROWANIE PAMIĘCI RAM * T"},
        {fmrtRAMReset2013, rtECopyMemory, false, u"ZEROWANIE PAMIĘCI RAM I PODRĘCZNEJ"},
        {fmrtRAMReset2013, rtDBFiscal, true, u"ZEROWANIE BAZY TOW. *"},
        {fmrtRAMReset2013, 1, false, u"ZEROWANIE PAMIĘCI RAM"},
        {fmrtRAMReset, rtReceipt, true, u"ZEROWANIE PAMIĘCI RAM"}, // the old kind has one title
    };
    for (const Case &c : cases) {
        TDailyReportFormatter f;
        // A LineLen of 0 leaves the titles unpadded, so they can be compared exactly.
        f.LineLen = 0;
        RFMRecord r;
        r.RecordType = c.kind;
        r.ResetType = c.type;
        r.SaleAfterReset = c.saleAfter;
        f.AddResetReportBody(r);
        // The printout is held back in the buffer, not in Lines().
        EXPECT_TRUE(f.Lines().isEmpty()); // held back for the next daily report
        EXPECT_EQ(f.BufferedLines().value(0), cp(c.title));
    }

    struct Reason { const char16_t *reason; int ver; const char16_t *line; };
    const Reason reasons[] = {
        {u"1", 1, u"Wewnętrzne"}, {u"1", 2, u"Wewnętrzne (W)"}, {u"Zewnętrzne", 0, u"Zewnętrzne"},
        {u"2", 3, u"Zewnętrzne (Z)"}, {u"3", 2, u"3"},
    };
    for (const Reason &c : reasons) {
        TDailyReportFormatter f;
        f.LineLen = 0;
        f.DailyReportVersion = c.ver;
        RFMRecord r;
        r.RecordType = fmrtRAMReset;
        r.ResetReason = cp(c.reason);
        f.AddResetReportBody(r);
        EXPECT_EQ(f.BufferedLines().value(4), cp(c.line));
    }

    TDailyReportFormatter f;
    // At LineLen 30, every body line is padded to 30 characters.
    f.LineLen = 30;
    RFMRecord r;
    r.RecordType = fmrtRAMReset;
    r.Date = at(2024, 2, 5, 6, 45);
    r.ResetNumber = "2";
    r.ResetDBCount = "1";
    f.AddResetReportBody(r);
    const QList<QByteArray> expected = cpLines({
        u"    ZEROWANIE PAMIĘCI RAM",
        u"~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
        u"Data: 05-02-2024              ",
        u"Numer: 2                      ",
        u"                              ", // an empty reason is a blank line
        u"Baza Tow. niezerowana         ",
        u"~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
    });
    EXPECT_EQ(f.BufferedLines(), expected);
    // Seven buffered lines count as 5.
    EXPECT_EQ(f.LinesCount(), 5);
    f.ResetFullDateFormat = true;
    f.AddResetReportBody(r);
    // The buffer grows, so index 9 is the second printout's date line (7 + 2). With the flag set,
    // that line now includes the time.
    EXPECT_EQ(f.BufferedLines().value(9), QByteArray("Data: 05-02-2024 06:45        "));
}

TEST(EventReports, MediumClosings)
{
    RFMRecord r;
    // Card number 1 is appended to the ID as ".0001".
    r.Card.CardNo = 1;
    r.Card.CloseDate = at(2014, 3, 5, 10, 0);
    r.Card.ID = "ABC12345678";
    r.ECopyCRC = "C0C0";
    // 16 + 27 characters do not fit in 40: the label gets its own line.
    TDailyReportFormatter f40;
    f40.LineLen = 40;
    f40.AddCloseCard2013Body(r);
    EXPECT_EQ(f40.Lines(), cpLines({
                               u"           ZAMKNIĘCIE NOŚNIKA",
                               u"05-03-2014 10:00                        ",
                               u"              Etykieta: ABC12345678.0001",
                               u"                  C0C0",
                               u"~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
                           }));
    EXPECT_EQ(f40.LinesCount(), 3);
    TDailyReportFormatter f48;
    f48.LineLen = 48;
    f48.AddCloseCard2013Body(r);
    // At 48 the date and the label fit together on one line.
    EXPECT_EQ(f48.Lines().value(1), QByteArray("05-03-2014 10:00      Etykieta: ABC12345678.0001"));

    TDailyReportFormatter old;
    old.LineLen = 40;
    old.AddCloseCardBody(r);
    // The older layout prints the card number instead of a label.
    EXPECT_EQ(old.Lines().value(1), cp(u"05-03-2014 10:00           Nr nośnika: 1"));

    // Without printouts on the medium, no ranges.
    TDailyReportFormatter f;
    f.LineLen = 48;
    // With no printout dates or numbers on the card, the range lines become a single no-printouts
    // line.
    f.AddCloseCard2014Body(r);
    EXPECT_EQ(f.Lines().mid(2), cpLines({
                                    u"            Obejmuje dane z zakresu",
                                    u"                 Brak wydruków",
                                    u"                      C0C0",
                                    u"~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
                                }));
    EXPECT_EQ(f.LinesCount(), 4);
    // Init clears the lines. r is reused, with the card's ranges filled in.
    f.Init();
    r.Card.FirstPrintoutDate = at(2014, 1, 2, 8, 0);
    r.Card.LastPrintoutDate = at(2014, 3, 5, 9, 59);
    r.Card.FirstPrinoutNo = 1;
    r.Card.LastPrinoutNo = 123456;
    f.AddCloseCard2014Body(r);
    EXPECT_EQ(f.Lines().mid(3, 4), cpLines({
                                       u"Daty wydruków:              Od: 02-01-2014 08:00",
                                       u"                            Do: 05-03-2014 09:59",
                                       u"Numery wydruków:                  Od:          1",
                                       u"                                  Do:     123456",
                                   }));
    // The range lines raise the count from 4 to 8.
    EXPECT_EQ(f.LinesCount(), 8);
}

TEST(EventReports, EndOfFiscalMode)
{
    TDailyReportFormatter f;
    f.LineLen = 40;
    RFMRecord r;
    r.Date = at(2024, 3, 1, 9, 0);
    // The first printout uses the record's date. Once FiscalEndDate is set, the second printout
    // takes that date instead.
    f.AddCloseFMBody(r);
    f.FiscalEndDate = at(2024, 2, 29, 23, 59);
    f.AddCloseFMBody(r);
    EXPECT_EQ(f.Lines(), (QList<QByteArray>{
                             "        KONIEC TRYBU FISKALNEGO",
                             QByteArray("01-03-2024 09:00").leftJustified(40),
                             QByteArray(40, '~'),
                             "        KONIEC TRYBU FISKALNEGO",
                             QByteArray("29-02-2024 23:59").leftJustified(40),
                             QByteArray(40, '~'),
                         }));
    // LinesCount is 0 after these printouts.
    EXPECT_EQ(f.LinesCount(), 0);
}
