#include "foundation/Common.h"
#include "foundation/Res.h"

#include "foundation/Delphi.h"
#include "foundation/RegionalFormat.h"

#include <QVarLengthArray>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// ---- dates ----

struct Field
{
    qsizetype pos;
    qsizetype len;
};

// Reads the fields in order into `out`; stops at the first that does not read.
template<std::size_t N>
bool readFields(const QString &s, const Field (&fields)[N], int (&out)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        if (!TryStrToInt(Copy(s, fields[i].pos, fields[i].len), &out[i]))
            return false;
    return true;
}

bool compose(int year, int month, int day, int hour, int minute, int second, TDateTime *out)
{
    TDateTime date = 0, time = 0;
    if (!DateTime::tryEncodeDate(year, month, day, &date) || !DateTime::tryEncodeTime(hour, minute, second, 0, &time))
        return false;
    *out = DateTime::combine(date, time);
    return true;
}

// 'DD-MM-YYYY HH:NN'
constexpr Field ShortDateTime[] = {{1, 2}, {4, 2}, {7, 4}, {12, 2}, {15, 2}};

// Copy(s, pos, len) as a view.
QByteArrayView fieldOf(QByteArrayView s, qsizetype pos, qsizetype len)
{
    if (pos > s.size() || len <= 0)
        return QByteArrayView();
    return s.sliced(pos - 1, qMin(len, s.size() - (pos - 1)));
}

template<std::size_t N>
bool readFields(QByteArrayView s, const Field (&fields)[N], int (&out)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        if (!TryStrToIntBytes(fieldOf(s, fields[i].pos, fields[i].len), &out[i]))
            return false;
    return true;
}


// ---- amounts ----

inline QChar localeSeparator()
{
    return RegionalFormat::current().decimalSeparator;
}

bool tryLocaleCurr(const QString &text, Currency *out)
{
    return Currency::tryParse(text, localeSeparator(), out);
}

bool tryMyStrToCurr(const QString &Text, Currency *out)
{
    QString s = Trim(Text);
    if (tryLocaleCurr(s, out))
        return true;
    // Devices print '.', people type ','; the other mark is taken once.
    const QChar sep = localeSeparator();
    if (sep != QLatin1Char('.')) {
        const qsizetype i = s.indexOf(QLatin1Char('.'));
        if (i >= 0)
            s[i] = sep;
    } else {
        const qsizetype i = s.indexOf(QLatin1Char(','));
        if (i >= 0)
            s[i] = QLatin1Char('.');
    }
    return tryLocaleCurr(Trim(s), out);
}

bool isNumberChar(QChar c)
{
    return isDigit(c) || c == QLatin1Char(',') || c == QLatin1Char('.');
}

// Reads s[b, e) (digits and at most one ',' or '.') as an amount.
bool readNumber(const QString &s, qsizetype b, qsizetype e, bool negative, Currency *Value)
{
    QString number = s.mid(b, e - b);
    const QChar sep = localeSeparator();
    for (QChar &c : number)
        if (!isDigit(c))
            c = sep;
    Currency v;
    if (!Currency::tryParse(number, sep, &v))
        return false;
    if (Value)
        *Value = negative ? -v : v;
    return true;
}

} // namespace

// ---- dates and times ----

TDateTime MyStrToDate(const QString &S, TDateTime DefaultValue)
{
    static constexpr Field fields[] = {{1, 2}, {4, 2}, {7, 4}};
    int f[3];
    TDateTime r;
    if (!readFields(Trim(S), fields, f) || !compose(f[2], f[1], f[0], 0, 0, 0, &r))
        return DefaultValue;
    return r;
}

TDateTime MyStrToDateTime(const QString &S, TDateTime DefaultValue)
{
    int f[5];
    TDateTime r;
    if (!readFields(S, ShortDateTime, f) || !compose(f[2], f[1], f[0], f[3], f[4], 0, &r))
        return DefaultValue;
    return r;
}

TDateTime FullStrToDateTime(const QString &S, TDateTime DefaultValue)
{
    static constexpr Field fields[] = {{1, 4}, {6, 2}, {9, 2}, {12, 2}, {15, 2}, {18, 2}};
    int f[6];
    TDateTime r;
    if (!readFields(S, fields, f) || !compose(f[0], f[1], f[2], f[3], f[4], f[5], &r))
        return DefaultValue;
    return r;
}

