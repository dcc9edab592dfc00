// The automatic download: the time-of-day gate, the ticks that must not run
// (another device operation), and one tick against the printer emulator with
// an electronic copy for each case of new data and the two close options;
// ticks whose read-out fails while the device is off, with their box left
// standing, and the tick after it is back; what the status line says after
// each tick; the window the user works in stays the active one.
#include "tests/app/ReadOutHarness.h"

#include "app/BusyGuard.h"
#include "app/LinkAdvice.h"
#include "tests/emulators/ECopySample.h"
#include "tests/emulators/ECopyServer.h"

#include <QLabel>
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
        h.main->FClock = [] { return QTime(12, 0, 5); };
    }

    QString deviceFolder() const { return target.path() + QLatin1Char('/') + QString::fromLatin1(UN) + QLatin1Char('/'); }
    int reportsAsked() const
    {
        int n = 0;
        for (const ECopyServer::Transfer &t : server.transfers())
            n += t.kind == 5 && !t.folder.isEmpty();
        return n;
    }
    QString lastStatus() const { return h.ui.statusTexts().isEmpty() ? QString() : h.ui.statusTexts().last(); }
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
    // The gate at 13:00, the clock at 12:00:05.
    Config().DownloadAfterEnabled = true;
    Config().DownloadAfterTime = timeOfDay(13, 0);
    tick();
    EXPECT_TRUE(server.transfers().isEmpty());
    EXPECT_TRUE(h.main->AutoDownloadTimer->isActive());
    Config().DownloadAfterEnabled = false;
    {
        BusyGuard other(nullptr, QStringLiteral("weryfikacja"));
        tick();
    }
    EXPECT_TRUE(server.transfers().isEmpty());
    EXPECT_TRUE(h.main->mdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(h.main->AutoDownloadTimer->isActive());
    // A skipped tick leaves the status line to the operation that runs.
    EXPECT_TRUE(h.ui.statusTexts().isEmpty()) << h.ui.statusTexts().join(QLatin1Char('|')).toStdString();

    // Switched off meanwhile: the tick still runs, then the timer stays off.
    Config().AutoDownload = false;
    tick();
    EXPECT_EQ(reportsAsked(), 3);
    EXPECT_FALSE(h.main->AutoDownloadTimer->isActive());
}

// The device off: the tick's box says what to check and stands; the ticks
// go on meanwhile, a failing one puts its failure into the same box, and
// the first one after the device is back stores the copy and closes the box.
// The status line says after every tick what it did. The window of a failed
// download is gone and the program goes on.
TEST_F(AutoDownload, WhileAFailedTicksBoxStandsTheNextTickStoresTheCopyAndClosesIt)
{
    h.shortenReplyTimeout(200);
    h.peer.setSilent(true);
    const QString key = TZELKBMainForm::AutoDownloadNotice;
    const QString link = QStringLiteral("drukarka pod adresem 127.0.0.1, port %1").arg(h.peer.port());
    h.ui.expectBox(QStringLiteral("Automatyczne pobieranie danych nie powiodło się (12:00:05, ") + link
                   + QStringLiteral("):"));
    tick();
    tick();
    EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(h.ui.noticesOpened(key), 1);
    const QString box = h.ui.standingNotice(key);
    EXPECT_TRUE(LinkAdvice::carriesHint(box)) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("Następna próba o 12:10:05."))) << box.toStdString();
    ASSERT_GE(h.ui.notices().size(), 2);
    EXPECT_EQ(h.ui.notices().last().kind, NoticeEvent::Updated);
    EXPECT_TRUE(lastStatus().startsWith(QStringLiteral("Automatyczne pobieranie: 12:00:05 ") + link
                                        + QStringLiteral(": błąd: ")))
        << lastStatus().toStdString();
    EXPECT_TRUE(lastStatus().endsWith(QStringLiteral(" Następna próba o 12:10:05."))) << lastStatus().toStdString();
    EXPECT_FALSE(lastStatus().contains(QLatin1Char('\n')));
    EXPECT_TRUE(h.main->AutoDownloadTimer->isActive());
    EXPECT_TRUE(h.main->FAutoDownloadForm.isNull());
    EXPECT_TRUE(h.main->mdiArea()->subWindowList().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(deviceFolder() + QStringLiteral("0001")));

    // Closed with OK: the next failure opens it again.
    h.ui.dismissNotice(key);
    h.ui.expectBox(QStringLiteral("Automatyczne pobieranie danych nie powiodło się"));
    tick();
    EXPECT_EQ(h.ui.noticesOpened(key), 2);
    EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());

    h.peer.setSilent(false);
    tick();
    EXPECT_EQ(ReadOutHarness::snapshot(deviceFolder()).value(QStringLiteral("0001/0003.bz")), server.reportFile(3));
    EXPECT_TRUE(h.ui.standingNotice(key).isNull());
    EXPECT_EQ(h.ui.noticesOpened(key), 2);
    EXPECT_EQ(h.main->FLastBalloonText, QStringLiteral("Pobrano nowe dane"));
    EXPECT_EQ(lastStatus(), QStringLiteral("Automatyczne pobieranie: 12:00:05 drukarka ABC1234567890: "
                                           "zapisano nowych plików raportów: 3."));
    tick();
    // The news that data came stays beside the later ticks.
    EXPECT_EQ(lastStatus(), QStringLiteral("Automatyczne pobieranie: 12:00:05 drukarka ABC1234567890: brak nowych "
                                           "danych. Ostatnio zapisano 3 pliki o 12:00."));
    EXPECT_EQ(terminations, 0);
}

// A tick leaves active the window inside the main window that was active,
// or none when none was.
TEST_F(AutoDownload, ATickLeavesTheActiveWindowAsItWas)
{
    showWithTheKeys(h.main.get());
    QMdiSubWindow *first = h.main->addChildWindow(new QLabel(QStringLiteral("pierwsze")));
    QMdiSubWindow *second = h.main->addChildWindow(new QLabel(QStringLiteral("drugie")));
    const struct
    {
        const char *name;
        QMdiSubWindow *active;
    } cases[] = {{"first", first}, {"second", second}, {"none", nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        h.main->mdiArea()->setActiveSubWindow(c.active);
        ASSERT_EQ(h.main->mdiArea()->activeSubWindow(), c.active);
        QDir(deviceFolder()).removeRecursively();
        tick();
        EXPECT_EQ(h.main->FLastBalloonText, QStringLiteral("Pobrano nowe dane"));
        EXPECT_EQ(h.main->mdiArea()->activeSubWindow(), c.active);
        EXPECT_EQ(h.main->mdiArea()->subWindowList().size(), 2);
    }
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
                  QStringLiteral("Automatyczne pobieranie: 12:00:05 drukarka ABC1234567890: pominięte, urządzenie "
                                 "odczytuje teraz inna kopia programu. Następna próba o 12:10:05."));
        EXPECT_EQ(reportsAsked(), 0);
        EXPECT_TRUE(h.main->AutoDownloadTimer->isActive());
        EXPECT_TRUE(h.main->mdiArea()->subWindowList().isEmpty());
        EXPECT_TRUE(h.ui.notices().isEmpty());
    }
    other.unlock();
    tick();
    EXPECT_EQ(reportsAsked(), 3);
    EXPECT_EQ(h.main->FLastBalloonText, QStringLiteral("Pobrano nowe dane"));
}
