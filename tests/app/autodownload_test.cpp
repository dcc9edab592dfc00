// The automatic download: the time-of-day gate, the ticks that must not run
// (another device operation), and one tick against the printer emulator with
// an electronic copy for each case of new data and the two close options;
// ticks whose read-out fails while the device is off, with their box left
// standing, and the tick after it is back; what the status line says after
// each tick; the window the user works in stays the active one.
#include "tests/app/ReadOutHarness.h"

#include "app/AppInfo.h"
#include "app/BusyGuard.h"
#include "app/LinkAdvice.h"
#include "app/MyPreviewForm.h"
#include "app/OwedReports.h"
#include "app/SearchReceiptPanel.h"
#include "app/StatusPanel.h"
#include "app/VerificationSupport.h"
#include "foundation/RegionalFormat.h"
#include "foundation/widgets/QtUi.h"
#include "tests/emulators/AdapterChip.h"
#include "tests/emulators/CashRegisterEmulator.h"
#include "tests/emulators/CashRegisterModels.h"
#include "tests/emulators/ECopySample.h"
#include "tests/emulators/ECopyServer.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QSet>
#include <QSignalSpy>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QMdiArea>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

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
    // The printer falls silent: a tick fails and its box stands.
    void silentPrinterFailsATick()
    {
        h.shortenReplyTimeout(200);
        h.peer.setSilent(true);
        h.ui.expectBox(QStringLiteral("Automatyczne pobieranie danych nie powiodło się"));
        tick();
    }
    // Reports 1 and 2 stored by a tick of their own; then the printer holds 1 to 5.
    void storeTwoThenHoldFive()
    {
        server.clear();
        loadSampleCopy(server, UN, 1, 2);
        tick();
        server.clear();
        loadSampleCopy(server, UN, 1, 5);
    }
    // The reports asked for since transfer `from`, by name, in order (a file
    // asked for once more whole, for packets given up, once).
    QStringList reportsAskedSince(qsizetype from) const
    {
        QStringList names;
        for (const ECopyServer::Transfer &t : server.transfers().mid(from))
            if (t.kind == 5 && !t.folder.isEmpty() && (names.isEmpty() || names.last() != QString::fromLatin1(t.name)))
                names << QString::fromLatin1(t.name);
        return names;
    }
    QString lastStatus() const { return h.ui.statusTexts().isEmpty() ? QString() : h.ui.statusTexts().last(); }
    // The program ends (its box goes with it) and starts again, set up as
    // this fixture sets it, with a status line of its own.
    void restartProgram()
    {
        h.ui.closeNotice(TZELKBMainForm::AutoDownloadNotice);
        h.main.reset();
        h.main = std::make_unique<TZELKBMainForm>();
        h.main->FTerminate = [this] { ++terminations; };
        h.main->FClock = [] { return QTime(12, 0, 5); };
        h.main->StartAutoDownload();
        h.ui.setStatusText(QString());
        terminations = 0;
    }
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

    // "Nowe dane" on the ticks: reports 1 and 2 are stored, then the printer
    // holds 3 to 5 and the first of them fails on its way. The tick stores
    // nothing after it and names it in the box and on the status line (or
    // fails, when the link went), and the next tick, the printer whole
    // again, stores it and all after it. A report the printer has not got
    // is passed over as ever: its copy may begin above the first number asked.
    void aFirstNewReportThatFailsIsAskedForAgain(bool onALine)
    {
        h.shortenReplyTimeout(onALine ? 1000 : 2000);
        const QString key = TZELKBMainForm::AutoDownloadNotice;
        const QByteArray third = server.reportName(3);
        const struct
        {
            const char *name;
            std::function<void()> fault;
            QString said;  // in the box
            bool failed;   // the tick failed (else it ended with notes)
        } cases[] = {
            {"the file ends after twelve packets",
             [&] { server.addFault(ECopyServer::Fault::EndsFile, 11, 1, 0, third); },
             QStringLiteral("0003.bz (raport nr 3): nadeszło 3072 z "), false},
            {"the file ends after its second packet",
             [&] { server.addFault(ECopyServer::Fault::EndsFile, 1, 1, 0, third); },
             QStringLiteral("0003.bz (raport nr 3): nagłówek pliku nie dał się odczytać (nadeszło 512 bajtów)"), false},
            {"a packet spoilt through both passes",
             [&] { server.addFault(ECopyServer::Fault::BadChecksum, 1, -1, 0, third); },
             QStringLiteral("Drukarka zaczęła przesyłać raport nr 3, ale nie przekazała go w całości (brakujących "
                            "części pliku nie udało się pobrać ponownie); pliku nie zapisano. Pobieranie zatrzymano; "
                            "zapisano raportów: 0."),
             false},
            // On a line the printer comes back knowing of no transfer: its end names no file.
            {"the printer switched off and on in the middle of the file",
             [&] { server.switchOffAt(5, 0, third); },
             onALine ? QStringLiteral("Drukarka zaczęła przesyłać raport nr 3, ale nie przekazała go w całości "
                                      "(drukarka zakończyła przesyłanie, nie podając pliku")
                     : QStringLiteral("Utracono połączenie z drukarką podczas pobierania raportu nr 3: "),
             !onALine},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            QDir(deviceFolder()).removeRecursively();
            server.clearFaults();
            storeTwoThenHoldFive();
            const auto before = ReadOutHarness::snapshot(deviceFolder());
            ASSERT_TRUE(before.contains(QStringLiteral("0001/0002.bz")));
            c.fault();
            h.ui.expectBox(c.failed ? QStringLiteral("Automatyczne pobieranie danych nie powiodło się")
                                    : QStringLiteral("zakończyło się z uwagami"));
            tick();
            EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());
            const QString box = h.ui.standingNotice(key);
            EXPECT_TRUE(box.contains(c.said)) << box.toStdString();
            EXPECT_FALSE(box.contains(QStringLiteral("podczas sprawdzania"))) << box.toStdString();
            if (c.failed)
                EXPECT_TRUE(lastStatus().contains(QStringLiteral(": błąd (F6): ") + c.said)) << lastStatus().toStdString();
            else
                EXPECT_EQ(lastStatus(), QStringLiteral("Automatyczne pobieranie 12:00:05: nie pobrano raportu nr 3 "
                                                       "(F6). Ostatnio zapisano 2 pliki o 12:00."));
            // Nothing after it is stored, nothing before it lost (the media lists are the printer's new ones).
            auto reports = ReadOutHarness::snapshot(deviceFolder());
            reports.remove(QStringLiteral("id.txt"));
            reports.remove(QStringLiteral("idhist.txt"));
            reports.remove(TOwedReports::FileName); // the stop counted
            auto storedBefore = before;
            storedBefore.remove(QStringLiteral("id.txt"));
            storedBefore.remove(QStringLiteral("idhist.txt"));
            EXPECT_EQ(reports.keys(), storedBefore.keys());
            EXPECT_EQ(reports, storedBefore);
            EXPECT_TRUE(nextTickArmed());

            server.clearFaults();
            tick();
            EXPECT_FALSE(h.ui.noticeStands(key));
            EXPECT_EQ(lastStatus(), QStringLiteral("Automatyczne pobieranie 12:00:05: zapisano nowych plików raportów: 3."));
            const auto files = ReadOutHarness::snapshot(deviceFolder());
            for (int n = 1; n <= 5; ++n)
                EXPECT_EQ(files.value(QStringLiteral("0001/%1.bz").arg(n, 4, 10, QLatin1Char('0'))), server.reportFile(n))
                    << n;
        }

        // The printer says it has no report 3, which its medium's list names:
        // the tick goes on with 4, and report 3 is owed.
        QDir(deviceFolder()).removeRecursively();
        storeTwoThenHoldFive();
        server.removeReportFile(3);
        h.ui.expectBox(QStringLiteral("Drukarka odpowiada, że nie ma raportu nr 3, choć lista nośnika go obejmuje"));
        tick();
        EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());
        EXPECT_EQ(lastStatus(), QStringLiteral("Automatyczne pobieranie 12:00:05: zapisano nowych plików raportów: 2. "
                                               "Raporty zaległe: nr 3 (F6)."));
        const auto files = ReadOutHarness::snapshot(deviceFolder());
        EXPECT_FALSE(files.contains(QStringLiteral("0001/0003.bz")));
        EXPECT_EQ(files.value(QStringLiteral("0001/0005.bz")), server.reportFile(5));

        // A later report that fails: those before it are the tick's news, and it is named beside them.
        QDir(deviceFolder()).removeRecursively();
        storeTwoThenHoldFive();
        server.addFault(ECopyServer::Fault::BadChecksum, 1, -1, 0, server.reportName(4));
        h.ui.expectBox(QStringLiteral("Drukarka zaczęła przesyłać raport nr 4, ale nie przekazała go w całości"));
        tick();
        EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());
        EXPECT_EQ(lastStatus(), QStringLiteral("Automatyczne pobieranie 12:00:05: zapisano nowych plików raportów: 1. "
                                               "Nie pobrano raportu nr 4 (F6)."));
        EXPECT_TRUE(ReadOutHarness::snapshot(deviceFolder()).contains(QStringLiteral("0001/0003.bz")));
        EXPECT_FALSE(ReadOutHarness::snapshot(deviceFolder()).contains(QStringLiteral("0001/0005.bz")));
        server.clearFaults();
        tick();
        EXPECT_FALSE(h.ui.noticeStands(key));
        EXPECT_EQ(ReadOutHarness::snapshot(deviceFolder()).value(QStringLiteral("0001/0005.bz")), server.reportFile(5));
    }

    // The user exports a preview beside a tick ("Eksport": the tool button's
    // menu, then the file dialog), while the tick waits for an answer that
    // comes only after both have closed. Each stands (as if for ten
    // minutes) with the tick held under it: that time is the user's, so no
    // time-out runs out meanwhile, no packet is asked for again, and the
    // tick stores the copy whole.
    void theUsersExportHoldsATickWithItsTimeOutsStopped()
    {
        showWithTheKeys(h.main.get());
        h.shortenReplyTimeout(10000);
        auto *preview = new TMyPreviewForm;
        preview->AddLines({"Raport dobowy nr 0042"});
        preview->ShowReport();
        h.main->addChildWindow(preview);
        auto *exportButton = preview->findChild<QToolButton *>(QStringLiteral("ExportButton"));
        ASSERT_TRUE(exportButton);

        QtUi qtui;
        struct Installed
        {
            UiServices *before;
            ~Installed() { setUiServices(before); }
        } installed{setUiServices(&qtui)};
        QStringList statuses;
        bool holdAsked = false;
        QObject::connect(&qtui, &QtUi::statusTextChanged, [&](const QString &t) {
            statuses << t;
            // The first packet of report 2 waits for the user.
            if (!holdAsked && t.contains(QStringLiteral("pobieranie raportu nr 2"))) {
                holdAsked = true;
                h.peer.holdNextAnswer();
            }
        });
        bool menuStood = false, dialogStood = false, clicked = false;
        QTimer inMenu;
        inMenu.setInterval(10);
        QObject::connect(&inMenu, &QTimer::timeout, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || menuStood)
                return;
            menuStood = true;
            WaitClock::advance(600000);
            // "Eksport do PDF", the first of the list.
            if (!pressKey(h.main.get(), Qt::Key_Down) || !pressKey(h.main.get(), Qt::Key_Return)) {
                ADD_FAILURE() << "the menu did not get the keys";
                menu->close();
            }
        });
        // While it stands, the tick's line says what holds it (not the
        // transfer's last "Przesłano: …, 0 B/s").
        bool dialogNamed = false;
        ModalAnswer<QFileDialog> fileDialog([&](QFileDialog *d) {
            dialogStood = true;
            WaitClock::advance(600000);
            dialogNamed = QTest::qWaitFor(
                [&] {
                    return !statuses.isEmpty()
                        && statuses.last().startsWith(QStringLiteral("Automatyczne pobieranie 12:00:05 (Esc w oknie "
                                                                     "głównym przerywa): czeka na zamknięcie okna"));
                },
                QtUi::HeldSaidAfterMs + 5000);
            d->reject();
        });
        QTimer user;
        user.setInterval(10);
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (clicked || !h.peer.holding())
                return;
            clicked = true;
            inMenu.start();
            QTest::mouseClick(exportButton, Qt::LeftButton);
            inMenu.stop();
            // The answer comes once the tick goes on.
            QTimer::singleShot(300, [&] { h.peer.releaseHeld(); });
        });
        user.start();
        const qsizetype transfersBefore = server.transfers().size();
        tick();
        user.stop();
        EXPECT_TRUE(menuStood);
        EXPECT_TRUE(dialogStood);
        EXPECT_TRUE(dialogNamed) << statuses.join(QLatin1Char('\n')).toStdString();
        // Once it closed, the transfer's own stage is back on the line.
        const auto held = std::find_if(statuses.begin(), statuses.end(), [](const QString &t) {
            return t.contains(QStringLiteral("czeka na zamknięcie okna"));
        });
        ASSERT_NE(held, statuses.end());
        ASSERT_NE(held + 1, statuses.end());
        EXPECT_FALSE((held + 1)->contains(QStringLiteral("czeka na zamknięcie"))) << (held + 1)->toStdString();
        EXPECT_EQ(fileDialog.withoutTheKeys, 0);
        int askedAgain = 0;
        for (const ECopyServer::Transfer &t : server.transfers().mid(transfersBefore))
            askedAgain += t.agains;
        EXPECT_EQ(askedAgain, 0);
        EXPECT_TRUE(wholeCopyStored());
        ASSERT_FALSE(statuses.isEmpty());
        EXPECT_EQ(statuses.last(), QStringLiteral("Automatyczne pobieranie 12:00:05: zapisano nowych plików raportów: 3."));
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
// the first tick from its time on, today or tomorrow. The first tick may
// come sooner than a whole interval (the timer armed by a tick skipped
// earlier).
TEST(AutoDownloadGate, TheNextAttemptNamedIsOneTheGateLetsThrough)
{
    const struct
    {
        bool gate;
        QTime now;
        int seconds;
        const char *said;
        int firstIn = -1;
    } cases[] = {
        {false, QTime(23, 55), 600, "Następna próba o 00:05:00."},
        {true, QTime(22, 30), 600, "Następna próba o 22:40:00."},
        {true, QTime(12, 0, 5), 600, "Następna próba o 22:00:05."},
        {true, QTime(21, 59, 59), 10, "Następna próba o 22:00:09."},
        {true, QTime(23, 55), 600, "Następna próba jutro o 22:05:00."},
        {true, QTime(0, 1), 999, "Następna próba o 22:13:00."},
        {false, QTime(12, 0), 600, "Następna próba o 12:01:30.", 90},
        {true, QTime(21, 58), 600, "Następna próba o 22:08:30.", 30},
        {true, QTime(21, 58), 600, "Następna próba o 22:00:00.", 120},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TZELKBMainForm::AutoDownloadNextAttempt(c.seconds, c.gate, timeOfDay(22, 0), c.now, c.firstIn),
                  QString::fromUtf8(c.said))
            << c.gate << ' ' << c.now.toString().toStdString() << ' ' << c.firstIn;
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
        // A download that stopped at a report the printer began and did not
        // hand over ends the program all the same, whether reports before it
        // were stored (report 2 cut: new data) or not (report 1 cut): the
        // next start asks for it again.
        for (const int cut : {1, 2}) {
            QDir(deviceFolder()).removeRecursively();
            server.addFault(ECopyServer::Fault::EndsFile, 1, 1, 0, server.reportName(cut));
            h.ui.expectBox(QStringLiteral("zakończyło się z uwagami"));
            terminations = 0;
            tick();
            server.clearFaults();
            EXPECT_EQ(terminations, c.closeIfNoData || (c.closeAfter && cut == 2) ? 1 : 0) << cut;
            EXPECT_TRUE(h.main->AutoDownloadTimer->isActive());
        }
    }
}

