// The taximeter read-out of the printouts window end to end: the taximeter
// emulator on a pseudo-terminal and on TCP (with the printer link left in R58
// mode, which the taximeter's plain bytes must not be wrapped in), the link
// opened by the main window, the device folder checked against the
// emulator's scenario: record files, report texts against sums computed
// here, the device description. Then what must not destroy an earlier
// read-out: a corrupt, over-long, cut or missing answer, a silent taximeter,
// a refusal, no data, Esc.
#include "tests/app/ReadOutHarness.h"

#include "app/SelectSourceForm.h"

#include "cashregister/taxi/SuloTaxiComm.h"
#include "foundation/Common.h"
#include "foundation/Delphi.h"
#include "records/DeviceInfo.h"
#include "records/FMRecordFile.h"
#include "tests/emulators/TaximeterEmulator.h"

#include <QLabel>
#include <QLockFile>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <map>

using Fault = TaximeterEmulator::Fault;

namespace {

struct TaxiLinkCase
{
    Link link;
    bool r58Left; // the printer link was left in R58 mode by an earlier printer read-out
};

std::string taxiCaseName(const ::testing::TestParamInfo<TaxiLinkCase> &i)
{
    return std::string(i.param.link == Link::Pty ? "Pty" : "Tcp") + (i.param.r58Left ? "AfterR58" : "Plain");
}

// The program's EOT is the last byte of a stopped read-out and may still be on
// its way to the taximeter when the read-out returns.
int eotsOnceQuiet(const TaximeterEmulator &e)
{
    if (!QTest::qWaitFor([&] { return e.eotsReceived() > 0; }, 2000))
        return 0;
    QTest::qWait(50);
    return e.eotsReceived();
}

TDateTime dt(const QDateTime &d)
{
    return DateTime::fromQDateTime(d);
}

// Tax in a gross amount (grosze) at a rate in hundredths of a percent, rounded half away from zero.
qint64 taxOf(qint64 gross, int rate)
{
    const qint64 num = gross * rate, den = 10000 + rate;
    return (2 * num + den) / (2 * den);
}

Currency grosze(qint64 v)
{
    return Currency::fromRaw(v * 100);
}

// What a taximeter daily report must print, computed from the scenario: the
// tax of each taxed letter and the amounts due (normal letters, then the
// flat-rate ones when there is flat-rate sale).
struct ExpectedDaily
{
    int reportNo;
    std::map<QByteArray, Currency> taxes; // "Kwota PTU A", "Kwota PTU DR"...
    QList<Currency> due;
};

std::vector<ExpectedDaily> expectedDailies(const TaxiScenario &s)
{
    std::vector<ExpectedDaily> out;
    const TaxiRecord *rates = nullptr;
    for (const TaxiRecord &r : s.records) {
        if (r.code == TaxiRecord::TaxChange)
            rates = &r;
        if (r.code != TaxiRecord::DailyReport || !rates)
            continue;
        ExpectedDaily e{r.reportNo, {}, {}};
        qint64 normal = 0, flat = 0;
        for (int i = 0; i < 7; ++i) {
            const int rate = rates->rates[size_t(i)], kind = rates->kinds[size_t(i)];
            const qint64 total = r.totals[size_t(i)];
            const QByteArray letter(1, char('A' + i));
            if (rate == 9999)
                continue; // unused
            if (kind == 3 || kind == 4)
                flat += total;
            else
                normal += total;
            if (kind < 3 && rate != 10000)
                e.taxes[cp("Kwota PTU ") + letter] = grosze(taxOf(total, rate));
            else if (kind == 3)
                e.taxes[cp("Kwota PTU ") + letter + 'R'] = grosze(taxOf(total, rate));
        }
        e.due = flat > 0 ? QList<Currency>{grosze(normal), grosze(flat)} : QList<Currency>{grosze(r.totalSale)};
        out.push_back(e);
    }
    return out;
}

// The record files a reading of the whole memory of s must leave, built here
// from the scenario's plain values: each record is written over the one
// before, as the taximeter sends them (a field a record does not send keeps
// its value); the report that ends fiscal mode comes first as an end-of-data
// record; a daily report counts the resets since the one before. layout: the
// daily-report layout the taximeter's version gives (2: the later one).
std::vector<RFMRecord> expectedRecordFiles(const TaxiScenario &s, int layout)
{
    const auto amount = [](qint64 hundredths) -> QByteArray {
        return QByteArray::number(hundredths / 100) + '.' + QByteArray::number(hundredths % 100).rightJustified(2, '0');
    };
    const auto num = [](qint64 v) { return QByteArray::number(v); };
    const auto period = [](const QByteArray &t) {
        return dt(QDateTime::fromString(QString::fromLatin1(t), QStringLiteral("dd-MM-yyyy HH:mm")));
    };
    std::vector<RFMRecord> files;
    RFMRecord r;
    int resets = 0;
    for (const TaxiRecord &w : s.records) {
        switch (w.code) {
        case TaxiRecord::DailyReport:
            r.RecordType = fmrtNewDailyReport;
            r.Date = dt(w.date);
            r.ReceiptCount = num(w.receipts);
            r.CancelledReceiptCount = num(w.cancelledReceipts);
            r.DBChangeCount = layout >= 2 ? num(w.dbChanges) : QByteArray((w.attributes & 0x2000) ? "TAK" : "");
            r.CancelledReceiptTotal = amount(w.cancelledTotal);
            for (int i = 0; i < 7; ++i)
                r.Total[char('A' + i)] = amount(w.totals[size_t(i)]);
            r.ReportNumber = num(w.reportNo);
            r.PrintoutCount = num(w.printouts);
            r.LastPrintoutNo = num(w.lastPrintoutNo);
            r.TotalTax = amount(w.totalTax);
            r.TotalSale = amount(w.totalSale);
            r.FirstSale = dt(w.firstSale);
            r.LastSale = dt(w.lastSale);
            if (w.reportNo == 1 && layout < 2)
                r.FiscalizationDate = r.Date;
            r.CloseFiscalDate = 0;
            if (w.attributes & 0x8000) {
                r.CloseFiscalDate = layout >= 2 ? period(s.fiscalStop) : r.Date;
                RFMRecord end = r;
                end.RecordType = fmrtEndOfData;
                files.push_back(end);
            }
            if (w.reportNo == 1 && layout >= 2)
                r.FiscalizationDate = period(s.fiscalStart);
            r.ResetCount = num(resets);
            resets = 0;
            break;
        case TaxiRecord::TaxChange:
            r.RecordType = fmrtPTUChange;
            r.Date = dt(w.date);
            for (int i = 0; i < 7; ++i) {
                r.PTU[char('A' + i)] = amount(w.rates[size_t(i)]);
                r.TaxType[char('A' + i)] = w.kinds[size_t(i)];
            }
            break;
        case TaxiRecord::Reset:
            r.RecordType = w.resetWithTime ? fmrtRAMReset2013 : fmrtRAMReset;
            r.Date = dt(w.resetWithTime ? w.date : QDateTime(w.date.date(), QTime(0, 0)));
            r.ResetReason = num(w.resetReason);
            r.ResetNumber = num(w.resetNumber);
            r.ResetDBCount = w.resetKind == 2 ? "1" : "";
            r.ResetType = w.resetKind == 1 ? rtReceipt : rtRAMFiscal;
            r.SaleAfterReset = w.saleAfterReset;
            ++resets;
            break;
        case TaxiRecord::CurrencyDeclaration: r.RecordType = fmrtCurrencyDeclaration; break;
        case TaxiRecord::CurrencyChange:
            r.Currency.Name = w.currencyName;
            r.RecordType = w.date.isValid() ? fmrtCurrencyChange : fmrtFirstCurrencySet;
            if (w.date.isValid())
                r.Currency.RecordDate = dt(w.date);
            break;
        case TaxiRecord::EndOfData: r.RecordType = fmrtEndOfData; break;
        default: r.RecordType = fmrtUnknown; break;
        }
        files.push_back(r);
    }
    return files;
}

// The device folder's record files against expectedRecordFiles, field by field.
void checkRecordFiles(const QString &folder, const TaxiScenario &s, int layout)
{
    const std::vector<RFMRecord> want = expectedRecordFiles(s, layout);
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.fmr")}, QDir::Files, QDir::Name);
    ASSERT_EQ(names.size(), qsizetype(want.size()));
    for (qsizetype i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        const RFMRecord r = LoadFromFMRecFromFile(folder + names[i]);
        const RFMRecord &w = want[size_t(i)];
        EXPECT_EQ(r.RecordType, w.RecordType);
        EXPECT_EQ(r.Date, w.Date);
        EXPECT_EQ(r.ReportNumber, w.ReportNumber);
        EXPECT_EQ(r.ReceiptCount, w.ReceiptCount);
        EXPECT_EQ(r.CancelledReceiptCount, w.CancelledReceiptCount);
        EXPECT_EQ(r.CancelledReceiptTotal, w.CancelledReceiptTotal);
        EXPECT_EQ(r.PrintoutCount, w.PrintoutCount);
        EXPECT_EQ(r.LastPrintoutNo, w.LastPrintoutNo);
        EXPECT_EQ(r.TotalTax, w.TotalTax);
        EXPECT_EQ(r.TotalSale, w.TotalSale);
        EXPECT_EQ(r.DBChangeCount, w.DBChangeCount);
        EXPECT_EQ(r.FirstSale, w.FirstSale);
        EXPECT_EQ(r.LastSale, w.LastSale);
        EXPECT_EQ(r.FiscalizationDate, w.FiscalizationDate);
        EXPECT_EQ(r.CloseFiscalDate, w.CloseFiscalDate);
        EXPECT_EQ(r.ResetCount, w.ResetCount);
        for (char c = 'A'; c <= 'G'; ++c) {
            EXPECT_EQ(r.Total[c], w.Total[c]) << c;
            EXPECT_EQ(r.PTU[c], w.PTU[c]) << c;
            EXPECT_EQ(r.TaxType[c], w.TaxType[c]) << c;
        }
        EXPECT_EQ(r.ResetReason, w.ResetReason);
        EXPECT_EQ(r.ResetNumber, w.ResetNumber);
        EXPECT_EQ(r.ResetDBCount, w.ResetDBCount);
        EXPECT_EQ(r.ResetType, w.ResetType);
        EXPECT_EQ(r.SaleAfterReset, w.SaleAfterReset);
        EXPECT_EQ(r.Currency.Name, w.Currency.Name);
        EXPECT_EQ(r.Currency.RecordDate, w.Currency.RecordDate);
        EXPECT_TRUE(r == w); // and nothing else set
    }
}

class TaxiReadOut : public ::testing::TestWithParam<TaxiLinkCase>
{
protected:
    void SetUp() override
    {
        peer = std::make_unique<EmulatorPeer>(emulator, GetParam().link == Link::Pty ? EmulatorPeer::Transport::Pty
                                                                                     : EmulatorPeer::Transport::Tcp);
        peer->start();
        saved.CopyFrom(Config());
        Config().AutoDownload = false;
        Config().SaveDirectory.clear();
        Config().R58Mode = false;
        Config().Timeout = 800;
        TSuloTaxiComm::SetTimeout(800);
        pointPortAt(*peer, GetParam().link);
        FPrinter().SetProtocolVersion(prPOSNET);
        main = std::make_unique<TZELKBMainForm>(); // opens the link the settings name
        if (GetParam().r58Left)
            FPrinter().SetProtocolVersion(prVESTRAK_R58);
    }

