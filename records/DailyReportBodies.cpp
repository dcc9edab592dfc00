// The printouts the report generator rebuilds from single records: the daily
// report body and its closing lines, the tax-rate and currency changes, the
// event printouts (resets, medium closings, end of fiscal mode) and the
// receipt-based sales summary.

#include "records/DailyReportFormatter.h"

#include "foundation/CodePage.h"
#include "foundation/Delphi.h"
#include "foundation/RegionalFormat.h"
#include "records/ReportTexts.h"
#include "records/ReportValues.h"

using namespace ReportValues;

// Appends one daily report's body to FLines in a fixed order of sections and counts the lines
// added in FLinesCount. The closing count and check-value lines are left to FlushLastDailyReport,
// which the FReportWaiting flag set at the end arms. That call must therefore come before the next
// report or the end of output.
void TDailyReportFormatter::AddDailyReportBody(const RFMRecord &aReport, bool aPrintTaxRates,
                                               const QByteArray &aCurrencyName,
                                               const QList<CurrencyInfo> *CurrencyList)
{
    const ReportTexts &T = ReportTexts::get();
    const qint32 Ver = DailyReportVersion;
    const RFMRecord &r = aReport;
    // The rates as this text uses them (an unused rate reads as none).
    VRArray<QByteArray> ptu = aReport.PTU;
    // From version 1 on, dates are printed with their time.
    const auto dateOf = [Ver](TDateTime d) { return Ver >= 1 ? DateTimeText(d) : DateText(d); };

    // 1. Tax rates
    for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c) {
        const qint32 kind = r.TaxType[c];
        // ptu is a copy, so this loop can rewrite it without touching aReport. When rates are
        // printed, a rate that ParseTaxRate gives no text for is cleared, so the later sections
        // see an empty rate for that letter. When rates are not printed, each rate is replaced by
        // its parsed form.
        if (aPrintTaxRates) {
            const QByteArray t = ParseTaxRate(ptu[c], true, kind);
            if (!t.isEmpty()) {
                AddValueLine(ParseTextTaxDesc2(ptu[c], Letter(c), kind), t);
                ++FLinesCount;
            } else {
                ptu[c].clear();
            }
        } else {
            ptu[c] = ParseTaxRate(ptu[c], false, kind);
        }
    }
    if (aPrintTaxRates)
        AddUnderline();

    // 2. Fiscalisation
    const qint32 reportNo = StrToInt(r.ReportNumber);
    // Only report number 1 of a fiscal printer gets the fiscalisation block. The stored start date
    // is used when it is non-zero, otherwise the report's own date.
    if (reportNo == 1 && IsFiscal) {
        AddCenterLine(T.Fiscalisation);
        AddValueLine(DateTimeText(FiscalStartDate != 0 ? FiscalStartDate : r.Date), QByteArray());
        AddUnderline();
        FLinesCount += 2;
    }

    // 3. Currency changes since the previous report
    if (CurrencyList) {
        for (const CurrencyInfo &ci : *CurrencyList) {
            AddCenterLine(T.CurrencyChange);
            AddValueLine(dateOf(ci.Date), T.CurrencyValue + ci.Name);
            FLinesCount += 2;
            AddUnderline();
        }
    }

    // 4. Sale period
    if (Ver >= 1) {
        // A sale time of 0 prints as "-". Version 2 uses the start and end labels, version 1 the
        // first-sale and last-sale labels.
        const auto saleDate = [](TDateTime d) { return d == 0 ? QByteArrayLiteral("-") : DateTimeText(d); };
        AddValueLine(Ver >= 2 ? T.SaleStart : T.FirstSaleDate, saleDate(r.FirstSale));
        AddValueLine(Ver >= 2 ? T.SaleEnd : T.LastSaleDate, saleDate(r.LastSale));
        FLinesCount += 2;
        AddUnderline();
    }

    // 5. Report number
    AddValueLine(dateOf(r.Date), T.ReportNo + ZeroPadB(reportNo, 4));
    ++FLinesCount;
    AddUnderline();

    // A letter counts only when both its value and its rate are present and the rate is not marked
    // unused.
    const auto usable = [](const QByteArray &value, const QByteArray &rate) {
        return !IsValueEmpty(value) && !IsValueEmpty(rate) && !IsTaxUnused(rate);
    };
    Currency tax, net;

    // 6. Taxed sale per letter
    const int salePasses = TaxiVersion ? 3 : 1;
    // The taximeter layout prints sale lines in three passes: taxed letters of a kind below
    // TAX_TYPE_FLAT_RATE, then flat kinds, then tax-free letters. Other layouts make one pass in
    // letter order.
    for (int pass = 1; pass <= salePasses; ++pass) {
        for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c) {
            const qint32 kind = r.TaxType[c];
            const QByteArray &rate = ptu[c];
            if (TaxiVersion) {
                const bool takes = (pass == 1 && kind < TAX_TYPE_FLAT_RATE && !IsTaxFree(rate))
                    || (pass == 2 && isFlatKind(kind)) || (pass == 3 && IsTaxFree(rate));
                if (!takes)
                    continue;
            }
            if (!usable(r.Total[c], rate))
                continue;
            // Only the net part is printed here; section 9 splits the same total again to get the
            // tax.
            SplitMoney(Curr(r.Total[c]), Curr(rate), tax, net, kind);
            AddValueLine(SaleLineDescription(rate, c, false, kind), net);
            ++FLinesCount;
        }
    }

    // 7. Sale not subject to tax
    if (TicketVersion) {
        AddValueLine(T.SaleWithoutTax, Curr0(r.SaleWithoutTax));
        ++FLinesCount;
    }

    // 8. Invoice sale
    bool invoiceLines = AddInvoice;
    // With SkipInvoiceIfEmpty set, the invoice sections are dropped when every letter's invoice
    // total is empty or zero.
    if (invoiceLines && SkipInvoiceIfEmpty) {
        bool allEmpty = true;
        for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c)
            if (!IsValueEmpty(r.TotalInvoice[c]) && !Curr0(r.TotalInvoice[c]).isZero())
                allEmpty = false;
        invoiceLines = !allEmpty;
    }
    if (invoiceLines) {
        for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c) {
            const QByteArray &rate = ptu[c];
            if (!usable(r.TotalInvoice[c], rate))
                continue;
            SplitMoney(Curr(r.TotalInvoice[c]), Curr(rate), tax, net, r.TaxType[c]);
            AddValueLine(SaleLineDescription(rate, c, true, 0), net);
            ++FLinesCount;
        }
    }

    // 9. Tax per letter
    const int taxPasses = TaxiVersion ? 2 : 1;
    // In the taximeter layout, pass 2 takes only kind TAX_TYPE_FLAT_RATE, a narrower test than the
    // isFlatKind check of section 6. Tax-free rates never get a tax line.
    for (int pass = 1; pass <= taxPasses; ++pass) {
        for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c) {
            const qint32 kind = r.TaxType[c];
            const QByteArray &rate = ptu[c];
            if (TaxiVersion && !((pass == 1 && kind < TAX_TYPE_FLAT_RATE) || (pass == 2 && kind == TAX_TYPE_FLAT_RATE)))
                continue;
            if (!usable(r.Total[c], rate) || IsTaxFree(rate))
                continue;
            SplitMoney(Curr(r.Total[c]), Curr(rate), tax, net, kind);
            AddValueLine(TaxLineDescription(c, kind), tax);
            ++FLinesCount;
        }
    }

    // 10. Invoice tax
    if (invoiceLines) {
        for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c) {
            const QByteArray &rate = ptu[c];
            // A rate written as "0" is skipped here, as well as the tax-free ones.
            if (!usable(r.TotalInvoice[c], rate) || rate == "0" || IsTaxFree(rate))
                continue;
            SplitMoney(Curr(r.TotalInvoice[c]), Curr(rate), tax, net, r.TaxType[c]);
            AddValueLine(LetterDescription(LetterText::InvoiceTax, c), tax);
            ++FLinesCount;
        }
    }

    // 11, 12. Totals and amount due
    if (TaxiVersion) {
        // The taximeter totals split letters into a normal group and a flat group, summing sale
        // and tax per group and collecting letter lists for the labels.
        Currency flatSale, normalSale, flatTax, normalTax;
        QByteArray flatList, normalList, flatTaxList, normalTaxList;
        int flatRateLetters = 0;
        for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c) {
            const qint32 kind = r.TaxType[c];
            const QByteArray &rate = ptu[c];
            if (!usable(r.Total[c], rate))
                continue;
            // A letter of exactly the flat-rate kind is listed as its letter followed by "R". Any
            // other flat kind adds a bare "R" to the sale list.
            if (isFlatKind(kind)) {
                flatSale += Curr0(r.Total[c]);
                flatList += kind == TAX_TYPE_FLAT_RATE ? Letter(c) + "R," : QByteArrayLiteral("R,");
            } else {
                normalSale += Curr0(r.Total[c]);
                normalList += Letter(c) + ',';
            }
            SplitMoney(Curr(r.Total[c]), Curr(rate), tax, net, kind);
            if (isFlatKind(kind)) {
                flatTax += tax;
                flatTaxList += Letter(c) + "R,";
            } else if (!IsTaxFree(rate)) {
                normalTax += tax;
                normalTaxList += Letter(c) + ',';
            }
            if (kind == TAX_TYPE_FLAT_RATE)
                ++flatRateLetters;
        }
        // Each list was built with a trailing comma; for example, "A,B," becomes "A,B".
        flatList = withoutLastChar(flatList);
        normalList = withoutLastChar(normalList);
        flatTaxList = withoutLastChar(flatTaxList);
        normalTaxList = withoutLastChar(normalTaxList);
        AddValueLine(T.TaxSum + normalTaxList, normalTax);
        ++FLinesCount;
        // A separate flat tax-sum line appears only when more than one letter is of the flat-rate
        // kind.
        if (flatRateLetters > 1 && !flatTaxList.isEmpty()) {
            AddValueLine(T.TaxSum + flatTaxList, flatTax);
            ++FLinesCount;
        }
        AddUnderline();
        // When any flat sale exists, the amount due is split into a normal line and a flat line
        // summed from the letters. Otherwise the record's TotalSale is printed as a single line.
        if (flatSale > Currency()) {
            AddValueLine(T.DueList + normalList, aCurrencyName + ' ' + Money(normalSale));
            AddValueLine(T.DueList + flatList, aCurrencyName + ' ' + Money(flatSale));
            FLinesCount += 2;
        } else {
            AddValueLine(T.DueList + normalList, aCurrencyName + ' ' + Money(Curr(r.TotalSale)));
            ++FLinesCount;
        }
    } else {
        // Outside the taximeter, the record's own tax and sale totals are printed, with the
        // invoice totals added to them.
        AddValueLine(T.TaxSumColon, Curr(r.TotalTax) + Curr0(r.TotalInvoiceTax));
        ++FLinesCount;
        AddUnderline();
        AddValueLine(T.Due, aCurrencyName + ' ' + Money(Curr(r.TotalSale) + Curr0(r.TotalInvoiceSale)));
        ++FLinesCount;
    }

    // 13. Cancelled receipts
    if (IntDef(r.CancelledReceiptCount) > 0 || Ver >= 2) {
        // Cancelled receipts are shown when there were any, and always from version 2 on.
        AddUnderline();
        AddValueLine(T.CancelledValue, Money(Curr(r.CancelledReceiptTotal)));
        AddValueLine(T.CancelledCount, r.CancelledReceiptCount);
        FLinesCount += 2;
    }

    // 14. Goods database
    if (!r.DBChangeCount.isEmpty()) {
        AddUnderline();
        // Version 2 prints the change count; older versions print only the label.
        AddValueLine(T.DBChanged, Ver >= 2 ? r.DBChangeCount : QByteArray());
        ++FLinesCount;
    }

    // 15.
    AddUnderline();

    // 16. RAM resets
    if (!r.ResetCount.isEmpty() || Ver >= 2) {
        const qint32 resets = IntDef(r.ResetCount);
        // For example, with ResetCount "0", version 2 prints 0 resets, while version 1 prints the
        // line only for a count above 0.
        if ((Ver >= 2 && resets >= 0) || (Ver <= 1 && resets > 0)) {
            AddValueLine(T.ResetsCount, IntToStrB(resets));
            ++FLinesCount;
            AddUnderline();
        }
    }

    // 17, 18. Counts
    AddValueLine(T.ReceiptsCount, r.ReceiptCount);
    ++FLinesCount;
    // The invoice count follows AddInvoice alone; SkipInvoiceIfEmpty does not hide it.
    if (AddInvoice) {
        AddValueLine(T.InvoicesCount, r.InvoiceCount);
        ++FLinesCount;
    }

    // 19.
    if (Ver >= 1)
        AddUnderline();
    // Version 2 prints FLinesCount as it stands before these lines are added. Below version 2,
    // FlushLastDailyReport prints the count instead.
    if (Ver >= 2) {
        AddValueLine(T.ItemsCount, IntToStrB(FLinesCount));
        AddValueLine(T.AccountCurrency, aCurrencyName);
        FLinesCount += 3;
    }

    // 20. Cumulative totals
    if (AddTotals) {
        // The cumulative totals cover the time since fiscalisation. The taximeter layout also
        // collects the letters for the tax-sum label.
        AddUnderline();
        AddCenterLine(T.Cumulative);
        ++FLinesCount;
        QByteArray list, flatList;
        for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c) {
            if (IsValueEmpty(r.TotalPTU[c]))
                continue;
            AddValueLine(LetterDescription(LetterText::Tax, c), Curr0(r.TotalPTU[c]));
            ++FLinesCount;
            if (TaxiVersion)
                list += Letter(c) + ',';
        }
        // Only version 3 adds flat-rate cumulative lines. A stored "-1" marks a letter without
        // one, and each value is divided by 100 with rounding.
        if (Ver == 3) {
            for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c) {
                if (r.FlatPTU[c] == "-1")
                    continue;
                AddValueLine(T.TaxAmount + c + 'R', Curr0(r.FlatPTU[c]).divRound(100));
                flatList += Letter(c) + "R,";
                ++FLinesCount;
            }
        }
        if (AddInvoice) {
            for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c) {
                if (IsValueEmpty(r.TotalInvoicePTU[c]))
                    continue;
                AddValueLine(LetterDescription(LetterText::InvoiceTax, c), Curr0(r.TotalInvoicePTU[c]));
                ++FLinesCount;
            }
        }
        list = withoutLastChar(list);
        flatList = withoutLastChar(flatList);
        AddValueLine(T.TaxSum + list, Curr0(r.TotalTaxFromBegin) + Curr0(r.TotalInvoiceTaxFromBegin));
        ++FLinesCount;
        if (Ver == 3 && !flatList.isEmpty())
            AddValueLine(T.TaxSum + flatList, Curr0(r.FlatPTUTotal).divRound(100));
        const QByteArray due =
            aCurrencyName + ' ' + Money(Curr0(r.TotalSaleFromBegin) + Curr0(r.TotalInvoiceSaleFromBegin));
        // Version 3 labels the due line with the letters that BuildLetersList takes from PTUSign.
        if (Ver == 3)
            AddValueLine(T.DueList + BuildLetersList(r.PTUSign, QByteArray()), due);
        else
            AddValueLine(T.Due, due);
        ++FLinesCount;
        if (Ver == 3) {
            // The flat due line needs a non-zero sign and a value other than "-1". The bare "R"
            // line also needs a non-empty text.
            if (r.FlatPTUSign != 0 && r.FlatRateTotalSale != "-1") {
                AddValueLine(T.DueList + BuildLetersList(r.FlatPTUSign, QByteArrayLiteral("R")),
                             aCurrencyName + ' ' + Money(Curr0(r.FlatRateTotalSale).divRound(100)));
                ++FLinesCount;
            }
            if (!r.FlatTotalSale.isEmpty() && r.FlatTotalSale != "-1") {
                AddValueLine(T.DueList + 'R', aCurrencyName + ' ' + Money(Curr0(r.FlatTotalSale).divRound(100)));
                ++FLinesCount;
            }
        }
    }

    // 21. Pharmacy
    if (PharmacyVersion) {
        AddUnderline();
        AddValueLine(T.Charges, Curr0(r.Charge));
        ++FLinesCount;
        // The pricing count is shown when above zero and always from version 2 on; cancelled
        // pricings are shown only when above zero.
        if (r.PricingCount > 0 || Ver >= 2) {
            AddValueLine(T.PricingsCount, IntToStrB(r.PricingCount));
            ++FLinesCount;
        }
        if (r.CanceledPricingCount > 0) {
            AddValueLine(T.CancelledPricings, IntToStrB(r.CanceledPricingCount));
            ++FLinesCount;
        }
    }

    // 22. Tickets
    if (TicketVersion) {
        AddUnderline();
        // Casting the first term to qint64 makes the whole sum 64-bit.
        const qint64 sum = qint64(r.NormalTicketsCount) + r.DiscountTicketsWithRefoundCount
            + r.DiscountTicketsWithoutRefoundCount + r.ForeginTicketsCount;
        AddValueLine(T.Tickets, IntToStrB(sum));
        AddValueLine(T.TicketsNormal, IntToStrB(r.NormalTicketsCount));
        AddValueLine(T.TicketsWithRefund, IntToStrB(r.DiscountTicketsWithRefoundCount));
        AddValueLine(T.TicketsNoRefund, IntToStrB(r.DiscountTicketsWithoutRefoundCount));
        AddValueLine(T.TicketsForeign, IntToStrB(r.ForeginTicketsCount));
        FLinesCount += 5;
    }

    // 23.
    FLastCRC = r.ECopyCRC;
    // The electronic-copy check value is kept for FlushLastDailyReport, which prints it below the
    // report.
    FReportWaiting = true;
}

