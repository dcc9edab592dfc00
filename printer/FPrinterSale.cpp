// TFPrinter: sale, receipt and cash commands. Each sends one command and
// reads no answer; a caller that needs the printer's verdict asks for its
// status.
#include "printer/FPrinter.h"

#include "foundation/Delphi.h"
#include "foundation/Messages.h"
#include "foundation/SeqUtils.h"
#include "printer/CommandText.h"
#include "printer/PrinterCommands.h"
#include "printer/PrinterProtocol.h"

#include <algorithm>

using namespace PrinterProtocol;
namespace PC = PrinterCommands;

namespace {

// The n lines of an optional header or footer list (a missing line is empty).
void addLines(CommandText &c, const QList<QString> *lines, int n, const char *field)
{
    // Exactly n fields are sent, not the list's size. This keeps the body in step with the count
    // the caller wrote into the header.
    for (int i = 0; i < n; ++i)
        c.text(SeqUtils::GetString(i, lines, QByteArray()), field);
}

int usedLines(const QList<QString> *lines, int max)
{
    // The count uses useMax false and, unlike the reports' helper, is not floored at zero. Callers
    // write it straight into the header.
    return SeqUtils::GetUsedStringsCount(lines, max, false);
}

int countOf(const QList<QString> *list, int max)
{
    // Counts every entry, used or not, capped at max. ReceiptClose3 uses it, so empty entries in
    // its lists still take a slot.
    return std::min(SeqUtils::GetStringsCount(list), max);
}

// 0 none, 1 amount, 2 percentage; 2 more when it begins with '-'.
int discountKind(const QByteArray &discount)
{
    // The value is trimmed first so that surrounding spaces cannot hide a trailing '%' or a
    // leading '-'.
    const QByteArray d = Trim(discount);
    if (d.isEmpty())
        return 0;
    // For example, "5" gives 1, "10%" gives 2, "-5" gives 1+2=3 and "-10%" gives 2+2=4.
    return (d.endsWith('%') ? 2 : 1) + (d.startsWith('-') ? 2 : 0);
}

QByteArray discountValue(const QByteArray &discount)
{
    // The trailing '%' is stripped before the leading '-', one of each at most, so "-10%" becomes
    // "10" and " 5 " becomes "5".
    QByteArray d = Trim(discount);
    if (d.endsWith('%'))
        d.chop(1);
    if (d.startsWith('-'))
        d.remove(0, 1);
    return d;
}

} // namespace

void TFPrinter::SetNotFiscalDocumentsPrintMode(int mode)
{
    CommandText c = command();
    // Sends the mode number and then the NotFiscalPrintMode code.
    c.number(mode).raw(PC::NotFiscalPrintMode);
    sendCommand(c);
}

void TFPrinter::ReceiptOpen(int LinesCount, const QList<QString> *HdrStrings, bool Return, bool Macedonia)
{
    CommandText c = command();
    c.number(LinesCount);
    // A header list takes precedence. It sends ";count", then the code, then the lines. The
    // Macedonian form without a list sends ";0;" and the Return flag, so Return is sent only
    // there. Otherwise the command has only the line count.
    if (HdrStrings) {
        const int n = usedLines(HdrStrings, PC::HdrStringsMaxCount);
        c.raw(';').number(n).raw(PC::ReceiptOpenCmd);
        addLines(c, HdrStrings, n, "HdrStrings");
    } else if (Macedonia) {
        c.raw(";0;").flag(Return).raw(PC::ReceiptOpenCmd);
    } else {
        c.raw(PC::ReceiptOpenCmd);
    }
    sendCommand(c);
}

void TFPrinter::InvoiceOpen(int LinesCount, const QList<QString> *HdrStrings, const QByteArray &Number,
                            const QByteArray &NIP, int Description, bool Margin)
{
    CommandText c = command();
    // The fixed fields ";3;1;" and ";1" go out as they stand, with the Description number and the
    // Margin flag between them.
    c.number(LinesCount).raw(";3;1;").number(Description).raw(';').flag(Margin).raw(";1").raw(PC::ReceiptOpenCmd);
    // The invoice Number line comes before the header lines and the NIP line after them.
    c.plainLine(Number, "Number");
    addLines(c, HdrStrings, usedLines(HdrStrings, PC::HdrStringsMaxCount), "HdrStrings");
    c.plainLine(NIP, "NIP");
    sendCommand(c);
}