TDateTime FullStrToDateTimeDef(const QString &S, TDateTime DefaultValue)
{
    return FullStrToDateTime(S, DefaultValue);
}

TDateTime RuvikStrToDateTimeDef(const QString &S, TDateTime DefaultValue)
{
    static constexpr Field fields[] = {{1, 4}, {5, 2}, {7, 2}, {9, 2}, {11, 2}};
    int f[5];
    TDateTime r;
    if (!readFields(S, fields, f) || !compose(f[0], f[1], f[2], f[3], f[4], 0, &r))
        return DefaultValue;
    return r;
}

TDateTime MyStrToDateTimeDef(const QString &S, TDateTime DefaultValue)
{
    int f[5];
    if (!readFields(S, ShortDateTime, f))
        return DefaultValue;
    if (f[0] == 0 && f[1] == 0 && f[2] == 0 && f[3] == 0 && f[4] == 0)
        return 0;
    TDateTime r;
    return compose(f[2], f[1], f[0], f[3], f[4], 0, &r) ? r : DefaultValue;
}

TDateTime MyStrToTime(const QString &aLine)
{
    const QString s = Trim(aLine);
    const qsizetype colon = s.indexOf(QLatin1Char(':'));
    int hour = 0, minute = 0;
    TDateTime r = 0;
    if (colon < 0 || !TryStrToInt(s.left(colon), &hour) || !TryStrToInt(s.mid(colon + 1), &minute)
        || !DateTime::tryEncodeTime(hour, minute, 0, 0, &r))
        throw Exception(Res::BadTimeFormat);
    return r;
}

namespace {

// The fields of "DD-MM-YYYY" (aTime false) or "DD-MM-YYYY HH:NN" at the
// start of s, read at once where every place of a digit holds one (any
// marks between, as the field reader takes them): false for any other text.
bool plainDateFields(QByteArrayView s, bool aTime, int *f)
{
    static constexpr qsizetype dateDigits[] = {0, 1, 3, 4, 6, 7, 8, 9}, timeDigits[] = {11, 12, 14, 15};
    if (s.size() < (aTime ? 16 : 10))
        return false;
    for (const qsizetype k : dateDigits)
        if (s[k] < '0' || s[k] > '9')
            return false;
    if (aTime)
        for (const qsizetype k : timeDigits)
            if (s[k] < '0' || s[k] > '9')
                return false;
    const auto number = [&](qsizetype k, qsizetype count) {
        int v = 0;
        for (const qsizetype e = k + count; k < e; ++k)
            v = v * 10 + (s[k] - '0');
        return v;
    };
    f[0] = number(0, 2);
    f[1] = number(3, 2);
    f[2] = number(6, 4);
    if (aTime) {
        f[3] = number(11, 2);
        f[4] = number(14, 2);
    }
    return true;
}

} // namespace

TDateTime MyStrToDate(QByteArrayView S, TDateTime DefaultValue)
{
    static constexpr Field fields[] = {{1, 2}, {4, 2}, {7, 4}};
    int f[3];
    TDateTime r;
    // Ten bytes with digits at both ends: nothing to trim.
    if (!(S.size() == 10 && plainDateFields(S, false, f)) && !readFields(TrimBytes(S), fields, f))
        return DefaultValue;
    if (!compose(f[2], f[1], f[0], 0, 0, 0, &r))
        return DefaultValue;
    return r;
}

TDateTime MyStrToDateTime(QByteArrayView S, TDateTime DefaultValue)
{
    int f[5];
    TDateTime r;
    if (!plainDateFields(S, true, f) && !readFields(S, ShortDateTime, f))
        return DefaultValue;
    if (!compose(f[2], f[1], f[0], f[3], f[4], 0, &r))
        return DefaultValue;
    return r;
}

TDateTime MyStrToDateTimeDef(QByteArrayView S, TDateTime DefaultValue)
{
    int f[5];
    if (!plainDateFields(S, true, f) && !readFields(S, ShortDateTime, f))
        return DefaultValue;
    if (f[0] == 0 && f[1] == 0 && f[2] == 0 && f[3] == 0 && f[4] == 0)
        return 0;
    TDateTime r;
    return compose(f[2], f[1], f[0], f[3], f[4], 0, &r) ? r : DefaultValue;
}

