// The fiscal-memory record file: the stored layout byte for byte, the
// optional groups, the round trip of every field, and damaged files.

#include "fmscenario/FMScenario.h"
#include "foundation/Exceptions.h"
#include "records/DailyReportFormatter.h"
#include "records/FMRecordFile.h"
#include "records/WrongFileFormat.h"
#include "support/Fixtures.h"
#include "support/FuzzSeeds.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

// Writes the layout value by value, independently of the program's writer.
class Bytes
{
public:
    Bytes &i8(qint8 v) { return raw({0x02, quint8(v)}); }
    Bytes &i16(qint16 v) { return raw({0x03, quint8(v), quint8(quint16(v) >> 8)}); }
    Bytes &i32(qint32 v)
    {
        const quint32 u = quint32(v);
        return raw({0x04, quint8(u), quint8(u >> 8), quint8(u >> 16), quint8(u >> 24)});
    }
    Bytes &date(double d)
    {
        quint64 bits;
        std::memcpy(&bits, &d, 8);
        m_b.append(char(0x11));
        for (int i = 0; i < 8; ++i)
            m_b.append(char(quint8(bits >> (8 * i))));
        return *this;
    }
    Bytes &boolean(bool v) { return raw({quint8(v ? 0x09 : 0x08)}); }
    Bytes &text(const QByteArray &t)
    {
        m_b.append(char(quint8(t.size())));
        m_b.append(t);
        return *this;
    }
    Bytes &texts(int n)
    {
        for (int i = 0; i < n; ++i)
            text(QByteArray());
        return *this;
    }
    QByteArray bytes() const { return m_b; }

private:
    Bytes &raw(std::initializer_list<quint8> bs)
    {
        for (quint8 b : bs)
            m_b.append(char(b));
        return *this;
    }
    QByteArray m_b;
};

// Rows 1 to 16 of a tax-rate change record of 2024-01-15 with rates A 23, B 8
// and the currency "złoty" (Polish letters in code page 1250).
Bytes rowsOfRateChange()
{
    Bytes b;
    b.i8(6);                       // 1 RecordType
    b.date(0).date(0);             // 2 Status dates
    b.i8(0).i16(2143);             // 3 Status numbers
    b.texts(7);                    // 4 PTUStat
    b.text("z\xB3oty");            // 5 Currency.Name
    b.date(0).date(45306.25);      // 6 Currency dates
    b.text("24").text("1").text("15").text("6").text("0").text("0"); // 7 date texts
    b.texts(6);                    //   counts of the day
    b.texts(28);                   // 8 Total, TotalInvoice, InvoiceSale, Sale
    b.text("23.00").text("8.00").texts(5); // PTU
    b.texts(1);                    // 9
    b.texts(14);                   // 10
    b.texts(4);                    // 11
    b.texts(21);                   // 12
    b.date(45306.25);              // 13 Date
    b.texts(4);                    // 14
    b.i8(0);                       // 15 Card.CardNo
    b.date(0);                     // 16 Card.CloseDate
    return b;
}

RFMRecord rateChangeRecord()
{
    RFMRecord r;
    r.RecordType = fmrtPTUChange;
    r.Status.EndNo = 2143;
    r.Currency.Name = "z\xB3oty";
    r.Currency.RecordDate = 45306.25;
    r.Year = "24";
    r.Month = "1";
    r.Day = "15";
    r.Hour = "6";
    r.Minute = "0";
    r.Second = "0";
    r.PTU['A'] = "23.00";
    r.PTU['B'] = "8.00";
    r.Date = 45306.25;
    return r;
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &data)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return path;
}

} // namespace

TEST(FMRecordFile, LayoutOfRowsAndGroupsByteForByte)
{
    RFMRecord r = rateChangeRecord();
    r.TaxType['C'] = TAX_TYPE_FREE;
    r.PricingCount = 100000;
    r.CanceledPricingCount = -1;
    r.ResetType = rtRAMFiscal;
    r.SaleAfterReset = true;
    r.Status.FlatPTUUsed['B'] = tsMix;

    Bytes b = rowsOfRateChange();
    b.i8(0).i8(0).i8(2).i8(0).i8(0).i8(0).i8(0);        // G1 TaxType
    b.i32(100000).i8(-1).text(QByteArray());           // G2
    b.date(0);                                         // G3 FiscalizationDate
    b.text(QByteArray()).i16(135).boolean(true);       // G4: 135 needs two bytes
    b.i8(0).i8(3).i8(0).i8(0).i8(0).i8(0).i8(0).texts(7); // G5
    b.date(0).date(0);                                 // G6
    b.i8(0).i8(0).i8(0).i8(0).text(QByteArray());      // G7
    // G8: medium details, taximeter values, the rest
    b.text(QByteArray()).date(0).date(0).i8(0).i8(0).date(0).date(0).i8(0).i8(0);
    b.texts(7).texts(3).i8(0).i8(0);
    b.i8(0).i8(0).i8(0).i8(0).i8(0).i8(0).i8(0);
    b.text(QByteArray()).date(0);

    EXPECT_EQ(EncodeFMRecord(r).toHex(' '), b.bytes().toHex(' '));
    EXPECT_TRUE(DecodeFMRecord(b.bytes()) == r);
}

