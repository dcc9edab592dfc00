#pragma once
// The main window's device-link set-up as the printer driver sees it: the one
// place that (re)opens the printer or cash-register link. The application
// registers its main window at start-up; tests register their own.

#include <QByteArray>

class OpenPortService
{
public:
    virtual ~OpenPortService() = default;
    // Closes both drivers and opens the link the settings ask for; see the main window.
    virtual bool OpenPort(const QByteArray &aPortName, bool aPrinter) = 0;
};

// The registered service (not owned), or nullptr before the main window exists.
OpenPortService *openPortService();
// Registers svc (nullptr unregisters) and returns the previous one.
OpenPortService *setOpenPortService(OpenPortService *svc);
