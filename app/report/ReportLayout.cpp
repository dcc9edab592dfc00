#include "app/report/ReportLayout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace report {

namespace {

// Points are compared with a little slack: sums of row heights are not exact.
constexpr qreal Slack = 0.01;

QFont qfontOf(const ReportFont &f, int pixelSize)
{
    QFont q(f.family);
    q.setStyleHint(f.family == lineFont().family ? QFont::TypeWriter : QFont::SansSerif);
    q.setPixelSize(pixelSize);
    q.setBold(f.bold);
    return q;
}

// Control characters would print as boxes (and have no place in the saved file).
QString printable(QString s)
{
    for (QChar &c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    return s;
}

QString trimRight(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n);
}

// Printout lines wrap at a fixed number of characters, as on the device's paper.
QStringList wrapChars(const QString &text, int perRow)
{
    const QString t = trimRight(printable(text));
    QStringList rows;
    for (qsizetype i = 0; i < t.size(); i += perRow)
        rows << t.mid(i, perRow);
    if (rows.isEmpty())
        rows << QString();
    return rows;
}

// Title lines wrap at blanks where they can, measured in the title font.
QStringList wrapWords(const QString &text, const ReportFont &font, qreal width)
{
    // Measured at 100 pixels to the point and scaled, so hinting does not count.
    const QFontMetricsF fm(qfontOf(font, 100));
    const qreal scale = font.sizePt / 100.0;
    auto fits = [&](const QString &s) { return fm.horizontalAdvance(s) * scale <= width; };

    QStringList rows;
    QString row;
    const QStringList words = trimRight(printable(text)).split(QLatin1Char(' '));
    for (const QString &word : words) {
        QString candidate = row.isEmpty() ? word : row + QLatin1Char(' ') + word;
        if (fits(candidate) || row.isEmpty()) {
            row = candidate;
        } else {
            rows << row;
            row = word;
        }
        // A word wider than the box is broken where it reaches the edge.
        while (!fits(row) && row.size() > 1) {
            qsizetype n = row.size() - 1;
            while (n > 1 && !fits(row.left(n)))
                --n;
            rows << row.left(n);
            row = row.mid(n);
        }
    }
    rows << row;
    return rows;
}

class PageBuilder
{
public:
    PageBuilder(const ReportTemplate &tpl, PreparedReport &out) : m_tpl(tpl), m_out(out) {}

    void newPage()
    {
        PreparedPage page;
        page.size = m_tpl.pageSize();
        const qreal left = mm(m_tpl.leftMm);
        m_bottom = page.size.height() - mm(m_tpl.bottomMm) - FooterHeight;

        ReportItem rule;
        rule.kind = ItemKind::Rule;
        rule.rect = QRectF(left, m_bottom, m_tpl.printableWidth(), 0);
        page.items.push_back(rule);

        ReportItem number;
        number.rect = QRectF(left, m_bottom + px(4), m_tpl.printableWidth(), SmallRowHeight);
        number.text = QStringLiteral("Strona %1").arg(m_out.pages.size() + 1);
        number.font = smallFont();
        number.align = TextAlign::Right;
        page.items.push_back(number);

        m_out.pages.push_back(std::move(page));
        m_column = 0;
        m_y = m_columnTop = mm(m_tpl.topMm);
    }

    // Moves on to the next column, or the next page after the last one.
    void nextColumn()
    {
        if (++m_column >= std::max(m_tpl.columns, 1))
            newPage();
        else
            m_y = m_columnTop;
    }

    // Makes room for h points in the current column. An empty column of a
    // page without the title band takes anything (the caller keeps h within it).
    void ensureRoom(qreal h)
    {
        for (int guard = 0; guard < 2 * std::max(m_tpl.columns, 1) + 2; ++guard) {
            if (m_y + h <= m_bottom + Slack)
                return;
            if (m_y == m_columnTop && m_columnTop == mm(m_tpl.topMm))
                return;
            nextColumn();
        }
    }

    // The height a column has on a page without the title band.
    qreal fullColumnHeight() const
    {
        return m_tpl.pageSize().height() - mm(m_tpl.bottomMm) - FooterHeight - mm(m_tpl.topMm);
    }

