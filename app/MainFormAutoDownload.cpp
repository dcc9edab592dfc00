// TZELKBMainForm: the automatic download. A timer polls one device and runs
// an electronic-copy read-out of new data only through a printouts window
// made for it, into the folder of the settings; the tray balloon says when
// new data came, and the program can end itself afterwards.
//
// After every tick that ran a download the status line says what it did:
// how many new files it stored, that there was nothing new, or why it
// failed and when the next attempt comes. A failure also shows a box that
// stands without holding anything up: the later ticks go on, one that fails
// again only puts its failure into that box, and one that gets through
// closes it. The tick's window never takes the place of the window the
// user works in.
//
// A tick never runs inside another device operation (a read-out, a
// verification, a disc write: the busy guard), nor while a modal dialog is
// open (the settings, the import wizard): it is skipped, leaves the status
// line to that operation, and the next one tries again. A device that
// another copy of the program reads at the moment is left to it: the status
// line says so, without a box, and the next tick tries again.
#include "app/MainForm.h"

#include "app/AppInfo.h"
#include "app/BusyGuard.h"
#include "app/Guarded.h"
#include "app/LinkAdvice.h"
#include "app/PrinoutsForm.h"
#include "app/ReadOutStatus.h"
#include "app/StagedFolder.h"
#include "cashregister/RuvikDevice.h"
#include "foundation/CodePage.h"
#include "foundation/Config.h"
#include "foundation/Exceptions.h"
#include "foundation/UiServices.h"
#include "printer/FPrinter.h"
#include "printer/PrinterExceptions.h"

#include <QApplication>
#include <QMdiArea>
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

QString clockText(const QTime &aTime)
{
    return aTime.toString(QStringLiteral("HH:mm:ss"));
}

// The device a tick reads: its kind and unique number, or, before the
// device gave its number, the link of the settings.
QString deviceText(bool aPrinter, const QByteArray &aUniqueNo)
{
    const QString kind = aPrinter ? QStringLiteral("drukarka") : QStringLiteral("kasa");
    if (!aUniqueNo.isEmpty())
        return kind + QLatin1Char(' ') + fromCp1250(aUniqueNo);
    if (Config().PortTypeID == 1)
        return kind + QStringLiteral(" pod adresem %1, port %2").arg(Config().TCPHost).arg(Config().TCPPort);
    QString port = QString::fromLocal8Bit(FPrinter().PortName()).trimmed();
    if (port.isEmpty())
        port = QStringLiteral("brak");
    return kind + QStringLiteral(" na porcie %1").arg(port);
}

// The message of the exception being handled (call inside a catch block),
// with what to check when the device did not answer, as a read-out's box
// gives it. alreadyShown: the printer driver showed it in a box of its own
// as it raised it (a break by the user).
QString currentFailure(bool &alreadyShown)
{
    alreadyShown = false;
    const auto advised = [](const std::exception &e, const QString &message) {
        return LinkAdvice::isNoAnswer(e) && !LinkAdvice::carriesHint(message) ? LinkAdvice::withHint(message)
                                                                              : message;
    };
    try {
        throw;
    } catch (const FiscalPrinter::ECommError &e) {
        alreadyShown = true;
        return e.message();
    } catch (const RuvikDevices::ECommError &e) {
        // The register driver's box is taken over while the tick runs.
        return RuvikDevices::commErrorText(e.message());
    } catch (const std::exception &e) {
        return advised(e, messageOf(e));
    } catch (...) {
        return QStringLiteral("Nieznany błąd");
    }
}

// A message on one line, without what to check (for the status line).
QString oneLine(const QString &aMessage)
{
    return ReadOutStatus::oneLine(aMessage);
}

} // namespace

QTime TZELKBMainForm::autoDownloadNow() const
{
    return FClock ? FClock() : QTime::currentTime();
}

