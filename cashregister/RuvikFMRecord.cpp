// A periodic-report packet of a cash register as a fiscal-memory record.
#include "cashregister/RuvikFMRecord.h"

#include "cashregister/RuvikFieldDecoder.h"
#include "foundation/Common.h"
#include "foundation/Delphi.h"
#include "foundation/Exceptions.h"
#include "foundation/KYXStrUtils.h"
#include "foundation/RegionalFormat.h"
#include "records/FMRecordFile.h"

namespace {

// Letters of the seven tax-rate groups; item i of a repeated field is stored under kLetters[i], so
// item 0 goes to 'A' and item 6 to 'G'.
constexpr char kLetters[] = "ABCDEFG";

// A date the decoder wrote in the regional short date format.
TDateTime regionalDate(const QByteArray &text)
{
    // Only the trimmed text is parsed. The error message quotes the untrimmed text, so a failure
    // reports exactly what the decoder returned.
    const QDate d = QDate::fromString(fromCp1250(Trim(text)), RegionalFormat::current().shortDateFormat);
    if (!d.isValid())
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(fromCp1250(text)));
    return DateTime::fromQDate(d);
}

// hh, the regional separator, mm.
TDateTime regionalTime(const QByteArray &text)
{
    const QByteArray t = Trim(text);
    TDateTime v;
    // The time is read as fixed positions: hours from characters 1-2 and minutes from 4-5, so
    // character 3 can be any separator. For example, "12:30" gives 12 and 30. A part that is not a
    // number becomes -1, which makes the encoding fail and raises EConvertError.
    if (!DateTime::tryEncodeTime(StrToIntDef(Copy(t, 1, 2), -1), StrToIntDef(Copy(t, 4, 2), -1), 0, 0, &v))
        throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(fromCp1250(text)));
    return v;
}

// The register's yymmdd as a date of this century.
TDateTime centuryDate(const QByteArray &yymmdd, bool lenient)
{
    int y = 0, m = 0, d = 0;
    // Year, month and day are each two digits at positions 1, 3 and 5. For example, "240315" gives
    // 24, 3 and 15.
    const bool ok = TryStrToInt(Copy(yymmdd, 1, 2), &y) && TryStrToInt(Copy(yymmdd, 3, 2), &m)
                  && TryStrToInt(Copy(yymmdd, 5, 2), &d);
    // In lenient mode each unreadable part takes its own default (year 0, month 1, day 1), so
    // "24xx15" still yields 2024-01-15. Otherwise the whole text is rejected.
    if (!ok && lenient) {
        y = StrToIntDef(Copy(yymmdd, 1, 2), 0);
        m = StrToIntDef(Copy(yymmdd, 3, 2), 1);
        d = StrToIntDef(Copy(yymmdd, 5, 2), 1);
    } else if (!ok) {
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(fromCp1250(yymmdd)));
    }
    // The two-digit year is always placed in 2000..2099.
    return DateTime::encodeDate(2000 + y, m, d);
}

// Parses "date time" as the decoder's DateTime conversion writes it: the short date format, then
// an optional long-format time after one space. An unreadable date gives 0, and an unreadable time
// leaves only the date.
TDateTime dateTimeOrZero(const QByteArray &regional)
{
    const QStringList parts = fromCp1250(Trim(regional)).split(QLatin1Char(' '));
    const QDate d = QDate::fromString(parts.value(0), RegionalFormat::current().shortDateFormat);
    if (!d.isValid())
        return 0;
    TDateTime v = DateTime::fromQDate(d);
    // A date-only text (the conversion drops a midnight time) lands here with a single part and
    // stays at midnight.
    if (parts.size() > 1) {
        const QTime t = QTime::fromString(parts.value(1), RegionalFormat::current().longTimeFormat);
        if (t.isValid())
            v += DateTime::fromQTime(t);
    }
    return v;
}

} // namespace

RuvikFMRecordReader::RuvikFMRecordReader(TRuvikPacketType reportType, RuvikReportFamilies families)
    : m_type(reportType), m_families(families)
{
}

// Report types whose daily records also carry the per-letter and total amounts since
// fiscalisation, read in read() under totals().
bool RuvikFMRecordReader::totals() const
{
    switch (m_type) {
    case kptDateTermRepEx00:
    case kptNoTermRepEx00:
    case kptDateTermRepEx01:
    case kptNoTermRepEx01:
    case kptDateTermRepEx02:
    case kptNoTermRepEx02:
    case kptDateTermRepEx04:
    case kptNoTermRepEx04:
        return true;
    default:
        return false;
    }
}

