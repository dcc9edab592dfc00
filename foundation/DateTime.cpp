/*
 * Converts between TDateTime values and calendar fields or Qt date and time types. A date is a
 * closed-form day number taken relative to the 1899-12-30 epoch, and a time is milliseconds as a
 * fraction of a day. Going back, split turns a value into whole days and rounded milliseconds;
 * toQDate and toQTime each run it, so toQDateTime splits twice. encodeDate and encodeTime call
 * their try forms and raise EConvertError when those return false.
 */
#include "foundation/DateTime.h"

#include "foundation/Exceptions.h"

#include <cmath>

namespace DateTime {

namespace {
constexpr qint64 MsPerDay = 86400000;
}

QDate epoch()
{
    return QDate(1899, 12, 30);
}

namespace {

// Days from 1970-01-01 of a date of the proleptic Gregorian calendar (the
// one QDate counts in), month 1..12.
constexpr qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Counts years from March so that February, with its leap day, closes the year. era is the
    // 400-year cycle of 146097 days, floored for negative years.
    y -= m <= 2 ? 1 : 0;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

constexpr qint64 EpochDays = daysFromCivil(1899, 12, 30);
// Pins the epoch offset: 1970-01-01 is day 25569 of TDateTime.
static_assert(daysFromCivil(1970, 1, 1) - EpochDays == 25569);

} // namespace

bool tryEncodeDate(int year, int month, int day, TDateTime *out)
{
    // QDate::isValid and epoch().daysTo(QDate(...)), counted in place.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    // 1900 is divisible by 100 but not by 400, so 1900-02-29 fails; 2000-02-29 passes.
    if (day > monthDays[month - 1] + (month == 2 && leap ? 1 : 0))
        return false;
    if (out)
        *out = double(daysFromCivil(year, unsigned(month), unsigned(day)) - EpochDays);
    return true;
}

bool tryEncodeTime(int hour, int minute, int second, int ms, TDateTime *out)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || ms < 0 || ms > 999)
        return false;
    if (out)
        *out = double(((hour * 60 + minute) * 60 + second) * 1000 + ms) / double(MsPerDay);
    return true;
}

TDateTime encodeDate(int year, int month, int day)
{
    TDateTime v = 0;
    if (!tryEncodeDate(year, month, day, &v))
        throw EConvertError(QStringLiteral("Niepoprawna data"));
    return v;
}

TDateTime encodeTime(int hour, int minute, int second, int ms)
{
    TDateTime v = 0;
    if (!tryEncodeTime(hour, minute, second, ms, &v))
        throw EConvertError(QStringLiteral("Niepoprawny czas"));
    return v;
}

// For example, date -1 with time 0.25 gives -1.25, which split reads back as day -1 at 06:00.
TDateTime combine(TDateTime date, TDateTime time)
{
    // Negative dates keep the time as a positive fraction away from zero.
    return date < 0 ? date - time : date + time;
}

TDateTime fromQDate(const QDate &d)
{
    // An invalid date maps to 0.0, the same value the epoch itself has.
    return d.isValid() ? double(epoch().daysTo(d)) : 0.0;
}

TDateTime fromQTime(const QTime &t)
{
    return t.isValid() ? double(t.msecsSinceStartOfDay()) / double(MsPerDay) : 0.0;
}

TDateTime fromQDateTime(const QDateTime &dt)
{
    if (!dt.isValid())
        return 0.0;
    return combine(fromQDate(dt.date()), fromQTime(dt.time()));
}

namespace {
// Splits v into (days, ms of day), rounding to the millisecond.
void split(TDateTime v, qint64 *days, qint64 *ms)
{
    const double whole = std::trunc(v);
    qint64 d = qint64(whole);
    // For example, v = 0.9999999999 rounds to 86400000 ms, which the branch below turns into 0 ms
    // of day 1.
    qint64 m = qint64(std::llround(std::fabs(v - whole) * double(MsPerDay)));
    if (m >= MsPerDay) {
        m -= MsPerDay;
        d += v < 0 ? -1 : 1;
    }
    *days = d;
    *ms = m;
}
} // namespace

QDate toQDate(TDateTime v)
{
    qint64 d, m;
    split(v, &d, &m);
    return epoch().addDays(d);
}

QTime toQTime(TDateTime v)
{
    qint64 d, m;
    split(v, &d, &m);
    return QTime::fromMSecsSinceStartOfDay(int(m));
}

QDateTime toQDateTime(TDateTime v)
{
    return QDateTime(toQDate(v), toQTime(v));
}

TDateTime now()
{
    return fromQDateTime(QDateTime::currentDateTime());
}

TDateTime today()
{
    return fromQDate(QDate::currentDate());
}

TDateTime dateOf(TDateTime v)
{
    return std::trunc(v);
}

TDateTime timeOf(TDateTime v)
{
    return std::fabs(v - std::trunc(v));
}

} // namespace DateTime
