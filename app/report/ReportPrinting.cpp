#include "app/report/ReportPrinting.h"

#include "app/report/ReportPainter.h"
#include "foundation/Exceptions.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

namespace report {

namespace {

bool systemPrintDialog(QPrinter &printer, QWidget *parent)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Drukuj"));
    return dialog.exec() == QDialog::Accepted;
}

PrintDialogFunction &dialogFunction()
{
    static PrintDialogFunction f;
    return f;
}

} // namespace

PrintDialogFunction setPrintDialogFunction(PrintDialogFunction f)
{
    PrintDialogFunction prev = std::move(dialogFunction());
    dialogFunction() = std::move(f);
    return prev;
}

void preparePrinter(QPrinter &printer, const PreparedReport &report)
{
    const QSizeF paper = report.pages.empty() ? QSizeF(mm(210), mm(297)) : report.pages.front().size;
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(paper, QPageSize::Point), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    printer.setDocName(report.title.simplified());
}

void printReport(const PreparedReport &report, QPrinter &printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        throw Exception(QStringLiteral("Nie można rozpocząć drukowania na drukarce „%1”.").arg(printer.printerName()));
    paintPages(painter, printer, report);
    painter.end();
}

bool printWithDialog(const PreparedReport &report, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(printer, report);
    const PrintDialogFunction &f = dialogFunction();
    if (!(f ? f(printer, parent) : systemPrintDialog(printer, parent)))
        return false;
    printReport(report, printer);
    return true;
}

} // namespace report
