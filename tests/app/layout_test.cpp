// The windows fit the screens people have: at the main window's first size
// (927x552) and on a 1024x600 screen the search tab and both check windows
// show every control (the search criteria may scroll at the first size, with
// a scroll bar) and the found list its printout and document numbers whole
// without scrolling sideways, a child window grows with the main window, and a placement
// stored on a larger screen is kept inside a smaller one. Under Xvfb the
// same windows are saved as pictures at 1024x600 and 1280x800.
#include "app/DailyReportVerifyForm.h"
#include "app/MainForm.h"
#include "app/PrinoutsForm.h"
#include "app/ReceiptVerifyForm.h"
#include "app/SearchReceiptPanel.h"
#include "app/WindowPlacement.h"
#include "foundation/Config.h"
#include "foundation/Paths.h"
#include "support/Fixtures.h"
#include "support/HeadlessUi.h"
#include "support/QtPrinters.h"
#include "tests/emulators/ECopySample.h"
#include "tests/emulators/ECopyServer.h"
#include "tests/emulators/FiscalPrinterEmulator.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

bool insideItemView(const QWidget *w)
{
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView *>(p))
            return true;
    return false;
}

// What a user works with: buttons, fields, lists, captions.
bool isControl(const QWidget *w)
{
    if (insideItemView(w))
        return false;
    if (qobject_cast<const QAbstractSpinBox *>(w->parentWidget()) || qobject_cast<const QComboBox *>(w->parentWidget()))
        return false; // the editor inside a spin box or a combo box
    if (const auto *l = qobject_cast<const QLabel *>(w))
        return !l->text().isEmpty() || !l->pixmap().isNull();
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w)
        || qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
        || qobject_cast<const QAbstractItemView *>(w) || qobject_cast<const QPlainTextEdit *>(w)
        || qobject_cast<const QTextEdit *>(w);
}

QString nameOf(const QWidget *w)
{
    QString n = w->objectName();
    if (const auto *b = qobject_cast<const QAbstractButton *>(w))
        n += QStringLiteral(" \"") + b->text() + QLatin1Char('"');
    else if (const auto *l = qobject_cast<const QLabel *>(w))
        n += QStringLiteral(" \"") + l->text() + QLatin1Char('"');
    return n.isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : n;
}

// The controls of `window` that the workspace `clip` does not show whole.
// With `scrolled`, a control inside a scroll area counts as shown when the
// scroll area itself is (its scroll bar reaches the control).
QStringList cutControls(QWidget *window, QWidget *clip, bool scrolled)
{
    QStringList cut;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window) || !isControl(w))
            continue;
        QWidget *inside = w; // the widget whose place must be in sight
        bool shown = true;
        for (QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
            auto *area = qobject_cast<QScrollArea *>(p);
            if (!area || area->widget() == nullptr || !area->widget()->isAncestorOf(w))
                continue;
            if (scrolled) {
                inside = area;
                continue;
            }
            const QRect inView(inside->mapTo(area->viewport(), QPoint(0, 0)), inside->size());
            shown = shown && area->viewport()->rect().contains(inView);
        }
        const QRect r(inside->mapTo(clip, QPoint(0, 0)), inside->size());
        if (!shown || !clip->rect().contains(r))
            cut << nameOf(w);
    }
    return cut;
}

// How many rows of a list are in sight.
int rowsInSight(const QAbstractItemView *v, int rowHeight)
{
    return rowHeight > 0 ? v->viewport()->height() / rowHeight : 0;
}

// The columns of the found list that a user must read without scrolling
// sideways and that the list does not show whole: each column's every cell
// text must fit its width, and the column must lie inside the list's view.
QStringList columnsNotInSight(const QTableView *v, std::initializer_list<int> columns)
{
    QStringList cut;
    const QHeaderView *h = v->horizontalHeader();
    for (const int c : columns) {
        const int left = h->sectionViewportPosition(c);
        const int width = h->sectionSize(c);
        bool whole = left >= 0 && left + width <= v->viewport()->width();
        for (int r = 0; whole && r < v->model()->rowCount(); ++r) {
            const QString text = v->model()->index(r, c).data().toString();
            whole = v->fontMetrics().horizontalAdvance(text) < width;
        }
        if (!whole)
            cut << v->model()->headerData(c, Qt::Horizontal).toString();
    }
    return cut;
}

