// The driver against the fiscal-printer emulator end to end, over a
// pseudo-terminal and over TCP, with and without R58 packets: identity,
// fiscal-memory summary, whole read-outs by number and by date for each
// packet version, and what the link's faults do to a read-out.
#include "printer/PrinterProtocol.h"
#include "tests/printer/PrinterTestSupport.h"

#include "platform/Deadline.h"
#include "tests/emulators/FMRecordEncoder.h"

#include <QElapsedTimer>

#include <atomic>
#include <thread>

namespace {

// Gives each test a new PrinterLink for its link case. The expected records come from the
// fixture's own copy of the standard scenario, not from the emulator.
class ReadOut : public ::testing::TestWithParam<LinkCase>
{
protected:
    void SetUp() override { link = std::make_unique<PrinterLink>(GetParam().link, GetParam().r58); }

    TFPrinter &printer() { return link->printer; }
    // Positions by number and waits until the printer has the command (it
    // sends no answer), so that requests can be counted from here.
    void positionAt(const QByteArray &number, int version)
    {
        // Counting first lets the wait succeed even when earlier requests are already on record.
        const int before = emulator().requestCount();
        printer().FMSetFirstRecord(number, version);
        ASSERT_TRUE(waitForRequests(emulator(), before + 1));
    }
    FiscalPrinterEmulator &emulator() { return link->emulator; }
    const std::vector<RFMRecord> &records() const { return scenario.records; }

    // Index of the first record after daily report `n` (0 for n = 0).
    size_t afterReport(int n) const
    {
        if (n <= 0)
            return 0;
        for (size_t i = 0; i < records().size(); ++i)
            if (records()[i].ReportNumber.toInt() == n && records()[i].RecordType != fmrtPTUChange
                && !records()[i].ReportNumber.isEmpty())
                if (i + 1 < records().size() && records()[i].ReportNumber != records()[i + 1].ReportNumber)
                    return i + 1;
        ADD_FAILURE() << "no report " << n;
        return 0;
    }

    // Asserts that got holds exactly the records from `from` to the end, then names the first
    // differing fields of each record that does not match.
    void expectSame(const std::vector<RFMRecord> &got, size_t from)
    {
        ASSERT_EQ(got.size(), records().size() - from);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(recordDifferences(got[i], records()[from + i]).isEmpty())
                << "record " << from + i << " (" << FMRecordTypeName(records()[from + i].RecordType)
                << ") differs in " << recordDifferences(got[i], records()[from + i]).join(QStringLiteral(", ")).toStdString();
    }
    // A read-out starting mid-memory fills each record on top of the one before it, so it needs
    // that record as its starting buffer. From the start the buffer is empty.
    RFMRecord bufferBefore(size_t from) const { return from == 0 ? RFMRecord() : records()[from - 1]; }

    HeadlessUi ui;
    ConfigTimeoutGuard timeoutGuard;
    PrinterScenario scenario = PrinterScenario::standard();
    std::unique_ptr<PrinterLink> link;
};

} // namespace