void TFPrinter::ReceiptLine(int LineNumber, const QByteArray &Name, const QByteArray &Quantity, const QByteArray &PTU,
                            const QByteArray &Price, const QByteArray &Amount, const QByteArray &Discount,
                            const QByteArray &DiscDescNo, const QByteArray &DiscDesc, const QByteArray &Plu)
{
    // The Plu code is chosen once here. The same choice holds for both the packaging form and the
    // normal form.
    const char *code = Plu.isEmpty() ? PC::ReceiptLineCmd : PC::ReceiptLinePlu;
    CommandText c = command();
    if (PTU.startsWith('P')) {
        // A packaging line: the number after 'P' says which.
        c.number(StrToIntDef(PTU.mid(1), PC::DefaultPackagingLine)).raw(code).text(Name, "Name");
        if (!Plu.isEmpty())
            c.text(Plu, "Plu");
        // The fixed "P/" sits between the quantity and the price.
        c.text(Quantity, "Quantity").raw("P/").amount(Price, "Price").amount(Amount, "Amount");
        sendCommand(c);
        return;
    }
    QByteArray quantity = Quantity;
    // When the quantity's leading value is below Currency(), the line number is replaced by '0'.
    // The first character of the trimmed quantity is then dropped, so " -2" goes out as "2".
    if (SeqUtils::GetLeadingValue(Quantity) < Currency()) {
        c.raw('0');
        quantity = Trim(Quantity).mid(1);
    } else {
        c.number(LineNumber);
    }
    const int kind = discountKind(Discount);
    // A description number alone also counts as discounted. The kind is then sent as 0, and the
    // trimmed discount value, possibly empty, still goes out as an amount.
    const bool discounted = kind > 0 || !DiscDescNo.isEmpty();
    if (discounted)
        c.raw(';').number(kind);
    if (!DiscDescNo.isEmpty())
        c.raw(';').param(DiscDescNo, "DiscDescNo");
    c.raw(code).text(Name, "Name");
    if (!Plu.isEmpty())
        c.text(Plu, "Plu");
    c.text(quantity, "Quantity").amount(PTU, "PTU").amount(Price, "Price").amount(Amount, "Amount");
    if (discounted)
        c.amount(discountValue(Discount), "Discount");
    // The description text is sent only together with its number. A text without a number is
    // dropped.
    if (!DiscDescNo.isEmpty() && !DiscDesc.isEmpty())
        c.text(DiscDesc, "DiscDesc");
    sendCommand(c);
}

namespace {

void depositCommand(CommandText &c, const char *kind, const QByteArray &Amount, const QByteArray &Nr,
                    const QByteArray &Quantity)
{
    // Nr is sent whenever Quantity is, even when empty, so that a quantity always lands in its own
    // field after Nr.
    c.raw(kind).raw(PC::Deposit).amount(Amount, "Amount");
    if (!Nr.isEmpty() || !Quantity.isEmpty())
        c.text(Nr, "Nr");
    if (!Quantity.isEmpty())
        c.text(Quantity, "Quantity");
}

} // namespace

void TFPrinter::IncDepositIn(const QByteArray &Amount, const QByteArray &Nr, const QByteArray &Quantity)
{
    CommandText c = command();
    // The four deposit methods differ only in the kind code passed to depositCommand.
    depositCommand(c, PC::DepositInInc, Amount, Nr, Quantity);
    sendCommand(c);
}

void TFPrinter::DecDepositIn(const QByteArray &Amount, const QByteArray &Nr, const QByteArray &Quantity)
{
    CommandText c = command();
    depositCommand(c, PC::DepositInDec, Amount, Nr, Quantity);
    sendCommand(c);
}

void TFPrinter::IncDepositOut(const QByteArray &Amount, const QByteArray &Nr, const QByteArray &Quantity)
{
    CommandText c = command();
    depositCommand(c, PC::DepositOutInc, Amount, Nr, Quantity);
    sendCommand(c);
}

