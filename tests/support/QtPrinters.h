#pragma once
// Readable GoogleTest output for Qt texts: a failed EXPECT_EQ on QString or
// QByteArray shows the text instead of its bytes one by one.

#include <QByteArray>
#include <QString>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << '"' << b.toStdString() << '"';
}
