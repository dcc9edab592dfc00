// The cash-register field decoder read against the emulator's own packet
// writer: every record of every packet type is written with distinct values
// and every field read back; then the rules that are more than a slice, the
// conversions and the faults the decoder mends, case by case.
#include "cashregister/RuvikFieldDecoder.h"
#include "cashregister/RuvikLayouts.h"
#include "foundation/CodePage.h"
#include "foundation/Exceptions.h"
#include "foundation/RegionalFormat.h"
#include "records/DailyReportFormatter.h"
#include "tests/emulators/CashRegisterEmulator.h"
#include "tests/emulators/RuvikPacketEncoder.h"

#include <QDate>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

namespace E = RuvikPacketEncoder;
using RuvikFieldDecoder::decode;

// Builds the regional format most tests install with ScopedRegionalFormat: ',' as decimal
// separator, year-month-day dates and 24-hour times with seconds. Expected strings such as
// "123,45", "2024-01-31" and "2024-01-31 15:30:00" depend on it.
RegionalFormat polish()
{
    RegionalFormat f;
    f.decimalSeparator = QLatin1Char(',');
    f.shortDateFormat = QStringLiteral("yyyy-MM-dd");
    f.longTimeFormat = QStringLiteral("HH:mm:ss");
    return f;
}

// Meaning texts for a segment, distinct for each seed.
QByteArray pow10Mod(qint64 seed, int digits)
{
    // m is 10 to the power min(digits, 9), so the result has at most 9 digits even for wider
    // segments. Example: seed 11, digits 5 gives 11*7919+13 = 87122, and 87122 % 100000 stays
    // 87122.
    qint64 m = 1;
    for (int i = 0; i < std::min(digits, 9); ++i)
        m *= 10;
    return QByteArray::number((seed * 7919 + 13) % m);
}

QByteArray decimalText(qint64 units, int decimals)
{
    // Splits units by 10^decimals into whole and fraction parts, zero-padding the fraction.
    // Example: units 87122 with 2 decimals gives "871.22", units 5 with 3 decimals gives "0.005",
    // and 0 decimals gives the bare number.
    qint64 d = 1;
    for (int i = 0; i < decimals; ++i)
        d *= 10;
    const QByteArray frac = QByteArray::number(units % d).rightJustified(decimals, '0');
    return QByteArray::number(units / d) + (decimals ? "." + frac : QByteArray());
}

// The register's meaning shown as the program shows it: ',' as separator, no trailing zeros.
QByteArray shown(const QByteArray &meaning)
{
    // Trailing zeros are dropped only when there is a '.', so "100" stays whole. Example: "12.50"
    // becomes "12,5" and "12.00" becomes "12".
    QByteArray t = meaning;
    if (t.contains('.')) {
        while (t.endsWith('0'))
            t.chop(1);
        if (t.endsWith('.'))
            t.chop(1);
    }
    return t.replace('.', ',');
}

// Chooses a test value for one segment, shaped by its kind and width. Example for 't' and 'r' with
// seed 11 and width 4: "V" plus "xxxxxxx11" is "Vxxxxxxx11", and its right 4 characters are
// "xx11". Width 1 instead gives one letter, 'A' + seed % 26.
QByteArray valueFor(const E::Segment &s, int seed)
{
    const int w = s.width;
    switch (s.kind) {
    case 't':
    case 'r': {
        const QByteArray t = "V" + QByteArray::number(seed).rightJustified(9, 'x');
        return w == 1 ? QByteArray(1, char('A' + seed % 26)) : t.right(std::min(w, 8));
    }
    case 'n':
    case 'H':
        // A code page 1250 text of 5 characters followed by the seed's digits cut to width-6. The
        // value always ends at least one character short of the width.
        return toCp1250(QStringLiteral("Żółw ")) + QByteArray::number(seed).left(std::max(0, w - 6));
    case 'z': {
        // A zero value is replaced by "1", so this kind never yields "0".
        const QByteArray n = pow10Mod(seed, w);
        return n == "0" ? "1" : n;
    }
    case 'h':
        return QByteArray::number(seed % 100 + 1);
    case 'm':
    case 'M':
    case 'p':
        // 'M' takes one digit fewer than 'm' and 'p' before the value gets two decimals. Example:
        // 'm' of width 5 with seed 11 gives 87122 units, written "871.22".
        return decimalText(pow10Mod(seed, s.kind == 'M' ? w - 1 : w).toLongLong(), 2);
    case 'k':
    case 'Q':
        // Thousandths from 0 to 999999. Seed 11 gives 11*7331+17 = 80658, written "80.658".
        return decimalText((seed * 7331 + 17) % 1000000, 3);
    case 'e':
        // One decimal: seed 11 gives 407, written "40.7".
        return decimalText((seed * 37) % 1000, 1);
    case 'D':
        // Seed 11 gives 2024-01-12.
        return QDate(2024, 1, 1).addDays(seed).toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    case 'T':
        // Hours come from seed % 24 and minutes from seed % 60: seed 11 gives "11:11", and seed
        // 660 gives "12:00".
        return QByteArray::number(seed % 24).rightJustified(2, '0') + ':'
             + QByteArray::number(seed % 60).rightJustified(2, '0');
    case 'S':
        // Seed 11 gives "2023-05-12 11:11". A seed that is a multiple of both 24 and 60 lands on "
        // 00:00", which expected() treats as a bare date.
        return QDate(2023, 5, 1).addDays(seed).toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + ' '
             + QByteArray::number(seed % 24).rightJustified(2, '0') + ':'
             + QByteArray::number(seed % 60).rightJustified(2, '0');
    case 'c':
        return QByteArray::number(seed % 36);
    case 'X':
        return "DATA" + QByteArray::number(seed) + "xyz";
    }
    // Kinds without a case here ('C', 'N', 'F' and any others) get an empty value.
    return QByteArray();
}

