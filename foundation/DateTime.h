#pragma once
// TDateTime: a double, whole days since 1899-12-30, the fraction the time of
// day (as devices' stored files and the settings file expect). For negative
// values the fraction is still the time of day, counted forward from midnight
// of the day -trunc(v).

#include <QDate>
#include <QDateTime>
#include <QTime>

using TDateTime = double;

namespace DateTime {

// 1899-12-30, day 0.
QDate epoch();

// Composes a date or a time; false when a field is out of range
// (year 1..9999, month 1..12, a day the month has; hour 0..23, minute and
// second 0..59, ms 0..999).
bool tryEncodeDate(int year, int month, int day, TDateTime *out);
bool tryEncodeTime(int hour, int minute, int second, int ms, TDateTime *out);
// Raises EConvertError on an impossible date or time.
TDateTime encodeDate(int year, int month, int day);
TDateTime encodeTime(int hour, int minute, int second, int ms);
// Date plus time of day (days must be a whole date, t a time below 1).
TDateTime combine(TDateTime date, TDateTime time);

TDateTime fromQDate(const QDate &d);
TDateTime fromQTime(const QTime &t);
TDateTime fromQDateTime(const QDateTime &dt);
// Rounded to the millisecond. An invalid date-time gives 0.
QDate toQDate(TDateTime v);
QTime toQTime(TDateTime v);
QDateTime toQDateTime(TDateTime v);

TDateTime now();
TDateTime today();

// The whole-day part and the time-of-day part.
TDateTime dateOf(TDateTime v);
TDateTime timeOf(TDateTime v);

} // namespace DateTime
