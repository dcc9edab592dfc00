// The windows used from the keyboard alone: no two controls of one window
// share an underlined letter (a window inside the main window shares none
// with its menus either), Tab follows the layout and leaves lists, the item
// list of a receipt is filled like a spreadsheet, the tabs switch with
// Ctrl+Tab and Ctrl+PgDown, the preview takes the keys when it opens, pages
// and closes by keys, the help window goes back and forward and closes with
// Esc, Qt's own dialogs speak Polish and date fields take dates typed as
// dd-MM-yyyy and open their calendar with F4 or Alt+Down.
#include "PrintoutFixtures.h"
#include "app/DailyReportVerifyForm.h"
#include "app/HelpWindow.h"
#include "app/Language.h"
#include "app/MainForm.h"
#include "app/MyPreviewForm.h"
#include "app/PrinoutsForm.h"
#include "app/PrintActions.h"
#include "app/ReceiptVerifyForm.h"
#include "app/SearchReceiptPanel.h"
#include "app/SelectSourceForm.h"
#include "app/BurnForm.h"
#include "app/SelectPrintModeForm.h"
#include "app/SettingsForm.h"
#include "app/TextViewForm.h"
#include "foundation/Config.h"
#include "foundation/widgets/ModalFocusReturn.h"
#include "records/Receipt.h"
#include "support/Fixtures.h"
#include "support/HeadlessUi.h"
#include "support/Keys.h"
#include "support/QtPrinters.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimeEdit>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>

namespace {

// The underlined letter of a caption ("&Dalej" -> 'd'), or 0.
QChar mnemonicOf(const QString &text)
{
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return QChar();
}

// The letters used more than once among the controls the user sees now,
// and the Alt+letter keys the window's actions take.
QStringList mnemonicClashes(QWidget *window)
{
    std::map<QChar, QStringList> owners;
    auto note = [&](const QString &text, const QString &who) {
        const QChar m = mnemonicOf(text);
        if (!m.isNull())
            owners[m] << who + QStringLiteral(" \"") + text + QLatin1Char('"');
    };
    QSet<QAction *> seen; // an action on a tool bar and in its window is one key
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window))
            continue;
        for (QAction *a : w->actions())
            for (const QKeySequence &k : seen.contains(a) ? QList<QKeySequence>() : (seen.insert(a), a->shortcuts()))
                if (k.count() == 1 && k[0].keyboardModifiers() == Qt::AltModifier && k[0].key() >= Qt::Key_A
                    && k[0].key() <= Qt::Key_Z)
                    owners[QChar(k[0].key()).toLower()] << w->objectName() + QStringLiteral(" action \"") + a->text()
                            + QLatin1Char('"');
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            note(b->text(), w->objectName());
        else if (auto *l = qobject_cast<QLabel *>(w); l && l->buddy())
            note(l->text(), QStringLiteral("label"));
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            note(g->title(), w->objectName());
        else if (auto *t = qobject_cast<QTabWidget *>(w))
            for (int i = 0; i < t->count(); ++i)
                note(t->tabText(i), QStringLiteral("tab"));
        else if (auto *bar = qobject_cast<QMenuBar *>(w))
            for (QAction *a : bar->actions())
                note(a->text(), QStringLiteral("menu"));
    }
    QStringList clashes;
    for (const auto &[letter, who] : owners)
        if (who.size() > 1)
            clashes << QStringLiteral("Alt+%1: %2").arg(letter, who.join(QStringLiteral(", ")));
    return clashes;
}

void activate(QWidget *w)
{
    w->show();
    QApplication::setActiveWindow(w->window());
    ASSERT_TRUE(waitForTheKeys(w->window()));
}

// A key pressed where the keys of the window of `target` go, once it has them.
void press(QWidget *target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    ASSERT_TRUE(pressKey(target->window(), key, mods)) << "the window does not have the keys";
}

// Where Tab goes from `from` inside its window.
QWidget *nextInTabChain(QWidget *from)
{
    from->setFocus(Qt::TabFocusReason);
    if (!pressKey(from->window(), Qt::Key_Tab))
        return nullptr;
    return QApplication::focusWidget();
}

} // namespace

