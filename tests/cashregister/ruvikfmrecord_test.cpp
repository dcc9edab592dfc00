// A cash register's periodic report, written by the emulator and read back
// through the field decoder into fiscal-memory records, prints as the same
// printer records with the same figures print.
#include "cashregister/RuvikDevice.h"
#include "cashregister/RuvikFMRecord.h"
#include "cashregister/RuvikFieldDecoder.h"
#include "foundation/CodePage.h"
#include "foundation/RegionalFormat.h"
#include "records/DailyReportFormatter.h"
#include "records/ReportFeed.h"
#include "fmscenario/FMScenario.h"
#include "support/HeadlessUi.h"
#include "tests/emulators/CashRegisterEmulator.h"
#include "tests/emulators/EmulatorPeer.h"
#include "tests/emulators/RuvikPacketEncoder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

namespace E = RuvikPacketEncoder;

// These formatters render a TDateTime through QDateTime as Latin-1 text in the shapes the packet
// fields take. For 2 January 2024 at 21:05, d10 gives "2024-01-02" and hm gives "21:05", as the
// daily, tax-rate and reset records use. yymmdd gives "240102" and hhmm gives "2105", as the
// currency and card-closing records use.
QByteArray d10(TDateTime t) { return DateTime::toQDateTime(t).toString(QStringLiteral("yyyy-MM-dd")).toLatin1(); }
QByteArray hm(TDateTime t) { return DateTime::toQDateTime(t).toString(QStringLiteral("HH:mm")).toLatin1(); }
QByteArray yymmdd(TDateTime t) { return DateTime::toQDateTime(t).toString(QStringLiteral("yyMMdd")).toLatin1(); }
QByteArray hhmm(TDateTime t) { return DateTime::toQDateTime(t).toString(QStringLiteral("HHmm")).toLatin1(); }
// stamp gives "202401020801" for 2 January 2024 at 08:01, the same twelve characters as a
// formatted date.
QByteArray stamp(TDateTime t)
{
    // A zero TDateTime is not converted but written as twelve '0' characters.
    return t == 0 ? QByteArray("000000000000")
                  : DateTime::toQDateTime(t).toString(QStringLiteral("yyyyMMddHHmm")).toLatin1();
}
// The first-sale and last-sale fields take date and time in one field, e.g. "2024-01-02 08:01".
QByteArray dt(TDateTime t) { return DateTime::toQDateTime(t).toString(QStringLiteral("yyyy-MM-dd HH:mm")).toLatin1(); }

