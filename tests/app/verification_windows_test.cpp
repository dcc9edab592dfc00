// Verification by the printer from the windows, end to end against the
// printer emulator (pseudo-terminal, and TCP in R58 packets): found receipts
// and invoices, daily reports and whole electronic-copy files confirmed and
// denied; a printer that falls silent in the middle of a check leaves the
// link error and no verdict; a verdict never outlives an edit; the ".rcp"
// and ".drp" check files and the main window's "Nowy", "Otwórz", "Zapisz".
#include "app/DailyReportVerifyForm.h"
#include "app/HeaderPanel.h"
#include "app/MainForm.h"
#include "app/NewForm.h"
#include "app/ReceiptVerifyForm.h"
#include "app/SearchReceiptPanel.h"
#include "app/VerificationSupport.h"
#include "app/VerificationTypeForm.h"
#include "app/VerifyFileForm.h"
#include "foundation/Common.h"
#include "foundation/XML.h"
#include "printer/PrinterProtocol.h"
#include "records/DailyReportExtractor.h"
#include "records/ReportFileHeader.h"
#include "records/ECopyMarkers.h"
#include "support/Keys.h"
#include "tests/app/ReadOutHarness.h"
#include "tests/emulators/ECopyBuilder.h"
#include "tests/emulators/ECopySample.h"
#include "tests/emulators/ECopyServer.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

using namespace ecopy;

// Sets a printouts window up as an electronic-copy read-out would leave it.
struct PrinoutsFormTestAccess
{
    static void showECopy(TZELKBPrinoutsForm &w, const QByteArray &fiscalNo, const QStringList &files)
    {
        w.FECopy = true;
        w.FFiscalNo = fiscalNo;
        int n = 0;
        for (const QString &f : files) {
            TPrintoutRow row;
            row.PrintoutNo = ++n;
            row.File = f;
            w.PrintoutsSet->append(row);
        }
    }
};

namespace {

const QByteArray UN = "ABC1234567890";
const QString UNText = QString::fromLatin1(UN);

Currency cents(qint64 c)
{
    return Currency::fromRaw(c * 100);
}

// One day of a printer's electronic copy: a receipt, an invoice and the daily
// report, signed as the printer stores the file.
struct CopyFixture
{
    explicit CopyFixture(const QString &ecopyVersion, const QString &folder) : b(header(ecopyVersion))
    {
        Document r;
        r.printoutNo = 11;
        r.docNo = 5;
        r.when = QDateTime(QDate(2024, 3, 5), QTime(10, 15));
        r.items = {Item(QStringLiteral("Chleb żytni"), Currency::fromInt(2), cents(450)),
                   Item(QStringLiteral("Mleko 2%"), Currency::fromInt(1), cents(320), 'C')};
        receipt = b.addDocument(r);
        Document i;
        i.kind = Kind::Invoice;
        i.printoutNo = 12;
        i.docNo = 3;
        i.when = QDateTime(QDate(2024, 3, 5), QTime(11, 40));
        i.buyerTaxId = QStringLiteral("5260001246");
        i.items = {Item(QStringLiteral("Usługa serwisowa"), Currency::fromInt(1), cents(12300))};
        invoice = b.addDocument(i);
        DailyReport d;
        d.reportNo = 7;
        d.printoutNo = 13;
        d.when = QDateTime(QDate(2024, 3, 5), QTime(21, 0));
        d.sale = {{'A', cents(900)}, {'C', cents(320)}};
        d.invoiceSale = {{'A', cents(12300)}};
        d.receiptCount = 1;
        d.invoiceCount = 1;
        d.hash = QStringLiteral("0007 AB12");
        report = b.addDailyReport(d);
        bytes = ECopyServer::signedFile(b);
        file = folder + QStringLiteral("/0007.txt");
        QDir().mkpath(folder);
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            throw std::runtime_error("fixture not written");
    }

    static ECopyBuilder::Header header(const QString &ecopyVersion)
    {
        ECopyBuilder::Header h;
        h.fileName = QStringLiteral("0007.txt");
        h.uniqueNo = UNText;
        h.ecopyVersion = ecopyVersion;
        h.reportNo = QStringLiteral("7");
        h.reportDate = h.created = h.lastPrintoutDate = h.lastReceiptDate = QStringLiteral("05-03-2024 21:00");
        h.firstPrintoutDate = h.firstReceiptDate = QStringLiteral("05-03-2024 10:15");
        h.firstPrintout = QStringLiteral("11");
        h.lastPrintout = QStringLiteral("13");
        return h;
    }

    // The text the printer verifies for a printout's printed lines.
    QByteArray printedText(const Written &w) const
    {
        return ECopyServer::documentText(ECopyServer::printedLines(b, w), UN);
    }

    // The documents this fixture holds, found by the electronic-copy search.
    QList<TRcpData> found() const
    {
        TDailyReportExtractor x;
        TSearchRec all;
        TReceipt r;
        QList<TRcpData> out;
        x.ExtractReceipt(all, file, nullptr, r, [&](const TRcpData &d, qint32) { out << d; }, {});
        return out;
    }

    ECopyBuilder b;
    Written receipt, invoice, report;
    QByteArray bytes;
    QString file;
};

// A printer with an electronic copy, the main window linked to it, and a
// scratch folder.
struct VerifyRig
{
    explicit VerifyRig(LinkCase link) : h(link), server(h.emulator)
    {
        h.ui.allowAnyBox(false);
    }

