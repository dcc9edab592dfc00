// The import wizard: which pages each choice of device and data visits, the
// checks of the unique-number, folder and range pages, the settings it loads
// and keeps, what it hands the printouts window; then a whole fiscal-memory
// read-out driven through its buttons against the printer emulator, over a
// pseudo-terminal and over TCP.
#include "app/SelectSourceForm.h"

#include "app/FileChoice.h"
#include "app/HeaderPanel.h"
#include "app/LinkAdvice.h"
#include "app/PrinoutsForm.h"
#include "app/ReadOutStatus.h"
#include "foundation/Config.h"
#include "printer/FPrinter.h"
#include "support/Fixtures.h"
#include "support/HeadlessUi.h"
#include "support/QtPrinters.h"
#include "tests/app/ReadOutHarness.h"
#include "support/Keys.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QThread>

#include <thread>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

using W = TZELKBSelectSourceForm;

// Keeps the settings the wizard reads and writes as they were.
struct SettingsGuard
{
    SettingsGuard() { saved.CopyFrom(Config()); }
    ~SettingsGuard()
    {
        Config().CopyFrom(saved);
        FPrinter().SetPortName(QByteArray());
    }
    TConfig saved{TConfig::NoLoad{}};
};

class Wizard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Config().PortName = QStringLiteral("COM3");
        Config().ImportRangeType = 4;
        w = std::make_unique<W>();
        w->show();
        // The settings are loaded 10 ms after the wizard shows.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w->LoadTimer->isActive(); }, KeysBoundMs));
    }
    void TearDown() override
    {
        if (w) {
            w->RunTimer->stop();
            w.reset();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Forward until the range page (or the execute page) is reached; the pages passed on the way.
    QList<int> forwardRoute()
    {
        QList<int> route;
        for (int guard = 0; guard < 10; ++guard) {
            const int p = w->currentPage();
            if (p == W::SelectRangePage || p == W::ExecutePage)
                break;
            if (!w->NextBT->isVisible() || !w->NextBT->isEnabled())
                break;
            w->NextBT->click();
            route << w->currentPage();
        }
        return route;
    }
    bool visible(QPushButton *b) const { return b->isVisible(); }

    HeadlessUi ui;
    SettingsGuard settings;
    ScopedTestFolders folders;
    std::unique_ptr<W> w;
};

} // namespace

TEST_F(Wizard, EveryDeviceAndDataChoiceTakesItsRouteAndCode)
{
    struct Case
    {
        QRadioButton *W::*device;
        QRadioButton *W::*data; // nullptr: the data page is not visited
        QList<int> route;
        int code;
    };
    const QList<int> printerRoute = {W::SelectDataTypePage, W::SelectUniqueIDPage, W::SelectRangePage};
    const Case cases[] = {
        {&W::DeviceTypeOption1, &W::DataTypeCB1, printerRoute, 3},
        {&W::DeviceTypeOption1, &W::DataTypeCB2, printerRoute, 1},
        {&W::DeviceTypeOption2, &W::DataTypeCB1, printerRoute, 6},
        {&W::DeviceTypeOption2, &W::DataTypeCB2, printerRoute, 2},
        {&W::DeviceTypeOption3, nullptr, {W::SelectRangePage}, 5},
    };
    for (const Case &c : cases) {
        w = std::make_unique<W>();
        w->show();
        (w.get()->*c.device)->setChecked(true);
        EXPECT_EQ(w->pageSubtitle(), QStringLiteral("Wybierz protokół transmisji."));
        EXPECT_FALSE(visible(w->BackBT));
        QList<int> route;
        w->NextBT->click();
        route << w->currentPage();
        if (c.data)
            (w.get()->*c.data)->setChecked(true);
        route += forwardRoute();
        EXPECT_EQ(route, c.route) << c.code;
        EXPECT_EQ(w->GetSourceIndex(), c.code);
        EXPECT_FALSE(w->isPageEnabled(W::SelectPortPage)); // the link is the one of the settings
        EXPECT_EQ(w->Header->caption(), QStringLiteral("Import danych"));
        // Back goes the same way.
        w->BackBT->click();
        EXPECT_EQ(w->currentPage(), c.route.size() > 1 ? c.route[c.route.size() - 2] : int(W::SelectDeviceTypePage));
    }
    // The internal copy is never offered.
    EXPECT_FALSE(w->DataTypeCB4->isEnabled());
}

