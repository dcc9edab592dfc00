#pragma once
// The header strip of the program's dialogs: a bold caption and one comment
// line under it, on a light band across the top of the dialog.

#include <QWidget>

class QLabel;

class HeaderPanel : public QWidget
{
    Q_OBJECT
public:
    explicit HeaderPanel(const QString &caption, const QString &comment = QString(), QWidget *parent = nullptr);

    void setCaption(const QString &text);
    QString caption() const;
    void setComment(const QString &text);
    QString comment() const;

private:
    QLabel *m_caption;
    QLabel *m_comment;
};
