// The periodic report over a range of daily reports (by numbers and by dates)
// with its sales summary per currency period, and the daily report files.

#include "ReportFeed.h"
#include "fmscenario/FMScenario.h"
#include "foundation/CodePage.h"
#include "foundation/Delphi.h"
#include "foundation/Exceptions.h"
#include "foundation/RegionalFormat.h"
#include "foundation/WholeFile.h"
#include "records/DailyReportFormatter.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

QByteArray cp(const char16_t *s)
{
    return toCp1250(QString::fromUtf16(s));
}

class PeriodicReport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        f.LineLen = 40;
        f.NIP = "5250001009";
        f.FiscalNo = "ABC12345678";
        f.PrintDate = DateTime::fromQDate(QDate(2024, 3, 5));
        f.ReportFileName = dir.filePath(QStringLiteral("range.txt"));
    }

    void feed(const std::vector<RFMRecord> &records)
    {
        f.Init();
        feedReadOut(f, records);
    }

    // The saved periodic report, line by line.
    QList<QByteArray> run(bool numbers, const QByteArray &from, const QByteArray &to, bool full = true)
    {
        f.AddHeader(from, to, numbers);
        f.PeriodicalReport(numbers, from, to, full);
        const QByteArray text = readBytes(f.ReportFileName);
        EXPECT_TRUE(text.endsWith("\r\n"));
        QList<QByteArray> lines = text.split('\n');
        lines.removeLast();
        for (QByteArray &l : lines) {
            EXPECT_TRUE(l.endsWith('\r'));
            l.chop(1);
        }
        EXPECT_EQ(lines, f.Lines());
        return lines;
    }

    static qsizetype find(const QList<QByteArray> &lines, const QByteArray &start, qsizetype from = 0)
    {
        for (qsizetype i = from; i < lines.size(); ++i)
            if (lines[i].startsWith(start))
                return i;
        return -1;
    }

    // The first line holding text after line from.
    static qsizetype findIn(const QList<QByteArray> &lines, const QByteArray &text, qsizetype from = 0)
    {
        for (qsizetype i = from; i < lines.size(); ++i)
            if (lines[i].contains(text))
                return i;
        return -1;
    }

    // The value at the end of the first line starting with start after line from.
    static QByteArray value(const QList<QByteArray> &lines, const QByteArray &start, qsizetype from = 0)
    {
        const qsizetype i = find(lines, start, from);
        if (i < 0)
            return "(missing " + start + ")";
        return lines[i].mid(lines[i].lastIndexOf(' ') + 1);
    }

    QTemporaryDir dir;
    TDailyReportFormatter f;
};

// Grosze of a device amount text ("123.45", "-1.5").
qint64 grosze(const QByteArray &text)
{
    const bool neg = text.startsWith('-');
    const QByteArray t = neg ? text.mid(1) : text;
    const qsizetype dot = t.indexOf('.');
    const qint64 whole = (dot < 0 ? t : t.left(dot)).toLongLong();
    const QByteArray frac = dot < 0 ? QByteArray() : QByteArray(t.mid(dot + 1) + "00").left(2);
    const qint64 v = whole * 100 + frac.toLongLong();
    return neg ? -v : v;
}

QByteArray money(qint64 g)
{
    return fmscenario::amountText(g);
}

// The sums of one currency period computed from the records: net and tax per
// letter at the rate each report carries, the totals of the day.
struct Period
{
    std::map<char, qint64> net, tax;
    qint64 free = 0, totalTax = 0, totalSale = 0, receipts = 0;
};

std::vector<Period> expectedPeriods(const std::vector<RFMRecord> &records, int fromNo, int toNo)
{
    std::vector<Period> periods(1);
    bool reportSeen = false;
    for (const RFMRecord &r : records) {
        if (r.RecordType == fmrtCurrencyChange && reportSeen) {
            periods.emplace_back();
            continue;
        }
        if (!TDailyReportFormatter::IsDailyReportRecord(r.RecordType))
            continue;
        const int no = r.ReportNumber.toInt();
        if (no < fromNo || no > toNo)
            continue;
        reportSeen = true;
        Period &p = periods.back();
        for (char c = 'A'; c <= 'G'; ++c) {
            const double rate = r.PTU[c].toDouble();
            const qint64 g = grosze(r.Total[c]);
            if (rate == 100 || rate == 98.99) {
                p.free += g;
            } else if (r.PTU[c].isEmpty() || rate == 99.99 || rate == 101) {
                continue;
            } else {
                const qint64 hundredths = qRound64(rate * 100); // rate in 1/100 %
                const qint64 net = (2 * g * 10000 + 10000 + hundredths) / (2 * (10000 + hundredths));
                p.net[c] += net;
                p.tax[c] += g - net;
            }
        }
        p.totalTax += grosze(r.TotalTax) + grosze(r.TotalInvoiceTax);
        p.totalSale += grosze(r.TotalSale) + grosze(r.TotalInvoiceSale);
        p.receipts += r.ReceiptCount.toLongLong();
    }
    return periods;
}

} // namespace

