// Dates, times and amounts as fiscal devices print them.
#include "foundation/Common.h"
#include "foundation/Delphi.h"
#include "foundation/RegionalFormat.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

// Reads the UTF-8 literals of the tables, so that Polish letters survive.
QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Used with ScopedRegionalFormat to run a test under one decimal separator.
RegionalFormat withSeparator(char sep)
{
    RegionalFormat f;
    f.decimalSeparator = QLatin1Char(sep);
    return f;
}

TDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return DateTime::combine(DateTime::encodeDate(y, mo, d), DateTime::encodeTime(h, mi, s, 0));
}

// Raw units are ten-thousandths: C(15000) is 1.5.
Currency C(qint64 tenThousandths)
{
    return Currency::fromRaw(tenThousandths);
}

// Every failing read in the tables expects this default. It differs from 0, which the zero date
// returns.
constexpr TDateTime Def = -12345.5;

} // namespace

TEST(CommonDates, FixedPositionParsers)
{
    using Parser = std::function<TDateTime(const QString &, TDateTime)>;
    // Each parser is wrapped to one signature so that a single table can drive them all.
    const Parser date = [](const QString &s, TDateTime d) { return MyStrToDate(s, d); };
    const Parser dateTime = [](const QString &s, TDateTime d) { return MyStrToDateTime(s, d); };
    const Parser dateTimeDef = [](const QString &s, TDateTime d) { return MyStrToDateTimeDef(s, d); };
    const Parser full = [](const QString &s, TDateTime d) { return FullStrToDateTime(s, d); };
    const Parser fullDef = [](const QString &s, TDateTime d) { return FullStrToDateTimeDef(s, d); };
    const Parser ruvik = [](const QString &s, TDateTime d) { return RuvikStrToDateTimeDef(s, d); };
    struct Case { const char *name; Parser parse; const char *text; TDateTime expected; };
    // Dates are day-month-year, read by fixed position. The separator characters are not checked,
    // but each field must be digits, with no sign or trailing blank, and must form a real calendar
    // date.
    const Case cases[] = {
        {"date trimmed", date, " 05-11-2020 ", at(2020, 11, 5)},
        {"date separators unchecked", date, "12.05.2020", at(2020, 5, 12)},
        {"date field cut short", date, "05-11-20", at(20, 11, 5)},
        {"date leading blank in field", date, "5 -11-2020", Def},        // '5 ' has a trailing blank
        {"date 31 April", date, "31-04-2020", Def},
        {"date month 13", date, "01-13-2020", Def},
        {"date year 0", date, "01-01-0000", Def},
        {"date negative day", date, "-5-11-2020", Def},
        {"date letter", date, "05-1x-2020", Def},
        {"date empty", date, "", Def},
        {"date-time", dateTime, "05-11-2020 10:15", at(2020, 11, 5, 10, 15)},
        {"date-time not trimmed", dateTime, " 05-11-2020 10:15", Def},
        {"date-time hour 24", dateTime, "05-11-2020 24:00", Def},
        {"date-time minute 60", dateTime, "05-11-2020 10:60", Def},
        {"date-time without time", dateTime, "05-11-2020", Def},
        {"zero date", dateTimeDef, "00-00-0000 00:00", 0},
        {"zero date with a bad field", dateTimeDef, "00-00-0000 00:0x", Def},
        {"zero date but one minute", dateTimeDef, "00-00-0000 00:01", Def},
        {"def valid", dateTimeDef, "29-02-2024 23:59", at(2024, 2, 29, 23, 59)},
        {"def empty", dateTimeDef, "", Def},
        {"full", full, "2020-02-29 23:59:59", at(2020, 2, 29, 23, 59, 59)},
        {"full 30 February", full, "2020-02-30 10:00:00", Def},
        {"full second 60", fullDef, "2020-02-28 10:00:60", Def},
        {"full def", fullDef, "1999-12-31 00:00:00", at(1999, 12, 31)},
        {"cash register", ruvik, "202011051015", at(2020, 11, 5, 10, 15)},
        {"cash register short", ruvik, "2020110510", Def},
        {"cash register zero", ruvik, "000000000000", Def},
    };
    // On failure the case name and its text are printed.
    for (const Case &c : cases)
        EXPECT_EQ(c.parse(U(c.text), Def), c.expected) << c.name << ": '" << c.text << "'";
    // Byte strings read the same.
    EXPECT_EQ(MyStrToDate(QByteArray("05-11-2020"), Def), at(2020, 11, 5));
}

