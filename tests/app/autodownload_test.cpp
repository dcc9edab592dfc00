// The automatic download: the time-of-day gate, the ticks that must not run
// (another device operation), and one tick against the printer emulator with
// an electronic copy for each case of new data and the two close options;
// ticks whose read-out fails while the device is off, with their box left
// standing, and the tick after it is back; what the status line says after
// each tick; the window the user works in stays the active one.
#include "tests/app/ReadOutHarness.h"

#include "app/BusyGuard.h"
#include "app/LinkAdvice.h"
#include "app/VerificationSupport.h"
#include "foundation/widgets/QtUi.h"
#include "tests/emulators/ECopySample.h"
#include "tests/emulators/ECopyServer.h"

#include <QDialog>
#include <QSignalSpy>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QMdiArea>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

namespace {

const QByteArray UN = "ABC1234567890";

TDateTime timeOfDay(int h, int m)
{
    return DateTime::combine(DateTime::encodeDate(2020, 5, 5), DateTime::encodeTime(h, m, 0, 0));
}

// The settings of an automatic download into `folder` every 600 s, with
// no time gate and nothing that ends the program.
void armAutoDownload(const QString &folder)
{
    Config().AutoDownload = true;
    Config().AutoDownloadInteval = 600;
    Config().DownloadAfterEnabled = false;
    Config().DeviceType = 0;
    Config().Directory = folder;
    Config().CloseAfterDownload = false;
    Config().CloseIfNoData = false;
}

class AutoDownload : public ::testing::Test
{
protected:
    explicit AutoDownload(Link link = Link::Tcp) : h({link, false}), server(h.emulator)
    {
        loadSampleCopy(server, UN, 1, 3);
        armAutoDownload(target.path());
        h.main->FTerminate = [this] { ++terminations; };
        h.main->FClock = [] { return QTime(12, 0, 5); };
        h.main->StartAutoDownload();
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
    // The next tick is armed for the interval of the settings.
    bool nextTickArmed() const
    {
        return h.main->AutoDownloadTimer->isActive() && h.main->AutoDownloadTimer->interval() == 600 * 1000;
    }
    // The copy the emulator serves, stored whole.
    ::testing::AssertionResult wholeCopyStored() const
    {
        const auto files = ReadOutHarness::snapshot(deviceFolder());
        for (int n = 1; n <= 3; ++n)
            if (files.value(QStringLiteral("0001/%1.bz").arg(n, 4, 10, QLatin1Char('0'))) != server.reportFile(n))
                return ::testing::AssertionFailure() << "report " << n << " is not stored whole";
        return ::testing::AssertionSuccess();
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

// The next attempt named is the next tick that downloads: with the gate,
// the first tick from its time on, today or tomorrow.
TEST(AutoDownloadGate, TheNextAttemptNamedIsOneTheGateLetsThrough)
{
    const struct
    {
        bool gate;
        QTime now;
        int seconds;
        const char *said;
    } cases[] = {
        {false, QTime(23, 55), 600, "Następna próba o 00:05:00."},
        {true, QTime(22, 30), 600, "Następna próba o 22:40:00."},
        {true, QTime(12, 0, 5), 600, "Następna próba o 22:00:05."},
        {true, QTime(21, 59, 59), 10, "Następna próba o 22:00:09."},
        {true, QTime(23, 55), 600, "Następna próba jutro o 22:05:00."},
        {true, QTime(0, 1), 999, "Następna próba o 22:13:00."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TZELKBMainForm::AutoDownloadNextAttempt(c.seconds, c.gate, timeOfDay(22, 0), c.now),
                  QString::fromUtf8(c.said))
            << c.gate << ' ' << c.now.toString().toStdString();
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

// A modal dialog (the settings, the import wizard) holds the ticks: the box
// and the status line say that they wait for it instead of naming a time
// that will not come; once it is closed the next tick downloads.
TEST_F(AutoDownload, WhileADialogHoldsTheTicksTheBoxSaysTheyWaitForIt)
{
    h.shortenReplyTimeout(200);
    h.peer.setSilent(true);
    const QString key = TZELKBMainForm::AutoDownloadNotice;
    h.ui.expectBox(QStringLiteral("Automatyczne pobieranie danych nie powiodło się"));
    tick();
    ASSERT_TRUE(h.ui.standingNotice(key).contains(QStringLiteral("Następna próba o 12:10:05.")));
    const int asked = int(server.transfers().size());
    {
        QDialog settings(h.main.get());
        settings.setWindowTitle(QStringLiteral("Ustawienia"));
        settings.setModal(true);
        settings.show();
        ASSERT_EQ(QApplication::activeModalWidget(), &settings);
        tick();
        const QString waits = QStringLiteral("Następne próby czekają na zamknięcie okna „Ustawienia”.");
        EXPECT_TRUE(h.ui.standingNotice(key).contains(waits)) << h.ui.standingNotice(key).toStdString();
        EXPECT_FALSE(h.ui.standingNotice(key).contains(QStringLiteral("Następna próba o")));
        EXPECT_TRUE(lastStatus().endsWith(waits)) << lastStatus().toStdString();
        EXPECT_EQ(h.ui.noticesOpened(key), 1);
        EXPECT_EQ(int(server.transfers().size()), asked);
        EXPECT_TRUE(nextTickArmed());
    }
    h.peer.setSilent(false);
    tick();
    EXPECT_TRUE(wholeCopyStored());
    EXPECT_FALSE(h.ui.noticeStands(key));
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

namespace {

// The same ticks on a serial line: the printer's pseudo-terminal.
class AutoDownloadOnALine : public AutoDownload
{
protected:
    AutoDownloadOnALine() : AutoDownload(Link::Pty) {}
};

} // namespace

// A printer switched off on a serial line (a pseudo-terminal that stays
// silent) and on again, with nobody at the program: no box of the port, the
// driver or the read-out waits for a person (the headless UI fails the test
// on any), the failure stands in one box that says what to check, every
// tick arms the next, and the first tick after the printer is back stores
// the whole copy and closes the box.
TEST_F(AutoDownloadOnALine, ASilentPrinterHoldsNoTickAndIsReadOnceBack)
{
    h.shortenReplyTimeout(200);
    h.peer.setSilent(true);
    const QString key = TZELKBMainForm::AutoDownloadNotice;
    h.ui.expectBox(QStringLiteral("Automatyczne pobieranie danych nie powiodło się"));
    for (int i = 0; i < 2; ++i) {
        tick();
        EXPECT_TRUE(nextTickArmed());
    }
    EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(h.ui.noticesOpened(key), 1);
    const QString box = h.ui.standingNotice(key);
    // What the port said is in the box, once, with what to check.
    EXPECT_EQ(box.count(QStringLiteral("Wystąpił błąd podczas komunikacji przez port szeregowy")), 1)
        << box.toStdString();
    EXPECT_TRUE(LinkAdvice::carriesHint(box)) << box.toStdString();
    EXPECT_TRUE(lastStatus().contains(QStringLiteral(": błąd: Wystąpił błąd podczas komunikacji")))
        << lastStatus().toStdString();
    EXPECT_FALSE(QFileInfo::exists(deviceFolder() + QStringLiteral("0001")));

    h.peer.setSilent(false);
    tick();
    EXPECT_TRUE(wholeCopyStored());
    EXPECT_FALSE(h.ui.noticeStands(key));
    EXPECT_TRUE(nextTickArmed());
    EXPECT_EQ(h.main->FLastBalloonText, QStringLiteral("Pobrano nowe dane"));
}

// A printer on a USB serial adapter whose device node is gone while the
// printer is off: at start-up and at every tick the port cannot be opened.
// No box waits for a person, the start-up's failure and the ticks' stand in
// one box with what to check; once the node is back the tick reads the copy.
TEST(AutoDownloadMissingDevice, APortThatCannotBeOpenedHoldsNeitherTheStartNorATick)
{
    // The node stands in a folder of the test's own under /dev (the program
    // takes serial paths under /dev only): a link to the emulator's terminal.
    QTemporaryDir devFolder(QStringLiteral("/dev/shm/vx-autodownload-XXXXXX"));
    if (!devFolder.isValid())
        GTEST_SKIP() << "no folder of our own can be made under /dev/shm";
    const QString node = devFolder.path() + QStringLiteral("/ttyUSB0");
    ReadOutHarness h({Link::Pty, false});
    ECopyServer server(h.emulator);
    loadSampleCopy(server, UN, 1, 3);
    QTemporaryDir target;
    h.main.reset();
    armAutoDownload(target.path());
    Config().PortName = node;
    const QString key = TZELKBMainForm::AutoDownloadNotice;
    h.ui.expectBox(QStringLiteral("Nie można połączyć się z urządzeniem przy uruchomieniu programu"));
    h.main = std::make_unique<TZELKBMainForm>();
    h.main->FClock = [] { return QTime(7, 0, 0); };
    h.main->FTerminate = [] { ADD_FAILURE() << "the program was told to end"; };
    EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(h.ui.noticeStands(key));
    EXPECT_TRUE(h.ui.standingNotice(key).contains(QStringLiteral("Nie można otworzyć portu ") + node))
        << h.ui.standingNotice(key).toStdString();
    EXPECT_TRUE(LinkAdvice::carriesHint(h.ui.standingNotice(key)));
    EXPECT_TRUE(h.main->AutoDownloadTimer->isActive());

    for (int i = 0; i < 2; ++i)
        h.main->AutoDownloadTimerTimer();
    EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(h.ui.noticesOpened(key), 1);
    EXPECT_TRUE(h.ui.standingNotice(key).startsWith(QStringLiteral("Automatyczne pobieranie danych nie powiodło się")))
        << h.ui.standingNotice(key).toStdString();
    EXPECT_TRUE(LinkAdvice::carriesHint(h.ui.standingNotice(key)));
    EXPECT_TRUE(h.main->AutoDownloadTimer->isActive());

    ASSERT_TRUE(QFile::link(h.peer.slavePath(), node));
    h.main->AutoDownloadTimerTimer();
    EXPECT_FALSE(h.ui.noticeStands(key));
    const auto files = ReadOutHarness::snapshot(target.path() + QLatin1Char('/') + QString::fromLatin1(UN));
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(files.value(QStringLiteral("0001/%1.bz").arg(n, 4, 10, QLatin1Char('0'))), server.reportFile(n)) << n;
}

namespace {

// The program's own UiServices (real boxes, the real pump and its input
// filter) over the test's headless one; any modal box that opens is closed
// and counted, so a tick that would wait for a person fails the test rather
// than hanging it.
class RealPump
{
public:
    RealPump() : m_prev(setUiServices(&qtui))
    {
        m_watch.setInterval(20);
        QObject::connect(&m_watch, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                modalBoxes << box->text();
                box->done(0);
            }
        });
        m_watch.start();
        QObject::connect(&qtui, &QtUi::statusTextChanged, [this](const QString &t) { statuses << t; });
    }
    ~RealPump() { setUiServices(m_prev); }
    QString lastStatus() const { return statuses.isEmpty() ? QString() : statuses.last(); }
    QtUi qtui;
    QStringList modalBoxes, statuses;

private:
    UiServices *m_prev;
    QTimer m_watch;
};

// A window of the user's own inside the main window: a line being typed into.
struct UsersWindow
{
    explicit UsersWindow(TZELKBMainForm &main)
    {
        edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("UsersLine"));
        sub = main.addChildWindow(edit);
        main.mdiArea()->setActiveSubWindow(sub);
        edit->setFocus();
    }
    QLineEdit *edit;
    QMdiSubWindow *sub;
};

void postKey(QWidget *w, int key, const QString &text = QString())
{
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

} // namespace

// The user types in a window of their own while a tick waits for a printer
// that is off: every key reaches that window, and an Esc pressed there is
// that window's, not a break of the tick; no box waits for anyone. An Esc
// pressed in the main window itself (not in a window inside it) breaks the
// tick off at once, without a box: the user did it.
TEST_F(AutoDownload, TheUsersKeysGoOnBesideATickAndOnlyAnEscForItBreaksIt)
{
    showWithTheKeys(h.main.get());
    UsersWindow users(*h.main);
    ASSERT_EQ(QApplication::focusWidget(), users.edit);
    // The printer keeps silent until every key has reached the user's window
    // (the Esc comes last), then drops the link: the tick fails on its own
    // while the keys go on beside it, however slowly the machine handles
    // them. The time-out only bounds the wait.
    h.shortenReplyTimeout(60000);
    h.peer.setSilent(true);
    const QString key = TZELKBMainForm::AutoDownloadNotice;
    const QString typed = QStringLiteral("Raport dobowy nr 0042");
    int escapes = 0;
    struct EscCounter : QObject
    {
        int &n;
        std::function<void()> onEsc;
        EscCounter(int &count, std::function<void()> then) : n(count), onEsc(std::move(then)) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape && ++n == 1)
                onEsc();
            return false;
        }
    } counter(escapes, [this] { h.peer.closeLink(); });
    users.edit->installEventFilter(&counter);
    {
        RealPump real;
        // At the tick's first pump, as if typed while it waits.
        QTimer::singleShot(0, users.edit, [&] {
            for (const QChar c : typed)
                postKey(users.edit, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A, QString(c));
            postKey(users.edit, Qt::Key_Escape);
        });
        h.ui.expectBox(QStringLiteral("Automatyczne pobieranie danych nie powiodło się"));
        tick();
        EXPECT_TRUE(real.modalBoxes.isEmpty()) << real.modalBoxes.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(users.edit->text(), typed);
        EXPECT_EQ(escapes, 1);
        // The tick ran on to its own failure: the link the printer dropped.
        EXPECT_TRUE(real.lastStatus().contains(QStringLiteral(": błąd: "))) << real.lastStatus().toStdString();
        EXPECT_TRUE(real.qtui.noticeStands(key));
        EXPECT_EQ(h.main->mdiArea()->activeSubWindow(), users.sub);
        users.edit->removeEventFilter(&counter);
        real.qtui.closeNotice(key);

        // Now the user's window is closed and the user presses Esc in the main window itself.
        delete users.sub;
        QTimer::singleShot(0, h.main.get(), [&] { postKey(h.main.get(), Qt::Key_Escape); });
        tick();
        EXPECT_TRUE(real.modalBoxes.isEmpty()) << real.modalBoxes.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(real.lastStatus().contains(QStringLiteral(": przerwane przez użytkownika. Następna próba o ")))
            << real.lastStatus().toStdString();
        EXPECT_FALSE(real.qtui.noticeStands(key));
        EXPECT_TRUE(nextTickArmed());
    }
    EXPECT_FALSE(QFileInfo::exists(deviceFolder() + QStringLiteral("0001")));
}

// While a tick waits for a printer that is off, the tool bar keeps Import and
// Ustawienia: they, and closing the program, break the tick off and go on
// once it has ended, without a box. A check with the printer asked for
// meanwhile is refused: the tick holds the link.
TEST_F(AutoDownload, ClosingTheProgramDuringATickBreaksItOffAndClosesAfterIt)
{
    showWithTheKeys(h.main.get());
    h.shortenReplyTimeout(60000);
    h.peer.setSilent(true);
    QSignalSpy closed(h.main.get(), &TZELKBMainForm::closed);
    bool enabled = false;
    bool stillOpen = false;
    bool once = false;
    h.ui.setPumpHook([&] {
        if (std::exchange(once, true))
            return;
        enabled = h.main->acImport->isEnabled() && h.main->acPortSettings->isEnabled();
        bool asked = false;
        EXPECT_FALSE(Verification::askPrinter(h.main.get(), [&] { return asked = true; }).has_value());
        EXPECT_FALSE(asked);
        EXPECT_TRUE(h.ui.statusTexts().last().startsWith(
            QStringLiteral("Trwa automatyczne pobieranie danych: urządzenie jest zajęte")))
            << h.ui.statusTexts().last().toStdString();
        h.main->close(); // the user closes the window while the tick waits
        stillOpen = h.main->isVisible();
    });
    tick();
    h.ui.setPumpHook({});
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(lastStatus().contains(QStringLiteral(": przerwane przez użytkownika. "))) << lastStatus().toStdString();
    EXPECT_FALSE(h.ui.noticeStands(TZELKBMainForm::AutoDownloadNotice));
    EXPECT_TRUE(closed.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !closed.isEmpty(); }, 5000));
    EXPECT_FALSE(h.main->isVisible());
}
