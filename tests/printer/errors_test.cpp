// The printer's error texts, its last-error query and the error modes, the
// automatic error report included.
#include "printer/PrinterErrors.h"
#include "printer/PrinterProtocol.h"
#include "tests/printer/PrinterTestSupport.h"

#include "foundation/CodePage.h"

using namespace PrinterProtocol;

// The error table holds 136 "code=text" entries in Windows-1250. GetErrorStr gives "" for code 0
// and appends "(Kod błędu: N)" otherwise. An unknown code gets the generic text. The cases show
// that the plain entries win over the pharmacy ones.
TEST(PrinterErrors, TextsOfCodes)
{
    HeadlessUi ui;
    TFPrinter p;
    EXPECT_EQ(p.Errors().size(), 136);
    EXPECT_EQ(p.Errors().first(), toCp1250(QStringLiteral("1=Nie zainicjalizowany zegar RTC")));
    EXPECT_EQ(p.Errors().last(), toCp1250(QStringLiteral("apt76=Błąd pola <nazwa>")));
    struct Case
    {
        int code;
        const char *text;
    };
    const Case cases[] = {
        {0, ""},
        {7, "Nieprawidłowa data (Kod błędu: 7)"},
        {1000, "Błąd inicjalizacji (Kod błędu: 1000)"},
        {77, "Nieznany błąd  (Kod błędu: 77)"},
        {60, "Błąd pola <refundator> (Kod błędu: 60)"},      // the plain table has no 60; the pharmacy one has
        {45, "Nieprawidłowy terminal (Kod błędu: 45)"},       // the plain entry, not the pharmacy one
        {53, "Błąd pola <recepta> (Kod błędu: 53)"},           // only a pharmacy entry
        {91, "Została wysłana forma płatności -  nie może być towarów (Kod błędu: 91)"},
        {9999, "Błąd fatalny (Kod błędu: 9999)"},
    };
    // GetErrorStr returns Windows-1250 bytes, so they are decoded before the comparison with the
    // UTF-8 literal; the streamed code names a failing case.
    for (const Case &c : cases)
        EXPECT_EQ(fromCp1250(p.GetErrorStr(c.code)), QString::fromUtf8(c.text)) << c.code;
}

TEST(PrinterErrors, LastErrorQuery)
{
    HeadlessUi ui;
    ConfigTimeoutGuard guard;
    PrinterScenario s = PrinterScenario::standard();
    s.device.lastError = 1024;
    PrinterLink l(Link::Pty, false, s);
    EXPECT_EQ(l.printer.GetLastError(), 1024);
    // The query is "#n" between ESC P and ESC \, with its checksum as two upper-case hex digits.
    EXPECT_EQ(l.emulator.requests().last().raw, "\x1bP#n" + hexByte(frameChecksum("#n")) + "\x1b\\");
    // A "1#E" reply carries no number, and the driver reports it as 65535.
    l.emulator.setCommandHandler(
        "#n", [](FiscalPrinterEmulator &, const FiscalPrinterEmulator::Request &) {
            return FiscalPrinterEmulator::replyFrame("1#E", false);
        },
        true);
    EXPECT_EQ(l.printer.GetLastError(), 65535);
    // A printer that does not answer has no last error to tell.
    l.emulator.addFault(FiscalPrinterEmulator::Fault::Silent, l.emulator.requestCount() + 1, -1);
    // A short reply time-out makes the silent printer's throw come quickly.
    l.setReplyTimeout(300);
    EXPECT_THROW(l.printer.GetLastError(), EPX280CommError);
}

TEST(PrinterErrors, ErrorModesSetTheDriverAndThePrinter)
{
    HeadlessUi ui;
    struct Case
    {
        int mode;
        bool r58;
        const char *sent; // nullptr: nothing
        bool diagnostic;
    };
    // Modes 1, 2 and 5 send "1#e" and turn diagnostics on. Mode 2 on an R58 link sends "0#e" yet
    // still turns them on. Mode 6 sends nothing.
    const Case cases[] = {
        {0, false, "0#e", false}, {1, false, "1#e", true}, {2, false, "1#e", true}, {2, true, "0#e", true},
        {5, false, "1#e", true},  {6, false, nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        PrinterLink l(Link::Pty, c.r58);
        l.printer.SetErrorMode(c.mode);
        EXPECT_EQ(l.printer.Diagnostic(), c.diagnostic);
        if (!c.sent) {
            // A brief wait lets a stray request arrive before the count of zero is checked.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(l.emulator.requestCount(), 0);
            continue;
        }
        // The request can reach the emulator after SetErrorMode returns, so wait for it.
        ASSERT_TRUE(waitForRequests(l.emulator, 1));
        const auto r = l.emulator.requests().first();
        EXPECT_EQ(r.text, QByteArray(c.sent) + hexByte(frameChecksum(c.sent)));
        EXPECT_TRUE(r.checksumOk);
    }
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST(PrinterErrors, AutomaticErrorReports)
{
    HeadlessUi ui;
    PrinterLink l(Link::Pty, false);
    // Mode 3: the printer reports after every command, and the driver reads it.
    l.printer.SetErrorMode(3);
    // Driver mode 3 shows up as the emulator's mode 2.
    EXPECT_EQ(l.emulator.errorMode(), 2);
    EXPECT_EQ(l.printer.AutoError(), 0);
    EXPECT_EQ(l.printer.AutoSeqID(), "00");
    EXPECT_TRUE(ui.boxes().isEmpty()); // a report of code 0 shows nothing

    // With a nonzero code, the report after the next command opens a box with that code and the
    // next sequence ID.
    l.emulator.setAutoErrorCode(5);
    ui.expectBox(QStringLiteral("Last error code: 5\r\nLast sequence ID: 01"));
    l.printer.FMSetFirstRecord("1", 3);
    EXPECT_EQ(l.printer.AutoError(), 5);
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());

    l.printer.SetErrorMode(0);
    // The mode change reaches the emulator asynchronously, so wait for it before checking.
    ASSERT_TRUE(waitForRequests(l.emulator, 3));
    EXPECT_EQ(l.emulator.errorMode(), 0);
}
