// The single-line readers of the document search, the discount spreading and
// the found-document type.
#include "RecordsTestSupport.h"
#include "foundation/CodePage.h"
#include "foundation/Common.h"
#include "foundation/RegionalFormat.h"
#include "records/DailyReportExtractor.h"
#include "records/ECopyMarkers.h"
#include "records/Receipt.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Lines in the tests below are the Windows-1250 bytes the readers work on, not Unicode text.
QByteArray cp(const QString &s)
{
    return toCp1250(s);
}

// Collects the item totals in item order. Comparing the lists therefore checks both the count and
// each value in place.
QList<Currency> totals(const TReceipt &r)
{
    QList<Currency> out;
    for (int i = 0; i < r.Count(); ++i)
        out.append(r.Items(i)->Total);
    return out;
}

} // namespace

// Worked case "uneven": the items sum to 12.51, and 2.00 spread in proportion gives about 1.60,
// 0.40 and 0.00. That yields 8.40, 2.10 and 0.01, which lose exactly 2.00 together. In the first
// case each share is 0.333…, and the leftover cent lands on the first item.
TEST(ApplyReceiptDiscount, SpreadsInProportionAndHandsOutTheCents)
{
    // The name feeds SCOPED_TRACE, so a failure reports which case broke.
    struct Case
    {
        const char *name;
        QList<const char *> items;
        const char *discount;
        QList<const char *> expected;
    };
    const QList<Case> cases = {
        {"one zloty off three", {"1.00", "1.00", "1.00"}, "-1.00", {"0.66", "0.67", "0.67"}},
        {"surcharge", {"0.10", "0.20"}, "0.05", {"0.12", "0.23"}},
        {"uneven", {"10.00", "2.50", "0.01"}, "-2.00", {"8.40", "2.10", "0.01"}},
        {"whole value", {"3.00", "7.00"}, "-10.00", {"0.00", "0.00"}},
        // No sound spreading: these must come back without hanging or dividing by 0.
        {"items add up to zero", {"0.00", "0.00"}, "-1.00", {"0.00", "0.00"}},
        {"items cancel out", {"5.00", "-5.00"}, "-1.00", {"5.00", "-5.00"}},
        {"no item above zero takes the rest", {"-0.30", "-0.30", "-0.40"}, "0.05", {"-0.28", "-0.28", "-0.38"}},
        {"a rest below one cent", {"1.00"}, "-0.005", {"0.99"}},
        {"no discount", {"1.00"}, "0", {"1.00"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TReceipt r;
        // Every item gets the same name, letter and third argument, so only the amounts differ
        // between cases.
        for (const char *v : c.items)
            r.AddItem(QStringLiteral("x"), QStringLiteral("A"), Currency::fromInt(1), amt(v));
        TDailyReportExtractor::ApplyReceiptDiscount(r, amt(c.discount));
        QList<Currency> expected;
        for (const char *v : c.expected)
            expected.append(amt(v));
        EXPECT_EQ(totals(r), expected);
    }
}

// The cases pin what the reader returns. After a slash it takes the part following it. From a
// blank-separated pair it takes the second group. Leading dashes are kept and a trailing "-x" is
// dropped. "12-34" and an empty line find nothing.
TEST(LineReaders, TaxPayerId)
{
    struct Case
    {
        const char *line;
        bool found;
        const char *id;
    };
    const Case cases[] = {
        {"123456789/1234567890", true, "1234567890"},
        {"NIP nabywcy: 123-456-32-18", true, "123-456-32-18"},
        {"12-34", false, ""},
        {"12345 6789012345", true, "6789012345"},
        {"--12-34567890-x", true, "--12-34567890"},
        {"", false, ""},
    };
    for (const Case &c : cases) {
        QByteArray id;
        EXPECT_EQ(TDailyReportExtractor::ContainsTaxPayerId(c.line, &id), c.found) << c.line;
        // The id is checked only on a hit, so its content after a miss is not part of what is
        // tested.
        if (c.found) {
            EXPECT_EQ(id, QByteArray(c.id)) << c.line;
        }
    }
}

TEST(LineReaders, InvoiceLetterAndTotal)
{
    auto ptu = [](const QByteArray &line) {
        // The position passed is the marker's index plus one, the same form the literal calls
        // below use: "1,31\x85" has the marker at index 4 and passes 5. A line without the marker
        // passes 0.
        return TDailyReportExtractor::ExtractInvoicePTU(line, int(line.indexOf('\xA8')) + 1);
    };
    EXPECT_EQ(ptu("   2 x 3,50    A  \xA8" "7,00"), QByteArray("A"));
    // An exempt letter comes back in a fixed form, "ZW. ", not as written on the line.
    EXPECT_EQ(ptu("   1 x 50,00  ZW  \xA8" "50,00"), QByteArray("ZW. "));
    EXPECT_EQ(ptu("   1 x 50,00 23%  \xA8" "50,00"), QByteArray("23%"));
    EXPECT_EQ(ptu("   1 x 50,00 A \xA8" "50,00"), QByteArray()); // the blank three before the marker
    EXPECT_EQ(ptu("AB\xA8"), QByteArray());
    EXPECT_EQ(ptu("\xA8"), QByteArray());

    const QByteArray total = " RAZEM:   9,19 1,31\x85 10,50";
    // Of the three amounts, the one read is 1,31, just before the \x85 marker. Neither the first
    // amount nor the one after the marker is taken.
    EXPECT_EQ(TDailyReportExtractor::ExtractInvoiceTotal(total, int(total.indexOf('\x85')) + 1), amt("1.31"));
    // A lone amount before the marker gives a zero Currency rather than 1.31. A label with no
    // amount before the marker throws EConvertError.
    EXPECT_EQ(TDailyReportExtractor::ExtractInvoiceTotal("1,31\x85", 5), Currency());
    EXPECT_THROW(TDailyReportExtractor::ExtractInvoiceTotal("RAZEM \x85", 7), EConvertError);
}

// A tax summary line's three amounts, read in one pass where the line has
// the devices' plain shape, are the ones the general readers find in it:
// the tax the last amount of the line, the sale the first amount between
// its ':' and its first "PTU" once the blanks there are out, the rate the
// first amount after that "PTU" (or the same failure), over lines near the
// plain shape, under either plain separator.
TEST(LineReaders, TaxSummaryLineAsTheGeneralReaders)
{
    // A fixed seed makes the 4000 generated lines the same on every run, so any failure can be
    // reproduced.
    std::mt19937 random(20261215);
    // The alphabet can form amounts in either separator, signs, percents and stray pieces of "PTU"
    // and ':'. The upper bound subtracts 2 because sizeof counts the terminating NUL.
    const char alphabet[] = "0123456789   ,.-%PTU:x";
    // Noise is 0 to 6 characters long, and each piece of a line is replaced by noise when part()
    // draws 0, one time in five.
    std::uniform_int_distribution<int> pick(0, int(sizeof(alphabet)) - 2), length(0, 6), part(0, 4);
    const auto noise = [&] {
        QByteArray t;
        for (int n = length(random); n > 0; --n)
            t += alphabet[pick(random)];
        return t;
    };
    // Pieces of the plain shape, each now and then replaced by noise.
    const QList<QByteArray> sales = {"           7,83", " 1234567,50", " 12345678901234,5", " ,5", " 5,", " 0,12345"};
    const QList<QByteArray> rates = {"23,00", "8", "5.5", "0,00001", "100000000000000"};
    const QList<QByteArray> taxes = {"1,46", "0,00", "123 456,78", "12,3456", "9,99   "};
    // The hand-written lines each move one thing away from the plain shape: signs, extra or
    // missing blanks, a misplaced "PTU", a missing colon, doubled separators, a thousands blank,
    // and lines cut off after the sale or the rate.
    QList<QByteArray> lines = {
        "\x91SP.OP.A:           7,83 PTU 23,00% 1,46",
        "\x91SP.OP.B:  1 234,50 PTU 23,00% 230,85",
        "\x91SP.OP.C: -7,83 PTU 23,00% 1,46",
        "\x91SP.OP.D:  7,83 PTU 23,00% -1,46",
        "\x91SP.OP.E:  7,83  PTU  23,00%  1,46  ",
        "\x91SP.OP.F:  7,83 PTU 23,00%1,46",
        "\x91SP.OP.G:  7,83 PTU 23,00 % 1,46",
        "\x91SPPTU.A:  7,83 PTU 23,00% 1,46",
        "\x91SP.OP.A:  7,83 PTU 23,00% 1,46 x",
        "\x91SP.OP.A:  7,8,3 PTU 23,00% 1,46",
        "\x91SP.OP.A:  7,83 PTU 23,00% 1,4,6",
        "\x91SP.OP.A:  7,83 PTU 23,00% 1 000",
        "\x91SP.OP.A:  7,83 PTU 23,00% 1 000,00",
        "\x91SP.OP.A:  7,83 PTU2,00% 1,46",
        "\x91SP.OP.A:  7,83 PTU 23,00%",
        "\x91SP.OP.A:  7,83 PTU",
        "\x91SP.OP.A:  7,83",
        "\x91SP.OP.A  7,83 PTU 23,00% 1,46",
    };
    for (int k = 0; k < 4000; ++k) {
        const auto pickOf = [&](const QList<QByteArray> &l) {
            return part(random) == 0 ? noise() : l.at(std::uniform_int_distribution<int>(0, int(l.size()) - 1)(random));
        };
        QByteArray line = "\x91SP.OP.";
        // The letter cycles through A to G. It lands at index 7 because the prefix is seven bytes,
        // and check() reads it from there. Every hand-written line also has its letter at index 7.
        line += char('A' + k % 7);
        line += part(random) == 0 ? noise() : QByteArray(":");
        line += pickOf(sales) + (part(random) == 0 ? noise() : QByteArray(" PTU ")) + pickOf(rates)
                + (part(random) == 0 ? noise() : QByteArray("% ")) + pickOf(taxes);
        lines << line;
    }
    const auto check = [&](const QByteArray &line) {
        SCOPED_TRACE(line.toStdString());
        const char c = line.at(7);
        // The general readers, as the line is read without the one pass.
        TReceipt want;
        bool wantOk = true;
        // Reads in the order tax, sale, rate. If a read throws, the fields set before it remain,
        // so comparing all three fields also checks that the one-pass reader fails at the same
        // point with the same partial results.
        try {
            want.Taxes[c] = GetLastCurrDef(line, Currency());
            const qsizetype a = line.indexOf(':') + 1, b = line.indexOf("PTU") + 1;
            // If there is no colon, a is 0 and the whole line is searched. A "PTU" that is missing
            // or placed before the colon makes the sale come from everything after the colon.
            if (a > 0 && b > a) {
                // b is one past the 'P' of "PTU", so the length b - a - 1 stops just before that
                // 'P'.
                QByteArray spaceless = line.mid(a, b - a - 1);
                spaceless.replace(" ", "");
                want.SaleInPTU[c] = GetFirstCurrBytes(spaceless);
            } else {
                want.SaleInPTU[c] = GetFirstCurrBytes(line.mid(a));
            }
            if (b > 0)
                want.TaxRates[c] = GetFirstCurrBytes(line.mid(b));
        } catch (const Exception &) {
            wantOk = false;
        }
        TReceipt got;
        bool ok = true;
        try {
            TDailyReportExtractor::ExtractPTUSaleData(line, got);
        } catch (const Exception &) {
            ok = false;
        }
        EXPECT_EQ(ok, wantOk);
        EXPECT_EQ(got.Taxes[c].raw(), want.Taxes[c].raw());
        EXPECT_EQ(got.SaleInPTU[c].raw(), want.SaleInPTU[c].raw());
        EXPECT_EQ(got.TaxRates[c].raw(), want.TaxRates[c].raw());
    };
    for (const QByteArray &line : lines)
        check(line);
    RegionalFormat f;
    f.decimalSeparator = QLatin1Char('.');
    const ScopedRegionalFormat scoped(f);
    // The first 300 lines, the hand-written ones plus 282 generated ones, are read again with '.'
    // as the decimal separator.
    for (qsizetype k = 0; k < 300; ++k)
        check(lines.at(k));
}

TEST(LineReaders, TaxSummaryLine)
{
    TReceipt r;
    // Blanks between the colon and "PTU" are dropped before reading, so "1 234,50" reads as
    // 1234.50.
    TDailyReportExtractor::ExtractPTUSaleData(cp(QStringLiteral("\u2018SP.OP.A:      1 234,50 PTU 23,00% 230,85")), r);
    EXPECT_EQ(r.SaleInPTU['A'], amt("1234.50"));
    EXPECT_EQ(r.TaxRates['A'], amt("23"));
    EXPECT_EQ(r.Taxes['A'], amt("230.85"));
    // Without a colon the sale is the first amount of the line...
    TDailyReportExtractor::ExtractPTUSaleData(cp(QStringLiteral("\u2018Sprz  B 10,00 PTU 8% 0,74")), r);
    EXPECT_EQ(r.SaleInPTU['B'], amt("10.00"));
    EXPECT_EQ(r.TaxRates['B'], amt("8"));
    // ...so a label with dots and no colon reads no amount.
    EXPECT_THROW(TDailyReportExtractor::ExtractPTUSaleData(cp(QStringLiteral("\u2018SP.OP.B  10,00 PTU 8% 0,74")), r),
                 Exception);
    // A line for sale not subject to tax fills SaleWithoutTax instead of a lettered slot.
    TDailyReportExtractor::ExtractPTUSaleData(cp(QStringLiteral("\u2018Sp.nie podlegająca PTU:  12,00")), r);
    EXPECT_EQ(r.SaleWithoutTax, amt("12.00"));

    // A line with an unrecognised label must change nothing. Sales stay zero and rates stay at -1,
    // the cleared value checked again in the Receipt test.
    TReceipt untouched;
    TDailyReportExtractor::ExtractPTUSaleData(cp(QStringLiteral("\u2018RAZEM   12,00 PTU 1,00")), untouched);
    for (char c = 'A'; c <= 'G'; ++c) {
        EXPECT_EQ(untouched.SaleInPTU[c], Currency());
        EXPECT_EQ(untouched.TaxRates[c], Currency::fromInt(-1));
    }
    EXPECT_EQ(untouched.SaleWithoutTax, Currency());
}

TEST(LineReaders, ItemValues)
{
    const QList<QByteArray> receipt = {
        " Kawa\xA0          1 x9,00 \xA8" "9,00 A", // 0: value on its own line
        " Herbata\xA0      1 x 5,00 \xA8" "5,00 B", // 1
        "             2 x 1,50",                   // 2: value line without the marker
        "                     3,00",                // 3
    };
    EXPECT_EQ(TDailyReportExtractor::ExtractReceiptItemTotal(receipt, 0), amt("9.00"));
    EXPECT_EQ(TDailyReportExtractor::ExtractReceiptItemTotal(receipt, 2), amt("5.00")); // from the line above
    EXPECT_EQ(TDailyReportExtractor::ExtractReceiptItemTotal({"  bez kwoty", "  3,00"}, 0), amt("3.00")); // the line below
    // Neighbours outside the list hold no amount: an error, not a read past the list.
    EXPECT_THROW(TDailyReportExtractor::ExtractReceiptItemTotal({"  bez kwoty"}, 0), Exception);

    const QList<QByteArray> ticket = {
        " Bilet\xA0          1 x3,80 \xA8" "3,80 B",
        cp(QStringLiteral(" Wartość                12,30")),
        " Bilet\xA0          1 x2,00 \xA8" "2,00 B",
        cp(QStringLiteral(" Bilet ulgowy        \u00A8")),
    };
    // With true, the scan goes past the item to the following "Wartość" line and returns its
    // 12,30. With false, it returns the item's own 3,80.
    EXPECT_EQ(TDailyReportExtractor::ExtractTicketItemTotal(ticket, 0, true), amt("12.30"));
    EXPECT_EQ(TDailyReportExtractor::ExtractTicketItemTotal(ticket, 0, false), amt("3.80"));
    EXPECT_EQ(TDailyReportExtractor::ExtractTicketItemTotal(ticket, 2, true), amt("2.00")); // next value line ends the scan
    EXPECT_EQ(TDailyReportExtractor::ExtractTicketItemTotal(ticket, 3, true), Currency());   // no amount after the marker

    const QList<QByteArray> invoice = {
        "   2 x 3,50    A  \xA8" "7,00",
        " RABAT             \x93" "-0,70",
        "   1 x 1,00    A  \xA8" "1,00",
    };
    EXPECT_EQ(TDailyReportExtractor::ExtractInvoiceItemTotal(invoice, 0, false), amt("7.00"));
    // With true, the RABAT line after the item is added: 7.00 + (-0.70) = 6.30. Item 2 has no such
    // line after it and keeps 1.00.
    EXPECT_EQ(TDailyReportExtractor::ExtractInvoiceItemTotal(invoice, 0, true), amt("6.30"));
    EXPECT_EQ(TDailyReportExtractor::ExtractInvoiceItemTotal(invoice, 2, true), amt("1.00"));
}

TEST(Receipt, ClearedStateAndItemBounds)
{
    TReceipt r;
    // A new receipt starts with DocType -1 and every rate from A to G at -1, the same state
    // Clear() must bring back.
    EXPECT_EQ(r.DocType, -1);
    for (char c = 'A'; c <= 'G'; ++c)
        EXPECT_EQ(r.TaxRates[c], Currency::fromInt(-1));
    r.AddItem(QStringLiteral("Chleb"), QStringLiteral("C"), Currency::fromInt(1), amt("3.50"));
    r.Total = amt("3.50");
    r.DocType = 1;
    r.TaxRates['C'] = amt("5");
    EXPECT_EQ(r.Count(), 1);
    // An index outside 0..Count()-1 gives nullptr rather than an item.
    EXPECT_EQ(r.Items(-1), nullptr);
    EXPECT_EQ(r.Items(1), nullptr);
    ASSERT_NE(r.Items(0), nullptr);
    // The copy is taken before Clear(), and its count is checked afterwards to show that the
    // original's items are not shared with it.
    const TReceipt copy = r;
    EXPECT_EQ(copy.Items(0)->Name, QStringLiteral("Chleb"));
    r.Clear();
    EXPECT_EQ(r.Count(), 0);
    EXPECT_EQ(r.Total, Currency());
    EXPECT_EQ(r.DocType, -1);
    EXPECT_EQ(r.TaxRates['C'], Currency::fromInt(-1));
    EXPECT_EQ(copy.Count(), 1); // a copy owns its own items

    EXPECT_EQ(DocKind::displayName(DocKind::Ticket), QStringLiteral("Paragon biletowy"));
    EXPECT_EQ(DocKind::displayName(DocKind::PharmacyInvoice), QStringLiteral("Faktura apteczna"));
    EXPECT_EQ(DocKind::displayName(DocKind::Invoice), QStringLiteral("Faktura"));
    // All is pinned to the same name as Invoice.
    EXPECT_EQ(DocKind::displayName(DocKind::All), QStringLiteral("Faktura"));
}
