// Packets that come late on the electronic-copy download "@EP", end to end
// against the printer emulator: a packet after its time-out (and so sent
// twice) and one later than the retries allow; the files and commands after
// them must meet their own answers.
#include "tests/printer/ECopyRig.h"

#include "tests/emulators/HubService.h"

#include <memory>

using namespace ecopytest;

// A packet that comes after the time-out has been asked for again, so the
// printer sends it twice: late, and once more as its answer to "again". The
// file must be the printer's file byte for byte (the second copy is no packet
// of its own), and nothing may stay on the line for the commands after it.
// The printer holds the packet until it has been asked again (once or
// twice), whatever the time: a busy machine may only ask more often.
class ECopyLatePacket : public ::testing::TestWithParam<LinkCase>
{
};

TEST_P(ECopyLatePacket, ASecondCopyOfALatePacketIsNotKeptAndLeavesTheLineClean)
{
    HeadlessUi ui;
    constexpr int timeout = 400;
    const QByteArray file = everyByte(6); // six packets of 256 bytes
    struct Case
    {
        const char *what;
        int chunk, gapMs; // gapMs: how long after the late packet the copy follows
        int agains;       // the "again"s the packet waits for
        bool lateSpoilt = false;  // the late packet itself fails its checksum
        int spoiltAnswer = 0;     // the answer to this request (from 1) is garbled on the line
    };
    const Case cases[] = {
        {"a packet in the middle", 2, 100, 1},
        {"its copy right behind it", 3, 0, 1},
        {"the first packet, asked again twice", 0, 100, 2},
        {"the last packet", 5, 100, 1},
        // start, next, next (late), again: the copy is the fourth answer
        {"the copy spoilt on the line", 2, 100, 1, false, 4},
        {"the late packet spoilt on the line", 2, 100, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ECopyRig rig(GetParam().link, GetParam().r58);
        rig.l.setReplyTimeout(timeout);
        rig.server.setReportFile(7, file);
        rig.server.setLateUntilRequests(c.agains, c.gapMs);
        rig.server.addFault(ECopyServer::Fault::Late, c.chunk, 1);
        if (c.lateSpoilt)
            rig.server.addFault(ECopyServer::Fault::BadChecksum, c.chunk, 1);
        if (c.spoiltAnswer)
            rig.l.emulator.addFault(FiscalPrinterEmulator::Fault::Garbled, c.spoiltAnswer);
        TFPrinter &p = rig.printer();
        QString stored, next;
        EXPECT_TRUE(p.ECopyGetFileByNo(7, rig.folder, false, stored, UN, false)) << p.LastECopyError().toStdString();
        const QByteArray got = readFile(stored);
        EXPECT_TRUE(got == file) << got.size() << " bytes stored of " << file.size();
        // The next file and the next command get their own answers.
        EXPECT_TRUE(p.ECopyGetFileByNo(1, rig.folder, false, next, UN, false)) << p.LastECopyError().toStdString();
        EXPECT_TRUE(readFile(next) == rig.server.reportFile(1));
        quint8 status = 0;
        p.ReadStatusByte(ENQ, status);
        EXPECT_EQ(status, kNonFiscalStatus);
        const auto transfers = rig.server.transfers();
        ASSERT_EQ(transfers.size(), 2);
        // A spoilt late packet is asked for once more; a busy machine may wait out more time-outs.
        EXPECT_GE(transfers[0].agains, c.agains + (c.lateSpoilt ? 1 : 0));
        // One answer per packet and per "again": nothing was asked past the end.
        EXPECT_EQ(transfers[0].packetsSent, 6 + transfers[0].agains);
        EXPECT_EQ(transfers[1].agains, 0);
        if (c.spoiltAnswer) { // the request whose answer was spoilt asked "again"
            EXPECT_TRUE(rig.l.emulator.requests().value(c.spoiltAnswer - 1).tail.startsWith("2/"));
        }
    }
    EXPECT_TRUE(ui.boxes().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Links, ECopyLatePacket, ::testing::ValuesIn(kAllLinks), linkName);

// A packet later than the retries allow is given up, yet the printer still
// sends it, and answers every "again" asked for it, after it. Whatever becomes
// of that file, those answers must not be taken by the files after it.
class ECopyPacketPastTheRetries : public ::testing::TestWithParam<LinkCase>
{
};

TEST_P(ECopyPacketPastTheRetries, TheFilesAfterItGetTheirOwnAnswers)
{
    HeadlessUi ui;
    constexpr int timeout = 300; // the packet is given up 4 time-outs after it was asked
    // Six packets: all different, so that a packet taken in the wrong place
    // shows; or all alike, so that only a wrong count of them does.
    const auto sixPackets = [](bool alike) {
        QByteArray file;
        for (int chunk = 0; chunk < 6; ++chunk)
            for (int i = 0; i < 256; ++i)
                file += char((i * 7 + (alike ? 0 : chunk * 31)) & 0xFF);
        return file;
    };
    // When the late packet comes, by what the program has done (not by the
    // time, which a busy machine stretches on either side).
    enum class Comes {
        WhileReadOff, // given up, the line read off before anything more is asked: the second pass fills its gap
        WithTheNext,  // with the answer to the request for the next packet, and is taken for it
    };
    struct Case
    {
        const char *what;
        int chunk;
        Comes comes;
        bool alike;
        bool fileWhole; // else it may be refused, but never stored wrong
        bool cache = false;
    };
    const Case cases[] = {
        {"a packet just past the retries", 2, Comes::WhileReadOff, false, true},
        {"the first packet just past the retries", 0, Comes::WhileReadOff, false, true},
        {"a packet long past the retries", 2, Comes::WithTheNext, false, false},
        {"the first of packets alike long past the retries", 0, Comes::WithTheNext, true, false},
        // the cache has no second pass: given up, it fails at once
        {"a cache packet just past the retries", 1, Comes::WhileReadOff, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray file = sixPackets(c.alike);
        ECopyRig rig(GetParam().link, GetParam().r58);
        rig.l.setReplyTimeout(timeout);
        rig.server.setReportFile(7, file);
        rig.server.setCache(file);
        rig.server.addFault(ECopyServer::Fault::Late, c.chunk, 1, dfMixed);
        bool released = false;
        int emptyReads = 0;
        if (c.comes == Comes::WithTheNext) {
            // Its "again"s, then the next; what it held back goes out at once
            // behind it, so that nothing trails into the transfers after it.
            rig.server.setLateUntilRequests(ECopyRetries + 1);
        } else {
            // Held until the program has given the packet up (as many reads
            // for it in a row came back empty as it asks), and on the line
            // before the program goes on to read the line off (the waits end
            // with the state; 20 s only bounds them).
            rig.server.setLateUntilReleased();
            rig.printer().ReadSequenceMemo = [&](const QByteArray &read) {
                emptyReads = read.isEmpty() ? emptyReads + 1 : 0;
                if (released || emptyReads < ECopyRetries + 1)
                    return;
                released = true;
                EXPECT_TRUE(rig.l.peer.waitForHolding(20000));
                EXPECT_TRUE(rig.l.peer.releaseHeldAndSend(20000));
            };
        }
        TFPrinter &p = rig.printer();
        QString stored;
        bool ok = false;
        if (c.cache) {
            stored = rig.folder + QStringLiteral("cache.txt");
            ok = p.ECopyGetFile("cache.txt", stored, QByteArray(), true);
            EXPECT_FALSE(ok);
            if (!ok)
                stored.clear();
        } else {
            ok = p.ECopyGetFileByNo(7, rig.folder, false, stored, UN, false);
        }
        p.ReadSequenceMemo = nullptr;
        EXPECT_EQ(released, c.comes == Comes::WhileReadOff);
        if (c.fileWhole) {
            EXPECT_TRUE(ok) << p.LastECopyError().toStdString();
        }
        if (ok) {
            const QByteArray got = readFile(stored);
            EXPECT_TRUE(got == file) << got.size() << " bytes stored of " << file.size();
        } else {
            EXPECT_TRUE(stored.isEmpty());
            EXPECT_FALSE(QFileInfo::exists(rig.folder + QStringLiteral("0001/0007.txt")));
            EXPECT_FALSE(QFileInfo::exists(rig.folder + QStringLiteral("cache.txt")));
        }
        // Two files the printer has, on the same link, byte for byte.
        const QString list = rig.folder + QStringLiteral("id.txt");
        EXPECT_TRUE(p.ECopyGetFile("id.txt", list, QByteArray(), false)) << p.LastECopyError().toStdString();
        EXPECT_TRUE(readFile(list) == rig.server.rootFile("id.txt"));
        QString next;
        EXPECT_TRUE(p.ECopyGetFileByNo(1, rig.folder, false, next, UN, false)) << p.LastECopyError().toStdString();
        EXPECT_TRUE(readFile(next) == rig.server.reportFile(1));
        const auto transfers = rig.server.transfers();
        ASSERT_GE(transfers.size(), 3);
        EXPECT_EQ(transfers[transfers.size() - 2].agains, 0);
        EXPECT_EQ(transfers.last().agains, 0);
    }
    EXPECT_TRUE(ui.boxes().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Links, ECopyPacketPastTheRetries, ::testing::ValuesIn(kPlainLinks), linkName);

// Reading the line off after a transfer that failed waits for quiet, up to a
// time-out: Esc ends that wait as it ends any read.
TEST_P(ECopyPacketPastTheRetries, EscEndsTheWaitForQuietAfterAFailedTransfer)
{
    const bool tcp = GetParam().link == Link::Tcp;
    HeadlessUi ui;
    ECopyRig rig(GetParam().link, GetParam().r58);
    rig.l.setReplyTimeout(20000); // only Esc ends the wait in time
    // Spoilt four times, the cache is given up at once: the line is then read off.
    rig.server.addFault(ECopyServer::Fault::BadChecksum, 0, 4);
    if (tcp)
        ui.expectBox(QStringLiteral("Błędna komunikacja z drukarką przerwana przez użytkownika"));
    else
        ui.expectBox(QStringLiteral("Czy rzeczywiście chcesz przerwać transmisję?"), mrYes);
    std::thread esc([&ui] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ui.cancel().set();
    });
    Deadline took(-1);
    bool broken = false;
    try {
        rig.printer().ECopyGetFile("cache.txt", rig.folder + QStringLiteral("cache.txt"), QByteArray(), true);
    } catch (const std::exception &) {
        broken = rig.printer().UserCancel();
    }
    esc.join();
    EXPECT_TRUE(broken);
    EXPECT_LT(took.elapsed(), 10000);
    EXPECT_EQ(rig.server.transfers().value(0).agains, ECopyRetries);
    EXPECT_FALSE(QFileInfo::exists(rig.folder + QStringLiteral("cache.txt")));
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
}

// A file refused after one of its packets was given up says why: the printer
// sent that packet after all, so late that the next packet had been asked
// again meanwhile and its answers could not be matched (they were read off
// the line), or it never sent it, or the second pass brought the file
// otherwise. Nothing is stored, and the next file meets its own answers.
TEST_P(ECopyPacketPastTheRetries, AFileRefusedAfterAGiveUpSaysWhatHappened)
{
    HeadlessUi ui;
    const QString late = QStringLiteral("drukarka odpowiedziała za późno: część pliku, na którą program przestał "
                                        "czekać po 4 próbach, nadeszła później, a spóźnionych odpowiedzi drukarki "
                                        "nie dało się dopasować do części pliku; pliku nie zapisano");
    struct Case
    {
        const char *what;
        std::function<void(ECopyServer &)> fault;
        QString error;
        bool cameLate; // and so a loaded machine may read its late answers apart after all: stored whole
        // What a machine that stalls the test may say instead: the late
        // answers then trail into the second pass, which reads them as the
        // file divided otherwise. Nothing is stored either way.
        QString stalled = {};
    };
    const Case cases[] = {
        {"the packet comes after the next one was asked again",
         [](ECopyServer &s) {
             s.setLateUntilRequests(ECopyRetries + 2);
             s.addFault(ECopyServer::Fault::Late, 2, 1, dfMixed);
         },
         late, true, QStringLiteral("drukarka przesłała plik ponownie w innym podziale")},
        {"the packet never comes", [](ECopyServer &s) { s.addFault(ECopyServer::Fault::Drop, 2, -1); },
         QStringLiteral("brakujących części pliku nie udało się pobrać ponownie"), false},
        {"the second pass brings the file otherwise",
         [](ECopyServer &s) {
             s.addFault(ECopyServer::Fault::Drop, 1, 4, dfMixed);
             s.addFault(ECopyServer::Fault::EmptyData, 0, 1, dfHex);
         },
         QStringLiteral("drukarka przesłała plik ponownie w innym podziale"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ECopyRig rig(GetParam().link, GetParam().r58);
        rig.l.setReplyTimeout(300);
        QByteArray file; // six packets, each of its own
        for (int i = 0; i < 6 * 256; ++i)
            file += char((i * 7 + i / 256 * 31) & 0xFF);
        rig.server.setReportFile(7, file);
        c.fault(rig.server);
        TFPrinter &p = rig.printer();
        QString stored = QStringLiteral("unchanged");
        if (p.ECopyGetFileByNo(7, rig.folder, false, stored, UN, false) && c.cameLate) {
            EXPECT_TRUE(readFile(stored) == file);
        } else {
            if (c.stalled.isEmpty() || p.LastECopyError() != c.stalled) {
                EXPECT_EQ(p.LastECopyError(), c.error) << p.LastECopyError().toStdString();
                EXPECT_EQ(p.LastECopyCameLate(), c.cameLate);
            }
            EXPECT_TRUE(stored.isEmpty());
            EXPECT_FALSE(QFileInfo::exists(rig.folder + QStringLiteral("0001/0007.txt")));
        }
        rig.server.clearFaults();
        const QString list = rig.folder + QStringLiteral("id.txt");
        EXPECT_TRUE(p.ECopyGetFile("id.txt", list, QByteArray(), false)) << p.LastECopyError().toStdString();
        EXPECT_TRUE(readFile(list) == rig.server.rootFile("id.txt"));
        EXPECT_FALSE(p.LastECopyCameLate());
    }
    EXPECT_TRUE(ui.boxes().isEmpty());
}

// A link that is gone after the printer's late answers came is named as a
// lost link, not as the printer answering too late (nor as a printer that
// stopped answering): over TCP the connection closes, on a pseudo-terminal
// the line hangs up, behind the hub the hub's service goes away. The packet
// is held until the program has given it up and asked on; the link drops
// right after, in the same pass, or as the second pass starts (not behind
// the hub, where that pass already fails on the late answers' leftovers).
namespace {

// The printer driver on a pseudo-terminal or TCP, or on the hub's channel
// bridged to the emulator's TCP (the hub service returned, null otherwise).
enum class Via { Pty, Tcp, Hub };

const char *viaName(Via via)
{
    return via == Via::Pty ? "pty" : via == Via::Tcp ? "TCP" : "hub";
}

std::unique_ptr<HubService> openVia(Via via, PrinterLink &l, const QTemporaryDir &dir)
{
    std::unique_ptr<HubService> hub;
    if (via == Via::Hub) {
        l.printer.SetUseTCPConnection(false);
        hub = std::make_unique<HubService>(dir.filePath(QStringLiteral("hub.sock")));
        hub->addChannel(1, l.peer.host(), l.peer.port());
        hub->start();
        l.printer.SetHubSocketPath(hub->socketPath());
        EXPECT_TRUE(l.printer.Open("VUXCOMMHUB BORSAL", false));
    }
    l.setReplyTimeout(via == Via::Hub ? 1500 : 300); // a hub read asks for each byte on its own
    return hub;
}

} // namespace

TEST(ECopyLinkLost, ALinkDroppedAfterALateAnswerIsNamedALostLink)
{
    for (const Via via : {Via::Pty, Via::Tcp, Via::Hub}) {
        for (const bool inTheSecondPass : {false, true}) {
            if (via == Via::Hub && inTheSecondPass)
                continue;
            SCOPED_TRACE(std::string(viaName(via))
                         + (inTheSecondPass ? ", as the second pass starts" : ", right after the late answer"));
            HeadlessUi ui;
            if (via == Via::Pty) // the port's own box for a request sent on the line that hung up
                ui.allowAnyBox();
            ConfigTimeoutGuard timeoutGuard;
            QTemporaryDir dir;
            PrinterLink l(via == Via::Pty ? Link::Pty : Link::Tcp, false);
            const std::unique_ptr<HubService> hub = openVia(via, l, dir);
            ASSERT_FALSE(HasFailure());
            l.emulator.setStatusByte(kNonFiscalStatus);
            ECopyServer server(l.emulator);
            // Six packets, each of its own, of letters: a hub read ends at the
            // first '\\' (its marker text), which would spoil packets of its own.
            QByteArray file;
            for (int i = 0; i < 6 * 256; ++i)
                file += char('A' + (i * 7 + i / 256 * 5) % 26);
            server.setReportFile(7, file);
            server.setLateUntilRequests(ECopyRetries + 2); // its "again"s, the next, that again
            server.addFault(ECopyServer::Fault::Late, 1, 1, dfMixed);
            bool dropped = false;
            TFPrinter &p = l.printer;
            p.SetOnProgressCallback([&](qint64, qint64) {
                const bool due = inTheSecondPass ? server.transfers().constLast().format == dfHex
                                                 : server.lateAfterGiveUp() > 0;
                if (dropped || !due)
                    return;
                dropped = true;
                if (hub)
                    hub->stop();
                else
                    l.peer.closeLink();
            });
            const QString folder = dir.path() + QLatin1Char('/');
            QString stored, error;
            try {
                const bool ok = p.ECopyGetFileByNo(7, folder, false, stored, UN, false);
                error = QStringLiteral("none (%1): ").arg(ok) + p.LastECopyError();
            } catch (const Exception &e) {
                error = e.message();
            }
            EXPECT_EQ(server.lateAfterGiveUp(), 1);
            EXPECT_TRUE(dropped);
            EXPECT_TRUE(error.startsWith(QStringLiteral("Utracono połączenie z drukarką: "))) << error.toStdString();
            EXPECT_FALSE(p.LastECopyCameLate());
            EXPECT_TRUE(stored.isEmpty());
            EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("0001/0007.txt")));
            p.SetOnProgressCallback({});
            p.Close(false);
        }
    }
}

// The link goes away between two files, before the request of the next one
// is sent: over TCP the printer closes the connection, on a pseudo-terminal
// the line hangs up, behind the hub the printer's connection to the hub
// closes (the hub reads silence there; only its refusal of the request's
// send tells). On every link the download says the link was lost, at once,
// and stores nothing; the file before stays.
TEST(ECopyLinkLost, ALinkGoneBeforeARequestIsSentIsNamedALostLink)
{
    for (const Via via : {Via::Pty, Via::Tcp, Via::Hub}) {
        SCOPED_TRACE(viaName(via));
        HeadlessUi ui;
        if (via == Via::Pty) // the port's own box for a request sent on the line that hung up
            ui.allowAnyBox();
        ConfigTimeoutGuard timeoutGuard;
        QTemporaryDir dir;
        PrinterLink l(via == Via::Pty ? Link::Pty : Link::Tcp, false);
        const std::unique_ptr<HubService> hub = openVia(via, l, dir);
        ASSERT_FALSE(HasFailure());
        l.emulator.setStatusByte(kNonFiscalStatus);
        ECopyServer server(l.emulator);
        loadSampleCopy(server, UN, 1, 3);
        TFPrinter &p = l.printer;
        const QString folder = dir.path() + QLatin1Char('/');
        QString first, stored = QStringLiteral("unchanged"), error;
        ASSERT_TRUE(p.ECopyGetFileByNo(1, folder, false, first, UN, false));
        l.peer.closeLink();
        try {
            const bool ok = p.ECopyGetFileByNo(2, folder, false, stored, UN, false);
            error = QStringLiteral("none (%1): ").arg(ok) + p.LastECopyError();
        } catch (const ELinkLost &e) {
            error = e.message();
            EXPECT_EQ(p.LastECopyError(), e.message());
            EXPECT_FALSE(p.LastECopyBegun());
        } catch (const Exception &e) {
            error = QStringLiteral("not as a lost link: ") + e.message();
        }
        EXPECT_TRUE(error.startsWith(QStringLiteral("Utracono połączenie z drukarką: "))) << error.toStdString();
        EXPECT_EQ(stored, QStringLiteral("unchanged"));
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("0001/0002.txt")));
        EXPECT_EQ(readFile(first), server.reportFile(1));
        p.Close(false);
    }
}

// A printer late with some of its answers, and answering in order all the
// same, on every link: every third answer later than the time-out (asked
// "again", so sent twice), the same with the late answer, or the one after
// it, written in one piece with the answer after it, every answer a little
// later than the time-out, and every answer at once. Every file is the
// printer's byte for byte, and the command after them meets its own answer.
class ECopyLateAnswers : public ::testing::TestWithParam<LinkCase>
{
};

TEST_P(ECopyLateAnswers, EveryFileStoredIsThePrintersOwn)
{
    using J = FiscalPrinterEmulator::Joined;
    HeadlessUi ui;
    constexpr int timeout = 300;
    const struct
    {
        const char *what;
        int every, lateMs;
        J joined;
    } cases[] = {
        {"every third answer late", 3, timeout * 3 / 2, J::Alone},
        {"every third answer late, written with the next", 3, timeout * 3 / 2, J::WithNext},
        {"every third answer late, the next written with the one after it", 3, timeout * 3 / 2, J::NextWithNext},
        {"every answer a little later than the time-out", 1, timeout + 100, J::Alone},
        {"every answer at once", 0, 0, J::Alone},
    };
    // Four big packets, each of its own, and a short last one.
    QByteArray file;
    for (int i = 0; i < 3 * ECopyServer::BigPacket + 500; ++i)
        file += char((i * 7 + i / ECopyServer::BigPacket * 31) & 0xFF);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ECopyRig rig(GetParam().link, GetParam().r58);
        rig.l.setReplyTimeout(timeout);
        Config().BigPackets = true;
        rig.server.setReportFile(7, file);
        rig.server.setLateAnswers(c.every, c.lateMs, c.joined);
        TFPrinter &p = rig.printer();
        QString seventh, first;
        EXPECT_TRUE(p.ECopyGetFileByNo(7, rig.folder, false, seventh, UN, false)) << p.LastECopyError().toStdString();
        EXPECT_EQ(readFile(seventh), file);
        EXPECT_TRUE(p.ECopyGetFileByNo(1, rig.folder, false, first, UN, false)) << p.LastECopyError().toStdString();
        EXPECT_EQ(readFile(first), rig.server.reportFile(1));
        const QString list = rig.folder + QStringLiteral("id.txt");
        EXPECT_TRUE(p.ECopyGetFile("id.txt", list, QByteArray(), false)) << p.LastECopyError().toStdString();
        EXPECT_EQ(readFile(list), rig.server.rootFile("id.txt"));
        quint8 status = 0;
        p.ReadStatusByte(ENQ, status);
        EXPECT_EQ(status, kNonFiscalStatus);
        // Asked again only for what came late.
        if (c.every == 0) {
            for (const ECopyServer::Transfer &t : rig.server.transfers())
                EXPECT_EQ(t.agains, 0);
        }
    }
    EXPECT_TRUE(ui.boxes().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Links, ECopyLateAnswers, ::testing::ValuesIn(kAllLinks), linkName);

// The same behind the device hub, which hands the printer's bytes over one
// by one: late answers, and the next one written with them, are read apart
// there too. (The file is of letters: a hub read ends at the first '\\', its
// marker text.)
TEST(ECopyLateAnswersBehindTheHub, EveryFileStoredIsThePrintersOwn)
{
    using J = FiscalPrinterEmulator::Joined;
    HeadlessUi ui;
    ConfigTimeoutGuard timeoutGuard;
    QTemporaryDir dir;
    PrinterLink l(Link::Tcp, false);
    const std::unique_ptr<HubService> hub = openVia(Via::Hub, l, dir);
    ASSERT_FALSE(HasFailure());
    l.emulator.setStatusByte(kNonFiscalStatus);
    ECopyServer server(l.emulator);
    QByteArray file;
    for (int i = 0; i < 3 * ECopyServer::SmallPacket + 40; ++i)
        file += char('A' + (i * 7 + i / ECopyServer::SmallPacket * 5) % 26);
    server.setReportFile(7, file);
    server.setReportFile(8, file.mid(300) + file.left(300));
    constexpr int timeout = 700;
    l.setReplyTimeout(timeout);
    // Every second answer late (asked "again"), the answer after it written with the next.
    server.setLateAnswers(2, timeout * 3 / 2, J::NextWithNext);
    const QString folder = dir.path() + QLatin1Char('/');
    for (const int n : {7, 8}) {
        QString stored;
        EXPECT_TRUE(l.printer.ECopyGetFileByNo(n, folder, false, stored, UN, false))
            << n << ": " << l.printer.LastECopyError().toStdString();
        EXPECT_EQ(readFile(stored), server.reportFile(n)) << n;
    }
    EXPECT_TRUE(ui.boxes().isEmpty());
    l.printer.Close(false);
}