// Closes the pending report. Below version 2 it prints the line count here, since version 2
// printed it in the body. It then resets the count for the next report and prints the kept check
// value when there is one. With no report pending, it only clears the flag.
void TDailyReportFormatter::FlushLastDailyReport()
{
    if (FReportWaiting) {
        if (DailyReportVersion < 2)
            AddValueLine(ReportTexts::get().ItemsCount, IntToStrB(FLinesCount));
        AddUnderline();
        FLinesCount = 0;
        if (!FLastCRC.isEmpty()) {
            AddCenterLine(FLastCRC);
            AddUnderline();
        }
    }
    FReportWaiting = false;
}

// A daily report repeats the same few descriptions per letter thousands of
// times over a fiscal memory: outside the taximeter (whose descriptions
// depend on the letter's kind) each is built once per formatter.
QByteArray TDailyReportFormatter::SaleLineDescription(const QByteArray &aRate, char aLetter, bool aInvoice,
                                                      qint32 aTaxType)
{
    if (TaxiVersion)
        return ParseTextTaxDesc1(aRate, Letter(aLetter), aInvoice, aTaxType);
    // The cache slot is chosen by whether the rate is tax-free and whether the line is an invoice
    // line, giving four kinds.
    const LetterText kind = IsTaxFree(aRate) ? (aInvoice ? LetterText::FreeInvoiceSale : LetterText::FreeSale)
                                             : (aInvoice ? LetterText::InvoiceSale : LetterText::Sale);
    // A null slot means the text is not built yet. After the first call for a kind and letter,
    // later rates or tax types for that letter do not change the text.
    QByteArray &slot = FLetterTexts[size_t(kind)][size_t(aLetter - VRArrayLowBound)];
    if (slot.isNull())
        slot = ParseTextTaxDesc1(aRate, Letter(aLetter), aInvoice, aTaxType);
    return slot;
}

