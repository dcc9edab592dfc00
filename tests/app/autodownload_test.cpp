// The automatic download: the time-of-day gate, the ticks that must not run
// (another device operation, an error box of an earlier tick), and one tick
// against the printer emulator with an electronic copy for each case of new
// data and the two close options; a tick whose read-out fails.
#include "tests/app/ReadOutHarness.h"

#include "app/BusyGuard.h"
#include "tests/emulators/ECopySample.h"
#include "tests/emulators/ECopyServer.h"

#include <QLockFile>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QTimer>

namespace {

const QByteArray UN = "ABC1234567890";

TDateTime timeOfDay(int h, int m)
{
    return DateTime::combine(DateTime::encodeDate(2020, 5, 5), DateTime::encodeTime(h, m, 0, 0));
}

class AutoDownload : public ::testing::Test
{
protected:
    AutoDownload() : h({Link::Tcp, false}), server(h.emulator)
    {
        loadSampleCopy(server, UN, 1, 3);
        Config().AutoDownload = true;
        Config().AutoDownloadInteval = 600;
        Config().DownloadAfterEnabled = false;
        Config().DeviceType = 0;
        Config().Directory = target.path();
        Config().CloseAfterDownload = false;
        Config().CloseIfNoData = false;
        h.main->FTerminate = [this] { ++terminations; };
    }

    QString deviceFolder() const { return target.path() + QLatin1Char('/') + QString::fromLatin1(UN) + QLatin1Char('/'); }
    int reportsAsked() const
    {
        int n = 0;
        for (const ECopyServer::Transfer &t : server.transfers())
            n += t.kind == 5 && !t.folder.isEmpty();
        return n;
    }
    void tick()
    {
        h.main->FLastBalloonText.clear();
        h.main->AutoDownloadTimerTimer();
    }

    ReadOutHarness h;
    ECopyServer server;
    QTemporaryDir target;
    int terminations = 0;
};

} // namespace

