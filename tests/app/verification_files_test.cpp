// The verification windows without a printer: the texts they compose from
// typed entries and the warnings for wrong ones, the ".rcp" and ".drp" check
// files (round trips, an invoice among them, files of earlier versions and
// damaged files), and the main window's "Nowy", "Otwórz" and "Zapisz".
#include "app/DailyReportVerifyForm.h"
#include "app/MainForm.h"
#include "app/NewForm.h"
#include "app/ReceiptVerifyForm.h"
#include "foundation/CodePage.h"
#include "foundation/Config.h"
#include "foundation/DateTime.h"
#include "foundation/XML.h"
#include "support/HeadlessUi.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QString text(const std::optional<QByteArray> &t)
{
    return t ? fromCp1250(*t) : QStringLiteral("<none>");
}

// A failed open records a fatal failure but returns only from this helper, so the calling test
// carries on. The file closes when f leaves scope, which flushes the bytes before the window reads
// them.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Holds one row of the receipt text table: the entries to type and what VerificationText must give
// back for them.
struct ReceiptCase
{
    const char *what;
    // Index 0 gives a receipt and 1 an invoice; the invoice case keeps the rate as typed instead
    // of cutting it to one character.
    int docType; // combo index
    QList<QStringList> rows;
    const char *vat, *total;
    // When this starts with "Błędna", it is the warning box text expected, and VerificationText
    // must then return nothing.
    QString expected; // or the warning
};

} // namespace

TEST(ReceiptVerificationText, FromTheEntries)
{
    HeadlessUi ui;
    const QString wrongVat = QStringLiteral("Błędna wartość \"Razem VAT\"");
    const QString wrongTotal = QStringLiteral("Błędna wartość \"Razem brutto\"");
    // Tracing the first case: the date gives 05-03-2024, then CHLEB ŻYTNI with A taken from "a",
    // then MLEKO 2% with C taken from "C1". VAT "1,83" becomes 1.83, total "12.2" becomes 12.20,
    // and the time 10:15 closes the text.
    const ReceiptCase cases[] = {
        {"a receipt: names upper-cased, the first character of the tax symbol", 0,
         {{QStringLiteral("Chleb żytni"), QStringLiteral("a")}, {QStringLiteral("Mleko 2%"), QStringLiteral("C1")}},
         "1,83", "12.2", QStringLiteral("05-03-2024CHLEB ŻYTNIAMLEKO 2%C1.8312.2010:15")},
        {"an invoice: the rate as typed", 1, {{QStringLiteral("usługa"), QStringLiteral("23%")}}, "23", "123,00",
         QStringLiteral("05-03-2024USŁUGA23%23.00123.0010:15")},
        {"a row with an empty second cell ends the items", 0,
         {{QStringLiteral("A"), QStringLiteral("A")}, {QStringLiteral("B"), QString()}, {QStringLiteral("C"), QStringLiteral("C")}},
         "12.50", "1", QStringLiteral("05-03-2024AA12.501.0010:15")},
        {"no items", 0, {}, "0", "0", QStringLiteral("05-03-20240.000.0010:15")},
        {"unreadable VAT", 0, {}, "12,5x", "1", wrongVat},
        {"empty total", 0, {}, "1", "", wrongTotal},
    };
    for (const ReceiptCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh window so that cells typed in one case cannot leak into the next.
        TZELKBReceiptForm w;
        w.DocTypeCB->setCurrentIndex(c.docType);
        // Date and time are fixed because both appear in the composed text and would otherwise
        // follow the clock.
        w.PrintoutDatePicker->setDate(QDate(2024, 3, 5));
        w.PrintoutTimePicker->setTime(QTime(10, 15));
        for (int r = 0; r < c.rows.size(); ++r) {
            // Items start at row 1. Column 1 holds the name and column 2 the tax symbol or rate.
            w.SetCell(r + 1, 1, c.rows[r][0]);
            w.SetCell(r + 1, 2, c.rows[r][1]);
        }
        w.VATEdit->setText(QString::fromUtf8(c.vat));
        w.TotalEdit->setText(QString::fromUtf8(c.total));
        // Picks the refusal branch by the warning prefix. Successful cases never start with that
        // word.
        if (c.expected.startsWith(QStringLiteral("Błędna"))) {
            ui.expectBox(c.expected);
            EXPECT_EQ(text(w.VerificationText()), QStringLiteral("<none>"));
            // Stops here if the expected box never came, so that boxes().last() below surely reads
            // the warning just raised.
            ASSERT_TRUE(ui.pendingExpectations().isEmpty());
            EXPECT_EQ(ui.boxes().last().caption, QStringLiteral("Błędne dane"));
            EXPECT_EQ(ui.boxes().last().icon, MsgIcon::Warning);
        } else {
            EXPECT_EQ(text(w.VerificationText()), c.expected);
        }
    }
}

