// Daily reports read back from the electronic copy.
#include "records/DailyReportExtractor.h"

#include "foundation/CodePage.h"
#include "foundation/Common.h"
#include "foundation/Delphi.h"
#include "foundation/RegionalFormat.h"
#include "printer/FMRecord.h"
#include "records/ECopyMarkers.h"

namespace {

using Lines = QList<QByteArray>;

// Every path in this file that cannot find or read a daily report ends here, so callers see one
// message for a missing report, an unreadable rate table and an unreadable sales section alike.
[[noreturn]] void wrongFormat()
{
    throw Exception(QStringLiteral("Błędny format pliku"));
}

// A line of the list; a read past the end raises instead of reading on.
const QByteArray &at(const Lines &lines, qsizetype k)
{
    // The loops of ParseTaxRates, ParseSale and ParseDailyReportText have no end test of their
    // own; running off the list ends them through this throw.
    if (k < 0 || k >= lines.size())
        throw ERangeError(QStringLiteral("List index out of bounds (%1)").arg(k));
    return lines.at(k);
}

// Labels with Polish letters are written as UTF-16 and converted once to Windows-1250, so they can
// be matched against the file's raw bytes.
QByteArray cp(const char16_t *text)
{
    return toCp1250(QString::fromUtf16(text));
}

// Titles printed with blanks between letters are matched this way, e.g. "Z M I A N A" becomes
// "ZMIANA".
QByteArray withoutBlanks(const QByteArray &s)
{
    QByteArray out = s;
    out.replace(' ', QByteArray());
    return out;
}

// The seven rate letters A to G that the record's per-letter tables hold.
bool isTaxLetter(char c)
{
    return c >= 'A' && c <= 'G';
}

// The character at a 1-based position, '\0' past the end.
char charAt(const QByteArray &s, qsizetype pos)
{
    // Returning '\0' for a short line lets isTaxLetter reject it without a range error.
    return pos >= 1 && pos <= s.size() ? s.at(pos - 1) : '\0';
}

QByteArray lastInt(const QByteArray &line)
{
    // The number is returned as text, and the record keeps report and printout numbers in that
    // form.
    return toCp1250(GetLastInt(fromCp1250(line)));
}

// An amount in the regional form: the shortest text, at most four decimals,
// the regional decimal separator, no thousands separator.
QByteArray localeForm(Currency v)
{
    // Example with ',' as separator: 12.5 gives "12,5000", the zeros are chopped to "12,5"; 3
    // gives "3,0000", then "3,", then "3".
    QString s = v.toString(4, RegionalFormat::current().decimalSeparator);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(RegionalFormat::current().decimalSeparator))
        s.chop(1);
    return s.toLatin1();
}

// A sum kept in the regional form read back; empty or unreadable text is 0.
Currency fromLocaleForm(const QByteArray &text)
{
    Currency v;
    // Lets a running per-letter sum start from a field that is still empty.
    if (!Currency::tryParse(QString::fromLatin1(text), RegionalFormat::current().decimalSeparator, &v))
        return Currency();
    return v;
}

QByteArray twoDecimals(Currency v)
{
    return MyCurrToStr(v).toLatin1();
}

} // namespace

void TDailyReportExtractor::AddRecord(const RFMRecord &aRecord) const
{
    // The sink is empty when the extractor was built without one; side records are then dropped
    // and only the returned record carries results.
    if (FAddRecord)
        FAddRecord(aRecord);
}

int TDailyReportExtractor::LocateDailyReport(const Lines &aLines)
{
    const int n = int(aLines.size());
    // Below ten lines the file is taken to hold no report, and FLineLen is left as it was,
    // possibly from an earlier file.
    if (n < 10)
        return -1;
    for (int k = n - 1; k >= n - 8; --k)
        if (aLines.at(k).size() > 1)
            FLineLen = qint32(aLines.at(k).size());
    // Searching from the end finds the last report marker; the line after it holds the report's
    // date and printout number, which Parse reads from there.
    for (int k = n - 1; k >= 0; --k)
        if (aLines.at(k).contains(QDW_ECOPY_MARKER_DOC_REP))
            return k + 1;
    return -1;
}

int TDailyReportExtractor::locateReportStart(const Lines &lines, int r) const
{
    int k = r;
    while (k > 0 && !at(lines, k).contains(QDW_ECOPY_MARKER_NIP_LINE))
        --k;
    if (k <= 0)
        wrongFormat();
    const int s = k + GetTaxiLabelOffset(lines, k);
    if (s == 0)
        wrongFormat();
    return s;
}

