// The periodic report over a range of daily reports, its sales summary per
// currency period, and the single daily report files.

#include "records/DailyReportFormatter.h"

#include "foundation/Delphi.h"
#include "foundation/Exceptions.h"
#include "foundation/RegionalFormat.h"
#include "foundation/WholeFile.h"
#include "records/ReportTexts.h"
#include "records/ReportValues.h"

#include <QScopeGuard>

#include <optional>

using namespace ReportValues;

namespace {

// A date in the regional short date format, as the window writes the range.
TDateTime readShortDate(const QByteArray &aText)
{
    // Trims the Latin-1 text and parses it with the regional short date format. An invalid date
    // throws EConvertError, which ends PeriodicalReport.
    const QString text = Trim(Latin1(aText));
    const QDate d = QDate::fromString(text, RegionalFormat::current().shortDateFormat);
    if (!d.isValid())
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return DateTime::fromQDate(d);
}

} // namespace

// The range of one PeriodicalReport call; each bound is read the first time it is needed.
struct TDailyReportFormatter::Range
{
    bool numbers = false;
    QByteArray from, to;
    std::optional<qint64> fromValue, toValue;

    // A bound is parsed only the first time a daily report is compared against it, and the result
    // is cached for the rest of the call. So a malformed bound throws only when such a report is
    // reached.
    qint64 bound(const QByteArray &text, std::optional<qint64> &cache) const
    {
        if (!cache)
            cache = numbers ? qint64(StrToInt(text)) : qint64(readShortDate(text));
        return *cache;
    }
};

int TDailyReportFormatter::CompareRecord(const TFiscalRecord &aRecord, Range &aRange) const
{
    // When both bounds are empty, every record counts as inside. SaveAll relies on this, and no
    // bound is parsed in that case.
    if (aRange.from.isEmpty() && aRange.to.isEmpty())
        return 0;
    qint64 v;
    // In number mode the report number is compared. In date mode the record's date goes through
    // DateTime::dateOf before being compared with the date-only bounds from readShortDate.
    if (aRange.numbers)
        v = StrToInt(aRecord.ReportNumber);
    else
        v = qint64(DateTime::dateOf(aRecord.Date));
    // -1 means before the range, 1 after it, 0 inside. If from is after to, no record can return
    // 0.
    if (aRange.bound(aRange.from, aRange.fromValue) > v)
        return -1;
    if (aRange.bound(aRange.to, aRange.toValue) < v)
        return 1;
    return 0;
}