    void TearDown() override
    {
        main.reset();
        FPrinter().Close(false);
        FPrinter().SetUseTCPConnection(false);
        FPrinter().SetProtocolVersion(prPOSNET);
        TSuloTaxiComm::SetTimeout(SuloTaxi::TAXI_TIMEOUT);
        Config().CopyFrom(saved);
    }

    TZELKBPrinoutsForm *window()
    {
        auto *w = new TZELKBPrinoutsForm;
        main->addChildWindow(w);
        w->FSourceIndex = SuloTaxiTransmission;
        w->FUpdateStatus = [this](const QByteArray &, const QByteArray &m, int) { statuses << m; };
        return w;
    }
    // Everything, as the import wizard asks for a taximeter.
    TZELKBPrinoutsForm *fullReadOut()
    {
        TZELKBPrinoutsForm *w = window();
        w->FullRange = true;
        w->RangeType = rtFromNumber;
        w->DeviceFolder = QStringLiteral("whatever the wizard's list held");
        return w;
    }
    static QString errorOf(TZELKBPrinoutsForm *w) { return readOutError(w); }
    QString dataFolder() const { return folders.documentsDir() + QStringLiteral("Vestrak/"); }
    QString deviceFolder() const { return dataFolder() + QStringLiteral("FMData/ABC12345678/"); }
    QStringList fmDataEntries() const
    {
        return QDir(dataFolder() + QStringLiteral("FMData"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // The request the taximeter got for its fiscal memory.
    QList<QByteArray> fmRequest() const
    {
        for (const auto &r : emulator.requests())
            if (r.fields.size() == 6 && r.fields[1] == "129")
                return r.fields;
        return {};
    }
    QStringList recordFiles() const
    {
        return QDir(deviceFolder()).entryList({QStringLiteral("*.fmr")}, QDir::Files, QDir::Name);
    }
    void checkReportTexts(TZELKBPrinoutsForm *w, const TaxiScenario &s)
    {
        const std::vector<ExpectedDaily> want = expectedDailies(s);
        ASSERT_EQ(w->PrintoutsSet->count(), int(want.size()));
        for (int i = 0; i < int(want.size()); ++i) {
            const ExpectedDaily &e = want[size_t(i)];
            SCOPED_TRACE(e.reportNo);
            const TPrintoutRow &row = w->PrintoutsSet->row(i);
            EXPECT_EQ(row.PrintoutNo, e.reportNo);
            const QList<QByteArray> lines = fileLines(row.File);
            ASSERT_FALSE(lines.isEmpty()) << row.File.toStdString();
            for (const QByteArray &l : lines)
                EXPECT_LE(l.size(), 48) << l.toStdString();
            for (const auto &[label, tax] : e.taxes) {
                const QByteArray line = lineStarting(lines, label + ' ');
                ASSERT_FALSE(line.isEmpty()) << label.toStdString();
                EXPECT_EQ(GetLastCurr(line), tax) << line.toStdString();
            }
            QList<Currency> due;
            for (const QByteArray &l : lines)
                if (l.startsWith(cp("Należność:")))
                    due << GetLastCurr(l);
            EXPECT_EQ(due, e.due);
        }
    }

    // The periodic report over everything read: the numbers it covers, and in
    // its closing summary the receipts and the amounts due of all its periods
    // add up to those of the daily reports.
    void checkPeriodicReport(TZELKBPrinoutsForm *w, const TaxiScenario &s)
    {
        const QList<QByteArray> range = w->RangeReportLines();
        ASSERT_FALSE(range.isEmpty());
        const std::vector<const TaxiRecord *> dailies = s.dailyReports();
        const QByteArray covered = " " + QByteArray::number(dailies.front()->reportNo)
            + QByteArray::number(dailies.back()->reportNo).rightJustified(11, ' ');
        EXPECT_TRUE(lineStarting(range, cp("Obejmuje numery:")).endsWith(covered))
            << lineStarting(range, cp("Obejmuje numery:")).toStdString();
        qint64 receipts = 0, printedReceipts = 0;
        Currency sale, printedDue;
        for (const TaxiRecord *r : dailies) {
            receipts += r->receipts;
            sale += grosze(r->totalSale);
        }
        bool summary = false;
        for (const QByteArray &l : range) {
            summary = summary || l.contains(cp("ŁĄCZNY RAPORT OKRESOWY"));
            if (!summary)
                continue;
            if (l.startsWith(cp("Ilość paragonów:")))
                printedReceipts += Trim(l.mid(l.lastIndexOf(' '))).toLongLong();
            else if (l.startsWith(cp("Należność:")))
                printedDue += GetLastCurr(l);
        }
        EXPECT_EQ(printedReceipts, receipts);
        EXPECT_EQ(printedDue, sale);
    }

    // After a read-out that stored nothing the window lists the device
    // folder's earlier read-out: the seven reports of the standard scenario.
    void expectEarlierListed(TZELKBPrinoutsForm *w)
    {
        EXPECT_EQ(w->DeviceFolder, deviceFolder());
        ASSERT_EQ(w->PrintoutsSet->count(), 7);
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(w->PrintoutsSet->row(i).PrintoutNo, i + 1);
            EXPECT_EQ(w->PrintoutsSet->row(i).File, deviceFolder() + ZeroPad(i + 1, 4) + QStringLiteral(".txt"));
        }
        EXPECT_FALSE(w->PrintoutLines().isEmpty());
    }

    HeadlessUi ui;
    ScopedTestFolders folders;
    TConfig saved{TConfig::NoLoad{}};
    TaximeterEmulator emulator;
    std::unique_ptr<EmulatorPeer> peer;
    std::unique_ptr<TZELKBMainForm> main;
    QList<QByteArray> statuses;
};

} // namespace

TEST_P(TaxiReadOut, EverythingIsStoredAndPrintedInTheLaterLayout)
{
    const TaxiScenario s = emulator.scenario();
    TZELKBPrinoutsForm *w = fullReadOut();
    w->OpenData();
    EXPECT_TRUE(ui.boxes().isEmpty()) << ui.boxTexts().join(QLatin1Char('|')).toStdString();
    const QString dev = deviceFolder();
    EXPECT_EQ(w->DeviceFolder, dev);
    EXPECT_EQ(w->FiscalNo(), QByteArray("ABC12345678"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Rekordy pamięci fiskalnej - ABC12345678"));
    EXPECT_EQ(fmRequest(), (QList<QByteArray>{"100", "129", "0", "1", "0", "0"})); // everything: from report 1

    // One record file per record in reading order, each holding what its
    // record sent over what the records before left; the report that closed
    // fiscal mode is preceded by its end-of-data copy.
    checkRecordFiles(dev, s, 2);

    TDeviceInfo info;
    ASSERT_TRUE(info.LoadFromFile(dev + QStringLiteral("device.xml")));
    EXPECT_TRUE(info.IsFiscal);
    EXPECT_TRUE(info.IsClosed); // fiscal mode ended
    EXPECT_EQ(info.NIP, QByteArray("5250001009"));
    EXPECT_EQ(info.LineLen, 48);
    EXPECT_TRUE(info.TaxiVersion);
    EXPECT_TRUE(info.NewCalcTax);
    EXPECT_EQ(info.DailyReportVersion, 2);

    checkReportTexts(w, s);
    checkPeriodicReport(w, s);
    QList<QByteArray> expectedStatus;
    for (int n = 1; n <= 7; ++n)
        expectedStatus << "Raport nr " + QByteArray::number(n);
    expectedStatus << "Koniec";
    EXPECT_EQ(statuses, expectedStatus);
    // Every frame was acknowledged; the taximeter ended with EOT.
    EXPECT_EQ(emulator.acksReceived(), int(s.records.size()));
    EXPECT_EQ(fmDataEntries(), QStringList{QStringLiteral("ABC12345678")});

    // The texts are stored with the records and the list names them there.
    for (int i = 0; i < w->PrintoutsSet->count(); ++i) {
        const TPrintoutRow &row = w->PrintoutsSet->row(i);
        EXPECT_EQ(row.File, dev + ZeroPad(row.PrintoutNo, 4) + QStringLiteral(".txt"));
        EXPECT_TRUE(QFileInfo::exists(row.File)) << row.File.toStdString();
    }
    ASSERT_FALSE(w->RangeReportLines().isEmpty());
    EXPECT_EQ(w->RangeReportLines(), fileLines(dev + QStringLiteral("range.txt")));
    // Opening the stored folder shows the same list and periodic report.
    TZELKBPrinoutsForm *stored = window();
    stored->FSourceIndex = FMData;
    stored->DeviceFolder = dev;
    stored->OpenData();
    ASSERT_EQ(stored->PrintoutsSet->count(), w->PrintoutsSet->count());
    for (int i = 0; i < w->PrintoutsSet->count(); ++i)
        EXPECT_EQ(stored->PrintoutsSet->row(i).File, w->PrintoutsSet->row(i).File);
    EXPECT_EQ(stored->RangeReportLines(), w->RangeReportLines());

    // The stored texts are the ones the record files and the description
    // build anew: a copy of the folder without its texts, opened.
    QTemporaryDir copy;
    const QString bare = copy.path() + QStringLiteral("/ABC12345678/");
    ASSERT_TRUE(QDir().mkpath(bare));
    for (const QString &f : QDir(dev).entryList({QStringLiteral("*.fmr"), QStringLiteral("device.xml")}, QDir::Files))
        ASSERT_TRUE(QFile::copy(dev + f, bare + f));
    TZELKBPrinoutsForm *rebuilt = window();
    rebuilt->FSourceIndex = FMData;
    rebuilt->DeviceFolder = bare;
    rebuilt->OpenData();
    EXPECT_TRUE(ui.boxes().isEmpty()) << ui.boxTexts().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(rebuilt->PrintoutsSet->count(), w->PrintoutsSet->count());
    for (int i = 0; i < w->PrintoutsSet->count(); ++i) {
        const QString text = rebuilt->PrintoutsSet->row(i).File;
        EXPECT_FALSE(text.startsWith(bare)) << text.toStdString();
        EXPECT_EQ(fileLines(text), fileLines(w->PrintoutsSet->row(i).File)) << text.toStdString();
    }
    EXPECT_EQ(rebuilt->RangeReportLines(), w->RangeReportLines());
}

TEST_P(TaxiReadOut, TheEarlierLayoutOfAnOlderTaximeter)
{
    TaxiScenario s = TaxiScenario::standard();
    s.version = "4.10";
    emulator.setScenario(s);
    TZELKBPrinoutsForm *w = fullReadOut();
    w->OpenData();
    EXPECT_TRUE(ui.boxes().isEmpty()) << ui.boxTexts().join(QLatin1Char('|')).toStdString();
    for (const auto &r : emulator.requests())
        EXPECT_NE(r.fields.value(1), "132"); // the fiscal-mode period belongs to the later layout
    TDeviceInfo info;
    ASSERT_TRUE(info.LoadFromFile(deviceFolder() + QStringLiteral("device.xml")));
    EXPECT_TRUE(info.NewCalcTax);
    EXPECT_EQ(info.DailyReportVersion, 0);
    checkRecordFiles(deviceFolder(), s, 0); // report 1 dates the fiscalisation itself
    checkReportTexts(w, s);
    checkPeriodicReport(w, s);
}

TEST_P(TaxiReadOut, ByNumbersStopsAfterTheLastReportAskedFor)
{
    TZELKBPrinoutsForm *w = window();
    w->RangeType = rtFromNumber;
    w->FromNo = 2;
    w->ToNo = 4;
    w->OpenData();
    EXPECT_EQ(fmRequest(), (QList<QByteArray>{"100", "129", "0", "2", "0", "0"}));
    QList<int> numbers;
    for (int i = 0; i < w->PrintoutsSet->count(); ++i)
        numbers << w->PrintoutsSet->row(i).PrintoutNo;
    EXPECT_EQ(numbers, (QList<int>{2, 3, 4}));
    // The reset before report 2 comes first; report 5 made the program say stop.
    EXPECT_EQ(LoadFromFMRecFromFile(deviceFolder() + QStringLiteral("0001.fmr")).RecordType, fmrtRAMReset);
    EXPECT_EQ(eotsOnceQuiet(emulator), 1);

    // From report 0 the request asks from report 1.
    TZELKBPrinoutsForm *w2 = window();
    w2->RangeType = rtFromNumber;
    w2->FromNo = 0;
    w2->ToNo = 1;
    emulator.clearRecords();
    w2->OpenData();
    EXPECT_EQ(fmRequest().value(3), "1");
    EXPECT_EQ(w2->PrintoutsSet->count(), 1);
}

// The taximeter of the scenario has ended its fiscal mode with report 7. A
// reading of part of it that ends before report 7 (with report 6, the last
// record it stores) has no end of fiscal mode to print; one that takes
// report 7 in prints it once, before that report in the periodic report, and
// describes the folder as closed. A reopened folder prints the same.
TEST_P(TaxiReadOut, OnlyAReadingThatTakesInTheClosingReportPrintsTheEndOfFiscalMode)
{
    const struct
    {
        int from, to;
        bool closing; // report 7 is read
    } cases[] = {{5, 6, false}, {5, 7, true}, {1, MaxDailyReportNo, true}};
    const auto endings = [](const QString &folder) {
        QMap<QString, int> found;
        for (const QString &f : QDir(folder).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
            for (const QByteArray &l : fileLines(folder + f))
                if (l.contains("KONIEC TRYBU FISKALNEGO"))
                    ++found[f];
        return found;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.to);
        TZELKBPrinoutsForm *w = window();
        w->RangeType = rtFromNumber;
        w->FromNo = c.from;
        w->ToNo = c.to;
        w->OpenData();
        EXPECT_TRUE(ui.boxes().isEmpty()) << ui.boxTexts().join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(w->PrintoutsSet->row(w->PrintoutsSet->count() - 1).PrintoutNo, qMin(c.to, 7));
        const QMap<QString, int> want =
            c.closing ? QMap<QString, int>{{QStringLiteral("range.txt"), 1}} : QMap<QString, int>{};
        EXPECT_EQ(endings(deviceFolder()), want);
        TDeviceInfo info;
        ASSERT_TRUE(info.LoadFromFile(deviceFolder() + QStringLiteral("device.xml")));
        EXPECT_EQ(info.IsClosed, c.closing);
        // Nothing of report 7 is stored when it lies past the range: the
        // reading ends with report 6.
        const RFMRecord lastStored = LoadFromFMRecFromFile(deviceFolder() + recordFiles().last());
        EXPECT_EQ(lastStored.RecordType, c.closing ? fmrtEndOfData : fmrtNewDailyReport);
        // The folder opened again builds the same texts.
        TZELKBPrinoutsForm *stored = window();
        stored->FSourceIndex = FMData;
        stored->DeviceFolder = deviceFolder();
        stored->OpenData();
        EXPECT_EQ(stored->RangeReportLines(), w->RangeReportLines());
        EXPECT_EQ(fileLines(stored->PrintoutsSet->row(stored->PrintoutsSet->count() - 1).File),
                  fileLines(w->PrintoutsSet->row(w->PrintoutsSet->count() - 1).File));
    }
}

TEST_P(TaxiReadOut, ByDatesTheFirstDaysEarlyReportIsIncluded)
{
    TZELKBPrinoutsForm *w = window();
    w->RangeType = rtFromDate;
    w->FromDate = DateTime::fromQDate(QDate(2020, 1, 6));
    w->ToDate = dt(QDateTime(QDate(2020, 1, 8), QTime(23, 59, 58)));
    w->OpenData();
    EXPECT_EQ(fmRequest(), (QList<QByteArray>{"100", "129", "1", "2020-01-06 00:00:00", "0", "0"}));
    QList<int> numbers;
    for (int i = 0; i < w->PrintoutsSet->count(); ++i)
        numbers << w->PrintoutsSet->row(i).PrintoutNo;
    EXPECT_EQ(numbers, (QList<int>{2, 3, 4})); // report 2 was made at 06:15 of the first day
    EXPECT_EQ(eotsOnceQuiet(emulator), 1);  // report 5 lies past the range
}

TEST_P(TaxiReadOut, ARepeatedReportIsStoredOnce)
{
    TaxiScenario s = TaxiScenario::standard();
    s.records.insert(s.records.begin() + 7, s.records[6]); // report 3 sent twice, the reset after it
    emulator.setScenario(s);
    TZELKBPrinoutsForm *w = fullReadOut();
    w->OpenData();
    EXPECT_EQ(w->PrintoutsSet->count(), 7);
    EXPECT_EQ(recordFiles().size(), qsizetype(TaxiScenario::standard().records.size()) + 1);
    EXPECT_EQ(emulator.acksReceived(), int(s.records.size()));

    // The closing report sent twice is one closing: one end-of-data copy before it.
    TaxiScenario twice = TaxiScenario::standard();
    ASSERT_EQ(twice.records[15].reportNo, 7);
    twice.records.insert(twice.records.begin() + 16, twice.records[15]);
    emulator.setScenario(twice);
    fullReadOut()->OpenData();
    int ends = 0;
    for (const QString &f : recordFiles())
        ends += LoadFromFMRecFromFile(deviceFolder() + f).RecordType == fmrtEndOfData;
    EXPECT_EQ(ends, 2); // the copy before report 7 and the taximeter's own end of data
    EXPECT_EQ(recordFiles().size(), qsizetype(TaxiScenario::standard().records.size()) + 1);
}

TEST_P(TaxiReadOut, ABrokenAnswerEndsWithAMessageAndTheEarlierFolderWhole)
{
    fullReadOut()->OpenData();
    const QString dev = deviceFolder();
    const QMap<QString, QByteArray> earlier = ReadOutHarness::snapshot(dev);
    ASSERT_GE(earlier.size(), 16);
    struct Case
    {
        Fault fault;
        int frame;
        QString message;
        int acks; // frames acknowledged before the broken one
    };
    // Frame 7 is daily report 3, after reports 1 and 2.
    const Case cases[] = {
        {Fault::BadCheck, 7, QStringLiteral("błędną sumą kontrolną"), 6},
        {Fault::OverLong, 7, QStringLiteral("dłuższą niż 1025 bajtów"), 6},
        {Fault::NoEnd, 7, QStringLiteral("nie nadeszła w całości"), 6},
        {Fault::SilentFrom, 7, QStringLiteral("Taksometr przestał odpowiadać."), 6},
        {Fault::AckThenSilence, 1, QStringLiteral("Taksometr przestał odpowiadać."), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        emulator.setFault(c.fault, "129", c.frame);
        emulator.clearRecords();
        statuses.clear();
        TZELKBPrinoutsForm *w = fullReadOut();
        const QString error = errorOf(w);
        EXPECT_TRUE(error.contains(c.message)) << error.toStdString();
        const QString where = c.acks ? QStringLiteral("po raporcie dobowym nr 2") : QStringLiteral("przed pierwszym");
        EXPECT_TRUE(error.contains(where)) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("nie zostały zmienione"))) << error.toStdString();
        EXPECT_EQ(emulator.acksReceived(), c.acks); // the broken frame was not acknowledged
        EXPECT_EQ(ReadOutHarness::snapshot(dev), earlier);
        EXPECT_EQ(fmDataEntries(), QStringList{QStringLiteral("ABC12345678")});
        expectEarlierListed(w);
        EXPECT_EQ(statuses.last(), QByteArray("Koniec"));
        EXPECT_FALSE(w->Loading());
    }
    emulator.clearFault();
}

// A field longer than a record file keeps (255 bytes) would be stored cut,
// and a reopened folder would differ from what was read: the record is
// refused with its frame, never acknowledged, the taximeter told to stop,
// and the earlier read-out stays.
TEST_P(TaxiReadOut, ARecordWithAFieldLongerThanItsFileKeepsIsRefusedWithItsFrame)
{
    fullReadOut()->OpenData();
    const QString dev = deviceFolder();
    const QMap<QString, QByteArray> earlier = ReadOutHarness::snapshot(dev);
    TaxiScenario s = TaxiScenario::standard();
    ASSERT_EQ(s.records[12].code, TaxiRecord::CurrencyChange); // after report 5
    s.records[12].currencyName = QByteArray(300, 'E');
    emulator.setScenario(s);
    emulator.clearRecords();
    statuses.clear();
    TZELKBPrinoutsForm *w = fullReadOut();
    EXPECT_EQ(errorOf(w), QStringLiteral("Taksometr przysłał rekord pamięci fiskalnej, którego nie można zapisać w "
                                         "pliku rekordu: pole tekstowe ma 300 bajtów („EEEEEEEEEEEEEEEEEEEE…”), a "
                                         "plik rekordu mieści w polu najwyżej 255 bajtów. Odczyt przerwany po "
                                         "raporcie dobowym nr 5. Dane zapisane wcześniej w katalogu urządzenia nie "
                                         "zostały zmienione."));
    EXPECT_EQ(emulator.acksReceived(), 12); // the frames before it
    EXPECT_EQ(eotsOnceQuiet(emulator), 1);
    EXPECT_EQ(ReadOutHarness::snapshot(dev), earlier);
    EXPECT_EQ(fmDataEntries(), QStringList{QStringLiteral("ABC12345678")});
    expectEarlierListed(w);
    EXPECT_EQ(statuses.last(), QByteArray("Koniec"));
}

TEST_P(TaxiReadOut, RefusalsNoDataSilenceAndEscLeaveTheEarlierFolderWhole)
{
    fullReadOut()->OpenData();
    const QString dev = deviceFolder();
    const QMap<QString, QByteArray> earlier = ReadOutHarness::snapshot(dev);

    emulator.setFault(Fault::Refuse, "129");
    EXPECT_EQ(errorOf(fullReadOut()), QStringLiteral("Urządzenie nie zaakceptowało przesłanych danych."));
    emulator.setFault(Fault::EotWithNothing, "129");
    EXPECT_EQ(errorOf(fullReadOut()), QStringLiteral("Brak danych w podanym zakresie."));
    EXPECT_EQ(ReadOutHarness::snapshot(dev), earlier);

    // A taximeter that does not answer the request at all: a link failure, not an empty read-out.
    emulator.setFault(Fault::NoAnswer, "129");
    const QString silent = errorOf(fullReadOut());
    EXPECT_TRUE(silent.startsWith(QStringLiteral("Taksometr nie odpowiedział na żądanie odczytu pamięci fiskalnej.")))
        << silent.toStdString();
    EXPECT_EQ(ReadOutHarness::snapshot(dev), earlier);
    emulator.clearFault();
    // Silent from the start: no unique number, nothing touched.
    peer->setSilent(true);
    // (followed by what to check about the link)
    EXPECT_TRUE(errorOf(fullReadOut()).startsWith(QStringLiteral("Brak numeru unikatowego lub komunikacji")));
    peer->setSilent(false);
    EXPECT_EQ(ReadOutHarness::snapshot(dev), earlier);

    // Esc answered "Tak": the taximeter is told to stop, the folder is as it was.
    TZELKBPrinoutsForm *stops = fullReadOut();
    stops->FUpdateStatus = [this](const QByteArray &, const QByteArray &m, int) {
        statuses << m;
        if (m == "Raport nr 3")
            ui.cancel().set();
    };
    statuses.clear();
    emulator.clearRecords();
    ui.expectBox(QStringLiteral("Czy przerwac odczyt?"), mrYes);
    EXPECT_EQ(errorOf(stops), QString());
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
    EXPECT_EQ(statuses.last(), QByteArray("Koniec"));
    EXPECT_EQ(eotsOnceQuiet(emulator), 1);
    EXPECT_EQ(ReadOutHarness::snapshot(dev), earlier);
    expectEarlierListed(stops);
    EXPECT_TRUE(showsTheSelectedReport(stops));
    EXPECT_EQ(fmDataEntries(), QStringList{QStringLiteral("ABC12345678")});
}

TEST_P(TaxiReadOut, AReadOutWithoutAnEarlierOneFailsWithoutLeavingRecords)
{
    emulator.setFault(Fault::BadCheck, "129", 2);
    EXPECT_FALSE(errorOf(fullReadOut()).isEmpty());
    EXPECT_TRUE(recordFiles().isEmpty());
    EXPECT_TRUE(fmDataEntries().isEmpty()); // no empty device folder either
}

TEST_P(TaxiReadOut, AWholeReadingThatEndsBeforeTheLastStoredReportKeepsTheEarlierFolder)
{
    fullReadOut()->OpenData();
    const QString dev = deviceFolder();
    const QMap<QString, QByteArray> earlier = ReadOutHarness::snapshot(dev);
    // The taximeter ends its answer (EOT) after report 4 and the reset behind it.
    TaxiScenario s = TaxiScenario::standard();
    s.records.resize(10);
    ASSERT_EQ(s.records.back().code, TaxiRecord::Unlisted13);
    emulator.setScenario(s);
    statuses.clear();
    TZELKBPrinoutsForm *w = fullReadOut();
    const QString error = errorOf(w);
    EXPECT_TRUE(error.contains(QStringLiteral("przed ostatnim raportem dobowym zapisanym wcześniej (nr 7)")))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("Odczyt przerwany po raporcie dobowym nr 4.")))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("nie zostały zmienione"))) << error.toStdString();
    EXPECT_EQ(ReadOutHarness::snapshot(dev), earlier);
    EXPECT_EQ(fmDataEntries(), QStringList{QStringLiteral("ABC12345678")});
    expectEarlierListed(w);
    EXPECT_EQ(statuses.last(), QByteArray("Koniec"));
}