void TFPrinter::DecDepositOut(const QByteArray &Amount, const QByteArray &Nr, const QByteArray &Quantity)
{
    CommandText c = command();
    depositCommand(c, PC::DepositOutDec, Amount, Nr, Quantity);
    sendCommand(c);
}

void TFPrinter::ReceiptCancel(int EndType, const QByteArray &NrSys)
{
    CommandText c = command();
    // EndType -1 means not given. It is left out unless NrSys forces the field, and then it
    // becomes 0. With EndType -1 and NrSys "A1", the command starts "0;0;1" plus the end code,
    // then the optional names, then "A1".
    c.raw('0');
    if (EndType != -1 || !NrSys.isEmpty())
        c.raw(';').number(EndType == -1 ? 0 : EndType);
    c.raw(NrSys.isEmpty() ? QByteArray(PC::ReceiptEnd) : QByteArray(";1") + PC::ReceiptEnd);
    addOptionalNames(c);
    if (!NrSys.isEmpty())
        c.text(NrSys, "NrSys");
    sendCommand(c);
}

void TFPrinter::ReceiptClose1(const QByteArray &CashierInfo, const QByteArray &Discount, const QByteArray &Total,
                              const QByteArray &Cash, const QList<QString> *FtrStrings, int EndType, int DiscountType,
                              bool ShortEnd, bool Macedonia, const QByteArray &Cash2)
{
    // The footer count is taken once and used both in the header and for the lines sent in the
    // body.
    const int n = usedLines(FtrStrings, PC::FtrStringsMaxCount);
    CommandText c = command();
    enum { Long, WithFooter, Short } form;
    // With Macedonia, a discount type or a Cash2 makes the Long form, and a non-null footer list
    // makes WithFooter. Otherwise a discount type or ShortEnd makes Long, and a footer or a
    // non-zero EndType makes WithFooter. For example, a non-Macedonian close with EndType 2 and no
    // footer or discount becomes WithFooter.
    if (Macedonia)
        form = DiscountType != 0 || !Cash2.isEmpty() ? Long : FtrStrings ? WithFooter : Short;
    else
        form = DiscountType != 0 || ShortEnd ? Long : FtrStrings || EndType != 0 ? WithFooter : Short;
    switch (form) {
    case Long:
        // In the Long form, Discount is not in the header. It is sent as an amount after Total,
        // and the ShortEnd flag appears only outside Macedonia.
        c.raw("1;0;").number(n).raw(';').number(EndType).raw(';').number(DiscountType).raw(';');
        if (!Macedonia)
            c.flag(ShortEnd);
        break;
    case WithFooter: c.raw("1;").param(Discount, "Discount").raw(';').number(n).raw(';').number(EndType); break;
    case Short: c.raw("1;").param(Discount, "Discount"); break;
    }
    c.raw(PC::ReceiptEnd).text(CashierInfo, "CashierInfo");
    // Short is reached only with a null footer list, so leaving out addLines there drops no lines.
    if (form != Short)
        addLines(c, FtrStrings, n, "FtrStrings");
    // Cash goes before Total in every form.
    c.amount(Cash, "Cash").amount(Total, "Total");
    if (form == Long) {
        c.amount(Discount, "Discount");
        if (Macedonia && !Cash2.isEmpty())
            c.amount(Cash2, "Cash2");
    }
    sendCommand(c);
}

void TFPrinter::CloseInvoice(const QByteArray &CashierInfo, const QByteArray &Discount, const QByteArray &Total,
                             const QByteArray &Cash, const QList<QString> *FtrStrings, const QByteArray &PayIn,
                             const QByteArray &Buyer, const QByteArray &Seller, int BuyerDispIdx, int SellerDispIdx)
{
    const int n = usedLines(FtrStrings, PC::FtrStringsMaxCount);
    CommandText c = command();
    // The header holds Discount, the footer count, three fixed zeros, a flag set when PayIn is
    // given, and the buyer and seller display indexes. The PayIn text is still sent even when
    // empty.
    c.raw("1;").param(Discount, "Discount").raw(';').number(n).raw(";0;0;0;").flag(!PayIn.isEmpty()).raw(';');
    c.number(BuyerDispIdx).raw(';').number(SellerDispIdx).raw(';').raw(PC::ReceiptEnd);
    c.text(CashierInfo, "CashierInfo");
    addLines(c, FtrStrings, n, "FtrStrings");
    c.text(PayIn, "PayIn").text(Buyer, "Buyer").text(Seller, "Seller").amount(Cash, "Cash").amount(Total, "Total");
    sendCommand(c);
}

