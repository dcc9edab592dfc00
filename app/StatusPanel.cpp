#include "app/StatusPanel.h"

#include <QEvent>
#include <QFontMetrics>

namespace {

const QString kEllipsis(QChar(0x2026));

// A word longer than this is cut inside itself where it must be (a path, an
// address): cut at its start, it would leave nothing of it to read.
constexpr int kLongWord = StatusPanel::ReadableChars;

// The ends of the words of aText: the positions of the blanks that follow them.
QList<qsizetype> wordEnds(const QString &aText)
{
    QList<qsizetype> ends;
    for (qsizetype i = 1; i < aText.size(); ++i)
        if (aText.at(i).isSpace() && !aText.at(i - 1).isSpace())
            ends << i;
    return ends;
}

// aText up to anEnd, without the blanks and the marks that only lead on to
// what was cut (a comma, a colon, an opening bracket or quote) or that end
// a sentence the "…" goes on from.
QString leadIn(const QString &aText, qsizetype anEnd)
{
    static const QString leading = QStringLiteral(".,;:([„\"'-–");
    QString shown = aText.left(anEnd);
    while (!shown.isEmpty() && (shown.back().isSpace() || leading.contains(shown.back())))
        shown.chop(1);
    return shown;
}

// aBefore, aPart cut at a word's end with "…", and aAfter, in aWidth; a long
// word that does not fit whole is cut inside itself. Empty when not even
// aBefore + "…" + aAfter fits.
QString cutInto(const QFontMetrics &fm, int width, const QString &aBefore, const QString &aPart,
                const QString &aAfter)
{
    const auto shown = [&](const QString &cut) -> QString { return aBefore + cut + kEllipsis + aAfter; };
    const auto fits = [&](const QString &cut) { return fm.horizontalAdvance(shown(cut)) <= width; };
    if (!fits(QString()))
        return QString();
    // The longest run of whole words that fits.
    const QList<qsizetype> ends = wordEnds(aPart);
    qsizetype lo = 0, hi = ends.size(); // ends[0, lo) fit, ends[hi, size) do not
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        if (fits(leadIn(aPart, ends.at(mid))))
            lo = mid + 1;
        else
            hi = mid;
    }
    const qsizetype from = lo > 0 ? ends.at(lo - 1) : 0;
    QString best = lo > 0 ? leadIn(aPart, from) : QString();
    // The word that did not fit, when it is long: as much of it as fits.
    qsizetype wordStart = from;
    while (wordStart < aPart.size() && aPart.at(wordStart).isSpace())
        ++wordStart;
    const qsizetype wordEnd = lo < ends.size() ? ends.at(lo) : aPart.size();
    if (wordEnd - wordStart > kLongWord) {
        qsizetype a = wordStart, b = wordEnd; // aPart.left(a) fits, aPart.left(b) does not
        while (b - a > 1) {
            const qsizetype mid = (a + b) / 2;
            if (fits(aPart.left(mid)))
                a = mid;
            else
                b = mid;
        }
        if (a > wordStart)
            best = aPart.left(a);
    }
    return shown(best);
}

} // namespace

QString StatusPanel::Line::whole() const
{
    QString text;
    for (const QStringList &forms : parts)
        if (!forms.isEmpty())
            text += forms.first();
    return text;
}

StatusPanel::StatusPanel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void StatusPanel::setLine(const Line &aLine)
{
    m_line = aLine;
    fit();
}

void StatusPanel::setWholeText(const QString &aText)
{
    Line line;
    line.parts = {QStringList{aText}};
    setLine(line);
}

void StatusPanel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void StatusPanel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fit();
}

QString StatusPanel::cutAtWord(const QFontMetrics &fm, int width, const QString &aText)
{
    if (fm.horizontalAdvance(aText) <= width)
        return aText;
    return cutInto(fm, width, QString(), aText, QString());
}

QString StatusPanel::fitted(const QFontMetrics &fm, int width, const Line &aLine)
{
    const qsizetype n = aLine.parts.size();
    QList<qsizetype> form(n, 0);
    const auto partText = [&](qsizetype i) {
        const QStringList &forms = aLine.parts.at(i);
        return forms.isEmpty() ? QString() : forms.at(qMin(form.at(i), forms.size() - 1));
    };
    const auto joined = [&](qsizetype from, qsizetype to) {
        QString text;
        for (qsizetype i = from; i < to; ++i)
            text += partText(i);
        return text;
    };
    const int cut = aLine.cut >= 0 && aLine.cut < n ? aLine.cut : -1;
    // The part to cut with at least atLeast pixels of room for it; empty
    // when the rest leaves less (or nothing of it would stay).
    const auto cutPart = [&](int atLeast) -> QString {
        if (cut < 0)
            return QString();
        const QString before = joined(0, cut);
        const QString after = joined(cut + 1, n);
        if (fm.horizontalAdvance(before + kEllipsis + after) + atLeast > width)
            return QString();
        const QString shown = cutInto(fm, width, before, partText(cut), after);
        if (atLeast > 0 && shown == before + kEllipsis + after)
            return QString();
        return shown;
    };
    const int readable = cut < 0 ? 0
                                 : qMin(fm.horizontalAdvance(partText(cut)), ReadableChars * fm.averageCharWidth());
    for (qsizetype step = 0; step <= aLine.givesWay.size(); ++step) {
        if (step > 0) {
            const int p = aLine.givesWay.at(step - 1);
            if (p < 0 || p >= n || p == cut || form.at(p) + 1 >= aLine.parts.at(p).size())
                continue;
            ++form[p];
        }
        const QString text = joined(0, n);
        if (fm.horizontalAdvance(text) <= width)
            return text;
        if (const QString shown = cutPart(qMax(1, readable)); !shown.isEmpty())
            return shown;
    }
    // Nothing else can give way: the part to cut with what room there is,
    // else the line cut at its end.
    if (const QString shown = cutPart(0); !shown.isEmpty())
        return shown;
    return cutAtWord(fm, width, joined(0, n));
}

int StatusPanel::textRoom() const
{
    // As the label lays its text out: its contents less the margin, and
    // less the indent it takes (one of its own beside a frame).
    int room = contentsRect().width() - 2 * margin();
    int indent = this->indent();
    if (indent < 0 && frameWidth() > 0)
        indent = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin();
    if (indent > 0 && (alignment() & (Qt::AlignLeft | Qt::AlignRight)))
        room -= indent;
    return qMax(0, room);
}

void StatusPanel::fit()
{
    const QString whole = m_line.whole();
    const QString shown = fitted(fontMetrics(), textRoom(), m_line);
    setText(shown);
    setToolTip(shown == whole ? QString() : whole);
}
