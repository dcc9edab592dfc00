// The printer fiscal-memory read-out of the printouts window end to end:
// the fiscal-printer emulator on a pseudo-terminal and on TCP (in R58
// packets), the link opened by the main window, the device folder checked
// against what the emulator's scenario holds: record files, daily report
// texts, the periodic report's sums, the device description, the list rows.
// Then what must not destroy an earlier read-out: Esc, a printer that falls
// silent, a unique number that is no folder name.
#include "tests/app/ReadOutHarness.h"

#include "app/DeviceModelRules.h"
#include "app/Guarded.h"
#include "app/ReadOutStatus.h"
#include "app/StagedFolder.h"
#include "foundation/CodePage.h"
#include "foundation/Common.h"
#include "foundation/Delphi.h"
#include "platform/Deadline.h"
#include "records/DailyReportFormatter.h"
#include "records/DeviceInfo.h"
#include "records/FMRecordFile.h"
#include "records/TextFileReader.h"

#include <QElapsedTimer>
#include <QLockFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <functional>
#include <map>
#include <thread>
#include <memory>

namespace {

bool isDaily(TFMRecordType t)
{
    return TDailyReportFormatter::IsDailyReportRecord(t);
}

// Per currency period of the scenario: the daily reports' sale and receipt count.
struct PeriodSums
{
    Currency sale;
    qint64 receipts = 0;
};

std::vector<PeriodSums> expectedPeriods(const std::vector<RFMRecord> &records)
{
    std::vector<PeriodSums> periods(1);
    for (const RFMRecord &r : records) {
        if (r.RecordType == fmrtCurrencyChange)
            periods.emplace_back();
        if (isDaily(r.RecordType)) {
            // Due: receipts and invoices. The oldest kind carries no invoice
            // sale (the scenario's record buffer still holds the previous one).
            periods.back().sale += MyStrToCurr(r.TotalSale);
            if (r.RecordType != fmrtNewDailyReport)
                periods.back().sale += MyStrToCurr(r.TotalInvoiceSale);
            periods.back().receipts += r.ReceiptCount.toInt();
        }
    }
    return periods;
}

// The same sums as the periodic report's closing summary prints them.
std::vector<PeriodSums> printedPeriods(const QList<QByteArray> &range)
{
    std::vector<PeriodSums> periods;
    bool summary = false;
    for (const QByteArray &l : range) {
        if (l.contains(cp("ŁĄCZNY RAPORT OKRESOWY")))
            summary = true;
        if (!summary)
            continue;
        if (l.startsWith(cp("Waluta:")))
            periods.emplace_back();
        else if (!periods.empty() && l.startsWith(cp("Należność:")))
            periods.back().sale = GetLastCurr(l);
        else if (!periods.empty() && l.startsWith(cp("Ilość paragonów:")))
            periods.back().receipts = Trim(l.mid(l.lastIndexOf(' '))).toLongLong();
    }
    return periods;
}

class PrinterReadOut : public ::testing::TestWithParam<LinkCase>
{
protected:
    void SetUp() override { h = std::make_unique<ReadOutHarness>(GetParam()); }
    void TearDown() override { h.reset(); }

    const std::vector<RFMRecord> &records() const { return scenario.records; }
    // The positioning request the printer received.
    FiscalPrinterEmulator::Request positioning() const
    {
        for (const auto &r : h->emulator.requests())
            if (r.command == "#s" && (r.params.contains(';') || !r.tail.isEmpty()))
                return r;
        return {};
    }

    PrinterScenario scenario = PrinterScenario::standard();
    std::unique_ptr<ReadOutHarness> h;
};

} // namespace

