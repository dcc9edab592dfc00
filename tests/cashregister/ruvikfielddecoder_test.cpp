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
#include "tests/emulators/RuvikPacketEncoder.h"

#include <QDate>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

namespace E = RuvikPacketEncoder;
using RuvikFieldDecoder::decode;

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
    qint64 m = 1;
    for (int i = 0; i < std::min(digits, 9); ++i)
        m *= 10;
    return QByteArray::number((seed * 7919 + 13) % m);
}

QByteArray decimalText(qint64 units, int decimals)
{
    qint64 d = 1;
    for (int i = 0; i < decimals; ++i)
        d *= 10;
    const QByteArray frac = QByteArray::number(units % d).rightJustified(decimals, '0');
    return QByteArray::number(units / d) + (decimals ? "." + frac : QByteArray());
}

// The register's meaning shown as the program shows it: ',' as separator, no trailing zeros.
QByteArray shown(const QByteArray &meaning)
{
    QByteArray t = meaning;
    if (t.contains('.')) {
        while (t.endsWith('0'))
            t.chop(1);
        if (t.endsWith('.'))
            t.chop(1);
    }
    return t.replace('.', ',');
}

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
        return toCp1250(QStringLiteral("Żółw ")) + QByteArray::number(seed).left(std::max(0, w - 6));
    case 'z': {
        const QByteArray n = pow10Mod(seed, w);
        return n == "0" ? "1" : n;
    }
    case 'h':
        return QByteArray::number(seed % 100 + 1);
    case 'm':
    case 'M':
        return decimalText(pow10Mod(seed, s.kind == 'M' ? w - 1 : w).toLongLong(), 2);
    case 'k':
    case 'Q':
        return decimalText((seed * 7331 + 17) % 1000000, 3);
    case 'e':
        return decimalText((seed * 37) % 1000, 1);
    case 'D':
        return QDate(2024, 1, 1).addDays(seed).toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    case 'T':
        return QByteArray::number(seed % 24).rightJustified(2, '0') + ':'
             + QByteArray::number(seed % 60).rightJustified(2, '0');
    case 'S':
        return QDate(2023, 5, 1).addDays(seed).toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + ' '
             + QByteArray::number(seed % 24).rightJustified(2, '0') + ':'
             + QByteArray::number(seed % 60).rightJustified(2, '0');
    case 'c':
        return QByteArray::number(seed % 36);
    case 'X':
        return "DATA" + QByteArray::number(seed) + "xyz";
    }
    return QByteArray();
}

bool keepsBlanks(TRuvikPacketType t)
{
    return t == kptHeader || t == kptFootter || t == kptECopyByFile || t == kptECopyFromCache;
}

QByteArray expected(const E::Segment &s, const QByteArray &v, TRuvikPacketType type)
{
    const RuvikConversion c = ruvikFieldConversion(s.field);
    switch (s.kind) {
    case 't':
        return keepsBlanks(type) ? v.leftJustified(s.width, ' ', true) : v.trimmed();
    case 'r':
        return v.rightJustified(s.width, ' ', true);
    case 'n':
        return v.left(s.width).trimmed();
    case 'H':
        return v;
    case 'z':
        if ((c == RuvikConversion::Number && s.width <= 5) || c == RuvikConversion::Quantity)
            return QByteArray::number(v.toLongLong());
        return v.rightJustified(s.width, '0');
    case 'h':
    case 'c':
        return v;
    case 'm':
    case 'M':
    case 'k':
    case 'Q':
        return shown(v);
    case 'e':
        return QByteArray(v).replace('.', ',');
    case 'D':
    case 'T':
        return v;
    case 'S':
        return v.endsWith(" 00:00") ? v.left(10) : v + ":00";
    case 'C':
    case 'N':
    case 'X':
        return v;
    }
    return v;
}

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
    ScopedRegionalFormat rf(polish());
    std::set<int> typesSeen;
    int fieldsRead = 0;
    for (const E::Record &r : E::records()) {
        E::Values values;
        int seed = 1;
        for (const E::Segment &s : r.segments) {
            if (!s.isField)
                continue;
            for (int i = 0; i < s.count; ++i)
                values[s.field].push_back(s.literal.isEmpty() ? valueFor(s, seed++ * 11) : s.literal);
        }
        values[kbfPrecs] = {"3"};
        values[kbfFlagCO] = {"1"};
        values[kbfFlagCP] = {"0"};
        values[kbfFlagAP] = {"1"};
        values[kbfFlagOP] = {"1"};
        values[kbfFlagSP] = {"0"};
        values[kbfMenuItems] = {"A01B02C03"};
        const QByteArray packet = E::packet(r, values);
        for (const TRuvikPacketType t : r.types) {
            typesSeen.insert(t);
            for (const E::Segment &s : r.segments) {
                if (s.kind == 'F') {
                    for (const TRuvikDBField f : {kbfFlagCO, kbfFlagCP, kbfFlagAP, kbfFlagOP, kbfFlagSP})
                        EXPECT_EQ(decode(packet, t, f), values[f].first()) << ruvikFieldName(f);
                    continue;
                }
                if (!s.isField)
                    continue;
                for (int i = 0; i < s.count; ++i) {
                    const QByteArray v = values[s.field].value(i);
                    QByteArray want = expected(s, v, t);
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
    EXPECT_GT(fieldsRead, 1500);
}

TEST(RuvikFieldDecoder, VocabularyAndTablesHoldTogether)
{
    EXPECT_STREQ(ruvikFieldName(0), "_kbfRecType");
    EXPECT_STREQ(ruvikFieldName(331), "kbfPtuAttribute");
    EXPECT_EQ(ruvikFieldName(332), nullptr);
    int amounts = 0;
    for (int f = 0; f < RuvikDBFieldCount; ++f)
        amounts += ruvikFieldConversion(TRuvikDBField(f)) == RuvikConversion::Amount;
    EXPECT_EQ(amounts, 110);
    EXPECT_EQ(ruvikFieldConversion(kbfPayment1Type), RuvikConversion::None);
    EXPECT_EQ(ruvikFieldConversion(kbfPayment12PayOut), RuvikConversion::Amount);
    EXPECT_EQ(ruvikFieldConversion(kbfReturnAmount), RuvikConversion::None);

    // Each layout's rows stand together, so a look-up sees all of them.
    size_t total = 0;
    for (int l = 0; l <= int(RuvikLayoutId::Paymet); ++l)
        total += RuvikLayouts::rowsOf(RuvikLayoutId(l)).size();
    EXPECT_EQ(total, RuvikLayouts::rows().size());
    // Types without a layout.
    for (const TRuvikPacketType t : {kptNone, kptStart, kptSumDateTermRep, kptSaleData, kptPTUData, kptTaxiECRs})
        EXPECT_EQ(RuvikLayouts::packetLayout(t), nullptr);
}
