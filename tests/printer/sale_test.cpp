// The sale, receipt and cash commands: their bytes over every link, the
// caller texts refused before sending, the list index error, and card data
// kept out of the transmission log.
#include "tests/printer/CommandTestSupport.h"

using namespace PrinterProtocol;

namespace {

const QList<QString> fiveLines = lines({"L1", "L2", "L3", "L4", "L5"});
const QList<QString> footer2 = lines({"F1", "F2"});
const QList<QString> footer1 = lines({"F1"});
const QList<QString> invoiceHeader = lines({"FIRMA Ł"});

void close2(TFPrinter &p, bool macedonia)
{
    p.ReceiptClose2("JAN", "30.00", "10.00", true, "20.00", "VISA", true, "", "", false, "", "", false, "", false, "",
                    false, "0.00", true, nullptr, "0", 0, 0, false, 2, macedonia, "1.00", "EUR", "USD", "GBP");
}

void card(TFPrinter &p, bool back)
{
    const auto f = back ? &TFPrinter::CardTrsReturn : &TFPrinter::CardTransaction;
    (p.*f)("KASA", "JAN", "12", "KLIENT", "T1", "VISA", "4111111111111111", "12", "27", "A1B2", "20.00", false, 1);
}

} // namespace

TEST_P(CommandLinks, SaleCommandsByteForByte)
{
    HeadlessUi ui;
    PrinterLink l(GetParam().link, GetParam().r58);
    const QList<QString> forty = QList<QString>(40, QStringLiteral("0.50"));
    const QList<QString> fortyNumbers = QList<QString>(40, QStringLiteral("7"));
    const QList<QString> fortyCounts = QList<QString>(40, QStringLiteral("1"));
    const QList<QString> payment = lines({"40.00"}), paymentType = lines({"3"}), paymentName = lines({"KARTA"});
    const std::vector<CommandRow> rows = {
        {"print mode", [](TFPrinter &p) { p.SetNotFiscalDocumentsPrintMode(2); }, "2#a"},
        {"receipt with five header lines", [](TFPrinter &p) { p.ReceiptOpen(3, &fiveLines, false, false); },
         "3;3$hL1\rL2\rL3\r"},
        {"return receipt, Macedonian", [](TFPrinter &p) { p.ReceiptOpen(3, nullptr, true, true); }, "3;0;1$h"},
        {"receipt", [](TFPrinter &p) { p.ReceiptOpen(2, nullptr, true, false); }, "2$h"},
        {"invoice", [](TFPrinter &p) { p.InvoiceOpen(2, &invoiceHeader, "FV/1", "5260001246", 1, true); },
         "2;3;1;1;1;1$hFV/1\rFIRMA \x9c\r5260001246\r"},
        {"line", [](TFPrinter &p) { p.ReceiptLine(1, "MLEKO", "2", "A", "3.00", "6.00", "", "", "", ""); },
         "1$lMLEKO\r2\rA/3.00/6.00/"},
        {"line, negative quantity",
         [](TFPrinter &p) { p.ReceiptLine(1, "MLEKO", " -2", "A", "3.00", "6.00", "", "", "", ""); },
         "0$lMLEKO\r2\rA/3.00/6.00/"},
        {"packaging line 3", [](TFPrinter &p) { p.ReceiptLine(4, "BUTELKA", "1", "P3", "0.50", "0.50", "", "", "", ""); },
         "3$lBUTELKA\r1\rP/0.50/0.50/"},
        {"packaging line without number",
         [](TFPrinter &p) { p.ReceiptLine(4, "BUTELKA", "1", "P", "0.50", "0.50", "", "", "", "99"); },
         "6^lBUTELKA\r99\r1\rP/0.50/0.50/"},
        {"line, percentage off", [](TFPrinter &p) { p.ReceiptLine(1, "SER", "1", "B", "10.00", "10.00", "-10%", "", "", ""); },
         "1;4$lSER\r1\rB/10.00/10.00/10/"},
        {"line, amount added", [](TFPrinter &p) { p.ReceiptLine(1, "SER", "1", "B", "10.00", "10.00", " 5 ", "", "", ""); },
         "1;1$lSER\r1\rB/10.00/10.00/5/"},
        {"line, discount description",
         [](TFPrinter &p) { p.ReceiptLine(1, "SER", "1", "B", "10.00", "10.00", "", "2", "PROMOCJA", ""); },
         "1;0;2$lSER\r1\rB/10.00/10.00//PROMOCJA\r"},
        {"line by PLU", [](TFPrinter &p) { p.ReceiptLine(1, "SER", "1", "B", "10.00", "10.00", "", "", "X", "590123"); },
         "1^lSER\r590123\r1\rB/10.00/10.00/"},
        {"deposit in", [](TFPrinter &p) { p.IncDepositIn("0.50", "", ""); }, "6$d0.50/"},
        {"deposit in, number", [](TFPrinter &p) { p.IncDepositIn("0.50", "12", ""); }, "6$d0.50/12\r"},
        {"deposit in back", [](TFPrinter &p) { p.DecDepositIn("0.50", "", "3"); }, "7$d0.50/\r3\r"},
        {"deposit out", [](TFPrinter &p) { p.IncDepositOut("1.00", "4", "2"); }, "10$d1.00/4\r2\r"},
        {"deposit out back", [](TFPrinter &p) { p.DecDepositOut("1.00", "", ""); }, "11$d1.00/"},
        {"cancel", [](TFPrinter &p) { p.ReceiptCancel(-1, ""); }, "0$e"},
        {"cancel with system number", [](TFPrinter &p) { p.ReceiptCancel(-1, "SYS1"); }, "0;0;1$eSYS1\r"},
        {"cancel with end type", [](TFPrinter &p) { p.ReceiptCancel(2, ""); }, "0;2$e"},
        {"cancel with names", [](TFPrinter &p) { withNames(p, [&] { p.ReceiptCancel(-1, "S"); }); },
         "0;0;1$eKASA 1\rJANEK \xa1\rS\r"},
        {"close", [](TFPrinter &p) { p.ReceiptClose1("JAN", "0", "10.00", "20.00", nullptr, 0, 0, false, false, ""); },
         "1;0$eJAN\r20.00/10.00/"},
        {"close with footer",
         [](TFPrinter &p) { p.ReceiptClose1("JAN", "0", "10.00", "20.00", &footer2, 0, 0, false, false, ""); },
         "1;0;2;0$eJAN\rF1\rF2\r20.00/10.00/"},
        {"close with discount",
         [](TFPrinter &p) { p.ReceiptClose1("JAN", "5", "10.00", "20.00", &footer2, 1, 1, true, false, ""); },
         "1;0;2;1;1;1$eJAN\rF1\rF2\r20.00/10.00/5/"},
        {"close, Macedonian second cash",
         [](TFPrinter &p) { p.ReceiptClose1("JAN", "5", "10.00", "20.00", nullptr, 0, 0, false, true, "3.00"); },
         "1;0;0;0;0;$eJAN\r20.00/10.00/5/3.00/"},
        {"close, Macedonian footer",
         [](TFPrinter &p) { p.ReceiptClose1("JAN", "5", "10.00", "20.00", &footer2, 0, 0, true, true, ""); },
         "1;5;2;0$eJAN\rF1\rF2\r20.00/10.00/"},
        {"close, Macedonian", [](TFPrinter &p) { p.ReceiptClose1("JAN", "5", "10.00", "20.00", nullptr, 3, 0, false, true, ""); },
         "1;5$eJAN\r20.00/10.00/"},
        {"close invoice",
         [](TFPrinter &p) {
             p.CloseInvoice("JAN", "0", "100.00", "100.00", &footer1, "PRZELEW", "KOWALSKI", "NOWAK", 1, 2);
         },
         "1;0;1;0;0;0;1;1;2;$eJAN\rF1\rPRZELEW\rKOWALSKI\rNOWAK\r100.00/100.00/"},
        {"close with payments", [](TFPrinter &p) { close2(p, false); },
         "2;0;0;0;1;1;0;0;0;0;1$xJAN\r\r\rVISA\r\r\r30.00/0/10.00/20.00/////0.00/"},
        {"close with payments, Macedonian", [](TFPrinter &p) { close2(p, true); },
         "2;0;0;0;1;1;0;0;0;0;1$xJAN\r\r\rVISA\r\r\r30.00/0/10.00/20.00/////0.00/1.00/EUR\r"},
        {"payment", [](TFPrinter &p) { p.PaymentForms(false, 2, "KARTA", "20.00", false, "EUR"); }, "0;2$b20.00/KARTA\r"},
        {"payment, Macedonian currency", [](TFPrinter &p) { p.PaymentForms(false, 2, "KARTA", "20.00", true, "EUR"); },
         "0;2$b20.00/KARTA\rEUR\r"},
        {"payment in currency", [](TFPrinter &p) { p.PaymentForms2(true, 1, "BON", "5.00", "4.30", "21.50"); },
         "1;1$b5.00/BON\r4.30\r21.50/"},
        {"close with 40 deposits",
         [&](TFPrinter &p) {
             p.ReceiptClose3("KASA", "JAN", "50.00", "-5.00", "10.00", true, &payment, &paymentType, &paymentName, "0.00",
                             false, &forty, &fortyNumbers, &fortyCounts, nullptr, nullptr, nullptr, "5.00", 1, true,
                             "RABAT", nullptr, 0, false, "S1");
         },
         "0;0;0;1;1;30;0;1;1;0;1;3;1$yKASA\rJAN\rS1\rKARTA\r" + repeat("7\r", 30) + repeat("1\r", 30)
             + "RABAT\r50.00/-5.00/5.00/10.00/40.00/0.00/" + repeat("0.50/", 30)},
        {"card", [](TFPrinter &p) { card(p, false); },
         "0;1#gKASA\rJAN\r12\rKLIENT\rT1\rVISA\r4111111111111111\r12\r27\rA1B2\r20.00/"},
        {"card return", [](TFPrinter &p) { card(p, true); },
         "0;1#hKASA\rJAN\r12\rKLIENT\rT1\rVISA\r4111111111111111\r12\r27\rA1B2\r20.00/"},
        {"display", [](TFPrinter &p) { p.Display(2, cp("CENA Ł")); }, "2$dCENA \x9c", false},
        {"drawer", [](TFPrinter &p) { p.OpenDrawer(); }, "1$d ", false},
        {"feed", [](TFPrinter &p) { p.Feed("3"); }, "3#l"},
        {"cash in", [](TFPrinter &p) { p.IncCash("100.00", "", ""); }, "#i100.00/"},
        {"cash in, second currency", [](TFPrinter &p) { p.IncCash("100.00", "5.00", "EUR"); },
         "#i100.00/\r\r5.00/EUR\r"},
        {"cash out with names", [](TFPrinter &p) { withNames(p, [&] { p.DecCash("100.00", "", ""); }); },
         "#d100.00/KASA 1\rJANEK \xa1\r"},
        {"cash level", [](TFPrinter &p) { p.CashLevelReport(); }, "#t"},
        {"cash level, ignored parameter",
         [](TFPrinter &p) {
             p.SetIgnoredParameter("1");
             withNames(p, [&] { p.CashLevelReport(); });
             p.SetIgnoredParameter({});
         },
         "1#tKASA 1\rJANEK \xa1\r"},
        {"login", [](TFPrinter &p) { p.Login("JAN", "KASA 1"); }, "#pJAN\rKASA 1\r"},
        {"logout", [](TFPrinter &p) { p.Logout("JAN", "KASA 1"); }, "#qJAN\rKASA 1\r"},
        {"deposit return", [](TFPrinter &p) { p.DepositReturn("BUTELKA"); }, "#wBUTELKA\r"},
        {"cash return", [](TFPrinter &p) { p.CashReturn("5.00"); }, "#z5.00/"},
        {"cash report", [](TFPrinter &p) { p.CashReport(); }, "#j"},
    };
    expectCommands(l, rows);

    // The beeper: the bare BEL, in the packets of the protocol in force.
    l.emulator.clearRequests();
    l.printer.Beep();
    ASSERT_TRUE(waitForRequests(l.emulator, 1));
    EXPECT_EQ(l.emulator.requests().first().raw, "\x07");
    EXPECT_EQ(l.emulator.requests().first().command, "BEL");
    EXPECT_EQ(l.printer.SentSequence(), GetParam().r58 ? QByteArray("\x12\x0c\x01\x07") : QByteArray("\x07"));
}