// The packet a register of the newest family sends for a printer record.
QByteArray packetOf(const RFMRecord &r, TRuvikPacketType type)
{
    // v maps each field to a list of values. Most fields get one value; the per-letter fields get
    // seven. The shared return at the end frames v with the record code that the switch chose.
    E::Values v;
    QByteArray record;
    // The daily report, tax-rate change and RAM reset pick codes "1", "4" and "2" under the
    // requested type. The currency change and card closing return early with fixed packet types,
    // so `type` only matters for the first three.
    switch (r.RecordType) {
    case fmrtNewDailyReport2013:
        record = "1";
        v[kbfDate] = {d10(r.Date)};
        v[kbfTime] = {hm(r.Date)};
        v[kbfPLUChgFlg] = {"0"};
        v[kbfNo] = {r.ReportNumber};
        v[kbfTotalSale] = {r.TotalSale};
        v[kbfTotalVAT] = {r.TotalTax};
        v[kbfBillCount] = {r.ReceiptCount};
        v[kbfDocCount] = {r.PrintoutCount};
        v[kbfReset] = {"0"};
        v[kbfLastBill] = {r.LastReceipt};
        v[kbfLastDoc] = {r.LastPrintoutNo};
        v[kbfRcpCancels] = {r.CancelledReceiptCount};
        v[kbfCancRcpV] = {r.CancelledReceiptTotal};
        // Letters A to G are pushed in order, so index 0 of kbfSale and of kbfSaleFromBegin is
        // letter A and index 6 is letter G.
        for (char c = 'A'; c <= 'G'; ++c) {
            v[kbfSale].push_back(r.Total[c]);
            v[kbfSaleFromBegin].push_back(r.TotalPTU[c]);
        }
        v[kbfSaleFromBeginTax] = {r.TotalTaxFromBegin};
        v[kbfSaleFromBeginTotal] = {r.TotalSaleFromBegin};
        v[kbfCurrencyName] = {"PLN"};
        v[kbfCRC] = {r.ECopyCRC};
        v[kbfDateTimeOfFirstSale] = {dt(r.FirstSale)};
        v[kbfDateTimeOfLastSale] = {dt(r.LastSale)};
        v[kbfPLUChgCount] = {r.DBChangeCount};
        break;
    case fmrtPTUChange:
        record = "4";
        v[kbfDate] = {d10(r.Date)};
        v[kbfTime] = {hm(r.Date)};
        for (char c = 'A'; c <= 'G'; ++c)
            v[kbfTAXRate].push_back(r.PTU[c]);
        break;
    case fmrtRAMReset2013:
        record = "2";
        v[kbfDate] = {d10(r.Date)};
        v[kbfTime] = {hm(r.Date)};
        // A reset reason of "2" is sent as flag "1"; any other reason is sent as "0".
        v[kbfReset] = {r.ResetReason == "2" ? "1" : "0"};
        v[kbfNo] = {r.ResetNumber};
        v[kbfResetType] = {"0"};
        // The reset type goes out as upper-case hexadecimal padded to four digits; a type of 26
        // would be sent as "001A".
        v[kbfResetKind] = {QByteArray::number(r.ResetType, 16).toUpper().rightJustified(4, '0')};
        // SaleAfterReset becomes "FFFF" when set and "0000" when not.
        v[kbfSaleAfterReset] = {r.SaleAfterReset ? "FFFF" : "0000"};
        break;
    case fmrtCurrencyChange: {
        E::Values c;
        c[kbfDate] = {yymmdd(r.Currency.RecordDate)};
        c[kbfName] = {r.Currency.Name};
        c[kbfTime] = {hm(r.Currency.RecordDate)};
        // A currency change is framed with the kptCurrencyChangedEX00 layout and code "5",
        // whatever type was asked for.
        return E::packet(*E::recordFor(kptCurrencyChangedEX00, "5"), c);
    }
    // A card closing splits its close date into a yymmdd date and an hhmm time. Its numbers go out
    // as decimal text, and unset printout and report dates go out as twelve zeros through stamp.
    case fmrtCloseCard2014_: {
        E::Values c;
        c[kbfDate] = {yymmdd(r.Card.CloseDate)};
        c[kbfTime] = {hhmm(r.Card.CloseDate)};
        c[kbfNo] = {QByteArray::number(r.Card.CardNo)};
        c[kbfCardID] = {r.Card.ID};
        c[kbfCRC] = {r.ECopyCRC};
        c[kbfFirstPrintoutDate] = {stamp(r.Card.FirstPrintoutDate)};
        c[kbfLastPrintoutDate] = {stamp(r.Card.LastPrintoutDate)};
        c[kbfFirstPrintout] = {QByteArray::number(r.Card.FirstPrinoutNo)};
        c[kbfLastPrintout] = {QByteArray::number(r.Card.LastPrinoutNo)};
        c[kbfFirstReportDate] = {stamp(r.Card.FirstReportDate)};
        c[kbfLastReportDate] = {stamp(r.Card.LastReportDate)};
        c[kbfFirstReport] = {QByteArray::number(r.Card.FirstReportNo)};
        c[kbfLastReport] = {QByteArray::number(r.Card.LastReportNo)};
        return E::packet(*E::recordFor(kptCloseCardEX02, "9"), c);
    }
    // Any other record kind fails the test and yields an empty packet.
    default:
        ADD_FAILURE() << "no register record for kind " << FMRecordTypeName(r.RecordType);
        return QByteArray();
    }
    // Only daily reports, tax-rate changes and resets reach this line.
    return E::packet(*E::recordFor(type, record), v);
}

// The lines that differ, as text.
std::string diff(const QList<QByteArray> &got, const QList<QByteArray> &want)
{
    // The loop runs to the longer list's length. Past the end, QList::value returns an empty
    // QByteArray, so a line missing on one side shows as empty. Each differing line is reported
    // with its index and decoded from CP1250. An empty result means the two texts match.
    std::string out;
    for (qsizetype i = 0; i < std::max(got.size(), want.size()); ++i)
        if (got.value(i) != want.value(i))
            out += "line " + std::to_string(i) + ":\n  register: " + fromCp1250(got.value(i)).toStdString()
                 + "\n  printer:  " + fromCp1250(want.value(i)).toStdString() + "\n";
    return out;
}

} // namespace

