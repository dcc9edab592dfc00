// The packet layouts of the cash register as data. One row per field and
// place; a packet type reads the layouts its row in kPackets names, in that
// order, and the first row that carries the field for the packet's record
// type wins.
#include "cashregister/RuvikLayouts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

using L = RuvikLayoutId;
using Ru = RuvikRule;

// A record-type set is a string of single characters, and find() accepts a row when the packet's
// one-character record type is any of them. R1 matches '1' only: for it, ReportBase places the
// 10-character kbfNo at 12 and kbfReset at 122.
constexpr const char *R1 = "1";    // daily report
// R23 matches '2' or '3', each on its own, not a two-character type. For these record types
// ReportBase reads kbfNo from the 3 characters at 17 and kbfReset from the one at 16.
constexpr const char *R23 = "23";  // RAM resets
// R4 appears twice. In ReportMarked it moves kbfTime to 43, and in ReportLong it selects the seven
// 4-character kbfPtuAttribute items at 47..74, which no other record type has.
constexpr const char *R4 = "4";    // tax-rate change
// R15 means '1' or '5'. It moves kbfTime to 193 in ReportShort and to 413 in ReportLong. Each
// marked report type lists ReportShort or ReportLong ahead of ReportMarked, so these rows are met
// before ReportMarked's kbfTime rows at 43 (record '4') and at 15 (any other record).
constexpr const char *R15 = "15";  // daily report, currency change
// The item count of a per-letter field. kbfSale in ReportBase starts at 32 with length and step
// 10, so its seven totals span 32..101 and kbfTotalVAT follows at 102. kbfTAXRate's seven
// 4-character rates at 12 end at 39. A rebate table's eight kbfLevelXAmount items likewise run
// from 129 to 208, and kbfRabatXPer follows at 209.
constexpr quint8 Letters = 7;      // tax letters A..G

