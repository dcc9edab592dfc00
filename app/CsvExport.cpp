/*
 * Turns found documents into a CSV file, a product list and text files, all written through
 * report::saveWholeFile. OnePerPrintout reduces the rows to one per printout, each printout is
 * re-read by TDailyReportExtractor as a single receipt, and each receipt goes to a callback. The
 * CSV and the product list differ only in that callback. Every CSV field is quoted, the fields are
 * joined by semicolons, and each line is encoded in CP1250 and ended with CRLF.
 */
#include "app/CsvExport.h"

#include "app/report/ReportFileIO.h"

#include "foundation/CodePage.h"
#include "foundation/Exceptions.h"
#include "foundation/RegionalFormat.h"
#include "records/DailyReportExtractor.h"
#include "records/Receipt.h"


namespace {

QString quoted(const QString &s)
{
    QString q = s;
    // Embedded quotes are doubled: a"b becomes "a""b".
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString amount(Currency v)
{
    // Two decimals with the user's regional separator; with a comma, 12.5 becomes 12,50.
    return v.toString(2, RegionalFormat::current().decimalSeparator);
}

QByteArray csvLine(const QStringList &fields)
{
    QStringList q;
    q.reserve(fields.size());
    for (const QString &f : fields)
        q << quoted(f);
    return toCp1250(q.join(QLatin1Char(';'))) + "\r\n";
}

// Reads each printout of the rows once; aFound gets every document found.
template <typename F>
void forEachDocument(const QList<FoundDocument> &aRows, F aFound)
{
    TDailyReportExtractor x;
    TReceipt receipt;
    for (const FoundDocument &r : OnePerPrintout(aRows)) {
        TSearchRec sr;
        // The search covers only this printout number, with all document kinds, in one-document
        // mode.
        sr.PrintoutNoFrom = sr.PrintoutNoTo = r.PrintoutNo;
        sr.DocNoFrom = sr.DocNoTo = -1;
        sr.DocumentType = DocKind::All;
        sr.OneDocMode = true;
        // The same receipt object is reused, so it is cleared before each read; a printout whose
        // extraction fails is skipped silently.
        receipt.Clear();
        if (x.ExtractReceipt(sr, r.File, nullptr, receipt, {}, {}))
            aFound(receipt);
    }
}

} // namespace

QByteArray CsvExportBytes(const QList<FoundDocument> &aRows)
{
    QStringList header = {QStringLiteral("LP"),           QStringLiteral("Data/Czas"),     QStringLiteral("Nr paragonu"),
                          QStringLiteral("NIP nabywcy"),  QStringLiteral("Brutto ogółem"), QStringLiteral("Netto ogółem"),
                          QStringLiteral("Vat ogółem")};
    // There are three columns for each tax letter A to G, so a line has 7 + 21 + 1 = 29 fields.
    for (char c = 'A'; c <= 'G'; ++c) {
        const QString x(QLatin1Char{c});
        header << QStringLiteral("Brutto ") + x << QStringLiteral("Netto ") + x << QStringLiteral("VAT ") + x;
    }
    header << QStringLiteral("Sprzedaż nie podlegająca PTU");
    QByteArray out = csvLine(header);
    const RegionalFormat &rf = RegionalFormat::current();
    // LP numbers the receipts written, not the rows passed in, so skipped printouts leave no gaps.
    int lp = 1;
    forEachDocument(aRows, [&](const TReceipt &r) {
        const QDateTime ts = DateTime::toQDateTime(r.Timestamp);
        QStringList f = {QString::number(lp++),
                         ts.date().toString(rf.shortDateFormat) + QLatin1Char(' ') + ts.time().toString(rf.longTimeFormat),
                         QString::number(r.No), r.TaxPayerId, amount(r.Total), amount(r.Total - r.TotalTax),
                         amount(r.TotalTax)};
        for (char c = 'A'; c <= 'G'; ++c)
            f << amount(r.SaleInPTU[c]) << amount(r.SaleInPTU[c] - r.Taxes[c]) << amount(r.Taxes[c]);
        f << amount(r.SaleWithoutTax);
        out += csvLine(f);
    });
    return out;
}

void ExportFoundDocumentsCsv(const QList<FoundDocument> &aRows, const QString &aFileName)
{
    report::saveWholeFile(aFileName, CsvExportBytes(aRows));
}

void BuildProductList(const QList<FoundDocument> &aRows, TPLUList &aList)
{
    forEachDocument(aRows, [&](const TReceipt &r) {
        // Each item of each receipt is handed to aList with its name, quantity and total.
        for (int i = 0; i < r.Count(); ++i)
            aList.Add(r.Items(i)->Name, r.Items(i)->Quantity, r.Items(i)->Total);
    });
}

void SaveTextLines(const QStringList &aLines, const QString &aFileName)
{
    QByteArray b;
    // Each line is encoded on its own and ended with CRLF, the last one included.
    for (const QString &l : aLines)
        b += toCp1250(l) + "\r\n";
    report::saveWholeFile(aFileName, b);
}

void SaveByteLines(const QList<QByteArray> &aLines, const QString &aFileName)
{
    QByteArray b;
    // The bytes are written as given, with no encoding; only CRLF is added to each line.
    for (const QByteArray &l : aLines)
        b += l + "\r\n";
    report::saveWholeFile(aFileName, b);
}
