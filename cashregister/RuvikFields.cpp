// The field vocabulary as data: names and conversion classes.
#include "cashregister/RuvikFields.h"

#include <array>

namespace {

// Entry i is the name of field value i, so the order must follow TRuvikDBField exactly; one name
// out of step makes ruvikFieldName() return the wrong name for it and for every later field.
// Because the array is sized RuvikDBFieldCount, any entries past the last initializer are null
// pointers.
const char *const kNames[RuvikDBFieldCount] = {
    "_kbfRecType", "kbfNo", "kbfName", "kbfPrice", "kbfPTU", "kbfLinkedCode", "kbfText", "kbfValueTableItem",
    "kbfPassword", "kbfCode", "kbfDept", "kbfContainer", "kbfHALO", "kbfPrecs", "kbfFlagCO", "kbfFlagCP",
    "kbfFlagAP", "kbfFlagSP", "kbfFlagOP", "kbfStdProcDiscount", "kbfStdCashDiscount", "kbfMaxProcDiscount",
    "kbfMaxCashDiscount", "kbfStdProcMarkup", "kbfStdCashMarkup", "kbfMaxProcMarkup", "kbfMaxCashMarkup", "kbfDate",
    "kbfTime", "kbfCash", "kbfChecque", "kbfCreditCard", "kbfCredit", "kbfTalon", "kbfReturn", "kbfPayIn",
    "kbfPayOut", "kbfPayInE", "kbfPayOutE", "kbfSale", "kbfShare", "kbfAmount", "kbfAvePrice", "kbfType",
    "kbfSaleFromBegin", "kbfSaleFromBeginTotal", "kbfSaleFromBeginTax", "kbfTotalSale", "kbfTotalVAT", "kbfVAT",
    "kbfBillCount", "kbfLastBill", "kbfDocCount", "kbfLastDoc", "kbfReset", "kbfTAXRate", "kbfReturnAmount",
    "kbfApplVersion", "kbfFiscVersion", "kbfPrnVersion", "kbfOptions", "kbfWeightCode", "kbfWeightType",
    "kbfPLUOlding", "kbfTXSpeed", "kbfQty", "kbfXXValue", "kbfItemCount", "kbfCashier", "kbfCashierN", "kbfECRId",
    "kbfMinus", "kbfPCash", "kbfPCheq", "kbfPCard", "kbfPTal", "kbfMBack", "kbfDiscounts", "kbfMarkups",
    "kbfStorno", "kbfRcpCancels", "kbfDCardCode", "kbfDCDiscount", "kbfPrintoutNo", "kbfHour", "kbfRcptCount",
    "kbfPLUCount", "kbfContSale", "kbfFlags", "kbfOBufferFree", "kbfOFirstNo", "kbfOLastNo", "kbfFiscalFlag",
    "kbfDCIdentPos", "kbfDCIdentLen", "kbfDCIdentTmpl", "kbfDCDatePos", "kbfDCDateLen", "kbfDCIndexPos",
    "kbfCtrlReset", "kbfPLURstFlg", "kbfPLUChgFlg", "kbfStornoCnt", "kbfDisPItem", "kbfDisPRcp", "kbfDisVPItem",
    "kbfDisVPRcp", "kbfCancRcpV", "kbfFiscalID", "kbfCom1", "kbfCom2", "kbfCom3", "kbfCom4", "kbfCom5", "kbfCom6",
    "kbfCom7", "kbfModemSpeed", "kbfPC2Speed", "kbfModemInitString", "kbfModemConnectString", "kbfPPPOptions",
    "kbfPPPUser", "kbfPPPPasword", "kbfPPPLoginType", "kbfPPPDelay", "kbfModemType", "kbfPin", "kbfHostPingIP",
    "kbfUserContrast", "kbfClientContrast", "kbfAutoOffTime", "kbfAutoDisableTime", "kbfBatteryType",
    "kbfCommunicationOptions", "kbfComponentBitsOptions", "kbfSystemBitsOptions", "kbfHandlingBitsOptions",
    "kbfSaleBitsOptions", "kbfPrintoutBitsOptions", "kbfDataBitsOptions", "kbfDisplayBitsOptions",
    "kbfMappingBitsOptions", "kbfAlertMsg", "kbfAlertDate", "kbfMul", "kbfCorrections", "kbfAssigment", "kbfEURO",
    "kbfQuantityUnit", "kbfStockQuantity", "kbfKeyCode", "kbfRole", "kbfRightsGranted", "kbfRightsDenied",
    "kbfCashOpenCount", "kbfEuroToPLN", "kbfPLU", "kbfTransfer", "kbfEURORest", "kbfReserved", "kbfMenuItems",
    "kbfCount", "kbfNoTrimName", "kbfCashNo", "kbfIP", "kbfGateway", "kbfNetmask", "kbfDNS", "kbfServiceType",
    "kbfLocalPort", "kbfRemoteHost", "kbfRemotePort", "kbfProtocol", "kbfFTPServer", "kbfFTPPath", "kbfFTPPort",
    "kbfFTPLogin", "kbfFTPPassword", "kbfFTPOptions", "kbfFTPConnectionOptions", "kbfActive", "kbfFTPStartDate",
    "kbfFTPStopDate", "kbfFTPConnectAfter", "kbfFTPRetransmissionCount", "kbfFTPConnectionGap",
    "kbfFTPReportOptions", "kbfFTPExportOptions", "kbfFTPReportOptionsEx", "kbfFTPExportOptionsEx",
    "kbfFTPReportOptions2", "kbfFTPReportOptions3", "kbfPaymetsType1", "kbfPaymetsIndex1", "kbfPaymetsValue1",
    "kbfPaymetsType2", "kbfPaymetsIndex2", "kbfPaymetsValue2", "kbfPaymetsType3", "kbfPaymetsIndex3",
    "kbfPaymetsValue3", "kbfPaymetsType4", "kbfPaymetsIndex4", "kbfPaymetsValue4", "kbfState", "kbfReturnSaleCount",
    "kbfReturnSale", "kbfReturnReturn", "kbfCashValue", "kbfContainerSale", "kbfContainerReturn",
    "kbfMarkupPerPossitionCount", "kbfMarkupPerRcpCount", "kbfMarkupPerPossition", "kbfMarkupPerRcp",
    "kbfDrawerOpenCount", "kbfStart", "kbfStop", "kbfTimeStamp", "kbfPayment1Type", "kbfPayment1StartValue",
    "kbfPayment1Value", "kbfPayment1PayIn", "kbfPayment1PayOut", "kbfPayment2Type", "kbfPayment2StartValue",
    "kbfPayment2Value", "kbfPayment2PayIn", "kbfPayment2PayOut", "kbfPayment3Type", "kbfPayment3StartValue",
    "kbfPayment3Value", "kbfPayment3PayIn", "kbfPayment3PayOut", "kbfPayment4Type", "kbfPayment4StartValue",
    "kbfPayment4Value", "kbfPayment4PayIn", "kbfPayment4PayOut", "kbfPayment5Type", "kbfPayment5StartValue",
    "kbfPayment5Value", "kbfPayment5PayIn", "kbfPayment5PayOut", "kbfPayment6Type", "kbfPayment6StartValue",
    "kbfPayment6Value", "kbfPayment6PayIn", "kbfPayment6PayOut", "kbfPayment7Type", "kbfPayment7StartValue",
    "kbfPayment7Value", "kbfPayment7PayIn", "kbfPayment7PayOut", "kbfPayment8Type", "kbfPayment8StartValue",
    "kbfPayment8Value", "kbfPayment8PayIn", "kbfPayment8PayOut", "kbfPayment9Type", "kbfPayment9StartValue",
    "kbfPayment9Value", "kbfPayment9PayIn", "kbfPayment9PayOut", "kbfPayment10Type", "kbfPayment10StartValue",
    "kbfPayment10Value", "kbfPayment10PayIn", "kbfPayment10PayOut", "kbfPayment11Type", "kbfPayment11StartValue",
    "kbfPayment11Value", "kbfPayment11PayIn", "kbfPayment11PayOut", "kbfPayment12Type", "kbfPayment12StartValue",
    "kbfPayment12Value", "kbfPayment12PayIn", "kbfPayment12PayOut", "kbfPosCount", "kbfStartDate", "kbfEndDate",
    "kbfStartDateTime", "kbfEndDateTime", "kbfDays", "kbfHours", "kbfGroups", "kbfFreeCount", "kbfLevelAmount",
    "kbfRebatper", "kbfRebatMax", "kbfLevelXAmount", "kbfRabatXPer", "kbfExecuteDate", "kbfUniqueNumber",
    "kbfResetType", "kbfData", "kbfIndex", "kbfEndSign", "kbfPTUTotal", "kbfCreditReceiptCount", "kbgReturnReceipt",
    "kbfNonFiscalCount", "kbfLastCreditReceiptNo", "kbfLastReturnReceiptNo", "kbfCreditReceiptValue",
    "kbfReturnReceiptValue", "kbfLastReceiptDate", "kbfReceiptValue", "kbfCurrencyName", "kbfCRC", "kbfCardID",
    "kbfResetKind", "kbfSaleAfterReset", "kbfDateTimeOfFirstSale", "kbfDateTimeOfLastSale", "kbfPLUChgCount",
    "kbfFirstPrintoutDate", "kbfLastPrintoutDate", "kbfFirstPrintout", "kbfLastPrintout", "kbfFirstReportDate",
    "kbfLastReportDate", "kbfFirstReport", "kbfLastReport", "kbfFlatPTU", "kbfFlatPTUTotal", "kbfFlatRateTotal",
    "kbfFlatTotal", "kbfPtuSign", "kbfFlatPtuSign", "kbfPtuAttribute",
};

// Money fields, all in hundredths on the wire. Other money-like fields
// (returned quantities, tax totals of receipts, the flat-rate block) are
// handed out as the register wrote them.
constexpr TRuvikDBField kAmounts[] = {
    kbfPrice, kbfValueTableItem, kbfStdProcDiscount, kbfStdCashDiscount, kbfMaxProcDiscount, kbfMaxCashDiscount,
    kbfStdProcMarkup, kbfStdCashMarkup, kbfMaxProcMarkup, kbfMaxCashMarkup, kbfCash, kbfChecque, kbfCreditCard,
    kbfCredit, kbfTalon, kbfReturn, kbfPayIn, kbfPayOut, kbfPayInE, kbfPayOutE, kbfSale, kbfShare, kbfAvePrice,
    kbfSaleFromBegin, kbfSaleFromBeginTotal, kbfSaleFromBeginTax, kbfTotalSale, kbfTotalVAT, kbfVAT, kbfXXValue,
    kbfPCash, kbfPCheq, kbfPCard, kbfPTal, kbfMBack, kbfDiscounts, kbfMarkups, kbfStorno, kbfDCDiscount,
    kbfContSale, kbfDisVPItem, kbfDisVPRcp, kbfCancRcpV, kbfCorrections, kbfEURO, kbfEuroToPLN, kbfTransfer,
    kbfEURORest, kbfPaymetsValue1, kbfPaymetsValue2, kbfPaymetsValue3, kbfPaymetsValue4, kbfReturnSale,
    kbfReturnReturn, kbfCashValue, kbfContainerSale, kbfContainerReturn, kbfMarkupPerPossition, kbfMarkupPerRcp,
    kbfLevelAmount, kbfLevelXAmount, kbfCreditReceiptValue,
};

// Works out the conversion class of every field once. Every field starts as None and the groups
// below overlay it in turn, so a field listed in two groups ends with the class of the later
// group.
std::array<RuvikConversion, RuvikDBFieldCount> buildClasses()
{
    // Value-initialized and then filled, so every field holds None explicitly, whatever numeric
    // value None has.
    std::array<RuvikConversion, RuvikDBFieldCount> c{};
    c.fill(RuvikConversion::None);
    // Each field value is used directly as the index, so every field listed in a group must lie
    // below RuvikDBFieldCount.
    for (const TRuvikDBField f : kAmounts)
        c[f] = RuvikConversion::Amount;
    // The four values of each payment form (its type code is text).
    for (int k = 1; k <= 12; ++k)
        for (int o = 1; o <= 4; ++o)
            c[ruvikPaymentField(k, o)] = RuvikConversion::Amount;
    // The payment loop above covers offsets 1..4 of each of the 12 forms. Offset 0 is the
    // 2-character code that the payment-form rows in RuvikLayouts read first, and it keeps None.
    // Names, passwords and container names share the Name class, while kbfText alone takes Text.
    for (const TRuvikDBField f : {kbfName, kbfPassword, kbfContainer})
        c[f] = RuvikConversion::Name;
    c[kbfText] = RuvikConversion::Text;
    // kbfNo is read by many layouts, including NIP numbers of 13 characters, report numbers of 10
    // or 3, and department and cashier numbers of 2, and all of them go through this one number
    // class.
    c[kbfNo] = c[kbfCode] = RuvikConversion::Number;
    // Only kbfTAXRate takes the tax-rate class. In the layouts it is a repeated field of seven
    // 4-character items, one per tax letter.
    c[kbfTAXRate] = RuvikConversion::TaxRate;
    // kbfAmount (20 characters in the article reports) and kbfPosCount (10 characters in an order
    // line) share the quantity class.
    c[kbfAmount] = c[kbfPosCount] = RuvikConversion::Quantity;
    // kbfDate belongs to no group and keeps None. Its report and receipt rows in the layouts name
    // the RuvikDate rule instead.
    c[kbfStartDate] = c[kbfEndDate] = RuvikConversion::Date;
    // Every field in this group is read from the layouts as a 12-character stamp. This covers the
    // payment-total start and stop, the order and execution stamps, the NIP answer's period, and a
    // report's first and last sale.
    for (const TRuvikDBField f : {kbfStart, kbfStop, kbfTimeStamp, kbfStartDateTime, kbfEndDateTime, kbfExecuteDate,
                                  kbfDateTimeOfFirstSale, kbfDateTimeOfLastSale})
        c[f] = RuvikConversion::DateTime;
    // Returned once into the static table of ruvikFieldConversion().
    return c;
}

} // namespace

const char *ruvikFieldName(int field)
{
    // Takes an int so that values from outside the enumeration can be asked for. Anything below 0,
    // or at or past RuvikDBFieldCount, yields nullptr, which a caller must check before using the
    // name.
    return field >= 0 && field < RuvikDBFieldCount ? kNames[field] : nullptr;
}

RuvikConversion ruvikFieldConversion(TRuvikDBField field)
{
    // Built on the first call only; the language guarantees the static is initialized once, even
    // when several threads make that first call together.
    static const std::array<RuvikConversion, RuvikDBFieldCount> classes = buildClasses();
    // A field value at or past RuvikDBFieldCount gives None, the same class an unlisted field has.
    return int(field) < RuvikDBFieldCount ? classes[field] : RuvikConversion::None;
}