    // A printouts window showing the files as an electronic copy.
    TZELKBPrinoutsForm *eCopyWindow(const QStringList &files)
    {
        TZELKBPrinoutsForm *w = h.newWindow();
        PrinoutsFormTestAccess::showECopy(*w, UN, files);
        return w;
    }

    template<class W>
    QList<W *> windows() const
    {
        QList<W *> out;
        for (QMdiSubWindow *s : h.main->mdiArea()->subWindowList())
            if (auto *w = qobject_cast<W *>(s->widget()))
                out << w;
        return out;
    }

    // The first printer answer to a verification from now on is lost, and
    // every request after it (the closing packet, the status polls) too.
    void silentFromNextVerification()
    {
        h.emulator.setCommandHandler(
            PrinterProtocol::CmdVerify,
            [](FiscalPrinterEmulator &e, const FiscalPrinterEmulator::Request &r) {
                e.addFault(FiscalPrinterEmulator::Fault::Silent, r.index + 1, -1);
                return QByteArray();
            },
            true);
    }

    ReadOutHarness h;
    ECopyServer server;
    QTemporaryDir dir;
};

QString amount(Currency c)
{
    return MyCurrToStr(c);
}

// A key pressed, or text typed, with the main window's keys: where its focus is.
void keyOn(QWidget &main, int k, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    ASSERT_TRUE(pressKey(&main, k, m)) << "the main window does not have the keys";
}

void typeOn(QWidget &main, const QString &text)
{
    ASSERT_TRUE(typeText(&main, text)) << "the main window does not have the keys";
}

// A check window opened by the keys alone, as a user would: the main window
// has the keys, "Nowy", Down `downs` times on its choice ("Paragon lub
// faktura" is the first), Enter; the cursor then goes where a click on the
// new window would put it. Each key goes to the dialog once it has the keys
// and must do its part there: Down moves the choice, Enter opens the chosen
// window (not only the default one). Null when no window opened.
template<class W>
W *openByKeys(VerifyRig &rig, int downs)
{
    TZELKBMainForm &main = *rig.h.main;
    main.show();
    QApplication::setActiveWindow(&main);
    if (!waitForTheKeys(&main))
        return nullptr;
    {
        ModalAnswer<TZELKBNewForm> choose([downs](TZELKBNewForm *d) {
            EXPECT_EQ(QApplication::focusWidget(), d->ReceiptRG);
            for (int i = 0; i < downs; ++i)
                EXPECT_TRUE(pressKey(d, Qt::Key_Down));
            EXPECT_EQ(d->GetReceipt(), downs == 0) << "Down did not reach the choice";
            EXPECT_EQ(QApplication::focusWidget(), downs == 0 ? d->ReceiptRG : d->ReportRG);
            EXPECT_TRUE(pressKey(d, Qt::Key_Return));
            EXPECT_FALSE(d->isVisible()) << "Enter did not close the dialog";
            EXPECT_EQ(d->result(), QDialog::Accepted);
        });
        main.acNew->trigger();
        EXPECT_EQ(choose.count, 1);
        EXPECT_EQ(choose.withoutTheKeys, 0) << "\"Nowy\" never had the keys";
    }
    const auto forms = rig.windows<W>();
    if (forms.size() != 1)
        return nullptr;
    QApplication::setActiveWindow(&main); // the dialog gone, the main window has the keys again
    if (!waitForTheKeys(&main))
        return nullptr;
    forms.first()->IDNoEdit->setFocus();
    return forms.first();
}

} // namespace

class VerificationWindows : public ::testing::TestWithParam<LinkCase>
{
};

