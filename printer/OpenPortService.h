#pragma once
// The one routine that (re)opens the device links lives in the main window;
// the printer driver calls it before it checks the printer for a device
// verification. The driver knows it only through this interface: the main
// window registers itself at creation and unregisters when destroyed.

#include <QByteArray>

class OpenPortService
{
public:
    virtual ~OpenPortService();
    // Closes both drivers and opens the printer link (aPrinter true) or the
    // cash-register link on aPortName; true when the wanted link opened.
    // Errors of the drivers pass on to the caller.
    virtual bool OpenPort(const QByteArray &aPortName, bool aPrinter) = 0;
};

// Installs svc (not owned; nullptr removes it) and returns the previous one.
OpenPortService *setOpenPortService(OpenPortService *svc);
// The installed service, or nullptr when none is (tools, tests without a main window).
OpenPortService *openPortService();
