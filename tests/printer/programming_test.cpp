// The programming and port-queue commands: their bytes, what the printer
// keeps of them and reads back, and the texts refused before sending.
#include "tests/printer/CommandTestSupport.h"

using namespace PrinterProtocol;

namespace {

const QList<QString> fourRates = lines({"23", "8", " ", ""});
const QList<QString> sevenRates = lines({"23", "8", "5", "0", "zw", "", "  "});

} // namespace

TEST_P(CommandLinks, ProgrammingCommandsByteForByte)
{
    HeadlessUi ui;
    PrinterLink l(GetParam().link, GetParam().r58);
    // Mazovia is the printer's code page: Ł 0x9C, Ż 0xA1.
    const std::vector<CommandRow> rows = {
        {"clock", [](TFPrinter &p) { p.WriteDateAndTime("24", "5", "6", "12", "30"); }, "24;5;6;12;30;00$c"},
        {"clock with names",
         [](TFPrinter &p) { withNames(p, [&] { p.WriteDateAndTime("24", "5", "6", "12", "30"); }); },
         "24;5;6;12;30;00$cKASA 1\rJANEK \xa1\r"},
        {"rates E and F unused", [](TFPrinter &p) { p.SetPTU1("23", "8", "5", "0", "", "", false, "", "", ""); },
         "$p23/8/5/0/"},
        {"rates E free", [](TFPrinter &p) { p.SetPTU1("23", "8", "5", "0", "ZW", "", false, "", "", ""); },
         "$p23/8/5/0/98.99/99.99/"},
        {"rates from a date", [](TFPrinter &p) { p.SetPTU1("23", "8", "5", "0", "", "", true, "24", "5", "6"); },
         "0;24;5;6$p23/8/5/0/"},
        {"rates after the ignored parameter",
         [](TFPrinter &p) {
             p.SetIgnoredParameter("7");
             p.SetPTU1(" 23 ", "8", "5", "0", "", "", true, "24", "5", "6");
             p.SetIgnoredParameter({});
         },
         "7;24;5;6$p23/8/5/0/"},
        {"rates list, Used 0, PosNet", [](TFPrinter &p) { p.SetPTU2(&fourRates, 0, true, false, "", "", ""); },
         "0$p23/8/100/101/"},
        {"rates list with date and names",
         [](TFPrinter &p) { withNames(p, [&] { p.SetPTU2(&sevenRates, 7, false, true, "24", "5", "6"); }); },
         "7;24;5;6$pKASA 1\rJANEK \xa1\r23/8/5/0/98.99/99.99/99.99/"},
        {"header", [](TFPrinter &p) { p.SetHeader(cp("SKLEP\rUL. DŁUGA 1")); }, "0$fSKLEP\rUL. D\x9cUGA 1\xff"},
        {"tax payer number", [](TFPrinter &p) { p.SetNIP("5260001246", "999", 1, false); }, "1$n5260001246/"},
        {"tax payer numbers, Macedonian", [](TFPrinter &p) { p.SetNIP("123", "456", 2, true); }, "2$n123/456/"},
        {"denomination", [](TFPrinter &p) { p.SetDenomination(); }, "$z"},
        {"unique number", [](TFPrinter &p) { p.SetUniqueID("ABC1234567890", false); }, "$$ABC1234567890/"},
        {"unique number, Macedonian", [](TFPrinter &p) { p.SetUniqueID("MKD0000001", true); }, "1$$MKD0000001/"},
        {"exchange rate", [](TFPrinter &p) { p.ProgramExchangeRate(cp("EURÓ"), "4.3012"); }, "&cEUR\xa3\r4.3012/"},
        {"queue write", [](TFPrinter &p) { p.WriteQueue(1, "41420d", false); }, "3;1;2^x3/41420d\r"},
        {"queue clear", [](TFPrinter &p) { p.ClearQueue(2, 1, false); }, "0;2;1^x0//\r"},
    };
    expectCommands(l, rows);
}

INSTANTIATE_TEST_SUITE_P(Links, CommandLinks, ::testing::ValuesIn(kAllLinks), linkName);