TEST_P(ReadOut, IdentityVersionAndStatus)
{
    EXPECT_EQ(printer().ReadPrinterUniqueNo(), "ABC1234567890");
    QByteArray text;
    qint64 time = -1;
    // With true the version comes as a single text. With false it comes as three slash-separated
    // parts, whose first two FiscVersion and ApplVersion return.
    printer().ReadVersion(true, text, time);
    EXPECT_EQ(text, "KESTRA E/4.03");
    EXPECT_GE(time, 0);
    printer().ReadVersion(false, text, time);
    EXPECT_EQ(text, "1.00/4.03/KESTRA E");
    EXPECT_EQ(printer().FiscVersion(), "1.00");
    EXPECT_EQ(printer().ApplVersion(), "4.03");
    // The emulator's default version text names no known model, so the model is fpUnknown until a
    // KS830 text is set.
    EXPECT_EQ(printer().GetPrinter(), fpUnknown);
    emulator().setVersionText("KS830/2.01");
    EXPECT_EQ(printer().GetPrinter(), fpKS830);

    quint8 status = 0;
    // ENQ and DLE ask for different status bytes, and each is checked against the emulator's.
    printer().ReadStatusByte(PrinterProtocol::ENQ, status);
    EXPECT_EQ(status, 0x68);
    printer().ReadStatusByte(PrinterProtocol::DLE, status);
    EXPECT_EQ(status, 0x70);

    // The error-mode command gets no answer, so the test waits until eight requests have arrived
    // before inspecting them.
    printer().SetErrorMode(1);
    ASSERT_TRUE(waitForRequests(emulator(), 8));
    const QList<FiscalPrinterEmulator::Request> req = emulator().requests();
    ASSERT_GE(req.size(), 7);
    // Each frame is ESC 'P', the command text, two hex checksum digits where the command carries
    // them, and then ESC '\'.
    EXPECT_EQ(req[0].raw, "\x1bP#u\x1b\\");
    EXPECT_EQ(req[1].raw, "\x1bP#v\x1b\\");
    EXPECT_EQ(req[2].raw, "\x1bP1$v9C\x1b\\");
    EXPECT_EQ(req.last().raw, "\x1bP1#e88\x1b\\");
    for (const auto &r : req) {
        EXPECT_TRUE(r.checksumOk) << r.raw.toStdString();
        // With R58 packets each request must carry channel 0x0C; without them the emulator reports
        // -1.
        EXPECT_EQ(r.channel, GetParam().r58 ? 0x0C : -1);
    }
    EXPECT_EQ(emulator().errorMode(), 1);
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST_P(ReadOut, FiscalMemorySummary)
{
    const TFiscalMemoryInfo want = scenario.device.summary;
    const TFiscalMemoryInfo got = printer().ReadFiscalMemoryInfo();
    EXPECT_EQ(got.MemorySize, want.MemorySize);
    EXPECT_EQ(got.FiscalState, fsFiscal);
    EXPECT_EQ(got.UniqueNO, "ABC1234567890");
    EXPECT_EQ(got.NIP, "5260001246");
    EXPECT_EQ(got.RecordsCount, int(records().size()));
    EXPECT_EQ(got.DailyReportCount, 10);
    EXPECT_EQ(got.RamResetCount, 2);
    EXPECT_EQ(got.PTUChangeCount, 2);
    EXPECT_EQ(got.CurrencyChangeCount, 2);
    EXPECT_EQ(got.FiscalizationDate, DateTime::fromQDateTime(QDateTime(QDate(2024, 1, 2), QTime(8, 0))));
    EXPECT_EQ(got.FiscalCloseDate, 0);
    EXPECT_EQ(got.CurrencyName, "EUR");
    EXPECT_EQ(got.LogCount, 12);
    EXPECT_EQ(got.MaxRecordedDataSize, 2000000);
    EXPECT_EQ(got.ProducerOptions, 0);

    // A printer that does not know the second query: its nine fields are -1.
    PrinterScenario older = scenario;
    // The copy keeps the link's R58 setting so that the emulator still answers in the framing the
    // driver expects.
    older.device.answersSummary2 = false;
    older.device.r58 = GetParam().r58;
    emulator().setScenario(older);
    // The second query gets no answer at all, so a short timeout keeps the wait short.
    link->setReplyTimeout(400);
    // The first query still answers, so its fields keep their values and only the nine fields of
    // the second query become -1.
    const TFiscalMemoryInfo part = printer().ReadFiscalMemoryInfo();
    EXPECT_EQ(part.DailyReportCount, 10);
    for (qint32 v : {part.LogCount, part.MaxLogCount, part.ConcessionCount, part.ConcessionGroupCount,
                     part.ServiceInspectionCount, part.MaxServiceInspectionCount, part.RecordedDataSize,
                     part.MaxRecordedDataSize, part.ProducerOptions})
        EXPECT_EQ(v, -1);
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST_P(ReadOut, WholeMemoryByNumberForEveryPacketVersion)
{
    // Version 6 is checked as well: it goes out with the code of version 5, and the emulator
    // reports packet version 5.
    for (int version = 0; version <= 6; ++version) {
        SCOPED_TRACE(version);
        // Before any record is read FMEOF is false. After the whole memory it is true.
        printer().FMSetFirstRecord("1", version);
        EXPECT_FALSE(printer().FMEOF());
        const auto got = readAll(printer(), RFMRecord(), records());
        EXPECT_TRUE(printer().FMEOF());
        ASSERT_FALSE(emulator().requests().isEmpty());
        expectSame(got, 0);
        // Version 6 goes out with the code of version 5. The first request must be that code
        // followed by "#s1/", its checksum and the frame end.
        const QByteArray code = PrinterProtocol::PositionByNumberCodes[std::min(version, 5)];
        const QByteArray text = code + "#s1/";
        EXPECT_EQ(emulator().requests().first().raw,
                  "\x1bP" + text + PrinterProtocol::hexByte(PrinterProtocol::frameChecksum(text)) + "\x1b\\");
        EXPECT_EQ(emulator().packetVersion(), std::min(version, 5));
        emulator().clearRequests();
    }
    // From the middle: the events between report 6 and report 7 come first.
    printer().FMSetFirstRecord("7", 3);
    const size_t from = afterReport(6);
    expectSame(readAll(printer(), bufferBefore(from), std::vector<RFMRecord>(records().begin() + long(from), records().end())), from);
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST_P(ReadOut, WholeMemoryByDateForEveryPacketVersion)
{
    for (int version = 0; version <= 5; ++version) {
        SCOPED_TRACE(version);
        // The date goes out as year, month, day, hour, minute and second, and positioning at the
        // first of January of the scenario's year reads the whole memory.
        printer().FMSetFirstRecord("24", "1", "1", "0", "0", "0", version);
        expectSame(readAll(printer(), RFMRecord(), records()), 0);
        EXPECT_EQ(emulator().packetVersion(), version);
        emulator().clearRequests();
    }
    // From 15 January: the change of rate B at 6:00 is the first record.
    printer().FMSetFirstRecord("24", "1", "15", "0", "0", "0", 4);
    ASSERT_TRUE(waitForRequests(emulator(), 1));
    // The date parameters follow the version's code and precede "#s".
    EXPECT_EQ(emulator().requests().first().text.left(18), "55;24;1;15;0;0;0#s");
    size_t from = 0;
    // Finds the first change of rates dated the 15th, which the positioning must reach first.
    while (from < records().size() && !(records()[from].RecordType == fmrtPTUChange && records()[from].Day == "15"))
        ++from;
    ASSERT_LT(from, records().size()) << "the scenario has no change of rates on the 15th";
    expectSame(readAll(printer(), bufferBefore(from),
                       std::vector<RFMRecord>(records().begin() + long(from), records().end())),
               from);
}

TEST_P(ReadOut, EndOfDataIsAnsweredForEver)
{
    // Report 11 comes after the scenario's last daily report, so the first read answers end of
    // data.
    printer().FMSetFirstRecord("11", 2);
    // The buffer starts as the last record so that end of data can be seen keeping its date.
    RFMRecord r = records().back();
    printer().FMReadRecord(r, false, false);
    EXPECT_EQ(r.RecordType, fmrtEndOfData);
    EXPECT_TRUE(printer().FMEOF());
    EXPECT_EQ(r.Day, records().back().Day);
    // Reading past the end keeps answering end of data, and FMEOF stays true.
    printer().FMReadRecord(r, false, false);
    EXPECT_TRUE(printer().FMEOF());
}

TEST_P(ReadOut, ReadAgainRepeatsTheLastRecord)
{
    positionAt("1", 3);
    RFMRecord first, again;
    printer().FMReadRecord(first, false, false);
    // With the last argument true the driver asks for the same record again as a separate request,
    // and the answer must match the first.
    printer().FMReadRecord(again, false, true);
    EXPECT_TRUE(recordDifferences(first, again).isEmpty());
    EXPECT_EQ(emulator().commands().last(), "37#s");
}

TEST_P(ReadOut, WrongChecksumShowsItsBoxAndTheRecordIsUsed)
{
    positionAt("1", 3);
    const int k = 4; // the fifth record
    // The positioning is already counted, so request count + 1 reads record 0 and count + 1 + k
    // reads record k.
    emulator().addFault(FiscalPrinterEmulator::Fault::WrongChecksum, emulator().requestCount() + 1 + k);
    const QByteArray answer = emulator().recordAnswer(k);
    // The last two characters of the record's answer are its checksum. The emulator sends it XORed
    // with BadChecksumMask, so the box names the wrong value first and the right one second.
    const QByteArray good = answer.right(2);
    const QByteArray bad =
        PrinterProtocol::hexByte(quint8(good.toUInt(nullptr, 16)) ^ FiscalPrinterEmulator::BadChecksumMask);
    ui.expectBox(QStringLiteral("Błędna suma kontrolna (jest ") + QLatin1StringView(bad) + QStringLiteral(" a powinno być ")
                 + QLatin1StringView(good) + QStringLiteral(")."));
    // The record with the wrong checksum is still kept, so the whole read-out matches.
    expectSame(readAll(printer(), RFMRecord(), records()), 0);
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
    ASSERT_EQ(ui.boxes().size(), 1);
    EXPECT_EQ(ui.boxes().first().icon, MsgIcon::Information);
}

TEST_P(ReadOut, GarbledDigitIsUsedAfterTheChecksumBox)
{
    positionAt("1", 3);
    // Request 4 reads the third record (the first daily report): its year "24" becomes "29".
    emulator().addFault(FiscalPrinterEmulator::Fault::Garbled, 4, 1, 7);
    ui.expectBox(QStringLiteral("Błędna suma kontrolna"));
    RFMRecord r;
    for (int i = 0; i < 3; ++i)
        printer().FMReadRecord(r, false, false);
    // The garbled third record is still returned with its report number, carrying the changed
    // year.
    EXPECT_EQ(r.RecordType, fmrtNewDailyReport2013);
    EXPECT_EQ(r.Year, "29");
    EXPECT_EQ(r.ReportNumber, "1");
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
}

TEST_P(ReadOut, SilentDeviceEndsInTheTimeOutError)
{
    link->setReplyTimeout(500);
    positionAt("1", 3);
    // The first two reads after the positioning are answered and the third is not, so exactly two
    // records arrive.
    emulator().addFault(FiscalPrinterEmulator::Fault::Silent, emulator().requestCount() + 3, -1);
    QElapsedTimer t;
    t.start();
    RFMRecord r;
    int read = 0;
    try {
        for (; read < 100; ++read)
            printer().FMReadRecord(r, false, false);
        FAIL() << "a silent printer gave records";
    } catch (const EPX280CommError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Przekroczony został maksymalny czas transferu danych."));
    }
    EXPECT_EQ(read, 2);
    // The read ends after one reply timeout instead of retrying without end.
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST_P(ReadOut, AnswerCutShortEndsInTheTimeOutError)
{
    link->setReplyTimeout(500);
    positionAt("1", 3);
    // Cuts the answer to the first read after the positioning.
    emulator().addFault(FiscalPrinterEmulator::Fault::CutShort, emulator().requestCount() + 1, 1, 1);
    RFMRecord r;
    EXPECT_THROW(printer().FMReadRecord(r, false, false), EPX280CommError);
    // The printer goes on; the next request gets its whole answer.
    printer().FMReadRecord(r, false, true);
    EXPECT_EQ(r.RecordType, fmrtFirstCurrencySet);
}

TEST_P(ReadOut, EscEndsAReadOutWithTheUserBreak)
{
    // Slows every reply so that the read-out is still running when Esc comes 150 ms in.
    link->peer.setReplyDelay(40);
    positionAt("1", 3);
    const bool tcp = GetParam().link == Link::Tcp;
    // Over TCP the cancel ends in an error box with no question. Over a pseudo-terminal the driver
    // first asks whether to stop, and the box is answered Yes.
    if (tcp)
        ui.expectBox(QStringLiteral("Błędna komunikacja z drukarką przerwana przez użytkownika"));
    else
        ui.expectBox(QStringLiteral("Czy rzeczywiście chcesz przerwać transmisję?"), mrYes);
    std::atomic<bool> done{false};
    std::thread esc([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        // `done` stops the thread from cancelling a read-out that has already ended.
        if (!done)
            ui.cancel().set();
    });
    RFMRecord r;
    int read = 0;
    try {
        for (; read < 1000 && !printer().FMEOF(); ++read)
            printer().FMReadRecord(r, false, false);
        ADD_FAILURE() << "Esc did not end the read-out";
    } catch (const FiscalPrinter::ECommError &e) {
        EXPECT_TRUE(tcp);
        EXPECT_EQ(e.message(), QStringLiteral("Błędna komunikacja z drukarką przerwana przez użytkownika"));
        ASSERT_EQ(ui.boxes().size(), 1);
        EXPECT_EQ(ui.boxes().first().caption, FiscalPrinter::CommErrorCaption);
    } catch (const EPX280CommError &e) {
        EXPECT_FALSE(tcp);
        EXPECT_EQ(e.message(), QStringLiteral("Komunikacja została przerwana przez użytkownika."));
        ASSERT_EQ(ui.boxes().size(), 1);
        EXPECT_EQ(ui.boxes().first().icon, MsgIcon::Question);
    }
    done = true;
    esc.join();
    EXPECT_TRUE(printer().UserCancel());
    // The cancel must stop the read-out before all records have been read.
    EXPECT_LT(read, int(records().size()));
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
}

// The printer answers the second summary query ("8$i") later than the
// driver waits, which takes its silence for an older printer; the answer then
// comes in place of the first record, alone or in one write with it. No
// record is read from it: the reading ends with the error that says so.
TEST_P(ReadOut, ALateSummaryAnswerIsNeverTakenForARecord)
{
    using J = FiscalPrinterEmulator::Joined;
    for (const J joined : {J::Alone, J::WithNext}) {
        SCOPED_TRACE(joined == J::Alone ? "alone" : "with the first record");
        // Destroys the previous link before building the next, so two links never exist at once.
        link.reset();
        link = std::make_unique<PrinterLink>(GetParam().link, GetParam().r58);
        // Shorter than the delay of the late answer, so the driver gives up on the second query
        // and ProducerOptions becomes -1.
        link->setReplyTimeout(300);
        // So late that it comes after the positioning, which drops what is on the line.
        emulator().setLateAnswers(2, 1300, joined, "$i");
        EXPECT_EQ(printer().ReadFiscalMemoryInfo().ProducerOptions, -1);
        // A long timeout lets the first read wait for the late answer instead of timing out.
        link->setReplyTimeout(5000);
        positionAt("0", 3);
        RFMRecord r;
        try {
            printer().FMReadRecord(r, false, false);
            ADD_FAILURE() << "taken for a record of kind " << r.RecordType;
        } catch (const EPX280CommError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Drukarka przysłała zamiast rekordu pamięci fiskalnej inną "
                                                  "odpowiedź (zapewne spóźnioną odpowiedź na wcześniejsze "
                                                  "polecenie). Transmisję przerwano; spróbuj ponownie."));
        }
    }
    EXPECT_TRUE(ui.boxes().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Links, ReadOut, ::testing::ValuesIn(kAllLinks), linkName);

// ---- R58 packets ----------------------------------------------------------------------

namespace {

class R58ReadOut : public ::testing::TestWithParam<Link>
{
protected:
    // Positions at record 1 with version 3 and compares every record with want, field by field.
    void read(PrinterLink &l, const std::vector<RFMRecord> &want)
    {
        l.printer.FMSetFirstRecord("1", 3);
        const auto got = readAll(l.printer, RFMRecord(), want);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(recordDifferences(got[i], want[i]).isEmpty())
                << "record " << i << ": " << recordDifferences(got[i], want[i]).join(QStringLiteral(", ")).toStdString();
    }

    HeadlessUi ui;
    ConfigTimeoutGuard timeoutGuard;
};

} // namespace

TEST_P(R58ReadOut, PacketsOfTheOtherChannelAreSkipped)
{
    PrinterLink l(GetParam(), true);
    // Every answer from the first request on is preceded by a packet of another channel, which the
    // driver must pass over.
    l.emulator.addFault(FiscalPrinterEmulator::Fault::OtherChannelFirst, 1, -1);
    EXPECT_EQ(l.printer.ReadPrinterUniqueNo(), "ABC1234567890");
    quint8 status = 0;
    l.printer.ReadStatusByte(PrinterProtocol::ENQ, status);
    EXPECT_EQ(status, 0x68);
    read(l, PrinterScenario::standard().records);
}

TEST_P(R58ReadOut, AnAnswerOnTheOtherChannelOnlyEndsInTheTimeOutError)
{
    PrinterLink l(GetParam(), true);
    l.setReplyTimeout(500);
    l.printer.FMSetFirstRecord("1", 3);
    ASSERT_TRUE(waitForRequests(l.emulator, 1));
    // Only the first read after the positioning is answered, and only on another channel. The
    // driver must drop that answer and time out within the 500 ms reply timeout.
    l.emulator.addFault(FiscalPrinterEmulator::Fault::OtherChannelOnly, 2, -1);
    QElapsedTimer t;
    t.start();
    RFMRecord r;
    try {
        l.printer.FMReadRecord(r, false, false);
        FAIL() << "a record of the other channel was taken";
    } catch (const EPX280CommError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Przekroczony został maksymalny czas transferu danych."));
    }
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST_P(R58ReadOut, DC2InsideTheDataStaysData)
{
    PrinterScenario s = PrinterScenario::standard();
    int changed = 0;
    for (RFMRecord &r : s.records)
        if (!r.ECopyCRC.isEmpty()) {
            // Puts the bytes that begin an R58 packet inside a text field. The read-out must
            // return them as part of the text.
            r.ECopyCRC.insert(2, "\x12\x0c\x05");
            ++changed;
        }
    ASSERT_GT(changed, 0) << "no record carries a text to put the packet start in";
    PrinterLink l(GetParam(), true, s);
    read(l, s.records);
}

TEST_P(R58ReadOut, PacketsCutAnywhereGiveTheSameRecords)
{
    // With small packets a header falls between ESC and '\' and inside every field.
    for (int size : {1, 2, 3, 7, 64}) {
        SCOPED_TRACE(size);
        PrinterLink l(GetParam(), true);
        // A frame may be split into packets of any size, down to one byte.
        l.emulator.setR58PacketSize(size);
        read(l, PrinterScenario::standard().records);
        // After the read-out, a plain query over the same packets still answers.
        EXPECT_EQ(l.printer.ReadPrinterUniqueNo(), "ABC1234567890");
    }
}

INSTANTIATE_TEST_SUITE_P(Links, R58ReadOut, ::testing::Values(Link::Pty, Link::Tcp),
                         [](const ::testing::TestParamInfo<Link> &i) {
                             return std::string(i.param == Link::Pty ? "Pty" : "Tcp");
                         });

// ---- replies in pieces --------------------------------------------------------------------

TEST(ReadOutInPieces, RepliesThatComeInSmallPiecesAreCollectedWhole)
{
    HeadlessUi ui;
    for (const LinkCase c : kAllLinks) {
        SCOPED_TRACE(linkName({c, 0}));
        PrinterLink l(c.link, c.r58);
        // Each frame arrives in small pieces, with ESC 'P' alone as the first piece.
        l.peer.setChunking(2, 1); // the first piece of a frame is ESC 'P' alone
        EXPECT_EQ(l.printer.ReadPrinterUniqueNo(), "ABC1234567890");
        l.printer.FMSetFirstRecord("1", 3);
        const auto want = PrinterScenario::standard().records;
        // Reading four records is enough to see multi-piece frames put back together.
        const auto got = readAll(l.printer, RFMRecord(), want, 4);
        ASSERT_EQ(got.size(), 4u);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(recordDifferences(got[i], want[i]).isEmpty()) << i;
    }
}

// ---- the older layouts and the Macedonian printer -----------------------------------------------

namespace {

// The next record of a memory: what the previous one left, a new kind and date.
RFMRecord nextRecord(const std::vector<RFMRecord> &before, TFMRecordType kind, int day, int hour)
{
    // Starts from the previous record so that fields not set here carry forward, as they do in a
    // read-out. Year and month are fixed.
    RFMRecord r = before.empty() ? RFMRecord() : before.back();
    r.RecordType = kind;
    r.Year = "24";
    r.Month = "3";
    r.Day = QByteArray::number(day);
    r.Hour = QByteArray::number(hour);
    r.Minute = "0";
    r.Second = "0";
    return r;
}

void setTotals(RFMRecord &r, const char *base)
{
    // With base "1." the totals are "1.A" to "1.G", so a value read into the wrong letter is seen.
    for (char c = 'A'; c <= 'G'; ++c)
        r.Total[c] = QByteArray(base) + c;
}

} // namespace

TEST(OlderLayouts, EveryOldKindThroughEveryLink)
{
    HeadlessUi ui;
    std::vector<RFMRecord> m;
    m.push_back(nextRecord(m, fmrtSaleInit, 1, 8));
    RFMRecord ptu = nextRecord(m, fmrtPTUChange, 1, 9);
    for (char c = 'A'; c <= 'G'; ++c)
        ptu.PTU[c] = QByteArray::number(20 + (c - 'A')) + ".00";
    m.push_back(ptu);
    m.push_back(nextRecord(m, fmrtCurrencyDeclaration, 1, 10)); // its currency is not kept
    RFMRecord std1 = nextRecord(m, fmrtStdDailyReport, 1, 21);
    std1.ReceiptCount = "12";
    std1.CancelledReceiptCount = "1";
    std1.DBChangeCount = "3";
    std1.CancelledReceiptTotal = "4.50";
    setTotals(std1, "1.");
    m.push_back(std1);
    m.push_back(nextRecord(m, fmrtUnknown, 2, 7)); // a code the driver does not know
    RFMRecord phm = nextRecord(m, fmrtPhmDailyReport, 2, 21);
    phm.ValuationCount = "4";
    phm.TotalPayment = "99.90";
    setTotals(phm, "2.");
    m.push_back(phm);
    RFMRecord reset = nextRecord(m, fmrtRAMReset, 3, 6);
    reset.ResetReason = "1";
    reset.ResetNumber = "7";
    m.push_back(reset);
    // The unknown record: only its kind is written, its date stays the previous one.
    m[4].Year = m[3].Year, m[4].Day = m[3].Day, m[4].Hour = m[3].Hour;

    for (const LinkCase c : kAllLinks) {
        SCOPED_TRACE(linkName({c, 0}));
        PrinterLink l(c.link, c.r58, PrinterScenario::fromRecords(m));
        // Version 0 positioning reads these layouts as well.
        l.printer.FMSetFirstRecord("1", 0);
        const auto got = readAll(l.printer, RFMRecord(), m);
        ASSERT_EQ(got.size(), m.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(recordDifferences(got[i], m[i]).isEmpty())
                << i << ": " << recordDifferences(got[i], m[i]).join(QStringLiteral(", ")).toStdString();
    }
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST(OlderLayouts, MacedonianPrinter)
{
    HeadlessUi ui;
    std::vector<RFMRecord> m;
    RFMRecord ptu = nextRecord(m, fmrtPTUChange, 1, 9);
    // Only six letters are set, since the Macedonian layouts carry A to F.
    for (char c = 'A'; c <= 'F'; ++c)
        ptu.PTU[c] = QByteArray::number(5 + (c - 'A')) + ".00";
    m.push_back(ptu);
    RFMRecord d = nextRecord(m, fmrtMacedonianDailyReport, 1, 21);
    d.ReportNumber = "1";
    for (char c = 'A'; c <= 'F'; ++c)
        d.Total[c] = QByteArray::number(c - 'A') + ".10";
    d.CancelledReceiptTotal = "0.00";
    d.ReceiptTotal = "15.60";
    d.TotalTax = "1.20";
    d.ReceiptCount = "6";
    d.PrintoutCount = "8";
    d.CancelledReceiptCount = "0";
    d.LastReceipt = "6";
    d.ReturnReceiptCount = "1";
    m.push_back(d);
    RFMRecord n = nextRecord(m, fmrtNewMacedonianDailyReport, 2, 21);
    n.ReportNumber = "2";
    n.ReturnReceiptTotal = "3.00";
    n.MacedonianReturnReceiptTotal = "1.50";
    n.MacedonianReturnReceiptCount = "2";
    m.push_back(n);

    PrinterScenario s = PrinterScenario::fromRecords(m);
    s.device.macedonian = true;
    PrinterLink l(Link::Pty, false, s);
    // Both the emulator and the driver must be in Macedonian mode for these layouts to be written
    // and read.
    l.printer.SetPrinterVersion(pvMacedonian);
    l.printer.FMSetFirstRecord("1", 0);
    RFMRecord buffer;
    // Letter G of the buffer is not touched by any Macedonian record, so its value must survive
    // every read.
    buffer.PTU['G'] = "untouched";
    buffer.Total['G'] = "untouched";
    const auto got = readAll(l.printer, buffer, m);
    ASSERT_EQ(got.size(), m.size());
    for (size_t i = 0; i < got.size(); ++i) {
        RFMRecord want = m[i];
        want.PTU['G'] = want.Total['G'] = "untouched"; // the Macedonian layouts have six letters
        EXPECT_TRUE(recordDifferences(got[i], want).isEmpty())
            << i << ": " << recordDifferences(got[i], want).join(QStringLiteral(", ")).toStdString();
    }
}
