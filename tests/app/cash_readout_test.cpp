// The cash register's read-outs in the printouts window end to end: the
// register emulator on a pseudo-terminal and on TCP, the link opened by the
// main window as for a register, the packets written by the emulator's own
// encoder. The fiscal memory of each packet family (record files, daily
// report texts against sums computed here, the periodic report, the device
// description, the folder reopened), the electronic copy and the cache (files
// byte for byte as served), and what must leave the earlier folder whole.
#include "tests/app/ReadOutHarness.h"

#include "app/Guarded.h"
#include "app/LinkAdvice.h"
#include "app/OwedReports.h"
#include "app/SelectSourceForm.h"

#include "foundation/Common.h"
#include "foundation/Delphi.h"
#include "foundation/widgets/QtUi.h"
#include "foundation/RegionalFormat.h"
#include "platform/Deadline.h"
#include "records/DailyReportFormatter.h"
#include "records/DeviceInfo.h"
#include "records/FMRecordFile.h"
#include "tests/emulators/AdapterChip.h"
#include "tests/emulators/CashRegisterEmulator.h"
#include "tests/emulators/CashRegisterModels.h"
#include "tests/emulators/ECopySample.h"
#include "tests/emulators/ECopyBuilder.h"
#include "tests/emulators/ECopyServer.h"
#include "tests/emulators/HubService.h"
#include "tests/emulators/RuvikPacketEncoder.h"

#include <QElapsedTimer>
#include <QComboBox>
#include <QLockFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <array>
#include <memory>
#include <optional>

namespace {

namespace E = RuvikPacketEncoder;
namespace M = CashRegisterModels;
using namespace ecopy;

// The register of the electronic-copy tests and of the scenario file for trying by hand.
const M::Model &eCopyModel()
{
    return *M::model("400-ext");
}
const QByteArray kUnique = M::uniqueNumber(eCopyModel());

// The task code the emulator files a request type's answers under.
QByteArray taskOf(TRuvikPacketType type)
{
    return QByteArray(ruvikPacketTypeInfo(type)->taskCode);
}

// What a read-out of each model must store, from the model rules and the
// read-out's record rules: the device description and the kind of each record.
// ("PavrikLAN E" arrives as "PavrikLAN": the status answer's name has ten
// characters, so the rule for every model with "PAVRIK" in its name decides.)
struct Expected
{
    const char *key;
    int lineLen;
    bool newTaxCalc;
    int dailyReportVersion;
    bool totals;
    TFMRecordType daily, reset, card;
    bool timed;     // daily reports, rate changes and currency changes carry their time
    bool reportCrc; // daily reports carry the electronic copy's check text
};

const Expected kExpected[] = {
    {"plain", 48, false, 0, false, fmrtNewDailyReport, fmrtRAMReset, fmrtCloseCard, false, false},
    {"400", 48, false, 0, true, fmrtNewDailyReportWithTotals, fmrtRAMReset, fmrtCloseCard, false, false},
    {"400-ext", 48, true, 0, true, fmrtNewDailyReport2013, fmrtRAMReset2013, fmrtCloseCard2013, false, false},
    {"pavrik", 42, true, 2, true, fmrtNewDailyReportWithTotals, fmrtRAMReset, fmrtCloseCard, true, false},
    {"pavrik-ext", 42, true, 2, true, fmrtNewDailyReport2013, fmrtRAMReset2013, fmrtCloseCard2014_, true, true},
    {"current", 48, true, 2, false, fmrtNewDailyReport, fmrtRAMReset2013, fmrtCloseCard, true, false},
    {"taxi", 42, true, 3, true, fmrtNewDailyReport2013, fmrtRAMReset2013, fmrtCloseCard2014_, true, true},
    {"sulotaxi", 42, true, 3, true, fmrtNewDailyReport2013, fmrtRAMReset2013, fmrtCloseCard2014_, true, true},
};

std::string modelName(const ::testing::TestParamInfo<std::tuple<Link, int>> &i)
{
    QByteArray key = kExpected[std::get<1>(i.param)].key;
    key.replace('-', '_');
    return std::string(std::get<0>(i.param) == Link::Pty ? "Pty_" : "Tcp_") + key.toStdString();
}

// The emulated register on its link, the main window that opened the link for a register.
class CashHarness
{
public:
    CashHarness(Link link, CashRegisterScenario scenario, QByteArray uniqueNo = kUnique)
        : unique(std::move(uniqueNo)), emulator(std::move(scenario)),
          peer(emulator, link == Link::Pty ? EmulatorPeer::Transport::Pty : EmulatorPeer::Transport::Tcp)
    {
        saved.CopyFrom(Config());
        peer.start();
        Config().AutoDownload = false;
        Config().SaveDirectory.clear();
        Config().DeviceType = 1;
        pointPortAt(peer, link);
        main = std::make_unique<TZELKBMainForm>();
        main->OpenPort(FPrinter().PortName(), false);
        shortenRegisterWaits(1500);
    }
    ~CashHarness()
    {
        main.reset();
        RuvikDevice().CloseComPort();
        RuvikDevice().Disconnect();
        // The register's own limits again (the port's design-time 6 s outside a reception).
        RuvikDevice().SetTimeout(6000);
        RuvikDevice().Timings = TRuvikTimings();
        FPrinter().Close(false);
        FPrinter().SetUseTCPConnection(false);
        Config().CopyFrom(saved);
        TStagedFolder::waitForRemovals(); // before the test's folders go
    }

    // The register's waits (its answer to ENQ and to each frame, and every
    // wait of a reception) shortened to `ms`, so a failure shows soon.
    static void shortenRegisterWaits(int ms)
    {
        TRuvikDevice &d = RuvikDevice();
        d.SetTimeout(ms);
        d.Timings.Reception = ms;
        d.Timings.TcpRead = ms;
        d.Timings.RecoveryPause = 50;
    }
    TZELKBPrinoutsForm *window(TSourceTypes source)
    {
        auto *w = new TZELKBPrinoutsForm;
        main->addChildWindow(w);
        w->FSourceIndex = source;
        w->FUpdateStatus = [this](const QByteArray &, const QByteArray &m, int) { statuses << m; };
        return w;
    }
    static QString errorOf(TZELKBPrinoutsForm *w) { return readOutError(w); }
    // The user presses Esc as the register takes the request of `task`; it answers all the same.
    void escOnRequest(const QByteArray &task)
    {
        const CashRegisterScenario scenario = emulator.scenario();
        emulator.setTaskHandler(task, [this, task, scenario](CashRegisterEmulator &,
                                                             const CashRegisterEmulator::StartPacket &sp,
                                                             const QByteArray &) {
            ui.cancel().set();
            CashRegisterEmulator::Answer a;
            a.frames = scenario.answer(task, sp.first, sp.last);
            return a;
        });
    }
    QString dataFolder() const { return folders.documentsDir() + QStringLiteral("Vestrak/"); }
    QString fmFolder() const { return dataFolder() + QStringLiteral("FMData/") + QString::fromLatin1(unique) + QLatin1Char('/'); }
    QString cdFolder() const { return dataFolder() + QStringLiteral("CDData/") + QString::fromLatin1(unique) + QLatin1Char('/'); }

    QByteArray unique; // the register's unique number: its folders' name
    HeadlessUi ui;
    ScopedTestFolders folders;
    TConfig saved{TConfig::NoLoad{}};
    CashRegisterEmulator emulator;
    EmulatorPeer peer;
    std::unique_ptr<TZELKBMainForm> main;
    QList<QByteArray> statuses;
};

class CashFiscalMemoryReadOut : public ::testing::TestWithParam<std::tuple<Link, int>>
{
};

TDateTime at(const QDateTime &t)
{
    return DateTime::fromQDateTime(t);
}

TDateTime at(const QDate &d)
{
    return DateTime::fromQDate(d);
}

} // namespace

// Every kind of register the read-out tells apart, read through the window
// over a pseudo-terminal and TCP, by numbers and by dates: the identity it
// answers, the request of its packet family, every record where it belongs
// (the record file of the ignored kind left out, its number kept), the
// counters as the register sent them, each daily report's tax per letter, the
// periodic report and the device description the model rules give.
TEST_P(CashFiscalMemoryReadOut, EveryModelStoresItsRecordsAndReports)
{
    const Expected &x = kExpected[std::get<1>(GetParam())];
    const M::Model &m = *M::model(x.key);
    CashHarness h(std::get<0>(GetParam()), M::scenario(m), M::uniqueNumber(m));
    for (const bool byDate : {false, true}) {
        SCOPED_TRACE(byDate ? "by dates" : "by numbers");
        h.emulator.clearRecords();
        TZELKBPrinoutsForm *w = h.window(::CashFiscalMemory);
        if (byDate) {
            w->RangeType = rtFromDate;
            w->FromDate = at(QDate(2024, 1, 3));
            w->ToDate = at(QDate(2024, 1, 31));
        } else {
            w->RangeType = rtFromNumber;
            w->FromNo = 1;
            w->ToNo = 3;
        }
        h.statuses.clear();
        ASSERT_EQ(CashHarness::errorOf(w), QString());
        EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(h.statuses.value(0), QByteArray("Odczyt wersji kasy..."));
        EXPECT_EQ(h.statuses.last(), QByteArray("Koniec."));
        EXPECT_TRUE(h.statuses.contains("Raport nr 0000000002")); // the number as the register sent it
        EXPECT_TRUE(w->windowTitle().endsWith(QString::fromLatin1(M::uniqueNumber(m)))) << w->windowTitle().toStdString();

        // The older identity answer is recognised by the frame's end inside it and asked again the older way.
        QList<QByteArray> tasks;
        for (const auto &sp : h.emulator.startPackets())
            tasks << sp.task;
        EXPECT_EQ(tasks.mid(0, 2), (QList<QByteArray>{"1#00", m.identity == M::Identity::Older ? "1" : "p"}));
        // The request went out with the family's packet and the range as the register reads it.
        EXPECT_EQ(tasks.last(), taskOf(byDate ? m.byDate : m.byNumber));
        EXPECT_EQ(h.emulator.startPackets().last().first.trimmed(), byDate ? QByteArray("240103") : QByteArray("1"));

        const QList<M::Daily> want = byDate ? M::dailies().mid(1) : M::dailies();
        ASSERT_EQ(w->PrintoutsSet->count(), want.size());
        EXPECT_EQ(w->DeviceFolder, h.fmFolder());
        for (int i = 0; i < want.size(); ++i) {
            const M::Daily &d = want[i];
            SCOPED_TRACE(d.no);
            const TPrintoutRow &row = w->PrintoutsSet->row(i);
            EXPECT_EQ(row.PrintoutNo, d.no);
            EXPECT_EQ(DateTime::toQDate(row.Date), d.date);
            const QList<QByteArray> lines = fileLines(row.File);
            ASSERT_FALSE(lines.isEmpty()) << row.File.toStdString();
            for (const QByteArray &l : lines)
                EXPECT_LE(l.size(), x.lineLen) << l.toStdString();
            // Each taxed letter's tax and the total tax, as computed here from the sale.
            qint64 tax = 0;
            for (int k = 0; k < 4; ++k) {
                const qint64 t = M::taxOf(d.sale[size_t(k)], M::rates()[size_t(k)]);
                tax += t;
                if (d.sale[size_t(k)] == 0 || M::rates()[size_t(k)] == 0)
                    continue;
                const QByteArray line = lineStarting(lines, cp("Kwota PTU ") + char('A' + k) + ' ');
                ASSERT_FALSE(line.isEmpty()) << k;
                EXPECT_EQ(GetLastCurr(line), Currency::fromRaw(t * 100)) << line.toStdString();
            }
            const QByteArray sum = lineStarting(lines, cp("Suma PTU"));
            ASSERT_FALSE(sum.isEmpty());
            EXPECT_EQ(GetLastCurr(sum), Currency::fromRaw(tax * 100)) << sum.toStdString();
            // The count of cancelled receipts as the register sent it.
            EXPECT_TRUE(lineStarting(lines, cp("Ilość anul. paragonów:")).trimmed().endsWith(" 0000000001"));
        }

        // One record file per packet, named by the packet's place; none for the ignored kind.
        const QStringList names = QDir(h.fmFolder()).entryList({QStringLiteral("*.fmr")}, QDir::Files, QDir::Name);
        const QStringList files = (byDate ? QString::fromLatin1("0001 0002 0003 0005 0006 0007 0008")
                                          : QString::fromLatin1("0001 0002 0003 0004 0006 0007 0008 0009"))
                                      .split(QLatin1Char(' '));
        QStringList wantNames;
        for (const QString &f : files)
            wantNames << f + QStringLiteral(".fmr");
        ASSERT_EQ(names, wantNames);
        // The rates and the currency first, then from the reset on: reset, report 2, report 3, currency change, card closing.
        const QStringList tail = files.mid(byDate ? 2 : 3);
        const auto rec = [&](const QString &name) { return LoadFromFMRecFromFile(h.fmFolder() + name + QStringLiteral(".fmr")); };
        const auto timed = [&](const QDateTime &t) { return x.timed ? at(t) : at(t.date()); };
        {
            const RFMRecord rates = rec(QStringLiteral("0001"));
            EXPECT_EQ(rates.RecordType, fmrtPTUChange);
            EXPECT_EQ(rates.Date, timed(M::kRatesSet));
            EXPECT_EQ(rates.PTU['A'], "23");
            EXPECT_EQ(rates.PTU['B'], "8");
            EXPECT_EQ(rates.PTU['D'], "0");
            EXPECT_TRUE(TDailyReportFormatter::IsTaxFree(rates.PTU['E']));
            EXPECT_TRUE(TDailyReportFormatter::IsTaxUnused(rates.PTU['F']));
            const RFMRecord first = rec(QStringLiteral("0002"));
            EXPECT_EQ(first.RecordType, fmrtFirstCurrencySet);
            EXPECT_EQ(first.Currency.Name, "PLN");
            EXPECT_EQ(first.Currency.RecordDate, at(M::kRatesSet.date()));
        }
        const RFMRecord reset = rec(tail[0]);
        EXPECT_EQ(reset.RecordType, x.reset);
        EXPECT_EQ(reset.Date, at(M::kReset));
        EXPECT_EQ(reset.ResetNumber, "7");
        EXPECT_EQ(reset.ResetReason, cp("Zewnętrzne"));
        EXPECT_EQ(reset.ReportNumber, QByteArray()); // nothing of the report before it
        EXPECT_EQ(reset.TotalSale, QByteArray());
        for (int i = 1; i <= 2; ++i) {
            const M::Daily &d = M::dailies()[i];
            const RFMRecord r = rec(tail[i]);
            SCOPED_TRACE(d.no);
            EXPECT_EQ(r.RecordType, x.daily);
            EXPECT_EQ(r.ReportNumber, QByteArray::number(d.no).rightJustified(10, '0'));
            EXPECT_EQ(r.ReceiptCount, QByteArray::number(10 + d.no).rightJustified(5, '0'));
            EXPECT_EQ(r.LastPrintoutNo, QByteArray::number(100 * d.no + 2).rightJustified(10, '0'));
            EXPECT_EQ(r.CancelledReceiptCount, "0000000001");
            EXPECT_EQ(r.CancelledReceiptTotal, "2,5");
            EXPECT_EQ(r.Date, timed(QDateTime(d.date, QTime(21, 30))));
            EXPECT_EQ(r.ResetCount, i == 1 ? "1" : "0");
            qint64 total = 0;
            for (const qint64 v : d.sale)
                total += v;
            EXPECT_EQ(MyStrToCurr(fromCp1250(r.TotalSale)), Currency::fromRaw(total * 100)) << r.TotalSale.constData();
            EXPECT_EQ(r.TotalSaleFromBegin.isEmpty(), !x.totals);
            EXPECT_EQ(r.ECopyCRC.isEmpty(), !x.reportCrc);
        }
        const RFMRecord currency = rec(tail[3]);
        EXPECT_EQ(currency.RecordType, fmrtCurrencyChange);
        EXPECT_EQ(currency.Currency.Name, "EUR");
        EXPECT_EQ(currency.Currency.RecordDate, timed(M::kCurrencyChange));
        const RFMRecord card = rec(tail[4]);
        EXPECT_EQ(card.RecordType, x.card);
        EXPECT_EQ(card.Card.CardNo, 1);
        EXPECT_EQ(card.Card.CloseDate, at(M::kCardClosed));
        EXPECT_EQ(card.Card.ID, x.card == fmrtCloseCard2013    ? M::kCardId16
                                : x.card == fmrtCloseCard2014_ ? M::kCardId18
                                                               : QByteArray());
        EXPECT_EQ(card.ECopyCRC.isEmpty(), x.card == fmrtCloseCard);
        if (x.card == fmrtCloseCard2014_) {
            EXPECT_EQ(card.Card.FirstReportNo, 1);
            EXPECT_EQ(card.Card.LastReportNo, 3);
            EXPECT_EQ(card.Card.LastPrinoutNo, 45);
            EXPECT_EQ(card.Card.LastReportDate, at(QDateTime(QDate(2024, 1, 4), QTime(21, 30))));
        }

        TDeviceInfo info;
        ASSERT_TRUE(info.LoadFromFile(h.fmFolder() + QStringLiteral("device.xml")));
        EXPECT_EQ(info.LineLen, x.lineLen);
        EXPECT_EQ(info.NewCalcTax, x.newTaxCalc);
        EXPECT_EQ(info.DailyReportVersion, x.dailyReportVersion);
        EXPECT_EQ(info.HasTotals, x.totals);
        EXPECT_TRUE(info.IsFiscal);
        EXPECT_FALSE(info.IsClosed);
        EXPECT_FALSE(info.TaxiVersion);
        EXPECT_EQ(info.NIP, M::kNip);
        EXPECT_FALSE(w->RangeReportLines().isEmpty());
        EXPECT_TRUE(QFileInfo(h.fmFolder() + QStringLiteral("range.txt")).size() > 0);

        // The stored folder reopened shows the same rows.
        TZELKBPrinoutsForm *again = h.window(FMData);
        again->DeviceFolder = h.fmFolder();
        again->OpenData();
        ASSERT_EQ(again->PrintoutsSet->count(), w->PrintoutsSet->count());
        for (int i = 0; i < want.size(); ++i)
            EXPECT_EQ(again->PrintoutsSet->row(i).PrintoutNo, w->PrintoutsSet->row(i).PrintoutNo);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, CashFiscalMemoryReadOut,
                         ::testing::Combine(::testing::Values(Link::Tcp, Link::Pty),
                                            ::testing::Range(0, int(std::size(kExpected)))),
                         modelName);

// The unique number: the newer request first; an answer whose number runs
// into the frame's end (an ETX inside: the register answered in the older,
// shorter layout) is asked again with the older request, whose number counts.
TEST(CashIdentity, AnAnswerWithTheFramesEndInsideIsAskedAgainTheOlderWay)
{
    const auto older = [](const QByteArray &n) { return E::text(*E::recordFor(kptFiscalIDEx), {{kbfFiscalID, {n}}}); };
    const auto newer = [](const QByteArray &n) { return E::text(*E::recordFor(kptFiscalIDEx00), {{kbfFiscalID, {n}}}); };
    struct Case
    {
        const char *what;
        QByteArray answerEx00; // empty: refused
        QByteArray answerEx;   // empty: refused
        QByteArray want;       // empty: no number
        bool asksOlder;
    };
    const Case cases[] = {
        {"13 characters in the newer layout", newer("ABC1234567890"), older("ABC12345678"), "ABC1234567890", false},
        {"11 characters in the older layout", older("ABC12345678"), older("ABC12345678"), "ABC12345678", true},
        {"11 characters after the newer marker", newer("ABC12345678").left(16), older("ABC12345678"), "ABC12345678",
         true},
        {"the newer request refused", {}, older("XYZ12345678"), "XYZ12345678", true},
        {"the older layout, the older request refused", older("ABC12345678"), {}, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CashRegisterScenario s;
        if (!c.answerEx00.isEmpty())
            s.add("1#00", c.answerEx00);
        if (!c.answerEx.isEmpty())
            s.add("1", c.answerEx);
        CashHarness h(Link::Tcp, s, c.want);
        TZELKBPrinoutsForm *w = h.window(::CashFiscalMemory);
        w->RangeType = rtFromNumber;
        w->FromNo = 1;
        w->ToNo = 3;
        const QString error = CashHarness::errorOf(w);
        if (c.want.isEmpty()) {
            // The stop, and what to check about the link.
            EXPECT_TRUE(error.startsWith(QStringLiteral("Brak numeru unikatowego lub komunikacji.\n\nSprawdź")))
                << error.toStdString();
        } else {
            // The register knows no NIP: the read-out ends there, with the number settled.
            EXPECT_EQ(error, QString());
            EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral(" - ") + QString::fromLatin1(c.want)))
                << w->windowTitle().toStdString();
            EXPECT_EQ(h.statuses.last(), toCp1250(QStringLiteral("Nie można odczytać numeru NIP")));
        }
        QList<QByteArray> tasks;
        for (const auto &sp : h.emulator.startPackets())
            tasks << sp.task;
        EXPECT_EQ(tasks.value(0), "1#00");
        EXPECT_EQ(tasks.value(1) == "1", c.asksOlder) << tasks.join(' ').constData();
        EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
    }
}

