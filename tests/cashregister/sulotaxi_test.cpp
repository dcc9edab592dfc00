// The taximeter protocol: request frames and check characters byte for byte,
// the answer frame checks, the decoders against the taximeter emulator's own
// encoding of its records, and the exchanges end to end against the emulator
// on a pseudo-terminal, on TCP and behind the hub.
#include "cashregister/taxi/SuloTaxiComm.h"
#include "foundation/Config.h"
#include "foundation/RegionalFormat.h"
#include "printer/FPrinter.h"
#include "support/HeadlessUi.h"
#include "tests/emulators/EmulatorPeer.h"
#include "tests/emulators/HubService.h"
#include "tests/emulators/TaximeterEmulator.h"

#include "platform/Deadline.h"

#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

using T = TSuloTaxiComm;
using Fault = TaximeterEmulator::Fault;

namespace {

const QByteArray STX(1, '\x02'), ETX(1, '\x03'), CR(1, '\r');

TDateTime dt(int y, int m, int d, int h = 0, int n = 0, int s = 0)
{
    return DateTime::combine(DateTime::encodeDate(y, m, d), DateTime::encodeTime(h, n, s, 0));
}

TDateTime dt(const QDateTime &d)
{
    return DateTime::fromQDateTime(d);
}

// An answer frame of the fiscal memory with the given pieces after the record code.
QByteArray fmAnswer(int code, const QList<QByteArray> &pieces)
{
    QByteArray d = "129" + CR + QByteArray::number(code) + CR;
    for (const QByteArray &p : pieces)
        d += p + CR;
    return TaximeterEmulator::frame(d);
}

QList<QByteArray> dailyPieces(const QByteArray &reportNo, int attributes)
{
    return {"05-03-2020 21:30", "12", "1", QByteArray::number(attributes), "250", "12345", "800", "0", "0", "0", "0",
            "0", reportNo, "13", "1012", "2300", "13145", "4", "0", "05-03-2020 08:00", "05-03-2020 21:00"};
}

QByteArray hundredths(qint64 v)
{
    return MyCurrToStr(Currency::fromRaw(v * 100)).toLatin1();
}

} // namespace

// ---- Frames -------------------------------------------------------------------------------

