// The printouts window on stored data: a fiscal-memory folder opened again
// shows what the read-out showed and writes nothing into it; the periodic
// report filtered by numbers and by dates; folders that lack texts, daily
// reports or a readable record; the display of stored texts; the device
// folders, the unique number of a stored folder, the range of new data and
// the Esc question; the staging folder a read-out writes into.
#include "tests/app/ReadOutHarness.h"

#include "foundation/WholeFile.h"

#include "app/StagedFolder.h"
#include "foundation/CodePage.h"
#include "foundation/Delphi.h"
#include "cashregister/RuvikDevice.h"
#include "foundation/Exceptions.h"
#include "records/DailyReportFormatter.h"
#include "records/FMRecordFile.h"
#include "records/TextFileReader.h"
#include "tests/emulators/ECopyBuilder.h"
#include "tests/emulators/ECopyServer.h"
#include "app/StoredReports.h"

#include <QAction>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QDateEdit>
#include <QTabWidget>

#include <algorithm>

namespace {

// The daily reports the periodic report prints, by number.
QList<int> reportsIn(const QList<QByteArray> &lines)
{
    QList<int> r;
    for (const QByteArray &l : lines) {
        const qsizetype at = l.indexOf("Nr raportu:");
        if (at >= 0)
            r << Trim(l.mid(at + 11)).toInt();
    }
    return r;
}

struct RowView
{
    int no;
    QString file;
    TDateTime date;
    bool operator==(const RowView &) const = default;
};

QList<RowView> rowsOf(const TZELKBPrinoutsForm *w)
{
    QList<RowView> r;
    for (const TPrintoutRow &row : w->PrintoutsSet->rows())
        r << RowView{row.PrintoutNo, row.File, row.Date};
    return r;
}

// A read-out stored once, for the tests that work on the stored folder.
class StoredFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        h = std::make_unique<ReadOutHarness>(LinkCase{Link::Tcp, false});
        readOut = h->fullReadOut();
        readOut->OpenData();
        dev = h->deviceFolder();
        stored = ReadOutHarness::snapshot(dev);
    }
    void TearDown() override { h.reset(); }

    // "Otwórz katalog pamięci fiskalnej" on a folder: the window it opened.
    TZELKBPrinoutsForm *openThroughTheMainWindow(const QString &folder)
    {
        const int before = int(h->main->mdiArea()->subWindowList().size());
        h->ui.queueFolder(folder);
        h->main->acOpenFMData->trigger();
        const auto subs = h->main->mdiArea()->subWindowList();
        if (int(subs.size()) == before)
            return nullptr;
        return qobject_cast<TZELKBPrinoutsForm *>(subs.last()->widget());
    }
    TZELKBPrinoutsForm *openStored(const QString &folder)
    {
        TZELKBPrinoutsForm *w = h->newWindow();
        w->FSourceIndex = FMData;
        w->DeviceFolder = folder;
        w->OpenData();
        return w;
    }

    std::unique_ptr<ReadOutHarness> h;
    TZELKBPrinoutsForm *readOut = nullptr;
    QString dev;
    QMap<QString, QByteArray> stored;
};

} // namespace

TEST_F(StoredFolder, OpenedAgainItShowsWhatTheReadOutShowedAndWritesNothing)
{
    TZELKBPrinoutsForm *w = openThroughTheMainWindow(dev);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(h->ui.boxes().isEmpty()) << h->ui.boxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Rekordy pamięci fiskalnej - ABC1234567890"));
    EXPECT_EQ(rowsOf(w), rowsOf(readOut));
    EXPECT_EQ(w->RangeReportLines(), readOut->RangeReportLines());
    EXPECT_EQ(w->PrintoutLines(), fileLines(dev + QStringLiteral("0010.txt")));
    EXPECT_TRUE(w->MainControl->isTabVisible(w->MainControl->indexOf(w->PeriodicalReportTab)));
    EXPECT_EQ(h->main->FLastDirOpen, dev);
    EXPECT_EQ(ReadOutHarness::snapshot(dev), stored);

    // Moving in the list shows the report of the row.
    w->PrintoutsSet->setCurrent(2);
    EXPECT_EQ(w->PrintoutLines(), fileLines(dev + QStringLiteral("0003.txt")));
    EXPECT_EQ(w->GetReportTitle(), QStringLiteral("Raport dobowy nr 3 (ABC1234567890)"));
}

TEST_F(StoredFolder, OpenedTwiceTheOpenWindowComesToTheFront)
{
    TZELKBPrinoutsForm *first = openThroughTheMainWindow(dev);
    ASSERT_NE(first, nullptr);
    const auto windows = h->main->mdiArea()->subWindowList().size();
    h->main->mdiArea()->setActiveSubWindow(h->main->mdiArea()->subWindowList().first());
    // The same folder again, also written another way: no second window.
    EXPECT_EQ(openThroughTheMainWindow(dev + QStringLiteral("./")), nullptr);
    EXPECT_EQ(h->main->mdiArea()->subWindowList().size(), windows);
    EXPECT_EQ(h->main->mdiArea()->activeSubWindow()->widget(), first);
}

