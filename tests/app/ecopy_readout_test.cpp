// The printer's electronic copy in the printouts window end to end: the
// fiscal-printer emulator with an electronic copy, on a pseudo-terminal and
// on TCP (in R58 packets); imports by report numbers, by dates, of new data
// only, of the internal copy and of the cache; the device folder compared
// byte for byte with what the emulator served; the media list and the rows.
// Then what must not damage a stored copy: Esc, a printer that falls silent,
// packets that come late, a report missing inside the medium's list, a copy
// onto itself; and the stored folders opened again; the wizard while a
// transfer runs; the staged folder that keeps the top level.
#include "tests/app/ReadOutHarness.h"

#include "app/SearchReceiptPanel.h"
#include "app/SelectSourceForm.h"
#include "app/StagedFolder.h"
#include "foundation/widgets/QtUi.h"
#include "foundation/CodePage.h"
#include "foundation/Exceptions.h"
#include "printer/PrinterProtocol.h"
#include "records/IDFileReader.h"
#include "records/ReportFileHeader.h"
#include "tests/emulators/AdapterChip.h"
#include "tests/emulators/ECopySample.h"
#include "tests/emulators/ECopyServer.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTabWidget>
#include <QTemporaryDir>

#include <optional>

namespace {

const QByteArray UN = "ABC1234567890";

QString hundreds(int n)
{
    int h = n / 100 + 1;
    if (h > 1)
        h = (h - 1) * 100;
    return QStringLiteral("%1").arg(h, 4, 10, QLatin1Char('0'));
}

// Where a download stores report n of a printer in fiscal mode (the emulator's
// standard printer), and of one out of it.
QString reportPath(int n, const char *ext = ".bz")
{
    return hundreds(n) + QLatin1Char('/') + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0')) + QLatin1StringView(ext);
}

QList<int> rowNumbers(const TZELKBPrinoutsForm *w)
{
    QList<int> r;
    for (const TPrintoutRow &row : w->PrintoutsSet->rows())
        r << row.PrintoutNo;
    return r;
}

QList<int> range(int from, int to)
{
    QList<int> r;
    for (int i = from; i <= to; ++i)
        r << i;
    return r;
}

QStringList comboItems(const QComboBox *c)
{
    QStringList l;
    for (int i = 0; i < c->count(); ++i)
        l << c->itemText(i);
    return l;
}

class ECopyReadOut : public ::testing::TestWithParam<LinkCase>
{
protected:
    void SetUp() override
    {
        h = std::make_unique<ReadOutHarness>(GetParam());
        server = std::make_unique<ECopyServer>(h->emulator);
        loadSampleCopy(*server, UN, 1, 10);
    }
    void TearDown() override
    {
        server.reset();
        h.reset();
    }

    // A download the printer holds with XOFF, broken off by Esc.
    void heldWriteEndsOnEsc(bool adapter);

    QString eCopyFolder() const { return h->dataFolder() + QStringLiteral("CDData/") + QString::fromLatin1(UN) + QLatin1Char('/'); }

    TZELKBPrinoutsForm *importWindow(TSourceTypes source = SDCardTransmission)
    {
        TZELKBPrinoutsForm *w = h->newWindow();
        w->FSourceIndex = source;
        w->RangeType = rtFromNumber;
        w->FromNo = 0;
        w->ToNo = MaxDailyReportNo;
        w->FUpdateStatus = [this](const QByteArray &, const QByteArray &m, int) { h->statuses << m; };
        w->FUpdateProgress = [this](int c, int m) { progress << std::make_pair(c, m); };
        return w;
    }
    // Everything of the copy, as the wizard's "Wszystko" asks.
    TZELKBPrinoutsForm *importAll()
    {
        TZELKBPrinoutsForm *w = importWindow();
        w->FullRange = true;
        w->OpenData();
        return w;
    }
    // The daily report numbers the printer was asked for, in order.
    QList<int> reportsAsked() const
    {
        QList<int> r;
        for (const ECopyServer::Transfer &t : server->transfers().mid(seen))
            if (t.kind == 5 && !t.folder.isEmpty())
                r << t.name.left(4).toInt();
        return r;
    }
    QStringList rootFilesAsked() const
    {
        QStringList r;
        for (const ECopyServer::Transfer &t : server->transfers().mid(seen))
            if (t.kind == 5 && t.folder.isEmpty())
                r << QString::fromLatin1(t.name);
        return r;
    }
    void expectNoBoxes() const
    {
        EXPECT_TRUE(h->ui.boxes().isEmpty()) << h->ui.boxTexts().join(QLatin1Char('|')).toStdString();
    }
    // A changed copy on the printer: a later download would change every file.
    void changeThePrintersCopy()
    {
        for (int n = 1; n <= 10; ++n)
            server->setReportFile(n, server->reportFile(n) + "\r\n");
    }

    std::unique_ptr<ReadOutHarness> h;
    std::unique_ptr<ECopyServer> server;
    QList<std::pair<int, int>> progress;
    qsizetype seen = 0; // transfers before this count are an earlier import's
    void forgetEarlierTransfers() { seen = server->transfers().size(); }
};

} // namespace

TEST_P(ECopyReadOut, AnImportByNumbersStoresTheFilesAsThePrinterServedThem)
{
    TZELKBPrinoutsForm *w = importWindow();
    w->FromNo = 3;
    w->ToNo = 7;
    w->OpenData();
    expectNoBoxes();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Pliki kopii elektronicznej - ABC1234567890"));
    EXPECT_TRUE(w->FNewData);
    EXPECT_EQ(reportsAsked(), range(3, 7));
    EXPECT_EQ(rootFilesAsked(), (QStringList{QStringLiteral("id.txt"), QStringLiteral("idhist.txt")}));
    // A printer in fiscal mode is asked on its fiscal drive for its ".bz" files.
    for (const ECopyServer::Transfer &t : server->transfers())
        if (t.kind == 5 && !t.folder.isEmpty()) {
            EXPECT_EQ(t.folder, "2:-BC12345.678\\0001");
            EXPECT_TRUE(t.name.endsWith(".bz")) << t.name.constData();
            EXPECT_TRUE(t.found) << t.name.constData();
        }

    // Byte for byte what the printer holds, in the hundreds folder; the media lists at the top.
    const QString dev = eCopyFolder();
    QMap<QString, QByteArray> expected{{QStringLiteral("id.txt"), server->rootFile("id.txt")},
                                       {QStringLiteral("idhist.txt"), server->rootFile("idhist.txt")}};
    for (int n = 3; n <= 7; ++n)
        expected[reportPath(n)] = server->reportFile(n);
    EXPECT_EQ(ReadOutHarness::snapshot(dev), expected);
    EXPECT_FALSE(QFileInfo::exists(TStagedFolder::stagingPathOf(dev)));

    // One row per file; the media list from the history; the first file shown.
    EXPECT_EQ(rowNumbers(w), range(3, 7));
    EXPECT_EQ(w->PrintoutsSet->row(0).File, dev + reportPath(3));
    TIDFileReader history;
    ASSERT_TRUE(history.LoadFromFile(dev + QStringLiteral("idhist.txt"), false));
    QStringList media{QStringLiteral("Wszystkie")};
    for (int k = 1; k <= history.Count(); ++k)
        media << QStringLiteral("Karta nr %1").arg(k);
    EXPECT_EQ(comboItems(w->DevicesCB), media);
    EXPECT_EQ(w->DevicesCB->currentIndex(), 0);
    EXPECT_TRUE(w->CardListPanel->isVisibleTo(w));
    EXPECT_FALSE(w->PrintoutsEdit->toPlainText().isEmpty());
    EXPECT_TRUE(w->PrintoutsEdit->toPlainText().contains(QStringLiteral("Chleb")));
    // The report generator is set to the files' range.
    EXPECT_EQ(w->FromNo, 3);
    EXPECT_EQ(w->ToNo, 7);
    EXPECT_TRUE(w->ReceiptRangeCaption().startsWith(QStringLiteral("  Zakres nr wydruku (")));

    // Status per report and per packet, the bar per report, "Koniec" last.
    EXPECT_TRUE(h->statuses.contains("Pobieranie raportu nr 3"));
    EXPECT_TRUE(std::any_of(h->statuses.cbegin(), h->statuses.cend(),
                            [](const QByteArray &s) { return s.startsWith(cp("Przesłano: ")); }));
    EXPECT_EQ(h->statuses.last(), QByteArray("Koniec"));
    EXPECT_EQ(progress, (QList<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}}));
    EXPECT_FALSE(FPrinter().OnProgressCallback());
}

