#include "records/FMRecordFile.h"

#include "foundation/CodePage.h"
#include "foundation/Delphi.h"
#include "records/DailyReportFormatter.h"
#include "records/WrongFileFormat.h"

#include <QFile>
#include "foundation/WholeFile.h"


#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

// Value tags of the layout.
constexpr quint8 TagInt8 = 0x02;
constexpr quint8 TagInt16 = 0x03;
constexpr quint8 TagInt32 = 0x04;
constexpr quint8 TagFalse = 0x08;
constexpr quint8 TagTrue = 0x09;
constexpr quint8 TagDate = 0x11;
constexpr qsizetype MaxText = FMRecordFileMaxText;
// A record file holds a few hundred bytes; anything far larger is no record.
constexpr qint64 MaxFMRecordFileSize = 1 << 20;
// Report numbers a fiscal memory can hold.
constexpr qint32 MaxFMReportNumber = 65535;

// Dates further out than the calendar the program handles (years 1..9999)
// cannot come from a device: a file holding one is damaged.
constexpr double MaxDateMagnitude = 3000000.0;

bool storableDate(double v)
{
    return std::isfinite(v) && std::fabs(v) <= MaxDateMagnitude;
}

// The report number of a daily report orders the folder and names its report
// files: it must be a number a device can give. Empty when it is one.
QString reportNumberFault(const RFMRecord &r)
{
    if (!TDailyReportFormatter::IsDailyReportRecord(r.RecordType))
        return {};
    qint32 n = 0;
    if (!TryStrToInt(Trim(r.ReportNumber), &n))
        return QStringLiteral("numer raportu „%1” nie jest liczbą").arg(fromCp1250(r.ReportNumber));
    if (n < 0 || n > MaxFMReportNumber)
        return QStringLiteral("numer raportu %1 jest spoza zakresu 0..%2").arg(n).arg(MaxFMReportNumber);
    return {};
}

