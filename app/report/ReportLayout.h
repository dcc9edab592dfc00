#pragma once
// Lays a line report out on pages. The content is the report title (lines
// separated by CR LF), the print date text and one row per printout line:
// either a text printed in the monospaced line font, or a picture.
//
// Page 1 opens with the title band: the title at the left, the print date at
// the right, a dotted and a dashed rule under them; a title taller than the
// page goes on over the next pages. Rows then fill the first column from top
// to bottom, then the next column, then the next page. A text wider than its
// column wraps onto further rows that stay together with it; a picture keeps
// its own size (one dot a screen pixel) unless it is wider or taller than a
// column, then it is scaled down to fit. Every page ends with the footer: a
// rule and "Strona N" at the right. With no rows the report is the title band
// and the footer on one page.

#include "app/report/PreparedReport.h"
#include "app/report/ReportTemplate.h"

#include <QImage>
#include <QString>

#include <vector>

namespace report {

struct ReportRow
{
    QString text;
    QImage picture; // a picture row when not null
    bool isPicture() const { return !picture.isNull(); }
};

struct ReportContent
{
    QString title;     // "[report]"
    QString printDate; // "[Date]"
    std::vector<ReportRow> rows;
};

PreparedReport layoutReport(const ReportTemplate &tpl, const ReportContent &content);

// How many characters of the line font fit across a column of the template.
int charsPerColumnRow(const ReportTemplate &tpl);
// Width of one character of the line font, in points.
qreal lineCharWidth();

} // namespace report