TEST_F(Wizard, TheCacheGoesStraightToTheReadOut)
{
    for (QRadioButton *W::*device : {&W::DeviceTypeOption1, &W::DeviceTypeOption2}) {
        w = std::make_unique<W>();
        w->show();
        (w.get()->*device)->setChecked(true);
        w->NextBT->click();
        w->DataTypeCB3->setChecked(true);
        w->NextBT->click();
        EXPECT_EQ(w->currentPage(), int(W::ExecutePage));
        EXPECT_EQ(w->pageSubtitle(), QStringLiteral("Importowanie ..."));
        EXPECT_EQ(w->GetSourceIndex(), device == &W::DeviceTypeOption1 ? 7 : 8);
        ASSERT_NE(w->printoutsForm(), nullptr);
        EXPECT_EQ(w->printoutsForm()->FSourceIndex, device == &W::DeviceTypeOption1 ? PrinterCacheMemory : CashCacheMemory);
        EXPECT_TRUE(w->RunTimer->isActive());
        EXPECT_EQ(w->RunTimer->interval(), 100);
        // No button while the read-out is to run.
        for (QPushButton *b : {w->BackBT, w->NextBT, w->FinishBT, w->CancelBT})
            EXPECT_FALSE(visible(b));
        w->RunTimer->stop();
        delete w->printoutsForm();
    }
}

TEST_F(Wizard, UniqueNumberOfElevenOrThirteenCharactersLetsGoOn)
{
    w->NextBT->click(); // printer
    w->NextBT->click(); // electronic copy
    ASSERT_EQ(w->currentPage(), int(W::SelectUniqueIDPage));
    EXPECT_TRUE(w->ActiveRG->isChecked());
    EXPECT_FALSE(w->UniqueNoEd->isEnabled());
    EXPECT_TRUE(w->NextBT->isEnabled());
    for (auto [text, ok] : {std::pair{"ABC12345678", true}, {"ABC123456789", false}, {"ABC1234567890", true},
                            {"", false}, {"ABC1234567", false}}) {
        w->ActiveRG->setChecked(true);
        w->UniqueNoEd->setText(QString::fromLatin1(text));
        EXPECT_TRUE(w->OtherRG->isChecked()) << text; // typing picks "Inny"
        EXPECT_TRUE(w->UniqueNoEd->isEnabled());
        EXPECT_EQ(w->NextBT->isEnabled(), ok) << text;
    }
    w->ActiveRG->setChecked(true);
    EXPECT_TRUE(w->NextBT->isEnabled());
    EXPECT_FALSE(w->UniqueNoEd->isEnabled());
}

TEST_F(Wizard, TheFiscalMemoryIsReadWhole)
{
    // The range option last chosen was "Nowe dane": with the fiscal memory only "Wszystko" is offered.
    w.reset(); // (a wizard keeps its range option in the settings when it goes)
    Config().ImportRangeType = 3;
    w = std::make_unique<W>();
    w->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->LoadTimer->isActive(); }, KeysBoundMs));
    EXPECT_TRUE(w->RangeOption3->isChecked());
    w->NextBT->click();
    w->DataTypeCB2->setChecked(true);
    w->NextBT->click();
    w->NextBT->click();
    ASSERT_EQ(w->currentPage(), int(W::SelectRangePage));
    EXPECT_TRUE(w->RangeOption4->isChecked());
    for (QRadioButton *r : {w->RangeOption1, w->RangeOption2, w->RangeOption3})
        EXPECT_FALSE(r->isEnabled());
    EXPECT_TRUE(visible(w->FinishBT));
    EXPECT_FALSE(visible(w->NextBT));

    // Back to the electronic copy: dates and numbers are offered, "Nowe dane" too.
    w->BackBT->click();
    w->BackBT->click();
    w->DataTypeCB1->setChecked(true);
    w->NextBT->click();
    w->NextBT->click();
    ASSERT_EQ(w->currentPage(), int(W::SelectRangePage));
    EXPECT_TRUE(w->RangeOption1->isEnabled());
    EXPECT_TRUE(w->RangeOption3->isEnabled());
    w->RangeOption1->setChecked(true);
    EXPECT_TRUE(visible(w->NextBT));
    EXPECT_FALSE(visible(w->FinishBT));
    w->NextBT->click();
    EXPECT_EQ(w->currentPage(), int(W::SelectDateRangePage));
    EXPECT_EQ(w->pageSubtitle(), QStringLiteral("Wybierz zakres dat"));
    EXPECT_TRUE(visible(w->FinishBT));
    EXPECT_EQ(w->FromCalendar->selectedDate(), QDate::currentDate());
    w->BackBT->click();
    w->RangeOption2->setChecked(true);
    w->NextBT->click();
    EXPECT_EQ(w->currentPage(), int(W::SelectNoRangePage));
    EXPECT_EQ(w->FromReportNoEd->text(), QStringLiteral("0"));
    EXPECT_EQ(w->ToReportNoEd->text(), QStringLiteral("2143"));
    w->BackBT->click();
    EXPECT_EQ(w->currentPage(), int(W::SelectRangePage));
}