namespace {

// The lines the program writes on its error output as it ends itself
// ("Automatyczne pobieranie danych ..."), caught while this object lives.
struct EndWarnings
{
    static QStringList &lines()
    {
        static QStringList l;
        return l;
    }
    EndWarnings() : previous(qInstallMessageHandler(&catchLine)) { lines().clear(); }
    ~EndWarnings() { qInstallMessageHandler(previous); }
    static void catchLine(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (type == QtWarningMsg && text.startsWith(QStringLiteral("Automatyczne pobieranie danych")))
            lines() << text;
    }
    QtMessageHandler previous;
};

} // namespace

// A program set to end itself after every download, with a report the
// printer never sends whole, started anew for each download: every run ends,
// naming the report it could not fetch on its error output; the count of
// stops outlives the runs, so the third passes the report over and stores
// the reports behind it, and the next run asks for the owed report first
// (and names it as still owed when it ends).
TEST_F(AutoDownload, AProgramSetToEndItselfEndsWhateverTheReportAndTheNextStartAsksForItAgain)
{
    const EndWarnings ends;
    QStringList &warnings = EndWarnings::lines();
    h.shortenReplyTimeout(1000); // a transfer that failed reads the line until it is quiet that long
    Config().CloseIfNoData = true;
    const auto run = [&] {
        restartProgram();
        warnings.clear();
        const qsizetype from = server.transfers().size();
        tick();
        return reportsAskedSince(from);
    };
    server.clear();
    loadSampleCopy(server, UN, 1, 2);
    run();
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('|')).toStdString();
    server.clear();
    loadSampleCopy(server, UN, 1, 5);
    server.addFault(ECopyServer::Fault::BadChecksum, 1, -1, 0, server.reportName(3));
    for (int stop = 1; stop <= 2; ++stop) {
        SCOPED_TRACE(stop);
        h.ui.expectBox(QStringLiteral("Drukarka zaczęła przesyłać raport nr 3"));
        EXPECT_EQ(run().value(0), QStringLiteral("0003.bz"));
        EXPECT_EQ(terminations, 1);
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings.first().contains(QStringLiteral("nie pobrano raportu nr 3; następne uruchomienie "
                                                             "programu zapyta o niego ponownie.")))
            << warnings.first().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(deviceFolder() + QStringLiteral("0001/0004.bz")));
    h.ui.expectBox(QStringLiteral("Pominięto go i pobrano raporty zapisane po nim"));
    run();
    EXPECT_EQ(terminations, 1);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().contains(QStringLiteral("raporty zaległe: nr 3 (plik raporty-zalegle.txt")))
        << warnings.first().toStdString();
    EXPECT_EQ(ReadOutHarness::snapshot(deviceFolder()).value(QStringLiteral("0001/0005.bz")), server.reportFile(5));

    EXPECT_EQ(run(), QStringList{QStringLiteral("0003.bz")}); // then nothing past the medium's list
    EXPECT_EQ(terminations, 1);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().contains(QStringLiteral("raporty zaległe: nr 3"))) << warnings.first().toStdString();
    EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());
}

// The same program with a report on which the printer hangs: each run's
// tick fails there instead of stopping, and ends the program all the same,
// naming the report; the third run passes it over, the fourth stores the
// reports behind it while the owed one fails again.
TEST_F(AutoDownload, AProgramSetToEndItselfEndsAfterATickThatFailedAtAReport)
{
    const EndWarnings ends;
    QStringList &warnings = EndWarnings::lines();
    h.shortenReplyTimeout(300);
    h.ui.allowAnyBox();
    Config().CloseIfNoData = true;
    const auto run = [&] {
        restartProgram();
        warnings.clear();
        tick();
    };
    loadSampleCopy(server, UN, 1, 2);
    run();
    server.clear();
    loadSampleCopy(server, UN, 1, 5);
    server.hangInFile(1, server.reportName(3));
    for (int failure = 1; failure <= 3; ++failure) {
        SCOPED_TRACE(failure);
        run();
        EXPECT_TRUE(lastStatus().contains(QStringLiteral(": błąd (F6): "))) << lastStatus().toStdString();
        EXPECT_EQ(terminations, 1);
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings.first().contains(failure < 3 ? QStringLiteral("nie pobrano raportu nr 3")
                                                          : QStringLiteral("raporty zaległe: nr 3")))
            << warnings.first().toStdString();
    }
    run();
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(ReadOutHarness::snapshot(deviceFolder()).value(QStringLiteral("0001/0005.bz")), server.reportFile(5));
    EXPECT_EQ(TOwedReports::load(deviceFolder()).owed(), QList<int>{3});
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
    EXPECT_TRUE(lastStatus().startsWith(QStringLiteral("Automatyczne pobieranie: błąd (F6): ")))
        << lastStatus().toStdString();
    EXPECT_TRUE(lastStatus().endsWith(QStringLiteral(" Następna próba o 12:10:05."))) << lastStatus().toStdString();
    EXPECT_FALSE(lastStatus().contains(QLatin1Char('\n')));
    EXPECT_TRUE(h.main->AutoDownloadTimer->isActive());
    EXPECT_TRUE(h.main->FAutoDownloadForm.isNull());
    EXPECT_TRUE(h.main->mdiArea()->subWindowList().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(deviceFolder() + QStringLiteral("0001")));

    // Closed with OK: the same failure again stays on the status line.
    h.ui.dismissNotice(key);
    tick();
    EXPECT_EQ(h.ui.noticesOpened(key), 1);
    EXPECT_TRUE(lastStatus().startsWith(QStringLiteral("Automatyczne pobieranie: ponownie błąd (F6): ")))
        << lastStatus().toStdString();

    h.peer.setSilent(false);
    tick();
    EXPECT_EQ(ReadOutHarness::snapshot(deviceFolder()).value(QStringLiteral("0001/0003.bz")), server.reportFile(3));
    EXPECT_TRUE(h.ui.standingNotice(key).isNull());
    EXPECT_EQ(h.ui.noticesOpened(key), 1);
    EXPECT_EQ(h.main->FLastBalloonText, QStringLiteral("Pobrano nowe dane"));
    EXPECT_EQ(lastStatus(), QStringLiteral("Automatyczne pobieranie 12:00:05: zapisano nowych plików raportów: 3."));
    tick();
    // The news that data came stays beside the later ticks.
    EXPECT_EQ(lastStatus(), QStringLiteral("Automatyczne pobieranie 12:00:05: brak nowych danych. Ostatnio zapisano 3 "
                                           "pliki o 12:00."));
    EXPECT_EQ(terminations, 0);
}

// A modal dialog (the settings, the import wizard, a box of the program)
// holds the ticks: the box and the status line say that they wait for it,
// naming it as the user finds it on the screen (a message box by what it
// says: its caption is the program's name), instead of naming a time that
// will not come. As soon as it closes they name the next attempt again (or
// the dialog under it, while that one stands), and the next tick downloads.
TEST_F(AutoDownload, WhileADialogHoldsTheTicksTheBoxSaysTheyWaitForIt)
{
    const QString key = TZELKBMainForm::AutoDownloadNotice;
    silentPrinterFailsATick();
    const QString next = QStringLiteral("Następna próba o 12:10:05.");
    ASSERT_TRUE(h.ui.standingNotice(key).contains(next));
    const auto said = [&](const QString &sentence) -> ::testing::AssertionResult {
        if (!h.ui.standingNotice(key).contains(sentence))
            return ::testing::AssertionFailure() << "the box: " << h.ui.standingNotice(key).toStdString();
        if (!lastStatus().contains(sentence))
            return ::testing::AssertionFailure() << "the status line: " << lastStatus().toStdString();
        return ::testing::AssertionSuccess();
    };
    // What a dialog's closing sets going is done from the event loop.
    const auto soonSaid = [&](const QString &sentence) {
        return QTest::qWaitFor([&] { return bool(said(sentence)); }, 5000) ? said(sentence) : said(sentence);
    };
    const int asked = int(server.transfers().size());
    const QString waitsForSettings = QStringLiteral("Następne próby czekają na zamknięcie okna „Ustawienia”.");
    {
        QDialog settings(h.main.get());
        settings.setWindowTitle(QStringLiteral("Ustawienia"));
        settings.setModal(true);
        settings.show();
        ASSERT_EQ(QApplication::activeModalWidget(), &settings);
        tick();
        EXPECT_TRUE(said(waitsForSettings));
        EXPECT_FALSE(h.ui.standingNotice(key).contains(QStringLiteral("Następna próba o")));
        EXPECT_EQ(h.ui.noticesOpened(key), 1);
        EXPECT_EQ(int(server.transfers().size()), asked);
        EXPECT_TRUE(nextTickArmed());
        {
            // A question over the settings: named by what it asks.
            QMessageBox question(QMessageBox::Question, AppInfo::Title,
                                 QStringLiteral("Czy zapisać zmiany w ustawieniach komunikacji przed zamknięciem "
                                                "okna?\n\nZmiany zostaną utracone."),
                                 QMessageBox::Yes | QMessageBox::No, &settings);
            question.setWindowModality(Qt::ApplicationModal);
            question.show();
            ASSERT_EQ(QApplication::activeModalWidget(), &question);
            tick();
            EXPECT_TRUE(said(QStringLiteral("Następne próby czekają na zamknięcie okna pytania „Czy zapisać zmiany w "
                                            "ustawieniach…”.")));
        }
        // The question answered: the ticks wait for the settings under it.
        EXPECT_TRUE(soonSaid(waitsForSettings));
    }
    // The settings closed: the next attempt is named at once, not at the next tick.
    EXPECT_TRUE(soonSaid(next));
    EXPECT_EQ(int(server.transfers().size()), asked);
    EXPECT_EQ(h.ui.noticesOpened(key), 1);
    h.peer.setSilent(false);
    tick();
    EXPECT_TRUE(wholeCopyStored());
    EXPECT_FALSE(h.ui.noticeStands(key));
}

// Ustawienia (or Import) asked for while a tick waits breaks the tick off,
// and the dialog holds the ticks from the moment it opens: the box and the
// status line both say so, neither keeps a next attempt that will not come;
// once the dialog is closed (Esc) both name the next attempt again.
TEST_F(AutoDownload, ATickBrokenOffForADialogLeavesNoStaleNextAttempt)
{
    h.shortenReplyTimeout(60000);
    h.peer.setSilent(true);
    const QString key = TZELKBMainForm::AutoDownloadNotice;
    // A box stands from an earlier failure.
    h.shortenReplyTimeout(200);
    h.ui.expectBox(QStringLiteral("Automatyczne pobieranie danych nie powiodło się"));
    tick();
    ASSERT_TRUE(h.ui.noticeStands(key));
    h.shortenReplyTimeout(60000);

    const QString broken = QStringLiteral("Automatyczne pobieranie 12:00:05: przerwane przez użytkownika. ");
    const QString waits = QStringLiteral("Następne próby czekają na zamknięcie okna „Ustawienia”.");
    QString statusInDialog, boxInDialog;
    bool once = false;
    h.ui.setPumpHook([&] {
        if (std::exchange(once, true))
            return;
        // The user asks for Ustawienia while the tick waits for the printer.
        h.main->afterAutoDownload([&] {
            QDialog settings(h.main.get());
            settings.setWindowTitle(QStringLiteral("Ustawienia"));
            QTimer::singleShot(0, &settings, [&] {
                if (!QTest::qWaitFor([&] { return lastStatus().endsWith(waits); }, KeysBoundMs))
                    ADD_FAILURE() << "the status line did not say that the ticks wait for Ustawienia";
                statusInDialog = lastStatus();
                boxInDialog = h.ui.standingNotice(key);
                settings.reject(); // Esc
            });
            settings.exec();
        });
    });
    tick();
    h.ui.setPumpHook({});
    EXPECT_TRUE(lastStatus().startsWith(broken)) << lastStatus().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !statusInDialog.isEmpty(); }, KeysBoundMs));
    EXPECT_EQ(statusInDialog, broken + waits);
    EXPECT_TRUE(boxInDialog.contains(waits)) << boxInDialog.toStdString();
    EXPECT_FALSE(boxInDialog.contains(QStringLiteral("Następna próba o"))) << boxInDialog.toStdString();
    // Closed: both name the next attempt (a second either side: the clock
    // runs on while a busy machine closes the dialog).
    const QRegularExpression next(QStringLiteral("Następna próba o 12:10:0[4-6]\\."));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return lastStatus().startsWith(broken) && next.match(lastStatus()).hasMatch(); }, KeysBoundMs))
        << lastStatus().toStdString();
    EXPECT_TRUE(next.match(h.ui.standingNotice(key)).hasMatch()) << h.ui.standingNotice(key).toStdString();
    EXPECT_FALSE(h.ui.standingNotice(key).contains(waits));
    EXPECT_EQ(h.ui.noticesOpened(key), 1);
}

// A text the user's own action put on the status line ("Zapisano plik: ..."
// of an export) stays in sight a while: a tick's line, a failure's too,
// comes after it has stood StatusHoldMs (the failure's box comes at once).
// A later tick's line comes at once.
TEST_F(AutoDownload, TheUsersOwnStatusTextStandsAWhileBeforeATicksLine)
{
    QTime now(12, 0, 5);
    h.main->FClock = [&now] { return now; };
    h.shortenReplyTimeout(200);
    h.peer.setSilent(true);
    const QString saved = QStringLiteral("Zapisano plik: /home/ala/dokumenty.csv");
    ui().setStatusText(saved);
    const qsizetype said = h.ui.statusTexts().size();
    h.ui.expectBox(QStringLiteral("Automatyczne pobieranie danych nie powiodło się"));
    now = now.addSecs(3);
    tick();
    EXPECT_TRUE(h.ui.noticeStands(TZELKBMainForm::AutoDownloadNotice));
    EXPECT_EQ(h.ui.statusTexts().size(), said) << lastStatus().toStdString();
    EXPECT_EQ(lastStatus(), saved);
    ASSERT_TRUE(h.main->AutoDownloadStatusTimer->isActive());

    // Not yet: the timer fires early (a clock set back), the text stays.
    now = now.addSecs(5);
    h.main->AutoDownloadStatusTimer->start(0);
    QTest::qWait(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.main->AutoDownloadStatusTimer->isActive(); }, KeysBoundMs));
    EXPECT_EQ(lastStatus(), saved);
    now = now.addSecs(TZELKBMainForm::StatusHoldMs / 1000);
    h.main->AutoDownloadStatusTimer->start(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return lastStatus() != saved; }, KeysBoundMs));
    EXPECT_TRUE(lastStatus().startsWith(QStringLiteral("Automatyczne pobieranie: błąd (F6): ")))
        << lastStatus().toStdString();
    tick();
    EXPECT_TRUE(lastStatus().startsWith(QStringLiteral("Automatyczne pobieranie: błąd (F6): ")))
        << lastStatus().toStdString();
    EXPECT_FALSE(h.main->AutoDownloadStatusTimer->isActive());
}

