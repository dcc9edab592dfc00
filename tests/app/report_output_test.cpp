// What the report layer writes: PDF documents (read back with poppler's
// pdftotext and pdfinfo), page images, HTML and RTF exports holding every
// line, and saved previews that reopen as the same pages. The files are kept
// in <build>/printing/ to be looked at.

#include "GeneratedReports.h"
#include "app/report/Fp3File.h"
#include "app/report/HtmlExport.h"
#include "app/report/ReportLayout.h"
#include "app/report/ReportPainter.h"
#include "app/report/RtfExport.h"
#include "foundation/CodePage.h"
#include "records/WrongFileFormat.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace report;

namespace {

// Every file the tests write goes under the directory named by VX_BUILD plus "/printing". If the
// variable is unset the path becomes "/printing". The result of mkpath is ignored, so a directory
// that cannot be made shows up later as a failed write.
QString outputDir()
{
    const QString dir = QString::fromLocal8Bit(qgetenv("VX_BUILD")) + QStringLiteral("/printing");
    QDir().mkpath(dir);
    return dir;
}

// Gives an empty string if the program cannot start, runs past 60 seconds or exits non-zero. The
// callers' contains() checks then fail with the empty output printed, rather than the test
// crashing.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool havePoppler()
{
    // PDF tests skip themselves unless both poppler tools are on PATH; the other tests in this
    // file run without them.
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
}

ReportContent contentOf(const QList<QByteArray> &lines, const QString &title)
{
    ReportContent c;
    c.title = title;
    c.printDate = QStringLiteral("2024-03-05");
    for (const QByteArray &l : lines)
        c.rows.push_back({fromCp1250(l), {}});
    return c;
}

// The PDF text check below compares after simplified(), so trimming both ends here is enough.
// Lines that are only blanks are dropped because they leave nothing on the page.
QStringList nonBlank(const QList<QByteArray> &lines)
{
    QStringList out;
    for (const QByteArray &l : lines) {
        const QString t = fromCp1250(l).trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

// Share of dark dots in a rectangle of the image.
double ink(const QImage &img, const QRect &area)
{
    // Clipping to the image lets callers pass rectangles that run past the page edge. A rectangle
    // wholly outside gives an empty intersection, all stays 0 and the result is 0, not a division
    // by zero. Example: 200 dots with 5 of gray below 128 gives 0.025.
    const QRect r = area & img.rect();
    qint64 dark = 0, all = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x, ++all)
            if (qGray(img.pixel(x, y)) < 128)
                ++dark;
    return all ? double(dark) / double(all) : 0;
}

QRect mmRect(qreal x, qreal y, qreal w, qreal h, qreal dpi)
{
    // Truncates toward zero. For example, 10 mm at 100 dpi is 10 / 25.4 * 100 = 39.37, so 39
    // pixels.
    auto d = [dpi](qreal v) { return int(v / 25.4 * dpi); };
    return {d(x), d(y), d(w), d(h)};
}

QImage logo()
{
    QImage img(64, 24, QImage::Format_RGB32);
    img.fill(Qt::white);
    // An 8-dot checkerboard, 8 by 3 squares with the top-left one black. A misplaced or scaled
    // picture therefore shows up dot by dot in the comparison below.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 64; ++x)
            if ((x / 8 + y / 8) % 2 == 0)
                img.setPixel(x, y, qRgb(0, 0, 0));
    return img;
}

// A small report with every kind of item: Polish letters, the characters
// markup languages reserve, a picture, several pages.
PreparedReport mixedReport()
{
    ReportContent c;
    c.title = QStringLiteral("Raport dobowy nr 12 (ABC12345678)\r\nZażółć gęślą jaźń <&> {\\}");
    c.printDate = QStringLiteral("2024-03-05");
    c.rows.push_back({QStringLiteral("ŁÓDŹ  Sp. z o.o. \"Żuraw\" <b>&amp;</b> {rtf\\par}"), {}});
    c.rows.push_back({{}, logo()});
    // arg(i, 4) pads the number to four places, so i = 3 gives "Pozycja    3   4.50 zł". That is
    // 400 rows, enough for several pages in two columns.
    for (int i = 0; i < 400; ++i)
        c.rows.push_back({QStringLiteral("Pozycja %1   %2 zł").arg(i, 4).arg(i * 1.5, 0, 'f', 2), {}});
    return layoutReport(previewNarrowTemplate(), c);
}

} // namespace

TEST(ReportOutput, PdfOfDailyAndPeriodicReports)
{
    if (!havePoppler())
        GTEST_SKIP() << "pdftotext/pdfinfo not installed";
    struct Case
    {
        const char *name;
        int width;
        bool periodic;
        ReportTemplate tpl;
        QString title;
    };
    const Case cases[] = {
        {"periodic_w40", 40, true, previewNarrowTemplate(), QStringLiteral("Raport okresowy (ABC12345678)\r\nZakres wg numerów: 1 - 10")},
        {"periodic_w64", 64, true, previewWideTemplate(), QStringLiteral("Raport okresowy (ABC12345678)\r\nZakres wg numerów: 1 - 10")},
        {"daily_w48", 48, false, previewNarrowTemplate(), QStringLiteral("Raport dobowy nr 3 (ABC12345678)")},
        {"direct_w48", 48, true, directPrintTemplate(), QStringLiteral("Raport okresowy (ABC12345678)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const GeneratedReports texts = makeGeneratedReports(c.width);
        const QList<QByteArray> &lines = c.periodic ? texts.periodic : texts.dailies.at(2);
        // Checks that the generator honoured the width, since the no-ink check below assumes lines
        // exactly c.width characters wide.
        ASSERT_EQ(lines.first().size(), c.width);
        const PreparedReport r = layoutReport(c.tpl, contentOf(lines, c.title));
        const QString pdf = outputDir() + QStringLiteral("/%1.pdf").arg(QLatin1String(c.name));
        exportPdf(r, pdf);

        const QString info = run(QStringLiteral("pdfinfo"), {pdf});
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(r.pages.size())))) << info.toStdString();
        // A4 is 595 x 841.89 points, so either rounding of the height is accepted.
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)")))) << info.toStdString();
        // Only the first line of a title split by CRLF is expected as the document title.
        EXPECT_TRUE(info.contains(QStringLiteral("Title:           ") + c.title.section(QStringLiteral("\r\n"), 0, 0)));
        const QString meta = run(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), pdf});
        EXPECT_TRUE(meta.contains(QStringLiteral("<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>Eksport do pdf")))
            << meta.toStdString();

        // Page by page: the page number, the title on the first page, the lines.
        QStringList all;
        for (size_t p = 1; p <= r.pages.size(); ++p) {
            const QString text = run(QStringLiteral("pdftotext"),
                                     {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(p),
                                      QStringLiteral("-l"), QString::number(p), pdf, QStringLiteral("-")});
            EXPECT_TRUE(text.contains(QStringLiteral("Strona %1").arg(p))) << "page " << p;
            // The title's first line must appear on page 1 only, matching the layout rule that the
            // title band is not repeated.
            EXPECT_EQ(text.contains(c.title.section(QStringLiteral("\r\n"), 0, 0)), p == 1) << "page " << p;
            all << text;
        }
        // pdftotext lays the text out again: blanks between words may differ.
        const QString whole = all.join(QString()).simplified();
        for (const QString &line : nonBlank(lines))
            EXPECT_TRUE(whole.contains(line.simplified())) << line.toStdString();

        // The first page as an image: two columns of text side by side, or one wide one.
        const qreal dpi = 100;
        const QImage page = renderPage(r.pages.front(), dpi);
        page.save(outputDir() + QStringLiteral("/%1_page1.png").arg(QLatin1String(c.name)));
        const qreal left = c.tpl.leftMm;
        // Converts the column width from points (72 per inch) back to millimetres for mmRect.
        const qreal colMm = c.tpl.columnWidth() * 25.4 / 72;
        EXPECT_GT(ink(page, mmRect(left, 40, colMm, 200, dpi)), 0.01);
        bool twoColumns = false;
        for (const ReportItem &it : r.pages.front().items)
            twoColumns |= it.kind == ItemKind::Text && it.font == lineFont() && it.rect.x() > mm(left) + c.tpl.columnWidth() / 2;
        // Only a two-column template with more than 80 lines is expected to reach the second
        // column on page 1.
        EXPECT_EQ(twoColumns, c.tpl.columns == 2 && lines.size() > 80);
        // The ink check probes 2 mm into where the second column would be, so it must agree with
        // what the layout items say.
        EXPECT_EQ(ink(page, mmRect(left + colMm + 2, 40, 60, 200, dpi)) > 0.01, twoColumns);
        // Beyond the lines' width (plus the right margin) no ink at all.
        const qreal used = c.width * lineCharWidth() * 25.4 / 72 + 1;
        const qreal lastColumn = left + (c.tpl.columns - 1) * colMm;
        // From 1 mm past the text of the last column to 1 mm before the 210 mm page edge, the page
        // must be blank.
        EXPECT_EQ(ink(page, mmRect(lastColumn + used + 1, 40, 210 - lastColumn - used - 2, 200, dpi)), 0.0);
    }
}

