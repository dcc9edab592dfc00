// The information queries: the commands they send, and the printer's
// answers read into values and labelled lines.
#include "foundation/RegionalFormat.h"
#include "tests/printer/CommandTestSupport.h"

using namespace PrinterProtocol;

namespace {

PrinterScenario withState()
{
    PrinterScenario s = PrinterScenario::standard();
    PrinterState &st = s.device.state;
    // Rates for letters A to G in turn: the status lines read 23.00 as "PTU A = 23.00%", "100" as
    // "PTU E = ZW" and "101" as "PTU F = Stawka nieużywana", and ReadPTUs leaves F and G out.
    st.rates = {"23.00", "8.00", "5.00", "0.00", "100", "101", "101"};
    // Totals A to G in turn; totalZ is kept apart, so it becomes an eighth "Totalizer Z" line only
    // in the answer forms that carry it.
    st.totals = {"12.34", "1.50", "0.00", "0.00", "7.00", "0.00", "0.00"};
    st.totalZ = "3.30";
    st.cash = "150.00";
    st.receipts = 9;
    return s;
}

// Counts the lines that start with a prefix, so the tests can check how many PTU and Totalizer
// lines came back whatever order they come in.
int countStarting(const QList<QString> &l, const QString &prefix)
{
    return int(std::count_if(l.begin(), l.end(), [&](const QString &s) { return s.startsWith(prefix); }));
}

} // namespace

// Each row gives a query and the bytes it must send, with the parameters ahead of the command
// letters: for example, "22#s" is the parameter 22 and then the command #s; expectCommands runs
// every row over each link of the suite.
TEST_P(CommandLinks, QueryCommandsByteForByte)
{
    HeadlessUi ui;
    PrinterLink l(GetParam().link, GetParam().r58);
    QList<QString> out;
    qint64 t = 0;
    QByteArray b1, b2;
    const std::vector<CommandRow> rows = {
        {"printer info", [&](TFPrinter &p) { p.ReadPrinterInfo("#s", out, t); }, "#s", false, true},
        {"cash info", [&](TFPrinter &p) { p.ReadCashInfo(out, false, false, false, false, t); }, "#s", false, true},
        {"cash info 22", [&](TFPrinter &p) { p.ReadCashInfo(out, true, true, false, false, t); }, "22#s", false, true},
        {"cash info 23", [&](TFPrinter &p) { p.ReadCashInfo(out, false, true, false, false, t); }, "23#s", false, true},
        {"cash info by the unique number query",
         [&](TFPrinter &p) {
             // The set parameter "5" goes out ahead of "#u" in place of the usual cash-info form;
             // it is cleared again so that the rows after this one run without it.
             p.SetIgnoredParameter("5");
             p.ReadCashInfo(out, true, false, true, false, t);
             p.SetIgnoredParameter({});
         },
         "5#u", false, true},
        {"documents", [&](TFPrinter &p) { p.ReadDocumentsInfo(out, t); }, "50#s", true, true},
        {"additional cash info", [&](TFPrinter &p) { p.ReadAdditionalCashInfo(out, t); }, "24#s", false, true},
        {"clock", [&](TFPrinter &p) { p.ReadDateAndTime(b1, t); }, "#c", false, true},
        {"sale possibility", [&](TFPrinter &p) { p.SalePossibility(cp("MLEKO Ł"), "A"); }, "$gMLEKO \x9c\rA/", true,
         true},
        {"exchange rate", [&](TFPrinter &p) { p.ReadExchangeRate("EUR"); }, "&mEUR\r", true, true},
        {"card authorisation", [&](TFPrinter &p) { p.ReadEFTAuthorizationInfo(b1, b2, out); }, "&a", false, true},
        {"receipt value", [&](TFPrinter &p) { p.ReadCurrentReceiptValue(); }, "&r", false, true},
        {"test result", [&](TFPrinter &p) { p.TestResult(3); }, "3$t", true, true},
        {"database test 0", [](TFPrinter &p) { p.DatabaseTest(0, "X", "A"); }, "0#b"},
        {"database test 1", [](TFPrinter &p) { p.DatabaseTest(1, cp("CHLEB Ż"), "B"); }, "1#bCHLEB \xa1\rB/"},
        {"database test 2", [](TFPrinter &p) { p.DatabaseTest(2, "X", "A"); }, "2#b"},
        {"database test 2 with names",
         [](TFPrinter &p) {
             // The cashier name follows "2#b" between carriage returns; clearing it keeps it out
             // of the "database test 4" row.
             p.SetOptionalCashierName("JAN");
             p.DatabaseTest(2, "X", "A");
             p.SetOptionalCashierName({});
         },
         "2#b\rJAN\r"},
        {"database test 4", [](TFPrinter &p) { p.DatabaseTest(4, "X", "A"); }, "4#b"},
    };
    expectCommands(l, rows);
    // No test of number 3: nothing goes out.
    l.emulator.clearRequests();
    l.printer.DatabaseTest(3, "X", "A");
    l.printer.DatabaseTest(4, "X", "A");
    // Test 3 sent nothing, so the single request that comes is the "#b" of test 4, and its "4"
    // parameters show that it was the later call.
    ASSERT_TRUE(waitForRequests(l.emulator, 1));
    EXPECT_EQ(l.emulator.commands(), QList<QByteArray>{"#b"});
    EXPECT_EQ(l.emulator.requests().first().params, "4");
}

