// The report generator's building blocks: the line primitives at the
// device's width, the exact split of a gross amount, the rate codes and the
// per-letter tax statistics.

#include "foundation/CodePage.h"
#include "foundation/RegionalFormat.h"
#include "records/DailyReportFormatter.h"
#include "records/ReportValues.h"

#include <gtest/gtest.h>

#include <limits>

#include <time.h>

namespace {
// Reads text with '.' as the decimal mark. Unreadable text fails the current test, naming the
// text, and yields a default Currency.
Currency amount(const char *text)
{
    Currency c;
    EXPECT_TRUE(Currency::tryParse(QString::fromLatin1(text), QLatin1Char('.'), &c)) << text;
    return c;
}
// Converts to Windows-1250 bytes, so expected lines use the device's one-byte-per-character
// encoding.
QByteArray cp(const char16_t *s)
{
    return toCp1250(QString::fromUtf16(s));
}
} // namespace

// Two underlines in a row collapse into one. An underline held back with true still counts as the
// last line, so a plain underline right after it is dropped.
TEST(ReportLines, UnderlineNeverTwiceInARow)
{
    TDailyReportFormatter f;
    f.LineLen = 10;
    f.AddUnderline();
    f.AddUnderline();
    f.AddCenterLine("X");
    f.AddUnderline();
    f.AddValueLine("A", "B");
    f.AddUnderline(true); // the flag is shared with the held-back lines
    // Dropped: the held-back underline already set the shared flag.
    f.AddUnderline();
    // A centred line gets (width - length) / 2 leading spaces and no trailing padding: (10 - 1) /
    // 2 = 4 spaces before X.
    EXPECT_EQ(f.Lines(), (QList<QByteArray>{"~~~~~~~~~~", "    X", "~~~~~~~~~~", "A        B"}));
    EXPECT_EQ(f.BufferedLines(), (QList<QByteArray>{"~~~~~~~~~~"}));
    // Moves the held-back line to the end of Lines and empties the buffer.
    f.CopyBufferedLines();
    EXPECT_EQ(f.Lines().size(), 5);
    EXPECT_TRUE(f.BufferedLines().isEmpty());
}

TEST(ReportLines, HeldBackLinesEndingInASeparatorAreNotFollowedByAnother)
{
    // A reset printout is held back while the next report body is written;
    // when it is moved under the body, the closing separator is not doubled.
    TDailyReportFormatter f;
    f.LineLen = 4;
    f.AddCenterLine("R", true);
    f.AddUnderline(true);
    f.AddValueLine("B", "1");
    f.CopyBufferedLines();
    // Dropped: the block copied just above ended in a separator.
    f.AddUnderline();
    f.AddValueLine("C", "2");
    f.CopyBufferedLines(); // nothing held back: the state stays
    f.AddUnderline();
    // At width 4, "B" and "1" get two blanks between them; " R" is (4 - 1) / 2 = 1 space of
    // centring.
    EXPECT_EQ(f.Lines(), (QList<QByteArray>{"B  1", " R", "~~~~", "C  2", "~~~~"}));
}