// For these four packet types, expected() keeps 't' fields padded to their width instead of
// trimming them.
bool keepsBlanks(TRuvikPacketType t)
{
    return t == kptHeader || t == kptFootter || t == kptECopyByFile || t == kptECopyFromCache;
}

// Restates, kind by kind, what the decoder should return for value v. The result is compared field
// by field in the first test.
QByteArray expected(const E::Segment &s, const QByteArray &v, TRuvikPacketType type)
{
    const RuvikConversion c = ruvikFieldConversion(s.field);
    switch (s.kind) {
    case 't':
        // 't' in a blank-keeping type is padded or cut to the width: "xx11" in width 6 becomes
        // "xx11  ". Other types trim it.
        return keepsBlanks(type) ? v.leftJustified(s.width, ' ', true) : v.trimmed();
    case 'r':
        return v.rightJustified(s.width, ' ', true);
    case 'n':
        return v.left(s.width).trimmed();
    case 'H':
        return v;
    case 'z':
        // Short numbers (width 5 or less) and quantities lose their leading zeros through
        // toLongLong. Other 'z' fields come back zero-padded to the width: "42" in width 6 gives
        // "000042".
        if ((c == RuvikConversion::Number && s.width <= 5) || c == RuvikConversion::Quantity)
            return QByteArray::number(v.toLongLong());
        return v.rightJustified(s.width, '0');
    case 'h':
    case 'c':
        return v;
    case 'm':
    case 'M':
    case 'p':
    case 'k':
    case 'Q':
        return shown(v);
    case 'e':
        // Unlike shown(), 'e' keeps a trailing zero: "40.0" gives "40,0".
        return QByteArray(v).replace('.', ',');
    case 'D':
    case 'T':
        return v;
    case 'S':
        // Midnight drops the time: "2023-05-13 00:00" gives "2023-05-13". Any other time gains
        // seconds: "2023-05-12 11:11" gives "2023-05-12 11:11:00".
        return v.endsWith(" 00:00") ? v.left(10) : v + ":00";
    case 'C':
    case 'N':
    case 'X':
        return v;
    }
    return v;
}

// Failure label: packet type name, record name, field name and item index, so a mismatch among the
// many checks can be found.
QByteArray describe(TRuvikPacketType t, const E::Record &r, const E::Segment &s, int item)
{
    return QByteArray(ruvikPacketTypeInfo(t)->name) + " record '" + r.name + "' " + ruvikFieldName(s.field) + "["
         + QByteArray::number(item) + "]";
}

} // namespace

