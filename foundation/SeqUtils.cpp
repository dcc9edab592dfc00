/*
 * Implements the byte-string helpers. Only StrToken keeps state, in one file-level buffer; the
 * other functions work on their arguments alone, reading the current regional separator where
 * amounts are parsed. Rate and amount texts go through code page 1250 to QString before
 * Currency::tryParse reads them.
 */
#include "foundation/SeqUtils.h"

#include "foundation/CodePage.h"
#include "foundation/Delphi.h"
#include "foundation/Exceptions.h"
#include "foundation/RegionalFormat.h"

#include <algorithm>

namespace SeqUtils {

namespace {

// StrToken's text: a call with a text copies it here, and a call with null goes on from what
// TakeToken left.
QByteArray CurrString;

// Reads a rate or value text as an amount with its first '.' taken as the
// regional separator.
bool readLocaleNumber(const QByteArray &text, Currency *out)
{
    QString s = fromCp1250(text);
    const QChar sep = RegionalFormat::current().decimalSeparator;
    // Only the first '.' changes: '12.50' reads as '12,50' under a ',' separator.
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        s[dot] = sep;
    return Currency::tryParse(s, sep, out);
}

// Compared as amounts: a side that does not read gives false even when both texts are equal.
bool sameRate(const QByteArray &a, const QByteArray &b)
{
    Currency x, y;
    return readLocaleNumber(a, &x) && readLocaleNumber(b, &y) && x == y;
}

} // namespace

QByteArray StrToken(const QByteArray *pstr, const QByteArray &tok)
{
    if (pstr)
        CurrString = *pstr;
    return TakeToken(CurrString, tok);
}

QByteArray StrStdDP(const QByteArray &S)
{
    if constexpr (StdDecimalSeparator == '\0') {
        return S;
    } else {
        const QString sep = RegionalFormat::current().decimalSeparator;
        QByteArray r = S;
        return r.replace(StdDecimalSeparator, toCp1250(sep));
    }
}

QByteArray StrConvertPLChars(const QByteArray &S, plchrType FromChars, plchrType ToChars, bool ConvertToOEM)
{
    Q_UNUSED(ConvertToOEM);
    if (FromChars < 0 || FromChars >= plchrCount || ToChars < 0 || ToChars >= plchrCount)
        return S;
    // Byte -> column, the first column with that code winning.
    int column[256];
    std::fill(std::begin(column), std::end(column), -1);
    // Filling from column 17 down lets lower columns overwrite, so a byte listed twice in a row
    // maps to its first column.
    for (int c = 17; c >= 0; --c)
        column[PolCharCodes[FromChars][c]] = c;
    QByteArray r = S;
    // One pass: a translated byte is not looked up again, so nothing is converted twice.
    for (char &ch : r) {
        const int c = column[uchar(ch)];
        if (c >= 0)
            ch = char(PolCharCodes[ToChars][c]);
    }
    return r;
}

quint8 HexToByte(char Ch)
{
    char c = Ch;
    // Folds lower case by subtracting 32; 'g' to 'z' land past 'F' and reach the error.
    if (c >= 'a' && c <= 'z')
        c = char(c - 32);
    if (c >= '0' && c <= '9')
        return quint8(c - '0');
    if (c >= 'A' && c <= 'F')
        return quint8(c - 'A' + 10);
    throw EConvertError(QStringLiteral("Invalid hex AnsiChar (#%1)").arg(uchar(Ch)));
}

char ByteToHex(quint8 b)
{
    if (b >= 16)
        throw EConvertError(QStringLiteral("Invalid ByteToHex conversion"));
    return HexChars[b];
}

qint32 HexToInt(const QByteArray &Hex)
{
    quint32 value = 0;
    quint32 weight = 1;
    try {
        // Digits are taken from the last, with weights 1, 16, 256 ...: '1F' gives 15 + 16 = 31.
        // The unsigned sums wrap past eight digits, and 'FFFFFFFF' returns -1.
        for (qsizetype i = Hex.size() - 1; i >= 0; --i) {
            value += HexToByte(Hex.at(i)) * weight;
            weight *= 16;
        }
    } catch (const EConvertError &) {
        throw EConvertError(QStringLiteral("Invalid hex AnsiString (%1)").arg(fromCp1250(Hex)));
    }
    return qint32(value);
}

QByteArray ByteStrToHex(const QByteArray &aByteStr)
{
    return aByteStr.toHex().toUpper();
}

int GetStringsCount(const QList<QString> *Strings)
{
    return Strings ? int(Strings->size()) : 0;
}

int GetUsedStringsCount(const QList<QString> *Strings, int MaxCount, bool UseMaxCount)
{
    if (MaxCount == -1)
        return GetStringsCount(Strings);
    // With a list of 3 and MaxCount 5, UseMaxCount gives 5, leaving GetString to return Default
    // for the last two; otherwise it gives 3.
    return UseMaxCount ? MaxCount : std::min(GetStringsCount(Strings), MaxCount);
}

QByteArray GetString(int Index, const QList<QString> *Strings, const QByteArray &Default)
{
    if (!Strings || Index < 0 || Index >= Strings->size())
        return Default;
    return toCp1250(Strings->at(Index));
}

Currency GetLeadingValue(const QByteArray &Str)
{
    QByteArray s = Trim(Str);
    // '2.500 szt' is cut back to '2.500'; a text with no digit empties and gives Currency().
    while (!s.isEmpty() && !(s.back() >= '0' && s.back() <= '9'))
        s.chop(1);
    Currency v;
    return readLocaleNumber(s, &v) ? v : Currency();
}

QByteArray GetTaxRateStr(const QByteArray &PTU, const QByteArray &PTUFree, const QByteArray &PTUUnused)
{
    const QByteArray upper = UpperCaseAscii(PTU);
    const QByteArray trimmed = Trim(upper);
    // One blank is how a tax-free letter is typed; more blanks leave it unused.
    if (upper == " " || trimmed == "Z" || trimmed == "ZW")
        return PTUFree;
    if (trimmed.isEmpty())
        return PTUUnused;
    return trimmed;
}

bool TaxRateIsFree(const QByteArray &PTU, const QByteArray &PTUFree)
{
    return sameRate(PTU, PTUFree);
}

bool TaxRateIsUnused(const QByteArray &PTU, const QByteArray &PTUUnused)
{
    return sameRate(PTU, PTUUnused);
}

int GetCharCount(char Ch, const QByteArray &S)
{
    return int(S.count(Ch));
}

QByteArray DecodedSequence(const QByteArray &Text)
{
    QByteArray r;
    r.reserve(Text.size());
    for (const char ch : Text) {
        const uchar b = uchar(ch);
        // Bytes 123 and up go to the lookup too; one not in ControlChars, such as 0x0B, is written
        // as its hex code.
        if (b >= 32 && b <= 122) {
            r += ch;
            continue;
        }
        const auto named = std::find_if(std::begin(ControlChars), std::end(ControlChars),
                                        [b](const TControlChar &c) { return c.FChar == b; });
        if (named != std::end(ControlChars))
            r += named->FName;
        else
            r += "<#$" + IntToHexB(b, 2) + '>';
    }
    return r;
}

} // namespace SeqUtils
