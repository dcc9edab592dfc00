// The report generator's set-up, record list, line primitives, tax split and
// the per-letter tax statistics.

#include "records/DailyReportFormatter.h"

#include "foundation/Delphi.h"
#include "foundation/Exceptions.h"
#include "records/ReportTexts.h"
#include "records/ReportValues.h"

#include "foundation/WholeFile.h"
#include "records/FMRecordFile.h"

#include <array>
#include <cstring>


using namespace ReportValues;

namespace {

// Rates the tax tests compare a letter's rate text against. fromRaw counts ten-thousandths, so
// 999900 is 99.99. RateUnused and Rate101 mean an unused letter, RateFlat a flat one, and RateFree
// and Rate100 a tax-free one.
const Currency Rate0 = Currency::fromInt(0);
const Currency Rate100 = Currency::fromInt(100);
const Currency Rate101 = Currency::fromInt(101);
const Currency RateUnused = Currency::fromRaw(999900);  // 99.99
const Currency RateFlat = Currency::fromRaw(999800);    // 99.98
const Currency RateFree = Currency::fromRaw(989900);    // 98.99

// A rate text read as an amount: whether it reads, and its value (empty,
// "mix" and unreadable texts read as nothing). A device has a handful of rate
// texts, asked about thousands of times per report: the last few plain ones
// are kept read (their reading does not depend on the regional settings).
struct RateReading
{
    bool readable = false;
    Currency value;
    const QByteArray *general = nullptr; // a text that is no plain amount, for the general reading
    // A general reading points at the caller's text instead of copying it, so it is only good
    // while that text lives; readRate hands such readings straight back and never caches them.
    bool is(Currency v) const { return general ? CompareCurrency(Latin1(*general), v) : readable && value == v; }
};

// Each thread keeps its own cache of eight readings, so no locking is needed. The slot that
// answered last is tried before the others are scanned.
RateReading readRate(const QByteArray &aText)
{
    struct Read
    {
        QByteArray text;
        RateReading reading;
    };
    thread_local std::array<Read, 8> recent;
    thread_local size_t next = 0, lastHit = 0;
    if (const Read &last = recent[lastHit]; !last.text.isNull() && last.text == aText)
        return last.reading;
    for (size_t i = 0; i < recent.size(); ++i)
        if (!recent[i].text.isNull() && recent[i].text == aText) {
            lastHit = i;
            return recent[i].reading;
        }
    // Only texts that tryPlainAmount accepts are cached. Any other text gets a general reading,
    // which runs CompareCurrency again on every is() call.
    Read r;
    if (tryPlainAmount(aText, &r.reading.readable, &r.reading.value)) {
        // A null text in a slot marks that slot as empty. A null input is therefore stored as "",
        // which still compares equal to a null text on lookup.
        r.text = aText.isNull() ? QByteArray("") : aText;
        // Slots are overwritten in turn, so the ninth new text replaces the first. The slot just
        // written becomes the one tried first.
        lastHit = next++ % recent.size();
        recent[lastHit] = r;
        return r.reading;
    }
    RateReading general;
    general.general = &aText;
    return general;
}

// The rate text read as an amount equals v.
bool rateIs(const QByteArray &aText, Currency v)
{
    return readRate(aText).is(v);
}

// Rounds num/den (den > 0) half away from zero.
qint64 divRound(__int128 num, __int128 den)
{
    const bool neg = num < 0;
    const __int128 a = neg ? -num : num;
    __int128 q = a / den;
    if ((a % den) * 2 >= den)
        ++q;
    return qint64(neg ? -q : q);
}

} // namespace

// Keeps the type, date, report number and currency name unpacked for quick access, and the whole
// record packed.
TFiscalRecord::TFiscalRecord(const RFMRecord &aRecord)
    : RecordType(aRecord.RecordType), Date(aRecord.Date), ReportNumber(aRecord.ReportNumber),
      CurrencyName(aRecord.Currency.Name), FPacked(PackFMRecord(aRecord))
{
}