TEST_P(PrinterReadOut, EverythingIsStoredAsTheFiscalMemoryHoldsIt)
{
    TZELKBPrinoutsForm *w = h->fullReadOut();
    // While the list fills, no report is shown yet.
    bool shownWhileLoading = false;
    const TUpdateStatus record = w->FUpdateStatus;
    w->FUpdateStatus = [&](const QByteArray &f, const QByteArray &m, int r) {
        record(f, m, r);
        shownWhileLoading = shownWhileLoading || !w->PrintoutLines().isEmpty() || !w->Loading();
    };
    w->OpenData();
    EXPECT_FALSE(shownWhileLoading);
    EXPECT_TRUE(h->ui.boxes().isEmpty()) << h->ui.boxTexts().join(QLatin1Char('|')).toStdString();
    const QString dev = h->deviceFolder();
    EXPECT_EQ(w->DeviceFolder, dev);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Rekordy pamięci fiskalnej - ABC1234567890"));
    EXPECT_EQ(w->FiscalNo(), QByteArray("ABC1234567890"));

    // One record file per record of the fiscal memory, numbered in reading order.
    const QStringList fmr = QDir(dev).entryList({QStringLiteral("*.fmr")}, QDir::Files, QDir::Name);
    ASSERT_EQ(fmr.size(), qsizetype(records().size()));
    for (size_t i = 0; i < records().size(); ++i) {
        SCOPED_TRACE(fmr[qsizetype(i)].toStdString());
        EXPECT_EQ(fmr[qsizetype(i)], ZeroPad(qint64(i) + 1, 4) + QStringLiteral(".fmr"));
        const RFMRecord got = LoadFromFMRecFromFile(dev + fmr[qsizetype(i)]);
        const RFMRecord &want = records()[i];
        EXPECT_EQ(got.RecordType, want.RecordType);
        if (want.RecordType != fmrtFirstCurrencySet) {
            EXPECT_EQ(got.Date, want.Date);
        }
        if (isDaily(want.RecordType)) {
            EXPECT_EQ(got.ReportNumber, want.ReportNumber);
            EXPECT_EQ(got.TotalSale, want.TotalSale);
            EXPECT_EQ(got.ResetCount, want.ResetCount); // RAM resets since the previous report
        }
    }

    // A text per daily report, and a list row for each.
    std::vector<const RFMRecord *> daily;
    for (const RFMRecord &r : records())
        if (isDaily(r.RecordType))
            daily.push_back(&r);
    ASSERT_EQ(w->PrintoutsSet->count(), int(daily.size()));
    for (int i = 0; i < int(daily.size()); ++i) {
        const int n = daily[size_t(i)]->ReportNumber.toInt();
        const TPrintoutRow &row = w->PrintoutsSet->row(i);
        EXPECT_EQ(row.PrintoutNo, n);
        EXPECT_EQ(row.File, dev + ZeroPad(n, 4) + QStringLiteral(".txt"));
        EXPECT_EQ(row.Date, daily[size_t(i)]->Date);
        ASSERT_TRUE(QFileInfo::exists(row.File)) << row.File.toStdString();
        // Printed at the printer's line width.
        for (const QByteArray &line : fileLines(row.File))
            EXPECT_LE(line.size(), 44) << line.toStdString();
    }

    // The periodic report: the range asked for, and per currency the sums of the daily reports.
    const QList<QByteArray> range = fileLines(dev + QStringLiteral("range.txt"));
    // The range asked for: everything (the reading itself ends at the device's last report).
    EXPECT_TRUE(lineStarting(range, cp("Podany Zakres nr:")).endsWith(" 0       2143"));
    EXPECT_TRUE(lineStarting(range, cp("Obejmuje numery:")).endsWith(" 1         10"));
    const std::vector<PeriodSums> want = expectedPeriods(records());
    const std::vector<PeriodSums> got = printedPeriods(range);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].sale, want[i].sale) << "period " << i;
        EXPECT_EQ(got[i].receipts, want[i].receipts) << "period " << i;
    }
    EXPECT_EQ(w->RangeReportLines(), range);

    // The device description.
    TDeviceInfo info;
    ASSERT_TRUE(info.LoadFromFile(dev + QStringLiteral("device.xml")));
    EXPECT_TRUE(info.IsFiscal);
    EXPECT_FALSE(info.IsClosed);
    EXPECT_EQ(info.NIP, QByteArray("5260001246"));
    EXPECT_EQ(info.LineLen, 44);
    EXPECT_TRUE(info.HasInvoices);
    EXPECT_TRUE(info.HasTotals);       // the last report is one with totals
    EXPECT_TRUE(info.PharmacyVersion); // ... and a pharmacy report
    EXPECT_FALSE(info.TicketVersion);  // neither the model nor the printer's options say tickets
    EXPECT_TRUE(info.NewCalcTax);
    EXPECT_EQ(info.DailyReportVersion, 0);
    EXPECT_FALSE(info.TaxiVersion);

    // What the user saw and sees: the reports one by one, then the end; the
    // last report shown; no staging folder left.
    QList<QByteArray> expectedStatus;
    for (const RFMRecord *r : daily)
        expectedStatus << "Raport nr " + r->ReportNumber;
    expectedStatus << "Koniec";
    EXPECT_EQ(h->statuses, expectedStatus);
    EXPECT_EQ(w->PrintoutsSet->current(), int(daily.size()) - 1);
    EXPECT_EQ(w->PrintoutLines(), fileLines(dev + QStringLiteral("0010.txt")));
    EXPECT_EQ(h->fmDataEntries(), QStringList{QStringLiteral("ABC1234567890")});
    EXPECT_TRUE(w->MainControl->isTabVisible(w->MainControl->indexOf(w->PeriodicalReportTab)));
    EXPECT_FALSE(w->MainControl->isTabVisible(w->MainControl->indexOf(w->SearchReceiptTab)));
    EXPECT_FALSE(w->CardListPanel->isVisible());
    EXPECT_FALSE(w->Loading());
}

TEST_P(PrinterReadOut, ByNumbersReadsTheReportsAskedFor)
{
    TZELKBPrinoutsForm *w = h->newWindow();
    w->FSourceIndex = PrinterFiscalMemory;
    w->RangeType = rtFromNumber;
    w->FromNo = 3;
    w->ToNo = 6;
    QList<std::pair<int, int>> bar;
    w->FUpdateProgress = [&bar](int current, int max) { bar.append({current, max}); };
    w->OpenData();
    // The bar counts the four reports of the range and is full at the end.
    ASSERT_FALSE(bar.isEmpty());
    EXPECT_EQ(bar.first(), std::make_pair(0, 4));
    EXPECT_EQ(bar.last(), std::make_pair(4, 4));
    EXPECT_TRUE(std::is_sorted(bar.cbegin(), bar.cend()));
    // The printer is positioned at report 3 itself (packet version 3: code 64).
    const auto pos = positioning();
    EXPECT_EQ(pos.params, QByteArray("64"));
    EXPECT_EQ(pos.tail, QByteArray("3/"));
    QList<int> numbers;
    for (const TPrintoutRow &r : w->PrintoutsSet->rows())
        numbers << r.PrintoutNo;
    EXPECT_EQ(numbers, (QList<int>{3, 4, 5, 6}));
    // The events before report 3 come first: the closing of the first medium.
    const QString dev = h->deviceFolder();
    const QStringList fmr = QDir(dev).entryList({QStringLiteral("*.fmr")}, QDir::Files, QDir::Name);
    ASSERT_EQ(fmr.size(), 8);
    EXPECT_EQ(LoadFromFMRecFromFile(dev + fmr.first()).RecordType, fmrtCloseCard);
    const QList<QByteArray> range = fileLines(dev + QStringLiteral("range.txt"));
    EXPECT_TRUE(lineStarting(range, cp("Podany Zakres nr:")).endsWith(" 3          6"));
    EXPECT_TRUE(lineStarting(range, cp("Obejmuje numery:")).endsWith(" 3          6"));
    EXPECT_EQ(w->ToNo, 6); // the device's report count does not widen the range
}

TEST_P(PrinterReadOut, ByDatesEndsAtTheFirstReportAfterTheRange)
{
    TZELKBPrinoutsForm *w = h->newWindow();
    w->FSourceIndex = PrinterFiscalMemory;
    w->RangeType = rtFromDate;
    w->FromDate = DateTime::fromQDate(QDate(2024, 1, 8));
    w->ToDate = DateTime::fromQDate(QDate(2024, 1, 31));
    w->ToNo = 2143;
    QList<std::pair<int, int>> bar;
    w->FUpdateProgress = [&bar](int current, int max) { bar.append({current, max}); };
    w->OpenData();
    // How many records a date range holds nothing says: a busy bar, full at the end.
    ASSERT_GE(bar.size(), 2);
    EXPECT_TRUE(std::all_of(bar.cbegin(), bar.cend() - 1, [](const auto &b) { return b.second == 0; }));
    EXPECT_EQ(bar.last(), std::make_pair(1, 1));
    EXPECT_TRUE(positioning().params.startsWith("54;24;1;8;0;0;0")) << positioning().params.toStdString();
    QList<int> numbers;
    for (const TPrintoutRow &r : w->PrintoutsSet->rows())
        numbers << r.PrintoutNo;
    EXPECT_EQ(numbers, (QList<int>{4, 5, 6, 7}));
    const QString dev = h->deviceFolder();
    EXPECT_FALSE(QFileInfo::exists(dev + QStringLiteral("0008.txt"))); // dated after the range: not stored
    // From the reset of 8 January to the reset of 5 February (the currency
    // change and that reset come before report 8, which ends the reading).
    EXPECT_EQ(QDir(dev).entryList({QStringLiteral("*.fmr")}, QDir::Files).size(), 9);
    const QList<QByteArray> range = fileLines(dev + QStringLiteral("range.txt"));
    EXPECT_TRUE(lineStarting(range, cp("Podany Zakres dat:")).endsWith("08-01-2024 31-01-2024"));
    // Report 4 carries the reset of its morning.
    EXPECT_TRUE(lineStarting(fileLines(dev + QStringLiteral("0004.txt")), cp("Ilość zerowań RAM:")).endsWith(" 1"));
}