// Another copy of the program reads the taximeter into the same folder (its
// lock held here as that copy holds it): the read-out stops before it asks
// for the memory, says why, and its status says it did not begin.
TEST_P(TaxiReadOut, AReadOutOfATaximeterAnotherCopyReadsStopsAtOnceWithAMessage)
{
    fullReadOut()->OpenData();
    const QString dev = deviceFolder();
    const QMap<QString, QByteArray> earlier = ReadOutHarness::snapshot(dev);
    QLockFile other(TDeviceReadLock::lockPathOf(dev));
    other.setStaleLockTime(0);
    ASSERT_TRUE(other.tryLock(0));
    emulator.clearRecords();
    statuses.clear();
    TZELKBPrinoutsForm *w = fullReadOut();
    EXPECT_EQ(errorOf(w), QStringLiteral("Inna kopia programu odczytuje teraz urządzenie ABC12345678. Odczyt nie "
                                         "został rozpoczęty; spróbuj ponownie, gdy tamten odczyt się zakończy."));
    EXPECT_TRUE(fmRequest().isEmpty());
    EXPECT_EQ(ReadOutHarness::snapshot(dev), earlier);
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses.last(), cp("Koniec. Odczyt nie został rozpoczęty: urządzenie ABC12345678 odczytuje teraz inna "
                                  "kopia programu."));
    EXPECT_FALSE(w->Loading());
    other.unlock();
    EXPECT_EQ(errorOf(fullReadOut()), QString());
}

