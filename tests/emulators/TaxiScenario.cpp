/*
 * Builds the taximeter fiscal memories used by the tests and turns each record into the device's
 * answer text. The helpers in the anonymous namespace each fill a TaxiRecord for one record kind,
 * and standard and longMemory chain them in memory order. answerData writes one record as CR-ended
 * pieces. firstByNumber and firstByDate map a request onto the index in records where the emulator
 * starts sending.
 */
#include "tests/emulators/TaxiScenario.h"

namespace {

// Ends every piece of an answer, the last one included.
constexpr char CR = 0x0D;

// Seconds are always zero, matching the minute precision of dateTimeText.
QDateTime at(int y, int m, int d, int h, int n)
{
    return QDateTime(QDate(y, m, d), QTime(h, n));
}

TaxiRecord taxChange(const QDateTime &d, std::array<int, 7> rates, std::array<int, 7> kinds)
{
    TaxiRecord r;
    r.code = TaxiRecord::TaxChange;
    r.date = d;
    r.rates = rates;
    r.kinds = kinds;
    return r;
}

// Derives the secondary counters from the report number and receipts, so each report differs:
// report 3 with 9 receipts gets 10 printouts and last printout number 309. totalTax stays zero.
TaxiRecord daily(int no, const QDateTime &d, std::array<qint64, 7> totals, int receipts, int attributes = 0)
{
    TaxiRecord r;
    r.code = TaxiRecord::DailyReport;
    r.reportNo = no;
    r.date = d;
    r.totals = totals;
    r.receipts = receipts;
    // Every third report has one cancelled receipt of 1250 hundredths.
    r.cancelledReceipts = no % 3 == 0 ? 1 : 0;
    r.cancelledTotal = r.cancelledReceipts * 1250;
    r.attributes = attributes;
    r.printouts = receipts + 1;
    r.lastPrintoutNo = 100 * no + receipts;
    // totalSale is the sum of the seven letter totals, e.g. report 1: 12345+2050+40000+15000+990 =
    // 70385.
    for (qint64 t : totals)
        r.totalSale += t;
    r.dbChanges = (attributes & 0x2000) ? 1 : 0;
    // Sales span eight hours up to ten minutes before the report, so report 2 at 06:15 has its
    // first sale at 22:15 the day before.
    r.firstSale = d.addSecs(-8 * 3600);
    r.lastSale = d.addSecs(-600);
    return r;
}

TaxiRecord reset(const QDateTime &d, bool withTime, int number, int kind, bool saleAfter)
{
    TaxiRecord r;
    r.code = TaxiRecord::Reset;
    r.date = d;
    r.resetWithTime = withTime;
    r.resetNumber = number;
    r.resetKind = kind;
    r.saleAfterReset = saleAfter;
    return r;
}

TaxiRecord currency(const QByteArray &name, const QDateTime &d)
{
    TaxiRecord r;
    r.code = TaxiRecord::CurrencyChange;
    r.currencyName = name;
    r.date = d;
    return r;
}

// Only the code and pieces are set; date stays invalid, so hasDate is false and firstByDate places
// the record where the one before it stands.
TaxiRecord unlisted(int code, QList<QByteArray> pieces)
{
    TaxiRecord r;
    r.code = code;
    r.otherPieces = std::move(pieces);
    return r;
}

// An empty list gives an empty string, so the record ends at the CR after its code.
QByteArray fields(const QList<QByteArray> &pieces)
{
    QByteArray s;
    for (const QByteArray &p : pieces)
        s += p + CR;
    return s;
}

QByteArray num(qint64 v)
{
    return QByteArray::number(v);
}

} // namespace

QByteArray TaxiScenario::dateTimeText(const QDateTime &d)
{
    // An unset fiscal stop or sale time is written as this zero text.
    if (!d.isValid())
        return "00-00-0000 00:00";
    return d.toString(QStringLiteral("dd-MM-yyyy HH:mm")).toLatin1();
}