TEST_P(PrinterReadOut, NoFieldOfAnEarlierRecordLeaksIntoALaterReport)
{
    h->fullReadOut()->OpenData();
    const QString dev = h->deviceFolder();
    // Report 6 is of the oldest kind: no control line, no tickets, although
    // the record before it (a medium's closing) and report 5 carried them.
    const RFMRecord r6 = LoadFromFMRecFromFile(dev + QStringLiteral("0012.fmr"));
    ASSERT_EQ(r6.RecordType, fmrtNewDailyReport);
    ASSERT_EQ(r6.ReportNumber, QByteArray("6"));
    EXPECT_TRUE(r6.ECopyCRC.isEmpty());
    EXPECT_EQ(r6.NormalTicketsCount, 0);
    EXPECT_EQ(r6.PTU['B'], QByteArray("7.00")); // the rates in force stay with the report
    // The closing of the second medium, printed before report 6, shows its own
    // control line; report 6 itself ends without one.
    const QList<QByteArray> text6 = fileLines(dev + QStringLiteral("0006.txt"));
    qsizetype crcLines = 0, crcAt = -1, report6At = -1;
    for (qsizetype i = 0; i < text6.size(); ++i) {
        if (text6[i].contains("C2C2C2C2")) {
            ++crcLines;
            crcAt = i;
        }
        if (text6[i].contains("Nr raportu:  0006"))
            report6At = i;
    }
    EXPECT_EQ(crcLines, 1);
    EXPECT_LT(crcAt, report6At);
    // The tickets of report 5 are printed under report 5 only.
    const RFMRecord r7 = LoadFromFMRecFromFile(dev + QStringLiteral("0013.fmr"));
    ASSERT_EQ(r7.ReportNumber, QByteArray("7"));
    EXPECT_EQ(r7.NormalTicketsCount, 0);
    EXPECT_EQ(LoadFromFMRecFromFile(dev + QStringLiteral("0010.fmr")).NormalTicketsCount, 10);
    // A medium's closing is stored like the other events.
    EXPECT_EQ(LoadFromFMRecFromFile(dev + QStringLiteral("0005.fmr")).RecordType, fmrtCloseCard);
}

TEST_P(PrinterReadOut, EscAnsweredNoGoesOnAndYesStopsKeepingTheEarlierReadOut)
{
    h->fullReadOut()->OpenData();
    const QString dev = h->deviceFolder();
    const QMap<QString, QByteArray> earlier = ReadOutHarness::snapshot(dev);
    ASSERT_GE(earlier.size(), 30);

    const auto escAt = [this](TZELKBPrinoutsForm *w, const QByteArray &status) {
        w->FUpdateStatus = [this, status](const QByteArray &, const QByteArray &m, int) {
            h->statuses << m;
            if (m == status)
                h->ui.cancel().set(); // Esc, latched while the status was shown
        };
    };

    // "Nie": the read-out goes on to its end.
    h->statuses.clear();
    TZELKBPrinoutsForm *goesOn = h->fullReadOut();
    escAt(goesOn, "Raport nr 3");
    h->ui.expectBox(QStringLiteral("Czy przerwac odczyt?"), mrNo);
    goesOn->OpenData();
    EXPECT_TRUE(h->ui.pendingExpectations().isEmpty());
    EXPECT_EQ(goesOn->PrintoutsSet->count(), 10);
    EXPECT_EQ(h->statuses.last(), QByteArray("Koniec"));
    EXPECT_EQ(ReadOutHarness::snapshot(dev).keys(), earlier.keys());

    // "Tak": it stops; the folder holds the earlier read-out, byte for byte.
    h->statuses.clear();
    TZELKBPrinoutsForm *stops = h->fullReadOut();
    escAt(stops, "Raport nr 5");
    h->ui.expectBox(QStringLiteral("Czy przerwac odczyt?"), mrYes);
    stops->OpenData();
    EXPECT_TRUE(h->ui.pendingExpectations().isEmpty());
    // "Koniec", then once that it was broken off.
    EXPECT_EQ(h->statuses, (QList<QByteArray>{"Raport nr 1", "Raport nr 2", "Raport nr 3", "Raport nr 4",
                                              "Raport nr 5", "Koniec",
                                              toCp1250(QStringLiteral("Koniec. Odczyt został przerwany przez "
                                                                      "użytkownika; wcześniejsze dane pozostały "
                                                                      "bez zmian."))}));
    EXPECT_EQ(ReadOutHarness::snapshot(dev), earlier);
    EXPECT_EQ(h->fmDataEntries(), QStringList{QStringLiteral("ABC1234567890")});
    // The list shows what the device folder holds: the earlier read-out.
    EXPECT_EQ(stops->PrintoutsSet->count(), 10);
    EXPECT_EQ(stops->DeviceFolder, dev);
    EXPECT_TRUE(showsTheSelectedReport(stops));
    const QStringList questions = h->ui.boxTexts();
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(h->ui.busyDepth(), 0);
}

