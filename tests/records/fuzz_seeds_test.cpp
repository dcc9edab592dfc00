// The seed inputs of the records fuzz targets, built by the fixture builder:
// the kept corpus under tests/fixtures/fuzz/ must be what the builder writes
// now (VX_UPDATE_GOLDEN=1 rewrites it after a file layout changed).
#include "RecordsTestSupport.h"
#include "emulators/ECopyBuilder.h"
#include "emulators/ECopyServer.h"
#include "support/Fixtures.h"
#include "support/FuzzSeeds.h"

#include "records/DeviceInfo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ecopy;

namespace {

// Each seed is filed under its fuzz target's name plus a file name. The name is converted from
// Latin-1, so a name must stay within that range.
void seed(const char *target, const char *name, const QByteArray &bytes)
{
    checkFuzzSeed(target, QString::fromLatin1(name), bytes);
}

// Every timestamp falls on one fixed calendar day. This keeps the builder's bytes free of any
// dependence on the clock, so the kept corpus compares equal on every run.
QDateTime at(int h, int m)
{
    return QDateTime(QDate(2020, 11, 5), QTime(h, m));
}

// Fills one builder with a full day in a fixed order: a receipt with a storno and both kinds of
// discount, an invoice with a buyer number, a ticket followed by a picture, a pharmacy receipt
// with a percent-styled subtotal, a tax rate change and the closing daily report. Times rise from
// 9:15 to 21:03 and printout numbers run 101 to 106 in the same order. The header is passed in, so
// callers can vary version and size fields while the day's content stays byte-for-byte the same.
ECopyBuilder day(const ECopyBuilder::Header &h)
{
    ECopyBuilder b(h);
    Document d;
    d.when = at(9, 15);
    d.printoutNo = 101;
    d.docNo = 41;
    d.items = {Item{QStringLiteral("Chleb"), amt("2"), amt("3.50"), 'C', true},
               Item{QStringLiteral("Woda"), amt("6"), amt("1.85"), 'A', false, amt("-1.10"), true}};
    d.subtotalDiscount = amt("-2.00");
    d.storno = true;
    b.addDocument(d);
    Document iv;
    iv.kind = Kind::Invoice;
    iv.when = at(11, 30);
    iv.printoutNo = 102;
    iv.docNo = 7;
    iv.buyerTaxId = QStringLiteral("987-654-32-10");
    iv.items = {Item{QStringLiteral("Usługa"), amt("2"), amt("100.00"), 'A'}, Item{QStringLiteral("Kurs"), amt("1"), amt("50"), 'E'}};
    b.addDocument(iv);
    Document t;
    t.kind = Kind::Ticket;
    t.when = at(13, 5);
    t.printoutNo = 103;
    t.docNo = 42;
    t.items = {Item{QStringLiteral("Bilet"), amt("1"), amt("3.80"), 'B'}};
    b.addDocument(t);
    b.addPicture({QStringLiteral("0FF0"), QStringLiteral("3C3C")});
    Document pc;
    pc.kind = Kind::PharmacyReceipt;
    pc.when = at(14, 0);
    pc.printoutNo = 104;
    pc.docNo = 43;
    pc.items = {Item{QStringLiteral("Kawa"), amt("1"), amt("10.00"), 'A'}, Item{QStringLiteral("Ciastko"), amt("2"), amt("4.00"), 'B'}};
    pc.subtotalDiscount = amt("-1.80");
    pc.subtotalStyle = SubtotalStyle::Percent;
    pc.buyerTaxId = QStringLiteral("123-456-32-18");
    b.addDocument(pc);
    // Takes printout 105, the next number after the pharmacy receipt's 104. The rates are text
    // with comma decimals, not amounts.
    b.addTaxRateChange(105, at(15, 0), {{'A', QStringLiteral("23,00")}, {'B', QStringLiteral("8,00")}});
    DailyReport r;
    r.when = at(21, 3);
    r.reportNo = 57;
    r.printoutNo = 106;
    r.sale = {{'A', amt("100")}, {'E', amt("10")}};
    r.invoiceSale = {{'A', amt("50")}};
    r.cumulativeTax = {{'A', amt("1000")}};
    r.cumulativeTotal = amt("9999");
    r.firstSale = at(8, 1);
    r.lastSale = at(20, 15);
    r.currencyChange = QStringLiteral("EUR");
    r.currencyDate = at(10, 0);
    r.endOfFiscalMode = at(21, 0);
    r.resetBlock = true;
    r.dbChanges = 3;
    b.addDailyReport(r);
    return b;
}

} // namespace

