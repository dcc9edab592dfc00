// Printing and the preview window: the main window's "Drukuj" and "Podgląd
// wydruku" on a printable window, copy marks, pictures, the preview's choice
// of template by the first line, its print, exports, saved previews and page
// navigation. Printing goes to a PDF file instead of a printer.

#include "GeneratedReports.h"
#include "PrintoutFixtures.h"
#include "app/MyPreviewForm.h"
#include "app/PrintActions.h"
#include "app/report/Fp3File.h"
#include "app/report/ReportPainter.h"
#include "app/report/ReportPrinting.h"
#include "foundation/CodePage.h"
#include "foundation/Paths.h"
#include "records/PrintoutPictures.h"
#include "support/Fixtures.h"
#include "support/HeadlessUi.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace report;

namespace {

QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool havePdfToText()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

// The print dialog of the tests: "prints" into a PDF file, or is cancelled.
class PrintToPdf
{
public:
    explicit PrintToPdf(const QString &file, bool accept = true)
    {
        m_prev = setPrintDialogFunction([this, file, accept](QPrinter &printer, QWidget *) {
            ++shown;
            paperWasA4 = printer.pageLayout().pageSize().id() == QPageSize::A4;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            return accept;
        });
    }
    ~PrintToPdf() { setPrintDialogFunction(std::move(m_prev)); }
    int shown = 0;
    bool paperWasA4 = false;

private:
    PrintDialogFunction m_prev;
};

std::vector<const ReportItem *> picturesOf(const PreparedReport &r)
{
    std::vector<const ReportItem *> out;
    for (const PreparedPage &p : r.pages)
        for (const ReportItem &it : p.items)
            if (it.kind == ItemKind::Picture)
                out.push_back(&it);
    return out;
}

class PreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(1000, 760);
        area = new QMdiArea(&window);
        window.setCentralWidget(area);
    }

    TMyPreviewForm *preview(FakePrintout &source)
    {
        return PreviewPrintable(&source, &window, [this](QWidget *w) {
            w->setAttribute(Qt::WA_DeleteOnClose);
            area->addSubWindow(w)->setAttribute(Qt::WA_DeleteOnClose);
            w->show();
        });
    }

    HeadlessUi ui;
    QMainWindow window;
    QMdiArea *area = nullptr;
    QTemporaryDir dir;
};

} // namespace

TEST_F(PreviewTest, ReceiptWithALogoPreviewsThePicture)
{
    FakePrintout source;
    source.lines = receiptWithLogo(36, 20);
    source.title = QStringLiteral("Wyniki wyszukiwania (ABC12345678)\r\nTyp dokumentu: Wszystkie");
    TMyPreviewForm *p = preview(source);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(area->subWindowList().size(), 1);
    EXPECT_EQ(p->windowTitle(), QStringLiteral("Podgląd wydruku"));

    // The block became one picture line; the copy mark follows the title.
    const QList<QByteArray> &lines = p->lines();
    ASSERT_TRUE(IsPictureInLine(lines.first()));
    qsizetype title = -1;
    for (qsizetype i = 0; i < lines.size() && title < 0; ++i)
        if (lines[i].contains("P A R A G O N   F I S K A L N Y"))
            title = i;
    ASSERT_GT(title, 0);
    EXPECT_EQ(lines.at(title + 1), QByteArray(15, ' ') + "K O P I A");

    // 144 x 20 dots, one screen pixel each. The template is chosen by the
    // first line as the preview holds it: here the folded picture line,
    // longer than 60 characters, so the 40-character receipt gets the wide one.
    EXPECT_EQ(p->currentTemplateName(), QStringLiteral("MyBigReport"));
    const auto pics = picturesOf(p->preparedReport());
    ASSERT_EQ(pics.size(), 1u);
    EXPECT_EQ(pics[0]->picture.size(), QSize(144, 20));
    EXPECT_NEAR(pics[0]->rect.width(), px(144), 1e-9);
    EXPECT_NEAR(pics[0]->rect.height(), px(20), 1e-9);
    // Drawn dot for dot at 96 dpi: the frame's corners and its diagonal.
    const QImage page = renderPage(p->preparedReport().pages.front(), 96);
    const QPoint o(qRound(pics[0]->rect.x() / 0.75), qRound(pics[0]->rect.y() / 0.75));
    for (const QPoint d : {QPoint(0, 0), QPoint(143, 0), QPoint(0, 19), QPoint(143, 19), QPoint(72, 10)})
        EXPECT_LT(qGray(page.pixel(o + d)), 128) << d.x() << "," << d.y();
    EXPECT_GT(qGray(page.pixel(o + QPoint(20, 10))), 128);
    EXPECT_GT(qGray(page.pixel(o + QPoint(145, 10))), 128);
    // No marker character and no picture digits among the texts.
    for (const QString &t : p->preparedReport().pageTexts(0)) {
        EXPECT_FALSE(t.contains(QChar(0x201D))) << t.toStdString();
        EXPECT_FALSE(t.contains(QLatin1String("#!#%$")));
    }
    EXPECT_TRUE(p->preparedReport().pageTexts(0).contains(QStringLiteral("Typ dokumentu: Wszystkie")));
}