QByteArray TDailyReportExtractor::ParseDailyReportText(const QString &aFileName)
{
    const Lines &L = LoadFile(aFileName);
    const int r = LocateDailyReport(L);
    if (r < 0)
        wrongFormat();
    const int s = locateReportStart(L, r);
    QByteArray text;
    // No end test here: a report without a time line runs to the end of the list and raises there.
    for (int k = s;; ++k) {
        const QByteArray &line = at(L, k);
        text += line + "\r\n";
        if (line.contains(QDW_ECOPY_MARKER_RCP_TIME)) {
            if (k == s && s == 1)
                wrongFormat();
            break;
        }
    }
    return text;
}

QByteArray TDailyReportExtractor::ExtractNIP(const QString &aFileName)
{
    const Lines &L = LoadFile(aFileName);
    const int r = LocateDailyReport(L);
    if (r < 0)
        wrongFormat();
    int k = r;
    while (k > 0 && !at(L, k).contains(QDW_ECOPY_MARKER_NIP_LINE))
        --k;
    return toCp1250(ParseFromCenter(fromCp1250(at(L, k)), QLatin1Char(':'), QLatin1Char(' ')));
}

qint32 TDailyReportExtractor::GetPrintoutLen(const QString &aFileName)
{
    // The result is ignored; the call is made only to set FLineLen from the loaded file.
    LocateDailyReport(LoadFile(aFileName));
    return FLineLen;
}

int TDailyReportExtractor::FindTaxRateChange(const Lines &aLines)
{
    // The first table in the file is taken; its rate lines begin three lines below the title.
    static const QByteArray title = QByteArrayLiteral("Z M I A N A   S T A W E K   P T U");
    for (int k = 0; k < int(aLines.size()); ++k)
        if (aLines.at(k).contains(title))
            return k + 3;
    return -1;
}

bool TDailyReportExtractor::ParseTaxRates(const Lines &aLines, int &aIndex, RFMRecord &aRecord, bool aFirstReport)
{
    // All seven letters are cleared first, so a letter missing from the table stays empty. For the
    // first report the status is also reset to "99,99" and unused.
    for (char c = 'A'; c <= 'G'; ++c) {
        aRecord.PTU[c].clear();
        if (aFirstReport) {
            aRecord.Status.PTUStat[c] = QByteArrayLiteral("99,99");
            aRecord.Status.PTUUsed[c] = tsUnused;
        }
    }
    try {
        for (;;) {
            const QByteArray &line = at(aLines, aIndex);
            // For the first report the record goes to the sink as a rate change here, before Parse
            // turns it into the daily report, so that order must stay.
            if (line.endsWith('~')) {
                if (aFirstReport) {
                    aRecord.RecordType = fmrtPTUChange;
                    AddRecord(aRecord);
                }
                return true;
            }
            char letter;
            QByteArray rate;
            // A "PTU" line holds its letter at position 7 and its rate from position 8; any other
            // line holds the letter at position 2 and gets the fixed rate "98.99". A line without
            // a letter A to G ends the read with false.
            if (Copy(line, 2, 3) == "PTU") {
                letter = charAt(line, 7);
                rate = Trim(Copy(line, 8, line.size() - 8));
            } else {
                letter = charAt(line, 2);
                rate = QByteArrayLiteral("98.99");
            }
            if (!isTaxLetter(letter))
                return false;
            aRecord.PTU[letter] = rate;
            ++aIndex;
        }
    } catch (const Exception &) {
        return false;
    }
}