void TFPrinter::ReceiptClose2(const QByteArray &CashierInfo, const QByteArray &Total, const QByteArray &Cash,
                              bool UseCash, const QByteArray &Card, const QByteArray &CardName, bool UseCard,
                              const QByteArray &Cheque, const QByteArray &ChequeName, bool UseCheque,
                              const QByteArray &Voucher, const QByteArray &VoucherName, bool UseVoucher,
                              const QByteArray &DepositIn, bool UseDepIn, const QByteArray &DepositOut,
                              bool UseDepOut, const QByteArray &Rest, bool UseRest, const QList<QString> *FtrStrings,
                              const QByteArray &Discount, int DiscountType, int EndType, bool ShortEnd,
                              int FtrStrsMaxCnt, bool Macedonia, const QByteArray &Cash2,
                              const QByteArray &CardCurrency, const QByteArray &ChequeCurrency,
                              const QByteArray &VoucherCurrency)
{
    // This close takes the caller's FtrStrsMaxCnt with useMax true and floors the count at zero.
    // The other closings use the fixed FtrStringsMaxCount instead.
    const int m = std::max(0, SeqUtils::GetUsedStringsCount(FtrStrings, FtrStrsMaxCnt, true));
    CommandText c = command();
    c.number(m).raw(';').number(EndType).raw(';').flag(ShortEnd).raw(';').number(DiscountType);
    // The seven use flags follow the discount type in the same order as the amounts after Total
    // and Discount. Every amount is sent whatever its flag says.
    for (bool b : {UseCash, UseCard, UseCheque, UseVoucher, UseDepIn, UseDepOut, UseRest})
        c.raw(';').flag(b);
    c.raw(PC::ReceiptClose2Cmd).text(CashierInfo, "CashierInfo");
    addLines(c, FtrStrings, m, "FtrStrings");
    c.text(CardName, "CardName").text(ChequeName, "ChequeName").text(VoucherName, "VoucherName");
    c.amount(Total, "Total").amount(Discount, "Discount").amount(Cash, "Cash").amount(Card, "Card");
    c.amount(Cheque, "Cheque").amount(Voucher, "Voucher").amount(DepositIn, "DepositIn");
    c.amount(DepositOut, "DepositOut").amount(Rest, "Rest");
    // The Macedonian fields nest. Cash2 goes out when given or when any non-cash form is used, and
    // the card currency with any of card, cheque or voucher. The cheque currency goes with cheque
    // or voucher, and the voucher currency with voucher only. UseVoucher alone therefore sends all
    // four.
    if (Macedonia) {
        const bool other = UseCard || UseCheque || UseVoucher;
        if (!Cash2.isEmpty() || other)
            c.amount(Cash2, "Cash2");
        if (other)
            c.text(CardCurrency, "CardCurrency");
        if (UseCheque || UseVoucher)
            c.text(ChequeCurrency, "ChequeCurrency");
        if (UseVoucher)
            c.text(VoucherCurrency, "VoucherCurrency");
    }
    sendCommand(c);
}

void TFPrinter::PaymentForms(bool Dec, int Kind, const QByteArray &Name, const QByteArray &Amount, bool Macedonia,
                             const QByteArray &Currency)
{
    CommandText c = command();
    // Sends the Dec flag and the kind, then the amount before the name. The currency line is added
    // only for Macedonia and only when it is non-empty.
    c.flag(Dec).raw(';').number(Kind).raw(PC::Payment).amount(Amount, "Amount").text(Name, "Name");
    if (Macedonia && !Currency.isEmpty())
        c.plainLine(Currency, "Currency");
    sendCommand(c);
}