// Each row gives a layout, field, position and length. Repeated fields add a step and an item
// count, and some rows add a record-type set, a rule and a number the rule takes; the five PLUEx
// flag rows share the 4 characters at 83 and differ only in that number, 16, 8, 4, 2 and 1. A row
// with a record-type set must stand before the general row of its layout that it overrides.
// ReportMarked repeats ReportBase three positions further on (record type 4→7, kbfSale 32→35,
// kbfTotalVAT 102→105), which is the width of the inserted "#00".
constexpr RuvikLayoutRow kRows[] = {
    // ---- identity, versions, electronic copy ----
    {L::NIP, kbfNo, 4, 13},
    {L::NIPEx, kbfNo, 4, 13},
    {L::NIPEx, kbfUniqueNumber, 17, 11},
    {L::NIPEx, kbfType, 28, 1},
    {L::NIPEx, kbfStartDateTime, 29, 12},
    {L::NIPEx, kbfEndDateTime, 41, 12},
    {L::FiscalID, kbfFiscalID, 4, 10},
    {L::FiscalIDEx, kbfFiscalID, 4, 11},
    {L::FiscalIDEx00, kbfFiscalID, 7, 13},
    {L::VersionInfo, kbfApplVersion, 4, 4},
    {L::VersionInfo, kbfFiscVersion, 8, 4},
    {L::VersionInfo, kbfPrnVersion, 12, 5},
    {L::SVersionInfo, kbfFiscalFlag, 4, 1},
    {L::SVersionInfo, kbfOBufferFree, 5, 10},
    {L::SVersionInfo, kbfOFirstNo, 15, 10},
    {L::SVersionInfo, kbfOLastNo, 25, 10},
    {L::SVersionInfo, kbfName, 35, 10},
    {L::SVersionInfo, kbfNoTrimName, 35, 10},
    {L::SVersionInfo, kbfApplVersion, 45, 4},
    {L::SVersionInfo, kbfFiscVersion, 49, 4},
    {L::SVersionInfo, kbfPrnVersion, 53, 5},
    {L::SVersionInfo, kbfFlags, 58, 3},
    {L::ECRID, kbfECRId, 4, 1},
    {L::ECopy, kbfIndex, 4, 6},
    {L::ECopy, kbfEndSign, 10, 1},
    {L::ECopy, kbfName, 11, 40},
    {L::ECopy, kbfCount, 52, 6},
    {L::ECopy, kbfData, 58, 0, 0, 1, nullptr, Ru::ECopyData},

    // ---- daily and periodic reports: base layout, record type at 4 ----
    {L::ReportBase, kbfType, 4, 1},
    {L::ReportBase, kbfDate, 5, 6, 0, 1, nullptr, Ru::RuvikDate},
    {L::ReportBase, kbfPLUChgFlg, 11, 1},
    {L::ReportBase, kbfTime, 12, 4, 0, 1, nullptr, Ru::RuvikTime},
    {L::ReportBase, kbfNo, 12, 10, 0, 1, R1},
    {L::ReportBase, kbfNo, 17, 3, 0, 1, R23},
    {L::ReportBase, kbfTAXRate, 12, 4, 4, Letters},
    {L::ReportBase, kbfReset, 122, 1, 0, 1, R1},
    {L::ReportBase, kbfReset, 16, 1, 0, 1, R23},
    {L::ReportBase, kbfResetType, 20, 2},
    {L::ReportBase, kbfTotalSale, 22, 10},
    {L::ReportBase, kbfSale, 32, 10, 10, Letters},
    {L::ReportBase, kbfTotalVAT, 102, 10},
    {L::ReportBase, kbfBillCount, 112, 5},
    {L::ReportBase, kbfDocCount, 117, 5},
    {L::ReportBase, kbfLastBill, 123, 10},
    {L::ReportBase, kbfLastDoc, 133, 10},
    {L::ReportBaseCancels, kbfRcpCancels, 143, 10},
    {L::ReportBaseCancels, kbfCancRcpV, 153, 10},

    // ---- marked layouts, record type at 7; short and long differ from 166 on ----
    {L::ReportShort, kbfTime, 193, 4, 0, 1, R15, Ru::RuvikTime},
    {L::ReportShort, kbfCurrencyName, 166, 3},
    {L::ReportShort, kbfDateTimeOfFirstSale, 169, 12},
    {L::ReportShort, kbfDateTimeOfLastSale, 181, 12},
    {L::ReportShort, kbfPLUChgCount, 197, 10},
    {L::ReportLong, kbfTime, 413, 4, 0, 1, R15, Ru::RuvikTime},
    {L::ReportLong, kbfPtuAttribute, 47, 4, 4, Letters, R4},
    {L::ReportLong, kbfSaleFromBegin, 166, 20, 20, Letters},
    {L::ReportLong, kbfSaleFromBeginTax, 306, 20},
    {L::ReportLong, kbfSaleFromBeginTotal, 326, 20},
    {L::ReportLong, kbfCurrencyName, 346, 3},
    {L::ReportLong, kbfCRC, 349, 40},
    {L::ReportLong, kbfDateTimeOfFirstSale, 389, 12},
    {L::ReportLong, kbfDateTimeOfLastSale, 401, 12},
    {L::ReportLong, kbfPLUChgCount, 417, 10},
    {L::ReportLong, kbfFlatPTU, 427, 15, 15, Letters},
    {L::ReportLong, kbfFlatPTUTotal, 532, 15},
    {L::ReportLong, kbfFlatRateTotal, 547, 15},
    {L::ReportLong, kbfFlatTotal, 562, 15},
    {L::ReportLong, kbfPtuSign, 577, 2},
    {L::ReportLong, kbfFlatPtuSign, 579, 2},
    {L::ReportMarked, kbfType, 7, 1},
    {L::ReportMarked, kbfDate, 8, 6, 0, 1, nullptr, Ru::RuvikDate},
    {L::ReportMarked, kbfPLUChgFlg, 14, 1},
    {L::ReportMarked, kbfNo, 15, 10, 0, 1, R1},
    {L::ReportMarked, kbfNo, 20, 3, 0, 1, R23},
    {L::ReportMarked, kbfTime, 43, 4, 0, 1, R4, Ru::RuvikTime},
    {L::ReportMarked, kbfTime, 15, 4, 0, 1, nullptr, Ru::RuvikTime},
    {L::ReportMarked, kbfTAXRate, 15, 4, 4, Letters},
    {L::ReportMarked, kbfReset, 125, 1, 0, 1, R1},
    {L::ReportMarked, kbfReset, 19, 1, 0, 1, R23},
    {L::ReportMarked, kbfResetType, 23, 2},
    {L::ReportMarked, kbfResetKind, 25, 4},
    {L::ReportMarked, kbfSaleAfterReset, 29, 4},
    {L::ReportMarked, kbfTotalSale, 25, 10},
    {L::ReportMarked, kbfSale, 35, 10, 10, Letters},
    {L::ReportMarked, kbfTotalVAT, 105, 10},
    {L::ReportMarked, kbfBillCount, 115, 5},
    {L::ReportMarked, kbfDocCount, 120, 5},
    {L::ReportMarked, kbfLastBill, 126, 10},
    {L::ReportMarked, kbfLastDoc, 136, 10},
    {L::ReportMarked, kbfRcpCancels, 146, 10},
    {L::ReportMarked, kbfCancRcpV, 156, 10},

    // ---- periodic report summary, no record type ----
    {L::ReportSummary, kbfSale, 5, 20, 20, Letters},
    {L::ReportSummary, kbfVAT, 145, 20, 20, Letters},
    {L::ReportSummary, kbfTotalVAT, 285, 20},
    {L::ReportSummary, kbfTotalSale, 305, 20},
    {L::ReportSummary, kbfBillCount, 325, 5},
    {L::ReportSummary, kbfDocCount, 330, 5},
    {L::ReportSummary, kbfReset, 335, 5},
    {L::ReportSummary, kbfCtrlReset, 340, 5},
    {L::ReportSummary, kbfPLUChgFlg, 345, 1},
    {L::ReportSummary, kbfPLURstFlg, 346, 1},
    {L::ReportSummary, kbfRcpCancels, 347, 10},
    {L::ReportSummary, kbfCancRcpV, 357, 20},

    // ---- currency records and card closings ----
    {L::CurrencyChange, kbfName, 7, 4},
    {L::CurrencyChange, kbfDate, 11, 12},
    {L::CurrencyChangeEx, kbfName, 10, 4},
    {L::CurrencyChangeEx, kbfDate, 14, 12},
    {L::CurrencyChanged, kbfDate, 5, 6},
    {L::CurrencyChanged, kbfName, 12, 6},
    {L::CurrencyChangedEx, kbfDate, 8, 6},
    {L::CurrencyChangedEx, kbfName, 15, 6},
    {L::CurrencyChangedEx, kbfTime, 53, 4, 0, 1, nullptr, Ru::RuvikTime},
    {L::CurrencyDeclaration, kbfDate, 5, 6},
    {L::CurrencyDeclaration, kbfName, 12, 6},
    {L::CurrencyDeclaration, kbfStartDate, 18, 12},
    {L::CurrencyDeclarationEx, kbfDate, 8, 6},
    {L::CurrencyDeclarationEx, kbfName, 15, 6},
    {L::CurrencyDeclarationEx, kbfStartDate, 21, 12},
    {L::CardClose, kbfDate, 8, 6},
    {L::CardClose, kbfTime, 15, 4},
    {L::CardClose, kbfNo, 19, 3},
    {L::CardCloseEx01, kbfCardID, 22, 16},
    {L::CardCloseEx01, kbfCRC, 38, 40},
    {L::CardCloseEx01, kbfFirstPrintoutDate, 78, 12},
    {L::CardCloseEx01, kbfLastPrintoutDate, 90, 12},
    {L::CardCloseEx01, kbfFirstPrintout, 102, 10},
    {L::CardCloseEx01, kbfLastPrintout, 112, 10},
    {L::CardCloseEx01, kbfFirstReportDate, 122, 12},
    {L::CardCloseEx01, kbfLastReportDate, 134, 12},
    {L::CardCloseEx01, kbfFirstReport, 146, 10},
    {L::CardCloseEx01, kbfLastReport, 156, 10},
    {L::CardCloseEx02, kbfCardID, 22, 18},
    {L::CardCloseEx02, kbfCRC, 40, 40},
    {L::CardCloseEx02, kbfFirstPrintoutDate, 80, 12},
    {L::CardCloseEx02, kbfLastPrintoutDate, 92, 12},
    {L::CardCloseEx02, kbfFirstPrintout, 104, 10},
    {L::CardCloseEx02, kbfLastPrintout, 114, 10},
    {L::CardCloseEx02, kbfFirstReportDate, 124, 12},
    {L::CardCloseEx02, kbfLastReportDate, 136, 12},
    {L::CardCloseEx02, kbfFirstReport, 148, 10},
    {L::CardCloseEx02, kbfLastReport, 158, 10},

    // ---- department, product, container, seller and hourly reports ----
    {L::DeptRep, kbfNo, 4, 2},
    {L::DeptRep, kbfName, 6, 18},
    {L::DeptRep, kbfSale, 24, 20},
    {L::DeptRep, kbfShare, 44, 5},
    {L::ArticleRep, kbfCode, 4, 18},
    {L::ArticleRep, kbfName, 22, 18},
    {L::ArticleRep, kbfSale, 40, 20},
    {L::ArticleRep, kbfAmount, 60, 20},
    {L::PLURep, kbfAvePrice, 80, 10},
    {L::PLURep, kbfShare, 90, 5},
    {L::ContainerRep, kbfReturn, 80, 20},
    {L::ContainerRep, kbfReturnAmount, 100, 20},
    {L::SellersRep, kbfNo, 7, 2},
    {L::SellersRep, kbfName, 9, 20},
    {L::SellersRep, kbfBillCount, 29, 10},
    {L::SellersRep, kbfItemCount, 39, 10},
    {L::SellersRep, kbfReturnSaleCount, 49, 10},
    {L::SellersRep, kbfReturnAmount, 59, 10},
    {L::SellersRep, kbfSale, 69, 20},
    {L::SellersRep, kbfReturnSale, 89, 20},
    {L::SellersRep, kbfReturnReturn, 109, 20},
    {L::HourlyRep, kbfHour, 4, 2},
    {L::HourlyRep, kbfTotalSale, 6, 10},
    {L::HourlyRep, kbfRcptCount, 16, 10},
    {L::HourlyRep, kbfPLUCount, 26, 10},
    {L::HourlyRep, kbfContSale, 37, 10, 0, 1, nullptr, Ru::SignJoined},

    // ---- cash and cashier reports, written at the register's base (sign at 4) ----
    {L::CashBasic, kbfCash, 5, 20, 0, 1, nullptr, Ru::MinusBefore},
    {L::CashBasic, kbfChecque, 25, 20},
    {L::CashBasic, kbfCreditCard, 45, 20},
    {L::CashBasic, kbfCredit, 65, 20},
    {L::CashBasic, kbfTalon, 85, 20},
    {L::CashBasic, kbfReturn, 105, 20},
    {L::CashBasic, kbfPayIn, 125, 20},
    {L::CashBasic, kbfPayOut, 145, 20},
    {L::CashExtended, kbfStorno, 165, 20},
    {L::CashExtended, kbfDiscounts, 185, 20},
    {L::CashExtended, kbfMarkups, 205, 20},
    {L::CashExtended, kbfRcpCancels, 225, 10},
    {L::CashSystem, kbfStornoCnt, 235, 10},
    {L::CashSystem, kbfDisPItem, 245, 10},
    {L::CashSystem, kbfDisPRcp, 255, 10},
    {L::CashSystem, kbfDisVPItem, 265, 20},
    {L::CashSystem, kbfDisVPRcp, 285, 20},
    {L::CashSystem, kbfCancRcpV, 305, 20},
    {L::CashSystem, kbfCashOpenCount, 325, 10},
    {L::CashSystem, kbfEURO, 335, 20},
    {L::CashSystem, kbfEuroToPLN, 355, 20},
    {L::CashSystem, kbfPayInE, 375, 20},
    {L::CashSystem, kbfPayOutE, 395, 20},
    {L::CashSystem, kbfTransfer, 425, 20},
    {L::CashReturnSigned, kbfReturn, 105, 20, 0, 1, nullptr, Ru::LeadingMinus},
    {L::CashReserved, kbfReserved, 0, 0, 0, 1, nullptr, Ru::ConstZero},
    {L::CashierSign, kbfNo, 4, 1, 0, 1, nullptr, Ru::CashierSign},
    {L::CashierNo, kbfNo, 7, 2},

    // ---- payment-form reports: the forms are generated below; totals at the register's Q ----
    {L::PayTotals, kbfCashValue, 511, 10},
    {L::PayTotals, kbfEURO, 521, 10},
    {L::PayTotals, kbfEuroToPLN, 531, 10},
    {L::PayTotals, kbfContainerSale, 541, 10},
    {L::PayTotals, kbfContainerReturn, 551, 10},
    {L::PayTotals, kbfRcptCount, 561, 10},
    {L::PayTotals, kbfRcpCancels, 571, 10},
    {L::PayTotals, kbfStornoCnt, 591, 10},
    {L::PayTotals, kbfStorno, 601, 10},
    {L::PayTotals, kbfDisPItem, 611, 10},
    {L::PayTotals, kbfMarkupPerPossitionCount, 621, 10},
    {L::PayTotals, kbfDisPRcp, 631, 10},
    {L::PayTotals, kbfMarkupPerRcpCount, 641, 10},
    {L::PayTotals, kbfDisVPItem, 651, 10},
    {L::PayTotals, kbfMarkupPerPossition, 661, 10},
    {L::PayTotals, kbfDisVPRcp, 671, 10},
    {L::PayTotals, kbfMarkupPerRcp, 681, 10},
    {L::PayTotals, kbfCashOpenCount, 691, 10},
    {L::PayTotals, kbfStart, 701, 12},
    {L::PayTotals, kbfStop, 713, 12},
    {L::PayCancRcpV, kbfCancRcpV, 581, 10},
    {L::PayCorrections, kbfCorrections, 581, 10},

    // ---- online sales ----
    {L::OnlineItem, kbfType, 4, 1},
    {L::OnlineItem, kbfCode, 5, 18},
    {L::OnlineItem, kbfName, 23, 18},
    {L::OnlineItem, kbfPTU, 41, 1},
    {L::OnlineItem, kbfPrecs, 42, 1},
    {L::OnlineItem, kbfQty, 43, 10, 0, 1, nullptr, Ru::ScaledQty},
    {L::OnlineItem, kbfPrice, 53, 10},
    {L::OnlineItem, kbfXXValue, 63, 10},
    {L::OnlineItemNoName, kbfType, 4, 1},
    {L::OnlineItemNoName, kbfCode, 5, 18},
    {L::OnlineItemNoName, kbfPTU, 23, 1},
    {L::OnlineItemNoName, kbfPrecs, 24, 1},
    {L::OnlineItemNoName, kbfQty, 25, 10, 0, 1, nullptr, Ru::ScaledQty},
    {L::OnlineItemNoName, kbfPrice, 35, 10},
    {L::OnlineItemNoName, kbfXXValue, 45, 10},
    {L::OnlineReceipt, kbfItemCount, 5, 3},
    {L::OnlineReceipt, kbfNo, 8, 10},
    {L::OnlineReceipt, kbfDate, 20, 6, 0, 1, nullptr, Ru::RuvikDate},
    {L::OnlineReceipt, kbfTime, 26, 4, 0, 1, nullptr, Ru::RuvikTime},
    {L::OnlineReceipt, kbfCashierN, 30, 1},
    {L::OnlineReceipt, kbfCashier, 31, 18},
    {L::OnlineReceipt, kbfECRId, 49, 2},
    {L::OnlineReceipt, kbfMinus, 51, 1},
    {L::OnlineReceipt, kbfTotalSale, 52, 10, 0, 1, nullptr, Ru::MinusBefore},
    {L::OnlineReceipt, kbfPCash, 62, 10},
    {L::OnlineReceipt, kbfPCheq, 72, 10},
    {L::OnlineReceipt, kbfPCard, 82, 10},
    {L::OnlineReceipt, kbfPTal, 92, 10},
    {L::OnlineReceipt, kbfCredit, 102, 10},
    {L::OnlineReceipt, kbfMBack, 112, 10},
    {L::OnlineReceiptS, kbfItemCount, 5, 3},
    {L::OnlineReceiptS, kbfNo, 8, 10},
    {L::OnlineReceiptS, kbfPrintoutNo, 18, 10},
    {L::OnlineReceiptS, kbfDate, 28, 8, 0, 1, nullptr, Ru::RuvikDate},
    {L::OnlineReceiptS, kbfTime, 36, 4, 0, 1, nullptr, Ru::RuvikTime},
    {L::OnlineReceiptS, kbfCashierN, 40, 1},
    {L::OnlineReceiptS, kbfECRId, 41, 2},
    {L::OnlineReceiptS, kbfMinus, 43, 1},
    {L::OnlineReceiptS, kbfTotalSale, 44, 10, 0, 1, nullptr, Ru::MinusBefore},
    {L::OnlineReceiptS, kbfPCash, 54, 10},
    {L::OnlineReceiptS, kbfPCheq, 64, 10},
    {L::OnlineReceiptS, kbfPCard, 74, 10},
    {L::OnlineReceiptS, kbfPTal, 84, 10},
    {L::OnlineReceiptS, kbfCredit, 94, 10},
    {L::OnlineReceiptS, kbfMBack, 104, 10},
    {L::OnlineReceiptEx0, kbfType, 4, 1, 0, 1, nullptr, Ru::KindAfterMarker, 0},
    {L::OnlineReceiptEx0, kbfItemCount, 8, 3},
    {L::OnlineReceiptEx0, kbfNo, 11, 10},
    {L::OnlineReceiptEx0, kbfPrintoutNo, 21, 10},
    {L::OnlineReceiptEx0, kbfDate, 31, 8, 0, 1, nullptr, Ru::RuvikDate},
    {L::OnlineReceiptEx0, kbfTime, 39, 4, 0, 1, nullptr, Ru::RuvikTime},
    {L::OnlineReceiptEx0, kbfCashierN, 43, 1},
    {L::OnlineReceiptEx0, kbfECRId, 44, 2},
    {L::OnlineReceiptEx0, kbfMinus, 46, 1},
    {L::OnlineReceiptEx0, kbfTotalSale, 47, 10, 0, 1, nullptr, Ru::MinusBefore},
    {L::OnlineReceiptEx0, kbfPCash, 57, 10},
    {L::OnlineReceiptEx0, kbfPCheq, 67, 10},
    {L::OnlineReceiptEx0, kbfPCard, 77, 10},
    {L::OnlineReceiptEx0, kbfPTal, 87, 10},
    {L::OnlineReceiptEx0, kbfCredit, 97, 10},
    {L::OnlineReceiptEx0, kbfTransfer, 107, 10},
    {L::OnlineReceiptEx0, kbfEURO, 117, 10},
    {L::OnlineReceiptEx0, kbfEURORest, 127, 10},
    {L::OnlineReceiptEx0, kbfMBack, 137, 10},
    {L::OnlineReceiptEx1, kbfType, 4, 1, 0, 1, nullptr, Ru::KindAfterMarker, 1},
    {L::OnlineReceiptEx1, kbfItemCount, 8, 3},
    {L::OnlineReceiptEx1, kbfNo, 11, 10},
    {L::OnlineReceiptEx1, kbfPrintoutNo, 21, 10},
    {L::OnlineReceiptEx1, kbfDate, 31, 8, 0, 1, nullptr, Ru::RuvikDate},
    {L::OnlineReceiptEx1, kbfTime, 39, 4, 0, 1, nullptr, Ru::RuvikTime},
    {L::OnlineReceiptEx1, kbfCashierN, 43, 1},
    {L::OnlineReceiptEx1, kbfECRId, 44, 2},
    {L::OnlineReceiptEx1, kbfMinus, 46, 1},
    {L::OnlineReceiptEx1, kbfTotalSale, 47, 10, 0, 1, nullptr, Ru::MinusBefore},
    {L::OnlineReceiptEx1, kbfEURORest, 113, 10},
    {L::OnlineReceiptEx1, kbfMBack, 123, 10},
    {L::OnlineCard, kbfDCardCode, 5, 18},
    {L::OnlineCard, kbfDCDiscount, 23, 3},

    // ---- articles ----
    {L::PLU, kbfCode, 5, 18},
    {L::PLU, kbfName, 23, 18},
    {L::PLU, kbfPrice, 41, 10},
    {L::PLU, kbfPTU, 51, 1},
    {L::PLU, kbfPrecs, 52, 1},
    {L::PLU, kbfFlagCO, 53, 1},
    {L::PLU, kbfFlagCP, 54, 1},
    {L::PLU, kbfFlagAP, 55, 1},
    {L::PLU, kbfFlagOP, 56, 1},
    {L::PLU, kbfFlagSP, 57, 1},
    {L::PLU, kbfDept, 58, 2},
    {L::PLU, kbfHALO, 60, 2},
    {L::PLU, kbfContainer, 62, 18},
    {L::PLUEx, kbfCode, 8, 18},
    {L::PLUEx, kbfNo, 26, 5},
    {L::PLUEx, kbfName, 31, 40},
    {L::PLUEx, kbfPrice, 71, 10},
    {L::PLUEx, kbfPTU, 81, 1},
    {L::PLUEx, kbfPrecs, 82, 1},
    {L::PLUEx, kbfFlagCO, 83, 4, 0, 1, nullptr, Ru::FlagBit, 16},
    {L::PLUEx, kbfFlagCP, 83, 4, 0, 1, nullptr, Ru::FlagBit, 8},
    {L::PLUEx, kbfFlagAP, 83, 4, 0, 1, nullptr, Ru::FlagBit, 4},
    {L::PLUEx, kbfFlagOP, 83, 4, 0, 1, nullptr, Ru::FlagBit, 2},
    {L::PLUEx, kbfFlagSP, 83, 4, 0, 1, nullptr, Ru::FlagBit, 1},
    {L::PLUEx, kbfDept, 87, 2},
    {L::PLUEx, kbfHALO, 89, 2},
    {L::PLUEx, kbfContainer, 91, 18},
    {L::PLUEx, kbfQuantityUnit, 109, 2},
    {L::PLUEx, kbfStockQuantity, 111, 20},
    {L::PLUEx, kbfKeyCode, 131, 3},
    {L::PLUEx03, kbfRabatXPer, 134, 2},
    {L::LinkedPLU, kbfCode, 4, 18},
    {L::LinkedPLU, kbfLinkedCode, 22, 18},
    {L::LinkedPLUEx, kbfCode, 7, 18},
    {L::LinkedPLUEx, kbfLinkedCode, 25, 18},
    {L::LinkedPLUEx, kbfPrice, 43, 10},
    {L::LinkedPLUEx, kbfMul, 53, 10},
    {L::Departament, kbfNo, 5, 2},
    {L::Departament, kbfName, 7, 18},
    {L::Departament, kbfPrice, 25, 10},
    {L::Departament, kbfPTU, 35, 1},
    {L::Departament, kbfFlagCO, 36, 1},
    {L::Departament, kbfFlagCP, 37, 1},
    {L::Departament, kbfFlagAP, 38, 1},
    {L::Departament, kbfFlagSP, 39, 1},
    {L::Departament, kbfHALO, 40, 2},
    // The HALO table has no bound of its own; the emulator serves ten entries.
    {L::HALO, kbfValueTableItem, 4, 10, 10, 10},
    {L::QuantityUnit, kbfNo, 7, 2},
    {L::QuantityUnit, kbfName, 9, 10},
    {L::ListsTable, kbfNo, 8, 2},
    {L::ListsTable, kbfName, 10, 20},
    {L::ListItems, kbfNo, 8, 2},
    {L::ListItems, kbfPLU, 12, 18},
    {L::ListItems, kbfName, 30, 40},
    {L::Shortcuts, kbfNo, 4, 2},
    {L::Shortcuts, kbfCode, 6, 18},
    {L::ShortcutsEx, kbfNo, 7, 3},
    {L::ShortcutsEx, kbfType, 10, 2},
    {L::ShortcutsEx, kbfCode, 12, 18},
    {L::ShortcutsEx1, kbfOptions, 30, 2},
    {L::ShortcutsEx1, kbfPrice, 32, 10},
    {L::ShortcutsEx1, kbfCount, 42, 10},

    // ---- discounts and rebates ----
    {L::Discounts, kbfStdProcDiscount, 4, 5},
    {L::Discounts, kbfMaxProcDiscount, 9, 5},
    {L::Discounts, kbfStdProcMarkup, 14, 5},
    {L::Discounts, kbfMaxProcMarkup, 19, 5},
    {L::Discounts, kbfStdCashDiscount, 24, 10},
    {L::Discounts, kbfMaxCashDiscount, 34, 10},
    {L::Discounts, kbfStdCashMarkup, 44, 10},
    {L::Discounts, kbfMaxCashMarkup, 54, 10},
    {L::DiscountCardDef, kbfDiscounts, 5, 3, 3, 10, nullptr, Ru::Tenths},
    {L::DiscountCardDef, kbfDCIdentPos, 35, 2},
    {L::DiscountCardDef, kbfDCIdentLen, 37, 1},
    {L::DiscountCardDef, kbfDCIdentTmpl, 38, 6},
    {L::DiscountCardDef, kbfDCDatePos, 44, 2},
    {L::DiscountCardDef, kbfDCDateLen, 46, 1},
    {L::DiscountCardDef, kbfDCIndexPos, 47, 2},
    {L::RebateTable, kbfNo, 7, 2},
    {L::RebateTable, kbfType, 9, 2},
    {L::RebateTable, kbfDiscounts, 11, 10},
    {L::RebateTable, kbfName, 21, 40},
    {L::RebateTableEx, kbfAssigment, 61, 2, 0, 1, nullptr, Ru::HexToDec},
    {L::RebateTableEx, kbfStartDate, 63, 8},
    {L::RebateTableEx, kbfEndDate, 71, 8},
    {L::RebateTableEx, kbfDays, 79, 4, 0, 1, nullptr, Ru::DayMask},
    {L::RebateTableEx, kbfHours, 83, 8, 0, 1, nullptr, Ru::HourMask},
    {L::RebateTableEx, kbfGroups, 91, 10},
    {L::RebateTableEx, kbfFreeCount, 101, 10},
    {L::RebateTableEx, kbfLevelAmount, 111, 10},
    {L::RebateTableEx, kbfRebatper, 121, 4},
    {L::RebateTableEx, kbfRebatMax, 125, 4},
    {L::RebateTableEx, kbfLevelXAmount, 129, 10, 10, 8},
    {L::RebateTableEx, kbfRabatXPer, 209, 4, 4, 8},

    // ---- staff ----
    {L::Cashier, kbfNo, 4, 1, 0, 1, nullptr, Ru::CashierSign},
    {L::Cashier, kbfName, 5, 18},
    {L::Cashier, kbfPassword, 23, 4},
    {L::CashierEx, kbfNo, 8, 2},
    {L::CashierEx, kbfName, 10, 20},
    {L::CashierEx, kbfPassword, 30, 8},
    {L::CashierEx, kbfRole, 38, 2},
    {L::CashierEx, kbfRightsGranted, 40, 8},
    {L::CashierEx, kbfRightsDenied, 48, 8},
    {L::Role, kbfNo, 8, 2},
    {L::Role, kbfName, 10, 20},
    {L::Role, kbfRightsGranted, 30, 8, 0, 1, nullptr, Ru::DollarHex32},
    {L::RoleEx, kbfNo, 8, 2},
    {L::RoleEx, kbfName, 10, 20},
    {L::RoleEx, kbfRightsGranted, 30, 16, 0, 1, nullptr, Ru::DollarHex64},
    {L::Seller, kbfNo, 8, 2},
    {L::Seller, kbfName, 10, 20},

    // ---- device settings ----
    {L::Clock, kbfDate, 4, 8},
    {L::Clock, kbfTime, 12, 4},
    {L::PTU, kbfTAXRate, 4, 4, 4, Letters},
    {L::Header, kbfText, 4, 217},
    {L::Footer, kbfText, 4, 200},
    {L::NewHeader, kbfText, 7, 300, 0, 1, nullptr, Ru::RawText},
    {L::Flags, kbfWeightCode, 4, 2},
    {L::Flags, kbfWeightType, 6, 2},
    {L::Flags, kbfPLUOlding, 8, 2},
    {L::Flags, kbfTXSpeed, 10, 2},
    {L::Flags, kbfOptions, 12, 6},
    {L::FlagsEx, kbfWeightCode, 4, 2},
    {L::FlagsEx, kbfWeightType, 6, 2},
    {L::FlagsEx, kbfPLUOlding, 8, 2},
    {L::FlagsEx, kbfTXSpeed, 10, 2},
    {L::FlagsEx, kbfOptions, 24, 10},
    {L::FlagsEx2, kbfWeightCode, 7, 2},
    {L::FlagsEx2, kbfWeightType, 9, 2},
    {L::FlagsEx2, kbfCom1, 11, 2},
    {L::FlagsEx2, kbfCom2, 13, 2},
    {L::FlagsEx2, kbfCom3, 15, 2},
    {L::FlagsEx2, kbfCom4, 17, 2},
    {L::FlagsEx2, kbfCom5, 19, 2},
    {L::FlagsEx2, kbfTXSpeed, 21, 2},
    {L::FlagsEx2, kbfModemSpeed, 23, 2},
    {L::FlagsEx2, kbfModemInitString, 25, 20},
    {L::FlagsEx2, kbfModemConnectString, 45, 20},
    {L::FlagsEx2, kbfAutoOffTime, 65, 4},
    {L::FlagsEx2, kbfAutoDisableTime, 69, 4},
    {L::FlagsEx2, kbfBatteryType, 73, 2},
    {L::FlagsEx2, kbfCommunicationOptions, 75, 8},
    {L::FlagsEx2, kbfComponentBitsOptions, 83, 8},
    {L::FlagsEx2, kbfSystemBitsOptions, 91, 8},
    {L::FlagsEx2, kbfHandlingBitsOptions, 99, 8},
    {L::FlagsEx2, kbfSaleBitsOptions, 107, 8},
    {L::FlagsEx2, kbfPrintoutBitsOptions, 115, 8},
    {L::FlagsEx2, kbfDataBitsOptions, 123, 8},
    {L::FlagsEx3, kbfWeightCode, 7, 2},
    {L::FlagsEx3, kbfWeightType, 9, 2},
    {L::FlagsEx3, kbfCom1, 11, 2},
    {L::FlagsEx3, kbfCom2, 13, 2},
    {L::FlagsEx3, kbfCom3, 15, 2},
    {L::FlagsEx3, kbfCom4, 17, 2},
    {L::FlagsEx3, kbfCom5, 19, 2},
    {L::FlagsEx3, kbfCom6, 21, 2},
    {L::FlagsEx3, kbfCom7, 23, 2},
    {L::FlagsEx3, kbfTXSpeed, 25, 2},
    {L::FlagsEx3, kbfModemSpeed, 27, 2},
    {L::FlagsEx3, kbfPC2Speed, 29, 2},
    {L::FlagsEx3, kbfModemInitString, 31, 100},
    {L::FlagsEx3, kbfModemConnectString, 131, 20},
    {L::FlagsEx3, kbfPPPOptions, 151, 8},
    {L::FlagsEx3, kbfPPPUser, 159, 40},
    {L::FlagsEx3, kbfPPPPasword, 199, 40},
    {L::FlagsEx3, kbfPPPLoginType, 239, 2},
    {L::FlagsEx3, kbfPPPDelay, 241, 6},
    {L::FlagsEx3, kbfModemType, 247, 2},
    {L::FlagsEx3, kbfPin, 249, 20},
    {L::FlagsEx3, kbfHostPingIP, 269, 15},
    {L::FlagsEx3, kbfAutoOffTime, 284, 4},
    {L::FlagsEx3, kbfAutoDisableTime, 288, 4},
    {L::FlagsEx3, kbfBatteryType, 292, 2},
    {L::FlagsEx3, kbfUserContrast, 294, 3},
    {L::FlagsEx3, kbfClientContrast, 297, 3},
    {L::FlagsEx3, kbfCommunicationOptions, 300, 8},
    {L::FlagsEx3, kbfComponentBitsOptions, 308, 8},
    {L::FlagsEx3, kbfSystemBitsOptions, 316, 8},
    {L::FlagsEx3, kbfHandlingBitsOptions, 324, 8},
    {L::FlagsEx3, kbfSaleBitsOptions, 332, 8},
    {L::FlagsEx3, kbfPrintoutBitsOptions, 340, 8},
    {L::FlagsEx3, kbfDataBitsOptions, 348, 8},
    {L::FlagsEx3, kbfDisplayBitsOptions, 356, 8},
    {L::FlagsEx3, kbfMappingBitsOptions, 364, 8},
    {L::Alert, kbfAlertMsg, 13, 40},
    {L::Alert, kbfAlertDate, 53, 16},
    {L::EURRate, kbfEURO, 4, 10},
    {L::Menu, kbfCount, 9, 2},
    {L::Menu, kbfMenuItems, 11, 0, 0, 1, nullptr, Ru::MenuItems},

    // ---- network, servers, messages, orders, payment forms ----
    {L::NetworkSettings, kbfIP, 7, 15},
    {L::NetworkSettings, kbfNetmask, 22, 15},
    {L::NetworkSettings, kbfGateway, 37, 15},
    {L::NetworkSettings, kbfDNS, 52, 15},
    {L::NetworkSettings, kbfText, 67, 32},
    {L::NetworkServices, kbfServiceType, 7, 2},
    {L::NetworkServices, kbfLocalPort, 9, 6},
    {L::NetworkServices, kbfRemoteHost, 15, 15},
    {L::NetworkServices, kbfRemotePort, 30, 6},
    {L::NetworkServices, kbfProtocol, 36, 2},
    {L::NetworkServices, kbfOptions, 38, 2},
    {L::NetworkServices, kbfText, 40, 32},
    {L::Manager, kbfFTPServer, 7, 60},
    {L::Manager, kbfFTPPort, 67, 6},
    {L::Manager, kbfActive, 73, 1},
    {L::Manager, kbfFTPLogin, 74, 20},
    {L::Manager, kbfFTPPassword, 94, 20},
    {L::Manager, kbfFTPPath, 114, 60},
    {L::Manager, kbfFTPConnectionOptions, 174, 2},
    {L::Manager, kbfFTPOptions, 176, 2},
    {L::ManagerSettings, kbfFTPOptions, 7, 8},
    {L::ManagerSettings, kbfFTPStartDate, 15, 4},
    {L::ManagerSettings, kbfFTPStopDate, 19, 4},
    {L::ManagerSettings, kbfFTPConnectAfter, 23, 4},
    {L::ManagerSettings, kbfFTPRetransmissionCount, 27, 2},
    {L::ManagerSettings, kbfFTPConnectionGap, 29, 4},
    {L::ManagerSettings, kbfFTPReportOptions, 33, 8},
    {L::ManagerSettings, kbfFTPExportOptions, 41, 8},
    {L::ManagerSettings, kbfFTPExportOptionsEx, 49, 8},
    {L::ManagerSettings, kbfFTPReportOptionsEx, 57, 8},
    {L::ManagerSettings, kbfFTPReportOptions2, 65, 8},
    {L::ManagerSettings, kbfFTPReportOptions3, 73, 8},
    {L::Message, kbfType, 7, 8},
    {L::Message, kbfDate, 15, 12},
    {L::Message, kbfText, 27, 160},
    {L::Order, kbfType, 7, 1},
    {L::Order, kbfState, 8, 1},
    {L::Order, kbfNo, 9, 10},
    {L::Order, kbfCashierN, 19, 20},
    {L::Order, kbfCashier, 39, 4},
    {L::Order, kbfTimeStamp, 43, 12},
    {L::Order, kbfText, 55, 20},
    {L::Order, kbfCount, 75, 10},
    {L::Order, kbfCode, 8, 18},     // order line
    {L::Order, kbfPosCount, 26, 10}, // order line
    {L::OrderNew, kbfExecuteDate, 85, 12},
    {L::OrderNew, kbfUniqueNumber, 97, 11},
    {L::OrderNew, kbfCashNo, 108, 10},
    {L::Paymet, kbfNo, 8, 2},
    {L::Paymet, kbfType, 10, 2},
    {L::Paymet, kbfName, 12, 20},
    {L::Paymet, kbfState, 32, 2, 0, 1, nullptr, Ru::DollarHex32},
};

