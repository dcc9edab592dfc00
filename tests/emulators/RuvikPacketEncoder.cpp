// The emulated cash register's answer packets, record by record, in the
// order the register writes their fields.
#include "tests/emulators/RuvikPacketEncoder.h"

#include "tests/emulators/CashRegisterEmulator.h"

#include "foundation/CodePage.h"
#include "foundation/Currency.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <stdexcept>

namespace RuvikPacketEncoder {

namespace {

// The basic, extended and system groups of the cash reports.
const char *const kCashBasic = "kbfChecque:20m kbfCreditCard:20m kbfCredit:20m kbfTalon:20m";
const char *const kCashTail = "kbfPayIn:20m kbfPayOut:20m";
const char *const kCashExtended = "kbfStorno:20m kbfDiscounts:20m kbfMarkups:20m kbfRcpCancels:10z";
const char *const kCashSystem =
    "kbfStornoCnt:10z kbfDisPItem:10z kbfDisPRcp:10z kbfDisVPItem:20m kbfDisVPRcp:20m kbfCancRcpV:20m "
    "kbfCashOpenCount:10z kbfEURO:20m kbfEuroToPLN:20m kbfPayInE:20m kbfPayOutE:20m _:10 kbfTransfer:20m";

// Builds the field list shared by the cash and cashier reports. Only the kbfReturn field changes
// with signedReturn: 'M' writes a sign character in front of the digits, while 'm' writes
// zero-padded digits only. The extended and system groups are appended in that order. The token
// list has no prefix; each caller puts its own prefix, and any marker, in front.
QByteArray cash(bool signedReturn, bool extended, bool system)
{
    // The spaces on both sides of the kbfReturn token keep it apart from kCashBasic and kCashTail,
    // since parse() splits the line on single spaces.
    QByteArray s = QByteArray("kbfCash:21M ") + kCashBasic + (signedReturn ? " kbfReturn:20M " : " kbfReturn:20m ")
                 + kCashTail;
    if (extended)
        s += QByteArray(" ") + kCashExtended;
    if (system)
        s += QByteArray(" ") + kCashSystem;
    return s;
}

// Writes twelve payment-form groups in turn, each with type, start value, value, pay-in and
// pay-out. A fixed block follows them. q70 is the name of the one field that sits between
// kbfRcpCancels and kbfStornoCnt: the cash report passes kbfCancRcpV and the cashier report passes
// kbfCorrections.
QByteArray paymentForms(const char *q70)
{
    QByteArray s;
    for (int k = 1; k <= 12; ++k) {
        const QByteArray n = QByteArray::number(k);
        s += "kbfPayment" + n + "Type:2t kbfPayment" + n + "StartValue:10m kbfPayment" + n + "Value:10m kbfPayment"
           + n + "PayIn:10m kbfPayment" + n + "PayOut:10m ";
    }
    // The trailing space left by the loop separates the last form from kbfCashValue. The q70 name
    // gets its ":10m" width here, so callers pass only a field name.
    return s + "kbfCashValue:10m kbfEURO:10m kbfEuroToPLN:10m kbfContainerSale:10m kbfContainerReturn:10m "
               "kbfRcptCount:10z kbfRcpCancels:10z "
         + q70
         + ":10m kbfStornoCnt:10z kbfStorno:10m kbfDisPItem:10z kbfMarkupPerPossitionCount:10z kbfDisPRcp:10z "
           "kbfMarkupPerRcpCount:10z kbfDisVPItem:10m kbfMarkupPerPossition:10m kbfDisVPRcp:10m kbfMarkupPerRcp:10m "
           "kbfCashOpenCount:10z kbfStart:12S kbfStop:12S";
}

// Builds four payment groups of type, index and value. Each group starts with a space, so the
// result can be appended straight after receiptS and the payment fields.
QByteArray paymentGroups()
{
    QByteArray s;
    for (int k = 1; k <= 4; ++k) {
        const QByteArray n = QByteArray::number(k);
        s += " kbfPaymetsType" + n + ":2t kbfPaymetsIndex" + n + ":2t kbfPaymetsValue" + n + ":10m";
    }
    return s;
}

// kbfSale:10m*7 repeats the segment seven times, reading items 0 to 6 of kbfSale in the Values.
// That gives one sale total per tax letter.
const QByteArray kDaily = "kbfDate:6D kbfPLUChgFlg:1t kbfNo:10z kbfTotalSale:10m kbfSale:10m*7 kbfTotalVAT:10m "
                          "kbfBillCount:5z kbfDocCount:5z kbfReset:1t kbfLastBill:10z kbfLastDoc:10z";
// The leading space lets these fields be appended to kDaily for the Ex and Dz families.
const QByteArray kCancels = " kbfRcpCancels:10z kbfCancRcpV:10m";
const QByteArray kReset = "kbfDate:6D _:1 kbfTime:4T kbfReset:1t kbfNo:3z kbfResetType:2t";
// Begins with the literal "=9", which text() writes as-is right after the caller's prefix and
// marker.
const QByteArray kCardHead = "=9 kbfDate:6t _:1 kbfTime:4t kbfNo:3z";
const QByteArray kCardTail = "kbfCRC:40t kbfFirstPrintoutDate:12t kbfLastPrintoutDate:12t kbfFirstPrintout:10z "
                             "kbfLastPrintout:10z kbfFirstReportDate:12t kbfLastReportDate:12t kbfFirstReport:10z "
                             "kbfLastReport:10z";
const QByteArray kFlagsEx3Coms = "kbfCom1:2t kbfCom2:2t kbfCom3:2t kbfCom4:2t kbfCom5:2t";
const QByteArray kOptionWords = "kbfCommunicationOptions:8t kbfComponentBitsOptions:8t kbfSystemBitsOptions:8t "
                                "kbfHandlingBitsOptions:8t kbfSaleBitsOptions:8t kbfPrintoutBitsOptions:8t "
                                "kbfDataBitsOptions:8t";

using T = TRuvikPacketType;
// These lists group the packet types by report family: kBase and kBaseEx use "Dy" lines, and
// kBaseEx adds the cancel fields. kShort and kLong use "Dz =#00" lines with the short or the long
// tail.
const QList<T> kBase = {kptDayRep, kptLastDayRep, kptTermRep, kptDateTermRep, kptNoTermRep, kptTermRepEx};
const QList<T> kBaseEx = {kptDayRepEx, kptLastDayRepEx, kptDateTermRepEx, kptNoTermRepEx};
const QList<T> kShort = {kptNoTermRepEx00, kptDateTermRepEx01, kptNoTermRepEx01, kptDateTermRepEx03,
                         kptNoTermRepEx03};
const QList<T> kLong = {kptDateTermRepEx00, kptDateTermRepEx02, kptNoTermRepEx02, kptDateTermRepEx04,
                        kptNoTermRepEx04};

// One row of the record table. It holds the packet types it serves, a name that tells apart
// different records of the same types, and the line text in the encoder's field notation.
struct Line
{
    QList<T> types;
    // Empty when a type has a single layout. Otherwise it holds, for example, the record-kind
    // digit ("1", "2", "4", "6"), or "item", "receipt", "card", "order" or "line".
    QByteArray name;
    QByteArray line;
};

// Returns every row in a fixed order. recordFor() picks the first row that matches, so when the
// name is empty, the earlier of two rows for a type wins. For kptNIPEx that is the marked layout
// rather than "old", and for kptCloseCard it is "9" rather than "9 plain".
QList<Line> lines()
{
    // Each tail begins with a space so it can follow kCancels directly.
    const QByteArray shortTail = " kbfCurrencyName:3t kbfDateTimeOfFirstSale:12S kbfDateTimeOfLastSale:12S "
                                 "kbfTime:4T kbfPLUChgCount:10z";
    const QByteArray longTail =
        " kbfSaleFromBegin:20m*7 kbfSaleFromBeginTax:20m kbfSaleFromBeginTotal:20m kbfCurrencyName:3t kbfCRC:40t "
        "kbfDateTimeOfFirstSale:12S kbfDateTimeOfLastSale:12S kbfTime:4T kbfPLUChgCount:10z kbfFlatPTU:15t*7 "
        "kbfFlatPTUTotal:15t kbfFlatRateTotal:15t kbfFlatTotal:15t kbfPtuSign:2t kbfFlatPtuSign:2t";
    const QByteArray markedReset = "Dz =#00 kbfType:1=2 " + kReset + " kbfResetKind:4t kbfSaleAfterReset:4t";
    const QByteArray markedRates = "Dz =#00 kbfType:1=4 kbfDate:6D _:1 kbfTAXRate:4p*7 kbfTime:4T";
    const QByteArray itemS = "Dk kbfType:1t kbfCode:18z kbfPTU:1t kbfPrecs:1z kbfQty:10Q kbfPrice:10m kbfXXValue:10m";
    const QByteArray receiptS = "kbfType:1t kbfItemCount:3z kbfNo:10z kbfPrintoutNo:10z kbfDate:8D kbfTime:4T "
                                "kbfCashierN:1t kbfECRId:2t kbfTotalSale:11M";
    const QByteArray payments = " kbfPCash:10m kbfPCheq:10m kbfPCard:10m kbfPTal:10m kbfCredit:10m";
    const QByteArray plu = "kbfName:40n kbfPrice:10m kbfPTU:1t kbfPrecs:1z _:4F kbfDept:2z kbfHALO:2z "
                           "kbfContainer:18n kbfQuantityUnit:2z kbfStockQuantity:20t kbfKeyCode:3t";
    const QByteArray rebate = "DG =#00 kbfNo:2z kbfType:2t kbfDiscounts:10m kbfName:40n";
    const QByteArray order = "D$ =#00 kbfType:1t kbfState:1t kbfNo:10z kbfCashierN:20t kbfCashier:4t "
                             "kbfTimeStamp:12S kbfText:20n kbfCount:10z";
    // Every line starts with a two-character prefix and then one space. parse() relies on this
    // layout, because it takes the first two characters as the prefix and reads tokens from the
    // fourth.
    return {
        // identity, versions, electronic copy
        {{kptNIP}, "", "DN kbfNo:13t"},
        {{kptNIPEx}, "", "DN =#00 kbfNo:13t kbfUniqueNumber:11t kbfType:1t kbfStartDateTime:12S kbfEndDateTime:12S"},
        {{kptNIPEx}, "old", "DN kbfNo:13t kbfUniqueNumber:11t kbfType:1t kbfStartDateTime:12S kbfEndDateTime:12S"},
        {{kptFiscalID}, "", "DM kbfFiscalID:10t"},
        {{kptFiscalIDEx}, "", "D1 kbfFiscalID:11t"},
        {{kptFiscalIDEx00}, "", "D1 =#00 kbfFiscalID:13t"},
        {{kptVersionInfo}, "", "De kbfApplVersion:4t kbfFiscVersion:4t kbfPrnVersion:5t"},
        {{kptSVersionInfo}, "",
         "Dp kbfFiscalFlag:1t kbfOBufferFree:10z kbfOFirstNo:10z kbfOLastNo:10z kbfName:10n kbfApplVersion:4t "
         "kbfFiscVersion:4t kbfPrnVersion:5t kbfFlags:3t"},
        {{kptECRID}, "", "DP kbfECRId:1t"},
        {{kptECopyByNo, kptECopyByDate, kptECopyByFile, kptECopyFromCache}, "",
         "D@ kbfIndex:6z kbfEndSign:1t kbfName:40n _:1 kbfCount:6C kbfData:0X"},

        // daily and periodic reports
        {kBase, "1", "Dy kbfType:1=1 " + kDaily},
        {kBaseEx, "1", "Dy kbfType:1=1 " + kDaily + kCancels},
        {kBase + kBaseEx, "2", "Dy kbfType:1=2 " + kReset},
        {kBase + kBaseEx, "4", "Dy kbfType:1=4 kbfDate:6D _:1 kbfTAXRate:4p*7"},
        {kShort, "1", "Dz =#00 kbfType:1=1 " + kDaily + kCancels + shortTail},
        {kLong, "1", "Dz =#00 kbfType:1=1 " + kDaily + kCancels + longTail},
        {kShort + kLong, "2", markedReset},
        // A record of a kind the read-outs pass over.
        {kBase + kBaseEx, "6", "Dy kbfType:1=6 kbfDate:6D"},
        {kShort + kLong, "6", "Dz =#00 kbfType:1=6 kbfDate:6D"},
        {kShort, "4", markedRates},
        {kLong, "4", markedRates + " kbfPtuAttribute:4t*7"},
        {{kptSumTermRep}, "", "Da _:1 kbfSale:20m*7 kbfVAT:20m*7 kbfTotalVAT:20m kbfTotalSale:20m kbfBillCount:5z "
                              "kbfDocCount:5z kbfReset:5z kbfCtrlReset:5z kbfPLUChgFlg:1t kbfPLURstFlg:1t "
                              "kbfRcpCancels:10z kbfCancRcpV:20m"},

        // currency records and card closings
        {{kptCurrencyChange}, "", "D2 =5 _:2 kbfName:4n kbfDate:12t"},
        {{kptCurrencyChangeEX00}, "", "D2 =#00 =5 _:2 kbfName:4n kbfDate:12t"},
        {{kptCurrencyChanged}, "5", "Dy =5 kbfDate:6t _:1 kbfName:6n"},
        {{kptCurrencyChangedEX00}, "5", "Dz =#00 =5 kbfDate:6t _:1 kbfName:6n _:32 kbfTime:4T"},
        {{kptCurrencyDeclaration}, "", "Dy =8 kbfDate:6t _:1 kbfName:6n kbfStartDate:12D"},
        {{kptCurrencyDeclarationEX00}, "", "Dz =#00 =8 kbfDate:6t _:1 kbfName:6n kbfStartDate:12D"},
        {{kptCloseCard}, "9", "Dz =#00 " + kCardHead},
        // The base family's closing carries no marker: its fields lie where the marked one's do.
        {{kptCloseCard}, "9 plain", "Dy =9 _:3 kbfDate:6t _:1 kbfTime:4t kbfNo:3z"},
        {{kptCloseCardEX01}, "9", "Dz =#00 " + kCardHead + " kbfCardID:16t " + kCardTail},
        {{kptCloseCardEX02}, "9", "Dz =#00 " + kCardHead + " kbfCardID:18t " + kCardTail},

        // department, product, container, seller and hourly reports
        {{kptDeptRep}, "", "DT kbfNo:2z kbfName:18n kbfSale:20m kbfShare:5m"},
        {{kptPLURep}, "", "DU kbfCode:18z kbfName:18n kbfSale:20m kbfAmount:20k kbfAvePrice:10m kbfShare:5m"},
        {{kptContainerRep}, "",
         "Dd kbfCode:18z kbfName:18n kbfSale:20m kbfAmount:20z kbfReturn:20m kbfReturnAmount:20z"},
        {{kptSellersRep}, "",
         "D& =#00 kbfNo:2z kbfName:20n kbfBillCount:10z kbfItemCount:10z kbfReturnSaleCount:10z "
         "kbfReturnAmount:10z kbfSale:20m kbfReturnSale:20m kbfReturnReturn:20m"},
        {{kptHourlySaleRep}, "", "Dl kbfHour:2z kbfTotalSale:10m kbfRcptCount:10z kbfPLUCount:10z kbfContSale:11M"},

        // cash and cashier reports
        {{kptCashRep}, "", "DR " + cash(false, false, false)},
        {{kptCashRepExtended}, "", "Df " + cash(false, true, false)},
        {{kptSCashRep}, "", "Do " + cash(true, true, true)},
        {{kptCashRepEx0}, "", "Do =#00 " + cash(false, true, true)},
        {{kptCashierRep}, "", "DS kbfNo:1c " + cash(false, false, false)},
        {{kptCashierRepExtended}, "", "Dg kbfNo:1c " + cash(false, true, false)},
        {{kptSCashierRep}, "", "Dn kbfNo:1c " + cash(false, true, true)},
        {{kptCashierRepEx0}, "", "Dn =#00 kbfNo:2z " + cash(false, true, true)},
        {{kptCashRepEx1}, "", "Do =#01 " + paymentForms("kbfCancRcpV")},
        {{kptCashierRepEx1}, "", "Dn =#01 kbfNo:2z " + paymentForms("kbfCorrections")},

        // online sales
        {{kptOnlineSales}, "item",
         "DO kbfType:1t kbfCode:18z kbfName:18n kbfPTU:1t kbfPrecs:1z kbfQty:10Q kbfPrice:10m kbfXXValue:10m"},
        {{kptOnlineSales}, "receipt",
         "DO kbfType:1t kbfItemCount:3z kbfNo:10z _:2 kbfDate:6D kbfTime:4T kbfCashierN:1t kbfCashier:18t "
         "kbfECRId:2t kbfTotalSale:11M" + payments + " kbfMBack:10m"},
        {{kptSOnlineSales, kptOnlineSalesEx0, kptOnlineSalesEx1}, "item", itemS},
        {{kptSOnlineSales}, "receipt", "Dk " + receiptS + payments + " kbfMBack:10m"},
        {{kptOnlineSalesEx0}, "receipt",
         "Dk =#00 " + receiptS + payments + " kbfTransfer:10m kbfEURO:10m kbfEURORest:10m kbfMBack:10m"},
        {{kptOnlineSalesEx1}, "receipt", "Dk =#01 " + receiptS + paymentGroups() + " kbfEURORest:10m kbfMBack:10m"},
        {{kptSOnlineSales, kptOnlineSalesEx0, kptOnlineSalesEx1}, "card",
         "Dk kbfType:1t kbfDCardCode:18t kbfDCDiscount:3m"},

        // articles
        {{kptPLU}, "",
         "DI _:1 kbfCode:18z kbfName:18n kbfPrice:10m kbfPTU:1t kbfPrecs:1z kbfFlagCO:1t kbfFlagCP:1t kbfFlagAP:1t "
         "kbfFlagOP:1t kbfFlagSP:1t kbfDept:2z kbfHALO:2z kbfContainer:18n"},
        {{kptPLUEx}, "", "DI =#00 _:1 kbfCode:18z kbfNo:5z " + plu},
        {{kptPLUEx03}, "", "DI =#03 _:1 kbfCode:18z kbfNo:5z " + plu + " kbfRabatXPer:2t"},
        {{kptLinkedPLU}, "", "Dh kbfCode:18z kbfLinkedCode:18t"},
        {{kptLinkedPLUEx}, "", "Dh =#00 kbfCode:18z kbfLinkedCode:18t kbfPrice:10m kbfMul:10t"},
        {{kptDepartament}, "",
         "DH _:1 kbfNo:2z kbfName:18n kbfPrice:10m kbfPTU:1t kbfFlagCO:1t kbfFlagCP:1t kbfFlagAP:1t kbfFlagSP:1t "
         "kbfHALO:2z"},
        {{kptHALO}, "", "DE kbfValueTableItem:10m*10"},
        {{kptQuantityUnit}, "", "DI =#01 kbfNo:2z kbfName:10n"},
        {{kptListsTable}, "", "DH =#00 _:1 kbfNo:2z kbfName:20n"},
        {{kptListItems}, "", "DI =#02 _:1 kbfNo:2z _:2 kbfPLU:18t kbfName:40n"},
        {{kptShortcuts}, "", "DJ kbfNo:2z kbfCode:18z"},
        {{kptShortcutsEx}, "", "DJ =#00 kbfNo:3z kbfType:2t kbfCode:18z"},
        {{kptShortcutsEx1}, "", "DJ =#01 kbfNo:3z kbfType:2t kbfCode:18z kbfOptions:2t kbfPrice:10m kbfCount:10z"},

        // discounts and rebates
        {{kptDiscounts}, "",
         "DG kbfStdProcDiscount:5m kbfMaxProcDiscount:5m kbfStdProcMarkup:5m kbfMaxProcMarkup:5m "
         "kbfStdCashDiscount:10m kbfMaxCashDiscount:10m kbfStdCashMarkup:10m kbfMaxCashMarkup:10m"},
        {{kptDiscountCardDef}, "",
         "Dj _:1 kbfDiscounts:3e*10 kbfDCIdentPos:2z kbfDCIdentLen:1z kbfDCIdentTmpl:6t kbfDCDatePos:2z "
         "kbfDCDateLen:1z kbfDCIndexPos:2z"},
        {{kptRebateTable}, "", rebate},
        {{kptRebateTableEx}, "",
         rebate + " kbfAssigment:2h kbfStartDate:8D kbfEndDate:8D kbfDays:4h kbfHours:8h kbfGroups:10t "
                  "kbfFreeCount:10z kbfLevelAmount:10m kbfRebatper:4t kbfRebatMax:4t kbfLevelXAmount:10m*8 "
                  "kbfRabatXPer:4t*8"},

        // staff
        {{kptCashier}, "", "DD kbfNo:1c kbfName:18n kbfPassword:4n"},
        {{kptCashierEx}, "",
         "DD =#00 _:1 kbfNo:2z kbfName:20n kbfPassword:8n kbfRole:2z kbfRightsGranted:8t kbfRightsDenied:8t"},
        {{kptRole}, "", "DD =#01 _:1 kbfNo:2z kbfName:20n kbfRightsGranted:8h"},
        {{kptRoleEx}, "", "DD =#02 _:1 kbfNo:2z kbfName:20n kbfRightsGranted:16h"},
        {{kptSeller}, "", "D% =#00 _:1 kbfNo:2z kbfName:20n"},

        // device settings
        {{kptClock}, "", "DL kbfDate:8t kbfTime:4t"},
        {{kptPTU, kptPTUEx}, "", "DK kbfTAXRate:4p*7"},
        {{kptHeader}, "", "DB kbfText:217H"},
        {{kptFootter}, "", "DC kbfText:200H"},
        {{kptNewHeader}, "", "DB =#00 kbfText:300r"},
        {{kptFlags}, "", "DA kbfWeightCode:2t kbfWeightType:2t kbfPLUOlding:2t kbfTXSpeed:2t kbfOptions:6t"},
        {{kptFlagsEx}, "",
         "Ds kbfWeightCode:2t kbfWeightType:2t kbfPLUOlding:2t kbfTXSpeed:2t _:12 kbfOptions:10t"},
        {{kptFlagsEx2}, "",
         "DA =#00 kbfWeightCode:2t kbfWeightType:2t " + kFlagsEx3Coms
             + " kbfTXSpeed:2t kbfModemSpeed:2t kbfModemInitString:20t kbfModemConnectString:20t kbfAutoOffTime:4t "
               "kbfAutoDisableTime:4t kbfBatteryType:2t "
             + kOptionWords},
        {{kptFlagsEx3}, "",
         "DA =#08 kbfWeightCode:2t kbfWeightType:2t " + kFlagsEx3Coms
             + " kbfCom6:2t kbfCom7:2t kbfTXSpeed:2t kbfModemSpeed:2t kbfPC2Speed:2t kbfModemInitString:100t "
               "kbfModemConnectString:20t kbfPPPOptions:8t kbfPPPUser:40t kbfPPPPasword:40t kbfPPPLoginType:2t "
               "kbfPPPDelay:6t kbfModemType:2t kbfPin:20t kbfHostPingIP:15t kbfAutoOffTime:4t "
               "kbfAutoDisableTime:4t kbfBatteryType:2t kbfUserContrast:3t kbfClientContrast:3t "
             + kOptionWords + " kbfDisplayBitsOptions:8t kbfMappingBitsOptions:8t"},
        {{kptAlert}, "", "DA =#01 _:6 kbfAlertMsg:40t kbfAlertDate:16t"},
        {{kptEURRate}, "", "D2 kbfEURO:10m"},
        {{kptMenu}, "", "DA =#02 _:2 kbfCount:2N kbfMenuItems:0X"},

        // network, servers, messages, orders, payment forms
        {{kptNetworkSettings}, "", "DA =#03 kbfIP:15t kbfNetmask:15t kbfGateway:15t kbfDNS:15t kbfText:32n"},
        {{kptNetworkServices}, "",
         "DA =#04 kbfServiceType:2t kbfLocalPort:6t kbfRemoteHost:15t kbfRemotePort:6t kbfProtocol:2t "
         "kbfOptions:2t kbfText:32n"},
        {{kptManager}, "",
         "DA =#05 kbfFTPServer:60t kbfFTPPort:6t kbfActive:1t kbfFTPLogin:20t kbfFTPPassword:20t kbfFTPPath:60t "
         "kbfFTPConnectionOptions:2t kbfFTPOptions:2t"},
        {{kptManagerSettings}, "",
         "DA =#06 kbfFTPOptions:8t kbfFTPStartDate:4t kbfFTPStopDate:4t kbfFTPConnectAfter:4t "
         "kbfFTPRetransmissionCount:2t kbfFTPConnectionGap:4t kbfFTPReportOptions:8t kbfFTPExportOptions:8t "
         "kbfFTPExportOptionsEx:8t kbfFTPReportOptionsEx:8t kbfFTPReportOptions2:8t kbfFTPReportOptions3:8t"},
        {{kptMessage}, "", "DA =#07 kbfType:8t kbfDate:12t kbfText:160n"},
        {{kptOrder}, "order", order},
        {{kptOrderNew}, "order", order + " kbfExecuteDate:12S kbfUniqueNumber:11t kbfCashNo:10z"},
        {{kptOrder, kptOrderNew}, "line", "D$ =#00 kbfType:1t kbfCode:18z kbfPosCount:10k"},
        {{kptPaymet}, "", "Dq =#00 _:1 kbfNo:2z kbfType:2t kbfName:20n kbfState:2h"},
    };
}

// Looks up a field by name with a linear search over all field indices. An unknown name throws
// std::invalid_argument. Because the table is parsed on first use, a misspelt name in lines()
// fails the first call to records().
int fieldByName(const QByteArray &name)
{
    for (int f = 0; f < RuvikDBFieldCount; ++f)
        if (name == ruvikFieldName(f))
            return f;
    throw std::invalid_argument("unknown field " + name.toStdString());
}

// Turns one table line into a Record. Each space-separated token becomes one of three segments.
// "=text" is a literal written as-is. "_:width" is filler. "name:widthKind" is a field, optionally
// followed by "*count" for repeats or "=text" for a fixed value.
Record parse(const Line &l)
{
    // The prefix is the first two characters, for example "Dy".
    Record r{l.types, l.name, l.line.left(2), {}};
    // Empty tokens, such as those produced by doubled spaces, are skipped below.
    const QList<QByteArray> tokens = l.line.mid(3).split(' ');
    for (const QByteArray &tok : tokens) {
        if (tok.isEmpty())
            continue;
        Segment s;
        // A literal's width is its own length. For example, "=#00" writes "#00".
        if (tok.startsWith('=')) {
            s.literal = tok.mid(1);
            s.width = int(s.literal.size());
            s.kind = '=';
        } else {
            const qsizetype colon = tok.indexOf(':');
            const QByteArray name = tok.left(colon);
            QByteArray rest = tok.mid(colon + 1);
            // The repeat count is cut off first, so "kbfSale:10m*7" leaves "10m" with count 7.
            const qsizetype star = rest.indexOf('*');
            if (star >= 0) {
                s.count = rest.mid(star + 1).toInt();
                rest.truncate(star);
            }
            qsizetype i = 0;
            // Reads the leading digits as the width. The next character is the kind, and 't' is
            // used when none follows. "kbfType:1=2" is a different case: it becomes a width-1 text
            // segment with the fixed value "2", which text() writes instead of anything in the
            // Values.
            while (i < rest.size() && rest.at(i) >= '0' && rest.at(i) <= '9')
                ++i;
            s.width = rest.left(i).toInt();
            if (i < rest.size() && rest.at(i) == '=') {
                s.kind = 't';
                s.literal = rest.mid(i + 1);
            } else {
                s.kind = i < rest.size() ? rest.at(i) : 't';
            }
            // Filler with kind 'F' stays a flags segment; text() turns it into a hex word built
            // from the five kbfFlag fields. Any other filler becomes blank spaces of its width.
            if (name == "_") {
                if (s.kind == 'F') {
                    s.kind = 'F';
                } else {
                    s.kind = '_';
                }
            } else {
                s.field = TRuvikDBField(fieldByName(name));
                s.isField = true;
            }
        }
        r.segments.push_back(s);
    }
    return r;
}

// Returns item `item` of a field. The result is empty when the field is absent or has fewer items
// than that.
QByteArray value(const Values &v, int field, int item)
{
    const auto it = v.find(field);
    return it == v.end() || item >= it->size() ? QByteArray() : it->at(item);
}

// Pads the absolute value with zeros to the width, keeping one place for a minus sign. For
// example, -5 at width 4 gives "-005" and 42 at width 4 gives "0042". A longer number is not cut.
QByteArray zeroPadded(qint64 n, int width)
{
    QByteArray d = QByteArray::number(n < 0 ? -n : n).rightJustified(width - (n < 0 ? 1 : 0), '0');
    return n < 0 ? '-' + d : d;
}

// Parses a decimal text with '.' as the separator into a whole number with `decimals` places.
// Currency keeps four decimal places, so the value is divided (dropping digits) or multiplied by
// ten for each place of difference. For example, "12.345" with 2 gives 123450 / 100 = 1234. A text
// that fails to parse gives 0.
qint64 scaled(const QByteArray &meaning, int decimals)
{
    Currency c;
    if (!Currency::tryParse(QString::fromLatin1(meaning), QLatin1Char('.'), &c))
        return 0;
    qint64 raw = c.raw(); // ten-thousandths
    for (int d = decimals; d < 4; ++d)
        raw /= 10;
    for (int d = 4; d < decimals; ++d)
        raw *= 10;
    return raw;
}

// Writes one value of a field segment in its kind's format, using `w` as the field width. `all` is
// needed for the kinds that depend on other fields: 'Q' reads kbfPrecs, 'C' reads kbfData, and 'N'
// reads kbfMenuItems.
QByteArray write(const Segment &s, const QByteArray &v, const Values &all)
{
    const int w = s.width;
    switch (s.kind) {
    case 't':
        // Text is left-aligned and padded with spaces. Texts longer than the width are cut to it.
        return v.leftJustified(w, ' ', true);
    case 'r':
        return v.rightJustified(w, ' ', true);
    case 'n':
        // 'n' converts from code page 1250 to 852 before padding, so the width applies to the
        // converted bytes.
        return convertCodePage(v, CodePage::Windows1250, CodePage::Cp852).leftJustified(w, ' ', true);
    case 'H': {
        // 'H' adds a 0xFF byte to end a text that is shorter than the width, then pads with
        // spaces. A text that fills the width gets no end byte.
        QByteArray t = convertCodePage(v, CodePage::Windows1250, CodePage::Cp852);
        if (t.size() < w)
            t += char(0xFF);
        return t.leftJustified(w, ' ', true);
    }
    case 'z':
        return zeroPadded(v.toLongLong(), w);
    case 'h':
        // Hex digits are uppercase and padded with zeros on the left, but not cut. For example,
        // "255" at width 2 gives "FF".
        return QByteArray::number(v.toULongLong(), 16).toUpper().rightJustified(w, '0');
    case 'm':
        return zeroPadded(scaled(v, 2), w);
    case 'k':
        return zeroPadded(scaled(v, 3), w);
    case 'p': {
        // The register's reserved codes: an exempt letter FFFF, an unused one 9999.
        Currency rate;
        Currency::tryParse(QString::fromLatin1(v), QLatin1Char('.'), &rate);
        // For example, "23.00" at width 4 gives "2300". "100.00" or "free" gives "FFFF", while
        // "101", "unused" or an empty rate gives "9999".
        if (v == "free" || rate == Currency::fromInt(100))
            return QByteArray("FFFF").rightJustified(w, '0');
        if (v.isEmpty() || v == "unused" || rate == Currency::fromInt(101))
            return QByteArray("9999").rightJustified(w, '0');
        return zeroPadded(scaled(v, 2), w);
    }
    case 'e':
        return zeroPadded(scaled(v, 1), w);
    // 'M' writes a sign character first, '-' or a space, then w - 1 digits with two decimals. For
    // example, "-12.34" at width 11 gives "-0000001234".
    case 'M': {
        const qint64 n = scaled(v, 2);
        return (n < 0 ? "-" : " ") + zeroPadded(n < 0 ? -n : n, w - 1);
    }
    case 'Q':
        // A quantity uses as many decimals as kbfPrecs, item 0, gives for the same record. With
        // kbfPrecs "3", a quantity of "1.5" gives 1500.
        return zeroPadded(scaled(v, value(all, kbfPrecs, 0).toInt()), w);
    // The date is read as "yyyy-MM-dd". Width 6 writes yyMMdd and any other width writes yyyyMMdd.
    // Width 12 adds "0000" for a midnight time, so "2024-01-03" gives "202401030000".
    case 'D': {
        const QDate d = QDate::fromString(QString::fromLatin1(v), QStringLiteral("yyyy-MM-dd"));
        const QByteArray t = d.toString(w == 6 ? QStringLiteral("yyMMdd") : QStringLiteral("yyyyMMdd")).toLatin1();
        return w == 12 ? t + "0000" : t;
    }
    case 'T':
        // Colons are dropped, then the result is padded with zeros or cut to the width. "08:05"
        // and "08:05:00" both give "0805" at width 4.
        return QByteArray(v).replace(':', "").leftJustified(w, '0', true);
    case 'S': {
        // No date-time (an empty meaning): zeros.
        const QDateTime t = QDateTime::fromString(QString::fromLatin1(v), QStringLiteral("yyyy-MM-dd HH:mm"));
        return t.isValid() ? t.toString(QStringLiteral("yyyyMMddHHmm")).toLatin1() : QByteArray(w, '0');
    }
    // Writes one character, whatever the width: 0 to 9 as digits and 10 upward as letters from
    // 'A'. For example, 11 + 55 = 66 gives 'B'.
    case 'c': {
        const int id = v.toInt();
        return QByteArray(1, id < 10 ? char('0' + id) : char(id + 55));
    }
    case 'C':
        // The byte count of kbfData, item 0, so the count written before the data matches the 'X'
        // field that follows it.
        return zeroPadded(value(all, kbfData, 0).size(), w);
    case 'N':
        // The number of menu items is kbfMenuItems' length divided by three.
        return zeroPadded(value(all, kbfMenuItems, 0).size() / 3, w);
    case 'X':
        return v;
    }
    // A kind not listed above writes a blank field of its width.
    return QByteArray(w, ' ');
}

} // namespace

// The parsed table is built once, on first call, from lines(). recordFor() returns pointers into
// this table, and they stay valid for the rest of the run.
const QList<Record> &records()
{
    static const QList<Record> all = [] {
        QList<Record> r;
        for (const Line &l : lines())
            r.push_back(parse(l));
        return r;
    }();
    return all;
}

// Returns the first record, in table order, that serves `type` and has the name `name`. An empty
// name matches any record of that type. Returns nullptr when none matches.
const Record *recordFor(TRuvikPacketType type, const QByteArray &name)
{
    for (const Record &r : records())
        if (r.types.contains(type) && (name.isEmpty() || r.name == name))
            return &r;
    return nullptr;
}

// Writes the record's body: the prefix, then each segment in order. Field segments write `count`
// values, items 0 upward, unless a fixed value from "=text" stands for all of them.
QByteArray text(const Record &record, const Values &values)
{
    QByteArray out = record.prefix;
    for (const Segment &s : record.segments) {
        if (s.kind == '=') {
            out += s.literal;
        } else if (s.kind == '_') {
            out += QByteArray(s.width, ' ');
        } else if (s.kind == 'F') {
            // Sets a bit for each flag field whose item 0 is exactly "1": CO is 16, CP is 8, AP is
            // 4, OP is 2 and SP is 1. For example, CO and SP give 17, written at width 4 as
            // "0011".
            int word = 0;
            const TRuvikDBField flags[] = {kbfFlagCO, kbfFlagCP, kbfFlagAP, kbfFlagOP, kbfFlagSP};
            for (int b = 0; b < 5; ++b)
                if (value(values, flags[b], 0) == "1")
                    word |= 16 >> b;
            out += QByteArray::number(word, 16).toUpper().rightJustified(s.width, '0');
        } else {
            for (int i = 0; i < s.count; ++i)
                out += write(s, s.literal.isEmpty() ? value(values, s.field, i) : s.literal, values);
        }
    }
    return out;
}

// The record's text wrapped by CashRegisterEmulator::frame(), ready to send.
QByteArray packet(const Record &record, const Values &values)
{
    return CashRegisterEmulator::frame(text(record, values));
}

} // namespace RuvikPacketEncoder
