#pragma once
// Printout lines as a report: each line becomes a row the way the report's
// "data" value is given: the electronic copy's marker characters blanked,
// and a picture line (folded from a picture block) drawn as its picture in
// place of its text. The title is the report's "[report]", the print date
// (the day the report is prepared, short date format) its "[Date]".
//
// The preview lays a printout out one column wide when its first line has
// 60 characters or more, else in two columns; direct printing always uses
// its two-column template.
//
// Lines are Windows-1250 bytes, one printed line each.

#include "app/report/PreparedReport.h"
#include "app/report/ReportLayout.h"
#include "app/report/ReportTemplate.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

namespace report {

// The row of one line. A picture line whose data is no picture prints as an empty row.
ReportRow printoutRow(const QByteArray &aLine);
ReportContent printoutContent(const QList<QByteArray> &aLines, const QString &aTitle, const QDate &aPrintDate);

// "MyBigReport" (one 200 mm column) when the first line has 60 characters or
// more, else "MyReport" (two 100 mm columns); an empty list is narrow.
ReportTemplate previewTemplateFor(const QList<QByteArray> &aLines);

PreparedReport preparePrintout(const ReportTemplate &aTemplate, const QList<QByteArray> &aLines, const QString &aTitle,
                               const QDate &aPrintDate = QDate::currentDate());

} // namespace report
