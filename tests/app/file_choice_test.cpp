// Where the file dialogs start and what they suggest: the data folder, or the
// folder where a file of that kind was last chosen; a name that says what the
// file holds and that a FAT or NTFS stick takes; "Otwórz" offers every kind
// the program opens.
#include "app/DailyReportVerifyForm.h"
#include "app/FileChoice.h"
#include "app/MainForm.h"
#include "app/PrinoutsForm.h"
#include "app/PrintoutPrinting.h"
#include "app/ReceiptVerifyForm.h"
#include "app/SearchReceiptPanel.h"
#include "foundation/Config.h"
#include "foundation/Paths.h"
#include "support/Fixtures.h"
#include "support/HeadlessUi.h"
#include "support/QtPrinters.h"

#include <QAction>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <functional>

TEST(FileChoice, SuggestedNamesAreTakenByEveryDisk)
{
    const struct
    {
        const char16_t *in;
        const char16_t *out;
    } cases[] = {
        {u"Raport okresowy (ABC1234567890)", u"Raport okresowy (ABC1234567890)"},
        {u"Zakres wg dat: 2025-03-01 - 2025-03-31", u"Zakres wg dat_ 2025-03-01 - 2025-03-31"},
        {u"a/b\\c*d?e\"f<g>h|i", u"a_b_c_d_e_f_g_h_i"},
        {u"Wyniki\r\nTyp dokumentu:\tWszystkie", u"Wyniki Typ dokumentu_ Wszystkie"},
        {u"raport. . ", u"raport"},
        {u"Lista Towarów", u"Lista Towarów"},
        {u" \r\n ", u"wydruk"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileChoice::safeFileName(QString::fromUtf16(c.in)), QString::fromUtf16(c.out));
    const QString byDates = PeriodicalReportFileName("ABC1234567890", rtFromDate, 0, 0,
                                                     DateTime::fromQDate(QDate(2025, 3, 1)),
                                                     DateTime::fromQDate(QDate(2025, 3, 31)));
    EXPECT_EQ(FileChoice::safeFileName(byDates), byDates);
    EXPECT_TRUE(byDates.startsWith(QStringLiteral("Raport okresowy ABC1234567890 "))) << byDates.toStdString();
    EXPECT_EQ(PeriodicalReportFileName("ABC1234567890", rtFromNumber, 1, 10, 0, 0),
              QStringLiteral("Raport okresowy ABC1234567890 nr 1-10"));
}

TEST(FileChoice, DialogsStartInTheDataFolderThenWhereAFileOfThatKindWasChosen)
{
    HeadlessUi ui;
    ScopedTestFolders folders;
    TConfig saved{TConfig::NoLoad{}};
    saved.CopyFrom(Config());
    Config().AutoDownload = false;
    Config().PortName.clear();
    {
        const QString data = QDir::cleanPath(GetDataPath());
        QTemporaryDir elsewhere;
        TZELKBMainForm main;
        main.show();
        auto last = [&ui] { return ui.fileDialogs().isEmpty() ? AskedFileDialog{} : ui.fileDialogs().last(); };

        // "Otwórz": the data folder, every kind of file the program opens.
        main.acOpen->trigger();
        EXPECT_EQ(last().dir, data);
        for (const char *ext : {"*.fp3", "*.rcp", "*.drp", "*.dmp", "*.ecb", "*.txt"})
            EXPECT_TRUE(last().filter.contains(QLatin1String(ext))) << ext;

        // A receipt check file: named after the document, in the data folder
        // the first time, where the last one went afterwards.
        auto *receipt = new TZELKBReceiptForm;
        main.addChildWindow(receipt);
        main.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(receipt->parentWidget()));
        receipt->IDNoEdit->setText(QStringLiteral("ABC 1234567890"));
        receipt->PrintoutDatePicker->setDate(QDate(2024, 1, 2));
        receipt->PrintoutTimePicker->setTime(QTime(9, 0));
        const QString first = elsewhere.filePath(QStringLiteral("pierwszy.rcp"));
        ui.queueFileName(first);
        main.acSave->trigger();
        EXPECT_EQ(last().dir, data + QStringLiteral("/Paragon ABC1234567890 2024-01-02 0900.rcp"));
        EXPECT_TRUE(QFileInfo::exists(first));
        main.acSave->trigger(); // cancelled
        EXPECT_EQ(last().dir, QDir(elsewhere.path()).filePath(QStringLiteral("Paragon ABC1234567890 2024-01-02 0900.rcp")));

        // A daily-report check file is the same kind: it starts there too.
        auto *report = new TZELKBReportForm;
        main.addChildWindow(report);
        main.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(report->parentWidget()));
        report->ReportNoEdit->setText(QStringLiteral("7"));
        report->IDNoEdit->setText(QStringLiteral("ABC1234567890"));
        main.acSave->trigger();
        EXPECT_EQ(last().dir, QDir(elsewhere.path()).filePath(QStringLiteral("Raport dobowy nr 7 ABC1234567890.drp")));
        // The other kinds keep their own folders: "Otwórz" was never answered.
        main.acOpen->trigger();
        EXPECT_EQ(last().dir, data);
        // A folder kept that went away since (a stick taken out): the data folder again.
        {
            QTemporaryDir gone;
            FileChoice::remember(FileChoice::Kind::Report, gone.filePath(QStringLiteral("raport.txt")));
        }

        // The periodic report and the export of found documents.
        auto *printouts = new TZELKBPrinoutsForm;
        main.addChildWindow(printouts);
        printouts->FromNo = 1;
        printouts->ToNo = 10;
        printouts->RangeType = rtFromNumber;
        printouts->SaveReportBTClick();
        EXPECT_EQ(last().caption, QStringLiteral("Zapisz raport"));
        EXPECT_EQ(last().dir, data + QStringLiteral("/Raport okresowy nr 1-10.txt"));
        printouts->SearchPanel->EksportBTClick();
        EXPECT_EQ(last().caption, QStringLiteral("Eksport do pliku CSV"));
        EXPECT_EQ(last().dir, data + QStringLiteral("/Dokumenty.csv"));
    }
    Config().CopyFrom(saved);
}