// A date (and a date and time) with its digits in their places is read at
// once: the one the readers of the decoded text give (or their default),
// over days of every month and times of the day, invalid ones among them,
// with any marks between the fields and after them.
TEST(CommonDates, PlainDatesReadAsTheDecodedText)
{
    // A fixed seed makes every run draw the same lines.
    std::mt19937 random(20261218);
    // The ranges go one past the valid values (day 32, month 13, hour 25, minute 61), so invalid
    // dates and times are drawn too.
    std::uniform_int_distribution<int> day(0, 32), month(0, 13), year(0, 9999), hour(0, 25), minute(0, 61), mark(0, 4),
        tail(0, 3);
    // mark(0, 4) picks among the five characters before the terminating NUL. These include a blank
    // and byte 0xA0, so separators other than '-' and ':' are tried.
    const char marks[] = "-.x \xA0";
    const auto two = [](int v) { return QByteArray::number(v).rightJustified(2, '0'); };
    QList<QByteArray> lines = {"29-02-2000", "29-02-1900", "29-02-2024", "31-04-2020", "00-01-2020", "01-00-2020",
                               "01-01-0000", "31-12-9999", "05/11/2020", "0511-2020 ", "00-00-0000 00:00",
                               "27-10-2020 24:00", "27-10-2020 23:60", "27-10-2020 08:00:59", "27-10-2020 8:00 "};
    for (int k = 0; k < 3000; ++k) {
        QByteArray line = two(day(random)) + marks[mark(random)] + two(month(random)) + marks[mark(random)]
                          + QByteArray::number(year(random)).rightJustified(4, '0');
        // Only odd k add a time part, with 0 to 3 trailing blanks.
        if (k % 2)
            line += marks[mark(random)] + two(hour(random)) + marks[mark(random)] + two(minute(random))
                    + QByteArray(tail(random), ' ');
        lines << line;
    }
    for (const QByteArray &line : lines) {
        // The byte readers must agree with the readers of the same line decoded from Windows-1250.
        const QString text = fromCp1250(line);
        EXPECT_EQ(MyStrToDate(line, Def), MyStrToDate(text, Def)) << line.toHex().data();
        EXPECT_EQ(MyStrToDateTime(line, Def), MyStrToDateTime(text, Def)) << line.toHex().data();
        EXPECT_EQ(MyStrToDateTimeDef(line, Def), MyStrToDateTimeDef(text, Def)) << line.toHex().data();
    }
}

// The date and time readers of Windows-1250 bytes give what the readers of
// the decoded text give, over lines drawn from digits, separators, blanks,
// signs and bytes from 0x80 up.
TEST(CommonDates, BytesReadAsTheDecodedText)
{
    QList<QByteArray> lines = {"05-11-2020", " 05-11-2020 10:15", "05-11-2020 10:15", "00-00-0000 00:00", "7:05",
                               " 12: 30 ", "12:30:45", "$A-11-2020", "0x1-1-2020", "05-11-2020\xA0" "10:15", "\xA0" "12:30"};
    std::mt19937 random(20261214);
    // Digits 0 to 5 appear twice, so they are drawn more often. pick stops before the terminating
    // NUL.
    const char alphabet[] = "0123456789012345-:: +$x\xA0\xB7\t";
    std::uniform_int_distribution<int> pick(0, int(sizeof(alphabet)) - 2), length(0, 18);
    for (int k = 0; k < 4000; ++k) {
        QByteArray line;
        for (int n = length(random); n > 0; --n)
            line += alphabet[pick(random)];
        lines << line;
    }
    for (const QByteArray &line : lines) {
        const QString text = fromCp1250(line);
        EXPECT_EQ(MyStrToDate(line, Def), MyStrToDate(text, Def)) << line.toHex().data();
        EXPECT_EQ(MyStrToDateTime(line, Def), MyStrToDateTime(text, Def)) << line.toHex().data();
        EXPECT_EQ(MyStrToDateTimeDef(line, Def), MyStrToDateTimeDef(text, Def)) << line.toHex().data();
        // a and b stay Def when a reader raises, so both the raising and the result are compared.
        TDateTime a = Def, b = Def;
        bool bytesRaise = false, textRaises = false;
        try {
            a = MyStrToTime(line);
        } catch (const Exception &) {
            bytesRaise = true;
        }
        try {
            b = MyStrToTime(text);
        } catch (const Exception &) {
            textRaises = true;
        }
        EXPECT_EQ(bytesRaise, textRaises) << line.toHex().data();
        EXPECT_EQ(a, b) << line.toHex().data();
    }
}