TaxiScenario TaxiScenario::standard()
{
    TaxiScenario s;
    // A normal, B normal, C normal, D flat-rate 3%, E flat, F tax-free, G unused.
    const std::array<int, 7> kinds{0, 0, 0, 3, 4, 2, 1};
    auto &r = s.records;
    // A 23%, B 8%, C 5%, D 3%, E 0%, F 10000 tax-free, G 9999 unused.
    r.push_back(taxChange(at(2020, 1, 5, 8, 0), {2300, 800, 500, 300, 0, 10000, 9999}, kinds));
    TaxiRecord declaration;
    declaration.code = TaxiRecord::CurrencyDeclaration;
    r.push_back(declaration);
    // An invalid date marks the first currency setting, written with zero date pieces.
    r.push_back(currency("PLN", QDateTime()));
    r.push_back(daily(1, at(2020, 1, 5, 20, 0), {12345, 2050, 0, 40000, 15000, 990, 0}, 12));
    r.push_back(reset(at(2020, 1, 6, 0, 0), false, 1, 1, false));
    r.push_back(daily(2, at(2020, 1, 6, 6, 15), {8000, 0, 1999, 12500, 0, 0, 0}, 5)); // before dawn
    // Attribute 0x2000 also makes daily set dbChanges to 1.
    r.push_back(daily(3, at(2020, 1, 7, 21, 0), {20001, 3333, 0, 0, 7000, 150, 0}, 9, 0x2000));
    r.push_back(reset(at(2020, 1, 8, 9, 30), true, 2, 2, true));
    r.push_back(daily(4, at(2020, 1, 8, 22, 0), {999, 101, 55, 31000, 0, 0, 0}, 4));
    r.push_back(unlisted(TaxiRecord::Unlisted13, {"08-01-2020 23:10", "1", "4"}));
    r.push_back(taxChange(at(2020, 1, 9, 7, 0), {2200, 700, 500, 850, 0, 10000, 9999}, kinds));
    r.push_back(daily(5, at(2020, 1, 9, 22, 0), {45678, 1200, 300, 22000, 9900, 0, 0}, 20));
    r.push_back(currency("EUR", at(2020, 1, 10, 0, 5)));
    r.push_back(unlisted(TaxiRecord::Unlisted20, {"0"}));
    r.push_back(daily(6, at(2020, 1, 10, 22, 0), {1001, 0, 0, 4999, 0, 2000, 0}, 3));
    // Attribute 0x8000 marks the end of fiscal mode, on the day and close to the time of the
    // default fiscalStop.
    r.push_back(daily(7, at(2020, 1, 11, 22, 0), {30000, 5000, 2500, 0, 1000, 0, 0}, 7, 0x8000));
    // Code 25 with no pieces closes the memory; as the last record it goes out with "130".
    r.push_back(unlisted(TaxiRecord::EndOfData, {}));
    return s;
}

TaxiScenario TaxiScenario::longMemory(int reports)
{
    TaxiScenario s;
    s.fiscalStop = dateTimeText(QDateTime()); // still in fiscal mode
    const std::array<int, 7> kinds{0, 0, 0, 3, 4, 2, 1};
    auto &r = s.records;
    QDateTime day = at(2020, 1, 5, 22, 0);
    r.push_back(taxChange(day.addSecs(-14 * 3600), {2300, 800, 500, 300, 0, 10000, 9999}, kinds));
    TaxiRecord declaration;
    declaration.code = TaxiRecord::CurrencyDeclaration;
    r.push_back(declaration);
    r.push_back(currency("PLN", QDateTime()));
    // Report no falls no-1 days after 2020-01-05 at 22:00, since the day advances after each
    // report.
    for (int no = 1; no <= reports; ++no, day = day.addDays(1)) {
        // Every 50th report is preceded by a reset at 10:00 that day, numbered 1 for report 50, 2
        // for report 100 and so on.
        if (no % 50 == 0)
            r.push_back(reset(day.addSecs(-12 * 3600), true, no / 50, 1, false));
        // At report 100 the rates change at 09:00 that day, with D raised to 850.
        if (no == 100)
            r.push_back(taxChange(day.addSecs(-13 * 3600), {2300, 800, 500, 850, 0, 10000, 9999}, kinds));
        const qint64 n = no;
        // Totals vary with the number: report 1 gets A 12301, B 2053, C 1, E 1501 and 10 + 1 % 13
        // = 11 receipts.
        r.push_back(daily(no, day, {12300 + n, 2050 + 3 * n, n % 11, 40000, 1500 + n, 990, 0}, 10 + no % 13));
    }
    return s;
}

