#pragma once
// The Polish form of a noun for a count: 1 plik; 2-4, 22-24, ... pliki;
// 0, 5-21, 25-31, ... plików.

#include <QString>

inline QString polishPlural(int n, const QString &one, const QString &few, const QString &many)
{
    const int tens = n % 100, ones = n % 10;
    if (n == 1)
        return one;
    return ones >= 2 && ones <= 4 && (tens < 12 || tens > 14) ? few : many;
}
