// The report layer's pages: the title band, one or two columns of printout
// lines, the footer with the page number, wrapping of long lines, pictures at
// their own size, and every item inside the printable area of its template.

#include "GeneratedReports.h"
#include "app/report/ReportLayout.h"
#include "app/report/ReportPainter.h"
#include "foundation/CodePage.h"

#include <QImage>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace report;

namespace {

ReportContent contentOf(const QList<QByteArray> &lines, const QString &title = QStringLiteral("Raport okresowy"))
{
    ReportContent c;
    c.title = title;
    c.printDate = QStringLiteral("2024-03-05");
    for (const QByteArray &l : lines)
        c.rows.push_back({fromCp1250(l), {}});
    return c;
}

QString trimmedRight(QString s)
{
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}

// The line-font texts of the report in reading order: page by page, column
// by column (left to right), top to bottom.
QStringList lineTexts(const PreparedReport &r)
{
    QStringList out;
    for (const PreparedPage &p : r.pages) {
        std::map<std::pair<qreal, qreal>, QString> ordered; // (x, y) -> text
        for (const ReportItem &it : p.items)
            if (it.kind == ItemKind::Text && it.font == lineFont())
                ordered[{it.rect.x(), it.rect.y()}] = it.text;
        for (const auto &[pos, text] : ordered)
            out << text;
    }
    return out;
}

std::set<qreal> lineColumns(const PreparedPage &p)
{
    std::set<qreal> xs;
    for (const ReportItem &it : p.items)
        if (it.kind == ItemKind::Text && it.font == lineFont())
            xs.insert(it.rect.x());
    return xs;
}

QStringList nonBlank(const QList<QByteArray> &lines)
{
    QStringList out;
    for (const QByteArray &l : lines)
        if (!trimmedRight(fromCp1250(l)).isEmpty())
            out << trimmedRight(fromCp1250(l));
    return out;
}

void expectInsidePrintableArea(const PreparedReport &r, const ReportTemplate &t)
{
    const QRectF area(mm(t.leftMm), mm(t.topMm), t.printableWidth(), mm(t.pageHeightMm - t.topMm - t.bottomMm));
    for (size_t p = 0; p < r.pages.size(); ++p)
        for (const ReportItem &it : r.pages[p].items) {
            QRectF box = it.rect;
            if (it.kind == ItemKind::Text && it.font == lineFont()) // the text as drawn, not only its box
                box.setWidth(it.text.size() * lineCharWidth());
            const QRectF slack = area.adjusted(-0.01, -0.01, 0.01, 0.01);
            EXPECT_TRUE(slack.contains(box.topLeft()) && slack.contains(box.bottomRight()))
                << "page " << p + 1 << " item '" << it.text.toStdString() << "' at " << box.x() << "," << box.y()
                << " w " << box.width();
        }
}

} // namespace

TEST(ReportLayout, TemplatesByLineWidth)
{
    struct Case
    {
        ReportTemplate tpl;
        int columns;
        qreal columnMm;
    };
    const Case cases[] = {
        {previewNarrowTemplate(), 2, 100},
        {previewWideTemplate(), 1, 200},
        // Direct printing: two columns share the 185 mm between its margins.
        {directPrintTemplate(), 2, 92.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tpl.name.toStdString());
        EXPECT_EQ(c.tpl.columns, c.columns);
        EXPECT_NEAR(c.tpl.columnWidth(), mm(c.columnMm), 0.01);
        EXPECT_LE(mm(c.tpl.leftMm) + c.tpl.columns * c.tpl.columnWidth() + mm(c.tpl.rightMm), mm(210) + 0.01);
    }
    // A 48-character printer line fits a direct-print column; a 56-character
    // one a preview column; a wide printout's line of 100 the wide column.
    EXPECT_GE(charsPerColumnRow(directPrintTemplate()), 48);
    EXPECT_GE(charsPerColumnRow(previewNarrowTemplate()), 56);
    EXPECT_GE(charsPerColumnRow(previewWideTemplate()), 100);
}