// Every record the emulator writes, read back field by field with each packet
// type that carries it.
TEST(RuvikFieldDecoder, ReadsEveryFieldTheRegisterWritesForEveryPacketType)
{
    // Writes every record the emulator knows, then decodes each field with every packet type the
    // record lists. typesSeen collects those types for the layout check at the end.
    ScopedRegionalFormat rf(polish());
    std::set<int> typesSeen;
    int fieldsRead = 0;
    for (const E::Record &r : E::records()) {
        E::Values values;
        // The seed restarts at 1 for each record and is multiplied by 11 per value. Neighbouring
        // fields therefore get distinct values, so a decoder reading the wrong slice fails. A
        // segment's literal, when set, is used instead.
        int seed = 1;
        for (const E::Segment &s : r.segments) {
            if (!s.isField)
                continue;
            for (int i = 0; i < s.count; ++i)
                values[s.field].push_back(s.literal.isEmpty() ? valueFor(s, seed++ * 11) : s.literal);
        }
        // These fixed values overwrite any generated ones. The five flags are what the 'F' segment
        // check below compares against, and the menu items get a fixed string.
        values[kbfPrecs] = {"3"};
        values[kbfFlagCO] = {"1"};
        values[kbfFlagCP] = {"0"};
        values[kbfFlagAP] = {"1"};
        values[kbfFlagOP] = {"1"};
        values[kbfFlagSP] = {"0"};
        values[kbfMenuItems] = {"A01B02C03"};
        // One packet per record; the same bytes are decoded under each of the record's types.
        const QByteArray packet = E::packet(r, values);
        for (const TRuvikPacketType t : r.types) {
            typesSeen.insert(t);
            for (const E::Segment &s : r.segments) {
                // An 'F' segment is a packed flag word: each of the five flags is decoded from it
                // separately rather than as the segment's own field.
                if (s.kind == 'F') {
                    for (const TRuvikDBField f : {kbfFlagCO, kbfFlagCP, kbfFlagAP, kbfFlagOP, kbfFlagSP})
                        EXPECT_EQ(decode(packet, t, f), values[f].first()) << ruvikFieldName(f);
                    continue;
                }
                if (!s.isField)
                    continue;
                for (int i = 0; i < s.count; ++i) {
                    // value(i) returns an empty array when fewer values than the segment's count
                    // were stored.
                    const QByteArray v = values[s.field].value(i);
                    QByteArray want = expected(s, v, t);
                    // A 'C' segment is expected to hold the length of the first data value as six
                    // zero-padded digits. An 'N' segment is expected to read "03".
                    if (s.kind == 'C')
                        want = QByteArray::number(values[kbfData].first().size()).rightJustified(6, '0');
                    if (s.kind == 'N')
                        want = "03";
                    EXPECT_EQ(decode(packet, t, s.field, i), want) << describe(t, r, s, i).constData();
                    ++fieldsRead;
                }
            }
        }
    }
    // Every type with a layout has a record the emulator writes.
    for (int t = 0; t < RuvikPacketTypeCount; ++t)
        EXPECT_EQ(RuvikLayouts::packetLayout(t) != nullptr, typesSeen.count(t) == 1) << ruvikPacketTypeInfo(t)->name;
    // A floor on the number of fields read, so a loop that silently reads nothing still fails.
    EXPECT_GT(fieldsRead, 1500);
}

TEST(RuvikFieldDecoder, VocabularyAndTablesHoldTogether)
{
    // Spot-checks the field-name table at its first and last names and one index past the last.
    EXPECT_STREQ(ruvikFieldName(0), "_kbfRecType");
    EXPECT_STREQ(ruvikFieldName(331), "kbfPtuAttribute");
    EXPECT_EQ(ruvikFieldName(332), nullptr);
    int amounts = 0;
    // Adding the bool counts the fields converted as Amount.
    for (int f = 0; f < RuvikDBFieldCount; ++f)
        amounts += ruvikFieldConversion(TRuvikDBField(f)) == RuvikConversion::Amount;
    EXPECT_EQ(amounts, 110);
    EXPECT_EQ(ruvikFieldConversion(kbfPayment1Type), RuvikConversion::None);
    EXPECT_EQ(ruvikFieldConversion(kbfPayment12PayOut), RuvikConversion::Amount);
    EXPECT_EQ(ruvikFieldConversion(kbfReturnAmount), RuvikConversion::None);

    // Each layout's rows stand together, so a look-up sees all of them.
    size_t total = 0;
    // The row counts of layout ids 0 through Paymet sum to the whole row table, so the per-layout
    // lists together cover every row.
    for (int l = 0; l <= int(RuvikLayoutId::Paymet); ++l)
        total += RuvikLayouts::rowsOf(RuvikLayoutId(l)).size();
    EXPECT_EQ(total, RuvikLayouts::rows().size());
    // Types without a layout.
    for (const TRuvikPacketType t : {kptNone, kptStart, kptSumDateTermRep, kptSaleData, kptPTUData, kptTaxiECRs})
        EXPECT_EQ(RuvikLayouts::packetLayout(t), nullptr);
}

namespace {

// A frame whose text holds the given runs at their positions (counted from 1
// at STX), blanks elsewhere, `size` positions in all before ETX.
QByteArray frameWith(std::initializer_list<std::pair<int, QByteArray>> runs, int size = 0)
{
    // Position 1 is STX, so position p is index p-2 of the text. Example: {4, "7"} with size 0
    // gives the text "  7". The text grows to fit any run, and frame() then wraps it.
    QByteArray text(std::max(size - 1, 0), ' ');
    for (const auto &[pos, run] : runs) {
        if (text.size() < pos - 2 + run.size())
            text.resize(pos - 2 + run.size(), ' ');
        text.replace(pos - 2, run.size(), run);
    }
    return CashRegisterEmulator::frame(text);
}

// One decoding case: a packet, the type it is read as, the field and item index, and the expected
// text.
struct Case
{
    const char *what;
    QByteArray packet;
    TRuvikPacketType type;
    TRuvikDBField field;
    int item;
    const char *want; // nullptr: a conversion error
};

} // namespace

