// TFPrinter: the reports a printer prints (shift, periodic, daily,
// descriptors, accounting, monthly), the writing of a descriptor, and the
// end of the fiscal mode. None reads an answer.
#include "printer/FPrinter.h"

#include "foundation/SeqUtils.h"
#include "foundation/UiServices.h"
#include "printer/CommandText.h"
#include "printer/PrinterCommands.h"
#include "printer/PrinterProtocol.h"

#include <algorithm>

using namespace PrinterProtocol;
namespace PC = PrinterCommands;

namespace {

// Shorthand for SeqUtils::GetString with a position and a default. The amount loops in
// ShiftReport2 pass "0" as the default; the name loops and ShiftReport3's deposit amounts pass
// none.
QByteArray line(const QList<QString> *list, int i, const QByteArray &def = QByteArray())
{
    return SeqUtils::GetString(i, list, def);
}

// Count of used entries, capped by max. It is floored at zero, so a negative count from SeqUtils
// never becomes a negative number in the command header or a negative loop bound. useMax is passed
// through unchanged.
int used(const QList<QString> *list, int max, bool useMax = false)
{
    return std::max(0, SeqUtils::GetUsedStringsCount(list, max, useMax));
}

} // namespace

void TFPrinter::ShiftReport1(int ReportKind, const QByteArray &ShiftInfo, const QByteArray &CashierInfo)
{
    // Sends the kind number, then the Shift1 code, then the shift and cashier texts. The optional
    // cash name is appended only when one is set, so without one the field is left out entirely.
    CommandText c = command();
    c.number(ReportKind).raw(PC::Shift1).text(ShiftInfo, "ShiftInfo").text(CashierInfo, "CashierInfo");
    if (!FOptionalCashName.isEmpty())
        c.text(FOptionalCashName, "OptionalCashName");
    sendCommand(c);
}

void TFPrinter::ShiftReport2(const QByteArray &ShiftInfo, const QByteArray &CashierInfo, const QByteArray &ShiftBegStr,
                             const QByteArray &ShiftEndStr, const QByteArray &Income, const QByteArray &Cash,
                             const QList<QString> *Cards, const QList<QString> *CardNames,
                             const QList<QString> *Cheques, const QList<QString> *ChequeNames,
                             const QList<QString> *Vouchers, const QList<QString> *VoucherNames,
                             const QByteArray &CashIn, const QByteArray &DepositIn, const QByteArray &CashOut,
                             const QByteArray &DepositOut, const QByteArray &CashLevel,
                             const QByteArray &ReceiptsCount, const QByteArray &CancelledCount,
                             const QByteArray &StornoCount, bool SendChequeNames, bool SkipUnusedParams)
{
    // The header carries three counts ahead of the Shift2 code. The names and then the amounts
    // follow in the same list order: cards, cheques, vouchers. Reordering any loop below changes
    // which value lands in which field.
    CommandText c = command();
    // The header counts always use useMax false. The loop bounds computed below pass
    // SkipUnusedParams instead, so that flag decides how many names and amounts follow.
    c.number(used(Cards, PC::ShiftCardsMax)).raw(';').number(used(Cheques, PC::ShiftChequesMax)).raw(';');
    c.number(used(Vouchers, PC::ShiftVouchersMax)).raw(PC::Shift2);
    c.text(ShiftInfo, "ShiftInfo").text(CashierInfo, "CashierInfo");
    const int cards = used(Cards, PC::ShiftCardsMax, SkipUnusedParams);
    const int cheques = used(Cheques, PC::ShiftChequesMax, SkipUnusedParams);
    const int vouchers = used(Vouchers, PC::ShiftVouchersMax, SkipUnusedParams);
    for (int i = 0; i < cards; ++i)
        c.text(line(CardNames, i), "CardNames");
    // Cheque names go out only when SendChequeNames is set. The cheque amounts further down are
    // sent either way.
    if (SendChequeNames)
        for (int i = 0; i < cheques; ++i)
            c.text(line(ChequeNames, i), "ChequeNames");
    for (int i = 0; i < vouchers; ++i)
        c.text(line(VoucherNames, i), "VoucherNames");
    c.text(ShiftBegStr, "ShiftBegStr").text(ShiftEndStr, "ShiftEndStr");
    // Every amount passes through SeqUtils::StrStdDP before it is added. Unlike the names, a
    // missing list amount goes in as "0", not as an empty field.
    c.amount(SeqUtils::StrStdDP(Income), "Income").amount(SeqUtils::StrStdDP(Cash), "Cash");
    for (int i = 0; i < cards; ++i)
        c.amount(SeqUtils::StrStdDP(line(Cards, i, "0")), "Cards");
    for (int i = 0; i < cheques; ++i)
        c.amount(SeqUtils::StrStdDP(line(Cheques, i, "0")), "Cheques");
    for (int i = 0; i < vouchers; ++i)
        c.amount(SeqUtils::StrStdDP(line(Vouchers, i, "0")), "Vouchers");
    c.amount(SeqUtils::StrStdDP(CashIn), "CashIn").amount(SeqUtils::StrStdDP(DepositIn), "DepositIn");
    c.amount(SeqUtils::StrStdDP(CashOut), "CashOut").amount(SeqUtils::StrStdDP(DepositOut), "DepositOut");
    c.amount(SeqUtils::StrStdDP(CashLevel), "CashLevel");
    c.text(ReceiptsCount, "ReceiptsCount").text(CancelledCount, "CancelledCount").text(StornoCount, "StornoCount");
    // The optional cash name is added here as in ShiftReport1, as the last field and only when it
    // is set.
    if (!FOptionalCashName.isEmpty())
        c.text(FOptionalCashName, "OptionalCashName");
    sendCommand(c);
}