TEST_F(PeriodicReport, ByNumbersTakesTheEventsBeforeTheFirstReport)
{
    feed(fmscenario::standardScenario());
    const QList<QByteArray> l = run(true, "4", "7");
    EXPECT_EQ(value(l, "Obejmuje numery:"), QByteArray("7"));
    EXPECT_EQ(l[find(l, "Obejmuje numery:")], QByteArray("Obejmuje numery:            4          7"));
    // The rates in force: the change before report 1 (B at 8%), then B's change to 7%.
    const qsizetype rates = find(l, "02-01-2024");
    ASSERT_GE(rates, 0);
    EXPECT_TRUE(l[rates].endsWith("POCZ. WAR. ST."));
    EXPECT_EQ(value(l, "PTU B", rates), QByteArray("8.00%"));
    EXPECT_GT(find(l, "15-01-2024             ZMIANA STAWEK PTU"), rates);
    // The reset between reports 3 and 4 follows report 4's body; the one
    // between 7 and 8 is outside the range.
    const qsizetype report4 = find(l, "08-01-2024             Nr raportu:  0004");
    const qsizetype reset = find(l, cp(u"       ZEROWANIE PAMIĘCI RAM * T"));
    EXPECT_GT(reset, report4);
    EXPECT_LT(reset, find(l, "15-01-2024             Nr raportu:  0005"));
    EXPECT_EQ(find(l, cp(u"         ZEROWANIE PAMIĘCI RAM")), -1);
    EXPECT_EQ(value(l, cp(u"Ilość zerowań RAM:"), find(l, cp(u"         ŁĄCZNY"))), QByteArray("1"));
    // The medium closed between reports 5 and 6 is printed; the currency change after 7 is not.
    EXPECT_GE(find(l, "              Etykieta: ABC12345678.0002"), 0);
    EXPECT_EQ(find(l, "             ZMIANA WALUTY"), -1);
    EXPECT_EQ(findIn(l, "Nr raportu:  0003"), -1);
    EXPECT_EQ(findIn(l, "Nr raportu:  0008"), -1);
    EXPECT_EQ(l.back(), QByteArray("              ABC 12345678"));
    EXPECT_EQ(l[l.size() - 2], QByteArray());
}

TEST_F(PeriodicReport, ByDatesWholeDaysInclusive)
{
    ScopedRegionalFormat rf(RegionalFormat{}); // short dates "yyyy-MM-dd"
    feed(fmscenario::standardScenario());
    const QList<QByteArray> l = run(false, "2024-01-08", "2024-01-22");
    EXPECT_EQ(l[find(l, "Podany Zakres dat:")], QByteArray("Podany Zakres dat: 2024-01-08 2024-01-22"));
    EXPECT_EQ(l[find(l, "Obejmuje daty:")], QByteArray("Obejmuje daty:     08-01-2024 22-01-2024"));
    EXPECT_EQ(l[find(l, "Obejmuje numery:")], QByteArray("Obejmuje numery:            4          6"));
    EXPECT_GE(findIn(l, "Nr raportu:  0004", 0), 0);
    EXPECT_EQ(findIn(l, "Nr raportu:  0007"), -1);
    // A date that is no date in the regional format raises and keeps the earlier file.
    EXPECT_THROW(f.PeriodicalReport(false, "08-01-2024", "2024-01-22", true), EConvertError);
    EXPECT_EQ(readBytes(f.ReportFileName).split('\n').size(), l.size() + 1);
}