TEST(ReportLines, ValueAndCentredLinesAtTheWidth)
{
    // The value is right-aligned so the line fills the width. For "Suma PTU:" (9) and "12.50" (5)
    // at width 20, that leaves 6 blanks. Past the width the two parts are joined with no blank.
    struct Case { int width; const char *label; const char *value; const char *line; };
    const Case cases[] = {
        {20, "Suma PTU:", "12.50", "Suma PTU:      12.50"},
        {10, "Suma PTU:", "12.50", "Suma PTU:12.50"}, // too long: joined, no blank
        {12, "Numer: 1", "", "Numer: 1    "},          // an empty value pads the label
        {0, "L", "V", "LV"},
        {8, "", "Do: 5", "   Do: 5"},
    };
    for (const Case &c : cases) {
        TDailyReportFormatter f;
        f.LineLen = c.width;
        f.AddValueLine(c.label, QByteArray(c.value));
        EXPECT_EQ(f.Lines().value(0), QByteArray(c.line)) << c.width << c.label;
    }
    TDailyReportFormatter f;
    f.LineLen = 20;
    // The Currency overload prints two decimals: 12.5 gives 12.50 and -3 gives -3.00.
    f.AddValueLine("Suma PTU:", amount("12.5"));
    f.AddValueLine("Zwrot", amount("-3"));
    EXPECT_EQ(f.Lines(), (QList<QByteArray>{"Suma PTU:      12.50", "Zwrot          -3.00"}));

    struct Centre { int width; const char *text; const char *line; };
    const Centre centres[] = {
        {8, "ABC", "  ABC"}, {9, "ABC", "   ABC"}, {2, "ABC", "ABC"}, {0, "ABC", "ABC"}, {-5, "", ""},
    };
    for (const Centre &c : centres) {
        TDailyReportFormatter g;
        g.LineLen = c.width;
        g.AddCenterLine(c.text);
        g.AddUnderline();
        EXPECT_EQ(g.Lines().value(0), QByteArray(c.line)) << c.width;
        // The underline is always as long as the width, and empty for a negative width.
        EXPECT_EQ(g.Lines().value(1), QByteArray(qMax(c.width, 0), '~'));
    }
    // Widths count code-page characters, one byte each.
    TDailyReportFormatter p;
    p.LineLen = 16;
    // The label is 10 bytes in Windows-1250, plus 4 for the amount, so width 16 leaves 2 blanks.
    // Multi-byte encodings would miscount this.
    p.AddValueLine(cp(u"Należność:"), "1.00");
    EXPECT_EQ(p.Lines().value(0), cp(u"Należność:  1.00"));
}

TEST(ReportLines, SplitMoneyIsExactToTheGrosz)
{
    // The old calculation rounds the net, gross * 100 / (100 + rate), and takes tax as the
    // remainder. The new one rounds the tax, gross * rate / (100 + rate), and takes net as the
    // remainder. For 10.00 at 7, the net is 9.3458, rounded to 9.35, and the tax 0.654, rounded to
    // 0.65: both calculations agree.
    struct Case { const char *gross, *rate; bool newCalc; const char *tax, *net; };
    const Case cases[] = {
        {"123.00", "23", false, "23.00", "100.00"},
        {"123.00", "23", true, "23.00", "100.00"},
        {"10.00", "7", true, "0.65", "9.35"},
        {"10.00", "7", false, "0.65", "9.35"},
        {"50.00", "100", false, "0.00", "50.00"}, // tax-free codes
        {"50.00", "98.99", true, "0.00", "50.00"},
        {"0.50", "23", false, "0.09", "0.41"},
        {"-12.30", "23", false, "-2.30", "-10.00"},
        // Exact halves of a grosz go away from zero (floating point can miss them).
        {"0.04", "60", false, "0.01", "0.03"},   // net 0.025
        {"0.04", "60", true, "0.02", "0.02"},    // tax 0.015
        {"2.05", "5", false, "0.10", "1.95"},    // net 1.952380...
        {"1.00", "-100", false, "0.00", "1.00"}, // no division by zero
    };
    for (const Case &c : cases) {
        TDailyReportFormatter f;
        f.NewTaxCalc = c.newCalc;
        // Starting from 99 catches a call that leaves an output unwritten.
        Currency tax = amount("99"), net = amount("99");
        f.SplitMoney(amount(c.gross), amount(c.rate), tax, net, 0);
        EXPECT_EQ(tax, amount(c.tax)) << c.gross << " at " << c.rate << (c.newCalc ? " new" : " old");
        EXPECT_EQ(net, amount(c.net)) << c.gross << " at " << c.rate;
    }
    // Against a rational reference over many amounts and the Polish rates.
    for (int rate : {5, 7, 8, 22, 23}) {
        for (qint64 grosze = 0; grosze < 3000; ++grosze) {
            TDailyReportFormatter f;
            Currency tax, net;
            // A grosz is 100 raw units, so the amount here is exactly grosze hundredths.
            f.SplitMoney(Currency::fromRaw(grosze * 100), Currency::fromInt(rate), tax, net, 0);
            // net = round(g * 100 / (100 + rate)) in grosze, half up
            const qint64 refNet = (2 * grosze * 100 + (100 + rate)) / (2 * (100 + rate));
            ASSERT_EQ(net.raw(), refNet * 100) << grosze << " at " << rate;
            ASSERT_EQ(tax.raw(), (grosze - refNet) * 100);
            // The same formatter is reused with the new calculation, which checks the tax instead
            // of the net.
            f.NewTaxCalc = true;
            f.SplitMoney(Currency::fromRaw(grosze * 100), Currency::fromInt(rate), tax, net, 0);
            const qint64 refTax = (2 * grosze * rate + (100 + rate)) / (2 * (100 + rate));
            ASSERT_EQ(tax.raw(), refTax * 100) << grosze << " at " << rate;
        }
    }
    // A flat letter of a taximeter carries no tax.
    TDailyReportFormatter taxi;
    taxi.TaxiVersion = true;
    Currency tax, net;
    // Taximeter version with the flat kind: the whole gross is net, whatever the rate.
    taxi.SplitMoney(amount("10"), amount("23"), tax, net, TAX_TYPE_FLAT);
    EXPECT_EQ(tax, Currency());
    EXPECT_EQ(net, amount("10"));
}

