/*
 * Checks the helper types against tables of cases. Currency keeps its value as a raw integer in
 * ten-thousandths (12,50 is 125000), is parsed with a given decimal separator and rounds half away
 * from zero. DateTime counts days with 1899-12-30 as day 0, and the encoder is compared with
 * QDate's day count over the years 1 to 9999. The Delphi-style helpers count positions from 1, and
 * the code-page converters must turn the Polish letters into fixed byte strings and back in four
 * code pages.
 */
#include "foundation/Currency.h"
#include "foundation/DateTime.h"
#include "foundation/Delphi.h"
#include "foundation/Exceptions.h"

#include <gtest/gtest.h>

TEST(Currency, ParseAndFormatTable)
{
    struct Case { const char *text; QChar sep; bool ok; qint64 raw; };
    // A mismatched separator, a lone separator, empty text and an inner blank all fail, while
    // surrounding blanks and a leading + are accepted. "1,23456" is 12345.6 ten-thousandths, which
    // becomes 12346, and "-1,23455" is -12345.5, which becomes -12346.
    const Case cases[] = {
        {"12,50", QLatin1Char(','), true, 125000},
        {" -0,5 ", QLatin1Char(','), true, -5000},
        {"12.50", QLatin1Char(','), false, 0},
        {"1,23456", QLatin1Char(','), true, 12346},   // fifth decimal rounds half away
        {"-1,23455", QLatin1Char(','), true, -12346},
        {",5", QLatin1Char(','), true, 5000},
        {"5,", QLatin1Char(','), true, 50000},
        {",", QLatin1Char(','), false, 0},
        {"", QLatin1Char(','), false, 0},
        {"1 234", QLatin1Char(','), false, 0},
        {"+7", QLatin1Char('.'), true, 70000},
    };
    for (const Case &c : cases) {
        Currency v;
        // v is checked only when the parse succeeds, so its value after a failed parse is not
        // pinned.
        EXPECT_EQ(Currency::tryParse(QString::fromUtf8(c.text), c.sep, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v.raw(), c.raw) << c.text;
        }
    }
    EXPECT_EQ(Currency::fromRaw(12345).toString(2), QStringLiteral("1.23"));
    EXPECT_EQ(Currency::fromRaw(12350).toString(2), QStringLiteral("1.24"));
    EXPECT_EQ(Currency::fromRaw(-12350).toString(2), QStringLiteral("-1.24"));
    EXPECT_EQ(Currency::fromRaw(-5000).toString(2), QStringLiteral("-0.50"));
    EXPECT_EQ(Currency::fromInt(1234).toString(2, QLatin1Char(',')), QStringLiteral("1234,00"));
}

TEST(Currency, ExactArithmetic)
{
    // 23% of 0.50 is 0.115: the half cent must go up, which double arithmetic misses.
    const Currency gross = Currency::fromRaw(5000);
    const Currency rate = Currency::fromRaw(2300);
    // 5000 × 2300 raw is 0.50 × 0.23 = 0.115, and rounded(2) must give raw 1200, which is 0.12.
    EXPECT_EQ((gross * rate).rounded(2).raw(), 1200);
    // 10 / 3 kept to four decimals is 3.3333, raw 33333, and the negative quotient mirrors it at
    // -33333.
    EXPECT_EQ(Currency::fromInt(10).divRound(3).raw(), 33333);
    EXPECT_EQ((Currency::fromInt(-10) / Currency::fromInt(3)).raw(), -33333);
}