// A register that falls silent, and Esc during the transfer, leave the earlier
// folder whole, and the window lists it. A register silent from the start
// names no unique number: no folder is known, and nothing is listed.
TEST(CashFiscalMemoryFailures, SilenceAndEscLeaveTheEarlierFolderWhole)
{
    const M::Model &m = *M::model("400");
    CashHarness h(Link::Tcp, M::scenario(m), M::uniqueNumber(m));
    TZELKBPrinoutsForm *first = h.window(::CashFiscalMemory);
    first->RangeType = rtFromNumber;
    first->FromNo = 1;
    first->ToNo = 3;
    ASSERT_EQ(CashHarness::errorOf(first), QString());
    const QMap<QString, QByteArray> earlier = ReadOutHarness::snapshot(h.fmFolder());
    ASSERT_FALSE(earlier.isEmpty());

    // Silent from the start: no unique number, nothing touched.
    CashRegisterEmulator::Faults silent;
    silent.silent = true;
    h.emulator.setFaults(silent);
    h.ui.allowAnyBox();
    TZELKBPrinoutsForm *mute = h.window(::CashFiscalMemory);
    mute->RangeType = rtFromNumber;
    mute->FromNo = 1;
    mute->ToNo = 3;
    EXPECT_FALSE(CashHarness::errorOf(mute).isEmpty());
    EXPECT_EQ(ReadOutHarness::snapshot(h.fmFolder()), earlier);
    EXPECT_EQ(mute->PrintoutsSet->count(), 0);
    h.emulator.setFaults({});
    const auto listsTheEarlierReadOut = [&h](TZELKBPrinoutsForm *w) {
        ASSERT_EQ(w->PrintoutsSet->count(), 3);
        EXPECT_EQ(w->PrintoutsSet->row(2).File, h.fmFolder() + QStringLiteral("0003.txt"));
        EXPECT_EQ(w->DeviceFolder, h.fmFolder());
        EXPECT_FALSE(w->PrintoutLines().isEmpty());
        EXPECT_FALSE(w->RangeReportLines().isEmpty());
    };

    // Silent after the identity: the report request is not answered.
    TZELKBPrinoutsForm *cut = h.window(::CashFiscalMemory);
    cut->RangeType = rtFromNumber;
    cut->FromNo = 1;
    cut->ToNo = 3;
    cut->FUpdateStatus = [&h](const QByteArray &, const QByteArray &m, int) {
        if (m == "Transmisja danych...") {
            CashRegisterEmulator::Faults f;
            f.silent = true;
            h.emulator.setFaults(f);
        }
    };
    EXPECT_FALSE(CashHarness::errorOf(cut).isEmpty());
    EXPECT_EQ(ReadOutHarness::snapshot(h.fmFolder()), earlier);
    listsTheEarlierReadOut(cut);
    h.emulator.setFaults({});

    // Esc while the register sends its reports (pressed as the request arrives).
    h.escOnRequest("z#00");
    TZELKBPrinoutsForm *esc = h.window(::CashFiscalMemory);
    esc->RangeType = rtFromNumber;
    esc->FromNo = 1;
    esc->ToNo = 3;
    EXPECT_FALSE(CashHarness::errorOf(esc).isEmpty());
    EXPECT_EQ(h.ui.statusTexts().value(h.ui.statusTexts().size() - 1), QStringLiteral("Odczyt przerwany przez użytkownika."));
    EXPECT_EQ(ReadOutHarness::snapshot(h.fmFolder()), earlier);
    listsTheEarlierReadOut(esc);
    EXPECT_TRUE(showsTheSelectedReport(esc));
    h.emulator.setTaskHandler("z#00", {});

    // The register says "wait" (WACK) for ever once the report request is
    // sent: it is waited for as long as it says so, the status line names
    // the wait, and Esc there ends the read-out as the user's break.
    TZELKBPrinoutsForm *waiting = h.window(::CashFiscalMemory);
    waiting->RangeType = rtFromNumber;
    waiting->FromNo = 1;
    waiting->ToNo = 3;
    waiting->FUpdateStatus = [&h](const QByteArray &, const QByteArray &m, int) {
        if (m == "Transmisja danych...") {
            CashRegisterEmulator::Faults f;
            f.wackForMs = -1;
            f.wackEveryMs = 100;
            h.emulator.setFaults(f);
        }
    };
    QStringList said;
    h.ui.setPumpHook([&h, &said] {
        const QString status = h.ui.statusText();
        if (status.startsWith(QStringLiteral("Kasa prosi o czekanie (WACK) od ")) && !said.contains(status))
            said << status;
        if (status == QStringLiteral("Kasa prosi o czekanie (WACK) od 2 s. Esc przerywa."))
            h.ui.cancel().set();
    });
    const QString broken = CashHarness::errorOf(waiting);
    h.ui.setPumpHook({});
    h.ui.cancel().reset();
    EXPECT_TRUE(broken.contains(QStringLiteral("przerwana przez użytkownika"))) << broken.toStdString();
    EXPECT_EQ(said, (QStringList{QStringLiteral("Kasa prosi o czekanie (WACK) od 1 s. Esc przerywa."),
                                 QStringLiteral("Kasa prosi o czekanie (WACK) od 2 s. Esc przerywa.")}));
    EXPECT_FALSE(h.ui.statusText().startsWith(QStringLiteral("Kasa prosi o czekanie")));
    EXPECT_EQ(ReadOutHarness::snapshot(h.fmFolder()), earlier);
    listsTheEarlierReadOut(waiting);
    h.emulator.setFaults({});
    EXPECT_EQ(QDir(h.dataFolder() + QStringLiteral("FMData"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QString::fromLatin1(h.unique)});
}

namespace {

// A daily report's electronic-copy file of the register, as the device stores it.
QByteArray eCopyFile(int reportNo, QDate day)
{
    ECopyBuilder::Header h;
    h.fileName = ZeroPad(reportNo, 4) + QStringLiteral(".txt");
    h.uniqueNo = QString::fromLatin1(kUnique);
    h.reportNo = QString::number(reportNo);
    h.reportDate = day.toString(QStringLiteral("dd-MM-yyyy")) + QStringLiteral(" 21:00");
    h.created = h.reportDate;
    h.firstPrintoutDate = h.firstReceiptDate = day.toString(QStringLiteral("dd-MM-yyyy")) + QStringLiteral(" 08:00");
    h.lastPrintoutDate = h.lastReceiptDate = h.reportDate;
    ECopyBuilder b(h);
    Document receipt;
    receipt.printoutNo = reportNo * 10;
    receipt.docNo = reportNo;
    receipt.when = QDateTime(day, QTime(9, 0));
    receipt.items = {Item(QStringLiteral("Chleb żytni"), Currency::fromInt(2), Currency::fromRaw(45000))};
    b.addDocument(receipt);
    return ECopyServer::signedFile(b);
}

// The packets of one file, 300 data bytes each, numbered from 1; the last with end sign 1.
QList<QByteArray> filePackets(const QByteArray &name, const QByteArray &content, TRuvikPacketType type)
{
    QList<QByteArray> out;
    const int count = int((content.size() + 299) / 300);
    for (int i = 0; i < count; ++i) {
        E::Values v;
        v[kbfIndex] = {QByteArray::number(i + 1)};
        v[kbfEndSign] = {i == count - 1 ? "1" : "0"};
        v[kbfName] = {name};
        v[kbfData] = {content.mid(i * 300, 300)};
        out << E::text(*E::recordFor(type), v);
    }
    return out;
}

struct ECopyFixture
{
    QByteArray file1 = eCopyFile(116, QDate(2024, 1, 2));
    QByteArray file2 = eCopyFile(117, QDate(2024, 1, 3));
    QByteArray history, current, cache;

    ECopyFixture()
    {
        MediaListBuilder lists;
        lists.uniqueNo = QString::fromLatin1(kUnique);
        MediaListBuilder::Medium m;
        m.uniqueNo = lists.uniqueNo;
        m.firstReportNo = 1;
        m.lastReportNo = 100;
        lists.media = {m};
        history = lists.bytes();
        MediaListBuilder now;
        now.withHeader = false;
        now.fileName = QStringLiteral("id.txt");
        MediaListBuilder::Medium c = m;
        c.cardNo = 2;
        c.firstReportNo = 101;
        c.lastReportNo = 200;
        now.media = {c};
        current = now.bytes();
        ECopyBuilder cacheFile = ECopyBuilder::cacheFile();
        Document open;
        open.printoutNo = 5000;
        open.docNo = 9;
        open.when = QDateTime(QDate(2024, 1, 4), QTime(10, 0));
        open.items = {Item(QStringLiteral("Kawa"), Currency::fromInt(1), Currency::fromRaw(120000))};
        cacheFile.addDocument(open);
        cache = cacheFile.bytes();
    }

    // A packet of the second file the register sends twice: right after
    // itself, or after the packet that follows it.
    enum class Repeat { None, InARow, OutOfPlace };

    // The register's scenario: files by name, the range by numbers and dates
    // (the two files under the names given), the cache.
    CashRegisterScenario scenario(Repeat repeat = Repeat::None,
                                  const std::array<QByteArray, 2> &names = {"0116.txt", "0117.txt"}) const
    {
        CashRegisterScenario s = M::scenario(eCopyModel());
        for (const TRuvikPacketType type : {kptECopyByNo, kptECopyByDate}) {
            QList<QByteArray> packets = filePackets(names[0], file1, type) + filePackets(names[1], file2, type);
            const qsizetype second = packets.size() - filePackets(names[1], file2, type).size();
            if (repeat == Repeat::InARow)
                packets.insert(packets.size() - 1, packets.at(packets.size() - 2));
            else if (repeat == Repeat::OutOfPlace)
                packets.insert(second + 2, packets.at(second));
            for (const QByteArray &p : packets)
                s.add(taskOf(type), p);
        }
        for (const QByteArray &p : filePackets("CACHE.TXT", cache, kptECopyFromCache))
            s.add("@#39", p);
        return s;
    }
    void serveFiles(CashRegisterEmulator &emulator) const
    {
        const QMap<QByteArray, QByteArray> files{{"idhist.txt", history}, {"id.txt", current}};
        emulator.setTaskHandler("@#05", [files](CashRegisterEmulator &, const CashRegisterEmulator::StartPacket &sp,
                                                const QByteArray &record) {
            CashRegisterEmulator::Answer a;
            if (!record.isEmpty())
                return a;
            for (auto it = files.begin(); it != files.end(); ++it)
                if (sp.first.trimmed() == it.key())
                    a.frames = filePackets(it.key(), it.value(), kptECopyByFile);
            if (a.frames.isEmpty())
                a.errorCode = "02";
            return a;
        });
    }
};

} // namespace

TEST(CashECopy, FilesMediaListsAndCacheAreStoredAsServed)
{
    const ECopyFixture fx;
    for (const Link link : {Link::Tcp, Link::Pty}) {
        SCOPED_TRACE(link == Link::Tcp ? "TCP" : "pty");
        CashHarness h(link, fx.scenario());
        fx.serveFiles(h.emulator);
        TZELKBPrinoutsForm *w = h.window(CDCardCashTransmission);
        w->RangeType = rtFromNumber;
        w->FromNo = 1;
        w->ToNo = 200;
        ASSERT_EQ(CashHarness::errorOf(w), QString());
        EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(h.emulator.startPackets().last().first.trimmed(), QByteArray("0000100200"));

        const QMap<QString, QByteArray> stored = ReadOutHarness::snapshot(h.cdFolder());
        EXPECT_EQ(stored.value(QStringLiteral("0100/0116.txt")), fx.file1);
        EXPECT_EQ(stored.value(QStringLiteral("0100/0117.txt")), fx.file2);
        EXPECT_EQ(stored.value(QStringLiteral("idhist.txt")), fx.history);
        EXPECT_EQ(stored.value(QStringLiteral("id.txt")), fx.current);
        EXPECT_EQ(stored.size(), 4) << QStringList(stored.keys()).join(QLatin1Char(' ')).toStdString();
        ASSERT_EQ(w->PrintoutsSet->count(), 2);
        EXPECT_EQ(w->PrintoutsSet->row(0).PrintoutNo, 116);
        EXPECT_EQ(w->PrintoutsSet->row(1).PrintoutNo, 117);
        EXPECT_TRUE(w->FNewData);
        // The history's medium and the current one appended to it.
        QStringList media;
        for (int i = 0; i < w->DevicesCB->count(); ++i)
            media << w->DevicesCB->itemText(i);
        EXPECT_EQ(media, (QStringList{QStringLiteral("Wszystkie"), QStringLiteral("Karta nr 1"),
                                      QStringLiteral("Karta nr 2")}));

        // By dates: the range text is the two dates as yymmdd.
        TZELKBPrinoutsForm *byDate = h.window(CDCardCashTransmission);
        byDate->RangeType = rtFromDate;
        byDate->FromDate = DateTime::fromQDate(QDate(2021, 3, 1));
        byDate->ToDate = DateTime::fromQDate(QDate(2021, 3, 31));
        ASSERT_EQ(CashHarness::errorOf(byDate), QString());
        EXPECT_EQ(h.emulator.startPackets().last().first.trimmed(), QByteArray("210301210331"));

        // The cache.
        TZELKBPrinoutsForm *c = h.window(CashCacheMemory);
        ASSERT_EQ(CashHarness::errorOf(c), QString());
        EXPECT_EQ(ReadOutHarness::snapshot(h.cdFolder()).value(QStringLiteral("cache.txt")), fx.cache);
        EXPECT_EQ(c->PrintoutsSet->count(), 1);
    }
}

// A register that stops sending in the middle of a file, and Esc during the
// transfer, leave the earlier download whole: no partial file, media lists
// kept; the window lists the earlier download.
TEST(CashECopy, ACutTransferAndEscLeaveTheEarlierDownloadWhole)
{
    const ECopyFixture fx;
    CashHarness h(Link::Tcp, fx.scenario());
    fx.serveFiles(h.emulator);
    TZELKBPrinoutsForm *w = nullptr;
    const auto readOut = [&h, &w] {
        w = h.window(CDCardCashTransmission);
        w->RangeType = rtFromNumber;
        w->FromNo = 1;
        w->ToNo = 200;
        return CashHarness::errorOf(w);
    };
    ASSERT_EQ(readOut(), QString());
    const QMap<QString, QByteArray> earlier = ReadOutHarness::snapshot(h.cdFolder());
    ASSERT_EQ(earlier.size(), 4);

    // After a download that is refused the window lists the earlier one: its
    // files, its media, the first file shown.
    const auto listsTheEarlierDownload = [&h, &w] {
        ASSERT_EQ(w->PrintoutsSet->count(), 2);
        EXPECT_EQ(w->PrintoutsSet->row(0).File, h.cdFolder() + QStringLiteral("0100/0116.txt"));
        EXPECT_EQ(w->PrintoutsSet->row(1).File, h.cdFolder() + QStringLiteral("0100/0117.txt"));
        EXPECT_FALSE(w->FNewData);
        EXPECT_EQ(w->DevicesCB->count(), 3);
        EXPECT_FALSE(w->PrintoutLines().isEmpty());
    };

    // Every answer ends after its second packet: the media lists and the first
    // file are cut, and the download stops short of the stored report 117.
    CashRegisterEmulator::Faults cut;
    cut.eotInsteadOfFrame = 3;
    h.emulator.setFaults(cut);
    EXPECT_EQ(readOut(), QStringLiteral("Kasa zakończyła przesyłanie danych przed pierwszym raportem dobowym, a w "
                                        "katalogu urządzenia zapisany jest już raport dobowy nr 117. Dane zapisane "
                                        "wcześniej w katalogu urządzenia nie zostały zmienione."));
    EXPECT_EQ(ReadOutHarness::snapshot(h.cdFolder()), earlier);
    listsTheEarlierDownload();
    // The range answer ends after the first file: the stored file 117 stays, and so does everything else.
    cut.eotInsteadOfFrame = 0;
    h.emulator.setFaults(cut);
    const int firstFilePackets = int((fx.file1.size() + 299) / 300);
    h.emulator.setTaskHandler("@#02", [&fx, firstFilePackets](CashRegisterEmulator &,
                                                             const CashRegisterEmulator::StartPacket &,
                                                             const QByteArray &) {
        CashRegisterEmulator::Answer a;
        a.frames = filePackets("0116.txt", fx.file1, kptECopyByNo).mid(0, firstFilePackets);
        return a;
    });
    EXPECT_TRUE(readOut().contains(QStringLiteral("po raporcie dobowym nr 116, a w katalogu urządzenia zapisany jest "
                                                  "już raport dobowy nr 117")));
    EXPECT_EQ(ReadOutHarness::snapshot(h.cdFolder()), earlier);
    listsTheEarlierDownload();
    h.emulator.setFaults({});

    // Esc while the register sends the range.
    h.escOnRequest("@#02");
    h.ui.allowAnyBox();
    EXPECT_FALSE(readOut().isEmpty());
    EXPECT_EQ(ReadOutHarness::snapshot(h.cdFolder()), earlier);
    listsTheEarlierDownload();
    EXPECT_TRUE(showsTheSelectedReport(w));
    EXPECT_EQ(QDir(h.dataFolder() + QStringLiteral("CDData"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QString::fromLatin1(kUnique)});
}

// A register that falls silent in the middle of a download, or of the
// cache, shows one box, the link's, and the earlier download stays (and is
// listed, after a download).
TEST(CashECopy, ARegisterFallingSilentShowsOneBox)
{
    const ECopyFixture fx;
    CashHarness h(Link::Tcp, fx.scenario());
    fx.serveFiles(h.emulator);
    CashHarness::shortenRegisterWaits(300);
    TZELKBPrinoutsForm *first = h.window(CDCardCashTransmission);
    first->FullRange = true;
    ASSERT_EQ(CashHarness::errorOf(first), QString());
    const QMap<QString, QByteArray> earlier = ReadOutHarness::snapshot(h.cdFolder());
    h.ui.allowAnyBox();
    for (const TSourceTypes source : {CDCardCashTransmission, CashCacheMemory}) {
        SCOPED_TRACE(int(source));
        h.emulator.setFaults({});
        h.ui.clearBoxes();
        TZELKBPrinoutsForm *w = h.window(source);
        w->FullRange = true;
        w->FUpdateStatus = [&h](const QByteArray &, const QByteArray &, int) {
            CashRegisterEmulator::Faults f;
            f.silent = true;
            h.emulator.setFaults(f); // from the first status on: after the unique number
        };
        try {
            w->OpenData();
            ADD_FAILURE() << "no error";
        } catch (...) {
            showCurrentException();
        }
        // One box: the driver's message and what to check about the link.
        ASSERT_EQ(h.ui.boxTexts().size(), 1) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(h.ui.boxTexts().first().startsWith(QStringLiteral("Błąd odczytu.\n\nSprawdź")));
        EXPECT_EQ(ReadOutHarness::snapshot(h.cdFolder()), earlier);
        if (source == CDCardCashTransmission) {
            EXPECT_EQ(w->PrintoutsSet->count(), 2);
        }
    }
}

// The folder the automatic download of a test stores into, with the
// settings that arm it (a tick every 600 s, no time gate, nothing ends the
// program). What a read-out put aside goes on its own thread: it goes
// before the folder does.
struct AutoDownloadInto
{
    AutoDownloadInto()
    {
        Config().AutoDownload = true;
        Config().AutoDownloadInteval = 600;
        Config().DownloadAfterEnabled = false;
        Config().Directory = dir.path();
        Config().CloseAfterDownload = false;
        Config().CloseIfNoData = false;
    }
    ~AutoDownloadInto() { TStagedFolder::waitForRemovals(); }
    QString path() const { return dir.path(); }
    // The register's own folder under it.
    QString deviceFolder() const { return dir.path() + QLatin1Char('/') + QString::fromLatin1(kUnique) + QLatin1Char('/'); }
    // Both reports of the fixture's copy stored whole.
    void expectCopyStored(const ECopyFixture &fx) const
    {
        const QMap<QString, QByteArray> files = ReadOutHarness::snapshot(deviceFolder());
        EXPECT_EQ(files.value(QStringLiteral("0100/0116.txt")), fx.file1);
        EXPECT_EQ(files.value(QStringLiteral("0100/0117.txt")), fx.file2);
    }

    QTemporaryDir dir;
};

// The automatic download of a register that does not answer: the register
// driver shows no box of its own that would hold the ticks up; the tick's
// box says what to check and stands, a second failing tick puts its failure
// into it, and the first tick after the register answers again stores its
// copy and closes the box. While a tick runs the status line says so, that
// Esc breaks it, and what it waits for (never an empty line).
TEST(CashECopy, TheAutomaticDownloadOfASilentRegisterReadsItOnceBackWithoutADriverBox)
{
    const ECopyFixture fx;
    CashHarness h(Link::Tcp, fx.scenario());
    fx.serveFiles(h.emulator);
    CashHarness::shortenRegisterWaits(300);
    const AutoDownloadInto target;
    h.main->FTerminate = [] { ADD_FAILURE() << "the program was told to end"; };
    h.main->FClock = [] { return QTime(8, 30, 0); };
    const QString key = TZELKBMainForm::AutoDownloadNotice;

    CashRegisterEmulator::Faults silent;
    silent.silent = true;
    h.emulator.setFaults(silent);
    h.ui.expectBox(QStringLiteral("Automatyczne pobieranie danych nie powiodło się (08:30:00, kasa"));
    const QString during = QStringLiteral("Automatyczne pobieranie 08:30:00 (Esc w oknie głównym przerywa): ");
    // What the status line said between the tick's first text and its result.
    const auto duringTheTick = [&] {
        const qsizetype before = h.ui.statusTexts().size();
        h.main->AutoDownloadTimerTimer();
        return h.ui.statusTexts().mid(before, h.ui.statusTexts().size() - before - 1);
    };
    const QStringList failing = duringTheTick();
    EXPECT_TRUE(failing.contains(during + QStringLiteral("oczekiwanie na odpowiedź urządzenia...")))
        << failing.join(QLatin1Char('|')).toStdString();
    h.main->AutoDownloadTimerTimer();
    EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(h.ui.noticesOpened(key), 1);
    EXPECT_TRUE(LinkAdvice::carriesHint(h.ui.standingNotice(key))) << h.ui.standingNotice(key).toStdString();
    EXPECT_TRUE(h.ui.statusTexts().last().endsWith(QStringLiteral("Następna próba o 08:40:00.")))
        << h.ui.statusTexts().last().toStdString();

    h.emulator.setFaults({});
    const QStringList storing = duringTheTick();
    EXPECT_TRUE(storing.contains(during + QStringLiteral("pobieranie pliku id")))
        << storing.join(QLatin1Char('|')).toStdString();
    for (const QStringList &said : {failing, storing}) {
        ASSERT_FALSE(said.isEmpty());
        for (const QString &text : said)
            EXPECT_TRUE(text.startsWith(during)) << text.toStdString();
    }
    EXPECT_TRUE(h.ui.standingNotice(key).isNull());
    EXPECT_EQ(h.main->FLastBalloonText, QStringLiteral("Pobrano nowe dane"));
    EXPECT_TRUE(h.ui.statusTexts().last().startsWith(
        QStringLiteral("Automatyczne pobieranie 08:30:00: zapisano nowych plików raportów: ")))
        << h.ui.statusTexts().last().toStdString();
    const QString stored = target.deviceFolder();
    EXPECT_FALSE(ReadOutHarness::snapshot(stored).isEmpty()) << stored.toStdString();
}

// The register on a USB adapter whose chip a handshake line holds (its port
// asks for no flow control: a faulty adapter, say; opening the port does not
// free it): the register's write does not wait for the chip for good. With
// nobody at the program the first write held ends the tick's talk, whether
// the held-write limit (`Timeout`) or the port's own, shorter, write
// time-out ended it: the tick lasts about one of them, nothing more goes
// into the held line, and its box says that the register took nothing for
// how long, without advice on power and cable. The next tick, the line
// free, stores the copy whole.
TEST(CashAutoDownload, AnAdapterThatHoldsTheRegistersLineHoldsATickForOneTimeOut)
{
    const struct
    {
        const char *name;
        int portWriteMs; // the register's port's own limits
        int heldMs;      // what ends the held write
    } cases[] = {
        {"the held-write limit first", 1500, 1000},
        {"the port's write time-out first", 300, 300},
    };
    const ECopyFixture fx;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CashHarness h(Link::Pty, fx.scenario());
        fx.serveFiles(h.emulator);
        CashHarness::shortenRegisterWaits(c.portWriteMs);
        Config().Timeout = 1000;
        AdapterChip chip;
        h.peer.setAdapter(&chip);
        const AutoDownloadInto target;
        h.main->FTerminate = [] { ADD_FAILURE() << "the program was told to end"; };
        h.main->FClock = [] { return QTime(8, 30, 0); };
        const QString key = TZELKBMainForm::AutoDownloadNotice;

        chip.holdLine(true);
        h.ui.expectBox(QStringLiteral("Automatyczne pobieranie danych nie powiodło się (08:30:00, kasa"));
        QElapsedTimer t;
        t.start();
        h.main->AutoDownloadTimerTimer();
        // The tick waited out the held write; that it went no further is
        // told by the writes the chip held, not by the clock (a busy machine
        // makes any tick longer).
        EXPECT_GE(t.elapsed(), c.heldMs - 20); // clocks that count milliseconds apart
        EXPECT_EQ(chip.heldWrites(), 1);
        EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
        const QString box = h.ui.standingNotice(key);
        EXPECT_TRUE(box.contains(QStringLiteral("Kasa przez 1 s nie przyjęła danych (transmisję wstrzymuje kasa albo "
                                                "przejściówka USB jej portu); transmisję przerwano.")))
            << box.toStdString();
        EXPECT_FALSE(LinkAdvice::carriesHint(box)) << box.toStdString();
        EXPECT_TRUE(h.main->AutoDownloadTimer->isActive());

        // Another adapter: what the held one kept never reaches the register
        // (through this one the register's answer to it would wait in the
        // terminal, which the emulator keeps open, for the next tick).
        h.peer.setAdapter(nullptr);
        chip.holdLine(false);
        h.main->AutoDownloadTimerTimer();
        EXPECT_FALSE(h.ui.noticeStands(key));
        target.expectCopyStored(fx);
    }
}

// The same held line in a person's read-out: the write waits for the port's
// own write time-out, and the read-out's one box says that the register took
// nothing for that long, without advice on power and cable.
TEST(CashECopy, AHeldLineIsNamedAtTheEndOfAPersonsReadOut)
{
    const ECopyFixture fx;
    CashHarness h(Link::Pty, fx.scenario());
    fx.serveFiles(h.emulator);
    CashHarness::shortenRegisterWaits(1200);
    AdapterChip chip;
    h.peer.setAdapter(&chip);
    chip.holdLine(true);
    h.ui.allowAnyBox();
    TZELKBPrinoutsForm *w = h.window(CDCardCashTransmission);
    w->FullRange = true;
    EXPECT_FALSE(CashHarness::errorOf(w).isEmpty());
    ASSERT_EQ(h.ui.boxTexts().size(), 1) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(h.ui.boxTexts().first(),
              QStringLiteral("Kasa przez 1 s nie przyjęła danych (transmisję wstrzymuje kasa albo przejściówka USB jej "
                             "portu); transmisję przerwano. Sprawdź, czy kasa nie sygnalizuje błędu i czy do jej portu "
                             "nie podłączono innego urządzenia."));
    h.peer.setAdapter(nullptr);
}

// While a tick waits for a register that says WACK (it works on its answer),
// the tick's status line says so and since when; once the answer comes the
// line names the tick's stage again and the tick stores the copy.
TEST(CashAutoDownload, WhileTheRegisterAsksToWaitTheTicksLineSaysSo)
{
    const ECopyFixture fx;
    CashHarness h(Link::Tcp, fx.scenario());
    fx.serveFiles(h.emulator);
    CashHarness::shortenRegisterWaits(1500);
    const AutoDownloadInto target;
    h.main->FTerminate = [] { ADD_FAILURE() << "the program was told to end"; };
    h.main->FClock = [] { return QTime(8, 30, 0); };

    CashRegisterEmulator::Faults wait;
    wait.wackForMs = 2400;
    wait.wackEveryMs = 100;
    wait.wackAnswers = {1};
    h.emulator.setFaults(wait);
    h.ui.setPumpHook([&h] {
        // One stretch is enough: the exchanges after it are answered at once.
        if (h.ui.statusText().contains(QStringLiteral("(WACK) od 2 s.")))
            h.emulator.setFaults({});
    });
    const qsizetype before = h.ui.statusTexts().size();
    h.main->AutoDownloadTimerTimer();
    h.ui.setPumpHook({});
    const QStringList said = h.ui.statusTexts().mid(before);
    const QString during = QStringLiteral("Automatyczne pobieranie 08:30:00 (Esc w oknie głównym przerywa): ");
    const qsizetype first = said.indexOf(during + QStringLiteral("kasa prosi o czekanie (WACK) od 1 s."));
    const qsizetype second = said.indexOf(during + QStringLiteral("kasa prosi o czekanie (WACK) od 2 s."));
    ASSERT_GE(first, 0) << said.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(second, first + 1) << said.join(QLatin1Char('|')).toStdString();
    ASSERT_GT(said.size(), second + 1);
    EXPECT_FALSE(said.at(second + 1).contains(QStringLiteral("WACK"))) << said.at(second + 1).toStdString();
    EXPECT_TRUE(said.at(second + 1).startsWith(during)) << said.at(second + 1).toStdString();
    EXPECT_TRUE(said.last().startsWith(QStringLiteral("Automatyczne pobieranie 08:30:00: zapisano nowych plików")))
        << said.last().toStdString();
}

// The register off or unwilling, and then answering, with nobody at the
// program: on every road no box of the driver, the link or the read-out
// waits for a person (the headless UI fails the test on any), every tick
// arms the next, one box stands with what the register said, and the first
// tick after the register answers stores the copy whole and closes the box.
// A question whether to break off the failing exchange is answered so: the
// exchange ends and the next tick starts a new one.
TEST(CashAutoDownload, NoBoxHoldsATickOnAnyRoadAndTheCopyComesOnceTheRegisterAnswers)
{
    enum class Road { NothingListens, ErrorInItsMenu, RefusesToTalk, RefusesFromTheStart, AsksToWaitForEver };
    const struct
    {
        const char *name;
        Road road;
        const char16_t *said; // in the standing box
        bool hint;            // with what to check
    } cases[] = {
        {"nothing listens on the TCP port", Road::NothingListens, u"TCP: błąd zapisu.", true},
        {"left in its menu, it refuses the copy with error 0D", Road::ErrorInItsMenu, u"Kasa odesłała kod błędu 0D",
         false},
        {"it refuses the handshake of the copy", Road::RefusesToTalk, u"Kasa Ruvik odmówiła komunikacji! Kod 15h.",
         false},
        // Before it gave its number: what it said is the cause, not a register that said nothing.
        {"it refuses every handshake", Road::RefusesFromTheStart, u"Kasa Ruvik odmówiła komunikacji! Kod 15h.", false},
        // It works on something and says "wait" (WACK) for ever: it did answer, it is not a cable.
        {"it says wait for ever", Road::AsksToWaitForEver, u"Kasa prosiła o czekanie (WACK) przez ", false},
    };
    const ECopyFixture fx;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CashHarness h(Link::Tcp, fx.scenario());
        fx.serveFiles(h.emulator);
        CashHarness::shortenRegisterWaits(300);
        const AutoDownloadInto target;
        h.main->FTerminate = [] { ADD_FAILURE() << "the program was told to end"; };
        h.main->FClock = [] { return QTime(8, 30, 0); };
        h.main->StartAutoDownload();
        const QString key = TZELKBMainForm::AutoDownloadNotice;
        const quint16 port = Config().TCPPort;
        // The register answers who it is, then takes (or refuses) the
        // request for the copy; the exchange that asks for it, counted as
        // the register counts them, is found in a clean tick first.
        const QByteArray copyTask = taskOf(kptECopyByNo);
        const CashRegisterScenario scenario = h.emulator.scenario();
        bool inMenu = false;
        int copyExchange = 0;
        h.emulator.setTaskHandler(copyTask, [&](CashRegisterEmulator &em, const CashRegisterEmulator::StartPacket &sp,
                                                const QByteArray &) {
            CashRegisterEmulator::Answer a;
            if (copyExchange == 0)
                copyExchange = em.exchanges();
            if (inMenu)
                a.errorCode = "0D";
            else
                a.frames = scenario.answer(copyTask, sp.first, sp.last);
            return a;
        });
        {
            const AutoDownloadInto scratch;
            const int before = h.emulator.exchanges();
            h.main->AutoDownloadTimerTimer();
            ASSERT_GT(copyExchange, before);
            copyExchange -= before;
        }
        Config().Directory = target.path();
        CashRegisterEmulator::Faults off;
        switch (c.road) {
        case Road::NothingListens: {
            QTcpServer gone;
            ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
            Config().TCPPort = gone.serverPort();
            break;
        }
        case Road::ErrorInItsMenu:
            inMenu = true;
            break;
        case Road::RefusesToTalk:
        case Road::RefusesFromTheStart:
            off.enqAnswer = 0x15;
            break;
        case Road::AsksToWaitForEver:
            off.wackForMs = -1;
            off.wackEveryMs = 100;
            off.wackAnswers = {1};
            break;
        }
        // The tick's limit of a register that asks to wait, shortened (its
        // own scope has none of its own, so it takes this one's).
        std::optional<Unattended> shortWaits;
        if (c.road == Road::AsksToWaitForEver) {
            shortWaits.emplace();
            shortWaits->setDeviceWaitLimit(1500);
        }
        h.ui.expectBox(QStringLiteral("Automatyczne pobieranie danych nie powiodło się (08:30:00, kasa"));
        for (int i = 0; i < 2; ++i) {
            if (c.road == Road::RefusesToTalk)
                off.enqAnswerFrom = h.emulator.exchanges() + copyExchange;
            h.emulator.setFaults(off);
            h.main->AutoDownloadTimerTimer();
            EXPECT_TRUE(h.main->AutoDownloadTimer->isActive());
            EXPECT_EQ(h.main->AutoDownloadTimer->interval(), 600 * 1000);
        }
        EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(h.ui.noticesOpened(key), 1);
        const QString box = h.ui.standingNotice(key);
        EXPECT_TRUE(box.contains(QString::fromUtf16(c.said))) << box.toStdString();
        EXPECT_EQ(LinkAdvice::carriesHint(box), c.hint) << box.toStdString();
        // A break the program answered is not called the user's.
        EXPECT_FALSE(box.contains(QStringLiteral("przerwana przez użytkownika"))) << box.toStdString();
        // The status line names the cause too.
        EXPECT_TRUE(h.ui.statusTexts().last().contains(QStringLiteral(": błąd (F6): ") + QString::fromUtf16(c.said)))
            << h.ui.statusTexts().last().toStdString();
        EXPECT_TRUE(h.ui.statusTexts().last().contains(QStringLiteral("Następna próba o 08:40:00.")))
            << h.ui.statusTexts().last().toStdString();
        if (c.road == Road::ErrorInItsMenu) {
            // The status line carries the whole of it: the register's words,
            // what was sent, its question and the answer given.
            const QString status = h.ui.statusTexts().last();
            EXPECT_TRUE(status.contains(QStringLiteral("wyjść z menu. Wysyłano: Pobieranie danych kopii "
                                                       "elektronicznej Czy przerwać komunikację ? (Odpowiedź bez "
                                                       "udziału użytkownika: Tak.)")))
                << status.toStdString();
            EXPECT_TRUE(box.contains(QStringLiteral("\nWysyłano: \nPobieranie danych kopii elektronicznej\n")))
                << box.toStdString();
        }
        shortWaits.reset();

        Config().TCPPort = port;
        inMenu = false;
        h.emulator.setFaults({});
        h.main->AutoDownloadTimerTimer();
        EXPECT_FALSE(h.ui.noticeStands(key));
        target.expectCopyStored(fx);
        EXPECT_EQ(h.main->FLastBalloonText, QStringLiteral("Pobrano nowe dane"));
    }
}