// The rows given by a rule rather than typed out: the twelve payment forms of
// the payment-form report (42 characters each from the register's 7) and the
// four payment groups of the online sales receipt (14 characters each from 57).
std::vector<RuvikLayoutRow> buildRows()
{
    // Starts from the typed rows and appends the generated rows behind them. Each generated layout
    // therefore forms one unbroken run at the end of the vector, which rowsOf() depends on.
    std::vector<RuvikLayoutRow> rows(std::begin(kRows), std::end(kRows));
    // Offsets within one 42-character payment form: the 2-character code at 0, then four
    // 10-character values at 2, 12, 22 and 32. A form thus ends at offset 41, and the next form
    // starts 42 further on.
    static constexpr quint16 formOffsets[5] = {0, 2, 12, 22, 32};
    static constexpr quint16 formLengths[5] = {2, 10, 10, 10, 10};
    // Form k (1..12) starts at 7 + 42*(k-1): form 1 at 7 and form 12 at 469. Form 12's last value
    // runs 501..510, just before PayTotals' kbfCashValue at 511. Index o (0..4) goes to
    // ruvikPaymentField(k, o), whose conversion class in RuvikFields is Amount for 1..4 and None
    // for the code at 0.
    for (int k = 1; k <= 12; ++k)
        for (int o = 0; o < 5; ++o)
            rows.push_back({L::PayForms, ruvikPaymentField(k, o), quint16(7 + 42 * (k - 1) + formOffsets[o]),
                            formLengths[o]});
    // Each online payment group takes 14 characters: two 2-character fields at 0 and 2, then a
    // 10-character value at 4.
    static constexpr quint16 groupOffsets[3] = {0, 2, 4};
    static constexpr quint16 groupLengths[3] = {2, 2, 10};
    // Group k (1..4) starts at 57 + 14*(k-1), so group 4 starts at 99 and its value runs 103..112.
    // That is why OnlineReceiptEx1's kbfEURORest sits at 113, after all four groups.
    // OnlineReceiptEx0 instead keeps its kbfPCash..kbfMBack values from 57 on.
    for (int k = 1; k <= 4; ++k)
        for (int o = 0; o < 3; ++o)
            rows.push_back({L::OnlinePayGroups, ruvikPaymetsField(k, o), quint16(57 + 14 * (k - 1) + groupOffsets[o]),
                            groupLengths[o]});
    return rows;
}