QByteArray TDailyReportFormatter::TaxLineDescription(char aLetter, qint32 aTaxType)
{
    if (TaxiVersion)
        return ReportTexts::get().Amount + GetPTUShortName(aLetter, aTaxType);
    QByteArray &slot = FLetterTexts[size_t(LetterText::TaxLine)][size_t(aLetter - VRArrayLowBound)];
    if (slot.isNull())
        slot = ReportTexts::get().Amount + GetPTUShortName(aLetter, aTaxType);
    return slot;
}

QByteArray TDailyReportFormatter::LetterDescription(LetterText aKind, char aLetter)
{
    // Both kinds are built from TaxAmount and the letter; the invoice kind has Invoice appended.
    QByteArray &slot = FLetterTexts[size_t(aKind)][size_t(aLetter - VRArrayLowBound)];
    if (slot.isNull()) {
        const ReportTexts &T = ReportTexts::get();
        slot = T.TaxAmount + aLetter;
        if (aKind == LetterText::InvoiceTax)
            slot += T.Invoice;
    }
    return slot;
}

// The first call in a formatter heads the rates as initial rates after an underline, and later
// calls head them as a change. Clearing FFirstRates keeps the initial-rates heading to one per
// formatter.
void TDailyReportFormatter::AddTaxRateBody(const RFMRecord &aRecord)
{
    const ReportTexts &T = ReportTexts::get();
    const QByteArray D = DailyReportVersion >= 2 ? DateTimeText(aRecord.Date) : DateText(aRecord.Date);
    if (FFirstRates) {
        AddUnderline();
        AddValueLine(D, T.InitialRates);
        ++FLinesCount;
    } else {
        AddValueLine(D, T.RatesChange);
        // A change heading counts toward the line total only from version 2 on.
        if (DailyReportVersion >= 2)
            ++FLinesCount;
    }
    AddUnderline();
    FFirstRates = false;
    for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c) {
        const qint32 kind = aRecord.TaxType[c];
        const QByteArray t = ParseTaxRate(aRecord.PTU[c], true, kind);
        if (t.isEmpty())
            continue;
        AddValueLine(ParseTextTaxDesc2(aRecord.PTU[c], Letter(c), kind), t);
        ++FLinesCount;
    }
    AddUnderline();
}

