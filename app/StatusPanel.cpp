#include "app/StatusPanel.h"

#include <QEvent>
#include <QFontMetrics>

StatusPanel::StatusPanel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void StatusPanel::setWholeText(const QString &aText, qsizetype aCutFrom, qsizetype aCutLength)
{
    m_whole = aText;
    m_cutFrom = qBound<qsizetype>(0, aCutFrom, aText.size());
    m_cutLength = qBound<qsizetype>(0, aCutLength, aText.size() - m_cutFrom);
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

void StatusPanel::fit()
{
    const QFontMetrics fm = fontMetrics();
    // A pixel or two for what joining the parts changes in their widths.
    const int width = contentsRect().width() - 2 * margin() - 2;
    QString shown = m_whole;
    if (fm.horizontalAdvance(m_whole) > width) {
        if (m_cutLength > 0) {
            const QString before = m_whole.left(m_cutFrom);
            const QString after = m_whole.mid(m_cutFrom + m_cutLength);
            const int room = width - fm.horizontalAdvance(before) - fm.horizontalAdvance(after);
            const QString cut = fm.elidedText(m_whole.mid(m_cutFrom, m_cutLength), Qt::ElideRight, room);
            // Some of the cut part stays, else the whole line is cut at its end.
            if (cut.size() > 1)
                shown = before + cut + after;
        }
        if (fm.horizontalAdvance(shown) > width)
            shown = fm.elidedText(m_whole, Qt::ElideRight, width);
    }
    setText(shown);
    setToolTip(shown == m_whole ? QString() : m_whole);
}