// The single row table for the whole run of the program. The spans that rows() and rowsOf() hand
// out point into it and stay valid, because the vector is const once built.
const std::vector<RuvikLayoutRow> &allRows()
{
    // Built on the first call; the language makes this initialization happen once.
    static const std::vector<RuvikLayoutRow> rows = buildRows();
    return rows;
}

using M = RuvikMarking;

// Gathers one packet type's layout uses in the order given, and find() searches them in that same
// order. A layout listed earlier therefore overrides a later one for any field both carry. For
// example, kptSCashRep lists CashReturnSigned before CashBasic, so its kbfReturn at 105 is read
// with LeadingMinus, while the other cash reports read CashBasic's plain row at 105.
RuvikPacketLayout P(TRuvikPacketType t, std::initializer_list<RuvikLayoutUse> uses, M marking = M::None,
                    bool keepBlanks = false)
{
    // marking and keepBlanks are stored as given. M::Marked is given to the marked report types
    // and NipShift to kptNIPEx alone. keepBlanks is true only for the electronic copy by file or
    // from cache, the header and the footer.
    RuvikPacketLayout p{t, marking, keepBlanks};
    // Each use pairs a layout with a number that find() hands back through its shift argument.
    // CashBasic is used with 3 in kptCashRepEx0, with 1 in the older cashier reports and with 5 in
    // kptCashierRepEx0, so one set of cash rows serves all of these packet types.
    for (const RuvikLayoutUse &u : uses)
        p.uses[p.useCount++] = u;
    return p;
}

