#pragma once
// A window whose content the main window's "Drukuj" and "Podgląd wydruku"
// print. The main window asks the active MDI child (the widget inside the
// sub-window) for this interface; a child without it prints nothing.
//
// The printouts window implements it with the lines and the title of its
// active tab (see PrintoutPrinting.h).

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class PrintableWindow
{
public:
    virtual ~PrintableWindow() = default;

    // The printout lines of the active view, Windows-1250 bytes, one printed
    // line each; nothing when there is nothing to print or the user cancelled
    // a question about what to print. The caller works on its own copy.
    virtual std::optional<QList<QByteArray>> GetPrintoutLines() = 0;
    // The report title printed at the top of the first page; lines separated
    // by CR LF; may be empty.
    virtual QString GetReportTitle() = 0;
};