    void titleBand(const QString &title, const QString &date)
    {
        const qreal left = mm(m_tpl.leftMm);
        const qreal width = m_tpl.printableWidth();
        const qreal titleWidth = std::max(width - DateWidth - px(8), width / 2);

        ReportItem dateItem;
        dateItem.rect = QRectF(left + width - DateWidth, m_y + (TitleRowHeight - SmallRowHeight), DateWidth,
                               SmallRowHeight);
        dateItem.text = printable(date);
        dateItem.font = smallFont();
        dateItem.align = TextAlign::Right;
        page().items.push_back(dateItem);

        QStringList rows;
        for (const QString &line : title.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
            rows << wrapWords(line, titleFont(), titleWidth);
        for (const QString &row : rows) {
            // A title taller than the page goes on over the next pages.
            if (m_y + TitleRowHeight > m_bottom + Slack && m_y > mm(m_tpl.topMm))
                newPage();
            if (!row.isEmpty()) {
                ReportItem t;
                t.rect = QRectF(left, m_y, titleWidth, TitleRowHeight);
                t.text = row;
                t.font = titleFont();
                page().items.push_back(t);
            }
            m_y += TitleRowHeight;
        }

        m_y += px(4);
        rule(RuleStyle::Dotted);
        m_y += px(3);
        rule(RuleStyle::Dashed);
        m_y += px(6);
        if (m_y > m_bottom - LineRowHeight) // no room left for a row under the title
            newPage();
        m_columnTop = m_y;
    }

    void textRow(const QString &text)
    {
        const qreal colWidth = m_tpl.columnWidth();
        const QStringList rows = wrapChars(text, charsPerColumnRow(m_tpl));
        // The rows of one line stay in one column when the column can hold them.
        const qreal h = rows.size() * LineRowHeight;
        if (h <= fullColumnHeight())
            ensureRoom(h);
        for (const QString &row : rows) {
            ensureRoom(LineRowHeight);
            if (!row.isEmpty()) {
                ReportItem t;
                t.rect = QRectF(columnX() + TextPadding, m_y, colWidth - 2 * TextPadding, LineRowHeight);
                t.text = row;
                t.font = lineFont();
                page().items.push_back(t);
            }
            m_y += LineRowHeight;
        }
    }

    void pictureRow(const QImage &picture)
    {
        // One dot of the picture is a screen pixel, as the picture loads.
        qreal w = px(picture.width()), h = px(picture.height());
        const qreal maxW = m_tpl.columnWidth() - 2 * TextPadding;
        const qreal maxH = fullColumnHeight();
        const qreal scale = std::min({1.0, maxW / w, maxH / h});
        w *= scale;
        h *= scale;
        ensureRoom(h);
        ReportItem p;
        p.kind = ItemKind::Picture;
        p.rect = QRectF(columnX() + TextPadding, m_y, w, h);
        p.picture = picture;
        page().items.push_back(p);
        m_y += h;
    }

private:
    PreparedPage &page() { return m_out.pages.back(); }
    qreal columnX() const { return mm(m_tpl.leftMm) + m_column * m_tpl.columnWidth(); }

    void rule(RuleStyle style)
    {
        ReportItem r;
        r.kind = ItemKind::Rule;
        r.rule = style;
        r.rect = QRectF(mm(m_tpl.leftMm), m_y, m_tpl.printableWidth(), 0);
        page().items.push_back(r);
    }

    const ReportTemplate &m_tpl;
    PreparedReport &m_out;
    int m_column = 0;
    qreal m_y = 0;
    qreal m_columnTop = 0;
    qreal m_bottom = 0;
};

} // namespace

qreal lineCharWidth()
{
    // Measured once on the font the system gives for the line font, so the
    // wrapping matches what is drawn; a monospaced font's usual 0.6 em when
    // no font answers.
    static const qreal ratio = [] {
        const QFontMetricsF fm(qfontOf(lineFont(), 200));
        const qreal a = fm.horizontalAdvance(QLatin1Char('M'));
        return a > 0 && std::isfinite(a) ? a / 200.0 : 0.6;
    }();
    return ratio * lineFont().sizePt;
}

int charsPerColumnRow(const ReportTemplate &tpl)
{
    const qreal inner = tpl.columnWidth() - 2 * TextPadding;
    return std::max(1, int(std::floor(inner / lineCharWidth() + Slack)));
}

PreparedReport layoutReport(const ReportTemplate &tpl, const ReportContent &content)
{
    PreparedReport out;
    out.title = content.title;
    PageBuilder b(tpl, out);
    b.newPage();
    b.titleBand(content.title, content.printDate);
    for (const ReportRow &row : content.rows) {
        if (row.isPicture())
            b.pictureRow(row.picture);
        else
            b.textRow(row.text);
    }
    return out;
}

} // namespace report