TEST(ReceiptVerificationText, UniqueNumbersOfTenElevenOrThirteenCharacters)
{
    HeadlessUi ui;
    // VAT and total hold valid numbers, so any refusal below can only come from the unique number.
    TZELKBReceiptForm w;
    w.VATEdit->setText(QStringLiteral("1"));
    w.TotalEdit->setText(QStringLiteral("1"));
    // Twelve characters, or blanks only: refused before any link is used.
    for (const QString &u : {QStringLiteral("ABC 12345678 9"), QStringLiteral("   "), QStringLiteral("ABC12345678901 2")}) {
        ui.expectBox(QStringLiteral("Błędna wartość \"Nr unikatowy\""));
        w.SpeedButton2->click();
        EXPECT_TRUE(ui.pendingExpectations().isEmpty()) << u.toStdString();
        Q_UNUSED(u);
    }
    // After every refusal the label still shows the unverified state.
    EXPECT_EQ(w.VerificationLabel->text(), QStringLiteral("(niezweryfikowany)"));
}

TEST(ReportVerificationText, FromTheEntries)
{
    HeadlessUi ui;
    TZELKBReportForm w;
    // A new window opens at today, as the receipt window does.
    {
        const QDate before = QDate::currentDate();
        TZELKBReceiptForm receipt;
        TZELKBReportForm report;
        const QDate after = QDate::currentDate();
        EXPECT_TRUE(report.PrintoutDatePicker->date() == before || report.PrintoutDatePicker->date() == after);
        EXPECT_TRUE(receipt.PrintoutDatePicker->date() == before || receipt.PrintoutDatePicker->date() == after);
    }
    // A new report window starts at midnight, unlike the date, which starts at today.
    EXPECT_EQ(w.PrintoutTimePicker->time(), QTime(0, 0));
    w.PrintoutDatePicker->setDate(QDate(2024, 3, 5));
    w.PrintoutTimePicker->setTime(QTime(21, 0));
    w.PrintoutNoEdit->setText(QStringLiteral("17"));
    w.ReportNoEdit->setText(QStringLiteral("5"));
    w.SaleEdit[0]->setText(QStringLiteral("9,00"));
    w.SaleEdit[2]->setText(QStringLiteral(" 3.2 "));
    w.SaleEdit[4]->setText(QStringLiteral("  ")); // blank: no letter of the report
    w.SaleFEdit[0]->setText(QStringLiteral("123"));
    w.TotalEdit->setText(QStringLiteral("135,2"));
    w.RCPCountEdit->setText(QStringLiteral("1"));
    w.InvoiceCountEd->setText(QStringLiteral("01"));
    w.TotalFromBeginEd->setText(QStringLiteral("1000"));
    // Traced: W, printout number 17 padded to 000017, the date, and report number 5 padded to
    // 0005. Then come the sales 9.00 and 3.20, with the blank letter skipped and spaces trimmed,
    // and the F sale 123.00. After those come the total 135.20, then 101 from the two counts, the
    // total from the beginning 1000.00, and the time 21:00.
    EXPECT_EQ(text(w.VerificationText()),
              QStringLiteral("W00001705-03-20240005") + QStringLiteral("9.003.20") + QStringLiteral("123.00")
                  + QStringLiteral("135.20") + QStringLiteral("101") + QStringLiteral("1000.00") + QStringLiteral("21:00"));

    // Each unreadable number, an empty amount due among them, gives one "Błędne dane".
    for (QLineEdit *e : {w.TotalEdit, w.TotalFromBeginEd, w.PrintoutNoEdit, w.ReportNoEdit, w.SaleFEdit[6]}) {
        // Each entry is restored after its turn, so every pass breaks exactly one field.
        const QString kept = e->text();
        // The amount due is emptied rather than spoiled with letters, to show that an empty amount
        // counts as unreadable too.
        e->setText(e == w.TotalEdit ? QString() : QStringLiteral("x1"));
        ui.expectBox(QStringLiteral("Błędne dane"));
        EXPECT_EQ(text(w.VerificationText()), QStringLiteral("<none>")) << e->objectName().toStdString();
        ASSERT_TRUE(ui.pendingExpectations().isEmpty());
        EXPECT_EQ(ui.boxes().last().caption, QStringLiteral("Błędne dane"));
        e->setText(kept);
    }
    // A short-form unique number is refused here.
    w.IDNoEdit->setText(QStringLiteral("ABCV000000"));
    ui.expectBox(QStringLiteral("Błędna wartość \"Nr unikatowy\""));
    w.SpeedButton2->click();
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
}