// Builds the report in two passes over FItems. The first pass finds the index span to replay and
// the date and number extremes for the header. The second replays that span into one TSummary per
// currency period, emitting record bodies as it goes. The summary block and the fiscal number then
// close the report.
void TDailyReportFormatter::PeriodicalReport(bool aNumbers, const QByteArray &aFrom, const QByteArray &aTo,
                                             bool aFullData)
{
    const ReportTexts &T = ReportTexts::get();
    Range range;
    range.numbers = aNumbers;
    range.from = aFrom;
    range.to = aTo;

    // A report left unfinished by an error leaves the earlier file.
    FReportOut.reset();
    // Resets the part writer when the call ends, by return or by exception, such as a bad bound
    // thrown from CompareRecord.
    struct PartsGo
    {
        std::unique_ptr<WholeFile::Writer> &out;
        ~PartsGo() { out.reset(); }
    } partsGo{FReportOut};

    // 1. Start
    FLines.clear();
    FBufferedLines.clear();
    FSummaries.clear();
    // The first currency period is named T.Pln unless step 2 finds a currency record before the
    // range or a first-currency-set record renames it in step 6.
    auto lSummary = std::make_unique<TSummary>();
    lSummary->FMRecord.Currency.Name = T.Pln;
    // Zero means "not set yet" for these header extremes. They are filled in step 2 only from
    // reports inside the range.
    FNrFrom = FNrTo = 0;
    FDateFrom = FDateTo = 0;
    FLinesCount = 0;
    TDateTime lFromDate = 0, lToDate = 0;
    qint32 lFromNo = 0, lToNo = 0;
    // Indexes into FItems; -1 means "none" (index 0 is a record like any other).
    qsizetype lFirstIndex = -1;
    // The last index the second pass visits.
    qsizetype lLimitIndex = -1;
    // The last tax-rate change before the first report inside the range, or -1.
    qsizetype lInitialTaxIndex = -1;
    // The first daily report with CompareRecord >= 0, or -1.
    qsizetype lFirstReportIndex = -1;
    bool lHasReport = false, lClearLastSummary = false, lFirstTaxAfterCurrencyChange = false;
    bool CloseFMBodyAdded = false, lFirstTaxRecord = false;
    const qsizetype count = qsizetype(FItems.size());

    // 2. Locating the range. The nearest records of interest before i are
    // tracked on the way, so the pass stays linear.
    {
        // The latest daily report, tax change and currency record seen so far, so the range start
        // can be placed without looking back.
        qsizetype lastReport = -1, lastTax = -1, lastCurrency = -1;
        for (qsizetype i = 0; i < count; ++i) {
            const TFiscalRecord &R = FItems[size_t(i)];
            if (!IsDailyReportRecord(R.RecordType)) {
                if (R.RecordType == fmrtPTUChange)
                    lastTax = i;
                else if (R.RecordType == fmrtCurrencyChange || R.RecordType == fmrtFirstCurrencySet)
                    lastCurrency = i;
                continue;
            }
            const int r = CompareRecord(R, range);
            // The replay starts just after the previous daily report, so tax changes, resets and
            // card closings between the two reports are replayed. Example: for [R1, PTU, Reset,
            // R2] with the range starting at R2, lFirstIndex is 1.
            if (r >= 0 && lFirstIndex < 0) {
                lFirstIndex = lastReport + 1;
                lFirstReportIndex = i;
                lInitialTaxIndex = lastTax;
                if (lastCurrency >= 0)
                    lSummary->FMRecord.Currency.Name = FItems[size_t(lastCurrency)].CurrencyName;
            }
            // A report past the range ends the span at the last report before it. If even the
            // first report compared is past, lFirstIndex = lastReport+1 exceeds lLimitIndex, the
            // second pass does nothing, and the report says no data.
            if (r > 0) {
                lLimitIndex = lastReport;
                break;
            }
            if (r == 0) {
                const qint32 N = StrToInt(R.ReportNumber);
                if (FDateFrom == 0)
                    FDateFrom = R.Date;
                if (R.Date > FDateTo)
                    FDateTo = R.Date;
                if (FNrFrom == 0)
                    FNrFrom = N;
                if (N > FNrTo)
                    FNrTo = N;
            }
            lastReport = i;
        }
        // When no report lies past the range, the span runs to the last item, so trailing records
        // such as end-of-data are replayed.
        if (lLimitIndex < 0)
            lLimitIndex = count - 1;
    }

    // 3. Header
    FormatHeader(FRangeFrom, FRangeTo, FNuberRange, FDateFrom, FDateTo, FNrFrom, FNrTo);

    // 4. Rates in force: the last tax-rate change before the range, or, when
    // none precedes it, the rates the first report of the range carries.
    const qsizetype ratesIndex = lInitialTaxIndex >= 0 ? lInitialTaxIndex : lFirstReportIndex;
    // Each letter starts with its rate as if first used. In the taxi version, flat letters are
    // tracked in FlatPTUUsed and FlatTax and are removed from PTU, so they do not print as normal
    // letters.
    if (ratesIndex >= 0) {
        const RFMRecord R = FItems[size_t(ratesIndex)].record();
        AddTaxRateBody(R);
        TSummary &S = *lSummary;
        for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c) {
            const QByteArray &rate = R.PTU[c];
            const bool flat = TaxiVersion && isFlatKind(R.TaxType[c]);
            if (flat)
                S.FMRecord.Status.FlatPTUUsed[c] = SetTaxStat(rate, QByteArray(), tsUnused);
            else
                S.FMRecord.Status.PTUUsed[c] = SetTaxStat(rate, QByteArray(), tsUnused);
            if (TaxiVersion) {
                S.FlatTax[c] = flat ? rate : QByteArray();
                if (flat)
                    S.FMRecord.PTU[c].clear();
            }
            // Unused rates are not stored in PTU, but LastReportTax keeps every rate for a later
            // currency change.
            if (!flat && !IsTaxUnused(rate))
                S.FMRecord.PTU[c] = rate;
            S.LastReportTax[c] = rate;
        }
    }

    // 5. Nothing in range
    if (lFirstIndex < 0) {
        // No daily report reaches the range start, so the rate lines from step 4 are dropped and
        // only T.NoData is saved.
        FLines.clear();
        FLines.append(T.NoData);
        SaveLines(ReportFileName);
        return;
    }

    // 6. Second pass
    for (qsizetype i = lFirstIndex; i <= lLimitIndex; ++i) {
        // Once the collected text reaches ReportPartBytes it goes to writeReportPart, so a long
        // range is written in parts rather than held whole.
        if (FLines.text().size() >= ReportPartBytes)
            writeReportPart();
        const TFiscalRecord &item = FItems[size_t(i)];
        // The tax change already shown in step 4, and any earlier one it replaces, is not applied
        // a second time.
        if (lInitialTaxIndex >= 0
            && (i == lInitialTaxIndex || (item.RecordType == fmrtPTUChange && i < lInitialTaxIndex)))
            continue;
        TSummary &S = *lSummary;
        if (IsDailyReportRecord(item.RecordType)) {
            const int r = CompareRecord(item, range);
            // A report below the range inside the span drops the lines held back for it and the
            // reset count gathered so far, so those resets are not summed.
            if (r < 0) {
                FBufferedLines.clear();
                S.FMRecord.ResetCount.clear();
                continue;
            }
            if (r > 0)
                break;
        }

        const RFMRecord R = item.record();
        switch (R.RecordType) {
        case fmrtPTUChange: {
            AddTaxRateBody(R);
            // The first tax change after a currency change clears the new period's letters. Its
            // rates are then taken as first use rather than compared with the old currency's
            // rates.
            if (lFirstTaxAfterCurrencyChange) {
                lFirstTaxAfterCurrencyChange = false;
                lFirstTaxRecord = true;
                for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c) {
                    S.FMRecord.PTU[c].clear();
                    S.FMRecord.Status.PTUUsed[c] = tsUnused;
                    S.FMRecord.Status.FlatPTUUsed[c] = tsUnused;
                }
            }
            for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c) {
                const QByteArray &rate = R.PTU[c];
                const qint32 kind = R.TaxType[c];
                RFMStats &st = S.FMRecord.Status;
                if (lFirstTaxRecord) {
                    if (TaxiVersion && isFlatKind(kind))
                        st.FlatPTUUsed[c] = R.Status.FlatPTUUsed[c];
                    else
                        st.PTUUsed[c] = SetTaxStat(rate, QByteArray(), tsUnused);
                } else if (!TaxiVersion || kind < TAX_TYPE_FLAT_RATE) {
                    st.PTUUsed[c] = SetTaxStat(rate, S.FMRecord.PTU[c], st.PTUUsed[c]);
                } else if (kind == TAX_TYPE_FLAT_RATE) {
                    st.FlatPTUUsed[c] = SetTaxStat(rate, S.FlatTax[c], st.FlatPTUUsed[c]);
                }
            }
            // The first-use treatment applies to only one tax record per currency change.
            lFirstTaxRecord = false;
            for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c) {
                const QByteArray &rate = R.PTU[c];
                const qint32 kind = R.TaxType[c];
                if (TaxiVersion) {
                    // A flat letter's sale is the "R" sum, never a flat-rate letter of its own.
                    if (S.FMRecord.Status.FlatPTUUsed[c] != tsUnused && kind != TAX_TYPE_FLAT)
                        S.FlatTotalsUsed[c] = true;
                    S.FlatTax[c] = isFlatKind(kind) ? rate : QByteArray();
                    if (kind < TAX_TYPE_FLAT_RATE && !IsTaxUnused(rate) && !IsTaxFree(rate))
                        S.FMRecord.PTU[c] = rate;
                } else if (!IsTaxUnused(rate) && !IsTaxFree(rate)) {
                    S.FMRecord.PTU[c] = rate;
                }
                S.LastReportTax[c] = rate;
                // Free letters are listed once each as "A,C,"; contains(c) tests the letter byte
                // itself.
                if (IsTaxFree(rate) && !S.FMRecord.FreeRatesNames.contains(c))
                    S.FMRecord.FreeRatesNames += Letter(c) + ',';
                if (IsTaxFlat(rate))
                    S.FlatTotalsFlatUsed[c] = true;
            }
            break;
        }
        case fmrtRAMReset:
        case fmrtRAMReset2013:
            AddResetReportBody(R);
            S.FMRecord.ResetCount = IntToStrB(IntDef(S.FMRecord.ResetCount) + 1);
            break;
        case fmrtCurrencyChange: {
            // A currency change closes the current period into FSummaries and starts a new one.
            // The new period inherits the last rates, each with its first-use state, and flat
            // letters stay out of PTU.
            lFirstTaxAfterCurrencyChange = true;
            auto next = std::make_unique<TSummary>();
            for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c) {
                next->FMRecord.PTU[c] = S.LastReportTax[c];
                next->LastReportTax[c] = S.LastReportTax[c];
                next->FMRecord.Status.PTUUsed[c] = SetTaxStat(S.LastReportTax[c], QByteArray(), tsUnused);
                if (TaxiVersion) {
                    next->FlatTax[c] = S.FlatTax[c];
                    next->FMRecord.Status.FlatPTUUsed[c] = SetTaxStat(S.FlatTax[c], QByteArray(), tsUnused);
                    // A flat letter stays one in the new currency, as in the rates in force at the start.
                    if (!S.FlatTax[c].isEmpty()) {
                        next->FMRecord.PTU[c].clear();
                        next->FMRecord.Status.PTUUsed[c] = tsUnused;
                    }
                }
            }
            // A period without reports hands its resets to the next period, so they still appear
            // in the summary.
            if (S.ReportsCount == 0)
                next->FMRecord.ResetCount = S.FMRecord.ResetCount;
            FSummaries.push_back(std::move(lSummary));
            lSummary = std::move(next);
            lSummary->FMRecord.Currency.Name = R.Currency.Name;
            AddCurrencyChangeBody(R);
            lClearLastSummary = true;
            lSummary->FMRecord.FirstSale = 0;
            lSummary->FMRecord.LastSale = 0;
            break;
        }
        // A first currency setting only renames the current period.
        case fmrtFirstCurrencySet:
            S.FMRecord.Currency.Name = R.Currency.Name;
            break;
        case fmrtCloseCard:
            AddCloseCardBody(R);
            break;
        case fmrtCloseCard2013:
            AddCloseCard2013Body(R);
            break;
        case fmrtCloseCard2014_:
            AddCloseCard2014Body(R);
            break;
        case fmrtEndOfData:
            if (!CloseFMBodyAdded) {
                AddCloseFMBody(R);
                CloseFMBodyAdded = true;
            }
            break;
        default:
            // Only daily reports are summed; every other record type is ignored.
            if (!IsDailyReportRecord(R.RecordType))
                break;
            {
                RFMRecord &A = S.FMRecord;
                // A report confirms the period: it stays at closing, and the next tax change is
                // compared normally.
                lFirstTaxAfterCurrencyChange = false;
                lClearLastSummary = false;
                lHasReport = true;
                const qint32 N = StrToInt(R.ReportNumber);
                // Range covered
                if (lFromDate == 0)
                    lFromDate = R.Date;
                if (R.Date > lToDate)
                    lToDate = R.Date;
                if (lFromNo == 0)
                    lFromNo = N;
                if (N > lToNo)
                    lToNo = N;
                // Dates and numbers are tracked per currency period for the block's date and
                // number lines.
                if (A.Status.BeginDate == 0)
                    A.Status.BeginDate = R.Date;
                if (R.Date > A.Status.EndDate)
                    A.Status.EndDate = R.Date;
                if (A.Status.BeginNo == 0)
                    A.Status.BeginNo = N;
                if (N > A.Status.EndNo)
                    A.Status.EndNo = N;
                // Per letter: net sale and tax
                for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c) {
                    const QByteArray &rate = R.PTU[c];
                    const qint32 kind = R.TaxType[c];
                    // A free letter adds its gross total to TotalFree. Every other used letter is
                    // split by SplitMoney into tax and net using its rate and tax kind.
                    if (IsTaxFree(rate)) {
                        AddAmount(A.TotalFree, Curr0(R.Total[c]));
                        if (!A.FreeRatesNames.contains(c))
                            A.FreeRatesNames += Letter(c) + ',';
                    } else if (!IsTaxUnused(rate)) {
                        Currency tax, net;
                        SplitMoney(Curr0(R.Total[c]), Curr(rate), tax, net, kind);
                        // In the taxi version, flat-rate letters add to their own per-letter sums,
                        // and the flat kind adds to the single R total, keeping both out of Total
                        // and Sale.
                        if (TaxiVersion && kind == TAX_TYPE_FLAT_RATE) {
                            S.FlatTotals[c] += net;
                            S.FlatSales[c] += tax;
                            S.FlatTotalsUsed[c] = true;
                        } else if (TaxiVersion && kind == TAX_TYPE_FLAT) {
                            S.FlatRTotal += net;
                            S.FlatTotalsFlatUsed[c] = true;
                        } else {
                            AddAmount(A.Total[c], net);
                            AddAmount(A.Sale[c], tax);
                        }
                    }
                }
                // Sums over the record
                AddAmount(A.TotalTax, Curr0(R.TotalTax));
                AddAmount(A.TotalSale, Curr0(R.TotalSale));
                AddCount(A.ReceiptCount, IntDef(R.ReceiptCount));
                AddCount(A.InvoiceCount, IntDef(R.InvoiceCount));
                AddCount(A.CancelledReceiptCount, IntDef(R.CancelledReceiptCount));
                AddAmount(A.CancelledReceiptTotal, Curr0(R.CancelledReceiptTotal));
                AddAmount(A.TotalInvoiceTax, Curr0(R.TotalInvoiceTax));
                AddAmount(A.TotalInvoiceSale, Curr0(R.TotalInvoiceSale));
                if (PharmacyVersion) {
                    AddAmount(A.Charge, Curr0(R.Charge));
                    AddInt(A.PricingCount, R.PricingCount);
                    AddInt(A.CanceledPricingCount, R.CanceledPricingCount);
                }
                if (TicketVersion) {
                    AddAmount(A.SaleWithoutTax, Curr0(R.SaleWithoutTax));
                    AddInt(A.NormalTicketsCount, R.NormalTicketsCount);
                    AddInt(A.DiscountTicketsWithRefoundCount, R.DiscountTicketsWithRefoundCount);
                    AddInt(A.DiscountTicketsWithoutRefoundCount, R.DiscountTicketsWithoutRefoundCount);
                    AddInt(A.ForeginTicketsCount, R.ForeginTicketsCount);
                }
                // Changes of the goods database ("TAK" and the like count once)
                if (!R.DBChangeCount.isEmpty())
                    AddCount(A.DBChangeCount, IntDef(R.DBChangeCount, 1));
                // Invoices per letter
                for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c) {
                    const QByteArray &rate = R.PTU[c];
                    if (IsTaxFree(rate)) {
                        AddAmount(A.TotalInvoiceFree, Curr0(R.TotalInvoice[c]));
                    } else if (!IsTaxUnused(rate)) {
                        Currency tax, net;
                        SplitMoney(Curr0(R.TotalInvoice[c]), Curr(rate), tax, net, R.TaxType[c]);
                        AddAmount(A.TotalInvoice[c], net);
                        AddAmount(A.InvoiceSale[c], tax);
                    }
                }
                // Sale times start with version 1: the first sale comes from the first report that
                // has one, the last from the latest report with a non-zero value.
                if (DailyReportVersion >= 1) {
                    if (A.FirstSale == 0)
                        A.FirstSale = R.FirstSale;
                    if (R.LastSale != 0)
                        A.LastSale = R.LastSale;
                }
                // When the last item of all is a report and the device is closed, the closing
                // body, dated with that report, comes before the report's own body.
                if (i == count - 1 && IsClosed && !CloseFMBodyAdded) {
                    A.Date = R.Date;
                    AddCloseFMBody(A);
                    CloseFMBodyAdded = true;
                }
                // The body is added first, then the lines held back with it, and then the report
                // is flushed.
                AddDailyReportBody(R, false, A.Currency.Name);
                ++S.ReportsCount;
                CopyBufferedLines();
                FlushLastDailyReport();
            }
            break;
        }
    }

    // 7. Closing (what was printed goes, parts written too, where the report
    // says no data or keeps the summary only)
    if (!lHasReport) {
        // Nothing was replayed, so every collected line and every written part is dropped, and
        // only T.NoData is saved.
        FLines.clear();
        FReportOut.reset();
        FLines.append(T.NoData);
        SaveLines(ReportFileName);
        return;
    }
    if (!aFullData) {
        // Summary only: record bodies and parts already written are dropped, and the summary
        // starts on empty lines.
        FLines.clear();
        FReportOut.reset();
    }
    FSummaries.push_back(std::move(lSummary));
    if (lClearLastSummary && FSummaries.size() > 1)
        FSummaries.pop_back();
    AddSummaryReportBody(lFromDate, lToDate, lFromNo, lToNo);
    // More than ten resets adds the reset-limit notice.
    if (FClearCount > 10) {
        AddCenterLine(T.ResetLimit);
        AddUnderline();
    }
    FLines.append(QByteArray());
    // The fiscal number is printed as its first three characters, a space, then the rest.
    AddCenterLine(FiscalNo.left(3) + ' ' + FiscalNo.mid(3));
    saveReport();
}

