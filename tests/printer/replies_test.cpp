// Decoding of the printer's replies without a link: R58 unwrapping, the
// fiscal-memory record layouts and their variant rules, the summary.
#include "foundation/Delphi.h"
#include "foundation/SeqUtils.h"
#include "printer/FMRecordReply.h"
#include "printer/PrinterProtocol.h"
#include "printer/R58Packets.h"
#include "tests/emulators/FMRecordEncoder.h"
#include "tests/printer/PrinterTestSupport.h"

using namespace PrinterProtocol;

namespace {

// Appends the frame checksum of the text as a hexByte pair, the tail the record parser compares
// when it finds one after the last field.
QByteArray withSum(const QByteArray &text)
{
    return text + hexByte(frameChecksum(text));
}

// Converts through QDateTime in the same way the expected values are built, so record dates can be
// compared exactly; unset time parts are zero.
TDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return DateTime::fromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
}

// Defaults to the Polish variant and no checksum report, which most cases below use.
TFMRecordType parse(const QByteArray &a, RFMRecord &r, TPrinterVersion v = pvPolish, FMReplyChecksum *c = nullptr)
{
    return ParseFMRecordAnswer(a, r, v, c);
}

} // namespace

// The wire header is DC2 (0x12), the channel, then the data length: the data here is 13 bytes, so
// the third byte is 0x0d.
TEST(R58Unwrap, ByEachPacketsCount)
{
    // A DC2 in the data (here even followed by the own channel) stays data.
    const QByteArray data = "\x1bP1#X/A\x12\x0c\x05" "B\x1b\\";
    const QByteArray wire = R58::wrap(data, 0x0C);
    EXPECT_EQ(wire, "\x12\x0c\x0d" + data);
    EXPECT_EQ(UnpackR58Packets(wire, 0x0C), data);
    // Packets of the other channel and bytes outside packets are dropped.
    EXPECT_EQ(UnpackR58Packets("zz\x12\x0b\x02xy" + wire + "\x12\x0b\x01q", 0x0C), data);
    // Only the asked channel counts, so the same wire read as channel 0x0B yields nothing.
    EXPECT_EQ(UnpackR58Packets(wire, 0x0B), "");
    // Empty data gives no packet at all, not a header with length zero.
    EXPECT_TRUE(R58::wrap("", 0x0C).isEmpty());
}

TEST(R58Unwrap, PiecesOfAnySizeGiveTheSameData)
{
    // 613 bytes is more than one length byte can count, so the data spans several packets, and an
    // embedded header-like triple must stay data.
    const QByteArray data = QByteArray(600, 'a') + "\x12\x0c\x03" + QByteArray(10, 'b');
    // One 3-byte packet of channel 0x0B comes first; it must be counted by otherPackets and never
    // reach data().
    const QByteArray wire = "\x12\x0b\x03" "xyz" + R58::wrap(data, 0x0C);
    // A piece size of 1 splits every header across feeds, while 1000 delivers the whole wire in a
    // single feed.
    for (int piece : {1, 2, 3, 5, 254, 1000}) {
        TR58Receiver r(0x0C);
        for (qsizetype pos = 0; pos < wire.size(); pos += piece)
            r.feed(wire.mid(pos, piece));
        EXPECT_EQ(r.data(), data) << piece;
        EXPECT_EQ(r.otherPackets(), 1);
        EXPECT_TRUE(r.idle());
    }
    // What completes the current packet, then a new header.
    TR58Receiver r(0x0C);
    // A fresh receiver can only read a whole 3-byte header next.
    EXPECT_EQ(r.rawNeeded(1), 3);
    r.feed("\x12\x0c");
    // Two header bytes are in, so only the length byte is missing.
    EXPECT_EQ(r.rawNeeded(1), 1);
    r.feed("\x05" "ab");
    // Inside a packet the answer is the wanted count capped at what the packet still holds: length
    // 5 minus the 2 bytes received leaves 3, so 1 gives 1.
    EXPECT_EQ(r.rawNeeded(1), 1);
    EXPECT_EQ(r.rawNeeded(10), 3);
    // take removes bytes from the front of data(), which is why the final data starts at 'b'.
    EXPECT_EQ(r.take(1), "a");
    r.feed("cde");
    EXPECT_TRUE(r.idle());
    r.feed("\x12\x0b\x04x");
    // Bytes of a foreign packet never count as data, so the cap does not apply and its whole
    // remainder must be read.
    EXPECT_EQ(r.rawNeeded(1), 3); // the rest of another channel's packet, whatever is wanted
    EXPECT_EQ(r.data(), "bcde");
}