void TFPrinter::PaymentForms2(bool Dec, int Kind, const QByteArray &Name, const QByteArray &Amount,
                              const QByteArray &Rate, const QByteArray &Value)
{
    CommandText c = command();
    c.flag(Dec).raw(';').number(Kind).raw(PC::Payment).amount(Amount, "Amount").text(Name, "Name");
    // Unlike PaymentForms, the rate line and the value are always sent.
    c.plainLine(Rate, "Rate").amount(Value, "Value");
    sendCommand(c);
}

void TFPrinter::ReceiptClose3(const QByteArray &CashInfo, const QByteArray &CashierInfo, const QByteArray &Total,
                              const QByteArray &Dsp, const QByteArray &Cash, bool UseCash,
                              const QList<QString> *Payments, const QList<QString> *PaymentTypes,
                              const QList<QString> *PaymentNames, const QByteArray &Rest, bool UseRest,
                              const QList<QString> *DepIns, const QList<QString> *DepInNumbers,
                              const QList<QString> *DepInQuantities, const QList<QString> *DepOuts,
                              const QList<QString> *DepOutNumbers, const QList<QString> *DepOutQuantities,
                              const QByteArray &Discount, int DiscountType, bool DiscDescPresent,
                              const QByteArray &DiscDesc, const QList<QString> *FtrStrings, int EndType,
                              bool ShortEnd, const QByteArray &SysNumber)
{
    const int n = usedLines(FtrStrings, PC::FtrStringsMaxCount);
    // All three lists are counted by countOf, so unused entries still take a slot. The deposit
    // numbers and quantities are walked with the counts of DepIns and DepOuts, not their own.
    const int d = countOf(DepIns, PC::DepInsMaxCount);
    const int o = countOf(DepOuts, PC::DepOutsMaxCount);
    const int p = countOf(Payments, PC::PaymentsMaxCount);
    CommandText c = command();
    // The header flags a Dsp that starts with '-' and flags a non-empty SysNumber. The payment
    // types and the DiscDescPresent flag follow later in the header.
    c.number(n).raw(';').number(EndType).raw(';').flag(ShortEnd).raw(';').flag(Dsp.startsWith('-')).raw(';');
    c.number(DiscountType).raw(';').number(d).raw(';').number(o).raw(';').flag(!SysNumber.isEmpty()).raw(';');
    c.number(p).raw(';').flag(UseRest).raw(';').flag(UseCash);
    for (int i = 0; i < p; ++i)
        c.raw(';').param(SeqUtils::GetString(i, PaymentTypes, QByteArray()), "PaymentTypes");
    c.raw(';').flag(DiscDescPresent);
    c.raw(PC::ReceiptClose3Cmd).text(CashInfo, "CashInfo").text(CashierInfo, "CashierInfo");
    // SysNumber is sent even when empty. The header flag tells the two cases apart.
    c.text(SysNumber, "SysNumber");
    addLines(c, FtrStrings, n, "FtrStrings");
    for (int i = 0; i < p; ++i)
        c.text(CommandText::entry(PaymentNames, i), "PaymentNames");
    for (int i = 0; i < d; ++i)
        c.text(CommandText::entry(DepInNumbers, i), "DepInNumbers");
    for (int i = 0; i < d; ++i)
        c.text(CommandText::entry(DepInQuantities, i), "DepInQuantities");
    for (int i = 0; i < o; ++i)
        c.text(CommandText::entry(DepOutNumbers, i), "DepOutNumbers");
    for (int i = 0; i < o; ++i)
        c.text(CommandText::entry(DepOutQuantities, i), "DepOutQuantities");
    if (DiscDescPresent)
        c.text(DiscDesc, "DiscDesc");
    // Dsp is sent as an amount with its sign as given, besides the sign flag in the header.
    c.amount(Total, "Total").amount(Dsp, "Dsp").amount(Discount, "Discount").amount(Cash, "Cash");
    for (int i = 0; i < p; ++i)
        c.amount(CommandText::entry(Payments, i), "Payments");
    c.amount(Rest, "Rest");
    for (int i = 0; i < d; ++i)
        c.amount(CommandText::entry(DepIns, i), "DepIns");
    for (int i = 0; i < o; ++i)
        c.amount(CommandText::entry(DepOuts, i), "DepOuts");
    sendCommand(c);
}