TEST(CommonDates, TimeOfDay)
{
    EXPECT_EQ(MyStrToTime(QStringLiteral("12:30")), DateTime::encodeTime(12, 30, 0, 0));
    EXPECT_EQ(MyStrToTime(QStringLiteral(" 7: 05 ")), DateTime::encodeTime(7, 5, 0, 0));
    // Seconds, a missing colon, hour 24, an empty field and letters each raise with the same
    // message.
    for (const char *bad : {"12:30:45", "1230", "24:00", ":30", "12:", "", "ab:cd"}) {
        try {
            MyStrToTime(U(bad));
            ADD_FAILURE() << "no error for '" << bad << "'";
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), U("Zły format czasu")) << bad;
        }
    }
}

TEST(CommonAmounts, MyStrToCurrUnderBothSeparators)
{
    struct Case { const char *text; bool ok; qint64 raw; };
    const Case cases[] = {
        {"1,5", true, 15000},      {"12.50", true, 125000},  {" 12,50 ", true, 125000},
        {"-0.5", true, -5000},     {"+3", true, 30000},      {"0,0001", true, 1},
        {"1,234,5", false, 0},     {"1.234,5", false, 0},    {"1 234,5", false, 0},
        {"", false, 0},            {"abc", false, 0},        {"1e3", false, 0},
        {".", false, 0},
    };
    // Every case gives the same result under ',' and '.': both separators are read whatever the
    // regional setting. Two separators or blanks within a number fail.
    for (char sep : {',', '.'}) {
        ScopedRegionalFormat f(withSeparator(sep));
        for (const Case &c : cases) {
            if (c.ok) {
                EXPECT_EQ(MyStrToCurr(U(c.text)).raw(), c.raw) << c.text << " under '" << sep << "'";
            } else {
                EXPECT_THROW(MyStrToCurr(U(c.text)), EConvertError) << c.text << " under '" << sep << "'";
            }
            // The default form returns the given 77 wherever the raising form throws.
            EXPECT_EQ(MyStrToCurrDef(U(c.text), C(77)).raw(), c.ok ? c.raw : 77) << c.text;
        }
    }
}

