// The electronic-copy download "@EP" end to end against the printer
// emulator: media lists, cache and daily report files byte for byte, the
// requests on the wire, retries, gaps and the second pass, a printer that goes
// silent, Esc, the first report of a date range, and refused names.
#include "foundation/Exceptions.h"
#include "printer/ECopyPackets.h"
#include "tests/printer/ECopyRig.h"

#include <algorithm>

using namespace ecopytest;

// ---- packets --------------------------------------------------------------------------------

TEST(ECopyPackets, DataFieldsDecode)
{
    struct Case
    {
        QByteArray field;
        TDataFormat format;
        QByteArray data;
    };
    const Case cases[] = {
        {"A\x86-B", dfMixed, "A\rB"},
        {"\x86\xA6", dfMixed, "\x86"},
        {QByteArray("\x86 ", 2), dfMixed, QByteArray(1, '\0')},
        {"AB\x86", dfMixed, "AB"},  // an escape at the very end is dropped
        {"0d0A", dfHex, "\r\n"},
        {"ABC", dfHex, "\xAB"},     // an odd last digit is ignored
        {"", dfHex, ""},
        {"414243", TDataFormat(3), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field.toHex().toStdString());
        EXPECT_EQ(TFPrinter::ExtractData(c.field, c.format), c.data);
    }
    EXPECT_THROW(TFPrinter::ExtractData("4G", dfHex), EConvertError);
}

TEST(ECopyPackets, PacketFields)
{
    const ECopyPackets::Packet p = ECopyPackets::parse(frame("1@EP7/1/0057.txt\r12/900/A\x86-B\r", true));
    EXPECT_EQ(p.number, 7);
    EXPECT_EQ(p.endMark, 1);
    EXPECT_EQ(p.fileName, "0057.txt");
    EXPECT_EQ(p.data, "A\x86-B");
    // The packet number must be a number (it tells a copy from the next packet); so must the end mark.
    EXPECT_THROW(ECopyPackets::parse(frame("@EPx/1/a\r0/0/\r", true)), EConvertError);
    EXPECT_THROW(ECopyPackets::parse(frame("@EP1//a\r0/0/\r", true)), EConvertError);
}

// ---- downloads ------------------------------------------------------------------------------

class ECopyDownload : public ::testing::TestWithParam<LinkCase>
{
};

