/*
 * Implements the 1-based, clipping string helpers and the integer readers declared with them.
 * Shared templates for position, copy and delete turn 1-based indices into Qt's 0-based calls on
 * either QByteArray or QString. Every integer reader, whether Try, raising or Def, ends in
 * parseInt with the range of its result type, and the raising forms throw through notInteger.
 * Name=value lookups compare names with ASCII case folding. IndexOfIn pairs a two-byte vector
 * prefilter with FindByte and a byte-by-byte comparison of the rest.
 */
#include "foundation/Delphi.h"

#include "foundation/Exceptions.h"

#include <cstring>
#include <limits>

namespace {

template<class S, class Sub>
qsizetype posImpl(const Sub &sub, const S &s, qsizetype from)
{
    // A start below 1 counts as 1, and a start past the end finds nothing. Pos("b", "abc", 2)
    // searches from index 1, finds 1 and returns 2.
    if (from < 1)
        from = 1;
    if (from > s.size())
        return 0;
    const qsizetype i = s.indexOf(sub, from - 1);
    return i < 0 ? 0 : i + 1;
}

template<class S>
S copyImpl(const S &s, qsizetype index, qsizetype count)
{
    // Copy raises a small index to 1, while Delete below ignores it; mid clips a count past the
    // end. Copy("abcdef", 2, 3) gives "bcd".
    if (index < 1)
        index = 1;
    if (index > s.size() || count <= 0)
        return S();
    return s.mid(index - 1, count);
}

template<class S>
void deleteImpl(S &s, qsizetype index, qsizetype count)
{
    if (index < 1 || index > s.size() || count <= 0)
        return;
    // The count is clipped to what remains from index. Deleting 10 from "abcdef" at 5 removes
    // min(10, 2) characters and leaves "abcd".
    s.remove(index - 1, qMin(count, s.size() - index + 1));
}

QString trimQ(const QString &s, bool left, bool right)
{
    // Only characters up to 0x20 count as blanks, so a no-break space (0xA0) survives.
    qsizetype b = 0, e = s.size();
    if (left)
        while (b < e && s.at(b).unicode() <= 0x20)
            ++b;
    if (right)
        while (e > b && s.at(e - 1).unicode() <= 0x20)
            --e;
    return s.mid(b, e - b);
}

QByteArray trimB(const QByteArray &s, bool left, bool right)
{
    qsizetype b = 0, e = s.size();
    if (left)
        while (b < e && uchar(s.at(b)) <= 0x20)
            ++b;
    if (right)
        while (e > b && uchar(s.at(e - 1)) <= 0x20)
            --e;
    return s.mid(b, e - b);
}

// Reads [blanks][sign](digits | $hex | 0xhex) into a 64-bit value within [lo, hi].
template<class Get>
bool parseInt(qsizetype n, Get at, qint64 lo, qint64 hi, qint64 *out)
{
    qsizetype i = 0;
    // Only the space is skipped here, not tabs. Any trailing character, a blank included, fails
    // the digit loop.
    while (i < n && at(i) == ' ')
        ++i;
    bool neg = false;
    if (i < n && (at(i) == '-' || at(i) == '+')) {
        neg = at(i) == '-';
        ++i;
    }
    int base = 10;
    if (i < n && at(i) == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && at(i) == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X')) {
        base = 16;
        i += 2;
    }
    // An empty text, or a sign or hex prefix with no digits after it, fails here.
    if (i >= n)
        return false;
    // The value builds in 128 bits and is checked after every digit, so a long digit string is
    // rejected before it can wrap.
    unsigned __int128 v = 0;
    for (; i < n; ++i) {
        const int d = base == 10 ? (at(i) >= '0' && at(i) <= '9' ? at(i) - '0' : -1) : HexDigitValue(at(i));
        if (d < 0)
            return false;
        v = v * unsigned(base) + unsigned(d);
        if (v > (unsigned __int128)(1) << 64)
            return false;
    }
    __int128 sv = neg ? -(__int128)v : (__int128)v;
    // For readers whose upper bound is IntMax, an unsigned hex value up to 0xFFFFFFFF is read as a
    // 32-bit pattern, so "$80000000" gives IntMin. A '-' skips this, so "-$FF" is -255.
    if (base == 16 && !neg && hi == std::numeric_limits<int>::max() && v <= 0xFFFFFFFFu)
        sv = qint32(quint32(v)); // "$FFFFFFFF" is -1 as a 32-bit integer
    if (sv < lo || sv > hi)
        return false;
    if (out)
        *out = qint64(sv);
    return true;
}

bool tryInt(const QString &s, qint64 lo, qint64 hi, qint64 *out)
{
    return parseInt(s.size(), [&](qsizetype i) { return s.at(i).unicode(); }, lo, hi, out);
}

bool tryIntBytes(QByteArrayView s, qint64 lo, qint64 hi, qint64 *out)
{
    return parseInt(s.size(), [&](qsizetype i) { return ushort(uchar(s[i])); }, lo, hi, out);
}

[[noreturn]] void notInteger(const QString &s)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
}