TEST(ReportOutput, PageImageDrawsPicturesDotForDot)
{
    ReportContent c;
    c.rows.push_back({{}, logo()});
    const PreparedReport r = layoutReport(previewWideTemplate(), c);
    const ReportItem *pic = nullptr;
    for (const ReportItem &it : r.pages.front().items)
        if (it.kind == ItemKind::Picture)
            pic = &it;
    ASSERT_NE(pic, nullptr);
    // At 96 dpi a dot of the picture is one pixel of the page image.
    const QImage page = renderPage(r.pages.front(), 96);
    // At 96 dpi one pixel is 72 / 96 = 0.75 points, so dividing the picture's point position by
    // 0.75 gives its pixel origin.
    const QPoint o(qRound(pic->rect.x() / 0.75), qRound(pic->rect.y() / 0.75));
    int same = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 64; ++x)
            same += (qGray(page.pixel(o.x() + x, o.y() + y)) < 128) == (qGray(logo().pixel(x, y)) < 128);
    // Allows up to 2 * (64 + 24) = 176 mismatched dots, roughly one blurred dot along each edge.
    EXPECT_GE(same, 64 * 24 - 2 * (64 + 24)); // the edges may blur by a dot
    EXPECT_EQ(ink(page, QRect(o.x() + 64 + 2, o.y(), 40, 24)), 0.0);
    EXPECT_EQ(ink(page, QRect(o.x(), o.y() + 24 + 2, 64, 10)), 0.0);
}

