// The printouts window's side of printing and saving: the lines and titles
// of each tab, the "Wybór wydruku" question on the search tab, the tab's text
// written to a file, and ".ecb" block files turned into text files.

#include "app/ECBFile.h"
#include "app/PrintoutPrinting.h"
#include "app/SelectPrintModeForm.h"
#include "foundation/Exceptions.h"
#include "foundation/RegionalFormat.h"
#include "support/Fixtures.h"
#include "support/HeadlessUi.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const QByteArray FiscalNo = "ABC12345678";

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Answers the next "Wybór wydruku" dialog: 0 cancel, 1 current document, 2 all documents.
void answerPrintMode(int choice, bool *shown)
{
    QTimer::singleShot(0, [choice, shown] {
        auto *d = qobject_cast<TZELKBSelectPrintModeForm *>(QApplication::activeModalWidget());
        if (!d)
            return;
        *shown = true;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Wybór wydruku"));
        EXPECT_TRUE(d->PrintAllRG->isChecked()); // all documents at first
        if (choice == 0) {
            d->CancelBT->click();
            return;
        }
        (choice == 1 ? d->PrintSelectedRG : d->PrintAllRG)->setChecked(true);
        d->OKBT->click();
    });
}

} // namespace

TEST(PrintoutPrinting, Titles)
{
    RegionalFormat pl;
    ScopedRegionalFormat fmt(pl);
    EXPECT_EQ(DailyReportTabTitle(true, 17, FiscalNo), QStringLiteral("Raport dobowy nr 17 (ABC12345678)"));
    EXPECT_EQ(DailyReportTabTitle(false, 17, FiscalNo), QString());
    EXPECT_EQ(PeriodicalReportTabTitle(FiscalNo, rtFromNumber, 5, 2143, 0, 0),
              QStringLiteral("Raport okresowy (ABC12345678)\r\nZakres wg numerów: 5 - 2143"));
    EXPECT_EQ(PeriodicalReportTabTitle(FiscalNo, rtFromDate, 0, 0, DateTime::encodeDate(2024, 1, 2),
                                       DateTime::fromQDateTime(QDateTime(QDate(2024, 2, 29), QTime(23, 59)))),
              QStringLiteral("Raport okresowy (ABC12345678)\r\nZakres wg dat: 2024-01-02 - 2024-02-29"));

    // Only the type combo set: no line break at the end.
    SearchTitleCriteria onlyType;
    onlyType.docType = QStringLiteral("Wszystkie");
    EXPECT_EQ(SearchReceiptTabTitle(FiscalNo, onlyType),
              QStringLiteral("Wyniki wyszukiwania (ABC12345678)\r\nTyp dokumentu: Wszystkie"));

    SearchTitleCriteria all;
    all.printoutNoFrom = QStringLiteral("10");
    all.printoutNoTo = QStringLiteral("20");
    all.text = QStringLiteral("mleko");
    all.docNoFrom = QStringLiteral("3");
    all.docNoTo = QStringLiteral("4");
    all.docType = QStringLiteral("Paragon");
    all.ptu = QStringLiteral("A");
    all.dateFrom = QDate(2024, 1, 1);
    all.dateTo = QDate(2024, 1, 31);
    all.items = {{QStringLiteral(" żółty ser "), QStringLiteral(" b ")},
                 {QStringLiteral("   "), QStringLiteral("A")}, // no item name: no line
                 {QStringLiteral("chleb"), QString()}};
    EXPECT_EQ(SearchReceiptTabTitle(FiscalNo, all),
              QStringLiteral("Wyniki wyszukiwania (ABC12345678)\r\n"
                             "Nr wydruku od: 10\r\nNr wydruku do: 20\r\nZawiera tekst: mleko\r\n"
                             "Nr dokumentu od: 3\r\nNr dokumentu do: 4\r\nTyp dokumentu: Paragon\r\n"
                             "Zawiera towar w stawce: A\r\nData wydruku od: 2024-01-01\r\nData wydruku do: 2024-01-31\r\n"
                             "Zawiera towar \"ŻÓŁTY SER\" w stawce B\r\nZawiera towar \"CHLEB\""));
}

