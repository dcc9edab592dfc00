/*
 * Each is... check walks the bytes against explicit ASCII ranges, so the locale never widens what
 * passes, and each require... form runs one check and throws EUnsafeText with the refused text
 * shown in the message. The checks must run on the raw field before it is framed, as CheckReceipt
 * and CheckFile do ahead of any Write.
 */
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
    // Example: "ABC1234567" (10 bytes) passes; "AB12345678" fails at index 2, which must be a
    // letter; 14 bytes fail on length alone.
    if (s.size() < 10 || s.size() > 13)
        return false;
    for (qsizetype i = 0; i < s.size(); ++i)
        if (i < 3 ? !isAsciiLetter(s.at(i)) : !isAlnum(s.at(i)))
            return false;
    return true;
}

bool isPlainWord(const QByteArray &s, int maxLen)
{
    // An empty text passes, since the loop never runs.
    if (s.size() > maxLen)
        return false;
    for (const char c : s)
        if (!isAlnum(c))
            return false;
    return true;
}

bool isFrameSafe(const QByteArray &s)
{
    for (const char c : s)
        if (quint8(c) < 0x20 || quint8(c) == 0x7F)
            return false;
    return true;
}

bool isDeviceFolder(const QByteArray &s)
{
    // An empty folder passes; the backslash and colon are allowed here, unlike in a file name.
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
    if (!isFrameSafe(s))
        throw EUnsafeText(QStringLiteral("Numer kontrolny \"") + shown(s)
                          + QStringLiteral("\" jest błędny: zawiera znaki sterujące."));
}

void requireDocumentText(const QByteArray &s)
{
    if (!isFrameSafe(s))
        throw EUnsafeText(QStringLiteral("Tekst dokumentu do weryfikacji zawiera znaki sterujące: \"") + shown(s)
                          + QStringLiteral("\"."));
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
    // Same test as requireFileName; only the message differs, telling the user the name came from
    // the printer.
    if (!isFileName(s))
        throw EUnsafeText(QStringLiteral("Drukarka podała niedozwoloną nazwę pliku \"") + shown(s)
                          + QStringLiteral("\"; plik nie został przyjęty."));
}

} // namespace FieldChecks