// From version 1 on, the currency change date is printed with its time.
void TDailyReportFormatter::AddCurrencyChangeBody(const RFMRecord &aRecord)
{
    const ReportTexts &T = ReportTexts::get();
    const TDateTime d = aRecord.Currency.RecordDate;
    AddCenterLine(T.CurrencyChange);
    AddValueLine(DailyReportVersion >= 1 ? DateTimeText(d) : DateText(d), T.CurrencyValue + aRecord.Currency.Name);
    FLinesCount += 2;
    AddUnderline();
}

// Clears FLines first, so lines collected before the call are discarded, and returns the text
// built. aTotalTax is ignored, and the tax sum is recomputed from the per-letter split.
QByteArray TDailyReportFormatter::FastTaxReport(Currency aTotalSale, Currency aTotalTax,
                                                const VRArray<Currency> &aTaxRate, const VRArray<Currency> &aSale,
                                                qint32 aFirstReceiptNo, TDateTime aFirstReceiptDate,
                                                qint32 aLastReceiptNo, TDateTime aLastReceiptDate)
{
    Q_UNUSED(aTotalTax);
    const ReportTexts &T = ReportTexts::get();
    // The regional date-time text: short date, then the long time unless it is midnight.
    const auto regional = [](TDateTime d) {
        const RegionalFormat &rf = RegionalFormat::current();
        const QDateTime dt = DateTime::toQDateTime(d);
        QString s = dt.date().toString(rf.shortDateFormat);
        if (dt.time() != QTime(0, 0))
            s += QLatin1Char(' ') + dt.time().toString(rf.longTimeFormat);
        return toCp1250(s);
    };

    FLines.clear();
    AddCenterLine(T.FastTitle);
    AddValueLine(T.FastNumbers, QByteArray());
    AddValueLine(T.From, IntToStrB(aFirstReceiptNo));
    AddValueLine(T.To, IntToStrB(aLastReceiptNo));
    AddValueLine(T.FastDates, QByteArray());
    AddValueLine(T.From, regional(aFirstReceiptDate));
    AddValueLine(T.To, regional(aLastReceiptDate));
    AddUnderline();
    VRArray<Currency> net;
    Currency taxSum;
    // Every letter is printed, even with no sale, and SplitMoney gets tax type 0 for all of them.
    for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c) {
        Currency tax, value;
        SplitMoney(aSale[c], aTaxRate[c], tax, value, 0);
        AddValueLine(T.TaxAmount + c, tax);
        net[c] = value;
        taxSum += tax;
    }
    AddUnderline();
    for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c)
        AddValueLine(T.SaleTaxed + c, net[c]);
    AddUnderline();
    AddValueLine(T.TaxSumColon, taxSum);
    AddValueLine(T.Due, aTotalSale);

    return FLines.text();
}

