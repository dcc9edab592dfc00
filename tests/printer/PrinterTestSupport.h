#pragma once
// What the printer driver's tests share: a driver linked to the fiscal-printer
// emulator over a pseudo-terminal or TCP (with or without R58 packets), and a
// field-by-field comparison of records that names the fields that differ.

#include "foundation/Config.h"
#include "foundation/DateTime.h"
#include "platform/Deadline.h"
#include "printer/FPrinter.h"
#include "printer/OpenPortService.h"
#include "support/HeadlessUi.h"
#include "tests/emulators/EmulatorPeer.h"
#include "tests/emulators/FiscalPrinterEmulator.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

enum class Link { Pty, Tcp };

struct LinkCase
{
    Link link;
    bool r58;
};

inline std::string linkName(const ::testing::TestParamInfo<LinkCase> &i)
{
    return std::string(i.param.link == Link::Pty ? "Pty" : "Tcp") + (i.param.r58 ? "R58" : "Plain");
}

inline const LinkCase kAllLinks[] = {{Link::Pty, false}, {Link::Pty, true}, {Link::Tcp, false}, {Link::Tcp, true}};

// The emulator on its transport and a driver opened on it as the main
// window's link set-up leaves it (read time-outs 6000 ms).
struct PrinterLink
{
    explicit PrinterLink(Link link, bool r58, PrinterScenario scenario = PrinterScenario::standard())
        : kind(link), emulator(std::move(scenario)),
          peer(emulator, link == Link::Pty ? EmulatorPeer::Transport::Pty : EmulatorPeer::Transport::Tcp)
    {
        emulator.setR58(r58);
        peer.start();
        Config().R58Mode = r58;
        if (link == Link::Pty) {
            EXPECT_TRUE(printer.Open(peer.slavePath().toLocal8Bit(), false));
            printer.COMPort().SetRdTimeout(6000);
            printer.COMPort().SetRdByteTimeout(6000);
        } else {
            printer.SetIP(peer.host().toLatin1());
            printer.SetTCPPort(peer.port());
            printer.SetUseTCPConnection(true);
            printer.SetProtocolVersion(r58 ? prVESTRAK_R58 : prPOSNET);
        }
    }
    ~PrinterLink() { Config().R58Mode = false; }

    // How long the driver waits for a reply that does not come.
    void setReplyTimeout(int ms)
    {
        printer.COMPort().SetRdTimeout(ms);
        printer.SetTcpReplyTimeout(ms);
        Config().Timeout = ms;
    }

    Link kind;
    FiscalPrinterEmulator emulator;
    EmulatorPeer peer;
    TFPrinter printer;
};

// The printer half of the main window's link set-up, registered for the
// test's lifetime: closes the link and opens it again on the port name it is
// given, or reconnects TCP when the driver was on TCP at registration.
struct TestOpenPort : OpenPortService
{
    explicit TestOpenPort(TFPrinter &p, int readTimeout = 6000)
        : printer(p), tcp(p.UseTCPConnection()), host(p.IP()), port(p.TCPPort()), readTimeout(readTimeout)
    {
        previous = setOpenPortService(this);
    }
    ~TestOpenPort() override { setOpenPortService(previous); }
    bool OpenPort(const QByteArray &aPortName, bool aPrinter) override
    {
        calls << aPortName + (aPrinter ? " printer" : " cash register");
        printer.Close(false);
        printer.SetUseTCPConnection(false);
        if (tcp) {
            printer.SetIP(host);
            printer.SetTCPPort(port);
            printer.SetUseTCPConnection(true);
            return false;
        }
        if (aPortName.trimmed().isEmpty() || aPortName == "Brak")
            return false;
        printer.SetPortName(aPortName);
        const bool ok = printer.Open(aPortName, false);
        printer.COMPort().SetRdTimeout(readTimeout);
        printer.COMPort().SetRdByteTimeout(readTimeout);
        return ok;
    }
    TFPrinter &printer;
    bool tcp;
    QByteArray host;
    int port;
    int readTimeout;
    OpenPortService *previous;
    QList<QByteArray> calls;
};