TDateTime MyStrToTime(QByteArrayView aLine)
{
    const QByteArrayView s = TrimBytes(aLine);
    const char *found = FindByte(s.data(), s.size(), ':');
    const qsizetype colon = found ? found - s.data() : -1;
    int hour = 0, minute = 0;
    TDateTime r = 0;
    if (colon < 0 || !TryStrToIntBytes(s.first(colon), &hour) || !TryStrToIntBytes(s.sliced(colon + 1), &minute)
        || !DateTime::tryEncodeTime(hour, minute, 0, 0, &r))
        throw Exception(Res::BadTimeFormat);
    return r;
}

// ---- amounts ----

Currency MyStrToCurr(const QString &Text)
{
    Currency v;
    if (!tryMyStrToCurr(Text, &v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(Text));
    return v;
}

Currency MyStrToCurrDef(const QString &Text, Currency Default)
{
    Currency v;
    return !Text.isEmpty() && tryMyStrToCurr(Text, &v) ? v : Default;
}

QString StringWithoutThousandSeparators(const QString &Text, QChar Sep)
{
    enum : char { Plain, Candidate, Removal };
    const qsizetype n = Text.size();
    // Marks are kept beside the text, so control characters in it are never
    // mistaken for marks.
    std::vector<char> mark(std::size_t(n), Plain);
    for (qsizetype i = 1; i + 1 < n; ++i)
        if (Text.at(i) == Sep && isDigit(Text.at(i - 1)) && isDigit(Text.at(i + 1)))
            mark[std::size_t(i)] = Candidate;
    auto plainDigit = [&](qsizetype i) { return i < n && mark[std::size_t(i)] == Plain && isDigit(Text.at(i)); };
    for (qsizetype i = 0; i < n; ++i) {
        if (mark[std::size_t(i)] != Candidate)
            continue;
        if (!plainDigit(i + 1) || !plainDigit(i + 2) || !plainDigit(i + 3))
            continue;
        const qsizetype j = i + 4;
        if (j == n || mark[std::size_t(j)] != Plain || Text.at(j) == QLatin1Char(',') || Text.at(j) == QLatin1Char('.')
            || Text.at(j) == Sep)
            mark[std::size_t(i)] = Removal;
    }
    QString r;
    r.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        if (mark[std::size_t(i)] != Removal)
            r += Text.at(i);
    return r;
}

bool TryGetLastCurr(const QString &InputText, Currency *Value, bool RemoveSeparators)
{
    const QString s = RemoveSeparators ? StringWithoutThousandSeparators(InputText, QLatin1Char(' ')) : InputText;
    qsizetype i = s.size() - 1;
    while (i >= 0 && !isNumberChar(s.at(i)))
        --i;
    if (i < 0)
        return false;
    const qsizetype end = i + 1;
    bool seenSep = false;
    for (; i >= 0 && isNumberChar(s.at(i)); --i) {
        if (!isDigit(s.at(i))) {
            if (seenSep)
                return false;
            seenSep = true;
        }
    }
    const qsizetype begin = i + 1;
    const bool negative = i >= 0 && s.at(i) == QLatin1Char('-');
    return readNumber(s, begin, end, negative, Value);
}

bool TryGetFirstCurr(const QString &InputText, Currency *Value, bool RemoveSeparators)
{
    const QString s = RemoveSeparators ? StringWithoutThousandSeparators(InputText, QLatin1Char(' ')) : InputText;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n && !isNumberChar(s.at(i)))
        ++i;
    if (i >= n)
        return false;
    const qsizetype begin = i;
    bool seenSep = false;
    for (; i < n && isNumberChar(s.at(i)); ++i) {
        if (!isDigit(s.at(i))) {
            if (seenSep)
                return false;
            seenSep = true;
        }
    }
    const bool negative = begin > 0 && s.at(begin - 1) == QLatin1Char('-');
    return readNumber(s, begin, i, negative, Value);
}

namespace {
[[noreturn]] void currencyFormat()
{
    throw Exception(QStringLiteral("Currency format exception"));
}
} // namespace

