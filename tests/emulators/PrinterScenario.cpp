/*
 * Reads and writes a printer emulator scenario as one JSON document. The scenario holds the
 * device's identity and status bytes, its PrinterState, the fiscal-memory summary, and a list of
 * fiscal-memory records, each with a "head" text. fromFile and fromJson start from
 * defaultSummary(), resolve each record's kind by its FMRecordTypeName, and read any field
 * forEachField names. They then call deriveSummary(), and finally let the file's own "summary"
 * object override what was derived. toJson walks the same forEachField table but writes only the
 * fields fieldsOf() lists for each record's kind; standard() builds the same structure from the
 * built-in fmscenario records through fromRecords().
 */
#include "tests/emulators/PrinterScenario.h"

#include "fmscenario/FMScenario.h"
#include "foundation/CodePage.h"
#include "foundation/DateTime.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>
#include <type_traits>

namespace {

// The one text form for whole dates, used for record dates, record date fields and summary dates
// alike.
const char *const kDateFormat = "yyyy-MM-dd HH:mm:ss";

[[noreturn]] void fail(const QString &what)
{
    // Every load error leaves as std::runtime_error carrying this text, usually naming the record
    // and field at fault.
    throw std::runtime_error(what.toStdString());
}

// Converts between the JSON document's Unicode text and the bytes the device holds, in both
// directions, through the code-page functions.
QString text(const QByteArray &b)
{
    return fromCp1250(b);
}
QByteArray bytes(const QJsonValue &v)
{
    return toCp1250(v.toString());
}

QString dateText(TDateTime t)
{
    // A zero TDateTime stands for "no date" and is written as "". dateValue reads "" back as 0, so
    // unset dates survive a save and reload.
    return t == 0 ? QString() : DateTime::toQDateTime(t).toString(QLatin1StringView(kDateFormat));
}
TDateTime dateValue(const QJsonValue &v, const QString &field)
{
    const QString s = v.toString();
    if (s.isEmpty())
        return 0;
    const QDateTime d = QDateTime::fromString(s, QLatin1StringView(kDateFormat));
    // Any non-empty text that does not parse fails, naming the field, for example "record 3
    // FirstSale: not a date ...".
    if (!d.isValid())
        fail(QStringLiteral("%1: not a date \"%2\"").arg(field, s));
    return DateTime::fromQDateTime(d);
}

// Every record field a printer's answer can carry, by name.
template<class V>
void forEachField(RFMRecord &r, V &&v)
{
    // Each call hands the visitor a field's name in the file and a reference to the field.
    // fromJson and toJson both walk this one list, so a field added here becomes readable at once,
    // and is written once fieldsOf() lists it for a kind.
    v("ReceiptCount", r.ReceiptCount);
    v("InvoiceCount", r.InvoiceCount);
    v("CancelledReceiptCount", r.CancelledReceiptCount);
    v("ValuationCount", r.ValuationCount);
    v("CancelledReceiptTotal", r.CancelledReceiptTotal);
    v("TotalPayment", r.TotalPayment);
    v("Total", r.Total);
    v("TotalInvoice", r.TotalInvoice);
    v("PTU", r.PTU);
    v("TotalPTU", r.TotalPTU);
    v("TotalInvoicePTU", r.TotalInvoicePTU);
    v("TotalInvoiceTax", r.TotalInvoiceTax);
    v("TotalInvoiceSale", r.TotalInvoiceSale);
    v("ResetReason", r.ResetReason);
    v("ResetNumber", r.ResetNumber);
    v("DBChangeCount", r.DBChangeCount);
    v("ReportNumber", r.ReportNumber);
    v("ReceiptTotal", r.ReceiptTotal);
    v("ReturnReceiptTotal", r.ReturnReceiptTotal);
    v("MacedonianReturnReceiptTotal", r.MacedonianReturnReceiptTotal);
    v("PrintoutCount", r.PrintoutCount);
    v("LastReceipt", r.LastReceipt);
    v("LastPrintoutNo", r.LastPrintoutNo);
    v("ReturnReceiptCount", r.ReturnReceiptCount);
    v("MacedonianReturnReceiptCount", r.MacedonianReturnReceiptCount);
    v("TotalTax", r.TotalTax);
    v("TotalSale", r.TotalSale);
    v("TotalSaleFromBegin", r.TotalSaleFromBegin);
    v("TotalTaxFromBegin", r.TotalTaxFromBegin);
    v("TotalInvoiceSaleFromBegin", r.TotalInvoiceSaleFromBegin);
    v("TotalInvoiceTaxFromBegin", r.TotalInvoiceTaxFromBegin);
    v("PricingCount", r.PricingCount);
    v("CanceledPricingCount", r.CanceledPricingCount);
    v("Charge", r.Charge);
    v("ECopyCRC", r.ECopyCRC);
    v("ResetType", r.ResetType);
    v("SaleAfterReset", r.SaleAfterReset);
    v("FirstSale", r.FirstSale);
    v("LastSale", r.LastSale);
    v("NormalTicketsCount", r.NormalTicketsCount);
    v("DiscountTicketsWithRefoundCount", r.DiscountTicketsWithRefoundCount);
    v("DiscountTicketsWithoutRefoundCount", r.DiscountTicketsWithoutRefoundCount);
    v("ForeginTicketsCount", r.ForeginTicketsCount);
    v("SaleWithoutTax", r.SaleWithoutTax);
    v("Currency.Name", r.Currency.Name);
    v("Currency.RecordDate", r.Currency.RecordDate);
    v("Card.CardNo", r.Card.CardNo);
    v("Card.CloseDate", r.Card.CloseDate);
    v("Card.ID", r.Card.ID);
    v("Card.FirstPrintoutDate", r.Card.FirstPrintoutDate);
    v("Card.LastPrintoutDate", r.Card.LastPrintoutDate);
    v("Card.FirstPrinoutNo", r.Card.FirstPrinoutNo);
    v("Card.LastPrinoutNo", r.Card.LastPrinoutNo);
    v("Card.FirstReportDate", r.Card.FirstReportDate);
    v("Card.LastReportDate", r.Card.LastReportDate);
    v("Card.FirstReportNo", r.Card.FirstReportNo);
    v("Card.LastReportNo", r.Card.LastReportNo);
}

// The fields each kind's answer carries (what the file lists for it).
QList<QByteArray> fieldsOf(TFMRecordType k)
{
    // The fields shared by the later daily-report kinds. The 2013, 2014 and 2017 kinds extend this
    // list below.
    const QList<QByteArray> daily = {"ReceiptCount", "CancelledReceiptCount", "DBChangeCount", "ReportNumber",
        "TotalSale", "TotalTax", "PrintoutCount", "ResetNumber", "LastReceipt", "LastPrintoutNo", "PricingCount",
        "CancelledReceiptTotal", "Charge", "Total", "TotalPTU", "TotalTaxFromBegin", "TotalSaleFromBegin",
        "TotalInvoice", "TotalInvoicePTU", "TotalInvoiceTaxFromBegin", "TotalInvoiceSaleFromBegin", "InvoiceCount",
        "TotalInvoiceSale", "TotalInvoiceTax", "CanceledPricingCount"};
    // Names must match forEachField exactly, since toJson only tests membership; a name found in
    // no call is never written.
    switch (k) {
    case fmrtStdDailyReport:
        return {"ReceiptCount", "CancelledReceiptCount", "DBChangeCount", "CancelledReceiptTotal", "Total"};
    case fmrtNewDailyReport:
        return {"ReceiptCount", "CancelledReceiptCount", "DBChangeCount", "ReportNumber", "TotalSale", "TotalTax",
                "PrintoutCount", "ResetNumber", "LastReceipt", "LastPrintoutNo", "CancelledReceiptTotal", "Total"};
    case fmrtMacedonianDailyReport:
    case fmrtNewMacedonianDailyReport:
        return {"ReportNumber", "Total", "CancelledReceiptTotal", "ReceiptTotal", "TotalTax", "ReturnReceiptTotal",
                "MacedonianReturnReceiptTotal", "ReceiptCount", "PrintoutCount", "CancelledReceiptCount",
                "LastReceipt", "ReturnReceiptCount", "MacedonianReturnReceiptCount"};
    case fmrtPhmDailyReport:
        return {"ReceiptCount", "CancelledReceiptCount", "DBChangeCount", "ValuationCount", "CancelledReceiptTotal",
                "TotalPayment", "Total"};
    case fmrtPTUChange: return {"PTU"};
    case fmrtRAMReset: return {"ResetReason", "ResetNumber"};
    case fmrtRAMReset2013: return {"ResetReason", "ResetNumber", "ResetType", "SaleAfterReset"};
    case fmrtCurrencyChange: return {"Currency.Name", "Currency.RecordDate"};
    case fmrtCurrencyDeclaration:
    case fmrtFirstCurrencySet: return {"Currency.Name"};
    case fmrtCloseCard: return {"Card.CardNo", "Card.CloseDate"};
    case fmrtCloseCard2013: return {"Card.CardNo", "Card.CloseDate", "Card.ID", "ECopyCRC"};
    case fmrtCloseCard2014_:
        return {"Card.CardNo", "Card.CloseDate", "Card.ID", "ECopyCRC", "Card.FirstPrintoutDate",
                "Card.LastPrintoutDate", "Card.FirstPrinoutNo", "Card.LastPrinoutNo", "Card.FirstReportDate",
                "Card.LastReportDate", "Card.FirstReportNo", "Card.LastReportNo"};
    case fmrtNewDailyReportWithTotals:
    case fmrtNewPhmDailyReportWithTotals: return daily;
    case fmrtNewDailyReport2013:
    case fmrtNewPhmDailyReport2013: return daily + QList<QByteArray>{"ECopyCRC"};
    case fmrtNewDailyReport2014:
    case fmrtNewPhmDailyReport2014: return daily + QList<QByteArray>{"ECopyCRC", "FirstSale", "LastSale"};
    case fmrtNewDailyReport2017:
    case fmrtNewPhmDailyReport2017:
        return daily + QList<QByteArray>{"ECopyCRC", "FirstSale", "LastSale", "NormalTicketsCount",
                                         "DiscountTicketsWithRefoundCount", "DiscountTicketsWithoutRefoundCount",
                                         "ForeginTicketsCount", "SaleWithoutTax"};
    // Kinds not listed here are written with only their kind, date and head.
    default: return {};
    }
}

int kindByName(const QString &name)
{
    // A linear search over every kind's FMRecordTypeName. -1 makes fromJson fail with "unknown
    // kind".
    for (int k = 0; k < FMRecordTypeCount; ++k)
        if (name == QLatin1StringView(FMRecordTypeName(k)))
            return k;
    return -1;
}

bool isDailyKind(TFMRecordType k)
{
    // The daily-report kinds. deriveSummary() uses them to find the highest report number.
    switch (k) {
    case fmrtStdDailyReport:
    case fmrtNewDailyReport:
    case fmrtMacedonianDailyReport:
    case fmrtNewMacedonianDailyReport:
    case fmrtPhmDailyReport:
    case fmrtNewDailyReportWithTotals:
    case fmrtNewPhmDailyReportWithTotals:
    case fmrtNewDailyReport2013:
    case fmrtNewDailyReport2014:
    case fmrtNewPhmDailyReport2013:
    case fmrtNewPhmDailyReport2014:
    case fmrtNewDailyReport2017:
    case fmrtNewPhmDailyReport2017: return true;
    default: return false;
    }
}

// The record's own date from its six texts (year counted from 2000).
QDateTime recordTime(const RFMRecord &r)
{
    // The texts "24", "3", "5", "8", "30", "0" give 2024-03-05 08:30:00. Texts that do not form a
    // date, such as Month "13" or an empty Day, give an invalid QDateTime.
    return QDateTime(QDate(r.Year.toInt() + 2000, r.Month.toInt(), r.Day.toInt()),
                     QTime(r.Hour.toInt(), r.Minute.toInt(), r.Second.toInt()));
}

// The summary's dates: 'YYYY-MM-DD HH:NN:SS'.
QJsonObject summaryToJson(const TFiscalMemoryInfo &s)
{
    // Dates go through dateText, so an unset date is written as "".
    QJsonObject o;
    o[QStringLiteral("MemorySize")] = s.MemorySize;
    o[QStringLiteral("RecordSize")] = s.RecordSize;
    o[QStringLiteral("FiscalState")] = int(s.FiscalState);
    o[QStringLiteral("UniqueNO")] = text(s.UniqueNO);
    o[QStringLiteral("NIP")] = text(s.NIP);
    o[QStringLiteral("MaxRecordsCount")] = s.MaxRecordsCount;
    o[QStringLiteral("RecordsCount")] = s.RecordsCount;
    o[QStringLiteral("MaxReportCount")] = s.MaxReportCount;
    o[QStringLiteral("DailyReportCount")] = s.DailyReportCount;
    o[QStringLiteral("MaxRamResetCount")] = s.MaxRamResetCount;
    o[QStringLiteral("RamResetCount")] = s.RamResetCount;
    o[QStringLiteral("MaxPTUChangeCount")] = s.MaxPTUChangeCount;
    o[QStringLiteral("PTUChangeCount")] = s.PTUChangeCount;
    o[QStringLiteral("MaxCurrencyChangeCount")] = s.MaxCurrencyChangeCount;
    o[QStringLiteral("CurrencyChangeCount")] = s.CurrencyChangeCount;
    o[QStringLiteral("FiscalizationDate")] = dateText(s.FiscalizationDate);
    o[QStringLiteral("FiscalCloseDate")] = dateText(s.FiscalCloseDate);
    o[QStringLiteral("CurrencyName")] = text(s.CurrencyName);
    o[QStringLiteral("LogCount")] = s.LogCount;
    o[QStringLiteral("MaxLogCount")] = s.MaxLogCount;
    o[QStringLiteral("ConcessionCount")] = s.ConcessionCount;
    o[QStringLiteral("ConcessionGroupCount")] = s.ConcessionGroupCount;
    o[QStringLiteral("ServiceInspectionCount")] = s.ServiceInspectionCount;
    o[QStringLiteral("MaxServiceInspectionCount")] = s.MaxServiceInspectionCount;
    o[QStringLiteral("RecordedDataSize")] = s.RecordedDataSize;
    o[QStringLiteral("MaxRecordedDataSize")] = s.MaxRecordedDataSize;
    o[QStringLiteral("ProducerOptions")] = s.ProducerOptions;
    return o;
}

void summaryFromJson(const QJsonObject &o, TFiscalMemoryInfo &s)
{
    // Each key overrides only when present, so a partial summary in the file changes just those
    // values and keeps the derived and default ones.
    const auto num = [&o](const char *k, qint32 &f) {
        if (o.contains(QLatin1StringView(k)))
            f = o.value(QLatin1StringView(k)).toInt();
    };
    const auto str = [&o](const char *k, QByteArray &f) {
        if (o.contains(QLatin1StringView(k)))
            f = bytes(o.value(QLatin1StringView(k)));
    };
    const auto date = [&o](const char *k, TDateTime &f) {
        if (o.contains(QLatin1StringView(k)))
            f = dateValue(o.value(QLatin1StringView(k)), QLatin1StringView(k));
    };
    num("MemorySize", s.MemorySize);
    num("RecordSize", s.RecordSize);
    // The fiscal state is stored as its integer value, the same form summaryToJson writes.
    if (o.contains(QLatin1StringView("FiscalState")))
        s.FiscalState = TFiscalState(o.value(QLatin1StringView("FiscalState")).toInt());
    str("UniqueNO", s.UniqueNO);
    str("NIP", s.NIP);
    num("MaxRecordsCount", s.MaxRecordsCount);
    num("RecordsCount", s.RecordsCount);
    num("MaxReportCount", s.MaxReportCount);
    num("DailyReportCount", s.DailyReportCount);
    num("MaxRamResetCount", s.MaxRamResetCount);
    num("RamResetCount", s.RamResetCount);
    num("MaxPTUChangeCount", s.MaxPTUChangeCount);
    num("PTUChangeCount", s.PTUChangeCount);
    num("MaxCurrencyChangeCount", s.MaxCurrencyChangeCount);
    num("CurrencyChangeCount", s.CurrencyChangeCount);
    date("FiscalizationDate", s.FiscalizationDate);
    date("FiscalCloseDate", s.FiscalCloseDate);
    str("CurrencyName", s.CurrencyName);
    num("LogCount", s.LogCount);
    num("MaxLogCount", s.MaxLogCount);
    num("ConcessionCount", s.ConcessionCount);
    num("ConcessionGroupCount", s.ConcessionGroupCount);
    num("ServiceInspectionCount", s.ServiceInspectionCount);
    num("MaxServiceInspectionCount", s.MaxServiceInspectionCount);
    num("RecordedDataSize", s.RecordedDataSize);
    num("MaxRecordedDataSize", s.MaxRecordedDataSize);
    num("ProducerOptions", s.ProducerOptions);
}

TFiscalMemoryInfo defaultSummary()
{
    // Base values for a fresh scenario. deriveSummary() recomputes the unique number, the record
    // count, the report, reset, rate and currency counts, and the fiscalization date.
    TFiscalMemoryInfo s;
    s.MemorySize = 2097152;
    s.RecordSize = 256;
    s.FiscalState = fsFiscal;
    s.NIP = "5260001246";
    s.MaxRecordsCount = 8000;
    s.MaxReportCount = 2143;
    s.MaxRamResetCount = 200;
    s.MaxPTUChangeCount = 30;
    s.MaxCurrencyChangeCount = 30;
    s.LogCount = 12;
    s.MaxLogCount = 1000;
    s.ServiceInspectionCount = 1;
    s.MaxServiceInspectionCount = 100;
    s.RecordedDataSize = 123456;
    s.MaxRecordedDataSize = 2000000;
    return s;
}

} // namespace