QString TZELKBMainForm::nextAttemptText() const
{
    if (!Config().AutoDownload)
        return QStringLiteral("Automatyczne pobieranie jest wyłączone w ustawieniach.");
    return QStringLiteral("Następna próba o %1.").arg(clockText(autoDownloadNow().addSecs(autoDownloadSeconds())));
}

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
    if (!AutoDownloadGateOpen(Config().DownloadAfterEnabled, Config().DownloadAfterTime, autoDownloadNow())) {
        rearm();
        return;
    }
    // Another device operation or a modal dialog is open: this tick is
    // skipped. The automatic download's own box is not modal: the ticks go
    // on while it stands.
    if (FAutoDownloadForm || BusyGuard::isBusy() || QApplication::activeModalWidget()) {
        rearm();
        return;
    }
    AutoDownloadTick tick;
    tick.started = clockText(autoDownloadNow());
    tick.device = deviceText(Config().DeviceType == 0, QByteArray());
    try {
        runAutoDownload(tick);
    } catch (const EDeviceBeingRead &) {
        // Another copy of the program reads the device now (two copies with
        // the same settings, or a read-out the user started in the other
        // one): no box at every interval; the status line says so and the
        // next tick tries again.
        rearm();
        ui().setStatusText(tick.statusText(QStringLiteral("pominięte, urządzenie odczytuje teraz inna kopia "
                                                          "programu. ")
                                           + nextAttemptText()));
        return;
    } catch (...) {
        // Armed again for a later attempt. The box stands until the user
        // closes it or a later tick gets through; a tick that fails again
        // puts its failure into the same box.
        rearm();
        bool shown = false;
        const QString failure = currentFailure(shown);
        ui().setStatusText(tick.statusText(QStringLiteral("błąd: ") + oneLine(failure) + QLatin1Char(' ')
                                           + nextAttemptText()));
        if (!shown)
            ui().showNotice(AutoDownloadNotice, MsgIcon::Error, AppInfo::Title,
                            QStringLiteral("Automatyczne pobieranie danych nie powiodło się (%1, %2):\n\n%3\n\n%4 "
                                           "To okno zamknie się samo, gdy dane zostaną pobrane.")
                                .arg(tick.started, tick.device, defaultErrorText(failure), nextAttemptText()));
        return;
    }
    rearm();
}

QString TZELKBMainForm::AutoDownloadTick::statusText(const QString &aWhat) const
{
    return QStringLiteral("Automatyczne pobieranie: %1 %2: %3").arg(started, device, aWhat);
}

void TZELKBMainForm::runAutoDownload(AutoDownloadTick &aTick)
{
    BusyGuard busy(nullptr, QStringLiteral("automatyczne pobieranie danych"));
    // A register that fails shows its failure in the tick's box, not in a
    // box of the driver's own that would hold the later ticks up.
    RuvikDevices::CommErrorBoxTaken registerBox;
    const bool printer = Config().DeviceType == 0;
    auto *form = new TZELKBPrinoutsForm;
    FAutoDownloadForm = form;
    // The window the user works in stays the active one.
    QPointer<QMdiSubWindow> wasActive = m_mdiArea->activeSubWindow();
    QPointer<QMdiSubWindow> sub = addChildWindow(form);
    struct Free
    {
        TZELKBMainForm *main;
        QPointer<QMdiSubWindow> &sub;
        QPointer<QMdiSubWindow> &wasActive;
        AutoDownloadTick &tick;
        bool printer;
        ~Free()
        {
            // The window goes, also when the read-out failed; the device it
            // read is named by its unique number when it gave one.
            QPointer<TZELKBPrinoutsForm> form = qobject_cast<TZELKBPrinoutsForm *>(main->FAutoDownloadForm.data());
            main->FAutoDownloadForm = nullptr;
            if (form && !form->FiscalNo().isEmpty())
                tick.device = deviceText(printer, form->FiscalNo());
            delete sub.data();
            delete form.data();
            main->m_mdiArea->setActiveSubWindow(wasActive.data());
        }
    } free{this, sub, wasActive, aTick, printer};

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
    if (!form->FiscalNo().isEmpty())
        aTick.device = deviceText(printer, form->FiscalNo());
    // The download came to its end: the box of an earlier failure goes.
    ui().closeNotice(AutoDownloadNotice);
    ui().setStatusText(aTick.statusText(
        form->FNewData ? QStringLiteral("zapisano nowych plików raportów: %1.").arg(form->FNewFiles)
                       : QStringLiteral("brak nowych danych.")));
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