TEST(ReportLayout, PeriodicReportFlowsThroughColumnsAndPages)
{
    const GeneratedReports texts = makeGeneratedReports(40);
    ASSERT_GT(texts.periodic.size(), 300);
    for (const ReportTemplate &t : {previewNarrowTemplate(), directPrintTemplate(), previewWideTemplate()}) {
        SCOPED_TRACE(t.name.toStdString() + " " + std::to_string(t.columns));
        const PreparedReport r = layoutReport(t, contentOf(texts.periodic));

        // Every line once, in order, nothing cut.
        EXPECT_EQ(lineTexts(r), nonBlank(texts.periodic));
        expectInsidePrintableArea(r, t);

        // Columns side by side, each filled before the next one starts.
        for (size_t p = 0; p + 1 < r.pages.size(); ++p)
            EXPECT_EQ(lineColumns(r.pages[p]).size(), size_t(t.columns)) << "page " << p + 1;

        // Every page numbered in its footer; the title only on the first.
        for (size_t p = 0; p < r.pages.size(); ++p) {
            const QStringList all = r.pageTexts(int(p));
            EXPECT_TRUE(all.contains(QStringLiteral("Strona %1").arg(p + 1)));
            EXPECT_EQ(all.contains(QStringLiteral("Raport okresowy")), p == 0);
        }

        // No page is started while the one before has room for a row.
        const qreal bottom = mm(297 - t.bottomMm) - FooterHeight;
        for (size_t p = 0; p + 1 < r.pages.size(); ++p) {
            qreal lowest = 0;
            for (const ReportItem &it : r.pages[p].items)
                if (it.kind == ItemKind::Text && it.font == lineFont() && it.rect.x() >= *lineColumns(r.pages[p]).rbegin())
                    lowest = std::max(lowest, it.rect.bottom());
            EXPECT_GT(lowest + 2 * LineRowHeight, bottom) << "page " << p + 1; // one row may be blank
        }
    }
    // Two columns need about half the pages of one.
    const size_t two = layoutReport(previewNarrowTemplate(), contentOf(texts.periodic)).pages.size();
    const size_t one = layoutReport(previewWideTemplate(), contentOf(texts.periodic)).pages.size();
    EXPECT_GE(two, 2u);
    EXPECT_NEAR(double(one) / double(two), 2.0, 0.5);
}

TEST(ReportLayout, TitleBandOnTheFirstPage)
{
    const GeneratedReports texts = makeGeneratedReports(40);
    const PreparedReport r = layoutReport(
        previewNarrowTemplate(),
        contentOf(texts.dailies.first(), QStringLiteral("Raport okresowy (ABC12345678)\r\nZakres wg numerów: 1 - 10")));
    ASSERT_EQ(r.pages.size(), 1u);
    const PreparedPage &p = r.pages.front();

    std::vector<const ReportItem *> title, date, rules;
    for (const ReportItem &it : p.items) {
        if (it.kind == ItemKind::Text && it.font == titleFont())
            title.push_back(&it);
        else if (it.kind == ItemKind::Text && it.text == QStringLiteral("2024-03-05"))
            date.push_back(&it);
        else if (it.kind == ItemKind::Rule)
            rules.push_back(&it);
    }
    ASSERT_EQ(title.size(), 2u);
    EXPECT_EQ(title[0]->text, QStringLiteral("Raport okresowy (ABC12345678)"));
    EXPECT_EQ(title[1]->text, QStringLiteral("Zakres wg numerów: 1 - 10"));
    EXPECT_NEAR(title[0]->rect.x(), mm(5), 0.01);
    ASSERT_EQ(date.size(), 1u);
    EXPECT_EQ(date[0]->align, TextAlign::Right);
    EXPECT_NEAR(date[0]->rect.right(), mm(205), 0.01);

    // A dotted and a dashed rule under the title, the footer's rule at the bottom.
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0]->rule, RuleStyle::Solid);
    EXPECT_EQ(rules[1]->rule, RuleStyle::Dotted);
    EXPECT_EQ(rules[2]->rule, RuleStyle::Dashed);
    EXPECT_GT(rules[1]->rect.y(), title[1]->rect.bottom() - 0.01);
    for (const ReportItem &it : p.items) {
        if (it.kind == ItemKind::Text && it.font == lineFont()) {
            EXPECT_GT(it.rect.y(), rules[2]->rect.y());
        }
    }
}

TEST(ReportLayout, EmptyReportIsTheTitleBandAlone)
{
    const PreparedReport r = layoutReport(previewNarrowTemplate(), contentOf({}, QStringLiteral("Wyniki")));
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pageTexts(0), (QStringList{QStringLiteral("Strona 1"), QStringLiteral("2024-03-05"), QStringLiteral("Wyniki")}));
}

