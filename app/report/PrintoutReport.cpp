/*
 * Turns printout lines into report rows and lays them out as a prepared report. Each line loses
 * its copy markers, and a picture line becomes its picture, or an empty row when the picture
 * cannot be decoded. printoutContent gathers the rows with the title and print date, and
 * preparePrintout passes them to layoutReport.
 */
#include "app/report/PrintoutReport.h"

#include "foundation/CodePage.h"
#include "foundation/Exceptions.h"
#include "foundation/RegionalFormat.h"
#include "records/ECopyMarkers.h"
#include "records/PrintoutPictures.h"

#include <QImage>

namespace report {

ReportRow printoutRow(const QByteArray &aLine)
{
    const QByteArray value = ClearMarkers(aLine);
    // Text lines are decoded from Windows-1250.
    if (!IsPictureInLine(value))
        return {fromCp1250(value), {}};
    QByteArray bmp;
    try {
        GetPictureFromLine(value, bmp);
    } catch (const EConvertError &) {
        // Damaged picture data in a stored copy must not stop the whole printout.
        bmp.clear();
    }
    // Undecodable data and a failed BMP load both end as a null image.
    QImage picture = bmp.isEmpty() ? QImage() : QImage::fromData(bmp, "BMP");
    if (picture.isNull())
        return {};
    return {{}, picture.convertToFormat(QImage::Format_RGB32)};
}

ReportContent printoutContent(const QList<QByteArray> &aLines, const QString &aTitle, const QDate &aPrintDate)
{
    ReportContent c;
    c.title = aTitle;
    // The date is formatted in the regional short date format current at call time.
    c.printDate = aPrintDate.toString(RegionalFormat::current().shortDateFormat);
    c.rows.reserve(size_t(aLines.size()));
    for (const QByteArray &l : aLines)
        c.rows.push_back(printoutRow(l));
    return c;
}

ReportTemplate previewTemplateFor(const QList<QByteArray> &aLines)
{
    // Only the first line decides the template; an empty list is narrow.
    const bool wide = !aLines.isEmpty() && aLines.first().size() >= WideLineLength;
    return wide ? previewWideTemplate() : previewNarrowTemplate();
}

PreparedReport preparePrintout(const ReportTemplate &aTemplate, const QList<QByteArray> &aLines, const QString &aTitle,
                               const QDate &aPrintDate)
{
    return layoutReport(aTemplate, printoutContent(aLines, aTitle, aPrintDate));
}

} // namespace report
