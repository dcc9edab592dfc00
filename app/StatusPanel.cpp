#include "app/StatusPanel.h"

#include <QEvent>
#include <QFontMetrics>

StatusPanel::StatusPanel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void StatusPanel::setWholeText(const QString &aText, qsizetype aCutFrom, qsizetype aCutLength,
                               const QStringList &aShorter)
{
    m_whole = aText;
    m_cutFrom = qBound<qsizetype>(0, aCutFrom, aText.size());
    m_cutLength = qBound<qsizetype>(0, aCutLength, aText.size() - m_cutFrom);
    m_shorter = aShorter;
    fit();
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

QString StatusPanel::fitted(const QFontMetrics &fm, int width, const QString &aText, qsizetype aCutFrom,
                            qsizetype aCutLength, const QStringList &aShorter)
{
    if (fm.horizontalAdvance(aText) <= width)
        return aText;
    const QString part = aText.mid(aCutFrom, aCutLength);
    const int readable = qMin(fm.horizontalAdvance(part), ReadableChars * fm.averageCharWidth());
    // The text with the part cut into the room the rest leaves it; empty
    // when no more than its "…" would stay.
    const auto cutInto = [&](const QString &line, int atLeast) -> QString {
        if (aCutLength <= 0)
            return QString();
        const QString before = line.left(aCutFrom);
        const QString after = line.mid(aCutFrom + aCutLength);
        const int room = width - fm.horizontalAdvance(before) - fm.horizontalAdvance(after);
        if (room < atLeast)
            return QString();
        QString shown;
        // Joined, the parts may take a pixel or two more than apart.
        for (int slack = 0; slack < 2; ++slack) {
            const int over = shown.isEmpty() ? 0 : fm.horizontalAdvance(shown) - width;
            const QString cut = fm.elidedText(part, Qt::ElideRight, room - over);
            if (cut.size() <= 1)
                return QString();
            shown = before + cut + after;
            if (fm.horizontalAdvance(shown) <= width)
                return shown;
        }
        return QString();
    };
    const QStringList lines = QStringList{aText} + aShorter;
    for (const QString &line : lines) {
        if (fm.horizontalAdvance(line) <= width)
            return line;
        if (const QString shown = cutInto(line, readable); !shown.isEmpty())
            return shown;
    }
    // None keeps the part readable: the shortest, with what room there is.
    if (const QString shown = cutInto(lines.last(), 0); !shown.isEmpty())
        return shown;
    return fm.elidedText(lines.last(), Qt::ElideRight, width);
}

void StatusPanel::fit()
{
    // A pixel or two for what joining the parts changes in their widths.
    const int width = contentsRect().width() - 2 * margin() - 2;
    const QString shown = fitted(fontMetrics(), width, m_whole, m_cutFrom, m_cutLength, m_shorter);
    setText(shown);
    setToolTip(shown == m_whole ? QString() : m_whole);
}