TEST(Keyboard, NoTwoControlsOfAWindowShareAnUnderlinedLetter)
{
    HeadlessUi ui;
    ScopedTestFolders folders;
    TConfig saved{TConfig::NoLoad{}};
    saved.CopyFrom(Config());

    {
        // Every window that lives inside the main window, one at a time,
        // together with the menu bar: Alt+letter is either a menu or a field.
        TZELKBMainForm main;
        main.show();
        EXPECT_EQ(mnemonicClashes(&main), QStringList());
        const std::pair<const char *, std::function<QWidget *()>> children[] = {
            {"receipt check", [] { return new TZELKBReceiptForm; }},
            {"daily-report check", [] { return new TZELKBReportForm; }},
            {"preview", [] { return new TMyPreviewForm; }},
            {"text viewer", [] { return new TZELKBTextViewForm; }},
        };
        for (const auto &[name, make] : children) {
            QMdiSubWindow *sub = main.addChildWindow(make());
            EXPECT_EQ(mnemonicClashes(&main), QStringList()) << name;
            sub->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // The printouts window, its media list shown: each tab's letters meet
        // the menus' and "Weryfikacja"'s.
        auto *printouts = new TZELKBPrinoutsForm;
        main.addChildWindow(printouts);
        printouts->CardListPanel->show();
        // The media list has its letter too (every other one of its word is taken).
        bool mediaLabelled = false;
        for (const QLabel *l : printouts->CardListPanel->findChildren<QLabel *>())
            mediaLabelled = mediaLabelled || (l->buddy() == printouts->DevicesCB && mnemonicOf(l->text()) == QChar(u'ś'));
        EXPECT_TRUE(mediaLabelled);
        for (int tab = 0; tab < printouts->MainControl->count(); ++tab) {
            printouts->MainControl->setCurrentIndex(tab);
            EXPECT_EQ(mnemonicClashes(&main), QStringList()) << "printouts tab " << tab;
        }
    }
    {
        TZELKBSettingsForm settings;
        settings.prepareShow();
        settings.show();
        auto *pages = settings.MainPageControl;
        for (int page = 0; page < pages->count(); ++page) {
            pages->setCurrentIndex(page);
            EXPECT_EQ(mnemonicClashes(&settings), QStringList()) << "page " << page;
        }
        settings.hide();
    }
    {
        // The disc dialog: "Nagraj" has a letter of its own beside "Napęd".
        TZELKBBurnForm burn;
        burn.show();
        EXPECT_EQ(mnemonicClashes(&burn), QStringList());
        EXPECT_EQ(mnemonicOf(burn.BurnBT->text()), QLatin1Char('g'));
        burn.hide();
    }
    {
        // "Wybór wydruku": each option by a letter of its own, which chooses it.
        TZELKBSelectPrintModeForm mode;
        activate(&mode);
        EXPECT_EQ(mnemonicClashes(&mode), QStringList());
        const QList<QRadioButton *> options = mode.findChildren<QRadioButton *>();
        EXPECT_EQ(options.size(), 2);
        for (QRadioButton *r : options) {
            const QChar letter = mnemonicOf(r->text());
            ASSERT_FALSE(letter.isNull()) << r->text().toStdString();
            press(&mode, Qt::Key_A + (letter.unicode() - u'a'), Qt::AltModifier);
            // The button is clicked as it is drawn pressed, a moment later.
            EXPECT_TRUE(QTest::qWaitFor([r] { return r->isChecked(); }, 2000)) << r->text().toStdString();
        }
        mode.hide();
    }
    {
        TZELKBSelectSourceForm wizard;
        wizard.show();
        auto *pages = wizard.findChild<QStackedWidget *>();
        ASSERT_NE(pages, nullptr);
        // Every page with every button of the wizard's bar shown: the bar's
        // letters must not meet a page's either.
        for (int page = 0; page < pages->count(); ++page) {
            pages->setCurrentIndex(page);
            for (QPushButton *b : {wizard.BackBT, wizard.NextBT, wizard.FinishBT, wizard.CancelBT})
                b->setVisible(true);
            EXPECT_EQ(mnemonicClashes(&wizard), QStringList()) << "page " << page;
            // Every option of the device, data, unique-number and range pages has its letter.
            for (QRadioButton *r : pages->widget(page)->findChildren<QRadioButton *>())
                EXPECT_FALSE(mnemonicOf(r->text()).isNull()) << r->text().toStdString();
        }
        wizard.RunTimer->stop();
        wizard.hide();
    }
    Config().CopyFrom(saved);
}

TEST(Keyboard, PrintoutsWindowTabLeavesTheListAndCtrlKeysSwitchTabs)
{
    HeadlessUi ui;
    ScopedTestFolders folders;
    TZELKBPrinoutsForm printouts;
    activate(&printouts);

    EXPECT_FALSE(printouts.JvDBGrid1->tabKeyNavigation());
    QWidget *after = nextInTabChain(printouts.JvDBGrid1);
    EXPECT_NE(after, printouts.JvDBGrid1);

    printouts.MainControl->setCurrentIndex(0);
    printouts.JvDBGrid1->setFocus();
    const struct
    {
        int key;
        Qt::KeyboardModifiers mods;
        int tab;
    } steps[] = {
        {Qt::Key_PageDown, Qt::ControlModifier, 1},
        {Qt::Key_Tab, Qt::ControlModifier, 2},
        {Qt::Key_PageDown, Qt::ControlModifier, 0}, // round to the first
        {Qt::Key_PageUp, Qt::ControlModifier, 2},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 1},
    };
    for (const auto &s : steps) {
        press(&printouts, s.key, s.mods);
        EXPECT_EQ(printouts.MainControl->currentIndex(), s.tab) << "key " << s.key;
    }
    // A hidden tab (the periodic report of an electronic copy) is passed over.
    printouts.MainControl->setTabVisible(1, false);
    printouts.MainControl->setCurrentIndex(0);
    printouts.JvDBGrid1->setFocus();
    press(&printouts, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(printouts.MainControl->currentIndex(), 2);
    press(&printouts, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(printouts.MainControl->currentIndex(), 0);
    printouts.MainControl->setTabVisible(1, true);

    // On the periodic-report tab Tab reaches the range and its buttons.
    printouts.MainControl->setCurrentIndex(1);
    printouts.NoRangeGB->setFocus(Qt::TabFocusReason);
    QList<QWidget *> reached;
    for (int i = 0; i < 12; ++i) {
        press(&printouts, Qt::Key_Tab);
        reached << QApplication::focusWidget();
    }
    EXPECT_TRUE(reached.contains(printouts.FromNoEd));
    EXPECT_TRUE(reached.contains(printouts.ToNoEd));
    EXPECT_TRUE(reached.contains(printouts.FiltrBT));
}

// The search tab: every caption but the two "do" of the ranges has its
// letter, each label leads to its field, Alt+letter reaches the field, and
// Tab walks the controls in the order they are laid out.
TEST(Keyboard, SearchTabLettersAndTabOrder)
{
    HeadlessUi ui;
    ScopedTestFolders folders;
    TZELKBPrinoutsForm printouts;
    printouts.MainControl->setCurrentWidget(printouts.SearchReceiptTab);
    activate(&printouts);
    TSearchReceiptPanel *s = printouts.SearchPanel;

    for (QLabel *l : s->findChildren<QLabel *>()) {
        if (l->text().isEmpty())
            continue;
        EXPECT_NE(l->buddy(), nullptr) << l->text().toStdString();
        if (l->text() != QStringLiteral("do")) {
            EXPECT_FALSE(mnemonicOf(l->text()).isNull()) << l->text().toStdString();
        }
    }
    for (QAbstractButton *b : s->findChildren<QAbstractButton *>())
        if (!b->text().isEmpty() && b->parentWidget() != s->ArticlesStringGrid && b->parentWidget() != s->JvDBGrid2
            && b->parentWidget() != s->TotalsGrid) {
            EXPECT_FALSE(mnemonicOf(b->text()).isNull()) << b->text().toStdString();
        }

    // Alt+letter of a label puts the focus in its field.
    const struct
    {
        Qt::Key key;
        QWidget *field;
    } letters[] = {
        {Qt::Key_Z, s->SearchTextEd}, {Qt::Key_M, s->PrintoutNoFromEd}, {Qt::Key_K, s->DocNoFromEd},
        {Qt::Key_T, s->DocumentType}, {Qt::Key_B, s->SearchPTUEd},      {Qt::Key_O, s->ArticlesStringGrid},
    };
    for (const auto &l : letters) {
        press(&printouts, l.key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), l.field) << l.field->objectName().toStdString();
    }

    // A search started from a control leaves the focus there (the tab is off while it runs).
    s->SearchBT->setFocus(Qt::ShortcutFocusReason);
    ui.expectBox(QStringLiteral("Nie znaleziono"));
    s->SearchBTClick();
    EXPECT_EQ(QApplication::focusWidget(), s->SearchBT);

    // The Tab chain, as laid out: the criteria row by row, then the found list's controls.
    const QList<QWidget *> expected = {
        s->PrintoutNoFromEd, s->PrintoutNoToEd, s->DocNoFromEd, s->DocNoToEd, s->DocumentType, s->SearchTextEd,
        s->SearchPTUEd, s->UsePrintoutDateFromChb, s->PrintoutDateFromEd, s->UsePrintoutTimeFromChb,
        s->PrintoutTimeFromEd, s->UsePrintoutDateToChb, s->PrintoutDateToEd, s->UsePrintoutTimeToChb,
        s->PrintoutTimeToEd, s->ArticlesStringGrid, s->AllItemsChb, s->TaxPayerIdChb, s->OnlyStornoChb, s->SearchBT,
        s->HideCanceledChb, s->OnlyCancelledRcpChb, s->JvDBGrid2, s->TotalsGrid, s->PLUListBT, // "Sprawdź", "Eksport" off: nothing found yet
        s->ReceiptMemo};
    QList<QWidget *> chain;
    for (QWidget *w = s->PrintoutNoFromEd; chain.size() < expected.size(); w = w->nextInFocusChain()) {
        if (w == s->PrintoutNoFromEd && !chain.isEmpty())
            break;
        if (w->isVisibleTo(s) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && s->isAncestorOf(w)
            && !w->focusProxy())
            chain << w;
    }
    auto names = [](const QList<QWidget *> &l) {
        QStringList n;
        for (QWidget *w : l)
            n << w->objectName();
        return n.join(QLatin1Char(' ')).toStdString();
    };
    EXPECT_EQ(names(chain), names(expected));
}

TEST(Keyboard, BackwardsFilterRangeIsNamedNotShownEmpty)
{
    HeadlessUi ui;
    ScopedTestFolders folders;
    TZELKBPrinoutsForm printouts;
    printouts.NoRangeGB->setChecked(true);
    printouts.FromNoEd->setText(QStringLiteral("8"));
    printouts.ToNoEd->setText(QStringLiteral("2"));
    ui.expectBox(QStringLiteral("odwrócony"));
    printouts.FiltrBT->click();
    ASSERT_EQ(ui.boxes().size(), 1);
    EXPECT_EQ(ui.boxes().last().caption, QStringLiteral("Błędne dane"));

    printouts.DatesRangeRG->setChecked(true);
    printouts.FromDateEd->setDate(QDate(2025, 3, 9));
    printouts.ToDateEd->setDate(QDate(2025, 3, 1));
    ui.expectBox(QStringLiteral("odwrócony"));
    printouts.FiltrBT->click();
    EXPECT_EQ(ui.boxes().size(), 2);
}

TEST(Keyboard, DateFieldsTakeDatesTypedAsDayMonthYearAndOpenTheirCalendar)
{
    HeadlessUi ui;
    ScopedTestFolders folders;
    TZELKBPrinoutsForm printouts;
    activate(&printouts);
    // The periodic report's range and the search tab's dates.
    const struct
    {
        int tab;
        QDateEdit *field;
    } fields[] = {
        {1, printouts.FromDateEd},
        {2, printouts.SearchPanel->PrintoutDateFromEd},
        {2, printouts.SearchPanel->PrintoutDateToEd},
    };
    for (const auto &f : fields) {
        SCOPED_TRACE(f.field->objectName().toStdString());
        printouts.MainControl->setCurrentIndex(f.tab);
        EXPECT_EQ(f.field->displayFormat(), QStringLiteral("dd-MM-yyyy"));
        // Reached with Tab, the field selects its first part, the day.
        f.field->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitForTheKeys(&printouts));
        ASSERT_EQ(QApplication::focusWidget(), f.field);
        QTest::keyClicks(f.field, QStringLiteral("01-03-2025"));
        QTest::keyClick(f.field, Qt::Key_Enter);
        EXPECT_EQ(f.field->date(), QDate(2025, 3, 1)) << f.field->text().toStdString();

        // F4 and Alt+Down open the calendar; Esc closes it, Enter takes its day.
        for (const auto &[key, mods] : {std::pair{Qt::Key_F4, Qt::NoModifier}, std::pair{Qt::Key_Down, Qt::AltModifier}}) {
            press(&printouts, key, mods);
            QWidget *popup = QApplication::activePopupWidget();
            ASSERT_NE(popup, nullptr) << "key " << key;
            auto *calendar = popup->findChild<QCalendarWidget *>();
            ASSERT_NE(calendar, nullptr);
            EXPECT_EQ(calendar->selectedDate(), QDate(2025, 3, 1));
            press(&printouts, Qt::Key_Escape); // to the calendar, which has the keys
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        }
        press(&printouts, Qt::Key_F4);
        ASSERT_NE(QApplication::activePopupWidget(), nullptr);
        press(&printouts, Qt::Key_Right);
        press(&printouts, Qt::Key_Return);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(f.field->date(), QDate(2025, 3, 2));
    }
    // Picking a date of the search ticks its box.
    EXPECT_TRUE(printouts.SearchPanel->UsePrintoutDateFromChb->isChecked());
}