TEST_F(Wizard, SettingsLoadedAtShowAndTheRangeOptionKeptAtTheEnd)
{
    w.reset();
    for (auto [stored, selected] : {std::pair{1, 1}, {2, 2}, {3, 3}, {4, 4}, {7, 4}}) {
        Config().ImportRangeType = stored;
        Config().PortName = QStringLiteral("/dev/ttyUSB0 - USB Serial");
        w = std::make_unique<W>();
        w->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w->LoadTimer->isActive(); }, KeysBoundMs));
        QRadioButton *options[] = {w->RangeOption1, w->RangeOption2, w->RangeOption3, w->RangeOption4};
        EXPECT_TRUE(options[selected - 1]->isChecked()) << stored;
        // The port entry's text up to its first blank goes to the printer driver.
        EXPECT_EQ(FPrinter().PortName(), QByteArray("/dev/ttyUSB0"));
        options[1]->setChecked(true);
        w.reset();
        EXPECT_EQ(Config().ImportRangeType, 2);
    }
    // A hub port name stays whole: its second word names the channel.
    Config().PortName = QStringLiteral("VUXCOMMHUB Borsal");
    w = std::make_unique<W>();
    w->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->LoadTimer->isActive(); }, KeysBoundMs));
    EXPECT_EQ(FPrinter().PortName(), QByteArray("VUXCOMMHUB Borsal"));
}

// A read-out reports its status once per record: the label is redrawn at a
// bounded rate, a status of another kind at once, and the last one of a
// burst when the program next pumps.
TEST_F(Wizard, StatusesOfABurstAreShownAtABoundedRate)
{
    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    w->StatusLB->installEventFilter(&counter);
    QElapsedTimer t;
    t.start();
    for (int i = 1; i <= 2000; ++i) {
        w->UpdateStatus(QByteArray(), "Raport nr " + QByteArray::number(i), -1);
        w->UpdateProgress(i, 2000);
    }
    const qint64 ms = t.elapsed();
    EXPECT_EQ(w->StatusLB->text().left(10), QStringLiteral("Raport nr ")); // the first was shown at once
    EXPECT_LE(counter.paints, ms / W::StatusIntervalMs + 2) << ms << " ms";
    EXPECT_LE(ui.pumps(), ms / UiServices::PumpIntervalMs + 2) << ms << " ms";
    QCoreApplication::processEvents();
    EXPECT_EQ(w->StatusLB->text(), QStringLiteral("Raport nr 2000"));
    EXPECT_EQ(w->ImportProgressBar->value(), 2000);

    w->UpdateStatus(QByteArray(), "Raport nr 2001", -1);
    w->UpdateStatus(QByteArray(), "Koniec", -1);
    EXPECT_EQ(w->StatusLB->text(), QStringLiteral("Koniec"));
    w->UpdateStatus(QByteArray(), "Pobieranie pliku id", 2);
    EXPECT_EQ(w->StatusLB->text(), QStringLiteral("Pobieranie pliku id Ilość retransmisji: 2"));
}

// A read-out that cannot tell how many records will come (a taximeter, a
// register, a printer read by dates) passes a maximum of 0. The bar must not
// become the style's busy bar, which animates and repaints for the whole
// read-out: it stands still and names the records come so far. A known count
// shows as a percentage, and a position past the end shows a full bar.
TEST_F(Wizard, TheBarNeverAnimatesAndSaysWhatTheReadOutKnows)
{
    struct Case
    {
        int current, max;
        int value, maximum;
        QString text;
    };
    const Case cases[] = {
        {0, 0, 0, 1, QStringLiteral("Odebrane rekordy: 0")},
        {57, 0, 0, 1, QStringLiteral("Odebrane rekordy: 57")},
        {3, 4, 3, 4, QStringLiteral("75%")},
        {5, 4, 4, 4, QStringLiteral("100%")}, // an e-copy's last number is one past its maximum
        {12, -1, 0, 1, QStringLiteral("Odebrane rekordy: 12")},
        {1, 1, 1, 1, QStringLiteral("100%")},
    };
    QProgressBar *bar = w->ImportProgressBar;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " of " << c.max);
        w->UpdateProgress(c.current, c.max);
        // What the throttle kept back is shown once due, by the program's pump.
        EXPECT_TRUE(QTest::qWaitFor([&] { return bar->text() == c.text; }, 2000)) << bar->text().toStdString();
        EXPECT_LT(bar->minimum(), bar->maximum()); // never the busy bar
        EXPECT_EQ(bar->value(), c.value);
        EXPECT_EQ(bar->maximum(), c.maximum);
        EXPECT_EQ(bar->text(), c.text);
    }
}