// The field order of the file, shared by the writer and the reader so that
// they cannot drift apart. V provides integer(), date(), boolean(), text()
// and group(); Rec is RFMRecord or const RFMRecord.
template <typename V, typename Rec>
void visitRecord(V &v, Rec &r)
{
    // 1
    v.integer(r.RecordType);
    // 2, 3
    v.date(r.Status.BeginDate);
    v.date(r.Status.EndDate);
    v.integer(r.Status.BeginNo);
    v.integer(r.Status.EndNo);
    // 4
    for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c)
        v.text(r.Status.PTUStat[c]);
    // 5, 6
    v.text(r.Currency.Name);
    v.date(r.Currency.ChangeDate);
    v.date(r.Currency.RecordDate);
    // 7
    v.text(r.Year);
    v.text(r.Month);
    v.text(r.Day);
    v.text(r.Hour);
    v.text(r.Minute);
    v.text(r.Second);
    v.text(r.ReceiptCount);
    v.text(r.InvoiceCount);
    v.text(r.CancelledReceiptCount);
    v.text(r.ValuationCount);
    v.text(r.CancelledReceiptTotal);
    v.text(r.TotalPayment);
    // 8
    for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c)
        v.text(r.Total[c]);
    for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c)
        v.text(r.TotalInvoice[c]);
    for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c)
        v.text(r.InvoiceSale[c]);
    for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c)
        v.text(r.Sale[c]);
    for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c)
        v.text(r.PTU[c]);
    // 9
    v.text(r.PTUTotal);
    // 10
    for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c)
        v.text(r.TotalPTU[c]);
    for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c)
        v.text(r.TotalInvoicePTU[c]);
    // 11
    v.text(r.TotalInvoiceTax);
    v.text(r.TotalInvoiceSale);
    v.text(r.ResetReason);
    v.text(r.ResetNumber);
    // 12
    v.text(r.ResetCount);
    v.text(r.ResetDBCount);
    v.text(r.ResetDBCtrlCount);
    v.text(r.DBMemChangeCount);
    v.text(r.DBChangeCount);
    v.text(r.ReportNumber);
    v.text(r.ReportPrintoutNo);
    v.text(r.ReceiptTotal);
    v.text(r.ReturnReceiptTotal);
    v.text(r.MacedonianReturnReceiptTotal);
    v.text(r.PrintoutCount);
    v.text(r.LastReceipt);
    v.text(r.LastPrintoutNo);
    v.text(r.ReturnReceiptCount);
    v.text(r.MacedonianReturnReceiptCount);
    v.text(r.TotalTax);
    v.text(r.TotalSale);
    v.text(r.TotalSaleFromBegin);
    v.text(r.TotalTaxFromBegin);
    v.text(r.TotalInvoiceSaleFromBegin);
    v.text(r.TotalInvoiceTaxFromBegin);
    // 13
    v.date(r.Date);
    // 14
    v.text(r.TotalFree);
    v.text(r.TotalInvoiceFree);
    v.text(r.SaleFree);
    v.text(r.FreeRatesNames);
    // 15, 16
    v.integer(r.Card.CardNo);
    v.date(r.Card.CloseDate);

    // G1: tax kinds
    if (!v.group())
        return;
    for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c)
        v.integer(r.TaxType[c]);
    // G2: pharmacy counters
    if (!v.group())
        return;
    v.integer(r.PricingCount);
    v.integer(r.CanceledPricingCount);
    v.text(r.Charge);
    // G3
    if (!v.group())
        return;
    v.date(r.FiscalizationDate);
    // G4
    if (!v.group())
        return;
    v.text(r.ECopyCRC);
    v.integer(r.ResetType);
    v.boolean(r.SaleAfterReset);
    // G5: flat-rate statistics
    if (!v.group())
        return;
    for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c)
        v.integer(r.Status.FlatPTUUsed[c]);
    for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c)
        v.text(r.Status.FlatPTUStat[c]);
    // G6
    if (!v.group())
        return;
    v.date(r.FirstSale);
    v.date(r.LastSale);
    // G7: tickets
    if (!v.group())
        return;
    v.integer(r.NormalTicketsCount);
    v.integer(r.DiscountTicketsWithRefoundCount);
    v.integer(r.DiscountTicketsWithoutRefoundCount);
    v.integer(r.ForeginTicketsCount);
    v.text(r.SaleWithoutTax);
    // G8: what the earlier layout left out, so a reopened folder prints what
    // the read-out printed: the medium's label and ranges, the taximeter's
    // flat-rate values and the remaining fields of the record.
    if (!v.group())
        return;
    v.text(r.Card.ID);
    v.date(r.Card.FirstPrintoutDate);
    v.date(r.Card.LastPrintoutDate);
    v.integer(r.Card.FirstPrinoutNo);
    v.integer(r.Card.LastPrinoutNo);
    v.date(r.Card.FirstReportDate);
    v.date(r.Card.LastReportDate);
    v.integer(r.Card.FirstReportNo);
    v.integer(r.Card.LastReportNo);
    for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c)
        v.text(r.FlatPTU[c]);
    v.text(r.FlatPTUTotal);
    v.text(r.FlatRateTotalSale);
    v.text(r.FlatTotalSale);
    v.integer(r.PTUSign);
    v.integer(r.FlatPTUSign);
    for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c)
        v.integer(r.Status.PTUUsed[c]);
    v.text(r.SumTotalInvoiceSale);
    v.date(r.CloseFiscalDate);
}

// Goes through a record as the writer would and keeps the first value the
// file could not give back as it is.
class Checker
{
public:
    QString fault;

