/*
 * Builds a header strip: a white-filled background from its own palette and a vertical layout
 * holding a bold caption label over a comment label indented 12 more pixels. The setters and
 * getters read and write those two labels' text directly, so the labels are its only state.
 */
#include "app/HeaderPanel.h"

#include <QLabel>
#include <QVBoxLayout>

HeaderPanel::HeaderPanel(const QString &caption, const QString &comment, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Header"));
    // Without auto-fill the Window colour set below would not be painted behind the labels.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xFF));
    setPalette(pal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(2);
    m_caption = new QLabel(caption, this);
    QFont f = m_caption->font();
    f.setBold(true);
    m_caption->setFont(f);
    m_comment = new QLabel(comment, this);
    m_comment->setContentsMargins(12, 0, 0, 0);
    layout->addWidget(m_caption);
    layout->addWidget(m_comment);
}

void HeaderPanel::setCaption(const QString &text)
{
    m_caption->setText(text);
}

QString HeaderPanel::caption() const
{
    return m_caption->text();
}

void HeaderPanel::setComment(const QString &text)
{
    m_comment->setText(text);
}

QString HeaderPanel::comment() const
{
    return m_comment->text();
}