// Unpacks on every call and returns by value, so changing the result leaves the stored record as
// it was.
RFMRecord TFiscalRecord::record() const
{
    return UnpackFMRecord(FPacked);
}

TDailyReportFormatter::TDailyReportFormatter() = default;
TDailyReportFormatter::~TDailyReportFormatter() = default;

// True only for the nine daily-report record types listed below.
bool TDailyReportFormatter::IsDailyReportRecord(TFMRecordType aType)
{
    switch (aType) {
    case fmrtNewDailyReport:
    case fmrtNewDailyReportWithTotals:
    case fmrtNewPhmDailyReportWithTotals:
    case fmrtNewDailyReport2013:
    case fmrtNewDailyReport2014:
    case fmrtNewPhmDailyReport2013:
    case fmrtNewPhmDailyReport2014:
    case fmrtNewDailyReport2017:
    case fmrtNewPhmDailyReport2017:
        return true;
    default:
        return false;
    }
}

// Empties the record list, both line lists and the RAM-reset count. The header range and the
// underline flags are left as they are.
void TDailyReportFormatter::Init()
{
    FLinesCount = 0;
    FItems.clear();
    FLines.clear();
    FBufferedLines.clear();
    FClearCount = 0;
    FDailyTexts.reset();
}

// Every record is stored, RAM resets included; both reset types are also counted in FClearCount.
void TDailyReportFormatter::Add(const RFMRecord &aRecord)
{
    if (aRecord.RecordType == fmrtRAMReset || aRecord.RecordType == fmrtRAMReset2013)
        ++FClearCount;
    FItems.emplace_back(aRecord);
}

// Keeps the requested range and zeroes the covered dates and numbers, so they start empty for this
// range.
void TDailyReportFormatter::AddHeader(const QByteArray &aRangeFrom, const QByteArray &aRangeTo, bool aNumbers)
{
    FRangeFrom = aRangeFrom;
    FRangeTo = aRangeTo;
    FNuberRange = aNumbers;
    FDateFrom = 0;
    FDateTo = 0;
    FNrFrom = 0;
    FNrTo = 0;
}

void TDailyReportFormatter::FormatHeader(const QByteArray &aRangeFrom, const QByteArray &aRangeTo, bool aNumbers,
                                         TDateTime aDateFrom, TDateTime aDateTo, qint32 aNrFrom, qint32 aNrTo)
{
    const ReportTexts &T = ReportTexts::get();
    AddValueLine(T.Nip + NIP, QByteArray());
    // A PrintDate of 0 means none was set, and today's date is printed instead.
    AddValueLine(DateText(PrintDate != 0 ? PrintDate : DateTime::today()), QByteArray());
    AddUnderline();
    AddCenterLine(T.PeriodicTitle);
    // A range of numbers joins the two texts with nothing between them, while a range of dates
    // puts a space between them.
    if (aNumbers)
        AddValueLine(T.RangeNumbers, aRangeFrom + aRangeTo);
    else
        AddValueLine(T.RangeDates, aRangeFrom + ' ' + aRangeTo);
    AddValueLine(T.CoversDates, DateText(aDateFrom) + ' ' + DateText(aDateTo));
    AddValueLine(T.CoversNumbers, TwoNumbers(aNrFrom, aNrTo));
    if (DailyReportVersion >= 2)
        FLinesCount += 4;
    // The next rate block is treated as the first, and no report is waiting.
    FFirstRates = true;
    FReportWaiting = false;
}

// Folds each letter's rate from this change record into the record's own running statistics.
void TDailyReportFormatter::AddTaxChange(RFMRecord &aRecord)
{
    RFMStats &st = aRecord.Status;
    for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c) {
        const qint32 kind = aRecord.TaxType[c];
        const QByteArray &rate = aRecord.PTU[c];
        // Letters that are not taximeter flat kinds update the general statistics, and flat-rate
        // and flat letters update the flat ones; any other kind is left untouched.
        if (!TaxiVersion || kind < TAX_TYPE_FLAT_RATE) {
            st.PTUStat[c] = SetTaxStat(rate, st.PTUStat[c]);
            // The state update runs after the text update and gets the freshly merged text. With a
            // stat of "23" and a new rate of "8", the text becomes Mix, and a tsTax state then
            // compares "8" with Mix and turns to tsMix.
            st.PTUUsed[c] = SetTaxStat(rate, st.PTUStat[c], st.PTUUsed[c]);
        } else if (kind == TAX_TYPE_FLAT_RATE || kind == TAX_TYPE_FLAT) {
            st.FlatPTUStat[c] = SetTaxStat(rate, st.FlatPTUStat[c]);
            st.FlatPTUUsed[c] = SetTaxStat(rate, st.FlatPTUStat[c], st.FlatPTUUsed[c]);
        }
    }
}