// A stored electronic copy (the emulator's sample of ten daily reports) and a
// printouts window showing it on the search tab, "serwisowa" searched.
TZELKBPrinoutsForm *searchWindow(TZELKBMainForm &main)
{
    FiscalPrinterEmulator printer(PrinterScenario::standard());
    ECopyServer server(printer);
    loadSampleCopy(server, "ABC1234567890", 1, 10);
    const QString folder = GetDataPath() + QStringLiteral("CDData/ABC1234567890");
    server.saveFolder(folder);
    auto *w = new TZELKBPrinoutsForm;
    main.addChildWindow(w);
    w->FSourceIndex = SDCard;
    w->DeviceFolder = folder;
    w->OpenData();
    w->MainControl->setCurrentWidget(w->SearchReceiptTab);
    w->SearchPanel->SearchTextEd->setText(QStringLiteral("serwisowa"));
    w->SearchPanel->SearchBTClick();
    return w;
}

class Layout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved.CopyFrom(Config());
        Config().AutoDownload = false;
        placementSettings()->clear();
    }
    void TearDown() override
    {
        placementSettings()->clear();
        Config().CopyFrom(saved);
    }

    // The main window as big as a screen of that size shows it (no frame).
    void showMain(TZELKBMainForm &main, QSize size)
    {
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        main.setGeometry(QRect(QPoint(0, 0), size));
        QCoreApplication::processEvents();
    }

    // Every control of the child in sight; `scrolled`: a scroll area may hold
    // the controls that do not fit.
    void expectAllInSight(TZELKBMainForm &main, QWidget *child, bool scrolled, const char *what)
    {
        QCoreApplication::processEvents();
        auto *sub = qobject_cast<QMdiSubWindow *>(child->parentWidget());
        ASSERT_NE(sub, nullptr);
        const QRect area(QPoint(0, 0), main.mdiArea()->viewport()->size());
        EXPECT_TRUE(area.contains(sub->geometry())) << what << ": the window is not inside the workspace";
        EXPECT_EQ(cutControls(child, main.mdiArea()->viewport(), scrolled), QStringList()) << what;
    }

    HeadlessUi ui;
    ScopedTestFolders folders;
    TConfig saved{TConfig::NoLoad{}};
};

} // namespace

