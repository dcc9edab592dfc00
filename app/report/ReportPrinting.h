#pragma once
// Printing a prepared report on paper. The system's print dialog chooses the
// printer (the system's default one at first) and the copies; the pages go
// out A4 with the paper's corner as origin, as the preview shows them.
//
// The dialog is reached through a replaceable function so that tests (which
// have no printer and nobody to press a button) can answer it: the test's
// function sets the printer up, e.g. to write a PDF file, and says whether
// the user confirmed.

#include "app/report/PreparedReport.h"

#include <functional>

class QPrinter;
class QWidget;

namespace report {

// Shows the print dialog for `printer`; true when the user chose to print.
using PrintDialogFunction = std::function<bool(QPrinter &printer, QWidget *parent)>;

// Installs f (an empty function restores the system's dialog); returns the previous one.
PrintDialogFunction setPrintDialogFunction(PrintDialogFunction f);

// Sets the printer up for the report's paper (A4 portrait, full page).
void preparePrinter(QPrinter &printer, const PreparedReport &report);

// The file the print dialog offers for printing to a PDF file: the title
// made a name every disk takes (a FAT or NTFS stick too), in the folder a
// printout was last printed to a file in, else the data folder.
QString printToFileName(const QString &title);
// Gives the printer that file name for the dialog's "print to file", the
// printer chosen (the system's default one, when there is one) unchanged.
void offerPrintToFile(QPrinter &printer, const QString &title);

// Prints every page on a printer already set up; raises Exception when the
// printer cannot start the job.
void printReport(const PreparedReport &report, QPrinter &printer);

// The print dialog, then the pages; false when the user cancelled. Printed
// to a file, the status bar names it and its folder is offered next time.
bool printWithDialog(const PreparedReport &report, QWidget *parent);

} // namespace report