TEST(PrintoutPrinting, LinesOfEachTab)
{
    const PrintoutLines files{"plik 1", "plik 2"}, periodic{"okresowy"}, receipt{"paragon"}, found{"a", "b", "c"};
    auto allFound = [&] { return std::optional<PrintoutLines>(found); };
    auto noneFound = [] { return std::optional<PrintoutLines>(); };

    EXPECT_EQ(GetPrintoutLinesOfTab(TPrintoutTab::DailyReportTab, files, periodic, receipt, allFound, nullptr), files);
    EXPECT_EQ(GetPrintoutLinesOfTab(TPrintoutTab::PeriodicalReportTab, files, periodic, receipt, allFound, nullptr),
              periodic);
    EXPECT_FALSE(GetPrintoutLinesOfTab(TPrintoutTab::Other, files, periodic, receipt, allFound, nullptr));

    struct Case
    {
        int choice;
        bool somethingFound;
        std::optional<PrintoutLines> expected;
    };
    const Case cases[] = {
        {0, true, std::nullopt}, // "Anuluj": nothing is printed
        {1, true, receipt},
        {2, true, found},
        {2, false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.choice);
        bool shown = false;
        answerPrintMode(c.choice, &shown);
        const auto lines = GetPrintoutLinesOfTab(TPrintoutTab::SearchReceiptTab, files, periodic, receipt,
                                                 c.somethingFound ? std::function(allFound) : std::function(noneFound),
                                                 nullptr);
        EXPECT_TRUE(shown);
        EXPECT_EQ(lines, c.expected);
    }
}

TEST(PrintoutPrinting, SavesTheTabText)
{
    QTemporaryDir dir;
    const PrintoutLines files{"Nale\xBFno\x9c\xe6", "", "  koniec  "}, periodic{"okresowy"};
    const QString name = dir.filePath(QStringLiteral("wydruk.txt"));

    EXPECT_TRUE(SavePrintoutTabText(TPrintoutTab::DailyReportTab, files, periodic, name));
    EXPECT_EQ(readFile(name), QByteArray("Nale\xBFno\x9c\xe6\r\n\r\n  koniec  \r\n"));
    EXPECT_TRUE(SavePrintoutTabText(TPrintoutTab::PeriodicalReportTab, files, periodic, name));
    EXPECT_EQ(readFile(name), QByteArray("okresowy\r\n"));

    // The search tab has no text to save: nothing is written, and the caller is told.
    EXPECT_TRUE(TabHasTextToSave(TPrintoutTab::SearchReceiptTab));
    const QString other = dir.filePath(QStringLiteral("szukanie.txt"));
    EXPECT_FALSE(SavePrintoutTabText(TPrintoutTab::SearchReceiptTab, files, periodic, other));
    EXPECT_FALSE(QFile::exists(other));

    EXPECT_THROW(SavePrintoutTabText(TPrintoutTab::DailyReportTab, files, periodic,
                                     dir.filePath(QStringLiteral("brak/wydruk.txt"))),
                 EFileError);
    EXPECT_EQ(readFile(name), QByteArray("okresowy\r\n"));
}

namespace {

// An ".ecb" file: a header record naming the line size, then one record per line.
QByteArray ecbRecord(const QByteArray &text, int lineSize)
{
    QByteArray field = text.left(lineSize).leftJustified(lineSize, ' ') + '\0';
    return QByteArray("\x01\x02\x03\x04", 4) + field + QByteArray(8, '\xEE');
}

QByteArray ecbFile(const QByteArray &sizeText, int lineSize, const QList<QByteArray> &lines)
{
    QByteArray f = ecbRecord("Rozmiar linii:" + sizeText + "\xA4", lineSize);
    for (const QByteArray &l : lines)
        f += ecbRecord(l, lineSize);
    return f;
}

} // namespace

TEST(ECBFile, RecordsOfTheNamedLineSize)
{
    const QList<QByteArray> body{"      P A R A G O N   F I S K A L N Y", "Chleb  \xA3\xF3" "d\x9f", ""};
    const QByteArray file = ecbFile(" 40", 40, body);
    ASSERT_EQ(file.size(), 4 * 53); // 4 + 41 + 8 bytes a record
    EXPECT_EQ(ECBLineSize(file), 40);
    const QList<QByteArray> lines = ReadECBLines(file);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QByteArray("Rozmiar linii: 40\xA4").leftJustified(40, ' '));
    EXPECT_EQ(lines[1], body[0].leftJustified(40, ' ')); // the NUL after the text is not part of it
    EXPECT_EQ(lines[2], body[1].leftJustified(40, ' '));
    EXPECT_EQ(lines[3], QByteArray(40, ' '));

    // The label found inside a later record still names the size; the
    // records are counted from the first byte.
    const QByteArray later = ecbRecord("naglowek", 32) + ecbFile("32", 32, {"x"});
    EXPECT_EQ(ReadECBLines(later).size(), 3);

    // A partial last record gives the text bytes it holds; one cut in its lead-in none.
    EXPECT_EQ(ReadECBLines(file + QByteArray("\x01\x02\x03\x04" "abc", 7)).last(), QByteArray("abc"));
    EXPECT_EQ(ReadECBLines(file + QByteArray("\x01\x02", 2)).size(), 4);
    // Size 0: one byte of text a record.
    EXPECT_EQ(ReadECBLines(ecbRecord("", 0) + QByteArray("Rozmiar linii:0\xA4")).size(), 2);
}

