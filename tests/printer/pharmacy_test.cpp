// The pharmacy commands: their bytes over every link, the lists they read by
// index, and patient data kept out of the transmission log.
#include "tests/printer/CommandTestSupport.h"

using namespace PrinterProtocol;

namespace {

// Five lines, of which the receipt opening in the table is expected to send only the first three,
// with 3 as its second parameter, so the list may be longer than what goes out.
const QList<QString> fiveLines = lines({"L1", "L2", "L3", "L4", "L5"});
// Two footer lines. Closing with them puts the parameters "0;2" after the first and the two lines
// before the totals; closing without them puts the payment amount after the totals instead.
const QList<QString> footer2 = lines({"F1", "F2"});

// Used both by the byte table and by the masking test, so its last four texts are the ones the log
// must hide. The expected frame starts with the final argument 2 and the five flags as 1 and 0.
// Then come the texts, each ended by CR, and then the nine amounts, each ended by '/'.
void drugValuation(TFPrinter &p)
{
    p.PharmWycenaLeku("APAP", "TABL 500MG", "10 SZT", "A", "1", "2", "100%", "RX1", "R", "MGR X", "9.00", "9.00",
                      "0.67", "9.00", true, "1.00", false, "2.00", true, "3.00", false, "4.00", true, "5.00",
                      "2024-05-06", "1", "KOWALSKI", "DR NOWAK", "NFZ", "07", 2);
}

// Twelve one-element lists that the driver reads by index. The range test clears one of them so
// that it is shorter than the list of names.
struct Prescription
{
    QList<QString> recepty = lines({"RX1"}), nazwy = lines({"APAP"}), dawki = lines({"500MG"}),
                   opakowania = lines({"10"}), ilosci = lines({"1"}), ceny = lines({"9.00"}),
                   vaty = lines({"0.67"}), wartosci = lines({"9.00"}), refundacje = lines({"4.00"}),
                   limity = lines({"5.00"}), wartosciLimitow = lines({"6.00"}), zaplaty = lines({"5.00"});

    // The lists go by pointer. posNet picks between two frames: "*x" with nine flag parameters,
    // and "@r" with six parameters that also repeats the prescription number and adds the limit
    // amounts at the end.
    void send(TFPrinter &p, bool posNet) const
    {
        p.PharmWycenaRecepty(posNet, true, false, true, false, true, true, false, true, false, &recepty, &nazwy,
                             &dawki, &opakowania, &ilosci, &ceny, &vaty, &wartosci, &refundacje, &limity,
                             &wartosciLimitow, &zaplaty, "RX1", "N1", "9.00", "6.00", "5.00", "2", "MGR X", "4.00",
                             "0.00", "5.00", "1.00", "0.00", "KOWALSKI", "DR NOWAK", "NFZ", "07");
    }
};

// Two ingredients, each with a name, quantity and price, read by index from three parallel lists.
// Removing one price makes the driver throw ERangeError before sending.
struct Compounded
{
    QList<QString> nazwy = lines({"A", "B"}), ilosci = lines({"1", "2"}), ceny = lines({"1.00", "2.00"});

    // The version picks the layout. Versions 0, 1 and 2 give the "@l", "*y" and "*n" frames of the
    // table, and version 3 sends nothing.
    void send(TFPrinter &p, int version) const
    {
        p.PharmWycenaLekuRobionego(version, true, false, true, true, false, true, false, true, "MASC", "RX2", "1", "P",
                                   "Z", "W", &nazwy, &ilosci, &ceny, "B", "5.00", "0.37", "3.00", "8.00", "KOWALSKI",
                                   "DR NOWAK", "NFZ", "07", "0.50", "8");
    }
};

// Compared with the seven-rate frame, the frame with seven false lacks the final ";1" parameter.
// It also drops the counts 5 and 6 and the amounts 0.5 to 0.7, while 7, 28 and 2.8 stay.
void cashReport(TFPrinter &p, bool seven)
{
    p.PharmCashReport(seven, "24", "5", "6", "8", "0", "24", "5", "6", "20", "0", "KASA", "JAN", "1", "50", "1", "2",
                      "3", "4", "5", "6", "7", "28", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "2.8", "100",
                      "128", "0", 'Z', false, true);
}

} // namespace