TEST_F(PeriodicReport, ARangeWithoutReportsSaysSo)
{
    ScopedRegionalFormat rf(RegionalFormat{});
    feed(fmscenario::standardScenario());
    const QByteArray none = "Brak danych w zakresie\r\n";
    run(true, "20", "30");
    EXPECT_EQ(readBytes(f.ReportFileName), none);
    run(false, "2024-01-09", "2024-01-10"); // between two reports
    EXPECT_EQ(readBytes(f.ReportFileName), none);
    run(false, "2023-01-01", "2023-12-31"); // before the first
    EXPECT_EQ(readBytes(f.ReportFileName), none);
    f.Init();
    run(true, QByteArray(), QByteArray()); // no records at all
    EXPECT_EQ(readBytes(f.ReportFileName), none);
}

TEST_F(PeriodicReport, AReadOutThatStartsWithADailyReportKeepsIt)
{
    // Positioned at report 4, the read-out's first record is that report: it
    // must be printed and summed like every other, and carries the rates.
    std::vector<RFMRecord> records = fmscenario::standardScenario();
    while (!records.empty()
           && !(TDailyReportFormatter::IsDailyReportRecord(records.front().RecordType)
                && records.front().ReportNumber == "4"))
        records.erase(records.begin());
    ASSERT_FALSE(records.empty()) << "the scenario has no daily report 4";
    feed(records);
    const QList<QByteArray> l = run(true, "4", "5");
    const qsizetype rates = find(l, "08-01-2024");
    ASSERT_GE(rates, 0);
    EXPECT_TRUE(l[rates].endsWith("POCZ. WAR. ST."));
    EXPECT_EQ(value(l, "PTU B", rates), QByteArray("8.00%"));
    EXPECT_GE(find(l, "08-01-2024             Nr raportu:  0004"), 0);
    const qsizetype summary = find(l, cp(u"         ŁĄCZNY RAPORT OKRESOWY"));
    EXPECT_EQ(l[find(l, "Zakres nr:", summary)], QByteArray("Zakres nr:                  4          5"));
    const std::vector<Period> p = expectedPeriods(records, 4, 5);
    EXPECT_EQ(value(l, "SP.OP.A", summary), money(p[0].net.at('A')));
    EXPECT_EQ(value(l, "Suma PTU:", summary), money(p[0].totalTax));
    EXPECT_EQ(value(l, cp(u"Ilość paragonów:"), summary), QByteArray::number(p[0].receipts));

    // Only the first record in range: the reset after it belongs to the next report.
    std::vector<RFMRecord> two = {records[0]};
    RFMRecord reset = records[0];
    reset.RecordType = fmrtRAMReset;
    two.push_back(reset);
    two.push_back(records[2]); // report 5
    feed(two);
    const QList<QByteArray> one = run(true, "4", "4");
    EXPECT_EQ(find(one, cp(u"Ilość zerowań RAM:"), find(one, cp(u"         ŁĄCZNY"))), -1);
    EXPECT_EQ(find(one, cp(u"         ZEROWANIE PAMIĘCI RAM")), -1);
}

TEST_F(PeriodicReport, SummaryArithmeticPerCurrencyPeriod)
{
    const std::vector<RFMRecord> records = fmscenario::standardScenario();
    feed(records);
    const QList<QByteArray> l = run(true, "2", "10");
    const std::vector<Period> periods = expectedPeriods(records, 2, 10);
    ASSERT_EQ(periods.size(), 2u);
    const char *currencies[] = {"PLN", "EUR"};
    qsizetype at = find(l, cp(u"         ŁĄCZNY RAPORT OKRESOWY"));
    ASSERT_GE(at, 0);
    for (size_t k = 0; k < periods.size(); ++k) {
        const Period &p = periods[k];
        at = find(l, "Waluta:", at + 1);
        ASSERT_GE(at, 0);
        EXPECT_EQ(value(l, "Waluta:", at), QByteArray(currencies[k]));
        for (char c : {'A', 'C', 'D'}) {
            EXPECT_EQ(value(l, "SP.OP." + QByteArray(1, c), at), money(p.net.at(c))) << c << " period " << k;
            EXPECT_EQ(value(l, "Kwota PTU " + QByteArray(1, c), at), money(p.tax.at(c))) << c;
        }
        // B changed its rate in the first period: its tax line is marked.
        const QByteArray bTax = k == 0 ? "Kwota PTU B+" : "Kwota PTU B ";
        EXPECT_EQ(value(l, bTax, at), money(p.tax.at('B'))) << k;
        EXPECT_EQ(value(l, "SP.OP.B", at), money(p.net.at('B')));
        EXPECT_EQ(value(l, "SP.ZW.E", at), money(p.free));
        EXPECT_EQ(value(l, "Suma PTU:", at), money(p.totalTax));
        EXPECT_EQ(value(l, cp(u"Należność:"), at), money(p.totalSale));
        EXPECT_EQ(value(l, cp(u"Ilość paragonów:"), at), QByteArray::number(p.receipts));
        EXPECT_EQ(find(l, "SP.OP.F", at), -1); // unused letters print nothing
    }
    // The currency change between the periods is printed in the report.
    const qsizetype change = find(l, "             ZMIANA WALUTY");
    EXPECT_GT(change, findIn(l, "Nr raportu:  0007"));
    EXPECT_LT(change, findIn(l, "Nr raportu:  0008"));
    EXPECT_EQ(l[change + 1], QByteArray("01-02-2024                   Waluta: EUR"));
    EXPECT_EQ(l[find(l, cp(u"Należność:"), findIn(l, "Nr raportu:  0008"))],
              cp(u"Należność:                     EUR 69.90"));
}