// The rules that are more than a slice, the conversions and the register's
// reserved values, each on a packet built for it.
TEST(RuvikFieldDecoder, RulesAndConversions)
{
    ScopedRegionalFormat rf(polish());
    // The expected decoded name "Ab\xB9" comes from this value after trimming, removing 0xFF and
    // converting the code page. The untrimmed-name case expects w back byte for byte.
    const QByteArray w = QByteArray("Ab") + char(0xA5) + char(0xFF) + "cde   "; // 0xA5 is 'ą' in code page 852
    // The new-header case expects its text field to be the run padded with blanks to 300
    // characters, with 0xFF kept.
    const QByteArray newHeader = QByteArray(QByteArray("  A") + char(0xFF)).leftJustified(300, ' ');
    // Positions in these frames count from 1 at STX. A "#00" run at position 4 marks a packet,
    // moving its record type to position 7.
    const Case cases[] = {
        {"record type", frameWith({{4, "7"}}), kptNone, _kbfRecType, 0, "7"},
        {"record type of a short packet", QByteArray("\x02" "AB"), kptNone, _kbfRecType, 0, ""},
        {"no layout: amount", frameWith({{4, "1"}}), kptSaleData, kbfSale, 0, "0"},
        {"no layout: text", frameWith({{4, "1"}}), kptSaleData, kbfName, 0, ""},
        {"no layout: tax rate", frameWith({{4, "1"}}), kptSaleData, kbfTAXRate, 0, nullptr},
        {"no layout: quantity", frameWith({{4, "1"}}), kptSaleData, kbfAmount, 0, nullptr},
        {"amount of blanks", frameWith({{32, "          "}}, 200), kptDayRep, kbfSale, 0, "0"},
        {"amount 123,45", frameWith({{52, "0000012345"}}, 200), kptDayRep, kbfSale, 2, "123,45"},
        {"amount 123,4", frameWith({{32, "0000012340"}}, 200), kptDayRep, kbfSale, 0, "123,4"},
        {"amount -1,5", frameWith({{32, "-000000150"}}, 200), kptDayRep, kbfSale, 0, "-1,5"},
        {"amount no number", frameWith({{32, "12A"}}, 200), kptDayRep, kbfSale, 0, nullptr},
        {"number 00012", frameWith({{4, "2"}, {17, "012"}}, 40), kptDayRep, kbfNo, 0, "12"},
        {"number kept when long", frameWith({{4, "1"}, {12, "0000000123"}}, 40), kptDayRep, kbfNo, 0, "0000000123"},
        {"number 12A", frameWith({{4, "2"}, {17, "12A"}}, 40), kptDayRep, kbfNo, 0, nullptr},
        {"number of record 4", frameWith({{4, "4"}, {12, "0000000123"}}, 40), kptDayRep, kbfNo, 0, ""},
        {"tax rate FFFF", frameWith({{4, "4"}, {20, "FFFF"}}, 40), kptDayRep, kbfTAXRate, 2, "100"},
        {"tax rate 0800", frameWith({{4, "4"}, {12, "0800"}}, 40), kptDayRep, kbfTAXRate, 0, "8"},
        {"tax rate empty", frameWith({{4, "4"}}, 40), kptDayRep, kbfTAXRate, 0, nullptr},
        {"base time for every record", frameWith({{4, "1"}, {12, "1425"}}, 40), kptDayRep, kbfTime, 0, "14:25"},
        {"cancelled value, 31..36", frameWith({{4, "1"}, {153, "0000000500"}}, 170), kptDateTermRep, kbfCancRcpV, 0, "0"},
        {"cancelled value, 58..61", frameWith({{4, "1"}, {153, "0000000500"}}, 170), kptDateTermRepEx, kbfCancRcpV, 0, "5"},
        {"marked time, record 4", frameWith({{4, "#00"}, {7, "4"}, {43, "0930"}}, 80), kptNoTermRepEx00, kbfTime, 0, "09:30"},
        {"marked time, record 9", frameWith({{4, "#00"}, {7, "9"}, {15, "0930"}}, 80), kptNoTermRepEx00, kbfTime, 0, "09:30"},
        {"marked time, record 1 long", frameWith({{4, "#00"}, {7, "1"}, {413, "2359"}}, 600), kptDateTermRepEx00, kbfTime, 0, "23:59"},
        {"short layout has no totals", frameWith({{4, "#00"}, {7, "1"}, {166, "PLN"}}, 600), kptNoTermRepEx00, kbfSaleFromBegin, 0, "0"},
        {"quantity 1,5", frameWith({{60, "00000000000000001500"}}, 100), kptPLURep, kbfAmount, 0, "1,5"},
        {"container count undivided", frameWith({{60, "00000000000000001500"}}, 120), kptContainerRep, kbfAmount, 0, "1500"},
        {"date 8 zeros", frameWith({{63, "00000000"}}, 100), kptRebateTableEx, kbfStartDate, 0, ""},
        {"date-time at midnight", frameWith({{29, "202401310000"}}, 60), kptNIPEx, kbfStartDateTime, 0, "2024-01-31"},
        {"date-time 15:30", frameWith({{29, "202401311530"}}, 60), kptNIPEx, kbfStartDateTime, 0, "2024-01-31 15:30:00"},
        {"date-time month 13", frameWith({{703, "202013021530"}}, 730), kptCashierRepEx1, kbfStart, 0, ""},
        {"NIPEx shift", frameWith({{3, "N#00"}, {7, "1234567890"}}, 60), kptNIPEx, kbfNo, 0, "1234567890"},
        {"name: trim, 0xFF, code page", frameWith({{35, w}}, 60), kptSVersionInfo, kbfName, 0, "Ab\xB9"},
        {"untrimmed name", frameWith({{35, w}}, 60), kptSVersionInfo, kbfNoTrimName, 0, w.constData()},
        {"e-copy count with blanks", frameWith({{52, "  1234"}}, 60), kptECopyByFile, kbfCount, 0, "  1234"},
        {"e-copy count trimmed", frameWith({{52, "  1234"}}, 60), kptECopyByNo, kbfCount, 0, "1234"},
        {"e-copy data of 10", frameWith({{52, "000010"}, {58, "0123456789ABC"}}), kptECopyByNo, kbfData, 0, "0123456789"},
        {"e-copy count of blanks", frameWith({{52, "      "}, {58, "0123"}}), kptECopyByNo, kbfData, 0, ""},
        {"contsale minus", frameWith({{36, "-"}, {37, "      1500"}}), kptHourlySaleRep, kbfContSale, 0, "-15"},
        {"contsale blank sign", frameWith({{36, " "}, {37, "      1500"}}), kptHourlySaleRep, kbfContSale, 0, "15"},
        {"cash minus", frameWith({{4, "-"}, {5, "               12345"}}), kptCashRep, kbfCash, 0, "-123,45"},
        {"cash plus", frameWith({{4, "+"}, {5, "               12345"}}), kptCashRep, kbfCash, 0, "123,45"},
        {"signed return", frameWith({{105, "-"}, {106, "                500"}}), kptSCashRep, kbfReturn, 0, "-5"},
        {"transfer not carried", frameWith({{4, " "}}, 460), kptCashRepExtended, kbfTransfer, 0, "0"},
        {"storno count not carried", frameWith({{4, " "}}, 460), kptCashRepExtended, kbfStornoCnt, 0, ""},
        {"reserved is 0", frameWith({{4, " "}}, 10), kptSCashRep, kbfReserved, 0, "0"},
        {"cashier sign A", frameWith({{4, "A"}}), kptCashierRep, kbfNo, 0, "10"},
        {"cashier sign a", frameWith({{4, "a"}}), kptSCashierRep, kbfNo, 0, "42"},
        {"cashier sign #", frameWith({{4, "#"}}), kptCashier, kbfNo, 0, "-1"},
        {"payment forms: Q+70 of the cashier", frameWith({{583, "0000000100"}}, 730), kptCashierRepEx1, kbfCancRcpV, 0, "0"},
        {"payment type trimmed", frameWith({{471, "1 "}}, 730), kptCashierRepEx1, kbfPayment12Type, 0, "1"},
        {"qty 6 decimals rounds", frameWith({{42, "6"}, {43, "0000000001"}}), kptOnlineSales, kbfQty, 0, "0"},
        {"qty 0 decimals", frameWith({{42, "0"}, {43, "0000001500"}}), kptOnlineSales, kbfQty, 0, "1500"},
        {"kind after a foreign marker", frameWith({{4, "#01"}, {7, "Z"}}), kptOnlineSalesEx0, kbfType, 0, "#"},
        {"cashier of 54 is empty", frameWith({{31, "JAN"}}), kptSOnlineSales, kbfCashier, 0, ""},
        {"discount card 1,5", frameWith({{23, "150"}}), kptSOnlineSales, kbfDCDiscount, 0, "1,5"},
        {"flag word 001A", frameWith({{83, "001A"}}), kptPLUEx, kbfFlagOP, 0, "1"},
        {"flag word with a blank", frameWith({{83, "00 F"}}), kptPLUEx, kbfFlagSP, 0, "0"},
        {"HALO item 2", frameWith({{24, "0000012345"}}), kptHALO, kbfValueTableItem, 2, "123,45"},
        {"card rate 12,5", frameWith({{8, "125"}}, 50), kptDiscountCardDef, kbfDiscounts, 1, "12,5"},
        {"card rate 0,0", frameWith({{5, "000"}}, 50), kptDiscountCardDef, kbfDiscounts, 0, "0,0"},
        {"card rate of blanks", frameWith({{5, "   "}}, 50), kptDiscountCardDef, kbfDiscounts, 0, nullptr},
        {"days 0080", frameWith({{79, "0080"}}, 100), kptRebateTableEx, kbfDays, 0, "255"},
        {"days 007F", frameWith({{79, "007F"}}, 100), kptRebateTableEx, kbfDays, 0, "127"},
        {"hours 01000000", frameWith({{83, "01000000"}}, 100), kptRebateTableEx, kbfHours, 0, "16777215"},
        {"assignment 1f", frameWith({{61, "1f"}}, 100), kptRebateTableEx, kbfAssigment, 0, "31"},
        {"assignment with a blank", frameWith({{61, "1 "}}, 100), kptRebateTableEx, kbfAssigment, 0, nullptr},
        {"rights FFFFFFFF", frameWith({{30, "FFFFFFFF"}}), kptRole, kbfRightsGranted, 0, "-1"},
        {"rights 80000000", frameWith({{30, "80000000"}}), kptRole, kbfRightsGranted, 0, "-2147483648"},
        {"rights 64-bit", frameWith({{30, "00000001FFFFFFFF"}}), kptRoleEx, kbfRightsGranted, 0, "8589934591"},
        {"rights with a blank", frameWith({{30, "0000 01F"}}), kptRole, kbfRightsGranted, 0, "0"},
        {"menu of blanks", frameWith({{11, "ABCDEF"}}), kptMenu, kbfMenuItems, 0, ""},
        {"euro rate", frameWith({{4, "0000045678"}}), kptEURRate, kbfEURO, 0, "456,78"},
        {"payment state FF", frameWith({{32, "FF"}}), kptPaymet, kbfState, 0, "255"},
        {"payment state with a blank", frameWith({{32, "F "}}), kptPaymet, kbfState, 0, "0"},
        {"new header untouched", frameWith({{7, QByteArray("  A") + char(0xFF)}}, 307), kptNewHeader, kbfText, 0,
         newHeader.constData()},
    };
    // A null want means the decode must throw EConvertError; otherwise the text must match
    // exactly.
    for (const Case &c : cases) {
        if (c.want) {
            EXPECT_EQ(decode(c.packet, c.type, c.field, c.item), QByteArray(c.want)) << c.what;
        } else {
            EXPECT_THROW(decode(c.packet, c.type, c.field, c.item), EConvertError) << c.what;
        }
    }
}