// A device operation the user runs (a verification, a read-out) holds the
// ticks: the box says that they wait for it, not a next attempt that every
// skipped tick would move on again, and the status line stays the
// operation's. A box of that operation left open (the verification's "Nie
// można połączyć…") holds them as a dialog does: once the operation's text
// on the status line has stood its time, the line says that the ticks wait
// for that box. Once the box is gone the operation holds them again, and
// once it has ended both name the next attempt.
TEST_F(AutoDownload, TheUsersOwnOperationAndItsBoxHoldTheTicksAndSaySo)
{
    QTime now(12, 0, 5);
    h.main->FClock = [&now] { return now; };
    const QString key = TZELKBMainForm::AutoDownloadNotice;
    silentPrinterFailsATick();
    ASSERT_TRUE(h.ui.noticeStands(key));
    const int asked = int(server.transfers().size());
    const QString head = QStringLiteral("Automatyczne pobieranie: błąd (F6): ");
    const QString waitsForWork = QStringLiteral("Następne próby czekają, aż skończy się weryfikacja.");
    const QString waitsForBox = QStringLiteral("Następne próby czekają na zamknięcie okna komunikatu „Nie można "
                                               "połączyć z 127.0.0.1:1:…”.");
    const QString usersText = QStringLiteral("Oczekiwanie na odpowiedź urządzenia...");
    {
        BusyGuard verification(nullptr, QStringLiteral("weryfikacja"));
        ui().setStatusText(usersText);
        now = now.addSecs(10);
        tick();
        EXPECT_TRUE(h.ui.standingNotice(key).contains(waitsForWork)) << h.ui.standingNotice(key).toStdString();
        EXPECT_FALSE(h.ui.standingNotice(key).contains(QStringLiteral("Następna próba o")));
        // Later ticks leave the box as it is, and the line to the operation.
        const qsizetype boxEvents = h.ui.notices().size();
        now = now.addSecs(20);
        tick();
        EXPECT_EQ(h.ui.notices().size(), boxEvents);
        EXPECT_EQ(lastStatus(), usersText);
        EXPECT_FALSE(h.main->AutoDownloadStatusTimer->isActive());
        {
            QMessageBox failed(QMessageBox::Warning, AppInfo::Title,
                               QStringLiteral("Nie można połączyć z 127.0.0.1:1: Połączenie odrzucone."),
                               QMessageBox::Ok, h.main.get());
            failed.setWindowModality(Qt::ApplicationModal);
            failed.show();
            ASSERT_EQ(QApplication::activeModalWidget(), &failed);
            now = now.addSecs(10);
            tick();
            EXPECT_TRUE(h.ui.standingNotice(key).contains(waitsForBox)) << h.ui.standingNotice(key).toStdString();
            // The operation's text stands its time first.
            EXPECT_EQ(lastStatus(), usersText);
            ASSERT_TRUE(h.main->AutoDownloadStatusTimer->isActive());
            now = now.addSecs(TZELKBMainForm::StatusHoldMs / 1000);
            h.main->AutoDownloadStatusTimer->start(0);
            EXPECT_TRUE(QTest::qWaitFor([&] { return lastStatus() != usersText; }, KeysBoundMs));
            EXPECT_TRUE(lastStatus().startsWith(head)) << lastStatus().toStdString();
            EXPECT_TRUE(lastStatus().endsWith(QLatin1Char(' ') + waitsForBox)) << lastStatus().toStdString();
        }
        // The box closed, the verification goes on: it holds the ticks.
        EXPECT_TRUE(QTest::qWaitFor([&] { return lastStatus().endsWith(waitsForWork); }, KeysBoundMs))
            << lastStatus().toStdString();
        EXPECT_TRUE(h.ui.standingNotice(key).contains(waitsForWork)) << h.ui.standingNotice(key).toStdString();
    }
    // It has ended: the next attempt, at once, in both.
    const auto namesTheNextAttempt = [&](const QString &text) {
        return text.contains(QStringLiteral("Następna próba o ")) && !text.contains(QStringLiteral("czekają"));
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return namesTheNextAttempt(lastStatus()); }, KeysBoundMs))
        << lastStatus().toStdString();
    EXPECT_TRUE(namesTheNextAttempt(h.ui.standingNotice(key))) << h.ui.standingNotice(key).toStdString();
    EXPECT_EQ(int(server.transfers().size()), asked);
    EXPECT_EQ(h.ui.noticesOpened(key), 1);
}

// After a tick that got through, the status line names no next attempt; a
// dialog that holds the ticks is named all the same (after the user's text
// has stood its time), and once it has closed the line names the next one.
TEST_F(AutoDownload, ADialogAfterATickThatGotThroughIsNamedOnItsLine)
{
    tick();
    const QString stored = QStringLiteral("Automatyczne pobieranie 12:00:05: zapisano nowych plików raportów: 3.");
    ASSERT_EQ(lastStatus(), stored);
    const QString waits = QStringLiteral("Następne próby czekają na zamknięcie okna „Ustawienia”.");
    {
        QDialog settings(h.main.get());
        settings.setWindowTitle(QStringLiteral("Ustawienia"));
        settings.setModal(true);
        settings.show();
        tick();
        EXPECT_EQ(lastStatus(), stored + QLatin1Char(' ') + waits);
        EXPECT_FALSE(h.ui.noticeStands(TZELKBMainForm::AutoDownloadNotice));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return lastStatus().startsWith(stored + QStringLiteral(" Następna próba o ")); },
                                KeysBoundMs))
        << lastStatus().toStdString();
}

// Once the user closed the box, a failure that repeats its cause stays on
// the status line. The same words under new settings of the link (another
// port typed in Ustawienia: only its number differs in them) are a new
// failure: the box comes up again.
TEST_F(AutoDownload, NewLinkSettingsBringTheClosedBoxUpAgainForTheSameWords)
{
    const QString key = TZELKBMainForm::AutoDownloadNotice;
    h.peer.stop();
    h.ui.expectBox(QStringLiteral("Automatyczne pobieranie danych nie powiodło się"));
    tick();
    ASSERT_EQ(h.ui.noticesOpened(key), 1);
    const QString refused = h.ui.standingNotice(key);
    h.ui.dismissNotice(key);
    tick();
    EXPECT_TRUE(lastStatus().startsWith(QStringLiteral("Automatyczne pobieranie: ponownie błąd (F6): ")))
        << lastStatus().toStdString();
    EXPECT_EQ(h.ui.noticesOpened(key), 1);

    // Another port nobody listens on either.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&at), size), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr *>(&at), &size), 0);
    ::close(fd);
    ASSERT_NE(ntohs(at.sin_port), Config().TCPPort);
    Config().TCPPort = ntohs(at.sin_port);
    h.ui.expectBox(QStringLiteral("Automatyczne pobieranie danych nie powiodło się"));
    tick();
    EXPECT_EQ(h.ui.noticesOpened(key), 2);
    EXPECT_TRUE(lastStatus().startsWith(QStringLiteral("Automatyczne pobieranie: błąd (F6): ")))
        << lastStatus().toStdString();
    // Only the port differs in what it says.
    static const QRegularExpression number(QStringLiteral("\\d+"));
    EXPECT_EQ(QString(h.ui.standingNotice(key)).replace(number, QStringLiteral("#")),
              QString(refused).replace(number, QStringLiteral("#")));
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
                  QStringLiteral("Automatyczne pobieranie 12:00:05: pominięte, urządzenie odczytuje teraz inna kopia "
                                 "programu. Następna próba o 12:10:05."));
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

// A report damaged in the printer's own memory: its second packet comes
// spoilt at every request, while the printer holds reports behind it. The
// first two ticks stop at it (the box the user closed after the first stays
// away for the second, which says it on the status line); the third passes
// it over, stores the reports behind it and puts it on the device folder's
// list of owed reports, which outlives a restart of the program. Each later
// tick asks for it by its own number before the new reports, without a box
// (F6 shows the list), and a read-out by numbers the user starts, once the
// printer gives it whole, stores it into the same device folder, where the
// list drops it. The settings name no folder: the ticks download into the
// data folder's CDData, as the user's read-outs do.
TEST_F(AutoDownload, AReportNeverWholeIsPassedOverOwedAcrossARestartAndStoredOnceItComes)
{
    h.shortenReplyTimeout(1000); // a transfer that failed reads the line until it is quiet that long
    Config().Directory.clear();
    const QString folder = h.dataFolder() + QStringLiteral("CDData/") + QString::fromLatin1(UN) + QLatin1Char('/');
    const QString key = TZELKBMainForm::AutoDownloadNotice;
    const auto report = [&](int n) {
        return ReadOutHarness::snapshot(folder).value(QStringLiteral("0001/%1.bz").arg(n, 4, 10, QLatin1Char('0')));
    };
    const auto owed = [&] { return TOwedReports::load(folder).owed(); };
    server.clear();
    loadSampleCopy(server, UN, 1, 2);
    tick();
    ASSERT_EQ(report(2), server.reportFile(2));
    server.clear();
    loadSampleCopy(server, UN, 1, 5);
    server.addFault(ECopyServer::Fault::BadChecksum, 1, -1, 0, server.reportName(3));

    h.ui.expectBox(QStringLiteral("Drukarka zaczęła przesyłać raport nr 3"));
    tick();
    EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());
    h.ui.dismissNotice(key);
    tick();
    EXPECT_EQ(h.ui.noticesOpened(key), 1);
    EXPECT_EQ(lastStatus(), QStringLiteral("Automatyczne pobieranie 12:00:05: nie pobrano raportu nr 3 (F6). Ostatnio "
                                           "zapisano 2 pliki o 12:00."));
    EXPECT_TRUE(report(4).isNull());
    EXPECT_TRUE(owed().isEmpty());

    h.ui.expectBox(QStringLiteral("Pominięto go i pobrano raporty zapisane po nim"));
    tick();
    EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());
    const QString box = h.ui.standingNotice(key);
    EXPECT_TRUE(box.contains(QStringLiteral("na którym zatrzymało się 3 kolejnych prób automatycznego pobierania:\n"
                                            "raport nr 3: ")))
        << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("od 3 do 3."))) << box.toStdString();
    // The cause ends with its full stop; the box says once how an owed report is fetched.
    EXPECT_TRUE(box.contains(QStringLiteral(".\nPominięto go i pobrano"))) << box.toStdString();
    EXPECT_EQ(box.count(QStringLiteral("każde pobieranie nowych danych pyta")), 0) << box.toStdString();
    EXPECT_EQ(lastStatus(), QStringLiteral("Automatyczne pobieranie 12:00:05: zapisano nowych plików raportów: 2. "
                                           "Raporty zaległe: nr 3 (F6)."));
    EXPECT_TRUE(report(3).isNull());
    EXPECT_EQ(report(4), server.reportFile(4));
    EXPECT_EQ(report(5), server.reportFile(5));
    EXPECT_EQ(owed(), QList<int>{3});

    // The program ends and starts again; the printer has a new report.
    h.ui.closeNotice(key);
    h.main.reset();
    h.main = std::make_unique<TZELKBMainForm>();
    h.main->FTerminate = [this] { ++terminations; };
    h.main->FClock = [] { return QTime(12, 0, 5); };
    h.main->StartAutoDownload();
    h.ui.setStatusText(QString()); // a new program's status line
    server.clear();
    loadSampleCopy(server, UN, 1, 6);
    const int opened = h.ui.noticesOpened(key);
    const qsizetype before = server.transfers().size();
    tick();
    EXPECT_EQ(reportsAskedSince(before), (QStringList{QStringLiteral("0003.bz"), QStringLiteral("0006.bz")}));
    EXPECT_EQ(h.ui.noticesOpened(key), opened); // the list was said when the report was passed over
    EXPECT_EQ(lastStatus(), QStringLiteral("Automatyczne pobieranie 12:00:05: zapisano nowych plików raportów: 1. "
                                           "Raporty zaległe: nr 3 (F6)."));
    EXPECT_EQ(report(6), server.reportFile(6));
    EXPECT_EQ(owed(), QList<int>{3});
    h.ui.expectBox(QStringLiteral("Raport zaległy: nr 3. Folder urządzenia nie ma go w całości:\n– nr 3: "));
    h.main->AutoDownloadBoxAction->trigger(); // F6
    EXPECT_TRUE(h.ui.standingNotice(key).contains(TOwedReports::FileName)) << h.ui.standingNotice(key).toStdString();
    // What a person can do: the ticks' rests, "Nowe dane" at once, reading it by hand, giving it up.
    for (const QString &said : {QStringLiteral("odczekuje coraz dłużej"), QStringLiteral("„Nowe dane”"),
                                QStringLiteral("od 3 do 3"), QStringLiteral("w wierszu „porzucone:” pliku "
                                                                            "raporty-zalegle.txt")})
        EXPECT_TRUE(h.ui.standingNotice(key).contains(said)) << h.ui.standingNotice(key).toStdString();
    h.ui.dismissNotice(key);

    // Whole at last, read by the user by numbers 3 to 3.
    server.clearFaults();
    TZELKBPrinoutsForm *w = h.newWindow();
    w->FSourceIndex = SDCardTransmission;
    w->RangeType = rtFromNumber;
    w->FromNo = 3;
    w->ToNo = 3;
    ASSERT_EQ(readOutError(w), QString());
    EXPECT_EQ(w->SaveFilePath(), folder);
    EXPECT_EQ(report(3), server.reportFile(3));
    EXPECT_FALSE(QFileInfo::exists(folder + TOwedReports::FileName));
    const qsizetype later = server.transfers().size();
    tick();
    EXPECT_FALSE(reportsAskedSince(later).contains(QStringLiteral("0003.bz")));
    EXPECT_EQ(lastStatus(), QStringLiteral("Automatyczne pobieranie 12:00:05: brak nowych danych. Ostatnio zapisano "
                                           "1 plik o 12:00."));
    h.main->AutoDownloadBoxAction->trigger(); // F6: nothing to say
    EXPECT_FALSE(h.ui.noticeStands(key));
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(report(n), server.reportFile(n)) << n;
    EXPECT_EQ(terminations, 0);
}

// A disc that fills up in the middle of a report file: the tick fails
// saying that the file could not be written (not that the printer cut it
// short), the copy stored before is as it was, and the next tick, with
// room on the disc, stores the copy whole.
TEST_F(AutoDownload, ADiscThatFillsUpFailsTheTickAndKeepsWhatWasStored)
{
    loadSampleCopy(server, UN, 1, 2);
    tick();
    const auto before = ReadOutHarness::snapshot(deviceFolder());
    ASSERT_TRUE(before.contains(QStringLiteral("0001/0002.bz")));
    server.clear();
    loadSampleCopy(server, UN, 1, 3);
    ASSERT_GT(server.reportFile(3).size(), 2048);
    h.ui.expectBox(QStringLiteral("Automatyczne pobieranie danych nie powiodło się"));
    {
        const FileSizeLimit discFull(2048);
        tick();
    }
    EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());
    const QString box = h.ui.standingNotice(TZELKBMainForm::AutoDownloadNotice);
    EXPECT_TRUE(box.contains(QStringLiteral("Nie można zapisać pliku "))) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("0003.bz"))) << box.toStdString();
    EXPECT_FALSE(box.contains(QStringLiteral("Drukarka"))) << box.toStdString();
    EXPECT_FALSE(LinkAdvice::carriesHint(box)) << box.toStdString();
    EXPECT_TRUE(lastStatus().contains(QStringLiteral(": błąd (F6): Nie można zapisać pliku "))) << lastStatus().toStdString();
    EXPECT_EQ(ReadOutHarness::snapshot(deviceFolder()), before);

    tick();
    EXPECT_FALSE(h.ui.noticeStands(TZELKBMainForm::AutoDownloadNotice));
    EXPECT_TRUE(wholeCopyStored());
}