// Report types whose daily, currency-change and tax-change records carry a time of day as well as
// a date.
bool RuvikFMRecordReader::timedReports() const
{
    switch (m_type) {
    case kptDateTermRepEx02:
    case kptNoTermRepEx02:
    case kptDateTermRepEx03:
    case kptNoTermRepEx03:
    case kptDateTermRepEx04:
    case kptNoTermRepEx04:
        return true;
    default:
        return false;
    }
}

TRuvikPacketType RuvikFMRecordReader::currencyType(RuvikRecordKind kind) const
{
    // The extended currency layout applies to any totals report, to family Ex03, and under Ex04
    // only to the first-currency record. Otherwise the plain layout is used.
    const bool ex = totals() || m_families.Ex03 || (kind == RuvikRecordKind::FirstCurrency && m_families.Ex04);
    return ex ? kptCurrencyChangedEX00 : kptCurrencyChanged;
}

TRuvikPacketType RuvikFMRecordReader::cardType() const
{
    if (!closeCardWithId())
        return kptCloseCard;
    // Only registers with card ids get here (Ex01 or Ex04). Ex04, or Ex01 together with Ex02, uses
    // the EX02 layout with printout and report ranges; Ex01 alone uses EX01.
    return m_families.Ex02 || m_families.Ex04 ? kptCloseCardEX02 : kptCloseCardEX01;
}

QByteArray RuvikFMRecordReader::field(const QByteArray &packet, int f, int item, TRuvikPacketType type) const
{
    // kptNone, the default, means the report's own packet type. The currency and card records pass
    // their own type because their fields sit elsewhere.
    return RuvikFieldDecoder::decode(packet, type == kptNone ? m_type : type, TRuvikDBField(f), item);
}

QByteArray RuvikFMRecordReader::recordTypeOf(const QByteArray &packet) const
{
    return field(packet, kbfType);
}

RuvikRecordKind RuvikFMRecordReader::kindOf(const QByteArray &packet) const
{
    // Only the first character of the record type decides the kind. An empty type reads the
    // terminating zero byte and falls to Other.
    switch (Copy(recordTypeOf(packet), 1, 1).constData()[0]) {
    case '1':
        return RuvikRecordKind::DailyReport;
    case '2':
    case '3':
        return RuvikRecordKind::RAMReset;
    case '4':
        return RuvikRecordKind::TaxChange;
    case '5':
        return RuvikRecordKind::CurrencyChange;
    case '8':
        return RuvikRecordKind::FirstCurrency;
    case '9':
        return RuvikRecordKind::CardClose;
    default:
        return RuvikRecordKind::Other;
    }
}