// A marked report layout marks the packet it reads; the currency and card
// layouts count in the text as it is stored, marked or not.
TEST(RuvikFieldDecoder, MarkedReportLayoutsMarkThePacketTheyRead)
{
    ScopedRegionalFormat rf(polish());
    // Record type at 4, date at 5, number at 12, 420 positions in all.
    const QByteArray unmarked = frameWith({{4, "1"}, {5, "240131"}, {12, "0000000042"}}, 420);
    QList<QByteArray> packets = {unmarked, unmarked};
    // Read as a number-range Ex00 packet: marked in the list, number from 15..24.
    EXPECT_EQ(RuvikFieldDecoder::GetResultPacketField(packets, kptNoTermRepEx00, 0, kbfType), "1");
    // Inserting "#00" at index 3 puts it at position 4, moving each later field three places, so
    // the number at 12 moves to 15.
    const QByteArray marked = QByteArray(unmarked).insert(3, "#00");
    // Reading with the Ex00 type rewrote packets[0] in place into the marked form.
    EXPECT_EQ(packets.at(0), marked);
    EXPECT_EQ(RuvikFieldDecoder::GetResultPacketField(packets, kptNoTermRepEx00, 0, kbfNo), "0000000042");
    EXPECT_EQ(packets.at(0), marked); // a second read changes nothing
    // The base layout reads the other one as it stands and leaves it so.
    EXPECT_EQ(RuvikFieldDecoder::GetResultPacketField(packets, kptDateTermRepEx, 1, kbfNo), "0000000042");
    EXPECT_EQ(packets.at(1), unmarked);
    // The short layout of Ex00 carries no totals; the long one does.
    EXPECT_EQ(decode(marked, kptNoTermRepEx00, kbfSaleFromBegin), "0");

    // A currency record read with a marked report type first, then with the
    // marked currency layout; the same unmarked record read with it is three places off.
    QList<QByteArray> currency = {frameWith({{4, "5"}, {5, "240131"}, {12, "EUR   "}, {50, "1745"}}, 60)};
    // This read marks the currency packet. The Ex00 currency reads that follow then find the time
    // written at 50 at 53.
    EXPECT_EQ(RuvikFieldDecoder::GetResultPacketField(currency, kptDateTermRepEx00, 0, kbfType), "5");
    EXPECT_EQ(RuvikFieldDecoder::GetResultPacketField(currency, kptCurrencyChangedEX00, 0, kbfName), "EUR");
    EXPECT_EQ(RuvikFieldDecoder::GetResultPacketField(currency, kptCurrencyChangedEX00, 0, kbfTime), "17:45");
    const QByteArray plainCurrency = frameWith({{4, "5"}, {5, "240131"}, {12, "EUR   "}}, 60);
    EXPECT_EQ(decode(plainCurrency, kptCurrencyChanged, kbfName), "EUR");
    // Read unmarked with the marked layout, each field starts three places late. The name finds
    // blanks, and the date slice at 8..13 takes "131", the blank at 11 and "EU".
    EXPECT_EQ(decode(plainCurrency, kptCurrencyChangedEX00, kbfName), "");
    EXPECT_EQ(decode(plainCurrency, kptCurrencyChangedEX00, kbfDate), "131 EU");
    // A card closing of the base family as stored: date, time and number at 8, 15 and 19.
    const QByteArray plainCard = frameWith({{4, "9"}, {8, "240301"}, {15, "1205"}, {19, "007"}});
    // The stored text is returned for the date and time, and the number drops its leading zeros.
    EXPECT_EQ(decode(plainCard, kptCloseCard, kbfDate), "240301");
    EXPECT_EQ(decode(plainCard, kptCloseCard, kbfTime), "1205");
    EXPECT_EQ(decode(plainCard, kptCloseCard, kbfNo), "7");
}