// Packs the per-type list into an array indexed by packet type, so packetLayout() reaches a type's
// layout directly.
std::array<RuvikPacketLayout, RuvikPacketTypeCount> buildPackets()
{
    // One entry for each packet type that has a layout. PayCancRcpV and PayCorrections both read
    // the 10 characters at 581: kptCashRepEx1 gets them as kbfCancRcpV and kptCashierRepEx1 as
    // kbfCorrections. Likewise, kptPLURep and kptContainerRep share ArticleRep's fields up to
    // position 79 and differ from 80 on.
    const RuvikPacketLayout list[] = {
        P(kptNIP, {{L::NIP}}),
        P(kptNIPEx, {{L::NIPEx}}, M::NipShift),
        P(kptFiscalID, {{L::FiscalID}}),
        P(kptFiscalIDEx, {{L::FiscalIDEx}}),
        P(kptFiscalIDEx00, {{L::FiscalIDEx00}}),
        P(kptVersionInfo, {{L::VersionInfo}}),
        P(kptSVersionInfo, {{L::SVersionInfo}}),
        P(kptECRID, {{L::ECRID}}),
        P(kptECopyByNo, {{L::ECopy}}),
        P(kptECopyByDate, {{L::ECopy}}),
        P(kptECopyByFile, {{L::ECopy}}, M::None, true),
        P(kptECopyFromCache, {{L::ECopy}}, M::None, true),

        P(kptDayRep, {{L::ReportBase}}),
        P(kptLastDayRep, {{L::ReportBase}}),
        P(kptTermRep, {{L::ReportBase}}),
        P(kptDateTermRep, {{L::ReportBase}}),
        P(kptNoTermRep, {{L::ReportBase}}),
        P(kptTermRepEx, {{L::ReportBase}}),
        P(kptDayRepEx, {{L::ReportBase}, {L::ReportBaseCancels}}),
        P(kptLastDayRepEx, {{L::ReportBase}, {L::ReportBaseCancels}}),
        P(kptDateTermRepEx, {{L::ReportBase}, {L::ReportBaseCancels}}),
        P(kptNoTermRepEx, {{L::ReportBase}, {L::ReportBaseCancels}}),
        P(kptNoTermRepEx00, {{L::ReportShort}, {L::ReportMarked}}, M::Marked),
        P(kptDateTermRepEx01, {{L::ReportShort}, {L::ReportMarked}}, M::Marked),
        P(kptNoTermRepEx01, {{L::ReportShort}, {L::ReportMarked}}, M::Marked),
        P(kptDateTermRepEx03, {{L::ReportShort}, {L::ReportMarked}}, M::Marked),
        P(kptNoTermRepEx03, {{L::ReportShort}, {L::ReportMarked}}, M::Marked),
        P(kptDateTermRepEx00, {{L::ReportLong}, {L::ReportMarked}}, M::Marked),
        P(kptDateTermRepEx02, {{L::ReportLong}, {L::ReportMarked}}, M::Marked),
        P(kptNoTermRepEx02, {{L::ReportLong}, {L::ReportMarked}}, M::Marked),
        P(kptDateTermRepEx04, {{L::ReportLong}, {L::ReportMarked}}, M::Marked),
        P(kptNoTermRepEx04, {{L::ReportLong}, {L::ReportMarked}}, M::Marked),
        P(kptSumTermRep, {{L::ReportSummary}}),

        // The currency and card-closing layouts count in the text as it is
        // stored: marked when a marked report layout read it first.
        P(kptCurrencyChange, {{L::CurrencyChange}}),
        P(kptCurrencyChangeEX00, {{L::CurrencyChangeEx}}),
        P(kptCurrencyChanged, {{L::CurrencyChanged}}),
        P(kptCurrencyChangedEX00, {{L::CurrencyChangedEx}}),
        P(kptCurrencyDeclaration, {{L::CurrencyDeclaration}}),
        P(kptCurrencyDeclarationEX00, {{L::CurrencyDeclarationEx}}),
        P(kptCloseCard, {{L::CardClose}}),
        P(kptCloseCardEX01, {{L::CardClose}, {L::CardCloseEx01}}),
        P(kptCloseCardEX02, {{L::CardClose}, {L::CardCloseEx02}}),

        P(kptDeptRep, {{L::DeptRep}}),
        P(kptPLURep, {{L::ArticleRep}, {L::PLURep}}),
        P(kptContainerRep, {{L::ArticleRep}, {L::ContainerRep}}),
        P(kptSellersRep, {{L::SellersRep}}),
        P(kptHourlySaleRep, {{L::HourlyRep}}),

        P(kptCashRep, {{L::CashBasic}}),
        P(kptCashRepExtended, {{L::CashBasic}, {L::CashExtended}}),
        P(kptSCashRep, {{L::CashReturnSigned}, {L::CashBasic}, {L::CashExtended}, {L::CashSystem}, {L::CashReserved}}),
        P(kptCashRepEx0, {{L::CashBasic, 3}, {L::CashExtended, 3}, {L::CashSystem, 3}, {L::CashReserved}}),
        P(kptCashierRep, {{L::CashierSign}, {L::CashBasic, 1}}),
        P(kptCashierRepExtended, {{L::CashierSign}, {L::CashBasic, 1}, {L::CashExtended, 1}}),
        P(kptSCashierRep,
          {{L::CashierSign}, {L::CashBasic, 1}, {L::CashExtended, 1}, {L::CashSystem, 1}, {L::CashReserved}}),
        P(kptCashierRepEx0,
          {{L::CashierNo}, {L::CashBasic, 5}, {L::CashExtended, 5}, {L::CashSystem, 5}, {L::CashReserved}}),
        P(kptCashRepEx1, {{L::PayForms}, {L::PayTotals}, {L::PayCancRcpV}}),
        P(kptCashierRepEx1, {{L::CashierNo}, {L::PayForms, 2}, {L::PayTotals, 2}, {L::PayCorrections, 2}}),

        P(kptOnlineSales, {{L::OnlineReceipt}, {L::OnlineItem}}),
        P(kptSOnlineSales, {{L::OnlineReceiptS}, {L::OnlineItemNoName}, {L::OnlineCard}}),
        P(kptOnlineSalesEx0, {{L::OnlineReceiptEx0}, {L::OnlineItemNoName}, {L::OnlineCard}}),
        P(kptOnlineSalesEx1, {{L::OnlineReceiptEx1}, {L::OnlinePayGroups}, {L::OnlineItemNoName}, {L::OnlineCard}}),

        P(kptPLU, {{L::PLU}}),
        P(kptPLUEx, {{L::PLUEx}}),
        P(kptPLUEx03, {{L::PLUEx}, {L::PLUEx03}}),
        P(kptLinkedPLU, {{L::LinkedPLU}}),
        P(kptLinkedPLUEx, {{L::LinkedPLUEx}}),
        P(kptDepartament, {{L::Departament}}),
        P(kptHALO, {{L::HALO}}),
        P(kptQuantityUnit, {{L::QuantityUnit}}),
        P(kptListsTable, {{L::ListsTable}}),
        P(kptListItems, {{L::ListItems}}),
        P(kptShortcuts, {{L::Shortcuts}}),
        P(kptShortcutsEx, {{L::ShortcutsEx}}),
        P(kptShortcutsEx1, {{L::ShortcutsEx}, {L::ShortcutsEx1}}),

        P(kptDiscounts, {{L::Discounts}}),
        P(kptDiscountCardDef, {{L::DiscountCardDef}}),
        P(kptRebateTable, {{L::RebateTable}}),
        P(kptRebateTableEx, {{L::RebateTable}, {L::RebateTableEx}}),

        P(kptCashier, {{L::Cashier}}),
        P(kptCashierEx, {{L::CashierEx}}),
        P(kptRole, {{L::Role}}),
        P(kptRoleEx, {{L::RoleEx}}),
        P(kptSeller, {{L::Seller}}),

        P(kptClock, {{L::Clock}}),
        P(kptPTU, {{L::PTU}}),
        P(kptPTUEx, {{L::PTU}}),
        P(kptHeader, {{L::Header}}, M::None, true),
        P(kptFootter, {{L::Footer}}, M::None, true),
        P(kptNewHeader, {{L::NewHeader}}),
        P(kptFlags, {{L::Flags}}),
        P(kptFlagsEx, {{L::FlagsEx}}),
        P(kptFlagsEx2, {{L::FlagsEx2}}),
        P(kptFlagsEx3, {{L::FlagsEx3}}),
        P(kptAlert, {{L::Alert}}),
        P(kptEURRate, {{L::EURRate}}),
        P(kptMenu, {{L::Menu}}),

        P(kptNetworkSettings, {{L::NetworkSettings}}),
        P(kptNetworkServices, {{L::NetworkServices}}),
        P(kptManager, {{L::Manager}}),
        P(kptManagerSettings, {{L::ManagerSettings}}),
        P(kptMessage, {{L::Message}}),
        P(kptOrder, {{L::Order}}),
        P(kptOrderNew, {{L::Order}, {L::OrderNew}}),
        P(kptPaymet, {{L::Paymet}}),
    };
    // Value-initialized, so every entry starts with no uses. A type missing from the list
    // therefore makes packetLayout() return nullptr rather than an empty layout.
    std::array<RuvikPacketLayout, RuvikPacketTypeCount> all{};
    // Sets each entry's type first, so an entry without a layout still carries its own type value.
    for (int t = 0; t < RuvikPacketTypeCount; ++t)
        all[t].type = TRuvikPacketType(t);
    // Each listed layout lands at its own type's index; if a type were listed twice, the later
    // entry would replace the earlier one.
    for (const RuvikPacketLayout &p : list)
        all[p.type] = p;
    return all;
}

