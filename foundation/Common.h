#pragma once
// Readers of the texts fiscal devices print (daily reports, receipts,
// electronic-copy lines, read-out headers, device answers) into dates, times
// and amounts, amounts back into text, the device unique number in its long
// and short forms, and the small types every layer shares (range kinds, tax
// kinds, arrays indexed by tax letter).
//
// Conversions come in three forms: Try... returns success and never raises,
// the plain form raises, ...Def returns the caller's default. Amount reading
// follows the regional decimal separator (RegionalFormat::current()) and
// accepts both ',' and '.' where said. Byte-string overloads take code page
// 1250 text, as the devices and the stored files write it.

#include "foundation/CodePage.h"
#include "foundation/Currency.h"
#include "foundation/DateTime.h"
#include "foundation/Exceptions.h"
#include "foundation/RegionalFormat.h"

#include <QByteArray>
#include <QString>

#include <array>

// Kind of a read-out range.
enum eRangeType { rtFromDate = 0, rtFromNumber = 1 };

// Kind of a tax letter in a fiscal-memory record.
enum eTaxTypes {
    TAX_TYPE_NORMAL = 0,
    TAX_TYPE_UNUSED = 1,
    TAX_TYPE_FREE = 2,
    TAX_TYPE_FLAT_RATE = 3,
    TAX_TYPE_FLAT = 4,
};

constexpr char VRArrayLowBound = 'A';
constexpr char VRArrayHighBound = 'G';

// Seven values, one per tax letter 'A'..'G'. Indexing by any other letter
// raises ERangeError instead of touching memory that is not there.
template<class T>
class VRArray
{
public:
    static constexpr int Count = VRArrayHighBound - VRArrayLowBound + 1;

    static constexpr bool isTaxLetter(char letter) { return letter >= VRArrayLowBound && letter <= VRArrayHighBound; }

    T &operator[](char letter) { return m_items[indexOf(letter)]; }
    const T &operator[](char letter) const { return m_items[indexOf(letter)]; }

    void fill(const T &value) { m_items.fill(value); }
    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    bool operator==(const VRArray &) const = default;

private:
    static std::size_t indexOf(char letter)
    {
        if (!isTaxLetter(letter))
            throw ERangeError(QStringLiteral("VRArray: tax letter out of range"));
        return std::size_t(letter - VRArrayLowBound);
    }

    std::array<T, Count> m_items{};
};

// ---- Dates and times at fixed positions -------------------------------------
// Each field is cut from its 1-based positions (shorter when the text ends
// inside it) and read as an integer (leading blanks and a sign pass, anything
// else fails). The characters between fields are never looked at.

// 'DD-MM-YYYY' from the trimmed text.
TDateTime MyStrToDate(const QString &S, TDateTime DefaultValue);
// 'DD-MM-YYYY HH:NN', untrimmed (a leading blank shifts every field).
TDateTime MyStrToDateTime(const QString &S, TDateTime DefaultValue);
// 'YYYY-MM-DD HH:NN:SS', untrimmed.
TDateTime FullStrToDateTime(const QString &S, TDateTime DefaultValue);
TDateTime FullStrToDateTimeDef(const QString &S, TDateTime DefaultValue);
// 'YYYYMMDDHHNN', as cash registers send it.
TDateTime RuvikStrToDateTimeDef(const QString &S, TDateTime DefaultValue);
// As MyStrToDateTime, but '00-00-0000 00:00' (five fields, all zero) gives 0,
// the devices' mark of "no date".
TDateTime MyStrToDateTimeDef(const QString &S, TDateTime DefaultValue);
// 'H:M' from the trimmed text, seconds 0; raises Exception "Zły format czasu".
TDateTime MyStrToTime(const QString &aLine);