bool TDailyReportExtractor::ParseSale(const Lines &aLines, int &aIndex, RFMRecord &aRecord)
{
    // The walk ends at the second '~' line whose section was opened by the cumulative label.
    // aIndex then goes back to the line after the first '~', where Parse reads the total and the
    // counts.
    static const QByteArray cumulativeLabel = cp(u"NARASTAJĄCO");
    static const QByteArray dueLabel = cp(u"Należność:");
    static const QByteArray chargeLabel = cp(u"Opłaty razem:");
    static const QByteArray pricingLabel = cp(u"Ilość wycen:");
    static const QByteArray cancelledPricingLabel = cp(u"Ilość anul. wycen:");
    bool cumulative = false;
    int saved = 0;
    try {
        for (;;) {
            const QByteArray &line = at(aLines, aIndex);
            if (line.contains('~')) {
                if (cumulative) {
                    aIndex = saved;
                    return true;
                }
                // Each '~' line decides whether the lines after it are cumulative by looking at
                // the line below it.
                cumulative = at(aLines, aIndex + 1).contains(cumulativeLabel);
                ++aIndex;
                if (saved == 0)
                    saved = aIndex;
                continue;
            }
            // A sale line holds its letter at position 8 and a tax line at position 12. Lines
            // containing "FV" fill the invoice fields instead of the plain ones.
            const bool sale = Copy(line, 2, 3) == "SP.";
            const bool tax = !sale && Copy(line, 2, 5) == "Kwota";
            const char letter = sale ? charAt(line, 8) : charAt(line, 12);
            if (line.contains("FV")) {
                if ((sale || tax) && isTaxLetter(letter)) {
                    const Currency amount = GetLastCurr(line);
                    if (cumulative) {
                        aRecord.TotalInvoicePTU[letter] = localeForm(amount);
                    } else {
                        if (sale)
                            aRecord.InvoiceSale[letter] = localeForm(amount);
                        // Total adds up sale and tax of a letter: a sale of 100 then tax of 23
                        // give "100" and then "123".
                        aRecord.TotalInvoice[letter] = localeForm(fromLocaleForm(aRecord.TotalInvoice[letter]) + amount);
                    }
                }
            } else if (sale || tax) {
                if (cumulative) {
                    if (isTaxLetter(letter))
                        aRecord.TotalPTU[letter] = twoDecimals(GetLastCurr(line));
                } else {
                    // This throw is caught below and turns into false, so in the daily section a
                    // sale or tax line without a letter makes the whole section unreadable.
                    // Cumulative lines without a letter are skipped instead.
                    if (!isTaxLetter(letter))
                        wrongFormat();
                    const Currency amount = GetLastCurr(line);
                    if (sale)
                        aRecord.Sale[letter] = localeForm(amount);
                    aRecord.Total[letter] = localeForm(fromLocaleForm(aRecord.Total[letter]) + amount);
                }
            } else if (UpperCaseAscii(Copy(line, 2, 8)) == "SUMA PTU") {
                if (cumulative)
                    aRecord.TotalTaxFromBegin = localeForm(GetLastCurr(line));
                else
                    aRecord.TotalTax = twoDecimals(GetLastCurr(line));
            } else if (line.contains(dueLabel)) {
                if (cumulative)
                    aRecord.TotalSaleFromBegin = localeForm(GetLastCurr(line));
                else
                    aRecord.TotalSale = twoDecimals(GetLastCurr(line));
            } else if (line.contains(chargeLabel)) {
                aRecord.Charge = twoDecimals(GetLastCurr(line));
                // A count line standing before the charge line is overwritten with 0 here; only
                // count lines after it keep their value.
                aRecord.PricingCount = 0;
                aRecord.CanceledPricingCount = 0;
            } else if (line.contains(pricingLabel)) {
                aRecord.PricingCount = StrToInt(lastInt(line));
            } else if (line.contains(cancelledPricingLabel)) {
                aRecord.CanceledPricingCount = StrToInt(lastInt(line));
            }
            ++aIndex;
        }
    } catch (const Exception &) {
        return false;
    }
}

void TDailyReportExtractor::ParseCurrencyChange(const QByteArray &aLine, RFMRecord &aRFMRecord)
{
    // The date is read from the whole trimmed line and the currency name from the text after
    // "Waluta:"; the record's currency date repeats the change date.
    aRFMRecord.Date = MyStrToDateTime(Trim(aLine), 0);
    static const QByteArray label = QByteArrayLiteral("Waluta:");
    aRFMRecord.Currency.Name = Trim(Copy(aLine, Pos(label, aLine) + label.size()));
    aRFMRecord.Currency.RecordDate = aRFMRecord.Date;
}

// A reset block takes six lines: the title (kind and '*' for sale after reset), one skipped line,
// the date from position 7, the number, the reason and the database note. There is no catch here,
// so a block cut short by the end of the file raises out of Parse.
void TDailyReportExtractor::ParseRamReset(const Lines &aLines, int &aIndex)
{
    static const QByteArray dbReset = QByteArrayLiteral("ZEROWANIE BAZY");
    static const QByteArray cacheReset = cp(u"PODRĘCZNEJ");
    static const QByteArray dbKept = QByteArrayLiteral("Baza Tow. niezerowana");
    const int l = aIndex;
    const QByteArray &label = at(aLines, l);
    RFMRecord r{};
    r.RecordType = fmrtRAMReset2013;
    // "PODRĘCZNEJ" is tested before "ZEROWANIE BAZY"; a title with neither gets reset type 0.
    r.ResetType = label.contains(cacheReset) ? rtECopyMemory : label.contains(dbReset) ? rtDBFiscal : TResetType(0);
    r.SaleAfterReset = label.contains('*');
    r.Date = MyStrToDateTime(Trim(Copy(at(aLines, l + 2), 7)), 0);
    r.ResetNumber = lastInt(at(aLines, l + 3));
    r.ResetReason = Trim(at(aLines, l + 4));
    r.ResetDBCount = at(aLines, l + 5).contains(dbKept) ? QByteArrayLiteral("1") : QByteArray();
    AddRecord(r);
    aIndex = l + 6;
}