// "Nowe dane" on the ticks: daily reports 1 and 2 are stored, then the
// register holds 3 to 5 and the first of them fails on its way. The tick
// stores neither it nor the files the register sent after it, and names it
// in the box and on the status line (or fails, when the register gave up the
// exchange); the next tick, the register whole again, stores it and all
// after it. On a pseudo-terminal and over TCP.
TEST(CashAutoDownload, AFirstNewFileThatFailsIsAskedForAgainByTheNextTick)
{
    const auto copyOf = [](int reports) {
        CashRegisterScenario s = M::scenario(eCopyModel());
        addRegisterSampleCopy(s, kUnique, 1, reports);
        return s;
    };
    const auto faults = [](auto set) {
        CashRegisterEmulator::Faults f;
        set(f);
        return f;
    };
    // Frames counted in the answer to the request for the copy: frame 1 is report 3's first packet.
    const struct
    {
        const char *name;
        CashRegisterEmulator::Faults faults;
        QString said; // in the box
        bool failed;  // the tick failed (else it ended with notes)
    } cases[] = {
        {"the register ends the file after its second packet",
         faults([](CashRegisterEmulator::Faults &f) { f.fileEndsAtFrame = 2; }),
         QStringLiteral("\n0003.txt (kasa zakończyła plik w jego nagłówku, po 600 bajtach)"), false},
        {"the register ends the file after its header, before the data the header announces",
         faults([](CashRegisterEmulator::Faults &f) { f.fileEndsInData = 1; }),
         QStringLiteral("\n0003.txt (kasa zakończyła plik przed końcem jego danych: nadeszło "), false},
        {"the answer ends inside the file",
         faults([](CashRegisterEmulator::Faults &f) { f.eotInsteadOfFrame = 3; }),
         QStringLiteral("\n0003.txt (kasa zakończyła przesyłanie po pakiecie nr 2 tego pliku)\nPobieranie zatrzymano na "
                        "pliku 0003.txt; zapisano raportów: 0."),
         false},
        {"a frame spoilt every time it is sent",
         faults([](CashRegisterEmulator::Faults &f) {
             f.badCheckFrame = 2;
             f.badCheckTimes = -1;
         }),
         QStringLiteral("Błąd odczytu."), true},
        {"the register switched off and on in the middle of the file",
         faults([](CashRegisterEmulator::Faults &f) { f.restartAfterFrame = 2; }),
         QStringLiteral("Automatyczne pobieranie danych nie powiodło się"), true},
    };
    const QByteArray copyTask = taskOf(kptECopyByNo);
    const CashRegisterScenario five = copyOf(5);
    for (const Link link : {Link::Tcp, Link::Pty}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << (link == Link::Tcp ? "TCP: " : "pty: ") << c.name);
            CashHarness h(link, copyOf(2));
            const AutoDownloadInto target;
            h.main->FTerminate = [] { ADD_FAILURE() << "the program was told to end"; };
            h.main->FClock = [] { return QTime(8, 30, 0); };
            const QString key = TZELKBMainForm::AutoDownloadNotice;
            const QString folder = target.deviceFolder();
            h.main->AutoDownloadTimerTimer();
            const QMap<QString, QByteArray> before = ReadOutHarness::snapshot(folder);
            ASSERT_EQ(QStringList(before.keys()),
                      (QStringList{QStringLiteral("0001/0001.txt"), QStringLiteral("0001/0002.txt")}));

            // The faults come into force with the request for the copy.
            h.emulator.setScenario(five);
            bool armed = true;
            h.emulator.setTaskHandler(copyTask, [&](CashRegisterEmulator &em, const CashRegisterEmulator::StartPacket &sp,
                                                    const QByteArray &) {
                if (std::exchange(armed, false))
                    em.setFaults(c.faults);
                CashRegisterEmulator::Answer a;
                a.frames = five.answer(copyTask, sp.first, sp.last);
                return a;
            });
            h.ui.expectBox(c.failed ? QStringLiteral("Automatyczne pobieranie danych nie powiodło się")
                                    : QStringLiteral("zakończyło się z uwagami"));
            CashHarness::shortenRegisterWaits(300); // a register that gave up shows soon
            h.main->AutoDownloadTimerTimer();
            CashHarness::shortenRegisterWaits(1500);
            EXPECT_FALSE(armed);
            EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());
            EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
            const QString box = h.ui.standingNotice(key);
            EXPECT_TRUE(box.contains(c.said)) << box.toStdString();
            const QString status = h.ui.statusTexts().last();
            if (c.failed)
                EXPECT_TRUE(status.contains(QStringLiteral(": błąd (F6): "))) << status.toStdString();
            else
                EXPECT_EQ(status, QStringLiteral("Automatyczne pobieranie 08:30:00: nie pobrano raportu nr 3 (F6). "
                                                 "Ostatnio zapisano 2 pliki o 08:30."));
            // The stop is counted beside the reports (a third in a row would pass the report over).
            QMap<QString, QByteArray> now = ReadOutHarness::snapshot(folder);
            now.remove(TOwedReports::FileName);
            EXPECT_EQ(now, before);

            h.emulator.setFaults({});
            h.main->AutoDownloadTimerTimer();
            EXPECT_FALSE(h.ui.noticeStands(key));
            EXPECT_EQ(h.ui.statusTexts().last(),
                      QStringLiteral("Automatyczne pobieranie 08:30:00: zapisano nowych plików raportów: 3."));
            const QMap<QString, QByteArray> after = ReadOutHarness::snapshot(folder);
            EXPECT_EQ(after.size(), 5);
            EXPECT_EQ(after.value(QStringLiteral("0001/0001.txt")), before.value(QStringLiteral("0001/0001.txt")));
            for (int n = 3; n <= 5; ++n)
                EXPECT_TRUE(after.contains(QStringLiteral("0001/%1.txt").arg(n, 4, 10, QLatin1Char('0')))) << n;
        }
    }
}