namespace {

// Holds the lines of the periodic report and one list of lines for each daily report file.
struct Texts
{
    QList<QByteArray> periodic;
    QList<QList<QByteArray>> dailies;
};

// Both calls use identical formatter settings: 48-character lines, a fixed NIP and print date,
// fiscal mode, totals and the newer tax calculation. As a result, any difference between two Texts
// comes from the records alone. The temporary directory is removed when it goes out of scope, so
// every file is read before returning.
Texts print(const std::vector<RFMRecord> &records)
{
    QTemporaryDir dir;
    TDailyReportFormatter f;
    f.LineLen = 48;
    f.NIP = "5250001009";
    f.PrintDate = DateTime::fromQDate(QDate(2024, 3, 5));
    f.IsFiscal = true;
    f.AddTotals = true;
    f.NewTaxCalc = true;
    f.Init();
    // The second header value is "3" padded on the left to 11 characters.
    f.AddHeader("1", QByteArray("3").rightJustified(11, ' '), true);
    feedReadOut(f, records);
    // The periodic report's name is set after the records are fed and before SaveAll, which writes
    // that file and the daily files into the directory.
    f.ReportFileName = dir.filePath(QStringLiteral("range.txt"));
    f.SaveAll(dir.path() + QLatin1Char('/'), true);
    Texts t;
    t.periodic = readBytes(f.ReportFileName).split('\n');
    // The pattern matches names of exactly four characters before ".txt", so "range.txt" (five
    // characters) is excluded. Daily files arrive sorted by name.
    for (const QString &n : QDir(dir.path()).entryList({QStringLiteral("????.txt")}, QDir::Files, QDir::Name))
        t.dailies << readBytes(dir.filePath(n)).split('\n');
    return t;
}

// Two daily reports, a reset, two tax-rate changes, a currency change and a
// medium closing, as a printer read-out hands them over.
std::vector<RFMRecord> printerRecords()
{
    using namespace fmscenario;
    // The builder's calls set the printer read-out in call order. Later code pairs packet i with
    // record i.
    Builder b;
    const QDateTime t0(QDate(2024, 1, 2), QTime(7, 30));
    // The seven rates are for letters A to G.
    b.taxRates(t0, {"23.00", "8.00", "5.00", "0.00", "100.00", "101", "101"});
    DailyReport d;
    d.kind = fmrtNewDailyReport2013;
    d.number = 1;
    d.time = QDateTime(QDate(2024, 1, 2), QTime(21, 5));
    // These are seven gross values, one per letter from A to G.
    d.gross = {1234567, 50000, 1999, 0, 700, 0, 0};
    d.receipts = 41;
    d.cancelled = 2;
    d.cancelledTotal = 1250;
    d.dbChanges = 3;
    d.firstSale = QDateTime(QDate(2024, 1, 2), QTime(8, 1));
    d.lastSale = QDateTime(QDate(2024, 1, 2), QTime(20, 58));
    d.ecopyCRC = "0123456789ABCDEF0123456789ABCDEF01234567";
    b.daily(d);
    // The reset lies between the two daily reports, so registerRecords gives the second report a
    // reset count of 1 and the first a count of 0.
    b.reset2013(QDateTime(QDate(2024, 1, 3), QTime(9, 0)), 1, rtRAMFiscal, true, "2");
    b.taxRates(QDateTime(QDate(2024, 1, 3), QTime(9, 30)), {"23.00", "7.00", "5.00", "0.00", "100.00", "101", "101"});
    // The second report reuses d. Only the number, time, gross values and receipts change;
    // cancellations, database changes, sale times and CRC carry over.
    d.number = 2;
    d.time = QDateTime(QDate(2024, 1, 3), QTime(22, 0));
    d.gross = {99, 1000000, 0, 333, 0, 0, 0};
    d.receipts = 7;
    b.daily(d);
    b.currencyChange(QDateTime(QDate(2024, 1, 4), QTime(0, 10)), "EUR");
    b.closeCard2014(QDateTime(QDate(2024, 1, 4), QTime(0, 20)), 1, "CARD00000000000001",
                    "FEDCBA9876543210FEDCBA9876543210FEDCBA98", QDateTime(QDate(2024, 1, 2), QTime(8, 1)),
                    QDateTime(QDate(2024, 1, 3), QTime(22, 0)), 1, 60, 1, 2);
    // A register reports a cumulative tax of 0 where a printer leaves the letter
    // empty, and keeps its counters zero-padded to their fields.
    std::vector<RFMRecord> printer = b.records();
    // Daily reports are brought to the register's form. Each empty cumulative letter becomes
    // "0.00", and counters are zero-padded to their field widths. A report number "1" becomes
    // "0000000001", and receipts "41" become "00041".
    for (RFMRecord &r : printer) {
        if (r.RecordType != fmrtNewDailyReport2013)
            continue;
        for (char c = 'A'; c <= 'G'; ++c)
            if (r.TotalPTU[c].isEmpty())
                r.TotalPTU[c] = "0.00";
        r.ReportNumber = r.ReportNumber.rightJustified(10, '0');
        r.ReceiptCount = r.ReceiptCount.rightJustified(5, '0');
        r.PrintoutCount = r.PrintoutCount.rightJustified(5, '0');
        r.LastPrintoutNo = r.LastPrintoutNo.rightJustified(10, '0');
        r.CancelledReceiptCount = r.CancelledReceiptCount.rightJustified(10, '0');
    }
    return printer;
}

// The register's records, read from its packets as the read-out reads them.
std::vector<RFMRecord> registerRecords(QList<QByteArray> packets, const std::vector<RFMRecord> &printer)
{
    // The reader is built for the y#02 type with families Ex01 and Ex02 enabled, matching the
    // packets packetOf builds for kptDateTermRepEx02.
    RuvikReportFamilies families;
    families.Ex01 = true;
    families.Ex02 = true;
    const RuvikFMRecordReader reader(kptDateTermRepEx02, families);
    std::vector<RFMRecord> out;
    // A single buffer is read into for every packet, and a copy of it is pushed each time.
    RFMRecord buf;
    // resets counts the RAM resets read since the last daily report. Each daily report takes that
    // count as its ResetCount, and the count then restarts at zero.
    int resets = 0;
    for (qsizetype i = 0; i < packets.size(); ++i) {
        bool endOfData = false;
        const RuvikRecordKind kind = reader.read(packets[i], buf, &endOfData);
        // None of these packets is expected to carry the end-of-data mark.
        EXPECT_FALSE(endOfData);
        if (kind == RuvikRecordKind::DailyReport) {
            buf.ResetCount = QByteArray::number(resets);
            resets = 0;
        } else if (kind == RuvikRecordKind::RAMReset) {
            ++resets;
        }
        // Packet i is checked against printer record i, so the packets must be in the printer's
        // order.
        EXPECT_EQ(buf.RecordType, printer.at(size_t(i)).RecordType) << i;
        out.push_back(buf);
    }
    return out;
}

} // namespace