// Every row of the table is checked on each link case of kAllLinks.
TEST_P(CommandLinks, PharmacyCommandsByteForByte)
{
    HeadlessUi ui;
    PrinterLink l(GetParam().link, GetParam().r58);
    const Prescription rx;
    const Compounded mix;
    // The six leading texts of the compounded drug, shared by the three compounded frames.
    const QByteArray h = "MASC\rRX2\r1\rP\rZ\rW\r";
    // The four texts that end or follow most pharmacy frames. They are also the values the masking
    // test looks for.
    const QByteArray people = "KOWALSKI\rDR NOWAK\rNFZ\r07\r";
    // Each row holds a name, a call on the driver and the exact command text the emulator must
    // receive. A quantity of "-1" with a PLU turns "1$a" into "0^a" and adds the PLU and the
    // quantity 1. The description passes through cp and ends with the 0xFF byte.
    const std::vector<CommandRow> rows = {
        {"receipt", [](TFPrinter &p) { p.PharmReceiptOpen(2, &fiveLines); }, "2;3$sL1\rL2\rL3\r"},
        {"line", [](TFPrinter &p) { p.PharmReceiptLine(1, "APAP", "2", "A", "5.00", "10.00", "RX123", "2.00", ""); },
         "1$aAPAP\r2\rRX123\rA/5.00/10.00/2.00/"},
        {"line by PLU, returned",
         [](TFPrinter &p) { p.PharmReceiptLine(1, "APAP", "-1", "A", "5.00", "5.00", "RX1", "1.00", "777"); },
         "0^aAPAP\r777\r1\rRX1\rA/5.00/5.00/1.00/"},
        {"close with footer", [](TFPrinter &p) { p.PharmReceiptClose("JAN", "10.00", "20.00", "", &footer2); },
         "1;0;2$eJAN\rF1\rF2\r20.00/10.00/"},
        {"close with payment", [](TFPrinter &p) { p.PharmReceiptClose("JAN", "10.00", "20.00", "3.00", nullptr); },
         "1$eJAN\r20.00/10.00/3.00/"},
        {"drug valuation", drugValuation,
         "2;1;0;1;0;1*wAPAP\rTABL 500MG\r10 SZT\rA\r1\r2\r100%\rRX1\rR\rMGR X\r2024-05-06\r1\rKOWALSKI\rDR NOWAK\r"
         "NFZ\r07\r9.00/9.00/0.67/9.00/1.00/2.00/3.00/4.00/5.00/"},
        {"valuation cancelled", [](TFPrinter &p) { p.PharmStornoWyceny("APAP"); }, "*cAPAP\r"},
        {"valuations erased", [](TFPrinter &p) { p.PharmKasowanieWycen(); }, "*a"},
        {"order",
         [](TFPrinter &p) {
             // The expected text puts the two dates first, then the true flag as 1 and then "2",
             // then the texts. The amount "10.00" comes last.
             p.PharmZamowienie("24", "5", "6", "24", "5", "8", "Z1", "KOWALSKA", "10.00", "KOWALSKI", "DR NOWAK", "2",
                               true);
         },
         "24;5;6;24;5;8;1;2*kZ1\rKOWALSKA\rKOWALSKI\rDR NOWAK\r10.00/"},
        {"prescription, PosNet", [&](TFPrinter &p) { rx.send(p, true); },
         "1;0;1;0;1;1;0;1;0*xRX1\rAPAP\r500MG\r10\r1\r9.00/9.00/5.00/9.00/4.00/0.00/5.00/1.00/0.00/2\rMGR X\r"
             + people},
        {"prescription", [&](TFPrinter &p) { rx.send(p, false); },
         "1;1;0;1;0;1@rRX1\rN1\rRX1\rAPAP\r500MG\r10\r1\r9.00/9.00/4.00/5.00/0.67/6.00/5.00/9.00/2\rMGR X\r"
         "4.00/0.00/5.00/1.00/0.00/"
             + people + "6.00/5.00/"},
        {"compounded 0", [&](TFPrinter &p) { mix.send(p, 0); },
         "2;1@l" + h + "A\r1\r1.00/B\r2\r2.00/B\r5.00/0.37/3.00/8.00/" + people + "0.50/"},
        {"compounded 1", [&](TFPrinter &p) { mix.send(p, 1); },
         "2;1;0;1;1;0;1;0;1*y" + h + "A\r1\r1.00/B\r2\r2.00/5.00/0.37/3.00/8.00/0.50/" + people},
        {"compounded 2", [&](TFPrinter &p) { mix.send(p, 2); },
         "2;0;1;0;1*n" + h + "A\r1\r1.00\rB\r2\r2.00\r5.00/B\r8\r0.37\r3.00\r8.00\r" + people},
        {"description of action", [](TFPrinter &p) { p.PharmOpisDzialania("APAP", cp("PRZECIWBÓLOWY\rDZIAŁANIE")); },
         "*tAPAP\rPRZECIWB\xa3LOWY\rDZIA\x9c" "ANIE\xff"},
        {"description erased", [](TFPrinter &p) { p.PharmKasowanieOpisu("APAP"); }, "*zAPAP\r"},
        {"additional port", [](TFPrinter &p) { p.PharmAdditionalPort(1, 2); }, "1;2#y"},
        {"cash report", [](TFPrinter &p) { cashReport(p, false); },
         "24;5;6;8;0;24;5;6;20;0;0;1*rKASA\rJAN\r1\r50\r1/2/3/4/7/28/0.1/0.2/0.3/0.4/2.8/Z\r0/100/128/"},
        {"cash report, seven rates", [](TFPrinter &p) { cashReport(p, true); },
         "24;5;6;8;0;24;5;6;20;0;0;1;1*rKASA\rJAN\r1\r50\r1/2/3/4/5/6/7/28/0.1/0.2/0.3/0.4/0.5/0.6/0.7/2.8/Z\r0/100/"
         "128/"},
    };
    // Sends each row's call and compares what arrives with its expected text.
    expectCommands(l, rows);

    // Version 3 of a compounded drug is none: nothing goes out.
    l.emulator.clearRequests();
    // Version 3 has no layout, so this call must produce no request.
    mix.send(l.printer, 3);
    // This command goes out after the version-3 call. Once one request has arrived, any frame from
    // the version-3 call would already be ahead of it in the list.
    l.printer.PharmKasowanieWycen();
    ASSERT_TRUE(waitForRequests(l.emulator, 1));
    EXPECT_EQ(l.emulator.commands(), QList<QByteArray>{"*a"});
}