TEST(TaxiFrames, RequestsAndChecksByteForByte)
{
    struct Case
    {
        const char *name;
        QByteArray frame;
        QByteArray expected;
    };
    const Case cases[] = {
        {"version", T::BuildPacket("80" + CR), STX + "80" + CR + "07" + ETX},
        {"NIP", T::BuildPacket(T::CreateReadNipPacket()), STX + "100\r113\r0\r0\r0\r0\r00" + ETX},
        {"unique number", T::BuildPacket(T::CreateReadUniqueIDPacket()), STX + "100\r131\r0\r0\r0\r0\r00" + ETX},
        {"fiscal period", T::BuildPacket(T::CreateReadFiscalInfoPacket()), STX + "100\r132\r0\r0\r0\r0\r03" + ETX},
        {"from report 17", T::BuildPacket(T::CreateReadFMPacket(rtFromNumber, 17, 40)),
         STX + "100\r129\r0\r17\r0\r0\r3F" + ETX},
        {"from report abc", T::BuildPacket(T::CreateReadFMPacket(rtFromNumber, QStringLiteral("abc"), 40)),
         T::BuildPacket("100\r129\r0\r0\r0\r0\r")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.frame, c.expected) << c.name;
    EXPECT_EQ(T::CRC(QByteArray()), "00");
    EXPECT_EQ(T::CRC("\x02\x0f"), "0D");
    // The end of the range never changes a request by number.
    EXPECT_EQ(T::CreateReadFMPacket(rtFromNumber, 17, 0), T::CreateReadFMPacket(rtFromNumber, 17, 2143));
}

TEST(TaxiFrames, ARequestByDatesStartsAtTheStartsOwnTime)
{
    // Taking the end's time of day would skip the first day's records before it.
    const QByteArray p = T::CreateReadFMPacket(rtFromDate, dt(2020, 3, 5, 14, 0), dt(2020, 3, 31, 23, 59, 58));
    EXPECT_EQ(p, "100\r129\r1\r2020-03-05 14:00:00\r0\r0\r");
    EXPECT_EQ(T::CreateReadFMPacket(rtFromDate, dt(2020, 3, 5), dt(2020, 3, 31, 23, 59, 58)),
              "100\r129\r1\r2020-03-05 00:00:00\r0\r0\r");
}

TEST(TaxiFrames, AnswerFramesAreJudgedBeforeAnyDecoding)
{
    const QByteArray good = TaximeterEmulator::frame("113\r1234567890\r");
    QByteArray badCheck = good;
    badCheck[badCheck.size() - 2] = badCheck[badCheck.size() - 2] == '0' ? '1' : '0';
    QByteArray lowerCase = TaximeterEmulator::frame("81\r5.01\r");
    const QByteArray tooLong = TaximeterEmulator::frame("129\r10\r" + QByteArray(1100, '1') + CR);
    const struct
    {
        QByteArray frame;
        TTaxiFrameState state;
    } cases[] = {
        {good, TTaxiFrameState::Whole},
        {lowerCase, TTaxiFrameState::Whole},
        {badCheck, TTaxiFrameState::BadCheck},
        {good.left(good.size() - 1), TTaxiFrameState::NoEnd},
        {QByteArray(SuloTaxi::MaxFrameLength, '1'), TTaxiFrameState::TooLong},
        {tooLong, TTaxiFrameState::TooLong},
        {"x" + good.mid(1), TTaxiFrameState::BadCheck},
        {STX + ETX, TTaxiFrameState::BadCheck},
    };
    for (const auto &c : cases)
        EXPECT_EQ(T::CheckFrame(c.frame), c.state) << c.frame.toStdString();
}

// ---- Decoders -----------------------------------------------------------------------------

TEST(TaxiDecoders, IdentityAnswers)
{
    EXPECT_EQ(T::DecodeNIPPacket(TaximeterEmulator::frame("113\r1234567890\r")), "1234567890");
    EXPECT_EQ(T::DecodeNIPPacket(TaximeterEmulator::frame("131\r1234567890\r")), ""); // no NIP marker
    EXPECT_EQ(T::DecodeReadUniquePacket(TaximeterEmulator::frame("131\r  123 \r")), "123");
    const TFiscalInfo info = T::DecodeFiscalInfoPacket(TaximeterEmulator::frame("132\r05-03-2020 14:30\r00-00-0000 00:00\r"));
    EXPECT_EQ(info.StartFiscalDate, dt(2020, 3, 5, 14, 30));
    EXPECT_EQ(info.StopFiscalDate, 0);
    EXPECT_EQ(T::DecodeFiscalInfoPacket("garbage").StartFiscalDate, 0);
}

TEST(TaxiDecoders, Conversions)
{
    EXPECT_EQ(T::ConvertValue("12345"), "123.45");
    EXPECT_EQ(T::ConvertValue("0"), "0.00");
    EXPECT_THROW(T::ConvertValue(""), EConvertError);
    EXPECT_EQ(T::ConvertTaxFormat("2300"), "23.00");
    EXPECT_EQ(T::ConvertTaxFormat(""), "");
    EXPECT_THROW(T::ConvertTaxFormat("x"), EConvertError);
    EXPECT_EQ(T::ConvertToTaxType("3"), 3);
    EXPECT_THROW(T::ConvertToTaxType("R"), EConvertError);
}

TEST(TaxiDecoders, DailyReportInBothLayouts)
{
    // Version below 2: the attribute word says the database changed; report 1 dates the fiscalisation.
    const RFMRecord r = T::DecodeFMPacket(fmAnswer(10, dailyPieces("1", 0xA000)), 0);
    EXPECT_EQ(r.RecordType, fmrtNewDailyReport);
    EXPECT_EQ(r.Date, dt(2020, 3, 5, 21, 30));
    EXPECT_EQ(r.ReceiptCount, "12");
    EXPECT_EQ(r.CancelledReceiptCount, "1");
    EXPECT_EQ(r.CancelledReceiptTotal, "2.50");
    EXPECT_EQ(r.Total['A'], "123.45");
    EXPECT_EQ(r.Total['B'], "8.00");
    EXPECT_EQ(r.Total['G'], "0.00");
    EXPECT_EQ(r.ReportNumber, "1");
    EXPECT_EQ(r.PrintoutCount, "13");
    EXPECT_EQ(r.LastPrintoutNo, "1012");
    EXPECT_EQ(r.TotalTax, "23.00");
    EXPECT_EQ(r.TotalSale, "131.45");
    EXPECT_EQ(r.DBChangeCount, "TAK");
    EXPECT_EQ(r.FiscalizationDate, r.Date);
    EXPECT_EQ(r.CloseFiscalDate, r.Date); // 0x8000: the report closed fiscal mode
    EXPECT_EQ(r.FirstSale, dt(2020, 3, 5, 8, 0));
    EXPECT_EQ(r.LastSale, dt(2020, 3, 5, 21, 0));

    // Version 2: the count of database changes is its own piece; no fiscalisation date from the report.
    const RFMRecord v2 = T::DecodeFMPacket(fmAnswer(10, dailyPieces("1", 0x2000)), 2);
    EXPECT_EQ(v2.DBChangeCount, "4");
    EXPECT_EQ(v2.FiscalizationDate, 0);
    EXPECT_EQ(v2.CloseFiscalDate, 0);

    // Sale dates in year 100 are none; an empty amount is refused.
    QList<QByteArray> p = dailyPieces("2", 0);
    p[19] = "01-01-0100 00:00";
    EXPECT_EQ(T::DecodeFMPacket(fmAnswer(10, p), 0).FirstSale, 0);
    p[5] = "";
    EXPECT_THROW(T::DecodeFMPacket(fmAnswer(10, p), 0), EConvertError);
}

TEST(TaxiDecoders, OtherRecordKinds)
{
    const RFMRecord longReset = T::DecodeFMPacket(fmAnswer(12, {"05-03-2020 14:30", "2", "7", "2", "1"}), 0);
    EXPECT_EQ(longReset.RecordType, fmrtRAMReset2013);
    EXPECT_EQ(longReset.Date, dt(2020, 3, 5, 14, 30));
    EXPECT_EQ(longReset.ResetReason, "2");
    EXPECT_EQ(longReset.ResetNumber, "7");
    EXPECT_EQ(longReset.ResetDBCount, "1");
    EXPECT_EQ(longReset.ResetType, rtRAMFiscal);
    EXPECT_TRUE(longReset.SaleAfterReset);
    const RFMRecord shortReset = T::DecodeFMPacket(fmAnswer(12, {"05-03-2020", "1", "1", "1", "0"}), 0);
    EXPECT_EQ(shortReset.RecordType, fmrtRAMReset);
    EXPECT_EQ(shortReset.Date, dt(2020, 3, 5));
    EXPECT_EQ(shortReset.ResetType, rtReceipt);
    EXPECT_EQ(shortReset.ResetDBCount, "");
    EXPECT_FALSE(shortReset.SaleAfterReset);

    const RFMRecord first = T::DecodeFMPacket(fmAnswer(15, {"0", "PLN", "0", "0", "0", "0", "0"}), 0);
    EXPECT_EQ(first.RecordType, fmrtFirstCurrencySet);
    EXPECT_EQ(first.Currency.Name, "PLN");
    EXPECT_EQ(first.Currency.RecordDate, 0);
    const RFMRecord change = T::DecodeFMPacket(fmAnswer(15, {"0", "EUR", "20", "3", "5", "14", "30"}), 0);
    EXPECT_EQ(change.RecordType, fmrtCurrencyChange);
    EXPECT_EQ(change.Currency.RecordDate, dt(2020, 3, 5, 14, 30));
    EXPECT_THROW(T::DecodeFMPacket(fmAnswer(15, {"0", "EUR", "20", "13", "5", "14", "30"}), 0), Exception);

    const RFMRecord rates = T::DecodeFMPacket(
        fmAnswer(11, {"05-03-2020 08:00", "0", "0", "0", "0", "2300", "800", "", "300", "0", "10000", "9999", "0",
                      "0", "0", "3", "4", "2", "1"}),
        0);
    EXPECT_EQ(rates.RecordType, fmrtPTUChange);
    EXPECT_EQ(rates.PTU['A'], "23.00");
    EXPECT_EQ(rates.PTU['C'], ""); // an empty rate stays empty
    EXPECT_EQ(rates.PTU['F'], "100.00");
    EXPECT_EQ(rates.TaxType['D'], TAX_TYPE_FLAT_RATE);
    EXPECT_EQ(rates.TaxType['E'], TAX_TYPE_FLAT);

    EXPECT_EQ(T::DecodeFMPacket(fmAnswer(14, {"0", "0", "0", "0", "0", "0", "0"}), 0).RecordType,
              fmrtCurrencyDeclaration);
    EXPECT_EQ(T::DecodeFMPacket(fmAnswer(25, {}), 0).RecordType, fmrtEndOfData);
    try {
        T::DecodeFMPacket(TaximeterEmulator::frame("113\r1\r"), 0);
        ADD_FAILURE() << "a NIP answer is no fiscal-memory record";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Błędna odpowiedź z kasy"));
    }
}

TEST(TaxiDecoders, EveryFieldAnAnswerDoesNotSetKeepsTheRecordBefore)
{
    RFMRecord before = T::DecodeFMPacket(
        fmAnswer(11, {"05-03-2020 08:00", "0", "0", "0", "0", "2300", "800", "500", "300", "0", "10000", "9999", "0",
                      "0", "0", "3", "4", "2", "1"}),
        0);
    before = T::DecodeFMPacket(fmAnswer(15, {"0", "PLN", "0", "0", "0", "0", "0"}), 0, before);
    before = T::DecodeFMPacket(fmAnswer(10, dailyPieces("1", 0x2000)), 0, before);
    ASSERT_EQ(before.FiscalizationDate, before.Date);
    before.ResetCount = "2"; // as the read-out sets it

    // Codes without fields of their own change the kind and nothing else.
    const struct
    {
        int code;
        QList<QByteArray> pieces;
        TFMRecordType kind;
    } kindOnly[] = {
        {13, {"1", "2"}, fmrtUnknown},
        {20, {}, fmrtUnknown},
        {14, {"0", "0", "0", "0", "0", "0", "0"}, fmrtCurrencyDeclaration},
        {25, {}, fmrtEndOfData},
    };
    for (const auto &c : kindOnly) {
        SCOPED_TRACE(c.code);
        RFMRecord want = before;
        want.RecordType = c.kind;
        EXPECT_TRUE(T::DecodeFMPacket(fmAnswer(c.code, c.pieces), 0, before) == want);
    }

    // A reset sets its own fields: the report's number, sums and dates stay.
    const RFMRecord reset = T::DecodeFMPacket(fmAnswer(12, {"06-03-2020", "1", "2", "2", "1"}), 0, before);
    RFMRecord want = before;
    want.RecordType = fmrtRAMReset;
    want.Date = dt(2020, 3, 6);
    want.ResetReason = "1";
    want.ResetNumber = "2";
    want.ResetDBCount = "1";
    want.ResetType = rtRAMFiscal;
    want.SaleAfterReset = true;
    EXPECT_TRUE(reset == want);
    EXPECT_EQ(reset.ReportNumber, "1");
    EXPECT_EQ(reset.Total['A'], "123.45");
    EXPECT_EQ(reset.FiscalizationDate, before.Date);

    // A currency change sets the currency alone: the record's own date is the one before.
    const RFMRecord change = T::DecodeFMPacket(fmAnswer(15, {"0", "EUR", "20", "3", "7", "0", "5"}), 0, reset);
    want = reset;
    want.RecordType = fmrtCurrencyChange;
    want.Currency.Name = "EUR";
    want.Currency.RecordDate = dt(2020, 3, 7, 0, 5);
    EXPECT_TRUE(change == want);
    // The first currency sets the name and keeps the date the currency had.
    const RFMRecord first = T::DecodeFMPacket(fmAnswer(15, {"0", "PLN", "0", "0", "0", "0", "0"}), 0, change);
    EXPECT_EQ(first.RecordType, fmrtFirstCurrencySet);
    EXPECT_EQ(first.Currency.RecordDate, dt(2020, 3, 7, 0, 5));

    // A tax-rate change sets rates, kinds and its date only.
    const RFMRecord rates = T::DecodeFMPacket(
        fmAnswer(11, {"08-03-2020 07:00", "0", "0", "0", "0", "2200", "700", "500", "850", "0", "10000", "9999", "0",
                      "0", "0", "0", "4", "2", "1"}),
        0, change);
    EXPECT_EQ(rates.ReportNumber, "1");
    EXPECT_EQ(rates.ResetNumber, "2");
    EXPECT_EQ(rates.Currency.Name, "EUR");
    EXPECT_EQ(rates.PTU['A'], "22.00");
    EXPECT_EQ(rates.TaxType['D'], TAX_TYPE_NORMAL);

    // The next report: what it sends replaces, the rest stays. Report 2 does
    // not date the fiscalisation again, the reset's fields remain, empty sale
    // dates keep the report before's, and a report without the stop bit
    // clears the closing date.
    QList<QByteArray> p = dailyPieces("2", 0);
    p[19] = "";
    p[20] = "";
    RFMRecord closing = rates;
    closing.CloseFiscalDate = dt(2020, 3, 1);
    const RFMRecord next = T::DecodeFMPacket(fmAnswer(10, p), 0, closing);
    EXPECT_EQ(next.RecordType, fmrtNewDailyReport);
    EXPECT_EQ(next.ReportNumber, "2");
    EXPECT_EQ(next.DBChangeCount, "");
    EXPECT_EQ(next.FiscalizationDate, before.Date);
    EXPECT_EQ(next.FirstSale, before.FirstSale);
    EXPECT_EQ(next.LastSale, before.LastSale);
    EXPECT_EQ(next.CloseFiscalDate, 0);
    EXPECT_EQ(next.ResetNumber, "2");
    EXPECT_EQ(next.ResetCount, "2");
    EXPECT_EQ(next.PTU['A'], "22.00");
    EXPECT_EQ(next.TaxType['E'], TAX_TYPE_FLAT);
    EXPECT_EQ(next.Currency.Name, "EUR");
}

TEST(TaxiDecoders, EveryScenarioRecordReadsAsTheEmulatorWroteIt)
{
    const TaxiScenario s = TaxiScenario::standard();
    RFMRecord r;
    for (size_t i = 0; i < s.records.size(); ++i) {
        const TaxiRecord &w = s.records[i];
        SCOPED_TRACE(i);
        r = T::DecodeFMPacket(TaximeterEmulator::frame(TaxiScenario::answerData(w, i + 1 == s.records.size())), 2, r);
        switch (w.code) {
        case TaxiRecord::DailyReport:
            ASSERT_EQ(r.RecordType, fmrtNewDailyReport);
            EXPECT_EQ(r.Date, dt(w.date));
            EXPECT_EQ(r.ReportNumber, QByteArray::number(w.reportNo));
            EXPECT_EQ(r.ReceiptCount, QByteArray::number(w.receipts));
            for (char c = 'A'; c <= 'G'; ++c)
                EXPECT_EQ(r.Total[c], hundredths(w.totals[size_t(c - 'A')])) << c;
            EXPECT_EQ(r.TotalSale, hundredths(w.totalSale));
            EXPECT_EQ(r.CancelledReceiptTotal, hundredths(w.cancelledTotal));
            EXPECT_EQ(r.FirstSale, dt(w.firstSale));
            EXPECT_EQ(r.CloseFiscalDate, (w.attributes & 0x8000) ? r.Date : 0);
            break;
        case TaxiRecord::TaxChange:
            ASSERT_EQ(r.RecordType, fmrtPTUChange);
            for (char c = 'A'; c <= 'G'; ++c) {
                EXPECT_EQ(r.PTU[c], hundredths(w.rates[size_t(c - 'A')])) << c;
                EXPECT_EQ(r.TaxType[c], w.kinds[size_t(c - 'A')]) << c;
            }
            break;
        case TaxiRecord::Reset:
            EXPECT_EQ(r.RecordType, w.resetWithTime ? fmrtRAMReset2013 : fmrtRAMReset);
            EXPECT_EQ(r.Date, w.resetWithTime ? dt(w.date) : DateTime::dateOf(dt(w.date)));
            EXPECT_EQ(r.ResetNumber, QByteArray::number(w.resetNumber));
            break;
        case TaxiRecord::CurrencyChange:
            EXPECT_EQ(r.RecordType, w.date.isValid() ? fmrtCurrencyChange : fmrtFirstCurrencySet);
            EXPECT_EQ(r.Currency.Name, w.currencyName);
            break;
        case TaxiRecord::CurrencyDeclaration: EXPECT_EQ(r.RecordType, fmrtCurrencyDeclaration); break;
        case TaxiRecord::EndOfData: EXPECT_EQ(r.RecordType, fmrtEndOfData); break;
        default: EXPECT_EQ(r.RecordType, fmrtUnknown); break; // codes without fields of their own
        }
    }
}

// ---- Exchanges end to end -----------------------------------------------------------------

namespace {

enum class TaxiLink { Pty, Tcp, Hub };

std::string taxiLinkName(const ::testing::TestParamInfo<TaxiLink> &i)
{
    return i.param == TaxiLink::Pty ? "Pty" : i.param == TaxiLink::Tcp ? "Tcp" : "Hub";
}

// The printer driver's link opened on the taximeter emulator, as the main window leaves it.
class TaxiExchange : public ::testing::TestWithParam<TaxiLink>
{
protected:
    void SetUp() override
    {
        savedTimeout = Config().Timeout;
        Config().Timeout = 600;
        T::SetTimeout(600);
        TFPrinter &p = FPrinter();
        p.SetProtocolVersion(prPOSNET);
        if (GetParam() == TaxiLink::Pty) {
            peer = std::make_unique<EmulatorPeer>(emulator, EmulatorPeer::Transport::Pty);
            peer->start();
            ASSERT_TRUE(p.Open(peer->slavePath().toLocal8Bit(), false));
        } else {
            peer = std::make_unique<EmulatorPeer>(emulator, EmulatorPeer::Transport::Tcp);
            peer->start();
            if (GetParam() == TaxiLink::Tcp) {
                p.SetIP(peer->host().toLatin1());
                p.SetTCPPort(peer->port());
                p.SetUseTCPConnection(true);
            } else {
                ASSERT_TRUE(dir.isValid());
                hub = std::make_unique<HubService>(dir.filePath(QStringLiteral("hub.sock")));
                for (int ch : {1, 2, 3, 9, 10, 11, 12})
                    hub->addChannel(ch, peer->host(), peer->port());
                hub->start();
                p.SetHubSocketPath(hub->socketPath());
                ASSERT_TRUE(p.Open("VUXCOMMHUB BORSAL", false));
                p.SetHubTimeOut(600);
            }
        }
    }
    void TearDown() override
    {
        FPrinter().Close(false);
        FPrinter().SetUseTCPConnection(false);
        T::SetTimeout(SuloTaxi::TAXI_TIMEOUT);
        Config().Timeout = savedTimeout;
    }
    // The acknowledgements that reached the taximeter (waiting a little for `expected`).
    int acksReceived(int expected) const
    {
        const Deadline limit(1000);
        while (int(peer->received().count('\x06')) < expected && !limit.expired())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return int(peer->received().count('\x06'));
    }

    HeadlessUi ui;
    int savedTimeout = 0;
    QTemporaryDir dir;
    TaximeterEmulator emulator;
    std::unique_ptr<EmulatorPeer> peer;
    std::unique_ptr<HubService> hub;
};

} // namespace

TEST_P(TaxiExchange, IdentityStatusAndVersion)
{
    const QByteArray un = T::DecodeReadUniquePacket(T::Process(T::BuildPacket(T::CreateReadUniqueIDPacket())));
    EXPECT_EQ(un, "ABC12345678");
    EXPECT_EQ(T::DecodeNIPPacket(T::Process(T::BuildPacket(T::CreateReadNipPacket()))), "5250001009");
    const TFiscalInfo info = T::DecodeFiscalInfoPacket(T::Process(T::BuildPacket(T::CreateReadFiscalInfoPacket())));
    EXPECT_EQ(info.StartFiscalDate, dt(2020, 1, 5, 8, 0));
    EXPECT_EQ(info.StopFiscalDate, dt(2020, 1, 11, 22, 5));
    EXPECT_TRUE(T::IsFiscal());
    EXPECT_EQ(T::ReadVersion(), "5.01");
    // Every answer with handshake was acknowledged once, and the requests went out as built.
    ASSERT_TRUE(peer->waitForReceived(1, 1000));
    const QList<TaximeterEmulator::Request> req = emulator.requests();
    ASSERT_EQ(req.size(), 5);
    EXPECT_EQ(req[0].raw, T::BuildPacket(T::CreateReadUniqueIDPacket()));
    EXPECT_TRUE(req[0].checkOk);
    EXPECT_EQ(req[3].raw, QByteArray(1, '\x16'));
    EXPECT_EQ(req[4].raw, STX + "80" + CR + "07" + ETX);
    // The next exchange's purge takes no acknowledgement back, on a
    // pseudo-terminal either (where its far end may not have read it yet).
    EXPECT_EQ(acksReceived(3), 3);

    TaxiScenario s = TaxiScenario::standard();
    s.status = 0x08;
    s.version = "4.10";
    emulator.setScenario(s);
    EXPECT_FALSE(T::IsFiscal());
    EXPECT_EQ(T::ReadVersion(), "4.10");
    EXPECT_TRUE(ui.boxes().isEmpty()) << ui.boxTexts().join(QLatin1Char('|')).toStdString();
}

TEST_P(TaxiExchange, RefusalsAndSilence)
{
    const QByteArray request = T::BuildPacket(T::CreateReadNipPacket());
    const auto message = [&] {
        try {
            T::Process(request);
        } catch (const Exception &e) {
            return e.message();
        }
        return QString();
    };
    emulator.setFault(Fault::EotWithNothing, "113");
    EXPECT_EQ(message(), QStringLiteral("Brak danych w podanym zakresie."));
    emulator.setFault(Fault::Refuse, "113");
    EXPECT_EQ(message(), QStringLiteral("Urządzenie nie zaakceptowało przesłanych danych."));

    // ACK then silence: no answer and no acknowledgement.
    emulator.setFault(Fault::AckThenSilence, "113");
    peer->clearRecords();
    EXPECT_EQ(T::Process(request), QByteArray());
    EXPECT_EQ(peer->received(), request);
    // A frame whose end never comes: no answer, nothing acknowledged.
    emulator.setFault(Fault::NoEnd, "113");
    peer->clearRecords();
    EXPECT_EQ(T::Process(request), QByteArray());
    EXPECT_EQ(peer->received(), request);

    // A silent device: no answer, and IsFiscal says it could not tell.
    emulator.clearFault();
    peer->setSilent(true);
    EXPECT_EQ(T::Process(request), QByteArray());
    EXPECT_THROW(T::IsFiscal(), EConvertError);
    EXPECT_EQ(T::ReadVersion(), QByteArray());
    peer->setSilent(false);
}

TEST_P(TaxiExchange, ACorruptOrOverLongAnswerIsNeitherDecodedNorAcknowledged)
{
    const QByteArray request = T::BuildPacket(T::CreateReadUniqueIDPacket());
    for (Fault f : {Fault::BadCheck, Fault::OverLong}) {
        SCOPED_TRACE(int(f));
        emulator.setFault(f, "131");
        peer->clearRecords();
        EXPECT_THROW(T::Process(request), ETaxiFrameError);
        EXPECT_EQ(peer->received(), request); // no ACK went out
    }
    emulator.clearFault();
    EXPECT_EQ(T::DecodeReadUniquePacket(T::Process(request)), "ABC12345678");
}

// The answer to an earlier request that came after its time-out (here the
// unique number's, 900 ms late against a limit of 600 ms, alone or in one
// write with the next answer) is met by the next request: it is set aside,
// acknowledged as received, and never taken for the answer asked for.
TEST_P(TaxiExchange, ALateAnswerToAnEarlierRequestIsSetAsideNotTakenForTheAnswer)
{
    for (const bool withNext : {false, true}) {
        SCOPED_TRACE(withNext ? "with the next answer" : "alone");
        // Every second answer late: the status comes in time, the unique
        // number's answer late, and the NIP's in time, after it.
        emulator.setLate({2, 900, withNext});
        EXPECT_TRUE(T::IsFiscal());
        EXPECT_EQ(T::Process(T::BuildPacket(T::CreateReadUniqueIDPacket())), QByteArray());
        // The late answer arrives after the next request's purge.
        const QByteArray nip = T::Process(T::BuildPacket(T::CreateReadNipPacket()));
        EXPECT_EQ(T::DecodeNIPPacket(nip), "5250001009");
        ASSERT_EQ(T::StrayAnswers().size(), 1);
        EXPECT_TRUE(T::StrayAnswers().at(0).startsWith(QByteArray(STX + "131" + CR))) << T::StrayAnswers().at(0).toStdString();
        EXPECT_EQ(T::DecodeReadUniquePacket(T::StrayAnswers().at(0)), "ABC12345678");
        EXPECT_EQ(T::DecodeReadUniquePacket(nip), QByteArray());
        emulator.setLate({});
    }
    EXPECT_TRUE(ui.boxes().isEmpty()) << ui.boxTexts().join(QLatin1Char('|')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Links, TaxiExchange, ::testing::Values(TaxiLink::Pty, TaxiLink::Tcp, TaxiLink::Hub),
                         taxiLinkName);