TEST(FuzzSeeds, KeptCorpusIsWhatTheBuilderWrites)
{
    // The default header gives the plain seed. Clearing totalDataSize gives a header without the
    // total, which is written by passing "\n" to bytes().
    ECopyBuilder::Header h;
    seed("records_header", "header", ECopyBuilder(h).bytes());
    h.totalDataSize.clear();
    seed("records_header", "header_lf_no_total", ECopyBuilder(h).bytes("\n"));

    MediaListBuilder hist;
    MediaListBuilder::Medium m;
    m.totals = {{'A', amt("1234.56")}};
    m.ptus = {{'A', amt("230.85")}};
    // The two media start identical and only the second gets its own version. The history
    // therefore holds two entries that differ in that field alone.
    hist.media = {m, m};
    hist.media[1].version = QStringLiteral("1.00.019");
    seed("records_idfile", "idhist", hist.bytes());
    // The second idfile seed changes three things at once: no header, lower-case signs and "\n"
    // line ends.
    hist.withHeader = false;
    hist.lowerCaseSigns = true;
    seed("records_idfile", "id_no_header", hist.bytes("\n"));

    // The same day is stored twice, under the default header and under an older ecopyVersion. The
    // older one is also written with "\n".
    seed("records_ecopy", "day", day(ECopyBuilder::Header{}).bytes());
    ECopyBuilder::Header old;
    old.ecopyVersion = QStringLiteral("1.00.300");
    seed("records_ecopy", "day_old_version", day(old).bytes("\n"));
    // The cache-file document sets only its time and items, and is followed by a line that appears
    // only in the copy. The leading blank of that line is kept.
    ECopyBuilder cache = ECopyBuilder::cacheFile();
    Document d;
    d.when = at(8, 0);
    d.items = {Item{QStringLiteral("Bułka"), amt("4"), amt("0.60"), 'C'}};
    cache.addDocument(d);
    cache.addCopyOnlyLine(QStringLiteral(" tylko w kopii"));
    seed("records_ecopy", "cache", cache.bytes());

    // A file as a device hands it over, whole and ended early.
    ECopyBuilder::Header sized;
    // The report number "57" matches the reportNo the daily report inside day() carries.
    sized.reportNo = QStringLiteral("57");
    const QByteArray whole = ECopyServer::signedFile(day(sized));
    seed("records_filecut", "whole", whole);
    // The integer arithmetic truncates, so a 1000-byte file is cut to 750. left(700) is a fixed
    // byte count, and left() returns the whole array when it is shorter.
    seed("records_filecut", "ends_in_data", whole.left(whole.size() * 3 / 4));
    seed("records_filecut", "ends_in_header", whole.left(700));
    // Clearing the total and setting padTo to 0 gives the signed form of a file whose header
    // carries no total.
    sized.totalDataSize.clear();
    sized.padTo = 0;
    seed("records_filecut", "whole_no_total", ECopyServer::signedFile(day(sized)));
}

// A stored folder's device.xml as a read-out writes it: a printer's, a
// closed taximeter's with a tax payer number in Polish letters, and one a
// hand changed to a line width no report can be laid out in.
TEST(FuzzSeeds, KeptDeviceDescriptionsAreWhatTheWriterWrites)
{
    // Every call to written() writes to the same path, so each seed reads back only the file just
    // saved. The directory goes away at the end of the test.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("device.xml"));
    // Saves the info and returns the exact bytes on disk. EXPECT_TRUE does not stop the test, so a
    // failed open yields empty bytes, and the seed comparison then fails as well.
    const auto written = [&](const TDeviceInfo &info) {
        info.SaveToFile(path);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    TDeviceInfo printer;
    printer.IsFiscal = true;
    printer.NIP = "5250001009";
    printer.LineLen = 40;
    printer.HasTotals = true;
    printer.HasInvoices = true;
    printer.DailyReportVersion = 2;
    seed("records_deviceinfo", "printer.xml", written(printer));
    TDeviceInfo taxi;
    taxi.IsFiscal = true;
    taxi.IsClosed = true;
    // The literal is split after \xf3 so that the following "d" is not taken into that hex escape.
    taxi.NIP = "PL \xa3\xf3" "d\x9f 525-000-10-09"; // "Łódź" in code page 1250
    taxi.LineLen = 48;
    taxi.TaxiVersion = true;
    taxi.NewCalcTax = true;
    seed("records_deviceinfo", "taxi.xml", written(taxi));
    // The edit works on the writer's text. If the writer ever spells the attribute differently,
    // replace() changes nothing and this seed comes out equal to printer.xml.
    QByteArray wide = written(printer);
    wide.replace("LineLen=\"40\"", "LineLen=\"0\"");
    seed("records_deviceinfo", "line-width-0.xml", wide);
}