// ---- amounts on Windows-1250 bytes ----
// The readers above, step for step, over bytes: they look at ASCII characters
// only, and a byte from 0x80 up never decodes to one.

namespace {

using Bytes = QVarLengthArray<char, 128>;

bool isDigitByte(char c)
{
    return c >= '0' && c <= '9';
}

bool isNumberByte(char c)
{
    return isDigitByte(c) || c == ',' || c == '.';
}

// readNumber on bytes: s[b, e) with every non-digit made the regional separator.
bool readNumberBytes(const char *s, qsizetype b, qsizetype e, bool negative, Currency *Value)
{
    const QChar sep = localeSeparator();
    QVarLengthArray<char16_t, 64> number(e - b);
    for (qsizetype i = b; i < e; ++i)
        number[i - b] = isDigitByte(s[i]) ? char16_t(s[i]) : sep.unicode();
    Currency v;
    if (!Currency::tryParse(QStringView(number.data(), number.size()), sep, &v))
        return false;
    if (Value)
        *Value = negative ? -v : v;
    return true;
}

// Whether the blank at i is one StringWithoutThousandSeparators takes out: it
// stands between a digit and a group of three digits that ends the text or is
// followed by ',', '.' or a blank.
bool isThousandBlank(const char *s, qsizetype n, qsizetype i)
{
    return i >= 1 && i + 3 < n && s[i] == ' ' && isDigitByte(s[i - 1]) && isDigitByte(s[i + 1])
           && isDigitByte(s[i + 2]) && isDigitByte(s[i + 3])
           && (i + 4 == n || s[i + 4] == ',' || s[i + 4] == '.' || s[i + 4] == ' ');
}

// An amount read from its digits as Currency::tryParse reads digits and one
// separator: a whole part of at most 14 digits, in 64 bits.
struct ShortAmount
{
    qint64 whole = 0, frac = 0;
    int wholeDigits = 0, fracDigits = 0, roundDigit = -1;
    bool seenSep = false;

    // False once the whole part grows past 14 digits.
    bool digit(int d)
    {
        if (!seenSep) {
            if (++wholeDigits > 14)
                return false;
            whole = whole * 10 + d;
        } else if (fracDigits < 4) {
            frac = frac * 10 + d;
            ++fracDigits;
        } else if (roundDigit < 0) {
            roundDigit = d;
        }
        return true;
    }

    // The amount; false without a digit.
    bool finish(bool negative, Currency *Value) const
    {
        if (wholeDigits == 0 && fracDigits == 0 && roundDigit < 0)
            return false;
        static constexpr qint64 scale[] = {10000, 1000, 100, 10, 1};
        qint64 raw = whole * Currency::Scale + frac * scale[fracDigits];
        if (roundDigit >= 5)
            ++raw;
        if (Value)
            *Value = Currency::fromRaw(negative ? -raw : raw);
        return true;
    }
};

// readNumberRun's other ways: an odd separator, or a whole part too long for ShortAmount.
Q_NEVER_INLINE bool readNumberRunSlow(const char *s, qsizetype b, qsizetype e, bool negative, Currency *Value)
{
    if (!PlainSeparator()) {
        Bytes plain;
        for (qsizetype i = b; i < e; ++i)
            if (s[i] != ' ')
                plain.append(s[i]);
        return readNumberBytes(plain.data(), 0, plain.size(), negative, Value);
    }
    // Currency::tryParse on digits and one separator.
    CurrencyDigits digits;
    for (qsizetype i = b; i < e; ++i) {
        const char c = s[i];
        if (c == ' ')
            continue;
        if (!isDigitByte(c)) {
            if (digits.seenSeparator())
                return false;
            digits.separator();
            continue;
        }
        if (!digits.digit(c - '0'))
            return false;
    }
    return digits.finish(negative, Value);
}

// The number s[b, e): digits, at most one ',' or '.', and thousand blanks
// (skipped), read as readNumberBytes reads it once the blanks are out. A
// regional separator that could be taken for a digit, a blank or a sign
// reads the old way.
inline bool readNumberRun(const char *s, qsizetype b, qsizetype e, bool negative, Currency *Value)
{
    if (!PlainSeparator())
        return readNumberRunSlow(s, b, e, negative, Value);
    // The usual amount first; a longer whole part reads the long way.
    ShortAmount a;
    for (qsizetype i = b; i < e; ++i) {
        const char c = s[i];
        if (c == ' ')
            continue;
        if (!isDigitByte(c)) {
            if (a.seenSep)
                return false;
            a.seenSep = true;
            continue;
        }
        if (!a.digit(c - '0'))
            return readNumberRunSlow(s, b, e, negative, Value);
    }
    return a.finish(negative, Value);
}

} // namespace