// Waits (at most 3 s) until the emulator has seen `count` requests: a
// command without an answer may still be on its way when the driver returns.
inline bool waitForRequests(const FiscalPrinterEmulator &e, int count)
{
    Deadline limit(3000);
    while (e.requestCount() < count) {
        if (limit.expired())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Restores Config().Timeout, which some tests shorten.
struct ConfigTimeoutGuard
{
    int saved = Config().Timeout;
    ~ConfigTimeoutGuard() { Config().Timeout = saved; }
};

// The names of the fields in which two records differ.
inline QStringList recordDifferences(const RFMRecord &a, const RFMRecord &b)
{
    QStringList d;
    const auto cmp = [&d](const char *name, const auto &x, const auto &y) {
        if (!(x == y))
            d << QLatin1StringView(name);
    };
#define VX_FIELD(f) cmp(#f, a.f, b.f)
    VX_FIELD(RecordType); VX_FIELD(Status); VX_FIELD(Currency.Name); VX_FIELD(Currency.ChangeDate);
    VX_FIELD(Currency.RecordDate); VX_FIELD(Year); VX_FIELD(Month); VX_FIELD(Day); VX_FIELD(Hour);
    VX_FIELD(Minute); VX_FIELD(Second); VX_FIELD(ReceiptCount); VX_FIELD(InvoiceCount);
    VX_FIELD(CancelledReceiptCount); VX_FIELD(ValuationCount); VX_FIELD(CancelledReceiptTotal);
    VX_FIELD(TotalPayment); VX_FIELD(Total); VX_FIELD(TotalInvoice); VX_FIELD(InvoiceSale); VX_FIELD(Sale);
    VX_FIELD(PTU); VX_FIELD(PTUTotal); VX_FIELD(TotalPTU); VX_FIELD(TotalInvoicePTU); VX_FIELD(TotalInvoiceTax);
    VX_FIELD(TotalInvoiceSale); VX_FIELD(SumTotalInvoiceSale); VX_FIELD(ResetReason); VX_FIELD(ResetNumber);
    VX_FIELD(ResetCount); VX_FIELD(ResetDBCount); VX_FIELD(ResetDBCtrlCount); VX_FIELD(DBMemChangeCount);
    VX_FIELD(DBChangeCount); VX_FIELD(ReportNumber); VX_FIELD(ReportPrintoutNo); VX_FIELD(ReceiptTotal);
    VX_FIELD(ReturnReceiptTotal); VX_FIELD(MacedonianReturnReceiptTotal); VX_FIELD(PrintoutCount);
    VX_FIELD(LastReceipt); VX_FIELD(LastPrintoutNo); VX_FIELD(ReturnReceiptCount);
    VX_FIELD(MacedonianReturnReceiptCount); VX_FIELD(TotalTax); VX_FIELD(TotalSale); VX_FIELD(TotalSaleFromBegin);
    VX_FIELD(TotalTaxFromBegin); VX_FIELD(TotalInvoiceSaleFromBegin); VX_FIELD(TotalInvoiceTaxFromBegin);
    VX_FIELD(Date); VX_FIELD(TotalFree); VX_FIELD(TotalInvoiceFree); VX_FIELD(SaleFree); VX_FIELD(FreeRatesNames);
    VX_FIELD(Card.CardNo); VX_FIELD(Card.CloseDate); VX_FIELD(Card.ID); VX_FIELD(Card.FirstPrintoutDate);
    VX_FIELD(Card.LastPrintoutDate); VX_FIELD(Card.FirstPrinoutNo); VX_FIELD(Card.LastPrinoutNo);
    VX_FIELD(Card.FirstReportDate); VX_FIELD(Card.LastReportDate); VX_FIELD(Card.FirstReportNo);
    VX_FIELD(Card.LastReportNo); VX_FIELD(TaxType); VX_FIELD(PricingCount); VX_FIELD(CanceledPricingCount);
    VX_FIELD(Charge); VX_FIELD(FiscalizationDate); VX_FIELD(ECopyCRC); VX_FIELD(ResetType);
    VX_FIELD(SaleAfterReset); VX_FIELD(CloseFiscalDate); VX_FIELD(FirstSale); VX_FIELD(LastSale);
    VX_FIELD(NormalTicketsCount); VX_FIELD(DiscountTicketsWithRefoundCount);
    VX_FIELD(DiscountTicketsWithoutRefoundCount); VX_FIELD(ForeginTicketsCount); VX_FIELD(SaleWithoutTax);
    VX_FIELD(FlatPTU); VX_FIELD(FlatPTUTotal); VX_FIELD(FlatRateTotalSale); VX_FIELD(FlatTotalSale);
    VX_FIELD(PTUSign); VX_FIELD(FlatPTUSign);
#undef VX_FIELD
    return d;
}

// Reads records until the end of data (at most `limit` of them) into one
// record buffer, as the printouts window does. Each record read is copied out
// with what only the window sets (the date value, the resets under a daily
// report) taken from `expected` at the same place, so that the buffer carries
// on as the expected records do.
inline std::vector<RFMRecord> readAll(TFPrinter &p, RFMRecord buffer, const std::vector<RFMRecord> &expected,
                                      size_t limit = 1000)
{
    std::vector<RFMRecord> got;
    while (got.size() < limit) {
        p.FMReadRecord(buffer, false, false);
        if (p.FMEOF())
            break;
        if (got.size() < expected.size()) {
            buffer.Date = expected[got.size()].Date;
            buffer.ResetCount = expected[got.size()].ResetCount;
        }
        got.push_back(buffer);
    }
    return got;
}