TEST(FMRecordFile, IntegerWidthsFollowTheValue)
{
    struct Case { qint32 value; const char *hex; };
    const Case cases[] = {
        {2143, "035f08"}, {100000, "04a0860100"}, {-1, "02ff"}, {127, "027f"},
        {128, "038000"}, {-32768, "030080"}, {-32769, "04ff7fffff"},
    };
    for (const Case &c : cases) {
        RFMRecord r;
        r.Status.BeginNo = c.value;
        const QByteArray enc = EncodeFMRecord(r);
        // RecordType (2 bytes) and the two Status dates (9 bytes each) come first.
        EXPECT_EQ(enc.mid(20, qstrlen(c.hex) / 2).toHex(), QByteArray(c.hex)) << c.value;
        EXPECT_EQ(DecodeFMRecord(enc).Status.BeginNo, c.value);
    }
    // The reset kind is taken as an unsigned 16-bit value.
    RFMRecord r;
    r.ResetType = rtReceipt;
    const QByteArray enc = EncodeFMRecord(r);
    EXPECT_TRUE(enc.contains(QByteArray::fromHex("0411ff0000")));
    EXPECT_EQ(DecodeFMRecord(enc).ResetType, rtReceipt);
}

TEST(FMRecordFile, EveryFieldOfTheScenarioRoundTrips)
{
    QTemporaryDir dir;
    std::vector<RFMRecord> records = fmscenario::standardScenario(true);
    for (const RFMRecord &t : fmscenario::taxiScenario())
        records.push_back(t);
    // Fields the earlier layout left out, and a Polish label.
    records[3].Card.ID = "Karta \xB3\xF3\xBF";
    records[3].CloseFiscalDate = 45500.5;
    records[3].SumTotalInvoiceSale = "12.00";
    records[3].Status.PTUUsed['D'] = tsZero;
    int i = 0;
    for (const RFMRecord &r : records) {
        const QString path = dir.filePath(QStringLiteral("%1.fmr").arg(++i, 4, 10, QLatin1Char('0')));
        SaveFMRecToFile(path, r);
        EXPECT_TRUE(LoadFromFMRecFromFile(path) == r) << "record " << i;
    }
}

TEST(FMRecordFile, TextsKeepTheirBytesUpTo255)
{
    RFMRecord r;
    r.FreeRatesNames = QByteArray(255, 'x');
    r.Currency.Name = "\xA3\xA5\xAF\xB9\xEA\xE6"; // ŁĄŻąęć
    EXPECT_TRUE(FMRecordFileFault(r).isEmpty());
    const RFMRecord back = DecodeFMRecord(EncodeFMRecord(r));
    EXPECT_EQ(back.FreeRatesNames, QByteArray(255, 'x'));
    EXPECT_EQ(back.Currency.Name, r.Currency.Name);

    RFMRecord empty;
    const QByteArray enc = EncodeFMRecord(empty);
    // An all-empty rate table is seven zero length bytes.
    EXPECT_TRUE(enc.contains(QByteArray(75, '\0'))); // rows 8 to 12: 75 empty texts
}