// Every underlined letter of the check windows works, once per window, in
// both their forms (the values typed in, a found document's printed text),
// inside the main window: a label's letter puts the cursor in its field, a
// button's letter presses it. Offscreen the keys go where the focus is; on an
// X display (run by ctest under Xvfb) they are real key presses (xdotool).
TEST(Keyboard, EveryUnderlinedLetterOfTheCheckWindowsWorks)
{
    HeadlessUi ui;
    ui.allowAnyBox(); // "Sprawdź" on empty fields says what is wrong
    ScopedTestFolders folders;
    const bool realKeys = QGuiApplication::platformName() == QLatin1String("xcb")
        && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
    TZELKBMainForm main;
    main.setGeometry(0, 0, 1024, 700);
    main.show();
    main.activateWindow(); // on X the display gives the keys
    activate(&main);
    const auto altKey = [&](QChar letter) {
        ASSERT_TRUE(waitForTheKeys(&main));
        if (realKeys) {
            QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+") + letter});
        } else {
            ASSERT_TRUE(pressKey(&main, Qt::Key_A + (letter.unicode() - u'a'), Qt::AltModifier));
        }
    };
    const std::pair<const char *, std::function<QWidget *()>> windows[] = {
        {"receipt", [] { return new TZELKBReceiptForm; }},
        {"receipt, printed text",
         [] {
             auto *w = new TZELKBReceiptForm;
             w->Load(TReceipt(), QByteArray("PARAGON FISKALNY\nCHLEB 4,50 A\n"));
             return w;
         }},
        {"daily report", [] { return new TZELKBReportForm; }},
        {"daily report, printed text",
         [] {
             auto *w = new TZELKBReportForm;
             w->Load(QByteArray("RAPORT DOBOWY\n"), "ABC1234567890", "0007 AB12");
             return w;
         }},
    };
    for (const auto &[name, make] : windows) {
        SCOPED_TRACE(name);
        QWidget *w = make();
        QMdiSubWindow *sub = main.addChildWindow(w);
        main.mdiArea()->setActiveSubWindow(sub);
        QWidget *start = w->findChild<QLineEdit *>(QStringLiteral("IDNoEdit"));
        ASSERT_NE(start, nullptr);
        int letters = 0;
        for (QWidget *c : w->findChildren<QWidget *>()) {
            if (!c->isVisibleTo(w))
                continue;
            auto *label = qobject_cast<QLabel *>(c);
            auto *button = qobject_cast<QAbstractButton *>(c);
            const QChar letter = label && label->buddy() ? mnemonicOf(label->text())
                : button                                ? mnemonicOf(button->text())
                                                        : QChar();
            if (letter.isNull())
                continue;
            ++letters;
            // From a field the letter is not for ("Sprawdź" from the first one's).
            start->setFocus(Qt::OtherFocusReason);
            if (label && label->buddy() == start)
                w->findChild<QLineEdit *>(QStringLiteral("ControlNoEdit"))->setFocus(Qt::OtherFocusReason);
            const std::string what = (label ? label->text() : button->text()).toStdString();
            if (button) {
                QSignalSpy clicked(button, &QAbstractButton::clicked);
                altKey(letter);
                EXPECT_TRUE(clicked.count() == 1 || clicked.wait(KeysBoundMs)) << what;
            } else {
                altKey(letter);
                QWidget *field = label->buddy();
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] {
                        QWidget *f = QApplication::focusWidget();
                        return f && (f == field || field->isAncestorOf(f) || f->focusProxy() == field);
                    },
                    KeysBoundMs))
                    << what << ": the focus is on "
                    << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
            }
        }
        EXPECT_GE(letters, 3); // at least "unikatowy", "kontrolny", "Sprawdź"
        EXPECT_EQ(mnemonicClashes(&main), QStringList());
        sub->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A modal window closed on an X display with no window manager (ctest runs
// this under Xvfb): the window under it takes the activation back, so its
// keys work; so does the main window after another window that had the keys
// (the help window), and when it is shown; a main window hidden in the
// notification area or minimised stays so; a focus the user gave another
// program stays there.
TEST(KeyboardAfterDialogs, DISABLED_TheActivationComesBackOnlyWhereItWentNowhere)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")
        || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs an X display and xdotool";
    ModalFocusReturn focusReturn;
    QWidget main;
    main.setWindowTitle(QStringLiteral("main"));
    main.setGeometry(0, 0, 600, 400);
    focusReturn.setMainWindow(&main);
    const auto xdotool = [](const QStringList &args) {
        QProcess p;
        p.start(QStringLiteral("xdotool"), args);
        p.waitForFinished(5000);
        return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
    };
    // `dialog` run modally: once it has the activation `whileOpen` runs, then it closes.
    const auto runModal = [](QDialog &dialog, const std::function<void()> &whileOpen) {
        QTimer::singleShot(0, &dialog, [&] {
            EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog)) << dialog.windowTitle().toStdString();
            whileOpen();
            dialog.reject();
        });
        dialog.exec();
    };
    const auto active = [] { return QApplication::activeWindow(); };
    // Until what the program does once a window has gone or come (the
    // activation is given back when the event loop comes round) has reached
    // the display, and the display's answer the program: a focus given
    // would show now. What stays as it was is checked after this.
    const auto settled = [] {
        bool ran = false;
        QTimer::singleShot(0, [&ran] { ran = true; });
        EXPECT_TRUE(QTest::qWaitFor([&ran] { return ran; }, KeysBoundMs));
        QGuiApplication::sync();
        QCoreApplication::processEvents();
    };

    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    {
        // A box over a dialog over the main window, each closed in turn.
        QDialog dialog(&main);
        dialog.setWindowTitle(QStringLiteral("dialog"));
        runModal(dialog, [&] {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("box"), QStringLiteral("text"), QMessageBox::Ok,
                            &dialog);
            runModal(box, [] {});
            EXPECT_TRUE(QTest::qWaitFor([&] { return active() == &dialog; }, KeysBoundMs)) << "after the box";
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return active() == &main; }, KeysBoundMs)) << "after the dialog";
    }
    {
        // The main window in the notification area, then minimised: a box of
        // the automatic download belongs to no window.
        for (const bool minimised : {false, true}) {
            SCOPED_TRACE(minimised ? "minimised" : "hidden");
            minimised ? main.showMinimized() : main.hide();
            QMessageBox box(QMessageBox::Warning, QStringLiteral("box"), QStringLiteral("text"), QMessageBox::Ok);
            runModal(box, [] {});
            settled();
            EXPECT_EQ(active(), nullptr);
            EXPECT_EQ(main.isVisible(), minimised);
            EXPECT_EQ(main.isMinimized(), minimised);
        }
        main.showNormal();
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    }
    {
        // A window of the program that is not modal (the help window) closed
        // while it had the keys: they come back to the main window.
        QWidget help;
        help.setWindowTitle(QStringLiteral("help"));
        help.setGeometry(100, 100, 300, 200);
        help.show();
        help.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&help));
        help.close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return active() == &main; }, KeysBoundMs)) << "after the help window";
        // Asked for from a box that holds nothing up (the automatic
        // download's): the keys go back to the box.
        QMessageBox box(QMessageBox::Warning, QStringLiteral("box"), QStringLiteral("text"), QMessageBox::Ok, &main);
        box.setWindowModality(Qt::NonModal);
        box.show();
        box.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        ModalFocusReturn::setReturnTo(&help, &box);
        help.show();
        help.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&help));
        help.close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return active() == &box; }, KeysBoundMs)) << "after the help asked for from a box";
        box.close();
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
        // A main window shown for the first time (the start) takes them by itself.
        main.hide();
        ASSERT_TRUE(QTest::qWaitFor([&] { return active() == nullptr; }, KeysBoundMs));
        QWidget started;
        started.setWindowTitle(QStringLiteral("started"));
        started.setGeometry(0, 0, 600, 400);
        focusReturn.setMainWindow(&started);
        started.show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return active() == &started; }, KeysBoundMs)) << "the main window shown";
        started.hide();
        ASSERT_TRUE(QTest::qWaitFor([&] { return active() == nullptr; }, KeysBoundMs));
        // Shown again (out of the notification area): the same.
        focusReturn.setMainWindow(&main);
        main.show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return active() == &main; }, KeysBoundMs)) << "the main window shown again";
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    }
    if (QStandardPaths::findExecutable(QStringLiteral("xmessage")).isEmpty()) {
        std::printf("xmessage missing: the case of another program's window not run\n");
        return;
    }
    {
        // The user goes over to another program while a dialog is open and
        // works there; the dialog then closes by itself.
        QProcess other;
        other.start(QStringLiteral("xmessage"), {QStringLiteral("-name"), QStringLiteral("other"),
                                                QStringLiteral("-geometry"), QStringLiteral("+700+100"),
                                                QStringLiteral("another program")});
        ASSERT_TRUE(other.waitForStarted());
        const QString otherWindow = xdotool({QStringLiteral("search"), QStringLiteral("--sync"),
                                             QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                                             QStringLiteral("other")})
                                        .section(QLatin1Char('\n'), 0, 0);
        ASSERT_FALSE(otherWindow.isEmpty());
        QDialog dialog(&main);
        dialog.setWindowTitle(QStringLiteral("dialog"));
        runModal(dialog, [&] {
            xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), otherWindow});
            EXPECT_TRUE(QTest::qWaitFor([&] { return active() == nullptr; }, KeysBoundMs)) << "the program kept the keys";
        });
        settled();
        EXPECT_EQ(xdotool({QStringLiteral("getwindowfocus")}), otherWindow);
        EXPECT_EQ(active(), nullptr);
        // A main window shown while the other program has the keys leaves them there.
        QWidget started;
        started.setWindowTitle(QStringLiteral("started"));
        started.setGeometry(0, 0, 600, 400);
        focusReturn.setMainWindow(&started);
        started.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&started));
        settled();
        EXPECT_EQ(xdotool({QStringLiteral("getwindowfocus")}), otherWindow) << "the main window shown";
        EXPECT_EQ(active(), nullptr);
        focusReturn.setMainWindow(&main);
        other.kill();
        other.waitForFinished();
    }
}