void TDailyReportFormatter::SaveAll(const QString &aDirName, bool aFullData)
{
    FDirName = aDirName;
    // Empty bounds put every daily report in range, then the per-report files are written to
    // FDirName.
    PeriodicalReport(false, QByteArray(), QByteArray(), aFullData);
    SaveAllItems();
}

namespace {

// The file of daily report aNo in aDir.
QString dailyFileName(const QString &aDir, qint32 aNo)
{
    // ZeroPad gives "0007.txt" for report 7. It is appended to aDir without a separator, so aDir
    // must already end with one.
    return aDir + ZeroPad(aNo, 4) + QStringLiteral(".txt");
}

} // namespace

void TDailyReportFormatter::SaveAllItems()
{
    // The pass started by BeginDailyTexts is used only if the directory and text configuration
    // still match. Otherwise it is discarded here and rebuilt from the first item.
    std::unique_ptr<DailyTexts> begun = std::move(FDailyTexts);
    if (begun && begun->dir == FDirName && begun->config == textConfig()) {
        // The texts built while the records came stay; the rest follows on
        // the pass's own lines (the periodic report's are done with).
        swapLineState(begun->held);
        runDailyTexts(*begun, qsizetype(FItems.size()));
        return;
    }
    // The daily texts start afresh: what the periodic report held back (a
    // reset after the last report in its range) belongs to no daily report.
    DailyTexts pass;
    pass.dir = FDirName;
    // Without an earlier pass, files go through DailyFileSink.
    pass.sink = DailyFileSink;
    swapLineState(pass.held);
    runDailyTexts(pass, qsizetype(FItems.size()));
}