// A printer switched off on a serial line (a pseudo-terminal that stays
// silent) and on again, with nobody at the program: no box of the port, the
// driver or the read-out waits for a person (the headless UI fails the test
// on any), the failure stands in one box that says what to check, every
// tick arms the next, and the first tick after the printer is back stores
// the whole copy and closes the box.
TEST_F(AutoDownloadOnALine, ASilentPrinterHoldsNoTickAndIsReadOnceBack)
{
    h.shortenReplyTimeout(200);
    h.shortReadsOnReopen = true;
    h.peer.setSilent(true);
    const int cursorShown = h.ui.busyShown();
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
    EXPECT_TRUE(lastStatus().contains(QStringLiteral(": błąd (F6): Wystąpił błąd podczas komunikacji")))
        << lastStatus().toStdString();
    EXPECT_FALSE(QFileInfo::exists(deviceFolder() + QStringLiteral("0001")));

    h.peer.setSilent(false);
    tick();
    EXPECT_TRUE(wholeCopyStored());
    EXPECT_FALSE(h.ui.noticeStands(key));
    EXPECT_TRUE(nextTickArmed());
    EXPECT_EQ(h.main->FLastBalloonText, QStringLiteral("Pobrano nowe dane"));
    // The ticks run beside the user's work, which keeps its cursor: none of
    // their exchanges on the line brought the busy cursor up.
    EXPECT_EQ(h.ui.busyShown(), cursorShown);
    EXPECT_EQ(h.ui.busyDepth(), 0);
}

TEST_F(AutoDownload, TheUsersExportHoldsATickWithItsTimeOutsStopped)
{
    theUsersExportHoldsATickWithItsTimeOutsStopped();
}

TEST_F(AutoDownloadOnALine, TheUsersExportHoldsATickWithItsTimeOutsStopped)
{
    theUsersExportHoldsATickWithItsTimeOutsStopped();
}

TEST_F(AutoDownload, AFirstNewReportThatFailsIsAskedForAgainByTheNextTick)
{
    aFirstNewReportThatFailsIsAskedForAgain(false);
}

TEST_F(AutoDownloadOnALine, AFirstNewReportThatFailsIsAskedForAgainByTheNextTick)
{
    aFirstNewReportThatFailsIsAskedForAgain(true);
}

// A printer on a serial line that stops taking data in the middle of a tick
// (XOFF, alone or inside line noise: it said "wait" and lost power, or the
// line picked up rubbish) and then says nothing: the command it holds back
// ends the tick after the link's time-out, not after the port's own write
// time-out of 100 minutes, and the box says that the printer stopped taking
// data. Once it answers again, never sending XON, the next tick gets the
// line going and stores the whole copy, and the box goes. On a USB adapter
// whose chip obeys XOFF itself the command waits in the chip, not in the
// driver: the same holds, the next tick opening the port again (which frees
// the chip). A printer that comes back with XON within the time-out lets
// the held command go on and the tick stores the whole copy. (Should a held
// command wait on, the watchdog lets the line go on after 20 s: the test
// then fails instead of hanging.)
TEST_F(AutoDownloadOnALine, APrinterThatStopsTheLineHoldsATickOnlyForTheTimeOut)
{
    const struct
    {
        const char *name;
        QByteArray stop;
        bool adapter;
        bool backWithXon; // within the tick, once the command is held
    } cases[] = {
        {"XOFF", QByteArray(1, EmulatorPeer::Xoff), false, false},
        {"rubbish", EmulatorPeer::rubbish(24), false, false},
        {"XOFF to an adapter", QByteArray(1, EmulatorPeer::Xoff), true, false},
        {"rubbish to an adapter", EmulatorPeer::rubbish(24), true, false},
        {"XOFF to an adapter, XON after a while", QByteArray(1, EmulatorPeer::Xoff), true, true},
    };
    const QString key = TZELKBMainForm::AutoDownloadNotice;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(deviceFolder()).removeRecursively();
        std::optional<AdapterChip> chip;
        if (c.adapter) {
            chip.emplace();
            h.peer.setAdapter(&*chip);
        }
        h.shortenReplyTimeout(500);
        // In the middle of the download: a few answers into the copy's files.
        h.peer.stopAfter(8, c.stop);
        std::atomic<bool> tickOver{false};
        std::thread watchdog([&] {
            const Deadline limit(20000);
            bool resumed = false;
            while (!tickOver && !limit.expired()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (c.backWithXon && !resumed && chip->heldWrites() > 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(150));
                    h.peer.resume(true);
                    resumed = true;
                }
            }
            if (!tickOver)
                h.peer.send(QByteArray(1, EmulatorPeer::Xon));
        });
        if (!c.backWithXon)
            h.ui.expectBox(QStringLiteral("Automatyczne pobieranie danych nie powiodło się"));
        const int openedBefore = h.ui.noticesOpened(key);
        tick();
        tickOver = true;
        watchdog.join();
        EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
        if (c.backWithXon) {
            EXPECT_TRUE(wholeCopyStored());
            EXPECT_FALSE(h.ui.noticeStands(key));
            EXPECT_EQ(chip->heldWrites(), 1);
            h.peer.setAdapter(nullptr);
            continue;
        }
        if (chip) {
            EXPECT_GE(chip->heldWrites(), 1);
        }
        const QString box = h.ui.standingNotice(key);
        EXPECT_TRUE(box.contains(QStringLiteral("Drukarka wstrzymała przyjmowanie danych (XOFF) i przez ")))
            << box.toStdString();
        EXPECT_TRUE(box.contains(QStringLiteral(" s nie przyjęła polecenia; transmisję przerwano."))) << box.toStdString();
        EXPECT_TRUE(box.contains(QStringLiteral("czy do jej portu nie podłączono innego urządzenia")))
            << box.toStdString();
        EXPECT_TRUE(lastStatus().contains(QStringLiteral("błąd (F6): Drukarka wstrzymała przyjmowanie danych (XOFF)")))
            << lastStatus().toStdString();
        EXPECT_TRUE(nextTickArmed());
        // Nothing of the failed download stays: no staged folder, no lock.
        EXPECT_FALSE(QFileInfo::exists(TStagedFolder::stagingPathOf(deviceFolder())));
        QLockFile lock(TDeviceReadLock::lockPathOf(deviceFolder()));
        EXPECT_TRUE(lock.tryLock(0));
        lock.unlock();

        if (c.stop.size() == 1) {
            // The next ticks find the printer silent (the line going again):
            // a new cause, and the XOFF stays in sight while it repeats.
            const QString xoff = QStringLiteral("Poprzednio (12:00:05): Drukarka wstrzymała przyjmowanie danych (XOFF)");
            h.shortReadsOnReopen = true; // a silent printer's tick waits the test's time-out
            for (int i = 0; i < 2; ++i) {
                tick();
                const QString said = h.ui.standingNotice(key);
                EXPECT_TRUE(said.contains(QStringLiteral("Wystąpił błąd podczas komunikacji przez port szeregowy")))
                    << said.toStdString();
                EXPECT_TRUE(said.contains(xoff)) << said.toStdString();
                EXPECT_TRUE(lastStatus().contains(QStringLiteral("błąd (F6): Wystąpił błąd podczas komunikacji")))
                    << lastStatus().toStdString();
            }
            EXPECT_EQ(h.ui.noticesOpened(key), openedBefore + 1);
            h.shortReadsOnReopen = false;
        }

        h.peer.resume(false);
        tick();
        EXPECT_TRUE(wholeCopyStored());
        EXPECT_FALSE(h.ui.noticeStands(key));
        EXPECT_TRUE(nextTickArmed());
        h.peer.setAdapter(nullptr);
    }
}

// A printer on a serial line that says "wait" (XOFF) just as a tick of
// "Nowe dane" asks it for the first new report, and then nothing: the link
// was there, so the box keeps the held command's words, saying that it was
// held while the tick checked for new files, and calls no link lost. The
// next tick, the printer answering again without XON, stores the report.
TEST_F(AutoDownloadOnALine, AnXoffBeforeTheFirstNewFileIsNoLostLink)
{
    tick(); // reports 1 to 3
    server.clear();
    loadSampleCopy(server, UN, 1, 4);
    // The answers the printer gives in such a tick before it is asked for report 4.
    h.emulator.clearRequests();
    tick();
    ASSERT_TRUE(QFile::remove(deviceFolder() + QStringLiteral("0001/0004.bz")));
    int answers = 0;
    bool asked = false;
    for (const FiscalPrinterEmulator::Request &r : h.emulator.requests()) {
        if (r.command == "@EP" && r.tail.contains(server.reportName(4))) {
            asked = true;
            break;
        }
        answers += r.answer.isEmpty() ? 0 : 1;
    }
    ASSERT_TRUE(asked);

    const QString key = TZELKBMainForm::AutoDownloadNotice;
    h.shortenReplyTimeout(2000);
    h.peer.stopAfter(answers);
    std::atomic<bool> tickOver{false};
    std::thread watchdog([&] { // should the held command wait on, the line goes on after 20 s and the test fails
        const Deadline limit(20000);
        while (!tickOver && !limit.expired())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!tickOver)
            h.peer.send(QByteArray(1, EmulatorPeer::Xon));
    });
    h.ui.expectBox(QStringLiteral("Automatyczne pobieranie danych nie powiodło się"));
    tick();
    tickOver = true;
    watchdog.join();
    const QString box = h.ui.standingNotice(key);
    EXPECT_TRUE(box.contains(QStringLiteral("Drukarka wstrzymała przyjmowanie danych (XOFF) i przez "))) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral(" s nie przyjęła polecenia podczas sprawdzania, czy ma nowe pliki; "
                                            "transmisję przerwano.")))
        << box.toStdString();
    EXPECT_FALSE(box.contains(QStringLiteral("Utracono połączenie"))) << box.toStdString();
    EXPECT_TRUE(lastStatus().contains(QStringLiteral("błąd (F6): Drukarka wstrzymała przyjmowanie danych (XOFF)")))
        << lastStatus().toStdString();

    h.peer.resume(false);
    tick();
    EXPECT_FALSE(h.ui.noticeStands(key));
    EXPECT_EQ(ReadOutHarness::snapshot(deviceFolder()).value(QStringLiteral("0001/0004.bz")), server.reportFile(4));
}

// A USB adapter that a handshake line holds from the tick's start (opening
// the port does not free it): the first command of the tick, the probe for
// R58 packets, is held for the link's time-out, and then nothing more goes
// into that line in the tick. The tick lasts one time-out, not one for each
// command; its box says for how long the printer held the command; while it
// waits, the tick's status line says that the device holds the transfer and
// since when. Once the line is free, the next tick stores the copy.
TEST_F(AutoDownloadOnALine, AHeldLineEndsTheTicksTalkAfterOneTimeOut)
{
    AdapterChip chip;
    h.peer.setAdapter(&chip);
    const int timeout = 2000;
    h.shortenReplyTimeout(timeout);
    chip.holdLine(true);
    h.ui.expectBox(QStringLiteral("Automatyczne pobieranie danych nie powiodło się"));
    const qsizetype before = h.ui.statusTexts().size();
    QElapsedTimer took;
    took.start();
    tick();
    // The tick waited out the held command; that it went no further is told
    // by the writes the chip held, not by the clock (a busy machine makes any
    // tick longer).
    EXPECT_GE(took.elapsed(), timeout - 20); // clocks that count milliseconds apart
    EXPECT_EQ(chip.heldWrites(), 1);
    const QString box = h.ui.standingNotice(TZELKBMainForm::AutoDownloadNotice);
    EXPECT_TRUE(box.contains(QStringLiteral("i przez 2 s nie przyjęła polecenia"))) << box.toStdString();
    EXPECT_FALSE(LinkAdvice::carriesHint(box)) << box.toStdString();
    const QStringList said = h.ui.statusTexts().mid(before);
    const QString held = QStringLiteral("Automatyczne pobieranie 12:00:05 (Esc w oknie głównym przerywa): urządzenie "
                                        "wstrzymało przyjmowanie danych (XOFF): transmisja czeka od 1 s.");
    EXPECT_TRUE(said.contains(held)) << said.join(QLatin1Char('|')).toStdString();

    chip.holdLine(false);
    tick();
    EXPECT_TRUE(wholeCopyStored());
    EXPECT_FALSE(h.ui.noticeStands(TZELKBMainForm::AutoDownloadNotice));
    h.peer.setAdapter(nullptr);
}

// A plain printer that says XOFF right after its first answer (its bare
// answer to the probe for R58 packets) and then nothing: the XOFF stops the
// line whenever it comes, even while the probe's answer is read, and the
// next command is held, so every such tick says that the printer stopped
// taking data, never that the port timed out. (The probe once switched
// XON/XOFF off for its exchange and then let the line go on: the XOFF was
// lost, the next command went out to a printer that no longer listened.)
TEST_F(AutoDownloadOnALine, AnXoffRightAfterTheFirstAnswerIsTakenAsOne)
{
    h.shortenReplyTimeout(500);
    h.ui.expectBox(QStringLiteral("Automatyczne pobieranie danych nie powiodło się"));
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        h.peer.resume(false);
        h.peer.stopAfter(1);
        tick();
        EXPECT_TRUE(lastStatus().contains(QStringLiteral("błąd (F6): Drukarka wstrzymała przyjmowanie danych (XOFF) i "
                                                         "przez 1 s nie przyjęła polecenia")))
            << lastStatus().toStdString();
        EXPECT_EQ(h.emulator.requests().size(), 1); // the probe only: the next command was held
        h.emulator.clearRequests();
    }
    h.peer.resume(false);
    tick();
    EXPECT_TRUE(wholeCopyStored());
}