PrinterScenario PrinterScenario::fromRecords(std::vector<RFMRecord> records)
{
    PrinterScenario s;
    s.device.summary = defaultSummary();
    s.records = std::move(records);
    // Keeps heads parallel to records, one empty head per record.
    s.heads.assign(s.records.size(), QByteArray());
    s.deriveSummary();
    return s;
}

PrinterScenario PrinterScenario::standard()
{
    return fromRecords(fmscenario::standardScenario(false));
}

QByteArray PrinterScenario::headOf(size_t i) const
{
    // An index past the heads gives an empty head rather than failing.
    return i < heads.size() ? heads[i] : QByteArray();
}

void PrinterScenario::setModel(const QByteArray &versionText)
{
    device.versionText = versionText;
    // "KESTRA A E/2.01" splits at its last '/' into model "KESTRA A E" and version "2.01". A text
    // with no '/' becomes the whole model, with version "1.00".
    const qsizetype slash = versionText.lastIndexOf('/');
    device.model = slash < 0 ? versionText : versionText.left(slash);
    device.applVersion = slash < 0 ? QByteArray("1.00") : versionText.mid(slash + 1);
}

QList<QByteArray> PrinterScenario::knownModels()
{
    // Version texts in the "model/version" form that setModel() splits.
    return {"KESTRA E/4.03", "KESTRA E/5.01", "KESTRA A E/2.01", "QVZ E/3.00", "QVZ B E/3.00", "TELMA E/2.04",
            "TELMA A LAN E/4.00", "LUMBO LAN E/4.00", "PAVRIK LAN E/1.00", "FENWA LAN E/1.00", "TISKA E/4.00",
            "FRETO E/1.01", "STEVIX/1.00"};
}