void TDailyReportFormatter::BeginDailyTexts(const QString &aDirName,
                                            std::function<void(const QString &, const QByteArray &)> aSink)
{
    FDailyTexts = std::make_unique<DailyTexts>();
    FDailyTexts->dir = aDirName;
    FDailyTexts->sink = std::move(aSink);
    // The configuration snapshot is what SaveAllItems later compares to decide whether this pass
    // can be reused.
    FDailyTexts->config = textConfig();
}

void TDailyReportFormatter::AdvanceDailyTexts()
{
    // The last item stays: whether it is the last of all decides its text.
    if (!FDailyTexts || FDailyTexts->next >= qsizetype(FItems.size()) - 1)
        return;
    try {
        DailyTexts &pass = *FDailyTexts;
        // The pass's line state is swapped in, and the guard swaps it back on every exit, so the
        // formatter's own lines are left as they were.
        swapLineState(pass.held);
        const auto back = qScopeGuard([&] { swapLineState(pass.held); });
        // Stopping before the last item also means runDailyTexts does not close a trailing report
        // 0 here.
        runDailyTexts(pass, qsizetype(FItems.size()) - 1);
    } catch (const std::exception &) {
        // A record the texts cannot be built from fails SaveAll, as it
        // would have without this pass: SaveAll builds them all again.
        FDailyTexts.reset();
    }
}