TEST_F(PreviewTest, TemplateFollowsTheFirstLineOnly)
{
    struct Case
    {
        int firstLine;
        int laterLines;
        const char *tpl;
    };
    const Case cases[] = {{40, 40, "MyReport"}, {59, 80, "MyReport"}, {60, 20, "MyBigReport"}, {64, 64, "MyBigReport"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.firstLine);
        FakePrintout source;
        source.lines = QList<QByteArray>{QByteArray(c.firstLine, 'x'), QByteArray(c.laterLines, 'y')};
        TMyPreviewForm *p = preview(source);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->currentTemplateName(), QLatin1String(c.tpl));
        p->close();
    }
    // An empty printout: the title band alone, narrow.
    FakePrintout empty;
    empty.lines = QList<QByteArray>{};
    empty.title = QStringLiteral("Raport dobowy nr 1 (ABC12345678)");
    TMyPreviewForm *p = preview(empty);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->currentTemplateName(), QStringLiteral("MyReport"));
    EXPECT_EQ(p->pageCount(), 1);
}

TEST_F(PreviewTest, NothingToPrintOpensNothing)
{
    FakePrintout source; // the window gives no lines (e.g. "Anuluj" in its question)
    const QString pdf = dir.filePath(QStringLiteral("nic.pdf"));
    PrintToPdf printer(pdf);
    QList<QByteArray> lines{"stare"};
    QString title = QStringLiteral("stary");
    EXPECT_FALSE(PrintPrintable(&source, lines, title, &window));
    EXPECT_EQ(preview(source), nullptr);
    EXPECT_EQ(source.asked, 2);
    EXPECT_EQ(printer.shown, 0);
    EXPECT_EQ(area->subWindowList().size(), 0);
    // The last job's lines stay until a new job replaces them.
    EXPECT_EQ(lines, QList<QByteArray>{"stare"});
    EXPECT_EQ(printableOf(nullptr), nullptr);
    QWidget plain;
    EXPECT_EQ(printableOf(&plain), nullptr);
}

