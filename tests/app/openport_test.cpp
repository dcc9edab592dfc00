// OpenPort, the one routine that (re)opens the device links, against the
// fiscal printer emulator on a pseudo-terminal, on TCP on the loopback and
// behind the test hub service. Each case checks what the emulator saw (the
// printer asked over the link just opened) and where both drivers were left.
#include "app/LinkAdvice.h"
#include "app/MainForm.h"
#include "cashregister/RuvikDevice.h"
#include "foundation/Config.h"
#include "platform/Deadline.h"
#include "printer/FPrinter.h"
#include "printer/OpenPortService.h"
#include "support/HeadlessUi.h"
#include "support/QtPrinters.h"
#include "tests/emulators/EmulatorPeer.h"
#include "tests/emulators/FiscalPrinterEmulator.h"
#include "tests/emulators/HubService.h"

#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

const QByteArray kPrinterHubChannelName = "Przegl\xb9" "darka - drukarka";

bool waitFor(const std::function<bool()> &condition, int ms = 3000)
{
    const Deadline limit(ms);
    while (!condition()) {
        if (limit.expired())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

const QByteArray kUniqueNo = "ABC1234567890"; // of the emulator's standard scenario

// The printer answers over the link OpenPort left open, and the emulator
// recorded the question.
void expectPrinterAnswers(FiscalPrinterEmulator &emulator)
{
    emulator.clearRequests();
    EXPECT_EQ(FPrinter().ReadPrinterUniqueNo(), kUniqueNo);
    EXPECT_TRUE(emulator.commands().contains("#u"));
}

class OpenPortTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        saved.CopyFrom(Config());
        Config().PortName.clear(); // nothing opened when the window is created
        Config().PortTypeID = 0;
        Config().AutoDownload = false;
        Config().R58Mode = false;
        ptyPeer.start();
        tcpPeer.start();
        hub.addChannel(1, tcpPeer.host(), tcpPeer.port());
        hub.start();
        FPrinter().SetHubSocketPath(hub.socketPath());
        RuvikDevice().SetHubSocketPath(hub.socketPath());
        form = std::make_unique<TZELKBMainForm>();
    }
    void TearDown() override
    {
        form.reset();
        FPrinter().Close(false);
        FPrinter().SetUseTCPConnection(false);
        RuvikDevice().CloseComPort();
        RuvikDevice().Disconnect();
        Config().CopyFrom(saved);
    }
    void useTcp()
    {
        Config().PortTypeID = 1;
        Config().TCPHost = QStringLiteral("127.0.0.1");
        Config().TCPPort = tcpPeer.port();
    }

    HeadlessUi ui;
    QTemporaryDir dir;
    TConfig saved{TConfig::NoLoad{}};
    FiscalPrinterEmulator ptyPrinter;
    FiscalPrinterEmulator tcpPrinter;
    EmulatorPeer ptyPeer{ptyPrinter, EmulatorPeer::Transport::Pty};
    EmulatorPeer tcpPeer{tcpPrinter, EmulatorPeer::Transport::Tcp};
    HubService hub{dir.filePath(QStringLiteral("hub.sock"))};
    std::unique_ptr<TZELKBMainForm> form;
};

} // namespace

TEST_F(OpenPortTest, TheMainWindowIsThePrinterDriversOpenPort)
{
    EXPECT_EQ(openPortService(), form.get());
    form.reset();
    EXPECT_EQ(openPortService(), nullptr);
}

TEST_F(OpenPortTest, ThePrintersCheckBeforeAVerificationReopensTheLinkHere)
{
    const QByteArray port = ptyPeer.slavePath().toLocal8Bit();
    ASSERT_TRUE(form->OpenPort(port, true));
    RuvikDevice().Comm.SetPortName(QStringLiteral("COM1")); // only OpenPort hands it the printer's port again
    ptyPrinter.clearRequests();
    EXPECT_TRUE(FPrinter().CheckIfPrinter());
    EXPECT_EQ(RuvikDevice().Comm.PortName(), ptyPeer.slavePath());
    EXPECT_TRUE(ptyPrinter.commands().contains("ENQ"));
}