TEST(ReportLines, RateCodesAreComparedAsAmounts)
{
    // Codes are read as amounts, so "99,99" equals 99.99 and "100.000" equals 100. Blank text,
    // 99.99 and anything above 100 are unused; 99.98 is flat; 98.99 and 100 are tax-free; 0 is
    // zero. Text that cannot be read, such as "mix", falls into none of these.
    struct Case { const char *text; bool unused, flat, free, zero, empty; };
    const Case cases[] = {
        {"", true, false, false, false, true},
        {" \t", true, false, false, false, true},
        {"99.99", true, false, false, false, false},
        {"99,99", true, false, false, false, false},
        {"101", true, false, false, false, false},
        {"99.98", false, true, false, false, false},
        {"98.99", false, false, true, false, false},
        {"100.000", false, false, true, false, false},
        {"0", false, false, false, true, false},
        {"0.00", false, false, false, true, false},
        {"23.00", false, false, false, false, false},
        {"mix", false, false, false, false, false},
        {"abc", false, false, false, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TDailyReportFormatter::IsTaxUnused(c.text), c.unused) << c.text;
        EXPECT_EQ(TDailyReportFormatter::IsTaxFlat(c.text), c.flat) << c.text;
        EXPECT_EQ(TDailyReportFormatter::IsTaxFree(c.text), c.free) << c.text;
        EXPECT_EQ(TDailyReportFormatter::IsTaxZero(c.text), c.zero) << c.text;
        EXPECT_EQ(TDailyReportFormatter::IsValueEmpty(c.text), c.empty) << c.text;
    }
}