TEST_P(ECopyDownload, MediaListsCacheAndReportsArriveByteForByte)
{
    HeadlessUi ui;
    ECopyRig rig(GetParam().link, GetParam().r58);
    rig.server.setReportFile(1234, everyByte(9)); // another hundreds folder; every byte escaped or not
    rig.server.setReportFile(100, rig.server.reportFile(2));
    rig.server.setReportFile(2143, rig.server.reportFile(3));
    rig.server.setReportFile(57, everyByte(2));
    TFPrinter &p = rig.printer();
    QList<qint64> progress;
    p.SetOnProgressCallback([&progress](qint64 total, qint64 speed) {
        progress << total;
        EXPECT_GE(speed, 0);
    });

    for (const QByteArray name : {"id.txt", "idhist.txt"}) {
        ASSERT_TRUE(p.ECopyGetFile(name, rig.folder + QLatin1StringView(name), QByteArray(), false)) << name.data();
        EXPECT_EQ(readFile(rig.folder + QLatin1StringView(name)), rig.server.rootFile(name));
    }
    progress.clear();
    ASSERT_TRUE(p.ECopyGetFile("cache.txt", rig.folder + QStringLiteral("cache.txt"), QByteArray(), true));
    EXPECT_EQ(readFile(rig.folder + QStringLiteral("cache.txt")), rig.server.cache());
    // The progress counts each download by name from its start, up to the packet before the last.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_TRUE(std::is_sorted(progress.cbegin(), progress.cend()));
    EXPECT_LT(progress.last(), rig.server.cache().size());
    EXPECT_EQ(p.DataTransfered(), progress.last());

    Config().BigPackets = true;
    // A printer out of fiscal mode keeps its reports as "%4.4d.txt" on drive
    // 1:, one in fiscal mode as "%4.4d.bz" on drive 2:; asked on the other
    // drive for the other name, it has no such file.
    const struct
    {
        int no;
        bool printerFiscal, askedFiscal;
        QString stored; // empty: not delivered
    } reports[] = {{1, false, false, QStringLiteral("0001/0001.txt")},
                   {3, false, false, QStringLiteral("0001/0003.txt")},
                   {100, false, false, QStringLiteral("0100/0100.txt")},
                   {1234, false, false, QStringLiteral("1200/1234.txt")},
                   {2143, false, false, QStringLiteral("2100/2143.txt")},
                   {57, true, true, QStringLiteral("0001/0057.bz")},
                   {58, true, false, {}},
                   {58, false, true, {}}};
    rig.server.setReportFile(58, everyByte(1));
    for (const auto &r : reports) {
        SCOPED_TRACE(r.no);
        rig.l.emulator.setStatusByte(r.printerFiscal ? kFiscalStatus : kNonFiscalStatus);
        QString file;
        ASSERT_EQ(p.ECopyGetFileByNo(r.no, rig.folder, r.askedFiscal, file, UN, false), !r.stored.isEmpty());
        if (r.stored.isEmpty()) {
            EXPECT_TRUE(file.isEmpty());
            EXPECT_FALSE(p.LastECopyError().isEmpty());
            continue;
        }
        EXPECT_TRUE(p.LastECopyError().isEmpty());
        EXPECT_EQ(file, rig.folder + r.stored);
        EXPECT_EQ(readFile(file), rig.server.reportFile(r.no));
    }
    rig.l.emulator.setStatusByte(kNonFiscalStatus);
    EXPECT_FALSE(QFileInfo::exists(rig.folder + QStringLiteral("0001/0058.txt")));
    EXPECT_FALSE(QFileInfo::exists(rig.folder + QStringLiteral("0001/0058.bz")));
    // The short form of the unique number and the printer's internal copy.
    QString file;
    ASSERT_TRUE(p.ECopyGetFileByNo(2, rig.folder, false, file, ConvertUniqueNo(UN), true));
    EXPECT_EQ(readFile(file), rig.server.reportFile(2));

    // The requests as they went out (checksums checked by the emulator).
    const auto reqs = ecopyRequests(rig.l.emulator);
    QList<QByteArray> starts;
    for (const auto &r : reqs) {
        EXPECT_TRUE(r.checksumOk) << r.text.data();
        if (r.tail.startsWith("0/"))
            starts << r.text.chopped(2);
    }
    EXPECT_EQ(starts, (QList<QByteArray>{
                          "0@EP0/5/\rid.txt\r\r1/",
                          "0@EP0/5/\ridhist.txt\r\r1/",
                          "0;1;0@EP0/7/\r0\r99999999\r1/",
                          "1@EP0/5/1:-BC12345.678\\0001\r0001.txt\r\r1/",
                          "1@EP0/5/1:-BC12345.678\\0001\r0003.txt\r\r1/",
                          "1@EP0/5/1:-BC12345.678\\0100\r0100.txt\r\r1/",
                          "1@EP0/5/1:-BC12345.678\\1200\r1234.txt\r\r1/",
                          "1@EP0/5/1:-BC12345.678\\2100\r2143.txt\r\r1/",
                          "1@EP0/5/2:-BC12345.678\\0001\r0057.bz\r\r1/",
                          "1@EP0/5/1:-BC12345.678\\0001\r0058.txt\r\r1/",
                          "1@EP0/5/2:-BC12345.678\\0001\r0058.bz\r\r1/",
                          "1@EP0/5/1:" + ConvertUniqueNo(UN).left(8) + "." + ConvertUniqueNo(UN).mid(8) + "\\0001\r0002.txt\r\r1/",
                      }));
    // Next in a file transfer, and next in the cache transfer.
    EXPECT_TRUE(std::any_of(reqs.cbegin(), reqs.cend(), [](const auto &r) { return r.text.chopped(2) == "0@EP1/5/\r\r\r1/"; }));
    EXPECT_TRUE(std::any_of(reqs.cbegin(), reqs.cend(), [](const auto &r) { return r.text.chopped(2) == "0;1;0@EP1/7/\r\r\r1/"; }));
    for (const auto &t : rig.server.transfers())
        EXPECT_EQ(t.agains, 0);
    EXPECT_TRUE(ui.boxes().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Links, ECopyDownload, ::testing::ValuesIn(kAllLinks), linkName);

// ---- faults ---------------------------------------------------------------------------------------

class ECopyFaults : public ::testing::TestWithParam<LinkCase>
{
};

TEST_P(ECopyFaults, APacketThatFailsIsAskedAgain)
{
    HeadlessUi ui;
    struct Case
    {
        const char *what;
        QList<std::tuple<ECopyServer::Fault, int, int>> faults; // fault, chunk, times
        int agains;
    };
    const Case cases[] = {
        {"dropped three times", {{ECopyServer::Fault::Drop, 1, 3}}, 3},
        {"bad checksum on the first packet", {{ECopyServer::Fault::BadChecksum, 0, 2}}, 2},
        {"one of each", {{ECopyServer::Fault::BadChecksum, 2, 1}, {ECopyServer::Fault::Drop, 3, 1}}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ECopyRig rig(GetParam().link);
        rig.l.setReplyTimeout(400);
        for (const auto &[f, chunk, times] : c.faults)
            rig.server.addFault(f, chunk, times);
        QString file;
        const bool ok = rig.printer().ECopyGetFileByNo(1, rig.folder, false, file, UN, false);
        ASSERT_TRUE(ok);
        EXPECT_EQ(readFile(file), rig.server.reportFile(1));
        const auto transfers = rig.server.transfers();
        ASSERT_EQ(transfers.size(), 1); // no second pass
        EXPECT_EQ(transfers[0].agains, c.agains);
    }
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST_P(ECopyFaults, PacketsLostFourTimesAreFilledInTheSecondPass)
{
    HeadlessUi ui;
    ECopyRig rig(GetParam().link);
    rig.l.setReplyTimeout(400);
    rig.server.setReportFile(7, everyByte(12));
    rig.server.addFault(ECopyServer::Fault::Drop, 2, 4, dfMixed);
    rig.server.addFault(ECopyServer::Fault::BadChecksum, 5, 4, dfMixed);
    QString file;
    ASSERT_TRUE(rig.printer().ECopyGetFileByNo(7, rig.folder, false, file, UN, false));
    EXPECT_EQ(readFile(file), rig.server.reportFile(7));
    const auto transfers = rig.server.transfers();
    ASSERT_EQ(transfers.size(), 2);
    EXPECT_EQ(transfers[0].format, int(dfMixed));
    EXPECT_EQ(transfers[1].format, int(dfHex));
    // The second pass starts in hex; its next requests still carry format 1.
    const auto reqs = ecopyRequests(rig.l.emulator);
    const auto hexStart = std::find_if(reqs.cbegin(), reqs.cend(), [](const auto &r) { return r.tail.startsWith("0/") && r.tail.endsWith("\r2/"); });
    ASSERT_NE(hexStart, reqs.cend());
    EXPECT_EQ(hexStart->text.chopped(2), "0@EP0/5/1:-BC12345.678\\0001\r0007.txt\r\r2/");
    EXPECT_EQ(std::next(hexStart)->text.chopped(2), "0@EP1/5/\r\r\r1/");

    // The cache has no second pass: the transfer fails and the stored cache stays.
    const QString cache = rig.folder + QStringLiteral("cache.txt");
    writeFile(cache, "the earlier cache");
    rig.server.addFault(ECopyServer::Fault::Drop, 0, 4);
    EXPECT_FALSE(rig.printer().ECopyGetFile("cache.txt", cache, QByteArray(), true));
    EXPECT_EQ(readFile(cache), "the earlier cache");
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST_P(ECopyFaults, TransfersThatFailStoreNothing)
{
    HeadlessUi ui;
    ECopyRig rig(GetParam().link);
    rig.l.setReplyTimeout(400);
    rig.server.setReportFile(5, QByteArray()); // a file without data
    struct Case
    {
        const char *what;
        int report;
        std::function<void(ECopyServer &)> fault;
        const char *reason; // what the driver says of it
        bool begun;         // the printer began to send the file (its "no such file" answer is no beginning)
        bool notHeld;       // the printer said it has not got it: its answer to the start, under the file's name
    };
    const Case cases[] = {
        {"packet number is no number", 1, [](ECopyServer &s) { s.addFault(ECopyServer::Fault::BadNumber, 2, 1); },
         "odpowiedź drukarki nie dała się odczytać", true, false},
        {"the first answer does not parse", 1, [](ECopyServer &s) { s.addFault(ECopyServer::Fault::BadNumber, 0, 1); },
         "odpowiedź drukarki nie dała się odczytać", false, false},
        {"only empty packets", 5, [](ECopyServer &) {}, "drukarka nie ma tego pliku", false, true},
        {"no such report", 6, [](ECopyServer &) {}, "drukarka nie ma tego pliku", false, true},
        {"no such report, said under no name", 6, [](ECopyServer &s) { s.setNoAnswerName(); },
         "drukarka nie ma tego pliku", false, true},
        {"no such report, said of another file", 6, [](ECopyServer &s) { s.setAnswerName("0007.txt"); },
         "nie podając pliku", false, false},
        {"second pass cut otherwise", 2,
         [](ECopyServer &s) {
             s.addFault(ECopyServer::Fault::Drop, 1, 4, dfMixed);
             s.addFault(ECopyServer::Fault::EmptyData, 0, 1, dfHex);
         },
         "w innym podziale", true, false},
        // Filled by position, the first pass's packets would make a cut file.
        {"the first pass ends early, the second does not", 2,
         [](ECopyServer &s) {
             s.addFault(ECopyServer::Fault::Drop, 1, 4, dfMixed);
             s.addFault(ECopyServer::Fault::EndsFile, 2, 1, dfMixed);
         },
         "w innym podziale", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.fault(rig.server);
        QString file = QStringLiteral("unchanged");
        EXPECT_FALSE(rig.printer().ECopyGetFileByNo(c.report, rig.folder, false, file, UN, false));
        EXPECT_TRUE(rig.printer().LastECopyError().contains(QString::fromUtf8(c.reason)))
            << rig.printer().LastECopyError().toStdString();
        EXPECT_EQ(rig.printer().LastECopyBegun(), c.begun);
        EXPECT_EQ(rig.printer().LastECopyNotHeld(), c.notHeld);
        EXPECT_TRUE(file.isEmpty());
        EXPECT_FALSE(QFile::exists(rig.folder + QStringLiteral("0001/%1.txt").arg(c.report, 4, 10, QLatin1Char('0'))));
        rig.server.clearFaults();
    }
    EXPECT_TRUE(ui.boxes().isEmpty());
}

// The printer stops answering in the middle of a file, or before anything of
// it came: only a file some of which came is named as one being downloaded
// (the printer may not hold a file it never answered for).
TEST_P(ECopyFaults, APrinterThatGoesSilentEndsTheDownloadWithAnErrorAndTheStoredFileStays)
{
    HeadlessUi ui;
    const struct
    {
        int packets; // that come before the printer falls silent
        QString error;
    } cases[] = {
        {3, QStringLiteral("Drukarka przestała odpowiadać; pobieranie pliku 0001.txt zostało przerwane.")},
        {0, QStringLiteral("Drukarka przestała odpowiadać na pytanie o plik 0001.txt.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.packets);
        ECopyRig rig(GetParam().link);
        rig.l.setReplyTimeout(400);
        QString file;
        ASSERT_TRUE(rig.printer().ECopyGetFileByNo(1, rig.folder, false, file, UN, false));
        const QByteArray before = readFile(file);
        // The printer's copy changed since, and it stops answering.
        rig.server.setReportFile(1, everyByte(8));
        rig.server.goSilentAt(c.packets);
        const int sentBefore = int(ecopyRequests(rig.l.emulator).size());
        QString again = QStringLiteral("unchanged");
        try {
            rig.printer().ECopyGetFileByNo(1, rig.folder, false, again, UN, false);
            ADD_FAILURE() << "a silent printer passed for one without the file";
        } catch (const EPX280CommError &e) {
            EXPECT_EQ(e.message(), c.error);
        }
        EXPECT_EQ(rig.printer().LastECopyBegun(), c.packets > 0);
        EXPECT_EQ(again, QStringLiteral("unchanged"));
        EXPECT_EQ(readFile(file), before);
        // Bounded: the start, the packets that came, then for each of the
        // gaps in a row allowed, the next request and three more.
        const int sent = int(ecopyRequests(rig.l.emulator).size()) - sentBefore;
        EXPECT_EQ(sent, 1 + c.packets + ECopyMaxGapsInARow * (1 + ECopyRetries) - 1);
    }
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST_P(ECopyFaults, EscEndsADownload)
{
    const bool tcp = GetParam().link == Link::Tcp;
    for (const bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "the printer is silent" : "packets keep coming");
        HeadlessUi ui;
        ECopyRig rig(GetParam().link);
        // Waits long enough that only Esc can end this in time.
        rig.l.setReplyTimeout(20000);
        const QString stored = rig.folder + QStringLiteral("id.txt");
        writeFile(stored, "the earlier list");
        rig.server.setRootFile("id.txt", everyByte(6));
        if (tcp)
            ui.expectBox(QStringLiteral("Błędna komunikacja z drukarką przerwana przez użytkownika"));
        else
            ui.expectBox(QStringLiteral("Czy rzeczywiście chcesz przerwać transmisję?"), mrYes);
        std::thread esc;
        if (silent) {
            rig.server.goSilentAt(1);
            esc = std::thread([&ui] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                ui.cancel().set();
            });
        } else {
            rig.printer().SetOnProgressCallback([&ui](qint64, qint64) { ui.cancel().set(); });
        }
        bool ended = false;
        try {
            rig.printer().ECopyGetFile("id.txt", stored, QByteArray(), false);
        } catch (const FiscalPrinter::ECommError &) {
            ended = tcp;
        } catch (const EPX280CommError &e) {
            ended = !tcp && e.message() == QStringLiteral("Komunikacja została przerwana przez użytkownika.");
        }
        if (esc.joinable())
            esc.join();
        EXPECT_TRUE(ended);
        EXPECT_TRUE(rig.printer().UserCancel());
        EXPECT_EQ(readFile(stored), "the earlier list");
        EXPECT_TRUE(ui.pendingExpectations().isEmpty());
        if (!silent) { // Esc came after the first packet: no more than the one next request
            EXPECT_LE(ecopyRequests(rig.l.emulator).size(), 2);
        }
    }
}

// ---- the first report of a date range ----------------------------------------------------------

TEST_P(ECopyFaults, FirstReportOfADateRange)
{
    HeadlessUi ui;
    ECopyRig rig(GetParam().link);
    rig.l.setReplyTimeout(1000);
    ecopy::ECopyBuilder::Header h;
    h.reportNo = QStringLiteral("45");
    h.reportDate = QStringLiteral("16-02-2024 21:00");
    rig.server.setReportFile(45, ecopy::ECopyBuilder(h).bytes());
    const auto at = [](int m, int d) { return DateTime::fromQDateTime(QDateTime(QDate(2024, m, d), QTime(0, 0))); };
    struct Case
    {
        const char *what;
        TDateTime from, to;
        bool ok;
        int fromNo;
        QByteArray ecopyAsked; // the "@EP" request, when the electronic copy was asked
    };
    const Case cases[] = {
        // the fiscal memory decides by the first report of kind 2, 15 or 16
        {"report 3 (5 Jan) in the range", at(1, 3), at(1, 31), true, 3, {}},
        {"report 3 after the range", at(1, 3), at(1, 4), false, 0, {}},
        {"report 6 (22 Jan)", at(1, 10), at(1, 31), true, 6, {}},
        // no such report after the date: the electronic copy is asked
        {"the copy's report 45", at(2, 15), at(2, 20), true, 45, "0@EP0/1/\r15022024\r20022024\r1/"},
        {"no report in the copy", at(3, 1), at(3, 31), false, -1, "0@EP0/1/\r01032024\r31032024\r1/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rig.l.emulator.clearRequests();
        int fromNo = 99, toNo = 99;
        EXPECT_EQ(rig.printer().ECopyGetReportRange(c.from, c.to, fromNo, toNo), c.ok);
        EXPECT_EQ(fromNo, c.fromNo);
        EXPECT_EQ(toNo, 0);
        const auto reqs = ecopyRequests(rig.l.emulator);
        if (c.ecopyAsked.isEmpty()) {
            EXPECT_TRUE(reqs.isEmpty());
        } else {
            ASSERT_EQ(reqs.size(), 1);
            EXPECT_EQ(reqs[0].text.chopped(2), c.ecopyAsked);
        }
    }
    EXPECT_TRUE(ui.boxes().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Links, ECopyFaults, ::testing::ValuesIn(kPlainLinks), linkName);

TEST(ECopyStoring, AFileThatCannotBeStoredIsAnError)
{
    HeadlessUi ui;
    ECopyRig rig(Link::Tcp);
    // The folder must exist; a by-number download makes its hundreds folder itself.
    EXPECT_THROW(rig.printer().ECopyGetFile("id.txt", rig.folder + QStringLiteral("none/id.txt"), QByteArray(), false),
                 EFileError);
    writeFile(rig.folder + QStringLiteral("0001"), "a file where the hundreds folder belongs");
    QString file = QStringLiteral("unchanged");
    EXPECT_THROW(rig.printer().ECopyGetFileByNo(1, rig.folder, false, file, UN, false), EFileError);
    EXPECT_TRUE(file.isEmpty()); // names no file that was not stored
    EXPECT_EQ(readFile(rig.folder + QStringLiteral("0001")), "a file where the hundreds folder belongs");
    EXPECT_TRUE(ui.boxes().isEmpty());
}

// ---- refused text --------------------------------------------------------------------------------

TEST(ECopyRefusals, UnsafeNamesAndNumbersNeverReachTheCommandOrAPath)
{
    HeadlessUi ui;
    ECopyRig rig(Link::Pty);
    rig.l.setReplyTimeout(300);
    TFPrinter &p = rig.printer();
    QString file;
    const auto refused = [](const std::function<void()> &f) {
        try {
            f();
        } catch (const EUnsafeText &) {
            return true;
        }
        return false;
    };
    EXPECT_TRUE(refused([&] { p.ECopyGetFile("../id.txt", rig.folder + QStringLiteral("x"), QByteArray(), false); }));
    EXPECT_TRUE(refused([&] { p.ECopyGetFile("id.txt\r\x1b\\", rig.folder + QStringLiteral("x"), QByteArray(), false); }));
    EXPECT_TRUE(refused([&] { p.ECopyGetFile("id.txt", rig.folder + QStringLiteral("x"), "1:\r#u/", false); }));
    EXPECT_TRUE(refused([&] { p.ECopyGetFileByNo(1, rig.folder, false, file, "ABC/1234567890", false); }));
    EXPECT_TRUE(refused([&] { p.ECopyGetFileByNo(1, rig.folder, false, file, "ABC12345\r7890", false); }));
    EXPECT_EQ(rig.l.emulator.requestCount(), 0);
    // No unique number at all is no unsafe text: the folder is then only the drive, '.' and the hundreds.
    EXPECT_FALSE(p.ECopyGetFileByNo(1, rig.folder, false, file, "  ", false));
    ASSERT_EQ(ecopyRequests(rig.l.emulator).size(), 1);
    EXPECT_EQ(ecopyRequests(rig.l.emulator).first().text.chopped(2), "0@EP0/5/1:.\\0001\r0001.txt\r\r1/");

    // A name the printer sends for its file is checked before the file is taken.
    for (const QByteArray bad : {"../../.profile", "a\\b.txt", "..", "x/y"}) {
        SCOPED_TRACE(bad.data());
        rig.server.setAnswerName(bad);
        try {
            p.ECopyGetFile("id.txt", rig.folder + QStringLiteral("id.txt"), QByteArray(), false);
            ADD_FAILURE() << "took a file named " << bad.data();
        } catch (const EUnsafeText &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("niedozwoloną nazwę pliku"))) << e.what();
        }
        EXPECT_FALSE(QFile::exists(rig.folder + QStringLiteral("id.txt")));
    }
    rig.server.setAnswerName(QByteArray());
    EXPECT_TRUE(p.ECopyGetFile("id.txt", rig.folder + QStringLiteral("id.txt"), QByteArray(), false));
    EXPECT_TRUE(ui.boxes().isEmpty());
}