TEST(ReportOutput, SavedPreviewReopensAsTheSamePages)
{
    const PreparedReport r = mixedReport();
    ASSERT_GE(r.pages.size(), 2u);
    const QString file = outputDir() + QStringLiteral("/mixed.fp3");
    saveFp3(r, file);
    const PreparedReport back = loadFp3(file);
    EXPECT_EQ(back.title, r.title);
    ASSERT_EQ(back.pages.size(), r.pages.size());
    for (size_t p = 0; p < r.pages.size(); ++p)
        EXPECT_TRUE(back.pages[p] == r.pages[p]) << "page " << p + 1;
    // Drawn the same, too.
    EXPECT_EQ(renderPage(back.pages[0], 72), renderPage(r.pages[0], 72));
    // Written again, byte for byte the same file.
    EXPECT_EQ(writeFp3(back), writeFp3(r));
}

TEST(ReportOutput, BrokenSavedPreviewsAreRefused)
{
    const QByteArray good = writeFp3(mixedReport());
    // Changes only the first occurrence of from in a copy of the good file; the check beside it
    // records a failure if the text is not there.
    auto replaced = [&](const char *from, const char *to) {
        QByteArray b = good;
        const qsizetype i = b.indexOf(from);
        EXPECT_GE(i, 0) << from;
        return b.replace(i, qsizetype(strlen(from)), to);
    };
    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *message;
    };
    // Each case needs only a fragment of the EWrongFileFormat message, so the wording around it
    // can change.
    const Case cases[] = {
        {"empty", QByteArray(), "nie jest plik podglądu"},
        {"other program's binary file", QByteArray("FR3\x00\x01\x02\xff", 7), "nie jest plik podglądu"},
        {"other XML", "<?xml version=\"1.0\"?><report/>", "nie jest plik podglądu"},
        {"newer version", replaced("version=\"1\"", "version=\"7\""), "nowszej wersji"},
        {"no version", replaced("version=\"1\"", "version=\"x\""), "wersji"},
        {"truncated", good.left(good.size() / 2), "uszkodzony"},
        {"coordinate not a number", replaced(" x=\"", " x=\"nan"), "uszkodzony"},
        {"coordinate far away", replaced(" y=\"", " y=\"99999999"), "uszkodzony"},
        {"negative page", replaced("width=\"595", "width=\"-595"), "uszkodzony"},
        {"unknown align", replaced("align=\"left\"", "align=\"justify\""), "uszkodzony"},
        {"unknown element", replaced("<rule ", "<circle "), "uszkodzony"},
        {"picture not base64", replaced("<picture x", "<picture q=\"1\" x").replace(">iVBOR", ">i*BOR"), "uszkodzony"},
        {"picture not an image", replaced(">iVBOR", ">AAAA"), "uszkodzony"},
        {"no pages", "<preparedReport format=\"przegladarka-fp3\" version=\"1\"><title/></preparedReport>", "brak stron"},
        {"title with markup", replaced("<title>", "<title><b/>"), "uszkodzony"},
        {"document type", "<!DOCTYPE r [<!ENTITY a \"aaaaaaaa\">]><preparedReport format=\"przegladarka-fp3\" version=\"1\">&a;</preparedReport>", "uszkodzony"},
        {"text outside", replaced("<title>", "śmieci<title>"), "uszkodzony"},
        {"second root", good + "<preparedReport/>", "uszkodzony"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Only EWrongFileFormat is caught, so any other exception escapes and fails the test.
            readFp3(c.bytes);
            ADD_FAILURE() << "accepted";
        } catch (const EWrongFileFormat &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
        }
    }
    // Through the file: the message names the file.
    const QString file = outputDir() + QStringLiteral("/broken.fp3");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 100 bytes of a valid file is a truncated one. Through loadFp3 the message must also name the
    // path.
    f.write(good.left(100));
    f.close();
    try {
        loadFp3(file);
        ADD_FAILURE() << "accepted";
    } catch (const EWrongFileFormat &e) {
        EXPECT_TRUE(e.message().contains(file)) << e.message().toStdString();
    }
}