// Esc as a person presses it lands while the driver awaits an answer: the
// driver breaks its wait (over a serial line after asking), the read-out ends
// with the driver's error, the status line says it was broken off, and the
// window lists the earlier read-out with a report selected and its text in
// the pane, not only after a key moves the list.
TEST_P(PrinterReadOut, EscInTheDriversWaitListsTheEarlierReadOutWithItsReportShown)
{
    h->fullReadOut()->OpenData();
    const QString dev = h->deviceFolder();
    const QMap<QString, QByteArray> earlier = ReadOutHarness::snapshot(dev);
    h->ui.allowAnyBox(); // the driver's box of the break
    if (GetParam().link == Link::Pty)
        h->ui.expectBox(QStringLiteral("Czy rzeczywiście chcesz przerwać transmisję?"), mrYes);
    std::thread esc;
    TZELKBPrinoutsForm *w = h->fullReadOut();
    w->FUpdateStatus = [&](const QByteArray &, const QByteArray &m, int) {
        if (m != "Raport nr 5" || esc.joinable())
            return;
        esc = h->escOnTheNextRequest();
    };
    const QString error = readOutError(w);
    if (esc.joinable())
        esc.join();
    h->peer.setSilent(false);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadOutHarness::snapshot(dev), earlier);
    EXPECT_EQ(w->PrintoutsSet->count(), 10);
    EXPECT_TRUE(showsTheSelectedReport(w));
    ASSERT_FALSE(h->ui.statusTexts().isEmpty());
    // The person broke it off: the status line says so, not that it failed.
    EXPECT_EQ(h->ui.statusTexts().last(), QStringLiteral("Odczyt przerwany przez użytkownika."));
    EXPECT_EQ(h->ui.busyDepth(), 0);
}

// A box the program waits on in the middle of a read-out stands a minute
// (on the wait clock: the test does not wait it out) and is answered. On a
// pseudo-terminal it is the question of Esc, answered "Nie"; over TCP Esc
// ends a wait without asking, so there it is a box another part of the
// program opens while the read-out waits (a timer's slot). It stands either
// between frames (the command went out, no byte of its answer came) or
// inside one (the answer started); the printer sends the rest only after
// the box. The read-out goes on to "Koniec" and stores what a read-out
// without the box stores, byte for byte.
namespace {

struct StandingBox
{
    const char *where;
    int sentBefore; // bytes of the answer that go out before the box
};
const StandingBox kStandingBoxes[] = {{"between frames", 0}, {"inside a frame", 12}};

// Opens the box at the first pump after the held answer's first part went
// out, lets the rest go at the first pump after the box; `whileShown` runs
// while the box stands. Returns a clock started before the command of that
// answer went out.
std::shared_ptr<QElapsedTimer> standABoxInTheNextAnswer(ReadOutHarness &h, TZELKBPrinoutsForm *w,
                                                        const StandingBox &b, std::function<void()> whileShown)
{
    auto sinceCommand = std::make_shared<QElapsedTimer>();
    const bool pty = h.kind.link == Link::Pty;
    const QString text = pty ? QStringLiteral("Czy rzeczywiście chcesz przerwać transmisję?")
                             : QStringLiteral("Komunikat innego okna");
    auto answered = std::make_shared<bool>(false);
    h.ui.expectBox(text, pty ? mrNo : mrOK, [answered, whileShown] {
        WaitClock::advance(60000);
        whileShown();
        *answered = true;
    });
    w->FUpdateStatus = [&h, b, sinceCommand](const QByteArray &, const QByteArray &m, int) {
        h.statuses << m;
        if (m == "Raport nr 2") {
            h.peer.holdNextAnswer(b.sentBefore); // the answer of the next record
            sinceCommand->start();
        }
    };
    auto shown = std::make_shared<bool>(false);
    h.ui.setPumpHook([&h, pty, text, shown, answered] {
        if (!*shown && h.peer.holding()) {
            *shown = true;
            if (pty)
                h.ui.cancel().set(); // Esc
            else
                ui().messageBox(MsgIcon::Information, QString(), text, mbOK);
        } else if (*answered) {
            h.peer.releaseHeld();
        }
    });
    return sinceCommand;
}

} // namespace

TEST_P(PrinterReadOut, ABoxLeftOpenAMinuteInTheMiddleOfTheReadOutDoesNotEndIt)
{
    h->fullReadOut()->OpenData();
    const QString dev = h->deviceFolder();
    const QMap<QString, QByteArray> clean = ReadOutHarness::snapshot(dev);
    ASSERT_GE(clean.size(), 30);
    for (const StandingBox &b : kStandingBoxes) {
        SCOPED_TRACE(b.where);
        h->statuses.clear();
        TZELKBPrinoutsForm *w = h->fullReadOut();
        standABoxInTheNextAnswer(*h, w, b, [] {});
        EXPECT_EQ(readOutError(w), QString());
        h->ui.setPumpHook(nullptr);
        EXPECT_TRUE(h->ui.pendingExpectations().isEmpty()) << "the box did not come";
        EXPECT_EQ(h->ui.boxes().size(), 1) << h->ui.boxTexts().join(QLatin1Char('|')).toStdString();
        h->ui.clearBoxes();
        ASSERT_FALSE(h->statuses.isEmpty());
        EXPECT_EQ(h->statuses.last(), QByteArray("Koniec"));
        EXPECT_EQ(w->PrintoutsSet->count(), 10);
        EXPECT_EQ(ReadOutHarness::snapshot(dev), clean);
    }
}

// The printer gives up while the box stands (it drops the rest of its answer
// and answers nothing more): after the box it has what was left of the
// link's time-out when the box came (of 1 s over TCP, of the read-out's 4 s on
// the pseudo-terminal), and then the read-out ends saying the printer stopped answering while
// the question stood; the earlier read-out stays, byte for byte.
TEST_P(PrinterReadOut, APrinterThatGaveUpWhileTheBoxStoodIsNamedSoAndTheEarlierReadOutStays)
{
    h->fullReadOut()->OpenData();
    const QString dev = h->deviceFolder();
    const QMap<QString, QByteArray> earlier = ReadOutHarness::snapshot(dev);
    h->shortenReplyTimeout(1000);
    h->ui.allowAnyBox(); // the driver's link error box
    const QString why = QStringLiteral("Drukarka przestała odpowiadać: po pytaniu, które czekało na ekranie w "
                                       "trakcie transmisji, nie przysłała danych w czasie przewidzianym na "
                                       "transmisję (czasu, gdy pytanie czekało, nie liczono).");
    for (const StandingBox &b : kStandingBoxes) {
        SCOPED_TRACE(b.where);
        h->peer.setSilent(false);
        h->statuses.clear();
        TZELKBPrinoutsForm *w = h->fullReadOut();
        QElapsedTimer sinceAnswer;
        qint64 beforeBox = -1;
        std::shared_ptr<QElapsedTimer> sinceCommand;
        sinceCommand = standABoxInTheNextAnswer(*h, w, b, [&] {
            h->peer.giveUp();
            beforeBox = sinceCommand->elapsed();
            sinceAnswer.start();
        });
        const QString error = readOutError(w);
        h->ui.setPumpHook(nullptr);
        EXPECT_TRUE(h->ui.pendingExpectations().isEmpty()) << "the box did not come";
        EXPECT_EQ(error, why);
        // The time-out less what had passed before the box, after the box (a
        // busy machine only makes it longer).
        ASSERT_TRUE(sinceAnswer.isValid());
        EXPECT_GE(beforeBox + sinceAnswer.elapsed(), 1000) << beforeBox << " ms before the box";
        ASSERT_FALSE(h->statuses.isEmpty());
        EXPECT_EQ(fromCp1250(h->statuses.last()), QStringLiteral("Koniec. Odczyt został przerwany: ") + why);
        EXPECT_EQ(ReadOutHarness::snapshot(dev), earlier);
        EXPECT_EQ(h->fmDataEntries(), QStringList{QStringLiteral("ABC1234567890")});
        EXPECT_EQ(w->PrintoutsSet->count(), 10);
    }
    h->peer.setSilent(false);
}