// A range of one report: its bar has a length (a maximum of 0 would be the
// style's busy bar, animating until the read-out ends) and is full once it came.
TEST_P(ECopyReadOut, ARangeOfOneReportGivesTheBarALength)
{
    TZELKBPrinoutsForm *w = importWindow();
    w->FromNo = 4;
    w->ToNo = 4;
    w->OpenData();
    expectNoBoxes();
    EXPECT_EQ(reportsAsked(), range(4, 4));
    EXPECT_EQ(progress, (QList<std::pair<int, int>>{{1, 1}}));
}

TEST_P(ECopyReadOut, EverythingMeansTheCurrentMediumsReports)
{
    TZELKBPrinoutsForm *w = importAll();
    expectNoBoxes();
    // id.txt names reports 1 to 10: no request beyond them.
    EXPECT_EQ(reportsAsked(), range(1, 10));
    EXPECT_EQ(rowNumbers(w), range(1, 10));
}

TEST_P(ECopyReadOut, ANewDataOnlyImportFetchesWhatCameSinceAndSaysWhenNothingDid)
{
    importAll();
    const auto stored = ReadOutHarness::snapshot(eCopyFolder());
    forgetEarlierTransfers();
    h->statuses.clear();

    TZELKBPrinoutsForm *again = importWindow();
    again->OnlyNew = true;
    again->OpenData();
    expectNoBoxes();
    EXPECT_FALSE(again->FNewData);
    EXPECT_TRUE(reportsAsked().isEmpty());
    EXPECT_EQ(h->statuses.last(), cp("Koniec, brak nowych danych"));
    EXPECT_EQ(rowNumbers(again), range(1, 10)); // the stored files stay listed
    EXPECT_EQ(ReadOutHarness::snapshot(eCopyFolder()), stored);

    // The printer has printed report 11 since.
    server->clear();
    loadSampleCopy(*server, UN, 1, 11);
    forgetEarlierTransfers();
    TZELKBPrinoutsForm *later = importWindow();
    later->OnlyNew = true;
    later->OpenData();
    expectNoBoxes();
    EXPECT_TRUE(later->FNewData);
    EXPECT_EQ(reportsAsked(), QList<int>{11});
    EXPECT_EQ(rowNumbers(later), range(1, 11));
    EXPECT_EQ(ReadOutHarness::snapshot(eCopyFolder()).value(reportPath(11)), server->reportFile(11));
}

// "Nowe dane" lists the stored files to know where the new ones begin; a
// download another copy of the program runs now is refused after that: the
// window lists nothing (it read nothing), so the wizard does not keep it.
TEST_P(ECopyReadOut, ANewDataImportRefusedListsNothing)
{
    importAll();
    const auto stored = ReadOutHarness::snapshot(eCopyFolder());
    QLockFile other(TDeviceReadLock::lockPathOf(eCopyFolder()));
    other.setStaleLockTime(0);
    ASSERT_TRUE(other.tryLock(0));
    TZELKBPrinoutsForm *w = importWindow();
    w->OnlyNew = true;
    EXPECT_TRUE(readOutError(w).startsWith(QStringLiteral("Inna kopia programu odczytuje teraz urządzenie")));
    EXPECT_TRUE(w->PrintoutsSet->isEmpty());
    EXPECT_EQ(ReadOutHarness::snapshot(eCopyFolder()), stored);
}

// "Nowe dane" asks the printer for the report after the stored ones: a
// printer that goes away before anything of it came (it falls silent, or the
// link is lost before the request goes out) is said to have gone while the
// download checked for new files, naming no file it may not hold. The stored
// copy stays as it was.
TEST_P(ECopyReadOut, ANewDataImportLosingThePrinterWhileItChecksNamesNoFile)
{
    importAll();
    const QString dev = eCopyFolder();
    const auto stored = ReadOutHarness::snapshot(dev);
    server->clear();
    loadSampleCopy(*server, UN, 1, 11); // report 11 is new
    h->shortenReplyTimeout(200);
    const QString lostCause = GetParam().link == Link::Tcp
        ? QStringLiteral("Urządzenie 127.0.0.1:%1 zamknęło połączenie TCP (odczyt).").arg(h->peer.port())
        : QStringLiteral("błąd wejścia/wyjścia urządzenia (5).");
    const struct
    {
        const char *name;
        bool dropLink; // else the printer falls silent
        QString error;
    } cases[] = {
        {"silent", false, QStringLiteral("Drukarka przestała odpowiadać podczas sprawdzania, czy ma nowe pliki.")},
        {"link lost", true,
         QStringLiteral("Utracono połączenie z drukarką podczas sprawdzania, czy ma nowe pliki: ") + lostCause},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        h->ui.clearBoxes();
        h->ui.allowAnyBox(); // the serial port's own box for the line that hung up
        h->statuses.clear();
        if (!c.dropLink)
            server->goSilentAt(0, server->reportName(11));
        TZELKBPrinoutsForm *w = importWindow();
        w->OnlyNew = true;
        w->FUpdateStatus = [&](const QByteArray &, const QByteArray &m, int) {
            h->statuses << m;
            if (c.dropLink && m == "Pobieranie raportu nr 11")
                h->peer.closeLink();
        };
        EXPECT_EQ(readOutError(w), c.error);
        EXPECT_EQ(fromCp1250(h->statuses.last()), QStringLiteral("Koniec. Odczyt został przerwany: ") + c.error);
        EXPECT_EQ(ReadOutHarness::snapshot(dev), stored);
        EXPECT_EQ(rowNumbers(w), range(1, 10));
        if (c.dropLink)
            break; // the pseudo-terminal's peer is done once its line hung up
        server->clearFaults();
    }
}

// "Nowe dane" started by hand: the first new report, begun and broken off
// (a packet spoilt through both passes), is not passed over for the one
// after it. The download stops there: the box and the status line name it,
// the stored copy stays as it was, and the same import once the printer is
// whole stores it and the rest.
TEST_P(ECopyReadOut, ANewDataImportStopsAtAFirstNewReportBrokenOffAndTheNextOneStoresIt)
{
    importAll();
    const QString dev = eCopyFolder();
    const auto stored = ReadOutHarness::snapshot(dev);
    server->clear();
    loadSampleCopy(*server, UN, 1, 12); // reports 11 and 12 are new
    h->shortenReplyTimeout(1000);
    server->addFault(ECopyServer::Fault::BadChecksum, 1, -1, 0, server->reportName(11));
    h->statuses.clear();
    h->ui.expectBox(QStringLiteral("Drukarka zaczęła przesyłać raport nr 11, ale nie przekazała go w całości"));
    TZELKBPrinoutsForm *w = importWindow();
    w->OnlyNew = true;
    w->OpenData();
    EXPECT_TRUE(h->ui.pendingExpectations().isEmpty());
    EXPECT_EQ(h->statuses.last(), cp("Nie odczytano raportu nr 11; zapisano raportów: 0"));
    EXPECT_EQ(w->FReportNotFetched, 11);
    EXPECT_FALSE(w->FNewData);
    EXPECT_EQ(ReadOutHarness::snapshot(dev).keys(), stored.keys());
    EXPECT_EQ(rowNumbers(w), range(1, 10));

    server->clearFaults();
    forgetEarlierTransfers();
    h->ui.clearBoxes();
    TZELKBPrinoutsForm *again = importWindow();
    again->OnlyNew = true;
    again->OpenData();
    expectNoBoxes();
    EXPECT_EQ(reportsAsked(), (QList<int>{11, 12}));
    EXPECT_EQ(again->FReportNotFetched, 0);
    EXPECT_EQ(rowNumbers(again), range(1, 12));
    const auto files = ReadOutHarness::snapshot(dev);
    EXPECT_EQ(files.value(reportPath(11)), server->reportFile(11));
    EXPECT_EQ(files.value(reportPath(12)), server->reportFile(12));
}