RFMRecord TDailyReportExtractor::Parse(const QString &aFileName, bool aFirstFile)
{
    static const QByteArray firstSaleLabel = cp(u"Data pierwszej sprzedaży");
    static const QByteArray saleStartLabel = cp(u"Rozpoczęcie sprzedaży");
    static const QByteArray resetLabel = QByteArrayLiteral("ZEROWANIE");
    static const QByteArray spacedResetLabel = QByteArrayLiteral("Z E R O W A N I E");
    static const QByteArray changesLabel = QByteArrayLiteral("Wykonano zmiany");
    static const QByteArray cancelledTotalLabel = cp(u"Wart. anul. paragonów");
    static const QByteArray cancelledCountLabel = cp(u"Ilość anul. paragonów");

    const Lines &L = LoadFile(aFileName);
    DailyReportVersion = 0;
    RFMRecord daily{}, taxChange{}, currency{}, end{};
    bool haveTaxChange = false, haveCurrency = false, haveEnd = false;

    // For a later file of a read-out, a rate-change table anywhere in the file becomes a record of
    // its own; it is read with aFirstReport false, so nothing reaches the sink from inside, and it
    // is sent once the report's date is known.
    if (!aFirstFile) {
        int t = FindTaxRateChange(L);
        if (t >= 0) {
            if (!ParseTaxRates(L, t, taxChange, false))
                wrongFormat();
            taxChange.RecordType = fmrtPTUChange;
            haveTaxChange = true;
        }
    }

    const int r = LocateDailyReport(L);
    if (r < 0)
        wrongFormat();
    daily.ReportPrintoutNo = lastInt(at(L, r));
    daily.Date = MyStrToDate(Trim(at(L, r)), 0);
    if (haveTaxChange) {
        taxChange.Date = daily.Date;
        AddRecord(taxChange);
    }

    // Rates start four lines below the date line, one further when that line is a "~~~~" rule.
    int idx = r + 4;
    if (at(L, idx).contains("~~~~"))
        ++idx;
    if (!ParseTaxRates(L, idx, daily, aFirstFile))
        wrongFormat();
    daily.RecordType = fmrtNewDailyReport;

    // The optional blocks, each found in its line with the blanks removed.
    ++idx;
    bool anyBlock = false;
    TDateTime fiscalisation = 0;
    if (withoutBlanks(at(L, idx)).contains("ZMIANAWALUTY")) {
        ParseCurrencyChange(at(L, idx + 1), currency);
        haveCurrency = anyBlock = true;
        idx += 3;
    }
    if (withoutBlanks(at(L, idx)).contains("FISKALIZACJA")) {
        fiscalisation = MyStrToDateTime(Trim(at(L, idx + 1)), 0);
        anyBlock = true;
        idx += 3;
    }
    if (withoutBlanks(at(L, idx)).contains("KONIECTRYBUFISKALNEGO")) {
        end.Date = MyStrToDateTime(Trim(at(L, idx + 1)), 0);
        end.RecordType = fmrtEndOfData;
        haveEnd = anyBlock = true;
        idx += 3;
    }
    // After a block the line is read as it stands; otherwise its blanks are removed first. Both
    // the date and the report number come from it.
    const QByteArray reportLine = anyBlock ? at(L, idx) : withoutBlanks(at(L, idx));
    const TDateTime reportDate = MyStrToDate(reportLine, 0);
    daily.ReportNumber = lastInt(reportLine);
    if (haveCurrency) {
        // A report number of 1 marks the first currency set; a number that does not read counts as
        // 0, so the record is a change.
        currency.RecordType = StrToIntDef(daily.ReportNumber, 0) == 1 ? fmrtFirstCurrencySet : fmrtCurrencyChange;
        AddRecord(currency);
    }

    idx += 2;
    if (!ParseSale(L, idx, daily))
        wrongFormat();
    // ParseSale left idx on the line after the first '~': the total, then the receipt count and
    // invoice count lines.
    daily.TotalSale = twoDecimals(GetLastCurr(at(L, idx)));
    daily.ReceiptCount = lastInt(at(L, idx + 1));
    daily.InvoiceCount = lastInt(at(L, idx + 2));
    while (!at(L, idx).endsWith('~'))
        ++idx;
    // The first-sale label is looked for at most eight lines past the next line ending in '~'; its
    // next line must exist, as at() raises otherwise.
    for (int j = 1; j <= 8 && idx + j < L.size(); ++j) {
        const QByteArray &line = L.at(idx + j);
        if (line.contains(firstSaleLabel) || line.contains(saleStartLabel)) {
            DailyReportVersion = 1;
            const auto afterColon = [](const QByteArray &l) { return Trim(Copy(l, Pos(':', l) + 1)); };
            daily.FirstSale = MyStrToDateTimeDef(afterColon(line), 0);
            daily.LastSale = MyStrToDateTimeDef(afterColon(at(L, idx + j + 1)), 0);
            break;
        }
    }

    // The tail: resets, database changes, the printing time, cancellations and
    // the e-copy check text, in any order.
    TDateTime time = 0;
    bool timeRead = false;
    for (int k = idx; k < L.size();) {
        const QByteArray &line = L.at(k);
        qsizetype p;
        // "ZEROWANIE" also matches the database reset title; ParseRamReset moves k past its six
        // lines.
        if (line.contains(resetLabel) || line.contains(spacedResetLabel)) {
            ParseRamReset(L, k);
            continue;
        }
        if (line.contains(changesLabel)) {
            daily.DBChangeCount = lastInt(line);
            k += 2;
            continue;
        }
        if ((p = line.indexOf(QDW_ECOPY_MARKER_RCP_TIME)) >= 0) {
            // The report's own time line comes first; later time lines (of
            // printouts after the report) do not move its date.
            const TDateTime t = MyStrToTime(line.mid(p + 1));
            // With no time line the time stays 0 and the report's date is kept as read.
            if (!timeRead) {
                time = t;
                timeRead = true;
            }
        } else if (line.contains(cancelledTotalLabel)) {
            daily.CancelledReceiptTotal = localeForm(GetLastCurr(line));
        } else if (line.contains(cancelledCountLabel)) {
            daily.CancelledReceiptCount = lastInt(line);
        } else if ((p = line.indexOf(QDW_ECOPY_MARKER_SHA1_SIGN)) >= 0) {
            daily.ECopyCRC = Trim(line.mid(p + 1));
        }
        ++k;
    }

    daily.Date = reportDate + time;
    if (fiscalisation != 0)
        daily.FiscalizationDate = fiscalisation;
    // The end-of-fiscal-mode record goes out before the daily report, which is always sent last
    // and also returned.
    if (haveEnd)
        AddRecord(end);
    AddRecord(daily);
    return daily;
}