void PrinterScenario::deriveSummary()
{
    TFiscalMemoryInfo &s = device.summary;
    // The summary's unique number follows the device's own unique number.
    s.UniqueNO = device.uniqueNo;
    s.RecordsCount = int(records.size());
    // The counts restart at zero, so a repeated call recounts them instead of adding to them.
    s.DailyReportCount = s.RamResetCount = s.PTUChangeCount = s.CurrencyChangeCount = 0;
    s.FiscalizationDate = 0;
    for (const RFMRecord &r : records) {
        // This is the highest report number among daily kinds, not a count of those records.
        // Numbers "5" and "3" give 5, and an empty ReportNumber is skipped.
        if (isDailyKind(r.RecordType) && !r.ReportNumber.isEmpty())
            s.DailyReportCount = std::max(s.DailyReportCount, r.ReportNumber.toInt());
        if (r.RecordType == fmrtRAMReset || r.RecordType == fmrtRAMReset2013)
            ++s.RamResetCount;
        if (r.RecordType == fmrtPTUChange)
            ++s.PTUChangeCount;
        // The currency name ends up as the last currency record's name. With no such record, it
        // keeps its previous value.
        if (r.RecordType == fmrtCurrencyChange || r.RecordType == fmrtFirstCurrencySet) {
            ++s.CurrencyChangeCount;
            s.CurrencyName = r.Currency.Name;
        }
        // The first record in list order whose time converts to a non-zero value sets the
        // fiscalization date.
        if (s.FiscalizationDate == 0)
            s.FiscalizationDate = DateTime::fromQDateTime(recordTime(r));
    }
}