TEST_P(ECopyReadOut, TheInternalCopyAsksNoMediaListsAndKeepsTheStoredOnes)
{
    importAll();
    const QByteArray idList = ReadOutHarness::snapshot(eCopyFolder()).value(QStringLiteral("id.txt"));
    forgetEarlierTransfers();
    TZELKBPrinoutsForm *w = importWindow(PrinterInternalCard);
    w->FromNo = 1;
    w->ToNo = 3;
    w->OpenData();
    expectNoBoxes();
    EXPECT_TRUE(rootFilesAsked().isEmpty());
    EXPECT_EQ(reportsAsked(), range(1, 3));
    for (const ECopyServer::Transfer &t : server->transfers().mid(seen))
        EXPECT_FALSE(t.folder.startsWith("1:-")) << t.folder.constData(); // the internal copy, not the card
    EXPECT_TRUE(w->windowTitle().startsWith(QStringLiteral("Rekordy pamięci fiskalnej - ")));
    EXPECT_EQ(comboItems(w->DevicesCB), QStringList{QStringLiteral("Wszystkie")});
    EXPECT_EQ(rowNumbers(w), range(1, 3));
    EXPECT_EQ(ReadOutHarness::snapshot(eCopyFolder()).value(QStringLiteral("id.txt")), idList);
}

TEST_P(ECopyReadOut, TheCacheIsStoredAndShownAsOneRow)
{
    importAll();
    TZELKBPrinoutsForm *w = importWindow(PrinterCacheMemory);
    w->OpenData();
    expectNoBoxes();
    const auto files = ReadOutHarness::snapshot(eCopyFolder());
    EXPECT_EQ(files.value(QStringLiteral("cache.txt")), server->cache());
    EXPECT_TRUE(files.contains(QStringLiteral("id.txt"))); // the media lists stay
    ASSERT_EQ(w->PrintoutsSet->count(), 1);
    EXPECT_EQ(w->PrintoutsSet->row(0).PrintoutNo, 1);
    EXPECT_EQ(w->PrintoutsSet->row(0).File, eCopyFolder() + QStringLiteral("cache.txt"));
    EXPECT_TRUE(w->PrintoutsEdit->toPlainText().contains(QStringLiteral("Kawa")));
}

TEST_P(ECopyReadOut, EscAnsweredTakLeavesTheStoredCopyAsItWasAndListsIt)
{
    importAll();
    const QString dev = eCopyFolder();
    const auto before = ReadOutHarness::snapshot(dev);
    ASSERT_EQ(before.size(), 12);
    changeThePrintersCopy();
    TZELKBPrinoutsForm *w = importWindow();
    w->FullRange = true;
    // Esc while the third report is due.
    w->FUpdateProgress = [this](int current, int) {
        if (current == 2)
            h->ui.cancel().set();
    };
    h->ui.expectBox(QStringLiteral("Czy przerwac odczyt?"), mrYes);
    w->OpenData();
    EXPECT_TRUE(h->ui.pendingExpectations().isEmpty());
    EXPECT_EQ(ReadOutHarness::snapshot(dev), before);
    EXPECT_FALSE(QFileInfo::exists(TStagedFolder::stagingPathOf(dev)));
    // The window shows what the device folder holds: the earlier download.
    EXPECT_EQ(rowNumbers(w), range(1, 10));
    EXPECT_EQ(w->PrintoutsSet->row(0).File, dev + reportPath(1));
    EXPECT_GE(w->DevicesCB->count(), 2);
    EXPECT_FALSE(w->FNewData);
    EXPECT_TRUE(showsTheSelectedReport(w));
    EXPECT_EQ(h->statuses.last(),
              cp("Koniec. Odczyt został przerwany przez użytkownika; wcześniejsze dane pozostały bez zmian."));
}

TEST_P(ECopyReadOut, APrinterThatFallsSilentLeavesTheStoredCopyAsItWas)
{
    importAll();
    const QString dev = eCopyFolder();
    const auto before = ReadOutHarness::snapshot(dev);
    changeThePrintersCopy();
    h->shortenReplyTimeout(200);
    server->goSilentAt(0, "0004.bz");
    h->ui.allowAnyBox();
    TZELKBPrinoutsForm *w = importWindow();
    w->FullRange = true;
    EXPECT_THROW(w->OpenData(), Exception);
    EXPECT_EQ(ReadOutHarness::snapshot(dev), before);
    EXPECT_FALSE(QFileInfo::exists(TStagedFolder::stagingPathOf(dev)));
    EXPECT_EQ(rowNumbers(w), range(1, 10));
    EXPECT_EQ(w->PrintoutsSet->row(0).File, dev + reportPath(1));
    EXPECT_FALSE(w->FNewData);
    EXPECT_FALSE(FPrinter().OnProgressCallback());
    EXPECT_TRUE(h->statuses.last().startsWith(cp("Koniec. Odczyt został przerwany: "))) << h->statuses.last().constData();
}

// On a serial line the printer stops taking data (XOFF) in the middle of a
// download a person started, and then says nothing: the command it holds
// back waits (the port's own write time-out), the status line says that the
// printer holds the transfer, and Esc, with the port's question answered
// "Tak", ends it at once; the copy stored earlier stays as it was. (Should
// the status never say so, Esc comes after 20 s anyway and the test fails.)
// On a USB adapter whose chip obeys XOFF itself the command waits in the
// chip, and the same holds; the program goes on being pumped all the while
// (the status line is written from the pump, the break ends within moments).
void ECopyReadOut::heldWriteEndsOnEsc(bool adapter)
{
    importAll();
    const QString dev = eCopyFolder();
    const auto before = ReadOutHarness::snapshot(dev);
    changeThePrintersCopy();
    std::optional<AdapterChip> chip;
    if (adapter) {
        chip.emplace();
        h->peer.setAdapter(&*chip);
    }
    h->shortenReplyTimeout(500);
    TZELKBPrinoutsForm *w = importWindow();
    w->FullRange = true;
    std::optional<Deadline> sinceStop;
    w->FUpdateProgress = [&](int current, int) {
        if (current == 2 && !sinceStop) {
            h->peer.stopAfter(0);
            sinceStop.emplace(20000);
        }
    };
    QString held;
    QElapsedTimer sinceEsc;
    h->ui.setPumpHook([&] {
        if (!sinceStop || h->ui.cancel().isSet() || !held.isNull())
            return;
        if (h->ui.statusText().contains(QStringLiteral("XOFF")))
            held = h->ui.statusText();
        if (!held.isNull() || sinceStop->expired()) {
            h->ui.cancel().set();
            sinceEsc.start();
        }
    });
    h->ui.expectBox(QStringLiteral("Czy rzeczywiście chcesz przerwać transmisję?"), mrYes);
    EXPECT_EQ(readOutError(w), QStringLiteral("Komunikacja została przerwana przez użytkownika."));
    EXPECT_LT(sinceEsc.elapsed(), 5000);
    h->ui.setPumpHook({});
    if (chip) {
        EXPECT_GE(chip->heldWrites(), 1);
        h->peer.setAdapter(nullptr);
    }
    EXPECT_TRUE(h->ui.pendingExpectations().isEmpty());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Urządzenie wstrzymało przyjmowanie danych \\(XOFF\\): "
                                                   "transmisja czeka od \\d+ s\\. Esc przerywa\\.$"))
                    .match(held)
                    .hasMatch())
        << held.toStdString();
    EXPECT_EQ(ReadOutHarness::snapshot(dev), before);
    EXPECT_FALSE(QFileInfo::exists(TStagedFolder::stagingPathOf(dev)));
    EXPECT_EQ(rowNumbers(w), range(1, 10));
    EXPECT_FALSE(w->FNewData);
    EXPECT_EQ(h->statuses.last(),
              cp("Koniec. Odczyt został przerwany przez użytkownika; wcześniejsze dane pozostały bez zmian."));
}

