// The device model rules as tables of cases: a printer's model text gives
// its line width, report variants, fiscal-memory packet version and the form
// of its unique number; a cash register's name and version give its report
// packets and layout. Model texts are Windows-1250 bytes.
#include "app/DeviceModelRules.h"
#include "foundation/Exceptions.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace DeviceModelRules;

namespace {

struct PrinterCase
{
    const char *version; // the printer's version answer
    bool invoices;
    int lineLen;
    bool newVersion;
    bool newTax;
    bool summary;
    bool pharmacy;
    bool ticket;
    int packetVersion;
    bool shortUniqueNo;
};

const PrinterCase kPrinters[] = {
    // version text             inv  len  minV   newTax summ   phm    tick   pv convUN
    {"KESTRA E/4.03",           true, 44, false, true,  true,  false, false, 3, false},
    {"KESTRA E/5.01",           true, 44, true,  true,  true,  false, false, 4, true},
    {"QVZ B E/3.00",            true, 44, true,  true,  true,  false, true,  5, true},
    {"FENWA LAN E/1.00",        false, 48, true, true,  true,  false, false, 4, true},
    {"NIEZNANA 7/1.00",         false, 44, false, false, false, false, false, 1, false},
    // read in lower case, upper-cased in ASCII only
    {"kestra a e/2.01",         true, 44, false, true,  true,  true,  false, 3, false},
    {"TELMA B LAN E/4.00",      true, 42, true,  true,  true,  false, true,  5, true},
    {"TELMA A E/2.50",          true, 48, true,  true,  true,  true,  false, 3, false},
    {"LUMBO/3.10",              false, 48, true, true,  true,  false, false, 4, true},
    {"LUMBO A LAN E/4.00",      true, 42, true,  true,  true,  true,  false, 5, true},
    {"PAVRIK LAN E/1.00",       false, 42, true, true,  true,  false, false, 4, true},
    {"PAVRIK E/1.00",           false, 42, true, true,  true,  false, false, 3, false},
    {"TISKA E/4.00",            false, 42, true, true,  true,  false, false, 4, true},
    {"KORVU/1.00",              true, 44, true,  true,  true,  false, false, 4, true},
    {"QVZ E/2.00",              true, 44, false, true,  true,  false, false, 4, true},
    {"STEVIX/1.00",             true, 48, false, false, false, false, false, 2, false},
    // the capital E with ogonek (0xCA) against the row written with the small one (0xEA)
    {"ORV\xca" "L E/2.00",      false, 44, false, false, false, false, false, 2, false},
    {"ORV\xea" "L E/2.00",      false, 44, false, true,  false, false, false, 1, false},
    {"ORV\xca" "L PLUS E/2.01", false, 44, false, false, true,  false, false, 3, false},
    {"ORV\xca" "L PLUS E/3.00", false, 44, false, false, false, false, false, 1, true},
};

} // namespace

TEST(PrinterModelRules, TableOfModels)
{
    for (const PrinterCase &c : kPrinters) {
        const QByteArray M = PrinterModelText(c.version);
        SCOPED_TRACE(c.version);
        EXPECT_EQ(GetInvoicesSupport(M), c.invoices);
        EXPECT_EQ(GetLineLength(M), c.lineLen);
        EXPECT_EQ(GetIsNewVersion(M), c.newVersion);
        EXPECT_EQ(GetUseNewTaxCalculation(M), c.newTax);
        EXPECT_EQ(GetDeviceSupportsFiscalMemoryInfo(M), c.summary);
        EXPECT_EQ(GetIsPharmacyVersion(M), c.pharmacy);
        EXPECT_EQ(GetIsTicketVersion(M), c.ticket);
        EXPECT_EQ(GetSupportedPacketVersion(M), c.packetVersion);
        EXPECT_EQ(NeedsConvertedUniqueNo(M), c.shortUniqueNo);
    }
}

TEST(PrinterModelRules, TablesKeepTheirRowsInOrder)
{
    EXPECT_EQ(InvoiceDevices().size(), 11u);
    EXPECT_EQ(DeviceLineLengths().size(), 14u);
    EXPECT_EQ(DeviceNewVersions().size(), 11u);
    EXPECT_EQ(NewTaxCalculationDevices().size(), 23u);
    EXPECT_EQ(FiscalMemoryInfoDevices().size(), 18u);
    EXPECT_EQ(PharmacyDevices().size(), 5u);
    EXPECT_EQ(TicketDevices().size(), 3u);
    // The first matching row decides: FENWA comes before its LAN row, whose 42 is never reached.
    EXPECT_EQ(GetLineLength("FENWA LAN E/1.00"), 48);
    EXPECT_EQ(GetLineLength("TELMA LAN E/1.00"), 42);
    EXPECT_EQ(GetLineLength("TELMA/1.00"), 48);
}

TEST(PrinterModelRules, TheVersionIsReadOnlyWhereARuleNeedsIt)
{
    // Without a number, a rule that needs the version raises ...
    EXPECT_THROW(GetIsNewVersion("KESTRA E"), Exception);
    EXPECT_THROW(GetSupportedPacketVersion("LUMBO"), Exception);
    EXPECT_THROW(NeedsConvertedUniqueNo("QVZ B E"), Exception);
    // ... and nothing raises for what needs no version.
    EXPECT_EQ(GetLineLength("KESTRA E"), 44);
    EXPECT_TRUE(GetInvoicesSupport("KESTRA E"));
    EXPECT_EQ(GetSupportedPacketVersion("NIEZNANA"), 1);
    EXPECT_FALSE(NeedsConvertedUniqueNo("NIEZNANA"));
    EXPECT_TRUE(NeedsConvertedUniqueNo("KORVU"));
    try {
        GetIsNewVersion("TELMA");
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Currency format exception"));
    }
}

