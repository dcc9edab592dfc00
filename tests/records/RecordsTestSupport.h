#pragma once
// Shared by the records tests: readable failure output for Qt strings,
// amounts and dates, and a small amount literal.

#include "foundation/Currency.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << '"' << b.toPercentEncoding(" :;,.-_/#~'\"()[]%").toStdString() << '"';
}

inline void PrintTo(const Currency &c, std::ostream *os)
{
    *os << c.toString(4).toStdString();
}

inline void PrintTo(const QDate &d, std::ostream *os)
{
    *os << d.toString(Qt::ISODate).toStdString();
}

inline void PrintTo(const QDateTime &d, std::ostream *os)
{
    *os << d.toString(Qt::ISODate).toStdString();
}

inline std::ostream &operator<<(std::ostream &os, const QString &s)
{
    return os << s.toStdString();
}

// "12.34" -> the amount (a '.' decimal mark, as written in test tables).
inline Currency amt(const char *text)
{
    Currency c;
    Currency::tryParse(QString::fromLatin1(text), QLatin1Char('.'), &c);
    return c;
}