// ---- Line primitives ----

void TDailyReportFormatter::AddLine(QByteArrayView aLine, bool aBuffered)
{
    (aBuffered ? FBufferedLines : FLines).append(aLine);
    // A new buffered line means the buffer no longer ends with a separator. FUnderlined is left to
    // the callers.
    if (aBuffered)
        FBufferedUnderlined = false;
}

void TDailyReportFormatter::AddUnderline(bool aBuffered)
{
    // FUnderlined is shared by both lists, so two separators never follow one another, whichever
    // list they go to.
    if (FUnderlined)
        return;
    // One separator text shared by every separator line of this width.
    if (FUnderline.size() != qMax(LineLen, 0))
        FUnderline = QByteArray(qMax(LineLen, 0), '~');
    // The separator text is rebuilt only when LineLen changes, and a negative LineLen gives an
    // empty line.
    AddLine(FUnderline, aBuffered);
    FUnderlined = true;
    if (aBuffered)
        FBufferedUnderlined = true;
}

void TDailyReportFormatter::AddCenterLine(const QByteArray &aLine, bool aBuffered)
{
    // With LineLen 40 and an 11-character text, pad is 29/2 = 14. A text as long as the line or
    // longer goes in unpadded.
    const qsizetype pad = (qsizetype(LineLen) - aLine.size()) / 2;
    if (pad > 0) {
        (aBuffered ? FBufferedLines : FLines).appendPadded(pad, aLine);
        if (aBuffered)
            FBufferedUnderlined = false;
    } else {
        AddLine(aLine, aBuffered);
    }
    FUnderlined = false;
}

void TDailyReportFormatter::AddValueLine(const QByteArray &aDescription, const QByteArray &aValue, bool aBuffered)
{
    AddValueLine(aDescription, QByteArrayView(aValue), aBuffered);
}

void TDailyReportFormatter::AddValueLine(const QByteArray &aDescription, QByteArrayView aValue, bool aBuffered)
{
    // With LineLen 40, a 10-character description and an 8-character value, the gap is 22. When
    // the two together are too long, they are joined with no gap and the line runs past the width.
    const qsizetype gap = qMax(qsizetype(LineLen) - aValue.size() - aDescription.size(), qsizetype(0));
    (aBuffered ? FBufferedLines : FLines).appendJoined(aDescription, gap, aValue);
    if (aBuffered)
        FBufferedUnderlined = false;
    FUnderlined = false;
}

void TDailyReportFormatter::AddValueLine(const QByteArray &aDescription, Currency aValue, bool aBuffered)
{
    // The amount is formatted into a stack buffer of MoneyCharsMax characters, so no heap text is
    // built for it.
    char money[MoneyCharsMax];
    const qsizetype size = MoneyChars(aValue, money);
    AddValueLine(aDescription, QByteArrayView(money, size), aBuffered);
}

void TDailyReportFormatter::CopyBufferedLines()
{
    // An empty buffer changes nothing, FUnderlined included.
    if (FBufferedLines.isEmpty())
        return;
    FLines.append(FBufferedLines);
    FBufferedLines.clear();
    // The main list now ends as the buffer did, so the next AddUnderline follows the buffer's last
    // line.
    FUnderlined = FBufferedUnderlined;
}