TEST(ReportLines, RateTextsAndLabels)
{
    TDailyReportFormatter f;
    // The second argument adds the percent sign. A leading letter and a comma mark are tolerated,
    // so "A 8,5" reads as 8.50. Unused codes give empty text.
    EXPECT_EQ(f.ParseTaxRate("23", true, 0), QByteArray("23.00%"));
    EXPECT_EQ(f.ParseTaxRate("A 8,5", true, 0), QByteArray("8.50%"));
    EXPECT_EQ(f.ParseTaxRate("100.00", true, 0), QByteArray("SP.ZW.PTU"));
    EXPECT_EQ(f.ParseTaxRate("99.99", true, 0), QByteArray());
    EXPECT_EQ(f.ParseTaxRate("", true, 0), QByteArray());
    EXPECT_EQ(f.ParseTaxRate("101", false, 0), QByteArray());
    EXPECT_EQ(f.ParseTaxRate("8.00", false, 0), QByteArray("8.00"));
    EXPECT_EQ(f.ParseTaxRate("8.00", true, TAX_TYPE_FLAT), QByteArray("8.00%")); // kinds count for taximeters only

    // A formatter without the taximeter version ignores the flat kind. The boolean argument
    // appends FV to the letter, as in EFV here and BFV below.
    EXPECT_EQ(f.ParseTextTaxDesc1("23", "A", false, TAX_TYPE_FLAT), QByteArray("SP.OP.A"));
    EXPECT_EQ(f.ParseTextTaxDesc1("98.99", "E", true, 0), QByteArray("SP.ZW.EFV"));
    // Tax-free letters print bare, with no PTU prefix.
    EXPECT_EQ(f.ParseTextTaxDesc2("23", "A", 0), QByteArray("PTU A"));
    EXPECT_EQ(f.ParseTextTaxDesc2("100", "E", 0), QByteArray("E"));
    EXPECT_EQ(f.ParseTextTaxDesc4("B", true, 0), QByteArray("SP.OP.BFV"));
    EXPECT_EQ(f.GetPTUShortName('C', TAX_TYPE_FLAT_RATE), QByteArray("PTU C"));

    TDailyReportFormatter taxi;
    taxi.TaxiVersion = true;
    // With the taximeter version, flat-rate letters get the R-ryczałt suffix and flat letters
    // become R. The Polish letters need the code-page conversion.
    EXPECT_EQ(taxi.ParseTaxRate("8.00", true, TAX_TYPE_FLAT), cp(u"RYCZAŁT"));
    EXPECT_EQ(taxi.ParseTextTaxDesc1("8", "B", false, TAX_TYPE_FLAT_RATE), cp(u"SP.OP.BR-ryczałt"));
    EXPECT_EQ(taxi.ParseTextTaxDesc1("8", "C", true, TAX_TYPE_FLAT), QByteArray("SP.OP.R"));
    EXPECT_EQ(taxi.ParseTextTaxDesc2("8", "B", TAX_TYPE_FLAT_RATE), cp(u"PTU BR-ryczałt"));
    EXPECT_EQ(taxi.ParseTextTaxDesc2("8", "C", TAX_TYPE_FLAT), QByteArray("R"));
    EXPECT_EQ(taxi.ParseTextTaxDesc4("B", false, TAX_TYPE_FLAT_RATE), cp(u"SP.OP.BR-ryczałt"));
    EXPECT_EQ(taxi.GetPTUShortName('B', TAX_TYPE_FLAT_RATE), QByteArray("PTU BR"));
    EXPECT_EQ(taxi.GetPTUShortName('C', TAX_TYPE_FLAT), QByteArray("R"));

    // Unused and tax-free letters have no tax amount line. A letter that has had several rates is
    // marked with a trailing +.
    EXPECT_EQ(TDailyReportFormatter::ParseTextTaxDesc3(tsUnused, "A"), QByteArray());
    EXPECT_EQ(TDailyReportFormatter::ParseTextTaxDesc3(tsFree, "A"), QByteArray());
    EXPECT_EQ(TDailyReportFormatter::ParseTextTaxDesc3(tsTax, "A"), QByteArray("Kwota PTU A"));
    EXPECT_EQ(TDailyReportFormatter::ParseTextTaxDesc3(tsZero, "D"), QByteArray("Kwota PTU D"));
    EXPECT_EQ(TDailyReportFormatter::ParseTextTaxDesc3(tsMix, "BFV"), QByteArray("Kwota PTU BFV+"));

    // Bit 0 is A, so 5 = 1 + 4 gives A and C, and 64 is G. Bit 7 (128) lies past G and adds no
    // letter. The second argument is appended to every letter.
    EXPECT_EQ(TDailyReportFormatter::BuildLetersList(5, QByteArray()), QByteArray("A,C"));
    EXPECT_EQ(TDailyReportFormatter::BuildLetersList(3, "R"), QByteArray("AR,BR"));
    EXPECT_EQ(TDailyReportFormatter::BuildLetersList(0, QByteArray()), QByteArray());
    EXPECT_EQ(TDailyReportFormatter::BuildLetersList(128 | 64, QByteArray()), QByteArray("G"));
}