// The register's report files a device folder holds (its list of owed reports aside).
QStringList storedReports(const QString &folder)
{
    QStringList reports = ReadOutHarness::snapshot(folder).keys();
    reports.removeAll(TOwedReports::FileName);
    return reports;
}

// The names of the register's reports 1 to `last` as stored, `without` one.
QStringList reportsUpTo(int last, int without = 0)
{
    QStringList names;
    for (int n = 1; n <= last; ++n)
        if (n != without)
            names << QStringLiteral("0001/%1.txt").arg(n, 4, 10, QLatin1Char('0'));
    return names;
}

// A daily report damaged in the register's own memory, while the register
// holds reports behind it: its file ends after its second packet at every
// request (the register goes on with the files after it), or that packet
// comes spoilt at every send (the program gives the exchange up). The first
// two ticks stop at it and store nothing after it; the third passes it over
// and puts it on the device folder's list of owed reports (storing the files
// after it that its answer brought; a register that gave its exchange up
// brought none). The list outlives a restart of the program: every later
// tick asks for the report by its own number (a range of one) before the new
// ones, and stores it whole, dropping it from the list, once the register
// gives it whole. On TCP and on a pseudo-terminal.
TEST(CashAutoDownload, AReportNeverWholeIsPassedOverOwedAcrossARestartAndStoredOnceItComes)
{
    const auto copyOf = [](int reports) {
        CashRegisterScenario s = M::scenario(eCopyModel());
        addRegisterSampleCopy(s, kUnique, 1, reports);
        return s;
    };
    const struct
    {
        const char *name;
        Link link;
        bool endsFile;
    } cases[] = {
        {"its file ends after its second packet, on TCP", Link::Tcp, true},
        {"its second packet comes spoilt at every send, on a pseudo-terminal", Link::Pty, false},
    };
    const QByteArray copyTask = taskOf(kptECopyByNo);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CashHarness h(c.link, copyOf(2));
        const AutoDownloadInto target;
        h.main->FTerminate = [] { ADD_FAILURE() << "the program was told to end"; };
        h.main->FClock = [] { return QTime(8, 30, 0); };
        const QString key = TZELKBMainForm::AutoDownloadNotice;
        const QString folder = target.deviceFolder();
        const auto stored = [&] { return storedReports(folder); };
        const auto owed = [&] { return TOwedReports::load(folder).owed(); };
        h.main->AutoDownloadTimerTimer();
        ASSERT_EQ(stored(), reportsUpTo(2));
        const QByteArray whole3 = [&] {
            // The file as a whole answer brings it, for the end.
            const AutoDownloadInto scratch;
            h.emulator.setScenario(copyOf(3));
            h.main->AutoDownloadTimerTimer();
            return ReadOutHarness::snapshot(scratch.path() + QLatin1Char('/') + QString::fromLatin1(kUnique))
                .value(QStringLiteral("0001/0003.txt"));
        }();
        ASSERT_FALSE(whole3.isEmpty());
        Config().Directory = target.path();

        h.emulator.setScenario(copyOf(5));
        CashRegisterEmulator::Faults damaged;
        damaged.damagedReport = 3;
        damaged.damagedPacket = 2;
        damaged.damagedEndsFile = c.endsFile;
        h.emulator.setFaults(damaged);
        CashHarness::shortenRegisterWaits(300); // a register that gave up shows soon
        h.ui.expectBox(c.endsFile ? QStringLiteral("zakończyło się z uwagami")
                                  : QStringLiteral("Automatyczne pobieranie danych nie powiodło się"));
        for (int stop = 1; stop <= 2; ++stop) {
            h.main->AutoDownloadTimerTimer();
            EXPECT_EQ(stored(), reportsUpTo(2)) << stop;
            EXPECT_TRUE(owed().isEmpty()) << stop;
        }
        EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());

        h.main->AutoDownloadTimerTimer();
        EXPECT_EQ(owed(), QList<int>{3});
        const QString box = h.ui.standingNotice(key);
        if (c.endsFile) {
            EXPECT_TRUE(box.contains(QStringLiteral("Pominięto go i pobrano raporty zapisane po nim"))) << box.toStdString();
            EXPECT_EQ(stored(), reportsUpTo(5, 3));
            EXPECT_EQ(h.ui.statusTexts().last(), QStringLiteral("Automatyczne pobieranie 08:30:00: zapisano nowych "
                                                                "plików raportów: 2. Raporty zaległe: nr 3 (F6)."));
        } else {
            EXPECT_TRUE(box.contains(QStringLiteral("jest na liście raportów zaległych; następne próby zapytają o "
                                                    "niego osobno")))
                << box.toStdString();
            EXPECT_EQ(stored(), reportsUpTo(2));
        }

        // The program ends (its box and status line go with it) and starts again.
        h.ui.closeNotice(key);
        h.ui.setStatusText(QString());
        Config().AutoDownload = false;
        h.main.reset();
        h.main = std::make_unique<TZELKBMainForm>();
        h.main->OpenPort(FPrinter().PortName(), false);
        Config().AutoDownload = true;
        h.main->FTerminate = [] { ADD_FAILURE() << "the program was told to end"; };
        h.main->FClock = [] { return QTime(8, 30, 0); };
        const int opened = h.ui.noticesOpened(key);
        const qsizetype starts = h.emulator.startPackets().size();
        h.main->AutoDownloadTimerTimer();
        QList<QByteArray> copyRequests;
        for (const CashRegisterEmulator::StartPacket &sp : h.emulator.startPackets().mid(starts))
            if (sp.task == copyTask)
                copyRequests << sp.first.trimmed();
        EXPECT_EQ(copyRequests.value(0), QByteArray("0000300003"));
        EXPECT_EQ(copyRequests.value(1), c.endsFile ? QByteArray("0000602143") : QByteArray("0000402143"))
            << copyRequests.value(1).constData();
        EXPECT_EQ(h.ui.noticesOpened(key), opened);
        EXPECT_EQ(stored(), reportsUpTo(5, 3));
        EXPECT_EQ(owed(), QList<int>{3});
        EXPECT_TRUE(h.ui.statusTexts().last().endsWith(QStringLiteral(" Raporty zaległe: nr 3 (F6).")))
            << h.ui.statusTexts().last().toStdString();

        h.emulator.setFaults({});
        h.main->AutoDownloadTimerTimer();
        EXPECT_EQ(h.ui.statusTexts().last(), QStringLiteral("Automatyczne pobieranie 08:30:00: zapisano nowych plików "
                                                            "raportów: 1 (w tym zaległe: nr 3)."));
        EXPECT_EQ(stored(), reportsUpTo(5));
        EXPECT_EQ(ReadOutHarness::snapshot(folder).value(QStringLiteral("0001/0003.txt")), whole3);
        EXPECT_FALSE(QFileInfo::exists(folder + TOwedReports::FileName));
        EXPECT_FALSE(h.ui.noticeStands(key));
        EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
    }
}