TEST_F(StoredFolder, FilteredByNumbersAndByDatesWithoutTouchingTheFolder)
{
    TZELKBPrinoutsForm *w = openStored(dev);
    w->MainControl->setCurrentWidget(w->PeriodicalReportTab);
    w->FromNoEd->setText(QStringLiteral("3"));
    w->ToNoEd->setText(QStringLiteral("5"));
    w->FiltrBT->click();
    QList<QByteArray> memo = w->RangeReportLines();
    EXPECT_TRUE(lineStarting(memo, cp("Podany Zakres nr:")).endsWith(" 3          5"));
    EXPECT_TRUE(lineStarting(memo, cp("Obejmuje numery:")).endsWith(" 3          5"));
    EXPECT_EQ(reportsIn(memo), (QList<int>{3, 4, 5}));
    EXPECT_EQ(w->GetReportTitle(), QStringLiteral("Raport okresowy (ABC1234567890)\r\nZakres wg numerów: 3 - 5"));
    EXPECT_EQ(w->GetPrintoutLines(), std::optional<QList<QByteArray>>(memo));

    w->DatesRangeRG->setChecked(true);
    w->FromDateEd->setDate(QDate(2024, 1, 8));
    w->ToDateEd->setDate(QDate(2024, 1, 31));
    w->FiltrBT->click();
    memo = w->RangeReportLines();
    EXPECT_TRUE(lineStarting(memo, cp("Podany Zakres dat:")).endsWith("08-01-2024 31-01-2024"));
    EXPECT_EQ(reportsIn(memo), (QList<int>{4, 5, 6, 7}));
    EXPECT_EQ(w->RangeType, rtFromDate);

    // The same filter on the window of the read-out itself.
    readOut->FromNoEd->setText(QStringLiteral("9"));
    readOut->ToNoEd->setText(QStringLiteral("10"));
    readOut->FiltrBTClick();
    EXPECT_EQ(reportsIn(readOut->RangeReportLines()), (QList<int>{9, 10}));

    EXPECT_TRUE(h->ui.boxes().isEmpty());
    EXPECT_EQ(ReadOutHarness::snapshot(dev), stored);
}

TEST_F(StoredFolder, TheFilterChecksWhatWasTypedAndTheReportCanBeSaved)
{
    TZELKBPrinoutsForm *w = openStored(dev);
    const QList<QByteArray> before = w->RangeReportLines();
    w->FromNoEd->setText(QStringLiteral("12a"));
    w->ToNoEd->setText(QStringLiteral("5"));
    h->ui.expectBox(QStringLiteral("Wprowadź poprawne dane"));
    w->FiltrBT->click();
    ASSERT_TRUE(h->ui.pendingExpectations().isEmpty());
    EXPECT_EQ(h->ui.boxes().last().caption, QStringLiteral("Błędne dane"));
    EXPECT_EQ(w->RangeReportLines(), before);

    // Both empty: everything, with -1 for the bounds, and no message.
    h->ui.clearBoxes();
    w->FromNoEd->clear();
    w->ToNoEd->clear();
    w->FiltrBT->click();
    EXPECT_TRUE(h->ui.boxes().isEmpty());
    EXPECT_TRUE(lineStarting(w->RangeReportLines(), cp("Podany Zakres nr:")).endsWith("-1         -1"));
    EXPECT_EQ(reportsIn(w->RangeReportLines()).size(), 10);

    // "Zapisz" writes what the tab shows; it is offered only for more than one line.
    EXPECT_TRUE(w->SaveReportBT->isEnabled());
    const QString saved = h->folders.documentsDir() + QStringLiteral("okresowy.txt");
    h->ui.queueFileName(saved);
    w->SaveReportBT->click();
    EXPECT_EQ(fileLines(saved), w->RangeReportLines());
    w->RangeReportMemo->setPlainText(QStringLiteral("jedna linia"));
    EXPECT_FALSE(w->SaveReportBT->isEnabled());
    EXPECT_EQ(ReadOutHarness::snapshot(dev), stored);
}

TEST_F(StoredFolder, AFolderOfRecordFilesAloneGetsItsReportsBuiltElsewhere)
{
    const QString bare = h->folders.documentsDir() + QStringLiteral("kopia/ABC1234567890/");
    QDir().mkpath(bare);
    for (const QString &name : QDir(dev).entryList({QStringLiteral("*.fmr")}, QDir::Files))
        ASSERT_TRUE(QFile::copy(dev + name, bare + name));
    const QMap<QString, QByteArray> bareFiles = ReadOutHarness::snapshot(bare);
    TZELKBPrinoutsForm *w = openStored(bare);
    ASSERT_EQ(w->PrintoutsSet->count(), 10);
    for (const TPrintoutRow &r : w->PrintoutsSet->rows()) {
        EXPECT_FALSE(r.File.startsWith(bare)) << r.File.toStdString();
        EXPECT_TRUE(QFileInfo::exists(r.File)) << r.File.toStdString();
    }
    // Built without the device description the reports differ in layout, but they are there.
    EXPECT_FALSE(lineStarting(w->RangeReportLines(), cp("          RAPORT FISKALNY OKRESOWY")).isEmpty());
    EXPECT_EQ(reportsIn(w->RangeReportLines()).size(), 10);
    EXPECT_EQ(ReadOutHarness::snapshot(bare), bareFiles);
}

