#pragma once
// A panel of the main window's status line. A text longer than the panel is
// shown cut to the panel's width, ending in "…", and the whole text becomes
// the panel's tool tip; the panel follows its width as the window is sized.
// A part of the text may be named as the one to cut: the cause of a failure
// between the time it came and the next attempt, so that what follows it
// stays in sight and only the cause loses its end (the whole stands in the
// tool tip and in the box that goes with it).

#include <QLabel>

class StatusPanel : public QLabel
{
    Q_OBJECT
public:
    explicit StatusPanel(QWidget *parent = nullptr);

    // aText, whose aCutLength characters from aCutFrom are cut first (none
    // when aCutLength is 0); what does not fit then is cut at its end.
    void setWholeText(const QString &aText, qsizetype aCutFrom = 0, qsizetype aCutLength = 0);
    QString wholeText() const { return m_whole; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fit();

    QString m_whole;
    qsizetype m_cutFrom = 0;
    qsizetype m_cutLength = 0;
};
