#pragma once
// A panel of the main window's status line. A text longer than the panel is
// shown shortened to what the panel draws, measured in the panel's own font
// against the room its label really has (followed as the window is sized,
// the font or the style changes), and the whole text becomes the panel's
// tool tip. A line may come in parts (StatusPanel::Line): one part, the
// cause of a failure, loses its end first, down to what can still be read;
// then the other parts take their shorter forms or go, in the order the
// line names. Nothing is cut inside a word where a word's end leaves room
// (a single word wider than the panel, such as a long path, is cut where
// it must be); what was cut ends in "…".

#include <QLabel>
#include <QList>
#include <QStringList>

class QFontMetrics;

class StatusPanel : public QLabel
{
    Q_OBJECT
public:
    explicit StatusPanel(QWidget *parent = nullptr);

    // A line in parts, each in its forms, the longest first. The parts are
    // joined as they stand (each carries the blank it needs before it); a
    // part whose last form is empty may go altogether.
    struct Line
    {
        QList<QStringList> parts;
        // The part that loses its end first (at a word's end), -1 none.
        int cut = -1;
        // The order in which the other parts give way: each entry takes
        // that part to its next form; one part may come more than once.
        QList<int> givesWay;
        // Every part in its first form: what the tool tip says.
        QString whole() const;
    };

    void setLine(const Line &aLine);
    // A text of one part, cut at its end where it must be.
    void setWholeText(const QString &aText);
    QString wholeText() const { return m_line.whole(); }

    // How much of the part to cut stays at least while another part can
    // still give way: about this many characters of it (or all of it, when
    // it is shorter).
    static constexpr int ReadableChars = 30;
    // What aWidth pixels in aMetrics show of aLine: the line whole; else,
    // taking each shorter form in turn, the first that fits with the part
    // to cut whole or still readable; else the shortest with its cut part
    // cut to the room there is; else the shortest cut at a word's end.
    static QString fitted(const QFontMetrics &aMetrics, int aWidth, const Line &aLine);
    // aText cut at the end of a word so that with "…" it takes at most
    // aWidth pixels; a first word wider than that is cut inside itself.
    // Empty when not even "…" fits.
    static QString cutAtWord(const QFontMetrics &aMetrics, int aWidth, const QString &aText);
    // The room the label draws its text in (its contents less margin and indent).
    int textRoom() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fit();

    Line m_line;
};