TEST(RecordReply, AnswerTextLiesBetweenTheFrameMarks)
{
    // Bytes before ESC P and after the terminator are dropped; text without marks is returned
    // unchanged, and the terminator is a parameter.
    EXPECT_EQ(FMAnswerText("xx\x1bP25#X1\x1b\\yy", FrameEnd), "25#X1");
    EXPECT_EQ(FMAnswerText("25#X1", FrameEnd), "25#X1");
    EXPECT_EQ(FMAnswerText("\x1bP25#X1\x03", QByteArray(1, ETX)), "25#X1");
}

TEST(RecordReply, KindByCodeFlagsAndLayoutLength)
{
    struct Case
    {
        QByteArray text;
        TPrinterVersion variant;
        TFMRecordType kind;
    };
    // Six ';'-terminated fields in order year, month, day, hour, minute, second, shared by every
    // layout.
    const QByteArray date = "24;1;5;10;15;0;";
    const QByteArray totals = "1/2/3/4/5/6/7/";
    // The kind comes from the code before '#', any flags after it ("36;1"), the variant (code 10
    // is a Macedonian report only for pvMacedonian) and, for code 10 Polish, the count of ';'
    // separators.
    const Case cases[] = {
        {"25#X" + date, pvPolish, fmrtEndOfData},
        {"10#X" + date + "5;1;3;1.00/" + totals, pvPolish, fmrtStdDailyReport},           // 9 ';'
        {"10#X" + date + "5;1;3;2;1.00/9.00/" + totals, pvPolish, fmrtPhmDailyReport},    // 10 ';'
        {"10#X" + date + "7/1/2/3/4/5/6/c/rt/tt/rc/pc/cc/lr/rrc/", pvMacedonian, fmrtMacedonianDailyReport},
        {"11#X" + date + "0;0;0;0;23/8/5/0/100/101/", pvMacedonian, fmrtPTUChange},
        {"12#X" + date + "2;4;0;0/0/0/0/0/0/0/0/", pvPolish, fmrtRAMReset},
        {"13#X" + date + "0;0;0;0/0/0/0/0/0/0/0/", pvPolish, fmrtSaleInit},
        {"30#X" + date + "0;0;0;EUR\r0/0/0/0/0/0/0/", pvPolish, fmrtCurrencyDeclaration},
        {"99#X" + date, pvPolish, fmrtUnknown},
        {"36;1#X" + date + "1;3;87;0;", pvPolish, fmrtRAMReset2013},
    };
    for (const Case &c : cases) {
        RFMRecord r;
        // The returned kind and the kind stored in the record must agree for every case.
        EXPECT_EQ(parse(withSum(c.text), r, c.variant), c.kind) << c.text.toStdString();
        EXPECT_EQ(r.RecordType, c.kind);
    }
}