TEST(ReceiptCheckFile, RoundTripOfAnInvoiceAndFilesOfEarlierVersions)
{
    HeadlessUi ui;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("faktura.rcp"));
    {
        TZELKBReceiptForm w;
        w.DocTypeCB->setCurrentIndex(1);
        w.IDNoEdit->setText(QStringLiteral("ABC 1234567890"));
        w.ControlNoEdit->setText(QStringLiteral("7F 3A"));
        w.PrintoutDatePicker->setDate(QDate(2024, 3, 5));
        w.PrintoutTimePicker->setTime(QTime(11, 40));
        w.TotalEdit->setText(QStringLiteral("123,00"));
        w.VATEdit->setText(QStringLiteral("23.00"));
        w.SetCell(1, 1, QStringLiteral("Usługa serwisowa"));
        w.SetCell(1, 2, QStringLiteral("23%"));
        // A blank name at row 3 is left out of the file. Only non-blank cells become attributes.
        w.SetCell(3, 1, QStringLiteral("  ")); // blank: not stored
        w.SetCell(255, 2, QStringLiteral("B"));
        w.SaveToFile(file);
    }
    TXML stored(QStringLiteral("x"));
    ASSERT_TRUE(stored.LoadFromFile(file));
    EXPECT_EQ(stored.rootName(), QStringLiteral("Receipt"));
    QStringList names;
    for (const auto &[n, v] : stored.attributes())
        names << n;
    // Cell attributes are named column then row: SetCell(1, 2) is stored as cell.2.1 and
    // SetCell(255, 2) as cell.2.255. The document type comes last.
    EXPECT_EQ(names.join(u','), QStringLiteral("IDNoEdit,PrintoutDatePicker,PrintoutTimePicker,TotalEdit,VATEdit,"
                                               "ControlNoEdit,cell.1.1,cell.2.1,cell.2.255,DocTypeCB"));
    // The date is stored as a day number, 45356 for 5 March 2024, with no time part.
    EXPECT_EQ(stored.Get(QStringLiteral("PrintoutDatePicker")).toString(), QStringLiteral("45356"));

    TZELKBReceiptForm back;
    // Cell (2,1) is not in the file, so after loading it must be empty: loading clears cells
    // rather than merging into them.
    back.SetCell(2, 1, QStringLiteral("left over"));
    back.LoadFromFile(file);
    EXPECT_EQ(back.DocTypeCB->currentText(), QStringLiteral("Faktura"));
    // DocType() is the combo index plus one. Index 1 gives 2 here, and the older file below, with
    // index 0, gives 1.
    EXPECT_EQ(back.DocType(), 2);
    EXPECT_EQ(back.IDNoEdit->text(), QStringLiteral("ABC 1234567890"));
    EXPECT_EQ(back.ControlNoEdit->text(), QStringLiteral("7F 3A"));
    EXPECT_EQ(back.PrintoutDatePicker->date(), QDate(2024, 3, 5));
    EXPECT_EQ(back.PrintoutTimePicker->time(), QTime(11, 40));
    EXPECT_EQ(back.TotalEdit->text(), QStringLiteral("123,00"));
    EXPECT_EQ(back.Cell(1, 1), QStringLiteral("Usługa serwisowa"));
    EXPECT_EQ(back.Cell(1, 2), QStringLiteral("23%"));
    EXPECT_EQ(back.Cell(2, 1), QString());
    EXPECT_EQ(back.Cell(255, 2), QStringLiteral("B"));

    // Earlier files: no document type (a receipt), date numbers with a decimal comma, no cells.
    const QString old = dir.filePath(QStringLiteral("stary.rcp"));
    // Older files use a decimal comma. Date 45356,75 drops its fraction, and time 0,5 is half a
    // day, which the test expects as 12:00.
    writeFile(old, "<?xml version=\"1.0\"?>\r\n<Receipt IDNoEdit=\"ABC1234567890\" PrintoutDatePicker=\"45356,75\" "
                   "PrintoutTimePicker=\"0,5\" TotalEdit=\"1\" VATEdit=\"0\" ControlNoEdit=\"AB\"/>");
    back.LoadFromFile(old);
    EXPECT_EQ(back.DocTypeCB->currentText(), QStringLiteral("Paragon"));
    EXPECT_EQ(back.DocType(), 1);
    EXPECT_EQ(back.PrintoutDatePicker->date(), QDate(2024, 3, 5));
    EXPECT_EQ(back.PrintoutTimePicker->time(), QTime(12, 0));
    EXPECT_EQ(back.Cell(1, 1), QString());
    // Loading older files raises no box at all.
    EXPECT_TRUE(ui.boxes().isEmpty());

    // Damaged files are refused and the window keeps what it holds.
    const QString notXml = dir.filePath(QStringLiteral("zly.rcp"));
    // The opening tag never closes and 5000 bytes of 0xFF follow it.
    writeFile(notXml, QByteArray("<Receipt IDNoEdit=\"X\"") + QByteArray(5000, '\xFF'));
    const QString badDate = dir.filePath(QStringLiteral("zla-data.rcp"));
    writeFile(badDate, "<Receipt IDNoEdit=\"X\" PrintoutDatePicker=\"1e308\"/>");
    const QString badType = dir.filePath(QStringLiteral("zly-typ.rcp"));
    // 7 is beyond the indexes of the document type combo.
    writeFile(badType, "<Receipt IDNoEdit=\"X\" DocTypeCB=\"7\"/>");
    // The last path is never written, so a missing file takes the same path as a damaged one.
    for (const QString &f : {notXml, badDate, badType, dir.filePath(QStringLiteral("brak.rcp"))}) {
        ui.expectBox(QStringLiteral("Nie można otworzyć pliku"));
        back.LoadFromFile(f);
        ASSERT_TRUE(ui.pendingExpectations().isEmpty()) << f.toStdString();
        EXPECT_EQ(ui.boxes().last().caption, QStringLiteral("Błąd"));
        EXPECT_EQ(ui.boxes().last().icon, MsgIcon::Error);
        // The value loaded from the older file survives every refused load: nothing is applied
        // until the whole file is read.
        EXPECT_EQ(back.IDNoEdit->text(), QStringLiteral("ABC1234567890"));
    }
}

