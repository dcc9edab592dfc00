#pragma once
// Small conversions the report texts share: device amount texts to amounts
// (strict and lenient), amounts and dates to the fixed texts of the printouts.

#include "foundation/Common.h"
#include "foundation/Currency.h"
#include "foundation/DateTime.h"

#include <QByteArray>

namespace ReportValues {

// The text read as an amount ('.' or ','); raises EConvertError when unreadable.
Currency Curr(const QByteArray &aText);
// The same with 0 for an empty or unreadable text.
Currency Curr0(const QByteArray &aText);
// The text read as Curr reads it, without building a string, when it is a
// plain device amount (blanks, a sign, digits, at most one '.'): then true,
// with *aReadable telling whether it reads and *aValue its value. False for
// any other text, which the general reading must take.
bool tryPlainAmount(const QByteArray &aText, bool *aReadable, Currency *aValue);
// Two decimals and '.': "-3.00", "1234.50".
QByteArray Money(Currency aValue);
// Money's text written into aBuffer (room for MoneyCharsMax bytes); returns its length.
constexpr qsizetype MoneyCharsMax = 32;
qsizetype MoneyChars(Currency aValue, char *aBuffer);
// A sum stored back as text: two decimals, more only when the amount has them.
QByteArray ExactText(Currency aValue);
// Adds to an amount held as text (empty reads as 0).
void AddAmount(QByteArray &aField, Currency aValue);
// Adds to a count held as decimal text (empty or unreadable reads as 0).
void AddCount(QByteArray &aField, qint64 aValue);
// Adds to a counter, saturating at the limits of its 32 bits (damaged data never overflows).
void AddInt(qint32 &aField, qint64 aValue);
// "dd-mm-yyyy" and "dd-mm-yyyy hh:mm".
QByteArray DateText(TDateTime aDate);
QByteArray DateTimeText(TDateTime aDate);
// printf "%10d %10d".
QByteArray TwoNumbers(qint32 aFirst, qint32 aSecond);
// An integer field, aDefault when it is not a number.
qint32 IntDef(const QByteArray &aText, qint32 aDefault = 0);
// The one-letter text of a tax letter.
inline QByteArray Letter(char aLetter) { return QByteArray(1, aLetter); }
// A letter taxed at a flat rate (taximeter flat-rate kinds).
inline bool isFlatKind(qint32 kind) { return kind == TAX_TYPE_FLAT_RATE || kind == TAX_TYPE_FLAT; }
// The text without its last character.
inline QByteArray withoutLastChar(QByteArray s)
{
    if (!s.isEmpty())
        s.chop(1);
    return s;
}

} // namespace ReportValues