TEST(RecordReply, OldLayoutsFieldByField)
{
    const QByteArray date = "24;1;5;10;15;0;";
    RFMRecord r;
    // Prefilled values show that parsing writes only the fields of the layout it reads.
    r.Total['G'] = "keep";
    r.ECopyCRC = "keep";
    parse(withSum("10#X" + date + "7/1/2/3/4/5/6/c/rt/tt/rc/pc/cc/lr/rrc/"), r, pvMacedonian);
    EXPECT_EQ(r.ReportNumber, "7");
    EXPECT_EQ(r.Total['F'], "6");
    // The Macedonian layout carries the letter totals A to F (1 to 6 here), so G keeps its earlier
    // value.
    EXPECT_EQ(r.Total['G'], "keep"); // six letters only
    EXPECT_EQ(r.ReturnReceiptCount, "rrc");
    EXPECT_EQ(r.ECopyCRC, "keep");   // not a field of this kind

    parse(withSum("20#X" + date + "5;1;1;17;100.00/23.00/9;2;40;60;0.00/1/2/3/4/5/6/7/"), r);
    EXPECT_EQ(r.RecordType, fmrtNewDailyReport);
    // No field in the reply holds "TAK"; the parser sets it from one of the layout's fields.
    EXPECT_EQ(r.DBChangeCount, "TAK");
    EXPECT_EQ(r.ReportNumber, "17");
    EXPECT_EQ(r.LastPrintoutNo, "60");
    EXPECT_EQ(r.Total['G'], "7");

    // The first slash value precedes the seven rates, so A is 23.00 and G is 99.99.
    parse(withSum("11#X" + date + "0;0;0;0/23.00/8.00/5.00/0.00/100.00/101/99.99/"), r);
    EXPECT_EQ(r.PTU['A'], "23.00");
    EXPECT_EQ(r.PTU['G'], "99.99");

    struct Reset
    {
        QByteArray field, sale;
        TResetType type;
        bool after;
    };
    // The third field picks the reset type ("1" gives type 1, "FF11" rtReceipt, "66FF"
    // rtECopyMemory); in the fourth field only "-1" gives a sale after reset.
    for (const Reset &c : {Reset{"1", "0", 1, false}, Reset{"FF11", "-1", rtReceipt, true},
                           Reset{"66FF", "1", rtECopyMemory, false}}) {
        parse(withSum("36#X" + date + "2;5;" + c.field + ";" + c.sale + ";"), r);
        EXPECT_EQ(r.ResetType, c.type);
        EXPECT_EQ(r.SaleAfterReset, c.after);
        EXPECT_EQ(r.ResetReason, "2");
        EXPECT_EQ(r.ResetNumber, "5");
    }
}

TEST(RecordReply, CurrencyAndCardRecords)
{
    const QByteArray date = "24;2;1;0;0;0;";
    RFMRecord r;
    // Preset so the all-zero date in the next reply can be seen to store nothing.
    r.Currency.RecordDate = 42;
    parse(withSum("31#X" + date + "0;0;0;PLN\r0/0/0/0/0/0/0/"), r);
    EXPECT_EQ(r.RecordType, fmrtFirstCurrencySet);
    EXPECT_EQ(r.Currency.Name, "PLN");
    EXPECT_EQ(r.Currency.RecordDate, 42); // no date stored
    // The same code 31 with a nonzero date is a currency change, and its date is stored.
    parse(withSum("31#X" + date + "0;0;0;EUR\r24/2/1/13/45/0/0/"), r);
    EXPECT_EQ(r.RecordType, fmrtCurrencyChange);
    EXPECT_EQ(r.Currency.RecordDate, at(2024, 2, 1, 13, 45));

    // A closing whose first printout date is all zero: 0, and the rest reads on.
    parse(withSum("38#X" + date + "0;0;0;3/24/1/20/10/0/ABC\rC2C2\r0;0;0;0;0;0;24;1;15;23;50;7;120/345/"
                  "24;1;4;8;0;0;24;1;15;23;50;0;3/5/"),
          r);
    // Field order traced: card 3, close date, ID "ABC" and CRC "C2C2" each ended by CR, first and
    // last printout dates, printout numbers 120/345, two report dates, report numbers 3/5.
    EXPECT_EQ(r.RecordType, fmrtCloseCard2014_);
    EXPECT_EQ(r.Card.CardNo, 3);
    EXPECT_EQ(r.Card.CloseDate, at(2024, 1, 20, 10, 0));
    EXPECT_EQ(r.Card.ID, "ABC");
    EXPECT_EQ(r.ECopyCRC, "C2C2");
    EXPECT_EQ(r.Card.FirstPrintoutDate, 0);
    EXPECT_EQ(r.Card.LastPrintoutDate, at(2024, 1, 15, 23, 50, 7));
    EXPECT_EQ(r.Card.LastPrinoutNo, 345);
    EXPECT_EQ(r.Card.FirstReportDate, at(2024, 1, 4, 8, 0));
    EXPECT_EQ(r.Card.FirstReportNo, 3);
    EXPECT_EQ(r.Card.LastReportNo, 5);
}