// ---- Event printouts ----

void TDailyReportFormatter::AddResetReportBody(const RFMRecord &aReport)
{
    // Every Add call here passes true as its last argument. Only 2013 records pick a title by
    // reset type and add the sale-after-reset and receipt-reset parts.
    const ReportTexts &T = ReportTexts::get();
    const qint32 Ver = DailyReportVersion;
    QByteArray title;
    if (aReport.RecordType == fmrtRAMReset2013) {
        if (aReport.ResetType == rtECopyMemory)
            title = T.ResetRamAndCache;
        else if (aReport.ResetType == rtDBFiscal)
            title = T.ResetGoodsDB;
        else
            title = T.ResetRam;
        if (aReport.SaleAfterReset)
            title += T.SaleAfterReset;
        if (aReport.ResetType == rtReceipt)
            title += T.ReceiptReset;
    } else {
        title = T.ResetRam;
    }
    AddCenterLine(title, true);
    AddUnderline(true);
    // The time is shown when ResetFullDateFormat asks for it or when the record is a 2013 reset.
    const bool withTime = ResetFullDateFormat || aReport.RecordType == fmrtRAMReset2013;
    AddValueLine(T.DatePrefix + (withTime ? DateTimeText(aReport.Date) : DateText(aReport.Date)), QByteArray(),
                 true);
    AddValueLine(T.NumberPrefix + aReport.ResetNumber, QByteArray(), true);
    QByteArray reason = aReport.ResetReason;
    // The reason may be stored as "1" or "2", or as the text itself. Both forms map to the
    // internal or external wording, with its variant from version 2 on.
    if (reason == "1" || reason == T.Internal)
        reason = Ver >= 2 ? T.InternalW : T.Internal;
    else if (reason == "2" || reason == T.External)
        reason = Ver >= 2 ? T.ExternalZ : T.External;
    AddValueLine(reason, QByteArray(), true);
    if (!aReport.ResetDBCount.isEmpty()) {
        AddValueLine(T.GoodsDBNotCleared, QByteArray(), true);
        ++FLinesCount;
    }
    FLinesCount += 4;
    AddUnderline(true);
}

