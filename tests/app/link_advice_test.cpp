// A silent or unplugged device: while the first answer is awaited the status
// says so, and the message at the end keeps the driver's own text and adds
// what to check (power, cable, the port or host and port of the settings).
// A device that answers gets no such text; neither does a refused read-out.
#include "app/ConfirmedSettings.h"
#include "app/LinkAdvice.h"
#include "app/SelectSourceForm.h"
#include "app/SettingsForm.h"
#include "tests/app/ReadOutHarness.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace {

const QString kCheck = QStringLiteral("Sprawdź, czy urządzenie jest włączone");

} // namespace

class SilentDevice : public ::testing::TestWithParam<LinkCase>
{
};

TEST_P(SilentDevice, TheStatusSaysItWaitsAndTheErrorWhatToCheck)
{
    ReadOutHarness h(GetParam());
    h.shortenReplyTimeout(600);
    h.ui.allowAnyBox(); // the driver shows its link error box

    // A printer that answers: the status is cleared once it did, no hint anywhere.
    TZELKBPrinoutsForm *fine = h.fullReadOut();
    QStringList link;
    fine->FLinkStatus = [&link](const QString &t) { link << t; };
    EXPECT_EQ(readOutError(fine), QString());
    EXPECT_EQ(link, (QStringList{LinkAdvice::WaitingText, QString()}));
    EXPECT_TRUE(h.ui.statusTexts().contains(LinkAdvice::WaitingText));

    // Silent from the start.
    h.peer.setSilent(true);
    TZELKBPrinoutsForm *mute = h.fullReadOut();
    link.clear();
    mute->FLinkStatus = [&link](const QString &t) { link << t; };
    const QString error = readOutError(mute);
    h.peer.setSilent(false);
    EXPECT_EQ(link, (QStringList{LinkAdvice::WaitingText, LinkAdvice::NoAnswerText}));
    // The driver's own message first, then what to check, naming the link of the settings.
    const QStringList parts = error.split(QStringLiteral("\n\n"));
    ASSERT_EQ(parts.size(), 2) << error.toStdString();
    EXPECT_FALSE(parts[0].isEmpty());
    EXPECT_FALSE(parts[0].contains(kCheck));
    EXPECT_TRUE(parts[1].startsWith(kCheck)) << error.toStdString();
    EXPECT_TRUE(parts[1].contains(QStringLiteral("Narzędzia → Ustawienia")));
    if (GetParam().link == Link::Tcp)
        EXPECT_TRUE(parts[1].contains(QStringLiteral("127.0.0.1, port %1").arg(h.peer.port()))) << error.toStdString();
    else
        EXPECT_TRUE(parts[1].contains(h.peer.slavePath())) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Links, SilentDevice, ::testing::ValuesIn(kReadOutLinks), linkCaseName);

// An unplugged device: nothing listens at the host and port of the settings,
// or the serial port is not there. The import wizard says what to check.
TEST(UnpluggedDevice, TheWizardSaysWhatToCheck)
{
    HeadlessUi ui;
    ScopedTestFolders folders;
    TConfig saved{TConfig::NoLoad{}};
    saved.CopyFrom(Config());
    Config().AutoDownload = false;
    Config().PortName.clear();
    {
        TZELKBMainForm main; // the one that opens links
        auto readCache = [](TZELKBSelectSourceForm &w) {
            w.show();
            // The wizard takes the port of the settings when its start-up timer has run.
            ASSERT_TRUE(QTest::qWaitFor([&w] { return !w.LoadTimer->isActive(); }, KeysBoundMs));
            w.DeviceTypeOption1->setChecked(true);
            w.NextBT->click();
            w.DataTypeCB3->setChecked(true); // the cache: straight to the read-out
            w.NextBT->click();
        };

        Config().PortTypeID = 1;
        Config().TCPHost = QStringLiteral("127.0.0.1");
        Config().TCPPort = refusingLoopbackPort();
        {
            TZELKBSelectSourceForm wizard(&main);
            ui.expectBox(kCheck);
            readCache(wizard);
            EXPECT_TRUE(ui.pendingExpectations().isEmpty()) << ui.boxTexts().join(u'|').toStdString();
            EXPECT_EQ(wizard.StatusLB->text(), LinkAdvice::NoAnswerText);
            EXPECT_FALSE(wizard.RunTimer->isActive());
            EXPECT_TRUE(ui.boxes().last().text.contains(QStringLiteral("port %1").arg(Config().TCPPort)));
        }

        Config().PortTypeID = 0;
        Config().PortName = QStringLiteral("/dev/ttyUSB97");
        {
            TZELKBSelectSourceForm wizard(&main);
            ui.expectBox(QStringLiteral("Nie można otworzyć portu /dev/ttyUSB97"));
            readCache(wizard);
            EXPECT_TRUE(ui.pendingExpectations().isEmpty()) << ui.boxTexts().join(u'|').toStdString();
            EXPECT_TRUE(wizard.StatusLB->text().contains(kCheck)) << wizard.StatusLB->text().toStdString();
            EXPECT_TRUE(wizard.StatusLB->text().contains(QStringLiteral("/dev/ttyUSB97")));
            EXPECT_FALSE(wizard.RunTimer->isActive());
        }
    }
    FPrinter().Close(false);
    FPrinter().SetUseTCPConnection(false);
    Config().CopyFrom(saved);
}

// The settings confirmed while the device is off (nothing listens at the host
// and port given): the box says what to check, as a read-out's does (so F1 on
// it opens that page), and the automatic download switched on in the same
// dialog is armed all the same, to read the device once it is back.
TEST(UnpluggedDevice, OkInTheSettingsSaysWhatToCheckAndArmsTheDownload)
{
    HeadlessUi ui;
    ScopedTestFolders folders;
    TConfig saved{TConfig::NoLoad{}};
    saved.CopyFrom(Config());
    Config().AutoDownload = false;
    Config().AutoDownloadInteval = 30;
    Config().PortName.clear();
    Config().PortTypeID = 1;
    Config().TCPHost = QStringLiteral("127.0.0.1");
    Config().TCPPort = refusingLoopbackPort();
    ConfirmedSettings::confirm(Config()); // what the dialog shows
    {
        TZELKBMainForm main;
        TZELKBSettingsForm settings;
        ASSERT_FALSE(main.AutoDownloadTimer->isActive());
        QTimer::singleShot(0, &settings, [&] {
            settings.AutoDownloadCB->setChecked(true);
            settings.OKBT->click();
        });
        ui.expectBox(kCheck);
        main.acPortSettings->trigger();
        EXPECT_TRUE(ui.pendingExpectations().isEmpty()) << ui.boxTexts().join(u'|').toStdString();
        ASSERT_EQ(ui.boxes().size(), 1) << ui.boxTexts().join(u'|').toStdString();
        const QString box = ui.boxes().last().text;
        EXPECT_TRUE(box.startsWith(QStringLiteral("Nie można połączyć z 127.0.0.1:%1").arg(Config().TCPPort)))
            << box.toStdString();
        EXPECT_TRUE(box.contains(QStringLiteral("127.0.0.1, port %1").arg(Config().TCPPort))) << box.toStdString();
        EXPECT_TRUE(LinkAdvice::carriesHint(box));
        EXPECT_TRUE(main.AutoDownloadTimer->isActive());
        EXPECT_EQ(main.AutoDownloadTimer->interval(), 30000);
    }
    FPrinter().Close(false);
    FPrinter().SetUseTCPConnection(false);
    Config().CopyFrom(saved);
    ConfirmedSettings::confirm(Config());
}