namespace {

// A folder of the test's own (under its temporary folder) reached by a path
// under /dev, where the program takes serial device paths: /dev/fd/N of a
// descriptor of the folder. Whatever ends the test, nothing of it stays
// outside its temporary folder.
class DeviceFolder
{
public:
    DeviceFolder() : m_fd(::open(QFile::encodeName(m_dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~DeviceFolder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isValid() const { return m_dir.isValid() && m_fd >= 0; }
    // The path of a node in it as the program is given it, and where it lies.
    QString node(const QString &name) const { return QStringLiteral("/dev/fd/%1/%2").arg(m_fd).arg(name); }
    QString real(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }

private:
    QTemporaryDir m_dir;
    int m_fd;
};

} // namespace

// A printer on a USB serial adapter whose device node is gone while the
// printer is off: at start-up and at every tick the port cannot be opened.
// No box waits for a person, the start-up's failure and the ticks' stand in
// one box with what to check. Once the user closed it, the same failure
// goes to the status line only ("ponownie"), and F6 brings the box back.
// The node back with the printer still silent is a new cause: the box comes
// up by itself and keeps the earlier cause in sight. The printer on: the
// tick reads the copy and the box goes; a failure after that opens it again.
TEST(AutoDownloadMissingDevice, APortThatCannotBeOpenedHoldsNeitherTheStartNorATick)
{
    DeviceFolder dev;
    ASSERT_TRUE(dev.isValid());
    const QString node = dev.node(QStringLiteral("ttyUSB0"));
    ReadOutHarness h({Link::Pty, false});
    h.shortenReplyTimeout(200);
    ECopyServer server(h.emulator);
    loadSampleCopy(server, UN, 1, 3);
    QTemporaryDir target;
    h.main.reset();
    armAutoDownload(target.path());
    Config().PortName = node;
    const QString key = TZELKBMainForm::AutoDownloadNotice;
    const auto lastStatus = [&] { return h.ui.statusTexts().isEmpty() ? QString() : h.ui.statusTexts().last(); };
    h.ui.expectBox(QStringLiteral("Nie można połączyć się z urządzeniem przy uruchomieniu programu"));
    h.shortReadsOnReopen = true; // the tick that finds the printer silent waits the test's time-out
    h.main = h.newMain();
    h.main->FClock = [] { return QTime(7, 0, 0); };
    h.main->FTerminate = [] { ADD_FAILURE() << "the program was told to end"; };
    showWithTheKeys(h.main.get());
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

    // Closed: the same cause stays on the status line; F6 brings the box.
    h.ui.dismissNotice(key);
    h.main->AutoDownloadTimerTimer();
    EXPECT_EQ(h.ui.noticesOpened(key), 1);
    EXPECT_FALSE(h.ui.noticeStands(key));
    EXPECT_TRUE(lastStatus().startsWith(QStringLiteral("Automatyczne pobieranie: ponownie błąd (F6): Nie można "
                                                       "otworzyć portu ")))
        << lastStatus().toStdString();
    h.ui.expectBox(QStringLiteral("Automatyczne pobieranie danych nie powiodło się (07:00:00"));
    ASSERT_TRUE(pressKey(h.main.get(), Qt::Key_F6));
    EXPECT_EQ(h.ui.noticesOpened(key), 2);
    h.ui.dismissNotice(key);

    // The node back, the printer silent: a new cause, the box comes up and
    // names the earlier one.
    h.peer.setSilent(true);
    ASSERT_TRUE(QFile::link(h.peer.slavePath(), dev.real(QStringLiteral("ttyUSB0"))));
    h.ui.expectBox(QStringLiteral("Wystąpił błąd podczas komunikacji przez port szeregowy"));
    h.main->AutoDownloadTimerTimer();
    EXPECT_EQ(h.ui.noticesOpened(key), 3);
    EXPECT_TRUE(h.ui.standingNotice(key).contains(QStringLiteral("Poprzednio (07:00:00): Nie można otworzyć portu ")
                                                  + node))
        << h.ui.standingNotice(key).toStdString();
    EXPECT_TRUE(lastStatus().startsWith(QStringLiteral("Automatyczne pobieranie: błąd (F6): Wystąpił błąd")))
        << lastStatus().toStdString();

    h.peer.setSilent(false);
    h.main->AutoDownloadTimerTimer();
    EXPECT_FALSE(h.ui.noticeStands(key));
    const auto files = ReadOutHarness::snapshot(target.path() + QLatin1Char('/') + QString::fromLatin1(UN));
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(files.value(QStringLiteral("0001/%1.bz").arg(n, 4, 10, QLatin1Char('0'))), server.reportFile(n)) << n;

    // A failure after a tick that got through opens the box, with no earlier cause.
    QFile::remove(dev.real(QStringLiteral("ttyUSB0")));
    h.ui.expectBox(QStringLiteral("Nie można otworzyć portu ") + node);
    h.main->AutoDownloadTimerTimer();
    EXPECT_EQ(h.ui.noticesOpened(key), 4);
    EXPECT_FALSE(h.ui.standingNotice(key).contains(QStringLiteral("Poprzednio"))) << h.ui.standingNotice(key).toStdString();
    EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());
}

// The settings dialog leaves the port name empty for TCP. With the
// automatic download on, the start opens the TCP link all the same, so that
// a device that cannot be reached is told at once, in the download's box;
// with it off, nothing is opened at start (as on a serial line without a
// port name).
TEST(AutoDownloadAtStart, ATcpLinkIsOpenedAtStartWhenTheAutomaticDownloadIsOn)
{
    ReadOutHarness h({Link::Tcp, false});
    QTemporaryDir target;
    h.main.reset();
    const quint16 port = refusingLoopbackPort();
    ASSERT_NE(port, 0);
    const QString key = TZELKBMainForm::AutoDownloadNotice;
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        armAutoDownload(target.path());
        Config().AutoDownload = on;
        Config().PortTypeID = 1;
        Config().PortName.clear();
        Config().TCPPort = port;
        if (on)
            h.ui.expectBox(QStringLiteral("Nie można połączyć się z urządzeniem przy uruchomieniu programu"));
        h.main = std::make_unique<TZELKBMainForm>();
        EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(h.ui.noticeStands(key), on);
        if (on) {
            EXPECT_TRUE(h.ui.standingNotice(key).contains(QStringLiteral("drukarka pod adresem 127.0.0.1, port %1")
                                                              .arg(port)))
                << h.ui.standingNotice(key).toStdString();
            // The system's words end in its error's number: the sentence still ends before the next one.
            const QString line = h.ui.statusTexts().isEmpty() ? QString() : h.ui.statusTexts().last();
            EXPECT_TRUE(line.contains(QRegularExpression(QStringLiteral("\\(\\d+\\)\\. Następna próba o "))))
                << line.toStdString();
            EXPECT_TRUE(h.ui.standingNotice(key).contains(QRegularExpression(QStringLiteral("\\(\\d+\\)\\.\n"))))
                << h.ui.standingNotice(key).toStdString();
        }
        h.main.reset();
        h.ui.dismissNotice(key);
    }
    EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());
}

// Two copies of the program polling one serial port: the one that does not
// hold the port says so on the status line, at start-up and at every tick,
// with no box and no word of power or cable; once the port is free its tick
// reads the printer. (The other copy is played by a port component of its
// own holding the same terminal.)
TEST(AutoDownloadPortHeldElsewhere, TheSecondCopySaysAnotherProgramHoldsThePortAndReadsOnceFree)
{
    ReadOutHarness h({Link::Pty, false});
    ECopyServer server(h.emulator);
    loadSampleCopy(server, UN, 1, 3);
    QTemporaryDir target;
    h.main.reset();
    armAutoDownload(target.path());
    Config().PortName = h.peer.slavePath();
    FPrinter().Close(false);
    auto other = std::make_unique<TKYXCommDevice>();
    other->SetPortName(h.peer.slavePath());
    other->SetActive(true);
    ASSERT_TRUE(other->Active());

    h.main = std::make_unique<TZELKBMainForm>();
    h.main->FClock = [] { return QTime(7, 0, 0); };
    h.main->FTerminate = [] { ADD_FAILURE() << "the program was told to end"; };
    const QString key = TZELKBMainForm::AutoDownloadNotice;
    const QString held = QStringLiteral("port %1 zajmuje inny program").arg(h.peer.slavePath());
    const auto status = [&] { return h.ui.statusTexts().isEmpty() ? QString() : h.ui.statusTexts().last(); };
    EXPECT_TRUE(status().contains(held)) << status().toStdString();
    for (int i = 0; i < 2; ++i) {
        h.main->AutoDownloadTimerTimer();
        EXPECT_TRUE(status().contains(held)) << status().toStdString();
        EXPECT_FALSE(LinkAdvice::carriesHint(status()));
        EXPECT_TRUE(h.main->AutoDownloadTimer->isActive());
    }
    EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(h.ui.noticesOpened(key), 0);
    // The other copy's line went on undisturbed: nothing of ours reached the printer.
    EXPECT_TRUE(h.peer.received().isEmpty());

    other.reset();
    h.main->AutoDownloadTimerTimer();
    const auto files = ReadOutHarness::snapshot(target.path() + QLatin1Char('/') + QString::fromLatin1(UN));
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(files.value(QStringLiteral("0001/%1.bz").arg(n, 4, 10, QLatin1Char('0'))), server.reportFile(n)) << n;
    EXPECT_FALSE(status().contains(held)) << status().toStdString();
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
        EXPECT_TRUE(real.lastStatus().contains(QStringLiteral(": błąd (F6): "))) << real.lastStatus().toStdString();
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

// A tick whose command a USB adapter keeps (its chip obeys the printer's
// XOFF itself) with a long time-out, the program's own pump running: the
// windows go on being served all the while (a timer of the main window
// fires), and an Esc pressed in the main window ends the tick at once,
// without a box. The next tick, the port opened again, reads the printer
// that never sent XON.
TEST_F(AutoDownloadOnALine, AnEscEndsATickAnAdapterHoldsAtOnceAndTheWindowsAreServedMeanwhile)
{
    showWithTheKeys(h.main.get());
    AdapterChip chip;
    h.peer.setAdapter(&chip);
    h.shortenReplyTimeout(60000);
    h.peer.stopAfter(8);
    int timerShots = 0, shotsWhileHeld = 0;
    QElapsedTimer sinceEsc;
    QTimer paint;
    paint.setInterval(20);
    QObject::connect(&paint, &QTimer::timeout, h.main.get(), [&] {
        ++timerShots;
        if (chip.heldWrites() == 0 || sinceEsc.isValid())
            return;
        // Held for a while, the timer firing meanwhile: the user presses Esc.
        if (++shotsWhileHeld == 10) {
            sinceEsc.start();
            QWidget *focus = QApplication::focusWidget();
            postKey(focus ? focus : h.main.get(), Qt::Key_Escape);
        }
    });
    paint.start();
    {
        RealPump real;
        tick();
        paint.stop();
        EXPECT_TRUE(real.modalBoxes.isEmpty()) << real.modalBoxes.join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(sinceEsc.isValid());
        EXPECT_LT(sinceEsc.elapsed(), 5000);
        EXPECT_GE(shotsWhileHeld, 10);
        EXPECT_TRUE(real.lastStatus().contains(QStringLiteral(": przerwane przez użytkownika. Następna próba o ")))
            << real.lastStatus().toStdString();
        EXPECT_TRUE(nextTickArmed());
    }
    h.peer.resume(false);
    tick();
    EXPECT_TRUE(wholeCopyStored());
    h.peer.setAdapter(nullptr);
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

// While a tick runs the status line says that it is the automatic download,
// that Esc in the main window breaks it, and what it waits for: the
// device's first answer, then each report it asks for. Neither the link's
// own words nor an empty line stand there alone.
TEST_F(AutoDownload, WhileATickRunsTheStatusLineSaysWhatItWaitsForAndThatEscBreaksIt)
{
    const QString during = QStringLiteral("Automatyczne pobieranie 12:00:05 (Esc w oknie głównym przerywa): ");
    // What the status line said between the tick's first text and its result.
    const auto duringTheTick = [&](const std::function<void()> &aTick) {
        const qsizetype before = h.ui.statusTexts().size();
        aTick();
        return h.ui.statusTexts().mid(before, h.ui.statusTexts().size() - before - 1);
    };
    h.shortenReplyTimeout(200);
    h.peer.setSilent(true);
    h.ui.expectBox(QStringLiteral("Automatyczne pobieranie danych nie powiodło się"));
    const QStringList failing = duringTheTick([&] { tick(); });
    h.peer.setSilent(false);
    const QStringList storing = duringTheTick([&] { tick(); });
    ASSERT_TRUE(wholeCopyStored());
    for (const QStringList &said : {failing, storing}) {
        ASSERT_FALSE(said.isEmpty());
        for (const QString &text : said)
            EXPECT_TRUE(text.startsWith(during)) << text.toStdString();
    }
    EXPECT_TRUE(failing.contains(during + QStringLiteral("oczekiwanie na odpowiedź urządzenia...")))
        << failing.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(storing.contains(during + QStringLiteral("pobieranie raportu nr 3")))
        << storing.join(QLatin1Char('|')).toStdString();
}

// At the main window's first size the status line of a failed tick shows
// the key of the box, the start of the cause, the next attempt and the last
// stored: the cause loses its end, the whole line is the panel's tool tip
// (and the box, F6, says it all).
TEST_F(AutoDownload, AtTheFirstSizeTheStatusLineKeepsTheNextAttemptAndTheLastStoredInSight)
{
    tick(); // three files stored
    h.shortenReplyTimeout(200);
    h.peer.setSilent(true);
    h.ui.expectBox(QStringLiteral("Automatyczne pobieranie danych nie powiodło się"));
    tick();
    const QString whole = lastStatus();
    const QString head = QStringLiteral("Automatyczne pobieranie: błąd (F6): ");
    const QString tail = QStringLiteral(" Następna próba o 12:10:05. Ostatnio zapisano 3 pliki o 12:00.");
    ASSERT_TRUE(whole.startsWith(head) && whole.endsWith(tail)) << whole.toStdString();
    const QString cause = whole.mid(head.size(), whole.size() - head.size() - tail.size());

    // Its first size on a screen of 1280 x 800 (the test's screen may be smaller).
    h.main->show();
    h.main->resize(927, 552);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.main.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.main->width() == 927; }, 5000)) << h.main->width();
    h.main->setStatusPanelText(0, whole); // as main() hands every status text on
    const auto *panel = h.main->findChild<QLabel *>(QStringLiteral("StatusPanel0"));
    ASSERT_NE(panel, nullptr);
    const QString shown = panel->text();
    ASSERT_NE(shown, whole) << "the line fits whole: it proves nothing";
    EXPECT_LE(panel->fontMetrics().horizontalAdvance(shown), panel->contentsRect().width()) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(head + cause.left(20))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("…") + tail)) << shown.toStdString();
    EXPECT_EQ(panel->toolTip(), whole);
    EXPECT_EQ(h.main->statusPanelText(0), whole);
    // A text that fits is shown whole, without a tool tip.
    h.main->setStatusPanelText(0, QStringLiteral("Zapisano plik: raport.txt"));
    EXPECT_EQ(panel->text(), QStringLiteral("Zapisano plik: raport.txt"));
    EXPECT_TRUE(panel->toolTip().isEmpty());

    // A box of the program holds the ticks: the line names the window they
    // wait for, in as few words as the cause needs to stay readable.
    QMessageBox failed(QMessageBox::Warning, AppInfo::Title,
                       QStringLiteral("Nie można połączyć z 127.0.0.1:1: Połączenie odrzucone."), QMessageBox::Ok,
                       h.main.get());
    failed.setWindowModality(Qt::ApplicationModal);
    failed.show();
    tick();
    const QString held = lastStatus();
    ASSERT_TRUE(held.startsWith(head + cause + QStringLiteral(" Następne próby czekają na zamknięcie okna komunikatu „")))
        << held.toStdString();
    h.main->setStatusPanelText(0, held);
    const QString shownHeld = panel->text();
    EXPECT_LE(panel->fontMetrics().horizontalAdvance(shownHeld), panel->contentsRect().width()) << shownHeld.toStdString();
    EXPECT_TRUE(shownHeld.startsWith(head + cause.left(20))) << shownHeld.toStdString();
    EXPECT_TRUE(shownHeld.contains(QStringLiteral(" Następne próby czekają na zamknięcie okna"))) << shownHeld.toStdString();
    EXPECT_EQ(panel->toolTip(), held);
}

// Whether every word of aShown (but the one a "…" ends, where the text was
// cut) is a word of one of aForms: nothing was cut inside a word. (A word
// longer than StatusPanel::ReadableChars, a path, may be.)
::testing::AssertionResult cutAtWordsOnly(const QString &aShown, const QStringList &aForms)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QString leading = QStringLiteral(".,;:([„\"'-–");
    QSet<QString> words;
    for (QString w : aForms.join(QLatin1Char(' ')).split(blanks, Qt::SkipEmptyParts)) {
        words << w;
        while (!w.isEmpty() && leading.contains(w.back())) {
            w.chop(1);
            words << w;
        }
    }
    for (QString w : aShown.split(blanks, Qt::SkipEmptyParts)) {
        const bool cut = w.endsWith(QChar(0x2026));
        if (cut)
            w.chop(1);
        if (!w.isEmpty() && !words.contains(w) && !(cut && w.size() > StatusPanel::ReadableChars))
            return ::testing::AssertionFailure() << "\"" << w.toStdString() << "\" is cut inside a word: "
                                                 << aShown.toStdString();
    }
    return ::testing::AssertionSuccess();
}

// Every form of every part of aLine.
QStringList formsOf(const StatusPanel::Line &aLine)
{
    QStringList forms;
    for (const QStringList &part : aLine.parts)
        forms << part;
    return forms;
}