TEST(ReportOutput, HtmlHoldsEveryLine)
{
    const GeneratedReports texts = makeGeneratedReports(40);
    ReportContent c = contentOf(texts.periodic, QStringLiteral("Raport okresowy (ABC12345678)"));
    // The picture row at index 3 contributes no span text. The markup row after it is expected
    // right after the first three non-blank lines.
    c.rows.insert(c.rows.begin() + 3, ReportRow{{}, logo()});
    c.rows.insert(c.rows.begin() + 4, ReportRow{QStringLiteral("<b>&amp;\"zł\"</b>"), {}});
    const PreparedReport r = layoutReport(previewNarrowTemplate(), c);
    const QByteArray html = reportToHtml(r);
    QFile out(outputDir() + QStringLiteral("/periodic_w40.html"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(html);

    // The texts of the spans, unescaped, in order.
    QStringList spans;
    // Captures only span bodies without nested tags, so any escaping failure breaks the match
    // instead of slipping through.
    static const QRegularExpression span(QStringLiteral("<span[^>]*>([^<]*)</span>"));
    for (auto m = span.globalMatch(QString::fromUtf8(html)); m.hasNext();) {
        QString t = m.next().captured(1);
        t.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"));
        // &amp; is undone last so that "&amp;lt;" becomes "&lt;", not "<". For example
        // "&lt;b&gt;&amp;amp;&quot;zł&quot;" returns to "<b>&amp;\"zł\"".
        t.replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&amp;"), QLatin1String("&"));
        spans << t.trimmed();
    }
    QStringList expected = nonBlank(texts.periodic);
    expected.insert(3, QStringLiteral("<b>&amp;\"zł\"</b>"));
    // A subsequence check: spans such as the title, date and page numbers that are not in expected
    // are stepped over.
    int next = 0;
    for (const QString &s : spans)
        if (next < expected.size() && s == expected[next])
            ++next;
    // value() gives an empty string once every line is matched, so the message is safe to build.
    EXPECT_EQ(next, expected.size()) << "missing from the HTML: " << expected.value(next).toStdString();
    EXPECT_EQ(html.count("class=\"page\""), qsizetype(r.pages.size()));
    EXPECT_EQ(html.count("src=\"data:image/png;base64,iVBOR"), 1);
    EXPECT_TRUE(html.contains("<meta charset=\"utf-8\">"));
}

namespace {

// The text of an RTF document, one line per paragraph: what a reader of
// the format would show, enough to check the writer (groups of destinations
// such as fonts, pictures and document info are skipped).
QStringList rtfParagraphs(const QByteArray &rtf)
{
    QStringList paras;
    QString cur;
    struct Group
    {
        bool skip;
        int uc;
    };
    std::vector<Group> stack{{false, 1}};
    int pendingSkip = 0;
    for (qsizetype i = 0; i < rtf.size();) {
        const char c = rtf[i];
        Group &g = stack.back();
        if (c == '{') {
            stack.push_back(g);
            ++i;
        } else if (c == '}') {
            if (stack.size() > 1)
                stack.pop_back();
            ++i;
        } else if (c == '\\') {
            const char n = i + 1 < rtf.size() ? rtf[i + 1] : 0;
            if (n == '\\' || n == '{' || n == '}') {
                if (pendingSkip > 0)
                    --pendingSkip;
                else if (!g.skip)
                    cur += QLatin1Char(n);
                i += 2;
            } else if (n == '\'') {
                if (pendingSkip > 0)
                    --pendingSkip;
                else if (!g.skip)
                    cur += fromCp1250(QByteArray::fromHex(rtf.mid(i + 2, 2)));
                i += 4;
            } else if (n == '*') {
                // \* marks an unknown destination, so everything in that group is skipped.
                g.skip = true;
                i += 2;
            } else {
                qsizetype j = i + 1;
                while (j < rtf.size() && std::isalpha(uchar(rtf[j])))
                    ++j;
                const QByteArray word = rtf.mid(i + 1, j - i - 1);
                qsizetype k = j;
                // A control word's argument is an optional minus sign and digits, and one
                // following space is its delimiter, not text.
                if (k < rtf.size() && (rtf[k] == '-' || std::isdigit(uchar(rtf[k]))))
                    ++k;
                while (k < rtf.size() && std::isdigit(uchar(rtf[k])))
                    ++k;
                const int arg = rtf.mid(j, k - j).toInt();
                if (k < rtf.size() && rtf[k] == ' ')
                    ++k;
                i = k;
                if (word == "fonttbl" || word == "pict" || word == "info" || word == "colortbl")
                    g.skip = true;
                else if (word == "uc")
                    g.uc = arg;
                else if (word == "u" && !g.skip) {
                    cur += QChar(char16_t(arg < 0 ? arg + 65536 : arg));
                    pendingSkip = g.uc;
                } else if ((word == "par" || word == "page") && !g.skip) {
                    paras << cur;
                    cur.clear();
                }
            }
        } else {
            // Raw CR and LF in RTF are not text and do not count toward the fallback characters.
            if (c != '\r' && c != '\n') {
                if (pendingSkip > 0)
                    --pendingSkip;
                else if (!g.skip)
                    cur += QLatin1Char(c);
            }
            ++i;
        }
    }
    // Text after the last \par is kept as a final paragraph.
    if (!cur.isEmpty())
        paras << cur;
    return paras;
}

} // namespace

TEST(ReportOutput, RtfHoldsEveryLine)
{
    const PreparedReport r = mixedReport();
    const QByteArray rtf = reportToRtf(r);
    QFile out(outputDir() + QStringLiteral("/mixed.rtf"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(rtf);

    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1250"));
    // Unescaped braces must balance: count('{') - count("\\{") equals count('}') - count("\\}"),
    // rearranged.
    EXPECT_EQ(rtf.count('{'), rtf.count('}') + rtf.count("\\{") - rtf.count("\\}"));
    for (char c : rtf)
        EXPECT_LT(uchar(c), 0x80) << "RTF is 7-bit text";
    EXPECT_EQ(rtf.count("{\\pict\\pngblip"), 1);
    // \page separates pages, so there is one fewer than the pages.
    EXPECT_EQ(rtf.count("\\page"), qsizetype(r.pages.size() - 1));

    QStringList paras;
    for (const QString &p : rtfParagraphs(rtf))
        if (!p.trimmed().isEmpty())
            paras << p;
    QStringList expected;
    for (size_t p = 0; p < r.pages.size(); ++p)
        expected << r.pageTexts(int(p));
    // Every page text becomes one paragraph, in page order with nothing extra, once blank
    // paragraphs are dropped.
    EXPECT_EQ(paras, expected);
    EXPECT_TRUE(paras.contains(QStringLiteral("ŁÓDŹ  Sp. z o.o. \"Żuraw\" <b>&amp;</b> {rtf\\par}")));
    EXPECT_TRUE(paras.contains(QStringLiteral("Zażółć gęślą jaźń <&> {\\}")));
}