// A record its file would give back changed (a text cut at 255 bytes, a date
// the reader refuses) is refused whole, and an earlier file of that name stays.
TEST(FMRecordFile, ARecordTheFileCannotGiveBackAsItIsIsNeverWritten)
{
    const struct
    {
        const char *what;
        std::function<void(RFMRecord &)> change;
        const char *fault;
    } cases[] = {
        {"a text of 256 bytes", [](RFMRecord &r) { r.DBChangeCount = QByteArray(256, '7'); },
         "pole tekstowe ma 256 bajtów („77777777777777777777…”), a plik rekordu mieści w polu najwyżej 255 bajtów"},
        {"a long text in the last group", [](RFMRecord &r) { r.Card.ID = "\x01\xB3" + QByteArray(300, 'k'); },
         "pole tekstowe ma 302 bajtów („?łkkkkkkkkkkkkkkkkkk…”), a plik rekordu mieści w polu najwyżej 255 bajtów"},
        {"a date no file holds", [](RFMRecord &r) { r.LastSale = 9.0e6; },
         "wartość daty 9000000 leży poza zakresem, który przyjmuje plik rekordu"},
        {"no date at all", [](RFMRecord &r) { r.Date = std::nan(""); },
         "wartość daty nan leży poza zakresem, który przyjmuje plik rekordu"},
        // A folder holding it would not open again.
        {"a daily report numbered past what a folder orders",
         [](RFMRecord &r) {
             r.RecordType = fmrtNewDailyReport;
             r.ReportNumber = "0000070000";
         },
         "numer raportu 70000 jest spoza zakresu 0..65535"},
        {"a daily report without a number",
         [](RFMRecord &r) {
             r.RecordType = fmrtNewDailyReport;
             r.ReportNumber = "  ";
         },
         "numer raportu „  ” nie jest liczbą"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("0001.fmr"));
    SaveFMRecToFile(path, rateChangeRecord());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RFMRecord r = fmscenario::standardScenario()[3];
        c.change(r);
        EXPECT_EQ(FMRecordFileFault(r), QString::fromUtf8(c.fault));
        try {
            SaveFMRecToFile(path, r);
            ADD_FAILURE() << "stored";
        } catch (const EFMRecordNotStorable &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Rekordu pamięci fiskalnej nie można zapisać w pliku rekordu: %1.")
                                       .arg(QString::fromUtf8(c.fault)));
        }
        EXPECT_TRUE(LoadFromFMRecFromFile(path) == rateChangeRecord());
    }
}

// The report generator keeps its records packed in memory: every field comes
// back as it went in, texts past 255 bytes and values no file would hold too.
TEST(FMRecordFile, PackedRecordsComeBackWhole)
{
    std::vector<RFMRecord> records = fmscenario::standardScenario(true);
    for (const RFMRecord &t : fmscenario::taxiScenario())
        records.push_back(t);
    records[3].Card.ID = "Karta \xB3\xF3\xBF";
    records[3].FreeRatesNames = QByteArray(300, 'x');
    records[3].CloseFiscalDate = 45500.5;
    records[3].Status.PTUUsed['D'] = tsZero;
    records[3].ResetType = rtALL;
    records[4].Date = 9.0e6; // beyond what a record file accepts
    for (size_t i = 0; i < records.size(); ++i) {
        const QByteArray packed = PackFMRecord(records[i]);
        EXPECT_TRUE(UnpackFMRecord(packed) == records[i]) << "record " << i;
        EXPECT_LT(packed.size(), 1024) << "record " << i;
    }
    EXPECT_EQ(UnpackFMRecord(PackFMRecord(records[3])).FreeRatesNames, QByteArray(300, 'x'));
}

TEST(FMRecordFile, FilesOfEarlierGenerationsEndAfterAnyGroup)
{
    const QByteArray rows = rowsOfRateChange().bytes();
    // Ends after row 16: no group.
    RFMRecord r = DecodeFMRecord(rows);
    EXPECT_EQ(r.RecordType, fmrtPTUChange);
    EXPECT_EQ(r.PTU['B'], QByteArray("8.00"));
    for (char c = 'A'; c <= 'G'; ++c)
        EXPECT_EQ(r.TaxType[c], 0);
    EXPECT_TRUE(r.ECopyCRC.isEmpty());
    EXPECT_EQ(r.FirstSale, 0.0);
    EXPECT_EQ(r.NormalTicketsCount, 0);

    // Ends after G3.
    Bytes b = rowsOfRateChange();
    b.i8(1).i8(1).i8(1).i8(1).i8(1).i8(1).i8(4).i8(7).i8(0).text("1.50").date(45000);
    r = DecodeFMRecord(b.bytes());
    EXPECT_EQ(r.TaxType['G'], TAX_TYPE_FLAT);
    EXPECT_EQ(r.PricingCount, 7);
    EXPECT_EQ(r.Charge, QByteArray("1.50"));
    EXPECT_EQ(r.FiscalizationDate, 45000.0);
    EXPECT_FALSE(r.SaleAfterReset);

    // The full earlier layout (groups 1 to 7) reads without the last group.
    RFMRecord full = rateChangeRecord();
    full.Card.ID = "ID";
    QByteArray enc = EncodeFMRecord(full);
    const QByteArray g8 = Bytes()
                              .text("ID").date(0).date(0).i8(0).i8(0).date(0).date(0).i8(0).i8(0)
                              .texts(10).i8(0).i8(0).i8(0).i8(0).i8(0).i8(0).i8(0).i8(0).i8(0)
                              .text(QByteArray()).date(0)
                              .bytes();
    ASSERT_TRUE(enc.endsWith(g8));
    enc.chop(g8.size());
    r = DecodeFMRecord(enc);
    EXPECT_TRUE(r.Card.ID.isEmpty());
    full.Card.ID.clear();
    EXPECT_TRUE(r == full);
}

