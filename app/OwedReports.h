#pragma once
// The daily reports of an electronic copy that a device folder is owed: the
// reports the device holds and the folder does not hold whole.
//
// What is owed is worked out anew after every download of new data
// (reckon()): every report that lies between the lowest report the folder
// holds (or has owed) and the highest it holds and that it does not hold
// whole, together with the reports the automatic download passed over (a report at
// which its ticks stopped or failed PassOverAfter times in a row). A road
// that records nothing (a report left out of an answer, a tick that failed,
// a file the device said it lacks) loses nothing: the folder and the
// device's lists show the gap.
//
// Kept in the device folder as the small UTF-8 text file FileName (written
// through the staging folder of the download that changes it). It keeps what
// only it can know: the owed reports (the one passed over at the top has
// nothing behind it yet to show the gap), the stop count, each owed report's
// failed attempts and their cause, and the reports the user gave up (the
// line "porzucone:", written by hand: no accident can give a report up). The
// file may be lost, emptied or edited: the next download works out again
// what the folder and the device's lists show. A line it cannot read is kept
// in the file as it stands and named (unreadLines()), never dropped, and so
// is a comment line a person wrote (comments()).

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>

class TOwedReports
{
public:
    // The file's name in the device folder.
    static const QString FileName;
    // A report at which the automatic download stopped in this many ticks in
    // a row is passed over by the last of them.
    static constexpr int PassOverAfter = 3;
    // The longest wait between two attempts at an owed report that keeps failing.
    static constexpr qint64 LongestRetryDelaySecs = 3600;

    // The longest file taken for a list of owed reports (the program's own,
    // every daily report owed with its cause, stays far below it).
    static constexpr qint64 MaxFileSize = 4 * 1024 * 1024;

    // The state the file of aFolder (the device folder, ending with '/')
    // holds, read whole; nothing owed when there is none. A file there that
    // cannot be read (no permission, a folder in its place, longer than
    // MaxFileSize) gives nothing owed too, and *aProblem says why (empty
    // otherwise): it is the user's to mend, and nothing writes over it.
    static TOwedReports load(const QString &aFolder, QString *aProblem = nullptr);
    // The state a file's text holds.
    static TOwedReports parse(const QByteArray &aText);
    // The file's text (UTF-8).
    QByteArray text() const;
    // Writes the file at aPath whole; false with the reason in *aError.
    bool save(const QString &aPath, QString *aError) const;

    // Nothing the file would have to say: it may go.
    bool isEmpty() const
    {
        return m_owed.isEmpty() && m_stoppedAt == 0 && m_givenUp.isEmpty() && m_unread.isEmpty()
               && m_comments.isEmpty();
    }
    // The reports owed, in ascending order.
    QList<int> owed() const { return m_owed.keys(); }
    bool owes(int aReportNo) const { return m_owed.contains(aReportNo); }
    // Owed from now on; aCause says why it did not come (kept when empty).
    void add(int aReportNo, const QString &aCause = QString());
    // Stored whole: no longer owed. True when it was.
    bool remove(int aReportNo);

    // The reports the user gave up: never owed, never asked for.
    const QList<int> &givenUp() const { return m_givenUp; }
    // The lines of the file that could not be read, as they stand.
    const QList<QByteArray> &unreadLines() const { return m_unread; }
    // The comment lines a person wrote ("# ..."), kept as they stand under
    // the program's own heading: a rewrite of the file never drops them.
    const QList<QByteArray> &comments() const { return m_comments; }

    // The report the ticks stopped at, in how many ticks in a row (0: none).
    int stoppedAt() const { return m_stoppedAt; }
    int stops() const { return m_stops; }
    // A tick stops at aReportNo once more: true when that makes it one to
    // pass over (then it is owed, with aCause, and no stop is counted any more).
    bool stopAt(int aReportNo, const QString &aCause = QString());
    // A tick that did not stop anywhere.
    void noStop() { m_stoppedAt = m_stops = 0; }

    // An owed report asked for in vain at aWhen, and why.
    void failed(int aReportNo, const QString &aCause, const QDateTime &aWhen);
    // Why an owed report did not come the last time (empty when unknown).
    QString cause(int aReportNo) const { return m_owed.value(aReportNo).cause; }
    // The attempts in a row that failed.
    int failures(int aReportNo) const { return m_owed.value(aReportNo).failures; }
    // When it was last asked for in vain (invalid: not known).
    QDateTime lastTry(int aReportNo) const { return m_owed.value(aReportNo).lastTry; }
    // True when the automatic download asks for an owed report at aNow: at
    // once after its first failure, then after 1, 2, 4 ... minutes, at
    // longest LongestRetryDelaySecs after the last attempt.
    bool due(int aReportNo, const QDateTime &aNow) const;
    // When its rest after the last failed attempt ends (the first tick from
    // then on asks for it); invalid when no attempt is known (the next one asks).
    QDateTime nextTry(int aReportNo) const;
    static qint64 retryDelaySecs(int aFailures);

    // Works out what is owed. aHeld: the reports the folder holds whole, in
    // ascending order; aDeviceTop: the highest report the device's media
    // lists name (0: none). Owed: every report the folder lacks from the
    // lowest held or owed up to the highest held (those above it are new:
    // "Nowe dane" asks for them after it), with the reports owed before that
    // the folder still lacks and that lie at most one past what the device
    // holds (the lists' top or the highest held; one past it: a report passed
    // over with nothing stored behind it yet); the reports given up excepted.
    // A stop at a report now held or owed is forgotten. The numbers dropped (owed
    // before, past what the device holds) are returned.
    QList<int> reckon(const QList<int> &aHeld, int aDeviceTop);

    // This state is what a download made of aStart, the file as it read it
    // at its start; aNow is the file as it lies now, edited meanwhile by the
    // user. Returns aNow with what the download changed (the reports it
    // stored or found owed, their attempts, the stop it counted): what the
    // user wrote meanwhile (a report given up, one typed as owed or struck
    // out, a line the program does not read) stands, as if written before
    // the download began.
    TOwedReports withEditsOf(const TOwedReports &aStart, const TOwedReports &aNow) const;

    // "nr 3", "nr 3, 7 i 12", with the rest counted beyond aShown numbers.
    static QString numbersText(const QList<int> &aReports, int aShown = 8);
    // The clock of the attempts (tests set another).
    static std::function<QDateTime()> &clock();

    bool operator==(const TOwedReports &) const = default;

private:
    struct Owed
    {
        int failures = 0;   // attempts in a row that failed
        QDateTime lastTry;  // the last of them (invalid: none)
        QString cause;      // why it did not come the last time
        bool operator==(const Owed &) const = default;
    };
    QMap<int, Owed> m_owed;
    QList<int> m_givenUp;
    QList<QByteArray> m_unread;
    QList<QByteArray> m_comments;
    int m_stoppedAt = 0;
    int m_stops = 0;
};
