/*
 * Defines the register models the emulator can imitate and turns a model plus a list of
 * daily-report meanings into a CashRegisterScenario of canned answers per task code. models()
 * builds the list once, and model() finds an entry by its key. scenario() writes the identity
 * answers first: the status or version record, NIP, extended NIP and fiscal ids. It then writes
 * the same fiscal-memory records once for each of the model's two periodic-report packet types.
 * Every packet text comes from the RuvikPacketEncoder record layouts, filled with field values
 * formatted by the helpers here. Records tied to a report number or day are tagged so that
 * CashRegisterScenario::answer can filter them by the requested range.
 */
#include "tests/emulators/CashRegisterModels.h"

#include "tests/emulators/RuvikPacketEncoder.h"

namespace CashRegisterModels {

namespace E = RuvikPacketEncoder;

namespace {

// Grosze to text with two decimals, the sign placed before the absolute value: 12300 gives
// "123.00", and -5 gives "-0.05" rather than a negative remainder.
QByteArray money(qint64 grosze)
{
    const QByteArray sign = grosze < 0 ? "-" : "";
    const qint64 a = grosze < 0 ? -grosze : grosze;
    return sign + QByteArray::number(a / 100) + '.' + QByteArray::number(a % 100).rightJustified(2, '0');
}

// A rate in hundredths of a percent: -1 gives "unused", 10000 gives "free" (exempt), and 2300
// gives "23.00" through money().
QByteArray rateText(int r)
{
    if (r < 0)
        return "unused";
    if (r == 10000)
        return "free";
    return money(r);
}

QByteArray day(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
}

// The YYYYMMDD tag has the same form that CashRegisterScenario::answer compares a request's dates
// in, so string order is date order.
QByteArray tag(const QDate &d)
{
    return d.toString(QStringLiteral("yyyyMMdd")).toLatin1();
}

QByteArray yymmdd(const QDate &d)
{
    return d.toString(QStringLiteral("yyMMdd")).toLatin1();
}

QByteArray minute(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm")).toLatin1();
}

QByteArray hm(const QDateTime &t)
{
    return t.toString(QStringLiteral("HH:mm")).toLatin1();
}

QByteArray stamp(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyyMMddHHmm")).toLatin1();
}

const E::Record &record(TRuvikPacketType type, const QByteArray &name = {})
{
    // The encoder must know a record for this packet type and name. Q_ASSERT checks that only in
    // debug builds.
    const E::Record *r = E::recordFor(type, name);
    Q_ASSERT(r);
    return *r;
}

// The report record of one kind in the packets the model answers.
const E::Record &reportRecord(const Model &m, const QByteArray &kind)
{
    // Both periodic-report loops take their report layouts from m.byDate, by kind: "1" daily, "2"
    // reset, "4" rates, "6" the record no read-out keeps.
    return record(m.byDate, kind);
}

} // namespace

const QList<Model> &models()
{
    // A function-local static, so the list is built once on first use. References from models()
    // and pointers from model() stay valid for the rest of the program.
    static const QList<Model> all = [] {
        QList<Model> l;
        // An empty name makes scenario() send the "e" version record instead of the "p" status
        // record. This model also uses unmarked report and currency records and the plain card
        // layout.
        Model plain{"plain", "a register that leaves the status request unanswered (taken as \"Gorvan\"): "
                             "the older identity, plain report packets, unmarked records"};
        plain.identity = Identity::Older;
        plain.byDate = kptDateTermRepEx;
        plain.byNumber = kptNoTermRepEx;
        plain.markedReports = false;
        plain.card = CardLayout::Plain;
        l << plain;

        Model fenwa{"400", "\"Fenwa\" 400 without the extended identity: the older identity, Ex00 reports"};
        fenwa.name = "Fenwa";
        fenwa.version = 400;
        // Without the extended identity, olderNipEx still answers "N#00", in the "old" record
        // layout.
        fenwa.olderNipEx = true;
        fenwa.identity = Identity::Older;
        fenwa.byDate = kptDateTermRepEx00;
        fenwa.byNumber = kptNoTermRepEx00;
        l << fenwa;

        Model fenwaExt{"400-ext", "\"Fenwa\" 400 with the extended identity: Ex01 reports, card closings with their id"};
        fenwaExt.name = "Fenwa";
        fenwaExt.version = 400;
        fenwaExt.extendedIdentity = true;
        fenwaExt.byDate = kptDateTermRepEx01;
        fenwaExt.byNumber = kptNoTermRepEx01;
        fenwaExt.card = CardLayout::Id16;
        l << fenwaExt;

        Model pavrik{"pavrik", "\"PavrikLAN E\" 200 without the extended identity: the older identity, Ex02 reports"};
        pavrik.name = "PavrikLAN E";
        pavrik.version = 200;
        pavrik.identity = Identity::Older;
        pavrik.byDate = kptDateTermRepEx02;
        pavrik.byNumber = kptNoTermRepEx02;
        l << pavrik;

        Model pavrikExt{"pavrik-ext", "\"PavrikLAN E\" 200 with the extended identity: Ex02 reports, card closings "
                                      "with their id and ranges"};
        pavrikExt.name = "PavrikLAN E";
        pavrikExt.version = 200;
        pavrikExt.extendedIdentity = true;
        pavrikExt.byDate = kptDateTermRepEx02;
        pavrikExt.byNumber = kptNoTermRepEx02;
        pavrikExt.card = CardLayout::Id18;
        l << pavrikExt;

        Model current{"current", "\"ORVęL PLUS\" 300 with the extended identity: Ex03 reports"};
        current.name = "ORV\xea" "L PLUS";
        current.version = 300;
        current.extendedIdentity = true;
        current.byDate = kptDateTermRepEx03;
        current.byNumber = kptNoTermRepEx03;
        l << current;

        Model taxi{"taxi", "\"Taxi e fis\", a taxi register with the extended identity: Ex04 reports"};
        taxi.name = "Taxi e fis";
        taxi.version = 100;
        taxi.extendedIdentity = true;
        taxi.byDate = kptDateTermRepEx04;
        taxi.byNumber = kptNoTermRepEx04;
        taxi.card = CardLayout::Id18;
        l << taxi;

        // Neither extendedIdentity nor olderNipEx is set, so scenario() adds no "N#00" entry. The
        // identity stays Newer, so "1#00" carries all 13 characters.
        Model suloTaxi{"sulotaxi", "\"SuloTaxiE\", a taxi register without the extended identity: Ex04 reports"};
        suloTaxi.name = "SuloTaxiE";
        suloTaxi.version = 100;
        suloTaxi.byDate = kptDateTermRepEx04;
        suloTaxi.byNumber = kptNoTermRepEx04;
        suloTaxi.card = CardLayout::Id18;
        l << suloTaxi;
        return l;
    }();
    return all;
}

const Model *model(const QByteArray &key)
{
    // A linear search, where the first model whose key matches wins.
    for (const Model &m : models())
        if (key == m.key)
            return &m;
    return nullptr;
}

// Newer identities report 13 characters and older ones 11. scenario() cuts the newer number to 11
// for the requests that take the short form.
QByteArray uniqueNumber(const Model &m)
{
    // Apart from the printer emulator (ABC1234567890) and the taximeter
    // emulator (ABC12345678): read-outs of every emulator can share one data folder.
    return m.identity == Identity::Newer ? QByteArray("KAS1234567890") : QByteArray("KAS12345678");
}

const QList<Daily> &dailies()
{
    // Three daily reports with sales in grosze for letters A to G. The amounts are chosen so that
    // each tax comes out whole.
    static const QList<Daily> all = {
        {1, QDate(2024, 1, 2), {12300, 5400, 1050, 700, 300, 0, 0}},
        {2, QDate(2024, 1, 3), {24600, 0, 2100, 0, 0, 0, 0}},
        {3, QDate(2024, 1, 4), {1230, 1080, 0, 0, 990, 0, 0}},
    };
    return all;
}

const std::array<int, 7> &rates()
{
    static const std::array<int, 7> r = {2300, 800, 500, 0, 10000, -1, -1};
    return r;
}

qint64 taxOf(qint64 gross, int rate)
{
    // Zero, exempt (10000) and unused (-1) rates carry no tax.
    if (rate <= 0 || rate >= 10000)
        return 0;
    // The tax is contained in the gross amount: gross × rate / (10000 + rate). Doubling the
    // numerator and adding the denominator rounds half up. For 100 grosze at 2300: (460000 +
    // 12300) / 24600 = 19, where the exact value is 18.70.
    const qint64 num = gross * rate, den = 10000 + rate;
    return (2 * num + den) / (2 * den);
}

QList<Daily> dailies(int count)
{
    // A count below three keeps only the first `count` fixed days. Beyond three, day `no` follows
    // the last one by a day with sales derived from `no`: report 4 has 12304, 5412, 1050, 4 and
    // 2000.
    QList<Daily> days = dailies().mid(0, count);
    for (int no = int(days.size()) + 1; no <= count; ++no) {
        const qint64 n = no;
        days.append({no, days.last().date.addDays(1), {12300 + n, 5400 + 3 * n, 1050, n % 7, 2000, 0, 0}});
    }
    return days;
}

CashRegisterScenario scenario(const Model &m)
{
    return scenario(m, dailies());
}

CashRegisterScenario scenario(const Model &m, const QList<Daily> &days)
{
    CashRegisterScenario s;
    // days must not be empty, because its first and last entries date the currency change and the
    // card closing. Both of those land the day after the last report.
    const QDateTime currencyChange(days.last().date.addDays(1), kCurrencyChange.time());
    const QDateTime cardClosed(days.last().date.addDays(1), kCardClosed.time());
    const QByteArray unique = uniqueNumber(m);

    // Who it is.
    if (!m.name.isEmpty()) {
        E::Values v;
        v[kbfFiscalFlag] = {"1"};
        v[kbfOBufferFree] = {QByteArray::number(kOnlineBufferFree)};
        v[kbfOFirstNo] = {QByteArray::number(kOnlineFirstNo)};
        v[kbfOLastNo] = {QByteArray::number(kOnlineLastNo)};
        v[kbfName] = {m.name};
        v[kbfApplVersion] = {QByteArray::number(m.version).rightJustified(4, '0')};
        v[kbfFiscVersion] = {"0007"};
        v[kbfPrnVersion] = {"RV600"};
        v[kbfFlags] = {"000"};
        s.add("p", E::text(record(kptSVersionInfo), v));
    } else {
        E::Values v;
        v[kbfApplVersion] = {"0100"};
        v[kbfFiscVersion] = {"0007"};
        v[kbfPrnVersion] = {"RV512"};
        s.add("e", E::text(record(kptVersionInfo), v));
    }
    s.add("N", E::text(record(kptNIP), {{kbfNo, {kNip}}}));
    if (m.extendedIdentity || m.olderNipEx) {
        E::Values v;
        v[kbfNo] = {kNip};
        // left(11) leaves an 11-character older number unchanged and cuts a 13-character one.
        v[kbfUniqueNumber] = {unique.left(11)};
        v[kbfType] = {"F"};
        v[kbfStartDateTime] = {minute(kFiscalStart)};
        v[kbfEndDateTime] = {QByteArray()}; // still in fiscal mode
        s.add("N#00", E::text(record(kptNIPEx, m.extendedIdentity ? QByteArray() : QByteArray("old")), v));
    }
    // Newer: "1#00" gets all 13 characters and "1" the first 11. Older: both tasks get one
    // identical record holding the 11-character number.
    if (m.identity == Identity::Newer) {
        s.add("1#00", E::text(record(kptFiscalIDEx00), {{kbfFiscalID, {unique}}}));
        s.add("1", E::text(record(kptFiscalIDEx), {{kbfFiscalID, {unique.left(11)}}}));
    } else {
        const QByteArray older = E::text(record(kptFiscalIDEx), {{kbfFiscalID, {unique}}});
        s.add("1#00", older);
        s.add("1", older);
    }

    // The fiscal memory, the same records for the request by dates and by numbers.
    for (const TRuvikPacketType type : {m.byDate, m.byNumber}) {
        const QByteArray task = ruvikPacketTypeInfo(type)->taskCode;
        const auto add = [&](const QByteArray &text, int no, const QDate &d) { s.add(task, text, no, tag(d)); };

        E::Values r;
        r[kbfDate] = {day(kRatesSet.date())};
        r[kbfTime] = {hm(kRatesSet)};
        // One rate text and one "0" attribute per letter, A to G in order, so the field lists line
        // up with rates().
        for (const int rate : rates()) {
            r[kbfTAXRate].push_back(rateText(rate));
            r[kbfPtuAttribute].push_back("0");
        }
        // The rates and the currency in force come with every range.
        s.add(task, E::text(reportRecord(m, "4"), r));

        E::Values first;
        first[kbfDate] = {yymmdd(kRatesSet.date())};
        first[kbfName] = {"PLN"};
        first[kbfStartDate] = {day(kRatesSet.date())};
        s.add(task, E::text(record(m.markedReports ? kptCurrencyDeclarationEX00 : kptCurrencyDeclaration), first));

        for (const Daily &d : days) {
            E::Values v;
            qint64 total = 0, tax = 0;
            // Per letter: the day's sale, a cumulative sale taken as sale × report number, and the
            // running total and tax. For report 3, letter A is 1230 and its cumulative sale is
            // 3690, written "36.90".
            for (int i = 0; i < 7; ++i) {
                v[kbfSale].push_back(money(d.sale[size_t(i)]));
                v[kbfSaleFromBegin].push_back(money(d.sale[size_t(i)] * d.no));
                v[kbfFlatPTU].push_back("0");
                total += d.sale[size_t(i)];
                tax += taxOf(d.sale[size_t(i)], rates()[size_t(i)]);
            }
            v[kbfDate] = {day(d.date)};
            v[kbfTime] = {"21:30"};
            v[kbfPLUChgFlg] = {"0"};
            v[kbfNo] = {QByteArray::number(d.no)};
            v[kbfTotalSale] = {money(total)};
            v[kbfTotalVAT] = {money(tax)};
            v[kbfBillCount] = {QByteArray::number(10 + d.no)};
            v[kbfDocCount] = {QByteArray::number(12 + d.no)};
            v[kbfReset] = {"0"};
            v[kbfLastBill] = {QByteArray::number(100 * d.no)};
            v[kbfLastDoc] = {QByteArray::number(100 * d.no + 2)};
            v[kbfRcpCancels] = {QByteArray::number(kCancelledReceipts)};
            v[kbfCancRcpV] = {"2.50"};
            v[kbfSaleFromBeginTax] = {money(tax * d.no)};
            v[kbfSaleFromBeginTotal] = {money(total * d.no)};
            v[kbfCurrencyName] = {"PLN"};
            v[kbfCRC] = {"0123456789ABCDEF0123456789ABCDEF01234567"};
            v[kbfDateTimeOfFirstSale] = {day(d.date) + " 08:00"};
            v[kbfDateTimeOfLastSale] = {day(d.date) + " 21:00"};
            v[kbfPLUChgCount] = {"0"};
            v[kbfFlatPTUTotal] = {"0"};
            v[kbfFlatRateTotal] = {"0"};
            v[kbfFlatTotal] = {"0"};
            v[kbfPtuSign] = {"00"};
            v[kbfFlatPtuSign] = {"00"};
            // Tagged with the report's number and date so range requests can select it.
            add(E::text(reportRecord(m, "1"), v), d.no, d.date);
            // The reset and the kind-6 record follow only the first report. They carry no report
            // number (-1) and are tagged with the reset day.
            if (d.no == 1) {
                E::Values z;
                z[kbfDate] = {day(kReset.date())};
                z[kbfTime] = {hm(kReset)};
                z[kbfReset] = {"1"};
                z[kbfNo] = {QByteArray::number(kResetNo)};
                z[kbfResetType] = {"0"};
                z[kbfResetKind] = {"0001"};
                z[kbfSaleAfterReset] = {"0000"};
                add(E::text(reportRecord(m, "2"), z), -1, kReset.date());
                add(E::text(reportRecord(m, "6"), {{kbfDate, {day(kReset.date())}}}), -1, kReset.date());
            }
        }

        E::Values c;
        c[kbfDate] = {yymmdd(currencyChange.date())};
        c[kbfName] = {"EUR"};
        c[kbfTime] = {hm(currencyChange)};
        // The currency change is tagged only by its day, which is the day after the last report.
        add(E::text(record(m.markedReports ? kptCurrencyChangedEX00 : kptCurrencyChanged, "5"), c), -1,
            currencyChange.date());

        E::Values k;
        k[kbfDate] = {yymmdd(cardClosed.date())};
        k[kbfTime] = {cardClosed.toString(QStringLiteral("HHmm")).toLatin1()};
        k[kbfNo] = {"1"};
        // Only Id16 takes the 16-character id. Every other layout is given the 18-character one.
        k[kbfCardID] = {m.card == CardLayout::Id16 ? kCardId16 : kCardId18};
        k[kbfCRC] = {"FEDCBA9876543210FEDCBA9876543210FEDCBA98"};
        k[kbfFirstPrintoutDate] = {stamp(QDateTime(days.first().date, QTime(8, 0)))};
        k[kbfLastPrintoutDate] = {stamp(QDateTime(days.last().date, QTime(21, 30)))};
        k[kbfFirstPrintout] = {"1"};
        k[kbfLastPrintout] = {"45"};
        k[kbfFirstReportDate] = {stamp(QDateTime(days.first().date, QTime(21, 30)))};
        k[kbfLastReportDate] = {stamp(QDateTime(days.last().date, QTime(21, 30)))};
        k[kbfFirstReport] = {QByteArray::number(days.first().no)};
        k[kbfLastReport] = {QByteArray::number(days.last().no)};
        // The card layout picks both the packet type and the record name of the closing.
        const E::Record &card = m.card == CardLayout::Plain    ? record(kptCloseCard, "9 plain")
                              : m.card == CardLayout::Marked ? record(kptCloseCard, "9")
                              : m.card == CardLayout::Id16   ? record(kptCloseCardEX01, "9")
                                                             : record(kptCloseCardEX02, "9");
        // No number (-1), dated the day after the last report, so a date range must reach that day
        // to include it.
        add(E::text(card, k), -1, cardClosed.date());
    }
    return s;
}

} // namespace CashRegisterModels