TEST_P(ECopyReadOut, AWriteThePrinterHoldsWithXoffSaysSoAndEndsOnEsc)
{
    if (GetParam().link != Link::Pty)
        GTEST_SKIP() << "XOFF stops a serial line only";
    heldWriteEndsOnEsc(false);
}

TEST_P(ECopyReadOut, AWriteAUsbAdapterHoldsForXoffSaysSoAndEndsOnEsc)
{
    if (GetParam().link != Link::Pty)
        GTEST_SKIP() << "XOFF stops a serial line only";
    heldWriteEndsOnEsc(true);
}

TEST_P(ECopyReadOut, PacketsThatComeLateAreStoredOnceAndTheImportGoesOn)
{
    // The printer is slow with the first packet of the media list and the
    // last one of report 4: each comes after the time-out (once the program
    // has asked "again"), and once more as the answer to "again". The import
    // is the same as without the delay. The time-out is long beside a packet
    // that is not late, however busy the machine.
    h->shortenReplyTimeout(2000);
    server->setLateUntilAskedAgain(100);
    const QByteArray report4 = server->reportName(4);
    const int lastOf4 = int((server->reportFile(4).size() - 1) / ECopyServer::SmallPacket);
    server->addFault(ECopyServer::Fault::Late, 0, 1, 0, "id.txt");
    server->addFault(ECopyServer::Fault::Late, lastOf4, 1, 0, report4);
    TZELKBPrinoutsForm *w = importAll();
    expectNoBoxes();
    QMap<QString, QByteArray> expected{{QStringLiteral("id.txt"), server->rootFile("id.txt")},
                                       {QStringLiteral("idhist.txt"), server->rootFile("idhist.txt")}};
    for (int n = 1; n <= 10; ++n)
        expected[reportPath(n)] = server->reportFile(n);
    EXPECT_EQ(ReadOutHarness::snapshot(eCopyFolder()), expected);
    EXPECT_EQ(rowNumbers(w), range(1, 10));
    for (const ECopyServer::Transfer &t : server->transfers()) {
        if (t.name == "id.txt" || t.name == report4)
            EXPECT_GE(t.agains, 1) << t.name.constData(); // the delay did come into play
        else
            EXPECT_EQ(t.agains, 0) << t.name.constData();
    }
}

TEST_P(ECopyReadOut, AFileThePrinterEndsEarlyNeverReplacesTheStoredOne)
{
    importAll();
    const QString dev = eCopyFolder();
    const auto before = ReadOutHarness::snapshot(dev);
    changeThePrintersCopy();
    forgetEarlierTransfers();
    TReportFileHeader header;
    ASSERT_TRUE(ReadHeaderFromFile(dev + reportPath(3), header, true));
    const qint64 announced = qint64(header.PrintoutDataPos) + header.TotalDataSize;
    // Report 3 ends after twelve of its packets (past its header, before the
    // end of its data); on another run report 5 ends inside its header, also
    // where no copy of it was stored before (the box then speaks of none).
    const struct
    {
        int report, packets;
        bool storedBefore;
        QString named;
    } cases[] = {
        {3, 12, true, QStringLiteral("0003.bz (raport nr 3): nadeszło 3072 z %1 bajtów").arg(announced)},
        {5, 4, true, QStringLiteral("0005.bz (raport nr 5): nagłówek pliku nie dał się odczytać (nadeszło 1024 bajtów)")},
        {5, 4, false, QStringLiteral("0005.bz (raport nr 5): nagłówek pliku nie dał się odczytać (nadeszło 1024 bajtów)")},
    };
    ASSERT_GT(header.PrintoutDataPos, 4 * ECopyServer::SmallPacket);
    ASSERT_LT(header.PrintoutDataPos, 12 * ECopyServer::SmallPacket);
    ASSERT_GT(announced, 12 * ECopyServer::SmallPacket);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.report);
        forgetEarlierTransfers();
        h->statuses.clear();
        const QByteArray name = QByteArray::number(c.report).rightJustified(4, '0') + ".bz";
        server->clearFaults();
        server->addFault(ECopyServer::Fault::EndsFile, c.packets - 1, -1, 0, name);
        if (!c.storedBefore) {
            ASSERT_TRUE(QFile::remove(dev + reportPath(c.report)));
        }
        h->ui.expectBox(c.named);
        TZELKBPrinoutsForm *w = importAll();
        EXPECT_TRUE(h->ui.pendingExpectations().isEmpty());
        ASSERT_FALSE(h->ui.boxes().isEmpty());
        EXPECT_EQ(h->ui.boxes().last().text.contains(
                      QStringLiteral("(wcześniej zapisane kopie tych plików pozostały bez zmian)")),
                  c.storedBefore)
            << h->ui.boxes().last().text.toStdString();
        EXPECT_TRUE(h->ui.boxes().last().text.contains(
            QStringLiteral("Pobieranie zatrzymano na raporcie nr %1; zapisano raportów: %2").arg(c.report).arg(c.report - 1)));
        EXPECT_EQ(h->statuses.last(), cp("Przerwany plik raportu nr ") + QByteArray::number(c.report)
                                          + cp("; zapisano raportów: ") + QByteArray::number(c.report - 1));
        // The reports before it are the new ones; it and what follows stay as they were.
        const auto after = ReadOutHarness::snapshot(dev);
        EXPECT_EQ(after.value(reportPath(1)), server->reportFile(1));
        EXPECT_EQ(after.value(reportPath(c.report)),
                  c.storedBefore ? before.value(reportPath(c.report)) : QByteArray());
        EXPECT_EQ(after.contains(reportPath(c.report)), c.storedBefore);
        EXPECT_EQ(after.value(reportPath(10)), before.value(reportPath(10)));
        EXPECT_EQ(reportsAsked(), range(1, c.report));
        EXPECT_EQ(rowNumbers(w), range(1, c.report - 1));
    }
}

// A download that brings no report says what it stored all the same: the
// media lists go into the device folder with the reports, or without them.
TEST_P(ECopyReadOut, ADownloadInWhichEveryReportFailsSaysWhatItStored)
{
    const QString dev = eCopyFolder();
    const QString listsStored = QStringLiteral("; zapisano tylko listy nośników (id.txt, idhist.txt) w folderze urządzenia ")
                                + QDir::toNativeSeparators(dev) + QStringLiteral(".\n");
    const QByteArray id = server->rootFile("id.txt"), idhist = server->rootFile("idhist.txt");
    server->clear();

    // Nothing on the printer: nothing stored.
    h->ui.expectBox(QStringLiteral("Drukarka nie przekazała żadnego pliku raportu z zakresu nr 1 - 10; nic nie "
                                   "zapisano.\nOstatni błąd (raport nr 10): drukarka nie ma tego pliku."));
    TZELKBPrinoutsForm *w = importWindow();
    w->ToNo = 10;
    w->OpenData();
    EXPECT_TRUE(h->ui.pendingExpectations().isEmpty());
    EXPECT_EQ(h->statuses.last(), cp("Koniec, nie pobrano żadnego pliku"));
    EXPECT_TRUE(ReadOutHarness::snapshot(dev).isEmpty());

    // The media lists, naming reports 1 to 10, but none of the reports: a new device folder holds the lists.
    server->setRootFile("id.txt", id);
    server->setRootFile("idhist.txt", idhist);
    h->ui.expectBox(QStringLiteral("Drukarka nie przekazała żadnego pliku raportu z zakresu nr 1 - 10") + listsStored);
    w = importAll();
    EXPECT_TRUE(h->ui.pendingExpectations().isEmpty());
    EXPECT_FALSE(h->ui.boxes().last().text.contains(QStringLiteral("nic nie zapisano")));
    EXPECT_EQ(h->statuses.last(), cp("Koniec, nie pobrano żadnego pliku raportu"));
    EXPECT_FALSE(w->FNewData);
    const auto lists = ReadOutHarness::snapshot(dev);
    EXPECT_EQ(lists, (QMap<QString, QByteArray>{{QStringLiteral("id.txt"), id}, {QStringLiteral("idhist.txt"), idhist}}));

    // The internal copy asks for no media lists: nothing stored, the lists kept.
    h->ui.expectBox(QStringLiteral("z zakresu nr 1 - 3; nic nie zapisano."));
    w = importWindow(PrinterInternalCard);
    w->FromNo = 1;
    w->ToNo = 3;
    w->OpenData();
    EXPECT_TRUE(h->ui.pendingExpectations().isEmpty());
    EXPECT_EQ(ReadOutHarness::snapshot(dev), lists);
}

