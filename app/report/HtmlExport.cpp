/*
 * Builds a single HTML document from a prepared report. Each page becomes an absolutely positioned
 * white box of the paper's size in points. Texts become spans, pictures become img elements with
 * base64 PNG data, and rules become zero-height divs with a top border. reportToHtml builds the
 * text, and exportHtml saves it through saveWholeFile.
 */
#include "app/report/HtmlExport.h"

#include "app/report/ReportFileIO.h"

#include <QBuffer>
#include <QImageWriter>
#include <QLocale>

namespace report {

namespace {

QString pt(qreal v)
{
    // Two decimals in the C locale, so 12.5 becomes "12.50pt".
    return QString::number(v, 'f', 2) + QLatin1String("pt");
}

// Rules pass false: their line is drawn by border-top, not by a height.
QString box(const QRectF &r, bool withHeight = true)
{
    QString s = QLatin1String("left:") + pt(r.x()) + QLatin1String(";top:") + pt(r.y()) + QLatin1String(";width:")
        + pt(r.width());
    if (withHeight)
        s += QLatin1String(";height:") + pt(r.height());
    return s;
}

QString fontFamily(const ReportFont &f)
{
    // The line font falls back to monospace, all others to sans-serif; removing quotes keeps the
    // family from closing the quoted CSS name.
    const QString generic = f.family == lineFont().family ? QStringLiteral("monospace") : QStringLiteral("sans-serif");
    return QLatin1Char('\'') + QString(f.family).remove(QLatin1Char('\'')).toHtmlEscaped() + QLatin1String("',")
        + generic;
}

const char *alignCss(TextAlign a)
{
    switch (a) {
    case TextAlign::Right: return "right";
    case TextAlign::Center: return "center";
    case TextAlign::Left: break;
    }
    return "left";
}

const char *ruleCss(RuleStyle s)
{
    switch (s) {
    case RuleStyle::Dotted: return "dotted";
    case RuleStyle::Dashed: return "dashed";
    case RuleStyle::Solid: break;
    }
    return "solid";
}

QByteArray pngBase64(const QImage &img)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter(&buf, "png").write(img);
    return bytes.toBase64();
}

} // namespace

QByteArray reportToHtml(const PreparedReport &report)
{
    QString h;
    h += QLatin1String("<!DOCTYPE html>\n<html lang=\"pl\">\n<head>\n<meta charset=\"utf-8\">\n<title>");
    // simplified() turns the CR LF of a title with several lines into single blanks.
    h += report.title.simplified().toHtmlEscaped();
    h += QLatin1String("</title>\n<style>\n"
                       "body{background:#808080;margin:0;padding:8pt 0}\n"
                       ".page{position:relative;background:#fff;margin:0 auto 8pt auto;overflow:hidden}\n"
                       ".page span{position:absolute;white-space:pre;line-height:1.15;color:#000;overflow:visible}\n"
                       ".page img{position:absolute;image-rendering:pixelated}\n"
                       ".page div{position:absolute;height:0}\n"
                       "</style>\n</head>\n<body>\n");
    for (const PreparedPage &page : report.pages) {
        h += QLatin1String("<div class=\"page\" style=\"width:") + pt(page.size.width()) + QLatin1String(";height:")
            + pt(page.size.height()) + QLatin1String("\">\n");
        for (const ReportItem &it : page.items) {
            switch (it.kind) {
            case ItemKind::Text:
                h += QLatin1String("<span style=\"") + box(it.rect) + QLatin1String(";font-family:")
                    + fontFamily(it.font) + QLatin1String(";font-size:") + pt(it.font.sizePt)
                    + (it.font.bold ? QLatin1String(";font-weight:bold") : QLatin1String()) + QLatin1String(";text-align:")
                    + QLatin1String(alignCss(it.align)) + QLatin1String("\">") + it.text.toHtmlEscaped()
                    + QLatin1String("</span>\n");
                break;
            case ItemKind::Picture:
                h += QLatin1String("<img alt=\"\" style=\"") + box(it.rect) + QLatin1String("\" src=\"data:image/png;base64,")
                    + QString::fromLatin1(pngBase64(it.picture)) + QLatin1String("\">\n");
                break;
            case ItemKind::Rule:
                h += QLatin1String("<div style=\"") + box(it.rect, false) + QLatin1String(";border-top:")
                    + pt(it.lineWidth) + QLatin1Char(' ') + QLatin1String(ruleCss(it.rule))
                    + QLatin1String(" #000\"></div>\n");
                break;
            }
        }
        h += QLatin1String("</div>\n");
    }
    h += QLatin1String("</body>\n</html>\n");
    // UTF-8 matches the charset declared in the head.
    return h.toUtf8();
}

void exportHtml(const PreparedReport &report, const QString &fileName)
{
    saveWholeFile(fileName, reportToHtml(report));
}

} // namespace report