PrinterScenario PrinterScenario::fromJson(const QByteArray &json)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    // Anything but a JSON object fails with the parser's error text.
    if (!doc.isObject())
        fail(QStringLiteral("scenario: %1").arg(err.errorString()));
    const QJsonObject root = doc.object();
    PrinterScenario s;
    // The same base summary as fromRecords(), before records and file values are applied.
    s.device.summary = defaultSummary();
    const QJsonObject d = root.value(QLatin1StringView("device")).toObject();
    PrinterDevice &dev = s.device;
    // "version" is split first, so explicit "applVersion" and "model" keys read after it take
    // precedence.
    if (d.contains(QLatin1StringView("version")))
        s.setModel(bytes(d.value(QLatin1StringView("version"))));
    const auto str = [&d](const char *k, QByteArray &f) {
        if (d.contains(QLatin1StringView(k)))
            f = bytes(d.value(QLatin1StringView(k)));
    };
    str("uniqueNo", dev.uniqueNo);
    str("fiscVersion", dev.fiscVersion);
    str("applVersion", dev.applVersion);
    str("model", dev.model);
    // Missing or mistyped keys keep PrinterDevice's defaults through the default arguments of
    // toInt and toBool.
    dev.status = quint8(d.value(QLatin1StringView("status")).toInt(dev.status));
    dev.dleStatus = quint8(d.value(QLatin1StringView("dleStatus")).toInt(dev.dleStatus));
    dev.r58 = d.value(QLatin1StringView("r58")).toBool(dev.r58);
    dev.macedonian = d.value(QLatin1StringView("macedonian")).toBool(dev.macedonian);
    dev.lastError = d.value(QLatin1StringView("lastError")).toInt(dev.lastError);
    dev.answersSummary2 = d.value(QLatin1StringView("answersSummary2")).toBool(dev.answersSummary2);
    // A "state" object replaces the whole default state. PrinterState::fromJson itself starts
    // again from defaults.
    if (d.contains(QLatin1StringView("state")))
        dev.state = PrinterState::fromJson(d.value(QLatin1StringView("state")).toObject());

    // buf is reused for every record. A field or date that a record leaves out keeps the previous
    // record's value.
    RFMRecord buf;
    const QJsonArray recs = root.value(QLatin1StringView("records")).toArray();
    for (int i = 0; i < recs.size(); ++i) {
        const QJsonObject o = recs.at(i).toObject();
        const QString where = QStringLiteral("record %1").arg(i + 1);
        const int kind = kindByName(o.value(QLatin1StringView("kind")).toString());
        if (kind < 0)
            fail(QStringLiteral("%1: unknown kind \"%2\"").arg(where, o.value(QLatin1StringView("kind")).toString()));
        buf.RecordType = TFMRecordType(kind);
        const QString date = o.value(QLatin1StringView("date")).toString();
        // Six ';'-separated texts are kept verbatim, such as "24;03;05;08;30;00". toJson writes
        // this form when the whole-date form would change the texts.
        if (date.contains(QLatin1Char(';'))) {
            const QStringList p = date.split(QLatin1Char(';'));
            if (p.size() != 6)
                fail(QStringLiteral("%1: date needs six texts").arg(where));
            buf.Year = p[0].toLatin1();
            buf.Month = p[1].toLatin1();
            buf.Day = p[2].toLatin1();
            buf.Hour = p[3].toLatin1();
            buf.Minute = p[4].toLatin1();
            buf.Second = p[5].toLatin1();
        } else if (!date.isEmpty()) {
            // A whole date becomes unpadded numbers, with the year minus 2000: "2024-03-05
            // 08:30:00" gives "24", "3", "5", "8", "30", "0".
            const QDateTime t = DateTime::toQDateTime(dateValue(date, where));
            buf.Year = QByteArray::number(t.date().year() - 2000);
            buf.Month = QByteArray::number(t.date().month());
            buf.Day = QByteArray::number(t.date().day());
            buf.Hour = QByteArray::number(t.time().hour());
            buf.Minute = QByteArray::number(t.time().minute());
            buf.Second = QByteArray::number(t.time().second());
        }
        // Only keys present in the record object are set. Each field's C++ type chooses how its
        // JSON value is read.
        forEachField(buf, [&](const char *name, auto &field) {
            const QJsonValue v = o.value(QLatin1StringView(name));
            if (v.isUndefined())
                return;
            using T = std::decay_t<decltype(field)>;
            const QString fieldName = where + QLatin1Char(' ') + QLatin1StringView(name);
            if constexpr (std::is_same_v<T, QByteArray>) {
                field = bytes(v);
            } else if constexpr (std::is_same_v<T, VRArray<QByteArray>>) {
                const QJsonArray a = v.toArray();
                // The array gives rates for the letters from A onward, so at most seven (A to G)
                // are allowed.
                if (a.size() > 7)
                    fail(fieldName + QStringLiteral(": more than seven letters"));
                for (int l = 0; l < a.size(); ++l)
                    field[char('A' + l)] = bytes(a.at(l));
            } else if constexpr (std::is_same_v<T, TDateTime>) {
                field = dateValue(v, fieldName);
            } else if constexpr (std::is_same_v<T, bool>) {
                field = v.toBool();
            } else if constexpr (std::is_same_v<T, TResetType>) {
                // The reset type is accepted as hex text, the form toJson writes, or as a plain
                // number.
                field = TResetType(v.isString() ? v.toString().toUInt(nullptr, 16) : uint(v.toInt()));
            } else {
                field = v.toInt();
            }
        });
        s.records.push_back(buf);
        // A missing "head" gives an empty head, which keeps heads the same length as records.
        s.heads.push_back(bytes(o.value(QLatin1StringView("head"))));
    }
    // Order matters here: the counts are derived first, and then the file's summary overrides any
    // of them it names.
    s.deriveSummary();
    summaryFromJson(d.value(QLatin1StringView("summary")).toObject(), dev.summary);
    return s;
}