// For code 39 the first flag is the pharmacy one and any head flags bring the pharmacy fields; for
// 37 the second flag is, and either set flag brings them; 34 needs its single flag.
TEST(RecordReply, PharmacyFieldsFollowTheFlags)
{
    // One daily report sent with different heads: the pharmacy fields come
    // exactly when the head says so, and the kind follows the pharmacy flag.
    RFMRecord base = PrinterScenario::standard().records.back(); // pharmacy 2017 with tickets
    // Recognizable pharmacy values, so their presence in the parsed record is unmistakable.
    base.PricingCount = 7;
    base.CanceledPricingCount = 2;
    base.Charge = "3.00";
    struct Case
    {
        TFMRecordType sent;
        QByteArray head;
        TFMRecordType kind;
        bool pharmacyFields;
    };
    const Case cases[] = {
        {fmrtNewDailyReport2017, "39;1;1", fmrtNewPhmDailyReport2017, true},
        {fmrtNewDailyReport2017, "39;0;0", fmrtNewDailyReport2017, true},
        {fmrtNewDailyReport2017, "39", fmrtNewDailyReport2017, false},
        {fmrtNewDailyReport2014, "37;1;0", fmrtNewDailyReport2014, true},
        {fmrtNewDailyReport2014, "37;0;1", fmrtNewPhmDailyReport2014, true},
        {fmrtNewDailyReport2014, "37;0;0", fmrtNewDailyReport2014, false},
        {fmrtNewDailyReport2013, "34;1", fmrtNewPhmDailyReport2013, true},
        {fmrtNewDailyReport2013, "34", fmrtNewDailyReport2013, false},
        {fmrtNewDailyReportWithTotals, "32", fmrtNewDailyReportWithTotals, false},      // 16 ';'
        {fmrtNewPhmDailyReportWithTotals, "32", fmrtNewPhmDailyReportWithTotals, true}, // 18 ';'
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.head.toStdString());
        RFMRecord sent = base;
        sent.RecordType = c.sent;
        // The encoder writes the record under the given head and appends a checksum, which must
        // match in every case.
        const QByteArray a = FMRecordEncoder::answerText(sent, c.head);
        RFMRecord r;
        // Sentinels stay when the head says the pharmacy fields are absent.
        r.PricingCount = -5;
        r.Charge = "untouched";
        FMReplyChecksum sum;
        EXPECT_EQ(parse(a, r, pvPolish, &sum), c.kind);
        EXPECT_TRUE(sum.checked && sum.matches);
        EXPECT_EQ(r.PricingCount, c.pharmacyFields ? 7 : -5);
        EXPECT_EQ(r.Charge, c.pharmacyFields ? QByteArray("3.00") : QByteArray("untouched"));
        // Fields common to all heads read the same whatever the head says.
        EXPECT_EQ(r.ReportNumber, "10");
        EXPECT_EQ(r.TotalSaleFromBegin, base.TotalSaleFromBegin);
    }
}

TEST(RecordReply, UnusedLetterTotalsAreEmpty)
{
    RFMRecord sent = PrinterScenario::standard().records.back();
    ASSERT_TRUE(sent.TotalPTU['F'].isEmpty());
    const QByteArray a = FMRecordEncoder::answerText(sent);
    // An empty rate total goes out as "--".
    ASSERT_TRUE(a.contains("/--/"));
    RFMRecord r;
    r.TotalPTU['F'] = "old";
    parse(a, r);
    // Unlike an absent field, "--" overwrites the old value with an empty one.
    EXPECT_EQ(r.TotalPTU['F'], "");
    EXPECT_EQ(r.TotalPTU['A'], sent.TotalPTU['A']);
    EXPECT_EQ(r.FirstSale, sent.FirstSale);
    EXPECT_EQ(r.LastSale, sent.LastSale);
    EXPECT_EQ(r.NormalTicketsCount, 1);
}

