/*
 * Builds what the printouts window's tabs print and save: the lines of the active tab, the titles
 * shown above them, a suggested file name, and the writing of the text to a file. The window reads
 * its controls and passes their values in; the only control used here is the print-mode dialog on
 * the search tab. Titles join their lines with CR LF, and byte fields are turned into text through
 * the Windows-1250 conversion.
 */
#include "app/PrintoutPrinting.h"

#include "app/CsvExport.h"
#include "app/SelectPrintModeForm.h"
#include "foundation/CodePage.h"
#include "foundation/RegionalFormat.h"


namespace {

const QString CRLF = QStringLiteral("\r\n");

// Dates follow the short date format of the current regional settings, so titles and file names
// change with those settings.
QString shortDate(const QDate &d)
{
    return d.toString(RegionalFormat::current().shortDateFormat);
}

} // namespace

std::optional<PrintoutLines> GetPrintoutLinesOfTab(TPrintoutTab tab, const PrintoutLines &aPrintoutsEdit,
                                                   const PrintoutLines &aRangeReportMemo,
                                                   const PrintoutLines &aReceiptMemo,
                                                   const std::function<std::optional<PrintoutLines>()> &allSearchResults,
                                                   QWidget *owner)
{
    switch (tab) {
    case TPrintoutTab::DailyReportTab: return aPrintoutsEdit;
    case TPrintoutTab::PeriodicalReportTab: return aRangeReportMemo;
    case TPrintoutTab::SearchReceiptTab: {
        TZELKBSelectPrintModeForm dialog(owner);
        // A cancelled dialog gives nothing, so no print or preview starts.
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        if (dialog.GetPrintAll())
            return allSearchResults ? allSearchResults() : std::nullopt;
        return aReceiptMemo;
    }
    // Other, like any value not listed, falls out of the switch and gives nothing.
    case TPrintoutTab::Other: break;
    }
    return std::nullopt;
}

QString DailyReportTabTitle(bool aHasCurrentRow, qint32 aPrintoutNo, const QByteArray &aFiscalNo)
{
    // Example: printout 12 of unique number ABC gives "Raport dobowy nr 12 (ABC)". With no current
    // row the title stays empty.
    if (!aHasCurrentRow)
        return QString();
    return QStringLiteral("Raport dobowy nr ") + QString::number(aPrintoutNo) + QStringLiteral(" (")
        + fromCp1250(aFiscalNo) + QLatin1Char(')');
}

QString PeriodicalReportTabTitle(const QByteArray &aFiscalNo, eRangeType aRangeType, qint32 aFromNo, qint32 aToNo,
                                 TDateTime aFromDate, TDateTime aToDate)
{
    QString t = QStringLiteral("Raport okresowy (") + fromCp1250(aFiscalNo) + QLatin1Char(')') + CRLF
        + QStringLiteral("Zakres wg ");
    // Any range type other than rtFromNumber is written as a date range.
    if (aRangeType == rtFromNumber)
        t += QStringLiteral("numerów: ") + QString::number(aFromNo) + QStringLiteral(" - ") + QString::number(aToNo);
    else
        t += QStringLiteral("dat: ") + shortDate(DateTime::toQDate(aFromDate)) + QStringLiteral(" - ")
            + shortDate(DateTime::toQDate(aToDate));
    return t;
}

QString PeriodicalReportFileName(const QByteArray &aFiscalNo, eRangeType aRangeType, qint32 aFromNo, qint32 aToNo,
                                 TDateTime aFromDate, TDateTime aToDate)
{
    QString n = QStringLiteral("Raport okresowy");
    // An empty unique number is left out, so no doubled blank appears. Numbers 1 to 10 then give
    // "Raport okresowy nr 1-10".
    if (!aFiscalNo.isEmpty())
        n += QLatin1Char(' ') + fromCp1250(aFiscalNo);
    if (aRangeType == rtFromNumber)
        n += QStringLiteral(" nr %1-%2").arg(aFromNo).arg(aToNo);
    else
        n += QLatin1Char(' ') + shortDate(DateTime::toQDate(aFromDate)) + QStringLiteral(" - ")
            + shortDate(DateTime::toQDate(aToDate));
    return n;
}

QString SearchReceiptTabTitle(const QByteArray &aFiscalNo, const SearchTitleCriteria &c)
{
    QString t = QStringLiteral("Wyniki wyszukiwania (") + fromCp1250(aFiscalNo) + QLatin1Char(')') + CRLF;
    auto add = [&t](const QString &label, const QString &value) {
        if (!value.isEmpty())
            t += label + value + CRLF;
    };
    add(QStringLiteral("Nr wydruku od: "), c.printoutNoFrom);
    add(QStringLiteral("Nr wydruku do: "), c.printoutNoTo);
    add(QStringLiteral("Zawiera tekst: "), c.text);
    add(QStringLiteral("Nr dokumentu od: "), c.docNoFrom);
    add(QStringLiteral("Nr dokumentu do: "), c.docNoTo);
    // The document type is the one line written even when it is empty, so the text always ends
    // with CR LF before the chop below.
    t += QStringLiteral("Typ dokumentu: ") + c.docType + CRLF;
    add(QStringLiteral("Zawiera towar w stawce: "), c.ptu);
    if (c.dateFrom)
        t += QStringLiteral("Data wydruku od: ") + shortDate(*c.dateFrom) + CRLF;
    if (c.dateTo)
        t += QStringLiteral("Data wydruku do: ") + shortDate(*c.dateTo) + CRLF;
    // Example: a row "  mleko " with PTU " a" adds Zawiera towar "MLEKO" w stawce A. Rows whose
    // name is blank after trimming are skipped.
    for (const auto &[item, ptu] : c.items) {
        const QString name = item.trimmed();
        if (name.isEmpty())
            continue;
        t += QStringLiteral("Zawiera towar \"") + name.toUpper() + QLatin1Char('"');
        if (!ptu.isEmpty())
            t += QStringLiteral(" w stawce ") + ptu.trimmed().toUpper();
        t += CRLF;
    }
    // Drops the final CR LF so the title has no empty last line.
    if (t.endsWith(CRLF))
        t.chop(CRLF.size());
    return t;
}

bool TabHasTextToSave(TPrintoutTab tab)
{
    return tab != TPrintoutTab::Other;
}

QString NothingToSaveMessage()
{
    return QStringLiteral("Na tej zakładce nie ma tekstu do zapisania. Znalezione dokumenty można wyeksportować "
                          "do pliku CSV.");
}

bool SavePrintoutTabText(TPrintoutTab tab, const PrintoutLines &aPrintoutsEdit, const PrintoutLines &aRangeReportMemo,
                         const QString &aFileName)
{
    if (tab != TPrintoutTab::DailyReportTab && tab != TPrintoutTab::PeriodicalReportTab)
        return false;
    // Only the daily and periodic tabs write a file; the search tab and Other give false.
    SaveByteLines(tab == TPrintoutTab::DailyReportTab ? aPrintoutsEdit : aRangeReportMemo, aFileName);
    return true;
}