// Every report the register holds ends up stored, whatever road it failed
// on: a report damaged in its memory at its first packet or at a later one
// (that packet spoilt at every send, so the program gives the exchange up:
// the tick fails, it does not stop), and a report the register leaves out of
// its answer to a range. The reports that came whole before a failure are
// stored by the failing tick; the third failure at one report passes it
// over, and the next tick stores the reports behind it; a report left out is
// owed at once. Each owed report comes whole once the register gives it.
TEST(CashAutoDownload, EveryReportTheRegisterHoldsEndsUpStoredWhateverRoadItFailedOn)
{
    const struct
    {
        const char *name;
        Link link;
        int damagedPacket; // 0: the report is left out of the range's answer instead
    } cases[] = {
        {"damaged at its second packet, on TCP", Link::Tcp, 2},
        {"damaged at its first packet, on a pseudo-terminal", Link::Pty, 1},
        {"left out of the answer, on a pseudo-terminal", Link::Pty, 0},
        {"left out of the answer, on TCP", Link::Tcp, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CashRegisterScenario copy = M::scenario(eCopyModel());
        addRegisterSampleCopy(copy, kUnique, 1, 5);
        CashHarness h(c.link, copy);
        const AutoDownloadInto target;
        h.main->FTerminate = [] { ADD_FAILURE() << "the program was told to end"; };
        h.main->FClock = [] { return QTime(8, 30, 0); };
        h.ui.allowAnyBox();
        CashHarness::shortenRegisterWaits(300); // a register that gave up shows soon
        const QString folder = target.deviceFolder();
        const auto stored = [&] { return storedReports(folder); };
        const auto owed = [&] { return TOwedReports::load(folder); };
        const auto status = [&] { return h.ui.statusTexts().last(); };
        CashRegisterEmulator::Faults faults;
        if (c.damagedPacket > 0) {
            faults.damagedReport = 3;
            faults.damagedPacket = c.damagedPacket;
            faults.damagedEndsFile = false;
        } else {
            faults.leftOutReport = 3;
        }
        h.emulator.setFaults(faults);

        h.main->AutoDownloadTimerTimer();
        if (c.damagedPacket > 0) {
            // Failed at report 3, with reports 1 and 2 whole before it.
            EXPECT_TRUE(status().contains(QStringLiteral(": błąd (F6): "))) << status().toStdString();
            EXPECT_EQ(stored(), reportsUpTo(2));
            EXPECT_EQ(owed().stoppedAt(), 3);
            h.main->AutoDownloadTimerTimer();
            EXPECT_EQ(owed().stops(), 2);
            h.main->AutoDownloadTimerTimer();
            EXPECT_EQ(owed().owed(), QList<int>{3});
            EXPECT_EQ(stored(), reportsUpTo(2));
            // Asked for by its number in vain; the reports behind it come.
            h.main->AutoDownloadTimerTimer();
        }
        EXPECT_EQ(stored(), reportsUpTo(5, 3));
        EXPECT_EQ(status(), QStringLiteral("Automatyczne pobieranie 08:30:00: zapisano nowych plików raportów: %1. "
                                           "Raporty zaległe: nr 3 (F6).")
                                .arg(c.damagedPacket > 0 ? 2 : 4));
        EXPECT_EQ(owed().owed(), QList<int>{3});

        h.emulator.setFaults({});
        h.main->AutoDownloadTimerTimer();
        EXPECT_EQ(status(), QStringLiteral("Automatyczne pobieranie 08:30:00: zapisano nowych plików raportów: 1 (w tym "
                                           "zaległe: nr 3)."));
        EXPECT_EQ(stored(), reportsUpTo(5));
        EXPECT_FALSE(QFileInfo::exists(folder + TOwedReports::FileName));
        EXPECT_FALSE(h.ui.noticeStands(TZELKBMainForm::AutoDownloadNotice));
    }
}

namespace {

// The register's media history naming its reports 1 to `last` (one closed medium).
QByteArray historyUpTo(int last)
{
    MediaListBuilder lists;
    lists.uniqueNo = QString::fromLatin1(kUnique);
    MediaListBuilder::Medium m;
    m.uniqueNo = lists.uniqueNo;
    m.firstReportNo = 1;
    m.lastReportNo = last;
    lists.media = {m};
    return lists.bytes();
}

// The register serves that history (and no list of its current medium).
void serveHistory(CashRegisterEmulator &emulator, const QByteArray &history)
{
    emulator.setTaskHandler("@#05", [history](CashRegisterEmulator &, const CashRegisterEmulator::StartPacket &sp,
                                              const QByteArray &record) {
        CashRegisterEmulator::Answer a;
        if (!record.isEmpty())
            return a;
        if (sp.first.trimmed() == "idhist.txt")
            a.frames = filePackets("idhist.txt", history, kptECopyByFile);
        else
            a.errorCode = "02";
        return a;
    });
}

// The electronic-copy ranges the program asked the register for since start packet `from`.
QList<QByteArray> copyRangesSince(const CashRegisterEmulator &emulator, qsizetype from)
{
    QList<QByteArray> asked;
    for (const CashRegisterEmulator::StartPacket &sp : emulator.startPackets().mid(from))
        if (sp.task == taskOf(kptECopyByNo))
            asked << sp.first.trimmed();
    return asked;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

} // namespace

// A tick that fails inside a report (its second packet spoilt at every send,
// so the program gives the exchange up) keeps the reports that came whole
// before it and says so as the printer's tick does: the box names what was
// stored before the failure, the status line when data was last stored, and
// a program set to end itself after a download ends. On TCP and on a
// pseudo-terminal, with either close option.
TEST(CashAutoDownload, ATickThatFailsInsideAReportSaysWhatItKeptAndEndsAProgramSetToEnd)
{
    const struct
    {
        const char *name;
        Link link;
        bool closeAfterDownload; // else "Zamknij gdy brak danych"
    } cases[] = {
        {"on TCP, closing after data came", Link::Tcp, true},
        {"on a pseudo-terminal, closing whatever came", Link::Pty, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CashRegisterScenario copy = M::scenario(eCopyModel());
        addRegisterSampleCopy(copy, kUnique, 1, 4);
        CashHarness h(c.link, copy);
        const AutoDownloadInto target;
        Config().CloseAfterDownload = c.closeAfterDownload;
        Config().CloseIfNoData = !c.closeAfterDownload;
        int ends = 0;
        h.main->FTerminate = [&ends] { ++ends; };
        h.main->FClock = [] { return QTime(8, 30, 0); };
        CashHarness::shortenRegisterWaits(300); // a register that gave up shows soon
        CashRegisterEmulator::Faults damaged;
        damaged.damagedReport = 3;
        damaged.damagedPacket = 2;
        damaged.damagedEndsFile = false;
        h.emulator.setFaults(damaged);
        h.ui.expectBox(QStringLiteral("Automatyczne pobieranie danych nie powiodło się"));
        h.main->AutoDownloadTimerTimer();
        EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());
        EXPECT_EQ(storedReports(target.deviceFolder()), reportsUpTo(2));
        const QString box = h.ui.standingNotice(TZELKBMainForm::AutoDownloadNotice);
        EXPECT_TRUE(box.contains(QStringLiteral("Błąd odczytu.\nBłąd wystąpił podczas pobierania raportu nr 3.\n\n")))
            << box.toStdString();
        EXPECT_TRUE(box.contains(QStringLiteral("\nPrzed błędem zapisano nowych plików raportów: 2."))) << box.toStdString();
        const QString status = h.ui.statusTexts().last();
        EXPECT_TRUE(status.startsWith(QStringLiteral("Automatyczne pobieranie: błąd (F6): "))) << status.toStdString();
        EXPECT_TRUE(status.endsWith(QStringLiteral(" Ostatnio zapisano 2 pliki o 08:30."))) << status.toStdString();
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(TOwedReports::load(target.deviceFolder()).stoppedAt(), 3);
    }
}

// Owed reports at the top of what the register holds, resting between
// attempts after failing twice (the register cuts report 3 short wherever it
// sends it), and a newer report behind them: the tick asks for none of the
// owed ones, by its number or in a range, and stores the newer report at
// once; fifty of them cost the tick no request at all. The folder's media
// history, as the last tick left it, names them.
TEST(CashAutoDownload, OwedReportsRestingAtTheTopHoldNoNewerReportBack)
{
    const struct
    {
        const char *name;
        Link link;
        int owed; // reports 3 onwards
    } cases[] = {
        {"one, on TCP", Link::Tcp, 1},
        {"one, on a pseudo-terminal", Link::Pty, 1},
        {"fifty, on TCP", Link::Tcp, 50},
        {"fifty, on a pseudo-terminal", Link::Pty, 50},
    };
    const QDateTime now(QDate(2026, 12, 16), QTime(8, 30));
    const auto realClock = std::exchange(TOwedReports::clock(), [now] { return now; });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int newer = 3 + c.owed;
        CashRegisterScenario copy = M::scenario(eCopyModel());
        addRegisterSampleCopy(copy, kUnique, 1, 2);
        CashHarness h(c.link, copy);
        const AutoDownloadInto target;
        h.main->FTerminate = [] { ADD_FAILURE() << "the program was told to end"; };
        h.main->FClock = [] { return QTime(8, 30, 0); };
        const QString folder = target.deviceFolder();
        h.main->AutoDownloadTimerTimer();
        ASSERT_EQ(storedReports(folder), reportsUpTo(2));

        QByteArray list = "zaległe:";
        QList<int> owed;
        for (int n = 3; n < newer; ++n) {
            list += ' ' + QByteArray::number(n);
            owed << n;
        }
        list += '\n';
        for (const int n : owed)
            list += "próba: " + QByteArray::number(n) + " 2 2026-12-16 08:29:30 kasa zakończyła plik przed końcem "
                    "jego danych\n";
        writeFile(folder + TOwedReports::FileName, list);
        writeFile(folder + QStringLiteral("idhist.txt"), historyUpTo(newer));
        CashRegisterScenario more = M::scenario(eCopyModel());
        addRegisterSampleCopy(more, kUnique, 1, newer);
        h.emulator.setScenario(more);
        serveHistory(h.emulator, historyUpTo(newer));
        CashRegisterEmulator::Faults cut;
        cut.damagedReport = 3;
        cut.damagedPacket = 1;
        h.emulator.setFaults(cut);

        const qsizetype from = h.emulator.startPackets().size();
        h.main->AutoDownloadTimerTimer();
        EXPECT_EQ(copyRangesSince(h.emulator, from), QList<QByteArray>{ZeroPadB(newer, 5) + "02143"});
        EXPECT_EQ(storedReports(folder).filter(QStringLiteral("0001/")),
                  reportsUpTo(2) << QStringLiteral("0001/%1.txt").arg(newer, 4, 10, QLatin1Char('0')));
        EXPECT_EQ(TOwedReports::load(folder).owed(), owed);
        EXPECT_TRUE(h.ui.statusTexts().last().startsWith(QStringLiteral(
            "Automatyczne pobieranie 08:30:00: zapisano nowych plików raportów: 1. Raporty zaległe: nr 3")))
            << h.ui.statusTexts().last().toStdString();
        EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
    }
    TOwedReports::clock() = realClock;
}

// The highest report the folder holds is not whole (cut short, or with a
// header that does not read, as an earlier version or a copy by hand left
// it): the next tick asks for it again at once and stores it whole, rather
// than start after it and leave it until a newer report is stored.
TEST(CashAutoDownload, ATopReportThatIsNotWholeIsAskedForAgainAtOnce)
{
    const struct
    {
        const char *name;
        Link link;
        bool headerless; // else cut short in its data
    } cases[] = {
        {"cut short, on TCP", Link::Tcp, false},
        {"no header, on a pseudo-terminal", Link::Pty, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CashRegisterScenario copy = M::scenario(eCopyModel());
        addRegisterSampleCopy(copy, kUnique, 1, 3);
        CashHarness h(c.link, copy);
        const AutoDownloadInto target;
        h.main->FTerminate = [] { ADD_FAILURE() << "the program was told to end"; };
        h.main->FClock = [] { return QTime(8, 30, 0); };
        const QString folder = target.deviceFolder();
        h.main->AutoDownloadTimerTimer();
        ASSERT_EQ(storedReports(folder), reportsUpTo(3));
        const QString third = folder + QStringLiteral("0001/0003.txt");
        const QByteArray whole = ReadOutHarness::snapshot(folder).value(QStringLiteral("0001/0003.txt"));
        writeFile(third, c.headerless ? QByteArray("raport\r\n") : whole.left(whole.size() / 2));

        const qsizetype from = h.emulator.startPackets().size();
        h.main->AutoDownloadTimerTimer();
        EXPECT_EQ(copyRangesSince(h.emulator, from), QList<QByteArray>{"0000302143"});
        EXPECT_EQ(ReadOutHarness::snapshot(folder).value(QStringLiteral("0001/0003.txt")), whole);
        EXPECT_EQ(h.ui.statusTexts().last(),
                  QStringLiteral("Automatyczne pobieranie 08:30:00: zapisano nowych plików raportów: 1."));
        EXPECT_FALSE(QFileInfo::exists(folder + TOwedReports::FileName));
    }
}

// A packet the register sends twice out of place fails its file, which is
// not written; the other files are, and the user is told which file was
// dropped. A packet names itself, so one sent again right after itself is
// the same packet again: kept once, the file is whole.
TEST(CashECopy, ARepeatedPacketFailsItsFileUnlessItCameRightAfterItself)
{
    const ECopyFixture fx;
    ASSERT_GT(fx.file2.size(), 600); // three packets at least
    for (const auto repeat : {ECopyFixture::Repeat::OutOfPlace, ECopyFixture::Repeat::InARow}) {
        const bool inARow = repeat == ECopyFixture::Repeat::InARow;
        SCOPED_TRACE(inARow ? "in a row" : "out of place");
        CashHarness h(Link::Tcp, fx.scenario(repeat));
        fx.serveFiles(h.emulator);
        if (!inARow)
            h.ui.expectBox(QStringLiteral("0117.txt"));
        TZELKBPrinoutsForm *w = h.window(CDCardCashTransmission);
        w->RangeType = rtFromNumber;
        w->FromNo = 1;
        w->ToNo = 200;
        ASSERT_EQ(CashHarness::errorOf(w), QString());
        EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());
        EXPECT_EQ(h.ui.boxes().size(), inARow ? 0 : 1) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
        const QMap<QString, QByteArray> stored = ReadOutHarness::snapshot(h.cdFolder());
        EXPECT_EQ(stored.value(QStringLiteral("0100/0116.txt")), fx.file1);
        EXPECT_EQ(stored.contains(QStringLiteral("0100/0117.txt")), inARow);
        if (inARow) {
            EXPECT_EQ(stored.value(QStringLiteral("0100/0117.txt")), fx.file2);
        }
        EXPECT_EQ(w->PrintoutsSet->count(), inARow ? 2 : 1);
    }
}

// File names the register sends that cannot be names of files on disc are
// refused, and one box names them; what else came (the media lists) is
// stored. Such an answer is not taken for a cut one: it ended as it should,
// only its names tell nothing of where it was. Over an earlier download that
// download stays whole and the window lists it.
TEST(CashECopy, FileNamesRefusedAreNamedInTheBox)
{
    const ECopyFixture fx;
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "over an earlier download" : "nothing stored before");
        CashHarness h(Link::Tcp, fx.scenario());
        fx.serveFiles(h.emulator);
        const auto readOut = [&h] {
            TZELKBPrinoutsForm *w = h.window(CDCardCashTransmission);
            w->FullRange = true;
            return w;
        };
        QMap<QString, QByteArray> before;
        if (earlier) {
            ASSERT_EQ(CashHarness::errorOf(readOut()), QString());
            before = ReadOutHarness::snapshot(h.cdFolder());
            ASSERT_EQ(before.size(), 4);
        }
        h.emulator.setScenario(fx.scenario(ECopyFixture::Repeat::None, {"../0116.txt", "0100/0117.txt"}));
        h.ui.expectBox(QStringLiteral("Kasa przesłała błędnie pliki kopii elektronicznej, których nie zapisano:"));
        TZELKBPrinoutsForm *w = readOut();
        ASSERT_EQ(CashHarness::errorOf(w), QString());
        ASSERT_TRUE(h.ui.pendingExpectations().isEmpty());
        ASSERT_EQ(h.ui.boxes().size(), 1);
        EXPECT_TRUE(h.ui.boxTexts().first().contains(QStringLiteral("\n../0116.txt (")));
        EXPECT_TRUE(h.ui.boxTexts().first().contains(QStringLiteral("\n0100/0117.txt (")));
        EXPECT_FALSE(w->FNewData);
        const QMap<QString, QByteArray> stored = ReadOutHarness::snapshot(h.cdFolder());
        if (earlier) {
            EXPECT_EQ(stored, before);
            ASSERT_EQ(w->PrintoutsSet->count(), 2);
            EXPECT_EQ(w->PrintoutsSet->row(1).File, h.cdFolder() + QStringLiteral("0100/0117.txt"));
        } else {
            EXPECT_EQ(QStringList(stored.keys()), (QStringList{QStringLiteral("id.txt"), QStringLiteral("idhist.txt")}));
            EXPECT_EQ(w->PrintoutsSet->count(), 0);
        }
        // Nothing was written beside the device folder either.
        EXPECT_EQ(QDir(h.dataFolder() + QStringLiteral("CDData"))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QString::fromLatin1(kUnique)});
    }
}

