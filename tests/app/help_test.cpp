// Help: one page per window keyword in the help folder beside the program,
// opened in the help window for the window F1 was pressed in; none while the
// main window is hidden or the help folder is missing.
#include "app/AppInfo.h"
#include "app/Guarded.h"
#include "app/HelpService.h"
#include "app/LinkAdvice.h"
#include "app/HelpWindow.h"
#include "app/DailyReportVerifyForm.h"
#include "app/MainForm.h"
#include "app/MyPreviewForm.h"
#include "app/ReceiptVerifyForm.h"
#include "app/SettingsForm.h"
#include "app/WindowPlacement.h"
#include "foundation/Config.h"
#include "foundation/widgets/QtUi.h"
#include "support/Fixtures.h"
#include "support/HeadlessUi.h"
#include "support/Keys.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kKeywords[] = {QStringLiteral("O programie"),          QStringLiteral("Pobieranie danych"),
                             QStringLiteral("Generowanie raportów"), QStringLiteral("Ustawienia"),
                             QStringLiteral("Zapis danych"),         QStringLiteral("Weryfikacja paragonu"),
                             QStringLiteral("Weryfikacja raportu dobowego"), QStringLiteral("Podgląd wydruku"),
                             QStringLiteral("Brak odpowiedzi urządzenia"), QStringLiteral("Automatyczne pobieranie")};

QString builtHelp()
{
    return QString::fromLocal8Bit(qgetenv("VX_BUILD")) + QStringLiteral("/app/OmbrixPomoc");
}

void copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        const QString target = to + f.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        ASSERT_TRUE(QFile::copy(f, target)) << target.toStdString();
    }
}

QString shownPage()
{
    HelpWindow *w = HelpWindow::existing();
    return w && w->isVisible() ? QFileInfo(w->currentPage()).fileName() : QString();
}

class HelpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(builtHelp() + QStringLiteral("/html")).isDir())
            << "no help pages in " << builtHelp().toStdString() << " (target help_pages)";
        copyTree(builtHelp(), folders.programDir() + QStringLiteral("OmbrixPomoc"));
        Config().AutoDownload = false;
        form = std::make_unique<TZELKBMainForm>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        ASSERT_TRUE(waitForTheKeys(form.get()));
    }
    void TearDown() override
    {
        HelpService::closeAll();
        form.reset();
    }
    // F1 pressed in `w`: the focus is in it, or on the frame that holds it
    // inside the main window (nothing in it takes the focus), and its window
    // has the keys.
    void pressF1(QWidget *w)
    {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(!focus || focus == w || w->isAncestorOf(focus) || (focus->isAncestorOf(w) && !focus->isWindow()))
            << "the focus is on " << focus->metaObject()->className();
        ASSERT_TRUE(pressKey(w->window(), Qt::Key_F1));
    }

    ScopedTestFolders folders;
    HeadlessUi ui;
    std::unique_ptr<TZELKBMainForm> form;
};

} // namespace

TEST(HelpPages, EveryKeywordHasAPageBesideTheProgram)
{
    for (const QString &k : kKeywords) {
        QFile page(builtHelp() + QStringLiteral("/html/") + k + QStringLiteral(".html"));
        ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << page.fileName().toStdString();
        const QString html = QString::fromUtf8(page.readAll());
        EXPECT_TRUE(html.contains(QStringLiteral("<h2>"))) << k.toStdString();
        EXPECT_TRUE(html.contains(QStringLiteral("charset=\"utf-8\""))) << k.toStdString();
    }
}

TEST_F(HelpTest, HelpActionOpensTheMainWindowsPage)
{
    form->acHelp->trigger();
    EXPECT_EQ(shownPage(), QStringLiteral("O programie.html"));
    ASSERT_NE(HelpWindow::existing(), nullptr);
    EXPECT_EQ(HelpWindow::existing()->currentKeyword(), QStringLiteral("O programie"));
    EXPECT_FALSE(HelpWindow::existing()->browser()->toPlainText().isEmpty());
    // The title names the page shown, not the topic's keyword.
    EXPECT_EQ(HelpWindow::existing()->windowTitle(), QStringLiteral("Pomoc - Przeglądarka wydruków fiskalnych"));
    // A link to another page opens inside the help window, its title with it; Wstecz goes back.
    HelpWindow::existing()->browser()->setSource(QUrl(QStringLiteral("Ustawienia.html")));
    EXPECT_TRUE(HelpWindow::existing()->browser()->toPlainText().contains(QStringLiteral("Komunikacja")));
    EXPECT_EQ(HelpWindow::existing()->windowTitle(), QStringLiteral("Pomoc - Ustawienia"));
    HelpWindow::existing()->BackAction->trigger();
    EXPECT_EQ(HelpWindow::existing()->windowTitle(), QStringLiteral("Pomoc - Przeglądarka wydruków fiskalnych"));
}

