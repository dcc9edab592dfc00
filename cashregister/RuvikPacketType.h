#pragma once
// TRuvikPacketType: what the program asks a cash register for, and the layout
// of the frames it answers with. One table holds every type's task code (the
// character of the start packet, or a character, '#' and a two-character
// subtype) and the description an exchange of it records. Types without a
// task code name answer layouts only: a request of them is refused.

#include <QString>
#include <QtGlobal>

enum TRuvikPacketType : quint8 {
    kptNone = 0,
    kptStart = 1,
    kptDiscountCardDef = 2,
    kptCashier = 3,
    kptHALO = 4,
    kptDepartament = 5,
    kptPLU = 6,
    kptLinkedPLU = 7,
    kptLinkedPLUEx = 8,
    kptShortcuts = 9,
    kptDiscounts = 10,
    kptClock = 11,
    kptPTU = 12,
    kptHeader = 13,
    kptFootter = 14,
    kptNewHeader = 15,
    kptFlags = 16,
    kptNIP = 17,
    kptFiscalID = 18,
    kptCashRep = 19,
    kptSCashRep = 20,
    kptSCashierRep = 21,
    kptCashRepExtended = 22,
    kptCashierRep = 23,
    kptCashierRepExtended = 24,
    kptCashierRepEx0 = 25,
    kptCashierRepEx1 = 26,
    kptCashRepEx0 = 27,
    kptCashRepEx1 = 28,
    kptDeptRep = 29,
    kptPLURep = 30,
    kptDayRep = 31,
    kptLastDayRep = 32,
    kptTermRep = 33,
    kptDateTermRep = 34,
    kptNoTermRep = 35,
    kptTermRepEx = 36,
    kptSumTermRep = 37,
    kptSumDateTermRep = 38,
    kptSumNoTermRep = 39,
    kptSumTermRepEx = 40,
    kptSumDateTermRepEx = 41,
    kptSumNoTermRepEx = 42,
    kptSellersRep = 43,
    kptSaleData = 44,
    kptDataReset = 45,
    kptPLUReset = 46,
    kptPTUData = 47,
    kptDeadCodeRep = 48,
    kptContainerRep = 49,
    kptHourlySaleRep = 50,
    kptVersionInfo = 51,
    kptSVersionInfo = 52,
    kptOnlineSales = 53,
    kptSOnlineSales = 54,
    kptOnlineSalesEx0 = 55,
    kptOnlineSalesEx1 = 56,
    kptECRID = 57,
    kptDayRepEx = 58,
    kptLastDayRepEx = 59,
    kptDateTermRepEx = 60,
    kptNoTermRepEx = 61,
    kptPTUEx = 62,
    kptFiscalIDEx = 63,
    kptFlagsEx = 64,
    kptFlagsEx2 = 65,
    kptFlagsEx3 = 66,
    kptShortcutsEx = 67,
    kptShortcutsEx1 = 68,
    kptAlert = 69,
    kptEURRate = 70,
    kptPLUEx = 71,
    kptQuantityUnit = 72,
    kptCashierEx = 73,
    kptRole = 74,
    kptRoleEx = 75,
    kptRebateTable = 76,
    kptRebateTableEx = 77,
    kptListsTable = 78,
    kptListItems = 79,
    kptMenu = 80,
    kptNetworkSettings = 81,
    kptNetworkServices = 82,
    kptManager = 83,
    kptManagerSettings = 84,
    kptMessage = 85,
    kptOrder = 86,
    kptOrderNew = 87,
    kptPaymet = 88,
    kptSeller = 89,
    kptPLUEx03 = 90,
    kptCurrencyChange = 91,
    kptCurrencyChanged = 92,
    kptCurrencyDeclaration = 93,
    kptCurrencyChangeEX00 = 94,
    kptCurrencyChangedEX00 = 95,
    kptCurrencyDeclarationEX00 = 96,
    kptECopyByNo = 97,
    kptECopyByDate = 98,
    kptECopyByFile = 99,
    kptDateTermRepEx00 = 100,
    kptNoTermRepEx00 = 101,
    kptECopyFromCache = 102,
    kptCloseCard = 103,
    kptDateTermRepEx01 = 104,
    kptNoTermRepEx01 = 105,
    kptCloseCardEX01 = 106,
    kptNIPEx = 107,
    kptDateTermRepEx02 = 108,
    kptNoTermRepEx02 = 109,
    kptFiscalIDEx00 = 110,
    kptCloseCardEX02 = 111,
    kptDateTermRepEx03 = 112,
    kptNoTermRepEx03 = 113,
    kptDateTermRepEx04 = 114,
    kptNoTermRepEx04 = 115,
    kptTaximeters = 116,
    kptTaxiECRs = 117,
};

inline constexpr int RuvikPacketTypeCount = 118;

struct RuvikPacketTypeInfo
{
    TRuvikPacketType type;
    const char *name;           // the enumerator's own spelling
    const char *taskCode;       // nullptr: the type cannot be requested
    const char16_t *description; // nullptr with no task code; may be empty
};

// Indexed by the type's value.
extern const RuvikPacketTypeInfo RuvikPacketTypes[RuvikPacketTypeCount];

// The table row of a value; nullptr above 117 (or below 0).
const RuvikPacketTypeInfo *ruvikPacketTypeInfo(int value);

// The start packet's task character and subtype of a task code: the subtype
// is the code's last two characters read as a hexadecimal number ("@#27"
// gives 39), -1 for a one-character code. False for a type with no code.
struct RuvikTask
{
    char task = 0;
    int subtype = -1;
};
bool ruvikTaskOf(TRuvikPacketType type, RuvikTask &task);

// The request's description as recorded for the exchange (empty when none).
QString ruvikPacketDescription(TRuvikPacketType type);

// The type whose layout fits a request's answers: the last daily report reads
// as a daily report, the periodic ones and their summaries as kptTermRep, the
// extended summaries as kptTermRepEx; every other type as itself.
TRuvikPacketType ruvikResultPacketsType(TRuvikPacketType requested);