TEST_P(PrinterReadOut, APrinterFallingSilentEndsWithAnErrorAndLosesNothing)
{
    h->fullReadOut()->OpenData();
    const QString dev = h->deviceFolder();
    const QMap<QString, QByteArray> earlier = ReadOutHarness::snapshot(dev);
    h->shortenReplyTimeout(600);
    h->ui.allowAnyBox(); // the driver shows its link error box

    // Silent in the middle of the reading.
    TZELKBPrinoutsForm *w = h->fullReadOut();
    w->FUpdateStatus = [this](const QByteArray &, const QByteArray &m, int) {
        h->statuses << m;
        if (m == "Raport nr 3")
            h->peer.setSilent(true);
    };
    h->statuses.clear();
    QString error = readOutError(w);
    EXPECT_FALSE(error.isEmpty()) << "a silent printer must end the read-out with an error";
    ASSERT_GE(h->statuses.size(), 2);
    EXPECT_EQ(h->statuses.at(h->statuses.size() - 2), QByteArray("Koniec"));
    EXPECT_EQ(fromCp1250(h->statuses.last()), QStringLiteral("Koniec. Odczyt został przerwany: ") + error);
    EXPECT_EQ(ReadOutHarness::snapshot(dev), earlier);
    EXPECT_EQ(h->fmDataEntries(), QStringList{QStringLiteral("ABC1234567890")});
    EXPECT_EQ(w->PrintoutsSet->count(), 10);
    EXPECT_FALSE(w->Loading());
    EXPECT_EQ(h->ui.busyDepth(), 0);

    // Silent from the start: no unique number, nothing touched.
    TZELKBPrinoutsForm *w2 = h->fullReadOut();
    error = readOutError(w2);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadOutHarness::snapshot(dev), earlier);
    h->peer.setSilent(false);
}

// The record files are written on the staging folder's writer thread; a disk
// that refuses one (a folder stands where the files go, which stops root as
// well) ends the read-out with the writer's message, and the device folder
// keeps the earlier read-out.
TEST_P(PrinterReadOut, AWriteThatFailsEndsWithItsMessageAndLosesNothing)
{
    h->fullReadOut()->OpenData();
    const QString dev = h->deviceFolder();
    const QMap<QString, QByteArray> earlier = ReadOutHarness::snapshot(dev);
    const QString staging = TStagedFolder::stagingPathOf(dev);

    TZELKBPrinoutsForm *w = h->fullReadOut();
    w->FUpdateStatus = [&](const QByteArray &, const QByteArray &m, int) {
        h->statuses << m;
        if (m != "Raport nr 3")
            return;
        // Report 3 and what follows it have no file yet.
        for (int i = 1; i <= 99; ++i) {
            const QString file = staging + QStringLiteral("%1.fmr").arg(i, 4, 10, QLatin1Char('0'));
            if (!QFileInfo::exists(file))
                QDir().mkpath(file);
        }
    };
    h->statuses.clear();
    h->ui.expectBox(QStringLiteral("Nie można zapisać pliku"));
    guarded([&] { w->OpenData(); });
    EXPECT_TRUE(h->ui.pendingExpectations().isEmpty());
    ASSERT_EQ(h->ui.boxes().size(), 1);
    const QString shown = h->ui.boxTexts().first();
    EXPECT_TRUE(shown.contains(QStringLiteral(".fmr"))) << shown.toStdString();
    ASSERT_GE(h->statuses.size(), 2);
    EXPECT_EQ(h->statuses.at(h->statuses.size() - 2), QByteArray("Koniec"));
    EXPECT_TRUE(fromCp1250(h->statuses.last()).startsWith(QStringLiteral("Koniec. Odczyt został przerwany: Nie można zapisać pliku")))
        << fromCp1250(h->statuses.last()).toStdString();
    EXPECT_EQ(ReadOutHarness::snapshot(dev), earlier);
    EXPECT_EQ(h->fmDataEntries(), QStringList{QStringLiteral("ABC1234567890")});
    EXPECT_EQ(w->PrintoutsSet->count(), 10);
    EXPECT_FALSE(w->Loading());
}

// A read-out is thousands of quick exchanges: the windows are pumped once per
// pump interval at most, never once per command or per wait.
TEST_P(PrinterReadOut, TheWindowsArePumpedAtABoundedRateNotPerCommand)
{
    TZELKBPrinoutsForm *w = h->fullReadOut();
    QElapsedTimer t;
    t.start();
    w->OpenData();
    const qint64 ms = t.elapsed();
    ASSERT_TRUE(h->ui.boxes().isEmpty()) << h->ui.boxTexts().join(QLatin1Char('|')).toStdString();
    ASSERT_GT(h->emulator.requests().size(), 20);
    EXPECT_LE(h->ui.pumps(), ms / UiServices::PumpIntervalMs + 2) << ms << " ms";
}