constexpr qint64 IntMin = std::numeric_limits<int>::min();
constexpr qint64 IntMax = std::numeric_limits<int>::max();
constexpr qint64 I64Min = std::numeric_limits<qint64>::min();
constexpr qint64 I64Max = std::numeric_limits<qint64>::max();

template<class S>
S upperImpl(S s, bool upper)
{
    // Moves only ASCII letters by 32; Latin-1 letters and every other byte pass unchanged.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const auto c = s.at(i);
        if (upper && c >= 'a' && c <= 'z')
            s[i] = decltype(c)(int(c) - 32);
        else if (!upper && c >= 'A' && c <= 'Z')
            s[i] = decltype(c)(int(c) + 32);
    }
    return s;
}

} // namespace

qsizetype Pos(const QByteArray &sub, const QByteArray &s, qsizetype from)
{
    return sub.isEmpty() ? 0 : posImpl(sub, s, from);
}
qsizetype Pos(const QString &sub, const QString &s, qsizetype from)
{
    return sub.isEmpty() ? 0 : posImpl(sub, s, from);
}
qsizetype Pos(char c, const QByteArray &s, qsizetype from) { return posImpl(c, s, from); }
qsizetype Pos(QChar c, const QString &s, qsizetype from) { return posImpl(c, s, from); }

qsizetype LastPos(const QByteArray &sub, const QByteArray &s)
{
    if (sub.isEmpty())
        return 0;
    const qsizetype i = s.lastIndexOf(sub);
    return i < 0 ? 0 : i + 1;
}
qsizetype LastPos(const QString &sub, const QString &s)
{
    if (sub.isEmpty())
        return 0;
    const qsizetype i = s.lastIndexOf(sub);
    return i < 0 ? 0 : i + 1;
}

QByteArray Copy(const QByteArray &s, qsizetype index, qsizetype count) { return copyImpl(s, index, count); }
QString Copy(const QString &s, qsizetype index, qsizetype count) { return copyImpl(s, index, count); }
void Delete(QByteArray &s, qsizetype index, qsizetype count) { deleteImpl(s, index, count); }
void Delete(QString &s, qsizetype index, qsizetype count) { deleteImpl(s, index, count); }

QByteArray Trim(const QByteArray &s) { return trimB(s, true, true); }
QString Trim(const QString &s) { return trimQ(s, true, true); }
QByteArray TrimLeft(const QByteArray &s) { return trimB(s, true, false); }
QString TrimLeft(const QString &s) { return trimQ(s, true, false); }
QByteArray TrimRight(const QByteArray &s) { return trimB(s, false, true); }
QString TrimRight(const QString &s) { return trimQ(s, false, true); }

QByteArray UpperCaseAscii(const QByteArray &s) { return upperImpl(s, true); }
QByteArray LowerCaseAscii(const QByteArray &s) { return upperImpl(s, false); }
QString UpperCaseAscii(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(c.unicode() - 32);
    return r;
}
QString LowerCaseAscii(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    return r;
}
bool SameTextAscii(const QString &a, const QString &b) { return UpperCaseAscii(a) == UpperCaseAscii(b); }

