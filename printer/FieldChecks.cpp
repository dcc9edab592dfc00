#include "printer/FieldChecks.h"

#include "foundation/CodePage.h"
#include "foundation/Logger.h"
#include "foundation/Paths.h"
#include "printer/PrinterExceptions.h"

namespace FieldChecks {

namespace {

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isAlnum(char c)
{
    return isAsciiLetter(c) || isAsciiDigit(c);
}

} // namespace

bool isUniqueNo(const QByteArray &s)
{
    if (s.size() < 10 || s.size() > 13)
        return false;
    for (qsizetype i = 0; i < s.size(); ++i)
        if (i < 3 ? !isAsciiLetter(s.at(i)) : !isAlnum(s.at(i)))
            return false;
    return true;
}

bool isPlainWord(const QByteArray &s, int maxLen)
{
    if (s.size() > maxLen)
        return false;
    for (const char c : s)
        if (!isAlnum(c))
            return false;
    return true;
}

bool isHash(const QByteArray &s)
{
    if (s.size() > 128)
        return false;
    bool any = false;
    for (const char c : s) {
        if (isAlnum(c))
            any = true;
        else if (c != ' ')
            return false;
    }
    return any;
}

bool isDeviceFolder(const QByteArray &s)
{
    if (s.size() > 64)
        return false;
    for (const char c : s)
        if (!isAlnum(c) && c != '-' && c != '.' && c != ':' && c != '\\')
            return false;
    return true;
}

bool isFileName(const QByteArray &s)
{
    return safePathComponent(s);
}

QString shown(const QByteArray &s)
{
    return fromCp1250(StrDecoded(s));
}

void requireUniqueNo(const QByteArray &s)
{
    if (!isUniqueNo(s))
        throw EUnsafeText(QStringLiteral("Numer unikatowy \"") + shown(s)
                          + QStringLiteral("\" jest błędny: oczekiwane są trzy litery i od 7 do 10 liter lub cyfr."));
}

void requireHash(const QByteArray &s)
{
    if (!isHash(s))
        throw EUnsafeText(QStringLiteral("Numer kontrolny \"") + shown(s)
                          + QStringLiteral("\" jest błędny: dozwolone są tylko litery, cyfry i odstępy."));
}

void requireDeviceFolder(const QByteArray &s)
{
    if (!isDeviceFolder(s))
        throw EUnsafeText(QStringLiteral("Folder urządzenia \"") + shown(s)
                          + QStringLiteral("\" zawiera niedozwolone znaki."));
}

void requireFileName(const QByteArray &s)
{
    if (!isFileName(s))
        throw EUnsafeText(QStringLiteral("Nazwa pliku \"") + shown(s) + QStringLiteral("\" jest niedozwolona."));
}

void requireDeviceFileName(const QByteArray &s)
{
    if (!isFileName(s))
        throw EUnsafeText(QStringLiteral("Drukarka podała niedozwoloną nazwę pliku \"") + shown(s)
                          + QStringLiteral("\"; plik nie został przyjęty."));
}

} // namespace FieldChecks
