#include "app/report/ReportPrinting.h"

#include "app/FileChoice.h"
#include "app/report/ReportPainter.h"
#include "foundation/Exceptions.h"

#include <QDir>
#include <QFileInfo>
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

QString printToFileName(const QString &title)
{
    // A long title (the criteria of a search) is cut; what is left still has
    // to end as a FAT name may.
    QString name = FileChoice::safeFileName(title.simplified());
    if (name.size() > 120)
        name = FileChoice::safeFileName(name.left(120));
    return QDir(FileChoice::startFolder(FileChoice::Kind::Print)).filePath(name + QStringLiteral(".pdf"));
}

void offerPrintToFile(QPrinter &printer, const QString &title)
{
    // The dialog's "print to file" takes the printer's file name; setting one
    // makes the printer a PDF writer, so a printer that was one of the
    // system's is chosen again, the name kept for the dialog's file field.
    const bool native = printer.outputFormat() == QPrinter::NativeFormat;
    printer.setOutputFileName(printToFileName(title));
    if (native)
        printer.setOutputFormat(QPrinter::NativeFormat);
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
    offerPrintToFile(printer, report.title);
    const PrintDialogFunction &f = dialogFunction();
    if (!(f ? f(printer, parent) : systemPrintDialog(printer, parent)))
        return false;
    const QString file = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    printReport(report, printer);
    if (!file.isEmpty()) {
        FileChoice::remember(FileChoice::Kind::Print, file);
        FileChoice::announceWritten(file);
    }
    return true;
}

} // namespace report
