#pragma once
// What the program tells a person of the reports a device folder is owed
// (app/OwedReports.h), in the automatic download's box and in the e-copy
// window: what the device or the link said at the last attempt, in its own
// words (a printer that answers it has not got the file is not said to
// hold it), the attempts that failed, when the automatic download asks
// for the report next (its rest after each failure, not the next tick),
// and what the person can do about it.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TOwedReports;

namespace OwedReportsText {

// A cause as the device, the link or the read-out said it, to follow a
// colon: one line, its first letter small (an abbreviation's stays), no
// full stop at its end.
QString clause(const QString &aCause);

// The moment aWhen as a person reads it against aNow: "o 12:37:05", with
// its date where it is not aNow's day.
QString when(const QDateTime &aWhen, const QDateTime &aNow);

// Why report aReportNo is owed, as the list knows it: its last attempt's
// cause (aCauseNow, this download's, where there is one), how many
// attempts in a row failed and when the last one was ("drukarka nie ma
// tego pliku (nieudane próby z rzędu: 4, ostatnia o 12:29:05)"); for a
// report nobody has asked for yet, that the folder lacks it.
QString why(const TOwedReports &aOwed, int aReportNo, const QDateTime &aNow, const QString &aCauseNow = QString());

// When the automatic download asks for it next: "przy następnej próbie"
// once its rest is over, else "nie wcześniej niż o 12:37:05 (przerwa 4 min
// po 4 nieudanych próbach z rzędu)".
QString nextAsk(const TOwedReports &aOwed, int aReportNo, const QDateTime &aNow);

// How the automatic download spaces the attempts, what asks at once, how
// to read a report by hand and how to give one up: aCount reports, the
// first aFirst, listed in the device folder aFolder.
QString whatToDo(int aCount, int aFirst, const QString &aFolder);

// What a download's rewrite of the list file in aFolder dropped, a
// sentence said once: numbers past everything the device holds. (A
// person's comment lines are kept.)
QStringList dropped(const QList<int> &aNumbers, const QString &aFolder);

// The most of a line of the list file a message quotes.
inline constexpr qsizetype QuotedLineMax = 300;

} // namespace OwedReportsText