TEST_F(PeriodicReport, CurrencyChangeAfterTheLastReport)
{
    std::vector<RFMRecord> records = fmscenario::standardScenario();
    RFMRecord usd = records.back();
    usd.RecordType = fmrtCurrencyChange;
    usd.Currency.Name = "USD";
    usd.Currency.RecordDate = DateTime::fromQDate(QDate(2024, 3, 1));
    records.push_back(usd);
    feed(records);
    const QList<QByteArray> l = run(true, QByteArray(), QByteArray());
    EXPECT_GE(find(l, "01-03-2024                   Waluta: USD"), 0);
    // Its period has no report and is left out of the summary.
    EXPECT_EQ(find(l, "Waluta:                              USD"), -1);
    EXPECT_GE(find(l, "Waluta:                              EUR"), 0);
    EXPECT_EQ(f.Summaries().size(), 2u);

    // An empty period between two periods with reports is shown as such.
    records = fmscenario::standardScenario();
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].RecordType == fmrtCurrencyChange) {
            RFMRecord gbp = records[i];
            gbp.Currency.Name = "GBP";
            records.insert(records.begin() + long(i), gbp);
            break;
        }
    }
    feed(records);
    const QList<QByteArray> e = run(true, QByteArray(), QByteArray());
    const qsizetype gbp = find(e, "Waluta:                              GBP");
    ASSERT_GE(gbp, 0);
    EXPECT_EQ(e[gbp + 1], cp(u"             Brak raportów"));
    EXPECT_EQ(e[gbp + 3], QByteArray("Waluta:                              EUR"));
}