TEST(AutoDownloadGate, OpensAtItsTimeAndClosesAtMidnight)
{
    const struct
    {
        bool enabled;
        QTime now;
        bool open;
    } cases[] = {
        {true, QTime(21, 59, 59), false}, {true, QTime(22, 0), true},  {true, QTime(23, 59), true},
        {true, QTime(0, 1), false},       {false, QTime(0, 1), true},  {false, QTime(21, 59), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TZELKBMainForm::AutoDownloadGateOpen(c.enabled, timeOfDay(22, 0), c.now), c.open)
            << c.enabled << ' ' << c.now.toString().toStdString();
}

TEST_F(AutoDownload, ATickStoresNewDataUnderTheFolderAndAnnouncesIt)
{
    tick();
    EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
    const auto files = ReadOutHarness::snapshot(deviceFolder());
    EXPECT_EQ(files.value(QStringLiteral("0001/0003.bz")), server.reportFile(3));
    EXPECT_EQ(h.main->FLastBalloonText, QStringLiteral("Pobrano nowe dane"));
    // The window of the download is gone, the timer armed again.
    EXPECT_TRUE(h.main->mdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(h.main->FAutoDownloadForm.isNull());
    EXPECT_TRUE(h.main->AutoDownloadTimer->isActive());
    EXPECT_EQ(terminations, 0);

    // Nothing new since: no report is fetched again, no balloon.
    tick();
    EXPECT_EQ(reportsAsked(), 3);
    EXPECT_TRUE(h.main->FLastBalloonText.isEmpty());
}

TEST_F(AutoDownload, TheCloseOptionsEndTheProgramOnlyAsTheySay)
{
    const struct
    {
        bool closeAfter, closeIfNoData;
        int endsWithNewData, endsWithout;
    } cases[] = {
        {false, false, 0, 0},
        {true, false, 1, 0},
        {false, true, 1, 1}, // "Zamknij gdy brak danych": after every download, new data or not
        {true, true, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.closeAfter << c.closeIfNoData);
        QDir(deviceFolder()).removeRecursively();
        Config().CloseAfterDownload = c.closeAfter;
        Config().CloseIfNoData = c.closeIfNoData;
        terminations = 0;
        tick(); // new data: the balloon first, whether or not the program ends
        EXPECT_EQ(h.main->FLastBalloonText, QStringLiteral("Pobrano nowe dane"));
        EXPECT_EQ(terminations, c.endsWithNewData);
        terminations = 0;
        tick(); // nothing new
        EXPECT_EQ(terminations, c.endsWithout);
        EXPECT_TRUE(h.main->AutoDownloadTimer->isActive());
    }
}

TEST_F(AutoDownload, TicksThatMustNotRunDoNothingAndRearm)
{
    Config().DownloadAfterEnabled = true;
    const QTime now = QTime::currentTime();
    // The gate an hour ahead (unless that is past midnight, when the gate cannot be closed now).
    if (now.hour() < 23) {
        Config().DownloadAfterTime = timeOfDay(now.hour() + 1, 0);
        tick();
        EXPECT_TRUE(server.transfers().isEmpty());
        EXPECT_TRUE(h.main->AutoDownloadTimer->isActive());
    }
    Config().DownloadAfterEnabled = false;
    {
        BusyGuard other(nullptr, QStringLiteral("weryfikacja"));
        tick();
    }
    h.main->FAutoDownloadBoxOpen = true;
    tick();
    h.main->FAutoDownloadBoxOpen = false;
    EXPECT_TRUE(server.transfers().isEmpty());
    EXPECT_TRUE(h.main->mdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(h.main->AutoDownloadTimer->isActive());

    // Switched off meanwhile: the tick still runs, then the timer stays off.
    Config().AutoDownload = false;
    tick();
    EXPECT_EQ(reportsAsked(), 3);
    EXPECT_FALSE(h.main->AutoDownloadTimer->isActive());
}

TEST_F(AutoDownload, AFailedReadOutIsShownOnceAndTheWindowGoes)
{
    h.shortenReplyTimeout(200);
    h.peer.setSilent(true);
    h.ui.allowAnyBox();
    tick();
    EXPECT_FALSE(h.ui.boxes().isEmpty());
    EXPECT_TRUE(h.main->FAutoDownloadForm.isNull());
    EXPECT_FALSE(h.main->FAutoDownloadBoxOpen);
    EXPECT_TRUE(h.main->mdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(h.main->AutoDownloadTimer->isActive());
    EXPECT_EQ(terminations, 0);
    EXPECT_FALSE(QFileInfo::exists(deviceFolder() + QStringLiteral("0001")));
}

// Two copies with the same settings, or a read-out of the device the user
// started in the other copy: the tick leaves the device to it, without a box
// at every interval; the status line says so, and a later tick downloads.
TEST_F(AutoDownload, ADeviceAnotherCopyReadsIsLeftToItWithoutABox)
{
    ASSERT_TRUE(QDir().mkpath(deviceFolder()));
    QLockFile other(TDeviceReadLock::lockPathOf(deviceFolder()));
    other.setStaleLockTime(0);
    ASSERT_TRUE(other.tryLock(0));
    for (int i = 0; i < 2; ++i) {
        tick();
        EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
        ASSERT_FALSE(h.ui.statusTexts().isEmpty());
        EXPECT_EQ(h.ui.statusTexts().last(),
                  QStringLiteral("Automatyczne pobieranie danych pominięte: urządzenie ABC1234567890 odczytuje teraz "
                                 "inna kopia programu. Następna próba za 600 s."));
        EXPECT_EQ(reportsAsked(), 0);
        EXPECT_TRUE(h.main->AutoDownloadTimer->isActive());
        EXPECT_TRUE(h.main->mdiArea()->subWindowList().isEmpty());
        EXPECT_FALSE(h.main->FAutoDownloadBoxOpen);
    }
    other.unlock();
    tick();
    EXPECT_EQ(reportsAsked(), 3);
    EXPECT_EQ(h.main->FLastBalloonText, QStringLiteral("Pobrano nowe dane"));
}
