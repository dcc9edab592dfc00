#pragma once
// Amounts: signed 64-bit ten-thousandths, exact integer arithmetic. Never pass
// an amount through double on its way between text and text.

#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>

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
