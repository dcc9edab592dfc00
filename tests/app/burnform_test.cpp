// The disc archive dialog offscreen, writing to libburn's "stdio:" pseudo-
// drive named in VX_DISC_DRIVES; the drive wrappers and the media table; the
// progress dialog; the prototype report window.
#include "app/BurnForm.h"
#include "app/BusyGuard.h"
#include "app/DiscErrors.h"
#include "app/DiscFormatData.h"
#include "app/DiscMaster.h"
#include "app/DiscMediaTypes.h"
#include "app/DiscRecorder.h"
#include "app/HeaderPanel.h"
#include "app/MainForm.h"
#include "foundation/Config.h"
#include "app/PrintoutsReportForm.h"
#include "app/ProgressForm.h"
#include "foundation/Paths.h"
#include "platform/DiscBurner.h"
#include "support/DiscFixtures.h"
#include "support/Fixtures.h"
#include "support/HeadlessUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Sets VX_DISC_DRIVES for one scope.
class ScopedDrives
{
public:
    // Sets the variable when constructed and removes it when destroyed, rather than restoring an
    // earlier value, so each test that needs the pseudo-drive builds its own ScopedDrives before
    // building the form that scans for drives.
    explicit ScopedDrives(const QString &value) { qputenv(DiscDrive::ExtraDrivesVariable, value.toLocal8Bit()); }
    ~ScopedDrives() { qunsetenv(DiscDrive::ExtraDrivesVariable); }
};

class BurnDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // These are ASSERTs in SetUp, so a missing xorriso or an unusable scratch folder stops the
        // test before its body runs.
        ASSERT_TRUE(haveXorriso());
        ASSERT_TRUE(scratch.isValid());
        // The trailing slash lets the device folder names below be appended directly.
        cdData = GetDataPath() + QStringLiteral("CDData/");
    }
    // Builds the data folder that the dialog lists. It holds two device folders with different
    // sample sets, and three entries that must not appear in the device list.
    void storeDevices()
    {
        first = sampleDeviceFiles(1);
        second = sampleDeviceFiles(2);
        ASSERT_TRUE(writeFileTree(cdData + QStringLiteral("ABC12345678"), first));
        ASSERT_TRUE(writeFileTree(cdData + QStringLiteral("XYZ1234567890"), second));
        // A read-out still being staged (with the lock it holds), and a folder no unique number names.
        ASSERT_TRUE(writeFileTree(cdData + QStringLiteral(".ABC12345678.odczyt"), {{QStringLiteral("id.txt"), "x"}}));
        // The lock file sits in the data folder itself, beside the staged folder, not inside it.
        ASSERT_TRUE(writeFileTree(cdData, {{QStringLiteral(".ABC12345678.odczyt-w-toku.lock"), "4242\nprzegladarka\n"}}));
        // This name is one character shorter than ABC12345678. It is kept out of the device list,
        // yet it is still written when every device is chosen; see the test
        // AllDevicesLandAtTheRootWithoutStagedReadOuts.
        ASSERT_TRUE(writeFileTree(cdData + QStringLiteral("ABC1234567"), {{QStringLiteral("id.txt"), "ten"}}));
    }
    QString iso() const { return scratch.path() + QStringLiteral("/archiwum.iso"); }
    // The same address is put into VX_DISC_DRIVES and searched for in the drive list, so the write
    // lands in iso() inside the scratch folder.
    QString drive() const { return QStringLiteral("stdio:") + iso(); }

    // Clicks "Nagraj" and waits for the end state: "Koniec" with a full bar
    // for a disc written, else the status says it was not and why
    // (refused: what it says begins so), the bar where the write stopped.
    void burn(TZELKBBurnForm &form, const QString &refused = QString())
    {
        form.show();
        // The spy exists before the click, so a burnFinished emitted quickly is still counted.
        QSignalSpy finished(&form, &TZELKBBurnForm::burnFinished);
        form.BurnBT->click();
        // These checks run right after click() returns. The write is therefore still running while
        // both buttons are disabled and BusyGuard reports busy.
        EXPECT_TRUE(form.isBurning());
        EXPECT_FALSE(form.BurnBT->isEnabled());
        EXPECT_FALSE(form.CancelBT->isEnabled());
        EXPECT_TRUE(BusyGuard::isBusy());
        // Esc or "Anuluj" cannot end the dialog under a running write.
        form.reject();
        EXPECT_TRUE(form.isVisible());
        // QSignalSpy::wait runs the event loop for up to 60 s, which lets the asynchronous write
        // progress and finish.
        ASSERT_TRUE(finished.wait(60000));
        EXPECT_FALSE(form.isBurning());
        EXPECT_FALSE(BusyGuard::isBusy());
        if (refused.isEmpty()) {
            EXPECT_EQ(form.StateLB->text(), QStringLiteral("Koniec"));
            EXPECT_EQ(form.ProgressBar->value(), form.ProgressBar->maximum());
        } else {
            // A refused write begins with the fixed prefix followed by the caller's text, and it
            // must end with a full stop. The message is printed when the check fails.
            EXPECT_TRUE(form.StateLB->text().startsWith(QStringLiteral("Koniec: nie nagrano danych. ") + refused))
                << form.StateLB->text().toStdString();
            EXPECT_TRUE(form.StateLB->text().endsWith(QLatin1Char('.'))) << form.StateLB->text().toStdString();
            // A refused write leaves the bar at its minimum, because nothing was written.
            EXPECT_EQ(form.ProgressBar->value(), form.ProgressBar->minimum());
        }
        EXPECT_EQ(form.CancelBT->text(), QStringLiteral("Koniec"));
        EXPECT_TRUE(form.CancelBT->isEnabled());
        // Enter and the focus are on "Koniec" (not on "Nagraj" again, nor "Pomoc").
        EXPECT_EQ(form.focusWidget(), form.CancelBT);
        EXPECT_TRUE(form.CancelBT->isDefault());
        EXPECT_FALSE(form.BurnBT->isDefault());
    }


    ScopedTestFolders folders;
    HeadlessUi ui;
    QTemporaryDir scratch;
    QString cdData;
    FileTree first, second;
};