void TDailyReportFormatter::DropDailyTexts()
{
    FDailyTexts.reset();
}

void TDailyReportFormatter::swapLineState(LineState &aState)
{
    // Exchanges every line-building member with the saved state; a second call restores both.
    std::swap(FLines, aState.lines);
    std::swap(FBufferedLines, aState.buffered);
    std::swap(FUnderlined, aState.underlined);
    std::swap(FBufferedUnderlined, aState.bufferedUnderlined);
    std::swap(FFirstRates, aState.firstRates);
    std::swap(FReportWaiting, aState.reportWaiting);
    std::swap(FLinesCount, aState.linesCount);
    std::swap(FLastCRC, aState.lastCRC);
}

// A daily report text is written once: at its footer, or, for report number 0
// (which has no footer), when the next report or the end of the data closes it.
void TDailyReportFormatter::closeDailyText(DailyTexts &aPass)
{
    // Numbered reports were already saved at their footer, so only report 0 is written here.
    // Either way the lines are cleared and the text marked closed.
    if (!aPass.open)
        return;
    if (aPass.no == 0)
        saveDailyFile(dailyFileName(aPass.dir, aPass.no), aPass.sink);
    FLines.clear();
    aPass.no = 0;
    aPass.open = false;
}

// The items from aPass.next up to aEnd; at the end of the items the text
// still open is closed.
void TDailyReportFormatter::runDailyTexts(DailyTexts &aPass, qsizetype aEnd)
{
    const ReportTexts &T = ReportTexts::get();
    const qsizetype count = qsizetype(FItems.size());
    for (qsizetype i = aPass.next; i < aEnd; ++i) {
        // next is stored before the item is handled, so it always points just past the last item
        // looked at.
        aPass.next = i + 1;
        const TFiscalRecord &item = FItems[size_t(i)];
        // Only what this pass prints is unpacked.
        if (!IsDailyReportRecord(item.RecordType) && item.RecordType != fmrtRAMReset
            && item.RecordType != fmrtRAMReset2013 && item.RecordType != fmrtCurrencyChange) {
            // The end-of-data record closes an open text, so report 0 is written before it.
            if (item.RecordType == fmrtEndOfData)
                closeDailyText(aPass);
            continue;
        }
        const RFMRecord R = item.record();
        if (IsDailyReportRecord(R.RecordType)) {
            // Each daily report first closes the previous text, which clears FLines for this one.
            closeDailyText(aPass);
            if (i == count - 1 && IsClosed && !aPass.closeFMBodyAdded) {
                AddCloseFMBody(R);
                aPass.closeFMBodyAdded = true;
            }
            aPass.no = StrToInt(R.ReportNumber);
            AddValueLine(T.Nip + NIP, QByteArray());
            AddValueLine(DateText(R.Date), QByteArray());
            AddUnderline();
            AddCenterLine(T.DailyTitle);
            ++FLinesCount;
            AddUnderline();
            // Card closings recorded since the previous daily report are printed in this report's
            // text. The first report a pass meets has no previous one and gets none.
            if (aPass.lastDailyReport >= 0) {
                for (qsizetype k = aPass.lastDailyReport + 1; k < i; ++k) {
                    const TFMRecordType kind = FItems[size_t(k)].RecordType;
                    if (kind == fmrtCloseCard)
                        AddCloseCardBody(FItems[size_t(k)].record());
                    else if (kind == fmrtCloseCard2013)
                        AddCloseCard2013Body(FItems[size_t(k)].record());
                    else if (kind == fmrtCloseCard2014_)
                        AddCloseCard2014Body(FItems[size_t(k)].record());
                }
            }
            // Currency changes recorded since the previous report are printed with this one, then
            // forgotten.
            AddDailyReportBody(R, true, R.Currency.Name, &aPass.currencies);
            CopyBufferedLines();
            FlushLastDailyReport();
            aPass.currencies.clear();
            aPass.open = true;
            // A numbered report ends with two blank centred lines and the fiscal number and is
            // saved at once. Report 0 stays open until closeDailyText.
            if (aPass.no != 0) {
                AddCenterLine(QByteArray()); // LineLen div 2 blanks
                AddCenterLine(QByteArray());
                AddCenterLine(FiscalNo);
                saveDailyFile(dailyFileName(aPass.dir, aPass.no), aPass.sink);
            }
            aPass.lastDailyReport = i;
        } else if (R.RecordType == fmrtRAMReset || R.RecordType == fmrtRAMReset2013) {
            AddResetReportBody(R);
        } else if (R.RecordType == fmrtCurrencyChange) {
            // Currency changes are only collected here; they are printed with the next daily
            // report.
            aPass.currencies.append(CurrencyInfo{R.Currency.Name, R.Currency.RecordDate});
        }
    }
    // A report 0 at the very end is not lost either.
    if (aEnd == count && aPass.open && aPass.no == 0)
        closeDailyText(aPass);
}

