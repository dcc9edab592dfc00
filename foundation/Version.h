#pragma once
// Three-part version numbers of devices and electronic-copy files
// ("1.00.400"): file layouts and device features apply from a given version
// on, so callers compare with >= against fixed versions.

#include "foundation/Exceptions.h"

#include <QByteArray>
#include <QString>

#include <compare>

// A version text that is not three integers separated by dots.
class EVersionConversionError : public Exception
{
public:
    EVersionConversionError() : Exception(QStringLiteral("TVersion convertion error")) {}

protected:
    // A caller that knows where the text came from says so (in Polish).
    explicit EVersionConversionError(const QString &aMessage) : Exception(aMessage) {}
};

struct TVersion
{
    qint32 Part1 = 0;
    qint32 Part2 = 0;
    qint32 Part3 = 0;

    constexpr TVersion() = default;
    constexpr TVersion(qint32 p1, qint32 p2, qint32 p3) : Part1(p1), Part2(p2), Part3(p3) {}
    // Splits at '.' as a delimited-text list does (blanks also separate,
    // double quotes group); the first three items must be integers, further
    // items are ignored. Raises EVersionConversionError.
    explicit TVersion(const QString &text);
    explicit TVersion(const QByteArray &text);
    explicit TVersion(const char *text);

    // Part by part, the first part that differs decides:
    // 1.01.000 >= 1.00.400, 2.0.0 >= 1.9.9, 1.00.399 < 1.00.400.
    friend constexpr auto operator<=>(const TVersion &, const TVersion &) = default;
};
