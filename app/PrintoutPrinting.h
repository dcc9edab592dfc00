#pragma once
// What the printouts window hands the main window's "Drukuj", "Podgląd
// wydruku" and "Zapisz": the lines and the title of its active tab, and the
// tab's text written to a file. The window reads its controls and calls
// these; they hold the rules, so they are the same for every caller.
//
//   tab                 lines                         title
//   "Pliki"             the printout shown            "Raport dobowy nr N (unique no.)"
//   "Raport okresowy"   the periodic report           "Raport okresowy (...)" + the range
//   "Paragony i Faktury" the user chooses in "Wybór wydruku": the document
//                       shown or every document found; the title lists the
//                       search criteria
//
// Lines are Windows-1250 bytes, one printed line each.

#include "foundation/Common.h"
#include "foundation/DateTime.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QWidget;

// The tabs of the printouts window's page control.
enum class TPrintoutTab { DailyReportTab, PeriodicalReportTab, SearchReceiptTab, Other };

using PrintoutLines = QList<QByteArray>;

// The lines to print of the active tab, or nothing. On the search tab the
// "Wybór wydruku" dialog asks first (modal, owned by `owner`): cancelled,
// nothing; "Wszystkie dokumenty", what allSearchResults gives (nothing when
// nothing was found); "Aktualny dokument", the document shown.
std::optional<PrintoutLines> GetPrintoutLinesOfTab(TPrintoutTab tab, const PrintoutLines &aPrintoutsEdit,
                                                   const PrintoutLines &aRangeReportMemo,
                                                   const PrintoutLines &aReceiptMemo,
                                                   const std::function<std::optional<PrintoutLines>()> &allSearchResults,
                                                   QWidget *owner);

// "Pliki": "Raport dobowy nr " + the current row's printout number + " (" +
// unique number + ")" when the file list has a current row; else empty.
QString DailyReportTabTitle(bool aHasCurrentRow, qint32 aPrintoutNo, const QByteArray &aFiscalNo);

// "Raport okresowy (" + unique number + ")", CR LF, "Zakres wg numerów: a - b"
// or "Zakres wg dat: d1 - d2" (the short date format).
QString PeriodicalReportTabTitle(const QByteArray &aFiscalNo, eRangeType aRangeType, qint32 aFromNo, qint32 aToNo,
                                 TDateTime aFromDate, TDateTime aToDate);
// The file name a save of the periodic report suggests: the unique number and
// the range ("Raport okresowy ABC1234567890 nr 1-10", or by dates
// "... 2025-03-01 - 2025-03-31"), without an extension.
QString PeriodicalReportFileName(const QByteArray &aFiscalNo, eRangeType aRangeType, qint32 aFromNo, qint32 aToNo,
                                 TDateTime aFromDate, TDateTime aToDate);

// The search tab's criteria as its controls show them.
struct SearchTitleCriteria
{
    QString printoutNoFrom, printoutNoTo; // edits
    QString text;                        // "Zawiera tekst"
    QString docNoFrom, docNoTo;          // edits
    QString docType;                     // the type combo's text
    QString ptu;                         // "Zawiera towar w stawce"
    std::optional<QDate> dateFrom, dateTo; // set when their tick box is ticked
    // The item grid's rows: "Towar" and "PTU" cells.
    QList<std::pair<QString, QString>> items;
};

// "Wyniki wyszukiwania (" + unique number + ")", then one line per criterion
// that is set, lines joined by CR LF, none at the end.
QString SearchReceiptTabTitle(const QByteArray &aFiscalNo, const SearchTitleCriteria &aCriteria);

// Whether "Zapisz" has a text to write on the tab: the file shown, the
// periodic report and the found documents.
bool TabHasTextToSave(TPrintoutTab tab);
// What the main window says instead of asking for a file name when the tab has none.
QString NothingToSaveMessage();

// Writes the tab's text: "Pliki" the printout shown, "Raport okresowy" the
// periodic report, each line followed by CR LF, written whole. Another tab
// writes nothing and gives false. Raises EFileError when the file cannot be written.
bool SavePrintoutTabText(TPrintoutTab tab, const PrintoutLines &aPrintoutsEdit, const PrintoutLines &aRangeReportMemo,
                         const QString &aFileName);