void TFPrinter::ShiftReport3(const QByteArray &ShiftInfo, const QByteArray &CashInfo, const QByteArray &CashierInfo,
                             const QByteArray &ShiftBegStr, const QByteArray &ShiftEndStr, const QByteArray &Income,
                             const QByteArray &Outcome, const QByteArray &Cash, bool UseCash,
                             const QList<QString> *Payments, const QList<QString> *PaymentTypes,
                             const QList<QString> *PaymentNames, const QByteArray &CashIn,
                             const QByteArray &DepositIn, const QList<QString> *DepIns,
                             const QList<QString> *DepInNames, const QByteArray &CashOut,
                             const QByteArray &DepositOut, const QList<QString> *DepOuts,
                             const QList<QString> *DepOutNames, const QByteArray &CashLevel,
                             const QByteArray &ReceiptsCount, const QByteArray &CancelledCount,
                             const QByteArray &StornoCount)
{
    // The three counts are taken first because the header needs them before any name or amount.
    // Each is capped at Shift3ListMax and never negative.
    const int ins = used(DepIns, PC::Shift3ListMax);
    const int outs = used(DepOuts, PC::Shift3ListMax);
    const int pays = used(Payments, PC::Shift3ListMax);
    CommandText c = command();
    // The header holds the deposit-in, deposit-out and payment counts, then the cash flag. It then
    // carries one payment type per payment, each after a semicolon, all ahead of the Shift3 code.
    c.number(ins).raw(';').number(outs).raw(';').number(pays).raw(';').flag(UseCash);
    for (int i = 0; i < pays; ++i)
        c.raw(';').param(line(PaymentTypes, i), "PaymentTypes");
    c.raw(PC::Shift3).text(ShiftInfo, "ShiftInfo").text(CashInfo, "CashInfo").text(CashierInfo, "CashierInfo");
    c.text(ShiftBegStr, "ShiftBegStr").text(ShiftEndStr, "ShiftEndStr");
    for (int i = 0; i < pays; ++i)
        c.text(line(PaymentNames, i), "PaymentNames");
    for (int i = 0; i < ins; ++i)
        c.text(line(DepInNames, i), "DepInNames");
    for (int i = 0; i < outs; ++i)
        c.text(line(DepOutNames, i), "DepOutNames");
    // The amount order is Income, Cash, CashIn, Outcome, CashOut. This differs from the parameter
    // order and is the order the command carries them in.
    c.amount(SeqUtils::StrStdDP(Income), "Income").amount(SeqUtils::StrStdDP(Cash), "Cash");
    c.amount(SeqUtils::StrStdDP(CashIn), "CashIn").amount(SeqUtils::StrStdDP(Outcome), "Outcome");
    c.amount(SeqUtils::StrStdDP(CashOut), "CashOut");
    for (int i = 0; i < pays; ++i)
        c.amount(SeqUtils::StrStdDP(line(Payments, i, "0")), "Payments");
    c.amount(SeqUtils::StrStdDP(DepositIn), "DepositIn");
    // Unlike the payment amounts, a missing deposit amount gets no "0" default from line().
    for (int i = 0; i < ins; ++i)
        c.amount(SeqUtils::StrStdDP(line(DepIns, i)), "DepIns");
    c.amount(SeqUtils::StrStdDP(DepositOut), "DepositOut");
    for (int i = 0; i < outs; ++i)
        c.amount(SeqUtils::StrStdDP(line(DepOuts, i)), "DepOuts");
    c.amount(SeqUtils::StrStdDP(CashLevel), "CashLevel");
    c.text(ReceiptsCount, "ReceiptsCount").text(CancelledCount, "CancelledCount").text(StornoCount, "StornoCount");
    sendCommand(c);
}