TEST_F(PreviewTest, DirectPrintMarksCopiesAndPrintsBlocksAsLines)
{
    if (!havePdfToText())
        GTEST_SKIP() << "pdftotext not installed";
    FakePrintout source;
    source.lines = receiptWithLogo(8, 3);
    source.title = QStringLiteral("Raport dobowy nr 3 (ABC12345678)");
    const QString pdf = dir.filePath(QStringLiteral("wydruk.pdf"));
    PrintToPdf printer(pdf);
    QList<QByteArray> lines;
    QString title;
    ASSERT_TRUE(PrintPrintable(&source, lines, title, &window));
    EXPECT_EQ(printer.shown, 1);
    EXPECT_TRUE(printer.paperWasA4);
    EXPECT_EQ(title, source.title);
    // The job's lines: the copy mark added, the picture block left as it was stored.
    EXPECT_EQ(lines.size(), source.lines->size() + 1);
    EXPECT_EQ(lines.first(), source.lines->first());
    EXPECT_FALSE(IsPictureInLine(lines.first()));

    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Raport dobowy nr 3 (ABC12345678)")));
    EXPECT_TRUE(text.contains(QStringLiteral("K O P I A")));
    EXPECT_TRUE(text.contains(QStringLiteral("Strona 1")));
    EXPECT_TRUE(text.contains(QStringLiteral("Chleb żytni")));
    EXPECT_TRUE(text.contains(QString::fromLatin1(source.lines->first().mid(1).trimmed()))) << text.toStdString();

    // Cancelled in the print dialog: nothing printed.
    const QString none = dir.filePath(QStringLiteral("anulowany.pdf"));
    PrintToPdf cancelled(none, false);
    EXPECT_FALSE(PrintPrintable(&source, lines, title, &window));
    EXPECT_EQ(cancelled.shown, 1);
    EXPECT_FALSE(QFile::exists(none));
}

TEST_F(PreviewTest, ExportsPrintAndSavedPreviews)
{
    const GeneratedReports texts = makeGeneratedReports(40);
    FakePrintout source;
    source.lines = texts.periodic;
    source.title = QStringLiteral("Raport okresowy (ABC12345678)\r\nZakres wg numerów: 1 - 10");
    TMyPreviewForm *p = preview(source);
    ASSERT_NE(p, nullptr);
    const int pages = p->pageCount();
    ASSERT_GE(pages, 3);

    // Page navigation and the status line.
    EXPECT_EQ(p->currentPage(), 1);
    EXPECT_FALSE(p->PriorPageAction->isEnabled());
    p->NextPageAction->trigger();
    EXPECT_EQ(p->currentPage(), 2);
    EXPECT_EQ(p->StatusLabel->text(), QStringLiteral("Strona 2 z %1").arg(pages));
    p->LastPageAction->trigger();
    EXPECT_EQ(p->currentPage(), pages);
    EXPECT_FALSE(p->NextPageAction->isEnabled());
    p->FirstPageAction->trigger();
    EXPECT_EQ(p->currentPage(), 1);

    // PDF: written, then opened with the desktop's viewer.
    const QString pdf = dir.filePath(QStringLiteral("okresowy.pdf"));
    ui.queueFileName(pdf);
    p->ExportPdfAction->trigger();
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(ui.opened(), QStringList{pdf});
    const auto named = [&](const QString &file) {
        return !ui.statusTexts().isEmpty() && ui.statusTexts().last() == QStringLiteral("Zapisano plik: ") + file;
    };
    EXPECT_TRUE(named(pdf));
    if (havePdfToText()) {
        EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("Strona %1").arg(pages)));
    }
    // HTML and RTF are written and not opened.
    const QString html = dir.filePath(QStringLiteral("okresowy.html")), rtf = dir.filePath(QStringLiteral("okresowy.rtf"));
    ui.queueFileName(html);
    p->ExportHtmlAction->trigger();
    ui.queueFileName(rtf);
    p->ExportRtfAction->trigger();
    EXPECT_TRUE(QFile::exists(html));
    EXPECT_TRUE(QFile::exists(rtf));
    EXPECT_TRUE(named(rtf));
    EXPECT_EQ(ui.opened().size(), 1);
    // A cancelled file dialog writes nothing.
    p->ExportRtfAction->trigger();

    // Printing from the preview prints its pages.
    const QString printed = dir.filePath(QStringLiteral("z-podgladu.pdf"));
    {
        PrintToPdf printer(printed);
        p->PrintAction->trigger();
        EXPECT_EQ(printer.shown, 1);
    }
    EXPECT_TRUE(QFile::exists(printed));

    // Saved and opened again in a new preview: the same pages.
    const QString fp3 = dir.filePath(QStringLiteral("okresowy.fp3"));
    ui.queueFileName(fp3);
    p->SaveAction->trigger();
    EXPECT_TRUE(named(fp3));
    auto *again = new TMyPreviewForm(&window);
    area->addSubWindow(again);
    EXPECT_TRUE(again->LoadFromFile(fp3));
    EXPECT_EQ(again->pageCount(), pages);
    EXPECT_TRUE(again->preparedReport() == p->preparedReport());

    // A broken file is reported and the window keeps its pages.
    const QString broken = dir.filePath(QStringLiteral("zly.fp3"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<preparedReport format=\"przegladarka-fp3\" version=\"1\"><page width=\"-1\"");
    f.close();
    ui.expectBox(QStringLiteral("uszkodzony"));
    EXPECT_FALSE(again->LoadFromFile(broken));
    EXPECT_EQ(again->pageCount(), pages);
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
    ASSERT_FALSE(ui.boxes().isEmpty());
    EXPECT_EQ(ui.boxes().last().icon, MsgIcon::Error);
    EXPECT_TRUE(ui.boxes().last().text.contains(broken));
}