// The count of a device that does not say how many records will come
// changes with every record: the bar is drawn a few times a second, not at
// the label's rate, and the last count of a burst, a full bar and the bar at
// a status of another kind ("Koniec") are never lost.
TEST_F(Wizard, TheBarIsDrawnAFewTimesASecondAndEndsAsTheReadOut)
{
    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } bars, labels;
    QProgressBar *bar = w->ImportProgressBar;
    // The page a read-out runs on, in sight (only what is seen is drawn).
    QWidget *page = bar->parentWidget();
    qobject_cast<QStackedWidget *>(page->parentWidget())->setCurrentWidget(page);
    ASSERT_TRUE(bar->isVisible());
    bar->installEventFilter(&bars);
    w->StatusLB->installEventFilter(&labels);
    // Records arriving for a second and a half, each with its status, the
    // windows pumped in between as a read-out does (at most every
    // PumpIntervalMs, by the program's own clock).
    ui.setPumpHook([] { QCoreApplication::processEvents(); });
    QElapsedTimer t;
    t.start();
    int records = 0;
    while (t.elapsed() < 1500) {
        ++records;
        w->UpdateStatus(QByteArray(), "Raport nr " + QByteArray::number(records), -1);
        w->UpdateProgress(records, 0);
        ui.pumpIfDue();
        QThread::msleep(2);
    }
    const qint64 ms = t.elapsed();
    EXPECT_GT(records, 30); // many more counts than the bar may show
    EXPECT_LE(bars.paints, ms / W::BarIntervalMs + 2) << ms << " ms, " << records << " records";
    EXPECT_GE(labels.paints, bars.paints) << "the label keeps its own rate";
    // The last count comes once due.
    const QString last = QStringLiteral("Odebrane rekordy: %1").arg(records);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->text() == last; }, 2000)) << bar->text().toStdString();

    // A count kept back is shown at once with "Koniec".
    w->UpdateProgress(records + 1, 0);
    w->UpdateStatus(QByteArray(), "Koniec", -1);
    EXPECT_EQ(bar->text(), QStringLiteral("Odebrane rekordy: %1").arg(records + 1));
    // A full bar is the end of the read-out: not kept back either.
    w->UpdateStatus(QByteArray(), "Raport nr 1", -1);
    w->UpdateProgress(1, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(bar->text(), QStringLiteral("100%"));
}

TEST_F(Wizard, TheCardReaderListsTheDeviceFoldersOfAFolder)
{
    QDir root(folders.documentsDir());
    ASSERT_TRUE(root.mkpath(QStringLiteral("pusty")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("karta/ABC12345.678")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("karta/ABC12345.67")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("karta/inny")));
    w->DeviceTypeOption4->setChecked(true);
    w->NextBT->click();
    ASSERT_EQ(w->currentPage(), int(W::SelectDirPage));
    EXPECT_EQ(w->GetSourceIndex(), 4);

    w->setDirectory(root.filePath(QStringLiteral("pusty")));
    EXPECT_EQ(w->IDNoComboBox->currentText(), QStringLiteral("(nie znaleziono)"));
    EXPECT_FALSE(visible(w->NextBT));

    w->setDirectory(root.filePath(QStringLiteral("karta")));
    ASSERT_EQ(w->IDNoComboBox->count(), 2);
    EXPECT_EQ(w->IDNoComboBox->currentText(), root.filePath(QStringLiteral("karta/ABC12345.67")));
    EXPECT_TRUE(visible(w->NextBT));
    // Edited by hand: forward exactly while there is text.
    w->IDNoComboBox->setEditText(QString());
    EXPECT_FALSE(visible(w->NextBT));
    w->IDNoComboBox->setEditText(root.filePath(QStringLiteral("karta/ABC12345.678")));
    EXPECT_TRUE(visible(w->NextBT));

    // The range page, then the numbers typed badly fall back to the whole range.
    w->NextBT->click();
    ASSERT_EQ(w->currentPage(), int(W::SelectRangePage));
    w->RangeOption2->setChecked(true);
    w->NextBT->click();
    w->FromReportNoEd->setText(QStringLiteral("abc"));
    w->ToReportNoEd->setText(QStringLiteral("1x"));
    ui.allowAnyBox(); // the card reader's read-out is announced for a later version
    w->FinishBT->click();
    ASSERT_EQ(w->currentPage(), int(W::ExecutePage));
    TZELKBPrinoutsForm *f = w->printoutsForm();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->FSourceIndex, SDCardFileTransmission);
    EXPECT_EQ(f->FromNo, 0);
    EXPECT_EQ(f->ToNo, 2143);
    EXPECT_EQ(f->RangeType, rtFromNumber);
    EXPECT_FALSE(f->FullRange);
    EXPECT_EQ(f->DeviceFolder, root.filePath(QStringLiteral("karta/ABC12345.678")));
    w->RunTimer->stop();
    delete f;
}