namespace {

void cardCommand(CommandText &c, const char *code, const QByteArray &CashInfo, const QByteArray &CashierInfo,
                 const QByteArray &ReceiptNumber, const QByteArray &Client, const QByteArray &Terminal,
                 const QByteArray &CardName, const QByteArray &CardNumber, const QByteArray &Month,
                 const QByteArray &Year, const QByteArray &Code, const QByteArray &Amount, bool SkipCashInfos,
                 int PrintOption)
{
    // The SkipCashInfos flag and PrintOption go before the code. The card sale and the card return
    // share this layout.
    c.flag(SkipCashInfos).raw(';').number(PrintOption).raw(code);
    c.text(CashInfo, "CashInfo").text(CashierInfo, "CashierInfo").text(ReceiptNumber, "ReceiptNumber");
    c.text(Client, "Client").text(Terminal, "Terminal").text(CardName, "CardName");
    // The card's number, expiry and authorisation code never reach the log readably.
    c.text(CardNumber, "CardNumber", true).text(Month, "Month", true).text(Year, "Year", true);
    c.text(Code, "Code", true).amount(Amount, "Amount");
}

} // namespace

void TFPrinter::CardTransaction(const QByteArray &CashInfo, const QByteArray &CashierInfo,
                                const QByteArray &ReceiptNumber, const QByteArray &Client, const QByteArray &Terminal,
                                const QByteArray &CardName, const QByteArray &CardNumber, const QByteArray &Month,
                                const QByteArray &Year, const QByteArray &Code, const QByteArray &Amount,
                                bool SkipCashInfos, int PrintOption)
{
    CommandText c = command();
    // This differs from CardTrsReturn only in the code, PC::CardSale instead of PC::CardReturn.
    cardCommand(c, PC::CardSale, CashInfo, CashierInfo, ReceiptNumber, Client, Terminal, CardName, CardNumber, Month,
                Year, Code, Amount, SkipCashInfos, PrintOption);
    sendCommand(c);
}

void TFPrinter::CardTrsReturn(const QByteArray &CashInfo, const QByteArray &CashierInfo,
                              const QByteArray &ReceiptNumber, const QByteArray &Client, const QByteArray &Terminal,
                              const QByteArray &CardName, const QByteArray &CardNumber, const QByteArray &Month,
                              const QByteArray &Year, const QByteArray &Code, const QByteArray &Amount,
                              bool SkipCashInfos, int PrintOption)
{
    CommandText c = command();
    cardCommand(c, PC::CardReturn, CashInfo, CashierInfo, ReceiptNumber, Client, Terminal, CardName, CardNumber,
                Month, Year, Code, Amount, SkipCashInfos, PrintOption);
    sendCommand(c);
}

void TFPrinter::Display(int Ps, const QByteArray &str)
{
    CommandText c = command();
    c.number(Ps).raw(PC::DisplayCmd).converted(str, "str");
    // Unlike the other commands, this one passes fsAddFrame to sendCommand explicitly. The text
    // goes through converted() rather than text().
    sendCommand(c, fsAddFrame);
}

void TFPrinter::OpenDrawer()
{
    // The drawer is opened by a Display command at position 1 with a single space as its text.
    Display(1, " ");
}

void TFPrinter::Feed(const QByteArray &LinesCount)
{
    CommandText c = command();
    // The line count goes before the Feed code as a parameter.
    c.param(LinesCount, "LinesCount").raw(PC::FeedCmd);
    sendCommand(c);
}