INSTANTIATE_TEST_SUITE_P(Links, CommandLinks, ::testing::ValuesIn(kAllLinks), linkName);

TEST(SaleCommands, TextsThatWouldBreakTheCommandAreRefused)
{
    HeadlessUi ui;
    PrinterLink l(Link::Pty, false);
    struct Case
    {
        const char *field;
        std::function<void(TFPrinter &)> run;
    };
    const QList<QString> badFooter = lines({"OK", "DZI\x1b" "KUJEMY"});
    const Case cases[] = {
        {"Name", [](TFPrinter &p) { p.ReceiptLine(1, "MLEKO\r2\rA/1/1/", "1", "A", "1", "1", "", "", "", ""); }},
        {"Name", [](TFPrinter &p) { p.ReceiptLine(1, "MLEKO\x1b\\\x1bP1#e", "1", "A", "1", "1", "", "", "", ""); }},
        {"Price", [](TFPrinter &p) { p.ReceiptLine(1, "MLEKO", "1", "A", "1/9", "1", "", "", "", ""); }},
        {"DiscDescNo", [](TFPrinter &p) { p.ReceiptLine(1, "MLEKO", "1", "A", "1", "1", "", "1;4", "", ""); }},
        {"FtrStrings", [&](TFPrinter &p) { p.ReceiptClose1("JAN", "0", "1", "1", &badFooter, 0, 0, false, false, ""); }},
        {"Discount", [](TFPrinter &p) { p.ReceiptClose1("JAN", "0$x", "1", "1", nullptr, 0, 0, false, false, ""); }},
        {"CashierInfo", [](TFPrinter &p) { p.Login("JAN\x05", "KASA"); }},
        {"OptionalCashName",
         [](TFPrinter &p) {
             p.SetOptionalCashName("KASA\r1");
             try {
                 p.CashLevelReport();
             } catch (...) {
                 p.SetOptionalCashName({});
                 throw;
             }
         }},
        {"str", [](TFPrinter &p) { p.Display(1, "CENA\x1b\\"); }},
        {"LinesCount", [](TFPrinter &p) { p.Feed("3#e"); }},
        {"IgnoredParameter",
         [](TFPrinter &p) {
             p.SetIgnoredParameter("1#e");
             try {
                 p.Login("JAN", "KASA");
             } catch (...) {
                 p.SetIgnoredParameter({});
                 throw;
             }
         }},
        {"CardNumber", [](TFPrinter &p) {
             p.CardTransaction("K", "J", "1", "C", "T", "VISA", "4111\r", "12", "27", "A1", "1", false, 0);
         }},
    };
    for (const Case &c : cases) {
        try {
            c.run(l.printer);
            ADD_FAILURE() << c.field << ": not refused";
        } catch (const EUnsafeText &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("\"") + QLatin1StringView(c.field) + QStringLiteral("\"")))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("nie zostało wysłane")));
        }
    }
    // The parallel lists of a receipt close must be as long as their leading list.
    const QList<QString> two = lines({"1.00", "2.00"}), one = lines({"GOTÓWKA"});
    EXPECT_THROW(l.printer.ReceiptClose3("K", "J", "3.00", "0", "0", true, &two, nullptr, &one, "0", false, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, "0", 0, false, "", nullptr, 0,
                                         false, ""),
                 ERangeError);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(l.emulator.requestCount(), 0);
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST(SaleCommands, CardDataIsMaskedInTheTransmissionLog)
{
    // Each command on its own (R58 packets never collect a block), and both
    // collected into one block write on a plain link.
    for (const bool block : {false, true}) {
        SCOPED_TRACE(block ? "block write" : "one by one");
        HeadlessUi ui;
        PrinterLink l(Link::Pty, !block);
        const QByteArray log = loggedWhile(l, 2, [&] {
            if (block)
                l.printer.EnterBlockWrite();
            card(l.printer, false);
            l.printer.Login("JAN", "KASA 1");
            if (block)
                l.printer.ExitBlockWrite();
        });
        // The printer gets the card; the log shows only its place.
        EXPECT_TRUE(l.emulator.requests().first().text.contains("4111111111111111\r12\r27\rA1B2\r"));
        EXPECT_FALSE(log.contains("4111111111111111")) << log.constData();
        EXPECT_FALSE(log.contains("A1B2"));
        EXPECT_TRUE(log.contains("VISA<CR>****************<CR>**<CR>**<CR>****<CR>20.00/")) << log.constData();
        EXPECT_TRUE(log.contains("#pJAN<CR>KASA 1<CR>")); // other commands as they are
    }
}