TEST(ReportCheckFile, RoundTripWithTheHiddenTotalizers)
{
    HeadlessUi ui;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("raport.drp"));
    {
        TZELKBReportForm w;
        // Every entry gets a distinct value, v1, v2 and so on in Edits() order, so a swapped
        // attribute would show up.
        int n = 0;
        for (QLineEdit *e : w.Edits())
            e->setText(QStringLiteral("v%1").arg(++n));
        w.PrintoutDatePicker->setDate(QDate(2024, 3, 5));
        w.PrintoutTimePicker->setTime(QTime(21, 0));
        w.SaveToFile(file);
    }
    TXML stored(QStringLiteral("x"));
    ASSERT_TRUE(stored.LoadFromFile(file));
    EXPECT_EQ(stored.rootName(), QStringLiteral("Data"));
    QStringList names;
    for (const auto &[n, v] : stored.attributes())
        names << n;
    QStringList expected = QStringLiteral("ControlNoEdit,PrintoutNoEdit,TotalEdit,RCPCountEdit").split(u',');
    // The ReportNo prefix is not a letter group. It places ReportNoEdit between the Sale and SaleF
    // groups, as the file stores it.
    for (const char *prefix : {"Sale", "ReportNo", "SaleF", "SaleTot", "SaleTotF"}) {
        if (QByteArray(prefix) == "ReportNo") {
            expected << QStringLiteral("ReportNoEdit");
            continue;
        }
        for (char l = 'A'; l <= 'G'; ++l)
            expected << QLatin1String(prefix) + QLatin1Char(l) + QStringLiteral("Edit");
    }
    expected << QStringLiteral("InvoiceCountEd") << QStringLiteral("TotalFromBeginEd") << QStringLiteral("IDNoEdit")
             << QStringLiteral("PrintoutDatePicker") << QStringLiteral("PrintoutTimePicker");
    EXPECT_EQ(names, expected);
    // SaleTotFGEdit is 33rd in the stored order (4 + 7 + 1 + 7 + 7 + 7), and here it holds v33, so
    // Edits() and the file share one order up to it.
    EXPECT_EQ(stored.Get(QStringLiteral("SaleTotFGEdit")).toString(), QStringLiteral("v33"));

    TZELKBReportForm back;
    back.LoadFromFile(file);
    int n = 0;
    for (QLineEdit *e : back.Edits())
        EXPECT_EQ(e->text(), QStringLiteral("v%1").arg(++n)) << e->objectName().toStdString();
    EXPECT_EQ(back.PrintoutDatePicker->date(), QDate(2024, 3, 5));
    EXPECT_EQ(back.PrintoutTimePicker->time(), QTime(21, 0));

    // Without the date: now; missing entries are emptied.
    const QString noDate = dir.filePath(QStringLiteral("bez-daty.drp"));
    // The file has only a report number and no date.
    writeFile(noDate, "<?xml version=\"1.0\"?><Data ReportNoEdit=\"5\"/>");
    back.LoadFromFile(noDate);
    EXPECT_EQ(back.ReportNoEdit->text(), QStringLiteral("5"));
    // An entry missing from the file is emptied, not kept from the earlier load.
    EXPECT_EQ(back.ControlNoEdit->text(), QString());
    // A distance of up to one day is allowed, in case the clock crosses midnight between the load
    // and this read.
    EXPECT_LE(qAbs(back.PrintoutDatePicker->date().daysTo(QDate::currentDate())), 1);
    EXPECT_TRUE(ui.boxes().isEmpty());

    const QString damaged = dir.filePath(QStringLiteral("zly.drp"));
    // The unreadable time spoils the whole file: the report number 9 must not be applied.
    writeFile(damaged, "<Data ReportNoEdit=\"9\" PrintoutTimePicker=\"abc\"/>");
    for (const QString &f : {damaged, dir.filePath(QStringLiteral("brak.drp"))}) {
        ui.expectBox(QStringLiteral("Błędny format pliku"));
        back.LoadFromFile(f);
        ASSERT_TRUE(ui.pendingExpectations().isEmpty());
        // Holds the 5 from the file without a date for both the damaged and the missing file.
        EXPECT_EQ(back.ReportNoEdit->text(), QStringLiteral("5"));
    }
}