bool TryReadAmountRun(const char *s, qsizetype b, qsizetype e, bool negative, Currency *v)
{
    return readNumberRun(s, b, e, negative, v);
}

bool TryGetLastCurr(const QByteArray &InputText, Currency *Value, bool RemoveSeparators)
{
    return TryGetLastCurrBytes(InputText, Value, RemoveSeparators);
}

bool TryGetFirstCurr(const QByteArray &InputText, Currency *Value, bool RemoveSeparators)
{
    return TryGetFirstCurrBytes(InputText, Value, RemoveSeparators);
}

// The thousand blanks are skipped where they stand instead of being taken out
// of a copy: a blank between two digits joins the number runs on its sides,
// so the last (first) number is found in the line itself.
bool TryGetLastCurrBytes(QByteArrayView InputText, Currency *Value, bool RemoveSeparators)
{
    const char *s = InputText.data();
    const qsizetype n = InputText.size();
    qsizetype i = n - 1;
    while (i >= 0 && !isNumberByte(s[i]))
        --i;
    if (i < 0)
        return false;
    const qsizetype end = i + 1;
    bool seenSep = false;
    for (;;) {
        for (; i >= 0 && isNumberByte(s[i]); --i) {
            if (!isDigitByte(s[i])) {
                if (seenSep)
                    return false;
                seenSep = true;
            }
        }
        if (!RemoveSeparators || i < 0 || !isThousandBlank(s, n, i))
            break;
        --i; // the digit before the blank goes on the number
    }
    const qsizetype begin = i + 1;
    const bool negative = i >= 0 && s[i] == '-';
    return readNumberRun(s, begin, end, negative, Value);
}

// The first number byte (a digit, ',' or '.') of s[i, n), or n; sixteen
// bytes at a time where the processor can (a quantity stands after a run of
// blanks).
static qsizetype firstNumberByte(const char *s, qsizetype i, qsizetype n)
{
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        // 0x2C..0x39 less '-' and '/'.
        const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8(0x2C));
        const __m128i inRange = _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(13)), t);
        const __m128i other = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('-')), _mm_cmpeq_epi8(v, _mm_set1_epi8('/')));
        const unsigned m = unsigned(_mm_movemask_epi8(_mm_andnot_si128(other, inRange)));
        if (m != 0)
            return i + std::countr_zero(m);
    }
#endif
    while (i < n && !isNumberByte(s[i]))
        ++i;
    return i;
}

bool TryGetFirstCurrBytes(QByteArrayView InputText, Currency *Value, bool RemoveSeparators)
{
    const char *s = InputText.data();
    const qsizetype n = InputText.size();
    qsizetype i = firstNumberByte(s, 0, n);
    if (i >= n)
        return false;
    const qsizetype begin = i;
    if (PlainSeparator()) {
        // The run found and read in one pass (as readNumberRun reads it);
        // a whole part too long reads below.
        ShortAmount a;
        bool fits = true;
        for (;;) {
            for (; i < n && isNumberByte(s[i]); ++i) {
                if (!isDigitByte(s[i])) {
                    if (a.seenSep)
                        return false;
                    a.seenSep = true;
                } else if (fits && !a.digit(s[i] - '0')) {
                    fits = false;
                }
            }
            if (!RemoveSeparators || i >= n || !isThousandBlank(s, n, i))
                break;
            ++i; // the digits after the blank go on the number
        }
        const bool negative = begin > 0 && s[begin - 1] == '-';
        return fits ? a.finish(negative, Value) : readNumberRunSlow(s, begin, i, negative, Value);
    }
    bool seenSep = false;
    for (;;) {
        for (; i < n && isNumberByte(s[i]); ++i) {
            if (!isDigitByte(s[i])) {
                if (seenSep)
                    return false;
                seenSep = true;
            }
        }
        if (!RemoveSeparators || i >= n || !isThousandBlank(s, n, i))
            break;
        ++i; // the digits after the blank go on the number
    }
    const bool negative = begin > 0 && s[begin - 1] == '-';
    return readNumberRun(s, begin, i, negative, Value);
}