TEST_P(TaxiReadOut, ThroughTheImportWizardOnTheLinkAsItStands)
{
    using W = TZELKBSelectSourceForm;
    showWithTheKeys(main.get());
    auto wizard = std::make_unique<W>(main.get());
    wizard->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard->LoadTimer->isActive(); }, KeysBoundMs));
    wizard->DeviceTypeOption3->setChecked(true); // "Sulo Taxi"
    wizard->NextBT->click();
    ASSERT_EQ(wizard->currentPage(), int(W::SelectRangePage));
    EXPECT_TRUE(wizard->RangeOption4->isChecked()); // "Wszystko"
    wizard->FinishBT->click();
    ASSERT_NE(wizard->printoutsForm(), nullptr);
    QPointer<TZELKBPrinoutsForm> form = wizard->printoutsForm();
    EXPECT_EQ(form->FSourceIndex, SuloTaxiTransmission);
    // The taximeter tells no count of its records: the bar says how many
    // came and never turns into the busy bar, which animates between answers.
    const TUpdateProgress progressOf = form->FUpdateProgress;
    int busyBars = 0;
    form->FUpdateProgress = [&](int c, int m) {
        progressOf(c, m);
        busyBars += wizard->ImportProgressBar->maximum() <= wizard->ImportProgressBar->minimum();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->FinishBT->isVisible(); }, 60000));
    EXPECT_EQ(busyBars, 0);
    EXPECT_EQ(wizard->StatusLB->text(), QStringLiteral("Koniec"));
    // At "Koniec" the bar is full, not left at 0 %.
    EXPECT_GT(wizard->ImportProgressBar->maximum(), 0);
    EXPECT_EQ(wizard->ImportProgressBar->value(), wizard->ImportProgressBar->maximum());
    EXPECT_TRUE(ui.boxes().isEmpty()) << ui.boxTexts().join(QLatin1Char('|')).toStdString();
    ASSERT_FALSE(form.isNull());
    EXPECT_EQ(form->PrintoutsSet->count(), 7);
    EXPECT_EQ(form->DeviceFolder, deviceFolder());
    EXPECT_EQ(form->PrintoutsSet->row(0).File, deviceFolder() + QStringLiteral("0001.txt"));
    EXPECT_FALSE(form->PrintoutLines().isEmpty());
    EXPECT_FALSE(form->RangeReportLines().isEmpty());
    wizard.reset();
    // The window of the read-out has the keys.
    EXPECT_TRUE(takesTheKeys(main.get(), form));
}

