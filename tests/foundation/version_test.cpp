// Version numbers and the long and short forms of device unique numbers.
#include "foundation/Common.h"
#include "foundation/Delphi.h"
#include "foundation/Version.h"

#include <gtest/gtest.h>

namespace {
QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}
} // namespace

TEST(Version, FromText)
{
    struct Case { const char *text; qint32 p1, p2, p3; };
    const Case good[] = {
        {"1.00.400", 1, 0, 400}, {"1.0.310", 1, 0, 310}, {"1.2.3.4", 1, 2, 3},
        {" 1. 2 .3 ", 1, 2, 3},  {"1 2 3", 1, 2, 3},     {"\"1\".2.3", 1, 2, 3},
        {"-1.+2.3", -1, 2, 3},
    };
    for (const Case &c : good) {
        const TVersion v(U(c.text));
        EXPECT_EQ(v, TVersion(c.p1, c.p2, c.p3)) << c.text;
    }
    // The const char* and QByteArray constructors must parse exactly as the QString one does.
    EXPECT_EQ(TVersion("1.00.020"), TVersion(1, 0, 20));
    EXPECT_EQ(TVersion(QByteArray("2.01.005")), TVersion(2, 1, 5));

    // Each of these must throw EVersionConversionError with exactly this message: fewer than three
    // parts, an empty or trailing empty part, or a part that is not wholly a number.
    for (const char *bad : {"1.00", "", "1.x.3", "1..3", "1.2.", "1.2.3a", "v1.2.3"}) {
        try {
            TVersion v{U(bad)};
            ADD_FAILURE() << "no error for '" << bad << "'";
        } catch (const EVersionConversionError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("TVersion convertion error")) << bad;
        }
    }
}

TEST(Version, ComparesPartByPart)
{
    struct Case { const char *a; const char *b; bool aAtLeastB; };
    // Comparison is numeric and goes part by part, so an earlier part decides. "1.01.000" >=
    // "1.00.400" because 1 > 0 in the second part, and "0.99.999" is below "1.0.0".
    const Case cases[] = {
        {"1.00.400", "1.00.400", true}, {"2.0.0", "1.9.9", true},     {"1.0.309", "1.0.310", false},
        {"1.01.000", "1.00.400", true}, {"1.00.399", "1.00.400", false}, {"1.00.019", "1.00.020", false},
        {"1.01.021", "1.00.020", true}, {"0.99.999", "1.0.0", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TVersion(c.a) >= TVersion(c.b), c.aAtLeastB) << c.a << " >= " << c.b;
}

TEST(Version, DelimitedTextSplitter)
{
    const QChar dot = QLatin1Char('.');
    // Empty fields between delimiters and after a final delimiter are kept, not dropped.
    EXPECT_EQ(SplitDelimitedText(QStringLiteral("1..2"), dot), QList<QString>({U("1"), U(""), U("2")}));
    EXPECT_EQ(SplitDelimitedText(QStringLiteral("a.b."), dot), QList<QString>({U("a"), U("b"), U("")}));
    // Double quotes enclose a field, and a doubled quote inside it stands for one quote character.
    EXPECT_EQ(SplitDelimitedText(QStringLiteral("\"x y\".\"a\"\"b\""), dot), QList<QString>({U("x y"), U("a\"b")}));
    // With the last argument true, the space in "a b" stays inside the field.
    EXPECT_EQ(SplitDelimitedText(QStringLiteral("a b.c"), dot, QLatin1Char('"'), true),
              QList<QString>({U("a b"), U("c")}));
    EXPECT_EQ(SplitDelimitedText(QString(), dot), QList<QString>());
    // A NUL character ends the text, so ".3" after it is never split.
    EXPECT_EQ(SplitDelimitedText(U("1.2") + QChar(0) + U(".3"), dot), QList<QString>({U("1"), U("2")}));
}

TEST(UniqueNumber, ShortForm)
{
    // The expected short forms fit seven base-32 digits, lowest first, running 0-9 then A-V: 31 is
    // "V", and 32 is "0" then "1". The three letters stay in front, so a 13-character long form
    // becomes 10 characters.
    EXPECT_EQ(ConvertUniqueNo("ABC0000000031"), QByteArray("ABCV000000"));
    EXPECT_EQ(ConvertUniqueNo("ABC0000000032"), QByteArray("ABC0100000"));
    // Every number a long form can hold comes back whole, short ones included.
    for (const char *un : {"ABC9999999999", "ABC0000000031", "ABC0000000000", "XYZ0012345678", "BEM4294967296",
                           "BEM0000000001", "ABC8589934591"}) {
        // Each long form must shorten to exactly ten characters and lengthen back to the same
        // text. The list includes all zeros, all nines, and values above 2^32.
        const QByteArray shortForm = ConvertUniqueNo(un);
        EXPECT_EQ(shortForm.size(), 10) << un;
        EXPECT_EQ(DecodeUniqueNo(shortForm), QByteArray(un)) << un;
    }
    // The letters are taken as they are, the number as the platform reads integers.
    EXPECT_EQ(DecodeUniqueNo(ConvertUniqueNo("ab 42")), QByteArray("ab 0000000042"));

    // Long forms that are too short, or whose number holds a letter or a trailing space, are
    // refused.
    for (const char *bad : {"ABC", "AB", "", "ABCx12", "ABC12 "})
        EXPECT_THROW(ConvertUniqueNo(bad), EConvertError) << bad;
    // Shorter than ten characters, a digit outside the alphabet (or lower
    // case), or more than ten decimal digits: never a number of a device.
    for (const char *bad : {"ABCW000000", "ABCv000000", "ABC-000000", "ABC12", "", "ABCVVVVVVV"})
        EXPECT_THROW(DecodeUniqueNo(bad), EConvertError) << bad;
}

TEST(UniqueNumber, ClearNoText)
{
    EXPECT_EQ(ClearNoText(U("abc 123-45")), U("ABC12345"));
    // Polish letters are upper-cased and kept, while spaces and CR/LF are removed.
    EXPECT_EQ(ClearNoText(U("zażółć gęślą\r\njaźń")), U("ZAŻÓŁĆGĘŚLĄJAŹŃ"));
    // "ß", "€", "ü" and "?" all vanish, so the kept set is not every Unicode letter.
    EXPECT_EQ(ClearNoText(U("ß€ü?x")), U("X"));
}