TEST_F(Layout, WindowsShowEveryControlAtTheFirstSizeAndOnA1024x600Screen)
{
    for (const QSize size : {QSize(927, 552), QSize(1024, 600)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        const bool small = size.height() < 600;
        placementSettings()->clear(); // each window as it opens the first time
        TZELKBMainForm main;
        showMain(main, size);

        TZELKBPrinoutsForm *printouts = searchWindow(main);
        TSearchReceiptPanel *s = printouts->SearchPanel;
        expectAllInSight(main, printouts, small, "search tab");
        // The lists keep rows in sight: items to type, documents found.
        const int row = s->ArticlesStringGrid->verticalHeader()->defaultSectionSize();
        EXPECT_GE(rowsInSight(s->ArticlesStringGrid, row), small ? 1 : 2);
        ASSERT_GT(s->RCPSet->count(), 3);
        EXPECT_GE(rowsInSight(s->JvDBGrid2, s->JvDBGrid2->verticalHeader()->defaultSectionSize()), 3);
        // The printout and document numbers are read without scrolling sideways.
        EXPECT_EQ(columnsNotInSight(s->JvDBGrid2, {0, 1}), QStringList());
        main.mdiArea()->closeAllSubWindows();

        auto *receipt = new TZELKBReceiptForm;
        main.addChildWindow(receipt);
        expectAllInSight(main, receipt, false, "receipt check");
        EXPECT_GE(rowsInSight(receipt->ItemsGrid, receipt->ItemsGrid->verticalHeader()->defaultSectionSize()), 3);
        main.mdiArea()->closeAllSubWindows();

        auto *report = new TZELKBReportForm;
        main.addChildWindow(report);
        expectAllInSight(main, report, false, "daily-report check");
        main.mdiArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(Layout, AChildWindowGrowsAndShrinksWithTheMainWindow)
{
    TZELKBMainForm main;
    showMain(main, QSize(927, 552));
    auto *printouts = new TZELKBPrinoutsForm;
    QMdiSubWindow *filling = main.addChildWindow(printouts);
    auto *receipt = new TZELKBReceiptForm;
    QMdiSubWindow *small = main.addChildWindow(receipt);
    const QRect inside(QPoint(10, 10), small->minimumSizeHint().expandedTo(QSize(600, 300)));
    small->setGeometry(inside);
    QCoreApplication::processEvents();
    const QSize first = main.mdiArea()->viewport()->size();
    EXPECT_EQ(filling->geometry(), QRect(QPoint(0, 0), first));

    main.resize(1200, 780);
    QCoreApplication::processEvents();
    const QSize bigger = main.mdiArea()->viewport()->size();
    ASSERT_GT(bigger.width(), first.width());
    EXPECT_EQ(filling->geometry(), QRect(QPoint(0, 0), bigger)) << "the window that filled the workspace follows it";
    EXPECT_EQ(small->geometry(), inside) << "a window inside it stays as it was";

    main.resize(927, 552);
    QCoreApplication::processEvents();
    EXPECT_EQ(filling->geometry(), QRect(QPoint(0, 0), main.mdiArea()->viewport()->size()));
}

TEST_F(Layout, APlacementStoredOnALargerScreenIsKeptInsideTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    {
        TZELKBMainForm main;
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        // Where a 1280x800 screen had it: below and right of this screen's end.
        main.setGeometry(screen.right() - 300, screen.bottom() - 200, screen.width() + 200, screen.height() + 100);
        main.hide(); // stores the placement
    }
    TZELKBMainForm again;
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_TRUE(screen.contains(again.geometry())) << again.geometry().x() << "," << again.geometry().y() << " "
                                                   << again.width() << "x" << again.height();
}

// Under Xvfb (the screen size in VX_SCREEN, e.g. "1024x600"): the main window
// filling the screen with the search tab, the receipt check and the
// daily-report check window as the program opens them, each saved as
// build/przegladarka-<window>-<size>.png, every control in sight.
TEST_F(Layout, DISABLED_ScreenshotsOfTheWindowsOnTheScreen)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display";
    QScreen *screen = QGuiApplication::primaryScreen();
    const QSize size = screen->size();
    const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    TZELKBMainForm main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    main.setGeometry(screen->availableGeometry());
    QTest::qWait(300);

    auto save = [&](const char *name) {
        QTest::qWait(400);
        const QImage shot = screen->grabWindow(0).toImage();
        ASSERT_FALSE(shot.isNull());
        const QString file = QString::fromLocal8Bit(qgetenv("VX_BUILD")) + QStringLiteral("/przegladarka-%1-%2.png")
                                                                                .arg(QLatin1String(name), tag);
        ASSERT_TRUE(shot.save(file));
        std::printf("screenshot: %s\n", qPrintable(file));
    };
    const bool small = size.height() < 600;

    TZELKBPrinoutsForm *printouts = searchWindow(main);
    printouts->SearchPanel->JvDBGrid2->setFocus();
    expectAllInSight(main, printouts, small, "search tab");
    // The numbers on every screen; on a 1280x800 one the type and date too
    // (at 1024x600 the list scrolls sideways to the date).
    EXPECT_EQ(columnsNotInSight(printouts->SearchPanel->JvDBGrid2, {0, 1}), QStringList());
    if (size.width() >= 1280) {
        EXPECT_EQ(columnsNotInSight(printouts->SearchPanel->JvDBGrid2, {2, 3}), QStringList());
    }
    save("search");
    main.mdiArea()->closeAllSubWindows();

    auto *receipt = new TZELKBReceiptForm;
    main.addChildWindow(receipt);
    receipt->SetCell(1, 1, QStringLiteral("Chleb żytni"));
    receipt->SetCell(1, 2, QStringLiteral("A"));
    expectAllInSight(main, receipt, false, "receipt check");
    save("receipt-check");
    main.mdiArea()->closeAllSubWindows();

    auto *report = new TZELKBReportForm;
    main.addChildWindow(report);
    expectAllInSight(main, report, false, "daily-report check");
    save("report-check");
}