const std::array<RuvikPacketLayout, RuvikPacketTypeCount> &allPackets()
{
    // Built on the first call only; later calls return the same array.
    static const std::array<RuvikPacketLayout, RuvikPacketTypeCount> packets = buildPackets();
    return packets;
}

} // namespace

namespace RuvikLayouts {

std::span<const RuvikLayoutRow> rows()
{
    // Covers every row in one span, the typed rows followed by the generated ones.
    return allRows();
}

std::span<const RuvikLayoutRow> rowsOf(RuvikLayoutId layout)
{
    // Rows of a layout stand together in the table (the generated ones at its end).
    static const auto index = [] {
        // One span per layout id up to RuvikLayoutId::Paymet, left empty for an id that has no
        // rows.
        std::array<std::span<const RuvikLayoutRow>, size_t(RuvikLayoutId::Paymet) + 1> spans{};
        const std::vector<RuvikLayoutRow> &all = allRows();
        // Walks the table run by run: j moves past every row that has row i's layout, and rows
        // i..j-1 become that layout's span. A layout whose rows were split into two runs would
        // keep only the later run, because it overwrites the earlier span.
        for (size_t i = 0; i < all.size();) {
            size_t j = i;
            while (j < all.size() && all[j].layout == all[i].layout)
                ++j;
            // For PayForms this run holds the 60 generated rows, 12 forms of 5 fields each; for
            // OnlinePayGroups it holds 12 rows.
            spans[size_t(all[i].layout)] = std::span<const RuvikLayoutRow>(all.data() + i, j - i);
            i = j;
        }
        return spans;
    }();
    // An id past the index, or one with no rows, gives an empty span, in which find() finds
    // nothing.
    return size_t(layout) < index.size() ? index[size_t(layout)] : std::span<const RuvikLayoutRow>();
}

// Looks up a packet type given as an int. The returned pointer points into the static table and
// stays valid for the whole run of the program.
const RuvikPacketLayout *packetLayout(int type)
{
    // Negative values and values past the last packet type give nullptr, so the int may safely
    // come from outside the enumeration.
    if (type < 0 || type >= RuvikPacketTypeCount)
        return nullptr;
    const RuvikPacketLayout &p = allPackets()[type];
    // An in-range type without uses also gives nullptr, so a caller cannot tell an unknown type
    // from one that has no layout.
    return p.useCount > 0 ? &p : nullptr;
}

// Searches the uses in their listed order and, inside each use, the layout's rows in table order.
// For example, a kptNoTermRepEx01 packet with record type '5' that asks for kbfTime stops at
// ReportShort's R15 row at 193 before ReportMarked is searched. With record type '4' the search
// passes that row and stops at ReportMarked's row at 43.
const RuvikLayoutRow *find(const RuvikPacketLayout &p, TRuvikDBField field, char recordType, int *shift)
{
    for (int u = 0; u < p.useCount; ++u) {
        // rowsOf() yields a layout's rows in table order, so within one layout an earlier row for
        // a field is tried before a later one.
        for (const RuvikLayoutRow &r : rowsOf(p.uses[u].layout)) {
            if (r.field != field)
                continue;
            // A row without a record-type set applies to every packet. A row with a set is skipped
            // when the packet has no record type (0), because strchr treats the terminating null
            // as part of the string and would match every set for a 0 character.
            if (r.records && (recordType == 0 || !std::strchr(r.records, recordType)))
                continue;
            // The shift is written only when a row is found. On a miss, *shift keeps whatever the
            // caller put there, and a null shift pointer is allowed.
            if (shift)
                *shift = p.uses[u].shift;
            // The pointer refers into the static row table and stays valid for the whole run of
            // the program.
            return &r;
        }
    }
    // No use carries the field for this record type, so the field is absent from this packet type.
    return nullptr;
}

} // namespace RuvikLayouts