namespace {

// The raising and the defaulting forms of the amount readers, for text and for bytes.
template <typename Text, typename Read>
Currency readOrRaise(const Text &text, Read tryRead)
{
    Currency v;
    if (!tryRead(text, &v, true))
        currencyFormat();
    return v;
}

template <typename Text, typename Read>
Currency readOrDefault(const Text &text, Currency Default, Read tryRead)
{
    Currency v;
    return tryRead(text, &v, true) ? v : Default;
}

const auto lastOfText = [](const QString &t, Currency *v, bool rs) { return TryGetLastCurr(t, v, rs); };
const auto firstOfText = [](const QString &t, Currency *v, bool rs) { return TryGetFirstCurr(t, v, rs); };

} // namespace

Currency GetLastCurr(const QByteArray &Text) { return readOrRaise(QByteArrayView(Text), TryGetLastCurrBytes); }
Currency GetFirstCurr(const QByteArray &Text) { return readOrRaise(QByteArrayView(Text), TryGetFirstCurrBytes); }
Currency GetLastCurrBytes(QByteArrayView Text) { return readOrRaise(Text, TryGetLastCurrBytes); }
Currency GetFirstCurrBytes(QByteArrayView Text) { return readOrRaise(Text, TryGetFirstCurrBytes); }
Currency GetLastCurrDef(const QByteArray &Text, Currency d) { return readOrDefault(QByteArrayView(Text), d, TryGetLastCurrBytes); }
Currency GetFirstCurrDef(const QByteArray &Text, Currency d) { return readOrDefault(QByteArrayView(Text), d, TryGetFirstCurrBytes); }
Currency GetLastCurr(const QString &Text) { return readOrRaise(Text, lastOfText); }
Currency GetFirstCurr(const QString &Text) { return readOrRaise(Text, firstOfText); }
Currency GetLastCurrDef(const QString &Text, Currency d) { return readOrDefault(Text, d, lastOfText); }
Currency GetFirstCurrDef(const QString &Text, Currency d) { return readOrDefault(Text, d, firstOfText); }

QString MyCurrToStr(Currency aValue)
{
    return aValue.toString(2, QLatin1Char('.'));
}

bool CompareCurrency(const QString &a, Currency b)
{
    if (a.isEmpty() || a == Res::Mix)
        return false;
    Currency v;
    return tryMyStrToCurr(a, &v) && v == b;
}

namespace {

// The receipt-line readers below work alike on decoded text and on
// Windows-1250 bytes: they look at blanks, digits, 'K', ':', the no-break
// space (U+00A0, byte 0xA0) and the total marker (U+00A8, byte 0xA8) only.
unsigned unitAt(QStringView s, qsizetype i)
{
    return s[i].unicode();
}

unsigned unitAt(QByteArrayView s, qsizetype i)
{
    return uchar(s[i]);
}

template <typename View>
View trimmedView(View s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && unitAt(s, b) <= 0x20)
        ++b;
    while (e > b && unitAt(s, e - 1) <= 0x20)
        --e;
    return s.sliced(b, e - b);
}

// Copy: 1-based index, the rest of the text by default.
template <typename View>
View copiedView(View s, qsizetype index, qsizetype count = 0x7fffffff)
{
    if (index < 1)
        index = 1;
    if (index > s.size() || count <= 0)
        return View();
    return s.sliced(index - 1, qMin(count, s.size() - (index - 1)));
}

// Pos of one character: 1-based, 0 when absent.
template <typename View>
qsizetype posOf(unsigned unit, View s, qsizetype from = 1)
{
    for (qsizetype i = qMax<qsizetype>(from, 1) - 1; i < s.size(); ++i)
        if (unitAt(s, i) == unit)
            return i + 1;
    return 0;
}

// The same on bytes, found with FindByte (unit is a byte here).
template <>
qsizetype posOf(unsigned unit, QByteArrayView s, qsizetype from)
{
    const qsizetype i = qMax<qsizetype>(from, 1) - 1;
    if (i >= s.size())
        return 0;
    const char *found = FindByte(s.data() + i, s.size() - i, char(uchar(unit)));
    return found ? found - s.data() + 1 : 0;
}