TEST(ReportLines, TaxStatisticsOfALetter)
{
    // The rate text seen so far, or "mix" after two different real rates.
    struct Text { const char *rate, *prev, *result; };
    // A rate gives way to a new one only when both are real taxed rates; then the result is "mix".
    // Unused, tax-free, zero and empty previous texts are simply replaced.
    const Text texts[] = {
        {"23.00", "23.00", "23.00"}, {"8.00", "23.00", "mix"}, {"8.00", "99.99", "8.00"},
        {"0", "98.99", "0"},         {"23.00", "0", "23.00"},  {"8.00", "", "8.00"},
        {"23.00", "mix", "mix"},
    };
    for (const Text &t : texts)
        EXPECT_EQ(TDailyReportFormatter::SetTaxStat(QByteArray(t.rate), QByteArray(t.prev)), QByteArray(t.result))
            << t.rate << " after " << t.prev;

    struct State { TTaxState prev; const char *rate, *prevRate; TTaxState result; };
    // The state form differs from the text form. Zero then a taxed rate gives tsMix, while
    // tax-free then a taxed rate gives tsTax. Unused, tax-free and flat codes never move a taxed
    // letter, and tsMix never changes.
    const State states[] = {
        {tsUnused, "99.99", "", tsUnused}, {tsUnused, "99.98", "", tsUnused}, {tsUnused, "100", "", tsFree},
        {tsUnused, "0", "", tsZero},       {tsUnused, "23", "", tsTax},
        {tsTax, "100", "23", tsTax},       {tsTax, "8", "23", tsMix},         {tsTax, "23", "23", tsTax},
        {tsTax, "99.99", "23", tsTax},
        {tsFree, "23", "", tsTax},         {tsFree, "0", "", tsZero},         {tsFree, "101", "", tsFree},
        {tsZero, "23", "", tsMix},         {tsZero, "0.00", "", tsZero},      {tsZero, "100", "", tsZero},
        {tsMix, "23", "23", tsMix},
    };
    for (const State &s : states)
        EXPECT_EQ(TDailyReportFormatter::SetTaxStat(QByteArray(s.rate), QByteArray(s.prevRate), s.prev), s.result)
            << int(s.prev) << " " << s.rate;
}

TEST(ReportLines, AddTaxChangeUpdatesTheRecordsStatistics)
{
    TDailyReportFormatter f;
    RFMRecord r;
    r.RecordType = fmrtPTUChange;
    // "99,99" with a comma still reads as unused, so every letter starts unused.
    for (char c = 'A'; c <= 'G'; ++c)
        r.Status.PTUStat[c] = "99,99";
    r.PTU['A'] = "23.00";
    r.PTU['B'] = "100.00";
    r.PTU['C'] = "0.00";
    // The statistics are written into the record passed in: letters set in PTU are updated and the
    // others, like D, are untouched.
    f.AddTaxChange(r);
    EXPECT_EQ(r.Status.PTUStat['A'], QByteArray("23.00"));
    EXPECT_EQ(r.Status.PTUUsed['A'], tsTax);
    EXPECT_EQ(r.Status.PTUUsed['B'], tsFree);
    EXPECT_EQ(r.Status.PTUUsed['C'], tsZero);
    EXPECT_EQ(r.Status.PTUUsed['D'], tsUnused);
    r.PTU['A'] = "8.00";
    // A second change to a different real rate turns the letter to mix.
    f.AddTaxChange(r);
    EXPECT_EQ(r.Status.PTUStat['A'], QByteArray("mix"));
    EXPECT_EQ(r.Status.PTUUsed['A'], tsMix);

    // A taximeter keeps the flat-rate letters apart.
    TDailyReportFormatter taxi;
    taxi.TaxiVersion = true;
    RFMRecord t;
    t.PTU['B'] = "8.00";
    t.TaxType['B'] = TAX_TYPE_FLAT_RATE;
    // A flat-rate letter updates only the Flat statistics, leaving the ordinary ones as they were.
    taxi.AddTaxChange(t);
    EXPECT_EQ(t.Status.FlatPTUStat['B'], QByteArray("8.00"));
    EXPECT_EQ(t.Status.FlatPTUUsed['B'], tsTax);
    EXPECT_EQ(t.Status.PTUUsed['B'], tsUnused);
    EXPECT_TRUE(t.Status.PTUStat['B'].isEmpty());
}

