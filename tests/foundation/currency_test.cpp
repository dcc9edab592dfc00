#include "foundation/Currency.h"
#include "foundation/DateTime.h"
#include "foundation/Delphi.h"
#include "foundation/Exceptions.h"

#include <gtest/gtest.h>

TEST(Currency, ParseAndFormatTable)
{
    struct Case { const char *text; QChar sep; bool ok; qint64 raw; };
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
    EXPECT_EQ((gross * rate).rounded(2).raw(), 1200);
    EXPECT_EQ(Currency::fromInt(10).divRound(3).raw(), 33333);
    EXPECT_EQ((Currency::fromInt(-10) / Currency::fromInt(3)).raw(), -33333);
}

TEST(DateTimeHelpers, RoundTripAndEpoch)
{
    EXPECT_EQ(DateTime::encodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(DateTime::encodeDate(2020, 11, 5), 44140.0);
    const QDateTime dt(QDate(2020, 11, 5), QTime(14, 3, 7, 250));
    EXPECT_EQ(DateTime::toQDateTime(DateTime::fromQDateTime(dt)), dt);
    EXPECT_FALSE(DateTime::tryEncodeDate(2020, 2, 30, nullptr));
    EXPECT_FALSE(DateTime::tryEncodeTime(24, 0, 0, 0, nullptr));
    EXPECT_THROW(DateTime::encodeDate(0, 1, 1), EConvertError);
}

TEST(DelphiHelpers, PositionsAndIntegers)
{
    EXPECT_EQ(Pos(QByteArray("b"), QByteArray("abcb")), 2);
    EXPECT_EQ(Pos(QByteArray("b"), QByteArray("abcb"), 3), 4);
    EXPECT_EQ(Pos(QByteArray(""), QByteArray("abc")), 0);
    EXPECT_EQ(Copy(QByteArray("abcdef"), 5, 10), QByteArray("ef"));
    EXPECT_EQ(Copy(QByteArray("abc"), 7, 1), QByteArray());
    EXPECT_EQ(Copy(QByteArray("abc"), 0, 2), QByteArray("ab"));
    EXPECT_EQ(Trim(QString(QChar(0xA0)) + QStringLiteral(" x\t")), QString(QChar(0xA0)) + QStringLiteral(" x"));
    struct Case { const char *s; bool ok; int v; };
    const Case cases[] = {{" 12", true, 12}, {"12 ", false, 0}, {"-7", true, -7}, {"$FF", true, 255},
                          {"0x10", true, 16}, {"", false, 0}, {"2147483648", false, 0}, {"1a", false, 0}};
    for (const Case &c : cases) {
        int v = 0;
        EXPECT_EQ(TryStrToInt(QByteArray(c.s), &v), c.ok) << c.s;
        if (c.ok) {
            EXPECT_EQ(v, c.v) << c.s;
        }
    }
    EXPECT_THROW(StrToInt(QStringLiteral("x")), EConvertError);
    EXPECT_EQ(StrToIntDef(QByteArray("x"), 5), 5);
    EXPECT_EQ(ZeroPad(45, 4), QStringLiteral("0045"));
    EXPECT_EQ(ZeroPad(-5, 3), QStringLiteral("-005"));
    EXPECT_EQ(IntToHex(255, 4), QStringLiteral("00FF"));
}
