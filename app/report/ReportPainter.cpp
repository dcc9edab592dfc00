/*
 * Turns prepared pages into QPainter drawing calls, and wraps that for paged devices, raster
 * images and in-memory PDF documents. paintPage does the drawing: it scales the page's point
 * coordinates by one factor into a target rectangle and draws each item by its kind, as text,
 * picture or rule. paintPages, renderPage and pdfBytes only pick the device and the target
 * rectangle. pdfBytes sets the writer's page size from each page before starting it, so every PDF
 * page gets its own paper. exportPdf passes the finished bytes to saveWholeFile.
 */
#include "app/report/ReportPainter.h"

#include "app/report/ReportFileIO.h"
#include "foundation/Exceptions.h"

#include <QBuffer>
#include <QFont>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace report {

namespace {

// Builds a font whose size is given in target-device pixels and converts it to points using the
// device's vertical logical DPI, or 72 without a device; at 600 dpi a 12-pixel request becomes 12
// * 72 / 600 = 1.44 pt. The line font's family gets the typewriter hint so that any substitute is
// still monospaced. The DPI is floored at 1 and the result at 0.01, which keeps the size positive
// and finite.
QFont deviceFont(const ReportFont &f, qreal pixels, const QPaintDevice *device)
{
    QFont q(f.family);
    q.setStyleHint(f.family == lineFont().family ? QFont::TypeWriter : QFont::SansSerif);
    q.setBold(f.bold);
    // The size in the device's pixels, given as points of that device so no
    // rounding to whole pixels changes the width of a printout line.
    const int dpi = device ? device->logicalDpiY() : 72;
    q.setPointSizeF(std::max(pixels * 72.0 / std::max(dpi, 1), 0.01));
    return q;
}

Qt::PenStyle penStyle(RuleStyle s)
{
    switch (s) {
    case RuleStyle::Dotted: return Qt::DotLine;
    case RuleStyle::Dashed: return Qt::DashLine;
    case RuleStyle::Solid: break;
    }
    return Qt::SolidLine;
}

int alignFlags(TextAlign a)
{
    switch (a) {
    case TextAlign::Right: return Qt::AlignRight;
    case TextAlign::Center: return Qt::AlignHCenter;
    case TextAlign::Left: break;
    }
    return Qt::AlignLeft;
}

QByteArray xmlEscaped(const QString &s)
{
    // Escaping <, > and & keeps a title from breaking the XML packet it is inserted into.
    return s.toHtmlEscaped().toUtf8();
}

// The document's title and subject as the PDF's XMP metadata.
QByteArray xmpMetadata(const QString &title)
{
    return QByteArrayLiteral("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
                             "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
                             "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
                             "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>\n"
                             "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>")
        + xmlEscaped(title)
        + QByteArrayLiteral("</rdf:li></rdf:Alt></dc:title>\n"
                            "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>Eksport do pdf"
                            "</rdf:li></rdf:Alt></dc:description>\n"
                            "</rdf:Description>\n"
                            "</rdf:RDF>\n"
                            "</x:xmpmeta>\n"
                            "<?xpacket end='w'?>");
}

// Flattens a multi-line title: CR LF pairs are replaced first so that each pair yields a single
// space, then stray LF and CR. simplified() trims the result and collapses whitespace runs, so
// "A\r\nB" becomes "A B".
QString oneLine(const QString &s)
{
    QString r = s;
    r.replace(QLatin1String("\r\n"), QLatin1String(" "));
    r.replace(QLatin1Char('\n'), QLatin1Char(' '));
    r.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return r.simplified();
}

} // namespace