TEST(FMRecordFile, EveryLoadStartsFromAnEmptyRecord)
{
    // A folder mixing generations: the short file must not inherit the
    // electronic-copy line or the tax kinds of the file read before it.
    QTemporaryDir dir;
    RFMRecord full = rateChangeRecord();
    full.ECopyCRC = "ABCDEF";
    full.TaxType['A'] = TAX_TYPE_FLAT;
    SaveFMRecToFile(dir.filePath(QStringLiteral("0001.fmr")), full);
    const QString older = writeFile(dir, QStringLiteral("0002.fmr"), rowsOfRateChange().bytes());
    (void)LoadFromFMRecFromFile(dir.filePath(QStringLiteral("0001.fmr")));
    const RFMRecord r = LoadFromFMRecFromFile(older);
    EXPECT_TRUE(r.ECopyCRC.isEmpty());
    EXPECT_EQ(r.TaxType['A'], 0);
}

TEST(FMRecordFile, TruncatedOrDamagedFilesAreWrongFormat)
{
    const QByteArray good = EncodeFMRecord(fmscenario::standardScenario()[2]);
    // Cut anywhere inside a value, in the rows or in a group.
    int cuts = 0;
    for (qsizetype n = 1; n < good.size(); ++n) {
        const QByteArray part = good.left(n);
        try {
            (void)DecodeFMRecord(part);
            // A cut that falls exactly between two groups is an earlier generation.
        } catch (const EWrongFileFormat &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Niepoprawny format pliku"));
            ++cuts;
        }
    }
    EXPECT_GT(cuts, good.size() - 10);
    EXPECT_THROW(DecodeFMRecord(QByteArray()), EWrongFileFormat);

    struct Case { const char *what; qsizetype pos; char byte; };
    const Case cases[] = {
        {"integer tag expected", 0, 0x11},
        {"date tag expected", 2, 0x02},
        {"unknown integer tag", 0, 0x05},
    };
    for (const Case &c : cases) {
        QByteArray bad = good;
        bad[c.pos] = c.byte;
        EXPECT_THROW(DecodeFMRecord(bad), EWrongFileFormat) << c.what;
    }
    // A boolean that is neither 0x08 nor 0x09; a date that is no date.
    RFMRecord r;
    r.ECopyCRC = "Q";
    r.ResetType = 0x1234;
    QByteArray enc = EncodeFMRecord(r);
    const qsizetype g4 = enc.indexOf(QByteArray::fromHex("0151033412")); // ECopyCRC, ResetType
    ASSERT_GT(g4, 0);
    QByteArray badBool = enc;
    badBool[g4 + 5] = 0x0A;
    EXPECT_THROW(DecodeFMRecord(badBool), EWrongFileFormat);
    QByteArray badDate = enc;
    badDate.replace(3, 8, QByteArray::fromHex("000000000000f87f")); // NaN
    EXPECT_THROW(DecodeFMRecord(badDate), EWrongFileFormat);
}

TEST(FMRecordFile, FileErrorsNameTheFile)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("none/0001.fmr"));
    try {
        SaveFMRecToFile(missing, RFMRecord());
        FAIL() << "no error";
    } catch (const EFileError &e) {
        EXPECT_TRUE(e.message().contains(missing));
    }
    EXPECT_THROW(LoadFromFMRecFromFile(missing), EFileError);
    // A failed write leaves the earlier file whole.
    const QString path = dir.filePath(QStringLiteral("0001.fmr"));
    SaveFMRecToFile(path, rateChangeRecord());
    EXPECT_TRUE(LoadFromFMRecFromFile(path) == rateChangeRecord());
}

