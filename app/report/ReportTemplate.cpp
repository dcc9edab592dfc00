/*
 * Defines the band fonts and the three page set-ups the layout uses, and the rule that narrows
 * columns to fit between the margins.
 */
#include "app/report/ReportTemplate.h"

#include <algorithm>

namespace report {

ReportFont titleFont()
{
    return {QStringLiteral("Arial"), px(19), false};
}

ReportFont smallFont()
{
    return {QStringLiteral("Arial"), px(13), false};
}

ReportFont lineFont()
{
    return {QStringLiteral("Courier New"), px(11), false};
}

qreal ReportTemplate::columnWidth() const
{
    // A column count below one counts as one. For direct printing, 210 - 20 - 5 = 185 mm is split
    // in two, which gives 92.5 mm, below the designed 100 mm, so each column is 92.5 mm.
    const int n = std::max(columns, 1);
    return std::min(mm(columnWidthMm), printableWidth() / n);
}

ReportTemplate directPrintTemplate()
{
    ReportTemplate t;
    t.name = QStringLiteral("MyReport");
    t.leftMm = 20;
    t.rightMm = 5;
    t.columns = 2;
    t.columnWidthMm = 100;
    return t;
}

ReportTemplate previewNarrowTemplate()
{
    ReportTemplate t;
    t.name = QStringLiteral("MyReport");
    t.columns = 2;
    t.columnWidthMm = 100;
    return t;
}

ReportTemplate previewWideTemplate()
{
    ReportTemplate t;
    t.name = QStringLiteral("MyBigReport");
    t.columns = 1;
    t.columnWidthMm = 200;
    return t;
}

} // namespace report