TEST(ECBFile, WrongFilesAreRefused)
{
    const QByteArray cases[] = {
        QByteArray(),
        ecbRecord("Rozmiar linii 40\xA4", 40),              // no label
        ecbRecord("Rozmiar linii:101\xA4", 40),             // above 100
        ecbRecord("Rozmiar linii: 4x0\xA4", 40),            // not a number
        ecbRecord("Rozmiar linii:   \xA4", 40),             // no number
        ecbRecord("Rozmiar linii:-4\xA4", 40),              // negative
        ecbRecord("Rozmiar linii: 40", 40) + "\x01\x02\x03", // no A4: the bytes after the number are read as well
    };
    for (const QByteArray &c : cases) {
        SCOPED_TRACE(c.toStdString());
        EXPECT_THROW(ReadECBLines(c), EWrongECBFormat);
    }
}

TEST(ECBFile, ConvertedIntoATextFileOfTheDataFolder)
{
    ScopedTestFolders folders;
    HeadlessUi ui;
    QTemporaryDir dir;
    const QString ecb = dir.filePath(QStringLiteral("karta.2024.ecb"));
    {
        QFile f(ecb);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ecbFile("40", 40, {"linia 1", "linia 2"}));
    }
    const QString txt = ConvertECBFile(ecb);
    EXPECT_EQ(txt, folders.documentsDir() + QStringLiteral("Vestrak/karta.2024.txt"));
    const QByteArray text = readFile(txt);
    EXPECT_TRUE(text.endsWith(QByteArray("linia 2" + QByteArray(33, ' ') + "\r\n")));
    EXPECT_EQ(text.count("\r\n"), 3);

    // Not an ".ecb" file: a plain box, no file.
    const QString bad = dir.filePath(QStringLiteral("zly.ecb"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("nic tu nie ma");
    }
    ui.expectBox(QStringLiteral("Błędny format pliku ECB"));
    EXPECT_EQ(ConvertECBFile(bad), QString());
    ASSERT_EQ(ui.boxes().size(), 1);
    EXPECT_EQ(ui.boxes().first().icon, MsgIcon::None);
    EXPECT_FALSE(QFile::exists(folders.documentsDir() + QStringLiteral("Vestrak/zly.txt")));

    EXPECT_THROW(ConvertECBFile(dir.filePath(QStringLiteral("brak.ecb"))), EFileError);
}

TEST(ECBFile, AFileOfTheNameIsNeverReplaced)
{
    ScopedTestFolders folders;
    HeadlessUi ui;
    QTemporaryDir dir;
    const QString data = folders.documentsDir() + QStringLiteral("Vestrak/");
    const QString ecb = dir.filePath(QStringLiteral("karta.ecb"));
    const auto writeEcb = [&](const QByteArray &line) {
        QFile f(ecb);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ecbFile("20", 20, {line}));
    };
    const auto put = [](const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // Taken names: a user's file, a folder, a link to a file elsewhere.
    put(data + QStringLiteral("karta.txt"), "notatki");
    QDir().mkpath(data + QStringLiteral("karta (2).txt"));
    const QString elsewhere = dir.filePath(QStringLiteral("gdzie indziej.txt"));
    put(elsewhere, "obcy");
    ASSERT_TRUE(QFile::link(elsewhere, data + QStringLiteral("karta (3).txt")));

    writeEcb("pierwsza");
    const QString first = ConvertECBFile(ecb);
    EXPECT_EQ(first, data + QStringLiteral("karta (4).txt"));
    EXPECT_EQ(readFile(data + QStringLiteral("karta.txt")), QByteArray("notatki"));
    EXPECT_EQ(readFile(elsewhere), QByteArray("obcy"));
    EXPECT_TRUE(readFile(first).contains("pierwsza"));

    // The same block file again: the same text file; a changed one: the next free name.
    EXPECT_EQ(ConvertECBFile(ecb), first);
    writeEcb("druga");
    const QString second = ConvertECBFile(ecb);
    EXPECT_EQ(second, data + QStringLiteral("karta (5).txt"));
    EXPECT_TRUE(readFile(first).contains("pierwsza"));
    EXPECT_TRUE(readFile(second).contains("druga"));
    // No temporary file stays behind.
    EXPECT_EQ(QDir(data).entryList({QStringLiteral("karta*"), QStringLiteral(".ecb-*")}, QDir::Files | QDir::Hidden).size(), 4);
    EXPECT_TRUE(ui.boxes().isEmpty());
}