TEST(StoredFolder, TheLastDailyReportItsRecordFilesHold)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/');
    EXPECT_EQ(LastStoredDailyReport(folder + QStringLiteral("none")), 0);
    EXPECT_EQ(LastStoredDailyReport(folder), 0);
    const auto record = [&](const char *name, TFMRecordType kind, const QByteArray &number) {
        RFMRecord r;
        r.RecordType = kind;
        r.ReportNumber = number;
        SaveFMRecToFile(folder + QLatin1String(name), r);
    };
    record("0001.fmr", fmrtPTUChange, "");
    EXPECT_EQ(LastStoredDailyReport(folder), 0);
    record("0002.fmr", fmrtNewDailyReport, "12");
    record("0003.fmr", fmrtEndOfData, "13"); // the closing copy of report 13 ...
    record("0004.fmr", fmrtNewDailyReport, " 13"); // ... and report 13 itself
    record("0005.fmr", fmrtRAMReset, "13");
    EXPECT_EQ(LastStoredDailyReport(folder), 13);
    QFile damaged(folder + QStringLiteral("0006.fmr"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a record");
    damaged.close();
    EXPECT_EQ(LastStoredDailyReport(folder), 13);
}

// Two copies of the program in one home, each reading a taximeter of the
// same unique number (each its own emulator on TCP, paced as a serial line):
// Wykonaj pressed in both at once or up to a second apart (each copy started
// and set up before, whatever the machine's load). One read-out is
// stored whole, the other copy says that another copy reads the device; the
// folder is never mixed nor shortened, nothing is left beside it. The first
// copy reads a long memory (some seconds), the second ten reports.
TEST(TaxiTwoCopies, OneReadOutIsStoredWholeAndTheOtherCopySaysWhy)
{
    const QString copy = QStringLiteral(TAXI_READOUT_COPY);
    // A copy set up and waiting for Wykonaj, and Wykonaj pressed.
    const auto start = [&](QProcess &p, const QString &home, int reports) {
        p.start(copy, {home, QString::number(reports), QStringLiteral("4000")});
        ASSERT_TRUE(p.waitForStarted());
        while (!p.canReadLine() && p.waitForReadyRead(60000)) {
        }
        ASSERT_EQ(p.readLine(), QByteArray("ready\n"));
    };
    const auto press = [](QProcess &p) {
        p.write("go\n");
        ASSERT_TRUE(p.waitForBytesWritten(60000));
    };
    const auto run = [&](QProcess &p, const QString &home, int reports) {
        start(p, home, reports);
        press(p);
    };
    const auto device = [](const QString &home) {
        return ReadOutHarness::snapshot(home + QStringLiteral("/Vestrak/FMData/ABC12345678"));
    };
    // What each read-out stores alone.
    QTemporaryDir aloneLong, aloneShort;
    for (const auto &[home, reports] : {std::pair{aloneLong.path(), 100}, std::pair{aloneShort.path(), 10}}) {
        QProcess p;
        run(p, home, reports);
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();
    }
    const QMap<QString, QByteArray> wholeLong = device(aloneLong.path()), wholeShort = device(aloneShort.path());
    ASSERT_GT(wholeLong.size(), 200);
    ASSERT_GT(wholeShort.size(), 20);

    const QString said = QStringLiteral("Inna kopia programu odczytuje teraz urządzenie ABC12345678. Odczyt nie został "
                                        "rozpoczęty; spróbuj ponownie, gdy tamten odczyt się zakończy.");
    for (const int offsetMs : {0, 300, 1000}) {
        SCOPED_TRACE(offsetMs);
        QTemporaryDir home;
        {
            QProcess earlier; // an earlier read-out of five reports
            run(earlier, home.path(), 5);
            ASSERT_TRUE(earlier.waitForFinished(60000));
            ASSERT_EQ(earlier.exitCode(), 0);
        }
        QProcess first, second;
        start(first, home.path(), 100);
        start(second, home.path(), 10);
        press(first);
        QThread::msleep(offsetMs);
        press(second);
        ASSERT_TRUE(first.waitForFinished(60000));
        ASSERT_TRUE(second.waitForFinished(60000));
        const QString a = QString::fromUtf8(first.readAllStandardOutput()).trimmed();
        const QString b = QString::fromUtf8(second.readAllStandardOutput()).trimmed();
        SCOPED_TRACE(QString(a + QStringLiteral(" / ") + b).toStdString());
        // One of them took the device (at once, either may).
        ASSERT_TRUE((first.exitCode() == 0 && second.exitCode() == 3) || (first.exitCode() == 3 && second.exitCode() == 0));
        EXPECT_EQ(first.exitCode() == 3 ? a : b, said);
        EXPECT_TRUE(device(home.path()) == (first.exitCode() == 0 ? wholeLong : wholeShort))
            << device(home.path()).size() << " files";
        EXPECT_EQ(QDir(home.path() + QStringLiteral("/Vestrak/FMData"))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("ABC12345678")});
        EXPECT_EQ(QDir(home.path() + QStringLiteral("/Vestrak")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("FMData")});
    }
}