// One run of the byte-for-byte test for each entry of kAllLinks, each run named by linkName.
INSTANTIATE_TEST_SUITE_P(Links, CommandLinks, ::testing::ValuesIn(kAllLinks), linkName);

TEST(InfoQueries, StatusAnswersInEveryForm)
{
    HeadlessUi ui;
    PrinterLink l(Link::Tcp, false, withState());
    TFPrinter &p = l.printer;
    struct Case
    {
        const char *name;
        std::function<void(QList<QString> &)> query;
        // True where the answer form carries the Z totalizer: eight Totalizer lines instead of
        // seven, one of them "Totalizer Z = 3.30".
        bool totalZ;
    };
    // Starts below zero, so the EXPECT_GE(t, 0) in the loop shows that each query wrote its time.
    qint64 t = -1;
    const Case cases[] = {
        {"#s", [&](QList<QString> &o) { p.ReadCashInfo(o, false, false, false, false, t); }, true},
        {"23#s", [&](QList<QString> &o) { p.ReadCashInfo(o, false, true, false, false, t); }, false},
        {"#u", [&](QList<QString> &o) { p.ReadCashInfo(o, false, false, true, false, t); }, true},
        {"info #s", [&](QList<QString> &o) { p.ReadPrinterInfo("#s", o, t); }, true},
        // Answer code 2: a checksum, and the letters counted one more.
        {"info 2#s", [&](QList<QString> &o) { p.ReadPrinterInfo("2#s", o, t); }, false},
    };
    for (const Case &c : cases) {
        // The stale line shows that each query replaces the list rather than adding to it.
        QList<QString> o{QStringLiteral("old line")};
        c.query(o);
        EXPECT_EQ(countStarting(o, QStringLiteral("PTU ")), 7) << c.name;
        EXPECT_EQ(countStarting(o, QStringLiteral("Totalizer ")), c.totalZ ? 8 : 7) << c.name;
        EXPECT_EQ(o.contains(QStringLiteral("Totalizer Z = 3.30")), c.totalZ) << c.name;
        for (const char *line :
             {"Ostatni błąd: 0", "Tryb fiskalny = 1", "PTU A = 23.00%", "PTU D = 0.00%", "PTU E = ZW",
              "PTU F = Stawka nieużywana", "   Ilość paragonów: 9", "Totalizer A = 12.34", "Totalizer E = 7.00",
              "Gotówka w kasie = 150.00", "Numer unikatowy = ABC1234567890"})
            EXPECT_TRUE(o.contains(QString::fromUtf8(line))) << c.name << ": " << line << "\n"
                                                             << o.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(o.contains(QStringLiteral("old line")));
        EXPECT_GE(t, 0);
    }
    EXPECT_TRUE(ui.boxes().isEmpty());

    // A status answer whose checksum does not match is shown and still read.
    l.emulator.clearRequests();
    // The next status answer is garbled, so its checksum no longer matches; the expected box below
    // must appear, and the values must still be read.
    l.emulator.addFault(FiscalPrinterEmulator::Fault::Garbled, 1, 1, 7);
    ui.expectBox(QStringLiteral("Błędna suma kontrolna"));
    QList<QString> o;
    p.ReadPrinterInfo("2#s", o, t);
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
    EXPECT_TRUE(o.contains(QStringLiteral("Numer unikatowy = ABC1234567890")));
}