bool TryStrToInt(const QString &s, int *out)
{
    qint64 v;
    if (!tryInt(s, IntMin, IntMax, &v))
        return false;
    if (out)
        *out = int(v);
    return true;
}
bool TryStrToInt(const QByteArray &s, int *out) { return TryStrToIntBytes(s, out); }
bool TryStrToIntBytes(QByteArrayView s, int *out)
{
    // Up to nine digits and nothing else, the usual number, read at once.
    if (const qsizetype n = s.size(); n > 0 && n <= 9) {
        int v = 0;
        qsizetype i = 0;
        // Nine digits top out at 999999999, below IntMax, so this loop cannot overflow. A sign,
        // blank, hex prefix or any other character falls through to the full parser: "123" returns
        // here, "-5" does not.
        for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i)
            v = v * 10 + (s[i] - '0');
        if (i == n) {
            if (out)
                *out = v;
            return true;
        }
    }
    qint64 v;
    if (!tryIntBytes(s, IntMin, IntMax, &v))
        return false;
    if (out)
        *out = int(v);
    return true;
}
bool TryStrToInt64(const QString &s, qint64 *out) { return tryInt(s, I64Min, I64Max, out); }
bool TryStrToInt64(const QByteArray &s, qint64 *out) { return tryIntBytes(s, I64Min, I64Max, out); }

int StrToInt(const QString &s)
{
    int v;
    if (!TryStrToInt(s, &v))
        notInteger(s);
    return v;
}
int StrToInt(const QByteArray &s)
{
    int v;
    if (!TryStrToInt(s, &v))
        notInteger(QString::fromLatin1(s));
    return v;
}
qint64 StrToInt64(const QString &s)
{
    qint64 v;
    if (!TryStrToInt64(s, &v))
        notInteger(s);
    return v;
}
qint64 StrToInt64(const QByteArray &s)
{
    qint64 v;
    if (!TryStrToInt64(s, &v))
        notInteger(QString::fromLatin1(s));
    return v;
}
int StrToIntDef(const QString &s, int def)
{
    int v;
    return TryStrToInt(s, &v) ? v : def;
}
int StrToIntDef(const QByteArray &s, int def)
{
    int v;
    return TryStrToInt(s, &v) ? v : def;
}
qint64 StrToInt64Def(const QString &s, qint64 def)
{
    qint64 v;
    return TryStrToInt64(s, &v) ? v : def;
}
qint64 StrToInt64Def(const QByteArray &s, qint64 def)
{
    qint64 v;
    return TryStrToInt64(s, &v) ? v : def;
}

QByteArray IntToStrB(qint64 v) { return QByteArray::number(v); }
QString IntToStr(qint64 v) { return QString::number(v); }

// rightJustified only pads, so a longer value keeps all its digits. IntToHex(255, 4) gives "00FF",
// and IntToHex(0x12345, 2) gives "12345".
QString IntToHex(quint64 v, int digits)
{
    return QString::number(v, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}
QByteArray IntToHexB(quint64 v, int digits)
{
    return QByteArray::number(v, 16).toUpper().rightJustified(digits, '0');
}

QString ZeroPad(qint64 v, int width)
{
    const bool neg = v < 0;
    // The magnitude is taken in unsigned arithmetic so the minimum qint64 negates without
    // overflow. The '-' is not counted in width: ZeroPad(-7, 3) gives "-007".
    const quint64 a = neg ? quint64(0) - quint64(v) : quint64(v);
    QString s = QString::number(a).rightJustified(width, QLatin1Char('0'));
    return neg ? QLatin1Char('-') + s : s;
}
QByteArray ZeroPadB(qint64 v, int width)
{
    return ZeroPad(v, width).toLatin1();
}

QString NameValue(const QList<QString> &lines, const QString &name)
{
    const qsizetype i = IndexOfName(lines, name);
    if (i < 0)
        return QString();
    const QString &l = lines.at(i);
    // The value is everything after the first '=', so later '=' characters stay in it. An absent
    // name and an empty value both give an empty string; IndexOfName tells them apart.
    return l.mid(l.indexOf(QLatin1Char('=')) + 1);
}

QByteArray NameValue(const QList<QByteArray> &lines, const QByteArray &name)
{
    // The name is upper-cased once and compared with each line's part before its first '='. Lines
    // without '=' never match, and the first match wins: "Port=COM1" matches "port".
    const QByteArray up = UpperCaseAscii(name);
    for (const QByteArray &l : lines) {
        const qsizetype eq = l.indexOf('=');
        if (eq >= 0 && UpperCaseAscii(l.left(eq)) == up)
            return l.mid(eq + 1);
    }
    return QByteArray();
}

qsizetype IndexOfName(const QList<QString> &lines, const QString &name)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype eq = lines.at(i).indexOf(QLatin1Char('='));
        if (eq >= 0 && SameTextAscii(lines.at(i).left(eq), name))
            return i;
    }
    return -1;
}

