// The cash register's read-outs in the printouts window end to end: the
// register emulator on a pseudo-terminal and on TCP, the link opened by the
// main window as for a register, the packets written by the emulator's own
// encoder. The fiscal memory of each packet family (record files, daily
// report texts against sums computed here, the periodic report, the device
// description, the folder reopened), the electronic copy and the cache (files
// byte for byte as served), and what must leave the earlier folder whole.
#include "tests/app/ReadOutHarness.h"

#include "app/SelectSourceForm.h"

#include "foundation/Common.h"
#include "foundation/Delphi.h"
#include "foundation/RegionalFormat.h"
#include "records/DeviceInfo.h"
#include "records/FMRecordFile.h"
#include "tests/emulators/CashRegisterEmulator.h"
#include "tests/emulators/ECopyBuilder.h"
#include "tests/emulators/RuvikPacketEncoder.h"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <array>

namespace {

namespace E = RuvikPacketEncoder;
using namespace ecopy;

const QByteArray kUnique = "ABC1234567890";

// The task code the emulator files a request type's answers under.
QByteArray taskOf(TRuvikPacketType type)
{
    return QByteArray(ruvikPacketTypeInfo(type)->taskCode);
}

// A register of one packet family: what it calls itself, and the report packets it answers with.
struct Family
{
    const char *name;
    QByteArray model; // empty: a register that answers only the old version packet
    int version;
    bool extendedIdentity;
    TRuvikPacketType byDate, byNumber;
    int lineLen;
};

const Family kFamilies[] = {
    {"Plain", {}, 0, false, kptDateTermRepEx, kptNoTermRepEx, 48},
    {"Ex00", "Fenwa", 400, false, kptDateTermRepEx00, kptNoTermRepEx00, 48},
    {"Ex01", "Fenwa", 400, true, kptDateTermRepEx01, kptNoTermRepEx01, 48},
    {"Ex02", "PavrikLAN", 200, false, kptDateTermRepEx02, kptNoTermRepEx02, 42},
    {"Ex03", "ORV\xea" "L PLUS", 300, false, kptDateTermRepEx03, kptNoTermRepEx03, 48},
    {"Ex04", "Taxi e fis", 100, false, kptDateTermRepEx04, kptNoTermRepEx04, 42},
};

// One daily report of the scenario: its sale per letter in grosze.
struct Daily
{
    int no;
    QDate date;
    std::array<qint64, 7> sale;
};

const std::array<int, 7> kRates = {2300, 800, 500, 0, 10000, -1, -1}; // A..E, F and G unused

qint64 taxOf(qint64 gross, int rate)
{
    const qint64 num = gross * rate, den = 10000 + rate;
    return (2 * num + den) / (2 * den);
}

QByteArray money(qint64 grosze)
{
    return QByteArray::number(grosze / 100) + '.' + QByteArray::number(grosze % 100).rightJustified(2, '0');
}

QByteArray rateText(int r)
{
    if (r < 0)
        return "unused";
    if (r == 10000)
        return "free";
    return money(r);
}

const QList<Daily> kDailies = {
    {1, QDate(2024, 1, 2), {12300, 5400, 1050, 700, 300, 0, 0}},
    {2, QDate(2024, 1, 3), {24600, 0, 2100, 0, 0, 0, 0}},
    {3, QDate(2024, 1, 4), {1230, 1080, 0, 0, 990, 0, 0}},
};

// The scenario of a register of family f: identity, a tax-rate change, three
// daily reports with a RAM reset between the first two, and a record kind the
// read-out ignores.
CashRegisterScenario scenarioOf(const Family &f)
{
    CashRegisterScenario s;
    if (!f.model.isEmpty()) {
        E::Values v;
        v[kbfFiscalFlag] = {"1"};
        v[kbfName] = {f.model};
        v[kbfApplVersion] = {QByteArray::number(f.version).rightJustified(4, '0')};
        s.add("p", E::text(*E::recordFor(kptSVersionInfo), v));
    } else {
        E::Values v;
        v[kbfApplVersion] = {"0100"};
        s.add("e", E::text(*E::recordFor(kptVersionInfo), v));
    }
    s.add("N", E::text(*E::recordFor(kptNIP), {{kbfNo, {"5250001009"}}}));
    if (f.extendedIdentity) {
        E::Values v;
        v[kbfNo] = {"5250001009"};
        v[kbfUniqueNumber] = {kUnique.left(11)};
        v[kbfType] = {"F"};
        v[kbfStartDateTime] = {"2023-12-01 08:00"};
        v[kbfEndDateTime] = {"2024-02-01 08:00"};
        s.add("N#00", E::text(*E::recordFor(kptNIPEx), v));
    }
    s.add("1#00", E::text(*E::recordFor(kptFiscalIDEx00), {{kbfFiscalID, {kUnique}}}));

    for (const TRuvikPacketType type : {f.byDate, f.byNumber}) {
        const QByteArray task = taskOf(type);
        E::Values rates;
        rates[kbfDate] = {"2024-01-01"};
        rates[kbfTime] = {"07:00"};
        for (int i = 0; i < 7; ++i) {
            rates[kbfTAXRate].push_back(rateText(kRates[size_t(i)]));
            rates[kbfPtuAttribute].push_back("0");
        }
        s.add(task, E::text(*E::recordFor(type, "4"), rates));
        for (const Daily &d : kDailies) {
            E::Values v;
            qint64 total = 0, tax = 0;
            for (int i = 0; i < 7; ++i) {
                v[kbfSale].push_back(money(d.sale[size_t(i)]));
                v[kbfSaleFromBegin].push_back(money(d.sale[size_t(i)] * d.no));
                v[kbfFlatPTU].push_back("0");
                total += d.sale[size_t(i)];
                if (kRates[size_t(i)] > 0 && kRates[size_t(i)] < 10000)
                    tax += taxOf(d.sale[size_t(i)], kRates[size_t(i)]);
            }
            v[kbfDate] = {d.date.toString(QStringLiteral("yyyy-MM-dd")).toLatin1()};
            v[kbfTime] = {"21:30"};
            v[kbfPLUChgFlg] = {"0"};
            v[kbfNo] = {QByteArray::number(d.no)};
            v[kbfTotalSale] = {money(total)};
            v[kbfTotalVAT] = {money(tax)};
            v[kbfBillCount] = {QByteArray::number(10 + d.no)};
            v[kbfDocCount] = {QByteArray::number(12 + d.no)};
            v[kbfReset] = {"0"};
            v[kbfLastBill] = {QByteArray::number(100 * d.no)};
            v[kbfLastDoc] = {QByteArray::number(100 * d.no + 2)};
            v[kbfRcpCancels] = {"1"};
            v[kbfCancRcpV] = {"2.50"};
            v[kbfSaleFromBeginTax] = {money(tax * d.no)};
            v[kbfSaleFromBeginTotal] = {money(total * d.no)};
            v[kbfCurrencyName] = {"PLN"};
            v[kbfCRC] = {"0123456789ABCDEF"};
            v[kbfDateTimeOfFirstSale] = {d.date.toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + " 08:00"};
            v[kbfDateTimeOfLastSale] = {d.date.toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + " 21:00"};
            v[kbfPLUChgCount] = {"0"};
            v[kbfFlatPTUTotal] = {"0"};
            v[kbfFlatRateTotal] = {"0"};
            v[kbfFlatTotal] = {"0"};
            v[kbfPtuSign] = {"00"};
            v[kbfFlatPtuSign] = {"00"};
            const QByteArray date = d.date.toString(QStringLiteral("yyyyMMdd")).toLatin1();
            s.add(task, E::text(*E::recordFor(type, "1"), v), d.no, date);
            if (d.no == 1) {
                E::Values r;
                r[kbfDate] = {"2024-01-03"};
                r[kbfTime] = {"06:15"};
                r[kbfReset] = {"1"};
                r[kbfNo] = {"7"};
                r[kbfResetType] = {"0"};
                r[kbfResetKind] = {"0001"};
                r[kbfSaleAfterReset] = {"0000"};
                s.add(task, E::text(*E::recordFor(type, "2"), r), -1, "20240103");
            }
        }
    }
    return s;
}

std::string familyName(const ::testing::TestParamInfo<std::tuple<Link, int>> &i)
{
    return std::string(std::get<0>(i.param) == Link::Pty ? "Pty" : "Tcp") + kFamilies[std::get<1>(i.param)].name;
}

// The emulated register on its link, the main window that opened the link for a register.
class CashHarness
{
public:
    CashHarness(Link link, CashRegisterScenario scenario)
        : emulator(std::move(scenario)),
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
        RuvikDevice().Timings.Reception = 1500;
        RuvikDevice().Timings.TcpRead = 1500;
        RuvikDevice().Timings.RecoveryPause = 50;
    }
    ~CashHarness()
    {
        main.reset();
        RuvikDevice().CloseComPort();
        RuvikDevice().Disconnect();
        RuvikDevice().Timings = TRuvikTimings();
        FPrinter().Close(false);
        FPrinter().SetUseTCPConnection(false);
        Config().CopyFrom(saved);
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
    QString fmFolder() const { return dataFolder() + QStringLiteral("FMData/") + QString::fromLatin1(kUnique) + QLatin1Char('/'); }
    QString cdFolder() const { return dataFolder() + QStringLiteral("CDData/") + QString::fromLatin1(kUnique) + QLatin1Char('/'); }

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

} // namespace

TEST_P(CashFiscalMemoryReadOut, EveryFamilyStoresAndPrintsItsReports)
{
    const Family &f = kFamilies[std::get<1>(GetParam())];
    CashHarness h(std::get<0>(GetParam()), scenarioOf(f));
    for (const bool byDate : {false, true}) {
        SCOPED_TRACE(byDate ? "by dates" : "by numbers");
        TZELKBPrinoutsForm *w = h.window(::CashFiscalMemory);
        if (byDate) {
            w->RangeType = rtFromDate;
            w->FromDate = DateTime::fromQDate(QDate(2024, 1, 3));
            w->ToDate = DateTime::fromQDate(QDate(2024, 1, 31));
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

        // The request went out with the family's packet and the range as the register reads it.
        const auto starts = h.emulator.startPackets();
        ASSERT_FALSE(starts.isEmpty());
        EXPECT_EQ(starts.last().task, taskOf(byDate ? f.byDate : f.byNumber));
        EXPECT_EQ(starts.last().first.trimmed(), byDate ? QByteArray("240103") : QByteArray("1"));

        const QList<Daily> want = byDate ? kDailies.mid(1) : kDailies;
        ASSERT_EQ(w->PrintoutsSet->count(), want.size());
        EXPECT_EQ(w->DeviceFolder, h.fmFolder());
        for (int i = 0; i < want.size(); ++i) {
            const Daily &d = want[i];
            SCOPED_TRACE(d.no);
            const TPrintoutRow &row = w->PrintoutsSet->row(i);
            EXPECT_EQ(row.PrintoutNo, d.no);
            EXPECT_EQ(DateTime::toQDate(row.Date), d.date);
            const QList<QByteArray> lines = fileLines(row.File);
            ASSERT_FALSE(lines.isEmpty()) << row.File.toStdString();
            for (const QByteArray &l : lines)
                EXPECT_LE(l.size(), f.lineLen) << l.toStdString();
            // Each taxed letter's tax and the total tax, as computed here from the sale.
            qint64 tax = 0;
            for (int k = 0; k < 4; ++k) {
                const qint64 t = taxOf(d.sale[size_t(k)], kRates[size_t(k)]);
                tax += t;
                if (d.sale[size_t(k)] == 0 || kRates[size_t(k)] == 0)
                    continue;
                const QByteArray line = lineStarting(lines, cp("Kwota PTU ") + char('A' + k) + ' ');
                ASSERT_FALSE(line.isEmpty()) << k;
                EXPECT_EQ(GetLastCurr(line), Currency::fromRaw(t * 100)) << line.toStdString();
            }
            const QByteArray sum = lineStarting(lines, cp("Suma PTU"));
            ASSERT_FALSE(sum.isEmpty());
            EXPECT_EQ(GetLastCurr(sum), Currency::fromRaw(tax * 100)) << sum.toStdString();
        }
        // The tax change, the reports and the reset, each in a record file of its own.
        const QStringList records = QDir(h.fmFolder()).entryList({QStringLiteral("*.fmr")}, QDir::Files, QDir::Name);
        EXPECT_EQ(records.size(), byDate ? 4 : 5);
        if (!byDate) {
            // The reset after report 1 carries none of the report's number or totals,
            // and report 2 counts it.
            const RFMRecord reset = LoadFromFMRecFromFile(h.fmFolder() + QStringLiteral("0003.fmr"));
            EXPECT_TRUE(reset.RecordType == fmrtRAMReset || reset.RecordType == fmrtRAMReset2013);
            EXPECT_EQ(reset.ReportNumber, QByteArray());
            EXPECT_EQ(reset.TotalSale, QByteArray());
            EXPECT_EQ(reset.Total['A'], QByteArray());
            EXPECT_EQ(reset.ResetNumber, QByteArray("7"));
            EXPECT_EQ(LoadFromFMRecFromFile(h.fmFolder() + QStringLiteral("0004.fmr")).ResetCount, QByteArray("1"));
        }
        TDeviceInfo info;
        ASSERT_TRUE(info.LoadFromFile(h.fmFolder() + QStringLiteral("device.xml")));
        EXPECT_EQ(info.LineLen, f.lineLen);
        EXPECT_EQ(info.NIP, QByteArray("5250001009"));
        EXPECT_FALSE(w->RangeReportLines().isEmpty());

        // The stored folder reopened shows the same rows.
        TZELKBPrinoutsForm *again = h.window(FMData);
        again->DeviceFolder = h.fmFolder();
        again->OpenData();
        ASSERT_EQ(again->PrintoutsSet->count(), w->PrintoutsSet->count());
        for (int i = 0; i < want.size(); ++i)
            EXPECT_EQ(again->PrintoutsSet->row(i).PrintoutNo, w->PrintoutsSet->row(i).PrintoutNo);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, CashFiscalMemoryReadOut,
                         ::testing::Values(std::make_tuple(Link::Tcp, 0), std::make_tuple(Link::Pty, 1),
                                           std::make_tuple(Link::Tcp, 2), std::make_tuple(Link::Tcp, 3),
                                           std::make_tuple(Link::Pty, 4), std::make_tuple(Link::Tcp, 5)),
                         familyName);

// A register that falls silent, and Esc during the transfer, leave the earlier folder whole.
TEST(CashFiscalMemoryFailures, SilenceAndEscLeaveTheEarlierFolderWhole)
{
    CashHarness h(Link::Tcp, scenarioOf(kFamilies[1]));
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
    h.emulator.setFaults({});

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
    h.emulator.setFaults({});

    // Esc while the register sends its reports (pressed as the request arrives).
    h.escOnRequest("z#00");
    TZELKBPrinoutsForm *esc = h.window(::CashFiscalMemory);
    esc->RangeType = rtFromNumber;
    esc->FromNo = 1;
    esc->ToNo = 3;
    EXPECT_FALSE(CashHarness::errorOf(esc).isEmpty());
    EXPECT_EQ(ReadOutHarness::snapshot(h.fmFolder()), earlier);
    EXPECT_EQ(esc->PrintoutsSet->count(), 0);
    EXPECT_EQ(QDir(h.dataFolder() + QStringLiteral("FMData"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QString::fromLatin1(kUnique)});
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
    return b.bytes();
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
    QByteArray file1 = eCopyFile(1, QDate(2024, 1, 2));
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

    // The register's scenario: files by name, the range by numbers and dates, the cache.
    CashRegisterScenario scenario(bool repeatPacket = false) const
    {
        CashRegisterScenario s = scenarioOf(kFamilies[1]);
        for (const TRuvikPacketType type : {kptECopyByNo, kptECopyByDate}) {
            QList<QByteArray> packets = filePackets("0001.txt", file1, type) + filePackets("0117.txt", file2, type);
            if (repeatPacket)
                packets.insert(packets.size() - 1, packets.at(packets.size() - 2));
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
        EXPECT_EQ(stored.value(QStringLiteral("0001/0001.txt")), fx.file1);
        EXPECT_EQ(stored.value(QStringLiteral("0100/0117.txt")), fx.file2);
        EXPECT_EQ(stored.value(QStringLiteral("idhist.txt")), fx.history);
        EXPECT_EQ(stored.value(QStringLiteral("id.txt")), fx.current);
        EXPECT_EQ(stored.size(), 4) << QStringList(stored.keys()).join(QLatin1Char(' ')).toStdString();
        ASSERT_EQ(w->PrintoutsSet->count(), 2);
        EXPECT_EQ(w->PrintoutsSet->row(0).PrintoutNo, 1);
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
// kept.
TEST(CashECopy, ACutTransferAndEscLeaveTheEarlierDownloadWhole)
{
    const ECopyFixture fx;
    CashHarness h(Link::Tcp, fx.scenario());
    fx.serveFiles(h.emulator);
    const auto readOut = [&h] {
        TZELKBPrinoutsForm *w = h.window(CDCardCashTransmission);
        w->RangeType = rtFromNumber;
        w->FromNo = 1;
        w->ToNo = 200;
        return CashHarness::errorOf(w);
    };
    ASSERT_EQ(readOut(), QString());
    const QMap<QString, QByteArray> earlier = ReadOutHarness::snapshot(h.cdFolder());
    ASSERT_EQ(earlier.size(), 4);

    // Every answer ends after its second packet: the media lists and the first file are cut.
    CashRegisterEmulator::Faults cut;
    cut.eotInsteadOfFrame = 3;
    h.emulator.setFaults(cut);
    EXPECT_EQ(readOut(), QString());
    EXPECT_EQ(ReadOutHarness::snapshot(h.cdFolder()), earlier);
    h.emulator.setFaults({});

    // Esc while the register sends the range.
    h.escOnRequest("@#02");
    h.ui.allowAnyBox();
    EXPECT_FALSE(readOut().isEmpty());
    EXPECT_EQ(ReadOutHarness::snapshot(h.cdFolder()), earlier);
    EXPECT_EQ(QDir(h.dataFolder() + QStringLiteral("CDData"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QString::fromLatin1(kUnique)});
}

// A packet the register sends twice fails its file, which is not written; the
// other files are, and the user is told which file was dropped.
TEST(CashECopy, ARepeatedPacketFailsItsFile)
{
    const ECopyFixture fx;
    CashHarness h(Link::Tcp, fx.scenario(true));
    fx.serveFiles(h.emulator);
    h.ui.expectBox(QStringLiteral("0117.txt"));
    TZELKBPrinoutsForm *w = h.window(CDCardCashTransmission);
    w->RangeType = rtFromNumber;
    w->FromNo = 1;
    w->ToNo = 200;
    ASSERT_EQ(CashHarness::errorOf(w), QString());
    EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());
    const QMap<QString, QByteArray> stored = ReadOutHarness::snapshot(h.cdFolder());
    EXPECT_EQ(stored.value(QStringLiteral("0001/0001.txt")), fx.file1);
    EXPECT_FALSE(stored.contains(QStringLiteral("0100/0117.txt")));
    EXPECT_EQ(w->PrintoutsSet->count(), 1);
}

// The automatic download of a register: its electronic copy stored under the
// download folder, announced once; a second tick brings nothing new.
TEST(CashAutoDownload, ATickStoresTheRegistersElectronicCopy)
{
    const ECopyFixture fx;
    CashHarness h(Link::Tcp, fx.scenario());
    fx.serveFiles(h.emulator);
    QTemporaryDir target;
    Config().AutoDownload = true;
    Config().AutoDownloadInteval = 600;
    Config().DownloadAfterEnabled = false;
    Config().Directory = target.path();
    Config().CloseAfterDownload = false;
    Config().CloseIfNoData = false;
    int terminations = 0;
    h.main->FTerminate = [&terminations] { ++terminations; };

    h.main->AutoDownloadTimerTimer();
    EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
    const QString folder = target.path() + QLatin1Char('/') + QString::fromLatin1(kUnique) + QLatin1Char('/');
    const QMap<QString, QByteArray> files = ReadOutHarness::snapshot(folder);
    EXPECT_EQ(files.value(QStringLiteral("0001/0001.txt")), fx.file1);
    EXPECT_EQ(files.value(QStringLiteral("0100/0117.txt")), fx.file2);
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
    CashHarness h(Link::Pty, scenarioOf(kFamilies[2]));
    using W = TZELKBSelectSourceForm;
    auto wizard = std::make_unique<W>(h.main.get());
    wizard->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard->LoadTimer->isActive(); }, 1000));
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
}