// The folder page by keys alone: the tree has the keys on entry, every move
// of its current folder searches that folder, Enter goes on; the next import
// starts in the folder searched.
TEST_F(Wizard, TheCardFolderIsChosenByKeys)
{
    QDir root(folders.documentsDir() + QStringLiteral("czytnik"));
    ASSERT_TRUE(root.mkpath(QStringLiteral("karta/KAR12345.678")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("pusty/inny")));
    FileChoice::rememberFolder(FileChoice::Kind::CardReader, root.path());
    w->DeviceTypeOption4->setChecked(true);
    w->NextBT->click();
    ASSERT_EQ(w->currentPage(), int(W::SelectDirPage));
    // It starts in the folder searched the last time, open.
    EXPECT_EQ(w->directory(), root.path());
    EXPECT_EQ(w->IDNoComboBox->currentText(), QStringLiteral("(nie znaleziono)"));
    EXPECT_FALSE(visible(w->NextBT));
    ASSERT_TRUE(waitForTheKeys(w.get()));
    EXPECT_EQ(QApplication::focusWidget(), w->DirectoryListBox);
    auto *model = w->DirectoryListBox->model();
    const QModelIndex start = w->DirectoryListBox->currentIndex();
    // The folders come in the background, sorted a moment later.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return model->rowCount(start) == 2
                && model->index(0, 0, start).data().toString() == QLatin1String("karta");
        },
        5000));
    EXPECT_TRUE(w->DirectoryListBox->isExpanded(start));

    const auto key = [&](Qt::Key k) { ASSERT_TRUE(pressKey(w.get(), k)); };
    key(Qt::Key_Down); // karta
    EXPECT_EQ(w->directory(), root.filePath(QStringLiteral("karta")));
    EXPECT_EQ(w->IDNoComboBox->currentText(), root.filePath(QStringLiteral("karta/KAR12345.678")));
    EXPECT_TRUE(visible(w->NextBT));
    key(Qt::Key_Down); // pusty
    EXPECT_EQ(w->directory(), root.filePath(QStringLiteral("pusty")));
    EXPECT_EQ(w->IDNoComboBox->currentText(), QStringLiteral("(nie znaleziono)"));
    EXPECT_FALSE(visible(w->NextBT));
    key(Qt::Key_Return); // nothing found here: Enter stays on the page
    EXPECT_EQ(w->currentPage(), int(W::SelectDirPage));
    key(Qt::Key_Up); // karta again
    EXPECT_TRUE(visible(w->NextBT));
    key(Qt::Key_Return); // "Dalej"
    ASSERT_EQ(w->currentPage(), int(W::SelectRangePage));
    ASSERT_TRUE(w->RangeOption4->isChecked());
    ui.allowAnyBox();
    w->FinishBT->click();
    ASSERT_NE(w->printoutsForm(), nullptr);
    EXPECT_EQ(w->printoutsForm()->DeviceFolder, root.filePath(QStringLiteral("karta/KAR12345.678")));
    w->RunTimer->stop();
    delete w->printoutsForm();
    EXPECT_EQ(FileChoice::lastFolder(FileChoice::Kind::CardReader), root.filePath(QStringLiteral("karta")));

    // With no folder kept (or one gone since), the user's own folder.
    FileChoice::rememberFolder(FileChoice::Kind::CardReader, root.filePath(QStringLiteral("usuniety")));
    W again;
    again.show();
    again.DeviceTypeOption4->setChecked(true);
    again.NextBT->click();
    EXPECT_EQ(again.directory(), QDir::homePath());
    again.RunTimer->stop();
}

