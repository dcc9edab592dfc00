#pragma once
// A panel of the main window's status line. A text longer than the panel is
// shown cut to the panel's width, ending in "…", and the whole text becomes
// the panel's tool tip; the panel follows its width as the window is sized.
// A part of the text may be named as the one to cut: the cause of a failure
// between the time it came and the next attempt, so that what follows it
// stays in sight and only the cause loses its end (the whole stands in the
// tool tip and in the box that goes with it). Where what follows is long
// (it names the window the automatic download waits for) it may come in
// shorter forms: they take its place before the cause is cut so far that
// it cannot be read.

#include <QLabel>
#include <QStringList>

class QFontMetrics;

class StatusPanel : public QLabel
{
    Q_OBJECT
public:
    explicit StatusPanel(QWidget *parent = nullptr);

    // aText, whose aCutLength characters from aCutFrom are cut first (none
    // when aCutLength is 0); aShorter: the same text with a shorter end (the
    // same up to the end of the part to cut), the longest first. What does
    // not fit then is cut at its end.
    void setWholeText(const QString &aText, qsizetype aCutFrom = 0, qsizetype aCutLength = 0,
                      const QStringList &aShorter = {});
    QString wholeText() const { return m_whole; }

    // How much of the part to cut stays at least, where the text has a
    // shorter end to give instead: about this many characters of it (or all
    // of it, when it is shorter).
    static constexpr int ReadableChars = 30;
    // What a panel aWidth pixels wide in aMetrics shows of such a text: the
    // text whole, or the first of it and its shorter forms that fits with
    // the part to cut kept readable, or else the shortest with what room
    // there is, or the shortest cut at its end.
    static QString fitted(const QFontMetrics &aMetrics, int aWidth, const QString &aText, qsizetype aCutFrom,
                          qsizetype aCutLength, const QStringList &aShorter = {});

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fit();

    QString m_whole;
    qsizetype m_cutFrom = 0;
    qsizetype m_cutLength = 0;
    QStringList m_shorter;
};
