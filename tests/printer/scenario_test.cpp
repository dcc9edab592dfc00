// The emulator's scenario files, and the emulator as a program a person
// points the driver at (here: the driver itself, over TCP and a pseudo-terminal).
#include "printer/PrinterProtocol.h"
#include "tests/emulators/FMRecordEncoder.h"
#include "tests/emulators/PrinterCommandSet.h"
#include "tests/printer/PrinterTestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

TEST(PrinterScenarioFile, RoundTripServesTheSameAnswers)
{
    PrinterScenario s = PrinterScenario::standard();
    s.setModel("QVZ B E/3.00");
    s.device.r58 = true;
    s.device.summary.ProducerOptions = 2;
    s.heads[3] = "37;1;0";
    PrinterState &st = s.device.state;
    st.rates = {"23.00", "8.00", "100", "101", "101", "101", "101"};
    st.header = "APTEKA\r\x9c\x8f";
    st.cash = "12.00";
    st.inQueues[2] = "\x01\xff";
    st.exchangeRates.insert("EUR", "4.30");
    st.tests.insert(1, "0");
    st.eftLines = {"OK"};
    const PrinterScenario t = PrinterScenario::fromJson(s.toJson());
    EXPECT_EQ(PrinterCommandSet::statusAnswer(t, "1"), PrinterCommandSet::statusAnswer(s, "1"));
    EXPECT_EQ(t.device.state.clock, st.clock);
    EXPECT_EQ(t.device.state.header, st.header);
    EXPECT_EQ(t.device.state.inQueues, st.inQueues);
    EXPECT_EQ(t.device.state.exchangeRates, st.exchangeRates);
    EXPECT_EQ(t.device.state.tests, st.tests);
    EXPECT_EQ(t.device.state.eftLines, st.eftLines);
    EXPECT_EQ(t.device.versionText, "QVZ B E/3.00");
    EXPECT_EQ(t.device.model, "QVZ B E");
    EXPECT_EQ(t.device.applVersion, "3.00");
    EXPECT_TRUE(t.device.r58);
    EXPECT_EQ(t.device.summary.ProducerOptions, 2);
    EXPECT_EQ(t.device.summary.DailyReportCount, 10);
    EXPECT_EQ(t.device.summary.FiscalizationDate, s.device.summary.FiscalizationDate);
    ASSERT_EQ(t.records.size(), s.records.size());
    for (size_t i = 0; i < s.records.size(); ++i)
        EXPECT_EQ(FMRecordEncoder::answerText(t.records[i], t.headOf(i)),
                  FMRecordEncoder::answerText(s.records[i], s.headOf(i)))
            << i << " " << FMRecordTypeName(s.records[i].RecordType);
}