// ---- Sales summary ----

void TDailyReportFormatter::SummaryTaxiTotals(const TSummary &S)
{
    const ReportTexts &T = ReportTexts::get();
    const RFMRecord &A = S.FMRecord;
    // The period's letters fall into a normal group and a flat-rate group, each with a letter list
    // such as "A,B," whose trailing comma is removed later.
    Currency flatSale, normalSale, flatTax, normalTax;
    QByteArray flatList, normalList, flatTaxList, normalTaxList;
    int flatLetters = 0;
    for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c) {
        const TTaxState used = A.Status.PTUUsed[c];
        // Letters used neither normally nor as flat-rate sums add nothing.
        if (used == tsUnused && !S.FlatTotalsUsed[c])
            continue;
        if (S.FlatTotalsUsed[c]) {
            flatSale += S.FlatTotals[c];
            flatList += Letter(c) + "R,";
        }
        if (used != tsUnused) {
            normalSale += Curr0(A.Total[c]);
            normalList += Letter(c) + ',';
        }
        if (S.FlatTotalsUsed[c]) {
            flatTaxList += Letter(c) + "R,";
            flatTax += S.FlatSales[c];
            ++flatLetters;
        }
        if (!ParseTextTaxDesc3(used, Letter(c)).isEmpty()) {
            normalTaxList += Letter(c) + ',';
            normalTax += Curr0(A.Sale[c]);
        }
    }
    // Free letters are added to the normal list, and the list is rebuilt in letter order without
    // repeats: "B," plus "A,B," becomes "A,B,".
    if (!A.FreeRatesNames.isEmpty()) {
        normalList += A.FreeRatesNames;
        normalSale += Curr0(A.TotalFree);
        QByteArray sorted;
        for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c)
            if (normalList.contains(c))
                sorted += Letter(c) + ',';
        normalList = sorted;
    }
    flatList = withoutLastChar(flatList);
    normalList = withoutLastChar(normalList);
    flatTaxList = withoutLastChar(flatTaxList);
    normalTaxList = withoutLastChar(normalTaxList);
    AddValueLine(T.TaxSum + normalTaxList, normalTax);
    // A flat tax line is printed only when more than one letter has flat-rate sums, or in report
    // version 3.
    if (flatLetters > 1 || DailyReportVersion == 3)
        AddValueLine(T.TaxSum + flatTaxList, flatTax);
    AddUnderline();
    const QByteArray &cur = A.Currency.Name;
    // With flat or R sales, the amount due is split into one line per group. Otherwise a single
    // line uses the period's TotalSale.
    if (flatSale > Currency() || S.FlatRTotal > Currency()) {
        AddValueLine(T.DueList + normalList, cur + ' ' + Money(normalSale + normalTax));
        if (flatSale > Currency())
            AddValueLine(T.DueList + flatList, cur + ' ' + Money(flatSale + flatTax));
        if (S.FlatRTotal > Currency())
            AddValueLine(T.DueList + 'R', cur + ' ' + Money(S.FlatRTotal));
    } else {
        AddValueLine(T.DueList + normalList, cur + ' ' + Money(Curr(A.TotalSale)));
    }
}