TEST(CommonAmounts, FirstAndLastAmountOfALine)
{
    // Value 0 with ok false means the read fails.
    struct Case { const char *text; bool last; bool ok; qint64 raw; };
    // v starts at -1 so the test can check that a failing read leaves it untouched.
    const Case cases[] = {
        {"Suma PLN 1 234,56", true, true, 12345600},
        {"A 23,00 % -5,00", true, true, -50000},
        {"Razem: 12.50 zł", true, true, 125000},
        {"Kwota 5. ", true, true, 50000},
        {"1.234,56", true, false, 0},   // two separators in one number
        {"12,34.", true, false, 0},
        {"brak", true, false, 0},
        {"koniec ,", true, false, 0},   // a lone separator is no number
        {"", true, false, 0},
        {"3,000 x 2,50", false, true, 30000},
        {"x 5", false, true, 50000},
        {"-3,5 szt", false, true, -35000},
        {"Rabat - 2", false, true, 20000}, // the minus must touch the number
        {"Suma 1 234 567,89 zł", false, true, 12345678900},
        {"99999999999999999999", false, false, 0},
        {"brak", false, false, 0},
    };
    for (char sep : {',', '.'}) {
        ScopedRegionalFormat f(withSeparator(sep));
        for (const Case &c : cases) {
            Currency v = C(-1);
            // true removes thousands blanks first, which is how "1 234 567,89" reads as one
            // number.
            const bool ok = c.last ? TryGetLastCurr(U(c.text), &v, true) : TryGetFirstCurr(U(c.text), &v, true);
            EXPECT_EQ(ok, c.ok) << c.text << " under '" << sep << "'";
            EXPECT_EQ(v.raw(), c.ok ? c.raw : -1) << c.text << " under '" << sep << "'";
            const auto plain = [&] { return c.last ? GetLastCurr(U(c.text)) : GetFirstCurr(U(c.text)); };
            if (c.ok) {
                EXPECT_EQ(plain().raw(), c.raw) << c.text;
            } else {
                try {
                    plain();
                    ADD_FAILURE() << "no error for " << c.text;
                } catch (const Exception &e) {
                    EXPECT_EQ(e.message(), QStringLiteral("Currency format exception"));
                }
            }
            // The default forms return 70000 wherever the read fails.
            const Currency def = c.last ? GetLastCurrDef(U(c.text), C(70000)) : GetFirstCurrDef(U(c.text), C(70000));
            EXPECT_EQ(def.raw(), c.ok ? c.raw : 70000) << c.text;
        }
    }
    // Without removing thousands blanks only the last group is the number.
    Currency v;
    // Only "234,56" is read, giving 2345600.
    ASSERT_TRUE(TryGetLastCurr(QStringLiteral("Suma 1 234,56"), &v, false));
    EXPECT_EQ(v.raw(), 2345600);
    EXPECT_EQ(GetLastCurr(QByteArray("PTU A 23,00")).raw(), 230000);
}