// "ZAMKNIĘCIE NOŚNIKA" with the closing date and the medium's label, on one
// line when they fit the printout's width, else on two.
void TDailyReportFormatter::AddMediumClosingHeading(const RFMRecord &aReport)
{
    const ReportTexts &T = ReportTexts::get();
    AddCenterLine(T.MediumClosing);
    const QByteArray dateStr = DateTimeText(aReport.Card.CloseDate);
    const QByteArray labelStr = T.MediumLabel + aReport.Card.ID + '.' + ZeroPadB(aReport.Card.CardNo, 4);
    // For example, with a LineLen of 40, a 19-character date and a 25-character label make 44, so
    // they go on two lines.
    if (dateStr.size() + labelStr.size() > LineLen) {
        AddValueLine(dateStr, QByteArray());
        AddValueLine(QByteArray(), labelStr);
    } else {
        AddValueLine(dateStr, labelStr);
    }
}

// The older closing prints the card number unpadded beside the date, without the label form of
// AddMediumClosingHeading.
void TDailyReportFormatter::AddCloseCardBody(const RFMRecord &aReport)
{
    const ReportTexts &T = ReportTexts::get();
    AddCenterLine(T.MediumClosing);
    AddValueLine(DateTimeText(aReport.Card.CloseDate), T.MediumNo + IntToStrB(aReport.Card.CardNo));
    AddUnderline();
    FLinesCount += 2;
}

