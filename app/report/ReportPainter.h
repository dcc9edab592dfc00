#pragma once
// Draws prepared pages with QPainter on any paint device: the printer, the
// PDF writer, the preview's printer and plain images. The page is scaled
// into the target rectangle (the paper as the device sees it), keeping its
// proportions; a device whose paper is not A4 gets the page scaled to fit.

#include "app/report/PreparedReport.h"

#include <QImage>
#include <QRectF>
#include <QString>

class QIODevice;
class QPainter;
class QPagedPaintDevice;

namespace report {

// Draws one page into `paper`, a rectangle in the painter's device units.
void paintPage(QPainter &painter, const PreparedPage &page, const QRectF &paper);

// Draws every page on a paged device that the painter has begun on,
// starting a new device page between report pages.
void paintPages(QPainter &painter, QPagedPaintDevice &device, const PreparedReport &report);

// One page as a white image at `dpi` dots per inch.
QImage renderPage(const PreparedPage &page, qreal dpi);

// The report as a PDF document (A4, the report's title as the document
// title, the subject "Eksport do pdf"). Raises EFileError when the file
// cannot be written; an earlier file of that name is then left whole.
void exportPdf(const PreparedReport &report, const QString &fileName);
QByteArray pdfBytes(const PreparedReport &report);

} // namespace report