TEST_F(PeriodicReport, ATaximetersLettersKeepTheirLabelsInEveryCurrencyPeriod)
{
    // A normal, B flat-rate (kind 3), C flat (kind 4) with a rate of its own,
    // D tax-free; B changes its rate in the first period, then the currency
    // changes.
    f.TaxiVersion = true;
    f.DailyReportVersion = 2;
    fmscenario::Builder b;
    b.setTaxTypes({TAX_TYPE_NORMAL, TAX_TYPE_FLAT_RATE, TAX_TYPE_FLAT, TAX_TYPE_FREE, TAX_TYPE_UNUSED,
                   TAX_TYPE_UNUSED, TAX_TYPE_UNUSED});
    b.firstCurrency(QDateTime(QDate(2024, 3, 1), QTime(6, 0)), "PLN");
    b.taxRates(QDateTime(QDate(2024, 3, 1), QTime(6, 5)), {"23.00", "8.00", "0.00", "100.00", "99.99", "99.99", "99.99"});
    fmscenario::DailyReport d;
    d.kind = fmrtNewDailyReport;
    d.gross = {12300, 5400, 2500, 700, 0, 0, 0};
    d.receipts = 3;
    for (int n = 1; n <= 3; ++n) {
        if (n == 2)
            b.taxRates(QDateTime(QDate(2024, 3, 2), QTime(6, 0)),
                       {"23.00", "7.00", "0.00", "100.00", "99.99", "99.99", "99.99"});
        if (n == 3)
            b.currencyChange(QDateTime(QDate(2024, 3, 3), QTime(0, 5)), "EUR");
        d.number = n;
        d.time = QDateTime(QDate(2024, 3, n), QTime(22, 0));
        b.daily(d);
    }
    feed(b.records());
    const QList<QByteArray> l = run(true, QByteArray(), QByteArray());
    qsizetype at = find(l, cp(u"         ŁĄCZNY RAPORT OKRESOWY"));
    ASSERT_GE(at, 0);
    // The labels of each period's block, in their order.
    const auto labels = [&](qsizetype from) {
        QList<QByteArray> out;
        const qsizetype end = find(l, cp(u"Ilość paragonów:"), from);
        for (qsizetype i = from; i < end; ++i)
            if (l[i].startsWith("SP.") || l[i].startsWith("Kwota PTU") || l[i].startsWith("Suma PTU")
                || l[i].startsWith(cp(u"Należność:")))
                out << l[i].left(l[i].indexOf("   "));
        return out;
    };
    at = find(l, "Waluta:", at);
    ASSERT_GE(at, 0);
    EXPECT_EQ(labels(at), (QList<QByteArray>{"SP.OP.A", cp(u"SP.OP.BR-ryczałt"), "SP.OP.R", "SP.ZW.D", "Kwota PTU A",
                                             "Kwota PTU BR+", "Suma PTU A", cp(u"Należność:  A,D"),
                                             cp(u"Należność:  BR"), cp(u"Należność:  R")}));
    at = find(l, "Waluta:", at + 1);
    ASSERT_GE(at, 0);
    EXPECT_EQ(value(l, "Waluta:", at), QByteArray("EUR"));
    EXPECT_EQ(labels(at), (QList<QByteArray>{"SP.OP.A", cp(u"SP.OP.BR-ryczałt"), "SP.OP.R", "SP.ZW.D", "Kwota PTU A",
                                             "Kwota PTU BR", "Suma PTU A", cp(u"Należność:  A,D"),
                                             cp(u"Należność:  BR"), cp(u"Należność:  R")}));
}

TEST_F(PeriodicReport, SummaryViewAndWholeListAgree)
{
    feed(fmscenario::standardScenario());
    const QList<QByteArray> summary = run(true, QByteArray(), QByteArray(), false);
    EXPECT_EQ(summary.value(0), cp(u"         ŁĄCZNY RAPORT OKRESOWY"));
    EXPECT_EQ(findIn(summary, "Nr raportu:"), -1);

    const QList<QByteArray> full = run(false, QByteArray(), QByteArray(), true);
    const QByteArray savedByPeriodical = readBytes(f.ReportFileName);
    f.SaveAll(dir.path() + QLatin1Char('/'), true);
    EXPECT_EQ(readBytes(f.ReportFileName), savedByPeriodical);
    // The summary view is the tail of the full report.
    EXPECT_EQ(full.mid(full.size() - summary.size()), summary);
}