// The taximeter's answers late against the read limit of 800 ms (each of
// its replies counted: the unique number's, the status, the version, the
// NIP, the fiscal-mode period, the request's ACK with the first record, then
// each record). Within the limit the read-out stores the same folder, byte for
// byte, as one without late answers; past it the read-out stores nothing
// and says why: the version that came too late (the reports' layout would
// be a guess), the NIP or the fiscal-mode period that did not come (a
// description without its NIP, a first report without its fiscalisation
// date), a record that did not come.
TEST_P(TaxiReadOut, LateAnswersStoreTheSameFolderOrNothing)
{
    fullReadOut()->OpenData();
    const QString dev = deviceFolder();
    const QMap<QString, QByteArray> earlier = ReadOutHarness::snapshot(dev);
    ASSERT_GE(earlier.size(), 16);
    const struct
    {
        const char *name;
        LateAnswers::Setting late;
        QString error; // empty: the read-out ends well
    } cases[] = {
        {"every fourth answer 300 ms late", {4, 300, false}, {}},
        {"the NIP 1200 ms late, with the next", {4, 1200, true},
         QStringLiteral("Taksometr nie odpowiedział na żądanie numeru NIP.")},
        {"the version 600 ms late", {3, 600, false},
         QStringLiteral("Taksometr podał wersję oprogramowania z opóźnieniem")},
        {"the fiscal-mode period 1200 ms late, with the next", {5, 1200, true},
         QStringLiteral("Taksometr nie odpowiedział na żądanie okresu pracy w trybie fiskalnym.")},
        {"every ninth answer 1200 ms late", {9, 1200, false}, QStringLiteral("Taksometr przestał odpowiadać.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dev).removeRecursively();
        if (c.error.isEmpty()) {
            // A read-out that ends well stores a new folder.
        } else {
            fullReadOut()->OpenData();
        }
        const QMap<QString, QByteArray> before = ReadOutHarness::snapshot(dev);
        emulator.setLate(c.late);
        const QString error = errorOf(fullReadOut());
        EXPECT_GT(emulator.lateAnswers(), 0);
        if (c.error.isEmpty()) {
            EXPECT_EQ(error, QString());
            EXPECT_EQ(ReadOutHarness::snapshot(dev), earlier);
        } else {
            EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
            EXPECT_TRUE(error.contains(QStringLiteral("nie zostały zmienione"))) << error.toStdString();
            EXPECT_EQ(ReadOutHarness::snapshot(dev), before);
        }
        // What is still on its way goes before the next case.
        QTest::qWait(c.late.ms + 200);
        emulator.setLate({});
    }
}

INSTANTIATE_TEST_SUITE_P(Links, TaxiReadOut,
                         ::testing::Values(TaxiLinkCase{Link::Pty, false}, TaxiLinkCase{Link::Tcp, true}),
                         taxiCaseName);