// The daily-report check: Tab goes through the check's own fields, the
// report's numbers, date and totals, then the receipts' and the invoices'
// sales, as the two columns are laid out.
TEST(Keyboard, DailyReportWindowTabFollowsItsColumns)
{
    HeadlessUi ui;
    ScopedTestFolders folders;
    TZELKBReportForm r;
    QList<QWidget *> expected = {r.ControlNoEdit,  r.IDNoEdit,     r.SpeedButton2,     r.PrintoutDatePicker,
                                 r.PrintoutTimePicker, r.PrintoutNoEdit, r.ReportNoEdit, r.TotalEdit,
                                 r.TotalFromBeginEd, r.RCPCountEdit, r.InvoiceCountEd};
    for (QLineEdit *e : r.SaleEdit)
        expected << e;
    for (QLineEdit *e : r.SaleFEdit)
        expected << e;
    QList<QWidget *> chain;
    for (QWidget *w = r.ControlNoEdit; chain.size() < expected.size(); w = w->nextInFocusChain()) {
        if (w == r.ControlNoEdit && !chain.isEmpty())
            break;
        if (w->isVisibleTo(&r) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && r.isAncestorOf(w)
            && !qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
            chain << w;
    }
    QStringList got, want;
    for (QWidget *w : chain)
        got << w->objectName();
    for (QWidget *w : expected)
        want << w->objectName();
    EXPECT_EQ(got, want);
}

// The item list of a receipt is typed like a spreadsheet: its letter puts the
// cursor in the first empty cell, typing edits, Tab and Enter go to the next
// cell and row, Delete empties a cell, Tab on the empty row past the items
// goes on to "Razem brutto", Shift+Tab walks back and out.
TEST(Keyboard, ReceiptItemsAreTypedLikeASpreadsheet)
{
    HeadlessUi ui;
    ScopedTestFolders folders;
    TZELKBMainForm main;
    auto *r = new TZELKBReceiptForm;
    main.addChildWindow(r);
    activate(&main);
    r->SetCell(1, 1, QStringLiteral("Chleb"));
    r->SetCell(1, 2, QStringLiteral("A"));
    QTableWidget *g = r->ItemsGrid;
    auto at = [g] { return std::pair{g->currentRow() + 1, g->currentColumn()}; };
    auto focus = [] { return QApplication::focusWidget(); };
    auto key = [&main](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        press(&main, k, m);
        QCoreApplication::processEvents(); // Enter in a cell commits through the event queue
    };
    auto type = [&main](const QString &text) {
        ASSERT_TRUE(typeText(&main, text));
    };

    r->IDNoEdit->setFocus();
    key(Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(focus(), g);
    EXPECT_EQ(at(), std::pair(2, 1));
    type(QStringLiteral("Mleko 2%"));
    key(Qt::Key_Tab);
    EXPECT_EQ(at(), std::pair(2, 2));
    type(QStringLiteral("c"));
    key(Qt::Key_Return);
    EXPECT_EQ(at(), std::pair(3, 1));
    EXPECT_EQ(r->Cell(2, 1), QStringLiteral("Mleko 2%"));
    EXPECT_EQ(r->Cell(2, 2), QStringLiteral("c"));
    // Nothing typed on this row: Tab goes on.
    key(Qt::Key_Tab);
    EXPECT_EQ(focus(), r->TotalEdit);

    // Back into the list: the first empty cell; back over the items; Delete.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focus(), g);
    EXPECT_EQ(at(), std::pair(3, 1));
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(at(), std::pair(2, 2));
    key(Qt::Key_Delete);
    EXPECT_EQ(r->Cell(2, 2), QString());
    // A cell typed over is replaced; Tab from a filled row stays in the list.
    type(QStringLiteral("C"));
    key(Qt::Key_Tab);
    EXPECT_EQ(r->Cell(2, 2), QStringLiteral("C"));
    EXPECT_EQ(at(), std::pair(3, 1));
    for (int i = 0; i < 4; ++i)
        key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(at(), std::pair(1, 1));
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focus(), r->PrintoutTimePicker);
    EXPECT_EQ(r->Cell(1, 1), QStringLiteral("Chleb"));
}

TEST(Keyboard, SettingsDialogTabFollowsThePageAndFocusShows)
{
    HeadlessUi ui;
    ScopedTestFolders folders;
    TConfig saved{TConfig::NoLoad{}};
    saved.CopyFrom(Config());
    {
        TZELKBSettingsForm settings;
        settings.prepareShow();
        activate(&settings);
        EXPECT_EQ(QApplication::focusWidget(), settings.CategoryListView);
        settings.CategoryListView->setCurrentRow(0);
        settings.MainPageControl->setCurrentWidget(settings.CommunicationTab);

        settings.OptionTCPRG->setChecked(true);
        EXPECT_EQ(nextInTabChain(settings.OptionTCPRG), settings.TCPHostEd);
        EXPECT_EQ(nextInTabChain(settings.TCPHostEd), settings.TCPPortEd);
        EXPECT_EQ(nextInTabChain(settings.TCPPortEd), settings.TimeoutEd);
        settings.OptionSerialRG->setChecked(true);
        EXPECT_EQ(nextInTabChain(settings.OptionSerialRG), settings.PortNamesCB);
        // Alt+K takes the keys back to the category list from a field of a page.
        settings.PortNamesCB->setFocus(Qt::TabFocusReason);
        press(settings.PortNamesCB, Qt::Key_K, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), settings.CategoryListView);

        // The port entry is not cut off: the box is as wide as its longest entry.
        const QFontMetrics fm(settings.PortNamesCB->font());
        int widest = 0;
        for (int i = 0; i < settings.PortNamesCB->count(); ++i)
            widest = qMax(widest, fm.horizontalAdvance(settings.PortNamesCB->itemText(i)));
        EXPECT_GE(settings.PortNamesCB->width(), qMin(widest, 22 * fm.averageCharWidth()));
        settings.hide();
    }
    Config().CopyFrom(saved);
}