void TDailyReportFormatter::writeReportPart()
{
    QString error = QStringLiteral("brak nazwy pliku");
    // The writer is opened on the first part only. FReportOut is set only after the open succeeds,
    // so a failed open throws and leaves it null.
    if (!FReportOut) {
        auto out = std::make_unique<WholeFile::Writer>(ReportFileName);
        if (ReportFileName.isEmpty() || !out->open(&error))
            throw EFileError(QStringLiteral("Nie można zapisać pliku raportu %1: %2").arg(ReportFileName, error));
        FReportOut = std::move(out);
    }
    if (!FReportOut->write(FLines.text(), &error))
        throw EFileError(QStringLiteral("Nie można zapisać pliku raportu %1: %2").arg(ReportFileName, error));
    // Lines already written are dropped, so the next part holds only what is added after this
    // call.
    FLines.truncate();
}

void TDailyReportFormatter::saveReport()
{
    // When no part has been written, the whole report goes out in one write.
    if (!FReportOut) {
        SaveLines(ReportFileName);
        return;
    }
    writeReportPart();
    QString error;
    const bool ok = FReportOut->commit(&error);
    // The writer is dropped before any error is thrown, so a later report opens a new file.
    FReportOut.reset();
    if (!ok)
        throw EFileError(QStringLiteral("Nie można zapisać pliku raportu %1: %2").arg(ReportFileName, error));
}

void TDailyReportFormatter::saveDailyFile(
    const QString &aFileName, const std::function<void(const QString &, const QByteArray &)> &aSink) const
{
    // With a sink, the caller receives the name and the text, and no file is written here.
    if (aSink)
        aSink(aFileName, FLines.text());
    else
        SaveLines(aFileName);
}

void TDailyReportFormatter::SaveLines(const QString &aFileName) const
{
    QString error = QStringLiteral("brak nazwy pliku");
    if (aFileName.isEmpty() || !WholeFile::write(aFileName, FLines.text(), &error))
        throw EFileError(QStringLiteral("Nie można zapisać pliku raportu %1: %2").arg(aFileName, error));
}

// ---- Amounts and rate texts ----

void TDailyReportFormatter::SplitMoney(Currency aTotal, Currency aTaxRate, Currency &aTax, Currency &aTaxValue,
                                       qint32 aTaxType) const
{
    // The split is exact on the integer amounts (ten-thousandths), rounded to
    // whole grosze half away from zero, so a half grosz never falls the wrong way.
    const __int128 base = __int128(Rate100.raw()) + aTaxRate.raw(); // (100 + rate) in ten-thousandths
    // Taximeter flat letters, the free rates 98.99 and 100, and a rate of -100 (base 0) give no
    // tax: the whole total becomes the net value.
    if ((TaxiVersion && aTaxType == TAX_TYPE_FLAT) || aTaxRate == RateFree || aTaxRate == Rate100 || base == 0) {
        // Flat letters and tax-free rates carry no tax; a rate of -100% would
        // divide by zero and is no rate at all.
        aTax = Currency();
        aTaxValue = aTotal;
        return;
    }
    if (NewTaxCalc) {
        // tax = total * rate / (100 + rate), in grosze (100 ten-thousandths)
        aTax = Currency::fromRaw(divRound(__int128(aTotal.raw()) * aTaxRate.raw(), base * 100) * 100);
        aTaxValue = aTotal - aTax;
    } else {
        // net = total * 100 / (100 + rate)
        aTaxValue = Currency::fromRaw(divRound(__int128(aTotal.raw()) * Rate100.raw(), base * 100) * 100);
        aTax = aTotal - aTaxValue;
    }
}

// Any character up to 0x20 counts as blank, and an empty text is blank.
bool TDailyReportFormatter::IsValueEmpty(const QByteArray &aText)
{
    // Blank when Trim would leave nothing.
    for (const char c : aText)
        if (uchar(c) > 0x20)
            return false;
    return true;
}

bool TDailyReportFormatter::IsTaxUnused(const QByteArray &aText)
{
    if (IsValueEmpty(aText))
        return true;
    const RateReading r = readRate(aText);
    return r.is(RateUnused) || r.is(Rate101);
}

bool TDailyReportFormatter::IsTaxFlat(const QByteArray &aText)
{
    return rateIs(aText, RateFlat);
}