void paintPage(QPainter &painter, const PreparedPage &page, const QRectF &paper)
{
    // A page with no area draws nothing, which also keeps the divisions below from dividing by
    // zero.
    if (page.size.width() <= 0 || page.size.height() <= 0)
        return;
    // The smaller ratio keeps the whole page inside the paper with its proportions; an A4 page of
    // 595.3 x 841.9 pt on 4960 x 7016 pixels gives s of about 8.33. Any spare width or height
    // stays empty at the right or bottom.
    const qreal s = std::min(paper.width() / page.size.width(), paper.height() / page.size.height());
    const QPointF o = paper.topLeft();
    // Maps a page rectangle in points to device units: scaled by s and shifted to the paper's
    // top-left corner.
    auto map = [&](const QRectF &r) { return QRectF(o.x() + r.x() * s, o.y() + r.y() * s, r.width() * s, r.height() * s); };

    // save and restore leave the caller's pen, font and hints as they were.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false); // dots stay sharp
    for (const ReportItem &it : page.items) {
        switch (it.kind) {
        case ItemKind::Text: {
            painter.setPen(Qt::black);
            // The font size is scaled by the same s as the rectangles, so the text keeps its place
            // relative to the boxes.
            painter.setFont(deviceFont(it.font, it.font.sizePt * s, painter.device()));
            // Each text is drawn on one line from the box's top, and is not clipped when it runs
            // past the box.
            painter.drawText(map(it.rect), alignFlags(it.align) | Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine,
                             it.text);
            break;
        }
        case ItemKind::Picture:
            if (!it.picture.isNull())
                painter.drawImage(map(it.rect), it.picture);
            break;
        case ItemKind::Rule: {
            // The pen scales with the page but is never thinner than one device unit, so thin
            // rules stay visible in small images; flat caps end the line exactly at the box's
            // edges.
            QPen pen(Qt::black, std::max(it.lineWidth * s, 1.0), penStyle(it.rule), Qt::FlatCap);
            painter.setPen(pen);
            const QRectF r = map(it.rect);
            // Only the box's top edge is drawn; its height plays no part.
            painter.drawLine(r.topLeft(), r.topRight());
            break;
        }
        }
    }
    painter.restore();
}

void paintPages(QPainter &painter, QPagedPaintDevice &device, const PreparedReport &report)
{
    for (size_t i = 0; i < report.pages.size(); ++i) {
        // The device already has an open first page once painting begins, so a new page starts
        // only before the second and later pages.
        if (i > 0)
            device.newPage();
        paintPage(painter, report.pages[i], QRectF(0, 0, device.width(), device.height()));
    }
}

QImage renderPage(const PreparedPage &page, qreal dpi)
{
    // The image is the page in points times dpi / 72, rounded up; at 96 dpi, A4 becomes 794 x 1123
    // pixels.
    const QSize size(int(std::ceil(page.size.width() * dpi / 72.0)), int(std::ceil(page.size.height() * dpi / 72.0)));
    // At least 1 x 1, so an empty page still yields a valid image.
    QImage img(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    // 96 dpi is 96 / 0.0254, which rounds to 3780 dots per metre.
    const int dpm = int(std::lround(dpi / 0.0254));
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // The paper rectangle is left unrounded, so the page scale is exactly dpi / 72.
    paintPage(p, page, QRectF(0, 0, page.size.width() * dpi / 72.0, page.size.height() * dpi / 72.0));
    p.end();
    return img;
}

QByteArray pdfBytes(const PreparedReport &report)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer writes into the memory buffer. painter.end() completes the document, and the
        // inner scope ends the writer before the buffer's bytes are returned.
        QPdfWriter writer(&buffer);
        const QString title = oneLine(report.title);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Przegladarka wydruków fiskalnych"));
        writer.setDocumentXmpMetadata(xmpMetadata(title));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // Without pages, an A4 size in points is used. With zero margins, writer.width() and
        // height() cover the whole sheet.
        const QSizeF first = report.pages.empty() ? QSizeF(mm(210), mm(297)) : report.pages.front().size;
        writer.setPageSize(QPageSize(first, QPageSize::Point));
        QPainter painter;
        if (!painter.begin(&writer))
            throw Exception(QStringLiteral("Nie można utworzyć dokumentu PDF."));
        for (size_t i = 0; i < report.pages.size(); ++i) {
            const PreparedPage &page = report.pages[i];
            // The first page's size is set before begin(); each later page sets its own size
            // before newPage(), so it opens on its own paper size.
            if (i > 0) {
                writer.setPageSize(QPageSize(page.size, QPageSize::Point));
                writer.newPage();
            }
            paintPage(painter, page, QRectF(0, 0, writer.width(), writer.height()));
        }
        painter.end();
    }
    return buffer.data();
}

void exportPdf(const PreparedReport &report, const QString &fileName)
{
    saveWholeFile(fileName, pdfBytes(report));
}

} // namespace report
