/*
 * Carries out the Currency operations that need rounding, reading or printing, keeping amounts as
 * integers in ten-thousandths. The multiply and divide operators, divRound, rounded and toString
 * all round through divRoundHalfAway, with pow10 supplying the unit for a number of decimals.
 * Products and quotients are formed in 128 bits before dividing. tryParse trims and reads the sign
 * itself and passes each digit or separator to CurrencyDigits, which builds the amount.
 */
#include "foundation/Currency.h"

#include <cmath>
#include <limits>

namespace {

// Rounds the quotient half away from zero by working on magnitudes. For -7/2, a is 7, q is 3 and
// the remainder 1 doubled is 2 >= 2, so q becomes 4 and the result is -4.
qint64 divRoundHalfAway(__int128 num, __int128 den)
{
    if (den < 0) {
        num = -num;
        den = -den;
    }
    const bool neg = num < 0;
    __int128 a = neg ? -num : num;
    __int128 q = a / den;
    if ((a % den) * 2 >= den)
        ++q;
    return qint64(neg ? -q : q);
}

qint64 pow10(int n)
{
    qint64 r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

} // namespace

Currency Currency::fromDouble(double v)
{
    return fromRaw(qint64(std::llround(v * double(Scale))));
}

// Each raw value already carries one Scale, so the product is divided by Scale once. For 1.5 *
// 2.0003: 15000 * 20003 = 300045000, which divided by 10000 is 30004.5 and rounds to 30005, that
// is 3.0005.
Currency Currency::operator*(Currency o) const
{
    return fromRaw(divRoundHalfAway(__int128(m_raw) * o.m_raw, Scale));
}

Currency Currency::operator/(Currency o) const
{
    return fromRaw(divRoundHalfAway(__int128(m_raw) * Scale, o.m_raw));
}

Currency Currency::divRound(qint64 n) const
{
    return fromRaw(divRoundHalfAway(m_raw, n));
}

Currency Currency::rounded(int decimals) const
{
    if (decimals >= 4)
        return *this;
    if (decimals < 0)
        decimals = 0;
    const qint64 unit = pow10(4 - decimals);
    return fromRaw(divRoundHalfAway(m_raw, unit) * unit);
}

bool Currency::tryParse(QStringView text, QChar sep, Currency *out)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].unicode() <= 0x20)
        ++i;
    qsizetype end = n;
    while (end > i && text[end - 1].unicode() <= 0x20)
        --end;
    bool neg = false;
    if (i < end && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        neg = text[i] == QLatin1Char('-');
        ++i;
    }
    CurrencyDigits digits;
    for (; i < end; ++i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            if (!digits.digit(c.unicode() - '0'))
                return false;
        } else if (c == sep && !digits.seenSeparator()) {
            digits.separator();
        } else {
            return false;
        }
    }
    return digits.finish(neg, out);
}

QString Currency::toString(int decimals, QChar sep) const
{
    if (decimals < 0)
        decimals = 0;
    if (decimals > 4)
        decimals = 4;
    const qint64 unit = pow10(4 - decimals);
    const qint64 r = divRoundHalfAway(m_raw, unit); // value in units of 10^-decimals
    // A value that rounds to zero prints without '-'. At two decimals, raw -5 gives r = 0 and
    // "0.00", while raw -12345 gives r = -123, a = 123 and "-1.23".
    const bool neg = r < 0;
    const quint64 a = neg ? quint64(0) - quint64(r) : quint64(r);
    const quint64 div = quint64(pow10(decimals));
    QString s;
    if (neg)
        s += QLatin1Char('-');
    s += QString::number(a / div);
    if (decimals > 0) {
        s += sep;
        s += QString::number(a % div).rightJustified(decimals, QLatin1Char('0'));
    }
    return s;
}
