#pragma once
// The page set-ups the report layer lays printout lines out on, and the
// fonts and band sizes they share. A template is A4 portrait with its own
// margins and one or two columns of printout lines; the title band opens the
// first page, the page footer closes every page.
//
// Lengths are in points (1/72 inch) from the paper's top-left corner; band
// sizes that were designed in screen pixels (1/96 inch) are converted with px().

#include <QSizeF>
#include <QString>

namespace report {

inline constexpr qreal mm(qreal v) { return v * 72.0 / 25.4; }
inline constexpr qreal px(qreal v) { return v * 0.75; }

struct ReportFont
{
    QString family;
    qreal sizePt = 10;
    bool bold = false;

    bool operator==(const ReportFont &o) const = default;
};

// Fonts of the bands: the title "Arial" 19 px, the print date and the page
// number "Arial" 13 px, the printout lines "Courier New" 11 px.
ReportFont titleFont();
ReportFont smallFont();
ReportFont lineFont();

// Heights of one text row of each font.
inline constexpr qreal TitleRowHeight = px(22);
inline constexpr qreal SmallRowHeight = px(16);
inline constexpr qreal LineRowHeight = px(13);
// Blank kept between a column's edge and the text in it.
inline constexpr qreal TextPadding = px(2);
// The print date's box at the right of the title band.
inline constexpr qreal DateWidth = mm(50);
// The page footer: a rule on top, "Strona N" under it.
inline constexpr qreal FooterHeight = px(24);

struct ReportTemplate
{
    QString name;               // "MyReport" or "MyBigReport"
    qreal pageWidthMm = 210;
    qreal pageHeightMm = 297;
    qreal leftMm = 5, rightMm = 5, topMm = 10, bottomMm = 10;
    int columns = 1;
    qreal columnWidthMm = 200;  // as designed

    QSizeF pageSize() const { return {mm(pageWidthMm), mm(pageHeightMm)}; }
    // Width between the left and right margins.
    qreal printableWidth() const { return mm(pageWidthMm - leftMm - rightMm); }
    // The designed column width, narrowed when the columns would not fit
    // between the margins: no column ever runs off the paper.
    qreal columnWidth() const;
};

// The main window's direct printing: margins 20/5/10/10 mm, two columns
// designed 100 mm wide. 20 + 2 x 100 + 5 mm is wider than A4, so the columns
// share the 185 mm between the margins.
ReportTemplate directPrintTemplate();
// The preview of narrow printouts: margins 5/5/10/10 mm, two columns of 100 mm.
ReportTemplate previewNarrowTemplate();
// The preview of wide printouts: margins 5/5/10/10 mm, one column of 200 mm.
ReportTemplate previewWideTemplate();

// A printout previews in the wide template when its first line has this many
// characters or more (only the first line is measured).
inline constexpr int WideLineLength = 60;

} // namespace report