TEST_P(VerificationWindows, FoundReceiptAndInvoiceAsValuesAndAsPrintedText)
{
    VerifyRig rig(GetParam());
    // An old copy gives the values, a new one the printed text.
    const CopyFixture oldCopy(QStringLiteral("1.00.300"), rig.dir.path() + QStringLiteral("/old"));
    // The printer confirms the values as the receipt window composes them.
    const QString receiptValues = QStringLiteral("05-03-2024") + QStringLiteral("CHLEB ŻYTNIA") + QStringLiteral("MLEKO 2%C")
        + amount(oldCopy.receipt.totalTax) + amount(oldCopy.receipt.total) + QStringLiteral("10:15ABC 1234567890");
    const QString invoiceValues = QStringLiteral("05-03-2024USŁUGA SERWISOWAA") + amount(oldCopy.invoice.totalTax)
        + amount(oldCopy.invoice.total) + QStringLiteral("11:40ABC 1234567890");
    rig.server.addDocument(1, toCp1250(receiptValues), oldCopy.receipt.hash.toLatin1());
    rig.server.addDocument(2, toCp1250(invoiceValues), oldCopy.invoice.hash.toLatin1());

    TZELKBPrinoutsForm *printouts = rig.eCopyWindow({oldCopy.file});
    const QList<TRcpData> found = oldCopy.found();
    ASSERT_EQ(found.size(), 2);
    printouts->CheckFoundDocument(found[0]);
    printouts->CheckFoundDocument(found[1]);
    const auto forms = rig.windows<TZELKBReceiptForm>();
    ASSERT_EQ(forms.size(), 2);
    TZELKBReceiptForm *receipt = forms[0], *invoice = forms[1];
    EXPECT_FALSE(receipt->PrintoutsEdit->isVisibleTo(receipt));
    EXPECT_EQ(receipt->windowTitle(), QStringLiteral("Weryfikacja paragonu"));
    EXPECT_EQ(invoice->windowTitle(), QStringLiteral("Weryfikacja faktury"));
    EXPECT_EQ(invoice->DocTypeCB->currentText(), QStringLiteral("Faktura"));
    EXPECT_EQ(invoice->ItemsGrid->horizontalHeaderItem(2)->text(), QStringLiteral("Wartość stawki VAT"));

    for (TZELKBReceiptForm *w : {receipt, invoice}) {
        SCOPED_TRACE(w->windowTitle().toStdString());
        w->SpeedButton2->click();
        EXPECT_EQ(w->VerificationLabel->text(), QStringLiteral("Weryfikacja pozytywna!"));
        EXPECT_EQ(w->VerificationLabel->styleSheet(), QStringLiteral("color: green;"));
        // A changed total: the printer denies it; an edit alone clears the verdict.
        w->TotalEdit->setText(QStringLiteral("1") + w->TotalEdit->text());
        EXPECT_EQ(w->VerificationLabel->text(), QStringLiteral("(niezweryfikowany)"));
        w->SpeedButton2->click();
        EXPECT_EQ(w->VerificationLabel->text(), QStringLiteral("Weryfikacja negatywna!"));
        EXPECT_EQ(w->VerificationLabel->styleSheet(), QStringLiteral("color: red;"));
    }

    // The new form: the printed text of the document, as the printer holds it.
    const CopyFixture newCopy(QStringLiteral("1.00.400"), rig.dir.path());
    rig.server.addDocument(1, newCopy.printedText(newCopy.receipt), newCopy.receipt.hash.toLatin1());
    rig.server.addDocument(2, newCopy.printedText(newCopy.invoice), newCopy.invoice.hash.toLatin1());
    for (const TRcpData &d : newCopy.found())
        printouts->CheckFoundDocument(d);
    const auto all = rig.windows<TZELKBReceiptForm>();
    ASSERT_EQ(all.size(), 4);
    for (TZELKBReceiptForm *w : all.mid(2)) {
        EXPECT_TRUE(w->PrintoutsEdit->isVisibleTo(w));
        EXPECT_FALSE(w->EntryPanel->isVisibleTo(w));
        w->SpeedButton2->click();
        EXPECT_EQ(w->VerificationLabel->text(), QStringLiteral("Weryfikacja pozytywna!"));
        w->PrintoutsEdit->appendPlainText(QStringLiteral("RABAT 1,00"));
        EXPECT_EQ(w->VerificationLabel->text(), QStringLiteral("(niezweryfikowany)"));
        w->SpeedButton2->click();
        EXPECT_EQ(w->VerificationLabel->text(), QStringLiteral("Weryfikacja negatywna!"));
    }
    EXPECT_EQ(rig.server.verdicts(), QList<bool>({true, false, true, false, true, false, true, false}));
    EXPECT_TRUE(rig.h.ui.boxes().isEmpty()) << rig.h.ui.boxTexts().join(u'|').toStdString();
}

TEST_P(VerificationWindows, DailyReportAsValuesAndAsPrintedText)
{
    VerifyRig rig(GetParam());
    const CopyFixture oldCopy(QStringLiteral("1.00.300"), rig.dir.path() + QStringLiteral("/old"));
    const CopyFixture newCopy(QStringLiteral("1.00.400"), rig.dir.path());
    TDailyReportExtractor x;
    const RFMRecord parsed = x.Parse(oldCopy.file, true);
    const QString values = QStringLiteral("W00001305-03-20240007") + QStringLiteral("9.003.20") + QStringLiteral("123.00")
        + MyCurrToStr(MyStrToCurr(parsed.TotalSale)) + QStringLiteral("11")
        + MyCurrToStr(MyStrToCurr(parsed.TotalSaleFromBegin)) + QStringLiteral("21:00ABC 1234567890");
    rig.server.addDocument(3, toCp1250(values), "0007 AB12");
    rig.server.addDocument(3, newCopy.printedText(newCopy.report), "0007 AB12");

    // Chosen in the kind dialog of "Weryfikacja": the version of the file decides the form.
    TZELKBPrinoutsForm *printouts = rig.eCopyWindow({oldCopy.file, newCopy.file});
    ModalAnswer<TZELKBVerificationTypeForm> kind([](TZELKBVerificationTypeForm *d) { d->OK->click(); });
    for (int row : {0, 1}) {
        printouts->PrintoutsSet->setCurrent(row);
        printouts->VerifyBT->click();
    }
    EXPECT_EQ(kind.count, 2);
    const auto forms = rig.windows<TZELKBReportForm>();
    ASSERT_EQ(forms.size(), 2);
    TZELKBReportForm *byValues = forms[0], *byText = forms[1];
    EXPECT_TRUE(byValues->ControlPanel1->isVisibleTo(byValues));
    EXPECT_EQ(byValues->ReportNoEdit->text(), QStringLiteral("7"));
    EXPECT_EQ(byValues->PrintoutNoEdit->text(), QStringLiteral("13"));
    EXPECT_TRUE(byText->PrintoutsEdit->isVisibleTo(byText));
    // The report's text as the printouts window shows it: no marker bytes.
    const QString shown = byText->PrintoutsEdit->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("Raport nr 0007"))) << shown.toStdString();
    for (const char marker : {QDW_ECOPY_MARKER_DOC_REP, QDW_ECOPY_MARKER_NIP_LINE, QDW_ECOPY_MARKER_PRINTOUT_NO,
                              QDW_ECOPY_MARKER_RCP_TIME, QDW_ECOPY_MARKER_REP_RCP_COUNT})
        EXPECT_FALSE(shown.contains(fromCp1250(QByteArray(1, marker)))) << int(uchar(marker)) << "\n" << shown.toStdString();
    for (TZELKBReportForm *w : {byValues, byText}) {
        EXPECT_EQ(w->ControlNoEdit->text().remove(u' '), QStringLiteral("0007AB12"));
        w->SpeedButton2->click();
        EXPECT_EQ(w->VerificationLabel->text(), QStringLiteral("Weryfikacja pozytywna!"));
        w->ControlNoEdit->setText(QStringLiteral("0007 AB13"));
        EXPECT_EQ(w->VerificationLabel->text(), QStringLiteral("(niezweryfikowany)"));
        w->SpeedButton2->click();
        EXPECT_EQ(w->VerificationLabel->text(), QStringLiteral("Weryfikacja negatywna!"));
    }
    EXPECT_EQ(rig.server.verdicts(), QList<bool>({true, false, true, false}));
    EXPECT_TRUE(rig.h.ui.boxes().isEmpty()) << rig.h.ui.boxTexts().join(u'|').toStdString();
}