// A device that lives long has a periodic report of megabytes: it goes to its
// file in parts as it grows, and the file takes its place whole at the end.
TEST_F(PeriodicReport, ALongReportIsWrittenInPartsAndTakesItsPlaceWhole)
{
    fmscenario::Builder b;
    QDateTime t(QDate(2015, 1, 2), QTime(8, 0));
    b.firstCurrency(t, "PLN");
    b.taxRates(t, {"23.00", "8.00", "5.00", "0.00", "100.00", "101", "99.99"});
    const int reports = 3000;
    for (int no = 1; no <= reports; ++no) {
        t = t.addDays(1);
        fmscenario::DailyReport d;
        d.number = no;
        d.time = t;
        d.gross = {12300 + no, 5400, 1050, 0, 2000, 0, 0};
        d.receipts = 40;
        b.daily(d);
    }
    // Written through a saved file, and plainly (a read-out's staging folder).
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain" : "saved");
        std::optional<WholeFile::PlainWriteFolder> plainWrites;
        if (plain)
            plainWrites.emplace(dir.path());
        feed(b.records());
        f.AddHeader(QByteArray(), QByteArray(), true);
        f.PeriodicalReport(true, QByteArray(), QByteArray(), true);
        const QByteArray full = readBytes(f.ReportFileName);
        ASSERT_GT(full.size(), 2 * TDailyReportFormatter::ReportPartBytes);
        EXPECT_LT(f.Lines().size(), full.count('\n')); // only the last part stays in memory
        EXPECT_TRUE(full.startsWith("NIP: 5250001009"));
        EXPECT_TRUE(full.endsWith(QByteArray(QByteArray(14, ' ') + "ABC 12345678\r\n"))) << full.right(60).constData();
        // Every report once, in order.
        QList<QByteArray> lines = full.split('\n');
        int seen = 0;
        for (const QByteArray &l : lines)
            if (l.startsWith(cp(u"Nr raportu:")) || l.contains(" Nr raportu:")) {
                ++seen;
                EXPECT_TRUE(l.contains(ZeroPadB(seen, 4))) << l.constData();
            }
        EXPECT_EQ(seen, reports);

        // The summary view drops the parts already written.
        f.PeriodicalReport(true, QByteArray(), QByteArray(), false);
        const QByteArray summary = readBytes(f.ReportFileName);
        EXPECT_TRUE(summary.startsWith(cp(u"         ŁĄCZNY RAPORT OKRESOWY"))) << summary.left(60).constData();
        EXPECT_TRUE(full.endsWith(summary));

        // A report that fails after parts were written leaves the earlier file and nothing else.
        std::vector<RFMRecord> broken = b.records();
        broken.back().ReportNumber = "12a";
        feed(broken);
        f.AddHeader(QByteArray(), QByteArray(), true);
        EXPECT_THROW(f.PeriodicalReport(true, QByteArray(), QByteArray(), true), EConvertError);
        EXPECT_EQ(readBytes(f.ReportFileName), summary);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("range.txt")});
    }
}

TEST_F(PeriodicReport, BoundsAndKindsThatAreNotReports)
{
    std::vector<RFMRecord> records = fmscenario::standardScenario();
    RFMRecord odd = records.back();
    odd.RecordType = fmrtNewDailyReport2016;
    odd.ReportNumber = "11";
    records.push_back(odd);
    odd.RecordType = fmrtStdDailyReport;
    odd.ReportNumber = "12";
    records.push_back(odd);
    feed(records);
    const QList<QByteArray> l = run(true, QByteArray(), QByteArray());
    EXPECT_EQ(findIn(l, "Nr raportu:  0011"), -1);
    EXPECT_EQ(findIn(l, "Nr raportu:  0012"), -1);
    EXPECT_EQ(l[find(l, "Zakres nr: ")], QByteArray("Zakres nr:                  1         10"));

    // An empty lower bound with an upper one cannot be read: nothing is written.
    const QByteArray before = readBytes(f.ReportFileName);
    EXPECT_THROW(f.PeriodicalReport(true, QByteArray(), "7", true), EConvertError);
    EXPECT_EQ(readBytes(f.ReportFileName), before);
}

TEST_F(PeriodicReport, ResetLimitAndNarrowTitle)
{
    std::vector<RFMRecord> records = fmscenario::standardScenario();
    RFMRecord reset = records.front();
    reset.RecordType = fmrtRAMReset;
    const int present = 2;
    for (int i = 0; i < 10 - present; ++i)
        records.insert(records.begin(), reset);
    feed(records);
    EXPECT_EQ(f.ClearCount(), 10);
    QList<QByteArray> l = run(true, "9", "10");
    EXPECT_EQ(find(l, cp(u"PRZEKROCZONO")), -1);
    records.insert(records.begin(), reset);
    feed(records);
    l = run(true, "9", "10"); // counted over the whole list, not the range
    EXPECT_EQ(l[l.size() - 4], cp(u"       PRZEKROCZONO LIMIT ZEROWAŃ"));
    EXPECT_EQ(l[l.size() - 3], QByteArray(40, '~'));

    f.LineLen = 21;
    l = run(true, "9", "10", false);
    EXPECT_EQ(l.value(0), cp(u"    ŁĄCZNY RAPORT"));
    EXPECT_EQ(l.value(1), QByteArray("      OKRESOWY"));
    f.LineLen = 22;
    l = run(true, "9", "10", false);
    EXPECT_EQ(l.value(0), cp(u"ŁĄCZNY RAPORT OKRESOWY"));
}