bool firstCurrIn(QStringView s, Currency *Value)
{
    return TryGetFirstCurr(s.toString(), Value, true);
}

bool firstCurrIn(QByteArrayView s, Currency *Value)
{
    return TryGetFirstCurrBytes(s, Value, true);
}

template <typename View>
bool tryExtractQuantityIn(View text, Currency *Value)
{
    const View s = trimmedView(text);
    bool result = false;
    // The quantity follows a no-break space; when a "K:" code stands there
    // instead, it follows the code's word.
    const qsizetype nbsp = posOf(0xA0, s);
    if (nbsp > 0) {
        View quantity = copiedView(s, nbsp + 1);
        const View code = copiedView(s, nbsp + 1, 1);
        if (code.size() == 1 && unitAt(code, 0) == 'K') {
            const qsizetype blank = posOf(' ', s, nbsp + 2);
            quantity = blank > 0 ? copiedView(s, blank + 1) : s;
        }
        result = firstCurrIn(quantity, Value);
    } else {
        qsizetype k = 0; // Pos("K:")
        for (qsizetype i = 0; i + 1 < s.size() && k == 0; ++i)
            if (unitAt(s, i) == 'K' && unitAt(s, i + 1) == ':')
                k = i + 1;
        if (k > 0) {
            const qsizetype blank = posOf(' ', s, k + 2);
            result = firstCurrIn(blank > 0 ? copiedView(s, blank + 1) : s, Value);
        }
    }
    if (!result)
        result = firstCurrIn(s, Value);
    return result;
}

template <typename View>
bool tryExtractTotalIn(View text, Currency *Value)
{
    const View s = trimmedView(text);
    const qsizetype marker = posOf(0xA8, s);
    if (marker == 0)
        return false;
    return firstCurrIn(copiedView(s, marker + 1), Value);
}

} // namespace

bool TryExtractQuantity(const QString &Text, Currency *Value)
{
    return tryExtractQuantityIn(QStringView(Text), Value);
}

namespace {

// An item line as the devices print it, "<name>\xA0  <quantity> x<price>
// \xA8<value> <letter>": the quantity (plainQuantity) and the value
// (plainTotal) read in one pass, as the readers above read them. False for
// any other shape; the readers above read those.
bool plainQuantity(const QByteArray &Text, Currency *Value)
{
    const char *s = Text.constData();
    const qsizetype n = Text.size();
    const char *nbsp = FindByte(s, n, '\xA0');
    if (!nbsp || !PlainSeparator())
        return false;
    // No code after the no-break space, blanks, then the quantity followed
    // by " x" (no thousand blank, no sign before it).
    qsizetype i = SkipBlanks(s, nbsp - s + 1, n);
    Currency v;
    if (!ReadPlainAmount(s, n, i, &v) || i + 1 >= n || s[i] != ' ' || s[i + 1] != 'x')
        return false;
    *Value = v;
    return true;
}

bool plainTotal(const QByteArray &Text, Currency *Value)
{
    const char *s = Text.constData();
    const qsizetype n = Text.size();
    const char *marker = FindByte(s, n, '\xA8');
    if (!marker || !PlainSeparator())
        return false;
    // The value right after the marker, followed by a blank and a letter
    // (no thousand blank).
    qsizetype i = marker - s + 1;
    Currency v;
    if (!ReadPlainAmount(s, n, i, &v) || i + 1 >= n || s[i] != ' ' || s[i + 1] < 'A' || s[i + 1] > 'Z')
        return false;
    *Value = v;
    return true;
}

} // namespace

bool TryExtractQuantity(const QByteArray &Text, Currency *Value)
{
    Currency v;
    if (plainQuantity(Text, &v)) {
        if (Value)
            *Value = v;
        return true;
    }
    return tryExtractQuantityIn(QByteArrayView(Text), Value);
}

Currency ExtractQuantity(const QString &Text)
{
    Currency v;
    if (!TryExtractQuantity(Text, &v))
        throw Exception(Res::NoQuantity);
    return v;
}