TEST(Keyboard, PreviewPagesZoomsAndClosesByKeys)
{
    HeadlessUi ui;
    QMainWindow window;
    window.resize(1000, 760);
    auto *area = new QMdiArea(&window);
    window.setCentralWidget(area);
    FakePrintout source;
    QList<QByteArray> lines;
    for (int i = 0; i < 400; ++i)
        lines << QByteArray("Wiersz ") + QByteArray::number(i);
    source.lines = lines;
    source.title = QStringLiteral("Raport");
    QPointer<TMyPreviewForm> p = PreviewPrintable(&source, &window, [area](QWidget *w) {
        w->setAttribute(Qt::WA_DeleteOnClose);
        area->addSubWindow(w)->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
    });
    ASSERT_TRUE(p);
    activate(&window);
    QCoreApplication::processEvents();
    // Opened, the preview has the keys: nothing needs a click first.
    ASSERT_TRUE(p->isAncestorOf(QApplication::focusWidget()));
    ASSERT_GT(p->pageCount(), 2);

    const struct
    {
        int key;
        Qt::KeyboardModifiers mods;
        int page; // -1: the last
    } steps[] = {
        {Qt::Key_PageDown, Qt::NoModifier, 2},
        {Qt::Key_PageDown, Qt::NoModifier, 3},
        {Qt::Key_PageUp, Qt::NoModifier, 2},
        {Qt::Key_End, Qt::NoModifier, -1},
        {Qt::Key_Home, Qt::NoModifier, 1},
    };
    for (const auto &s : steps) {
        press(p, s.key, s.mods);
        EXPECT_EQ(p->currentPage(), s.page < 0 ? p->pageCount() : s.page) << "key " << s.key;
    }

    // Zooming by keys shows the zoom in use in the zoom box.
    auto *zoom = p->findChild<QComboBox *>(QStringLiteral("ZoomCB"));
    ASSERT_NE(zoom, nullptr);
    press(p, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(zoom->currentIndex(), -1);
    EXPECT_TRUE(zoom->placeholderText().endsWith(QLatin1Char('%'))) << zoom->placeholderText().toStdString();
    EXPECT_FALSE(zoom->placeholderText().startsWith(QLatin1Char('0')));

    press(p, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(area->subWindowList().isEmpty());
}

// A saved preview opened with "Otwórz" takes the keys too, over the window
// that had them.
TEST(Keyboard, PreviewOpenedFromAFileTakesTheKeys)
{
    HeadlessUi ui;
    ScopedTestFolders folders;
    TZELKBMainForm main;
    auto *printouts = new TZELKBPrinoutsForm;
    main.addChildWindow(printouts);
    activate(&main);
    printouts->JvDBGrid1->setFocus();
    ui.queueFileName(fixturePath(QStringLiteral("fuzz/app_fp3/receipt.fp3")));
    main.acOpen->trigger();
    QCoreApplication::processEvents();
    auto *preview = qobject_cast<TMyPreviewForm *>(main.mdiArea()->activeSubWindow()->widget());
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isAncestorOf(QApplication::focusWidget()));
    press(&main, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(main.mdiArea()->subWindowList().size(), 1);
    // Ctrl+F4, the key of every window inside the main window, closes it too.
    ui.queueFileName(fixturePath(QStringLiteral("fuzz/app_fp3/receipt.fp3")));
    main.acOpen->trigger();
    QCoreApplication::processEvents();
    preview = qobject_cast<TMyPreviewForm *>(main.mdiArea()->activeSubWindow()->widget());
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isAncestorOf(QApplication::focusWidget()));
    press(&main, Qt::Key_F4, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(main.mdiArea()->subWindowList().size(), 1);
}

TEST(Keyboard, HelpWindowGoesBackAndForwardAndClosesWithEsc)
{
    QTemporaryDir dir;
    auto page = [&](const QString &name, const QString &body) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body.toUtf8());
    };
    page(QStringLiteral("a.html"), QStringLiteral("<p><a href=\"b.html\">dalej</a></p>"));
    page(QStringLiteral("b.html"), QStringLiteral("<p>strona b</p>"));

    HelpWindow *help = HelpWindow::instance();
    help->showTopic(dir.filePath(QStringLiteral("a.html")), QStringLiteral("a"));
    activate(help);
    EXPECT_FALSE(help->BackAction->isEnabled());
    help->browser()->setSource(QUrl::fromLocalFile(dir.filePath(QStringLiteral("b.html"))));
    EXPECT_TRUE(help->BackAction->isEnabled());

    press(help, Qt::Key_Left, Qt::AltModifier);
    EXPECT_TRUE(help->browser()->source().toLocalFile().endsWith(QStringLiteral("a.html")));
    press(help, Qt::Key_Right, Qt::AltModifier);
    EXPECT_TRUE(help->browser()->source().toLocalFile().endsWith(QStringLiteral("b.html")));

    QPointer<HelpWindow> guard = help;
    press(help, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
}

TEST(Keyboard, HelpAskedForFromAModalDialogIsNotBlockedByIt)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("a.html")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<p>pomoc</p>");
    f.close();

    QDialog dialog;
    bool checked = false;
    QTimer::singleShot(0, &dialog, [&] {
        HelpWindow *help = HelpWindow::instance();
        help->showTopic(dir.filePath(QStringLiteral("a.html")), QStringLiteral("a"));
        // Only the modal dialog's own windows take input while it is open.
        EXPECT_EQ(help->parentWidget(), &dialog);
        EXPECT_TRUE(help->isWindow());
        checked = true;
        HelpWindow::closeAll();
        dialog.reject();
    });
    dialog.exec();
    EXPECT_TRUE(checked);
}