// What the status bar said of the last read-out ("Odczyt nie powiódł się:
// ...") goes when the next one starts, whatever its source.
TEST_F(Wizard, TheLastReadOutsStatusGoesWhenTheNextStarts)
{
    QDir root(folders.documentsDir());
    ASSERT_TRUE(root.mkpath(QStringLiteral("karta/KAR12345.678")));
    ui.setStatusText(QStringLiteral("Odczyt nie powiódł się: Przekroczony czas odczytu."));
    w->DeviceTypeOption4->setChecked(true);
    w->NextBT->click();
    w->setDirectory(root.filePath(QStringLiteral("karta")));
    w->NextBT->click();
    w->FinishBT->click();
    ASSERT_EQ(w->currentPage(), int(W::ExecutePage));
    ASSERT_FALSE(ui.statusTexts().isEmpty());
    EXPECT_EQ(ui.statusTexts().last(), QString());
    w->RunTimer->stop();
    delete w->printoutsForm();
}

// ---- Whole read-outs through the wizard ------------------------------------------------------------

namespace {

class WizardReadOut : public ::testing::TestWithParam<LinkCase>
{
protected:
    void SetUp() override { h = std::make_unique<ReadOutHarness>(GetParam()); }
    void TearDown() override
    {
        wizard.reset();
        h.reset();
    }

    // Printer, fiscal memory, the current unique number, everything, "Wykonaj".
    void chooseThePrintersFiscalMemory()
    {
        wizard = std::make_unique<W>(h->main.get());
        wizard->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard->LoadTimer->isActive(); }, KeysBoundMs));
        wizard->DeviceTypeOption1->setChecked(true);
        wizard->NextBT->click();
        wizard->DataTypeCB2->setChecked(true);
        wizard->NextBT->click();
        ASSERT_EQ(wizard->currentPage(), int(W::SelectUniqueIDPage));
        wizard->NextBT->click();
        ASSERT_EQ(wizard->currentPage(), int(W::SelectRangePage));
        ASSERT_TRUE(wizard->RangeOption4->isChecked());
        wizard->FinishBT->click();
    }

    std::unique_ptr<ReadOutHarness> h;
    std::unique_ptr<W> wizard;
};

} // namespace

TEST_P(WizardReadOut, AFullReadOutOfTheFiscalMemory)
{
    QStringList statusTexts;
    showWithTheKeys(h->main.get());
    chooseThePrintersFiscalMemory();
    ASSERT_EQ(wizard->currentPage(), int(W::ExecutePage));
    ASSERT_NE(wizard->printoutsForm(), nullptr);
    QPointer<TZELKBPrinoutsForm> form = wizard->printoutsForm();
    // The label shows each status as it comes.
    const TUpdateStatus shown = form->FUpdateStatus;
    form->FUpdateStatus = [&](const QByteArray &f, const QByteArray &m, int r) {
        shown(f, m, r);
        statusTexts << wizard->StatusLB->text();
    };
    EXPECT_EQ(form->FSourceIndex, PrinterFiscalMemory);
    EXPECT_TRUE(form->FullRange);
    EXPECT_FALSE(form->OnlyNew);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->FinishBT->isVisible(); }, 60000));

    EXPECT_EQ(wizard->pageSubtitle(), QStringLiteral("Koniec."));
    EXPECT_EQ(wizard->FinishBT->text(), QStringLiteral("&Koniec"));
    for (QPushButton *b : {wizard->BackBT, wizard->NextBT, wizard->CancelBT})
        EXPECT_FALSE(b->isVisible());
    EXPECT_EQ(wizard->StatusLB->text(), QStringLiteral("Koniec"));
    // The bar is full at "Koniec", not left at 0 %.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return wizard->ImportProgressBar->value() == wizard->ImportProgressBar->maximum(); }, KeysBoundMs))
        << wizard->ImportProgressBar->value() << " of " << wizard->ImportProgressBar->maximum();
    EXPECT_EQ(wizard->ImportProgressBar->maximum(), 10);
    ASSERT_FALSE(statusTexts.isEmpty());
    EXPECT_EQ(statusTexts.first(), QStringLiteral("Raport nr 1"));
    EXPECT_TRUE(h->ui.boxes().isEmpty()) << h->ui.boxTexts().join(QLatin1Char('|')).toStdString();

    // The printouts window stays in the workspace with the reports.
    ASSERT_FALSE(form.isNull());
    EXPECT_EQ(form->PrintoutsSet->count(), 10);
    EXPECT_EQ(form->DeviceFolder, h->deviceFolder());
    EXPECT_TRUE(QFileInfo::exists(h->deviceFolder() + QStringLiteral("device.xml")));
    EXPECT_EQ(h->main->mdiArea()->subWindowList().size(), 1);
    EXPECT_FALSE(form->PrintoutLines().isEmpty());

    // "Koniec" closes the wizard with the cancel result; the window stays.
    QSignalSpy finished(wizard.get(), &QDialog::finished);
    wizard->FinishBT->click();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished[0][0].toInt(), int(QDialog::Rejected));
    wizard.reset();
    ASSERT_FALSE(form.isNull());
    // The window of the read-out has the keys: Ctrl+Tab works at once.
    EXPECT_TRUE(takesTheKeys(h->main.get(), form));
}