TEST(CommonAmounts, ThousandSeparators)
{
    struct Case { const char *text; const char *expected; };
    // A blank is removed only before a group of exactly three digits that ends the number. "1
    // 2345", "12 34" and "1 234a" stay as they are, and a leading blank is kept.
    const Case cases[] = {
        {"1 234 567,89", "1234567,89"}, {"12 34", "12 34"},          {"Razem 5 100", "Razem 5100"},
        {"1 2345", "1 2345"},           {"1 234 zł", "1234 zł"},     {"1 234a", "1 234a"},
        {" 123 456", " 123456"},        {"1 234.5", "1234.5"},       {"", ""},
        {"1\x01" "234", "1\x01" "234"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StringWithoutThousandSeparators(U(c.text), QLatin1Char(' ')), U(c.expected)) << c.text;
    // The same works with '.' as the thousands mark.
    EXPECT_EQ(StringWithoutThousandSeparators(QStringLiteral("1.234.567,00"), QLatin1Char('.')),
              QStringLiteral("1234567,00"));
}

TEST(CommonAmounts, FormatAndCompare)
{
    ScopedRegionalFormat f(withSeparator(','));
    // The output always uses '.' and two decimals under ',', rounding half a cent away from zero.
    // For example, C(50), which is 0.005, gives "0.01".
    EXPECT_EQ(MyCurrToStr(C(12345000)), QStringLiteral("1234.50"));
    EXPECT_EQ(MyCurrToStr(C(-5000)), QStringLiteral("-0.50"));
    EXPECT_EQ(MyCurrToStr(C(50)), QStringLiteral("0.01"));   // a half cent rounds away from zero
    EXPECT_EQ(MyCurrToStr(C(-50)), QStringLiteral("-0.01"));
    EXPECT_EQ(MyCurrToStr(C(0)), QStringLiteral("0.00"));

    // Text that is not a number compares false, even against zero.
    EXPECT_FALSE(CompareCurrency(QStringLiteral("mix"), C(0)));
    EXPECT_FALSE(CompareCurrency(QString(), C(0)));
    EXPECT_FALSE(CompareCurrency(QStringLiteral("x"), C(0)));
    EXPECT_TRUE(CompareCurrency(QStringLiteral("0,00"), C(0)));
    EXPECT_TRUE(CompareCurrency(QByteArray("23.00"), C(230000)));
    EXPECT_FALSE(CompareCurrency(QStringLiteral("23,01"), C(230000)));
}

TEST(CommonAmounts, QuantityAndTotalOfReceiptLines)
{
    ScopedRegionalFormat f(withSeparator(','));
    // The no-break space ends the item name, and the quantity is read after it, skipping a K:
    // code.
    const QString nbsp(QChar(0x00A0));
    struct Case { QString line; bool ok; qint64 raw; };
    // In the fourth case nothing after the mark fits the shape, so the first number of the line,
    // 4, is taken as 40000.
    const Case cases[] = {
        {U("Mleko 2%") + nbsp + U("2,000 x3,50 7,00A"), true, 20000},
        {U("Mleko") + nbsp + U("K:123 1,5 x2,00 3,00A"), true, 15000},
        {U("Mleko K:77 3 x1,00 3,00A"), true, 30000},
        {U("Chleb 4 szt") + nbsp + U("abc"), true, 40000}, // nothing after the mark: first number of the line
        {U("Chleb") + nbsp + U("K"), false, 0},
        {U("brak"), false, 0},
    };
    for (const Case &c : cases) {
        Currency v = C(-1);
        EXPECT_EQ(TryExtractQuantity(c.line, &v), c.ok) << qPrintable(c.line);
        if (c.ok) {
            EXPECT_EQ(v.raw(), c.raw) << qPrintable(c.line);
            EXPECT_EQ(ExtractQuantity(c.line).raw(), c.raw);
        } else {
            try {
                ExtractQuantity(c.line);
                ADD_FAILURE() << "no error";
            } catch (const Exception &e) {
                EXPECT_EQ(e.message(), U("Brak ilości"));
            }
        }
    }

    Currency total;
    // The total is read only after the 0xA8 mark, with thousands blanks removed. Without the mark,
    // or with no number after it, the read fails.
    EXPECT_TRUE(TryExtractTotal(U("SUMA PLN \u00A8 1 234,50 "), &total));
    EXPECT_EQ(total.raw(), 12345000);
    EXPECT_FALSE(TryExtractTotal(U("SUMA PLN 1 234,50"), &total));
    EXPECT_FALSE(TryExtractTotal(U("SUMA PLN \u00A8 brak"), &total));

    // Dashes mean an empty total, while an empty text does not.
    EXPECT_TRUE(IsTotalEmpty(QByteArray("-----")));
    EXPECT_FALSE(IsTotalEmpty(QByteArray("12.00")));
    EXPECT_FALSE(IsTotalEmpty(QByteArray()));
}

TEST(CommonText, Pieces)
{
    struct Case { const char *text; const char *lastInt; };
    // The table fixes GetLastInt's behaviour. A lone number gives "", a last word with a letter
    // gives "", and trailing blanks and '\r' are skipped.
    const Case ints[] = {{"", ""}, {"2143", ""}, {"Nr 0042", "0042"}, {"Nr 12a", ""}, {"  Nr 7 \r", "7"}};
    for (const Case &c : ints)
        EXPECT_EQ(GetLastInt(U(c.text)), U(c.lastInt)) << c.text;

    const QLatin1Char colon(':'), blank(' ');
    // The value is taken from after the colon up to the last end mark. With no colon the result is
    // empty, and with no end mark it runs from the colon on.
    EXPECT_EQ(ParseFromCenter(U("Suma A: 1 234,56 zł"), colon, blank), U("1 234,56"));
    EXPECT_EQ(ParseFromCenter(U("Suma A 1 234,56"), colon, blank), QString());
    EXPECT_EQ(ParseFromCenter(U("NIP: 123"), colon, QLatin1Char('#')), U(": 123")); // no end mark: from the colon on
    EXPECT_EQ(ParseFromCenter(U("a b:cd"), colon, blank), QString());                // last blank before the colon

    // The text between the first start mark and the end mark after it. It is empty when the end
    // mark is missing or comes first.
    EXPECT_EQ(CopyLine(U("F12#x"), U("F"), U("#")), U("12"));
    EXPECT_EQ(CopyLine(U("#12F"), U("F"), U("#")), QString());
    EXPECT_EQ(CopyLine(U("F12"), U("F"), U("#")), QString());
    EXPECT_EQ(CopyLine(U("<<a>>"), U("<<"), U(">>")), U("a"));

    // Each byte becomes the character of the same code.
    EXPECT_EQ(UnicodeFix(QByteArray("a\xA5\xFF")), QString(U("a") + QChar(0xA5) + QChar(0xFF)));
    // A zero or negative count gives an empty string.
    EXPECT_EQ(MakeString(QLatin1Char('-'), 0), QString());
    EXPECT_EQ(MakeString(QLatin1Char('-'), -3), QString());
    EXPECT_EQ(MakeString(QLatin1Char('~'), 3), U("~~~"));
}

TEST(CommonTypes, TaxLetterArray)
{
    // A fresh array holds seven zero amounts indexed 'A' to 'G'. Any other letter, lowercase
    // included, throws ERangeError.
    VRArray<Currency> totals;
    for (const Currency &c : totals)
        EXPECT_TRUE(c.isZero());
    totals['A'] = C(1);
    totals['G'] = C(7);
    EXPECT_EQ(totals['A'].raw(), 1);
    EXPECT_EQ(*(totals.end() - 1), C(7));
    EXPECT_THROW(totals['H'], ERangeError);
    EXPECT_THROW(totals['a'], ERangeError);
    VRArray<QByteArray> rates;
    rates.fill(QByteArray("23,00"));
    EXPECT_EQ(rates['D'], QByteArray("23,00"));
}

// The readers of Windows-1250 bytes give what the readers of the decoded text
// give: a table of printed lines, then many lines drawn from the characters
// that matter to them (digits, separators, blanks, signs, marks, bytes from
// 0x80 up), under both decimal separators.
TEST(CommonAmounts, BytesReadAsTheDecodedText)
{
    // Printed lines and edge cases come first: overlong numbers, five and more decimals, leading
    // zeros, and bytes from 0x80 up.
    QList<QByteArray> lines = {
        "Suma PLN 1 234,56", "A 23,00 % -5,00", "Kwota 5. ", "1.234,56", "koniec ,", "", "3,000 x 2,50",
        "Rabat - 2", "Suma 1 234 567,89 z\xB3", "99999999999999999999", "1 2345", " 123 456", "1\x01" "234",
        " Chleb\xA0   1 x3,50 \xA8" "3,50 A", "\x91SP.OP.A:           7,44 PTU 23,00% 1,39",
        "\xB7SUMA PLN                          23,06", "Mleko\xA0K:123 1,5 x2,00 3,00A", "Mleko K:77 3 x1,00 3,00A",
        "Chleb\xA0K", "Ser \xBF\xF3\xB3ty\xA0  3 x4,09 \xA8" "12,27 B", "\xA8", "K:", "x\xA0K 5", "- 1 000,5",
        "1 234 567", "12 345 678 9", "1 234 567 ", "9 999999999999999999,99", "1 234,5 678",
        // Whole parts of 14 digits and more, the fifth decimal rounding, leading zeros.
        "12345678901234,56789", "123456789012345,5", "99 999 999 999 999,99995", "0,00005", "0,00004",
        "000000000000000001,5", "-00000000000000,1", "1,2345,6", ",",
    };
    std::mt19937 random(20260101);
    // pick stops before the terminating NUL. The repeated separators and the minus are drawn more
    // often.
    const char alphabet[] = "0123456789,.. -- Kx:A\xA0\xA8\x91\xB7\xBF\xB3\t\x01/+";
    std::uniform_int_distribution<int> pick(0, int(sizeof(alphabet)) - 2), length(0, 40);
    for (int k = 0; k < 4000; ++k) {
        QByteArray line;
        for (int n = length(random); n > 0; --n)
            line += alphabet[pick(random)];
        lines << line;
    }
    for (char sep : {',', '.'}) {
        ScopedRegionalFormat f(withSeparator(sep));
        for (const QByteArray &line : lines) {
            const QString text = fromCp1250(line);
            // Each reader is tried both with and without removal of thousands blanks.
            for (bool remove : {true, false}) {
                Currency a = C(-1), b = C(-1);
                EXPECT_EQ(TryGetLastCurr(line, &a, remove), TryGetLastCurr(text, &b, remove)) << line.toHex().data();
                EXPECT_EQ(a.raw(), b.raw()) << line.toHex().data();
                a = b = C(-1);
                EXPECT_EQ(TryGetFirstCurr(line, &a, remove), TryGetFirstCurr(text, &b, remove)) << line.toHex().data();
                EXPECT_EQ(a.raw(), b.raw()) << line.toHex().data();
            }
            // A part of the line read in place, as the search reads its lines.
            for (qsizetype from : {0, 3}) {
                const QByteArrayView part = QByteArrayView(line).sliced(qMin(from, line.size()));
                Currency a = C(-1), b = C(-1);
                EXPECT_EQ(TryGetFirstCurrBytes(part, &a, true), TryGetFirstCurr(text.mid(from), &b, true));
                EXPECT_EQ(a.raw(), b.raw()) << line.toHex().data();
            }
            Currency a = C(-1), b = C(-1);
            EXPECT_EQ(TryExtractQuantity(line, &a), TryExtractQuantity(text, &b)) << line.toHex().data();
            EXPECT_EQ(a.raw(), b.raw()) << line.toHex().data();
            a = b = C(-1);
            EXPECT_EQ(TryExtractTotal(line, &a), TryExtractTotal(text, &b)) << line.toHex().data();
            EXPECT_EQ(a.raw(), b.raw()) << line.toHex().data();
        }
    }
    // The raising forms raise alike.
    EXPECT_THROW(GetLastCurr(QByteArray("brak")), Exception);
    EXPECT_THROW(GetFirstCurrBytes(QByteArrayView("brak")), Exception);
    EXPECT_THROW(ExtractQuantity(QByteArray("brak")), Exception);
    EXPECT_EQ(GetLastCurrDef(QByteArray("brak"), C(7)).raw(), 7);
}

// An item line of the devices' plain shape is read in one pass: its
// quantity and value are the ones the readers of the decoded text find, over
// lines near that shape (each piece now and then replaced by noise), under
// both decimal separators and one that reads the general way only.
TEST(CommonAmounts, PlainItemLinesReadAsTheDecodedText)
{
    std::mt19937 random(20261217);
    const char alphabet[] = "0123456789,. -Kx:A\xA0\xA8";
    // part(random) == 0 happens one time in five, which is how often a piece is replaced by noise.
    std::uniform_int_distribution<int> pick(0, int(sizeof(alphabet)) - 2), length(0, 6), part(0, 4);
    const auto noise = [&] {
        QByteArray t;
        for (int n = length(random); n > 0; --n)
            t += alphabet[pick(random)];
        return t;
    };
    const QList<QByteArray> names = {" Mleko", " Ser \xBF\xF3\xB3ty", "", " K:12 Chleb"};
    const QList<QByteArray> quantities = {"                   1", " 2,5", "3", " ,5", " 1 000", " 12345678901234,5", " 0,12345", " -2"};
    const QList<QByteArray> values = {"1,87", "12,27", "1 234,50", "5,", ",5", "0,00001", " 3,00", "-3,00"};
    // The fixed lines are the plain shape with a letter tail, a digit tail, no tail or a trailing
    // blank, plus fragments holding only a mark.
    QList<QByteArray> lines = {" Mleko\xA0                   1 x1,87 \xA8" "1,87 B", " Mleko\xA0K:123 1,5 x2,00 \xA8" "3,00 A",
                               " Mleko\xA0 1 x1,87 \xA8" "1,87 7", " Mleko\xA0 1 000 x1,87 \xA8" "1 870,00 B",
                               " Mleko\xA0 1 x1,87 \xA8" "1,87", " Mleko\xA0 1 x1,87 \xA8" "1,87 ", "\xA0" "1 x", "\xA8" "1 A"};
    for (int k = 0; k < 3000; ++k) {
        const auto pickOf = [&](const QList<QByteArray> &l) {
            return part(random) == 0 ? noise() : l.at(std::uniform_int_distribution<int>(0, int(l.size()) - 1)(random));
        };
        lines << pickOf(names) + (part(random) == 0 ? noise() : QByteArray("\xA0")) + pickOf(quantities)
                     + (part(random) == 0 ? noise() : QByteArray(" x1,87 \xA8")) + pickOf(values)
                     + (part(random) == 0 ? noise() : QByteArray(" C"));
    }
    // ' ' as the decimal separator is the one that reads only the general way.
    for (char sep : {',', '.', ' '}) {
        ScopedRegionalFormat f(withSeparator(sep));
        for (const QByteArray &line : lines) {
            const QString text = fromCp1250(line);
            Currency a = C(-1), b = C(-1);
            EXPECT_EQ(TryExtractQuantity(line, &a), TryExtractQuantity(text, &b)) << line.toHex().data();
            EXPECT_EQ(a.raw(), b.raw()) << line.toHex().data();
            a = b = C(-1);
            EXPECT_EQ(TryExtractTotal(line, &a), TryExtractTotal(text, &b)) << line.toHex().data();
            EXPECT_EQ(a.raw(), b.raw()) << line.toHex().data();
        }
    }
}

// The blank skips, forwards and backwards, stop where a walk byte by byte
// stops, from every place of texts of blanks around and across sixteen-byte
// blocks.
TEST(CommonText, SkipBlanksAsAByteWalk)
{
    // The texts put runs of blanks across 16-byte boundaries, and a 0xA0 byte, which is not a
    // blank.
    const QList<QByteArray> texts = {"", " ", "x", QByteArray(15, ' '), QByteArray(16, ' '), QByteArray(40, ' '),
                                     QByteArray(17, ' ') + "x" + QByteArray(20, ' '), "a" + QByteArray(33, ' ') + "b",
                                     QByteArray(31, ' ') + "\xA0" + QByteArray(31, ' '), "ab  cd  " + QByteArray(16, ' ') + "e"};
    for (const QByteArray &t : texts) {
        const char *d = t.constData();
        const qsizetype n = t.size();
        // Forwards, from every index up to n, the result is the first non-blank at or after i, or
        // n.
        for (qsizetype i = 0; i <= n; ++i) {
            qsizetype want = i;
            while (want < n && d[want] == ' ')
                ++want;
            EXPECT_EQ(SkipBlanks(d, i, n), want) << t.toStdString() << " from " << i;
        }
        // Backwards, from -1 up, the result is the last non-blank at or before i, or -1.
        for (qsizetype i = -1; i < n; ++i) {
            qsizetype want = i;
            while (want >= 0 && d[want] == ' ')
                --want;
            EXPECT_EQ(SkipBlanksBack(d, i), want) << t.toStdString() << " from " << i;
        }
    }
}

TEST(CommonText, IndexOfInFindsAsIndexOf)
{
    const QList<QByteArray> lines = {"", "a", "SUMA PTU", "xxSUMA PTUSUMA", "SSSUMA", "\xA4\xA4x\xA4", "## STORNO ##", "ab"};
    const QList<QByteArray> texts = {"", "S", "SUMA", "SUMA PTU", "\xA4x", "##", "abc", "TUS"};
    // Every pair, including empty lines and empty texts, must give what QByteArray::indexOf gives.
    for (const QByteArray &l : lines)
        for (const QByteArray &t : texts)
            EXPECT_EQ(IndexOfIn(l, t), l.indexOf(t)) << l.constData() << " / " << t.constData();
    // Longer lines of a few letters (many near matches, found sixteen places
    // at a time) and texts of one to five of them.
    std::mt19937 random(1214);
    // Only three letters are used, so near matches are frequent.
    std::uniform_int_distribution<int> letter(0, 2), lineLength(0, 70), textLength(1, 5);
    for (int k = 0; k < 3000; ++k) {
        QByteArray l, t;
        for (int n = lineLength(random); n > 0; --n)
            l += char('a' + letter(random));
        for (int n = textLength(random); n > 0; --n)
            t += char('a' + letter(random));
        // ASSERT stops at the first mismatch instead of printing thousands.
        ASSERT_EQ(IndexOfIn(l, t), l.indexOf(t)) << l.constData() << " / " << t.constData();
    }
}
