// The product list: sums by name, the printable list and "inventory.csv",
// filled the way the printouts window fills it from found documents.
#include "RecordsTestSupport.h"
#include "emulators/ECopyBuilder.h"
#include "foundation/RegionalFormat.h"
#include "records/DailyReportExtractor.h"
#include "records/PLUList.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The tests below expect the default RegionalFormat to give ',' as the decimal separator, as in
// "3,00".
RegionalFormat polish()
{
    return RegionalFormat{};
}

} // namespace

TEST(PLUList, SumsByExactName)
{
    // The format is installed only for this scope, so the amounts written below follow it.
    ScopedRegionalFormat fmt(polish());
    TPLUList l;
    l.Add(QStringLiteral("Chleb"), amt("1"), amt("3.50"));
    // Names match case-sensitively, so "CHLEB" becomes an entry of its own.
    l.Add(QStringLiteral("CHLEB"), amt("1"), amt("3.50"));
    l.Add(QStringLiteral("Chleb"), amt("2"), amt("7.00"));
    // A negative value is kept and summed like any other.
    l.Add(QStringLiteral("Zwrot butelki"), amt("1"), amt("-0.50"));
    EXPECT_EQ(l.Count(), 3);
    QStringList csv;
    l.FillCSVList(csv);
    // The header row comes first, then entries in the order their names were first added: "Chleb"
    // sums 1 + 2 = 3,00 and 3.50 + 7.00 = 10,50.
    EXPECT_EQ(csv, (QStringList{QStringLiteral("\"Nazwa\";\"Ilość\";\"Wartość sprzedaży\""),
                                QStringLiteral("\"Chleb\";\"3,00\";\"10,50\""),
                                QStringLiteral("\"CHLEB\";\"1,00\";\"3,50\""),
                                QStringLiteral("\"Zwrot butelki\";\"1,00\";\"-0,50\"")}));
}

TEST(PLUList, PrintableLayout)
{
    ScopedRegionalFormat fmt(polish());
    TPLUList l;
    l.Add(QStringLiteral("Siedemnascie znak"), amt("1"), amt("2.5"));        // 17 characters
    l.Add(QStringLiteral("Dwadzieścia znaków x"), amt("0.125"), amt("0.135")); // 20 characters
    l.Add(QStringLiteral("Duzo"), amt("1"), amt("123456789012.00"));
    QStringList out;
    l.FillList(out);
    ASSERT_EQ(out.size(), 5);
    // Short names are padded before "I:", and a 17-character name keeps a single blank. Each
    // amount is right-aligned in a 12-column field after "I:" and "C:".
    EXPECT_EQ(out.at(0), QStringLiteral("Siedemnascie znak I:        1,00  C:        2,50"));
    EXPECT_EQ(out.at(0).size(), 48);
    EXPECT_EQ(out.at(1), QStringLiteral("Dwadzieścia znaków x: I:        0,12  C:        0,14")); // half to even
    // "Duzo" is padded with 10 blanks to 14 columns. A value longer than its field widens the line
    // rather than being cut.
    EXPECT_EQ(out.at(2), QStringLiteral("Duzo") + QString(10, QLatin1Char(' ')) + QStringLiteral("I:        1,00  C: 123456789012,00"));
    EXPECT_EQ(out.at(3), QString(58, QLatin1Char('-')));
    // The total is 2.5 + 0.135 + 123456789012 = 123456789014.635, shown as 123456789014,64.
    EXPECT_EQ(out.at(4), QStringLiteral("Suma sprzedaży: 123456789014,64"));

    TPLUList empty;
    // FillList replaces what the list held, so only the rule and the zero total remain.
    empty.FillList(out);
    EXPECT_EQ(out, (QStringList{QString(58, QLatin1Char('-')), QStringLiteral("Suma sprzedaży: 0,00")}));
    empty.FillCSVList(out);
    // An empty product list still gives its header row.
    EXPECT_EQ(out.size(), 1);

    RegionalFormat dot;
    dot.decimalSeparator = QLatin1Char('.');
    ScopedRegionalFormat dotFmt(dot);
    // Half to even: -1234.565 rounds to -1234.56.
    EXPECT_EQ(TPLUList::AmountText(amt("-1234.565")), QStringLiteral("-1234.56"));
    // A value that rounds to zero loses its minus sign.
    EXPECT_EQ(TPLUList::AmountText(amt("-0.005")), QStringLiteral("0.00"));
}

TEST(PLUList, QuotesInNamesAreDoubledInTheCsv)
{
    ScopedRegionalFormat fmt(polish());
    TPLUList l;
    l.Add(QStringLiteral("Sok \"Tęcza\"; 1L"), amt("1"), amt("4.20"));
    QStringList csv;
    l.FillCSVList(csv);
    EXPECT_EQ(csv.at(1), QStringLiteral("\"Sok \"\"Tęcza\"\"; 1L\";\"1,00\";\"4,20\""));
}

// The window's road: one one-document search per found printout number, the
// items of each document added once.
TEST(PLUList, FilledFromFoundDocuments)
{
    ScopedRegionalFormat fmt(polish());
    QTemporaryDir dir;
    ecopy::ECopyBuilder b(ecopy::ECopyBuilder::Header{});
    ecopy::Document d;
    d.when = QDateTime(QDate(2020, 11, 5), QTime(9, 0));
    for (int k = 0; k < 3; ++k) {
        d.printoutNo = 11 + k;
        d.docNo = 1 + k;
        d.items = {ecopy::Item{QStringLiteral("Chleb"), amt("1"), amt("3.50"), 'C'},
                   ecopy::Item{QStringLiteral("Mleko"), amt("2"), amt("2.80"), 'C', false, amt("-0.60")}};
        b.addDocument(d);
    }
    const QString path = dir.filePath(QStringLiteral("0001.txt"));
    b.save(path);

    TDailyReportExtractor x;
    TReceipt receipt;
    TPLUList list;
    for (int printout : {11, 12, 13}) {
        TSearchRec sr;
        // Setting both ends of the range to one number asks for that one printout.
        sr.PrintoutNoFrom = sr.PrintoutNoTo = printout;
        sr.OneDocMode = true;
        // Clearing the receipt first keeps the items of earlier documents from being added again.
        receipt.Clear();
        ASSERT_TRUE(x.ExtractReceipt(sr, path, nullptr, receipt, {}, {}));
        for (int i = 0; i < receipt.Count(); ++i)
            list.Add(receipt.Items(i)->Name, receipt.Items(i)->Quantity, receipt.Items(i)->Total);
    }
    QStringList csv;
    list.FillCSVList(csv);
    // mid(1) skips the CSV header row.
    EXPECT_EQ(csv.mid(1), (QStringList{QStringLiteral("\"Chleb\";\"3,00\";\"10,50\""),
                                       QStringLiteral("\"Mleko\";\"6,00\";\"15,00\"")}));
}
