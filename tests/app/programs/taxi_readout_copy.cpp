// One copy of the program reading a taximeter, for the two-copies test: the
// printouts window's read-out of the taximeter's whole memory, as the import
// wizard runs it, in a process of its own with its main window (which clears
// what killed runs left when it starts), against a taximeter emulator of its
// own on TCP (the given number of daily reports, each byte at the line's
// pace), into the documents folder given (the data folder of every copy).
// Prints "ready" once it is set up and starts the read-out when a line comes
// on its input (so that a busy machine's slow start of a copy does not decide
// which copies read at once); then prints "ok", or the message the read-out
// ended with; ends with 0, 3 when another copy reads the device, 1 on any
// other failure.
// taxi_readout_copy <documents folder> <daily reports> <bytes per second>
#include "app/MainForm.h"
#include "app/PrinoutsForm.h"
#include "app/StagedFolder.h"
#include "cashregister/taxi/SuloTaxiComm.h"
#include "foundation/Config.h"
#include "foundation/Paths.h"
#include "printer/FPrinter.h"
#include "support/HeadlessUi.h"
#include "tests/emulators/EmulatorPeer.h"
#include "tests/emulators/TaximeterEmulator.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: taxi_readout_copy <documents folder> <daily reports> <bytes per second>\n");
        return 2;
    }
    QTemporaryDir programDir; // each copy's own settings
    setApplicationPathOverride(programDir.path());
    setDocumentsPathOverride(QString::fromLocal8Bit(argv[1]));

    TaxiScenario scenario = TaxiScenario::longMemory(std::atoi(argv[2]));
    scenario.uniqueNo = TaxiScenario::standard().uniqueNo;
    TaximeterEmulator taximeter(scenario);
    EmulatorPeer peer(taximeter, EmulatorPeer::Transport::Tcp);
    peer.setPace(std::atoi(argv[3]));
    peer.start();

    HeadlessUi ui;
    ui.allowAnyBox();
    Config().AutoDownload = false;
    Config().SaveDirectory.clear();
    Config().R58Mode = false;
    Config().Timeout = 3000;
    Config().PortTypeID = 1;
    Config().PortName = QStringLiteral("COM1");
    Config().TCPHost = QStringLiteral("127.0.0.1");
    Config().TCPPort = peer.port();
    FPrinter().SetProtocolVersion(prPOSNET);
    int code = 0;
    {
        TZELKBMainForm main; // opens the link the settings name
        auto *w = new TZELKBPrinoutsForm;
        main.addChildWindow(w);
        w->FSourceIndex = SuloTaxiTransmission;
        w->FullRange = true;
        w->RangeType = rtFromNumber;
        std::printf("ready\n");
        std::fflush(stdout);
        char go[16];
        if (!std::fgets(go, sizeof go, stdin))
            return 2;
        try {
            w->OpenData();
            std::printf("ok\n");
        } catch (const EDeviceBeingRead &e) {
            std::printf("%s\n", e.what());
            code = 3;
        } catch (const std::exception &e) {
            std::printf("%s\n", e.what());
            code = 1;
        }
        FPrinter().Close(false);
        FPrinter().SetUseTCPConnection(false);
    }
    TStagedFolder::waitForRemovals();
    peer.stop();
    return code;
}