TEST(PrinterScenarioFile, ABadFileIsRefusedWithItsReason)
{
    struct Case
    {
        QByteArray json;
        const char *reason;
    };
    const Case cases[] = {
        {"not json", "scenario"},
        {R"({"records":[{"kind":"fmrtNoSuchKind"}]})", "record 1: unknown kind"},
        {R"({"records":[{"kind":"fmrtPTUChange","date":"2024-13-01 00:00:00"}]})", "record 1"},
        {R"({"records":[{"kind":"fmrtRAMReset"},{"kind":"fmrtPTUChange","date":"1;2"}]})", "record 2: date"},
    };
    for (const Case &c : cases) {
        try {
            PrinterScenario::fromJson(c.json);
            ADD_FAILURE() << "took " << c.json.toStdString();
        } catch (const std::runtime_error &e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

TEST(PrinterEmulatorProgram, ServesAScenarioFileOverTcpAndAPseudoTerminal)
{
    HeadlessUi ui;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PrinterScenario s = PrinterScenario::standard();
    s.device.uniqueNo = "XYZ9876543210";
    const QString file = dir.filePath(QStringLiteral("scenario.json"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(s.toJson());
    }
    const QString program = qEnvironmentVariable("VX_BUILD") + QStringLiteral("/tests/emulators/fiscal_printer_emulator");
    for (const char *transport : {"--tcp", "--pty"}) {
        SCOPED_TRACE(transport);
        QProcess p;
        // It ends by itself only should the test not end it (ctest's time-out).
        p.start(program, {QLatin1StringView(transport), QStringLiteral("--r58"), QStringLiteral("--seconds"),
                          QStringLiteral("300"), QStringLiteral("--scenario"), file});
        // The emulator names its link once it serves it: waited for, not
        // timed (a busy machine only makes it later; one that ends says so).
        ASSERT_TRUE(p.waitForStarted(-1)) << program.toStdString();
        while (!p.canReadLine() && p.waitForReadyRead(-1)) {
        }
        ASSERT_TRUE(p.canReadLine()) << "the emulator ended: " << p.readAllStandardError().toStdString();
        const QList<QByteArray> where = p.readLine().trimmed().split(' ');
        TFPrinter printer;
        if (where.value(0) == "tcp") {
            ASSERT_EQ(where.size(), 3);
            printer.SetIP(where[1]);
            printer.SetTCPPort(where[2].toInt());
            printer.SetUseTCPConnection(true);
        } else {
            ASSERT_EQ(where.value(0), "pty");
            ASSERT_TRUE(printer.Open(where.value(1), false));
            printer.COMPort().SetRdTimeout(3000);
        }
        // The window's way in: the R58 probe, the unique number, the version.
        printer.SetProtocolAuto();
        EXPECT_EQ(printer.ProtocolVersion(), prVESTRAK_R58);
        EXPECT_EQ(printer.ReadPrinterUniqueNo(), "XYZ9876543210");
        printer.FMSetFirstRecord("1", 3);
        const auto got = readAll(printer, RFMRecord(), s.records);
        ASSERT_EQ(got.size(), s.records.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(recordDifferences(got[i], s.records[i]).isEmpty()) << i;
        p.terminate();
        EXPECT_TRUE(p.waitForFinished(-1));
    }
    EXPECT_TRUE(ui.boxes().isEmpty());
}

namespace {

// The far end of the emulator's TCP link, read byte for byte as they come.
struct RawClient
{
    explicit RawClient(quint16 port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    }
    ~RawClient() { ::close(fd); }
    void send(char byte) { EXPECT_EQ(::send(fd, &byte, 1, MSG_NOSIGNAL), 1); }
    // What comes within `ms` (until `want` bytes have come).
    QByteArray read(int ms, qsizetype want)
    {
        QByteArray got;
        Deadline limit(ms);
        while (got.size() < want && !limit.expired()) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, limit.slice(50)) <= 0)
                continue;
            char buf[64];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            got.append(buf, n);
        }
        return got;
    }
    int fd = -1;
};

} // namespace

// The emulator's late answers, as the program's side of the link sees them:
// a late answer and the one joined with it go out only together, however
// long the second takes to be asked, and every answer comes in its turn.
// (The answers are status bytes: each request's answer is the next byte.)
TEST(PrinterEmulatorLateAnswers, JoinedAnswersGoOutTogetherAndInTurn)
{
    using J = FiscalPrinterEmulator::Joined;
    const struct
    {
        const char *what;
        int every;
        J joined;
        QList<int> held; // the requests (from 1) whose answer waits for the next request
    } cases[] = {
        {"every second answer, with the next", 2, J::WithNext, {2, 4}},
        {"the answer after every second one, with its next", 2, J::NextWithNext, {3, 5}},
        {"every answer, with the next", 1, J::WithNext, {1, 3, 5}},
        {"every second answer, alone", 2, J::Alone, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FiscalPrinterEmulator printer;
        printer.setStatusByte(0x60);
        EmulatorPeer peer(printer, EmulatorPeer::Transport::Tcp);
        peer.start();
        printer.setLateAnswers(c.every, 0, c.joined);
        RawClient client(peer.port());
        qsizetype owed = 0; // answers asked for and not come
        for (int request = 1; request <= 5; ++request) {
            client.send(PrinterProtocol::ENQ);
            ++owed;
            if (c.held.contains(request)) {
                EXPECT_TRUE(client.read(150, 1).isEmpty()) << request; // not before the next request
                continue;
            }
            EXPECT_EQ(client.read(5000, owed), QByteArray(owed, '\x60')) << request;
            owed = 0;
        }
        EXPECT_EQ(peer.sent(), QByteArray(5 - owed, '\x60')); // the last one held waits still
    }
}

// The emulator program takes its late answers as N:MS and an optional way
// of writing them, and refuses any other form, naming the switch.
TEST(PrinterEmulatorProgram, TakesLateAnswersAndRefusesABadForm)
{
    QTemporaryDir dir;
    const QString program = qEnvironmentVariable("VX_BUILD") + QStringLiteral("/tests/emulators/fiscal_printer_emulator");
    const QString out = dir.filePath(QStringLiteral("s.json"));
    const struct
    {
        const char *sw, *value;
        int status;
    } cases[] = {
        {"--late", "7:2300", 0},
        {"--late", "1:1800:alone", 0},
        {"--ecopy-late", "7:2300:next-with-next", 0},
        {"--ecopy-late", "3:450:with-next", 0},
        {"--late", "0:100", 2},
        {"--late", "3", 2},
        {"--late", "3:100:together", 2},
        {"--ecopy-late", "3:-1", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.sw) + " " + c.value);
        QProcess p;
        p.start(program, {QLatin1StringView(c.sw), QLatin1StringView(c.value), QStringLiteral("--write-scenario"), out});
        ASSERT_TRUE(p.waitForFinished(-1));
        EXPECT_EQ(p.exitCode(), c.status);
        if (c.status != 0) {
            EXPECT_TRUE(p.readAllStandardError().contains(c.sw));
        }
    }
}