// The busy cursor comes up once for the whole read-out, however many
// exchanges it makes (each change of it is a round of requests to the
// display for every window), stands through all of them, and is gone at the
// end; a read-out broken off by Esc or ended by a silent printer leaves no
// cursor behind either (below).
TEST_P(PrinterReadOut, TheBusyCursorComesUpOnceForTheWholeReadOut)
{
    TZELKBPrinoutsForm *w = h->fullReadOut();
    int lowest = 99;
    const TUpdateStatus record = w->FUpdateStatus;
    w->FUpdateStatus = [&](const QByteArray &f, const QByteArray &m, int r) {
        record(f, m, r);
        lowest = std::min(lowest, h->ui.busyDepth());
    };
    const int before = h->ui.busyShown();
    w->OpenData();
    ASSERT_TRUE(h->ui.boxes().isEmpty()) << h->ui.boxTexts().join(QLatin1Char('|')).toStdString();
    ASSERT_GT(h->emulator.requests().size(), 20);
    EXPECT_EQ(lowest, 1);
    EXPECT_EQ(h->ui.busyShown() - before, 1);
    EXPECT_EQ(h->ui.busyDepth(), 0);
}

// The periodic report is laid into its view when its tab is first shown; its
// "Zapisz" is offered from the start.
TEST_P(PrinterReadOut, ThePeriodicReportIsLaidIntoItsTabWhenTheTabIsShown)
{
    TZELKBPrinoutsForm *w = h->fullReadOut();
    w->OpenData();
    EXPECT_TRUE(w->RangeReportMemo->document()->isEmpty());
    EXPECT_TRUE(w->SaveReportBT->isEnabled());
    w->MainControl->setCurrentWidget(w->PeriodicalReportTab);
    QList<QByteArray> shown;
    for (const QString &line : w->RangeReportMemo->toPlainText().split(QLatin1Char('\n')))
        shown << toCp1250(line);
    EXPECT_EQ(shown, fileLines(h->deviceFolder() + QStringLiteral("range.txt")));
    EXPECT_EQ(w->RangeReportLines(), shown);
}

TEST_P(PrinterReadOut, AFirstReadOutBrokenOffLeavesNoFolder)
{
    TZELKBPrinoutsForm *w = h->fullReadOut();
    w->FUpdateStatus = [this](const QByteArray &, const QByteArray &m, int) {
        h->statuses << m;
        if (m == "Raport nr 2")
            h->ui.cancel().set();
    };
    h->ui.expectBox(QStringLiteral("Czy przerwac odczyt?"), mrYes);
    w->OpenData();
    EXPECT_TRUE(h->ui.pendingExpectations().isEmpty());
    EXPECT_TRUE(fromCp1250(h->statuses.last()).startsWith(QStringLiteral("Koniec. Odczyt został przerwany")));
    EXPECT_TRUE(h->fmDataEntries().isEmpty()) << h->fmDataEntries().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(w->PrintoutsSet->count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Links, PrinterReadOut, ::testing::ValuesIn(kReadOutLinks), linkCaseName);

namespace {

ReadOutHarness *harnessWith(std::unique_ptr<ReadOutHarness> &h, const QByteArray &uniqueNo, quint8 status)
{
    PrinterScenario s = PrinterScenario::standard();
    s.device.uniqueNo = uniqueNo;
    s.device.status = status;
    h = std::make_unique<ReadOutHarness>(LinkCase{Link::Tcp, false}, s);
    return h.get();
}

} // namespace

TEST(PrinterReadOutFolder, AClosedFiscalMemoryEndsWithTheEndOfFiscalMode)
{
    PrinterScenario s = PrinterScenario::standard();
    s.device.summary.FiscalState = fsFiscalClose;
    s.device.summary.FiscalCloseDate = DateTime::fromQDateTime(QDateTime(QDate(2024, 3, 1), QTime(9, 30)));
    auto h = std::make_unique<ReadOutHarness>(LinkCase{Link::Pty, false}, s);
    h->fullReadOut()->OpenData();
    const QString dev = h->deviceFolder();
    TDeviceInfo info;
    ASSERT_TRUE(info.LoadFromFile(dev + QStringLiteral("device.xml")));
    EXPECT_TRUE(info.IsClosed);
    // The last report, 10, is handed over after an end-of-data copy of it: the
    // end of fiscal mode is printed with the device's closing date.
    const QList<QByteArray> range = fileLines(dev + QStringLiteral("range.txt"));
    qsizetype end = -1;
    for (qsizetype i = 0; i < range.size(); ++i)
        if (range[i].contains("KONIEC TRYBU FISKALNEGO"))
            end = i;
    ASSERT_GE(end, 0);
    EXPECT_TRUE(range.value(end + 1).startsWith("01-03-2024 09:30")) << range.value(end + 1).toStdString();
}

TEST(PrinterReadOutFolder, ADeviceOutOfFiscalModeFilesUnderItsNumberWithAMinus)
{
    std::unique_ptr<ReadOutHarness> h;
    harnessWith(h, "ABC1234567890", 0x60);
    h->fullReadOut()->OpenData();
    const QString dev = h->deviceFolder(QStringLiteral("-BC1234567890"));
    EXPECT_TRUE(QFileInfo::exists(dev + QStringLiteral("0001.txt")));
    TDeviceInfo info;
    ASSERT_TRUE(info.LoadFromFile(dev + QStringLiteral("device.xml")));
    EXPECT_FALSE(info.IsFiscal);
}

TEST(PrinterReadOutFolder, AUniqueNumberThatIsNoFolderNameIsRefusedBeforeAnythingIsWritten)
{
    for (const QByteArray &bad : {QByteArray("AB\\..\\x1234"), QByteArray("..........."), QByteArray("ABC12345:78")}) {
        std::unique_ptr<ReadOutHarness> h;
        harnessWith(h, bad, 0x68);
        TZELKBPrinoutsForm *w = h->fullReadOut();
        ASSERT_EQ(bad.size(), 11);
        try {
            w->OpenData();
            ADD_FAILURE() << bad.toStdString() << " was taken as a folder name";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("nie może być nazwą katalogu"))) << e.message().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(h->dataFolder() + QStringLiteral("FMData")));
    }
}

// Another copy of the program reads the printer into the same folder (its
// lock held here as that copy holds it): the read-out stops before it reads
// a record, says why, and leaves the folder to that copy.
TEST(PrinterReadOutFolder, APrinterAnotherCopyReadsIsLeftToIt)
{
    std::unique_ptr<ReadOutHarness> h;
    harnessWith(h, "ABC1234567890", 0x68);
    h->fullReadOut()->OpenData();
    const QString dev = h->deviceFolder();
    const QMap<QString, QByteArray> earlier = ReadOutHarness::snapshot(dev);
    QLockFile other(TDeviceReadLock::lockPathOf(dev));
    other.setStaleLockTime(0);
    ASSERT_TRUE(other.tryLock(0));
    h->statuses.clear();
    EXPECT_EQ(readOutError(h->fullReadOut()),
              QStringLiteral("Inna kopia programu odczytuje teraz urządzenie ABC1234567890. Odczyt nie został "
                             "rozpoczęty; spróbuj ponownie, gdy tamten odczyt się zakończy."));
    EXPECT_FALSE(h->statuses.contains("Raport nr 1"));
    EXPECT_EQ(h->statuses.last(), toCp1250(QStringLiteral("Koniec. Odczyt nie został rozpoczęty: urządzenie "
                                                          "ABC1234567890 odczytuje teraz inna kopia programu.")));
    EXPECT_EQ(ReadOutHarness::snapshot(dev), earlier);
}