TEST_P(ECopyReadOut, ADownloadInWhichEveryReportFailsKeepsTheEarlierReports)
{
    importAll();
    const QString dev = eCopyFolder();
    const auto before = ReadOutHarness::snapshot(dev);
    // The media lists still name reports 1 to 10; the printer gives none of them.
    for (int n = 1; n <= 10; ++n)
        server->removeReportFile(n);
    h->statuses.clear();
    h->ui.expectBox(QStringLiteral("Drukarka nie przekazała żadnego pliku raportu z zakresu nr 1 - 10; zapisano tylko "
                                   "listy nośników (id.txt, idhist.txt) w folderze urządzenia ")
                    + QDir::toNativeSeparators(dev)
                    + QStringLiteral(".\nOstatni błąd (raport nr 10): drukarka nie ma tego pliku."));
    TZELKBPrinoutsForm *w = importAll();
    EXPECT_TRUE(h->ui.pendingExpectations().isEmpty());
    EXPECT_EQ(h->ui.boxes().last().icon, MsgIcon::Warning);
    EXPECT_EQ(h->statuses.last(), cp("Koniec, nie pobrano żadnego pliku raportu"));
    EXPECT_FALSE(w->FNewData);
    EXPECT_EQ(ReadOutHarness::snapshot(dev), before);
}

TEST_P(ECopyReadOut, AReportMissingInsideTheMediumsListIsNamedNotTakenForTheEnd)
{
    server->removeReportFile(5);
    h->ui.expectBox(QStringLiteral("nie przekazała raportu nr 5"));
    TZELKBPrinoutsForm *w = importAll();
    EXPECT_TRUE(h->ui.pendingExpectations().isEmpty());
    EXPECT_EQ(h->ui.boxes().last().icon, MsgIcon::Warning);
    EXPECT_TRUE(h->ui.boxes().last().text.contains(QStringLiteral("zapisano raportów: 4")));
    EXPECT_EQ(h->statuses.last(), cp("Nie odczytano raportu nr 5; zapisano raportów: 4"));
    EXPECT_EQ(rowNumbers(w), range(1, 4));
    const auto files = ReadOutHarness::snapshot(eCopyFolder());
    EXPECT_EQ(files.value(reportPath(4)), server->reportFile(4));
    EXPECT_FALSE(files.contains(reportPath(6)));
}