QByteArray TDailyReportExtractor::ExtractSerialNumber(const QString &aFileName)
{
    const Lines &L = LoadFile(aFileName);
    // The blank and the marker are skipped together by the offset 2; the last footer line carrying
    // the key wins.
    static const QByteArray key = QByteArray(" ") + QDW_ECOPY_MARKER_UID;
    for (qsizetype k = L.size() - 1; k >= 0; --k) {
        const qsizetype p = L.at(k).indexOf(key);
        if (p >= 0)
            return withoutBlanks(Trim(L.at(k).mid(p + 2)));
    }
    return QByteArray();
}

QByteArray TDailyReportExtractor::ExtractDailyHashNumber(const QString &aFileName)
{
    const Lines &L = LoadFile(aFileName);
    for (qsizetype k = L.size() - 1; k >= 0; --k) {
        const qsizetype p = L.at(k).indexOf(QDW_ECOPY_MARKER_SIGN);
        if (p < 0)
            continue;
        QByteArray h = Trim(L.at(k).left(p));
        const qsizetype blank = Pos(' ', h);
        // A first word shorter than half the text is dropped: "AB 1234 5678" has its blank at 3
        // and 12/2 = 6 > 3, so it gives "12345678"; a blank at 8 of 12 keeps the whole text,
        // blanks removed.
        if (blank > 0 && h.size() / 2 > blank)
            h = Copy(h, blank);
        return withoutBlanks(h);
    }
    return QByteArray();
}