// Checks the dialog as it opens with the pseudo-drive present, then writes only the second device
// and checks what ended up in the ISO.
TEST_F(BurnDialog, ListsDevicesAndTheSeamDriveThenWritesOneDevice)
{
    storeDevices();
    ScopedDrives drives(drive());
    TZELKBBurnForm form;
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Nagrywanie"));
    EXPECT_GE(form.width(), 498);
    EXPECT_GE(form.height(), 260);
    EXPECT_EQ(form.Header->caption(), QStringLiteral("Nagrywanie danych na nośnik optyczny"));
    QStringList entries;
    for (int i = 0; i < form.IDNoComboBox->count(); ++i)
        entries.append(form.IDNoComboBox->itemText(i));
    // Only the two device folders are listed, in name order, with the choice for every device
    // last. The staged read-out and the shorter folder are absent.
    EXPECT_EQ(entries, QStringList({QStringLiteral("ABC12345678"), QStringLiteral("XYZ1234567890"), QStringLiteral("Wszystkie")}));
    EXPECT_EQ(form.IDNoComboBox->currentIndex(), 0);
    ASSERT_GE(form.Drives->count(), 1);
    // The item text is the address followed by " (" and more, so a prefix match is needed to find
    // it.
    const int seam = form.Drives->findText(drive(), Qt::MatchStartsWith);
    ASSERT_GE(seam, 0);
    EXPECT_TRUE(form.Drives->itemText(seam).startsWith(drive() + QStringLiteral(" (")));
    form.Drives->setCurrentIndex(seam);
    EXPECT_TRUE(form.EjectMediaChB->isChecked());
    EXPECT_TRUE(form.BurnBT->isEnabled());
    // This is the status shown for the empty stdio target once it is selected.
    EXPECT_EQ(form.StateLB->text(), QStringLiteral("Nośniki: 4,7 GB DVD"));
    // The drive's name shows whole, unless the dialog is already as wide as
    // the screen lets it be (the name here holds the test's temporary path).
    EXPECT_EQ(form.Drives->sizeAdjustPolicy(), QComboBox::AdjustToContents);
    // The dialog may grow only up to the screen's available width minus 40 pixels. Below that
    // limit the combo must be at least as wide as its content hint; at the limit the form width
    // must equal that bound.
    if (form.width() < form.screen()->availableGeometry().width() - 40)
        EXPECT_GE(form.Drives->width(), form.Drives->sizeHint().width());
    else
        EXPECT_EQ(form.width(), form.screen()->availableGeometry().width() - 40);

    // Index 1 is XYZ1234567890, so only the second sample set should be written.
    form.IDNoComboBox->setCurrentIndex(1);
    burn(form);
    // Any message box the headless UI recorded makes the test fail, and the texts of all such
    // boxes are joined into the failure message.
    EXPECT_TRUE(ui.boxes().isEmpty()) << ui.boxTexts().join(QLatin1Char('|')).toStdString();
    // The ISO holds exactly that device's files, placed under a folder named after it.
    EXPECT_EQ(isoFiles(iso()), underFolder(QStringLiteral("XYZ1234567890"), second));
    // "Koniec" closes the dialog.
    form.CancelBT->click();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(BurnDialog, AllDevicesLandAtTheRootWithoutStagedReadOuts)
{
    storeDevices();
    ScopedDrives drives(drive());
    TZELKBBurnForm form;
    form.Drives->setCurrentIndex(form.Drives->findText(drive(), Qt::MatchStartsWith));
    // The last entry is the choice for every device.
    form.IDNoComboBox->setCurrentIndex(form.IDNoComboBox->count() - 1);
    burn(form);
    FileTree expected = underFolder(QStringLiteral("ABC12345678"), first);
    expected.insert(underFolder(QStringLiteral("XYZ1234567890"), second));
    // The shorter folder is written too, while the staged .odczyt folder and its lock file are
    // not. The expected tree therefore has three folders and no dotted names.
    expected.insert(QStringLiteral("ABC1234567/id.txt"), "ten");
    EXPECT_EQ(isoFiles(iso()), expected);
}

TEST_F(BurnDialog, AMediumAlreadyWrittenIsRefusedAndKept)
{
    storeDevices();
    // A non-empty target file makes the medium count as already written.
    QFile f(iso());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("earlier archive");
    f.close();
    ScopedDrives drives(drive());
    TZELKBBurnForm form;
    form.Drives->setCurrentIndex(form.Drives->findText(drive(), Qt::MatchStartsWith));
    // The expected box text is registered before the burn. The pendingExpectations check below
    // then proves that a box containing this text was shown.
    ui.expectBox(QStringLiteral("nie jest pusty"));
    burn(form, QStringLiteral("Nośnik w napędzie "));
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The earlier bytes are unchanged, so the refusal did not touch the target.
    EXPECT_EQ(f.readAll(), QByteArray("earlier archive"));
}

TEST_F(BurnDialog, AnEmptyDataFolderLeavesNothingToWrite)
{
    // storeDevices is not called, so the data folder has no device folders and the combo stays
    // empty with its placeholder shown.
    ScopedDrives drives(drive());
    TZELKBBurnForm form;
    EXPECT_EQ(form.IDNoComboBox->count(), 0);
    EXPECT_EQ(form.IDNoComboBox->placeholderText(), QStringLiteral("(nie znaleziono)"));
    EXPECT_EQ(form.IDNoComboBox->currentIndex(), -1);
    EXPECT_FALSE(form.BurnBT->isEnabled());
}

TEST_F(BurnDialog, WithoutAnyDriveTheDialogOpensAndSaysWhy)
{
    // This test relies on the scan finding nothing, so a machine with a real drive skips it. No
    // ScopedDrives is set here.
    if (!DiscDrive::scan().isEmpty())
        GTEST_SKIP() << "this machine has an optical drive";
    storeDevices();
    TZELKBBurnForm form;
    form.show();
    EXPECT_EQ(form.Drives->count(), 0);
    EXPECT_EQ(form.Drives->currentIndex(), -1);
    EXPECT_FALSE(form.BurnBT->isEnabled());
    EXPECT_EQ(form.StateLB->text(), QStringLiteral("Nie znaleziono napędów CD/DVD."));
    // With no drive, no format-data wrapper is created.
    EXPECT_EQ(form.DiscFormatData, nullptr);
    // The slot is called directly because the disabled button would ignore click().
    form.BurnBTClick(); // nothing to write with: nothing happens
    EXPECT_FALSE(form.isBurning());
}

TEST_F(BurnDialog, NagrajOnTheMainWindowOpensTheDialog)
{
    storeDevices();
    ScopedDrives drives(drive());
    // AutoDownload is switched off before the main window is built.
    Config().AutoDownload = false;
    TZELKBMainForm main;
    QString seen;
    // The zero-delay timer is queued before trigger(). It therefore fires inside the modal
    // dialog's own event loop, records its title and closes it, which lets trigger() return. If no
    // burn form is the active modal widget, seen stays empty.
    QTimer::singleShot(0, &main, [&] {
        if (auto *form = qobject_cast<TZELKBBurnForm *>(QApplication::activeModalWidget())) {
            seen = form->windowTitle();
            form->CancelBT->click();
        }
    });
    main.acBurn->trigger();
    EXPECT_EQ(seen, QStringLiteral("Nagrywanie"));
    EXPECT_TRUE(ui.boxes().isEmpty()) << ui.boxTexts().join(QLatin1Char('|')).toStdString();
}

TEST(DiscWrappers, RaiseTheirErrorsWithTheirTexts)
{
    // Runs the call and returns the message of a thrown PlatformError, or an empty string when
    // nothing was thrown.
    auto text = [](auto &&call) {
        try {
            call();
        } catch (const PlatformError &e) {
            return e.message();
        }
        return QString();
    };
    // Each wrapper used before Initialize throws its own text.
    EXPECT_EQ(text([] { TDiscMaster().GetDevicesCount(); }), QStringLiteral("IDiscMaster2 nie został zainicjalizowany."));
    EXPECT_EQ(text([] { TDiscRecorder().GetVolumePathCount(); }), QStringLiteral("IDiscRecorder2 nie został zainicjalizowany."));
    EXPECT_EQ(text([] { TDiscFormatData().GetMediaTypesCount(); }),
              QStringLiteral("IDiscFormat2Data nie został zainicjalizowany."));

    QTemporaryDir dir;
    const QString address = QStringLiteral("stdio:") + dir.path() + QStringLiteral("/a.iso");
    ScopedDrives drives(address);
    TDiscMaster master;
    master.Initialize();
    const int count = master.GetDevicesCount();
    // An index equal to the device count is already out of range, and the message names the count
    // as the bound.
    EXPECT_EQ(text([&] { master.GetDeviceUniqueId(count); }),
              QStringLiteral("Nieprawidłowy indeks urządzenia (musi być mniejszy niż %1).").arg(count));
    TDiscRecorder recorder;
    recorder.Initialize(address);
    // A recorder opened on a stdio address reports exactly one volume path, which is the address
    // itself.
    EXPECT_EQ(recorder.GetVolumePathCount(), 1);
    EXPECT_EQ(recorder.GetVolumePath(0), address);
    EXPECT_EQ(text([&] { recorder.GetVolumePath(1); }),
              QStringLiteral("Nieprawidłowy indeks nazwy dysku optycznego (musi być mniejszy niż 1)."));
    // A path that is not a drive makes Initialize throw.
    EXPECT_EQ(text([] { TDiscRecorder().Initialize(QStringLiteral("/dev/none")); }),
              QStringLiteral("Nie powiodła się inicjalizacja IDiscRecorder2."));
    TDiscFormatData format;
    format.Initialize(recorder);
    // The stdio target, a file that does not exist yet, reports exactly one media type, and that
    // type is named DVD-RAM.
    ASSERT_EQ(format.GetMediaTypesCount(), 1);
    EXPECT_EQ(TDiscFormatData::MediaTypeToStr(format.GetMediaType(0)), QStringLiteral("DVD-RAM"));
    EXPECT_EQ(text([&] { format.GetMediaType(1); }),
              QStringLiteral("Nieprawidłowy indeks rodzaju nośnika (musi być mniejszy niż 1)."));
}

TEST(DiscMediaTypes, NamesFlagsAndProfiles)
{
    // Each case pairs a media type value with its expected name and flag. The values 0, 20 and -1
    // all fall back to the unknown name.
    struct Case
    {
        int value;
        const char *name;
        MediaFlag flag;
    } cases[] = {
        {0, "Nieznany rodzaj nośnika", MediaFlag::None},  {1, "CD-ROM lub CD-R/RW", MediaFlag::CD},
        {7, "DVD+RW", MediaFlag::DVD},                    {8, "DVD+R dwuwarstowy", MediaFlag::DualLayer},
        {12, "random-access writes", MediaFlag::None},    {19, "Blu-ray wielokrotnego zapisu", MediaFlag::None},
        {20, "Nieznany rodzaj nośnika", MediaFlag::None}, {-1, "Nieznany rodzaj nośnika", MediaFlag::None},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TDiscFormatData::MediaTypeToStr(c.value), QString::fromUtf8(c.name)) << c.value;
        EXPECT_EQ(discMediaType(c.value).flag, c.flag) << c.value;
    }
    EXPECT_EQ(mediaTypeOfProfile(0x09), 2);  // CD-R
    EXPECT_EQ(mediaTypeOfProfile(0x1b), 6);  // DVD+R
    EXPECT_EQ(mediaTypeOfProfile(0x2b), 8);  // DVD+R DL
    EXPECT_EQ(mediaTypeOfProfile(0x43), 19); // BD-RE
    // A profile outside the table maps to 0, the unknown media type.
    EXPECT_EQ(mediaTypeOfProfile(0x99), 0);
}