// Esc while the driver waits for the printer (on a serial line with "Tak"
// to the port's question): the read-out ends there, the status line and the
// wizard's page say that the user broke it off, and no error box asks for
// another key (over TCP the driver's own word of the break is the one box).
TEST_P(WizardReadOut, AReadOutTheUserBreaksOffEndsWithoutAnErrorBox)
{
    const bool pty = GetParam().link == Link::Pty;
    h->ui.expectBox(pty ? QStringLiteral("Czy rzeczywiście chcesz przerwać transmisję?")
                        : QStringLiteral("Błędna komunikacja z drukarką przerwana przez użytkownika"),
                    pty ? mrYes : mrOK);
    chooseThePrintersFiscalMemory();
    ASSERT_EQ(wizard->currentPage(), int(W::ExecutePage));
    QPointer<TZELKBPrinoutsForm> form = wizard->printoutsForm();
    ASSERT_FALSE(form.isNull());
    std::thread esc;
    const TUpdateStatus shown = form->FUpdateStatus;
    form->FUpdateStatus = [&](const QByteArray &f, const QByteArray &m, int r) {
        shown(f, m, r);
        if (m != "Raport nr 3" || esc.joinable())
            return;
        esc = h->escOnTheNextRequest();
    };
    const bool ended = QTest::qWaitFor([&] { return wizard->FinishBT->isVisible(); }, 60000);
    if (esc.joinable())
        esc.join();
    h->peer.setSilent(false);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(h->ui.pendingExpectations().isEmpty());
    EXPECT_EQ(h->ui.boxes().size(), 1) << h->ui.boxTexts().join(QLatin1Char('|')).toStdString();
    ASSERT_FALSE(h->ui.statusTexts().isEmpty());
    EXPECT_EQ(h->ui.statusTexts().last(), ReadOutStatus::BrokenOffText);
    EXPECT_TRUE(wizard->StatusLB->text().contains(QStringLiteral("przerwany przez użytkownika")))
        << wizard->StatusLB->text().toStdString();
    EXPECT_EQ(wizard->pageSubtitle(), QStringLiteral("Koniec."));
}

INSTANTIATE_TEST_SUITE_P(Links, WizardReadOut, ::testing::ValuesIn(kReadOutLinks), linkCaseName);

namespace {
class WizardWithoutLink : public WizardReadOut
{
protected:
    void SetUp() override { h = std::make_unique<ReadOutHarness>(LinkCase{Link::Tcp, false}); }
};
} // namespace

TEST_F(WizardWithoutLink, ALinkThatCannotBeOpenedEndsTheWizardWithAnError)
{
    h->peer.stop(); // nobody listens any more
    h->ui.allowAnyBox();
    h->ui.clearBoxes();
    chooseThePrintersFiscalMemory();
    ASSERT_EQ(wizard->currentPage(), int(W::ExecutePage));
    EXPECT_FALSE(h->ui.boxes().isEmpty());
    EXPECT_FALSE(wizard->RunTimer->isActive());
    // The read-out did not start; the wizard can be closed with its button.
    EXPECT_TRUE(wizard->FinishBT->isVisible());
    EXPECT_EQ(wizard->pageSubtitle(), QStringLiteral("Koniec."));
    EXPECT_FALSE(QFileInfo::exists(h->dataFolder() + QStringLiteral("FMData")));
}

namespace {
class WizardOnASerialPort : public WizardReadOut
{
protected:
    void SetUp() override { h = std::make_unique<ReadOutHarness>(LinkCase{Link::Pty, false}); }
};
} // namespace

TEST_F(WizardOnASerialPort, APortThatCannotBeOpenedShowsOneBoxAndNoReadOut)
{
    Config().PortName = h->peer.slavePath() + QStringLiteral("404"); // no such device
    h->ui.allowAnyBox();
    h->ui.clearBoxes();
    chooseThePrintersFiscalMemory();
    ASSERT_EQ(wizard->currentPage(), int(W::ExecutePage));
    EXPECT_EQ(h->ui.boxes().size(), 1) << h->ui.boxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(wizard->RunTimer->isActive());
    EXPECT_TRUE(wizard->FinishBT->isVisible());
    EXPECT_FALSE(QFileInfo::exists(h->dataFolder() + QStringLiteral("FMData")));
    // No window is left for it, and the status line says why as after every failure.
    EXPECT_TRUE(h->main->mdiArea()->subWindowList().isEmpty());
    ASSERT_FALSE(h->ui.statusTexts().isEmpty());
    EXPECT_EQ(h->ui.statusTexts().last(),
              QStringLiteral("Odczyt nie powiódł się: Nie można otworzyć portu %1.").arg(Config().PortName));
}