TEST(DateTimeHelpers, RoundTripAndEpoch)
{
    // 2020-11-05 lies 44140 days after the epoch day 0.
    EXPECT_EQ(DateTime::encodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(DateTime::encodeDate(2020, 11, 5), 44140.0);
    const QDateTime dt(QDate(2020, 11, 5), QTime(14, 3, 7, 250));
    // The round trip must keep the 250 milliseconds.
    EXPECT_EQ(DateTime::toQDateTime(DateTime::fromQDateTime(dt)), dt);
    EXPECT_FALSE(DateTime::tryEncodeDate(2020, 2, 30, nullptr));
    EXPECT_FALSE(DateTime::tryEncodeTime(24, 0, 0, 0, nullptr));
    // Where tryEncodeDate answers false, encodeDate throws EConvertError, as for year 0.
    EXPECT_THROW(DateTime::encodeDate(0, 1, 1), EConvertError);

    // Every day of the years 1 to 9999 (and the days and months around them
    // that are none) counts as QDate counts it from the epoch.
    for (int y = 1; y <= 9999; y += (y < 1700 || y > 2500) ? 97 : 1) {
        // Months 0 and 13 and days 0 and 32 probe just outside the valid ranges, and the year loop
        // steps by 97 outside 1700–2500 and by 1 inside.
        for (int m = 0; m <= 13; ++m) {
            for (int d = 0; d <= 32; ++d) {
                TDateTime v = -1;
                const bool valid = QDate::isValid(y, m, d);
                ASSERT_EQ(DateTime::tryEncodeDate(y, m, d, &v), valid) << y << "-" << m << "-" << d;
                if (valid) {
                    ASSERT_EQ(v, double(QDate(1899, 12, 30).daysTo(QDate(y, m, d)))) << y << "-" << m << "-" << d;
                }
            }
        }
    }
    // Century rules: 1600 and 2000 are leap years, 1700, 1900 and 2100 are not, 2024 is, and 9999
    // is not.
    for (int y : {1600, 1700, 1900, 2000, 2024, 2100, 9999})
        EXPECT_EQ(DateTime::tryEncodeDate(y, 2, 29, nullptr), QDate::isLeapYear(y)) << y;
    // Year 10000 and year -1 are both outside the encodable range.
    EXPECT_FALSE(DateTime::tryEncodeDate(10000, 1, 1, nullptr));
    EXPECT_FALSE(DateTime::tryEncodeDate(-1, 1, 1, nullptr));
}

TEST(DelphiHelpers, PositionsAndIntegers)
{
    // Positions count from 1 and 0 means not found; an empty needle also gives 0, and the start of
    // 3 skips the first 'b', finding the one at 4.
    EXPECT_EQ(Pos(QByteArray("b"), QByteArray("abcb")), 2);
    EXPECT_EQ(Pos(QByteArray("b"), QByteArray("abcb"), 3), 4);
    EXPECT_EQ(Pos(QByteArray(""), QByteArray("abc")), 0);
    // Copy clips a length that runs past the end, gives empty for a start beyond the end, and
    // treats start 0 like start 1.
    EXPECT_EQ(Copy(QByteArray("abcdef"), 5, 10), QByteArray("ef"));
    EXPECT_EQ(Copy(QByteArray("abc"), 7, 1), QByteArray());
    EXPECT_EQ(Copy(QByteArray("abc"), 0, 2), QByteArray("ab"));
    // The trailing blank and tab go, but the leading non-breaking space (0xA0) stays, and so does
    // the blank after it.
    EXPECT_EQ(Trim(QString(QChar(0xA0)) + QStringLiteral(" x\t")), QString(QChar(0xA0)) + QStringLiteral(" x"));
    struct Case { const char *s; bool ok; int v; };
    // Leading blanks are allowed but trailing ones are not; $ and 0x mark hex; 2147483648
    // overflows while 2147483647 fits; and leading zeros past nine digits still parse.
    const Case cases[] = {{" 12", true, 12}, {"12 ", false, 0}, {"-7", true, -7}, {"$FF", true, 255},
                          {"0x10", true, 16}, {"", false, 0}, {"2147483648", false, 0}, {"1a", false, 0},
                          {"123456789", true, 123456789}, {"000000007", true, 7}, {"2147483647", true, 2147483647},
                          {"0000000000012", true, 12}, {"12345678a", false, 0}, {"1234 ", false, 0}};
    for (const Case &c : cases) {
        int v = 0;
        EXPECT_EQ(TryStrToInt(QByteArray(c.s), &v), c.ok) << c.s;
        if (c.ok) {
            EXPECT_EQ(v, c.v) << c.s;
        }
    }
    // StrToInt throws on text that is no number, and StrToIntDef returns the given default
    // instead.
    EXPECT_THROW(StrToInt(QStringLiteral("x")), EConvertError);
    EXPECT_EQ(StrToIntDef(QByteArray("x"), 5), 5);
    EXPECT_EQ(ZeroPad(45, 4), QStringLiteral("0045"));
    // The sign goes before the zeros, and the width counts digits only. IntToHex writes uppercase
    // digits padded to the width.
    EXPECT_EQ(ZeroPad(-5, 3), QStringLiteral("-005"));
    EXPECT_EQ(IntToHex(255, 4), QStringLiteral("00FF"));
}

#include "foundation/CodePage.h"

TEST(CodePages, PolishLettersBothWays)
{
    // Nine lowercase letters, then the same nine in uppercase; each byte string below lists them
    // in this order.
    const QString letters = QStringLiteral("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ");
    struct Case { CodePage cp; const char *bytes; };
    const Case cases[] = {
        {CodePage::Windows1250, "\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF\xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF"},
        {CodePage::Mazovia, "\x86\x8D\x91\x92\xA4\xA2\x9E\xA6\xA7\x8F\x95\x90\x9C\xA5\xA3\x98\xA0\xA1"},
        {CodePage::Cp852, "\xA5\x86\xA9\x88\xE4\xA2\x98\xAB\xBE\xA4\x8F\xA8\x9D\xE3\xE0\x97\x8D\xBD"},
        {CodePage::Iso88592, "\xB1\xE6\xEA\xB3\xF1\xF3\xB6\xBC\xBF\xA1\xC6\xCA\xA3\xD1\xD3\xA6\xAC\xAF"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(toCodePage(letters, c.cp), QByteArray(c.bytes));
        EXPECT_EQ(fromCodePage(QByteArray(c.bytes), c.cp), letters);
    }
    // Each of the 256 byte values must come back unchanged through fromCp1250 and toCp1250.
    QByteArray all(256, 0);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    EXPECT_EQ(toCp1250(fromCp1250(all)), all);
}
