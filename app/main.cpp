// Start-up of the fiscal read-out browser.
#include "foundation/Config.h"
#include "foundation/Logger.h"
#include "foundation/widgets/QtUi.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    // The log first, then the settings (which read config.xml and never fail
    // the start): the log finds no settings yet, so every run starts with
    // logging off; the settings dialog switches it on.
    Logger();
    Config();

    int rc = 0;
    {
        const QString title = QStringLiteral("Przegladarka wydruków fiskalnych");
        QApplication app(argc, argv);
        QApplication::setOrganizationName(QStringLiteral("VESTRAK"));
        QApplication::setApplicationName(QStringLiteral("Melkovar"));
        QApplication::setApplicationDisplayName(title);

        QtUi qtui;
        setUiServices(&qtui);

        QMainWindow window;
        window.setWindowTitle(title);
        window.resize(1000, 700);
        qtui.setMainWindow(&window);
        window.show();
        rc = app.exec();

        // The settings are saved while a box can still say that saving failed.
        ReleaseConfig();
        setUiServices(nullptr);
    }
    Logger().Stop();
    return rc;
}