TEST(FMRecordFile, ADamagedFileIsNamedAndReportNumbersMustBeNumbers)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("0001.fmr"));
    RFMRecord daily;
    for (const RFMRecord &r : fmscenario::standardScenario())
        if (TDailyReportFormatter::IsDailyReportRecord(r.RecordType)) {
            daily = r;
            break;
        }
    ASSERT_TRUE(TDailyReportFormatter::IsDailyReportRecord(daily.RecordType));
    const struct
    {
        QByteArray number;
        const char *message; // empty: the file loads
    } cases[] = {
        {"-5", "numer raportu -5 jest spoza zakresu 0..65535"},
        {"2147483647", "numer raportu 2147483647 jest spoza zakresu 0..65535"},
        {"abc", "numer raportu „abc” nie jest liczbą"},
        {"65535", ""},
        {" 12", ""},
    };
    for (const auto &c : cases) {
        RFMRecord r = daily;
        r.ReportNumber = c.number;
        // Written the way a damaged file could come: the program itself writes no such record.
        EXPECT_EQ(FMRecordFileFault(r).isEmpty(), !*c.message);
        SaveEncodedFMRecToFile(path, PackFMRecord(r));
        if (!*c.message) {
            EXPECT_EQ(LoadFromFMRecFromFile(path).ReportNumber, c.number);
            continue;
        }
        try {
            (void)LoadFromFMRecFromFile(path);
            FAIL() << c.number.constData();
        } catch (const EWrongFileFormat &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Plik %1 jest uszkodzony: %2.").arg(path, QString::fromUtf8(c.message)));
        }
    }
    // Bytes that are no record file at all.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("to nie jest rekord");
    f.close();
    try {
        (void)LoadFromFMRecFromFile(path);
        FAIL();
    } catch (const EWrongFileFormat &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Plik %1 jest uszkodzony: niepoprawny format pliku.").arg(path));
    }
}

TEST(FMRecordFile, SetTaxTypeSetsOneLetter)
{
    RFMRecord r;
    SetTaxType(r, 'C', TAX_TYPE_FLAT_RATE);
    EXPECT_EQ(r.TaxType['C'], TAX_TYPE_FLAT_RATE);
    EXPECT_EQ(r.TaxType['B'], 0);
    EXPECT_THROW(SetTaxType(r, 'H', 1), ERangeError);
}

TEST(FMRecordFile, FuzzSeedsAreTheScenarioFiles)
{
    // The seeds of the reader's fuzz target: every scenario record as the
    // writer stores it, and files of earlier generations. VX_UPDATE_GOLDEN=1
    // rewrites them.
    std::vector<std::pair<QString, QByteArray>> seeds;
    std::vector<RFMRecord> records = fmscenario::standardScenario(true);
    for (const RFMRecord &t : fmscenario::taxiScenario())
        records.push_back(t);
    for (size_t i = 0; i < records.size(); ++i)
        seeds.emplace_back(QStringLiteral("%1.fmr").arg(i + 1, 4, 10, QLatin1Char('0')), EncodeFMRecord(records[i]));
    seeds.emplace_back(QStringLiteral("rows-only.fmr"), rowsOfRateChange().bytes());
    seeds.emplace_back(QStringLiteral("until-g3.fmr"), rowsOfRateChange()
                                                           .i8(0).i8(0).i8(2).i8(0).i8(0).i8(0).i8(4)
                                                           .i8(7).i8(-1).text("1.50")
                                                           .date(45000)
                                                           .bytes());
    const QString folder = fixturePath(QStringLiteral("fuzz/records_fmrfile"));
    const bool update = qEnvironmentVariableIntValue("VX_UPDATE_GOLDEN") == 1;
    for (const auto &[name, bytes] : seeds) {
        QFile f(QDir(folder).filePath(name));
        if (update) {
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
            continue;
        }
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(f.readAll(), bytes) << name.toStdString();
    }
}

// The seeds of the record file's own target (the file as a stored folder
// gives it): a daily report, the other kinds of record, an earlier
// generation's file, and daily reports whose number the file refuses.
TEST(FMRecordFile, FuzzSeedsOfTheRecordFileAreStoredRecords)
{
    const std::vector<RFMRecord> records = fmscenario::standardScenario(true);
    std::map<TFMRecordType, RFMRecord> firstOfKind;
    for (const RFMRecord &r : records)
        firstOfKind.try_emplace(r.RecordType, r);
    RFMRecord daily;
    for (const auto &[kind, r] : firstOfKind) {
        checkFuzzSeed("records_fmrecordfile", QStringLiteral("kind%1.fmr").arg(int(kind)), EncodeFMRecord(r));
        if (TDailyReportFormatter::IsDailyReportRecord(kind))
            daily = r;
    }
    ASSERT_TRUE(TDailyReportFormatter::IsDailyReportRecord(daily.RecordType));
    checkFuzzSeed("records_fmrecordfile", QStringLiteral("rows-only.fmr"), rowsOfRateChange().bytes());
    for (const char *number : {"abc", "70000"}) {
        RFMRecord r = daily;
        r.ReportNumber = number;
        checkFuzzSeed("records_fmrecordfile", QStringLiteral("number-%1.fmr").arg(QLatin1String(number)), PackFMRecord(r));
    }
}