// The same four on Windows-1250 bytes, read in place: only ASCII digits,
// blanks, signs and separators count, and no byte from 0x80 up decodes to one.
// Trim of a view: blanks and control bytes off both ends (as Trim does).
QByteArrayView TrimBytes(QByteArrayView s);
TDateTime MyStrToDate(QByteArrayView S, TDateTime DefaultValue);
TDateTime MyStrToDateTime(QByteArrayView S, TDateTime DefaultValue);
TDateTime MyStrToDateTimeDef(QByteArrayView S, TDateTime DefaultValue);
TDateTime MyStrToTime(QByteArrayView aLine);
inline TDateTime MyStrToDate(const QByteArray &S, TDateTime d) { return MyStrToDate(QByteArrayView(S), d); }
inline TDateTime MyStrToDateTime(const QByteArray &S, TDateTime d) { return MyStrToDateTime(QByteArrayView(S), d); }
inline TDateTime FullStrToDateTime(const QByteArray &S, TDateTime d) { return FullStrToDateTime(fromCp1250(S), d); }
inline TDateTime FullStrToDateTimeDef(const QByteArray &S, TDateTime d) { return FullStrToDateTimeDef(fromCp1250(S), d); }
inline TDateTime RuvikStrToDateTimeDef(const QByteArray &S, TDateTime d) { return RuvikStrToDateTimeDef(fromCp1250(S), d); }
inline TDateTime MyStrToDateTimeDef(const QByteArray &S, TDateTime d) { return MyStrToDateTimeDef(QByteArrayView(S), d); }
inline TDateTime MyStrToTime(const QByteArray &aLine) { return MyStrToTime(QByteArrayView(aLine)); }

// ---- Amounts -----------------------------------------------------------------

// The trimmed text read with the regional decimal separator; failing that,
// with its first '.' (or, when the separator is '.', its first ',') taken as
// the separator. '12.50' and '12,50' both read 12.5. Raises EConvertError.
Currency MyStrToCurr(const QString &Text);
// Default for an empty or unreadable text.
Currency MyStrToCurrDef(const QString &Text, Currency Default);

// The last (first) number of a printed line: digits with at most one ',' or
// '.', negative when a '-' stands right before it. A second separator inside
// the number fails the read ('1.234,56'). With RemoveSeparators, blanks
// between groups of thousands are taken out first ('Suma 1 234,56').
// Value is set only on success.
bool TryGetLastCurr(const QString &InputText, Currency *Value, bool RemoveSeparators);
bool TryGetFirstCurr(const QString &InputText, Currency *Value, bool RemoveSeparators);
// With separators removed; raise Exception "Currency format exception".
Currency GetLastCurr(const QString &Text);
Currency GetFirstCurr(const QString &Text);
Currency GetLastCurrDef(const QString &Text, Currency Default);
Currency GetFirstCurrDef(const QString &Text, Currency Default);

inline Currency MyStrToCurr(const QByteArray &Text) { return MyStrToCurr(fromCp1250(Text)); }
inline Currency MyStrToCurrDef(const QByteArray &Text, Currency d) { return MyStrToCurrDef(fromCp1250(Text), d); }
// The same on Windows-1250 bytes, read in place (no conversion to text):
// every byte from 0x80 up stands for a letter or sign that is neither a digit,
// a blank, ',', '.' nor '-', so the reading is the one of the decoded text.
bool TryGetLastCurr(const QByteArray &t, Currency *v, bool rs);
bool TryGetFirstCurr(const QByteArray &t, Currency *v, bool rs);
// The same over a part of a line, without copying it.
bool TryGetLastCurrBytes(QByteArrayView t, Currency *v, bool rs);
bool TryGetFirstCurrBytes(QByteArrayView t, Currency *v, bool rs);
// The number run s[b, e) the two readers above found (digits, at most one
// ',' or '.', and blanks, which are skipped), read as they read it.
bool TryReadAmountRun(const char *s, qsizetype b, qsizetype e, bool negative, Currency *v);
// Whether the regional separator is one no amount reader could take for a
// digit, a blank or a sign: the readers' plain way, which ReadPlainAmount
// reads in one pass.
inline bool PlainSeparator()
{
    const char16_t u = RegionalFormat::current().decimalSeparator.unicode();
    return !(u <= 0x20 || (u >= '0' && u <= '9') || u == '+' || u == '-');
}
// A run of digits with at most one ',' or '.' from s[i], read as the readers
// above read such a run while PlainSeparator() holds; i is left on the byte
// after the run. False (i anywhere, *value untouched) for a run without a
// digit, with a second separator, a whole part past 14 digits or more than
// four decimals: the general readers read those.
inline bool ReadPlainAmount(const char *s, qsizetype n, qsizetype &i, Currency *value)
{
    const auto digit = [&] { return i < n && s[i] >= '0' && s[i] <= '9'; };
    const auto separator = [&] { return i < n && (s[i] == ',' || s[i] == '.'); };
    const qsizetype wholeFrom = i;
    quint64 whole = 0, frac = 0; // wrap harmlessly in a run too long to be kept
    for (; digit(); ++i)
        whole = whole * 10 + (s[i] - '0');
    const qsizetype wholeDigits = i - wholeFrom;
    qsizetype fracDigits = 0;
    if (separator()) {
        const qsizetype fracFrom = ++i;
        for (; digit(); ++i)
            frac = frac * 10 + (s[i] - '0');
        fracDigits = i - fracFrom;
        if (separator())
            return false; // a second separator
    }
    if (wholeDigits > 14 || fracDigits > 4 || wholeDigits + fracDigits == 0)
        return false;
    static constexpr qint64 scale[] = {10000, 1000, 100, 10, 1};
    *value = Currency::fromRaw(qint64(whole) * Currency::Scale + qint64(frac) * scale[fracDigits]);
    return true;
}
Currency GetLastCurrBytes(QByteArrayView Text);
Currency GetFirstCurrBytes(QByteArrayView Text);
Currency GetLastCurr(const QByteArray &Text);
Currency GetFirstCurr(const QByteArray &Text);
Currency GetLastCurrDef(const QByteArray &Text, Currency d);
Currency GetFirstCurrDef(const QByteArray &Text, Currency d);