PrinterScenario PrinterScenario::fromFile(const QString &path)
{
    QFile f(path);
    // The message names the path and the open error.
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("%1: %2").arg(path, f.errorString()));
    return fromJson(f.readAll());
}

QByteArray PrinterScenario::toJson() const
{
    QJsonObject d;
    d[QStringLiteral("uniqueNo")] = text(device.uniqueNo);
    d[QStringLiteral("version")] = text(device.versionText);
    d[QStringLiteral("fiscVersion")] = text(device.fiscVersion);
    d[QStringLiteral("applVersion")] = text(device.applVersion);
    d[QStringLiteral("model")] = text(device.model);
    d[QStringLiteral("status")] = int(device.status);
    d[QStringLiteral("dleStatus")] = int(device.dleStatus);
    d[QStringLiteral("r58")] = device.r58;
    d[QStringLiteral("macedonian")] = device.macedonian;
    d[QStringLiteral("lastError")] = device.lastError;
    d[QStringLiteral("answersSummary2")] = device.answersSummary2;
    d[QStringLiteral("summary")] = summaryToJson(device.summary);
    d[QStringLiteral("state")] = device.state.toJson();

    QJsonArray recs;
    for (size_t i = 0; i < records.size(); ++i) {
        // A copy, because forEachField takes a non-const record.
        RFMRecord r = records[i];
        QJsonObject o;
        o[QStringLiteral("kind")] = QLatin1StringView(FMRecordTypeName(r.RecordType));
        const QDateTime t = recordTime(r);
        // Plain only when the six texts are exactly the unpadded numbers of a valid date. Month
        // "03" fails this, because 3 prints as "3", so that record is written as six ';'-separated
        // texts and reads back byte for byte.
        const bool plain = t.isValid() && QByteArray::number(t.date().year() - 2000) == r.Year
            && QByteArray::number(t.date().month()) == r.Month && QByteArray::number(t.date().day()) == r.Day
            && QByteArray::number(t.time().hour()) == r.Hour && QByteArray::number(t.time().minute()) == r.Minute
            && QByteArray::number(t.time().second()) == r.Second;
        o[QStringLiteral("date")] = plain ? t.toString(QLatin1StringView(kDateFormat))
                                          : text(r.Year + ';' + r.Month + ';' + r.Day + ';' + r.Hour + ';'
                                                 + r.Minute + ';' + r.Second);
        if (!headOf(i).isEmpty())
            o[QStringLiteral("head")] = text(headOf(i));
        // Only the fields fieldsOf() lists for this kind are written, although fromJson accepts
        // any field forEachField names.
        const QList<QByteArray> wanted = fieldsOf(r.RecordType);
        forEachField(r, [&](const char *name, auto &field) {
            if (!wanted.contains(QByteArray(name)))
                return;
            using T = std::decay_t<decltype(field)>;
            const QString key = QLatin1StringView(name);
            if constexpr (std::is_same_v<T, QByteArray>) {
                o[key] = text(field);
            } else if constexpr (std::is_same_v<T, VRArray<QByteArray>>) {
                QJsonArray a;
                for (const QByteArray &l : field)
                    a.append(text(l));
                o[key] = a;
            } else if constexpr (std::is_same_v<T, TDateTime>) {
                o[key] = dateText(field);
            } else if constexpr (std::is_same_v<T, bool>) {
                o[key] = field;
            } else if constexpr (std::is_same_v<T, TResetType>) {
                // Uppercase hex text, which fromJson reads back in base 16.
                o[key] = QString::number(field, 16).toUpper();
            } else {
                o[key] = int(field);
            }
        });
        recs.append(o);
    }
    QJsonObject root;
    root[QStringLiteral("device")] = d;
    root[QStringLiteral("records")] = recs;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}