TEST_P(VerificationWindows, WholeFileConfirmedChangedFileDenied)
{
    VerifyRig rig(GetParam());
    const CopyFixture copy(QStringLiteral("1.00.400"), rig.dir.path());
    rig.server.setReportFile(7, copy.bytes);
    // The same file with one byte of its printout data changed.
    QByteArray changed = copy.bytes;
    const qsizetype at = changed.indexOf("Mleko");
    changed[at] = 'm';
    const QString changedFile = rig.dir.path() + QStringLiteral("/changed/0007.txt");
    QDir().mkpath(QFileInfo(changedFile).path());
    QFile f(changedFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(changed);
    f.close();

    TZELKBPrinoutsForm *printouts = rig.eCopyWindow({copy.file, changedFile});
    QStringList states;
    ModalAnswer<TZELKBVerificationTypeForm> kind([](TZELKBVerificationTypeForm *d) {
        d->VerifyFile->setChecked(true);
        d->OK->click();
    });
    // The file verification dialog, modal once the printer has answered.
    ModalAnswer<TZELKBVerifyFileForm> result([&states](TZELKBVerifyFileForm *v) {
        states << v->StateLB->text();
        EXPECT_TRUE(v->OKBT->isEnabled());
        // The verdict stands alone: nothing beside it says the printer is still at it.
        EXPECT_EQ(v->Header->comment(), QStringLiteral("Weryfikacja pliku kopii elektronicznej zakończona."));
        v->OKBT->click();
    });
    for (int row : {0, 1}) {
        printouts->PrintoutsSet->setCurrent(row);
        printouts->VerifyBT->click();
    }
    EXPECT_EQ(states, QStringList({QStringLiteral("Weryfikacja pozytywna!"), QStringLiteral("Weryfikacja negatywna!")}));
    EXPECT_EQ(rig.server.verdicts(), QList<bool>({true, false}));
    EXPECT_TRUE(rig.h.ui.boxes().isEmpty()) << rig.h.ui.boxTexts().join(u'|').toStdString();
}

// Files as a printer stores some of them: nothing after the printout data.
// The signature then is empty and the printer's answer decides; only a header
// that places the data past the end of the file keeps the printer from being asked.
TEST_P(VerificationWindows, AFileThatEndsWithItsDataReachesThePrinter)
{
    VerifyRig rig(GetParam());
    const CopyFixture copy(QStringLiteral("1.00.400"), rig.dir.path());
    TReportFileHeader header;
    ASSERT_TRUE(ReadHeaderFromFile(copy.file, header, true));
    const QByteArray bare = copy.bytes.left(copy.bytes.lastIndexOf("Podpis: "));
    ASSERT_EQ(bare.size(), qsizetype(header.PrintoutDataPos) + header.TotalDataSize);
    rig.server.setReportFile(7, bare);
    QByteArray changed = bare;
    changed[changed.indexOf("Mleko")] = 'm';
    const auto put = [&](const QString &name, const QByteArray &bytes) {
        const QString path = rig.dir.path() + QLatin1Char('/') + name + QStringLiteral("/0007.bz");
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    const QStringList files{put(QStringLiteral("bare"), bare), put(QStringLiteral("changed"), changed),
                            put(QStringLiteral("header"), bare.left(header.PrintoutDataPos))};

    TZELKBPrinoutsForm *printouts = rig.eCopyWindow(files);
    QStringList states;
    ModalAnswer<TZELKBVerifyFileForm> result([&states](TZELKBVerifyFileForm *v) {
        states << v->StateLB->text();
        v->OKBT->click();
    });
    for (int row : {0, 1}) {
        printouts->PrintoutsSet->setCurrent(row);
        printouts->VerifyFile();
    }
    EXPECT_EQ(states, QStringList({QStringLiteral("Weryfikacja pozytywna!"), QStringLiteral("Weryfikacja negatywna!")}));
    EXPECT_EQ(rig.server.verdicts(), QList<bool>({true, false}));
    EXPECT_TRUE(rig.h.ui.boxes().isEmpty()) << rig.h.ui.boxTexts().join(u'|').toStdString();

    // Only the header is left: nothing of the data to send.
    rig.h.ui.expectBox(QStringLiteral("wskazuje dane wydruku poza końcem pliku"));
    printouts->PrintoutsSet->setCurrent(2);
    printouts->VerifyFile();
    EXPECT_TRUE(rig.h.ui.pendingExpectations().isEmpty());
    EXPECT_EQ(states.size(), 2);
    EXPECT_EQ(rig.server.verdicts().size(), 2);
}

TEST_P(VerificationWindows, APrinterSilentInTheMiddleShowsTheLinkErrorAndNoVerdict)
{
    VerifyRig rig(GetParam());
    rig.h.shortenReplyTimeout(500);
    const CopyFixture copy(QStringLiteral("1.00.400"), rig.dir.path());
    rig.server.addDocument(1, copy.printedText(copy.receipt), copy.receipt.hash.toLatin1());
    rig.server.setReportFile(7, copy.bytes);
    TZELKBPrinoutsForm *printouts = rig.eCopyWindow({copy.file});
    printouts->CheckFoundDocument(copy.found().first());
    TZELKBReceiptForm *w = rig.windows<TZELKBReceiptForm>().first();
    w->SpeedButton2->click();
    ASSERT_EQ(w->VerificationLabel->text(), QStringLiteral("Weryfikacja pozytywna!"));

    // The same check again, and the printer stops answering: the earlier verdict goes, none comes.
    rig.silentFromNextVerification();
    rig.h.ui.expectBox(QStringLiteral("Weryfikacja nie została wykonana."));
    w->SpeedButton2->click();
    EXPECT_TRUE(rig.h.ui.pendingExpectations().isEmpty());
    EXPECT_EQ(w->VerificationLabel->text(), QStringLiteral("(niezweryfikowany)"));
    ASSERT_EQ(rig.h.ui.boxes().size(), 1); // the driver's box, no second one
    EXPECT_EQ(rig.h.ui.boxes().first().caption, QStringLiteral("Błąd komunikacji z drukarką"));

    // A whole file: the dialog goes away without a verdict (a serial link waits
    // six seconds for each answer that does not come: TCP only, to keep the run short).
    if (GetParam().link != Link::Tcp)
        return;
    rig.h.ui.clearBoxes();
    rig.h.emulator.clearFaults();
    rig.silentFromNextVerification();
    rig.h.ui.expectBox(QStringLiteral("Weryfikacja nie została wykonana."));
    ModalAnswer<TZELKBVerifyFileForm> result([](TZELKBVerifyFileForm *v) { v->OKBT->click(); });
    printouts->VerifyFile();
    EXPECT_TRUE(rig.h.ui.pendingExpectations().isEmpty());
    EXPECT_EQ(result.count, 0);
    EXPECT_EQ(rig.h.ui.boxes().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Links, VerificationWindows, ::testing::ValuesIn(kReadOutLinks), linkCaseName);

// "Sprawdź" on the search tab opens the check window of the selected found document, verified as positive.
TEST(VerificationFromTheSearchTab, CheckOfTheSelectedFoundDocument)
{
    VerifyRig rig(kReadOutLinks[0]);
    const CopyFixture copy(QStringLiteral("1.00.300"), rig.dir.path());
    const QString values = QStringLiteral("05-03-2024CHLEB ŻYTNIAMLEKO 2%C") + amount(copy.receipt.totalTax)
        + amount(copy.receipt.total) + QStringLiteral("10:15ABC 1234567890");
    rig.server.addDocument(1, toCp1250(values), copy.receipt.hash.toLatin1());
    TZELKBPrinoutsForm *printouts = rig.eCopyWindow({copy.file});
    TSearchReceiptPanel *panel = printouts->SearchPanel;
    panel->SearchBTClick();
    int receiptRow = -1;
    for (int i = 0; i < panel->RCPSet->count(); ++i)
        if (panel->RCPSet->row(i).Type == QStringLiteral("Paragon"))
            receiptRow = i;
    ASSERT_GE(receiptRow, 0);
    panel->RCPSet->setCurrent(receiptRow);
    ASSERT_TRUE(panel->CheckReceiptBT->isEnabled());
    panel->CheckReceiptBT->click();
    const auto forms = rig.windows<TZELKBReceiptForm>();
    ASSERT_EQ(forms.size(), 1);
    forms.first()->SpeedButton2->click();
    EXPECT_EQ(forms.first()->VerificationLabel->text(), QStringLiteral("Weryfikacja pozytywna!"));
}

// What a person sees: the receipt window with the printer's positive verdict
// (run on a virtual X display by the screenshot test).
TEST(VerificationScreenshot, DISABLED_ReceiptWindowWithAPositiveVerdict)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display";
    VerifyRig rig(kReadOutLinks[0]);
    const CopyFixture copy(QStringLiteral("1.00.300"), rig.dir.path());
    const QString values = QStringLiteral("05-03-2024CHLEB ŻYTNIAMLEKO 2%C") + amount(copy.receipt.totalTax)
        + amount(copy.receipt.total) + QStringLiteral("10:15ABC 1234567890");
    rig.server.addDocument(1, toCp1250(values), copy.receipt.hash.toLatin1());
    TZELKBMainForm &main = *rig.h.main;
    main.setGeometry(0, 0, 1280, 800);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    rig.eCopyWindow({copy.file})->parentWidget()->showMinimized();
    rig.eCopyWindow({})->CheckFoundDocument(copy.found().first());
    TZELKBReceiptForm *w = rig.windows<TZELKBReceiptForm>().first();
    w->parentWidget()->setGeometry(20, 20, 700, 640);
    w->SpeedButton2->click();
    ASSERT_EQ(w->VerificationLabel->text(), QStringLiteral("Weryfikacja pozytywna!"));
    QTest::qWait(400);
    const QImage shot = main.screen()->grabWindow(0).toImage();
    ASSERT_FALSE(shot.isNull());
    const QString file =
        QString::fromLocal8Bit(qgetenv("VX_BUILD")) + QStringLiteral("/przegladarka-receipt-verification.png");
    ASSERT_TRUE(shot.save(file));
    std::printf("screenshot: %s\n", qPrintable(file));
}

TEST(VerificationFromThePrintoutsWindow, RefusalsAndTheShortUniqueNumber)
{
    VerifyRig rig(kReadOutLinks[1]);
    const CopyFixture copy(QStringLiteral("1.00.400"), rig.dir.path());
    const int requests = rig.h.emulator.requestCount();

    // The cache is no file the printer can verify: no kind dialog.
    const QString cache = rig.dir.path() + QStringLiteral("/cache.txt");
    QFile::copy(copy.file, cache);
    TZELKBPrinoutsForm *printouts = rig.eCopyWindow({cache, copy.file});
    ModalAnswer<TZELKBVerificationTypeForm> cancel([](TZELKBVerificationTypeForm *d) { d->Cancel->click(); });
    rig.h.ui.expectBox(QStringLiteral("Weryfikacja plików odczytanych z pamięci podręcznej nie jest możliwa"));
    printouts->PrintoutsSet->setCurrent(0);
    printouts->VerifyBT->click();
    EXPECT_TRUE(rig.h.ui.pendingExpectations().isEmpty());
    EXPECT_EQ(cancel.count, 0);
    // "Anuluj" in the kind dialog: nothing happens.
    printouts->PrintoutsSet->setCurrent(1);
    printouts->VerifyBT->click();
    EXPECT_EQ(cancel.count, 1);
    EXPECT_TRUE(rig.windows<TZELKBReportForm>().isEmpty());

    // A header that places the printout data past the end of the file:
    // refused with a message, nothing read or sent. One that claims more data
    // than the file holds: what there is goes to the printer, which judges it.
    const auto damagedWindow = [&](const char *label, const char *value) {
        QByteArray damaged = copy.bytes;
        const qsizetype at = damaged.indexOf(label) + qstrlen(label);
        const qsizetype end = damaged.indexOf('\r', at);
        damaged.replace(at, end - at, QByteArray(value).leftJustified(end - at, ' '));
        const QString file = rig.dir.path() + QStringLiteral("/damaged.txt");
        QFile::remove(file);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
        f.close();
        return rig.eCopyWindow({file});
    };
    rig.h.ui.expectBox(QStringLiteral("jego nagłówek wskazuje dane wydruku poza końcem pliku"));
    damagedWindow("Offset Danych Wydruku:", "2147483000")->VerifyFile();
    EXPECT_TRUE(rig.h.ui.pendingExpectations().isEmpty());
    EXPECT_EQ(rig.h.emulator.requestCount(), requests);
    QStringList states;
    {
        ModalAnswer<TZELKBVerifyFileForm> result([&states](TZELKBVerifyFileForm *v) {
            states << v->StateLB->text();
            v->OKBT->click();
        });
        damagedWindow("Rozmiar Danych Wydruku:", "999999999")->VerifyFile();
    }
    EXPECT_EQ(states, QStringList{QStringLiteral("Weryfikacja negatywna!")});
    EXPECT_EQ(rig.server.verdicts(), QList<bool>{false});

    // The receipt window with the short form of a unique number verifies
    // against the connected printer's own number.
    rig.server.addDocument(1, copy.printedText(copy.receipt).replace("ABC 1234567890", "ABCV000000"),
                           copy.receipt.hash.toLatin1());
    printouts->CheckFoundDocument(copy.found().first());
    TZELKBReceiptForm *w = rig.windows<TZELKBReceiptForm>().first();
    w->IDNoEdit->setText(QStringLiteral("abcv 000000"));
    w->SpeedButton2->click();
    EXPECT_EQ(w->VerificationLabel->text(), QStringLiteral("Weryfikacja pozytywna!"));
    // A daily-report window of data that are no electronic copy stays empty.
    TZELKBPrinoutsForm *fm = rig.h.newWindow();
    TPrintoutRow row;
    row.File = copy.file;
    fm->PrintoutsSet->append(row);
    fm->VerifyDailyReport(true);
    ASSERT_EQ(rig.windows<TZELKBReportForm>().size(), 1);
    EXPECT_TRUE(rig.windows<TZELKBReportForm>().first()->ControlNoEdit->text().isEmpty());
}

// The road the README gives: the emulator's sample copy, a receipt and a
// daily report typed into windows opened with "Nowy".
TEST(VerificationFromThePrintoutsWindow, TypedReceiptAndReportOfTheEmulatorsSample)
{
    VerifyRig rig(kReadOutLinks[1]);
    loadSampleCopy(rig.server, UN, 1, 1);
    // The control number of the receipt as printed in its file.
    QByteArray receiptHash;
    for (const auto &d : rig.server.documents())
        if (d.kind == 1 && d.text.startsWith("02-01-2024"))
            receiptHash = d.hash;
    ASSERT_FALSE(receiptHash.isEmpty());

    auto *receipt = new TZELKBReceiptForm;
    rig.h.main->addChildWindow(receipt);
    receipt->PrintoutDatePicker->setDate(QDate(2024, 1, 2));
    receipt->PrintoutTimePicker->setTime(QTime(9, 0));
    receipt->SetCell(1, 1, QStringLiteral("Chleb żytni"));
    receipt->SetCell(1, 2, QStringLiteral("A"));
    receipt->SetCell(2, 1, QStringLiteral("Mleko 2%"));
    receipt->SetCell(2, 2, QStringLiteral("C"));
    receipt->VATEdit->setText(QStringLiteral("1,83"));
    receipt->TotalEdit->setText(QStringLiteral("12,20"));
    receipt->IDNoEdit->setText(QStringLiteral("ABC 1234567890"));
    receipt->ControlNoEdit->setText(fromCp1250(receiptHash));
    receipt->SpeedButton2->click();
    EXPECT_EQ(receipt->VerificationLabel->text(), QStringLiteral("Weryfikacja pozytywna!"));

    auto *report = new TZELKBReportForm;
    rig.h.main->addChildWindow(report);
    report->PrintoutDatePicker->setDate(QDate(2024, 1, 2));
    report->PrintoutTimePicker->setTime(QTime(21, 0));
    report->PrintoutNoEdit->setText(QStringLiteral("3"));
    report->ReportNoEdit->setText(QStringLiteral("1"));
    report->SaleEdit[0]->setText(QStringLiteral("9,00"));
    report->SaleEdit[2]->setText(QStringLiteral("3,20"));
    report->SaleFEdit[0]->setText(QStringLiteral("123,00"));
    report->TotalEdit->setText(QStringLiteral("135,20"));
    report->RCPCountEdit->setText(QStringLiteral("1"));
    report->InvoiceCountEd->setText(QStringLiteral("1"));
    report->TotalFromBeginEd->setText(QStringLiteral("0"));
    report->IDNoEdit->setText(QStringLiteral("ABC1234567890"));
    report->ControlNoEdit->setText(QStringLiteral("0001 AB12"));
    report->SpeedButton2->click();
    EXPECT_EQ(report->VerificationLabel->text(), QStringLiteral("Weryfikacja pozytywna!"));
    EXPECT_TRUE(rig.h.ui.boxes().isEmpty()) << rig.h.ui.boxTexts().join(u'|').toStdString();
}

// The README's receipt typed with the keys alone: "Nowy" and Enter, then
// every field by its letter, the two items into the list as into a
// spreadsheet (name, Tab, letter, Tab), and "Sprawdź": the emulator confirms.
// The menus still open by their letters while the window is there.
TEST(VerificationFromThePrintoutsWindow, ReceiptTypedWithTheKeysAlone)
{
    VerifyRig rig(kReadOutLinks[1]);
    loadSampleCopy(rig.server, UN, 1, 1);
    QByteArray receiptHash;
    for (const auto &d : rig.server.documents())
        if (d.kind == 1 && d.text.startsWith("02-01-2024"))
            receiptHash = d.hash;
    ASSERT_FALSE(receiptHash.isEmpty());

    TZELKBReceiptForm *r = openByKeys<TZELKBReceiptForm>(rig, 0);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), r->IDNoEdit);
    TZELKBMainForm &main = *rig.h.main;
    const auto key = [&main](int k, Qt::KeyboardModifiers m = Qt::NoModifier) { keyOn(main, k, m); };
    const auto type = [&main](const QString &text) { typeOn(main, text); };

    key(Qt::Key_D, Qt::AltModifier);
    type(QStringLiteral("02-01-2024"));
    key(Qt::Key_C, Qt::AltModifier);
    type(QStringLiteral("0900"));
    key(Qt::Key_O, Qt::AltModifier);
    type(QStringLiteral("Chleb żytni"));
    key(Qt::Key_Tab);
    type(QStringLiteral("A"));
    key(Qt::Key_Tab);
    type(QStringLiteral("Mleko 2%"));
    key(Qt::Key_Tab);
    type(QStringLiteral("C"));
    key(Qt::Key_Tab);
    key(Qt::Key_Tab); // the empty row: on to "Razem brutto"
    EXPECT_EQ(QApplication::focusWidget(), r->TotalEdit);
    type(QStringLiteral("12,20"));
    key(Qt::Key_V, Qt::AltModifier);
    type(QStringLiteral("1,83"));
    key(Qt::Key_U, Qt::AltModifier);
    type(QStringLiteral("ABC1234567890"));
    key(Qt::Key_K, Qt::AltModifier);
    type(fromCp1250(receiptHash));
    EXPECT_EQ(r->PrintoutDatePicker->date(), QDate(2024, 1, 2));
    EXPECT_EQ(r->PrintoutTimePicker->time(), QTime(9, 0));
    EXPECT_EQ(QStringList({r->Cell(1, 1), r->Cell(1, 2), r->Cell(2, 1), r->Cell(2, 2), r->Cell(3, 1)}),
              QStringList({QStringLiteral("Chleb żytni"), QStringLiteral("A"), QStringLiteral("Mleko 2%"),
                           QStringLiteral("C"), QString()}));
    const QString unverified = r->VerificationLabel->text();
    key(Qt::Key_S, Qt::AltModifier); // the button shows the press, then clicks
    EXPECT_TRUE(QTest::qWaitFor([&] { return r->VerificationLabel->text() != unverified; }, 60000));
    EXPECT_EQ(r->VerificationLabel->text(), QStringLiteral("Weryfikacja pozytywna!"));
    EXPECT_TRUE(rig.h.ui.boxes().isEmpty()) << rig.h.ui.boxTexts().join(u'|').toStdString();

    // Alt+L, Alt+P: the main window's menus, not a field of the window.
    for (const auto &[letter, menu] : {std::pair{Qt::Key_L, "MenuPlik"}, std::pair{Qt::Key_P, "MenuPomoc"}}) {
        key(letter, Qt::AltModifier);
        QWidget *popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr) << menu;
        EXPECT_EQ(popup->objectName(), QLatin1String(menu));
        key(Qt::Key_Escape);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "Esc did not close " << menu;
        // The one Esc gives the keys back to the window, the menu bar keeps
        // none. (The offscreen platform leaves the activation with the closed
        // menu; a desktop gives it back to the window.)
        main.activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&main] { return hasTheKeys(&main) && main.focusWidget() != main.menuBar(); },
                                    KeysBoundMs));
    }
}

