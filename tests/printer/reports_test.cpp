// The printer's report commands: their bytes over every link, and the end of
// the fiscal mode, which goes out only when the question is answered Yes.
#include "tests/printer/CommandTestSupport.h"

using namespace PrinterProtocol;

namespace {

// Amount and name lists are passed by pointer to the report calls, each amount paired with the
// name at the same index.
const QList<QString> cards = lines({"10.00", "20.00"}), cardNames = lines({"VISA", "MC"});
const QList<QString> cheques = lines({"5.00"}), chequeNames = lines({"CZEK"});
const QList<QString> payments = lines({"30.00"}), paymentTypes = lines({"2"}), paymentNames = lines({"KARTA"});
const QList<QString> depIns = lines({"0.50"}), depInNames = lines({"BUT"});

// Only the two flags vary; the amounts and counts are fixed, so the expected text differs just in
// names and slots.
void shift2(TFPrinter &p, bool sendChequeNames, bool skipUnused)
{
    p.ShiftReport2("ZM", "JAN", "08:00", "16:00", "100.00", "50.00", &cards, &cardNames, &cheques, &chequeNames,
                   nullptr, nullptr, "1.00", "2.00", "3.00", "4.00", "5.00", "7", "1", "0", sendChequeNames, skipUnused);
}

} // namespace

// Each row pairs a call with the exact command text expected; expectCommands checks it over the
// link and R58 setting of this instance.
TEST_P(CommandLinks, ReportCommandsByteForByte)
{
    HeadlessUi ui;
    PrinterLink l(GetParam().link, GetParam().r58);
    // Cheque amount, the five single amounts and the three CR-ended counts that close both shift 2
    // commands.
    const QByteArray shift2Tail = "5.00/1.00/2.00/3.00/4.00/5.00/7\r1\r0\r";
    // With every slot filled, lists are padded to fixed sizes: 2 card names plus 6 empty, 1 cheque
    // name plus 3, and 4 for the null pair, with "0/" for each empty amount.
    const std::vector<CommandRow> rows = {
        {"shift 1", [](TFPrinter &p) { p.ShiftReport1(1, "ZMIANA 1", "JAN"); }, "1#kZMIANA 1\rJAN\r"},
        {"shift 1, cash name only", [](TFPrinter &p) { withNames(p, [&] { p.ShiftReport1(2, "Z", "JAN"); }); },
         "2#kZ\rJAN\rKASA 1\r"},
        {"shift 2 without cheque names", [](TFPrinter &p) { shift2(p, false, false); },
         "2;1;0#fZM\rJAN\rVISA\rMC\r08:00\r16:00\r100.00/50.00/10.00/20.00/" + shift2Tail},
        {"shift 2, every slot", [](TFPrinter &p) { shift2(p, true, true); },
         "2;1;0#fZM\rJAN\rVISA\rMC\r" + repeat("\r", 6) + "CZEK\r" + repeat("\r", 3) + repeat("\r", 4)
             + "08:00\r16:00\r100.00/50.00/10.00/20.00/" + repeat("0/", 6) + "5.00/" + repeat("0/", 3)
             + repeat("0/", 4) + "1.00/2.00/3.00/4.00/5.00/7\r1\r0\r"},
        {"shift 3",
         [](TFPrinter &p) {
             p.ShiftReport3("ZM", "KASA", "JAN", "08:00", "16:00", "100.00", "20.00", "50.00", true, &payments,
                            &paymentTypes, &paymentNames, "1.00", "0.50", &depIns, &depInNames, "2.00", "0.00",
                            nullptr, nullptr, "29.00", "7", "1", "0");
         },
         "1;0;1;1;2#mZM\rKASA\rJAN\r08:00\r16:00\rKARTA\rBUT\r100.00/50.00/1.00/20.00/2.00/30.00/0.50/0.50/0.00/"
         "29.00/7\r1\r0\r"},
        {"periodical by dates", [](TFPrinter &p) { p.PeriodicalReport(0, "24", "1", "1", "24", "1", "31", "", ""); },
         "24;1;1;24;1;31#o"},
        {"periodical by dates, kind 2",
         [](TFPrinter &p) { p.PeriodicalReport(2, "24", "1", "1", "24", "1", "31", "", ""); }, "24;1;1;24;1;31;2#o"},
        {"periodical by numbers",
         [](TFPrinter &p) { p.PeriodicalReport(1, "24", "1", "1", "24", "1", "31", "5", "9"); }, "1#o5/9/"},
        {"periodical with names",
         [](TFPrinter &p) { withNames(p, [&] { p.PeriodicalReport(0, "", "", "", "", "", "", "", "3"); }); },
         "0#o/3/KASA 1\rJANEK \xa1\r"},
        {"daily", [](TFPrinter &p) { p.DailyReport("", "", ""); }, "#r"},
        {"daily, ignored parameter",
         [](TFPrinter &p) {
             // The parameter goes before '#' and is cleared afterwards so later rows send a bare
             // "#r".
             p.SetIgnoredParameter("0");
             p.DailyReport("", "", "");
             p.SetIgnoredParameter({});
         },
         "0#r"},
        {"daily, ignored parameters",
         [](TFPrinter &p) {
             p.SetIgnoredParameter("0;1");
             p.DailyReport("", "", "");
             p.SetIgnoredParameter({});
         },
         "0;1#r"},
        {"daily by date", [](TFPrinter &p) { withNames(p, [&] { p.DailyReport("24", "5", "6"); }); },
         "1;24;5;6#rKASA 1\rJANEK \xa1\r"},
        {"descriptors", [](TFPrinter &p) { p.DescriptorsReport(); }, "1@d"},
        {"descriptor", [](TFPrinter &p) { p.WriteDescriptor("5", cp("OPIS Ł"), "####", true); },
         "5/OPIS \x9c\r####\r1/"},
        {"accounting", [](TFPrinter &p) { p.AccountingReport("24", "1", "1", "24", "1", "31"); }, "24;1;1;24;1;31@b"},
        {"monthly", [](TFPrinter &p) { p.MonthlyReport("24", "5"); }, "24;5@y"},
    };
    expectCommands(l, rows);
}

