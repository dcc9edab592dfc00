/*
 * Builds sample electronic copies for two emulators. loadSampleCopy fills an ECopyServer with one
 * ECopyBuilder file per report number (a receipt, an invoice and a daily report), stored in the
 * signed form ECopyServer::signedFile gives. Every printout is then held twice as a document the
 * printer confirms: first its printed text, then the text documentValues or reportValues composes
 * from its values. After that it stores the two media lists and a cache holding one further
 * receipt. addRegisterSampleCopy builds a receipt-and-report file per day and cuts its signed
 * bytes into 300-byte packets queued in a CashRegisterScenario for both request types.
 */
#include "tests/emulators/ECopySample.h"

#include "cashregister/RuvikPacketType.h"
#include "foundation/CodePage.h"
#include "foundation/Common.h"
#include "foundation/Currency.h"
#include "foundation/Delphi.h"
#include "tests/emulators/CashRegisterScenario.h"
#include "tests/emulators/ECopyServer.h"
#include "tests/emulators/RuvikPacketEncoder.h"

#include <QDateTime>

using namespace ecopy;

namespace {

// Day-month-year hours:minutes, the layout every date field of the read-out header uses.
QString dmyhm(const QDateTime &t)
{
    return t.toString(QStringLiteral("dd-MM-yyyy HH:mm"));
}

// Turns a number of cents into Currency by giving it a raw value 100 times larger. The sample
// amounts rely on this scale: the report's cents(900) must equal two items at cents(450).
Currency cents(qint64 c)
{
    return Currency::fromRaw(c * 100);
}

// The server's document kind number: both invoice kinds give 2, every other kind gives 1. Daily
// reports are passed as 3 directly by the callers.
int kindOf(Kind k)
{
    return k == Kind::Invoice || k == Kind::PharmacyInvoice ? 2 : 1;
}

// The unique number as a typed verification text ends: "ABC 1234567890".
QString uidPart(const QString &un)
{
    // For example "ABC12345678" gives "ABC 12345678". documentText splits the number the same way,
    // so the printed and the typed texts end alike.
    return un.left(3) + QLatin1Char(' ') + un.mid(3);
}

// The text the receipt window composes from a document's values: date, each
// item's name in capitals with its tax letter, tax total, total, time.
QByteArray documentValues(const Written &w, const QString &un)
{
    // The date comes first, without the time; the time is appended at the end.
    QString t = w.when.toString(QStringLiteral("dd-MM-yyyy"));
    // Items follow in the Written order. Each name is upper-cased and followed at once by its tax
    // letter, with no separator, so "Kawa" in A gives "KAWAA".
    for (const Item &i : w.items)
        t += i.name.toUpper() + QLatin1Char(i.letter);
    // The tax total comes before the total, both through MyCurrToStr, then the printing time and
    // the split unique number.
    t += MyCurrToStr(w.totalTax) + MyCurrToStr(w.total) + w.when.toString(QStringLiteral("HH:mm")) + uidPart(un);
    // Encoded in Windows-1250, the encoding of the printed texts held beside it, so the server
    // compares like with like.
    return toCp1250(t);
}

// The text the daily-report window composes from a report's values.
QByteArray reportValues(const DailyReport &r, const QString &un)
{
    // "W", the printout number padded to six digits (printout 3 gives "W000003"), the report date,
    // then the report number padded to four digits.
    QString t = QStringLiteral("W%1").arg(r.printoutNo, 6, 10, QLatin1Char('0'))
        + r.when.toString(QStringLiteral("dd-MM-yyyy")) + QStringLiteral("%1").arg(r.reportNo, 4, 10, QLatin1Char('0'));
    Currency due;
    // Receipts' sale first, then invoices' sale, each map in ascending letter order as QMap
    // iterates. Every amount is appended and added to due: A 9,00 and C 3,20 plus invoice A 123,00
    // give a due of 135,20.
    for (const auto *sales : {&r.sale, &r.invoiceSale})
        for (auto it = sales->begin(); it != sales->end(); ++it) {
            t += MyCurrToStr(it.value());
            due = due + it.value();
        }
    // The counts go in as plain numbers, then the cumulative total, the time and the split unique
    // number.
    t += MyCurrToStr(due) + QString::number(r.receiptCount) + QString::number(r.invoiceCount)
        + MyCurrToStr(r.cumulativeTotal) + r.when.toString(QStringLiteral("HH:mm")) + uidPart(un);
    return toCp1250(t);
}

} // namespace