TEST(Keyboard, QtStandardTextsArePolish)
{
    ASSERT_TRUE(installPolishLanguage(*qApp)) << "Qt's Polish translation (qt6-translations-l10n) is missing";
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Yes);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Anuluj"));
    EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Tak"));
    EXPECT_EQ(QLocale().language(), QLocale::Polish);
}

// Qt's file dialog as the program shows it, in Polish, saved as a picture.
TEST(KeyboardScreenshot, DISABLED_FileDialogInPolish)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(installPolishLanguage(*qApp));
    QFileDialog dialog(nullptr, QStringLiteral("Otwórz"), QDir::homePath(),
                       QStringLiteral("Pliki raportów (*.fp3);;Wszystkie pliki (*)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setGeometry(40, 40, 820, 520);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(500);
    // The dialog's buttons and labels are Qt's own texts, translated.
    QStringList texts;
    for (QAbstractButton *b : dialog.findChildren<QAbstractButton *>())
        texts << b->text().remove(QLatin1Char('&'));
    EXPECT_TRUE(texts.contains(QStringLiteral("Anuluj"))) << texts.join(QLatin1Char('|')).toStdString();

    const QImage shot = dialog.screen()->grabWindow(0).toImage();
    ASSERT_FALSE(shot.isNull());
    const QString file = QString::fromLocal8Bit(qgetenv("VX_BUILD")) + QStringLiteral("/przegladarka-file-dialog.png");
    ASSERT_TRUE(shot.save(file));
    std::printf("screenshot: %s\n", qPrintable(file));
}

// Every date and time field of the program takes a whole value typed over
// it, however the user came into it: Tab or Shift+Tab (a part selected), its
// letter, Ctrl+A over the whole text, or a click that leaves the cursor at
// the start, inside or at the end of the text with nothing selected. A part
// typed alone changes that part; a date that does not exist leaves the one
// the field had.
TEST(Keyboard, DateAndTimeFieldsTakeWhatIsTypedHoweverTheyWereEntered)
{
    HeadlessUi ui;
    ScopedTestFolders folders;
    TZELKBReportForm report;
    TZELKBReceiptForm receipt;
    TZELKBPrinoutsForm printouts;
    TZELKBSettingsForm settings;
    settings.prepareShow();
    QList<QDateTimeEdit *> fields;
    for (QWidget *w : std::initializer_list<QWidget *>{&report, &receipt, &printouts, &settings})
        fields << w->findChildren<QDateTimeEdit *>();
    ASSERT_EQ(fields.size(), 12); // 6 dates, 6 times

    // The page or tab a field is on comes to the front, its window gets the keys.
    const auto bringUp = [](QWidget *field) {
        for (QWidget *child = field, *w = field->parentWidget(); w; child = w, w = w->parentWidget())
            if (auto *stack = qobject_cast<QStackedWidget *>(w); stack && stack->indexOf(child) >= 0)
                stack->setCurrentWidget(child);
        activate(field->window());
    };
    const auto lineOf = [](QDateTimeEdit *f) { return f->findChild<QLineEdit *>(); };
    const auto clickAt = [&](QDateTimeEdit *f, int position) {
        QLineEdit *line = lineOf(f);
        int x = 0;
        while (x < line->width() - 1 && line->cursorPositionAt(QPoint(x, line->height() / 2)) < position)
            ++x;
        ASSERT_TRUE(waitForTheKeys(f->window()));
        QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, QPoint(x, line->height() / 2));
    };
    // Where the keys were before: a field of the window that is not this one.
    const auto focusElsewhere = [](QDateTimeEdit *f) {
        for (QLineEdit *e : f->window()->findChildren<QLineEdit *>())
            if (e->isVisible() && e->isEnabled() && !qobject_cast<QAbstractSpinBox *>(e->parentWidget())) {
                e->setFocus(Qt::OtherFocusReason);
                return;
            }
        f->window()->setFocus();
    };
    const auto letterOf = [](QDateTimeEdit *f) {
        for (QLabel *l : f->window()->findChildren<QLabel *>())
            if (l->buddy() == f && !mnemonicOf(l->text()).isNull())
                return mnemonicOf(l->text());
        return QChar();
    };
    const auto keys = [](QWidget *in, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { press(in, key, mods); };
    const std::pair<const char *, std::function<void(QDateTimeEdit *)>> entries[] = {
        {"Tab", [](QDateTimeEdit *f) { f->setFocus(Qt::TabFocusReason); }},
        {"Shift+Tab", [](QDateTimeEdit *f) { f->setFocus(Qt::BacktabFocusReason); }},
        {"its letter",
         [&](QDateTimeEdit *f) {
             focusElsewhere(f);
             keys(f, Qt::Key_A + (letterOf(f).unicode() - u'a'), Qt::AltModifier);
         }},
        {"Tab, Ctrl+A",
         [&](QDateTimeEdit *f) {
             f->setFocus(Qt::TabFocusReason);
             keys(f, Qt::Key_A, Qt::ControlModifier);
         }},
        {"a click at the start", [&](QDateTimeEdit *f) { clickAt(f, 0); }},
        {"a click inside", [&](QDateTimeEdit *f) { clickAt(f, 4); }},
        {"a click at the end", [&](QDateTimeEdit *f) { clickAt(f, int(lineOf(f)->text().size())); }},
        {"a click, Ctrl+A",
         [&](QDateTimeEdit *f) {
             clickAt(f, 1);
             keys(f, Qt::Key_A, Qt::ControlModifier);
         }},
    };
    const QDateTime before(QDate(2006, 1, 1), QTime(12, 34, 56));
    const QDateTime typed(QDate(2024, 1, 2), QTime(9, 5, 7));
    int letters = 0, tested = 0;
    for (QDateTimeEdit *f : fields) {
        bringUp(f);
        if (!f->isVisible())
            continue; // the settings' schedule page, which the dialog never shows
        ++tested;
        const bool isDate = f->displayedSections() & QDateTimeEdit::DateSections_Mask;
        const auto shown = [&](const QDateTime &v) { return isDate ? v.date().toString(f->displayFormat()) : v.time().toString(f->displayFormat()); };
        for (const auto &[how, enter] : entries) {
            SCOPED_TRACE(f->window()->objectName().toStdString() + " " + f->objectName().toStdString() + ", " + how);
            if (QByteArray(how) == "its letter" && letterOf(f).isNull())
                continue;
            letters += QByteArray(how) == "its letter";
            f->setDateTime(before);
            focusElsewhere(f);
            enter(f);
            ASSERT_EQ(QApplication::focusWidget(), f);
            QTest::keyClicks(f, shown(typed));
            focusElsewhere(f); // leaving the field takes what it shows
            EXPECT_EQ(lineOf(f)->text(), shown(typed));
            if (isDate)
                EXPECT_EQ(f->date(), typed.date());
            else
                EXPECT_EQ(f->time().toString(f->displayFormat()), shown(typed));
        }
    }
    EXPECT_EQ(tested, 11);
    EXPECT_EQ(letters, 4); // the check windows' dates and times

    // One part typed alone: that part; a date that does not exist: none.
    QDateTimeEdit *date = report.PrintoutDatePicker;
    bringUp(date);
    const struct
    {
        int clickAt; // -1: Ctrl+A
        QString keys;
        QDate result;
    } parts[] = {
        {9, QStringLiteral("2024"), QDate(2024, 1, 1)},
        {3, QStringLiteral("03"), QDate(2006, 3, 1)},
        {0, QStringLiteral("5"), QDate(2006, 1, 5)},
        {10, QStringLiteral("01032025"), QDate(2025, 3, 1)},
        {-1, QStringLiteral("31-02-2024"), QDate(2006, 1, 1)},
        {10, QStringLiteral("31-02-2024"), QDate(2006, 1, 1)},
        {-1, QStringLiteral("29-02-2024"), QDate(2024, 2, 29)},
    };
    for (const auto &p : parts) {
        SCOPED_TRACE(p.keys.toStdString() + " at " + std::to_string(p.clickAt));
        date->setDate(QDate(2006, 1, 1));
        focusElsewhere(date);
        if (p.clickAt < 0) {
            date->setFocus(Qt::TabFocusReason);
            keys(date, Qt::Key_A, Qt::ControlModifier);
        } else {
            clickAt(date, p.clickAt);
        }
        ASSERT_EQ(QApplication::focusWidget(), date);
        QTest::keyClicks(date, p.keys);
        focusElsewhere(date);
        EXPECT_EQ(date->date(), p.result) << lineOf(date)->text().toStdString();
    }
}
