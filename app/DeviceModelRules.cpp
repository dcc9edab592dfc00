/*
 * Holds the device tables and the rule functions that a read-out uses to classify a printer or a
 * cash register by its model text. Printer rules test the tables with contains, which matches a
 * row anywhere in the model text; where the first match decides, as in GetLineLength and
 * GetIsNewVersion, row order changes results. A rule reads the version only after its model word
 * matched, so a model text without a number raises only when some rule needs the version.
 * Cash-register rules update a TCashModelSettings in a fixed order; CashPacketFamily then picks
 * the newest family that is on, and the packet lookups map it to request numbers.
 */
#include "app/DeviceModelRules.h"

#include "foundation/Common.h"
#include "foundation/Currency.h"
#include "foundation/Delphi.h"

#include <array>
#include <initializer_list>

namespace DeviceModelRules {

namespace {

// Windows-1250: 0xCA is the capital E with ogonek, 0xEA the small one. The
// new-tax row of the ORV model carries the small letter, so only a device
// that reports it in lower case matches it.
const char *const kInvoiceDevices[] = {
    "KESTRA E", "KESTRA A E", "STEVIX", "TELMA", "QVZ E", "QVZ A E", "QVZ B E", "KORVU",
    "LUMBO LAN E", "LUMBO A LAN E", "LUMBO B LAN E",
};

// "FENWA" stands before "FENWA LAN E", so every FENWA model prints 48 characters.
const TDeviceLineLength kDeviceLineLengths[] = {
    {"KESTRA", 44},        {"STEVIX", 48},        {"TELMA LAN E", 42}, {"TELMA A LAN E", 42},
    {"TELMA B LAN E", 42}, {"TELMA", 48},         {"PAVRIK", 42},      {"FENWA", 48},
    {"LUMBO LAN E", 42},   {"LUMBO A LAN E", 42}, {"LUMBO B LAN E", 42}, {"LUMBO", 48},
    {"FENWA LAN E", 42},   {"TISKA E", 42},
};

// The first row that occurs in the model decides, and its number is the lowest whole version that
// counts as new; a row with 0 makes the model new whenever its version can be read.
const TDeviceNewVersion kDeviceNewVersions[] = {
    {"RX8100", 2},      {"TELMA", 2},         {"TISKA", 3}, {"LUMBO", 3},   {"KESTRA", 5},  {"PAVRIK", 0},
    {"PAVRIK LAN E", 0}, {"FENWA LAN E", 0}, {"KORVU", 0}, {"QVZ A E", 0}, {"QVZ B E", 0},
};

// A row that carries a version suffix matches only model texts containing that exact text, so each
// listed release needs its own row.
const char *const kNewTaxCalculationDevices[] = {
    "KESTRA E/4.00", "ORV\xeaL E/2.00", "FRETO E", "TISKA E/4.00", "KESTRA A E/2.00", "FENWA E PLUS/3.01",
    "KESTRA E/4.01", "KESTRA E/4.02", "KESTRA E/4.03", "KESTRA A E/2.01", "QVZ E", "QVZ A E", "QVZ B E",
    "LUMBO LAN E", "LUMBO A LAN E", "LUMBO B LAN E", "TELMA E/2.01", "TELMA E/2.02", "TELMA E/2.03",
    "TELMA E/2.04", "TELMA LAN E", "TELMA A LAN E", "TELMA B LAN E",
};

const char *const kFiscalMemoryInfoDevices[] = {
    "KESTRA E/4.03", "FRETO E/1.01", "ORV\xcaL PLUS E/2.01", "KESTRA A E/2.01", "QVZ E", "QVZ A E", "QVZ B E",
    "LUMBO LAN E", "LUMBO A LAN E", "LUMBO B LAN E", "TELMA E/2.01", "TELMA E/2.02", "TELMA E/2.03",
    "TELMA E/2.04", "TELMA LAN E", "TELMA A LAN E", "TELMA B LAN E", "PAVRIK LAN E",
};

const char *const kPharmacyDevices[] = {"KESTRA A E", "TELMA A E", "QVZ A E", "LUMBO A LAN E", "TELMA A LAN E"};

const char *const kTicketDevices[] = {"QVZ B E", "LUMBO B LAN E", "TELMA B LAN E"};

// Packet version rule 2.
const char *const kPacketVersion2Devices[] = {"PAVRIK", "ORV\xcaL E/2.00", "FRETO E", "KESTRA A E/2.00"};
// Packet version rule 3.
const char *const kPacketVersion3Devices[] = {
    "FENWA E PLUS/3.01", "KESTRA E/4.02", "KESTRA E/4.03", "FRETO E/1.01", "ORV\xcaL PLUS E/2.01",
    "KESTRA A E/2.01", "QVZ E", "TELMA E/2.01", "TELMA E/2.02", "TELMA E/2.03", "TELMA E/2.04",
};

// Case-sensitive byte substring test: the row may appear anywhere, so a row is also found inside a
// longer model name that contains it.
bool contains(const QByteArray &aModel, const char *aRow)
{
    return aModel.contains(aRow);
}

bool anyRow(const QByteArray &aModel, std::span<const char *const> aRows)
{
    for (const char *row : aRows)
        if (contains(aModel, row))
            return true;
    return false;
}

// Same test as anyRow, taking a braced list so that GetSupportedPacketVersion can give short row
// lists inline.
bool anyOf(const QByteArray &aModel, std::initializer_list<const char *> aRows)
{
    for (const char *row : aRows)
        if (contains(aModel, row))
            return true;
    return false;
}

// The model's version, ten-thousandths exact; raises "Currency format exception".
Currency versionOf(const QByteArray &aModel)
{
    return GetLastCurr(aModel);
}

bool versionAtLeast(const QByteArray &aModel, int aWhole)
{
    // Compares against a whole number: a minimum of 4 holds for 4.00 and 4.03 and fails for 3.99.
    return versionOf(aModel) >= Currency::fromInt(aWhole);
}

// "word matches and the version is at least v": the version is read only after the word matched.
bool modelFrom(const QByteArray &aModel, const char *aWord, int aWhole)
{
    return contains(aModel, aWord) && versionAtLeast(aModel, aWhole);
}

} // namespace

// Read-only views of the tables, in the order the rules search them.
std::span<const char *const> InvoiceDevices() { return kInvoiceDevices; }
std::span<const TDeviceLineLength> DeviceLineLengths() { return kDeviceLineLengths; }
std::span<const TDeviceNewVersion> DeviceNewVersions() { return kDeviceNewVersions; }
std::span<const char *const> NewTaxCalculationDevices() { return kNewTaxCalculationDevices; }
std::span<const char *const> FiscalMemoryInfoDevices() { return kFiscalMemoryInfoDevices; }
std::span<const char *const> PharmacyDevices() { return kPharmacyDevices; }
std::span<const char *const> TicketDevices() { return kTicketDevices; }

QByteArray PrinterModelText(const QByteArray &aVersionText)
{
    return UpperCaseAscii(aVersionText);
}

bool GetInvoicesSupport(const QByteArray &aModel)
{
    return anyRow(aModel, kInvoiceDevices);
}

int GetLineLength(const QByteArray &aModel)
{
    // Returns at the first row found, so a shorter row placed before a longer one decides for
    // every model that contains it; a model with no matching row gets 44.
    for (const TDeviceLineLength &row : kDeviceLineLengths)
        if (contains(aModel, row.Device))
            return row.Length;
    return 44;
}

bool GetIsNewVersion(const QByteArray &aModel)
{
    // Returns at the first row found even when its version test fails, so a later row with a lower
    // minimum is never tried.
    for (const TDeviceNewVersion &row : kDeviceNewVersions)
        if (contains(aModel, row.Device))
            return versionAtLeast(aModel, row.Version);
    return false;
}

bool GetUseNewTaxCalculation(const QByteArray &aModel)
{
    // Evaluation stops early: the version is read only when no table row matched.
    return anyRow(aModel, kNewTaxCalculationDevices) || GetIsNewVersion(aModel);
}

bool GetDeviceSupportsFiscalMemoryInfo(const QByteArray &aModel)
{
    return anyRow(aModel, kFiscalMemoryInfoDevices) || GetIsNewVersion(aModel);
}

bool GetIsPharmacyVersion(const QByteArray &aModel)
{
    return anyRow(aModel, kPharmacyDevices);
}

bool GetIsTicketVersion(const QByteArray &aModel)
{
    return anyRow(aModel, kTicketDevices);
}

int GetSupportedPacketVersion(const QByteArray &M)
{
    // Each later rule that applies overwrites the value.
    int v = GetInvoicesSupport(M) ? 2 : 1;
    // A model matching both the version-2 and the version-3 tables ends with 3, the later
    // assignment.
    if (anyRow(M, kPacketVersion2Devices))
        v = 2;
    if (anyRow(M, kPacketVersion3Devices) || GetIsNewVersion(M))
        v = 3;
    if (modelFrom(M, "LUMBO", 3))
        v = 4;
    if (modelFrom(M, "TELMA", 3))
        v = 4;
    if (modelFrom(M, "KESTRA", 5))
        v = 4;
    if (contains(M, "PAVRIK LAN E"))
        v = 4;
    if (modelFrom(M, "TISKA", 4))
        v = 4;
    if (modelFrom(M, "PAVRIK", 2))
        v = 4;
    if (anyOf(M, {"QVZ E", "QVZ A E"}) && versionAtLeast(M, 2))
        v = 4;
    // For a model passing both this test and the one above, the later assignment wins and the
    // result is 5.
    if (anyOf(M, {"QVZ E", "QVZ A E", "QVZ B E"}) && versionAtLeast(M, 3))
        v = 5;
    if (anyOf(M, {"LUMBO LAN E", "LUMBO A LAN E", "LUMBO B LAN E"}) && versionAtLeast(M, 4))
        v = 5;
    if (anyOf(M, {"TELMA LAN E", "TELMA A LAN E", "TELMA B LAN E"}) && versionAtLeast(M, 4))
        v = 5;
    // These last two tests come after the version-5 rules, so a model that also matched one of
    // those ends at 4, not 5.
    if (contains(M, "KORVU"))
        v = 4;
    if (contains(M, "FENWA LAN E"))
        v = 4;
    return v;
}

int DailyReportVersionOfPacket(int aPacketVersion)
{
    return aPacketVersion >= 4 ? 2 : 0;
}

bool IsLowLinkSpeed(const QByteArray &aModel, int aPortTypeID, int aPortSpeed)
{
    return contains(aModel, "QVZ") && aPortTypeID != 1 && aPortSpeed < 50000;
}

bool NeedsConvertedUniqueNo(const QByteArray &M)
{
    // All eleven tests are made, in this order.
    bool r = false;
    // modelFrom is written before "|| r" so it still runs once r is true; a later matching word
    // whose model has no number can therefore still raise.
    r = modelFrom(M, "LUMBO", 3) || r;
    r = modelFrom(M, "TELMA", 3) || r;
    r = modelFrom(M, "PAVRIK LAN E", 1) || r;
    r = modelFrom(M, "PAVRIK E", 2) || r;
    r = modelFrom(M, "QVZ", 2) || r;
    r = contains(M, "KORVU") || r;
    r = contains(M, "FENWA LAN E") || r;
    r = modelFrom(M, "KESTRA", 5) || r;
    r = modelFrom(M, "ORV\xca" "L PLUS", 3) || r;
    r = modelFrom(M, "FRETO E", 3) || r;
    r = modelFrom(M, "TISKA E", 4) || r;
    return r;
}

// ---- Cash registers ----------------------------------------------------------------------

int CashVersionNumber(const QByteArray &aVersionText)
{
    // A field that is not a number gives 0, so every "v >=" test in ApplyCashModelRules fails for
    // it.
    return StrToIntDef(aVersionText, 0);
}

void ApplyCashModelRules(const QByteArray &M, int v, TCashModelSettings &s)
{
    // Some rules compare this upper-cased copy, while the others compare M exactly, so their case
    // must match the register's name field.
    const QByteArray up = UpperCaseAscii(M);
    // Only switches flags on: a family already set by the probe or the chain is never turned off
    // here.
    const auto newFamilies = [&s](bool ex01, bool ex02) {
        s.NewTaxCalc = true;
        s.Ex00 = true;
        if (ex01)
            s.Ex01 = true;
        if (ex02)
            s.Ex02 = true;
    };
    // Sets report version 2, but taxi also sets Ex04, so the Ex04 block below raises the report
    // version to 3.
    const auto taxi = [&s] {
        s.TaxiVersion = true;
        s.LineLen = 42;
        s.DailyReportVersion = 2;
        s.Ex04 = true;
    };

    // The first matching rule of the chain.
    if (M == "Fenwa Plus") {
        if (v >= 311)
            s.NewTaxCalc = true;
    } else if (M == "Fenwa") {
        s.LineLen = 48;
    } else if (M == "ORV\xea" "L") {
        s.LineLen = 40;
    } else if (M == "ORV\xea" "L PLUS") {
        if (v >= 211)
            s.NewTaxCalc = true;
        // From version 300 on, Ex01 and Ex02 are turned off, including an Ex01 the identity probe
        // had set, and Ex03 is turned on instead.
        if (v >= 300) {
            s.Ex03 = true;
            s.Ex01 = false;
            s.Ex02 = false;
        }
    } else if (M == "PavrikLAN E") {
        s.Ex02 = true;
    } else if (M.contains("FenwaLAN E")) {
        s.LineLen = 42;
        s.NewTaxCalc = true;
        s.Ex02 = true;
    } else if (up.contains("PAVRIK")) {
        s.LineLen = 42;
        s.NewTaxCalc = true;
        if (v >= 200)
            s.Ex02 = true;
    } else if (up.contains("TQX-5800")) {
        s.LineLen = 40;
        s.NewTaxCalc = true;
    } else if (M == "Gorvan") {
        // With Ex00 off and no later family set, CashPacketFamily returns Plain.
        s.Ex00 = false;
    }

    // Then independently, in order.
    if (up.contains("ORV\xca" "LPLUS") && v >= 300)
        newFamilies(false, true);
    if (up.contains("FRETO E") && v >= 300)
        newFamilies(false, true);
    if (up.contains("TISKA") && v >= 400)
        newFamilies(false, true);
    if (M.contains("Taxi e fis"))
        taxi();
    if (M.contains("SuloTaxiE"))
        taxi();
    // Placed before the Ex04 block so that, for a model with both, report version 3 overwrites 2.
    if (s.Ex02 || s.Ex03) {
        s.NewTaxCalc = true;
        s.DailyReportVersion = 2;
    }
    if (s.Ex04) {
        s.NewTaxCalc = true;
        s.DailyReportVersion = 3;
        s.TaxiVersion = true;
    }
    // Runs after the derived blocks, so the Ex01 it may set does not pass through them.
    if (up.contains("FENWAEPLUS") && v >= 301)
        newFamilies(true, false);
}

// Several flags can be on together; the newest one decides, in the order Ex04, Ex03, Ex02, Ex01,
// Ex00.
TCashPacketFamily CashPacketFamily(const TCashModelSettings &s)
{
    if (s.Ex04)
        return TCashPacketFamily::Ex04;
    if (s.Ex03)
        return TCashPacketFamily::Ex03;
    if (s.Ex02)
        return TCashPacketFamily::Ex02;
    if (s.Ex01)
        return TCashPacketFamily::Ex01;
    if (s.Ex00)
        return TCashPacketFamily::Ex00;
    return TCashPacketFamily::Plain;
}

namespace {
struct FamilyPackets
{
    TCashPacketFamily family;
    int byDates;
    int byNumbers;
};
// kptDateTermRepEx.. / kptNoTermRepEx.. of the register protocol.
constexpr FamilyPackets kFamilyPackets[] = {
    {TCashPacketFamily::Ex04, 114, 115}, {TCashPacketFamily::Ex03, 112, 113},
    {TCashPacketFamily::Ex02, 108, 109}, {TCashPacketFamily::Ex01, 104, 105},
    {TCashPacketFamily::Ex00, 100, 101}, {TCashPacketFamily::Plain, 60, 61},
};
// Every family value has a row in kFamilyPackets, so the fallback to the last row (Plain) is
// reached only for a value outside the table.
const FamilyPackets &packetsOf(TCashPacketFamily f)
{
    for (const FamilyPackets &p : kFamilyPackets)
        if (p.family == f)
            return p;
    return kFamilyPackets[std::size(kFamilyPackets) - 1];
}
} // namespace

int CashDateRangePacketType(TCashPacketFamily aFamily)
{
    return packetsOf(aFamily).byDates;
}

int CashNumberRangePacketType(TCashPacketFamily aFamily)
{
    return packetsOf(aFamily).byNumbers;
}

} // namespace DeviceModelRules