TEST(InfoQueries, ValuesDerivedFromTheCashInformation)
{
    HeadlessUi ui;
    PrinterLink l(Link::Pty, false, withState());
    TFPrinter &p = l.printer;
    RegionalFormat comma;
    comma.decimalSeparator = QLatin1Char(',');
    // With a comma as the separator, ReadTotals gives "12,34", while ReadCashLevel returns the
    // printer's "150.00" as it came.
    ScopedRegionalFormat format(comma);

    QList<QString> totals;
    p.ReadTotals(totals, true, false);
    EXPECT_EQ(totals.first(), QStringLiteral("A = 12,34"));
    // Seven rate totals A to G, then Z as the last one.
    EXPECT_EQ(totals.size(), 8);
    EXPECT_EQ(totals.last(), QStringLiteral("Z = 3,30"));
    EXPECT_EQ(l.emulator.commands().last(), "#s");

    EXPECT_EQ(p.ReadCashLevel(), "150.00");
    QByteArray letters = "x";
    // ReadPTUs adds to what the array holds; these flags ask with the parameter 23, and the
    // false/false call below uses "#u" instead.
    p.ReadPTUs(letters, true, true);
    EXPECT_EQ(letters, "xABCDE"); // appended; F and G unused
    EXPECT_EQ(l.emulator.requests().last().params, "23");
    letters.clear();
    p.ReadPTUs(letters, false, false);
    EXPECT_EQ(letters, "ABCDE");
    EXPECT_EQ(l.emulator.commands().last(), "#u");
}

TEST(InfoQueries, PrinterErrorInTheStatus)
{
    HeadlessUi ui;
    PrinterScenario s = withState();
    s.device.lastError = 3;
    PrinterLink l(Link::Pty, false, s);
    TFPrinter &p = l.printer;
    QList<QString> o;
    qint64 t = 0;
    p.ReadCashInfo(o, false, false, false, false, t);
    // The printer's error 3 turns the first line from "Ostatni błąd: 0" into a described error
    // that ends with its code.
    EXPECT_TRUE(o.first().startsWith(QStringLiteral("Ostatni błąd = "))) << o.first().toStdString();
    EXPECT_TRUE(o.first().endsWith(QStringLiteral("(Kod błędu: 3)")));

    // Diagnosis runs only in a diagnostic error mode, and then raises the printer's error.
    EXPECT_NO_THROW(p.Diagnose());
    // Only in this error mode does Diagnose ask "23#s" and raise the printer's error; withState()
    // has no last error, so afterwards it passes.
    p.SetErrorMode(1);
    EXPECT_THROW(p.Diagnose(), EPX280Error);
    EXPECT_EQ(l.emulator.commands().last(), "23#s");
    l.emulator.setScenario(withState());
    EXPECT_NO_THROW(p.Diagnose());
}