// Removes Sep where it separates groups of three digits: '1 234 567,89'
// gives '1234567,89', '12 34' stays.
QString StringWithoutThousandSeparators(const QString &Text, QChar Sep);

// Two decimals and '.', whatever the regional settings: '1234.50', '-0.50'.
// A value between cents rounds half away from zero.
QString MyCurrToStr(Currency aValue);

// Text a read as an amount equals b. An empty text, "mix" (a rate that
// changed within the period) and an unreadable text give false.
bool CompareCurrency(const QString &a, Currency b);
inline bool CompareCurrency(const QByteArray &a, Currency b) { return CompareCurrency(fromCp1250(a), b); }

// The quantity of a receipt item line: after the no-break space (or after
// the word following "K:"), else the first number of the line. The plain
// form raises Exception "Brak ilości".
bool TryExtractQuantity(const QString &Text, Currency *Value);
Currency ExtractQuantity(const QString &Text);
// The amount after the total marker U+00A8 of a printed line.
bool TryExtractTotal(const QString &Text, Currency *Value);
// The same three on Windows-1250 bytes (the no-break space is 0xA0, the total marker 0xA8).
bool TryExtractQuantity(const QByteArray &Text, Currency *Value);
Currency ExtractQuantity(const QByteArray &Text);
bool TryExtractTotal(const QByteArray &Text, Currency *Value);
// A device total with a '-' in it is the device's mark of an unused total.
bool IsTotalEmpty(const QByteArray &aTotal);

// ---- Text pieces -------------------------------------------------------------

// The trailing digits of the trimmed text: 'Nr 0042' gives '0042'. A text of
// digits only gives an empty result, as does 'Nr 12a'.
QString GetLastInt(const QString &Text);
// From 'label: value unit' the value: the trimmed text after the first aFrom
// up to and including the last aTo ('Suma A: 1 234,56 zł' gives '1 234,56').
QString ParseFromCenter(const QString &aLine, QChar aFrom, QChar aTo);
// The text between the end of the first aFrom and the first aTo; empty unless
// both occur in that order.
QString CopyLine(const QString &aLine, const QString &aFrom, const QString &aTo);
// Byte n becomes character n (no code-page conversion).
QString UnicodeFix(const QByteArray &aData);
QString MakeString(QChar aChar, int aCount);

// ---- Unique numbers ----------------------------------------------------------
// A unique number is three letters and a decimal number of ten digits
// ('ABC1234567890'). Printers that keep short file names want the ten
// character short form: the letters and seven base-32 digits of the number,
// lowest five bits first.

// Digit alphabet of the short form; 'W' is never written.
inline constexpr char EncodeUN_TAB[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVW";

// Raises EConvertError when the part after the letters is not an integer.
// Bits above bit 34 of the number do not fit and are dropped.
QByteArray ConvertUniqueNo(const QByteArray &aUN);
// The inverse: the letters and the number in ten digits with leading zeros.
// Raises EConvertError for a text shorter than ten characters, a digit
// outside '0'..'9' and 'A'..'V', or a number beyond ten digits (none of which
// a long form can give).
QByteArray DecodeUniqueNo(const QByteArray &aUN);
// A typed-in number reduced to what a unique number or a printed text can
// hold: upper case, only A-Z, 0-9 and the nine Polish capitals.
QString ClearNoText(const QString &aData);
