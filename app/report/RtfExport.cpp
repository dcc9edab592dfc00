/*
 * Writes a prepared report as a single RTF byte string. It starts with a font table built from the
 * families the text items use, then the paper size with zero margins. Each page follows, with
 * every item as a frame placed absolutely on the page, and page-break paragraphs between pages.
 * Positions and sizes go from points to twips, so each frame sits where the prepared page puts it.
 * exportRtf passes the bytes to saveWholeFile.
 */
#include "app/report/RtfExport.h"

#include "app/report/ReportFileIO.h"
#include "foundation/CodePage.h"

#include <QBuffer>
#include <QImageWriter>

#include <cmath>

namespace report {

namespace {

int twips(qreal points)
{
    // 20 twips per point, rounded to nearest; 10 mm = 28.35 pt gives 567.
    return int(std::lround(points * 20));
}

// Text of a frame: RTF's own characters escaped, everything beyond ASCII as
// \uN with its Windows-1250 byte (or '?') for older readers.
QByteArray rtfText(const QString &s)
{
    QByteArray out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u >= 0x20 && u < 0x7F) {
            out += char(u);
        } else if (u < 0x20) {
            // Control characters, including tabs and line breaks, become spaces.
            out += ' ';
        } else {
            out += "\\u" + QByteArray::number(qint16(u)); // RTF takes signed 16-bit values
            const QByteArray b = toCp1250(QString(c));
            // The code-page byte is used as the fallback only when it is a single byte above 0x7F
            // and not '?'; otherwise '?' is written.
            if (b.size() == 1 && uchar(b[0]) >= 0x80 && b != "?")
                out += "\\'" + QByteArray::number(uchar(b[0]), 16).rightJustified(2, '0');
            else
                out += '?';
        }
    }
    return out;
}

QByteArray pngHex(const QImage &img)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // PNG bytes written as hexadecimal in lines of 128 digits (64 bytes), the form RTF's \pict
    // data takes.
    QImageWriter(&buf, "png").write(img);
    QByteArray hex = bytes.toHex();
    QByteArray out;
    for (qsizetype i = 0; i < hex.size(); i += 128)
        out += hex.mid(i, 128) + '\n';
    return out;
}

// A frame placed on the page, its top-left corner at r.
QByteArray frame(const QRectF &r, qreal height)
{
    // \pvpg and \phpg place the frame relative to the page. The minus sign before \absh makes the
    // height exact, and width and height are at least one twip. \sl0, \sb0 and \sa0 remove line
    // and paragraph spacing.
    return "\\pard\\plain\\pvpg\\phpg\\posx" + QByteArray::number(twips(r.x())) + "\\posy"
        + QByteArray::number(twips(r.y())) + "\\absw" + QByteArray::number(std::max(twips(r.width()), 1)) + "\\absh-"
        + QByteArray::number(std::max(twips(height), 1)) + "\\nowrap\\sl0\\sb0\\sa0";
}

} // namespace

QByteArray reportToRtf(const PreparedReport &report)
{
    // Fonts by family, in order of first use.
    QStringList families{lineFont().family, titleFont().family};
    // The line and title families come first, so the line font is \f0, the \deff0 default; any
    // other family a text item uses is appended once.
    for (const PreparedPage &page : report.pages)
        for (const ReportItem &it : page.items)
            if (it.kind == ItemKind::Text && !families.contains(it.font.family))
                families << it.font.family;

    QByteArray r = "{\\rtf1\\ansi\\ansicpg1250\\deff0\\uc1\n{\\fonttbl";
    for (int i = 0; i < families.size(); ++i) {
        // The line font is declared fixed-pitch (\fmodern) and the others \fswiss. A ';' would end
        // a font-table entry, so it becomes a space.
        const bool mono = families[i] == lineFont().family;
        r += "{\\f" + QByteArray::number(i) + (mono ? "\\fmodern" : "\\fswiss") + "\\fcharset238 "
            + rtfText(families[i]).replace(';', ' ') + ";}";
    }
    r += "}\n{\\info{\\title " + rtfText(report.title.simplified()) + "}}\n";
    // Paper size comes from the first page, or A4 in points when there are no pages. The margins
    // are zero because the frames are placed from the paper's corner.
    const QSizeF paper = report.pages.empty() ? QSizeF(mm(210), mm(297)) : report.pages.front().size;
    r += "\\paperw" + QByteArray::number(twips(paper.width())) + "\\paperh" + QByteArray::number(twips(paper.height()))
        + "\\margl0\\margr0\\margt0\\margb0\\viewkind1\n";

    for (size_t p = 0; p < report.pages.size(); ++p) {
        const PreparedPage &page = report.pages[p];
        // The page break sits in its own paragraph at 1 pt (\fs2).
        if (p > 0)
            r += "\\pard\\plain\\fs2\\page\\par\n";
        for (const ReportItem &it : page.items) {
            switch (it.kind) {
            case ItemKind::Text: {
                // Half-points rounded down, so a row never grows wider than its box.
                const int half = std::max(int(std::floor(it.font.sizePt * 2)), 2);
                // The line font's 8.25 pt is 16.5 half-points, written as \fs16, that is 8 pt.
                const char *q = it.align == TextAlign::Right ? "\\qr" : it.align == TextAlign::Center ? "\\qc" : "\\ql";
                // The box gets a little room on the right: a word processor
                // breaks a row that reaches the frame's edge exactly.
                QRectF box = it.rect;
                box.setWidth(box.width() + it.font.sizePt);
                // A right-aligned box is moved left by the same amount, so its right edge, and
                // with it the text's end, stays where the layout put it.
                if (it.align == TextAlign::Right)
                    box.translate(-it.font.sizePt, 0);
                // The index always comes from the table built above, which holds every text item's
                // family.
                r += "{" + frame(box, it.rect.height()) + q + "\\f" + QByteArray::number(families.indexOf(it.font.family))
                    + "\\fs" + QByteArray::number(half) + (it.font.bold ? "\\b" : "") + " " + rtfText(it.text)
                    + "\\par}\n";
                break;
            }
            case ItemKind::Picture: {
                if (it.picture.isNull())
                    break;
                // \picw and \pich give the image in pixels, while \picwgoal and \pichgoal give the
                // shown size in twips, so a picture the layout scaled down keeps its laid-out
                // size.
                r += "{" + frame(it.rect, it.rect.height()) + "{\\pict\\pngblip\\picw"
                    + QByteArray::number(it.picture.width()) + "\\pich" + QByteArray::number(it.picture.height())
                    + "\\picwgoal" + QByteArray::number(twips(it.rect.width())) + "\\pichgoal"
                    + QByteArray::number(twips(it.rect.height())) + "\n" + pngHex(it.picture) + "}\\par}\n";
                break;
            }
            case ItemKind::Rule: {
                const QByteArray style = it.rule == RuleStyle::Dotted   ? "\\brdrdot"
                                         : it.rule == RuleStyle::Dashed ? "\\brdrdash"
                                                                        : "\\brdrs";
                // A rule is a one-twip-high empty frame that draws only its top border. Its width
                // in twips is clamped to between 1 and 75.
                r += "{" + frame(it.rect, 1) + "\\brdrt" + style + "\\brdrw"
                    + QByteArray::number(std::clamp(twips(it.lineWidth), 1, 75)) + "\\fs2\\par}\n";
                break;
            }
            }
        }
    }
    // Closes the outer group opened by {\rtf1.
    r += "}\n";
    return r;
}

void exportRtf(const PreparedReport &report, const QString &fileName)
{
    saveWholeFile(fileName, reportToRtf(report));
}

} // namespace report
