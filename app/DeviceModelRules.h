#pragma once
// What a read-out concludes from a device's model text: how to ask a printer
// for its fiscal memory (packet version), how wide its printouts are, which
// report variants it has, whether its unique number travels in the short
// form, and for a cash register which report packets to request and how its
// reports are laid out.
//
// The tables are data: rows in the order the devices need them, the first
// matching row deciding. A row matches when its text occurs anywhere in the
// model text (case-sensitive). A printer's model text is its version answer
// ("KESTRA E/4.03") upper-cased in ASCII only, so a Polish small letter such
// as 0xEA stays small; texts are Windows-1250 bytes.
//
// The version of a printer model is the last amount of its model text ("/4.03"
// gives 4.03). It is read only where a rule needs it, and only after the rule's
// model word matched; a model text without any number then raises
// Exception("Currency format exception").

#include <QByteArray>

#include <span>

namespace DeviceModelRules {

struct TDeviceLineLength
{
    const char *Device;
    int Length;
};

struct TDeviceNewVersion
{
    const char *Device;
    int Version;
};

// ---- Printer tables ----------------------------------------------------------------
std::span<const char *const> InvoiceDevices();
std::span<const TDeviceLineLength> DeviceLineLengths();
std::span<const TDeviceNewVersion> DeviceNewVersions();
std::span<const char *const> NewTaxCalculationDevices();
std::span<const char *const> FiscalMemoryInfoDevices();
std::span<const char *const> PharmacyDevices();
std::span<const char *const> TicketDevices();

// The model text of a printer's version answer: ASCII letters upper-cased.
QByteArray PrinterModelText(const QByteArray &aVersionText);

// ---- Printer rules (on the model text) ----------------------------------------------
bool GetInvoicesSupport(const QByteArray &aModel);
// The printout width; 44 when no row matches.
int GetLineLength(const QByteArray &aModel);
// The first matching row's minimum version is reached; false when no row matches.
bool GetIsNewVersion(const QByteArray &aModel);
bool GetUseNewTaxCalculation(const QByteArray &aModel);
bool GetDeviceSupportsFiscalMemoryInfo(const QByteArray &aModel);
bool GetIsPharmacyVersion(const QByteArray &aModel);
bool GetIsTicketVersion(const QByteArray &aModel);
// The fiscal-memory packet version, 1 to 5, passed to the printer when the
// reading is positioned.
int GetSupportedPacketVersion(const QByteArray &aModel);
// The daily-report layout of a printer read-out for a packet version: 2 from 4 on, else 0.
int DailyReportVersionOfPacket(int aPacketVersion);
// A model whose electronic copy is too slow to fetch over a serial line below
// 50000 baud (aPortTypeID other than 1, the TCP link: a serial port or hub
// channel, whatever number config.xml gives it).
bool IsLowLinkSpeed(const QByteArray &aModel, int aPortTypeID, int aPortSpeed);
// The unique number sent with electronic-copy requests must be in its short form.
bool NeedsConvertedUniqueNo(const QByteArray &aModel);

// ---- Cash registers ---------------------------------------------------------------------
// Report packet families, newest last.
enum class TCashPacketFamily { Plain, Ex00, Ex01, Ex02, Ex03, Ex04 };

// Report settings and packet families of a cash register. The defaults are
// where every register starts; the extended identity probe may have switched
// Ex01 and the new tax calculation on before the rules run.
struct TCashModelSettings
{
    int LineLen = 48;
    bool NewTaxCalc = false;
    int DailyReportVersion = 0;
    bool TaxiVersion = false;
    bool Ex00 = true;
    bool Ex01 = false;
    bool Ex02 = false;
    bool Ex03 = false;
    bool Ex04 = false;
};

// The version field of a register's version packet as a number; 0 when it is none.
int CashVersionNumber(const QByteArray &aVersionText);
// Applies the chain of model rules (the first match) and then the independent
// rules, in order, to aSettings. aModel is the register's name field (M);
// the rules that say so compare its ASCII upper-casing.
void ApplyCashModelRules(const QByteArray &aModel, int aVersion, TCashModelSettings &aSettings);
// The newest family that is on (Ex04 first), Plain when none is.
TCashPacketFamily CashPacketFamily(const TCashModelSettings &aSettings);
// The request packet type numbers of a family: by dates and by report numbers.
int CashDateRangePacketType(TCashPacketFamily aFamily);
int CashNumberRangePacketType(TCashPacketFamily aFamily);

} // namespace DeviceModelRules