// Every file the user has written is named in the status bar: a check file,
// a printouts window's text, the periodic report, the found documents as CSV.
TEST(FileChoice, AFileWrittenIsNamedInTheStatusBar)
{
    HeadlessUi ui;
    ScopedTestFolders folders;
    TConfig saved{TConfig::NoLoad{}};
    saved.CopyFrom(Config());
    Config().AutoDownload = false;
    Config().PortName.clear();
    {
        QTemporaryDir out;
        TZELKBMainForm main;
        main.show();
        auto *receipt = new TZELKBReceiptForm;
        QMdiSubWindow *receiptSub = main.addChildWindow(receipt);
        auto *printouts = new TZELKBPrinoutsForm;
        QMdiSubWindow *printoutsSub = main.addChildWindow(printouts);
        const auto named = [&](const QString &file) {
            return !ui.statusTexts().isEmpty()
                && ui.statusTexts().last() == QStringLiteral("Zapisano plik: ") + QDir::toNativeSeparators(file);
        };
        const struct
        {
            const char *name;
            std::function<void()> write;
        } roads[] = {
            {"paragon.rcp",
             [&] {
                 main.mdiArea()->setActiveSubWindow(receiptSub);
                 main.acSave->trigger();
             }},
            {"okresowy.txt",
             [&] {
                 main.mdiArea()->setActiveSubWindow(printoutsSub);
                 printouts->MainControl->setCurrentWidget(printouts->PeriodicalReportTab);
                 main.acSave->trigger();
             }},
            {"raport.txt", [&] { printouts->SaveReportBTClick(); }},
            {"dokumenty.csv", [&] { printouts->SearchPanel->EksportBTClick(); }},
        };
        for (const auto &road : roads) {
            const QString file = QDir(out.path()).filePath(QLatin1String(road.name));
            ui.queueFileName(file);
            road.write();
            EXPECT_TRUE(QFileInfo::exists(file)) << road.name;
            EXPECT_TRUE(named(file)) << road.name << ": "
                                     << (ui.statusTexts().isEmpty() ? std::string() : ui.statusTexts().last().toStdString());
        }
        EXPECT_TRUE(ui.boxes().isEmpty());
    }
    Config().CopyFrom(saved);
}