// The numbers of the register's status answer are those of the printouts in
// its online buffer (here 1401 to 1500), no daily report's: a register whose
// buffer holds printout 1500 has all of its fiscal memory and electronic copy
// read and stored.
TEST(CashStatus, AnOnlineBufferNumberIsNoDailyReport)
{
    const ECopyFixture fx;
    const CashRegisterScenario s = fx.scenario();
    // kbfOLastNo, positions 25 to 34 of the status answer (the STX at 1).
    ASSERT_EQ(s.tasks.value("p").value(0).text.mid(23, 10), QByteArray("0000001500"));
    CashHarness h(Link::Pty, s);
    fx.serveFiles(h.emulator);
    TZELKBPrinoutsForm *fm = h.window(::CashFiscalMemory);
    fm->FullRange = true; // "Wszystko"
    ASSERT_EQ(CashHarness::errorOf(fm), QString());
    EXPECT_EQ(fm->PrintoutsSet->count(), 3);
    EXPECT_TRUE(ReadOutHarness::snapshot(h.fmFolder()).contains(QStringLiteral("0003.txt")));
    TZELKBPrinoutsForm *ec = h.window(CDCardCashTransmission);
    ec->FullRange = true;
    ASSERT_EQ(CashHarness::errorOf(ec), QString());
    EXPECT_EQ(ec->PrintoutsSet->count(), 2);
    EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
}

// The automatic download of a register: its electronic copy stored under the
// download folder, announced once; a second tick brings nothing new.
// Another copy of the program reads the register (its lock held here as that
// copy holds it): the read-out stops before its request with the message,
// not a file error, and touches nothing; its status says it did not begin.
// So does the status after a folder of the user's that holds the staging
// name, rather than the "Transmisja danych..." it was about to do.
TEST(CashFiscalMemoryFailures, AnotherCopyOrAUserFolderStopsTheReadOutBeforeItsRequest)
{
    const M::Model &m = *M::model("400");
    CashHarness h(Link::Tcp, M::scenario(m), M::uniqueNumber(m));
    const auto readOut = [&h] {
        TZELKBPrinoutsForm *w = h.window(::CashFiscalMemory);
        w->RangeType = rtFromNumber;
        w->FromNo = 1;
        w->ToNo = 3;
        h.statuses.clear();
        return CashHarness::errorOf(w);
    };
    ASSERT_EQ(readOut(), QString());
    const QString dev = h.fmFolder();
    const QString number = QString::fromLatin1(M::uniqueNumber(m));
    const QMap<QString, QByteArray> earlier = ReadOutHarness::snapshot(dev);
    const auto requests = [&h, &m] {
        int n = 0;
        for (const auto &sp : h.emulator.startPackets())
            n += sp.task == taskOf(m.byNumber);
        return n;
    };
    const int asked = requests();

    QLockFile other(TDeviceReadLock::lockPathOf(dev));
    other.setStaleLockTime(0);
    ASSERT_TRUE(other.tryLock(0));
    EXPECT_EQ(readOut(), QStringLiteral("Inna kopia programu odczytuje teraz urządzenie %1. Odczyt nie został "
                                        "rozpoczęty; spróbuj ponownie, gdy tamten odczyt się zakończy.")
                             .arg(number));
    EXPECT_EQ(requests(), asked);
    EXPECT_EQ(ReadOutHarness::snapshot(dev), earlier);
    ASSERT_FALSE(h.statuses.isEmpty());
    EXPECT_EQ(h.statuses.last(), toCp1250(QStringLiteral("Koniec. Odczyt nie został rozpoczęty: urządzenie %1 "
                                                         "odczytuje teraz inna kopia programu.")
                                              .arg(number)));
    other.unlock();

    const QString staging = QDir::cleanPath(TStagedFolder::stagingPathOf(dev) + QStringLiteral("/.."));
    QDir().mkpath(staging);
    QFile mine(staging + QStringLiteral("/moje.txt"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.close();
    EXPECT_TRUE(readOut().contains(QStringLiteral("którego program nie utworzył")));
    EXPECT_EQ(ReadOutHarness::snapshot(dev), earlier);
    ASSERT_FALSE(h.statuses.isEmpty());
    EXPECT_EQ(h.statuses.last(), toCp1250(QStringLiteral("Koniec. Odczyt nie został rozpoczęty; dane zapisane "
                                                         "wcześniej w katalogu urządzenia nie zostały zmienione.")));
    EXPECT_TRUE(QFileInfo::exists(staging + QStringLiteral("/moje.txt")));
}

// The register's electronic copy downloaded by another copy now: the
// download stops with the message, and neither lists nor tidies the folder
// that copy writes.
TEST(CashECopy, ADownloadOfARegisterAnotherCopyReadsStopsWithAMessage)
{
    const ECopyFixture fx;
    CashHarness h(Link::Tcp, fx.scenario());
    fx.serveFiles(h.emulator);
    // The other copy's first download: the device folder it made, empty until its swap.
    ASSERT_TRUE(QDir().mkpath(h.cdFolder()));
    QLockFile other(TDeviceReadLock::lockPathOf(h.cdFolder()));
    other.setStaleLockTime(0);
    ASSERT_TRUE(other.tryLock(0));
    TZELKBPrinoutsForm *w = h.window(CDCardCashTransmission);
    w->RangeType = rtFromNumber;
    w->FromNo = 1;
    w->ToNo = 200;
    EXPECT_EQ(CashHarness::errorOf(w), QStringLiteral("Inna kopia programu odczytuje teraz urządzenie %1. Odczyt nie "
                                                      "został rozpoczęty; spróbuj ponownie, gdy tamten odczyt się "
                                                      "zakończy.")
                                           .arg(QString::fromLatin1(kUnique)));
    EXPECT_EQ(w->PrintoutsSet->count(), 0);
    // The device folder the other copy's read-out began with stays for its swap.
    EXPECT_TRUE(QFileInfo(h.cdFolder()).isDir());
    EXPECT_TRUE(ReadOutHarness::snapshot(h.cdFolder()).isEmpty());
}

TEST(CashAutoDownload, ATickStoresTheRegistersElectronicCopy)
{
    const ECopyFixture fx;
    CashHarness h(Link::Tcp, fx.scenario());
    fx.serveFiles(h.emulator);
    const AutoDownloadInto target;
    int terminations = 0;
    h.main->FTerminate = [&terminations] { ++terminations; };

    h.main->AutoDownloadTimerTimer();
    EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
    target.expectCopyStored(fx);
    EXPECT_EQ(h.main->FLastBalloonText, QStringLiteral("Pobrano nowe dane"));
    EXPECT_EQ(terminations, 0);
}

// The scenario file the README's step-by-step serves with the register
// emulator: the Ex00 register of these tests with its fiscal memory, its
// electronic copy and its cache. VX_WRITE_FIXTURES=1 writes it anew.
TEST(CashScenarioFile, TheScenarioForTryingByHandIsCurrent)
{
    const QByteArray want = ECopyFixture().scenario().toJson();
    const QString path = fixturePath(QStringLiteral("cashregister/readout-scenario.json"));
    if (qEnvironmentVariableIsSet("VX_WRITE_FIXTURES")) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(want);
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(f.readAll(), want);
    // What the emulator program reads from it is what the tests serve.
    EXPECT_EQ(CashRegisterScenario::fromFile(path).toJson(), want);
}

// The import wizard as a user goes through it: "Kasa fiskalna", its fiscal
// memory, everything; the link opened for the register on its own.
TEST(CashWizard, TheFiscalMemoryThroughTheImportWizard)
{
    CashHarness h(Link::Pty, M::scenario(eCopyModel()));
    showWithTheKeys(h.main.get());
    using W = TZELKBSelectSourceForm;
    auto wizard = std::make_unique<W>(h.main.get());
    wizard->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard->LoadTimer->isActive(); }, KeysBoundMs));
    wizard->DeviceTypeOption2->setChecked(true); // "Kasa fiskalna"
    wizard->NextBT->click();
    ASSERT_EQ(wizard->currentPage(), int(W::SelectDataTypePage));
    wizard->DataTypeCB2->setChecked(true); // the fiscal memory
    wizard->NextBT->click();
    ASSERT_EQ(wizard->currentPage(), int(W::SelectUniqueIDPage));
    wizard->NextBT->click(); // the register's own number
    ASSERT_EQ(wizard->currentPage(), int(W::SelectRangePage));
    EXPECT_TRUE(wizard->RangeOption4->isChecked()); // "Wszystko"
    wizard->FinishBT->click();
    ASSERT_NE(wizard->printoutsForm(), nullptr);
    QPointer<TZELKBPrinoutsForm> form = wizard->printoutsForm();
    EXPECT_EQ(form->FSourceIndex, ::CashFiscalMemory);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->FinishBT->isVisible(); }, 60000));
    EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
    ASSERT_FALSE(form.isNull());
    EXPECT_EQ(form->PrintoutsSet->count(), 3);
    EXPECT_EQ(form->DeviceFolder, h.fmFolder());
    EXPECT_FALSE(form->PrintoutLines().isEmpty());
    EXPECT_FALSE(form->RangeReportLines().isEmpty());
    wizard.reset();
    // The window of the read-out has the keys.
    EXPECT_TRUE(takesTheKeys(h.main.get(), form));
}

// The register's records are read, listed and stored while it is still
// sending (each packet once it is acknowledged, the next one on the line
// meanwhile), and the bar moves with them: how many will come the register
// does not tell (the numbers of its status answer are those of its online
// buffer), so it runs as a busy bar; at the end it is full.
TEST(CashFiscalMemory, RecordsAreHandledAsTheyComeAndTheBarMovesWithThem)
{
    const M::Model &m = *M::model("400-ext");
    CashHarness h(Link::Pty, M::scenario(m), M::uniqueNumber(m));
    for (const bool byDate : {false, true}) {
        SCOPED_TRACE(byDate ? "by dates" : "by numbers");
        TZELKBPrinoutsForm *w = h.window(::CashFiscalMemory);
        if (byDate) {
            w->RangeType = rtFromDate;
            w->FromDate = at(QDate(2024, 1, 1));
            w->ToDate = at(QDate(2024, 1, 31));
        } else {
            w->FullRange = true;
        }
        int requested = -1, atFirstReport = -1;
        w->FUpdateStatus = [&](const QByteArray &, const QByteArray &msg, int) {
            if (msg == "Transmisja danych...")
                requested = h.emulator.framesSent();
            else if (msg.startsWith("Raport nr") && atFirstReport < 0)
                atFirstReport = h.emulator.framesSent();
        };
        QList<std::pair<int, int>> bar;
        w->FUpdateProgress = [&](int current, int max) { bar.append({current, max}); };
        ASSERT_EQ(CashHarness::errorOf(w), QString());
        ASSERT_EQ(w->PrintoutsSet->count(), 3);
        // The rates, the currency, then report 1: handled before the register
        // could have sent more than the packet after it.
        const int packets = h.emulator.framesSent() - requested;
        EXPECT_EQ(packets, 9);
        EXPECT_LE(atFirstReport - requested, 4);
        ASSERT_EQ(bar.size(), packets + 1);
        EXPECT_EQ(bar.last(), std::make_pair(packets - 1, packets - 1));
        for (int i = 0; i < packets; ++i)
            EXPECT_EQ(bar[i], std::make_pair(i + 1, 0)) << i; // the records come so far, this one too
    }
}

// A fiscal memory only grows: an answer that ends before the last daily
// report the stored folder holds was cut short. The earlier read-out stays
// byte for byte, the message says after which report the register stopped,
// and the window lists the earlier read-out. With nothing stored before,
// nothing tells the program that the answer ended early (the register ends
// every answer with EOT): what came is stored.
TEST(CashFiscalMemoryFailures, AnAnswerThatStopsEarlyLeavesTheFullerReadOut)
{
    const M::Model &m = *M::model("400-ext");
    CashRegisterEmulator::Faults cut;
    cut.eotInsteadOfFrame = 4; // the rates, the currency, report 1, then EOT
    const auto readAll = [](CashHarness &h) {
        TZELKBPrinoutsForm *w = h.window(::CashFiscalMemory);
        w->FullRange = true; // "Wszystko"
        h.statuses.clear();
        return w;
    };
    {
        CashHarness h(Link::Tcp, M::scenario(m), M::uniqueNumber(m));
        ASSERT_EQ(CashHarness::errorOf(readAll(h)), QString());
        const QMap<QString, QByteArray> earlier = ReadOutHarness::snapshot(h.fmFolder());
        ASSERT_EQ(earlier.count(QStringLiteral("0003.txt")), 1);
        h.emulator.setFaults(cut);
        TZELKBPrinoutsForm *w = readAll(h);
        EXPECT_EQ(CashHarness::errorOf(w),
                  QStringLiteral("Kasa zakończyła przesyłanie danych po raporcie dobowym nr 1, a w katalogu urządzenia "
                                 "zapisany jest już raport dobowy nr 3. Dane zapisane wcześniej w katalogu urządzenia "
                                 "nie zostały zmienione."));
        EXPECT_EQ(h.statuses.last(), QByteArray("Koniec."));
        EXPECT_EQ(ReadOutHarness::snapshot(h.fmFolder()), earlier);
        EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
        // The window shows the earlier read-out as the folder opens.
        ASSERT_EQ(w->PrintoutsSet->count(), 3);
        EXPECT_EQ(w->DeviceFolder, h.fmFolder());
        EXPECT_EQ(w->PrintoutLines(), fileLines(h.fmFolder() + QStringLiteral("0003.txt")));
        EXPECT_EQ(w->RangeReportLines(), fileLines(h.fmFolder() + QStringLiteral("range.txt")));
    }
    {
        CashHarness h(Link::Pty, M::scenario(m), M::uniqueNumber(m));
        h.emulator.setFaults(cut);
        TZELKBPrinoutsForm *w = readAll(h);
        EXPECT_EQ(CashHarness::errorOf(w), QString());
        ASSERT_EQ(w->PrintoutsSet->count(), 1);
        EXPECT_EQ(w->PrintoutsSet->row(0).PrintoutNo, 1);
        const QMap<QString, QByteArray> stored = ReadOutHarness::snapshot(h.fmFolder());
        EXPECT_TRUE(stored.contains(QStringLiteral("0001.txt")));
        EXPECT_FALSE(stored.contains(QStringLiteral("0002.txt")));
    }
}

// A register that fails shows one box, the failure's own, soon: after the
// register's read limit (shortened here) and the driver's few retries, on every link.
TEST(CashFiscalMemoryFailures, OneBoxPerFailureWithinTheTimeOutAndRetries)
{
    const int timeout = 500;
    const qint64 bound = (1 + 3) * (timeout + 50) + 1500; // the retries of an unanswered frame, and some slack
    struct Case
    {
        const char *what;
        bool fromTheStart;
        CashRegisterEmulator::Faults faults;
        const char *box;
    };
    CashRegisterEmulator::Faults silent, deaf, gaveUp;
    silent.silent = true;
    deaf.silentToFrames = true;
    gaveUp.eotAfterFrame = 3;
    const Case cases[] = {
        {"silent", true, silent, "Błąd odczytu."},
        {"takes no frame", true, deaf, "Kasa nie odpowiada (pakiet nr 0: Numer unikatowy)."},
        {"gives up in its answer", false, gaveUp, "Kasa zakończyła transmisję z powodu przekroczenia czasu oczekiwania."},
    };
    for (const Link link : {Link::Tcp, Link::Pty}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(link == Link::Tcp ? "TCP: " : "pty: ") + c.what);
            const M::Model &m = *M::model("400-ext");
            CashHarness h(link, M::scenario(m), M::uniqueNumber(m));
            CashHarness::shortenRegisterWaits(timeout);
            h.ui.allowAnyBox();
            TZELKBPrinoutsForm *w = h.window(::CashFiscalMemory);
            w->RangeType = rtFromNumber;
            w->FromNo = 1;
            w->ToNo = 3;
            if (c.fromTheStart) {
                h.emulator.setFaults(c.faults);
            } else {
                w->FUpdateStatus = [&h, &c](const QByteArray &, const QByteArray &msg, int) {
                    if (msg == "Transmisja danych...")
                        h.emulator.setFaults(c.faults);
                };
            }
            Deadline t(-1);
            try {
                w->OpenData();
                ADD_FAILURE() << "no error";
            } catch (...) {
                showCurrentException(); // as the wizard's and the timer's handlers show it
            }
            EXPECT_LT(t.elapsed(), bound);
            // One box: the driver's message, and what to check about the link
            // when the register said nothing.
            const QStringList boxes = h.ui.boxTexts();
            ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(boxes.first().startsWith(QString::fromUtf8(c.box))) << boxes.first().toStdString();
            EXPECT_EQ(boxes.first().contains(QStringLiteral("\n\nSprawdź")), c.fromTheStart)
                << boxes.first().toStdString();
        }
    }
}