QList<QString> SplitDelimitedText(const QString &text, QChar delimiter, QChar quote, bool strict)
{
    QList<QString> items;
    // A NUL ends the text, as it ends a C string.
    const qsizetype nul = text.indexOf(QChar(0));
    const qsizetype n = nul < 0 ? text.size() : nul;
    auto isBlank = [&](qsizetype i) { return i < n && text.at(i).unicode() <= 0x20; };
    qsizetype i = 0;
    if (!strict)
        while (isBlank(i))
            ++i;
    while (i < n) {
        QString item;
        // A quoted item collects characters up to its closing quote and turns a doubled quote into
        // one. With ',' as delimiter, the text "x""y",z gives x"y and z.
        if (text.at(i) == quote) {
            ++i;
            while (i < n) {
                if (text.at(i) == quote) {
                    if (i + 1 < n && text.at(i + 1) == quote) {
                        item += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text.at(i++);
            }
        } else {
            const qsizetype b = i;
            // An unquoted item stops at the delimiter and, unless strict, at a blank; in strict
            // mode blanks stay inside items. A leading delimiter makes an empty first item, so
            // ",a" gives "" and "a".
            while (i < n && text.at(i) != delimiter && (strict || text.at(i).unicode() > 0x20))
                ++i;
            item = text.mid(b, i - b);
        }
        items.append(item);
        if (!strict)
            while (isBlank(i))
                ++i;
        // Only one delimiter is consumed per item, so two in a row leave an empty item between
        // them. A delimiter that ends the text adds the empty last item here, because the loop
        // will not run again.
        if (i < n && text.at(i) == delimiter) {
            if (i + 1 >= n)
                items.append(QString());
            ++i;
            if (!strict)
                while (isBlank(i))
                    ++i;
        }
    }
    return items;
}

int HexDigitValue(ushort c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

qsizetype IndexOfIn(QByteArrayView line, QByteArrayView text)
{
    const qsizetype n = line.size(), m = text.size();
    // An empty label matches at 0, and a label longer than the line never matches.
    if (m == 0)
        return 0;
    if (m > n)
        return -1;
    const char *h = line.data();
    const char *end = h + (n - m + 1); // where a match can start
    const char first = text[0];
    const char *t = text.data();
    // Whether the label stands at q, its first `from` bytes known to match.
    const auto restMatches = [&](const char *q, qsizetype from) {
        while (from < m && q[from] == t[from])
            ++from;
        return from == m;
    };
    const char *p = h;
#if defined(__SSE2__)
    if (m >= 2) {
        // Where the first two bytes stand, sixteen places at a time (p[0..16]
        // read), the rest compared there only.
        const __m128i f = _mm_set1_epi8(first), g = _mm_set1_epi8(t[1]);
        // Each pass loads p..p+15 and p+1..p+16, hence the p + 17 bound. A set mask bit marks a
        // place where the label's first two bytes both stand.
        for (; p + 17 <= h + n && p < end; p += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1));
            for (unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, f), _mm_cmpeq_epi8(b, g))));
                 mask != 0; mask &= mask - 1) {
                // Bits come lowest first, since mask &= mask - 1 clears each in turn, so
                // candidates rise. The first one at or past end means no later start can fit
                // either.
                const char *q = p + std::countr_zero(mask);
                if (q >= end)
                    return -1;
                if (restMatches(q, 2))
                    return q - h;
            }
        }
        // Otherwise the scalar loop resumes at p for the tail the vector loop could not read. A
        // one-byte label skips the vector loop entirely.
        if (p >= end)
            return -1;
    }
#endif
    for (; p < end; ++p) {
        // restMatches starts at 1 because FindByte already matched the first byte. With line
        // "ab:cd" and label "cd", FindByte stops at 3 and 3 is returned.
        p = FindByte(p, end - p, first);
        if (!p)
            return -1;
        if (restMatches(p, 1))
            return p - h;
    }
    return -1;
}