// A report whose packet was given up stops the download, and the box says
// what happened: the printer sent it too late (the emulator says its packet
// went out after the program had asked for the one after it), or never; the
// files not asked for are named, those stored stay. (A packet that comes
// late in the first pass is told by its number and its gap filled by the
// second pass: here the printer loses it in the second pass.)
TEST_P(ECopyReadOut, AReportThatFailsAfterAGiveUpSaysWhetherItCameTooLate)
{
    h->shortenReplyTimeout(300);
    const QByteArray report5 = server->reportName(5);
    const auto lostInTheSecondPass = [&](const QByteArray &name) {
        server->addFault(ECopyServer::Fault::Drop, 1, PrinterProtocol::ECopyRetries + 1, dfHex, name);
    };
    struct Case
    {
        const char *what;
        std::function<void()> fault;
        QString box, status;
        int stored = 4; // the reports stored before it
        bool cameLate = true; // the packet went out after the program had given it up
        int internalTo = 0; // else everything the media lists name: the internal copy (no media list) from 1 to this
    };
    const Case cases[] = {
        {"the first report's second packet comes only after the next one was asked again",
         [&] {
             server->setLateUntilRequests(PrinterProtocol::ECopyRetries + 2);
             server->addFault(ECopyServer::Fault::Late, 1, 1, 0, server->reportName(1));
             lostInTheSecondPass(server->reportName(1));
         },
         QStringLiteral("Drukarka przesłała raport nr 1 za późno: część pliku nadeszła później, niż program na nią "
                        "czekał (Timeout w ustawieniach), i pliku nie zapisano. Pobieranie zatrzymano. Nie pobrano "
                        "plików: 0001.bz, 0002.bz, 0003.bz, 0004.bz, 0005.bz, 0006.bz, 0007.bz, 0008.bz, 0009.bz, "
                        "0010.bz; zapisano raportów: 0."),
         QStringLiteral("Raport nr 1 nadszedł za późno; zapisano raportów: 0"), 0, true},
        {"its second packet comes only after the next one was asked again",
         [&] {
             server->setLateUntilRequests(PrinterProtocol::ECopyRetries + 2); // its "again"s, the next, that again
             server->addFault(ECopyServer::Fault::Late, 1, 1, 0, report5);
             lostInTheSecondPass(report5);
         },
         QStringLiteral("Drukarka przesłała raport nr 5 za późno: część pliku nadeszła później, niż program na nią "
                        "czekał (Timeout w ustawieniach), i pliku nie zapisano. Pobieranie zatrzymano. Nie pobrano "
                        "plików: 0005.bz, 0006.bz, 0007.bz, 0008.bz, 0009.bz, 0010.bz; zapisano raportów: 4."),
         QStringLiteral("Raport nr 5 nadszedł za późno; zapisano raportów: 4"), 4, true},
        {"without a media list, in a range that ends with it: no further file was asked for",
         [&] {
             server->setLateUntilRequests(PrinterProtocol::ECopyRetries + 2);
             server->addFault(ECopyServer::Fault::Late, 1, 1, 0, report5);
             lostInTheSecondPass(report5);
         },
         QStringLiteral("Drukarka przesłała raport nr 5 za późno: część pliku nadeszła później, niż program na nią "
                        "czekał (Timeout w ustawieniach), i pliku nie zapisano. Pobieranie zatrzymano. Nie pobrano "
                        "plików: 0005.bz; zapisano raportów: 4."),
         QStringLiteral("Raport nr 5 nadszedł za późno; zapisano raportów: 4"), 4, true, 5},
        {"its second packet never comes",
         [&] { server->addFault(ECopyServer::Fault::Drop, 1, -1, 0, report5); },
         QStringLiteral("Drukarka zaczęła przesyłać raport nr 5, ale nie przekazała go w całości (brakujących "
                        "części pliku nie udało się pobrać ponownie); pliku nie zapisano. Pobieranie zatrzymano; "
                        "zapisano raportów: 4."),
         QStringLiteral("Nie odczytano raportu nr 5; zapisano raportów: 4"), 4, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        server->clearFaults();
        server->setLateUntilRequests(0);
        c.fault();
        QDir(eCopyFolder()).removeRecursively();
        h->ui.clearBoxes();
        h->ui.allowAnyBox();
        h->statuses.clear();
        TZELKBPrinoutsForm *w = c.internalTo == 0 ? importAll() : importWindow(PrinterInternalCard);
        if (c.internalTo > 0) {
            w->FromNo = 1;
            w->ToNo = c.internalTo;
            w->OpenData();
        }
        const auto files = ReadOutHarness::snapshot(eCopyFolder());
        // The packet is held until the program asks on, so the program has
        // always given it up first: the late branch must be taken.
        EXPECT_EQ(server->lateAfterGiveUp(), c.cameLate ? 1 : 0);
        ASSERT_EQ(h->ui.boxes().size(), 1);
        EXPECT_EQ(h->ui.boxes()[0].text, c.box);
        EXPECT_EQ(fromCp1250(h->statuses.last()), c.status);
        EXPECT_EQ(rowNumbers(w), range(1, c.stored));
        // The device folder holds the reports of this download before it, and none after.
        for (int n = 1; n <= c.stored; ++n)
            EXPECT_EQ(files.value(reportPath(n)), server->reportFile(n)) << n;
        for (int n = c.stored + 1; n <= 10; ++n)
            EXPECT_FALSE(files.contains(reportPath(n))) << n;
    }
}

// A printer out of fiscal mode keeps its reports as ".txt" on its other drive
// and files under its number with '-' first.
TEST_P(ECopyReadOut, APrinterOutOfFiscalModeIsAskedForItsTextFiles)
{
    h->emulator.setStatusByte(0x60);
    TZELKBPrinoutsForm *w = importAll();
    expectNoBoxes();
    EXPECT_EQ(reportsAsked(), range(1, 10));
    for (const ECopyServer::Transfer &t : server->transfers())
        if (t.kind == 5 && !t.folder.isEmpty()) {
            EXPECT_EQ(t.folder, "1:-BC12345.678\\0001");
            EXPECT_TRUE(t.name.endsWith(".txt")) << t.name.constData();
        }
    const QString dev = h->dataFolder() + QStringLiteral("CDData/-BC1234567890/");
    const auto files = ReadOutHarness::snapshot(dev);
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(files.value(reportPath(n, ".txt")), server->reportFile(n)) << n;
    EXPECT_EQ(rowNumbers(w), range(1, 10));
    EXPECT_EQ(w->PrintoutsSet->row(0).File, dev + reportPath(1, ".txt"));
}

TEST_P(ECopyReadOut, AStoredFolderOpensWithItsMediaWhereverItLies)
{
    importAll();
    QTemporaryDir elsewhere;
    const QString copy = elsewhere.path() + QStringLiteral("/kopia/") + QString::fromLatin1(UN) + QLatin1Char('/');
    for (auto [rel, bytes] : ReadOutHarness::snapshot(eCopyFolder()).asKeyValueRange()) {
        QDir().mkpath(QFileInfo(copy + rel).absolutePath());
        QFile f(copy + rel);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    for (const QString &folder : {eCopyFolder(), copy}) {
        SCOPED_TRACE(folder.toStdString());
        const auto before = ReadOutHarness::snapshot(folder);
        TZELKBPrinoutsForm *w = h->newWindow();
        w->FSourceIndex = SDCard;
        w->DeviceFolder = folder;
        w->OpenData();
        expectNoBoxes();
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Pliki kopii elektronicznej - ABC1234567890"));
        EXPECT_EQ(rowNumbers(w), range(1, 10));
        EXPECT_EQ(w->PrintoutsSet->row(0).File, folder + reportPath(1));
        ASSERT_GE(w->DevicesCB->count(), 3);
        EXPECT_EQ(w->DevicesCB->itemText(1), QStringLiteral("Karta nr 1"));
        // The first medium holds reports 1 to 10; the open medium after it none yet.
        w->DevicesCB->setCurrentIndex(1);
        w->SelectCard();
        EXPECT_EQ(rowNumbers(w), range(1, 10));
        EXPECT_EQ(w->PrintoutsSet->row(0).File, folder + reportPath(1));
        w->DevicesCB->setCurrentIndex(2);
        w->SelectCard();
        EXPECT_TRUE(rowNumbers(w).isEmpty());
        w->DevicesCB->setCurrentIndex(0);
        w->SelectCard();
        EXPECT_EQ(rowNumbers(w), range(1, 10));
        // The stored files are searched: the ten invoices of the sample.
        w->SearchPanel->SearchTextEd->setText(QStringLiteral("serwisowa"));
        w->SearchPanel->SearchBTClick();
        ASSERT_EQ(w->SearchPanel->RCPSet->count(), 10);
        EXPECT_EQ(w->SearchPanel->RCPSet->row(9).File, folder + reportPath(10));
        // Opening and choosing media write nothing: the media lists stay.
        EXPECT_EQ(ReadOutHarness::snapshot(folder), before);
    }
}

TEST_P(ECopyReadOut, ACardReadersFolderIsCopiedInAndNeverOntoItself)
{
    QTemporaryDir card;
    const QString source = card.path() + QLatin1Char('/') + QString::fromLatin1(UN) + QLatin1Char('/');
    server->saveFolder(source);
    TZELKBPrinoutsForm *w = h->newWindow();
    w->FSourceIndex = SDCardFileTransmission;
    w->DeviceFolder = source;
    w->OpenData();
    expectNoBoxes();
    EXPECT_EQ(rowNumbers(w), range(1, 10));
    EXPECT_EQ(w->PrintoutsSet->row(0).File, eCopyFolder() + reportPath(1));
    const auto copied = ReadOutHarness::snapshot(eCopyFolder());
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(copied.value(reportPath(n)), server->reportFile(n)) << n;

    // The device folder chosen as its own source: refused, nothing lost.
    TZELKBPrinoutsForm *self = h->newWindow();
    self->FSourceIndex = SDCardFileTransmission;
    self->DeviceFolder = eCopyFolder();
    try {
        self->OpenData();
        ADD_FAILURE() << "a copy onto itself was not refused";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("do samego siebie"))) << e.message().toStdString();
    }
    EXPECT_EQ(ReadOutHarness::snapshot(eCopyFolder()), copied);
}

TEST_P(ECopyReadOut, TheWizardShowsTheTransferWhileItRuns)
{
    showWithTheKeys(h->main.get());
    TZELKBSelectSourceForm wizard(h->main.get());
    wizard.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard.LoadTimer->isActive(); }, KeysBoundMs));
    wizard.DeviceTypeOption1->setChecked(true);
    wizard.NextBT->click();
    wizard.DataTypeCB1->setChecked(true);
    wizard.NextBT->click();
    ASSERT_EQ(wizard.currentPage(), int(TZELKBSelectSourceForm::SelectUniqueIDPage));
    wizard.NextBT->click();
    ASSERT_EQ(wizard.currentPage(), int(TZELKBSelectSourceForm::SelectRangePage));
    wizard.RangeOption4->setChecked(true);
    wizard.FinishBT->click();
    QPointer<TZELKBPrinoutsForm> form = wizard.printoutsForm();
    ASSERT_FALSE(form.isNull());
    EXPECT_EQ(form->FSourceIndex, SDCardTransmission);
    // What the status line and the bar show while the files come.
    QStringList shown;
    QList<int> bar;
    const TUpdateStatus status = form->FUpdateStatus;
    form->FUpdateStatus = [&](const QByteArray &f, const QByteArray &m, int r) {
        status(f, m, r);
        shown << wizard.StatusLB->text();
    };
    const TUpdateProgress progressOf = form->FUpdateProgress;
    form->FUpdateProgress = [&](int c, int m) {
        progressOf(c, m);
        bar << wizard.ImportProgressBar->value();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.FinishBT->text() == QStringLiteral("&Koniec"); }, 60000));
    expectNoBoxes();
    EXPECT_TRUE(shown.contains(QStringLiteral("Pobieranie raportu nr 1")));
    EXPECT_TRUE(std::any_of(shown.cbegin(), shown.cend(),
                            [](const QString &t) { return t.startsWith(QStringLiteral("Przesłano: ")); }));
    EXPECT_EQ(wizard.StatusLB->text(), QStringLiteral("Koniec"));
    ASSERT_EQ(bar.size(), 10);
    EXPECT_TRUE(std::is_sorted(bar.cbegin(), bar.cend()));
    EXPECT_GT(bar.last(), bar.first());
    EXPECT_EQ(form->PrintoutsSet->count(), 10);
    // "Koniec": the window of the read-out has the keys.
    wizard.FinishBT->click();
    EXPECT_TRUE(takesTheKeys(h->main.get(), form));
}