// The register keeps its own waits, not the printer's time-out of the
// settings: one that pauses before a frame while it gathers its fiscal memory
// (15 s on a line, 11 s over TCP: within the reception's 56 s and 12 s) is
// waited for and never asked again, and its read-out is the same as one
// without the pause. One pause per link: they take real seconds.
TEST(CashFiscalMemory, ARegisterThatPausesBeforeAFrameIsWaitedFor)
{
    const M::Model &m = *M::model("400-ext");
    for (const Link link : {Link::Pty, Link::Tcp}) {
        SCOPED_TRACE(link == Link::Tcp ? "TCP" : "pty");
        CashHarness h(link, M::scenario(m), M::uniqueNumber(m));
        const auto readAll = [&h] {
            TZELKBPrinoutsForm *w = h.window(::CashFiscalMemory);
            w->FullRange = true;
            return CashHarness::errorOf(w);
        };
        ASSERT_EQ(readAll(), QString());
        const QMap<QString, QByteArray> clean = ReadOutHarness::snapshot(h.fmFolder());

        RuvikDevice().SetTimeout(6000); // the register's own limits, as the program has them
        RuvikDevice().Timings = TRuvikTimings();
        Config().Timeout = 10000;       // the settings' time-out when config.xml names none
        CashRegisterEmulator::Faults pause;
        pause.pauseBeforeFrame = 4; // inside the answer of the report request
        pause.pauseMs = link == Link::Pty ? 15000 : 11000;
        h.emulator.setFaults(pause);
        h.peer.clearRecords();
        Deadline t(-1);
        ASSERT_EQ(readAll(), QString());
        EXPECT_GE(t.elapsed(), pause.pauseMs); // the pause came
        EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(h.peer.received().contains('\x15')) << "the register was asked for a frame again";
        EXPECT_EQ(ReadOutHarness::snapshot(h.fmFolder()), clean);
    }
}

namespace {

// The one box of a fiscal-memory read-out in which the register sent a
// record again after the link was opened anew, equal to the record before it,
// with nothing to tell a repeat from a record of its own.
QString doubtfulRecordsBox(const QStringList &records)
{
    return QStringLiteral("Połączenie z kasą zostało przerwane w trakcie odczytu. Po jego wznowieniu kasa przesłała "
                          "ponownie rekord taki sam jak poprzedni i nie można stwierdzić, czy był to ten sam rekord "
                          "wysłany jeszcze raz, czy następny rekord pamięci fiskalnej, identyczny z poprzednim. "
                          "Zapisano go jeden raz:\n")
        + records.join(QLatin1Char('\n'))
        + QStringLiteral("\nJeśli kasa ma w pamięci dwa takie rekordy jeden po drugim, w zapisanym odczycie brakuje "
                         "jednego z nich, a dalsze rekordy są przesunięte o jeden. Rozstrzygnie to ponowny odczyt, w "
                         "którym połączenie nie zostanie przerwane. Rekordy te wymienia też plik niepewne-rekordy.txt "
                         "w katalogu urządzenia.");
}

// The file a read-out stored with records in doubt names them in.
const QString kDoubtfulFile = QStringLiteral("niepewne-rekordy.txt");
QByteArray doubtfulFile(const QStringList &records)
{
    return toCp1250(QStringLiteral("Ten odczyt zapisano z rekordami, których nie można było rozstrzygnąć (połączenie "
                                   "z kasą zostało przerwane w trakcie odczytu):\r\n")
                    + records.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// The question before a read-out with records in doubt takes the place of an earlier one.
const QString kReplaceQuestion = QStringLiteral("Czy zastąpić wcześniejszy odczyt nowym?");

// A whole fiscal memory of a register, read through the window.
QString readWholeFiscalMemory(CashHarness &h)
{
    TZELKBPrinoutsForm *w = h.window(::CashFiscalMemory);
    w->FullRange = true;
    return CashHarness::errorOf(w);
}

// The register behind the test hub service instead: the harness's emulator
// on TCP, bridged to hub channel 3, the driver pointed at the hub.
struct RegisterViaHub
{
    explicit RegisterViaHub(const EmulatorPeer &peer)
    {
        hub->addChannel(3, peer.host(), peer.port());
        hub->start();
        TRuvikDevice &d = RuvikDevice();
        d.CloseComPort();
        d.SetHubSocketPath(hub->socketPath());
        d.SetDeviceType(dtConnectionHub);
        d.ChannelID = 3;
        d.ChannelName = "KASA";
    }
    ~RegisterViaHub()
    {
        RuvikDevice().CloseComPort();
        RuvikDevice().SetDeviceType(dtTcpConnection);
    }
    QTemporaryDir dir;
    std::unique_ptr<HubService> hub = std::make_unique<HubService>(dir.filePath(QStringLiteral("hub.sock")));
};

} // namespace

// Two records of the fiscal memory equal byte for byte, one after the other
// (two tax-rate changes to the same rates within a minute, two records of a
// kind the read-out passes over), the second spoilt once on its way (a bad
// check code, a garbled character, cut short). The program asks for it again
// and it comes whole; the register had begun it, so it had the ACK of the
// first: both are stored, and the device folder is byte for byte that of a
// read-out without the fault, on a pseudo-terminal, over TCP and the hub.
TEST(CashEqualRecords, TwoEqualRecordsInARowWithTheSecondSpoiltOnceAreBothStored)
{
    const M::Model &m = *M::model("400-ext");
    using F = CashRegisterEmulator::Faults;
    const struct
    {
        const char *name;
        int twice;          // the record held twice
        int F::*spoil;      // how its copy comes spoilt once
    } cases[] = {
        {"tax-rate change, bad check code", 1, &F::badCheckFrame},
        {"tax-rate change, garbled", 1, &F::garbledFrame},
        {"tax-rate change, cut short", 1, &F::cutShortFrame},
        {"record of kind 6, bad check code", 5, &F::badCheckFrame},
    };
    for (const char *link : {"Pty", "Tcp", "Hub"}) {
        SCOPED_TRACE(link);
        CashHarness h(link == std::string("Pty") ? Link::Pty : Link::Tcp, M::scenario(m), M::uniqueNumber(m));
        std::unique_ptr<RegisterViaHub> viaHub;
        if (link == std::string("Hub"))
            viaHub = std::make_unique<RegisterViaHub>(h.peer);
        QMap<int, QMap<QString, QByteArray>> clean;
        for (const int twice : {1, 5}) {
            F f;
            f.twiceFrame = twice;
            h.emulator.setFaults(f);
            ASSERT_EQ(readWholeFiscalMemory(h), QString());
            clean[twice] = ReadOutHarness::snapshot(h.fmFolder());
        }
        // With no fault both changes are stored, one record file each.
        ASSERT_TRUE(clean[1].contains(QStringLiteral("0002.fmr")));
        EXPECT_EQ(clean[1].value(QStringLiteral("0001.fmr")), clean[1].value(QStringLiteral("0002.fmr")));
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            F f;
            f.twiceFrame = c.twice;
            f.*c.spoil = c.twice + 1;
            h.emulator.setFaults(f);
            h.peer.clearRecords();
            ASSERT_EQ(readWholeFiscalMemory(h), QString());
            EXPECT_EQ(h.peer.received().count('\x15'), 1); // the copy asked for again once
            EXPECT_EQ(ReadOutHarness::snapshot(h.fmFolder()), clean[c.twice]);
        }
        EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
    }
}

// The link drops right after the register had the ACK of the first of two
// equal records, before anything of the second came: the register answers
// the program's NAK with the second. Nothing tells it from the first sent
// again (nor does anything after a garbled ACK, when the register waits on and
// answers the NAK with the first): it is stored once, and with no earlier
// read-out of the register the read-out is stored, a file in its folder names
// every such record, and at its end one box names them and says that a
// read-out without the link dropping settles it. Here the register did hold
// the change twice, so the folder is that of a register holding it once.
TEST(CashEqualRecords, AnEqualRecordAfterTheLinkDroppedIsStoredOnceAndNamedInOneBox)
{
    const M::Model &m = *M::model("400-ext");
    for (const Link link : {Link::Pty, Link::Tcp}) {
        SCOPED_TRACE(link == Link::Pty ? "Pty" : "Tcp");
        CashHarness h(link, M::scenario(m), M::uniqueNumber(m));
        ASSERT_EQ(readWholeFiscalMemory(h), QString());
        QMap<QString, QByteArray> heldOnce = ReadOutHarness::snapshot(h.fmFolder());
        ASSERT_TRUE(QDir(h.fmFolder()).removeRecursively()); // no earlier read-out
        CashRegisterEmulator::Faults f;
        f.twiceFrame = 1;              // the tax-rate change twice
        f.dropLinkAfterAckOfFrame = 1; // the link drops when the register has the ACK of the first
        f.garbledAckOfFrame = 6;       // the ACK of the record of kind 6 comes garbled
        h.emulator.setFaults(f);
        h.peer.clearRecords();
        const QString box = doubtfulRecordsBox({QStringLiteral("rekord nr 1 (zmiana stawek PTU z dnia 2024-01-01)"),
                                                QStringLiteral("rekord nr 5 (rekord rodzaju 6)")});
        h.ui.expectBox(box);
        ASSERT_EQ(readWholeFiscalMemory(h), QString());
        EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());
        ASSERT_EQ(h.ui.boxes().size(), 1) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(h.ui.boxes().at(0).text, box);
        EXPECT_EQ(h.ui.boxes().at(0).icon, MsgIcon::Warning);
        EXPECT_EQ(h.ui.boxes().at(0).caption, QStringLiteral("Uwaga"));
        EXPECT_EQ(h.peer.received().count('\x15'), 2);
        heldOnce[kDoubtfulFile] = doubtfulFile({QStringLiteral("rekord nr 1 (zmiana stawek PTU z dnia 2024-01-01)"),
                                                QStringLiteral("rekord nr 5 (rekord rodzaju 6)")});
        EXPECT_EQ(ReadOutHarness::snapshot(h.fmFolder()), heldOnce);
        EXPECT_EQ(h.statuses.constLast(), "Koniec.");
    }
}

// The register holds a tax-rate change twice in a row, and the device folder
// holds the whole earlier read-out. A read-out in which the link dropped
// right after the ACK of the first change has the second in doubt and one
// record file fewer, the later ones shifted: it does not take the earlier
// one's place unasked. One box asks, its default button No: Enter or Esc on
// the program's own box (offscreen), or a question nobody answered, keeps the
// earlier folder byte for byte, gives the read-out up (no staging folder, no
// lock left), lists the earlier read-out and says in the status line which
// was kept; Yes stores the new one with the file naming its doubts. Over an
// earlier read-out that was itself stored in doubt the box says so and names
// that one's records too. A clean read-out then replaces it as ever (the
// file goes), and a device folder with no record files (what is left of an
// earlier read-out's files, say) holds no read-out: the doubtful one is
// stored and named in the box of its own.
TEST(CashEqualRecords, ADoubtfulReadOutTakesTheEarlierOnesPlaceOnlyWhenTheUserSaysSo)
{
    const M::Model &m = *M::model("400-ext");
    const QString doubt = QStringLiteral("rekord nr 1 (zmiana stawek PTU z dnia 2024-01-01)");
    const QByteArray kept = cp("Koniec. Nowy odczyt, niepewny, nie został zapisany: zachowano wcześniejszy odczyt, "
                               "dane w katalogu urządzenia nie zostały zmienione.");
    const QByteArray replaced = cp("Koniec. Zapisano nowy odczyt, niepewny, w miejsce wcześniejszego.");
    for (const Link link : {Link::Pty, Link::Tcp}) {
        SCOPED_TRACE(link == Link::Pty ? "Pty" : "Tcp");
        CashHarness h(link, M::scenario(m), M::uniqueNumber(m));
        CashRegisterEmulator::Faults twice, doubtful;
        ASSERT_EQ(readWholeFiscalMemory(h), QString());
        QMap<QString, QByteArray> heldOnce = ReadOutHarness::snapshot(h.fmFolder());
        heldOnce[kDoubtfulFile] = doubtfulFile({doubt});
        twice.twiceFrame = 1;
        h.emulator.setFaults(twice);
        int rows = 0;
        const auto read = [&h, &rows] {
            TZELKBPrinoutsForm *w = h.window(::CashFiscalMemory);
            w->FullRange = true;
            const QString error = CashHarness::errorOf(w);
            rows = w->PrintoutsSet->count();
            return error;
        };
        ASSERT_EQ(read(), QString());
        const QMap<QString, QByteArray> whole = ReadOutHarness::snapshot(h.fmFolder());
        ASSERT_EQ(whole.size(), heldOnce.size()); // one record file more, no file of doubts
        const int wholeRows = rows;
        doubtful = twice;
        doubtful.dropLinkAfterAckOfFrame = 1;
        h.emulator.setFaults(doubtful);
        const auto leftNothing = [&h] {
            EXPECT_FALSE(QFileInfo::exists(TStagedFolder::stagingPathOf(h.fmFolder())));
            EXPECT_FALSE(QFileInfo::exists(TDeviceReadLock::lockPathOf(h.fmFolder())));
        };

        // The program's own box, answered with a key as a user answers it.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            SCOPED_TRACE(key == Qt::Key_Return ? "Enter" : "Esc");
            QtUi qtui;
            qtui.setMainWindow(h.main.get());
            struct Installed
            {
                UiServices *prev;
                ~Installed() { setUiServices(prev); }
            } installed{setUiServices(&qtui)};
            QStringList shown;
            ModalAnswer<QMessageBox> answer([&](QMessageBox *box) {
                shown << box->text();
                EXPECT_TRUE(pressKey(box, key));
                EXPECT_FALSE(box->isVisible()) << "the key did not answer the box";
            });
            h.statuses.clear();
            ASSERT_EQ(read(), QString());
            EXPECT_EQ(answer.withoutTheKeys, 0);
            ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(shown.at(0).contains(doubt + QStringLiteral("\nJeśli"))) << shown.at(0).toStdString();
            EXPECT_TRUE(shown.at(0).contains(QStringLiteral("wcześniejszy odczyt (plików rekordów: %1)")
                                                 .arg(whole.keys().filter(QStringLiteral(".fmr")).size())));
            EXPECT_TRUE(shown.at(0).contains(kReplaceQuestion));
            EXPECT_FALSE(shown.at(0).contains(QStringLiteral("Również on")));
            EXPECT_EQ(ReadOutHarness::snapshot(h.fmFolder()), whole);
            EXPECT_EQ(h.statuses.constLast(), kept);
            EXPECT_EQ(rows, wholeRows); // the earlier read-out listed
            leftNothing();
        }
        EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();

        // The box as the program asks it, and the other answers.
        const struct
        {
            const char *name;
            int answer;         // 0: nobody answers
            bool earlierInDoubt; // the folder holds a read-out stored in doubt when it asks
            const QMap<QString, QByteArray> &after;
            QByteArray status;
        } cases[] = {
            {"unanswered", 0, false, whole, kept},
            {"Yes", mrYes, false, heldOnce, replaced},
            {"No over an earlier read-out in doubt", mrNo, true, heldOnce, kept},
            {"Yes over an earlier read-out in doubt", mrYes, true, heldOnce, replaced},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            h.ui.clearBoxes();
            h.ui.allowAnyBox(c.answer == 0);
            if (c.answer != 0)
                h.ui.expectBox(kReplaceQuestion, c.answer);
            h.statuses.clear();
            ASSERT_EQ(read(), QString());
            h.ui.allowAnyBox(false);
            ASSERT_EQ(h.ui.boxes().size(), 1) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
            const ShownBox &box = h.ui.boxes().at(0);
            EXPECT_EQ(box.icon, MsgIcon::Warning);
            EXPECT_EQ(box.caption, QStringLiteral("Uwaga"));
            EXPECT_EQ(box.buttons, MsgButtons(mbYes | mbNo));
            EXPECT_EQ(box.defaultButton, mbNo);
            EXPECT_TRUE(box.text.contains(kReplaceQuestion));
            EXPECT_EQ(box.text.contains(QStringLiteral("Również on został zapisany z rekordami, których nie można było "
                                                       "rozstrzygnąć:\n")
                                        + doubt + QStringLiteral("\n\n")),
                      c.earlierInDoubt);
            EXPECT_EQ(ReadOutHarness::snapshot(h.fmFolder()), c.after);
            EXPECT_EQ(h.statuses.constLast(), c.status);
            leftNothing();
        }

        // A clean read-out takes the place of one stored in doubt, its file of doubts gone.
        h.emulator.setFaults(twice);
        h.ui.clearBoxes();
        ASSERT_EQ(read(), QString());
        EXPECT_EQ(ReadOutHarness::snapshot(h.fmFolder()), whole);
        EXPECT_TRUE(h.ui.boxes().isEmpty());

        // No record files: no earlier read-out, whatever else the folder holds.
        for (const QString &name : whole.keys())
            if (name.endsWith(QStringLiteral(".fmr"))) {
                ASSERT_TRUE(QFile::remove(h.fmFolder() + name));
            }
        h.emulator.setFaults(doubtful);
        h.ui.expectBox(doubtfulRecordsBox({doubt}));
        ASSERT_EQ(read(), QString());
        EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());
        EXPECT_EQ(h.ui.boxes().size(), 1) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(ReadOutHarness::snapshot(h.fmFolder()), heldOnce);
        EXPECT_EQ(h.statuses.constLast(), "Koniec.");
        leftNothing();
    }
}