TEST(PrinterModelRules, DailyReportVersionAndLinkSpeed)
{
    for (auto [pv, drv] : {std::pair{1, 0}, {3, 0}, {4, 2}, {5, 2}})
        EXPECT_EQ(DailyReportVersionOfPacket(pv), drv) << pv;
    EXPECT_TRUE(IsLowLinkSpeed("QVZ B E/3.00", 0, 19200));
    EXPECT_FALSE(IsLowLinkSpeed("QVZ B E/3.00", 0, 57600));
    EXPECT_FALSE(IsLowLinkSpeed("QVZ B E/3.00", 1, 19200)); // TCP
    EXPECT_TRUE(IsLowLinkSpeed("QVZ B E/3.00", 2, 19200));  // any other link kind is a serial line
    EXPECT_FALSE(IsLowLinkSpeed("KESTRA E/4.03", 0, 9600));
}

namespace {

struct CashCase
{
    const char *name;
    const char *version;
    bool extendedIdentity; // the probe already switched Ex01 and the new tax calculation on
    int lineLen;
    bool newTax;
    int dailyReportVersion;
    bool taxi;
    TCashPacketFamily family;
    int byDates, byNumbers;
};

const CashCase kCashRegisters[] = {
    {"ORV\xea" "L PLUS", "300", false, 48, true, 2, false, TCashPacketFamily::Ex03, 112, 113},
    {"ORV\xea" "L PLUS", "210", false, 48, false, 0, false, TCashPacketFamily::Ex00, 100, 101},
    {"ORV\xea" "L PLUS", "211", true, 48, true, 0, false, TCashPacketFamily::Ex01, 104, 105},
    {"ORV\xea" "L PLUS", "300", true, 48, true, 2, false, TCashPacketFamily::Ex03, 112, 113},
    {"Fenwa", "400", false, 48, false, 0, false, TCashPacketFamily::Ex00, 100, 101},
    {"Fenwa", "400", true, 48, true, 0, false, TCashPacketFamily::Ex01, 104, 105},
    {"Fenwa Plus", "311", false, 48, true, 0, false, TCashPacketFamily::Ex00, 100, 101},
    {"ORV\xea" "L", "100", false, 40, false, 0, false, TCashPacketFamily::Ex00, 100, 101},
    {"PavrikLAN E", "100", false, 48, true, 2, false, TCashPacketFamily::Ex02, 108, 109},
    {"Pavrik E", "199", false, 42, true, 0, false, TCashPacketFamily::Ex00, 100, 101},
    {"Pavrik E", "200", false, 42, true, 2, false, TCashPacketFamily::Ex02, 108, 109},
    {"FenwaLAN E", "100", false, 42, true, 2, false, TCashPacketFamily::Ex02, 108, 109},
    {"TQX-5800", "100", false, 40, true, 0, false, TCashPacketFamily::Ex00, 100, 101},
    {"Gorvan", "", false, 48, false, 0, false, TCashPacketFamily::Plain, 60, 61},
    {"Orv\xca" "lPlus", "300", false, 48, true, 2, false, TCashPacketFamily::Ex02, 108, 109},
    {"Freto E", "300", false, 48, true, 2, false, TCashPacketFamily::Ex02, 108, 109},
    {"Tiska", "400", false, 48, true, 2, false, TCashPacketFamily::Ex02, 108, 109},
    {"SuloTaxiE", "100", false, 42, true, 3, true, TCashPacketFamily::Ex04, 114, 115},
    {"Taxi e fiskalny", "100", false, 42, true, 3, true, TCashPacketFamily::Ex04, 114, 115},
    {"FenwaEPlus", "301", false, 48, true, 0, false, TCashPacketFamily::Ex01, 104, 105},
    {"FenwaEPlus", "abc", false, 48, false, 0, false, TCashPacketFamily::Ex00, 100, 101},
};

} // namespace

TEST(CashModelRules, TableOfRegisters)
{
    for (const CashCase &c : kCashRegisters) {
        SCOPED_TRACE(std::string(c.name) + " " + c.version);
        TCashModelSettings s;
        if (c.extendedIdentity) {
            s.Ex01 = true;
            s.NewTaxCalc = true;
        }
        ApplyCashModelRules(c.name, CashVersionNumber(c.version), s);
        EXPECT_EQ(s.LineLen, c.lineLen);
        EXPECT_EQ(s.NewTaxCalc, c.newTax);
        EXPECT_EQ(s.DailyReportVersion, c.dailyReportVersion);
        EXPECT_EQ(s.TaxiVersion, c.taxi);
        const TCashPacketFamily f = CashPacketFamily(s);
        EXPECT_EQ(int(f), int(c.family));
        EXPECT_EQ(CashDateRangePacketType(f), c.byDates);
        EXPECT_EQ(CashNumberRangePacketType(f), c.byNumbers);
    }
}