// The 2013 closing adds the check-value line under the shared heading.
void TDailyReportFormatter::AddCloseCard2013Body(const RFMRecord &aReport)
{
    AddMediumClosingHeading(aReport);
    AddCenterLine(aReport.ECopyCRC);
    AddUnderline();
    FLinesCount += 3;
}

void TDailyReportFormatter::AddCloseCard2014Body(const RFMRecord &aReport)
{
    const ReportTexts &T = ReportTexts::get();
    AddMediumClosingHeading(aReport);
    AddCenterLine(T.MediumCovers);
    // A first printout date of 0 means the medium holds no printouts. Otherwise the date and
    // number ranges are printed, with numbers right-aligned to 10 characters.
    if (aReport.Card.FirstPrintoutDate == 0) {
        AddCenterLine(T.NoPrintouts);
    } else {
        AddValueLine(T.PrintoutDates, T.From + DateTimeText(aReport.Card.FirstPrintoutDate));
        AddValueLine(QByteArray(), T.To + DateTimeText(aReport.Card.LastPrintoutDate));
        AddValueLine(T.PrintoutNumbers, T.From + QByteArray::number(aReport.Card.FirstPrinoutNo).rightJustified(10, ' '));
        AddValueLine(QByteArray(), T.To + QByteArray::number(aReport.Card.LastPrinoutNo).rightJustified(10, ' '));
        FLinesCount += 4;
    }
    AddCenterLine(aReport.ECopyCRC);
    ++FLinesCount;
    AddUnderline();
    FLinesCount += 3;
}

void TDailyReportFormatter::AddCloseFMBody(const RFMRecord &aReport)
{
    // The stored end date of fiscal mode is used when it is non-zero, otherwise the record's own
    // date.
    const TDateTime d = FiscalEndDate != 0 ? FiscalEndDate : aReport.Date;
    AddCenterLine(ReportTexts::get().EndOfFiscalMode);
    AddValueLine(DateTimeText(d), QByteArray());
    AddUnderline();
}