    template <typename T>
    void integer(const T &)
    {
        // Every integer field fits the file's widest integer (32 bits).
    }
    void date(const double &field)
    {
        if (fault.isEmpty() && !storableDate(field))
            fault = QStringLiteral("wartość daty %1 leży poza zakresem, który przyjmuje plik rekordu")
                        .arg(field, 0, 'g', 17);
    }
    void boolean(const bool &) {}
    void text(const QByteArray &field)
    {
        if (!fault.isEmpty() || field.size() <= MaxText)
            return;
        // The opening of the text, control bytes shown as '?', so that the
        // user can tell which value it was.
        QByteArray opening = field.left(20);
        for (char &c : opening)
            if (quint8(c) < 0x20 || c == 0x7F)
                c = '?';
        fault = QStringLiteral("pole tekstowe ma %1 bajtów („%2…”), a plik rekordu mieści w polu najwyżej %3 bajtów")
                    .arg(field.size())
                    .arg(fromCp1250(opening))
                    .arg(MaxText);
    }
    bool group() const { return true; }
};

class Writer
{
public:
    // aWhole: texts of any length (the packed form in memory); the file keeps
    // at most MaxText bytes (EncodeFMRecord has refused a longer one).
    explicit Writer(bool aWhole = false) : m_whole(aWhole) {}
    QByteArray out;

    template <typename T>
    void integer(const T &field)
    {
        qint64 value;
        if constexpr (std::is_enum_v<T>)
            value = qint64(std::underlying_type_t<T>(field));
        else
            value = qint64(field);
        if (value >= -128 && value <= 127) {
            out.append(char(TagInt8));
            out.append(char(qint8(value)));
        } else if (value >= -32768 && value <= 32767) {
            out.append(char(TagInt16));
            appendLE(quint64(value), 2);
        } else {
            out.append(char(TagInt32));
            appendLE(quint64(value), 4);
        }
    }
    void date(const double &field)
    {
        out.append(char(TagDate));
        quint64 bits;
        std::memcpy(&bits, &field, sizeof bits);
        appendLE(bits, 8);
    }
    void boolean(const bool &field) { out.append(char(field ? TagTrue : TagFalse)); }
    void text(const QByteArray &field)
    {
        if (m_whole && field.size() >= MaxText) {
            out.append(char(quint8(MaxText)));
            appendLE(quint64(field.size()), 4);
            out.append(field);
            return;
        }
        const qsizetype n = qMin(field.size(), MaxText);
        out.append(char(quint8(n)));
        out.append(field.constData(), n);
    }
    bool group() { return true; }

private:
    bool m_whole;
    void appendLE(quint64 v, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out.append(char(quint8(v >> (8 * i))));
    }
};

class Reader
{
public:
    // aPacked: the packed form in memory (written by this program a moment
    // ago: texts of any length, no checks of the values).
    explicit Reader(const QByteArray &data, bool aPacked = false) : m_data(data), m_packed(aPacked) {}

    template <typename T>
    void integer(T &field)
    {
        const qint32 value = readInteger();
        if constexpr (std::is_same_v<T, TFMRecordType> || std::is_same_v<T, TTaxState>)
            field = T(quint8(value));
        else if constexpr (std::is_same_v<T, TResetType>)
            field = TResetType(quint16(value));
        else
            field = T(value);
    }
    void date(double &field)
    {
        if (byte() != TagDate)
            throw EWrongFileFormat();
        const quint64 bits = readLE(8);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (!m_packed && !storableDate(v))
            throw EWrongFileFormat();
        field = v;
    }
    void boolean(bool &field)
    {
        const quint8 b = byte();
        if (b != TagTrue && b != TagFalse)
            throw EWrongFileFormat();
        field = b == TagTrue;
    }
    void text(QByteArray &field)
    {
        qsizetype n = byte();
        if (m_packed && n == MaxText)
            n = qsizetype(readLE(4));
        need(n);
        field = m_data.mid(m_pos, n);
        m_pos += n;
    }
    // A group is there when bytes remain before it.
    bool group() const { return m_pos < m_data.size(); }

private:
    void need(qsizetype n) const
    {
        if (m_data.size() - m_pos < n)
            throw EWrongFileFormat();
    }
    quint8 byte()
    {
        need(1);
        return quint8(m_data.at(m_pos++));
    }
    quint64 readLE(int bytes)
    {
        need(bytes);
        quint64 v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= quint64(quint8(m_data.at(m_pos + i))) << (8 * i);
        m_pos += bytes;
        return v;
    }
    qint32 readInteger()
    {
        switch (byte()) {
        case TagInt8:
            return qint8(readLE(1));
        case TagInt16:
            return qint16(readLE(2));
        case TagInt32:
            return qint32(quint32(readLE(4)));
        default:
            throw EWrongFileFormat();
        }
    }