INSTANTIATE_TEST_SUITE_P(Links, CommandLinks, ::testing::ValuesIn(kAllLinks), linkName);

TEST(PharmacyCommands, ShortListsAndUnsafeTextsSendNothing)
{
    HeadlessUi ui;
    PrinterLink l(Link::Tcp, false);
    Prescription rx;
    // Zero payments against one drug name: the driver must throw ERangeError instead of reading
    // past the list.
    rx.zaplaty.clear(); // shorter than the drug names
    EXPECT_THROW(rx.send(l.printer, false), ERangeError);
    Compounded mix;
    mix.ceny.removeLast();
    EXPECT_THROW(mix.send(l.printer, 1), ERangeError);
    // The description may hold lines, but nothing that ends it or the frame.
    EXPECT_THROW(l.printer.PharmOpisDzialania("APAP", "OPIS\xff" "1@a"), EUnsafeText);
    // ESC '\' ends a frame on the wire.
    EXPECT_THROW(l.printer.PharmOpisDzialania("APAP", "OPIS\x1b\\"), EUnsafeText);
    // A CR in a single-line text would start another field, here followed by the text of the erase
    // command.
    EXPECT_THROW(l.printer.PharmStornoWyceny("APAP\r*a"), EUnsafeText);
    // Gives any frame sent by mistake time to reach the emulator before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(l.emulator.requestCount(), 0);
}

TEST(PharmacyCommands, PatientDataIsMaskedInTheTransmissionLog)
{
    // Runs once with each command written on its own and once between EnterBlockWrite and
    // ExitBlockWrite, so both paths to the log are checked.
    for (const bool block : {false, true}) {
        SCOPED_TRACE(block ? "block write" : "one by one");
        HeadlessUi ui;
        PrinterLink l(Link::Tcp, false);
        const Prescription rx;
        const QByteArray log = loggedWhile(l, 2, [&] {
            if (block)
                l.printer.EnterBlockWrite();
            drugValuation(l.printer);
            rx.send(l.printer, false);
            if (block)
                l.printer.ExitBlockWrite();
        });
        // The printer still receives the names in full; only the log hides them.
        EXPECT_TRUE(l.emulator.requests().first().text.contains("KOWALSKI\rDR NOWAK\r"));
        for (const char *secret : {"KOWALSKI", "DR NOWAK", "RX1"})
            EXPECT_FALSE(log.contains(secret)) << secret << "\n" << log.constData();
        // Fields that are not secret stay readable, with each CR logged as "<CR>".
        EXPECT_TRUE(log.contains("*wAPAP<CR>TABL 500MG<CR>")) << log.constData();
        // Each hidden name becomes eight asterisks, while the neighbouring "NFZ" field is kept as
        // it was.
        EXPECT_TRUE(log.contains("<CR>********<CR>********<CR>NFZ<CR>"));
    }
}
