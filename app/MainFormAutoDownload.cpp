// TZELKBMainForm: the automatic download. A timer polls one device and runs
// an electronic-copy read-out of new data only through a printouts window
// made for it, into the folder of the settings; the tray balloon says when
// new data came, and the program can end itself afterwards.
//
// A tick never runs inside another device operation (a read-out, a
// verification, a disc write: the busy guard), nor while a modal dialog is
// open (the settings, the import wizard) or while an error box of an earlier
// tick is still on screen: it is skipped and the next one tries again. A
// device that another copy of the program reads at the moment is left to it:
// the status line says so, without a box, and the next tick tries again.
#include "app/MainForm.h"

#include "app/BusyGuard.h"
#include "app/Guarded.h"
#include "app/PrinoutsForm.h"
#include "app/StagedFolder.h"
#include "foundation/Config.h"
#include "foundation/UiServices.h"
#include "printer/FPrinter.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cmath>

bool TZELKBMainForm::AutoDownloadGateOpen(bool aEnabled, TDateTime aGateTime, const QTime &aNow)
{
    if (!aEnabled)
        return true;
    // Both as fractions of a day: from the gate's time until midnight every tick downloads.
    const double gate = aGateTime - std::floor(aGateTime);
    const double now = aNow.msecsSinceStartOfDay() / 86400000.0;
    return !(now < gate);
}

namespace {

// The interval of the ticks: the settings dialog allows 10 to 999 seconds; a
// value from a file edited by hand must not make the timer fire without pause.
int autoDownloadSeconds()
{
    return qBound(10, Config().AutoDownloadInteval, 999);
}

} // namespace

void TZELKBMainForm::StartAutoDownload()
{
    if (Config().AutoDownload) {
        AutoDownloadTimer->start(autoDownloadSeconds() * 1000);
    } else {
        AutoDownloadTimer->stop();
    }
}

void TZELKBMainForm::AutoDownloadTimerTimer()
{
    AutoDownloadTimer->stop();
    const auto rearm = [this] {
        if (Config().AutoDownload)
            AutoDownloadTimer->start();
    };
    if (!AutoDownloadGateOpen(Config().DownloadAfterEnabled, Config().DownloadAfterTime, QTime::currentTime())) {
        rearm();
        return;
    }
    // Another device operation, a dialog or an error box of an earlier tick is open: this tick is skipped.
    if (FAutoDownloadForm || FAutoDownloadBoxOpen || BusyGuard::isBusy() || QApplication::activeModalWidget()) {
        rearm();
        return;
    }
    try {
        runAutoDownload();
    } catch (const EDeviceBeingRead &e) {
        // Another copy of the program reads the device now (two copies with
        // the same settings, or a read-out the user started in the other
        // one): no box at every interval; the status line says so and the
        // next tick tries again.
        ui().setStatusText(QStringLiteral("Automatyczne pobieranie danych pominięte: urządzenie %1 odczytuje teraz "
                                          "inna kopia programu. Następna próba za %2 s.")
                               .arg(e.device())
                               .arg(autoDownloadSeconds()));
        rearm();
        return;
    } catch (...) {
        // Armed again for a later attempt; while this box is open no tick opens another.
        rearm();
        FAutoDownloadBoxOpen = true;
        showCurrentException();
        FAutoDownloadBoxOpen = false;
        return;
    }
    rearm();
}

void TZELKBMainForm::runAutoDownload()
{
    BusyGuard busy(nullptr, QStringLiteral("automatyczne pobieranie danych"));
    auto *form = new TZELKBPrinoutsForm;
    FAutoDownloadForm = form;
    QPointer<QMdiSubWindow> sub = addChildWindow(form);
    struct Free
    {
        TZELKBMainForm *main;
        QPointer<QMdiSubWindow> &sub;
        ~Free()
        {
            // The window goes, also when the read-out failed.
            QPointer<QWidget> form = main->FAutoDownloadForm;
            main->FAutoDownloadForm = nullptr;
            delete sub.data();
            delete form.data();
        }
    } free{this, sub};

    const bool printer = Config().DeviceType == 0;
    form->FSourceIndex = printer ? SDCardTransmission : CDCardCashTransmission;
    form->FromNo = 0;
    form->ToNo = MaxDailyReportNo;
    form->RangeType = rtFromNumber;
    form->FullRange = false;
    form->OnlyNew = true;
    form->FExternalData = Config().Directory;
    OpenPort(FPrinter().PortName(), printer);
    form->OpenData();

    const auto terminate = [this] {
        if (FTerminate)
            FTerminate();
        else
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    };
    bool end = false;
    if (form->FNewData) {
        FLastBalloonText = QStringLiteral("Pobrano nowe dane");
        TrayIcon->showMessage(windowTitle(), FLastBalloonText, QSystemTrayIcon::Information);
        end = Config().CloseAfterDownload;
    }
    // "Zamknij gdy brak danych" ends the program after every download that
    // came to its end, new data or not.
    if (end || Config().CloseIfNoData)
        terminate();
}