// Fields are cut from the frame as received: a field that runs past the text
// takes the terminator and check characters along (how an older register's
// short identity answer is recognised); the electronic copy's data never do.
TEST(RuvikFieldDecoder, FieldsRunIntoTheFramesEndExceptTheElectronicCopy)
{
    ScopedRegionalFormat rf(polish());
    // An identity answer in the older layout: 11 characters where the newer packet has 13 from position 7.
    const QByteArray old = CashRegisterEmulator::frame("D1ABC12345678");
    const QByteArray id = decode(old, kptFiscalIDEx00, kbfFiscalID);
    EXPECT_TRUE(id.contains('\x03')) << id.constData();
    EXPECT_EQ(id.left(8), "12345678");
    // The unmarked Ex type reads from position 4 and gets all 11 characters.
    EXPECT_EQ(decode(old, kptFiscalIDEx, kbfFiscalID), "ABC12345678");
    EXPECT_EQ(decode(CashRegisterEmulator::frame("D1#00ABC1234567890"), kptFiscalIDEx00, kbfFiscalID), "ABC1234567890");

    // Past the frame's end: empty, "0" or an error.
    const QByteArray shortReport = frameWith({{4, "1"}, {5, "240131"}});
    // A text field past the end reads as empty, an amount as "0".
    EXPECT_EQ(decode(shortReport, kptDayRepEx, kbfLastDoc), "");
    EXPECT_EQ(decode(shortReport, kptDayRepEx, kbfSale, 6), "0");
    EXPECT_EQ(decode(frameWith({{4, "1"}}), kptDayRep, kbfTime), "");
    const QByteArray shortRates = frameWith({{4, "2300"}});
    // The first rate holds "2300" at 4..7; the second would start at 8.
    EXPECT_EQ(decode(shortRates, kptPTU, kbfTAXRate, 0), "23");
    EXPECT_THROW(decode(shortRates, kptPTU, kbfTAXRate, 1), EConvertError); // ETX and check characters
    // A count larger than the data gives the data, not the ETX and the check characters.
    const QByteArray ecopy = frameWith({{52, "000100"}, {58, "abc"}});
    EXPECT_EQ(decode(ecopy, kptECopyByFile, kbfData), "abc");
    EXPECT_EQ(decode(ecopy, kptECopyByNo, kbfData), "abc");
    // Items before the first and far past the last.
    EXPECT_EQ(decode(frameWith({{4, "0000012345"}}), kptHALO, kbfValueTableItem, -1), "0");
    EXPECT_EQ(decode(frameWith({{4, "0000012345"}}), kptHALO, kbfValueTableItem, 2000000000), "0");
    EXPECT_EQ(decode(frameWith({{4, "0000012345"}}), kptEURRate, kbfEURO, -3), "123,45"); // not repeated: index ignored
    // frameData keeps STX and the text but drops ETX and the check characters.
    EXPECT_EQ(RuvikFieldDecoder::frameData(frameWith({{4, "AB"}})), QByteArray("\x02  AB"));
}