QByteArray TaxiScenario::answerData(const TaxiRecord &r, bool last)
{
    // The first piece is "130" only for the memory's last record, then the record code.
    QByteArray s = QByteArray(last ? "130" : "129") + CR + num(r.code) + CR;
    switch (r.code) {
    case TaxiRecord::DailyReport: {
        // Pieces in order: date, receipts, cancelled receipts, attributes, cancelled total, totals
        // A..G, the report counters, a constant 0, then the first and last sale times.
        QList<QByteArray> p{dateTimeText(r.date), num(r.receipts), num(r.cancelledReceipts), num(r.attributes),
                            num(r.cancelledTotal)};
        for (qint64 t : r.totals)
            p << num(t);
        p << num(r.reportNo) << num(r.printouts) << num(r.lastPrintoutNo) << num(r.totalTax) << num(r.totalSale)
          << num(r.dbChanges) << "0" << dateTimeText(r.firstSale) << dateTimeText(r.lastSale);
        s += fields(p);
        break;
    }
    case TaxiRecord::TaxChange: {
        // The date, four zero pieces, then seven rates and seven kinds A..G: 19 pieces in all.
        QList<QByteArray> p{dateTimeText(r.date), "0", "0", "0", "0"};
        for (int v : r.rates)
            p << num(v);
        for (int k : r.kinds)
            p << num(k);
        s += fields(p);
        break;
    }
    case TaxiRecord::Reset:
        // Without resetWithTime the date is written as DD-MM-YYYY only.
        s += fields({r.resetWithTime ? dateTimeText(r.date) : r.date.toString(QStringLiteral("dd-MM-yyyy")).toLatin1(),
                     num(r.resetReason), num(r.resetNumber), num(r.resetKind), num(r.saleAfterReset ? 1 : 0)});
        break;
    case TaxiRecord::CurrencyDeclaration: s += fields({"0", "0", "0", "0", "0", "0", "0"}); break;
    case TaxiRecord::CurrencyChange:
        // A dated change is written as year minus 2000, month, day, hour and minute without
        // padding: 2020-01-10 00:05 gives 20, 1, 10, 0, 5.
        if (r.date.isValid())
            s += fields({"0", r.currencyName, num(r.date.date().year() - 2000), num(r.date.date().month()),
                         num(r.date.date().day()), num(r.date.time().hour()), num(r.date.time().minute())});
        else
            s += fields({"0", r.currencyName, "0", "0", "0", "0", "0"});
        break;
    // Other codes send otherPieces as they stand, so EndOfData sends nothing after its code.
    default: s += fields(r.otherPieces); break;
    }
    return s;
}

std::vector<const TaxiRecord *> TaxiScenario::dailyReports() const
{
    std::vector<const TaxiRecord *> out;
    // The pointers stay valid only while records is not changed.
    for (const TaxiRecord &r : records)
        if (r.code == TaxiRecord::DailyReport)
            out.push_back(&r);
    return out;
}

size_t TaxiScenario::firstByNumber(int n) const
{
    // From report N on: the events that came after report N-1 come first.
    size_t from = 0;
    bool any = false;
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].code != TaxiRecord::DailyReport)
            continue;
        // from ends one past the last report numbered below n, so the events after it are sent
        // too: in standard, n = 2 gives index 4, the reset before report 2, and n = 1 gives 0.
        if (records[i].reportNo < n)
            from = i + 1;
        else
            any = true;
    }
    // When no report reaches n (n = 8 in standard), the request gets nothing.
    return any ? from : records.size();
}

size_t TaxiScenario::firstByDate(const QDateTime &from) const
{
    // A record without a date of its own stands where the record before it stands.
    QDateTime current;
    for (size_t i = 0; i < records.size(); ++i) {
        // In standard a request from 2020-01-09 00:00 returns index 10, the rate change at 07:00,
        // while the undated code-13 record at index 9 counts as 2020-01-08 22:00.
        if (records[i].hasDate())
            current = records[i].date;
        // Before the first dated record current is invalid, so no leading undated record is
        // chosen.
        if (current.isValid() && current >= from)
            return i;
    }
    return records.size();
}