TEST_F(OpenPortTest, TcpPrinterConnectsAtOnce)
{
    useTcp();
    EXPECT_FALSE(form->OpenPort("COM7", true)); // TCP never reports success
    EXPECT_TRUE(waitFor([&] { return tcpPeer.clientConnected(); }));
    EXPECT_EQ(tcpPeer.connections(), 1);
    EXPECT_TRUE(FPrinter().UseTCPConnection());
    EXPECT_EQ(FPrinter().PortName(), QByteArray()); // the port name is not touched
    EXPECT_EQ(RuvikDevice().DeviceType(), dtSerialPort);
    expectPrinterAnswers(tcpPrinter);

    // Opening again closes the old connection first.
    EXPECT_FALSE(form->OpenPort("COM7", true));
    EXPECT_TRUE(waitFor([&] { return tcpPeer.connections() == 2; }));
}

TEST_F(OpenPortTest, TcpCashRegisterConnectsWhenItsLinkOpens)
{
    useTcp();
    EXPECT_FALSE(form->OpenPort("COM7", false));
    EXPECT_FALSE(FPrinter().UseTCPConnection());
    EXPECT_EQ(RuvikDevice().DeviceType(), dtTcpConnection);
    EXPECT_EQ(RuvikDevice().Ip(), QByteArray("127.0.0.1"));
    EXPECT_EQ(RuvikDevice().RemotePort(), tcpPeer.port());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(tcpPeer.connections(), 0);
    RuvikDevice().SetActive(true);
    EXPECT_TRUE(waitFor([&] { return tcpPeer.clientConnected(); }));
}

