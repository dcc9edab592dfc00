// The seed inputs of the application's fuzz targets: the kept corpus under
// tests/fixtures/fuzz/ must be what the writers give now (VX_UPDATE_GOLDEN=1
// rewrites it after a file layout changed).
#include "app/DailyReportVerifyForm.h"
#include "app/DoubtfulRecords.h"
#include "foundation/CodePage.h"
#include "app/OwedReports.h"
#include "app/ReceiptVerifyForm.h"
#include "app/report/Fp3File.h"
#include "app/report/ReportLayout.h"
#include "support/Fixtures.h"
#include "support/FuzzSeeds.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimeEdit>

#include <gtest/gtest.h>

namespace {

void seed(const char *target, const char *name, const QByteArray &bytes)
{
    checkFuzzSeed(target, QString::fromLatin1(name), bytes);
}

} // namespace

TEST(FuzzSeeds, KeptPreviewCorpusIsWhatTheWriterGives)
{
    using namespace report;
    // A short receipt with a logo, as the preview lays it out.
    QImage logo(16, 4, QImage::Format_RGB32);
    logo.fill(Qt::white);
    for (int x = 0; x < 16; x += 2)
        logo.setPixel(x, x % 4, qRgb(0, 0, 0));
    ReportContent c;
    c.title = QStringLiteral("Wyniki wyszukiwania (ABC12345678)\r\nTyp dokumentu: Wszystkie");
    c.printDate = QStringLiteral("2024-03-05");
    c.rows.push_back({{}, logo});
    c.rows.push_back({QStringLiteral("      P A R A G O N   F I S K A L N Y"), {}});
    c.rows.push_back({QStringLiteral("               K O P I A"), {}});
    c.rows.push_back({QStringLiteral("Chleb                   2 x3,50   7,00 C"), {}});
    c.rows.push_back({QStringLiteral("SUMA PLN                          7,00"), {}});
    seed("app_fp3", "receipt.fp3", writeFp3(layoutReport(previewNarrowTemplate(), c)));

    // Two small pages of every kind of item.
    PreparedReport two;
    two.title = QStringLiteral("Raport dobowy nr 1 (ABC12345678)");
    for (int p = 1; p <= 2; ++p) {
        PreparedPage page;
        page.size = QSizeF(mm(210), mm(297));
        ReportItem t;
        t.rect = QRectF(14.17, 28.35, 200, LineRowHeight);
        t.text = QStringLiteral("Zażółć <gęślą> & jaźń");
        t.font = lineFont();
        page.items.push_back(t);
        ReportItem r;
        r.kind = ItemKind::Rule;
        r.rule = p == 1 ? RuleStyle::Dotted : RuleStyle::Dashed;
        r.rect = QRectF(14.17, 40, 566.9, 0);
        page.items.push_back(r);
        ReportItem n = t;
        n.text = QStringLiteral("Strona %1").arg(p);
        n.font = smallFont();
        n.align = TextAlign::Right;
        page.items.push_back(n);
        two.pages.push_back(page);
    }
    seed("app_fp3", "two_pages.fp3", writeFp3(two));
}

TEST(FuzzSeeds, KeptECBCorpusIsWhatTheRecordsGive)
{
    // Records of 4 bytes lead-in, the line size plus one of text, 8 of tail.
    auto record = [](const QByteArray &text, int size) -> QByteArray {
        return QByteArray("\x01\x00\x00\x00", 4) + text.left(size).leftJustified(size, ' ') + '\0'
            + QByteArray(8, '\xFF');
    };
    QByteArray day = record("Rozmiar linii: 40\xA4", 40);
    for (const char *l : {"      P A R A G O N   F I S K A L N Y", "Chleb                   2 x3,50   7,00 C",
                          "SUMA PLN                          7,00"})
        day += record(l, 40);
    seed("app_ecb", "day.ecb", day);
    seed("app_ecb", "size0.ecb", record("", 0) + "Rozmiar linii:0\xA4" + record("", 0).left(7));
}