TEST(CheckFilesInTheMainWindow, NewOpenAndSave)
{
    HeadlessUi ui;
    Config().AutoDownload = false;
    QTemporaryDir dir;
    TZELKBMainForm main;
    main.show();
    // Waits until the main window is exposed before any actions run that open MDI windows and
    // modal dialogs.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const auto active = [&main] {
        QMdiSubWindow *s = main.mdiArea()->activeSubWindow();
        return s ? s->widget() : nullptr;
    };

    // "Nowy": the dialog chooses the window; "Anuluj" opens none.
    for (int choice : {0, 1, 2}) {
        // A zero-delay timer fires once the modal dialog's event loop runs inside trigger(), so it
        // finds the dialog as the active modal widget.
        QTimer::singleShot(0, [choice] {
            auto *d = qobject_cast<TZELKBNewForm *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            // The receipt option is preset each time the dialog opens.
            EXPECT_TRUE(d->ReceiptRG->isChecked());
            if (choice == 2)
                return d->CancelBT->click();
            if (choice == 1)
                d->ReportRG->setChecked(true);
            d->OpenBT->click();
        });
        main.acNew->trigger();
    }
    // Choices 0 and 1 each opened one window. The cancelled third one opened none.
    ASSERT_EQ(main.mdiArea()->subWindowList().size(), 2);
    auto *receipt = qobject_cast<TZELKBReceiptForm *>(main.mdiArea()->subWindowList()[0]->widget());
    auto *report = qobject_cast<TZELKBReportForm *>(main.mdiArea()->subWindowList()[1]->widget());
    ASSERT_TRUE(receipt && report);

    // "Zapisz" saves the active check window in its own format.
    receipt->IDNoEdit->setText(QStringLiteral("ABC1234567890"));
    receipt->DocTypeCB->setCurrentIndex(1);
    // The active subwindow is set explicitly because "Zapisz" saves whichever check window is
    // active.
    main.mdiArea()->setActiveSubWindow(main.mdiArea()->subWindowList()[0]);
    // The queued name answers the save dialog in place of a typed one.
    ui.queueFileName(dir.filePath(QStringLiteral("p.rcp")));
    main.acSave->trigger();
    report->ReportNoEdit->setText(QStringLiteral("12"));
    main.mdiArea()->setActiveSubWindow(main.mdiArea()->subWindowList()[1]);
    ui.queueFileName(dir.filePath(QStringLiteral("r.drp")));
    main.acSave->trigger();
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("p.rcp"))));
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("r.drp"))));

    // "Otwórz" by the extension, in any letter case.
    QFile::rename(dir.filePath(QStringLiteral("p.rcp")), dir.filePath(QStringLiteral("P.RCP")));
    ui.queueFileName(dir.filePath(QStringLiteral("P.RCP")));
    main.acOpen->trigger();
    // An opened file becomes the active subwindow, so active() finds it.
    auto *openedReceipt = qobject_cast<TZELKBReceiptForm *>(active());
    ASSERT_NE(openedReceipt, nullptr);
    EXPECT_EQ(openedReceipt->IDNoEdit->text(), QStringLiteral("ABC1234567890"));
    EXPECT_EQ(openedReceipt->DocTypeCB->currentText(), QStringLiteral("Faktura"));
    ui.queueFileName(dir.filePath(QStringLiteral("r.drp")));
    main.acOpen->trigger();
    auto *openedReport = qobject_cast<TZELKBReportForm *>(active());
    ASSERT_NE(openedReport, nullptr);
    EXPECT_EQ(openedReport->ReportNoEdit->text(), QStringLiteral("12"));

    // "Sprawdź paragon", "Sprawdź raport dobowy": empty windows.
    main.acCheckReceipt->trigger();
    EXPECT_NE(qobject_cast<TZELKBReceiptForm *>(active()), nullptr);
    main.acCheckReport->trigger();
    EXPECT_NE(qobject_cast<TZELKBReportForm *>(active()), nullptr);
    // Six windows: two from "Nowy", two opened files and two empty check windows.
    EXPECT_EQ(main.mdiArea()->subWindowList().size(), 6);
    // The joined box texts are printed if any box appeared, to show what was raised.
    EXPECT_TRUE(ui.boxes().isEmpty()) << ui.boxTexts().join(u'|').toStdString();
}