void TFPrinter::Beep()
{
    // Without TCP, a port named NoPort, compared in upper case, only shows a prompt and sends
    // nothing.
    if (!FUseTCPConnection && UpperCaseAscii(FPortName) == NoPort) {
        ShowInfo(QStringLiteral("Wybierz port"));
        return;
    }
    const QByteArray bel(1, BEL);
    // The bare BEL is packed for the protocol in use: HSPacket for Hugin, R58Packets for R58, and
    // left as it is otherwise. It is then written through FSentSequence and DoWrite, bypassing
    // CommandText and sendCommand.
    FSentSequence = FProtocolVersion == prHUGIN_SVEDA   ? HSPacket(bel)
                    : FProtocolVersion == prVESTRAK_R58 ? R58Packets(bel)
                                                        : bel;
    DoWrite(false);
}

namespace {

void cashCommand(CommandText &c, const QByteArray &ignored, const char *code, const QByteArray &Cash1,
                 const QByteArray &Cash2, const QByteArray &CurrencyName, const QByteArray &cashName,
                 const QByteArray &cashierName)
{
    c.prefix(ignored, "IgnoredParameter").raw(code).amount(Cash1, "Cash1");
    // A second amount or currency makes the names mandatory. The two names then always go out
    // together, even when empty, and the second amount and currency come last.
    const bool second = !Cash2.isEmpty() || !CurrencyName.isEmpty();
    if (second || !cashName.isEmpty() || !cashierName.isEmpty())
        c.text(cashName, "OptionalCashName").text(cashierName, "OptionalCashierName");
    if (second)
        c.amount(Cash2, "Cash2").text(CurrencyName, "CurrencyName");
}

} // namespace

void TFPrinter::IncCash(const QByteArray &Cash1, const QByteArray &Cash2, const QByteArray &CurrencyName)
{
    CommandText c = command();
    // IncCash and DecCash differ only in the code, PC::CashIn or PC::CashOut.
    cashCommand(c, FIgnoredParameter, PC::CashIn, Cash1, Cash2, CurrencyName, FOptionalCashName, FOptionalCashierName);
    sendCommand(c);
}

void TFPrinter::DecCash(const QByteArray &Cash1, const QByteArray &Cash2, const QByteArray &CurrencyName)
{
    CommandText c = command();
    cashCommand(c, FIgnoredParameter, PC::CashOut, Cash1, Cash2, CurrencyName, FOptionalCashName,
                FOptionalCashierName);
    sendCommand(c);
}

void TFPrinter::CashLevelReport()
{
    CommandText c = command();
    // The ignored-parameter prefix comes before the CashLevel code, and the optional names follow.
    c.prefix(FIgnoredParameter, "IgnoredParameter").raw(PC::CashLevel);
    addOptionalNames(c);
    sendCommand(c);
}

void TFPrinter::Login(const QByteArray &CashierInfo, const QByteArray &CashInfo)
{
    CommandText c = command();
    // Login and Logout share this layout and differ only in the code.
    c.prefix(FIgnoredParameter, "IgnoredParameter").raw(PC::LoginCmd);
    c.text(CashierInfo, "CashierInfo").text(CashInfo, "CashInfo");
    sendCommand(c);
}

void TFPrinter::Logout(const QByteArray &CashierInfo, const QByteArray &CashInfo)
{
    CommandText c = command();
    c.prefix(FIgnoredParameter, "IgnoredParameter").raw(PC::LogoutCmd);
    c.text(CashierInfo, "CashierInfo").text(CashInfo, "CashInfo");
    sendCommand(c);
}

void TFPrinter::DepositReturn(const QByteArray &Deposit)
{
    CommandText c = command();
    // The ignored-parameter prefix is sent here, and the deposit goes out as text.
    c.prefix(FIgnoredParameter, "IgnoredParameter").raw(PC::DepositReturnCmd).text(Deposit, "Deposit");
    sendCommand(c);
}

void TFPrinter::CashReturn(const QByteArray &Amount)
{
    CommandText c = command();
    // Unlike DepositReturn, this command has no ignored-parameter prefix, and the value goes out
    // as an amount.
    c.raw(PC::CashReturnCmd).amount(Amount, "Amount");
    sendCommand(c);
}

void TFPrinter::CashReport()
{
    CommandText c = command();
    // The command is the CashReport code alone, with no parameters.
    c.raw(PC::CashReportCmd);
    sendCommand(c);
}