TEST(ProgressDialog, CaptionsAndThePercentageOfTheTotal)
{
    TZELKBProgressForm form;
    // Constructing the form makes the global pointer refer to it.
    EXPECT_EQ(RODORProgressForm, &form);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("RODORProgressForm"));
    EXPECT_EQ(form.Header->caption(), QStringLiteral("Generowanie pliku XML"));
    EXPECT_EQ(form.Header->comment(), QStringLiteral("Proszę czekać, generowany jest plik XML"));
    EXPECT_EQ(form.OKBT->text(), QStringLiteral("OK"));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    struct Case
    {
        int total, value, position;
    } cases[] = {{200, 50, 25}, {7, 3, 42}, {3, 3, 100}, {0, 5, 0}, {-4, 5, 0}, {10, 15, 100}, {2000000000, 1999999999, 99}};
    for (const Case &c : cases) {
        form.SetTotalProgress(c.total);
        form.SetProgress(c.value);
        EXPECT_EQ(form.TotalProgress(), c.total);
        EXPECT_EQ(form.Progress(), c.position) << c.total << " " << c.value;
    }
}

TEST(PrototypeReportWindow, DataSourcesStepOverTheLines)
{
    // The window has no parent and deletes itself on close, so the test never deletes it.
    auto *w = new TZELKBPrintoutsReportForm;
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Podgląd wydruku"));
    EXPECT_TRUE(w->testAttribute(Qt::WA_DeleteOnClose));
    // A zoom of 250 reads back as 100.
    w->SetZoom(250);
    EXPECT_EQ(w->Zoom(), 100);
    w->AddLine("first");
    w->AddLines({"second ", "third"});
    ASSERT_EQ(w->lines().size(), 3);

    // Connection: open at 1, first at 0, to the end of the lines.
    w->RvCustomConnection1Open();
    // Open puts FCount at 1 and First puts it back at 0. The loop then reads one row per line
    // until EOF.
    EXPECT_EQ(w->FCount, 1);
    w->RvCustomConnection1First();
    QList<QByteArray> rows;
    for (; !w->RvCustomConnection1EOF(); w->RvCustomConnection1Next())
        rows.append(w->RvCustomConnection1GetRow());
    EXPECT_EQ(rows, QList<QByteArray>({"first", "second ", "third"}));
    ASSERT_EQ(w->RvCustomConnection1GetCols().size(), 1);
    EXPECT_EQ(w->RvCustomConnection1GetCols()[0].name, QStringLiteral("LINEDATA"));
    EXPECT_EQ(w->RvCustomConnection1GetCols()[0].width, 50);
    // Once the loop has ended, FCount is past the last line, and GetRow returns empty bytes.
    EXPECT_EQ(w->RvCustomConnection1GetRow(), QByteArray()); // past the end: empty, no read past the list

    bool eof = true;
    // UserDatasetFirst starts at 0, and with three lines stored CheckEOF reports false.
    w->UserDatasetFirst();
    w->UserDatasetCheckEOF(eof);
    EXPECT_EQ(w->FCount, 0);
    EXPECT_FALSE(eof);

    // Report data set: first at 1, a step back, "data" at FCount.
    w->frxUserDataSet1First();
    QByteArray value;
    w->frxUserDataSet1GetValue(QStringLiteral("data"), value);
    EXPECT_EQ(value, "second ");
    w->frxUserDataSet1Next();
    w->frxUserDataSet1Next();
    // Two steps from 1 bring FCount to 3, which equals the line count, so EOF is true. One step
    // back gives the third line.
    w->frxUserDataSet1CheckEOF(eof);
    EXPECT_TRUE(eof);
    w->frxUserDataSet1Prior();
    w->frxUserDataSet1NewGetValue(QStringLiteral("data"), value);
    EXPECT_EQ(value, "third");

    // TEXTLINE: a trailing blank becomes one non-breaking space.
    w->FCount = 1;
    w->frReportGetValue(QStringLiteral("TEXTLINE"), value);
    EXPECT_EQ(value, QByteArray("second\xa0"));
    w->FCount = 2;
    w->frReportGetValue(QStringLiteral("TEXTLINE"), value);
    EXPECT_EQ(value, "third");

    w->SetTitle(QStringLiteral("Raport dobowy nr 7"));
    w->ShowReport();
    // ShowReport sets the range count to the number of lines, here 3.
    EXPECT_EQ(w->ArrayDSRangeCount, 3);
    w->frxReport1GetValue(QStringLiteral("data"), value);
    EXPECT_EQ(value, "first");
    w->close(); // frees itself
}