TEST(ReportLines, RecordListAndResetCount)
{
    TDailyReportFormatter f;
    RFMRecord r;
    r.RecordType = fmrtRAMReset2013;
    f.Add(r);
    r.RecordType = fmrtRAMReset;
    f.Add(r);
    r.RecordType = fmrtNewDailyReport2014;
    f.Add(r);
    // Both kinds of RAM reset count as clearings, while Count includes every record added.
    EXPECT_EQ(f.ClearCount(), 2);
    EXPECT_EQ(f.Count(), 3);
    f.Init();
    EXPECT_EQ(f.ClearCount(), 0);
    EXPECT_EQ(f.Count(), 0);
}

TEST(ReportLines, PeriodicHeader)
{
    TDailyReportFormatter f;
    f.LineLen = 40;
    f.NIP = "5250001009";
    f.PrintDate = DateTime::fromQDate(QDate(2024, 3, 5));
    f.DailyReportVersion = 2;
    // The second argument arrives already right-justified to 11 characters, which lines up the
    // range numbers.
    f.FormatHeader("5", QByteArray::number(7).rightJustified(11, ' '), true,
                   DateTime::fromQDate(QDate(2024, 1, 15)), DateTime::fromQDate(QDate(2024, 1, 31)), 5, 7);
    f.FormatHeader("01-01-2024", "31-01-2024", false, 0, 0, 0, 0);
    // Per the expected output, each block starts with the NIP and print date padded to the full
    // width, followed by the separator. The title is centred with (40 - 24) / 2 = 8 spaces. Dates
    // and numbers of 0 print as 30-12-1899 and 0, day zero of the date count.
    const QList<QByteArray> expected = {
        "NIP: 5250001009                         ",
        "05-03-2024                              ",
        "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
        "        RAPORT FISKALNY OKRESOWY",
        "Podany Zakres nr:           5          7",
        "Obejmuje daty:     15-01-2024 31-01-2024",
        "Obejmuje numery:            5          7",
        "NIP: 5250001009                         ",
        "05-03-2024                              ",
        "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
        "        RAPORT FISKALNY OKRESOWY",
        "Podany Zakres dat: 01-01-2024 31-01-2024",
        "Obejmuje daty:     30-12-1899 30-12-1899",
        "Obejmuje numery:            0          0",
    };
    EXPECT_EQ(f.Lines(), expected);
    EXPECT_EQ(f.LinesCount(), 8);
}

// Device amounts read on the short road give exactly what the general
// reading gives, whatever the regional decimal mark, readable or not.
TEST(ReportLines, PlainAmountsReadAsTheGeneralReading)
{
    // Covers signs, blanks, both decimal marks, stray characters, values near and past the limits
    // of an amount, and bytes outside ASCII.
    const char *texts[] = {"23.00", "8.00", " 99.99 ", "-3.5", "+12", "0.00005", "1.23456", "", " ", ".", "-",
                           "1.2.3", "12 3", "100", "101", "98.99", "99999999999999.9999", "9999999999999999999",
                           "1,5", "mix", "1.5x", "\t7.25\r", "1-2", "- 5", "+-1", "5-", "0", "00012.3400",
                           "-0.00001", "-0.00005", "4611686018427387904", "922337203685477.5807",
                           "922337203685477.5808", "12.\x80", "\xb9", "1 ", "1.2 3",
                           "1234567890123456789012345678901234567890123456789.5"};
    // Each decimal mark is in turn made the regional one while the texts are read.
    for (char sep : {'.', ','}) {
        RegionalFormat rf;
        rf.decimalSeparator = QLatin1Char(sep);
        ScopedRegionalFormat scope(rf);
        for (const char *t : texts) {
            const QByteArray text(t);
            // An unlikely sentinel tells a failed general reading apart from a text that really
            // reads as zero.
            const Currency unread = Currency::fromRaw(-777777777);
            const Currency general = MyStrToCurrDef(QString::fromLatin1(text), unread);
            const bool generalReads = general != unread;
            // Text that cannot be read is expected to give zero.
            EXPECT_EQ(ReportValues::Curr0(text), generalReads ? general : Currency()) << t << " sep " << sep;
            bool readable = false;
            Currency v;
            // A false return means the short road declined the text, so nothing is compared for
            // it.
            if (ReportValues::tryPlainAmount(text, &readable, &v)) {
                EXPECT_EQ(readable, generalReads) << t << " sep " << sep;
                if (readable) {
                    EXPECT_EQ(v, general) << t << " sep " << sep;
                }
            }
        }
    }
}