TEST(Programming, WhatIsProgrammedIsReadBack)
{
    HeadlessUi ui;
    PrinterScenario s = PrinterScenario::standard();
    s.device.state.inQueues[3] = QByteArray::fromHex("0102030405");
    PrinterLink l(Link::Pty, false, s);
    TFPrinter &p = l.printer;
    // A command that gets no answer is on its way when the driver returns; a
    // pseudo-terminal has no output queue to wait for, so the test waits
    // until the printer has it before asking.
    const auto program = [&l](const std::function<void()> &send) {
        l.emulator.clearRequests();
        send();
        ASSERT_TRUE(waitForRequests(l.emulator, 1));
    };

    program([&] { p.WriteDateAndTime("27", "12", "31", "23", "59"); });
    QByteArray when;
    qint64 time = -1;
    p.ReadDateAndTime(when, time);
    EXPECT_EQ(when, "2027-12-31 23:59");
    EXPECT_GE(time, 0);

    program([&] { p.SetPTU1("23", "8", "", "0", "", "", false, "", "", ""); });
    QByteArray letters;
    p.ReadPTUs(letters, false, false);
    EXPECT_EQ(letters, "ABD"); // C, E, F and G unused

    program([&] { p.SetHeader(cp("APTEKA\rUL. ŁĄKOWA 2")); });
    QByteArray header;
    p.ReadHeader(header);
    EXPECT_EQ(header, "APTEKA\rUL. \x9c\x8fKOWA 2"); // as the printer holds it, in its code page

    program([&] { p.ProgramExchangeRate("EUR", "4.3012"); });
    EXPECT_EQ(p.ReadExchangeRate("EUR"), "4.3012");
    EXPECT_EQ(p.ReadExchangeRate("USD"), "");

    program([&] { p.SetUniqueID("XYZ7654321", false); });
    EXPECT_EQ(p.ReadPrinterUniqueNo(), "XYZ7654321");

    // Port queues: what waits on port 3 is read in pieces, what is written goes out on its port.
    EXPECT_EQ(p.GetQueueSize(3, 1, false), 5);
    EXPECT_EQ(p.ReadQueue(3, 2, false), "0102");
    EXPECT_EQ(p.GetQueueSize(3, 1, false), 3);
    program([&] { p.WriteQueue(4, "A0B1C2", false); });
    EXPECT_EQ(p.GetQueueSize(4, 2, false), 3);
    program([&] { p.ClearQueue(4, 2, false); });
    EXPECT_EQ(p.GetQueueSize(4, 2, false), 0);
    EXPECT_EQ(l.emulator.scenario().device.state.outQueues.value(4), QByteArray());
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST(Programming, QueueSizeWithoutANumberIsZero)
{
    HeadlessUi ui;
    PrinterLink l(Link::Tcp, false);
    l.emulator.setCommandHandler(
        "^x", [](FiscalPrinterEmulator &, const FiscalPrinterEmulator::Request &) { return frame("1;1^x/", true); },
        true);
    EXPECT_EQ(l.printer.GetQueueSize(1, 1, false), 0);
}

TEST(Programming, OddOrNonHexQueueDataIsRefusedBeforeSending)
{
    HeadlessUi ui;
    PrinterLink l(Link::Pty, false);
    for (const QByteArray &data : {QByteArray("41424"), QByteArray("4142\r\x1bP"), QByteArray("GG")}) {
        EXPECT_THROW(l.printer.WriteQueue(1, data, false), EUnsafeText) << data.constData();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(l.emulator.requestCount(), 0);
    }
}

TEST(Programming, HeaderAnswers)
{
    HeadlessUi ui;
    PrinterLink l(Link::Pty, false);
    QByteArray answer;
    l.emulator.setCommandHandler(
        "^u", [&answer](FiscalPrinterEmulator &, const FiscalPrinterEmulator::Request &) { return answer; }, true);
    QByteArray header;

    // Without the checksum flag the text after "U" is the header, its last two characters included.
    answer = frame("0#xxU SKLEP AB", false);
    l.printer.ReadHeader(header);
    EXPECT_EQ(header, " SKLEP AB");

    // A wrong checksum is shown and the header still returned.
    answer = frame("1#U SKLEP", true);
    answer[5] = 'X';
    ui.expectBox(QStringLiteral("Błędna suma kontrolna (jest "));
    l.printer.ReadHeader(header);
    EXPECT_EQ(header, "XSKLEP");
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());

    // An answer that never ends is not read for ever.
    answer = QByteArray("\x1bP1#U") + QByteArray(5000, 'A');
    EXPECT_THROW(l.printer.ReadHeader(header), EPX280CommError);
}