void loadSampleCopy(ECopyServer &server, const QByteArray &uniqueNo, int firstReport, int count)
{
    const QString un = QString::fromLatin1(uniqueNo);
    // A fixed first day at 08:00. Report n is dated n - firstReport days after it.
    const QDateTime day0(QDate(2024, 1, 2), QTime(8, 0));
    // The last report number, inclusive; count 0 writes no report file.
    const int last = firstReport + count - 1;
    // Runs on across all files. Each file takes three numbers (receipt, invoice, report), and the
    // header's printout range below must match them.
    int printout = 1;
    // The same documents as typed into the verification windows, held after the printed texts.
    QList<ECopyServer::HeldDocument> typed;
    for (int n = firstReport; n <= last; ++n) {
        const QDateTime day = day0.addDays(n - firstReport);
        ECopyBuilder::Header h;
        // Taken from the server so the name carries the extension of the printer's current mode,
        // the one findFile looks for.
        h.fileName = QString::fromLatin1(server.reportName(n));
        h.uniqueNo = un;
        h.reportNo = QString::number(n);
        // Reports are printed at 21:00, 13 hours after 08:00. The same moment serves as the
        // creation date and the last printout and receipt date.
        h.reportDate = dmyhm(day.addSecs(13 * 3600));
        h.created = h.reportDate;
        h.firstPrintoutDate = h.firstReceiptDate = dmyhm(day);
        h.lastPrintoutDate = h.lastReceiptDate = h.reportDate;
        h.firstPrintout = QString::number(printout);
        // Three printouts per file, so the last one is the first + 2, fixed before the documents
        // take the numbers.
        h.lastPrintout = QString::number(printout + 2);
        ECopyBuilder b(h);

        QList<std::pair<Kind, Written>> docs;
        Document receipt;
        receipt.printoutNo = printout++;
        receipt.docNo = n;
        // The receipt at 09:00: 2 × 4,50 in A and 3,20 in C, the amounts the report's receipt sale
        // repeats.
        receipt.when = day.addSecs(3600);
        receipt.items = {Item(QStringLiteral("Chleb żytni"), Currency::fromInt(2), cents(450)),
                         Item(QStringLiteral("Mleko 2%"), Currency::fromInt(1), cents(320), 'C')};
        docs.append({Kind::Receipt, b.addDocument(receipt)});
        Document invoice;
        invoice.kind = Kind::Invoice;
        invoice.printoutNo = printout++;
        invoice.docNo = n;
        // The invoice at 10:00: one item of 123,00 in the default letter A, with a buyer's tax
        // payer id.
        invoice.when = day.addSecs(2 * 3600);
        invoice.buyerTaxId = QStringLiteral("5260001246");
        invoice.items = {Item(QStringLiteral("Usługa serwisowa"), Currency::fromInt(1), cents(12300))};
        docs.append({Kind::Invoice, b.addDocument(invoice)});
        DailyReport r;
        r.reportNo = n;
        r.printoutNo = printout++;
        r.when = day.addSecs(13 * 3600);
        // The report's sale per letter must equal what the documents printed, with receipts and
        // invoices kept apart.
        r.sale = {{'A', cents(900)}, {'C', cents(320)}};
        r.invoiceSale = {{'A', cents(12300)}};
        r.receiptCount = 1;
        r.invoiceCount = 1;
        // A control number distinct per report: n in four hex digits, then a fixed part,
        // upper-cased. For n = 26 this gives "001A AB12".
        r.hash = QStringLiteral("%1 %2").arg(n, 4, 16, QLatin1Char('0')).arg(0xAB12, 4, 16).toUpper();
        const Written report = b.addDailyReport(r);

        // Stored signed: the header's sizes are made true and an MD5 signature line follows the
        // data.
        server.setReportFile(n, ECopyServer::signedFile(b));
        // The printed texts are added file by file: receipt as 1, invoice as 2, report as 3. Each
        // is cut from the builder's lines by its Written range.
        for (const auto &[kind, w] : docs)
            server.addDocument(kindOf(kind), ECopyServer::documentText(ECopyServer::printedLines(b, w), uniqueNo),
                               w.hash.toLatin1());
        server.addDocument(3, ECopyServer::documentText(ECopyServer::printedLines(b, report), uniqueNo),
                           report.hash.toLatin1());
        // Typed value texts are only gathered here and added after every file. The held list
        // therefore has all printed texts before any typed one.
        for (const auto &[kind, w] : docs)
            typed.append({kindOf(kind), documentValues(w, un), w.hash.toLatin1()});
        typed.append({3, reportValues(r, un), report.hash.toLatin1()});
    }
    for (const auto &d : typed)
        server.addDocument(d.kind, d.text, d.hash);

    // Both media lists describe one medium spanning firstReport..last. "id.txt" has no list
    // header.
    MediaListBuilder lists;
    lists.uniqueNo = un;
    MediaListBuilder::Medium m;
    m.uniqueNo = un;
    m.firstReportNo = firstReport;
    m.lastReportNo = last;
    lists.media = {m};
    server.setRootFile("idhist.txt", lists.bytes());
    MediaListBuilder current;
    current.withHeader = false;
    current.fileName = QStringLiteral("id.txt");
    current.uniqueNo = un;
    current.media = {m};
    server.setRootFile("id.txt", current.bytes());

    // The cache holds one receipt after the last file. Its printout number follows the last
    // report's, its document number is last + 1, and it is dated the day after the last report.
    ECopyBuilder cache = ECopyBuilder::cacheFile();
    Document open;
    open.printoutNo = printout;
    open.docNo = last + 1;
    open.when = day0.addDays(count);
    open.items = {Item(QStringLiteral("Kawa"), Currency::fromInt(1), cents(1200))};
    cache.addDocument(open);
    server.setCache(cache.bytes());
}

