#pragma once
// String and number helpers with the semantics the device texts and stored
// files were designed around: 1-based positions, reads past the end that give
// an empty result instead of throwing, Trim of control bytes and blanks only
// (never the no-break space, which marks quantities in stored texts), ASCII
// upper-casing, integer readers in three forms (Try, plain raising
// EConvertError, Def with a default) and name=value lists.

#include <QByteArray>
#include <QList>
#include <QString>

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// 1-based index of the first `sub` in `s` at or after `from`; 0 when absent
// (an empty sub is never found).
qsizetype Pos(const QByteArray &sub, const QByteArray &s, qsizetype from = 1);
qsizetype Pos(const QString &sub, const QString &s, qsizetype from = 1);
qsizetype Pos(char c, const QByteArray &s, qsizetype from = 1);
qsizetype Pos(QChar c, const QString &s, qsizetype from = 1);
// 0-based index of the first `text` in `line`, -1 when absent (0 for an empty
// text): QByteArray::indexOf for short lines searched for many short labels;
// memchr finds each place the label's first byte stands.
qsizetype IndexOfIn(QByteArrayView line, QByteArrayView text);

// The first byte c in d[0, n), or nullptr: memchr for the short lines of the
// device texts, inline, sixteen bytes at a time where the processor can
// (never reading past d + n).
inline const char *FindByte(const char *d, qsizetype n, char c)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi8(c);
    for (; i + 16 <= n; i += 16) {
        const unsigned m = unsigned(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i)), v)));
        if (m != 0)
            return d + i + std::countr_zero(m);
    }
#endif
    for (; i < n; ++i)
        if (d[i] == c)
            return d + i;
    return nullptr;
}
// The first byte of d[i, n) that is not a blank, or n: the padding of a
// printed line passed sixteen bytes at a time where the processor can.
inline qsizetype SkipBlanks(const char *d, qsizetype i, qsizetype n)
{
#if defined(__SSE2__)
    const __m128i blank = _mm_set1_epi8(' ');
    for (; i + 16 <= n; i += 16) {
        const unsigned m = unsigned(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i)), blank)));
        if (m != 0xFFFF)
            return i + std::countr_zero(~m);
    }
#endif
    while (i < n && d[i] == ' ')
        ++i;
    return i;
}
// The last byte of d[0, i] that is not a blank, or -1: SkipBlanks backwards.
inline qsizetype SkipBlanksBack(const char *d, qsizetype i)
{
#if defined(__SSE2__)
    const __m128i blank = _mm_set1_epi8(' ');
    for (; i >= 15; i -= 16) {
        const unsigned m = unsigned(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i - 15)), blank)));
        if (m != 0xFFFF)
            return i - 15 + (31 - std::countl_zero(~m & 0xFFFFu));
    }
#endif
    while (i >= 0 && d[i] == ' ')
        --i;
    return i;
}
// 1-based index of the last `sub` in `s`; 0 when absent.
qsizetype LastPos(const QByteArray &sub, const QByteArray &s);
qsizetype LastPos(const QString &sub, const QString &s);

// `count` characters from 1-based `index`; clipped to the text, never throws.
QByteArray Copy(const QByteArray &s, qsizetype index, qsizetype count = 0x7fffffff);
QString Copy(const QString &s, qsizetype index, qsizetype count = 0x7fffffff);
// Removes `count` characters from 1-based `index` (clipped).
void Delete(QByteArray &s, qsizetype index, qsizetype count);
void Delete(QString &s, qsizetype index, qsizetype count);

// Trim of characters <= 0x20 at either end.
QByteArray Trim(const QByteArray &s);
QString Trim(const QString &s);
QByteArray TrimLeft(const QByteArray &s);
QString TrimLeft(const QString &s);
QByteArray TrimRight(const QByteArray &s);
QString TrimRight(const QString &s);

// Only 'a'..'z' change.
QByteArray UpperCaseAscii(const QByteArray &s);
QString UpperCaseAscii(const QString &s);
QByteArray LowerCaseAscii(const QByteArray &s);
QString LowerCaseAscii(const QString &s);
bool SameTextAscii(const QString &a, const QString &b);

// Decimal integers: optional leading blanks, optional sign, digits; also
// "$hex" and "0x" hex forms. Anything else (trailing blanks included) fails.
bool TryStrToInt(const QString &s, int *out);
bool TryStrToInt(const QByteArray &s, int *out);
// The same over a part of a byte string, without copying it.
bool TryStrToIntBytes(QByteArrayView s, int *out);
bool TryStrToInt64(const QString &s, qint64 *out);
bool TryStrToInt64(const QByteArray &s, qint64 *out);
// Raise EConvertError "'<s>' is not a valid integer value".
int StrToInt(const QString &s);
int StrToInt(const QByteArray &s);
qint64 StrToInt64(const QString &s);
qint64 StrToInt64(const QByteArray &s);
int StrToIntDef(const QString &s, int def);
int StrToIntDef(const QByteArray &s, int def);
qint64 StrToInt64Def(const QString &s, qint64 def);
qint64 StrToInt64Def(const QByteArray &s, qint64 def);

QByteArray IntToStrB(qint64 v);
QString IntToStr(qint64 v);
// Upper-case hex, at least `digits` digits.
QString IntToHex(quint64 v, int digits);
QByteArray IntToHexB(quint64 v, int digits);
// printf "%N.Nd": at least `width` digits with leading zeros ('-' in front of negatives).
QString ZeroPad(qint64 v, int width);
QByteArray ZeroPadB(qint64 v, int width);

// Value 0..15 of a hexadecimal digit in either letter case; -1 for any other character.
int HexDigitValue(ushort c);

// Takes the text before the first `sep` out of `rest` (the separator goes
// with it) and returns it; without `sep` (or with an empty one) the whole of
// `rest` is taken. Empty pieces are kept: "a;;b" gives "a", "", "b".
template<class S>
S TakeToken(S &rest, const S &sep)
{
    const qsizetype i = sep.isEmpty() ? -1 : rest.indexOf(sep);
    S piece;
    if (i < 0) {
        piece = rest;
        rest.clear();
    } else {
        piece = rest.left(i);
        rest.remove(0, i + sep.size());
    }
    return piece;
}

// Lists of "name=value" lines.
QString NameValue(const QList<QString> &lines, const QString &name);
QByteArray NameValue(const QList<QByteArray> &lines, const QByteArray &name);
qsizetype IndexOfName(const QList<QString> &lines, const QString &name);

// Items of a delimited text as a string list's DelimitedText splits them:
// items end at `delimiter`; unless `strict`, characters <= 0x20 also end an
// item and are skipped around items. An item opening with `quote` runs to the
// matching quote (a doubled quote stands for one; an unclosed quote runs to
// the end). A delimiter at the very end adds an empty last item; a NUL ends
// the text. "1. 2.3" gives 1, 2, 3; "1..2" gives 1, "", 2.
QList<QString> SplitDelimitedText(const QString &text, QChar delimiter, QChar quote = QLatin1Char('"'),
                                  bool strict = false);

// Text of a byte string byte by byte (Latin-1) and back, for protocol words
// that are plain ASCII. Code-page text goes through the code-page tables.
inline QString Latin1(const QByteArray &b) { return QString::fromLatin1(b); }
inline QByteArray ToLatin1(const QString &s) { return s.toLatin1(); }