// The status line's cause beside a long end that names the window the
// ticks wait for: the end gives way first (the window's name, then its
// kind, then the last stored), before the cause is cut so far that it
// cannot be read; a line that fits, and a short end, stay as they are.
// Nothing is cut inside a word.
TEST(AutoDownloadStatusLine, TheEndThatNamesTheWindowGivesWayBeforeTheCause)
{
    const QFontMetrics fm(QApplication::font());
    const int avg = fm.averageCharWidth();
    // What the cause needs to stay readable, and "…" after it.
    const int readable = StatusPanel::ReadableChars * avg + fm.horizontalAdvance(QChar(0x2026)) + 2;
    const QString head = QStringLiteral("Automatyczne pobieranie: błąd (F6): ");
    const QString cause = QStringLiteral("Wystąpił błąd podczas komunikacji przez port szeregowy. (Timeout: -1) "
                                         "Komunikacja została przerwana.");
    const QString stored = QStringLiteral(" Ostatnio zapisano 3 pliki o 14:05.");
    const QString named = QStringLiteral(" Następne próby czekają na zamknięcie okna komunikatu „Nie można "
                                         "połączyć z 127.0.0.1:1:…”.");
    const QString kind = QStringLiteral(" Następne próby czekają na zamknięcie okna komunikatu.");
    const QString bare = QStringLiteral(" Następne próby czekają na zamknięcie okna.");
    StatusPanel::Line line;
    line.parts = {{head}, {cause}, {named, kind, bare}, {stored, QString()}};
    line.cut = 1;
    line.givesWay = {2, 2, 3};
    const QString whole = head + cause + named + stored;
    ASSERT_EQ(line.whole(), whole);
    const auto width = [&](const QString &end, int causeRoom) {
        return fm.horizontalAdvance(head) + fm.horizontalAdvance(end) + causeRoom;
    };
    const struct
    {
        const char *name;
        int width;
        QString end;    // what the line ends in
        bool causeCut;
    } cases[] = {
        {"it fits", fm.horizontalAdvance(whole), named + stored, false},
        {"the cause keeps room enough", width(named + stored, readable + 10 * avg), named + stored, true},
        {"the name gives way", width(kind + stored, readable + avg), kind + stored, true},
        {"the kind too", width(bare + stored, readable + avg), bare + stored, true},
        {"the last stored too", width(bare, readable + avg), bare, true},
        {"no room to read: the shortest end", width(bare, 8 * avg), bare, true},
        {"no room for the cause at all", width(bare, fm.horizontalAdvance(QChar(0x2026)) + 2), bare, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = StatusPanel::fitted(fm, c.width, line);
        EXPECT_LE(fm.horizontalAdvance(shown), c.width) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(c.end)) << shown.toStdString();
        EXPECT_EQ(shown.contains(QStringLiteral("…") + c.end), c.causeCut) << shown.toStdString();
        EXPECT_TRUE(cutAtWordsOnly(shown, formsOf(line)));
        if (c.width >= width(bare, readable)) {
            EXPECT_TRUE(shown.startsWith(head + cause.left(StatusPanel::ReadableChars / 2))) << shown.toStdString();
        }
    }
    // Narrower than the head and the shortest end: cut at a word's end.
    const QString narrow = StatusPanel::fitted(fm, width(bare, 0) - 20 * avg, line);
    EXPECT_TRUE(narrow.startsWith(head)) << narrow.toStdString();
    EXPECT_TRUE(narrow.endsWith(QChar(0x2026))) << narrow.toStdString();
    EXPECT_TRUE(cutAtWordsOnly(narrow, formsOf(line)));
    // A short end is not shortened: the cause is cut to the room it leaves.
    const QString next = QStringLiteral(" Następna próba o 14:15:00.");
    StatusPanel::Line plain;
    plain.parts = {{head}, {cause}, {next}};
    plain.cut = 1;
    const QString plainShown = StatusPanel::fitted(fm, width(next, 16 * avg), plain);
    EXPECT_TRUE(plainShown.startsWith(head + cause.left(8))) << plainShown.toStdString();
    EXPECT_TRUE(plainShown.endsWith(QStringLiteral("…") + next)) << plainShown.toStdString();
    // A line with no cause to cut takes the first of its shorter forms that fits.
    const QString broken = QStringLiteral("Automatyczne pobieranie 14:05:00: przerwane przez użytkownika.");
    StatusPanel::Line noCause;
    noCause.parts = {{broken}, {QString()}, {named, kind, bare}};
    noCause.cut = 1;
    noCause.givesWay = {2, 2};
    EXPECT_EQ(StatusPanel::fitted(fm, fm.horizontalAdvance(broken + kind), noCause), broken + kind);
    // A word longer than the room (a path) is cut inside itself, not left out.
    const QString path = QStringLiteral("Nie można zapisać pliku /home/operator/Dokumenty/Vestrak/CDData/ABC1234567890/"
                                        "0001/0003.bz.");
    const QString cutPath = StatusPanel::cutAtWord(fm, fm.horizontalAdvance(path.left(50)), path);
    EXPECT_TRUE(cutPath.startsWith(QStringLiteral("Nie można zapisać pliku /home/"))) << cutPath.toStdString();
}

namespace {

// The register's road beside the printer's harness: the register emulator
// on TCP serving an electronic copy of reports 1 to `reports`, the settings
// pointed at it, the main window's link opened for a register, and the
// register's waits short, so that a silent register fails a tick soon.
struct RegisterRoad
{
    static CashRegisterScenario copyOf(int reports)
    {
        const CashRegisterModels::Model &model = *CashRegisterModels::model("400-ext");
        CashRegisterScenario s = CashRegisterModels::scenario(model);
        addRegisterSampleCopy(s, CashRegisterModels::uniqueNumber(model), 1, reports);
        return s;
    }
    RegisterRoad(TZELKBMainForm &main, int reports)
        : emulator(copyOf(reports)), peer(emulator, EmulatorPeer::Transport::Tcp)
    {
        peer.start();
        Config().DeviceType = 1;
        pointPortAt(peer, Link::Tcp);
        main.OpenPort(FPrinter().PortName(), false);
        TRuvikDevice &d = RuvikDevice();
        d.SetTimeout(300);
        d.Timings.Reception = 300;
        d.Timings.TcpRead = 300;
        d.Timings.RecoveryPause = 50;
    }
    ~RegisterRoad()
    {
        RuvikDevice().CloseComPort();
        RuvikDevice().Disconnect();
        RuvikDevice().SetTimeout(6000);
        RuvikDevice().Timings = TRuvikTimings();
    }
    CashRegisterEmulator emulator;
    EmulatorPeer peer;
};

// The main window at the width of a screen's main window: maximised on
// a screen that wide (a frame and a size grip less on a real display).
void sizeMainWindow(QWidget *main, int width, int height)
{
    main->resize(width, height);
    if (!QTest::qWaitFor([&] { return main->width() == width; }, 5000))
        ADD_FAILURE() << "the main window is " << main->width() << " wide, not " << width;
}

} // namespace

// The status line as a person reads it: each line a tick leaves, drawn by
// the panel in its own font in the room its label has, at the main window's
// width on a 1024 and a 1280 pixel screen, on the printer's road and the
// register's, with reports owed or none and with a dialog that holds the
// ticks (Ustawienia, a question over it) or none. The line fits, nothing
// is cut inside a word, and what the user must see stays: the start of the
// cause, the next attempt or the window the ticks wait for (its name where
// there is room, as at 1280 for Ustawienia), and the reports owed. The
// panel follows the window's width; the two empty panels beside it take no
// room. Under an X display (app_autodownload_status_line_screenshot_*) a
// picture of the status bar of each case is saved in the build folder.
TEST(AutoDownloadStatusLine, EachTicksLineIsDrawnWholeWordsInThePanelsOwnFontOnBothRoads)
{
    const QString settingsTitle = QStringLiteral("Ustawienia");
    for (const bool printer : {true, false}) {
        SCOPED_TRACE(printer ? "the printer's road" : "the register's road");
        ReadOutHarness h({Link::Tcp, false});
        QTemporaryDir target;
        armAutoDownload(target.path());
        h.main->FTerminate = [] { ADD_FAILURE() << "the program was told to end"; };
        h.main->FClock = [] { return QTime(12, 0, 5); };
        std::optional<ECopyServer> server;
        std::optional<RegisterRoad> reg;
        if (printer) {
            server.emplace(h.emulator);
            loadSampleCopy(*server, UN, 1, 2);
        } else {
            reg.emplace(*h.main, 2);
        }
        h.main->StartAutoDownload();
        h.main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(h.main.get()));
        const auto *panel = h.main->findChild<StatusPanel *>(QStringLiteral("StatusPanel0"));
        ASSERT_NE(panel, nullptr);
        const auto lastStatus = [&] { return h.ui.statusTexts().isEmpty() ? QString() : h.ui.statusTexts().last(); };
        const auto tick = [&] {
            h.main->AutoDownloadTimerTimer();
            h.main->setStatusPanelText(0, lastStatus()); // as main() hands every status text on
        };
        // A tick that stores reports 1 and 2: later lines say so.
        tick();
        ASSERT_TRUE(lastStatus().endsWith(QStringLiteral("zapisano nowych plików raportów: 2.")))
            << lastStatus().toStdString();
        const auto deviceSilent = [&](bool silent) {
            if (printer) {
                h.shortenReplyTimeout(silent ? 200 : 3000);
                h.peer.setSilent(silent);
            } else {
                CashRegisterEmulator::Faults f;
                f.silent = silent;
                reg->emulator.setFaults(f);
            }
        };
        // Report 3 ends after its second packet at every request, report 4
        // behind it: the third tick that stops at 3 passes it over and owes it.
        const auto reportThreeOwed = [&] {
            if (printer) {
                server->clear();
                loadSampleCopy(*server, UN, 1, 4);
                server->addFault(ECopyServer::Fault::EndsFile, 1, -1, 0, server->reportName(3));
            } else {
                reg->emulator.setScenario(RegisterRoad::copyOf(4));
                CashRegisterEmulator::Faults damaged;
                damaged.damagedReport = 3;
                reg->emulator.setFaults(damaged);
            }
            // (Into the failure's box, which stands.)
            ASSERT_TRUE(h.ui.noticeStands(TZELKBMainForm::AutoDownloadNotice));
            for (int stop = 0; stop < 3; ++stop)
                tick();
            const QString box = h.ui.standingNotice(TZELKBMainForm::AutoDownloadNotice);
            EXPECT_TRUE(box.contains(QStringLiteral("zakończyło się z uwagami"))) << box.toStdString();
            EXPECT_FALSE(box.contains(QStringLiteral("(F6)"))) << box.toStdString();
        };

        struct Dialogs
        {
            std::unique_ptr<QDialog> settings;
            std::unique_ptr<QMessageBox> question;
        };
        const auto openDialogs = [&](int depth) {
            Dialogs d;
            if (depth >= 1) {
                d.settings = std::make_unique<QDialog>(h.main.get());
                d.settings->setWindowTitle(settingsTitle);
                d.settings->setModal(true);
                d.settings->show();
            }
            if (depth >= 2) {
                d.question = std::make_unique<QMessageBox>(
                    QMessageBox::Question, AppInfo::Title,
                    QStringLiteral("Czy zapisać zmiany w ustawieniach komunikacji przed zamknięciem okna?"),
                    QMessageBox::Yes | QMessageBox::No, d.settings.get());
                d.question->setWindowModality(Qt::ApplicationModal);
                d.question->show();
            }
            return d;
        };
        const char *dialogNames[] = {"no dialog", "Ustawienia", "a question over Ustawienia"};
        int pictures = 0;
        // Reads the line the panel draws at each width, with `depth` dialogs open.
        const auto readAtEachWidth = [&](const char *line, bool failure, bool owed, int depth) {
            const QString whole = lastStatus();
            ASSERT_TRUE(whole.startsWith(QStringLiteral("Automatyczne pobieranie"))) << whole.toStdString();
            ASSERT_EQ(whole.contains(QStringLiteral(" Raporty zaległe: nr 3 (F6).")), owed) << whole.toStdString();
            ASSERT_EQ(whole.contains(QStringLiteral("Następne próby czekają na zamknięcie okna")), depth > 0)
                << whole.toStdString();
            const QString failed = QStringLiteral("Automatyczne pobieranie: błąd (F6): ");
            ASSERT_EQ(whole.startsWith(failed), failure) << whole.toStdString();
            for (const int width : {1024, 1280}) {
                SCOPED_TRACE(testing::Message() << line << ", " << dialogNames[depth] << ", " << width << " px");
                sizeMainWindow(h.main.get(), width, width == 1024 ? 600 : 800);
                const QString shown = panel->text();
                const QFontMetrics fm = panel->fontMetrics();
                EXPECT_EQ(panel->toolTip().isEmpty() ? shown : panel->toolTip(), whole);
                EXPECT_LE(fm.horizontalAdvance(shown), panel->textRoom()) << shown.toStdString();
                // The line has the status bar's width but for the size grip.
                EXPECT_GE(panel->geometry().right(), h.main->statusBar()->width() - 40) << panel->geometry().right();
                EXPECT_TRUE(cutAtWordsOnly(shown, {whole, QStringLiteral("okna pytania. okna.")}));
                EXPECT_TRUE(shown.startsWith(QStringLiteral("Automatyczne pobieranie"))) << shown.toStdString();
                if (failure) {
                    // The cause stays readable.
                    const QString cause = whole.mid(failed.size());
                    EXPECT_TRUE(shown.startsWith(failed + cause.left(15))) << shown.toStdString();
                }
                if (depth > 0) {
                    EXPECT_TRUE(shown.contains(QStringLiteral(" Następne próby czekają na zamknięcie okna")))
                        << shown.toStdString();
                } else if (failure) {
                    EXPECT_TRUE(shown.contains(QStringLiteral(" Następna próba o "))) << shown.toStdString();
                }
                if (depth == 1 && width == 1280) {
                    EXPECT_TRUE(shown.contains(QStringLiteral("okna „Ustawienia”."))) << shown.toStdString();
                }
                if (owed) {
                    EXPECT_TRUE(shown.endsWith(QStringLiteral(" Raporty zaległe: nr 3 (F6)."))) << shown.toStdString();
                }
                if (QGuiApplication::platformName() == QLatin1String("xcb")) {
                    QTest::qWait(100); // for the picture only
                    const QString file = QString::fromLocal8Bit(qgetenv("VX_BUILD"))
                        + QStringLiteral("/przegladarka-status-%1-%2-%3.png")
                              .arg(printer ? QStringLiteral("printer") : QStringLiteral("register"))
                              .arg(++pictures, 2, 10, QLatin1Char('0'))
                              .arg(width);
                    EXPECT_TRUE(h.main->statusBar()->grab().save(file));
                }
            }
        };
        // Each line without and with the dialogs that hold the ticks: a
        // tick skipped for them names them on the line.
        const auto eachDialog = [&](const char *line, bool failure, bool owed) {
            readAtEachWidth(line, failure, owed, 0);
            for (const int depth : {1, 2}) {
                const Dialogs d = openDialogs(depth);
                ASSERT_NE(QApplication::activeModalWidget(), nullptr);
                tick();
                readAtEachWidth(line, failure, owed, depth);
            }
        };

        // No reports owed: a failure.
        deviceSilent(true);
        h.ui.expectBox(QStringLiteral("Automatyczne pobieranie danych nie powiodło się"));
        tick();
        eachDialog("a failure", true, false);
        deviceSilent(false);

        // Report 3 owed: the end of a tick that stored nothing new, then a failure.
        reportThreeOwed();
        tick();
        h.main->setStatusPanelText(0, lastStatus());
        eachDialog("the end of a tick with a report owed", false, true);
        deviceSilent(true);
        tick();
        // The box the line sends the user to (F6) names the report owed
        // after a failure too, with what to do about it.
        h.main->AutoDownloadBoxAction->trigger();
        const QString box = h.ui.standingNotice(TZELKBMainForm::AutoDownloadNotice);
        EXPECT_TRUE(box.contains(QStringLiteral("Automatyczne pobieranie danych nie powiodło się"))) << box.toStdString();
        EXPECT_TRUE(box.contains(QStringLiteral("Raport zaległy: nr 3. Folder urządzenia nie ma go w całości:\n– nr 3: ")))
            << box.toStdString();
        EXPECT_TRUE(box.contains(QStringLiteral("w wierszu „porzucone:”"))) << box.toStdString();
        EXPECT_TRUE(box.contains(QStringLiteral("Gdy dane zostaną pobrane, zostanie w tym oknie tylko lista raportów "
                                                "zaległych.")))
            << box.toStdString();
        eachDialog("a failure with a report owed", true, true);
        deviceSilent(false);

        // A value of config.xml that did not read at start (a time of day
        // no number of days can carry): the start's line keeps the key to
        // its box, and every line after it ends with a pointer to it, in as
        // few words as the room leaves, until the value is confirmed.
        const QString file = target.path() + QStringLiteral("/config.xml");
        ASSERT_TRUE(Config().SaveToFile(file));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            QByteArray xml = f.readAll();
            xml.replace(QRegularExpression(QStringLiteral(" DownloadAfterTime=\"[^\"]*\"")).match(QString::fromUtf8(xml))
                            .captured(0)
                            .toUtf8(),
                        " DownloadAfterTime=\"99999999999999999999999\"");
            ASSERT_TRUE(f.resize(0));
            f.write(xml);
        }
        ASSERT_TRUE(Config().LoadFromFile(file));
        ASSERT_EQ(Config().UnreadKeys(), QStringList{QStringLiteral("DownloadAfterTime")});
        h.ui.closeNotice(TZELKBMainForm::AutoDownloadNotice);
        h.main.reset();
        h.ui.setStatusText(QString()); // a new program's status line
        h.main = std::make_unique<TZELKBMainForm>();
        h.main->FTerminate = [] { ADD_FAILURE() << "the program was told to end"; };
        h.main->FClock = [] { return QTime(12, 0, 5); };
        h.main->StartAutoDownload();
        h.main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(h.main.get()));
        const auto *restarted = h.main->findChild<StatusPanel *>(QStringLiteral("StatusPanel0"));
        ASSERT_NE(restarted, nullptr);
        const auto drawn = [&](const char *line, const QString &whole, const QString &mustShow) {
            h.main->setStatusPanelText(0, whole);
            for (const int width : {1024, 1280}) {
                SCOPED_TRACE(testing::Message() << line << ", " << width << " px");
                sizeMainWindow(h.main.get(), width, width == 1024 ? 600 : 800);
                const QString shown = restarted->text();
                EXPECT_LE(restarted->fontMetrics().horizontalAdvance(shown), restarted->textRoom()) << shown.toStdString();
                EXPECT_TRUE(cutAtWordsOnly(shown, {whole, QStringLiteral("Nieodczytane ustawienia z config.xml (F6). "
                                                                         "config.xml (F6).")}));
                EXPECT_TRUE(shown.contains(mustShow)) << shown.toStdString();
                EXPECT_TRUE(shown.endsWith(QStringLiteral("(F6).")) || shown.contains(QStringLiteral("(F6): ")))
                    << shown.toStdString();
            }
        };
        const QString start = lastStatus();
        EXPECT_EQ(start, QStringLiteral("Nie wszystkie ustawienia z pliku config.xml dają się odczytać (F6): "
                                        "DownloadAfterTime; program działa z wartościami przyjętymi w ich miejsce."));
        drawn("the start", start, QStringLiteral("dają się odczytać (F6): DownloadAfter"));
        tick();
        const QString after = lastStatus();
        EXPECT_TRUE(after.endsWith(QStringLiteral(". Nieodczytane ustawienia z config.xml: DownloadAfterTime (F6).")))
            << after.toStdString();
        drawn("a tick after the start", after, QStringLiteral("config.xml"));
        // A failure's long line: the pointer shortens, down to the file and its key, but stays.
        deviceSilent(true);
        h.ui.expectBox(QStringLiteral("Automatyczne pobieranie danych nie powiodło się"));
        tick();
        const QString failed = lastStatus();
        EXPECT_TRUE(failed.startsWith(QStringLiteral("Automatyczne pobieranie: błąd (F6): "))) << failed.toStdString();
        EXPECT_TRUE(failed.endsWith(QStringLiteral(" Nieodczytane ustawienia z config.xml: DownloadAfterTime (F6).")))
            << failed.toStdString();
        drawn("a failure after the start", failed, QStringLiteral("config.xml"));
        deviceSilent(false);
        Config().ChosenByUser(Config().UnreadKeys()); // confirmed in Ustawienia
        tick();
        EXPECT_FALSE(lastStatus().contains(QStringLiteral("config.xml"))) << lastStatus().toStdString();
    }
}