bool TDailyReportFormatter::IsTaxFree(const QByteArray &aText)
{
    const RateReading r = readRate(aText);
    return r.is(RateFree) || r.is(Rate100);
}

bool TDailyReportFormatter::IsTaxZero(const QByteArray &aText)
{
    return rateIs(aText, Rate0);
}

QByteArray TDailyReportFormatter::ParseTaxRate(const QByteArray &aTax, bool aToText, qint32 aTaxType) const
{
    if (!aToText)
        return IsTaxUnused(aTax) ? QByteArray() : aTax;
    const ReportTexts &T = ReportTexts::get();
    // Only an empty text stops here; blank texts go on to the checks below.
    if (aTax.isEmpty())
        return QByteArray();
    if (TaxiVersion && aTaxType == TAX_TYPE_FLAT)
        return T.Ryczalt;
    // Free is checked before unused, so a rate that passed both tests would print as free.
    if (IsTaxFree(aTax))
        return T.FreeRate;
    if (IsTaxUnused(aTax))
        return QByteArray();
    return Money(GetLastCurr(Latin1(aTax))) + '%';
}

// A sale line's description: the prefix, the letter (or tax name) and the
// invoice mark; a taximeter's flat-rate letter gets its suffix, and its flat
// letter one fixed description.
QByteArray TDailyReportFormatter::SaleDescription(const QByteArray &aPrefix, const QByteArray &aName,
                                                  bool aInvoice, qint32 aTaxType) const
{
    const ReportTexts &T = ReportTexts::get();
    QByteArray r = aPrefix + aName;
    if (aInvoice)
        r += T.Invoice;
    if (TaxiVersion) {
        // For a flat letter, the whole description is replaced, dropping the prefix, the letter
        // and the invoice mark.
        if (aTaxType == TAX_TYPE_FLAT_RATE)
            r += T.FlatRateSuffix;
        else if (aTaxType == TAX_TYPE_FLAT)
            r = T.SaleFlat;
    }
    return r;
}

QByteArray TDailyReportFormatter::ParseTextTaxDesc1(const QByteArray &aRate, const QByteArray &aLetter,
                                                    bool aInvoice, qint32 aTaxType) const
{
    const ReportTexts &T = ReportTexts::get();
    // A free rate gets the SaleFree prefix, and every other rate gets SaleTaxed.
    return SaleDescription(IsTaxFree(aRate) ? T.SaleFree : T.SaleTaxed, aLetter, aInvoice, aTaxType);
}

QByteArray TDailyReportFormatter::ParseTextTaxDesc2(const QByteArray &aRate, const QByteArray &aLetter,
                                                    qint32 aTaxType) const
{
    const ReportTexts &T = ReportTexts::get();
    // Free rates drop the PTU prefix; for example, a taxed letter A gives PtuPrefix + "A".
    QByteArray r = (IsTaxFree(aRate) ? QByteArray() : T.PtuPrefix) + aLetter;
    if (TaxiVersion) {
        if (aTaxType == TAX_TYPE_FLAT_RATE)
            r += T.FlatRateSuffix;
        else if (aTaxType == TAX_TYPE_FLAT)
            r = QByteArrayLiteral("R");
    }
    return r;
}

QByteArray TDailyReportFormatter::ParseTextTaxDesc3(TTaxState aState, const QByteArray &aLetter)
{
    // A mixed letter gets a trailing '+'. Unused and free letters, and any value outside the named
    // states, give an empty description.
    switch (aState) {
    case tsTax:
    case tsZero:
        return ReportTexts::get().TaxAmount + aLetter;
    case tsMix:
        return ReportTexts::get().TaxAmount + aLetter + '+';
    default: // tsUnused, tsFree
        return QByteArray();
    }
}

QByteArray TDailyReportFormatter::ParseTextTaxDesc4(const QByteArray &aTaxName, bool aInvoice,
                                                    qint32 aTaxType) const
{
    // Always uses the SaleTaxed prefix, whatever the rate.
    return SaleDescription(ReportTexts::get().SaleTaxed, aTaxName, aInvoice, aTaxType);
}

