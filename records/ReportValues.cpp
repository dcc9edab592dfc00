#include "records/ReportValues.h"

#include "foundation/Common.h"
#include "foundation/Delphi.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace ReportValues {

// A plain amount reads the same whatever the regional decimal mark: the
// general reading tries the regional mark first and then takes a '.' for it,
// so '.' is the mark here. Such texts are what devices send, thousands of
// times per report, so they skip the string the general reading builds.
bool tryPlainAmount(const QByteArray &aText, bool *aReadable, Currency *aValue)
{
    // The same reading as Currency::tryParse with '.', on the bytes.
    constexpr qsizetype MaxPlain = 48;
    const char *t = aText.constData();
    const qsizetype n = aText.size();
    if (n > MaxPlain)
        return false;
    qsizetype i = 0, end = n;
    while (i < end && t[i] >= 0 && t[i] <= ' ')
        ++i;
    while (end > i && t[end - 1] >= 0 && t[end - 1] <= ' ')
        --end;
    bool readable = true;
    bool neg = false;
    if (i < end && (t[i] == '-' || t[i] == '+')) {
        neg = t[i] == '-';
        ++i;
    }
    CurrencyDigits digits;
    for (; i < end; ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9') {
            if (readable && !digits.digit(c - '0'))
                readable = false;
        } else if (c == '.') {
            if (digits.seenSeparator())
                return false; // a second '.': not a plain amount
            digits.separator();
        } else if (c == '-' || c == '+' || (c >= 0 && c <= ' ')) {
            readable = false; // a plain amount's characters, in the wrong place
        } else {
            return false;
        }
    }
    if (readable)
        readable = digits.finish(neg, aValue);
    *aReadable = readable;
    return true;
}

Currency Curr(const QByteArray &aText)
{
    bool readable = false;
    Currency v;
    if (tryPlainAmount(aText, &readable, &v) && readable)
        return v;
    return MyStrToCurr(Latin1(aText));
}

Currency Curr0(const QByteArray &aText)
{
    bool readable = false;
    Currency v;
    if (tryPlainAmount(aText, &readable, &v))
        return readable ? v : Currency();
    return MyStrToCurrDef(Latin1(aText), Currency());
}

namespace {

// Writes v's decimal digits ending just before end; returns the first digit.
char *digitsBefore(char *end, quint64 v)
{
    do {
        *--end = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    return end;
}

// The amount with `decimals` decimals (2 or 4) and '.', rounded half away
// from zero, '-' only when the rounded amount is below zero: the text
// Currency::toString gives, built straight into bytes (amounts are written
// hundreds of thousands of times per periodic report). Written to end just
// before `end`; returns where it starts (at most 24 bytes before end).
char *fixedChars(char *end, Currency aValue, int decimals)
{
    const qint64 unit = decimals == 2 ? 100 : 1;
    const qint64 raw = aValue.raw();
    const quint64 mag = raw < 0 ? quint64(0) - quint64(raw) : quint64(raw);
    quint64 q = mag / quint64(unit);
    if ((mag % quint64(unit)) * 2 >= quint64(unit) && unit > 1)
        ++q;
    const quint64 div = decimals == 2 ? 100 : 10000;
    char *p = end;
    quint64 frac = q % div;
    for (int i = 0; i < decimals; ++i) {
        *--p = char('0' + frac % 10);
        frac /= 10;
    }
    *--p = '.';
    p = digitsBefore(p, q / div);
    if (raw < 0 && q != 0)
        *--p = '-';
    return p;
}

QByteArray fixedText(Currency aValue, int decimals)
{
    char buf[32];
    char *end = buf + sizeof buf;
    const char *p = fixedChars(end, aValue, decimals);
    return QByteArray(p, end - p);
}

// Two digits of v at p.
void put2(char *p, int v)
{
    p[0] = char('0' + v / 10 % 10);
    p[1] = char('0' + v % 10);
}

// "dd-mm-yyyy" of a date with a four-digit year into p (10 bytes); false
// for any other date, which the general formatting takes.
bool putDate(char *p, const QDate &d)
{
    int y = 0, m = 0, day = 0;
    d.getDate(&y, &m, &day);
    if (!d.isValid() || y < 1000 || y > 9999)
        return false;
    put2(p, day);
    p[2] = '-';
    put2(p + 3, m);
    p[5] = '-';
    put2(p + 6, y / 100);
    put2(p + 8, y % 100);
    return true;
}

} // namespace

QByteArray Money(Currency aValue)
{
    return fixedText(aValue, 2);
}

qsizetype MoneyChars(Currency aValue, char *aBuffer)
{
    char buf[MoneyCharsMax];
    char *end = buf + sizeof buf;
    const char *p = fixedChars(end, aValue, 2);
    std::memcpy(aBuffer, p, size_t(end - p));
    return end - p;
}

QByteArray ExactText(Currency aValue)
{
    if (aValue.rounded(2) == aValue)
        return Money(aValue);
    return fixedText(aValue, 4);
}

void AddAmount(QByteArray &aField, Currency aValue)
{
    aField = ExactText(Curr0(aField) + aValue);
}

void AddCount(QByteArray &aField, qint64 aValue)
{
    aField = IntToStrB(StrToInt64Def(aField, 0) + aValue);
}

void AddInt(qint32 &aField, qint64 aValue)
{
    aField = qint32(std::clamp<qint64>(qint64(aField) + aValue, INT32_MIN, INT32_MAX));
}

QByteArray DateText(TDateTime aDate)
{
    const QDate d = DateTime::toQDate(aDate);
    char buf[10];
    if (putDate(buf, d))
        return QByteArray(buf, sizeof buf);
    return ToLatin1(d.toString(QStringLiteral("dd-MM-yyyy")));
}

// The device's own date and time as it stored them: no time zone takes part
// (a local date-time would consult the zone, and move a time inside a
// daylight-saving gap).
QByteArray DateTimeText(TDateTime aDate)
{
    const QDate d = DateTime::toQDate(aDate);
    const QTime t = DateTime::toQTime(aDate);
    char buf[16];
    if (putDate(buf, d)) {
        buf[10] = ' ';
        put2(buf + 11, t.hour());
        buf[13] = ':';
        put2(buf + 14, t.minute());
        return QByteArray(buf, sizeof buf);
    }
    return ToLatin1(QDateTime(d, t, Qt::UTC).toString(QStringLiteral("dd-MM-yyyy HH:mm")));
}

QByteArray TwoNumbers(qint32 aFirst, qint32 aSecond)
{
    return QByteArray::number(aFirst).rightJustified(10, ' ') + ' ' + QByteArray::number(aSecond).rightJustified(10, ' ');
}

qint32 IntDef(const QByteArray &aText, qint32 aDefault)
{
    return StrToIntDef(aText, aDefault);
}

} // namespace ReportValues