// "Print to file" in the print dialog: it offers the title as a name a FAT
// stick takes, in the data folder, then where a printout last went to a
// file; the printer chosen stays the system's; the file written is named.
TEST_F(PreviewTest, PrintToFileOffersANameEveryDiskTakesInTheDataFolder)
{
    ScopedTestFolders folders;
    FakePrintout source;
    source.lines = {QByteArray("Wiersz")};
    source.title = QStringLiteral("Raport okresowy (ABC1234567890)\r\nZakres wg numerów: 3 - 7");
    QString offered;
    QPrinter::OutputFormat format = QPrinter::NativeFormat;
    QString printTo;
    const PrintDialogFunction prev = setPrintDialogFunction([&](QPrinter &printer, QWidget *) {
        offered = printer.outputFileName();
        format = printer.outputFormat();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printTo);
        return true;
    });
    const QPrinter fresh(QPrinter::HighResolution);
    QList<QByteArray> lines;
    QString title;

    printTo = dir.filePath(QStringLiteral("wydruk.pdf"));
    ASSERT_TRUE(PrintPrintable(&source, lines, title, &window));
    EXPECT_EQ(offered, QDir::cleanPath(GetDataPath())
                  + QStringLiteral("/Raport okresowy (ABC1234567890) Zakres wg numerów_ 3 - 7.pdf"));
    for (const QChar c : QStringLiteral("\\:*?\"<>|"))
        EXPECT_FALSE(QFileInfo(offered).fileName().contains(c)) << offered.toStdString();
    EXPECT_EQ(format, fresh.outputFormat());
    EXPECT_TRUE(QFile::exists(printTo));
    ASSERT_FALSE(ui.statusTexts().isEmpty());
    EXPECT_EQ(ui.statusTexts().last(), QStringLiteral("Zapisano plik: ") + printTo);

    // The next printout offers the folder the last one went to; the preview prints the same way.
    TMyPreviewForm *p = preview(source);
    ASSERT_NE(p, nullptr);
    printTo = dir.filePath(QStringLiteral("z-podgladu.pdf"));
    p->PrintAction->trigger();
    EXPECT_EQ(QFileInfo(offered).absolutePath(), QDir(dir.path()).absolutePath());
    EXPECT_TRUE(QFile::exists(printTo));
    setPrintDialogFunction(prev);
}