Currency ExtractQuantity(const QByteArray &Text)
{
    Currency v;
    if (!TryExtractQuantity(Text, &v))
        throw Exception(Res::NoQuantity);
    return v;
}

bool TryExtractTotal(const QString &Text, Currency *Value)
{
    return tryExtractTotalIn(QStringView(Text), Value);
}

bool TryExtractTotal(const QByteArray &Text, Currency *Value)
{
    Currency v;
    if (plainTotal(Text, &v)) {
        if (Value)
            *Value = v;
        return true;
    }
    return tryExtractTotalIn(QByteArrayView(Text), Value);
}

bool IsTotalEmpty(const QByteArray &aTotal)
{
    return fromCp1250(aTotal).contains(QLatin1Char('-'));
}

// ---- text pieces ----

QString GetLastInt(const QString &Text)
{
    const QString s = Trim(Text);
    qsizetype i = s.size();
    while (i > 0 && isDigit(s.at(i - 1)))
        --i;
    // Only digits after a non-digit count: a text of digits alone gives nothing.
    return i == 0 ? QString() : s.mid(i);
}

QString ParseFromCenter(const QString &aLine, QChar aFrom, QChar aTo)
{
    const qsizetype from = aLine.indexOf(aFrom);
    if (from < 0)
        return QString();
    const qsizetype to = aLine.lastIndexOf(aTo);
    if (to < 0)
        return Trim(aLine.mid(from));
    if (to <= from)
        return QString();
    return Trim(aLine.mid(from + 1, to - from));
}

QString CopyLine(const QString &aLine, const QString &aFrom, const QString &aTo)
{
    if (aFrom.isEmpty() || aTo.isEmpty())
        return QString();
    const qsizetype from = aLine.indexOf(aFrom);
    const qsizetype to = aLine.indexOf(aTo);
    if (from < 0 || to < 0)
        return QString();
    const qsizetype start = from + aFrom.size();
    return to < start ? QString() : aLine.mid(start, to - start);
}

QString UnicodeFix(const QByteArray &aData)
{
    return QString::fromLatin1(aData);
}

QString MakeString(QChar aChar, int aCount)
{
    return aCount > 0 ? QString(aCount, aChar) : QString();
}

// ---- unique numbers ----

QByteArray ConvertUniqueNo(const QByteArray &aUN)
{
    const quint64 number = quint64(StrToInt64(Copy(aUN, 4)));
    QByteArray r = Copy(aUN, 1, 3);
    for (int k = 0; k < 7; ++k)
        r += EncodeUN_TAB[(number >> (5 * k)) & 31];
    return r;
}

QByteArray DecodeUniqueNo(const QByteArray &aUN)
{
    auto bad = [&]() {
        return EConvertError(QStringLiteral("'%1' is not a valid short unique number").arg(fromCp1250(aUN)));
    };
    if (aUN.size() < 10)
        throw bad();
    quint64 number = 0;
    for (int k = 0; k < 7; ++k) {
        const char c = aUN.at(3 + k);
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'A' && c <= 'V')
            v = c - 'A' + 10;
        else
            throw bad();
        number |= quint64(v) << (5 * k);
    }
    if (number > Q_UINT64_C(9999999999))
        throw bad();
    // Leading zeros keep the number whole: 'ABCV000000' is 'ABC0000000031'.
    return aUN.left(3) + QByteArray::number(number).rightJustified(10, '0');
}

QString ClearNoText(const QString &aData)
{
    // Character by character: a full case mapping would turn 'ß' into "SS".
    QString upper = aData;
    for (QChar &c : upper)
        c = c.toUpper();
    static constexpr uchar PolishCapitals[] = {0xA5, 0xC6, 0xCA, 0xA3, 0xD1, 0xD3, 0x8C, 0x8F, 0xAF};
    QByteArray kept;
    for (const char ch : toCp1250(upper)) {
        const uchar b = uchar(ch);
        bool keep = (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9');
        for (const uchar p : PolishCapitals)
            keep = keep || b == p;
        if (keep)
            kept += ch;
    }
    return fromCp1250(kept);
}

QByteArrayView TrimBytes(QByteArrayView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && uchar(s[b]) <= 0x20)
        ++b;
    while (e > b && uchar(s[e - 1]) <= 0x20)
        --e;
    return s.sliced(b, e - b);
}
