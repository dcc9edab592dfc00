#pragma once
// Amounts: signed 64-bit ten-thousandths, exact integer arithmetic. Never pass
// an amount through double on its way between text and text.

#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <limits>

class Currency
{
public:
    static constexpr qint64 Scale = 10000;

    constexpr Currency() = default;
    static constexpr Currency fromRaw(qint64 tenThousandths) { Currency c; c.m_raw = tenThousandths; return c; }
    static constexpr Currency fromInt(qint64 units) { return fromRaw(units * Scale); }
    // Nearest amount to a double (half away from zero); for display-only values.
    static Currency fromDouble(double v);

    constexpr qint64 raw() const { return m_raw; }
    double toDouble() const { return double(m_raw) / double(Scale); }
    constexpr bool isZero() const { return m_raw == 0; }

    constexpr Currency operator-() const { return fromRaw(-m_raw); }
    constexpr Currency operator+(Currency o) const { return fromRaw(m_raw + o.m_raw); }
    constexpr Currency operator-(Currency o) const { return fromRaw(m_raw - o.m_raw); }
    constexpr Currency &operator+=(Currency o) { m_raw += o.m_raw; return *this; }
    constexpr Currency &operator-=(Currency o) { m_raw -= o.m_raw; return *this; }
    constexpr Currency operator*(qint64 n) const { return fromRaw(m_raw * n); }
    // Product and quotient of amounts, rounded half away from zero to 4 decimals
    // (128-bit intermediate, no overflow for any amount a device prints).
    Currency operator*(Currency o) const;
    Currency operator/(Currency o) const; // o must not be zero
    // Divides by an integer, rounding half away from zero; n must not be zero.
    Currency divRound(qint64 n) const;
    // Rounds to the given number of decimals (0..4), half away from zero.
    Currency rounded(int decimals) const;

    constexpr auto operator<=>(const Currency &) const = default;

    // Strict reader: optional blanks, optional sign, digits with at most one
    // decimal separator `sep` (at least one digit in all), optional blanks.
    // More than four decimals round half away from zero. No thousands separators.
    static bool tryParse(QStringView text, QChar sep, Currency *out);

    // Fixed text with `decimals` decimals (0..4), `sep` as the decimal mark,
    // '-' for negatives, rounded half away from zero; no thousands separators.
    QString toString(int decimals = 2, QChar sep = QLatin1Char('.')) const;

private:
    qint64 m_raw = 0;
};

// The digits of an amount taken one at a time, as Currency::tryParse takes
// them: the whole part bounded, four decimals kept, the fifth rounding half
// away from zero. The caller decides what a separator or a blank is.
class CurrencyDigits
{
public:
    // False when the whole part grows past what an amount holds.
    bool digit(int d)
    {
        ++m_digits;
        if (!m_seenSep) {
            m_whole = m_whole * 10 + d;
            return m_whole <= (__int128(1) << 62);
        }
        if (m_fracDigits < 4) {
            m_frac = m_frac * 10 + d;
            ++m_fracDigits;
        } else if (m_roundDigit < 0) {
            m_roundDigit = d;
        }
        return true;
    }
    void separator() { m_seenSep = true; }
    bool seenSeparator() const { return m_seenSep; }

    // The amount; false without a digit or past the range.
    bool finish(bool negative, Currency *out) const
    {
        if (m_digits == 0)
            return false;
        qint64 frac = m_frac;
        for (int i = m_fracDigits; i < 4; ++i)
            frac *= 10;
        __int128 raw = m_whole * Currency::Scale + frac;
        if (m_roundDigit >= 5)
            ++raw;
        if (raw > std::numeric_limits<qint64>::max())
            return false;
        if (out)
            *out = Currency::fromRaw(negative ? -qint64(raw) : qint64(raw));
        return true;
    }

private:
    __int128 m_whole = 0;
    qint64 m_frac = 0;
    int m_fracDigits = 0;
    int m_digits = 0;
    int m_roundDigit = -1; // the fifth decimal, for rounding
    bool m_seenSep = false;
};
