/*
 * Turns the printable window behind an MDI child into a printout or a preview. Both paths take the
 * window's lines, return early when it gives none, mark a working copy with AddKopiaTitle, and
 * then pair that copy with the window's title. Printing prepares the lines in the direct-print
 * template and hands them to the print dialog; previewing fills a new preview form.
 */
#include "app/PrintActions.h"

#include "app/MyPreviewForm.h"
#include "app/PrintableWindow.h"
#include "app/WorkspaceActivation.h"
#include "app/report/PrintoutReport.h"
#include "app/report/ReportPrinting.h"
#include "records/PrintoutPictures.h"

#include <QMdiSubWindow>

PrintableWindow *printableOf(QWidget *aChild)
{
    // A sub-window wraps its content, and the interface is on the inner widget, so that widget is
    // the one tested.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(aChild))
        aChild = sub->widget();
    return dynamic_cast<PrintableWindow *>(aChild);
}

bool PrintPrintable(PrintableWindow *aWindow, QList<QByteArray> &aStringList, QString &aReportTitle,
                    QWidget *aDialogParent)
{
    if (!aWindow)
        return false;
    const std::optional<QList<QByteArray>> lines = aWindow->GetPrintoutLines();
    if (!lines)
        return false;
    QList<QByteArray> copy = *lines;
    aStringList.clear();
    AddKopiaTitle(copy);
    // The caller's list ends up holding the marked copy, not the window's own lines.
    aStringList = copy;
    aReportTitle = aWindow->GetReportTitle();
    const report::PreparedReport r =
        report::preparePrintout(report::directPrintTemplate(), aStringList, aReportTitle);
    return report::printWithDialog(r, aDialogParent);
}

TMyPreviewForm *PreviewPrintable(PrintableWindow *aWindow, QWidget *aOwner,
                                 const std::function<void(QWidget *)> &addChild)
{
    if (!aWindow)
        return nullptr;
    const std::optional<QList<QByteArray>> lines = aWindow->GetPrintoutLines();
    if (!lines)
        return nullptr;
    QList<QByteArray> copy = *lines;
    auto *preview = new TMyPreviewForm(aOwner);
    WorkspaceActivation::setOpenedFrom(preview, dynamic_cast<QWidget *>(aWindow));
    if (addChild)
        addChild(preview);
    AddKopiaTitle(copy);
    preview->AddLines(copy);
    preview->ReportTitle = aWindow->GetReportTitle();
    preview->ShowReport();
    return preview;
}