// A desktop with no PDF viewer: the file is written and named, and a box
// says why it was not opened (nothing goes to the terminal alone).
TEST_F(PreviewTest, APdfNothingCanOpenIsWrittenAndABoxSaysSo)
{
    FakePrintout source;
    source.lines = {QByteArray("Wiersz")};
    source.title = QStringLiteral("Raport");
    TMyPreviewForm *p = preview(source);
    ASSERT_NE(p, nullptr);
    ui.setAssociatedProgram(false);
    const QString pdf = dir.filePath(QStringLiteral("raport.pdf"));
    ui.queueFileName(pdf);
    ui.expectBox(QStringLiteral("Nie można otworzyć pliku %1: brak programu skojarzonego z tym typem pliku.").arg(pdf));
    p->ExportPdfAction->trigger();
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
    EXPECT_TRUE(QFile::exists(pdf));
    EXPECT_TRUE(ui.opened().isEmpty());
    ASSERT_FALSE(ui.statusTexts().isEmpty());
    EXPECT_EQ(ui.statusTexts().last(), QStringLiteral("Zapisano plik: ") + pdf);
}

TEST_F(PreviewTest, SeveralPreviewsEachWithItsOwnLines)
{
    FakePrintout a, b;
    a.lines = QList<QByteArray>{"pierwszy"};
    b.lines = QList<QByteArray>{"drugi"};
    TMyPreviewForm *pa = preview(a);
    TMyPreviewForm *pb = preview(b);
    EXPECT_EQ(area->subWindowList().size(), 2);
    EXPECT_TRUE(pa->preparedReport().pageTexts(0).contains(QStringLiteral("pierwszy")));
    EXPECT_TRUE(pb->preparedReport().pageTexts(0).contains(QStringLiteral("drugi")));
    // Closing a preview frees it.
    QPointer<TMyPreviewForm> gone = pa;
    pa->CloseAction->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(area->subWindowList().size(), 1);
}

// What a person sees: the main window's workspace with a preview of a receipt
// and of the periodic report, saved as <build>/przegladarka-preview-window.png.
// Runs only on a real display (the screenshot test starts it under Xvfb).
TEST(PreviewScreenshot, DISABLED_PreviewWindowOnScreen)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display";
    HeadlessUi ui;
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Przegladarka wydruków fiskalnych"));
    auto *area = new QMdiArea(&window);
    window.setCentralWidget(area);
    window.setGeometry(0, 0, 1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    auto add = [area](QWidget *w) {
        w->setAttribute(Qt::WA_DeleteOnClose);
        area->addSubWindow(w)->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
    };
    FakePrintout receipt;
    receipt.lines = receiptWithLogo(36, 20);
    receipt.title = QStringLiteral("Wyniki wyszukiwania (ABC12345678)\r\nTyp dokumentu: Wszystkie");
    TMyPreviewForm *first = PreviewPrintable(&receipt, &window, add);
    ASSERT_NE(first, nullptr);
    first->parentWidget()->setGeometry(10, 10, 560, 700);

    FakePrintout periodic;
    periodic.lines = makeGeneratedReports(40).periodic;
    periodic.title = QStringLiteral("Raport okresowy (ABC12345678)\r\nZakres wg numerów: 1 - 10");
    TMyPreviewForm *second = PreviewPrintable(&periodic, &window, add);
    ASSERT_NE(second, nullptr);
    second->parentWidget()->setGeometry(450, 40, 803, 700);
    second->NextPageAction->trigger();
    QTest::qWait(500);

    const QImage shot = window.screen()->grabWindow(0).toImage();
    ASSERT_FALSE(shot.isNull());
    const QString file = QString::fromLocal8Bit(qgetenv("VX_BUILD")) + QStringLiteral("/przegladarka-preview-window.png");
    ASSERT_TRUE(shot.save(file));
    std::printf("screenshot: %s\n", qPrintable(file));
    EXPECT_EQ(second->StatusLabel->text(), QStringLiteral("Strona 2 z %1").arg(second->pageCount()));
}