// A mismatching checksum is only recorded; the record is still parsed and its kind returned.
TEST(RecordReply, ChecksumIsReportedNotEnforced)
{
    const QByteArray text = "25#X24;1;5;10;15;0;";
    RFMRecord r;
    FMReplyChecksum c;
    parse(withSum(text), r, pvPolish, &c);
    EXPECT_TRUE(c.checked);
    EXPECT_TRUE(c.matches);
    const quint8 good = frameChecksum(text);
    // Flipping the lowest bit of the checksum gives a different hex pair and so a mismatch.
    parse(text + hexByte(good ^ 0x01), r, pvPolish, &c);
    EXPECT_FALSE(c.matches);
    EXPECT_EQ(r.RecordType, fmrtEndOfData);
    // The message gives the received pair first, then the computed one.
    EXPECT_EQ(FMChecksumMessage(c), QStringLiteral("Błędna suma kontrolna (jest %1 a powinno być %2).")
                                        .arg(Latin1(hexByte(good ^ 0x01)), Latin1(hexByte(good))));
    // No rest after the last field: nothing to check.
    FMReplyChecksum none;
    parse(text, r, pvPolish, &none);
    EXPECT_FALSE(none.checked);
    // Unknown codes are not checked either, and write nothing but their kind.
    RFMRecord u;
    u.Year = "keep";
    FMReplyChecksum unk;
    // "ZZ" is not read as checksum digits here, so no EConvertError as with code 25 below, and
    // Year keeps its value.
    parse("99#X24;1;5;10;15;0;ZZ", u, pvPolish, &unk);
    EXPECT_EQ(u.RecordType, fmrtUnknown);
    EXPECT_EQ(u.Year, "keep");
    EXPECT_FALSE(unk.checked);
}

TEST(RecordReply, ShortAnswersAndBadNumbers)
{
    // A missing separator gives the rest, later fields are empty.
    RFMRecord r;
    // With the separator after the day missing, Day takes the rest of the text and every later
    // field is empty.
    parse("12#X24;1;5", r);
    EXPECT_EQ(r.RecordType, fmrtRAMReset);
    EXPECT_EQ(r.Day, "5");
    EXPECT_EQ(r.Hour, "");
    EXPECT_EQ(r.ResetNumber, "");

    const QByteArray date = "24;1;5;10;15;0;";
    // Each entry must throw EConvertError: non-numeric code, card number, month 13, 30 February
    // (2024 has 29 days) and non-hex checksum digits on a known code.
    const QByteArray bad[] = {
        "x#X" + date,                                            // record code
        withSum("33#X" + date + "0;0;0;x/24/1/1/1/1/"),           // card number
        withSum("33#X" + date + "0;0;0;1/24/13/1/1/1/"),          // a 13th month
        withSum("31#X" + date + "0;0;0;EUR\r24/2/30/0/0/0/0/"),   // 30 February
        "25#X" + date + "ZZ",                                     // checksum digits
    };
    for (const QByteArray &a : bad) {
        RFMRecord x;
        EXPECT_THROW(parse(a, x), EConvertError) << a.toStdString();
    }
}

TEST(SummaryReply, FieldsByCR)
{
    TFiscalMemoryInfo info;
    // Fields after "1$I" are separated by CR; the two dates are read in "yyyy-MM-dd hh:mm:ss"
    // form.
    ParseFMInfoAnswer("\x1bP1$I2097152\r256\r2\rABC1234567890\r5260001246\r8000\r19\r2143\r10\r200\r2\r30\r2\r30\r2\r"
                      "2024-01-02 08:00:00\r2024-03-01 10:00:00\rEUR\r7F\x1b\\",
                      info);
    EXPECT_EQ(info.MemorySize, 2097152);
    EXPECT_EQ(info.FiscalState, fsFiscalClose);
    EXPECT_EQ(info.UniqueNO, "ABC1234567890");
    EXPECT_EQ(info.DailyReportCount, 10);
    EXPECT_EQ(info.FiscalizationDate, at(2024, 1, 2, 8, 0));
    EXPECT_EQ(info.FiscalCloseDate, at(2024, 3, 1, 10, 0));
    EXPECT_EQ(info.CurrencyName, "EUR");
    // A second reply after "8$I" fills further fields of the same info object, leaving the earlier
    // ones in place.
    ParseFMInfo2Answer("\x1bP8$I1\r2\r3\r4\r5\r6\r7\r8\r3\r00\x1b\\", info);
    EXPECT_EQ(info.LogCount, 1);
    EXPECT_EQ(info.ProducerOptions, 3);
    // A non-numeric first field throws rather than giving zero.
    EXPECT_THROW(ParseFMInfoAnswer("\x1bP1$Ix\r", info), EConvertError);
}