// Every row runs once for each link in kAllLinks.
INSTANTIATE_TEST_SUITE_P(Links, CommandLinks, ::testing::ValuesIn(kAllLinks), linkName);

TEST(ReportCommands, EndOfFiscalModeOnlyAfterYes)
{
    HeadlessUi ui;
    PrinterLink l(Link::Pty, false);

    // Not answered Yes (a question nobody scripted is answered No) and No: nothing goes out.
    ui.allowAnyBox();
    // No box is scripted here, so the question is answered No.
    l.printer.EndFiscalMode();
    ui.allowAnyBox(false);
    ui.expectBox(QStringLiteral("NIEODWRACALNE"), mrNo);
    l.printer.EndFiscalMode();
    // Both calls showed the question and neither sent anything.
    ASSERT_EQ(ui.boxes().size(), 2);
    const ShownBox &box = ui.boxes().first();
    EXPECT_EQ(box.icon, MsgIcon::Warning);
    EXPECT_EQ(box.caption, QStringLiteral("UWAGA!"));
    EXPECT_EQ(box.text, QStringLiteral("Ta operacja spowoduje NIEODWRACALNE \r\nprzestawienie drukarki w tryb tylko do "
                                       "odczytu.\r\n\r\nCzy rzeczywiście tego chcesz?"));
    EXPECT_EQ(box.buttons, MsgButtons(mbYes | mbNo));
    EXPECT_EQ(box.defaultButton, mbNo);
    // Gives a wrongly sent command time to reach the emulator before checking that none arrived.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(l.emulator.requestCount(), 0);

    ui.expectBox(QStringLiteral("NIEODWRACALNE"), mrYes);
    l.printer.EndFiscalMode();
    // After Yes exactly the "1@a" frame is sent.
    ASSERT_TRUE(waitForRequests(l.emulator, 1));
    EXPECT_EQ(l.emulator.requests().first().raw, frame("1@a", true));
}