TEST(ReportLayout, LongLinesWrapAndStayTogether)
{
    const int per = charsPerColumnRow(previewNarrowTemplate());
    QList<QByteArray> lines;
    // Fill the first column but one row, then a line needing three rows.
    const qreal firstColumn = (mm(297 - 10) - FooterHeight) - mm(10);
    for (int i = 0; i < int(firstColumn / LineRowHeight) - 5; ++i)
        lines << "Linia " + QByteArray::number(i);
    const QByteArray longLine = QByteArray(per, 'A') + QByteArray(per, 'B') + "CCC   ";
    lines << longLine << "koniec";
    const PreparedReport r = layoutReport(previewNarrowTemplate(), contentOf(lines, QString()));

    std::vector<const ReportItem *> parts;
    for (const ReportItem &it : r.pages.front().items)
        if (it.kind == ItemKind::Text && (it.text.startsWith(QLatin1Char('A')) || it.text.startsWith(QLatin1Char('B'))
                                          || it.text == QStringLiteral("CCC")))
            parts.push_back(&it);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0]->text, QString(per, QLatin1Char('A')));
    EXPECT_EQ(parts[2]->text, QStringLiteral("CCC")); // trailing blanks make no row of their own
    // The three rows lie one under the other in one column.
    EXPECT_EQ(parts[0]->rect.x(), parts[2]->rect.x());
    EXPECT_NEAR(parts[2]->rect.y() - parts[0]->rect.y(), 2 * LineRowHeight, 0.01);
}

TEST(ReportLayout, PicturesKeepTheirSizeUnlessTooWide)
{
    QImage small(32, 3, QImage::Format_RGB32);
    small.fill(Qt::black);
    QImage wide(384, 120, QImage::Format_RGB32); // a 58 mm printer's full-width logo
    wide.fill(Qt::black);
    ReportContent c;
    c.rows.push_back({{}, small});
    c.rows.push_back({QStringLiteral("tekst"), {}});
    c.rows.push_back({{}, wide});
    for (const ReportTemplate &t : {previewWideTemplate(), directPrintTemplate()}) {
        SCOPED_TRACE(t.name.toStdString());
        const PreparedReport r = layoutReport(t, c);
        std::vector<QRectF> pics;
        for (const ReportItem &it : r.pages.front().items)
            if (it.kind == ItemKind::Picture)
                pics.push_back(it.rect);
        ASSERT_EQ(pics.size(), 2u);
        // One dot is one screen pixel: 32 x 3 dots are 24 x 2.25 points.
        EXPECT_NEAR(pics[0].width(), 24, 0.001);
        EXPECT_NEAR(pics[0].height(), 2.25, 0.001);
        const qreal inner = t.columnWidth() - 2 * TextPadding;
        EXPECT_NEAR(pics[1].width(), std::min(px(384), inner), 0.001);
        EXPECT_NEAR(pics[1].width() / pics[1].height(), 384.0 / 120.0, 0.001);
        EXPECT_NEAR(pics[1].y(), pics[0].bottom() + LineRowHeight, 0.001);
        expectInsidePrintableArea(r, t);
    }
}

TEST(ReportLayout, PictureTallerThanAPageIsScaledToOne)
{
    QImage tall(40, 5000, QImage::Format_RGB32);
    tall.fill(Qt::black);
    ReportContent c;
    c.title = QStringLiteral("T");
    c.rows.push_back({QStringLiteral("przed"), {}});
    c.rows.push_back({{}, tall});
    const PreparedReport r = layoutReport(previewNarrowTemplate(), c);
    int pictures = 0;
    for (const PreparedPage &p : r.pages)
        for (const ReportItem &it : p.items)
            if (it.kind == ItemKind::Picture) {
                ++pictures;
                EXPECT_LE(it.rect.bottom(), mm(287) - FooterHeight + 0.01);
                EXPECT_GE(it.rect.y(), mm(10) - 0.01);
            }
    EXPECT_EQ(pictures, 1);
}

TEST(ReportLayout, TitleTallerThanAPageGoesOnOverTheNextPages)
{
    QStringList title;
    for (int i = 1; i <= 100; ++i)
        title << QStringLiteral("Zawiera towar \"TOWAR %1\" w stawce A").arg(i);
    const PreparedReport r =
        layoutReport(previewNarrowTemplate(), contentOf({"pierwsza linia", "druga linia"}, title.join(QStringLiteral("\r\n"))));
    ASSERT_GE(r.pages.size(), 3u);
    QStringList seen;
    for (size_t p = 0; p < r.pages.size(); ++p) {
        EXPECT_TRUE(r.pageTexts(int(p)).contains(QStringLiteral("Strona %1").arg(p + 1)));
        for (const ReportItem &it : r.pages[p].items) {
            if (it.kind == ItemKind::Text && it.font == titleFont()) {
                seen << it.text;
                EXPECT_LE(it.rect.bottom(), mm(287) - FooterHeight + 0.01);
            }
        }
    }
    EXPECT_EQ(seen, title);
    EXPECT_EQ(lineTexts(r), (QStringList{QStringLiteral("pierwsza linia"), QStringLiteral("druga linia")}));
}