TEST_F(HelpTest, F1OpensThePageOfTheWindowItWasPressedIn)
{
    // An MDI child with a keyword of its own, and one without (a text viewer).
    auto *printouts = new QWidget;
    HelpService::setKeyword(printouts, QStringLiteral("Generowanie raportów"));
    QMdiSubWindow *printoutsSub = form->addChildWindow(printouts);
    auto *viewer = new QWidget;
    QMdiSubWindow *viewerSub = form->addChildWindow(viewer);

    form->mdiArea()->setActiveSubWindow(printoutsSub);
    EXPECT_EQ(HelpService::keywordOf(form.get()), QStringLiteral("Generowanie raportów"));
    pressF1(printouts);
    EXPECT_EQ(shownPage(), QStringLiteral("Generowanie raportów.html"));

    form->mdiArea()->setActiveSubWindow(viewerSub);
    pressF1(viewer);
    EXPECT_EQ(shownPage(), QStringLiteral("O programie.html"));

    // A dialog with its own keyword.
    TZELKBSettingsForm settings(form.get());
    EXPECT_EQ(HelpService::keywordOf(settings.TCPHostEd), QStringLiteral("Ustawienia"));
    QString inDialog;
    ModalAnswer<TZELKBSettingsForm> f1([&](TZELKBSettingsForm *d) {
        settings.OKBT->setFocus();
        pressF1(settings.OKBT);
        inDialog = shownPage();
        d->reject();
    });
    settings.exec();
    EXPECT_EQ(f1.count, 1);
    EXPECT_EQ(inDialog, QStringLiteral("Ustawienia.html"));
}

// The check windows and the preview have pages of their own; every page
// links to the others, the one on a silent device included.
TEST_F(HelpTest, F1InTheCheckWindowsAndThePreviewOpensTheirPages)
{
    const std::pair<QWidget *, QString> windows[] = {
        {new TZELKBReceiptForm, QStringLiteral("Weryfikacja paragonu.html")},
        {new TZELKBReportForm, QStringLiteral("Weryfikacja raportu dobowego.html")},
        {new TMyPreviewForm, QStringLiteral("Podgląd wydruku.html")},
    };
    for (const auto &[w, page] : windows) {
        form->mdiArea()->setActiveSubWindow(form->addChildWindow(w));
        QWidget *inside = w->focusWidget() ? w->focusWidget() : w;
        pressF1(inside);
        EXPECT_EQ(shownPage(), page);
    }
    HelpWindow::existing()->browser()->setSource(QUrl(QStringLiteral("Brak%20odpowiedzi%20urz%C4%85dzenia.html")));
    EXPECT_TRUE(HelpWindow::existing()->browser()->toPlainText().contains(QStringLiteral("Narzędzia → Ustawienia")));
}

// F1 on the error box of a device that did not answer (the box the program
// shows, with what to check) opens the page on what to check; on any other
// box, the main page.
TEST_F(HelpTest, F1OnTheBoxOfADeviceThatDidNotAnswerOpensItsPage)
{
    QtUi boxes;
    boxes.setMainWindow(form.get());
    UiServices *headless = setUiServices(&boxes);
    const auto f1OnBox = [&](const QString &text) {
        QString page;
        ModalAnswer<QMessageBox> f1([&](QMessageBox *box) {
            pressF1(box);
            page = shownPage();
            HelpService::closeAll();
            EXPECT_TRUE(pressKey(box, Qt::Key_Escape)); // the keys are the box's again
        });
        boxes.messageBox(MsgIcon::Error, AppInfo::Title, text, mbOK);
        EXPECT_EQ(f1.count, 1);
        return page;
    };
    const int portTypeBefore = Config().PortTypeID;
    for (const int portType : {0, 1}) { // a serial port, TCP/IP
        Config().PortTypeID = portType;
        EXPECT_EQ(f1OnBox(defaultErrorText(LinkAdvice::withHint(QStringLiteral("Przekroczony czas oczekiwania")))),
                  QStringLiteral("Brak odpowiedzi urządzenia.html"))
            << portType;
    }
    Config().PortTypeID = portTypeBefore;
    EXPECT_EQ(f1OnBox(QStringLiteral("Błędne pliki.")), QStringLiteral("O programie.html"));
    setUiServices(headless);
}