// Under Xvfb: the dialog in the middle of a write, saved as a picture.
TEST(BurnScreenshot, DISABLED_DialogMidWrite)
{
    // The grab needs a real X display such as Xvfb. The DISABLED_ prefix keeps gtest from running
    // this test unless disabled tests are requested.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display";
    ScopedTestFolders folders;
    HeadlessUi ui;
    QTemporaryDir scratch;
    // Enough data that the write lasts a few progress reports.
    FileTree big = sampleDeviceFiles(3);
    // This adds six files of 16 MiB each, named 0100.txt to 0105.txt under 0100, so 96 MiB extra
    // goes to the first device.
    for (int i = 0; i < 6; ++i)
        big[QStringLiteral("0100/01%1.txt").arg(i, 2, 10, QLatin1Char('0'))] = QByteArray(16 * 1024 * 1024, char('A' + i));
    ASSERT_TRUE(writeFileTree(GetDataPath() + QStringLiteral("CDData/ABC12345678"), big));
    ASSERT_TRUE(writeFileTree(GetDataPath() + QStringLiteral("CDData/XYZ1234567890"), sampleDeviceFiles(4)));
    const QString address = QStringLiteral("stdio:") + scratch.path() + QStringLiteral("/archiwum.iso");
    ScopedDrives drives(address);
    TZELKBBurnForm form;
    form.Drives->setCurrentIndex(form.Drives->findText(address, Qt::MatchStartsWith));
    form.move(40, 40);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    QImage shot;
    QTimer watch;
    // The timer takes a single picture, on the first tick where the status shows writing and the
    // bar is strictly between 0 and 100. The repaint and processEvents calls first bring what is
    // drawn up to date.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const int v = form.ProgressBar->value();
        if (shot.isNull() && form.StateLB->text().startsWith(QStringLiteral("Nagrywanie...")) && v > 0 && v < 100) {
            form.repaint();
            QApplication::processEvents();
            // Window id 0 grabs the screen area at the form's position, the size of its frame
            // geometry.
            shot = form.screen()->grabWindow(0, form.x(), form.y(), form.frameGeometry().width(),
                                             form.frameGeometry().height()).toImage();
        }
    });
    watch.start(5);
    QSignalSpy finished(&form, &TZELKBBurnForm::burnFinished);
    form.BurnBT->click();
    ASSERT_TRUE(finished.wait(120000));
    watch.stop();
    ASSERT_FALSE(shot.isNull()) << "the write ended before it showed its progress";
    // The picture is saved into the folder named by VX_BUILD, and its path is printed.
    const QString file = QString::fromLocal8Bit(qgetenv("VX_BUILD")) + QStringLiteral("/przegladarka-burn-dialog.png");
    ASSERT_TRUE(shot.save(file));
    std::printf("screenshot: %s\n", qPrintable(file));
}

} // namespace