INSTANTIATE_TEST_SUITE_P(Links, ECopyReadOut, ::testing::ValuesIn(kReadOutLinks), linkCaseName);

// ---- Ranges by dates and the slow-link question need printers of their own ---------------------

namespace {

// The standard scenario without its daily reports: the first report of a
// date range then comes from the electronic copy.
PrinterScenario withoutDailyReports()
{
    PrinterScenario s = PrinterScenario::standard();
    std::vector<RFMRecord> kept;
    std::vector<QByteArray> heads;
    for (size_t i = 0; i < s.records.size(); ++i)
        if (s.records[i].RecordType != fmrtNewDailyReport && s.records[i].RecordType != fmrtNewDailyReportWithTotals
            && s.records[i].RecordType != fmrtNewPhmDailyReportWithTotals) {
            kept.push_back(s.records[i]);
            heads.push_back(i < s.heads.size() ? s.heads[i] : QByteArray());
        }
    s.records = kept;
    s.heads = heads;
    s.deriveSummary();
    return s;
}

} // namespace

TEST(ECopyReadOutByDates, RunsPastReport1830AndStopsAfterTheLastDay)
{
    ReadOutHarness h({Link::Tcp, false}, withoutDailyReports());
    ECopyServer server(h.emulator);
    // Reports 1826 to 1835, dated 2 to 11 January 2024.
    loadSampleCopy(server, UN, 1826, 10);
    const auto run = [&](QDate to) {
        TZELKBPrinoutsForm *w = h.newWindow();
        w->FSourceIndex = SDCardTransmission;
        w->RangeType = rtFromDate;
        w->FromDate = DateTime::fromQDate(QDate(2024, 1, 1));
        w->ToDate = DateTime::fromQDate(to);
        w->OpenData();
        return rowNumbers(w);
    };
    EXPECT_EQ(run(QDate(2024, 12, 31)), range(1826, 1835));
    EXPECT_EQ(run(QDate(2024, 1, 5)), range(1826, 1829));
    EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
}

TEST(ECopyReadOutSlowLink, NoToTheSpeedQuestionDownloadsNothing)
{
    PrinterScenario s = PrinterScenario::standard();
    s.setModel("QVZ B E/3.00");
    ReadOutHarness h({Link::Pty, false}, s);
    ECopyServer server(h.emulator);
    loadSampleCopy(server, UN, 1, 3);
    Config().PortSpeed = 19200;
    TZELKBPrinoutsForm *w = h.newWindow();
    w->FSourceIndex = SDCardTransmission;
    w->FullRange = true;
    w->FUpdateStatus = [&](const QByteArray &, const QByteArray &m, int) { h.statuses << m; };
    h.ui.expectBox(QStringLiteral("Niska prędkość komunikacji dla tego urządzenia. Kontynuować ?"), mrNo);
    w->OpenData();
    EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());
    EXPECT_EQ(h.ui.boxes().last().caption, QStringLiteral("Pytanie"));
    EXPECT_TRUE(server.transfers().isEmpty());
    EXPECT_EQ(w->PrintoutsSet->count(), 0);
    EXPECT_EQ(h.statuses.last(), QByteArray("Koniec"));
    EXPECT_TRUE(ReadOutHarness::snapshot(h.dataFolder() + QStringLiteral("CDData/ABC1234567890")).isEmpty());
}

TEST(ECopyProgress, TheStatusTextOfATransfer)
{
    const struct
    {
        qint64 bytes, speed;
        const char *text;
    } cases[] = {
        {0, 0, "Przesłano: 0B , 0 B/s"},
        {1023, 10239, "Przesłano: 1023B , 10239 B/s"},
        {1024, 10240, "Przesłano: 1kB , 10 kB/s"},
        {5000, 300, "Przesłano: 4kB , 300 B/s"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TZELKBPrinoutsForm::ProgressText(c.bytes, c.speed), cp(c.text)) << c.text;
}

// The window after an electronic-copy import, with the media list open, as
// a person sees it (run under Xvfb by ctest; the picture goes into VX_BUILD).
TEST(ECopyScreenshot, DISABLED_WindowAfterAnImportWithTheMediaListOpen)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display";
    ReadOutHarness h({Link::Tcp, false});
    ECopyServer server(h.emulator);
    loadSampleCopy(server, UN, 1, 10);
    h.main->setGeometry(0, 0, 1280, 800);
    h.main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.main.get()));
    TZELKBPrinoutsForm *w = h.newWindow();
    w->FSourceIndex = SDCardTransmission;
    w->FullRange = true;
    w->OpenData();
    ASSERT_EQ(w->PrintoutsSet->count(), 10);
    w->PrintoutsSet->setCurrent(2);
    QTest::qWait(300);
    w->DevicesCB->showPopup();
    QTest::qWait(500);
    const QImage shot = h.main->screen()->grabWindow(0).toImage();
    ASSERT_FALSE(shot.isNull());
    const QString file = QString::fromLocal8Bit(qgetenv("VX_BUILD")) + QStringLiteral("/przegladarka-ecopy-window.png");
    ASSERT_TRUE(shot.save(file));
    std::printf("screenshot: %s\n", qPrintable(file));
    w->DevicesCB->hidePopup();
}