TEST_F(OpenPortTest, NoPortOpensNothing)
{
    // Whatever was open is closed first.
    ASSERT_TRUE(form->OpenPort(ptyPeer.slavePath().toLocal8Bit(), true));
    ASSERT_TRUE(FPrinter().COMPort().Active());
    const QByteArray before = FPrinter().PortName();
    for (const QByteArray &none : {QByteArray("  Brak "), QByteArray(""), QByteArray("   ")}) {
        EXPECT_FALSE(form->OpenPort(none, true));
        EXPECT_FALSE(FPrinter().COMPort().Active());
        EXPECT_FALSE(RuvikDevice().Comm.Active());
        EXPECT_EQ(FPrinter().PortName(), before);
    }
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST_F(OpenPortTest, SerialPrinterOpensItsPortAndHandsItToTheCashRegister)
{
    const QByteArray port = ptyPeer.slavePath().toLocal8Bit();
    FPrinter().COMPort().SetBaudRate(cbr57600);
    EXPECT_TRUE(form->OpenPort(port, true));
    EXPECT_EQ(FPrinter().PortName(), port);
    EXPECT_TRUE(FPrinter().COMPort().Active());
    EXPECT_EQ(FPrinter().COMPort().RdTimeout(), 6000);
    EXPECT_EQ(FPrinter().COMPort().RdByteTimeout(), 6000);
    expectPrinterAnswers(ptyPrinter);
    EXPECT_EQ(RuvikDevice().DeviceType(), dtSerialPort);
    EXPECT_EQ(RuvikDevice().Comm.PortName(), ptyPeer.slavePath());
    EXPECT_EQ(RuvikDevice().Comm.BaudRate(), cbr57600);
    EXPECT_FALSE(RuvikDevice().Comm.Active());
}

TEST_F(OpenPortTest, SerialCashRegisterTestsThePortThePrinterLetGo)
{
    const QByteArray port = ptyPeer.slavePath().toLocal8Bit();
    EXPECT_TRUE(form->OpenPort(port, false));
    EXPECT_FALSE(FPrinter().COMPort().Active()); // the printer's port was closed again
    EXPECT_EQ(RuvikDevice().Comm.PortName(), ptyPeer.slavePath());
    EXPECT_FALSE(RuvikDevice().Comm.Active()); // the test opened and closed it
    // Now the register's side can talk over it (the peer answers a status request).
    RuvikDevice().SetActive(true);
    ptyPrinter.clearRequests();
    ASSERT_TRUE(RuvikDevice().Write("\x05"));
    QByteArray status;
    EXPECT_TRUE(RuvikDevice().Read(status, 1));
    EXPECT_EQ(status.size(), 1);
    EXPECT_EQ(ptyPrinter.commands(), QList<QByteArray>{"ENQ"});
    RuvikDevice().CloseComPort();

    // A port that is not there: the printer driver says so, the test fails.
    ui.expectBox(QStringLiteral("Nie można otworzyć portu /dev/ttyNONE3"));
    EXPECT_FALSE(form->OpenPort("/dev/ttyNONE3", false));
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
}

TEST_F(OpenPortTest, HubPrinterConnectsItsChannelAndHandsItToTheCashRegister)
{
    EXPECT_TRUE(form->OpenPort("VUXCOMMHUB Borsal", true));
    ASSERT_EQ(hub.connects().size(), 1);
    EXPECT_EQ(hub.connects()[0].channel, 1);
    EXPECT_EQ(hub.connects()[0].channelName, kPrinterHubChannelName);
    EXPECT_TRUE(hub.connects()[0].master);
    EXPECT_EQ(hub.openLinks(), 1);
    EXPECT_TRUE(waitFor([&] { return tcpPeer.clientConnected(); })); // the hub reached the device
    EXPECT_TRUE(FPrinter().HubMode());
    expectPrinterAnswers(tcpPrinter);
    EXPECT_EQ(RuvikDevice().DeviceType(), dtConnectionHub);
    EXPECT_EQ(RuvikDevice().ChannelID, 1);
    EXPECT_EQ(RuvikDevice().ChannelName, kPrinterHubChannelName);

    // The cash register over the same channel: the printer lets go, the register tests it.
    EXPECT_TRUE(form->OpenPort("VUXCOMMHUB Borsal", false));
    EXPECT_EQ(hub.connects().size(), 3);
    EXPECT_EQ(hub.openLinks(), 0);
}

// A hub service that takes the connection and answers nothing: the opening
// asks it once and waits its one time-out, then says that the hub service
// does not answer and to check that it runs, without the device's cable
// advice: in the box a person gets at start-up and in the automatic
// download's box. Once the service answers, the channel opens.
TEST_F(OpenPortTest, AHubServiceThatDoesNotAnswerIsNamedWithoutTheCableAdvice)
{
    form.reset();
    hub.setSilent(true);
    Config().PortName = QStringLiteral("VUXCOMMHUB Borsal");
    const QString said = QStringLiteral("Usługa VUXCommHub nie odpowiada: nie można otworzyć portu VUXCOMMHUB Borsal. "
                                        "Sprawdź, czy usługa VUXCommHub działa");
    ui.expectBox(said);
    form = std::make_unique<TZELKBMainForm>();
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
    ASSERT_EQ(ui.boxes().size(), 1);
    EXPECT_FALSE(LinkAdvice::carriesHint(ui.boxes().at(0).text)) << ui.boxes().at(0).text.toStdString();
    EXPECT_FALSE(FPrinter().HubMode());
    EXPECT_EQ(hub.requests().size(), 1); // asked once, not again

    Config().AutoDownload = true;
    Config().AutoDownloadInteval = 600;
    Config().DownloadAfterEnabled = false;
    Config().DeviceType = 0;
    Config().Directory = dir.filePath(QStringLiteral("dane"));
    form->FClock = [] { return QTime(9, 0, 0); };
    form->FTerminate = [] { ADD_FAILURE() << "the program was told to end"; };
    ui.expectBox(QStringLiteral("Automatyczne pobieranie danych nie powiodło się"));
    form->AutoDownloadTimerTimer();
    const QString box = ui.standingNotice(TZELKBMainForm::AutoDownloadNotice);
    EXPECT_TRUE(box.contains(said)) << box.toStdString();
    EXPECT_FALSE(LinkAdvice::carriesHint(box)) << box.toStdString();
    EXPECT_TRUE(ui.statusTexts().last().contains(QStringLiteral("błąd (F6): ") + said))
        << ui.statusTexts().last().toStdString();
    EXPECT_EQ(hub.requests().size(), 2);
    form->AutoDownloadTimer->stop();

    hub.setSilent(false);
    EXPECT_TRUE(form->OpenPort("VUXCOMMHUB Borsal", true));
    EXPECT_TRUE(FPrinter().HubMode());
    expectPrinterAnswers(tcpPrinter);

    // The service hangs with the channel open: a tick asks it to close the
    // channel and, that call left unanswered (the session ended with it, and
    // the link with the session), to connect once on a new session. No call
    // is made for the link of the session that ended.
    const qsizetype before = hub.requests().size();
    hub.setSilent(true);
    ui.expectBox(QStringLiteral("Automatyczne pobieranie danych nie powiodło się"));
    form->AutoDownloadTimerTimer();
    form->AutoDownloadTimer->stop();
    const QList<QByteArray> asked = hub.requests().mid(before);
    ASSERT_EQ(asked.size(), 2) << QByteArray(asked.join('|')).toStdString();
    EXPECT_TRUE(asked[0].startsWith("DISCONNECT ")) << asked[0].toStdString();
    EXPECT_TRUE(asked[1].startsWith("CONNECT ")) << asked[1].toStdString();
    EXPECT_TRUE(ui.standingNotice(TZELKBMainForm::AutoDownloadNotice).contains(said));
    hub.setSilent(false);
    EXPECT_TRUE(form->OpenPort("VUXCOMMHUB Borsal", true));
    expectPrinterAnswers(tcpPrinter);
}

TEST_F(OpenPortTest, SettingsSpeedsAndTheLinkOpenedAtCreation)
{
    // 4800 is none of the settings' speeds: the port keeps its rate, and a
    // rate outside them keeps the configured speed.
    form.reset();
    FPrinter().COMPort().SetBaudRate(cbr19200);
    Config().PortSpeed = 4800;
    useTcp();
    Config().PortName = QStringLiteral("COM1");
    form = std::make_unique<TZELKBMainForm>();
    EXPECT_EQ(FPrinter().COMPort().BaudRate(), cbr19200);
    // A port name in the settings opens the link at once: here over TCP.
    EXPECT_TRUE(waitFor([&] { return tcpPeer.clientConnected(); }));
    FPrinter().COMPort().SetBaudRate(cbr4800);
    form->SaveSettings();
    EXPECT_EQ(Config().PortSpeed, 4800);
    FPrinter().COMPort().SetBaudRate(cbr115200);
    form->SaveSettings();
    EXPECT_EQ(Config().PortSpeed, 115200);
    EXPECT_EQ(Config().PortName, QStringLiteral("COM1"));

    Config().PortSpeed = 38400;
    form = std::make_unique<TZELKBMainForm>();
    EXPECT_EQ(FPrinter().COMPort().BaudRate(), cbr38400);
}

TEST_F(OpenPortTest, ALinkThatCannotBeOpenedAtCreationIsReportedAndTheWindowStands)
{
    form.reset();
    Config().PortTypeID = 1;
    Config().TCPHost = QStringLiteral("127.0.0.1");
    tcpPeer.stop();
    Config().PortName = QStringLiteral("COM1");
    ui.allowAnyBox();
    form = std::make_unique<TZELKBMainForm>();
    ASSERT_FALSE(ui.boxes().isEmpty());
    EXPECT_EQ(ui.boxes().last().caption, QStringLiteral("Przegladarka wydruków fiskalnych"));
    EXPECT_EQ(RODORMainForm, form.get());
}