// With "Odbieraj po godzinie" the next attempt named after a failure late in
// the evening is tomorrow's; after midnight the ticks the gate holds keep it
// true: it is today's then.
TEST_F(AutoDownload, TheNextAttemptTheGateNamesStaysTrueAfterMidnight)
{
    Config().DownloadAfterEnabled = true;
    Config().DownloadAfterTime = timeOfDay(22, 0);
    QTime now(23, 55);
    h.main->FClock = [&now] { return now; };
    const QString key = TZELKBMainForm::AutoDownloadNotice;
    silentPrinterFailsATick();
    const QString tomorrow = QStringLiteral("Następna próba jutro o 22:05:00.");
    EXPECT_TRUE(h.ui.standingNotice(key).contains(tomorrow)) << h.ui.standingNotice(key).toStdString();
    EXPECT_TRUE(lastStatus().contains(tomorrow)) << lastStatus().toStdString();
    const int asked = int(server.transfers().size());

    now = QTime(0, 5);
    tick(); // held by the gate
    const QString today = QStringLiteral("Następna próba o 22:05:00.");
    EXPECT_TRUE(h.ui.standingNotice(key).contains(today)) << h.ui.standingNotice(key).toStdString();
    EXPECT_TRUE(lastStatus().contains(today)) << lastStatus().toStdString();
    EXPECT_FALSE(lastStatus().contains(QStringLiteral("jutro")));
    EXPECT_EQ(int(server.transfers().size()), asked);
    EXPECT_EQ(h.ui.noticesOpened(key), 1);
}

// The last stored, named beside later ticks, carries its date once it was
// not today.
TEST_F(AutoDownload, TheLastStoredCarriesItsDateWhenItWasNotToday)
{
    const ScopedRegionalFormat polish{RegionalFormat{}};
    QDate today(2020, 5, 5);
    h.main->FToday = [&today] { return today; };
    tick();
    tick();
    EXPECT_EQ(lastStatus(), QStringLiteral("Automatyczne pobieranie 12:00:05: brak nowych danych. Ostatnio zapisano 3 "
                                           "pliki o 12:00."));
    today = today.addDays(1);
    tick();
    EXPECT_EQ(lastStatus(), QStringLiteral("Automatyczne pobieranie 12:00:05: brak nowych danych. Ostatnio zapisano 3 "
                                           "pliki 2020-05-05 o 12:00."));
}

// F6 in the main window, wherever the keys are in it, brings the box
// forward with the keys; a box the user closed opens again with what it
// said. With no failure standing F6 does nothing.
TEST_F(AutoDownload, F6BringsTheBoxForwardAndOpensAgainOneTheUserClosed)
{
    showWithTheKeys(h.main.get());
    UsersWindow users(*h.main);
    ASSERT_EQ(QApplication::focusWidget(), users.edit);
    const QString key = TZELKBMainForm::AutoDownloadNotice;
    silentPrinterFailsATick();
    const QString said = h.ui.standingNotice(key);
    ASSERT_FALSE(said.isEmpty());
    const auto broughtForward = [&]() -> ::testing::AssertionResult {
        if (h.ui.notices().isEmpty() || h.ui.notices().last().kind != NoticeEvent::Activated)
            return ::testing::AssertionFailure() << "the box was not brought forward with the keys";
        if (h.ui.notices().last().text != said)
            return ::testing::AssertionFailure() << "it said: " << h.ui.notices().last().text.toStdString();
        return ::testing::AssertionSuccess();
    };
    ASSERT_TRUE(pressKey(h.main.get(), Qt::Key_F6));
    EXPECT_TRUE(broughtForward());

    h.ui.dismissNotice(key);
    h.ui.expectBox(said);
    ASSERT_TRUE(pressKey(h.main.get(), Qt::Key_F6));
    EXPECT_TRUE(broughtForward());
    EXPECT_EQ(h.ui.standingNotice(key), said);
    EXPECT_EQ(h.ui.noticesOpened(key), 2);

    h.peer.setSilent(false);
    tick();
    ASSERT_FALSE(h.ui.noticeStands(key));
    const qsizetype events = h.ui.notices().size();
    ASSERT_TRUE(pressKey(h.main.get(), Qt::Key_F6));
    EXPECT_EQ(h.ui.notices().size(), events);
    EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());
}

// The program's own boxes. The box of a device that cannot be reached at
// start-up, asked for while the main window is made, comes up only once the
// main window is on the screen (so that it stands above it), at the main
// window's lower right above its status line; F6 gives it the keys and
// Enter closes it. (That it leaves the keys where they are when it comes up
// is seen on a real display: app_program_autodownload_box*; the test's
// screen gives every window shown the keys.)
TEST(AutoDownloadBox, TheStartUpBoxComesUpAfterTheMainWindowAtItsLowerRightWithoutTheKeys)
{
    ReadOutHarness h({Link::Pty, false});
    QTemporaryDir target;
    h.main.reset();
    armAutoDownload(target.path());
    Config().PortName = QStringLiteral("/dev/vx-missing-%1").arg(QCoreApplication::applicationPid());
    const QString key = TZELKBMainForm::AutoDownloadNotice;
    RealPump real;
    h.main = std::make_unique<TZELKBMainForm>();
    h.main->FTerminate = [] { ADD_FAILURE() << "the program was told to end"; };
    QPointer<QWidget> box = real.qtui.notice(key);
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isVisible());
    real.qtui.setMainWindow(h.main.get());
    EXPECT_FALSE(box->isVisible());
    // (The test's screen gives the keys to the box that comes up after it.)
    h.main->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return box && box->isVisible(); }, 5000));
    const QRect main = h.main->geometry();
    const QRect placed = box->frameGeometry();
    const int statusLine = h.main->statusBar()->mapToGlobal(QPoint(0, 0)).y();
    EXPECT_LT(placed.bottom(), statusLine);
    EXPECT_GT(placed.bottom(), statusLine - 40);
    EXPECT_LE(placed.right(), main.right());
    EXPECT_GT(placed.right(), main.right() - 40);

    QApplication::setActiveWindow(h.main.get());
    ASSERT_TRUE(waitForTheKeys(h.main.get()));
    UsersWindow users(*h.main);
    ASSERT_EQ(QApplication::focusWidget(), users.edit);
    ASSERT_TRUE(pressKey(h.main.get(), Qt::Key_F6));
    // (The box's window counts as active with its main window's keys: ask for the window that has them.)
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == box; }, 5000));
    ASSERT_TRUE(pressKey(box, Qt::Key_Return));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !real.qtui.noticeStands(key); }, 5000));
    // F6 brings it back with what it said, and Esc closes it as well.
    QApplication::setActiveWindow(h.main.get());
    ASSERT_TRUE(waitForTheKeys(h.main.get()));
    ASSERT_TRUE(pressKey(h.main.get(), Qt::Key_F6));
    ASSERT_TRUE(QTest::qWaitFor([&] { return real.qtui.notice(key) && QApplication::activeWindow() == real.qtui.notice(key); }, KeysBoundMs));
    ASSERT_TRUE(pressKey(real.qtui.notice(key), Qt::Key_Escape));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !real.qtui.noticeStands(key); }, KeysBoundMs));
    EXPECT_TRUE(real.modalBoxes.isEmpty()) << real.modalBoxes.join(QLatin1Char('|')).toStdString();
}

namespace {

// The box of a failed tick as the program fills it (its size with it).
QString aFailedTicksText()
{
    return QStringLiteral("Automatyczne pobieranie danych nie powiodło się (12:00:05, drukarka pod adresem "
                          "127.0.0.1, port 40123):\n\n")
        + LinkAdvice::withHint(QStringLiteral("Przekroczony czas odczytu z 127.0.0.1:40123 (odebrano 0 z 1 bajtów)."))
        + QStringLiteral("\n\nNastępna próba o 12:10:05. To okno zamknie się samo, gdy dane zostaną pobrane.");
}

// The main window at its first size with a stored electronic copy open in a
// printouts window, as a user works in it beside the automatic download: its
// "Paragony i Faktury" tab after a search (the found list has the keys, a
// document shown), its first tab (a report's text) and a preview of it.
struct WorkViews
{
    explicit WorkViews(ReadOutHarness &h) : h(h)
    {
        // Its first size, on the screen (the test's screen may be narrower).
        const QRect room = h.main->screen()->availableGeometry();
        h.main->setGeometry(room.left(), room.top(), qMin(927, room.width()), 552);
        h.main->show();
        QApplication::setActiveWindow(h.main.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(h.main.get()));
        ECopyServer server(h.emulator);
        loadSampleCopy(server, UN, 1, 10);
        form = h.newWindow();
        form->FSourceIndex = SDCardTransmission;
        form->FullRange = true;
        form->OpenData();
        form->parentWidget()->showMaximized();
    }
    // (The test's screen gives every window shown the keys: the main window
    // takes them back first, as the box leaves them.)
    void search()
    {
        giveTheKeys();
        form->MainControl->setCurrentWidget(form->SearchReceiptTab);
        form->SearchPanel->SearchBTClick();
        form->SearchPanel->JvDBGrid2->setCurrentIndex(form->SearchPanel->JvDBGrid2->model()->index(0, 0));
        form->SearchPanel->JvDBGrid2->setFocus();
    }
    void report()
    {
        giveTheKeys();
        form->MainControl->setCurrentWidget(form->DailyReportTab);
        form->JvDBGrid1->setFocus();
    }
    void preview()
    {
        giveTheKeys();
        h.main->acPrintPreview->trigger();
    }
    void giveTheKeys()
    {
        h.main->activateWindow();
        QApplication::setActiveWindow(h.main.get());
        // (A bare X display gives no window the keys by itself.)
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            EXPECT_TRUE(waitForTheKeys(h.main.get()));
        }
    }
    ReadOutHarness &h;
    TZELKBPrinoutsForm *form = nullptr;
};

} // namespace