// Amounts and dates are written straight into bytes: the same texts as the
// general formatting, over signs, rounding and the limits of an amount.
TEST(ReportLines, AmountAndDateTextsAsTheGeneralFormatting)
{
    // A raw unit is a hundredth of a grosz, so 49, 50 and 51 sit around half a grosz. The larger
    // values sit where rounding to two places could carry into a new digit, and at the integer
    // limits.
    const qint64 raws[] = {0, 1, 49, 50, 51, -1, -49, -50, -51, 99, 100, 12345, -12345, 999950, -999949,
                           123456789012, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min() + 1,
                           std::numeric_limits<qint64>::min()};
    for (qint64 raw : raws) {
        const Currency c = Currency::fromRaw(raw);
        EXPECT_EQ(ReportValues::Money(c), c.toString(2, QLatin1Char('.')).toLatin1()) << raw;
        // Four decimals are used only when two would lose something: raw 12345 is 1.2345, while
        // raw 100 prints as 0.01.
        const QByteArray exact = c.rounded(2) == c ? c.toString(2, QLatin1Char('.')).toLatin1()
                                                   : c.toString(4, QLatin1Char('.')).toLatin1();
        EXPECT_EQ(ReportValues::ExactText(c), exact) << raw;
    }
    // Whole days since 1899-12-30 with a time of day; 0.99999999 rounds up to the next day.
    const TDateTime dates[] = {0, 1.5, 42005.25, 42005.999999999, 45292 + 23.0 / 24 + 59.0 / 1440, -1.25, 2958465.5,
                               -693593, 3000000, 1e12};
    for (TDateTime d : dates) {
        const QDate day = DateTime::toQDate(d);
        const QTime time = DateTime::toQTime(d);
        EXPECT_EQ(ReportValues::DateText(d), day.toString(QStringLiteral("dd-MM-yyyy")).toLatin1()) << d;
        // Both texts are expected empty when the day is not a valid QDate.
        const QByteArray both = day.isValid() ? day.toString(QStringLiteral("dd-MM-yyyy")).toLatin1() + ' '
                                                    + time.toString(QStringLiteral("HH:mm")).toLatin1()
                                              : QByteArray();
        EXPECT_EQ(ReportValues::DateTimeText(d), both) << d;
    }
}

// A device's time is printed as it stored it, whatever this computer's zone:
// an hour that the zone skips for summer time is not lost.
TEST(ReportLines, DeviceTimesIgnoreTheLocalZone)
{
    const QByteArray saved = qgetenv("TZ");
    const bool had = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Europe/Warsaw");
    // tzset makes the C library reread TZ before the checks.
    tzset();
    // In the Warsaw zone, 02:30 on this day falls in the hour skipped for summer time.
    const TDateTime gap = DateTime::fromQDate(QDate(2015, 3, 29)) + 2.5 / 24;
    EXPECT_EQ(ReportValues::DateTimeText(gap), "29-03-2015 02:30");
    EXPECT_EQ(ReportValues::DateText(gap), "29-03-2015");
    // The checks above are EXPECTs, which do not return early, so the saved TZ is always restored.
    if (had)
        qputenv("TZ", saved);
    else
        qunsetenv("TZ");
    tzset();
}
