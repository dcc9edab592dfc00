// The emulator's scenario files, and the emulator as a program a person
// points the driver at (here: the driver itself, over TCP and a pseudo-terminal).
#include "tests/emulators/FMRecordEncoder.h"
#include "tests/emulators/PrinterCommandSet.h"
#include "tests/printer/PrinterTestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <stdexcept>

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