namespace {

QRect onScreen(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

} // namespace

// Where the box stands on each view of a printouts window: in the main
// window's workspace, clear of the status line, never over the control
// with the keys; on "Paragony i Faktury" clear of the found list, its
// buttons and count and the document shown. When the user moves on to a
// field the box lies over, the box moves out of its way. On an X display
// (app_autodownload_box_screenshot) a picture of each view is saved in the
// build folder.
void theBoxBesideTheWork()
{
    ReadOutHarness h({Link::Tcp, false});
    WorkViews views(h);
    RealPump real;
    real.qtui.setMainWindow(h.main.get());
    const QString key = TZELKBMainForm::AutoDownloadNotice;
    TSearchReceiptPanel *search = views.form->SearchPanel;
    const struct
    {
        const char *name;
        std::function<void()> show;
        QList<QWidget *> uncovered;
        bool lowerRight = false;
    } cases[] = {
        {"search",
         [&] { views.search(); },
         QList<QWidget *>{search->JvDBGrid2, search->CheckReceiptBT, search->EksportBT, search->PLUListBT,
                          search->FoundCountLabel, search->ReceiptMemo}},
        {"report", [&] { views.report(); }, QList<QWidget *>{views.form->JvDBGrid1}},
        {"preview", [&] { views.preview(); }, {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.show();
        QWidget *keys = QApplication::focusWidget();
        ASSERT_NE(keys, nullptr);
        real.qtui.showNotice(key, MsgIcon::Error, AppInfo::Title, aFailedTicksText());
        QPointer<QWidget> box = real.qtui.notice(key);
        ASSERT_TRUE(box && QTest::qWaitFor([&] { return box->isVisible(); }, KeysBoundMs));
        QTest::qWait(0); // what the box's showing set going
        const QRect at = box->frameGeometry();
        EXPECT_TRUE(onScreen(h.main->mdiArea()).contains(at));
        EXPECT_LT(at.bottom(), h.main->statusBar()->mapToGlobal(QPoint(0, 0)).y());
        const QRect work = onScreen(h.main->mdiArea());
        if (c.lowerRight) {
            // The page view has the keys and fills the window: the box
            // stands over the blank right of the page, below its title.
            EXPECT_GT(at.right(), work.right() - 20);
            EXPECT_GT(at.bottom(), work.bottom() - 20);
        } else {
            EXPECT_FALSE(at.intersects(onScreen(keys))) << keys->objectName().toStdString();
        }
        for (QWidget *w : c.uncovered)
            EXPECT_FALSE(at.intersects(onScreen(w))) << w->objectName().toStdString();
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            QTest::qWait(300); // for the picture only
            const QString file = QString::fromLocal8Bit(qgetenv("VX_BUILD"))
                + QStringLiteral("/przegladarka-box-%1.png").arg(QLatin1String(c.name));
            EXPECT_TRUE(h.main->screen()->grabWindow(0).toImage().save(file));
            std::printf("screenshot: %s\n", qPrintable(file));
        }

        // A field under the box takes the keys: the box goes elsewhere.
        QWidget *under = nullptr;
        for (QWidget *w : h.main->mdiArea()->findChildren<QWidget *>())
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && w->width() < 300
                && at.intersects(onScreen(w))) {
                under = w;
                break;
            }
        if (under) {
            views.giveTheKeys(); // (the test's screen gave them to the box)
            under->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), under);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !box->frameGeometry().intersects(onScreen(under)); }, KeysBoundMs))
                << under->objectName().toStdString();
        }
        real.qtui.closeNotice(key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return box.isNull(); }, KeysBoundMs));
    }
}

TEST(AutoDownloadBox, ItStandsClearOfTheWorkOnEachView)
{
    theBoxBesideTheWork();
}

TEST(AutoDownloadBoxScreenshot, DISABLED_TheBoxBesideTheWork)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display";
    theBoxBesideTheWork();
}

// A box refilled with a longer text grows upwards: its bottom stays clear of
// the status line. It stays in its corner while nothing under it changes.
TEST(AutoDownloadBox, ALongerTextPlacesItAgainAboveTheStatusLine)
{
    ReadOutHarness h({Link::Tcp, false});
    showWithTheKeys(h.main.get());
    RealPump real;
    real.qtui.setMainWindow(h.main.get());
    const QString key = TZELKBMainForm::AutoDownloadNotice;
    real.qtui.showNotice(key, MsgIcon::Error, AppInfo::Title, QStringLiteral("Krótki błąd."));
    QPointer<QWidget> box = real.qtui.notice(key);
    ASSERT_TRUE(box && QTest::qWaitFor([&] { return box->isVisible(); }, KeysBoundMs));
    const QRect first = box->frameGeometry();
    const int statusLine = h.main->statusBar()->mapToGlobal(QPoint(0, 0)).y();
    ASSERT_LT(first.bottom(), statusLine);
    real.qtui.showNotice(key, MsgIcon::Error, AppInfo::Title,
                         aFailedTicksText() + QStringLiteral("\n\nPoprzednio (12:00:05): Drukarka wstrzymała "
                                                             "przyjmowanie danych (XOFF) i przez 2 s nie przyjęła "
                                                             "polecenia; transmisję przerwano."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->frameGeometry().height() > first.height(); }, KeysBoundMs));
    const QRect refilled = box->frameGeometry();
    EXPECT_LT(refilled.bottom(), statusLine);
    EXPECT_EQ(refilled.bottom(), first.bottom());
    EXPECT_EQ(refilled.right(), first.right());
    real.qtui.closeNotice(key);
}

namespace {

// The box of a tick that passed a report over, as the program fills it:
// the printer stopped three ticks in a row at report 3 (its file ends after
// its second packet), the third passed it over and stored report 4. Taken
// from a run of the ticks, so that it is the box's text of the day.
QString aPassOverTicksText(bool thenAFailure = false)
{
    ReadOutHarness h({Link::Tcp, false});
    QTemporaryDir target;
    armAutoDownload(target.path());
    ECopyServer server(h.emulator);
    loadSampleCopy(server, UN, 1, 2);
    h.main->FClock = [] { return QTime(12, 0, 5); };
    h.main->StartAutoDownload();
    h.main->AutoDownloadTimerTimer();
    server.clear();
    loadSampleCopy(server, UN, 1, 4);
    server.addFault(ECopyServer::Fault::EndsFile, 1, -1, 0, server.reportName(3));
    h.ui.expectBox(QStringLiteral("zakończyło się z uwagami"));
    for (int stop = 0; stop < 3; ++stop)
        h.main->AutoDownloadTimerTimer();
    EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());
    if (thenAFailure) {
        // The printer falls silent: the failure's box names the report owed too.
        h.shortenReplyTimeout(200);
        h.peer.setSilent(true);
        h.ui.closeNotice(TZELKBMainForm::AutoDownloadNotice);
        h.ui.expectBox(QStringLiteral("Automatyczne pobieranie danych nie powiodło się"));
        h.main->AutoDownloadTimerTimer();
        EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());
    }
    const QString text = h.ui.standingNotice(TZELKBMainForm::AutoDownloadNotice);
    EXPECT_TRUE(text.contains(TOwedReports::FileName)) << text.toStdString();
    return text;
}

} // namespace

// A box taller than the main window's work area leaves it (a tick that
// passed a report over, with the reports owed; the same with an earlier
// cause after it): at the main window's first size (as on a 1024x600
// screen) and in a smaller window, it stands inside the work area above
// the status line, its text scrolls (and takes the keys by Tab, as a
// person reads it by keys), and the whole text is there to be read. The
// key that brings the box forward is no part of what it says. Once a
// short text comes, the box is as tall as that text again. On an X display
// (app_autodownload_box_screenshot_1024x600) a picture of each is saved in
// the build folder.
TEST(AutoDownloadBox, ATextTallerThanTheWorkAreaScrollsInsideIt)
{
    const QString passedOver = aPassOverTicksText();
    ASSERT_FALSE(passedOver.isEmpty());
    EXPECT_FALSE(passedOver.contains(QStringLiteral("(F6)"))) << passedOver.toStdString();
    const QString earlier = passedOver + QStringLiteral("\n\nPoprzednio (11:50:05): ")
        + aFailedTicksText().repeated(3);
    const QString failedOwed = aPassOverTicksText(true);
    EXPECT_TRUE(failedOwed.contains(QStringLiteral("Raport zaległy: nr 3."))) << failedOwed.toStdString();
    ReadOutHarness h({Link::Tcp, false});
    const QRect screen = h.main->screen()->availableGeometry();
    h.main->show();
    h.main->activateWindow();
    QApplication::setActiveWindow(h.main.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.main.get()));
    RealPump real;
    real.qtui.setMainWindow(h.main.get());
    const QString key = TZELKBMainForm::AutoDownloadNotice;
    const struct
    {
        const char *name;
        QSize window;
        QString text;
        bool mustScroll;
    } cases[] = {
        {"a report passed over, the first size", {927, 552}, passedOver, false},
        {"with an earlier cause, the first size", {927, 552}, earlier, true},
        {"a report passed over, a small window", {640, 420}, passedOver, true},
        {"a failure with a report owed, the first size", {927, 552}, failedOwed, false},
    };
    int picture = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        h.main->setGeometry(screen.left(), screen.top(), qMin(c.window.width(), screen.width()),
                            qMin(c.window.height(), screen.height()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.main->width() == qMin(c.window.width(), screen.width()); },
                                    KeysBoundMs));
        real.qtui.showNotice(key, MsgIcon::Warning, AppInfo::Title, c.text);
        QPointer<QWidget> box = real.qtui.notice(key);
        ASSERT_TRUE(box && QTest::qWaitFor([&] { return box->isVisible(); }, KeysBoundMs));
        QTest::qWait(0); // what the box's showing set going
        const QRect work = onScreen(h.main->mdiArea());
        const int statusLine = h.main->statusBar()->mapToGlobal(QPoint(0, 0)).y();
        ASSERT_TRUE(QTest::qWaitFor([&] { return work.contains(box->frameGeometry()); }, KeysBoundMs))
            << "the box at " << box->frameGeometry().y() << ", " << box->frameGeometry().height()
            << " high; the work area " << work.y() << ", " << work.height() << " high";
        EXPECT_LT(box->frameGeometry().bottom(), statusLine);
        EXPECT_LE(box->width(), 420);
        // The whole text is in the box; scrolled to its end, its last line is in sight.
        auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), c.text);
        auto *scroll = box->findChild<QScrollArea *>(QStringLiteral("vx_notice_text"));
        const bool scrolls = scroll && scroll->isVisible() && scroll->verticalScrollBar()->maximum() > 0;
        EXPECT_EQ(scrolls, c.mustScroll || label->height() > box->height());
        if (scrolls) {
            EXPECT_EQ(scroll->focusPolicy(), Qt::TabFocus);
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            const QRect shown = QRect(label->mapTo(scroll->viewport(), QPoint(0, 0)), label->size());
            EXPECT_LE(shown.bottom(), scroll->viewport()->height()) << shown.bottom();
            EXPECT_GE(label->heightForWidth(label->width()), label->fontMetrics().lineSpacing() * 10);
        }
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            QTest::qWait(300); // for the picture only
            const QString file = QString::fromLocal8Bit(qgetenv("VX_BUILD"))
                + QStringLiteral("/przegladarka-box-tall-%1-%2x%3.png")
                      .arg(++picture)
                      .arg(screen.width())
                      .arg(screen.height());
            EXPECT_TRUE(h.main->screen()->grabWindow(0).toImage().save(file));
            std::printf("screenshot: %s\n", qPrintable(file));
        }
        // A short text: the box follows it, its text no longer scrolls.
        real.qtui.showNotice(key, MsgIcon::Error, AppInfo::Title, QStringLiteral("Krótki błąd."));
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->height() < 200; }, KeysBoundMs)) << box->height();
        EXPECT_EQ(label->text(), QStringLiteral("Krótki błąd."));
        EXPECT_TRUE(label->isVisible());
        EXPECT_FALSE(scroll && scroll->isVisible());
        real.qtui.closeNotice(key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return box.isNull(); }, KeysBoundMs));
    }
}

// Whatever makes the message box size itself again (a new text set on it,
// a change of style, a dialog that opens over it), the box is narrowed
// again and stays inside the screen: at the right edge of the screen it
// never reaches past it.
TEST(AutoDownloadBox, WhateverResizesItItIsNarrowedAgainInsideTheScreen)
{
    ReadOutHarness h({Link::Tcp, false});
    showWithTheKeys(h.main.get());
    RealPump real;
    real.qtui.setMainWindow(h.main.get());
    const QRect room = h.main->screen()->availableGeometry();
    h.main->resize(qMin(room.width(), 700), qMin(room.height(), 500));
    h.main->move(room.right() - h.main->frameGeometry().width() + 1, room.top());
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.main->frameGeometry().right() == room.right(); }, KeysBoundMs));
    const QString key = TZELKBMainForm::AutoDownloadNotice;
    real.qtui.showNotice(key, MsgIcon::Error, AppInfo::Title, aFailedTicksText());
    QPointer<QWidget> box = real.qtui.notice(key);
    ASSERT_TRUE(box && QTest::qWaitFor([&] { return box->isVisible(); }, KeysBoundMs));
    const int narrow = box->width();
    ASSERT_LE(narrow, 420);
    // As the message box sizes itself (half a 1024-pixel screen).
    box->setFixedSize(500, box->height());
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->width() == narrow; }, KeysBoundMs)) << box->width();
    EXPECT_TRUE(room.contains(box->frameGeometry())) << box->frameGeometry().right() << " > " << room.right();
    real.qtui.closeNotice(key);
}

namespace {

// The program's boxes, with the user in another program or back in this one.
class QtUiBesideAnother : public QtUi
{
public:
    bool active = true;
    void userComesBack()
    {
        active = true;
        showNoticesWaitingForTheUser();
    }

protected:
    bool applicationActive() const override { return active; }
};

} // namespace

// While the user works in another program, a box that comes up waits until
// they come back to this one (it never comes over another program's
// window). With the main window minimised it stands on its own, without a
// minimise or maximise of its own, and is the main window's again once that
// is restored; the user minimising the box itself puts it away as OK does.
TEST(AutoDownloadBox, ItWaitsForTheUserAndStandsOnItsOwnWhileTheMainWindowIsMinimised)
{
    ReadOutHarness h({Link::Tcp, false});
    showWithTheKeys(h.main.get());
    QtUiBesideAnother boxes;
    boxes.setMainWindow(h.main.get());
    const QString key = TZELKBMainForm::AutoDownloadNotice;
    const Qt::WindowFlags noMinMax = Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;

    boxes.active = false;
    boxes.showNotice(key, MsgIcon::Error, AppInfo::Title, aFailedTicksText());
    QPointer<QWidget> box = boxes.notice(key);
    ASSERT_NE(box, nullptr);
    QTest::qWait(0);
    EXPECT_FALSE(box->isVisible());
    EXPECT_TRUE(boxes.noticeStands(key));
    boxes.showNotice(key, MsgIcon::Error, AppInfo::Title, aFailedTicksText() + QStringLiteral(" Znowu."));
    EXPECT_FALSE(box->isVisible());
    boxes.userComesBack();
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->isVisible(); }, KeysBoundMs));
    EXPECT_EQ(box->parentWidget(), h.main.get());
    EXPECT_FALSE(box->windowFlags() & noMinMax);

    h.main->showMinimized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return box && box->isVisible() && !box->parentWidget(); }, KeysBoundMs));
    EXPECT_FALSE(box->windowFlags() & noMinMax);
    // A new text while the user is elsewhere: it stays on the screen.
    boxes.active = false;
    boxes.showNotice(key, MsgIcon::Error, AppInfo::Title, aFailedTicksText());
    EXPECT_TRUE(box->isVisible());
    boxes.active = true;
    h.main->showNormal();
    EXPECT_TRUE(QTest::qWaitFor([&] { return box && box->isVisible() && box->parentWidget() == h.main.get(); }, KeysBoundMs));

    // A window manager that minimises the box with its main window, the
    // box's news coming first or last (as on a busy machine): the box
    // stands on its own in sight, and is the main window's again after.
    for (const bool boxFirst : {true, false}) {
        SCOPED_TRACE(boxFirst ? "the box minimised first" : "the main window minimised first");
        if (boxFirst)
            box->showMinimized();
        h.main->showMinimized();
        if (!boxFirst)
            box->showMinimized();
        ASSERT_TRUE(QTest::qWaitFor([&] { return box && !box->parentWidget(); }, KeysBoundMs));
        QTest::qWait(QtUi::MinimiseWithMainWindowSettlesMs + 300); // past the time the box's minimising is judged in
        ASSERT_FALSE(box.isNull());
        EXPECT_TRUE(box->isVisible());
        EXPECT_FALSE(box->isMinimized());
        EXPECT_TRUE(boxes.noticeStands(key));
        h.main->showNormal();
        ASSERT_TRUE(QTest::qWaitFor([&] { return box && box->parentWidget() == h.main.get(); }, KeysBoundMs));
        EXPECT_FALSE(box->isMinimized());
    }

    box->showMinimized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return box.isNull(); }, KeysBoundMs));
    EXPECT_FALSE(boxes.noticeStands(key));
}