void TDailyReportFormatter::AddSummaryReportBody(TDateTime aFromDate, TDateTime aToDate, qint32 aFromNo,
                                                 qint32 aToNo)
{
    const ReportTexts &T = ReportTexts::get();
    const qint32 Ver = DailyReportVersion;

    // 1, 2. Title and range
    if (LineLen >= 22) {
        AddCenterLine(T.SummaryTitle);
    } else {
        AddCenterLine(T.SummaryTitle1);
        AddCenterLine(T.SummaryTitle2);
    }
    AddUnderline();
    AddValueLine(T.SummaryDates, DateText(aFromDate) + ' ' + DateText(aToDate));
    AddValueLine(T.SummaryNumbers, TwoNumbers(aFromNo, aToNo));
    AddUnderline();

    // 3. One block per currency period
    bool lValidEmptyReports = false;
    qint64 ResetCount = 0;
    qint64 DBChangesCount = 0;
    for (const auto &sp : FSummaries) {
        const TSummary &S = *sp;
        const RFMRecord &A = S.FMRecord;
        if (S.ReportsCount == 0) {
            if (lValidEmptyReports) {
                AddValueLine(T.PeriodCurrency, A.Currency.Name);
                AddCenterLine(T.NoReports);
                AddUnderline();
            }
            continue;
        }
        AddValueLine(T.PeriodCurrency, A.Currency.Name);
        lValidEmptyReports = true;
        AddValueLine(T.PeriodDates, DateText(A.Status.BeginDate) + ' ' + DateText(A.Status.EndDate));
        AddValueLine(T.PeriodNumbers, TwoNumbers(A.Status.BeginNo, A.Status.EndNo));
        AddUnderline();

        // Net sales
        const auto taxed = [&A](char c) {
            // A letter is taxed when it is used and not free; only such letters get net and
            // invoice lines.
            return A.Status.PTUUsed[c] != tsUnused && A.Status.PTUUsed[c] != tsFree;
        };
        for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c)
            if (taxed(c))
                AddValueLine(ParseTextTaxDesc4(Letter(c), false, A.TaxType[c]), Curr0(A.Total[c]));
        if (TaxiVersion) {
            bool anyFlat = false;
            for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c) {
                if (S.FlatTotalsUsed[c])
                    AddValueLine(T.SaleTaxed + c + T.FlatRateSuffix, S.FlatTotals[c]);
                anyFlat = anyFlat || S.FlatTotalsFlatUsed[c];
            }
            if (anyFlat)
                AddValueLine(T.SaleFlat, S.FlatRTotal);
        }
        // Tax-free sales, always
        const QByteArray freeNames = withoutLastChar(A.FreeRatesNames);
        AddValueLine(T.SaleFree + freeNames, Curr0(A.TotalFree));
        if (TicketVersion)
            AddValueLine(T.SaleWithoutTax, Curr0(A.SaleWithoutTax));
        // Invoices
        bool invoiceLines = AddInvoice;
        // With SkipInvoiceIfEmpty, invoice lines are left out when every letter's invoice total is
        // empty or zero.
        if (invoiceLines && SkipInvoiceIfEmpty) {
            bool allEmpty = true;
            for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c)
                if (!A.TotalInvoice[c].isEmpty() && !Curr(A.TotalInvoice[c]).isZero())
                    allEmpty = false;
            invoiceLines = !allEmpty;
        }
        if (invoiceLines) {
            for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c)
                if (taxed(c))
                    AddValueLine(T.SaleTaxed + c + T.Invoice, Curr0(A.TotalInvoice[c]));
            AddValueLine(T.SaleFree + freeNames + T.Invoice, Curr0(A.TotalInvoiceFree));
        }
        // Taxes
        for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c) {
            const QByteArray D = ParseTextTaxDesc3(A.Status.PTUUsed[c], Letter(c));
            if (!D.isEmpty())
                AddValueLine(D, Curr0(A.Sale[c]));
        }
        if (TaxiVersion) {
            for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c) {
                const QByteArray D = ParseTextTaxDesc3(A.Status.FlatPTUUsed[c], Letter(c) + 'R');
                if (S.FlatTotalsUsed[c] && !D.isEmpty())
                    AddValueLine(D, S.FlatSales[c]);
            }
        }
        if (invoiceLines) {
            for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c) {
                const QByteArray D = ParseTextTaxDesc3(A.Status.PTUUsed[c], Letter(c) + T.Invoice);
                if (!D.isEmpty())
                    AddValueLine(D, Curr0(A.InvoiceSale[c]));
            }
        }
        // Totals and amount due
        if (TaxiVersion) {
            SummaryTaxiTotals(S);
        } else {
            // The tax sum covers receipts and invoices together, as does the amount due.
            AddValueLine(T.TaxSumColon, Curr0(A.TotalTax) + Curr0(A.TotalInvoiceTax));
            AddUnderline();
            AddValueLine(T.Due, A.Currency.Name + ' ' + Money(Curr0(A.TotalSale) + Curr0(A.TotalInvoiceSale)));
        }
        // Counts
        AddUnderline();
        AddValueLine(T.ReceiptsCount, A.ReceiptCount);
        if (AddInvoice)
            AddValueLine(T.InvoicesCount, A.InvoiceCount);
        if (PharmacyVersion) {
            AddUnderline();
            AddValueLine(T.Charges, Curr(A.Charge));
            if (A.PricingCount > 0 || Ver >= 2)
                AddValueLine(T.PricingsCount, IntToStrB(A.PricingCount));
            if (A.CanceledPricingCount > 0)
                AddValueLine(T.CancelledPricings, IntToStrB(A.CanceledPricingCount));
        }
        // Resets and goods-database changes add up over the periods. In the taxi version or from
        // version 2 they print per period and restart at 0; otherwise they carry to step 4.
        ResetCount += IntDef(A.ResetCount);
        DBChangesCount += A.DBChangeCount == "TAK" ? 1 : IntDef(A.DBChangeCount);
        if (TaxiVersion || Ver >= 2) {
            // From version 2, a count of zero is printed as well.
            if (ResetCount > 0 || Ver >= 2) {
                AddUnderline();
                AddValueLine(T.ResetsCount, IntToStrB(ResetCount));
                ResetCount = 0;
            }
            if (DBChangesCount > 0 || Ver >= 2) {
                AddUnderline();
                AddValueLine(T.DBChangedColon, IntToStrB(DBChangesCount));
                DBChangesCount = 0;
            }
            AddUnderline();
        }
        if (IntDef(A.CancelledReceiptCount) > 0 || Ver >= 2) {
            AddUnderline();
            AddValueLine(T.CancelledValue, Money(Curr(A.CancelledReceiptTotal)));
            AddValueLine(T.CancelledCount, A.CancelledReceiptCount);
            AddUnderline();
        }
        if (Ver >= 1) {
            // A sale time of zero prints as "-".
            const auto saleDate = [](TDateTime d) { return d == 0 ? QByteArrayLiteral("-") : DateTimeText(d); };
            if (Ver >= 2) {
                AddValueLine(T.SaleStart, saleDate(A.FirstSale));
                AddValueLine(T.SaleEnd, saleDate(A.LastSale));
            } else {
                AddValueLine(T.FirstSaleDate, saleDate(A.FirstSale));
                AddValueLine(T.LastSaleDate, saleDate(A.LastSale));
                AddValueLine(T.AccountCurrency, A.Currency.Name);
            }
            AddUnderline();
        }
    }

    // 4. Totals over all periods for the devices that do not print them per period
    if (!TaxiVersion && Ver < 2) {
        if (ResetCount > 0) {
            AddUnderline();
            AddValueLine(T.ResetsCount, IntToStrB(ResetCount));
        }
        if (DBChangesCount > 0) {
            AddUnderline();
            AddValueLine(T.DBChangedColon, IntToStrB(DBChangesCount));
        }
        AddUnderline();
    }

    // 5. Tickets of the last period
    if (TicketVersion && !FSummaries.empty()) {
        // Ticket counts come from the last currency period only, summed in 64 bits.
        const RFMRecord &A = FSummaries.back()->FMRecord;
        const qint64 sum = qint64(A.NormalTicketsCount) + A.DiscountTicketsWithRefoundCount
            + A.DiscountTicketsWithoutRefoundCount + A.ForeginTicketsCount;
        AddValueLine(T.Tickets, IntToStrB(sum));
        AddValueLine(T.TicketsNormal, IntToStrB(A.NormalTicketsCount));
        AddValueLine(T.TicketsWithRefund, IntToStrB(A.DiscountTicketsWithRefoundCount));
        AddValueLine(T.TicketsNoRefund, IntToStrB(A.DiscountTicketsWithoutRefoundCount));
        AddValueLine(T.TicketsForeign, IntToStrB(A.ForeginTicketsCount));
        AddUnderline();
    }
}