TEST(FuzzSeeds, KeptOwedReportsCorpusIsWhatTheWriterGives)
{
    // Two reports owed, one of them asked for in vain twice, one given up,
    // and a stop counted at a fourth.
    TOwedReports owed = TOwedReports::parse("porzucone: 9\n");
    owed.add(17);
    owed.add(3, QStringLiteral("drukarka przestała odpowiadać"));
    owed.failed(3, QStringLiteral("brak odpowiedzi"), QDateTime(QDate(2026, 12, 16), QTime(10, 0, 5)));
    owed.failed(3, QStringLiteral("brak odpowiedzi"), QDateTime(QDate(2026, 12, 16), QTime(10, 1, 5)));
    owed.stopAt(40);
    // As a person may leave it: old words, commas, a byte-order mark, a line the program cannot read.
    const QByteArray edited = "\xEF\xBB\xBFZalegle: 3, 4;7\nzatrzymanie: 12 1\nraport 5 brakuje\n";
    // The same read from the device folder's file.
    for (const char *target : {"app_owed", "app_owedfile"}) {
        seed(target, "owed.txt", owed.text());
        seed(target, "edited.txt", edited);
    }
}

// The list of records in doubt as a register's read-out writes it, behind the
// target's two bytes (record files in the folder, the list there or not).
TEST(FuzzSeeds, KeptDoubtfulRecordsCorpusIsWhatTheReadOutWrites)
{
    const QByteArray list =
        doubtfulFileText({QStringLiteral("rekord nr 12 (raport dobowy nr 5 z dnia 2024-03-05)"),
                          QStringLiteral("rekord nr 40 (zerowanie pamięci RAM nr 2 z dnia 2024-03-07 10:15)")});
    seed("app_doubtful", "two.txt", QByteArray("\x03\x01", 2) + list);
    seed("app_doubtful", "no-records.txt", QByteArray("\x00\x01", 2) + list);
    seed("app_doubtful", "no-list.txt", QByteArray("\x02\x00", 2));
}

// Texts the viewer opens: a report text in Windows-1250, a note in UTF-8,
// the same with a byte-order mark and CR LF, a text with lone CRs.
TEST(FuzzSeeds, KeptTextViewerCorpusIsText)
{
    const QString text = QStringLiteral("Zażółć gęślą jaźń\nSUMA PLN   7,00\n");
    seed("app_textview", "cp1250.txt", toCp1250(text));
    seed("app_textview", "utf8.txt", text.toUtf8());
    seed("app_textview", "bom-crlf.txt", "\xEF\xBB\xBF" + QString(text).replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toUtf8());
    seed("app_textview", "cr.txt", "linia 1\rlinia 2\r\r");
}

// The check files as the windows save them: a receipt, an invoice with
// rates, and a daily report; the app_checkfiles target opens each in both.
TEST(FuzzSeeds, KeptCheckFilesAreWhatTheWindowsSave)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("check"));
    const auto saved = [&](const auto &window) {
        window.SaveToFile(path);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    {
        TZELKBReceiptForm w;
        w.IDNoEdit->setText(QStringLiteral("ABC1234567890"));
        w.ControlNoEdit->setText(QStringLiteral("1A2B3C4D"));
        w.TotalEdit->setText(QStringLiteral("10,50"));
        w.VATEdit->setText(QStringLiteral("1,96"));
        w.PrintoutDatePicker->setDate(QDate(2024, 3, 5));
        w.PrintoutTimePicker->setTime(QTime(9, 15, 30));
        w.SetCell(1, 1, QStringLiteral("Chleb żytni"));
        w.SetCell(1, 2, QStringLiteral("C"));
        w.SetCell(2, 1, QStringLiteral("Woda"));
        w.SetCell(2, 2, QStringLiteral("A"));
        seed("app_checkfiles", "receipt.rcp", saved(w));
        w.DocTypeCB->setCurrentIndex(1);
        w.DocTypeCBChange();
        w.SetCell(1, 2, QStringLiteral("5"));
        w.SetCell(2, 2, QStringLiteral("23"));
        seed("app_checkfiles", "invoice.rcp", saved(w));
    }
    {
        TZELKBReportForm w;
        w.IDNoEdit->setText(QStringLiteral("ABC1234567890"));
        w.ControlNoEdit->setText(QStringLiteral("9F8E7D6C"));
        w.PrintoutNoEdit->setText(QStringLiteral("128"));
        w.ReportNoEdit->setText(QStringLiteral("57"));
        w.SaleEdit[0]->setText(QStringLiteral("123,45"));
        w.SaleFEdit[2]->setText(QStringLiteral("7,00"));
        w.TotalEdit->setText(QStringLiteral("130,45"));
        w.RCPCountEdit->setText(QStringLiteral("12"));
        w.PrintoutDatePicker->setDate(QDate(2024, 3, 5));
        w.PrintoutTimePicker->setTime(QTime(21, 0, 5));
        seed("app_checkfiles", "report.drp", saved(w));
    }
}