TEST_F(StoredFolder, AFolderWithoutDailyReportsAndAFolderWithADamagedRecord)
{
    const QString noReports = h->folders.documentsDir() + QStringLiteral("bez/ABC1234567890/");
    QDir().mkpath(noReports);
    ASSERT_TRUE(QFile::copy(dev + QStringLiteral("0002.fmr"), noReports + QStringLiteral("0001.fmr")));
    TZELKBPrinoutsForm *w = openStored(noReports);
    EXPECT_EQ(w->PrintoutsSet->count(), 0);
    // The range runs from 65535 to 0, so the periodic report finds nothing in it.
    EXPECT_EQ(w->RangeReportLines().size(), 1);
    EXPECT_EQ(w->FromNo, 65535);
    EXPECT_EQ(w->ToNo, 0);

    const QString damaged = h->folders.documentsDir() + QStringLiteral("zly/ABC1234567890/");
    QDir().mkpath(damaged);
    QFile f(damaged + QStringLiteral("0001.fmr"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("to nie jest rekord");
    f.close();
    h->ui.expectBox(QStringLiteral("Otwarcie katalogu pamięci fiskalnej nie powiodło się"));
    TZELKBPrinoutsForm *w2 = openStored(damaged);
    EXPECT_TRUE(h->ui.pendingExpectations().isEmpty());
    EXPECT_EQ(w2->PrintoutsSet->count(), 0);
    EXPECT_FALSE(w2->Loading());
}

// A fiscal memory of more than 9999 records: the read-out names the files
// after 9999.fmr "10000.fmr" and on, and the folder opened again reads them
// all, in the order of their numbers (by name "10000.fmr" comes before
// "9999.fmr", and a look for "????.fmr" misses it). The folder holds the
// read-out's records and then 9999.fmr to 10001.fmr, three more daily
// reports: opening goes by the names alone, so the thousands of records a
// register would have in between add nothing but time.
TEST_F(StoredFolder, RecordFilesPastNumber9999AreReadInOrder)
{
    const QString big = h->folders.documentsDir() + QStringLiteral("duzy/ABC1234567890/");
    QDir().mkpath(big);
    RFMRecord lastDaily;
    int count = 0;
    {
        const WholeFile::PlainWriteFolder plain(big);
        for (const QString &name : QDir(dev).entryList({QStringLiteral("????.fmr")}, QDir::Files, QDir::Name)) {
            const RFMRecord r = LoadFromFMRecFromFile(dev + name);
            if (TDailyReportFormatter::IsDailyReportRecord(r.RecordType))
                lastDaily = r;
            SaveFMRecToFile(big + name, r);
            ++count;
        }
        ASSERT_LT(count, 9999);
        const int lastNo = Trim(lastDaily.ReportNumber).toInt();
        for (int k = 1; k <= 3; ++k) {
            RFMRecord r = lastDaily;
            r.ReportNumber = QByteArray::number(lastNo + k);
            r.Date = lastDaily.Date + k;
            SaveFMRecToFile(big + QString::number(9998 + k) + QStringLiteral(".fmr"), r);
        }
    }
    const int lastNo = Trim(lastDaily.ReportNumber).toInt();
    ASSERT_TRUE(QFileInfo::exists(big + QStringLiteral("10001.fmr")));
    TZELKBPrinoutsForm *w = openStored(big);
    EXPECT_TRUE(h->ui.boxes().isEmpty()) << h->ui.boxTexts().join(QLatin1Char('|')).toStdString();
    const int rows = w->PrintoutsSet->count();
    ASSERT_GE(rows, 4);
    QList<int> last;
    for (int i = rows - 4; i < rows; ++i)
        last << w->PrintoutsSet->row(i).PrintoutNo;
    EXPECT_EQ(last, QList<int>({lastNo, lastNo + 1, lastNo + 2, lastNo + 3}));
    EXPECT_EQ(w->ToNo, lastNo + 3);
    EXPECT_TRUE(QFileInfo::exists(w->PrintoutsSet->row(rows - 1).File));
}

TEST_F(StoredFolder, DamagedStoredFilesAreNamedAndAnEmptyFolderSaysSo)
{
    // A copy of the read-out with one file spoiled: the file, the field, the value.
    QString dailyFile;
    for (const QString &name : QDir(dev).entryList({QStringLiteral("????.fmr")}, QDir::Files, QDir::Name))
        if (TDailyReportFormatter::IsDailyReportRecord(LoadFromFMRecFromFile(dev + name).RecordType)) {
            dailyFile = name;
            break;
        }
    ASSERT_FALSE(dailyFile.isEmpty());
    const auto withReportNumber = [&](const QByteArray &n) {
        RFMRecord r = LoadFromFMRecFromFile(dev + dailyFile);
        r.ReportNumber = n;
        return PackFMRecord(r); // the program itself writes no such record file
    };
    struct Case
    {
        QString file;
        QByteArray content;
        QString message;
    };
    const Case cases[] = {
        {QStringLiteral("device.xml"), "<Data LineLen=\"2000000000\"/>",
         QStringLiteral(" jest uszkodzony: pole LineLen ma wartość 2000000000 spoza zakresu 1..1000.")},
        {dailyFile, withReportNumber("-5"), QStringLiteral(" jest uszkodzony: numer raportu -5 jest spoza zakresu 0..65535.")},
        {dailyFile, withReportNumber("2147483647"),
         QStringLiteral(" jest uszkodzony: numer raportu 2147483647 jest spoza zakresu 0..65535.")},
        {dailyFile, withReportNumber("abc"), QStringLiteral(" jest uszkodzony: numer raportu „abc” nie jest liczbą.")},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        const QString copy = h->folders.documentsDir() + QStringLiteral("kopia%1/ABC1234567890/").arg(++n);
        QDir().mkpath(copy);
        for (const QString &name : QDir(dev).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(dev + name, copy + name));
        QFile f(copy + c.file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.content);
        f.close();
        h->ui.expectBox(QStringLiteral("Otwarcie katalogu pamięci fiskalnej nie powiodło się\n\nPlik ") + copy + c.file
                        + c.message);
        TZELKBPrinoutsForm *w = openStored(copy);
        EXPECT_TRUE(h->ui.pendingExpectations().isEmpty()) << h->ui.boxTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(w->PrintoutsSet->count(), 0);
    }

    const QString empty = h->folders.documentsDir() + QStringLiteral("pusty/ABC1234567890/");
    QDir().mkpath(empty);
    h->ui.expectBox(QStringLiteral("nie zawiera odczytu pamięci fiskalnej"));
    TZELKBPrinoutsForm *w = openStored(empty);
    EXPECT_TRUE(h->ui.pendingExpectations().isEmpty());
    EXPECT_EQ(w->PrintoutsSet->count(), 0);
}

TEST_F(StoredFolder, AnElectronicCopyFolderIsNotOpenedAsAFiscalMemoryFolder)
{
    const QString ecopy = h->dataFolder() + QStringLiteral("CDData/ABC12345.678");
    QDir().mkpath(ecopy);
    h->ui.expectBox(QStringLiteral("To jest katalog z danymi kopii elektronicznej"));
    EXPECT_EQ(openThroughTheMainWindow(ecopy), nullptr);
    EXPECT_TRUE(h->ui.pendingExpectations().isEmpty());
    // A cancelled folder choice opens nothing.
    h->ui.clearBoxes();
    h->main->acOpenFMData->trigger();
    EXPECT_TRUE(h->ui.boxes().isEmpty());
}

// ---- Without a device -------------------------------------------------------------------------------

namespace {

class Printouts : public ::testing::Test
{
protected:
    TZELKBPrinoutsForm *window()
    {
        w = std::make_unique<TZELKBPrinoutsForm>();
        return w.get();
    }

    HeadlessUi ui;
    ScopedTestFolders folders;
    std::unique_ptr<TZELKBPrinoutsForm> w;
};

} // namespace

TEST_F(Printouts, TheUniqueNumberOfAStoredFolderComesFromItsName)
{
    struct Case
    {
        const char *folder;
        const char *number; // nullptr: refused
    };
    const Case cases[] = {
        {"ABC12345.678", "ABC12345678"},
        {"ABC1234567890", "ABC1234567890"},
        {"-BC1234567890/", "-BC1234567890"},
        {"ABC1000000", "ABC0000000001"}, // the short form: 1 in seven digits of base 32
        {"krotki", nullptr},
        {"ABC123456789", nullptr},
    };
    for (const Case &c : cases) {
        TZELKBPrinoutsForm *f = window();
        f->FSourceIndex = FMData;
        f->DeviceFolder = folders.documentsDir() + QLatin1String(c.folder);
        QDir().mkpath(f->DeviceFolder);
        if (c.number) {
            // The folder holds no record files: the window says so.
            ui.expectBox(QStringLiteral("nie zawiera odczytu pamięci fiskalnej"));
            f->OpenData();
            EXPECT_TRUE(ui.pendingExpectations().isEmpty()) << c.folder;
            ui.clearBoxes();
            EXPECT_EQ(f->FiscalNo(), QByteArray(c.number)) << c.folder;
        } else {
            try {
                f->OpenData();
                ADD_FAILURE() << c.folder;
            } catch (const Exception &e) {
                EXPECT_EQ(e.message(), QStringLiteral("Brak numeru unikatowego lub komunikacji"));
            }
            EXPECT_FALSE(f->Loading());
        }
    }
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST_F(Printouts, DeviceFoldersByKindAndFiscalMode)
{
    TZELKBPrinoutsForm *f = window();
    const QString data = folders.documentsDir() + QStringLiteral("Vestrak/");
    struct Case
    {
        const char *number;
        bool ecopy, fiscal;
        QString external;
        QString folder;
    };
    const QString ext = folders.documentsDir() + QStringLiteral("zewn");
    const Case cases[] = {
        {"ABC1234567890", false, true, {}, data + QStringLiteral("FMData/ABC1234567890/")},
        {"ABC1234567890", false, false, {}, data + QStringLiteral("FMData/-BC1234567890/")},
        {"ABC12345678", true, true, {}, data + QStringLiteral("CDData/ABC12345678/")},
        {"ABC12345678", true, true, ext, ext + QStringLiteral("/ABC12345678/")},
        {"ABC12345678", false, true, ext + QLatin1Char('/'), ext + QStringLiteral("/ABC12345678/")},
    };
    for (const Case &c : cases) {
        f->FExternalData = c.external;
        EXPECT_EQ(f->CreateDataDir(c.number, c.ecopy, c.fiscal), c.folder);
        EXPECT_TRUE(QFileInfo(c.folder).isDir());
    }
    // What lies there stays: a read-out replaces it only when it has succeeded.
    f->FExternalData.clear();
    const QString dev = data + QStringLiteral("FMData/ABC1234567890/");
    QFile keep(dev + QStringLiteral("range.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    f->CreateDataDir("ABC1234567890", false, true);
    EXPECT_TRUE(QFileInfo::exists(dev + QStringLiteral("range.txt")));
    // Nothing that is not one plain name becomes a folder.
    for (const QByteArray &bad : {QByteArray(""), QByteArray("A/../../etc"), QByteArray("..")})
        EXPECT_THROW(f->CreateDataDir(bad, false, true), Exception) << bad.toStdString();
}

TEST_F(Printouts, EscIsAQuestionAndNothingWithoutIt)
{
    TZELKBPrinoutsForm *f = window();
    EXPECT_FALSE(f->UserCancel());
    for (auto [answer, stop] : {std::pair{mrNo, false}, {mrYes, true}}) {
        ui.cancel().set();
        ui.expectBox(QStringLiteral("Czy przerwac odczyt?"), answer);
        EXPECT_EQ(f->UserCancel(), stop);
        EXPECT_FALSE(ui.cancel().isSet()); // one press asks once
        EXPECT_EQ(ui.boxes().last().caption, QStringLiteral("Pytanie"));
        EXPECT_EQ(ui.boxes().last().icon, MsgIcon::Question);
    }
}

// A register read-out with no register on the link stops before any folder
// is touched, with the link's error (the driver's one box).
TEST_F(Printouts, ARegisterReadOutWithoutARegisterTouchesNothing)
{
    TZELKBPrinoutsForm *f = window();
    f->FSourceIndex = CashFiscalMemory;
    ui.allowAnyBox();
    RuvikDevice().SetTimeout(200); // the register's answer to ENQ, not awaited for its full 6 s here
    struct Restore
    {
        ~Restore()
        {
            RuvikDevice().SetTimeout(6000);
            RuvikDevice().Timings = TRuvikTimings();
        }
    } restore;
    try {
        f->OpenData();
        ADD_FAILURE() << "the read-out went on without a unique number";
    } catch (const RuvikDevices::ECommError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Błąd odczytu."));
    }
    // One box: the driver's message, and what to check about the link.
    ASSERT_EQ(ui.boxTexts().size(), 1);
    EXPECT_TRUE(ui.boxTexts().first().startsWith(QStringLiteral("Błąd odczytu.\n\nSprawdź")))
        << ui.boxTexts().first().toStdString();
    EXPECT_EQ(f->PrintoutsSet->count(), 0);
    EXPECT_FALSE(QFileInfo::exists(folders.documentsDir() + QStringLiteral("Vestrak")));
}

TEST_F(Printouts, AStoredTextIsShownWithoutWhatOnlyTheElectronicCopyKeeps)
{
    TZELKBPrinoutsForm *f = window();
    ecopy::ECopyBuilder::Header header;
    ecopy::ECopyBuilder b(header);
    b.addLine(QStringLiteral("WIDOCZNA LINIA"));
    b.addCopyOnlyLine(QStringLiteral("TYLKO W KOPII"), true);
    b.addCopyOnlyLine(QStringLiteral("TEŻ TYLKO W KOPII"), false);
    b.addLine(QStringLiteral("OSTATNIA"));
    const QString file = folders.documentsDir() + QStringLiteral("0001.txt");
    QDir().mkpath(folders.documentsDir());
    b.save(file);
    f->ShowFile(file);
    const QString shown = f->PrintoutsEdit->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("WIDOCZNA LINIA")));
    EXPECT_TRUE(shown.contains(QStringLiteral("OSTATNIA")));
    EXPECT_FALSE(shown.contains(QStringLiteral("TYLKO W KOPII")));
    EXPECT_FALSE(shown.contains(QStringLiteral("00000000")));

    // A daily report text of a fiscal-memory folder is shown as stored.
    const QString text = folders.documentsDir() + QStringLiteral("0012.txt");
    QFile t(text);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("  RAPORT\r\n~~~~~~~~\r\n" + cp("Należność:  PLN 1.00") + "\r\n");
    t.close();
    f->ShowFile(text);
    EXPECT_EQ(f->PrintoutLines(), fileLines(text));
}

TEST_F(Printouts, AStoredTextFarPastAPrintoutIsNotLaidOut)
{
    TZELKBPrinoutsForm *f = window();
    QDir().mkpath(folders.documentsDir());
    // One line far wider than any roll of paper: cut, and said so.
    const QString wide = folders.documentsDir() + QStringLiteral("0001.txt");
    QFile w(wide);
    ASSERT_TRUE(w.open(QIODevice::WriteOnly));
    w.write("RAPORT\r\n" + QByteArray(5000, 'X') + "\r\n");
    w.close();
    f->ShowFile(wide);
    const QStringList lines = f->PrintoutsEdit->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.at(0).contains(QStringLiteral("obcięte")));
    EXPECT_EQ(lines.at(2).size(), 1000);

    // A file of many megabytes is named, not read.
    const QString huge = folders.documentsDir() + QStringLiteral("0002.txt");
    QFile g(huge);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    ASSERT_TRUE(g.resize(30 * 1024 * 1024));
    g.close();
    f->ShowFile(huge);
    EXPECT_TRUE(f->PrintoutsEdit->toPlainText().contains(QStringLiteral("nie zostanie pokazany")));
    EXPECT_TRUE(f->PrintoutsEdit->toPlainText().contains(QStringLiteral("30 MB")));
}

// ---- The staging folder -------------------------------------------------------------------------------

namespace {

void put(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

QStringList sorted(QStringList names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// A folder laid out as the program marks the folders it stages in.
void putMarked(const QString &folder, const QString &file, const QByteArray &data)
{
    put(folder + QStringLiteral("/.znacznik-odczytu"), "");
    put(folder + QLatin1Char('/') + file, data);
}

// Hidden folders of the user's whose names look like the program's own, each
// with a file in it; none of them may be touched.
const char *const kUserFolders[] = {".notatki.odczyt", ".wakacje.poprzedni", ".zdjecia.odczyt-w-toku"};

} // namespace

TEST(StagedFolder, CommittedItReplacesTheTopLevelAndMergesSubfolders)
{
    QTemporaryDir tmp;
    const QString dev = tmp.filePath(QStringLiteral("FMData/ABC1234567890/"));
    put(dev + QStringLiteral("0001.fmr"), "stary 1");
    put(dev + QStringLiteral("0002.fmr"), "stary 2");
    put(dev + QStringLiteral(".ukryty"), "zostaje");
    put(dev + QStringLiteral("0400/0417.txt"), "stary 417");
    put(dev + QStringLiteral("0400/0416.txt"), "stary 416");
    {
        TStagedFolder stage(dev);
        const QString staging = tmp.filePath(QStringLiteral("FMData/.ABC1234567890.odczyt-w-toku/"));
        EXPECT_EQ(stage.path(), staging + QStringLiteral("nowy/"));
        // Marked as the program's own before anything is written.
        EXPECT_EQ(entriesOf(staging), (QStringList{QStringLiteral(".znacznik-odczytu"), QStringLiteral("nowy")}));
        put(stage.path() + QStringLiteral("0001.fmr"), "nowy 1");
        put(stage.path() + QStringLiteral("range.txt"), "nowy okresowy");
        put(stage.path() + QStringLiteral("0400/0417.txt"), "nowy 417");
        stage.commit();
        EXPECT_TRUE(stage.committed());
    }
    // The marker stays out of the device folder.
    const QMap<QString, QByteArray> got = ReadOutHarness::snapshot(dev);
    const QMap<QString, QByteArray> want = {
        {QStringLiteral("0001.fmr"), "nowy 1"},          {QStringLiteral("range.txt"), "nowy okresowy"},
        {QStringLiteral(".ukryty"), "zostaje"},          {QStringLiteral("0400/0417.txt"), "nowy 417"},
        {QStringLiteral("0400/0416.txt"), "stary 416"},
    };
    EXPECT_EQ(got, want);
    EXPECT_EQ(QDir(tmp.filePath(QStringLiteral("FMData"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("ABC1234567890")});
    TStagedFolder::waitForRemovals(); // what the swap put aside goes before the temporary folder does
}

TEST(StagedFolder, NotCommittedItLeavesTheDeviceFolderAsItWas)
{
    QTemporaryDir tmp;
    const QString dev = tmp.filePath(QStringLiteral("ABC1234567890/"));
    const QString staging = tmp.filePath(QStringLiteral(".ABC1234567890.odczyt-w-toku"));
    put(dev + QStringLiteral("0001.fmr"), "stary");
    // A staging folder left behind by a run that ended abruptly is cleared first.
    putMarked(staging, QStringLiteral("nowy/0099.fmr"), "resztka");
    {
        TStagedFolder stage(dev);
        EXPECT_FALSE(QFileInfo::exists(stage.path() + QStringLiteral("0099.fmr")));
        put(stage.path() + QStringLiteral("0001.fmr"), "nowy");
    }
    EXPECT_EQ(ReadOutHarness::snapshot(dev), (QMap<QString, QByteArray>{{QStringLiteral("0001.fmr"), "stary"}}));
    EXPECT_FALSE(QFileInfo::exists(TStagedFolder::stagingPathOf(dev)));
    EXPECT_EQ(entriesOf(tmp.path()), QStringList{QStringLiteral("ABC1234567890")});

    // A swap without the atomic exchange stopped between its renames: the
    // earlier read-out, in the staging folder, is put back first.
    QDir(dev).removeRecursively();
    putMarked(staging, QStringLiteral("stary/0001.fmr"), "stary");
    putMarked(staging, QStringLiteral("nowy/0001.fmr"), "nowy");
    {
        TStagedFolder stage(dev);
        EXPECT_FALSE(QFileInfo::exists(stage.path() + QStringLiteral("0001.fmr")));
    }
    EXPECT_EQ(ReadOutHarness::snapshot(dev), (QMap<QString, QByteArray>{{QStringLiteral("0001.fmr"), "stary"}}));

    // An empty folder of that name (a run killed before it marked it) is taken.
    QDir().mkpath(staging);
    {
        TStagedFolder stage(dev);
        EXPECT_TRUE(QFileInfo::exists(staging + QStringLiteral("/.znacznik-odczytu")));
    }
    EXPECT_EQ(entriesOf(tmp.path()), QStringList{QStringLiteral("ABC1234567890")});

    // One the program did not mark, with something in it, is not the
    // program's to clear: the read-out is refused before anything is written.
    put(staging + QStringLiteral("/moje.txt"), "notatka");
    try {
        TStagedFolder stage(dev);
        FAIL() << "a folder the program did not make was taken";
    } catch (const EFileError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral(".ABC1234567890.odczyt-w-toku, którego program nie utworzył")))
            << e.what();
    }
    EXPECT_EQ(ReadOutHarness::snapshot(staging), (QMap<QString, QByteArray>{{QStringLiteral("moje.txt"), "notatka"}}));
    EXPECT_EQ(ReadOutHarness::snapshot(dev), (QMap<QString, QByteArray>{{QStringLiteral("0001.fmr"), "stary"}}));
}

TEST(StagedFolder, LeftoversOfAKilledRunAreClearedUnlessAReadOutStagesThere)
{
    QTemporaryDir tmp;
    const QString fm = tmp.filePath(QStringLiteral("FMData"));
    const QString dev = fm + QStringLiteral("/ABC1234567890/");
    const QString other = fm + QStringLiteral("/XYZ1234567890/");
    put(dev + QStringLiteral("0001.fmr"), "stary");
    // A staging folder; a device folder that a swap without the atomic
    // exchange left in its staging folder; an earlier read-out put aside by a
    // process that is gone and one that a running process (init) still
    // removes. All marked.
    putMarked(fm + QStringLiteral("/.ABC1234567890.odczyt-w-toku"), QStringLiteral("nowy/0001.fmr"), "resztka");
    putMarked(fm + QStringLiteral("/.XYZ1234567890.odczyt-w-toku"), QStringLiteral("stary/0001.fmr"), "wraca");
    putMarked(tmp.filePath(QStringLiteral(".FMData.ABC1234567890.usuwany-999999999-1")), QStringLiteral("nowy/0001.fmr"), "stary");
    putMarked(tmp.filePath(QStringLiteral(".FMData.ABC1234567890.usuwany-1-1")), QStringLiteral("nowy/0001.fmr"), "usuwany");
    // Nothing unmarked is the program's: the user's folders, and what an
    // earlier version of the program left (its staging folder, its backup
    // of a device folder whose folder is gone, a read-out put aside).
    QStringList untouched;
    for (const char *name : kUserFolders)
        untouched << QString::fromLatin1(name);
    untouched << QStringLiteral(".ABC1234567890.odczyt") << QStringLiteral(".DEF1234567890.poprzedni")
              << QStringLiteral(".XYZ1234567890.odczyt-w-toku.kopia");
    for (const QString &name : untouched) {
        put(fm + QLatin1Char('/') + name + QStringLiteral("/plik.txt"), "zostaje");
        put(tmp.filePath(QStringLiteral(".FMData.") + name + QStringLiteral(".usuwany-999999999-2/plik.txt")), "zostaje");
    }
    const QStringList userAside = entriesOf(tmp.path()).filter(QStringLiteral("-2"));

    {
        // While a read-out stages in the folder, nothing of it is touched.
        TStagedFolder running(fm + QStringLiteral("/DEF1234567890/"));
        TStagedFolder::removeLeftovers(fm);
        TStagedFolder::waitForRemovals();
        EXPECT_TRUE(QFileInfo::exists(TStagedFolder::stagingPathOf(dev) + QStringLiteral("0001.fmr")));
        EXPECT_TRUE(QFileInfo::exists(fm + QStringLiteral("/.XYZ1234567890.odczyt-w-toku/stary")));
    }
    TStagedFolder::removeLeftovers(fm);
    TStagedFolder::waitForRemovals();
    EXPECT_EQ(sorted(entriesOf(fm)), sorted(QStringList{QStringLiteral("ABC1234567890"), QStringLiteral("DEF1234567890"),
                                                         QStringLiteral("XYZ1234567890")} + untouched));
    for (const QString &name : untouched)
        EXPECT_EQ(ReadOutHarness::snapshot(fm + QLatin1Char('/') + name),
                  (QMap<QString, QByteArray>{{QStringLiteral("plik.txt"), "zostaje"}})) << name.toStdString();
    EXPECT_EQ(ReadOutHarness::snapshot(dev), (QMap<QString, QByteArray>{{QStringLiteral("0001.fmr"), "stary"}}));
    EXPECT_EQ(ReadOutHarness::snapshot(other), (QMap<QString, QByteArray>{{QStringLiteral("0001.fmr"), "wraca"}}));
    EXPECT_EQ(sorted(entriesOf(tmp.path())),
              sorted(QStringList{QStringLiteral(".FMData.ABC1234567890.usuwany-1-1"), QStringLiteral("FMData")} + userAside));

    // A folder that is not there is no error.
    TStagedFolder::removeLeftovers(tmp.filePath(QStringLiteral("brak")));
    TStagedFolder::removeLeftovers(QString());
}

// The automatic download's folder is one the user chose (the documents
// folder, say): at start the program clears there, as in its own data
// folders, what read-outs of a killed run left (a real one, by a writer that
// ends before its commit), and nothing of the user's.
TEST(StagedFolder, TheMainWindowClearsLeftoversWhenTheProgramStarts)
{
    ScopedTestFolders folders;
    HeadlessUi ui;
    QTemporaryDir home;
    const QString automatic = home.filePath(QStringLiteral("Dokumenty"));
    Config().SaveDirectory.clear();
    Config().PortName.clear();
    Config().AutoDownload = false;
    Config().Directory = automatic;
    const QString data = folders.documentsDir() + QStringLiteral("Vestrak/");
    const QStringList devices = {data + QStringLiteral("FMData/ABC1234567890/"),
                                 data + QStringLiteral("CDData/ABC1234567890/"),
                                 automatic + QStringLiteral("/ABC1234567890/")};
    for (const QString &dev : devices) {
        put(dev + QStringLiteral("0001.txt"), "zostaje");
        ASSERT_EQ(QProcess::execute(QStringLiteral(STAGED_WRITER), {dev, QStringLiteral("3"), QStringLiteral("resztka"),
                                                                   QStringLiteral("leave")}),
                  0);
        ASSERT_TRUE(QFileInfo::exists(TStagedFolder::stagingPathOf(dev) + QStringLiteral("0003.fmr")));
    }
    QStringList user;
    for (const char *name : kUserFolders) {
        user << QString::fromLatin1(name);
        put(automatic + QLatin1Char('/') + user.last() + QStringLiteral("/notatka.txt"), "moje");
    }
    // Beside the chosen folder, where a replaced read-out is put aside.
    const QString userAside = home.filePath(QStringLiteral(".Dokumenty.ABC1234567890.usuwany-999999999-1"));
    put(userAside + QStringLiteral("/notatka.txt"), "moje");
    {
        TZELKBMainForm form;
        TStagedFolder::waitForRemovals();
    }
    Config().Directory.clear();
    for (const QString &dev : devices) {
        SCOPED_TRACE(dev.toStdString());
        EXPECT_FALSE(QFileInfo::exists(TStagedFolder::stagingPathOf(dev)));
        EXPECT_EQ(ReadOutHarness::snapshot(dev), (QMap<QString, QByteArray>{{QStringLiteral("0001.txt"), "zostaje"}}));
    }
    EXPECT_EQ(entriesOf(data + QStringLiteral("FMData")), QStringList{QStringLiteral("ABC1234567890")});
    EXPECT_EQ(sorted(entriesOf(automatic)), sorted(user + QStringList{QStringLiteral("ABC1234567890")}));
    for (const QString &name : user + QStringList{userAside})
        EXPECT_EQ(ReadOutHarness::snapshot(QDir(automatic).filePath(name)),
                  (QMap<QString, QByteArray>{{QStringLiteral("notatka.txt"), "moje"}})) << name.toStdString();
}

// What the window's own checks of stored files say.
struct PrinoutsFormTestAccess
{
    static QString wholeReportProblem(const QString &aFile, TReportFileHeader &aHeader)
    {
        return TZELKBPrinoutsForm::wholeReportProblem(aFile, aHeader);
    }
    static QList<int> wholeReportsIn(const QStringList &aFolders) { return TZELKBPrinoutsForm::wholeReportsIn(aFolders); }
};

// The report files of an electronic-copy folder, read once: each with its
// header and whether it is whole, by name across the hundreds subfolders;
// the reports held whole; and whether the folder is still the one scanned,
// which a read-out's commit (this copy's or another's) ends.
TEST(StoredReports, OneScanSaysWhatEachFileIsUntilTheFolderIsReplaced)
{
    QTemporaryDir tmp;
    const QString dev = tmp.filePath(QStringLiteral("CDData/ABC1234567890/"));
    const auto report = [](int n) {
        ecopy::ECopyBuilder::Header h;
        h.reportNo = QString::number(n);
        h.padTo = 0;
        ecopy::ECopyBuilder b(h);
        b.addLine(QStringLiteral("        RAPORT DOBOWY"));
        return ECopyServer::signedFile(b);
    };
    put(dev + QStringLiteral("0100/0101.bz"), report(101));
    put(dev + QStringLiteral("0001/0002.bz"), report(2));
    put(dev + QStringLiteral("0001/0003.bz"), report(3).left(report(3).size() - 20)); // cut in its data or signature
    put(dev + QStringLiteral("0001/0004.bz"), "no header");
    put(dev + QStringLiteral("0001/abcd.bz"), report(5));                                // whole, but no number
    put(dev + QStringLiteral("0002.bz"), report(2));                                     // not in a hundreds folder
    put(dev + QStringLiteral("id.txt"), "lista");

    TStoredReports missing = TStoredReports::scan(tmp.filePath(QStringLiteral("CDData/brak")));
    EXPECT_TRUE(missing.files().isEmpty());
    EXPECT_TRUE(missing.current());

    const TStoredReports s = TStoredReports::scan(dev);
    QStringList names;
    QList<bool> whole;
    for (const TStoredReportFile &f : s.files()) {
        names << f.name;
        whole << f.whole();
        // What each file is, as the checks apart say it.
        TReportFileHeader h;
        EXPECT_EQ(f.whole(), PrinoutsFormTestAccess::wholeReportProblem(f.path, h).isEmpty()) << f.path.toStdString();
        if (f.end.headerRead) {
            EXPECT_EQ(f.header, h);
        }
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("0002.bz"), QStringLiteral("0003.bz"), QStringLiteral("0004.bz"),
                                  QStringLiteral("0101.bz"), QStringLiteral("abcd.bz")}));
    EXPECT_EQ(whole, (QList<bool>{true, false, false, true, true}));
    EXPECT_EQ(s.whole(), (QList<int>{2, 101}));
    EXPECT_EQ(PrinoutsFormTestAccess::wholeReportsIn({dev}), (QList<int>{2, 101}));
    EXPECT_TRUE(s.isOf(tmp.filePath(QStringLiteral("CDData/./ABC1234567890"))));

    // Written into in place: the same folder still. A read-out's commit puts another in its place.
    put(dev + QStringLiteral("0001/0009.bz"), report(9));
    EXPECT_TRUE(s.current());
    {
        TStagedFolder stage(dev);
        put(stage.path() + QStringLiteral("0001/0003.bz"), report(3));
        stage.commit(TStagedFolder::TopLevel::Keep);
    }
    EXPECT_FALSE(s.current());
    EXPECT_EQ(TStoredReports::scan(dev).whole(), (QList<int>{2, 3, 9, 101}));
    EXPECT_TRUE(missing.current());
    QDir().mkpath(missing.folder());
    EXPECT_FALSE(missing.current());
    TStagedFolder::waitForRemovals();
}