// The register's reserved tax-rate codes, handed out as the report generator's markers.
TEST(RuvikFieldDecoder, ReservedTaxRateCodes)
{
    ScopedRegionalFormat rf(polish());
    // Four 4-character rate codes from position 4. The record form puts the same codes at 15,
    // after the marker and record type 4.
    const QByteArray rates = frameWith({{4, "9999FFFF99982300"}});
    const QByteArray ratesRecord = frameWith({{4, "#00"}, {7, "4"}, {15, "9999FFFF99982300"}}, 80);
    EXPECT_TRUE(TDailyReportFormatter::IsTaxUnused(decode(rates, kptPTU, kbfTAXRate, 0)));
    EXPECT_TRUE(TDailyReportFormatter::IsTaxFree(decode(rates, kptPTU, kbfTAXRate, 1)));
    EXPECT_TRUE(TDailyReportFormatter::IsTaxFree(decode(rates, kptPTU, kbfTAXRate, 2)));
    EXPECT_EQ(decode(rates, kptPTU, kbfTAXRate, 3), "23");
    // Item 2 holds the same code in both packets, yet it is reported as tax-free for kptPTU and as
    // flat for kptDateTermRepEx02.
    EXPECT_TRUE(TDailyReportFormatter::IsTaxUnused(decode(ratesRecord, kptDateTermRepEx02, kbfTAXRate, 0)));
    EXPECT_TRUE(TDailyReportFormatter::IsTaxFree(decode(ratesRecord, kptDateTermRepEx02, kbfTAXRate, 1)));
    EXPECT_TRUE(TDailyReportFormatter::IsTaxFlat(decode(ratesRecord, kptDateTermRepEx02, kbfTAXRate, 2)));
}