TEST(PrinterReadOutFolder, WithAnExternalFolderTheDeviceFolderLiesDirectlyInIt)
{
    std::unique_ptr<ReadOutHarness> h;
    harnessWith(h, "ABC1234567890", 0x68);
    TZELKBPrinoutsForm *w = h->fullReadOut();
    const QString external = h->folders.documentsDir() + QStringLiteral("zewn");
    w->FExternalData = external;
    w->OpenData();
    EXPECT_EQ(w->DeviceFolder, external + QStringLiteral("/ABC1234567890/"));
    EXPECT_TRUE(QFileInfo::exists(w->DeviceFolder + QStringLiteral("range.txt")));
}

// A fiscal memory only grows. A printer whose answers end after daily report
// 6 although it reports 10 (or, where it reports no summary, although report
// 10 is stored already) has been cut short: the earlier read-out stays, and
// the message says where the device stopped.
TEST(PrinterReadOutCutShort, KeepsTheEarlierReadOutAndSaysAfterWhichReportTheDeviceStopped)
{
    const struct
    {
        const char *model;
        bool summary; // the model reports its fiscal-memory summary
        bool earlier; // a whole read-out is stored first
        const char *why;
    } cases[] = {
        {"KESTRA E/4.03", true, false, "przed ostatnim raportem dobowym, który zgłasza (nr 10)."},
        {"KESTRA E/4.03", true, true, "przed ostatnim raportem dobowym, który zgłasza (nr 10)."},
        {"KESTRA E/4.01", false, true, "przed raportem dobowym nr 10, zapisanym już w katalogu urządzenia."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.model);
        PrinterScenario s = PrinterScenario::standard();
        s.setModel(c.model);
        ASSERT_EQ(DeviceModelRules::GetDeviceSupportsFiscalMemoryInfo(c.model), c.summary);
        auto h = std::make_unique<ReadOutHarness>(LinkCase{Link::Tcp, false}, s);
        const QString dev = h->deviceFolder();
        if (c.earlier) {
            h->fullReadOut()->OpenData();
            ASSERT_TRUE(QFileInfo::exists(dev + QStringLiteral("0010.txt")));
        }
        const QMap<QString, QByteArray> earlier = ReadOutHarness::snapshot(dev);

        // The memory ends after report 6; the summary still counts 10.
        PrinterScenario cut = s;
        size_t end = 0;
        for (size_t i = 0; i < cut.records.size(); ++i)
            if (isDaily(cut.records[i].RecordType) && Trim(cut.records[i].ReportNumber) == "6")
                end = i + 1;
        ASSERT_GT(end, 0u);
        cut.records.resize(end);
        h->emulator.setScenario(cut);

        TZELKBPrinoutsForm *w = h->fullReadOut();
        const QString error = readOutError(w);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.why))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("Odczyt przerwany po raporcie dobowym nr 6. Dane zapisane "
                                                  "wcześniej w katalogu urządzenia nie zostały zmienione.")))
            << error.toStdString();
        EXPECT_EQ(ReadOutHarness::snapshot(dev), earlier);
        EXPECT_FALSE(QFileInfo::exists(TStagedFolder::stagingPathOf(dev)));
        EXPECT_EQ(w->PrintoutsSet->count(), c.earlier ? 10 : 0);
        EXPECT_TRUE(h->statuses.last().startsWith(cp("Koniec. Odczyt przerwany po raporcie dobowym nr 6.")));
    }
}

// A printer whose fiscal-memory summary names fewer daily reports than the
// device folder of its unique number holds (a wrong answer, or two devices
// under one number) does not replace that folder: the read-out ends at the
// printer's last report, the earlier read-out stays, and the message gives
// both numbers.
TEST(PrinterReadOutCutShort, APrinterReportingFewerReportsThanTheFolderHoldsKeepsTheFolder)
{
    // Twelve daily reports: the standard ten and two more a day apart.
    PrinterScenario twelve = PrinterScenario::standard();
    RFMRecord last;
    for (const RFMRecord &r : twelve.records)
        if (isDaily(r.RecordType))
            last = r;
    for (int n = 11; n <= 12; ++n) {
        const QDate day = QDate(2000 + last.Year.toInt(), last.Month.toInt(), last.Day.toInt()).addDays(n - 10);
        RFMRecord r = last;
        r.ReportNumber = QByteArray::number(n);
        r.Year = QByteArray::number(day.year() - 2000);
        r.Month = QByteArray::number(day.month());
        r.Day = QByteArray::number(day.day());
        twelve.records.push_back(r);
    }
    twelve.heads.resize(twelve.records.size());
    twelve.deriveSummary();
    ASSERT_EQ(twelve.device.summary.DailyReportCount, 12);
    auto h = std::make_unique<ReadOutHarness>(LinkCase{Link::Tcp, false}, twelve);
    h->fullReadOut()->OpenData();
    const QString dev = h->deviceFolder();
    ASSERT_TRUE(QFileInfo::exists(dev + QStringLiteral("0012.txt")));
    const QMap<QString, QByteArray> earlier = ReadOutHarness::snapshot(dev);

    // The same number, six reports, and a summary that says six.
    PrinterScenario six = twelve;
    size_t end = 0;
    for (size_t i = 0; i < six.records.size(); ++i)
        if (isDaily(six.records[i].RecordType) && Trim(six.records[i].ReportNumber) == "6")
            end = i + 1;
    six.records.resize(end);
    six.heads.resize(end);
    six.deriveSummary();
    ASSERT_EQ(six.device.summary.DailyReportCount, 6);
    h->emulator.setScenario(six);

    h->statuses.clear();
    TZELKBPrinoutsForm *w = h->fullReadOut();
    const QString error = readOutError(w);
    EXPECT_EQ(error, QStringLiteral("Drukarka zgłasza ostatni raport dobowy nr 6, a w katalogu urządzenia zapisany "
                                    "jest już raport dobowy nr 12. Odczyt przerwany po raporcie dobowym nr 6. Dane "
                                    "zapisane wcześniej w katalogu urządzenia nie zostały zmienione."));
    EXPECT_EQ(ReadOutHarness::snapshot(dev), earlier);
    EXPECT_FALSE(QFileInfo::exists(TStagedFolder::stagingPathOf(dev)));
    // The list shows the twelve reports the folder still holds.
    EXPECT_EQ(w->PrintoutsSet->count(), 12);
    EXPECT_EQ(w->DeviceFolder, dev);
    EXPECT_TRUE(h->statuses.last().startsWith(cp("Koniec. Odczyt przerwany po raporcie dobowym nr 6.")));

    // A range that ends within the printer's six is read and stored as ever.
    TZELKBPrinoutsForm *part = h->newWindow();
    part->FSourceIndex = PrinterFiscalMemory;
    part->RangeType = rtFromNumber;
    part->FromNo = 2;
    part->ToNo = 5;
    EXPECT_EQ(readOutError(part), QString());
    EXPECT_EQ(part->PrintoutsSet->count(), 4);
}

