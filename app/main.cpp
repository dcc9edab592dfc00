// Start-up of the fiscal read-out browser.
#include "app/AboutForm.h"
#include "app/AppInfo.h"
#include "app/AppStyle.h"
#include "app/ConfirmedSettings.h"
#include "app/Language.h"
#include "app/MainForm.h"
#include "app/ProgressForm.h"
#include "app/SettingsForm.h"
#include "cashregister/RuvikDevice.h"
#include "cashregister/RuvikFieldDecoder.h"
#include "foundation/Config.h"
#include "foundation/Logger.h"
#include "foundation/widgets/KYXCommSetupForm.h"
#include "foundation/widgets/QtUi.h"
#include "foundation/widgets/VUXCommHubPropForm.h"
#include "printer/FPrinter.h"

#include <QApplication>

#include <memory>

int main(int argc, char **argv)
{
    // The log first, then the settings (which read config.xml and never fail
    // the start): the log finds no settings yet, so every run starts with
    // logging off; the settings dialog switches it on.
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

        installPolishLanguage(app);
        applyIcebergStyle(app);
        QApplication::setApplicationDisplayName(AppInfo::Title);

        // A config.xml that cannot be read did not stop the start; say so now
        // that a box can be shown.
        if (!Config().LoadError().isEmpty())
            qtui.messageBox(MsgIcon::Warning, QStringLiteral("Uwaga"), Config().LoadError(), mbOK);

        // The device drivers live for the whole run.
        FPrinter();
        RuvikDevice();
        RuvikFieldDecoder::installInDriver(); // the driver's probes read their fields through it

        {
            auto mainForm = std::make_unique<TZELKBMainForm>();
            qtui.setMainWindow(mainForm.get());
            QObject::connect(&qtui, &QtUi::statusTextChanged, mainForm.get(),
                             [form = mainForm.get()](const QString &text) { form->setStatusPanelText(0, text); });
            QObject::connect(mainForm.get(), &TZELKBMainForm::closed, &app, &QCoreApplication::quit,
                             Qt::QueuedConnection);
            auto hubForm = std::make_unique<TVUXCommHubPropForm>(mainForm.get());
            VUXCommHubPropForm = hubForm.get();
            InstallHubChannelDialog(hubForm.get());
            InstallCommSetupDialog();
            auto settingsForm = std::make_unique<TZELKBSettingsForm>(mainForm.get());
            auto aboutForm = std::make_unique<TZELKBAboutForm>(mainForm.get());
            auto progressForm = std::make_unique<TZELKBProgressForm>(mainForm.get());

            mainForm->show();
            rc = app.exec();

            progressForm.reset();
            aboutForm.reset();
            settingsForm.reset();
            InstallHubChannelDialog(nullptr);
            VUXCommHubPropForm = nullptr;
            hubForm.reset();
            qtui.setMainWindow(nullptr);
            mainForm.reset(); // copies the link settings and the last folder into Config
        }
        ReleaseRuvikDevice();
        ReleaseFPrinter();

        // Only what the user confirmed is saved: settings the read-outs changed
        // for the run, or a port picked in a cancelled settings dialog, are not.
        // The settings are saved while a box can still say that saving failed.
        ConfirmedSettings::restoreForExit(Config());
        ReleaseConfig();
        setUiServices(nullptr);
    }
    Logger().Stop();
    return rc;
}