TEST(RuvikFieldDecoder, FollowsTheRegionalFormats)
{
    // A '.' separator and dotted date and time formats, so every converted field shows which
    // format it followed.
    RegionalFormat f = polish();
    f.decimalSeparator = QLatin1Char('.');
    f.shortDateFormat = QStringLiteral("dd.MM.yyyy");
    f.longTimeFormat = QStringLiteral("HH.mm.ss");
    ScopedRegionalFormat rf(f);
    // Marked record 1: the date "240131" at 8, an amount at 35 and a time at 193.
    const QByteArray report = frameWith({{4, "#00"}, {7, "1"}, {8, "240131"}, {35, "0000012345"}, {193, "1425"}}, 210);
    EXPECT_EQ(decode(report, kptNoTermRepEx00, kbfDate), "31.01.2024");
    EXPECT_EQ(decode(report, kptNoTermRepEx00, kbfTime), "14.25");
    EXPECT_EQ(decode(report, kptNoTermRepEx00, kbfSale, 0), "123.45");
    // Month 13 in a date field throws, while the date-time case with month 13 in
    // RulesAndConversions reads as empty.
    EXPECT_THROW(decode(frameWith({{4, "1"}, {5, "241301"}}), kptDayRep, kbfDate), EConvertError);
}

TEST(RuvikFieldDecoder, PacketIndexAndTheSemicolonPackets)
{
    ScopedRegionalFormat rf(polish());
    QList<QByteArray> packets = {frameWith({{4, "1"}, {5, "240131"}}, 30)};
    // Both an index past the last packet and a negative index throw Exception with the same
    // message.
    for (const int bad : {1, -1}) {
        try {
            RuvikFieldDecoder::GetResultPacketField(packets, kptDayRep, bad, kbfDate);
            ADD_FAILURE() << "no error for packet " << bad;
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Błędny index odebranego pakietu"));
        }
    }
    // The unmarked date "240131" is converted to the polish() format.
    EXPECT_EQ(RuvikFieldDecoder::GetResultPacketField(packets, kptDayRep, 0, kbfDate), "2024-01-31");
    // A ';' packet: the raw field from the item map, then conversion and trim, no layout.
    const auto item = [] { return QByteArray(" 0000012345 "); };
    EXPECT_EQ(RuvikFieldDecoder::GetResultPacketField(packets, kptSOnlineSales, 0, kbfPrice, 0, item), "123,45");
    EXPECT_EQ(RuvikFieldDecoder::GetResultPacketField(packets, kptSOnlineSales, 0, kbfCode, 0, item), "0000012345");
    // The record type comes from the packet's position 4, not from the item text.
    EXPECT_EQ(RuvikFieldDecoder::GetResultPacketField(packets, kptSOnlineSales, 0, _kbfRecType, 0, item), "1");
}
