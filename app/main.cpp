// Start-up of the fiscal read-out browser.
#include "app/AboutForm.h"
#include "app/AppInfo.h"
#include "app/AppStyle.h"
#include "app/ConfirmedSettings.h"
#include "app/Guarded.h"
#include "app/Language.h"
#include "app/MainForm.h"
#include "app/ProgressForm.h"
#include "app/SettingsForm.h"
#include "cashregister/RuvikDevice.h"
#include "cashregister/RuvikFieldDecoder.h"
#include "foundation/Config.h"
#include "foundation/Logger.h"
#include "foundation/UiServices.h"
#include "foundation/widgets/KYXCommSetupForm.h"
#include "foundation/widgets/ModalFocusReturn.h"
#include "foundation/widgets/QtUi.h"
#include "foundation/widgets/VUXCommHubPropForm.h"
#include "printer/FPrinter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace {

Q_LOGGING_CATEGORY(lcStart, "vx.start", QtWarningMsg)

// The main window's first drawing: runs `then` once, and with
// QT_LOGGING_RULES="vx.start.debug=true" says when it came (for the benchmark
// of the start).
class FirstPaint : public QObject
{
public:
    FirstPaint(const QElapsedTimer &since, std::function<void()> then) : m_since(since), m_then(std::move(then)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            qCDebug(lcStart, "main window drawn %lld ms after main()", m_since.elapsed());
            watched->removeEventFilter(this);
            m_then();
        }
        return false;
    }

private:
    QElapsedTimer m_since;
    std::function<void()> m_then;
};

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    // The log first, then the settings (which read config.xml and never fail
    // the start): the log finds no settings yet, so every run starts with
    // logging off; the settings dialog switches it on. What of config.xml
    // did not read the main window tells as it starts (never in a box that
    // holds a start with the automatic download on).
    Logger();
    Config();
    ConfirmedSettings::confirm(Config());

    int rc = 0;
    {
        QApplication app(argc, argv);
        QApplication::setOrganizationName(AppInfo::SettingsOrganization);
        QApplication::setApplicationName(AppInfo::SettingsApplication);
        // The main window ends the program, also while it sits hidden in the tray.
        QApplication::setQuitOnLastWindowClosed(false);

        QtUi qtui;
        setUiServices(&qtui);
        // The main window takes the keys when shown, and a closed dialog or
        // the help window gives them back, where no window manager would.
        ModalFocusReturn focusReturn;

        installPolishLanguage(app);
        applyIcebergStyle(app);
        QApplication::setApplicationDisplayName(AppInfo::Title);

        // The device drivers live for the whole run.
        FPrinter();
        RuvikDevice();
        RuvikFieldDecoder::installInDriver(); // the driver's probes read their fields through it

        // The automatic download may end the program by itself: then nobody
        // need be at it while it ends, and what the end has to say (a
        // config.xml that cannot be written) goes to the error output and
        // the log instead of a box that would keep the program from ending.
        std::optional<Unattended> nobodyAtExit;
        {
            auto mainForm = std::make_unique<TZELKBMainForm>();
            qtui.setMainWindow(mainForm.get());
            focusReturn.setMainWindow(mainForm.get());
            QObject::connect(&qtui, &QtUi::statusTextChanged, mainForm.get(),
                             [form = mainForm.get()](const QString &text) { form->setStatusPanelText(0, text); });
            // What the main window's start said (a device that cannot be reached).
            mainForm->setStatusPanelText(0, qtui.statusText());
            QObject::connect(mainForm.get(), &TZELKBMainForm::closed, &app, &QCoreApplication::quit,
                             Qt::QueuedConnection);
            // The dialogs the program keeps for the whole run are made right
            // after the main window is first drawn: nothing can ask for them
            // sooner (their actions come from the event loop), and the window
            // is on the screen that much sooner. A main window not drawn (one
            // that starts hidden) gets them all the same, a moment later.
            std::unique_ptr<TVUXCommHubPropForm> hubForm;
            std::unique_ptr<TZELKBSettingsForm> settingsForm;
            std::unique_ptr<TZELKBAboutForm> aboutForm;
            std::unique_ptr<TZELKBProgressForm> progressForm;
            const auto makeDialogs = [&] {
                if (hubForm)
                    return;
                guarded([&] {
                    hubForm = std::make_unique<TVUXCommHubPropForm>(mainForm.get());
                    VUXCommHubPropForm = hubForm.get();
                    InstallHubChannelDialog(hubForm.get());
                    InstallCommSetupDialog();
                    settingsForm = std::make_unique<TZELKBSettingsForm>(mainForm.get());
                    aboutForm = std::make_unique<TZELKBAboutForm>(mainForm.get());
                    progressForm = std::make_unique<TZELKBProgressForm>(mainForm.get());
                });
            };
            FirstPaint firstPaint(sinceStart, [&] { QTimer::singleShot(0, mainForm.get(), makeDialogs); });
            mainForm->installEventFilter(&firstPaint);
            QTimer::singleShot(500, mainForm.get(), makeDialogs);
            mainForm->show();
            rc = app.exec();
            if (mainForm->endedItself())
                nobodyAtExit.emplace();

            progressForm.reset();
            aboutForm.reset();
            settingsForm.reset();
            InstallHubChannelDialog(nullptr);
            VUXCommHubPropForm = nullptr;
            hubForm.reset();
            qtui.setMainWindow(nullptr);
            focusReturn.setMainWindow(nullptr);
            mainForm.reset(); // copies the link settings and the last folder into Config
        }
        ReleaseRuvikDevice();
        ReleaseFPrinter();

        // Only what the user confirmed is saved: settings the read-outs changed
        // for the run, or a port picked in a cancelled settings dialog, are not.
        // The settings are saved while a box can still say that saving failed.
        ConfirmedSettings::restoreForExit(Config());
        ReleaseConfig();
        if (nobodyAtExit) {
            for (const UnattendedBox &b : nobodyAtExit->boxes()) {
                const QString text = b.text.simplified();
                qWarning("%s", qUtf8Printable(text));
                Logger().Log(QStringLiteral("Koniec programu"), text);
            }
            nobodyAtExit.reset();
        }
        setUiServices(nullptr);
    }
    Logger().Stop();
    return rc;
}