RuvikRecordKind RuvikFMRecordReader::read(QByteArray &p, RFMRecord &rec, bool *endOfDataFirst) const
{
    // The report's own layout reads first and marks the packet: the currency
    // and card layouts below count in the text as it then stands.
    RuvikFieldDecoder::markPacket(p, m_type);
    const RuvikRecordKind kind = kindOf(p);
    // Cleared on every call, so a caller reusing the flag never keeps a value from an earlier
    // packet.
    if (endOfDataFirst)
        *endOfDataFirst = false;
    // Families Ex02 to Ex04 add first and last sale times and a numeric database-change count to
    // daily reports, and a time to tax changes.
    const bool ex234 = m_families.Ex02 || m_families.Ex03 || m_families.Ex04;
    switch (kind) {
    case RuvikRecordKind::Other:
        break;
    case RuvikRecordKind::DailyReport: {
        // The order matters: Ex03 wins over card ids, and card ids win over totals. An Ex04
        // register with totals is therefore stored as the 2013 kind.
        rec.RecordType = m_families.Ex03   ? fmrtNewDailyReport
                       : closeCardWithId() ? fmrtNewDailyReport2013
                       : totals()          ? fmrtNewDailyReportWithTotals
                                           : fmrtNewDailyReport;
        rec.ReportNumber = field(p, kbfNo);
        rec.Date = regionalDate(field(p, kbfDate));
        if (timedReports())
            rec.Date += regionalTime(field(p, kbfTime));
        for (int i = 0; i < 7; ++i)
            rec.Total[kLetters[i]] = field(p, kbfSale, i);
        rec.TotalSale = field(p, kbfTotalSale);
        rec.TotalTax = field(p, kbfTotalVAT);
        rec.ReceiptCount = field(p, kbfBillCount);
        rec.PrintoutCount = field(p, kbfDocCount);
        rec.LastPrintoutNo = field(p, kbfLastDoc);
        rec.CancelledReceiptCount = field(p, kbfRcpCancels);
        rec.CancelledReceiptTotal = field(p, kbfCancRcpV);
        // The flag field keeps its blanks (the decoder skips trimming it), so its first byte is
        // the raw flag byte.
        const QByteArray flag = field(p, kbfPLUChgFlg);
        rec.DBChangeCount.clear();
        if (!flag.isEmpty()) {
            const uchar b = uchar(flag.at(0));
            // Bit 1 only marks that the database changed. When ex234 applies, this text is
            // replaced below by the register's count.
            if (b & 2)
                rec.DBChangeCount = QByteArrayLiteral("TAK");
            if ((b & 128) && endOfDataFirst)
                *endOfDataFirst = true;
        }
        if (totals()) {
            for (int i = 0; i < 7; ++i) {
                const QByteArray t = field(p, kbfSaleFromBegin, i);
                // A letter whose running total the register reports as empty is stored as an empty
                // text rather than the register's placeholder.
                rec.TotalPTU[kLetters[i]] = IsTotalEmpty(t) ? QByteArray() : t;
            }
            rec.TotalTaxFromBegin = field(p, kbfSaleFromBeginTax);
            rec.TotalSaleFromBegin = field(p, kbfSaleFromBeginTotal);
        }
        // Always assigned, so a record buffer reused from an earlier packet never keeps an old
        // CRC.
        rec.ECopyCRC = closeCardWithId() ? field(p, kbfCRC) : QByteArray();
        if (ex234) {
            rec.FirstSale = dateTimeOrZero(field(p, kbfDateTimeOfFirstSale));
            rec.LastSale = dateTimeOrZero(field(p, kbfDateTimeOfLastSale));
            // A missing or non-numeric count becomes "0". For example, "0012" is stored as "12".
            rec.DBChangeCount = IntToStrB(StrToIntDef(field(p, kbfPLUChgCount), 0));
        }
        if (m_families.Ex04) {
            for (int i = 0; i < 7; ++i)
                rec.FlatPTU[kLetters[i]] = field(p, kbfFlatPTU, i);
            rec.FlatPTUTotal = field(p, kbfFlatPTUTotal);
            rec.FlatRateTotalSale = field(p, kbfFlatRateTotal);
            rec.FlatTotalSale = field(p, kbfFlatTotal);
            // Both signs are hex texts turned into integers; their bits are kept as they are.
            rec.PTUSign = KYXStrUtils::HexToInt(fromCp1250(field(p, kbfPtuSign)), false);
            rec.FlatPTUSign = KYXStrUtils::HexToInt(fromCp1250(field(p, kbfFlatPtuSign)), false);
        }
        break;
    }
    case RuvikRecordKind::RAMReset: {
        // The 2013 reset kind, with reset type and sale-after-reset, belongs to Ex01, Ex03 and
        // Ex04. Ex02 alone keeps the old kind.
        const bool newKind = m_families.Ex01 || m_families.Ex03 || m_families.Ex04;
        rec.RecordType = newKind ? fmrtRAMReset2013 : fmrtRAMReset;
        rec.Date = regionalDate(field(p, kbfDate)) + regionalTime(field(p, kbfTime));
        rec.ResetNumber = field(p, kbfNo);
        // Only a first character of "1" picks the first text; any other value, blank included,
        // picks the second.
        rec.ResetReason = Copy(Trim(field(p, kbfReset)), 1, 1) == "1" ? toCp1250(QStringLiteral("Zewnętrzne"))
                                                                       : toCp1250(QStringLiteral("Wewnętrzne"));
        // An exact "1" is required, so a padded or other value leaves the count empty.
        rec.ResetDBCount = field(p, kbfResetType) == "1" ? QByteArrayLiteral("1") : QByteArray();
        if (newKind) {
            rec.ResetType = TResetType(KYXStrUtils::HexToInt(fromCp1250(field(p, kbfResetKind)), false));
            // True only for the exact text "FFFF".
            rec.SaleAfterReset = field(p, kbfSaleAfterReset) == "FFFF";
        }
        break;
    }
    case RuvikRecordKind::TaxChange: {
        rec.RecordType = fmrtPTUChange;
        rec.Date = regionalDate(field(p, kbfDate));
        for (int i = 0; i < 7; ++i)
            rec.PTU[kLetters[i]] = field(p, kbfTAXRate, i);
        // The time is added after the rates are read. The date is already set, so the order among
        // these steps does not matter.
        if (ex234)
            rec.Date += regionalTime(field(p, kbfTime));
        if (m_families.Ex04)
            for (int i = 0; i < 7; ++i)
                SetTaxType(rec, kLetters[i], StrToIntDef(field(p, kbfPtuAttribute, i), 0));
        // Registers outside the Ex00 family send a bare "99" for this marker; it is rewritten to
        // "99,99" so both families store the same text.
        if (!m_families.Ex00)
            for (int i = 0; i < 7; ++i)
                if (rec.PTU[kLetters[i]] == "99")
                    rec.PTU[kLetters[i]] = QByteArrayLiteral("99,99");
        break;
    }
    case RuvikRecordKind::CurrencyChange:
    case RuvikRecordKind::FirstCurrency: {
        const TRuvikPacketType ct = currencyType(kind);
        const QByteArray date = field(p, kbfDate, 0, ct);
        if (kind == RuvikRecordKind::CurrencyChange) {
            rec.RecordType = fmrtCurrencyChange;
            // Lenient, so a partly unreadable date still gives a record instead of aborting the
            // read-out.
            rec.Currency.RecordDate = centuryDate(date, true);
            if (timedReports())
                rec.Currency.RecordDate += regionalTime(field(p, kbfTime, 0, ct));
        } else {
            rec.RecordType = fmrtFirstCurrencySet;
            int n = 0;
            // A date that is not a number, or is all zeros, means no date and stores 0. Anything
            // else must be a strict yymmdd.
            rec.Currency.RecordDate = !TryStrToInt(date, &n) || n == 0 ? 0 : centuryDate(date, false);
        }
        rec.Currency.Name = field(p, kbfName, 0, ct);
        break;
    }
    case RuvikRecordKind::CardClose: {
        const TRuvikPacketType ct = cardType();
        // Maps the layout chosen by cardType() one-to-one onto the record type; EX02 is the only
        // remaining case.
        rec.RecordType = ct == kptCloseCard      ? fmrtCloseCard
                       : ct == kptCloseCardEX01 ? fmrtCloseCard2013
                                                 : fmrtCloseCard2014_;
        const QByteArray time = field(p, kbfTime, 0, ct);
        TDateTime t;
        // Unlike regionalTime, the card time is "hhmm" with no separator. For example, "0930"
        // gives 9 and 30.
        if (!DateTime::tryEncodeTime(StrToInt(Copy(time, 1, 2)), StrToInt(Copy(time, 3, 2)), 0, 0, &t))
            throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(fromCp1250(time)));
        rec.Card.CloseDate = centuryDate(field(p, kbfDate, 0, ct), false) + t;
        rec.Card.CardNo = StrToInt(field(p, kbfNo, 0, ct));
        if (closeCardWithId()) {
            rec.Card.ID = field(p, kbfCardID, 0, ct);
            rec.ECopyCRC = field(p, kbfCRC, 0, ct);
        }
        // Only the EX02 layout carries printout and report ranges. Missing dates become 0 instead
        // of raising an error.
        if (ct == kptCloseCardEX02) {
            rec.Card.FirstPrintoutDate = RuvikStrToDateTimeDef(field(p, kbfFirstPrintoutDate, 0, ct), 0);
            rec.Card.LastPrintoutDate = RuvikStrToDateTimeDef(field(p, kbfLastPrintoutDate, 0, ct), 0);
            rec.Card.FirstReportDate = RuvikStrToDateTimeDef(field(p, kbfFirstReportDate, 0, ct), 0);
            rec.Card.LastReportDate = RuvikStrToDateTimeDef(field(p, kbfLastReportDate, 0, ct), 0);
            rec.Card.FirstPrinoutNo = StrToInt(field(p, kbfFirstPrintout, 0, ct));
            rec.Card.LastPrinoutNo = StrToInt(field(p, kbfLastPrintout, 0, ct));
            rec.Card.FirstReportNo = StrToInt(field(p, kbfFirstReport, 0, ct));
            rec.Card.LastReportNo = StrToInt(field(p, kbfLastReport, 0, ct));
        }
        break;
    }
    }
    return kind;
}