TEST_F(PeriodicReport, DailyFilesOnePerReport)
{
    feed(fmscenario::standardScenario());
    const QString folder = dir.filePath(QStringLiteral("FMData")) + QLatin1Char('/');
    QDir().mkpath(folder);
    f.SaveAll(folder, true);
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    QStringList expected;
    for (int i = 1; i <= 10; ++i)
        expected << QStringLiteral("%1.txt").arg(i, 4, 10, QLatin1Char('0'));
    EXPECT_EQ(names, expected);
    // Report 3's file: header, the medium closed since report 2, then the body.
    const QList<QByteArray> l = readBytes(folder + QStringLiteral("0003.txt")).split('\n');
    EXPECT_EQ(l.value(0), QByteArray("NIP: 5250001009                         \r"));
    EXPECT_EQ(l.value(1), QByteArray("05-01-2024                              \r"));
    EXPECT_EQ(l.value(3), QByteArray("         RAPORT FISKALNY DOBOWY\r"));
    EXPECT_EQ(l.value(5), cp(u"           ZAMKNIĘCIE NOŚNIKA\r"));
    EXPECT_TRUE(l.value(14).startsWith("05-01-2024             Nr raportu:  0003"));
    // The footer: two half-width blank lines and the unique number.
    EXPECT_EQ(l.value(l.size() - 4), QByteArray(20, ' ') + '\r');
    EXPECT_EQ(l.value(l.size() - 2), QByteArray("              ABC12345678\r"));
    // The medium closed before the first report is printed in no file.
    EXPECT_FALSE(readBytes(folder + QStringLiteral("0001.txt")).contains(cp(u"ZAMKNIĘCIE")));
}

TEST_F(PeriodicReport, ReportNumberZeroIsSavedWithoutFooter)
{
    std::vector<RFMRecord> records = fmscenario::standardScenario();
    std::vector<RFMRecord> list;
    for (const RFMRecord &r : records)
        if (r.RecordType == fmrtPTUChange || TDailyReportFormatter::IsDailyReportRecord(r.RecordType))
            list.push_back(r);
    list.resize(3); // rates, report 1, report 2
    list[1].ReportNumber = "0";
    const QString folder = dir.path() + QLatin1Char('/');
    feed(list);
    f.SaveAll(folder, true);
    const QByteArray zero = readBytes(folder + QStringLiteral("0000.txt"));
    EXPECT_FALSE(zero.contains("ABC12345678"));
    EXPECT_TRUE(zero.contains("Nr raportu:  0000"));
    EXPECT_TRUE(readBytes(folder + QStringLiteral("0002.txt")).endsWith("ABC12345678\r\n"));

    // Report 0 as the last record is not lost either.
    QFile::remove(folder + QStringLiteral("0000.txt"));
    list.resize(2);
    feed(list);
    f.SaveAll(folder, true);
    EXPECT_EQ(readBytes(folder + QStringLiteral("0000.txt")), zero);
}

TEST_F(PeriodicReport, FailedSavesNameTheFile)
{
    feed(fmscenario::standardScenario());
    f.ReportFileName = dir.filePath(QStringLiteral("missing/range.txt"));
    try {
        f.PeriodicalReport(true, QByteArray(), QByteArray(), true);
        FAIL() << "no error";
    } catch (const EFileError &e) {
        EXPECT_TRUE(e.message().contains(f.ReportFileName));
    }
    f.ReportFileName.clear();
    EXPECT_THROW(f.PeriodicalReport(true, QByteArray(), QByteArray(), true), EFileError);
    f.ReportFileName = dir.filePath(QStringLiteral("range.txt"));
    try {
        f.SaveAll(dir.filePath(QStringLiteral("nofolder")) + QLatin1Char('/'), true);
        FAIL() << "no error";
    } catch (const EFileError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("nofolder/0001.txt")));
    }
}

namespace {

// What SaveAll hands its sink: file name (without the folder) and text.
using Files = std::map<QString, QByteArray>;

} // namespace