void addRegisterSampleCopy(CashRegisterScenario &scenario, const QByteArray &uniqueNo, int firstReport, int count)
{
    namespace E = RuvikPacketEncoder;
    const QDateTime day0(QDate(2024, 1, 2), QTime(8, 0));
    // One file per day, receipt and report only, with no invoice.
    for (int n = firstReport; n < firstReport + count; ++n) {
        const QDateTime day = day0.addDays(n - firstReport);
        ECopyBuilder::Header h;
        // Always a four-digit name with ".txt", whatever the printer mode.
        h.fileName = ZeroPad(n, 4) + QStringLiteral(".txt");
        h.uniqueNo = QString::fromLatin1(uniqueNo);
        h.reportNo = QString::number(n);
        h.reportDate = dmyhm(day.addSecs(13 * 3600));
        h.created = h.reportDate;
        h.firstPrintoutDate = h.firstReceiptDate = dmyhm(day);
        h.lastPrintoutDate = h.lastReceiptDate = h.reportDate;
        ECopyBuilder b(h);
        Document receipt;
        // Printouts 2n - 1 and 2n, so consecutive reports' printouts follow one another without
        // gaps.
        receipt.printoutNo = 2 * n - 1;
        receipt.docNo = n;
        receipt.when = day.addSecs(3600);
        receipt.items = {Item(QStringLiteral("Chleb żytni"), Currency::fromInt(2), cents(450))};
        b.addDocument(receipt);
        DailyReport r;
        r.reportNo = n;
        r.printoutNo = 2 * n;
        r.when = day.addSecs(13 * 3600);
        r.sale = {{'A', cents(900)}};
        r.receiptCount = 1;
        b.addDailyReport(r);
        const QByteArray content = ECopyServer::signedFile(b);
        const QByteArray name = toCp1250(h.fileName);
        const QByteArray date = day.date().toString(QStringLiteral("yyyyMMdd")).toLatin1();
        // Packets of at most 300 bytes, rounded up: 650 bytes give 3 packets, the last holding 50.
        const int packets = int((content.size() + 299) / 300);
        // The same packets are queued once per request type, by number and by date. Each is keyed
        // with the report number and the day as yyyyMMdd.
        for (const TRuvikPacketType type : {kptECopyByNo, kptECopyByDate})
            for (int i = 0; i < packets; ++i) {
                E::Values v;
                // Packet indexes start at 1. Only the last packet carries the end sign "1".
                v[kbfIndex] = {QByteArray::number(i + 1)};
                v[kbfEndSign] = {i == packets - 1 ? "1" : "0"};
                v[kbfName] = {name};
                v[kbfData] = {content.mid(i * 300, 300)};
                scenario.add(ruvikPacketTypeInfo(type)->taskCode, E::text(*E::recordFor(type), v), n, date);
            }
    }
}