TEST(InfoQueries, SingleAnswers)
{
    HeadlessUi ui;
    PrinterScenario s = withState();
    PrinterState &st = s.device.state;
    st.lastDocument = 41;
    st.totalsFlag = "1";
    st.fiscalized = "24;1;2";
    st.dailyRecords = 120;
    st.receiptValues[0] = "5.00";
    st.salePossibility = "1/0";
    st.eftState = "2";
    st.eftError = "0";
    st.eftLines = {"AUTORYZACJA", "KOD 123"};
    st.receiptValue = "17.50";
    st.tests = {{1, "1"}, {2, "0"}};
    st.exchangeRates.insert("EUR", "4.30");
    s.device.r58 = true; // kept when the scenario is changed below
    PrinterLink l(Link::Tcp, true, s);
    TFPrinter &p = l.printer;
    qint64 t = 0;

    QList<QString> docs;
    p.ReadDocumentsInfo(docs, t);
    EXPECT_EQ(docs, (QList<QString>{QStringLiteral("Numer ostatniego dokumentu = 41"),
                                    QStringLiteral("Stan totalizerów: Zerowe")}));
    // st refers into the local scenario s; the change reaches the emulator only when setScenario
    // is called with s again.
    st.totalsFlag = "0";
    l.emulator.setScenario(s);
    p.ReadDocumentsInfo(docs, t);
    EXPECT_EQ(docs.last(), QStringLiteral("Stan totalizerów: Niezerowe"));

    QList<QString> extra;
    p.ReadAdditionalCashInfo(extra, t);
    // Four counts come first, then the current receipt value at each rate A to G, at indices 4 to
    // 10.
    ASSERT_EQ(extra.size(), 11);
    // The fields "24;1;2" come out joined with dashes.
    EXPECT_EQ(extra[0], QStringLiteral("Data fiskalizacji: 24-1-2"));
    EXPECT_EQ(extra[1], QStringLiteral("Liczba zapisanych rekordów dobowych: 120"));
    EXPECT_EQ(extra[2], QStringLiteral("Liczba wolnych rekordów w pamięci fiskalnej: 1705"));
    EXPECT_EQ(extra[3], QStringLiteral("Liczba towarów zablokowanych: 0"));
    EXPECT_EQ(extra[4], QStringLiteral("Aktualna wartość paragonu w stawce A: 5.00"));
    EXPECT_EQ(extra[10], QStringLiteral("Aktualna wartość paragonu w stawce G: 0.00"));

    EXPECT_EQ(p.SalePossibility("MLEKO", "A"), "1/0");
    EXPECT_EQ(p.ReadExchangeRate("EUR"), "4.30");
    QByteArray state, error;
    // The old line is gone afterwards: the authorisation lines replace the list.
    QList<QString> info{QStringLiteral("old")};
    p.ReadEFTAuthorizationInfo(state, error, info);
    EXPECT_EQ(state, "2");
    EXPECT_EQ(error, "0");
    EXPECT_EQ(info, (QList<QString>{QStringLiteral("AUTORYZACJA"), QStringLiteral("KOD 123")}));
    EXPECT_EQ(p.ReadCurrentReceiptValue(), "17.50");
    // Result "1" reads as OK, "0" as an error, and a test with no result as not tested.
    EXPECT_EQ(p.TestResult(1), QStringLiteral("OK"));
    EXPECT_EQ(p.TestResult(2), QStringLiteral("Błąd"));
    EXPECT_EQ(p.TestResult(3), QStringLiteral("Nie testowany"));
    // After these queries the hub time-out is the standard one and not the test one.
    EXPECT_EQ(p.HubTimeOut(), p.HubStandardTimeout());
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST(InfoQueries, ClockYearsAndBadFields)
{
    HeadlessUi ui;
    PrinterLink l(Link::Pty, false);
    QByteArray answer;
    // The handler answers "#c" with whatever answer holds at the time of the call, so each case
    // below sets it before reading.
    l.emulator.setCommandHandler(
        "#c", [&answer](FiscalPrinterEmulator &, const FiscalPrinterEmulator::Request &) { return answer; }, false);
    QByteArray when;
    qint64 t = 0;
    // Two-digit years: 49 gives 2049, 50 gives 1950 and 0 gives 2000; a sixth field is not shown,
    // and the second case works with only five fields.
    for (const auto &[text, expected] : {std::pair<QByteArray, QByteArray>{"1#C49;1;2;3;4;5", "2049-01-02 03:04"},
                                         {"1#C50;12;31;23;59", "1950-12-31 23:59"},
                                         {"1#C0;7;8;9;10;0", "2000-07-08 09:10"}}) {
        answer = frame(text, false);
        l.printer.ReadDateAndTime(when, t);
        EXPECT_EQ(when, expected) << text.constData();
    }
    // A month that is not a number fails the conversion instead of giving a date.
    answer = frame("1#C24;xx;2;3;4", false);
    EXPECT_THROW(l.printer.ReadDateAndTime(when, t), EConvertError);

    // A query the printer does not answer fails as a time-out.
    l.setReplyTimeout(200);
    l.emulator.addFault(FiscalPrinterEmulator::Fault::Silent, 1, -1);
    l.emulator.clearRequests();
    // The time-out may raise the port's box, which this test does not check.
    ui.allowAnyBox();
    EXPECT_THROW(l.printer.ReadCurrentReceiptValue(), EPX280CommError);
}
