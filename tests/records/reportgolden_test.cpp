// The rebuilt report files of whole read-outs, byte for byte, at the three
// line widths the devices print: every daily record kind, the event
// printouts, and the periodic report with its sales summary, for each layout
// generation of the daily report. The golden files (tests/fixtures/records,
// Windows-1250, CR LF) hold range.txt followed by every daily report file.
// VX_UPDATE_GOLDEN=1 rewrites them; review every change by hand.

#include "ReportFeed.h"
#include "fmscenario/FMScenario.h"
#include "records/DailyReportFormatter.h"
#include "support/Fixtures.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Flavour
{
    const char *name;
    void (*configure)(TDailyReportFormatter &);
    std::vector<RFMRecord> (*records)();
};

void ver0(TDailyReportFormatter &f)
{
    f.IsFiscal = true;
    f.DailyReportVersion = 0;
}

void ver1(TDailyReportFormatter &f)
{
    f.IsFiscal = true;
    f.DailyReportVersion = 1;
    f.AddTotals = true;
    f.AddInvoice = true;
    f.NewTaxCalc = true;
    f.ResetFullDateFormat = true;
    f.FiscalStartDate = DateTime::fromQDateTime(QDateTime(QDate(2024, 1, 2), QTime(8, 5)));
}

// A closed pharmacy and ticket device of the newest printed layout.
void ver2(TDailyReportFormatter &f)
{
    f.IsFiscal = true;
    f.IsClosed = true;
    f.DailyReportVersion = 2;
    f.AddTotals = true;
    f.AddInvoice = true;
    f.SkipInvoiceIfEmpty = true;
    f.PharmacyVersion = true;
    f.TicketVersion = true;
    f.NewTaxCalc = true;
    f.FiscalEndDate = DateTime::fromQDateTime(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
}

void taxi3(TDailyReportFormatter &f)
{
    f.IsFiscal = false;
    f.DailyReportVersion = 3;
    f.TaxiVersion = true;
    f.AddTotals = true;
}

std::vector<RFMRecord> standard() { return fmscenario::standardScenario(false); }
std::vector<RFMRecord> closed() { return fmscenario::standardScenario(true); }

const Flavour Flavours[] = {
    {"ver0", ver0, standard},
    {"ver1", ver1, standard},
    {"ver2", ver2, closed},
    {"taxi3", taxi3, fmscenario::taxiScenario},
};

// range.txt, then each daily file in name order, each under a marker line.
QByteArray buildReadOut(const Flavour &fl, int width)
{
    QTemporaryDir dir;
    TDailyReportFormatter f;
    f.LineLen = width;
    f.NIP = "5250001009";
    f.FiscalNo = "ABC12345678";
    f.PrintDate = DateTime::fromQDate(QDate(2024, 3, 5));
    fl.configure(f);
    const std::vector<RFMRecord> records = fl.records();
    int first = 65535, last = 0;
    for (const RFMRecord &r : records) {
        if (TDailyReportFormatter::IsDailyReportRecord(r.RecordType)) {
            first = qMin(first, r.ReportNumber.toInt());
            last = qMax(last, r.ReportNumber.toInt());
        }
    }
    f.Init();
    f.AddHeader(QByteArray::number(first), QByteArray::number(last).rightJustified(11, ' '), true);
    feedReadOut(f, records);
    f.ReportFileName = dir.filePath(QStringLiteral("range.txt"));
    f.SaveAll(dir.path() + QLatin1Char('/'), true);

    QByteArray out = "==== range.txt ====\r\n" + readBytes(f.ReportFileName);
    const QStringList names = QDir(dir.path()).entryList({QStringLiteral("????.txt")}, QDir::Files, QDir::Name);
    for (const QString &n : names)
        out += "==== " + n.toLatin1() + " ====\r\n" + readBytes(dir.filePath(n));
    return out;
}

} // namespace

class ReportGolden : public ::testing::TestWithParam<std::tuple<int, int>>
{
};

TEST_P(ReportGolden, ReadOutFilesMatch)
{
    const Flavour &fl = Flavours[std::get<0>(GetParam())];
    const int width = std::get<1>(GetParam());
    const QString golden =
        fixturePath(QStringLiteral("records/%1_w%2.txt").arg(QLatin1String(fl.name)).arg(width));
    const QByteArray actual = buildReadOut(fl, width);
    if (qEnvironmentVariableIntValue("VX_UPDATE_GOLDEN") == 1) {
        QFile f(golden);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(actual);
        GTEST_SKIP() << "rewrote " << golden.toStdString();
    }
    const QByteArray expected = readBytes(golden);
    ASSERT_FALSE(expected.isEmpty()) << "missing " << golden.toStdString();
    // Compare line by line first, for a readable failure.
    const QList<QByteArray> a = actual.split('\n');
    const QList<QByteArray> e = expected.split('\n');
    for (qsizetype i = 0; i < qMin(a.size(), e.size()); ++i)
        ASSERT_EQ(a[i], e[i]) << "line " << i + 1 << " of " << golden.toStdString();
    EXPECT_EQ(a.size(), e.size());
    EXPECT_EQ(actual, expected);
}

INSTANTIATE_TEST_SUITE_P(AllFlavours, ReportGolden,
                         ::testing::Combine(::testing::Range(0, 4), ::testing::Values(40, 44, 48)),
                         [](const auto &info) {
                             return std::string(Flavours[std::get<0>(info.param)].name) + "_w"
                                 + std::to_string(std::get<1>(info.param));
                         });