TEST_F(HelpTest, NoHelpWhileTheMainWindowIsHiddenOrWithoutTheHelpFolder)
{
    form->hide();
    HelpService::request(QStringLiteral("O programie"));
    EXPECT_EQ(HelpWindow::existing(), nullptr);

    form->show();
    QDir(folders.programDir() + QStringLiteral("OmbrixPomoc")).removeRecursively();
    EXPECT_FALSE(HelpService::isAvailable());
    form->acHelp->trigger();
    EXPECT_EQ(HelpWindow::existing(), nullptr);
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST_F(HelpTest, AKeywordWithoutAPageShowsTheNotFoundPage)
{
    HelpService::request(QStringLiteral("Nieznany temat"));
    ASSERT_NE(HelpWindow::existing(), nullptr);
    EXPECT_TRUE(HelpWindow::existing()->currentPage().isEmpty());
    EXPECT_TRUE(HelpWindow::existing()->browser()->toPlainText().contains(QStringLiteral("Nieznany temat")));
    EXPECT_EQ(HelpWindow::existing()->windowTitle(), QStringLiteral("Pomoc - Nieznany temat"));
}

// Where nothing places a new window (a display with no window manager) the
// settings and the help window would stand at the screen's top-left: they
// open centred over the main window, inside the screen.
TEST_F(HelpTest, TheSettingsAndTheHelpWindowOpenCentredOverTheMainWindow)
{
    form->setGeometry(120, 80, 700, 480);
    const QRect screen = form->screen()->availableGeometry();
    const QPoint centre = form->frameGeometry().center();
    const auto over = [&](const QWidget *w, const char *what) {
        const QRect g = w->frameGeometry();
        EXPECT_TRUE(screen.contains(g)) << what;
        EXPECT_LE((g.center() - centre).manhattanLength(), 50) << what << " at " << g.x() << "," << g.y();
    };
    placementSettings()->remove(QStringLiteral("RODORSettingsForm")); // opened for the first time
    TZELKBSettingsForm settings(form.get());
    settings.show();
    over(&settings, "Ustawienia");
    settings.hide();
    form->acHelp->trigger();
    ASSERT_NE(HelpWindow::existing(), nullptr);
    over(HelpWindow::existing(), "the help window");
}

TEST_F(HelpTest, ClosingTheMainWindowClosesTheHelp)
{
    form->acHelp->trigger();
    ASSERT_NE(HelpWindow::existing(), nullptr);
    EXPECT_TRUE(form->close());
    EXPECT_EQ(HelpWindow::existing(), nullptr);
}

// The automatic download's box stands without being modal (the program goes
// on under it), a second failure replaces its text in the same box, F1 on it
// opens the page on the automatic download, or the page on what to check
// when the device did not answer, and the program closes it.
TEST_F(HelpTest, TheStandingBoxIsNotModalTakesNewTextsAndF1OpensItsPages)
{
    QtUi boxes;
    boxes.setMainWindow(form.get());
    UiServices *headless = setUiServices(&boxes);
    const QString key = TZELKBMainForm::AutoDownloadNotice;
    boxes.showNotice(key, MsgIcon::Warning, AppInfo::Title,
                     QStringLiteral("Automatyczne pobieranie danych (14:05:00, drukarka ABC1234567890) zakończyło się "
                                    "z uwagami:\n\nRaporty zaległe: nr 3."));
    auto *box = qobject_cast<QMessageBox *>(boxes.notice(key));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_TRUE(waitForTheKeys(box));
    pressF1(box);
    EXPECT_EQ(shownPage(), QStringLiteral("Automatyczne pobieranie.html"));
    HelpService::closeAll();
    const QString advised = QStringLiteral("Automatyczne pobieranie danych nie powiodło się:\n\n")
        + defaultErrorText(LinkAdvice::withHint(QStringLiteral("Przekroczony czas oczekiwania")));
    boxes.showNotice(key, MsgIcon::Error, AppInfo::Title, advised);
    EXPECT_EQ(boxes.notice(key), box);
    EXPECT_EQ(box->text(), advised);
    ASSERT_TRUE(waitForTheKeys(box));
    pressF1(box);
    EXPECT_EQ(shownPage(), QStringLiteral("Brak odpowiedzi urządzenia.html"));
    HelpService::closeAll();
    boxes.closeNotice(key);
    EXPECT_EQ(boxes.notice(key), nullptr);
    setUiServices(headless);
}

// The page on the automatic download says what a user meets: when the ticks
// run, the box and F6, the status line, the reports owed and how to read one
// by hand; the settings' page and the page on a silent device lead to it.
TEST_F(HelpTest, TheAutomaticDownloadsPageIsReachedFromTheSettingsAndSaysWhatAUserMeets)
{
    HelpService::request(QStringLiteral("Ustawienia"));
    ASSERT_NE(HelpWindow::existing(), nullptr);
    QTextBrowser *browser = HelpWindow::existing()->browser();
    for (const QString &from : {QStringLiteral("Ustawienia.html"), QStringLiteral("Brak%20odpowiedzi%20urz%C4%85dzenia.html"),
                                QStringLiteral("O%20programie.html")}) {
        browser->setSource(QUrl(from));
        EXPECT_TRUE(browser->toHtml().contains(QStringLiteral("Automatyczne%20pobieranie.html"))) << from.toStdString();
    }
    browser->setSource(QUrl(QStringLiteral("Automatyczne%20pobieranie.html")));
    EXPECT_EQ(HelpWindow::existing()->windowTitle(), QStringLiteral("Pomoc - Automatyczne pobieranie danych"));
    const QString text = browser->toPlainText();
    for (const QString &said : {QStringLiteral("po zakończeniu poprzedniej"), QStringLiteral("jedno okno"),
                                QStringLiteral("F6"), QStringLiteral("Pasek stanu"), QStringLiteral("(XOFF)"),
                                QStringLiteral("aż skończy się odczyt danych"), QStringLiteral("Raporty zaległe"),
                                QStringLiteral("raporty-zalegle.txt"), QStringLiteral("porzucone:"),
                                QStringLiteral("Wg numerów raportów dobowych"), QStringLiteral("od 3 do 3")})
        EXPECT_TRUE(text.contains(said)) << said.toStdString();
}