// Line noise turns the program's ACK of a frame into a NAK, and the register
// sends that frame again on the same link. A daily report carries its own
// number, so one equal to the record stored last is that record again: the
// device folder is byte for byte that of a read-out without the noise, with
// no box. A record without a number of its own may be the next of two equal
// records and is stored again, one record file more.
TEST(CashLinkNoise, ADailyReportSentAgainForAnAckTakenForANakIsStoredOnce)
{
    const M::Model &m = *M::model("400-ext");
    for (const Link link : {Link::Pty, Link::Tcp}) {
        SCOPED_TRACE(link == Link::Pty ? "Pty" : "Tcp");
        CashHarness h(link, M::scenario(m), M::uniqueNumber(m));
        h.emulator.clearRecords();
        ASSERT_EQ(readWholeFiscalMemory(h), QString());
        const QMap<QString, QByteArray> clean = ReadOutHarness::snapshot(h.fmFolder());
        const qsizetype records = clean.keys().filter(QStringLiteral(".fmr")).size();
        const int cleanSent = h.emulator.framesSent();
        const struct
        {
            int frame;       // whose ACK the register takes for a NAK
            qsizetype extra; // record files more than a clean read-out's
        } cases[] = {
            {3, 0}, // daily report 1
            {4, 0}, // RAM reset 1
            {7, 0}, // daily report 3
            {2, 1}, // the currency in force (frame 1 would be every identity answer too)
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.frame);
            CashRegisterEmulator::Faults f;
            f.ackAsNakOfFrame = c.frame;
            h.emulator.setFaults(f);
            h.peer.clearRecords();
            h.emulator.clearRecords();
            ASSERT_EQ(readWholeFiscalMemory(h), QString());
            EXPECT_EQ(h.emulator.framesSent(), cleanSent + 1); // the frame came again
            EXPECT_FALSE(h.peer.received().contains('\x15')); // nothing asked for again
            const QMap<QString, QByteArray> got = ReadOutHarness::snapshot(h.fmFolder());
            if (c.extra == 0)
                EXPECT_EQ(got, clean);
            else
                EXPECT_EQ(got.keys().filter(QStringLiteral(".fmr")).size(), records + c.extra);
        }
        EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
    }
}

// Line noise turns the program's ACK of the first frame of every answer
// into a NAK, and the register sends that frame again. The identity answers
// are one frame each (the unique number, the status with the model and its
// version, the NIP, the extended identity with the fiscal mode's start), so
// the copy is that frame again and is kept once: the read-out chooses what
// it chooses without the noise (the packet family of its request, the new
// tax calculation, the fiscal mode's start), and the register answers that
// request. The report's first record, a tax-rate change without a number of
// its own, may be a record the register holds twice and is kept again: the
// device folder is byte for byte that of a clean read-out of a register that
// holds it twice. A register that refuses the request of the chosen family
// ends the read-out after a few questions answered "Nie" (nobody answers
// them), the earlier read-out whole.
TEST(CashLinkNoise, OneFrameAnswersSentAgainForAnAckTakenForANakAreKeptOnce)
{
    for (const Expected &x : kExpected) {
        const M::Model &m = *M::model(x.key);
        if (!m.extendedIdentity)
            continue;
        for (const Link link : {Link::Pty, Link::Tcp}) {
            SCOPED_TRACE(std::string(x.key) + (link == Link::Pty ? ", Pty" : ", Tcp"));
            CashHarness h(link, M::scenario(m), M::uniqueNumber(m));
            const auto requests = [&h] {
                QList<QByteArray> tasks;
                for (const auto &sp : h.emulator.startPackets())
                    tasks << sp.task;
                return tasks;
            };
            CashRegisterEmulator::Faults twice;
            twice.twiceFrame = 1;
            h.emulator.setFaults(twice);
            h.emulator.clearRecords();
            ASSERT_EQ(readWholeFiscalMemory(h), QString());
            const QMap<QString, QByteArray> clean = ReadOutHarness::snapshot(h.fmFolder());
            const QList<QByteArray> cleanRequests = requests();
            const int cleanSent = h.emulator.framesSent();
            ASSERT_EQ(cleanRequests.constLast(), taskOf(m.byNumber));

            CashRegisterEmulator::Faults noise;
            noise.ackAsNakOfFrame = 1;
            h.emulator.setFaults(noise);
            h.emulator.clearRecords();
            h.peer.clearRecords();
            ASSERT_EQ(readWholeFiscalMemory(h), QString());
            // The first frame of every answer came twice, the record held twice once.
            EXPECT_EQ(h.emulator.framesSent(), cleanSent - 1 + int(cleanRequests.size()));
            EXPECT_EQ(requests(), cleanRequests); // the same family asked for
            EXPECT_FALSE(h.peer.received().contains('\x15')); // nothing asked for again
            EXPECT_EQ(ReadOutHarness::snapshot(h.fmFolder()), clean);
            TDeviceInfo info;
            ASSERT_TRUE(info.LoadFromFile(h.fmFolder() + QStringLiteral("device.xml")));
            EXPECT_EQ(info.NewCalcTax, x.newTaxCalc);
            EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();

            h.emulator.setTaskHandler(taskOf(m.byNumber), [](CashRegisterEmulator &,
                                                             const CashRegisterEmulator::StartPacket &,
                                                             const QByteArray &) {
                return CashRegisterEmulator::Answer{{}, "01"};
            });
            h.emulator.clearRecords();
            h.ui.allowAnyBox();
            const QString error = readWholeFiscalMemory(h);
            h.ui.allowAnyBox(false);
            EXPECT_TRUE(error.endsWith(QStringLiteral("Komunikacja z kasą została przerwana."))) << error.toStdString();
            EXPECT_EQ(requests().count(taskOf(m.byNumber)), 4);
            EXPECT_EQ(h.ui.boxes().size(), 3) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(ReadOutHarness::snapshot(h.fmFolder()), clean);
        }
    }
}

// The register never gets the ACK of a frame of its answer: the TCP link
// drops right after the frame. The program opens the link again and asks with
// NAK, the register sends that frame again, and it is stored once: the device
// folder of the fiscal memory, and the files of the electronic copy (the
// frame the last of a file, sent again after the file was assembled), are
// byte for byte those of a read-out without the drop. A daily report and an
// electronic-copy packet name themselves, so no box; a record of a kind
// without a number of its own is stored once all the same, nothing telling
// it from a record of its own, and over the earlier read-out one box asks
// whether it takes that one's place (No keeps the earlier).
TEST(CashLinkDrop, AFrameSentAgainAfterTheLinkDroppedIsStoredOnce)
{
    {
        SCOPED_TRACE("fiscal memory");
        const M::Model &m = *M::model("400-ext");
        CashHarness h(Link::Tcp, M::scenario(m), M::uniqueNumber(m));
        ASSERT_EQ(readWholeFiscalMemory(h), QString());
        const QMap<QString, QByteArray> clean = ReadOutHarness::snapshot(h.fmFolder());
        const struct
        {
            int frame;
            QStringList doubts;
        } drops[] = {
            {6, {}}, // daily report 2
            {5, {QStringLiteral("rekord nr 5 (rekord rodzaju 6)")}},
        };
        for (const auto &d : drops) {
            SCOPED_TRACE(d.frame);
            CashRegisterEmulator::Faults drop;
            drop.dropLinkAfterFrame = d.frame;
            h.emulator.setFaults(drop);
            h.peer.clearRecords();
            h.ui.clearBoxes();
            if (!d.doubts.isEmpty())
                h.ui.expectBox(d.doubts.join(QLatin1Char('\n')) + QStringLiteral("\nJeśli"), mrNo);
            ASSERT_EQ(readWholeFiscalMemory(h), QString());
            EXPECT_EQ(h.peer.received().count('\x15'), 1); // asked again once, on the new link
            EXPECT_EQ(h.ui.boxes().size(), d.doubts.isEmpty() ? 0 : 1)
                << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());
            if (!d.doubts.isEmpty() && !h.ui.boxes().isEmpty()) {
                EXPECT_TRUE(h.ui.boxes().constLast().text.contains(kReplaceQuestion));
            }
            EXPECT_EQ(ReadOutHarness::snapshot(h.fmFolder()), clean);
        }
    }
    {
        SCOPED_TRACE("electronic copy");
        const ECopyFixture fx;
        CashHarness h(Link::Tcp, fx.scenario());
        fx.serveFiles(h.emulator);
        const auto readOut = [&h] {
            TZELKBPrinoutsForm *w = h.window(CDCardCashTransmission);
            w->RangeType = rtFromNumber;
            w->FromNo = 1;
            w->ToNo = 200;
            const QString error = CashHarness::errorOf(w);
            return w->PrintoutsSet->count() == 2 ? error : error + QStringLiteral(" (rows: %1)").arg(w->PrintoutsSet->count());
        };
        ASSERT_EQ(readOut(), QString());
        const QMap<QString, QByteArray> clean = ReadOutHarness::snapshot(h.cdFolder());
        ASSERT_EQ(clean.size(), 4);
        CashRegisterEmulator::Faults drop;
        drop.dropLinkAfterFrame = int((fx.file1.size() + 299) / 300); // the first file's last packet
        h.emulator.setFaults(drop);
        h.peer.clearRecords();
        ASSERT_EQ(readOut(), QString());
        EXPECT_EQ(h.peer.received().count('\x15'), 1); // the media lists are shorter: only the range's answer drops
        EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(ReadOutHarness::snapshot(h.cdFolder()), clean);
    }
}

namespace {

// The register's answers late against a read limit of 200 ms: every N-th
// frame (or every N-th answer of any kind) comes 300 ms late, so that the
// program asks for it again; alone, or together with the register's next
// reply (the late frame and the copy that answered the NAK in one read).
struct LateCase
{
    const char *name;
    int every, ms;
    bool framesOnly, withNext;
};

const LateCase kLateCases[] = {
    {"every third frame late", 3, 300, true, false},
    {"every third frame late, with the copy", 3, 300, true, true},
    {"every frame late", 1, 300, true, false},
    {"every second answer of any kind late, with the next", 2, 300, false, true},
};

void setLate(CashRegisterEmulator &emulator, const LateCase &c)
{
    CashRegisterEmulator::Faults f;
    f.lateEvery = c.every;
    f.lateMs = c.ms;
    f.lateFramesOnly = c.framesOnly;
    f.lateWithNext = c.withNext;
    emulator.setFaults(f);
}

// Late answers still on their way go before the next read-out starts.
void letLateAnswersPass(CashHarness &h, const LateCase &c)
{
    QTest::qWait(c.ms + 200);
    h.emulator.setFaults({});
}

} // namespace

// Every read-out of the register over a pseudo-terminal and over TCP, its
// answers late: the electronic copy by a person and by the automatic
// download's tick, and the fiscal memory. What is stored is the register's
// file byte for byte (each report file, the media lists; the fiscal memory's
// record files and texts as a read-out without late answers stores them), or
// it is not stored and the program says why.
class CashLateAnswers : public ::testing::TestWithParam<Link>
{
};

TEST_P(CashLateAnswers, EveryReadOutStoresTheRegistersFilesByteForByteOrNothing)
{
    const ECopyFixture fx;
    const QMap<QString, QByteArray> served{{QStringLiteral("0100/0116.txt"), fx.file1},
                                           {QStringLiteral("0100/0117.txt"), fx.file2},
                                           {QStringLiteral("idhist.txt"), fx.history},
                                           {QStringLiteral("id.txt"), fx.current}};
    const auto byteForByte = [&](const QMap<QString, QByteArray> &stored) {
        int whole = 0;
        for (auto it = served.begin(); it != served.end(); ++it) {
            if (!stored.contains(it.key()))
                continue;
            EXPECT_TRUE(stored.value(it.key()) == it.value()) << it.key().toStdString() << " stored otherwise";
            ++whole;
        }
        // No report file under another name.
        for (const QString &name : stored.keys())
            EXPECT_TRUE(served.contains(name) || !name.contains(u'/')) << name.toStdString();
        return whole == served.size();
    };
    const Link link = GetParam();
    {
        for (const LateCase &c : kLateCases) {
            SCOPED_TRACE(c.name);
            {
                // The electronic copy, by a person.
                CashHarness h(link, fx.scenario());
                fx.serveFiles(h.emulator);
                CashHarness::shortenRegisterWaits(200);
                h.ui.allowAnyBox();
                setLate(h.emulator, c);
                TZELKBPrinoutsForm *w = h.window(CDCardCashTransmission);
                w->RangeType = rtFromNumber;
                w->FromNo = 1;
                w->ToNo = 200;
                const QString error = CashHarness::errorOf(w);
                EXPECT_GT(h.emulator.lateAnswers(), 0);
                const bool all = byteForByte(ReadOutHarness::snapshot(h.cdFolder()));
                if (!all) {
                    EXPECT_TRUE(!error.isEmpty() || !h.ui.boxes().isEmpty()) << "nothing said why";
                }
                letLateAnswersPass(h, c);
            }
            if (c.every == 3 && c.withNext) {
                // The electronic copy, by the automatic download's tick.
                CashHarness h(link, fx.scenario());
                fx.serveFiles(h.emulator);
                CashHarness::shortenRegisterWaits(200);
                h.ui.allowAnyBox();
                const AutoDownloadInto target;
                h.main->FTerminate = [] {};
                setLate(h.emulator, c);
                h.main->AutoDownloadTimerTimer();
                EXPECT_GT(h.emulator.lateAnswers(), 0);
                QMap<QString, QByteArray> stored = ReadOutHarness::snapshot(target.deviceFolder());
                for (const QString &name : stored.keys())
                    if (!name.endsWith(QStringLiteral(".txt")) || name == QStringLiteral("raporty-zalegle.txt"))
                        stored.remove(name);
                byteForByte(stored);
                letLateAnswersPass(h, c);
            }
            if (c.every == 3 && !c.withNext) {
                // The fiscal memory: as a read-out without late answers stores it, or nothing.
                const M::Model &m = *M::model("400-ext");
                CashHarness h(link, M::scenario(m), M::uniqueNumber(m));
                CashHarness::shortenRegisterWaits(200);
                h.ui.allowAnyBox();
                const auto readOut = [&] {
                    TZELKBPrinoutsForm *w = h.window(::CashFiscalMemory);
                    w->RangeType = rtFromNumber;
                    w->FromNo = 1;
                    w->ToNo = 3;
                    return CashHarness::errorOf(w);
                };
                ASSERT_EQ(readOut(), QString());
                const QMap<QString, QByteArray> earlier = ReadOutHarness::snapshot(h.fmFolder());
                ASSERT_FALSE(earlier.isEmpty());
                QDir(h.fmFolder()).removeRecursively();
                setLate(h.emulator, c);
                const QString error = readOut();
                EXPECT_GT(h.emulator.lateAnswers(), 0);
                const QMap<QString, QByteArray> stored = ReadOutHarness::snapshot(h.fmFolder());
                if (error.isEmpty()) {
                    EXPECT_EQ(stored.keys(), earlier.keys());
                    for (auto it = stored.begin(); it != stored.end(); ++it)
                        EXPECT_TRUE(it.value() == earlier.value(it.key())) << it.key().toStdString() << " stored otherwise";
                } else {
                    EXPECT_TRUE(stored.isEmpty()) << error.toStdString();
                }
                letLateAnswersPass(h, c);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Links, CashLateAnswers, ::testing::Values(Link::Pty, Link::Tcp),
                         [](const auto &info) { return std::string(info.param == Link::Pty ? "Pty" : "Tcp"); });

// The last packet of a file lost (the register ended the file early, or the
// packet went missing on the line) and the next file's packets numbered on
// from it: the packets of one answer run 1, 2, ... without a gap, but they
// name two files. Nothing of them is stored (the first never ended, the
// second lacks its beginning), and the box says which packet did not belong.
TEST(CashECopy, APacketOfAnotherFileFailsTheFile)
{
    const ECopyFixture fx;
    CashRegisterScenario s = M::scenario(eCopyModel());
    const QList<QByteArray> first = filePackets("0116.txt", fx.file1, kptECopyByNo);
    const QList<QByteArray> second = filePackets("0117.txt", fx.file2, kptECopyByNo);
    ASSERT_GE(second.size(), 3);
    // 0117.txt's first packet left out, the rest numbered on as if it were 0116.txt's tail.
    QList<QByteArray> packets = first;
    for (qsizetype i = 1; i < second.size(); ++i) {
        E::Values v;
        v[kbfIndex] = {QByteArray::number(first.size() + i)};
        v[kbfEndSign] = {i == second.size() - 1 ? "1" : "0"};
        v[kbfName] = {"0117.txt"};
        v[kbfData] = {fx.file2.mid(i * 300, 300)};
        packets << E::text(*E::recordFor(kptECopyByNo), v);
    }
    // 0116.txt loses its end sign: what came is one run of numbers.
    packets[first.size() - 1] = [&] {
        E::Values v;
        v[kbfIndex] = {QByteArray::number(first.size())};
        v[kbfEndSign] = {"0"};
        v[kbfName] = {"0116.txt"};
        v[kbfData] = {fx.file1.mid((first.size() - 1) * 300, 300)};
        return E::text(*E::recordFor(kptECopyByNo), v);
    }();
    s.tasks.remove(taskOf(kptECopyByNo));
    for (const QByteArray &p : packets)
        s.add(taskOf(kptECopyByNo), p);
    CashHarness h(Link::Tcp, s);
    fx.serveFiles(h.emulator);
    h.ui.expectBox(QStringLiteral("pakiet nr %1 pliku 0116.txt w pliku 0117.txt").arg(1));
    TZELKBPrinoutsForm *w = h.window(CDCardCashTransmission);
    w->RangeType = rtFromNumber;
    w->FromNo = 1;
    w->ToNo = 200;
    ASSERT_EQ(CashHarness::errorOf(w), QString());
    EXPECT_TRUE(h.ui.pendingExpectations().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
    const QMap<QString, QByteArray> stored = ReadOutHarness::snapshot(h.cdFolder());
    EXPECT_FALSE(stored.contains(QStringLiteral("0100/0116.txt")));
    EXPECT_FALSE(stored.contains(QStringLiteral("0100/0117.txt")));
    EXPECT_EQ(w->PrintoutsSet->count(), 0);
}