// A read-out builds the daily files as its records come; the files and the
// periodic report are those of one SaveAll after the last record.
TEST_F(PeriodicReport, DailyFilesBuiltAsTheRecordsComeAreThoseOfOneSaveAll)
{
    const std::vector<RFMRecord> standard = fmscenario::standardScenario(false);
    const std::vector<RFMRecord> closedOne = fmscenario::standardScenario(true);
    const std::vector<RFMRecord> taxi = fmscenario::taxiScenario();
    RFMRecord reset = standard.back();
    reset.RecordType = fmrtRAMReset;
    RFMRecord currency = standard.back();
    currency.RecordType = fmrtCurrencyChange;
    std::vector<RFMRecord> resetAtEnd = standard, currencyAtEnd = standard, zeroAtEnd, resetFirst = {reset};
    resetAtEnd.push_back(reset);
    currencyAtEnd.push_back(currency);
    for (const RFMRecord &r : standard)
        if (r.RecordType == fmrtPTUChange || TDailyReportFormatter::IsDailyReportRecord(r.RecordType))
            zeroAtEnd.push_back(r);
    zeroAtEnd.resize(3);
    zeroAtEnd[2].ReportNumber = "0";
    resetFirst.insert(resetFirst.end(), standard.begin(), standard.end());
    struct Case
    {
        const char *name;
        const std::vector<RFMRecord> &records;
        bool closed, taxi;
    };
    const Case cases[] = {
        {"every kind of record", standard, false, false},
        {"fiscal mode ended (the last report closes it)", closedOne, true, false},
        {"taximeter", taxi, true, true},
        {"a reset after the last report", resetAtEnd, false, false},
        {"a currency change after the last report", currencyAtEnd, true, false},
        {"report 0 last", zeroAtEnd, false, false},
        {"a reset before the first report", resetFirst, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        f.IsClosed = c.closed;
        f.TaxiVersion = c.taxi;
        f.DailyReportVersion = c.taxi ? 2 : 1;
        const QString folder = dir.path() + QLatin1Char('/');
        const auto sinkInto = [&](Files &files) {
            return [&files, folder](const QString &name, const QByteArray &text) {
                EXPECT_TRUE(name.startsWith(folder));
                EXPECT_FALSE(files.count(name.mid(folder.size()))) << "written twice: " << name.toStdString();
                files[name.mid(folder.size())] = text;
            };
        };
        Files whole, asTheyCome;
        feed(c.records);
        f.DailyFileSink = sinkInto(whole);
        f.SaveAll(folder, true);
        const QByteArray range = readBytes(f.ReportFileName);

        f.Init();
        f.BeginDailyTexts(folder, sinkInto(asTheyCome));
        feedReadOut(f, c.records, [&] { f.AdvanceDailyTexts(); });
        const qsizetype beforeSave = qsizetype(asTheyCome.size());
        f.DailyFileSink = {};
        f.SaveAll(folder, true);
        const auto names = [](const Files &files) {
            QStringList n;
            for (const auto &[name, text] : files)
                n << name;
            return n.join(QLatin1Char(' ')).toStdString();
        };
        ASSERT_EQ(names(asTheyCome), names(whole));
        for (const auto &[name, text] : whole)
            EXPECT_EQ(asTheyCome[name].toStdString(), text.toStdString()) << name.toStdString();
        EXPECT_EQ(readBytes(f.ReportFileName), range);
        // Every text but the last record's was built before SaveAll.
        EXPECT_GE(beforeSave, qsizetype(whole.size()) - 1);
    }
}

// A reset after the last daily report belongs to no daily report yet: every
// daily file is that of the same reports without it (the periodic report,
// built first, holds it back, and once it was printed in report 1's file).
TEST_F(PeriodicReport, AResetAfterTheLastReportIsInNoDailyFile)
{
    const std::vector<RFMRecord> standard = fmscenario::standardScenario();
    RFMRecord reset = standard.back();
    reset.RecordType = fmrtRAMReset;
    reset.ResetNumber = "9";
    std::vector<RFMRecord> withReset = standard;
    withReset.push_back(reset);
    const auto dailies = [&](const std::vector<RFMRecord> &records) {
        Files files;
        feed(records);
        f.DailyFileSink = [&files](const QString &name, const QByteArray &text) { files[name] = text; };
        f.SaveAll(dir.path() + QLatin1Char('/'), true);
        f.DailyFileSink = {};
        return files;
    };
    const Files without = dailies(standard);
    const Files with = dailies(withReset);
    ASSERT_EQ(with.size(), without.size());
    for (const auto &[name, text] : without)
        EXPECT_EQ(with.at(name).toStdString(), text.toStdString()) << name.toStdString();
}