    const QByteArray &m_data;
    const bool m_packed;
    qsizetype m_pos = 0;
};

} // namespace

QString FMRecordFileFault(const RFMRecord &aRecord)
{
    Checker c;
    visitRecord(c, aRecord);
    // A folder holding the file must open again: its reader takes no daily
    // report without a number it can order the folder by.
    return c.fault.isEmpty() ? reportNumberFault(aRecord) : c.fault;
}

QByteArray EncodeFMRecord(const RFMRecord &aRecord)
{
    // Never cut: a stored record must be the record that was read.
    const QString fault = FMRecordFileFault(aRecord);
    if (!fault.isEmpty())
        throw EFMRecordNotStorable(QStringLiteral("Rekordu pamięci fiskalnej nie można zapisać w pliku rekordu: %1.")
                                       .arg(fault));
    Writer w;
    w.out.reserve(1024);
    visitRecord(w, aRecord);
    return w.out;
}

RFMRecord DecodeFMRecord(const QByteArray &aData)
{
    RFMRecord r;
    Reader rd(aData);
    visitRecord(rd, r);
    return r;
}

QByteArray PackFMRecord(const RFMRecord &aRecord)
{
    Writer w(true);
    w.out.reserve(1024);
    visitRecord(w, aRecord);
    w.out.squeeze();
    return w.out;
}

RFMRecord UnpackFMRecord(const QByteArray &aPacked)
{
    RFMRecord r;
    Reader rd(aPacked, true);
    visitRecord(rd, r);
    return r;
}

void SaveEncodedFMRecToFile(const QString &aFileName, const QByteArray &aEncoded)
{
    QString error;
    if (!WholeFile::write(aFileName, aEncoded, &error))
        throw EFileError(QStringLiteral("Nie można zapisać pliku %1: %2").arg(aFileName, error));
}

void SaveFMRecToFile(const QString &aFileName, const RFMRecord &aRecord)
{
    SaveEncodedFMRecToFile(aFileName, EncodeFMRecord(aRecord));
}

RFMRecord LoadFromFMRecFromFile(const QString &aFileName)
{
    QFile f(aFileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Nie można otworzyć pliku %1: %2").arg(aFileName, f.errorString()));
    if (f.size() > MaxFMRecordFileSize)
        throw EWrongFileFormat::inFile(aFileName, QStringLiteral("plik rekordu jest zbyt duży"));
    const QByteArray data = f.read(MaxFMRecordFileSize + 1);
    if (f.error() != QFileDevice::NoError)
        throw EFileError(QStringLiteral("Nie można odczytać pliku %1: %2").arg(aFileName, f.errorString()));
    return DecodeFMRecordFile(data, aFileName);
}

RFMRecord DecodeFMRecordFile(const QByteArray &aData, const QString &aFileName)
{
    if (aData.size() > MaxFMRecordFileSize)
        throw EWrongFileFormat::inFile(aFileName, QStringLiteral("plik rekordu jest zbyt duży"));
    RFMRecord r;
    try {
        r = DecodeFMRecord(aData);
    } catch (const Exception &e) {
        throw EWrongFileFormat::inFile(aFileName, e.message());
    }
    const QString fault = reportNumberFault(r);
    if (!fault.isEmpty())
        throw EWrongFileFormat::inFile(aFileName, fault);
    return r;
}

void SetTaxType(RFMRecord &aRecord, char aLetter, qint32 aType)
{
    if (aLetter < VRArrayLowBound || aLetter > VRArrayHighBound)
        throw ERangeError(QStringLiteral("Niepoprawna litera stawki: %1").arg(QLatin1Char(aLetter)));
    aRecord.TaxType[aLetter] = aType;
}