// Esc on the keyboard during a download, as a person presses it: X key
// events through xdotool on a virtual display (run by ctest under Xvfb), the
// program's own Qt boxes. Over TCP the transfer ends at once with the
// driver's box; on a serial line the port asks first, and its question is
// answered with the keys too: Return ("Tak") breaks off, Esc ("Nie") goes
// on. A break leaves the earlier download byte for byte and lists it.
TEST(ECopyEsc, DISABLED_RealKeysDuringADownloadOnEachLink)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs xdotool";
    const QString tcpBox = QStringLiteral("Błędna komunikacja z drukarką przerwana przez użytkownika");
    const QString portQuestion = QStringLiteral("Czy rzeczywiście chcesz przerwać transmisję?");
    const struct
    {
        Link link;
        const char *answer; // the key that answers the box
        QString box;
        bool completes;     // the download goes on to its end
    } cases[] = {
        {Link::Tcp, "Return", tcpBox, false},
        {Link::Pty, "Return", portQuestion, false},
        {Link::Pty, "Escape", portQuestion, true},
    };
    const auto keys = [](const char *key) { QProcess::startDetached(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(key)}); };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.link == Link::Tcp ? "TCP, " : "serial line, ") << c.answer);
        ReadOutHarness h({c.link, false});
        ECopyServer server(h.emulator);
        loadSampleCopy(server, UN, 1, 10);
        // The earlier download, whole; the printer's copy has changed since.
        TZELKBPrinoutsForm *earlier = h.newWindow();
        earlier->FSourceIndex = SDCardTransmission;
        earlier->FullRange = true;
        earlier->OpenData();
        const QString dev = h.dataFolder() + QStringLiteral("CDData/") + QString::fromLatin1(UN) + QLatin1Char('/');
        const auto before = ReadOutHarness::snapshot(dev);
        ASSERT_EQ(before.size(), 12);
        for (int n = 1; n <= 10; ++n)
            server.setReportFile(n, server.reportFile(n) + "\r\n");
        // The printer holds its answers from the third report on until the
        // box has been answered, so Esc lands while an answer is awaited
        // however slowly the key comes; the time-out only bounds the wait.
        h.shortenReplyTimeout(60000);

        // The program's own boxes and pump from here on.
        QtUi qtui;
        qtui.setMainWindow(h.main.get());
        struct Installed
        {
            UiServices *prev;
            ~Installed() { setUiServices(prev); }
        } installed{setUiServices(&qtui)};
        h.main->setGeometry(0, 0, 1024, 700);
        h.main->show();
        h.main->activateWindow();
        ASSERT_TRUE(waitForTheKeys(h.main.get()));

        QStringList shown;
        QTimer watch;
        watch.setInterval(50);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // The key goes to the box once it has the keyboard: a key sent
            // before (a busy machine shows the box slowly) would be lost.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || box->property("answered").toBool() || !hasTheKeys(box))
                return;
            box->setProperty("answered", true);
            shown << box->text();
            keys(c.answer);
            h.peer.releaseHeld(); // what the printer answers waits for the box to go
        });
        watch.start();

        TZELKBPrinoutsForm *w = h.newWindow();
        w->FSourceIndex = SDCardTransmission;
        w->FullRange = true;
        QByteArrayList statuses;
        bool pressed = false;
        w->FUpdateStatus = [&](const QByteArray &, const QByteArray &m, int) {
            statuses << m;
            if (!pressed && m == "Pobieranie raportu nr 3") {
                pressed = true;
                h.peer.holdNextAnswer();
                EXPECT_TRUE(hasTheKeys(h.main.get())) << "Esc would go elsewhere";
                keys("Escape");
            }
        };
        QString error;
        try {
            w->OpenData();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        watch.stop();
        EXPECT_TRUE(pressed);
        EXPECT_EQ(shown, QStringList{c.box});
        const auto after = ReadOutHarness::snapshot(dev);
        if (c.completes) {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            for (int n = 1; n <= 10; ++n)
                EXPECT_EQ(after.value(reportPath(n)), server.reportFile(n)) << n;
            EXPECT_TRUE(w->FNewData);
            EXPECT_EQ(statuses.last(), QByteArray("Koniec"));
        } else {
            EXPECT_FALSE(error.isEmpty());
            EXPECT_EQ(after, before);
            EXPECT_FALSE(w->FNewData);
            EXPECT_EQ(statuses.last(), cp("Koniec. Odczyt został przerwany przez użytkownika; wcześniejsze dane "
                                          "pozostały bez zmian."));
        }
        EXPECT_FALSE(QFileInfo::exists(TStagedFolder::stagingPathOf(dev)));
        // Listed: the earlier files after a break, the new ones after a whole download.
        EXPECT_EQ(rowNumbers(w), range(1, 10));
        EXPECT_EQ(w->PrintoutsSet->row(0).File, dev + reportPath(1));
        h.main->hide();
    }
}

TEST(StagedFolderKeepingTheTopLevel, ReplacesOnlyWhatWasStaged)
{
    QTemporaryDir root;
    const QString dev = root.path() + QStringLiteral("/CDData/ABC1234567890/");
    const auto put = [](const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    put(dev + QStringLiteral("id.txt"), "stara lista");
    put(dev + QStringLiteral("idhist.txt"), "stara historia");
    put(dev + QStringLiteral("0001/0001.txt"), "raport 1");
    {
        TStagedFolder stage(dev);
        put(stage.path() + QStringLiteral("id.txt"), "nowa lista");
        put(stage.path() + QStringLiteral("0001/0002.txt"), "raport 2");
        stage.commit(TStagedFolder::TopLevel::Keep);
    }
    EXPECT_EQ(ReadOutHarness::snapshot(dev), (QMap<QString, QByteArray>{{QStringLiteral("id.txt"), "nowa lista"},
                                                                         {QStringLiteral("idhist.txt"), "stara historia"},
                                                                         {QStringLiteral("0001/0001.txt"), "raport 1"},
                                                                         {QStringLiteral("0001/0002.txt"), "raport 2"}}));
    EXPECT_FALSE(QFileInfo::exists(TStagedFolder::stagingPathOf(dev)));
    TStagedFolder::waitForRemovals(); // what was put aside goes before its temporary folder does
}


// A read-out by report numbers over a stored folder that does not come to
// its end lists what the folder holds, and says at which report it stopped:
// the report spoilt through every retry, cut, said to be missing inside the
// medium's list, or the printer falling silent in it.
TEST_P(ECopyReadOut, AReadOutByNumbersThatStopsOrFailsListsTheStoredFolder)
{
    importAll();
    const QString dev = eCopyFolder();
    const auto before = ReadOutHarness::snapshot(dev);
    h->shortenReplyTimeout(300);
    const QByteArray third = server->reportName(3);
    const struct
    {
        const char *name;
        std::function<void()> fault;
        QByteArray status; // the read-out's last status begins so
        bool fails;
    } cases[] = {
        {"spoilt", [&] { server->addFault(ECopyServer::Fault::BadChecksum, 0, -1, 0, third); },
         cp("Nie odczytano raportu nr 3"), false},
        {"cut", [&] { server->addFault(ECopyServer::Fault::EndsFile, 0, -1, 0, third); },
         cp("Przerwany plik raportu nr 3"), false},
        // The printer's word that it has not got it: none of the range came.
        {"missing", [&] { server->lackFile(3, -1); }, cp("Koniec, nie pobrano żadnego pliku raportu"), false},
        {"silent", [&] { server->hangInFile(0, third); }, cp("Koniec. Odczyt został przerwany: "), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server->clearFaults();
        c.fault();
        h->ui.allowAnyBox();
        h->statuses.clear();
        TZELKBPrinoutsForm *w = importWindow();
        w->FromNo = 3;
        w->ToNo = 3;
        EXPECT_EQ(readOutError(w).isEmpty(), !c.fails);
        EXPECT_TRUE(h->statuses.last().startsWith(c.status)) << h->statuses.last().constData();
        EXPECT_EQ(ReadOutHarness::snapshot(dev), before);
        EXPECT_EQ(rowNumbers(w), range(1, 10));
        EXPECT_TRUE(showsTheSelectedReport(w));
    }
}

// The cache and the media lists come through the download the reports come
// through: with every third of the printer's answers later than the program
// waits (it asks again, and the printer answers that too, in turn), alone
// or written in one piece with the answer after it, each is stored into an
// empty folder as the printer holds it, byte for byte.
TEST_P(ECopyReadOut, LateAnswersStoreTheCacheAndTheMediaListsByteForByte)
{
    using J = FiscalPrinterEmulator::Joined;
    constexpr int timeout = 300;
    h->shortenReplyTimeout(timeout);
    const struct
    {
        const char *name;
        TSourceTypes source;
        J joined;
        QStringList files;
    } cases[] = {
        {"the cache, every third answer late, written with the next", PrinterCacheMemory, J::WithNext,
         {QStringLiteral("cache.txt")}},
        {"the media lists, every third answer late", SDCardTransmission, J::Alone,
         {QStringLiteral("id.txt"), QStringLiteral("idhist.txt")}},
    };
    const QString dev = eCopyFolder();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dev).removeRecursively();
        server->clearFaults();
        forgetEarlierTransfers();
        server->setLateAnswers(3, timeout * 3 / 2, c.joined);
        TZELKBPrinoutsForm *w = importWindow(c.source);
        w->FromNo = 1; // the media lists and one report
        w->ToNo = 1;
        EXPECT_EQ(readOutError(w), QString());
        expectNoBoxes();
        const QMap<QString, QByteArray> stored = ReadOutHarness::snapshot(dev);
        int asked = 0;
        for (const QString &name : c.files) {
            const QByteArray served = name == QStringLiteral("cache.txt") ? server->cache() : server->rootFile(name.toLatin1());
            EXPECT_TRUE(stored.value(name) == served) << name.toStdString() << ": " << stored.value(name).size()
                                                       << " bytes stored of " << served.size();
        }
        for (const ECopyServer::Transfer &t : server->transfers().mid(seen))
            asked += t.agains;
        EXPECT_GT(asked, 0) << "no answer came late";
    }
    server->clearFaults();
}