// A read-out through the wizard that cannot start, fails or is refused leaves
// no printouts window with nothing in it, also where the device folder holds
// a whole earlier read-out: only one that failed part way stays, listing the
// earlier read-out it kept, its selected report shown. The main window's
// status line says every failure in one wording, the cause being the first
// line of the box.
TEST(WizardFailure, NoEmptyWindowAndOneStatusWording)
{
    enum class Road { ConnectionRefused, SilentDevice, AnotherCopyReads, SilentPartWay };
    const struct
    {
        const char *name;
        Road road;
        bool earlier; // a whole read-out is stored first
        bool windowStays;
    } cases[] = {
        {"connection refused", Road::ConnectionRefused, true, false},
        {"silent device", Road::SilentDevice, true, false},
        {"another copy reads", Road::AnotherCopyReads, true, false},
        {"silent part way, nothing stored", Road::SilentPartWay, false, false},
        {"silent part way over an earlier read-out", Road::SilentPartWay, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReadOutHarness h(LinkCase{Link::Tcp, false});
        if (c.earlier) {
            h.fullReadOut()->OpenData();
            qDeleteAll(h.main->mdiArea()->subWindowList());
        }
        // What another window or action said before stands on the status line.
        h.ui.setStatusText(QStringLiteral("Zapisano plik: raport.txt"));
        h.shortenReplyTimeout(300);
        QLockFile other(TDeviceReadLock::lockPathOf(h.deviceFolder()));
        switch (c.road) {
        case Road::ConnectionRefused: h.peer.stop(); break;
        case Road::SilentDevice: h.peer.setSilent(true); break;
        case Road::AnotherCopyReads:
            other.setStaleLockTime(0);
            ASSERT_TRUE(other.tryLock(0));
            break;
        case Road::SilentPartWay: break;
        }
        h.ui.allowAnyBox();
        h.ui.clearBoxes();

        W wizard(h.main.get());
        wizard.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard.LoadTimer->isActive(); }, KeysBoundMs));
        wizard.DeviceTypeOption1->setChecked(true);
        wizard.NextBT->click();
        wizard.DataTypeCB2->setChecked(true);
        wizard.NextBT->click();
        wizard.NextBT->click();
        ASSERT_EQ(wizard.currentPage(), int(W::SelectRangePage));
        wizard.FinishBT->click();
        ASSERT_EQ(wizard.currentPage(), int(W::ExecutePage));
        if (TZELKBPrinoutsForm *form = wizard.printoutsForm(); form && c.road == Road::SilentPartWay) {
            const TUpdateStatus shown = form->FUpdateStatus;
            form->FUpdateStatus = [&h, shown](const QByteArray &f, const QByteArray &m, int r) {
                shown(f, m, r);
                if (m == "Raport nr 3")
                    h.peer.setSilent(true);
            };
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.FinishBT->isVisible(); }, 60000));
        ASSERT_FALSE(h.ui.boxes().isEmpty());

        const QList<QMdiSubWindow *> windows = h.main->mdiArea()->subWindowList();
        if (c.windowStays) {
            ASSERT_EQ(windows.size(), 1);
            TZELKBPrinoutsForm *form = wizard.printoutsForm();
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->PrintoutsSet->count(), 10);
            EXPECT_EQ(form->JvDBGrid1->currentIndex().row(), form->PrintoutsSet->current());
            EXPECT_FALSE(form->PrintoutsEdit->toPlainText().isEmpty());
        } else {
            EXPECT_TRUE(windows.isEmpty());
            EXPECT_EQ(wizard.printoutsForm(), nullptr);
        }
        // One wording, the box's text up to what to check as the cause.
        ASSERT_FALSE(h.ui.statusTexts().isEmpty());
        const QString status = h.ui.statusTexts().last();
        const QString box = h.ui.boxTexts().last();
        EXPECT_EQ(status, QStringLiteral("Odczyt nie powiódł się: ") + ReadOutStatus::oneLine(box)) << box.toStdString();
        h.peer.setSilent(false);
    }
}
