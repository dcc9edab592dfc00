#pragma once
// The daily reports of an electronic copy that a device folder is still
// owed: reports the printer or register began to send and never handed over
// whole (a report damaged in the device's own memory comes spoilt or cut at
// every request), passed over so that the reports behind them are stored,
// and asked for again, each by its own number, until one comes whole.
//
// Kept in the device folder as the small text file FileName, written whole
// (through the staging folder of the download that changes it, so that a
// report passed over is on the list in the same step as the reports stored
// behind it). Besides the list the file remembers the report at which the
// automatic download's last ticks stopped and in how many ticks in a row, so
// that a program started anew for every download (the close options) passes
// it over as one left running does. A missing file owes nothing; a line the
// reader does not know, or a number that is no daily report's, is passed
// over.

#include <QByteArray>
#include <QList>
#include <QString>

class TOwedReports
{
public:
    // The file's name in the device folder.
    static const QString FileName;
    // A report at which the automatic download stopped in this many ticks in
    // a row is passed over by the last of them.
    static constexpr int PassOverAfter = 3;

    // The state the file of aFolder (the device folder, ending with '/')
    // holds; nothing owed when there is none or it cannot be read.
    static TOwedReports load(const QString &aFolder);
    // The state a file's text holds.
    static TOwedReports parse(const QByteArray &aText);
    // The file's text.
    QByteArray text() const;
    // Writes the file at aPath whole; false with the reason in *aError.
    bool save(const QString &aPath, QString *aError) const;

    bool isEmpty() const { return m_owed.isEmpty() && m_stoppedAt == 0; }
    // The reports owed, in ascending order.
    const QList<int> &owed() const { return m_owed; }
    bool owes(int aReportNo) const { return m_owed.contains(aReportNo); }
    int highest() const { return m_owed.isEmpty() ? 0 : m_owed.last(); }
    void add(int aReportNo);
    // True when it was owed.
    bool remove(int aReportNo);

    // The report the ticks stopped at, in how many ticks in a row (0: none).
    int stoppedAt() const { return m_stoppedAt; }
    int stops() const { return m_stops; }
    // A tick stops at aReportNo once more: true when that makes it one to
    // pass over (then it is owed, and no stop is counted any more).
    bool stopAt(int aReportNo);
    // A tick that did not stop anywhere.
    void noStop() { m_stoppedAt = m_stops = 0; }

    // "nr 3", "nr 3, 7 i 12", with the rest counted beyond aShown numbers.
    static QString numbersText(const QList<int> &aReports, int aShown = 8);

    bool operator==(const TOwedReports &) const = default;

private:
    QList<int> m_owed;
    int m_stoppedAt = 0;
    int m_stops = 0;
};