void TFPrinter::PeriodicalReport(int Kind, const QByteArray &Y1, const QByteArray &M1, const QByteArray &D1,
                                 const QByteArray &Y2, const QByteArray &M2, const QByteArray &D2,
                                 const QByteArray &N1, const QByteArray &N2)
{
    CommandText c = command();
    // There are two forms. With both numbers empty, the report is by date range, e.g. Kind 0 gives
    // "Y1;M1;D1;Y2;M2;D2" then the code, and Kind 3 adds ";3". Otherwise the Kind goes before the
    // code and N1 and N2 follow as amounts, with the dates ignored.
    if (N1.isEmpty() && N2.isEmpty()) {
        c.param(Y1, "Y1").raw(';').param(M1, "M1").raw(';').param(D1, "D1").raw(';');
        c.param(Y2, "Y2").raw(';').param(M2, "M2").raw(';').param(D2, "D2");
        if (Kind != 0)
            c.raw(';').number(Kind);
        c.raw(PC::Periodical);
    } else {
        c.number(Kind).raw(PC::Periodical).amount(N1, "N1").amount(N2, "N2");
    }
    // The optional names are appended after either form.
    addOptionalNames(c);
    sendCommand(c);
}

void TFPrinter::DailyReport(const QByteArray &Y, const QByteArray &M, const QByteArray &D)
{
    CommandText c = command();
    // With all three date parts empty, only the ignored-parameter prefix precedes the Daily code.
    // Any non-empty part switches to "1;Y;M;D", and empty parts are still sent in their places.
    if (Y.isEmpty() && M.isEmpty() && D.isEmpty())
        c.prefix(FIgnoredParameter, "IgnoredParameter");
    else
        c.raw("1;").param(Y, "Y").raw(';').param(M, "M").raw(';').param(D, "D");
    c.raw(PC::Daily);
    addOptionalNames(c);
    sendCommand(c);
}

void TFPrinter::EndFiscalMode()
{
    // The printer becomes read-only for good: No is the answer Enter gives.
    const int answer = ui().messageBox(MsgIcon::Warning, QStringLiteral("UWAGA!"),
                                       QStringLiteral("Ta operacja spowoduje NIEODWRACALNE \r\n"
                                                      "przestawienie drukarki w tryb tylko do odczytu.\r\n\r\n"
                                                      "Czy rzeczywiście tego chcesz?"),
                                       mbYes | mbNo, mbNo);
    // Any answer but Yes, including the default No, returns before a command is built, so nothing
    // reaches the printer.
    if (answer != mrYes)
        return;
    CommandText c = command();
    // The command is the EndFiscal code alone, with no parameters.
    c.raw(PC::EndFiscal);
    sendCommand(c);
}

void TFPrinter::DescriptorsReport()
{
    CommandText c = command();
    // The command is the Descriptors code alone, with no parameters.
    c.raw(PC::Descriptors);
    sendCommand(c);
}

void TFPrinter::WriteDescriptor(const QByteArray &Number, const QByteArray &Title, const QByteArray &Mask,
                                bool LeftAlign)
{
    CommandText c = command();
    // Sends the number as an amount, then the title and mask texts, then the alignment flag, with
    // '/' closing the command.
    c.amount(Number, "Number").text(Title, "Title").text(Mask, "Mask").flag(LeftAlign).raw('/');
    sendCommand(c);
}

void TFPrinter::AccountingReport(const QByteArray &Y1, const QByteArray &M1, const QByteArray &D1,
                                 const QByteArray &Y2, const QByteArray &M2, const QByteArray &D2)
{
    CommandText c = command();
    // The report is always by date range. Unlike PeriodicalReport, it has no kind, no number form
    // and no optional names.
    c.param(Y1, "Y1").raw(';').param(M1, "M1").raw(';').param(D1, "D1").raw(';');
    c.param(Y2, "Y2").raw(';').param(M2, "M2").raw(';').param(D2, "D2").raw(PC::Accounting);
    sendCommand(c);
}

void TFPrinter::MonthlyReport(const QByteArray &Y, const QByteArray &M)
{
    CommandText c = command();
    // Sends the year and month separated by ';', then the Monthly code.
    c.param(Y, "Y").raw(';').param(M, "M").raw(PC::Monthly);
    sendCommand(c);
}