// A field longer than a record file keeps (255 bytes) would be stored cut:
// the read-out ends with a message instead, and the earlier read-out stays.
TEST(PrinterReadOutFolder, ARecordWithAFieldLongerThanItsFileKeepsEndsTheReadOut)
{
    auto h = std::make_unique<ReadOutHarness>(LinkCase{Link::Pty, false});
    h->fullReadOut()->OpenData();
    const QString dev = h->deviceFolder();
    const QMap<QString, QByteArray> earlier = ReadOutHarness::snapshot(dev);
    PrinterScenario s = PrinterScenario::standard();
    bool changed = false;
    for (RFMRecord &r : s.records)
        if (r.RecordType == fmrtCurrencyChange && !changed) {
            r.Currency.Name = QByteArray(300, 'E');
            changed = true;
        }
    ASSERT_TRUE(changed);
    h->emulator.setScenario(s);

    TZELKBPrinoutsForm *w = h->fullReadOut();
    const QString error = readOutError(w);
    EXPECT_EQ(error, QStringLiteral("Drukarka przysłała rekord pamięci fiskalnej, którego nie można zapisać w pliku "
                                    "rekordu: pole tekstowe ma 300 bajtów („EEEEEEEEEEEEEEEEEEEE…”), a plik rekordu "
                                    "mieści w polu najwyżej 255 bajtów. Dane zapisane wcześniej w katalogu urządzenia "
                                    "nie zostały zmienione."));
    EXPECT_EQ(ReadOutHarness::snapshot(dev), earlier);
    EXPECT_EQ(h->fmDataEntries(), QStringList{QStringLiteral("ABC1234567890")});
    EXPECT_EQ(w->PrintoutsSet->count(), 10);
    EXPECT_EQ(fromCp1250(h->statuses.last()), QStringLiteral("Koniec. Odczyt został przerwany: ") + error);
}


// A printer late with some of its answers, past the time-out the read-out
// waits, answering in order all the same: every third fiscal-memory record
// late, alone or in one write with the next answer; the answer to the
// second summary query late (the read-out takes its silence for an older
// printer, and the answer then comes in place of the first record, alone or
// in one write with it); every answer late. On a pseudo-terminal the wait is
// the read-out's own 4 s, over TCP a second. Each read-out, and the one a
// person starts again at once, stores what a read-out without late answers
// stores, byte for byte, or fails, says why and leaves the folder as it was;
// a late answer is never taken for a record.
namespace {

class PrinterLateAnswers : public ::testing::TestWithParam<LinkCase>
{
};

} // namespace

TEST_P(PrinterLateAnswers, EveryReadOutStoresTheFiscalMemoryByteForByteOrNothing)
{
    using J = FiscalPrinterEmulator::Joined;
    const struct
    {
        const char *name;
        int every;
        J joined;
        QByteArray command; // the answers counted (empty: every one)
        bool summary;       // the late answer is the second summary query's
    } cases[] = {
        {"every third record late", 3, J::Alone, "#s", false},
        {"every third record late, written with the next answer", 3, J::WithNext, "#s", false},
        {"the second summary answer late", 2, J::Alone, "$i", true},
        {"the second summary answer late, written with the first record", 2, J::WithNext, "$i", true},
        {"every answer late", 1, J::Alone, {}, false},
    };
    const bool pty = GetParam().link == Link::Pty;
    constexpr int tcpReplyMs = 1000;
    // Past the wait, by so much that the late summary answer comes after the
    // positioning (which drops what is on the line) and well inside the wait
    // for the first record.
    const int lateMs = (pty ? 4000 : tcpReplyMs) + 500;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReadOutHarness h(GetParam());
        h.shortenReplyTimeout(tcpReplyMs);
        ASSERT_EQ(readOutError(h.fullReadOut()), QString());
        const QString dev = h.deviceFolder();
        const QMap<QString, QByteArray> clean = ReadOutHarness::snapshot(dev);
        ASSERT_GE(clean.size(), 30);
        h.ui.allowAnyBox(); // the driver's link error boxes, "Brak komunikacji z drukarką"
        h.emulator.setLateAnswers(c.every, lateMs, c.joined, c.command);
        for (const char *which : {"the read-out", "the read-out started again at once"}) {
            SCOPED_TRACE(which);
            h.ui.clearBoxes();
            TZELKBPrinoutsForm *w = h.fullReadOut();
            const QString error = readOutError(w);
            if (c.summary) {
                EXPECT_EQ(error, QStringLiteral("Drukarka przysłała zamiast rekordu pamięci fiskalnej inną odpowiedź "
                                                "(zapewne spóźnioną odpowiedź na wcześniejsze polecenie). "
                                                "Transmisję przerwano; spróbuj ponownie."));
            }
            EXPECT_TRUE(ReadOutHarness::snapshot(dev) == clean) << error.toStdString();
            EXPECT_EQ(h.fmDataEntries(), QStringList{QStringLiteral("ABC1234567890")});
            if (error.isEmpty() && h.ui.boxes().isEmpty()) {
                EXPECT_EQ(w->PrintoutsSet->count(), 10); // it came to its end
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Links, PrinterLateAnswers, ::testing::ValuesIn(kReadOutLinks), linkCaseName);