TEST(RuvikFMRecord, RegisterReportPrintsAsThePrintersWithTheSameFigures)
{
    // The Polish regional format stays in effect for the whole test. Decimal values read back use
    // a comma, as the third test's "10,5" shows.
    RegionalFormat pl;
    ScopedRegionalFormat rf(pl);
    const std::vector<RFMRecord> printer = printerRecords();
    QList<QByteArray> packets;
    for (const RFMRecord &r : printer)
        packets.push_back(packetOf(r, kptDateTermRepEx02));
    const std::vector<RFMRecord> register_ = registerRecords(packets, printer);

    // Both record sets go through the same print settings. Each comparison lists only the lines
    // that differ, with their indices.
    const Texts want = print(printer);
    const Texts got = print(register_);
    EXPECT_EQ(diff(got.periodic, want.periodic), "");
    // Two daily files are expected, one for each daily report the builder adds.
    ASSERT_EQ(got.dailies.size(), 2);
    ASSERT_EQ(want.dailies.size(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(diff(got.dailies[i], want.dailies[i]), "") << "daily report " << i + 1;
}

// The same answer over a link: the emulated register serves the packets, the
// driver receives them and the decoder reads them where they arrived.
TEST(RuvikFMRecord, ReadsTheAnswerTheEmulatedRegisterSends)
{
    HeadlessUi ui;
    RegionalFormat pl;
    ScopedRegionalFormat rf(pl);
    const std::vector<RFMRecord> printer = printerRecords();
    CashRegisterScenario scenario;
    for (const RFMRecord &r : printer) {
        const QByteArray frame = packetOf(r, kptDateTermRepEx02);
        // mid(1, size - 6) drops one leading byte and five trailing bytes from each frame. Each
        // remaining text is registered under "y#02" in printer order.
        scenario.add("y#02", frame.mid(1, frame.size() - 6), -1, "20240102"); // the text between STX and ETX
    }
    CashRegisterEmulator reg(scenario);
    EmulatorPeer peer(reg, EmulatorPeer::Transport::Tcp);
    peer.start();
    TRuvikDevice d;
    d.SetDeviceType(dtTcpConnection);
    d.SetIp("127.0.0.1");
    d.SetRemotePort(peer.port());
    d.SetTimeout(2000);
    // The January 2024 range is requested, and LoadPackets should return one packet per printer
    // record.
    ASSERT_EQ(d.LoadPackets(kptDateTermRepEx02, "240101", "240131", false, false, false), int(printer.size()));
    // Index 0 is the tax-rate change, so index 1 is the first daily report. Its number arrives
    // padded to ten digits.
    EXPECT_EQ(RuvikFieldDecoder::GetResultPacketField(d, kptDateTermRepEx02, 1, kbfNo), "0000000001");
    EXPECT_EQ(RuvikFieldDecoder::GetResultPacketField(d, kptDateTermRepEx02, 1, kbfDate), "2024-01-02");
    // The last packet is the card closing and is read with the kptCloseCardEX02 layout.
    EXPECT_EQ(RuvikFieldDecoder::GetResultPacketField(d, kptCloseCardEX02, int(printer.size()) - 1, kbfCardID),
              "CARD00000000000001");
    // An index equal to the packet count is one past the last packet and throws Exception.
    EXPECT_THROW(RuvikFieldDecoder::GetResultPacketField(d, kptDateTermRepEx02, int(printer.size()), kbfNo), Exception);
    // The driver's probes read through the same decoder.
    EXPECT_TRUE(TRuvikDevice::FieldDecoder() != nullptr);

    // The packets received over TCP are decoded and compared with the same records decoded
    // straight from packetOf. Equality shows that the link leaves the decoded records unchanged.
    const std::vector<RFMRecord> got = registerRecords(d.Packets(), printer);
    const std::vector<RFMRecord> direct = registerRecords(
        [&] {
            QList<QByteArray> p;
            for (const RFMRecord &r : printer)
                p.push_back(packetOf(r, kptDateTermRepEx02));
            return p;
        }(),
        printer);
    EXPECT_TRUE(got == direct);
}

// The record kinds and fields that follow from the register's family.
TEST(RuvikFMRecord, FamiliesDecideKindsAndFields)
{
    RegionalFormat pl;
    ScopedRegionalFormat rf(pl);
    // With no families enabled, the base y type reads no totals and uses the plain card and
    // currency layouts.
    const RuvikFMRecordReader base(kptDateTermRepEx, RuvikReportFamilies{});
    EXPECT_FALSE(base.totals());
    EXPECT_EQ(base.cardType(), kptCloseCard);
    EXPECT_EQ(base.currencyType(RuvikRecordKind::CurrencyChange), kptCurrencyChanged);

    // A daily report whose change flag has bits 1 and 7 (130): database changed, end of data first.
    E::Values v;
    v[kbfDate] = {"2024-02-29"};
    v[kbfNo] = {"17"};
    // 130 is 128 + 2. The reader turns it into DBChangeCount "TAK" and sets endOfData.
    v[kbfPLUChgFlg] = {QByteArray(1, char(130))};
    // Under the Polish format, "10.5" comes back as "10,5".
    v[kbfSale] = {"10.5", "0", "0", "0", "0", "0", "0"};
    v[kbfBillCount] = {"00003"};
    RFMRecord rec;
    bool endOfData = false;
    QByteArray daily = E::packet(*E::recordFor(kptDateTermRepEx, "1"), v);
    EXPECT_EQ(base.read(daily, rec, &endOfData), RuvikRecordKind::DailyReport);
    EXPECT_TRUE(endOfData);
    EXPECT_EQ(rec.RecordType, fmrtNewDailyReport);
    EXPECT_EQ(rec.DBChangeCount, "TAK");
    // Counters as the register sent them.
    EXPECT_EQ(rec.ReportNumber, "0000000017");
    EXPECT_EQ(rec.ReceiptCount, "00003");
    EXPECT_EQ(rec.Total['A'], "10,5");
    EXPECT_EQ(rec.Date, DateTime::fromQDate(QDate(2024, 2, 29)));

    // A tax-rate change of a register outside family Ex00: "99" is the unused mark.
    RuvikReportFamilies old;
    old.Ex00 = false;
    E::Values rates;
    rates[kbfDate] = {"2024-01-01"};
    // "99" is read as "99,99". "free" and "unused" yield rates that the formatter's tax-free and
    // unused checks recognise.
    rates[kbfTAXRate] = {"23", "99", "free", "unused", "8", "5", "0"};
    QByteArray rateChange = E::packet(*E::recordFor(kptDateTermRepEx, "4"), rates);
    EXPECT_EQ(RuvikFMRecordReader(kptDateTermRepEx, old).read(rateChange, rec), RuvikRecordKind::TaxChange);
    EXPECT_EQ(rec.PTU['A'], "23");
    EXPECT_EQ(rec.PTU['B'], "99,99");
    EXPECT_TRUE(TDailyReportFormatter::IsTaxFree(rec.PTU['C']));
    EXPECT_TRUE(TDailyReportFormatter::IsTaxUnused(rec.PTU['D']));

    // First currency with no date; a card closing without an id; a kind the read-out skips.
    QByteArray firstCurrency = CashRegisterEmulator::frame("Dy8000000 PLN   ");
    EXPECT_EQ(base.read(firstCurrency, rec), RuvikRecordKind::FirstCurrency);
    EXPECT_EQ(rec.RecordType, fmrtFirstCurrencySet);
    EXPECT_EQ(rec.Currency.RecordDate, 0);
    EXPECT_EQ(rec.Currency.Name, "PLN");
    // (the base family's packets carry no format marker and nothing marks them:
    // the closing's date, time and number lie at 8, 15 and 19 of the text as sent)
    QByteArray card = CashRegisterEmulator::frame("Dy9000240301 1205007");
    const QByteArray sent = card;
    EXPECT_EQ(base.read(card, rec), RuvikRecordKind::CardClose);
    // The base reader leaves an unmarked packet exactly as sent.
    EXPECT_EQ(card, sent);
    EXPECT_EQ(rec.RecordType, fmrtCloseCard);
    EXPECT_EQ(rec.Card.CardNo, 7);
    EXPECT_EQ(rec.Card.CloseDate, DateTime::fromQDateTime(QDateTime(QDate(2024, 3, 1), QTime(12, 5))));
    // A snapshot of the record lets the next check confirm that a skipped kind changes nothing in
    // it.
    const RFMRecord before = rec;
    QByteArray skipped = CashRegisterEmulator::frame("Dy6240301");
    EXPECT_EQ(base.read(skipped, rec), RuvikRecordKind::Other);
    EXPECT_TRUE(rec == before);

    // A marked family's report type marks an unmarked packet before its card layout reads it.
    const RuvikFMRecordReader ex00(kptNoTermRepEx00, RuvikReportFamilies{});
    // The ex00 reader inserts "#00" after the first three bytes of the frame, modifying the input
    // in place. The card layout then finds the same date, time and number as the base family's
    // read.
    QByteArray unmarkedCard = CashRegisterEmulator::frame("Dz9240301 1205007");
    EXPECT_EQ(ex00.read(unmarkedCard, rec), RuvikRecordKind::CardClose);
    EXPECT_EQ(unmarkedCard, CashRegisterEmulator::frame("Dz9240301 1205007").insert(3, "#00"));
    EXPECT_EQ(rec.Card.CardNo, 7);
    EXPECT_EQ(rec.Card.CloseDate, DateTime::fromQDateTime(QDateTime(QDate(2024, 3, 1), QTime(12, 5))));
}
