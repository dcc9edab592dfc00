// Tokenizers, hex readers, Polish code pages and the small protocol helpers
// of the printer and cash-register drivers.
#include "foundation/CodePage.h"
#include "foundation/CommonUtils.h"
#include "foundation/Exceptions.h"
#include "foundation/KYXStrUtils.h"
#include "foundation/RegionalFormat.h"
#include "foundation/SeqUtils.h"

#include <gtest/gtest.h>

#include <thread>

using namespace SeqUtils;

namespace {

// Turns a UTF-8 literal, such as one with Polish letters, into a QString.
QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Copies one row of PolCharCodes as 18 bytes, one byte for each letter of PolishLetters; the row
// index picks the code page.
QByteArray rowBytes(plchrType row)
{
    return QByteArray(reinterpret_cast<const char *>(PolCharCodes[row]), 18);
}

// A RegionalFormat that differs from the default only in its decimal separator, to be installed
// with ScopedRegionalFormat.
RegionalFormat withSeparator(char sep)
{
    RegionalFormat f;
    f.decimalSeparator = QLatin1Char(sep);
    return f;
}

// Returns the message of the EConvertError that f throws, or "<no error>" if f returns normally,
// so comparing against an expected message also proves that f threw. Any other exception type
// escapes and fails the test.
template<class F>
QString errorOf(F f)
{
    try {
        f();
    } catch (const EConvertError &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

// A text pointer starts a new walk and nullptr continues the last one. Adjacent separators give an
// empty piece, and a used-up text keeps giving empty arrays: "a;;b" gives "a", "", "b", then
// empty.
TEST(SeqUtilsTokenizer, SplitsKeepingEmptyPieces)
{
    const QByteArray reply("a;;b");
    const QByteArray semi(";");
    EXPECT_EQ(StrToken(&reply, semi), QByteArray("a"));
    EXPECT_EQ(StrToken(nullptr, semi), QByteArray());
    EXPECT_EQ(StrToken(nullptr, semi), QByteArray("b"));
    EXPECT_EQ(StrToken(nullptr, semi), QByteArray());
    EXPECT_EQ(StrToken(nullptr, semi), QByteArray());

    // Several-byte separators, and a new text starts over.
    const QByteArray frame("\x1bP1#X12\x1b\\");
    // Separators may be several bytes long and may change between calls on the same text.
    EXPECT_EQ(StrToken(&frame, "#X"), QByteArray("\x1bP1"));
    EXPECT_EQ(StrToken(nullptr, "\x1b\\"), QByteArray("12"));
    EXPECT_EQ(StrToken(nullptr, "\x1b\\"), QByteArray());
    const QByteArray empty;
    // Leaves a walk half done, so the next call shows that a given empty text replaces it.
    StrToken(&frame, "#X");
    EXPECT_EQ(StrToken(&empty, "#"), QByteArray()); // a given empty text is a new (empty) text
    EXPECT_EQ(StrToken(nullptr, "\x1b"), QByteArray());
    // No separator: the whole rest.
    const QByteArray text("abc");
    // An empty separator is never found, so the whole rest is one token.
    EXPECT_EQ(StrToken(&text, QByteArray()), QByteArray("abc"));
}

// KYXStrUtils::StrToken keeps its position per thread: the other thread's full walk through "x|y"
// leaves this thread after "1".
TEST(KYXTokenizer, OneStatePerThread)
{
    const QString mine = QStringLiteral("1|2|3");
    const QString bar = QStringLiteral("|");
    EXPECT_EQ(KYXStrUtils::StrToken(&mine, bar), QStringLiteral("1"));
    QList<QString> otherPieces;
    std::thread other([&] {
        const QString theirs = QStringLiteral("x|y");
        otherPieces << KYXStrUtils::StrToken(&theirs, bar) << KYXStrUtils::StrToken(nullptr, bar)
                    << KYXStrUtils::StrToken(nullptr, bar);
    });
    other.join();
    EXPECT_EQ(otherPieces, QList<QString>({U("x"), U("y"), U("")}));
    EXPECT_EQ(KYXStrUtils::StrToken(nullptr, bar), QStringLiteral("2"));
    EXPECT_EQ(KYXStrUtils::StrToken(nullptr, bar), QStringLiteral("3"));
    EXPECT_EQ(KYXStrUtils::StrToken(nullptr, bar), QString());
}

TEST(PolishCodePages, EveryRowBothWays)
{
    // Every byte that is not a Polish letter of the source row passes unchanged.
    QByteArray others;
    // Every byte from 0 to 255 that is not one of the Polish letters in the system row.
    for (int b = 0; b < 256; ++b)
        if (!rowBytes(plchrSystem).contains(char(b)))
            others += char(b);
    for (int r = 0; r < plchrCount; ++r) {
        const auto row = plchrType(r);
        // Each row converts to and from the system row, and converting a row into itself gives it
        // back unchanged.
        EXPECT_EQ(StrConvertPLChars(rowBytes(plchrSystem), plchrSystem, row), rowBytes(row)) << "to row " << r;
        EXPECT_EQ(StrConvertPLChars(rowBytes(row), row, plchrSystem), rowBytes(plchrSystem)) << "from row " << r;
        EXPECT_EQ(StrConvertPLChars(rowBytes(row), row, row, true), rowBytes(row)) << "row " << r;
    }
    // Bytes that are not letters pass through unchanged, and empty input gives empty output.
    EXPECT_EQ(StrConvertPLChars(others, plchrSystem, plchrMazovia), others);
    EXPECT_EQ(StrConvertPLChars(QByteArray(), plchrSystem, plchrMazovia), QByteArray());

    // 'Łódź' to a printer in Mazovia.
    EXPECT_EQ(StrConvertPLChars(toCp1250(U("Łódź")), plchrSystem, plchrMazovia), QByteArray("\x9C\xA2\x64\xA6"));
    // One pass: ą (B9) becomes A5 in code page 852, and that A5 is not taken
    // again for Ą, whose Windows-1250 code it also is.
    EXPECT_EQ(StrConvertPLChars("\xB9\xA5", plchrSystem, plchrLatin2), QByteArray("\xA5\xA4"));
}

TEST(PolishCodePages, RowsAgreeWithTheCodePageTables)
{
    // Decoding each row with its own code page must give back the 18 letters, which ties the
    // PolCharCodes tables to the CodePage decoders.
    QString letters;
    for (char16_t c : PolishLetters)
        letters += QChar(c);
    EXPECT_EQ(letters, U("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ"));
    EXPECT_EQ(fromCodePage(rowBytes(plchrSystem), CodePage::Windows1250), letters);
    EXPECT_EQ(fromCodePage(rowBytes(plchrLatin2), CodePage::Cp852), letters);
    EXPECT_EQ(fromCodePage(rowBytes(plchrISO), CodePage::Iso88592), letters);
    EXPECT_EQ(fromCodePage(rowBytes(plchrMazovia), CodePage::Mazovia), letters);
}

TEST(PolishCodePages, CashRegisterLatinII)
{
    const QString text = U("Źdźbło ŻÓŁĆ ąęśń x");
    // StrLatinII keeps one character per code page 852 byte, so toLatin1 yields those bytes, and
    // StrFromLatinII turns them into Windows-1250 bytes. A euro sign passes through unchanged.
    const QString latin = KYXStrUtils::StrLatinII(text);
    EXPECT_EQ(latin.toLatin1(), toCodePage(text, CodePage::Cp852));
    EXPECT_EQ(KYXStrUtils::StrFromLatinII(latin.toLatin1()), toCp1250(text));
    EXPECT_EQ(KYXStrUtils::StrLatinII(U("€ abc")), U("€ abc"));
    EXPECT_EQ(KYXStrUtils::StrFromLatinII(QByteArray()), QByteArray());
}

TEST(Hex, SeqUtilsReaders)
{
    EXPECT_EQ(HexToByte('0'), 0);
    EXPECT_EQ(HexToByte('a'), 10);
    EXPECT_EQ(HexToByte('F'), 15);
    // The error reports the byte's code as unsigned: 0xFF is #255.
    EXPECT_EQ(errorOf([] { HexToByte('g'); }), U("Invalid hex AnsiChar (#103)"));
    EXPECT_EQ(errorOf([] { HexToByte('\xFF'); }), U("Invalid hex AnsiChar (#255)"));
    EXPECT_EQ(ByteToHex(15), 'F');
    // ByteToHex gives uppercase and takes only 0 to 15.
    EXPECT_EQ(errorOf([] { ByteToHex(16); }), U("Invalid ByteToHex conversion"));

    struct Case { const char *hex; qint32 value; };
    // Only the low 32 bits are kept: "ffffffff" wraps to -1, and in "100000001" the ninth digit
    // falls off, leaving 1. An empty text is 0.
    const Case cases[] = {{"", 0}, {"FF", 255}, {"ffffffff", -1}, {"7FFFFFFF", 2147483647}, {"100000001", 1}};
    for (const Case &c : cases)
        EXPECT_EQ(SeqUtils::HexToInt(c.hex), c.value) << c.hex;
    EXPECT_EQ(errorOf([] { SeqUtils::HexToInt("1g"); }), U("Invalid hex AnsiString (1g)"));
    // A leading space is not skipped; it is an invalid digit.
    EXPECT_EQ(errorOf([] { SeqUtils::HexToInt(" 1"); }), U("Invalid hex AnsiString ( 1)"));

    EXPECT_EQ(ByteStrToHex("AB"), QByteArray("4142"));
    EXPECT_EQ(ByteStrToHex(QByteArray("\x00\xFF\x1b", 3)), QByteArray("00FF1B"));
    EXPECT_EQ(ByteStrToHex(QByteArray()), QByteArray());
    EXPECT_EQ(strToHex("AB"), QByteArray("4142"));
}

TEST(Hex, KYXReaderWithSignExtension)
{
    struct Case { const char *hex; bool signedShort; qint32 value; };
    // The error texts show that with signedShort the text is uppercased and padded to eight
    // digits, with 0 before "12g" and F before "zz". So "FF85" becomes FFFFFF85, which is -123,
    // and "7F" stays positive. Without signedShort, "1ffffffff" keeps its low 32 bits, which is
    // -1.
    const Case cases[] = {
        {"FFFF", true, -1}, {"FFFF", false, 65535}, {"FF85", true, -123}, {"7F", true, 127},
        {"ff", true, -1},   {"", true, 0},          {"80000000", true, qint32(0x80000000u)},
        {"1ffffffff", false, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KYXStrUtils::HexToInt(U(c.hex), c.signedShort), c.value) << c.hex << " " << c.signedShort;
    EXPECT_EQ(errorOf([] { KYXStrUtils::HexToInt(U("12G"), false); }), U("12G is not valid hex value"));
    EXPECT_EQ(errorOf([] { KYXStrUtils::HexToInt(U("12g"), true); }), U("0000012G is not valid hex value"));
    EXPECT_EQ(errorOf([] { KYXStrUtils::HexToInt(U("zz"), true); }), U("FFFFFFZZ is not valid hex value"));
}

TEST(SeqUtilsLists, OptionalLineLists)
{
    const QList<QString> lines = {U("Nagłówek 1"), U("Linia 2")};
    EXPECT_EQ(GetStringsCount(nullptr), 0);
    EXPECT_EQ(GetStringsCount(&lines), 2);
    struct Case { const QList<QString> *list; int max; bool useMax; int expected; };
    // With useMax the count is max itself, even beyond the list or with no list, but -1 means the
    // list's size. Without it, max caps the size: 1 of 2 lines gives 1.
    const Case cases[] = {
        {&lines, -1, true, 2}, {&lines, 3, false, 2}, {&lines, 3, true, 3}, {&lines, 1, false, 1},
        {nullptr, 3, false, 0}, {nullptr, 3, true, 3}, {nullptr, -1, true, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetUsedStringsCount(c.list, c.max, c.useMax), c.expected) << c.max << " " << c.useMax;
    // The line comes back in Windows-1250 bytes; a bad index or a null list gives the fallback.
    EXPECT_EQ(GetString(0, &lines, "-"), toCp1250(U("Nagłówek 1")));
    EXPECT_EQ(GetString(2, &lines, "-"), QByteArray("-"));
    EXPECT_EQ(GetString(-1, &lines, "-"), QByteArray("-"));
    EXPECT_EQ(GetString(0, nullptr, "-"), QByteArray("-"));
}

TEST(SeqUtilsValues, LeadingValueAndTaxRates)
{
    // raw() is in ten-thousandths: "2.500" gives 25000 and "-1.5kg" gives -15000, with either
    // separator set. Text without a leading number gives 0.
    for (char sep : {',', '.'}) {
        ScopedRegionalFormat f(withSeparator(sep));
        EXPECT_EQ(GetLeadingValue("2.500 szt").raw(), 25000) << sep;
        EXPECT_EQ(GetLeadingValue(" 12 ").raw(), 120000) << sep;
        EXPECT_EQ(GetLeadingValue("szt").raw(), 0) << sep;
        EXPECT_EQ(GetLeadingValue("").raw(), 0) << sep;
        EXPECT_EQ(GetLeadingValue("-1.5kg").raw(), -15000) << sep;
    }

    struct Case { const char *ptu; const char *expected; };
    // A single space, "zw" and " Z " give the first fallback; empty text and two spaces give the
    // second. Anything else is trimmed and uppercased.
    const Case rates[] = {{" ", "F"}, {"", "U"}, {"  ", "U"}, {"zw", "F"}, {" Z ", "F"}, {" 23,00 ", "23,00"},
                          {"abc", "ABC"}};
    for (const Case &c : rates)
        EXPECT_EQ(GetTaxRateStr(c.ptu, "F", "U"), QByteArray(c.expected)) << "'" << c.ptu << "'";

    ScopedRegionalFormat f(withSeparator(','));
    // The comparison is numeric across ',' and '.', so "101" equals "101.00"; text that is not a
    // number never matches.
    EXPECT_TRUE(TaxRateIsFree("101", "101.00"));
    EXPECT_FALSE(TaxRateIsFree("abc", "101"));
    EXPECT_FALSE(TaxRateIsFree("23.00", "101"));
    EXPECT_TRUE(TaxRateIsUnused("99.99", "99,99"));
    EXPECT_FALSE(TaxRateIsUnused("", "99.99"));

    // Adjacent separators count one each.
    EXPECT_EQ(GetCharCount(';', "a;b;;c"), 3);
    EXPECT_EQ(GetCharCount(';', QByteArray()), 0);
}

TEST(SeqUtilsDebug, DecodedSequence)
{
    struct Case { QByteArray bytes; const char *text; };
    // Controls with names print as <ESC>, <FS> and <WCK> (for 0x09). Other bytes below space, '{'
    // and anything from 0x7F up print as <#$hh> in uppercase hex.
    const Case cases[] = {
        {QByteArray(1, '\0'), "<#$00>"},
        {"\x1b", "<ESC>"},
        {"\x1bP1#u\x1b\\", "<ESC>P1#u<ESC>\\"},
        {"\x09\x0b\x1c\x1f", "<WCK><#$0B><FS><#$1F>"},
        {"z{\x7f\xa5", "z<#$7B><#$7F><#$A5>"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DecodedSequence(c.bytes), QByteArray(c.text)) << c.text;
}

TEST(CommonUtils, FormatNrAndIIF)
{
    // Zero-padded to the width, but never cut: 12345 at width 3 stays whole.
    EXPECT_EQ(FormatNr(7, 3), QByteArray("007"));
    EXPECT_EQ(FormatNr(12345, 3), QByteArray("12345"));
    EXPECT_EQ(FormatNr(0, 0), QByteArray("0"));
    EXPECT_EQ(IIF(true, "T", "F"), QByteArray("T"));
    EXPECT_EQ(IIF(false, "T", "F"), QByteArray("F"));
    EXPECT_EQ(StrStdDP("1.50"), QByteArray("1.50"));
}