QByteArray TDailyReportFormatter::GetPTUShortName(char aLetter, qint32 aTaxType) const
{
    // A taximeter flat-rate letter B gives PtuPrefix + "BR", and a flat letter gives just "R".
    QByteArray r = ReportTexts::get().PtuPrefix + aLetter;
    if (TaxiVersion) {
        if (aTaxType == TAX_TYPE_FLAT_RATE)
            r += 'R';
        else if (aTaxType == TAX_TYPE_FLAT)
            r = QByteArrayLiteral("R");
    }
    return r;
}

QByteArray TDailyReportFormatter::BuildLetersList(qint32 aSign, const QByteArray &aSuffix)
{
    QByteArray r;
    // Bits 0 to 6 stand for letters A to G, and higher bits are ignored. An aSign of 5 with suffix
    // "x" gives "Ax,Cx".
    for (int bit = 0; bit < 7; ++bit) {
        if (!(aSign & (1 << bit)))
            continue;
        if (!r.isEmpty())
            r += ',';
        r += char('A' + bit);
        r += aSuffix;
    }
    return r;
}

// ---- Statistics ----

QByteArray TDailyReportFormatter::GetPTUStat(const RFMRecord &aRecord, char aPTU, bool aTaxi)
{
    // aTaxi selects the flat statistics instead of the general ones.
    return aTaxi ? aRecord.Status.FlatPTUStat[aPTU] : aRecord.Status.PTUStat[aPTU];
}

void TDailyReportFormatter::SetPTUStat(RFMRecord &aRecord, char aLetter, const QByteArray &aValue)
{
    // Writes only the general statistics; the flat ones are never touched here.
    aRecord.Status.PTUStat[aLetter] = aValue;
}

TTaxState TDailyReportFormatter::SetTaxStat(const QByteArray &aTax, const QByteArray &aPrevTax, TTaxState aPrevState)
{
    const bool unused = IsTaxUnused(aTax);
    const bool free = IsTaxFree(aTax);
    const bool zero = IsTaxZero(aTax);
    // Once a letter is mixed, it stays mixed. An unused letter ignores flat and unused rates. A
    // free letter becomes taxed or zero on its first real rate.
    switch (aPrevState) {
    case tsUnused:
        if (unused || IsTaxFlat(aTax))
            return tsUnused;
        if (free)
            return tsFree;
        return zero ? tsZero : tsTax;
    case tsTax:
        // The rates are compared as text, not as amounts. Unused and free rates never make a taxed
        // letter mixed.
        return (!unused && !free && aTax != aPrevTax) ? tsMix : tsTax;
    case tsFree:
        if (unused || free)
            return tsFree;
        return zero ? tsZero : tsTax;
    case tsMix:
        return tsMix;
    case tsZero:
        // A zero letter becomes mixed only on a rate that is not unused, free or zero.
        return (!unused && !free && !zero) ? tsMix : tsZero;
    }
    return aPrevState; // a value no state has (a damaged file): left as it is
}

QByteArray TDailyReportFormatter::SetTaxStat(const QByteArray &aTax, const QByteArray &aPrevTax)
{
    // For the comparison only, a rate of "0" counts as tax-free.
    static const QByteArray Zero = QByteArrayLiteral("0");
    static const QByteArray Free = QByteArrayLiteral("98.99");
    // Only an exact "0" is swapped, and the swap is used only for the comparison: the caller's own
    // text is what gets returned.
    const QByteArray &tax = aTax == Zero ? Free : aTax;
    const QByteArray &prev = aPrevTax == Zero ? Free : aPrevTax;
    // After an unused or free rate, the new text simply takes over. For example, a previous "0"
    // counts as free, so a new "23" gives "23".
    if (IsTaxUnused(prev) || IsTaxFree(prev))
        return aTax;
    if (tax == prev)
        return aTax;
    // Two different real rates give the Mix text. For example, a previous "23" and a new "0" (read
    // as "98.99") give Mix.
    return ReportTexts::get().Mix;
}