// The README's daily report typed with the keys alone, over what a new window
// shows: "Nowy", Down and Enter, the date typed over the whole text Ctrl+A
// selected, every field by its letter, the fields with none by Tab from the
// one above them (the invoices' sales after Sprzedaż G, "Należność narast."
// after "Należność", "Ilość faktur" after "Ilość paragonów"), and "Sprawdź":
// the emulator confirms.
TEST(VerificationFromThePrintoutsWindow, DailyReportTypedWithTheKeysAlone)
{
    VerifyRig rig(kReadOutLinks[1]);
    loadSampleCopy(rig.server, UN, 1, 1);
    TZELKBReportForm *r = openByKeys<TZELKBReportForm>(rig, 1);
    ASSERT_NE(r, nullptr);
    ASSERT_LE(qAbs(r->PrintoutDatePicker->date().daysTo(QDate::currentDate())), 1); // today
    TZELKBMainForm &main = *rig.h.main;
    const auto key = [&main](int k, Qt::KeyboardModifiers m = Qt::NoModifier) { keyOn(main, k, m); };
    const auto type = [&main](const QString &text) { typeOn(main, text); };

    key(Qt::Key_T, Qt::AltModifier);
    key(Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("02-01-2024"));
    key(Qt::Key_Y, Qt::AltModifier);
    key(Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("21:00"));
    key(Qt::Key_W, Qt::AltModifier);
    type(QStringLiteral("3"));
    key(Qt::Key_R, Qt::AltModifier);
    type(QStringLiteral("1"));
    key(Qt::Key_A, Qt::AltModifier);
    type(QStringLiteral("9,00"));
    key(Qt::Key_C, Qt::AltModifier);
    type(QStringLiteral("3,20"));
    key(Qt::Key_G, Qt::AltModifier);
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), r->SaleFEdit[0]);
    type(QStringLiteral("123,00"));
    key(Qt::Key_O, Qt::AltModifier);
    type(QStringLiteral("135,20"));
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), r->TotalFromBeginEd);
    type(QStringLiteral("0"));
    key(Qt::Key_I, Qt::AltModifier);
    type(QStringLiteral("1"));
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), r->InvoiceCountEd);
    type(QStringLiteral("1"));
    key(Qt::Key_U, Qt::AltModifier);
    type(QStringLiteral("ABC1234567890"));
    key(Qt::Key_K, Qt::AltModifier);
    type(QStringLiteral("0001 AB12"));
    EXPECT_EQ(r->PrintoutDatePicker->date(), QDate(2024, 1, 2));
    EXPECT_EQ(r->PrintoutTimePicker->time(), QTime(21, 0));
    const QString unverified = r->VerificationLabel->text();
    key(Qt::Key_S, Qt::AltModifier); // the button shows the press, then clicks
    EXPECT_TRUE(QTest::qWaitFor([&] { return r->VerificationLabel->text() != unverified; }, 60000));
    EXPECT_EQ(r->VerificationLabel->text(), QStringLiteral("Weryfikacja pozytywna!"));
    EXPECT_TRUE(rig.h.ui.boxes().isEmpty()) << rig.h.ui.boxTexts().join(u'|').toStdString();
}
