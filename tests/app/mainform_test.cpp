// The main window: its menus and tool bar, the close action, refusing to
// close while a device operation runs, window placement across a restart,
// errors of handlers shown instead of leaving the event loop, the actions
// that have nothing to act on.
#include "app/AboutForm.h"
#include "app/AppInfo.h"
#include "app/BusyGuard.h"
#include "app/Guarded.h"
#include "app/MainForm.h"
#include "app/PrinoutsForm.h"
#include "app/SearchReceiptPanel.h"
#include "app/WindowPlacement.h"
#include "foundation/Config.h"
#include "foundation/Exceptions.h"
#include "printer/PrinterExceptions.h"
#include "support/Fixtures.h"
#include "support/HeadlessUi.h"
#include "support/Keys.h"
#include "support/QtPrinters.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// "Text|Text|-|Text": a menu's items as they stand, "-" for a separator.
QString itemsOf(const QList<QAction *> &actions)
{
    QStringList r;
    for (QAction *a : actions) {
        if (a->isSeparator())
            r << QStringLiteral("-");
        else if (a->menu())
            r << a->menu()->title();
        else
            r << a->text();
    }
    return r.join(QLatin1Char('|'));
}

class MainFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Config().AutoDownload = false;
        Config().LastDir.clear();
        form = std::make_unique<TZELKBMainForm>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void TearDown() override { form.reset(); }

    HeadlessUi ui;
    std::unique_ptr<TZELKBMainForm> form;
};

} // namespace

TEST_F(MainFormTest, MenusAndToolBarInOrder)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("VESTRAK Ombrix 2.4.6"));
    EXPECT_EQ(RODORMainForm, form.get());
    EXPECT_EQ(form->objectName(), QStringLiteral("RODORMainForm"));

    const QList<QAction *> menus = form->menuBar()->actions();
    ASSERT_EQ(menus.size(), 4);
    EXPECT_EQ(itemsOf(menus), QStringLiteral("P&lik|&Funkcje|&Narzędzia|&Pomoc"));
    EXPECT_EQ(itemsOf(menus[0]->menu()->actions()),
              QStringLiteral("&Nowy|Otwó&rz|&Otwórz katalog kopii elektronicznej|O&twórz katalog pamięci fiskalnej|"
                             "&Zapisz|-|&Drukuj|&Podgląd wydruku|-|Z&amknij"));
    EXPECT_EQ(itemsOf(menus[1]->menu()->actions()), QStringLiteral("&Import|&Nagraj|&Minimalizuj do Paska zadań"));
    EXPECT_EQ(itemsOf(menus[2]->menu()->actions()), QStringLiteral("&Ustawienia"));
    EXPECT_EQ(itemsOf(menus[3]->menu()->actions()), QStringLiteral("&Pomoc|-|&O programie"));
    EXPECT_EQ(form->acClose->toolTip(), QStringLiteral("Zamknij okno"));

    // The tool bar shows the captions without accelerators; "Otwórz" is a
    // drop-down of the three open actions.
    QStringList bar;
    for (QAction *a : form->JvToolBar1->actions()) {
        if (a->isSeparator()) {
            bar << QStringLiteral("-");
            continue;
        }
        auto *button = qobject_cast<QToolButton *>(form->JvToolBar1->widgetForAction(a));
        ASSERT_NE(button, nullptr);
        bar << button->text();
        EXPECT_GE(button->width(), 95);
        EXPECT_GE(button->height(), 60);
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    }
    EXPECT_EQ(bar.join(QLatin1Char('|')),
              QStringLiteral("Nowy|Import|Otwórz|Zapisz|-|Drukuj|Podgląd wydruku|-|Nagraj|-|Ustawienia"));
    EXPECT_EQ(itemsOf(form->OpenToolButton->menu()->actions()),
              QStringLiteral("&Otwórz katalog kopii elektronicznej|O&twórz katalog pamięci fiskalnej|Otwó&rz"));

    // One action per command: the menu and the tool bar hold the same objects.
    EXPECT_TRUE(form->JvToolBar1->actions().contains(form->acImport));
    EXPECT_TRUE(menus[1]->menu()->actions().contains(form->acImport));

    // The standard window actions exist, disabled and on no bar.
    for (QAction *a : {form->WindowClose1, form->WindowCascade1, form->WindowArrange1})
        EXPECT_FALSE(a->isEnabled());

    // Three status panels, empty.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(form->statusPanelText(i).isEmpty());
}

// "Zamknij" ends the program whatever is open inside the main window, and is
// never greyed, so a keyboard can always end it; Alt+F4 is its key, also on a
// display where no window manager takes that key.
TEST_F(MainFormTest, CloseEndsTheProgramWithOrWithoutWindowsInside)
{
    QSignalSpy closed(form.get(), &TZELKBMainForm::closed);
    EXPECT_TRUE(form->acClose->isEnabled());
    EXPECT_EQ(form->acClose->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
    QPointer<QWidget> first = new QWidget;
    QMdiSubWindow *sub1 = form->addChildWindow(first);
    form->mdiArea()->setActiveSubWindow(sub1);
    EXPECT_TRUE(form->acClose->isEnabled());
    // Children free themselves when closed; with none left "Zamknij" still works.
    sub1->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(form->mdiArea()->activeSubWindow(), nullptr);
    EXPECT_TRUE(form->acClose->isEnabled());

    // Alt+F4 while a field of a window inside has the keys.
    auto *edit = new QLineEdit;
    form->mdiArea()->setActiveSubWindow(form->addChildWindow(edit));
    QApplication::setActiveWindow(form.get());
    edit->setFocus();
    ASSERT_TRUE(pressKey(form.get(), Qt::Key_F4, Qt::AltModifier));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(edit->text().isEmpty());
}

// Ctrl+F4 closes the window inside the main window that has the keys, never
// the program, and the window's own menu shows the key; Ctrl+F6 and
// Ctrl+Shift+F6 go to the next and the previous one, also from a window whose
// own Ctrl+Tab switches its tabs.
TEST_F(MainFormTest, ChildWindowsAreClosedAndChangedByKeys)
{
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(waitForTheKeys(form.get()));
    auto *printouts = new TZELKBPrinoutsForm;
    QList<QMdiSubWindow *> subs{form->addChildWindow(printouts)};
    QList<QPointer<QLineEdit>> edits{nullptr};
    for (int i = 1; i < 3; ++i) {
        auto *edit = new QLineEdit;
        edits << edit;
        subs << form->addChildWindow(edit);
    }
    form->mdiArea()->setActiveSubWindow(subs[0]);
    const auto closeItem = [](QMdiSubWindow *sub) -> QAction * {
        for (QAction *a : sub->systemMenu()->actions())
            if (a->shortcuts().contains(QKeySequence(QKeySequence::Close)))
                return a;
        return nullptr;
    };
    ASSERT_NE(closeItem(subs[0]), nullptr);
    EXPECT_EQ(closeItem(subs[0])->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F4)) << "the menu shows Ctrl+F4";
    printouts->JvDBGrid1->setFocus();
    const auto keysTo = [&](int key, Qt::KeyboardModifiers mods) {
        EXPECT_TRUE(pressKey(form.get(), key, mods));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return form->mdiArea()->activeSubWindow();
    };
    EXPECT_EQ(keysTo(Qt::Key_F6, Qt::ControlModifier), subs[1]);
    EXPECT_EQ(keysTo(Qt::Key_F6, Qt::ControlModifier), subs[2]);
    EXPECT_EQ(keysTo(Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier), subs[1]);
    EXPECT_EQ(QApplication::focusWidget(), edits[1].data());
    keysTo(Qt::Key_F4, Qt::ControlModifier);
    EXPECT_TRUE(edits[1].isNull());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->mdiArea()->subWindowList().size(), 2);
    // The last ones by the key: the program stays.
    keysTo(Qt::Key_F4, Qt::ControlModifier);
    keysTo(Qt::Key_F4, Qt::ControlModifier);
    EXPECT_TRUE(form->mdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(form->isVisible());
}

// The keys as a desktop user expects them in a window inside the main
// window: Esc that closes a menu gives the keys back to the field at once
// (not only a second Esc), and an Alt+letter that names nothing is not typed
// into the field, while the letters that name something still work.
TEST_F(MainFormTest, MenuEscAndAltLettersLeaveTheFieldAsAPersonExpects)
{
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(waitForTheKeys(form.get()));
    auto *printouts = new TZELKBPrinoutsForm;
    form->mdiArea()->setActiveSubWindow(form->addChildWindow(printouts));
    printouts->MainControl->setCurrentWidget(printouts->SearchReceiptTab);
    QLineEdit *field = printouts->SearchPanel->SearchTextEd;
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);

    for (const int menuKey : {Qt::Key_L, Qt::Key_P}) {
        ASSERT_TRUE(pressKey(form.get(), menuKey, Qt::AltModifier));
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, KeysBoundMs));
        ASSERT_TRUE(pressKey(form.get(), Qt::Key_Escape));
        ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, KeysBoundMs));
        // The offscreen platform leaves the activation with the closed menu;
        // a desktop gives it back to the window the menu was opened from.
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }, KeysBoundMs))
            << "the keys stayed with "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    }
    ASSERT_TRUE(typeText(form.get(), QStringLiteral("ab")));
    EXPECT_EQ(field->text(), QStringLiteral("ab"));

    // Letters no menu or control of the window takes.
    const std::pair<int, Qt::KeyboardModifiers> unbound[] = {
        {Qt::Key_Q, Qt::AltModifier}, {Qt::Key_X, Qt::AltModifier}, {Qt::Key_H, Qt::AltModifier | Qt::ShiftModifier},
        {Qt::Key_5, Qt::AltModifier}};
    for (const auto &[key, mods] : unbound)
        ASSERT_TRUE(pressKey(form.get(), key, mods));
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
    EXPECT_EQ(QApplication::focusWidget(), field);
    // "Nu&mer wydruku od" still takes its letter.
    ASSERT_TRUE(pressKey(form.get(), Qt::Key_M, Qt::AltModifier));
    EXPECT_EQ(QApplication::focusWidget(), printouts->SearchPanel->PrintoutNoFromEd);
}

TEST_F(MainFormTest, CloseIsRefusedWhileADeviceOperationRuns)
{
    QSignalSpy closed(form.get(), &TZELKBMainForm::closed);
    auto *readout = new QWidget;
    QMdiSubWindow *readoutSub = form->addChildWindow(readout);
    auto *other = new QWidget;
    QMdiSubWindow *otherSub = form->addChildWindow(other);
    {
        BusyGuard busy(readout, QStringLiteral("odczyt danych"));
        EXPECT_FALSE(form->acImport->isEnabled());
        EXPECT_FALSE(form->acPortSettings->isEnabled());

        // "Zamknij", the window's close box: both refused, and the status bar says why.
        form->acClose->trigger();
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(form->close());
        EXPECT_EQ(closed.count(), 0);
        ASSERT_FALSE(ui.statusTexts().isEmpty());
        EXPECT_TRUE(ui.statusTexts().last().startsWith(QStringLiteral("Trwa odczyt danych:")))
            << ui.statusTexts().last().toStdString();

        // The busy window keeps open too; another child closes as usual.
        EXPECT_FALSE(readoutSub->close());
        EXPECT_TRUE(readout->isVisible());
        EXPECT_TRUE(otherSub->close());
    }
    EXPECT_TRUE(form->acImport->isEnabled());
    EXPECT_TRUE(form->acPortSettings->isEnabled());
    EXPECT_TRUE(readoutSub->close());
    EXPECT_TRUE(form->close());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(MainFormTest, NestedGuardsKeepTheProgramBusyUntilTheLastEnds)
{
    QSignalSpy changes(BusyState::instance(), &BusyState::busyChanged);
    {
        BusyGuard outer(nullptr, QStringLiteral("weryfikacja"));
        {
            BusyGuard inner;
            EXPECT_EQ(BusyGuard::activity(), QStringLiteral("praca z urządzeniem"));
        }
        EXPECT_TRUE(BusyGuard::isBusy());
        EXPECT_EQ(BusyGuard::activity(), QStringLiteral("weryfikacja"));
        EXPECT_FALSE(form->acImport->isEnabled());
    }
    EXPECT_FALSE(BusyGuard::isBusy());
    ASSERT_EQ(changes.count(), 2);
    EXPECT_TRUE(changes[0][0].toBool());
    EXPECT_FALSE(changes[1][0].toBool());
}

TEST_F(MainFormTest, AutomaticDownloadTimer)
{
    // A hand-edited interval outside the dialog's 10..999 s must not make the timer race.
    Config().AutoDownload = true;
    for (auto [configured, expectedMs] : {std::pair{1, 10000}, {0, 10000}, {120, 120000}, {5000, 999000}}) {
        Config().AutoDownloadInteval = configured;
        form->StartAutoDownload();
        EXPECT_TRUE(form->AutoDownloadTimer->isActive());
        EXPECT_EQ(form->AutoDownloadTimer->interval(), expectedMs) << configured;
    }
    // A tick while busy is skipped and the timer armed again.
    {
        BusyGuard busy;
        QMetaObject::invokeMethod(form->AutoDownloadTimer, "timeout", Qt::DirectConnection);
        EXPECT_TRUE(form->AutoDownloadTimer->isActive());
    }
    Config().AutoDownload = false;
    form->StartAutoDownload();
    EXPECT_FALSE(form->AutoDownloadTimer->isActive());
}

namespace {

// What the program writes on its error output while it lives.
class ErrorOutput
{
public:
    ErrorOutput() { s_lines.clear(); m_previous = qInstallMessageHandler(&ErrorOutput::handle); }
    ~ErrorOutput() { qInstallMessageHandler(m_previous); }
    const QStringList &lines() const { return s_lines; }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text) { s_lines << text; }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

// config.xml with values that do not read, at a start: with the automatic
// download on nobody need be at the program (it may have been started at
// log-in to poll), so no box holds the start; the error output, the status
// line and the download's box (F6) say it, the latter until the values are
// confirmed. Without it the box says it before the window shows. The values
// that stood in hold either way, and a link kind other than 1 is no fault.
TEST(MainFormStart, ValuesOfConfigXmlThatDoNotReadNeverHoldAStartThatPolls)
{
    ScopedTestFolders folders;
    TConfig saved{TConfig::NoLoad{}};
    saved.CopyFrom(Config());
    struct Case
    {
        QByteArray attributes;
        QString box;    // part of the box before the window shows; empty: none
        QString status; // the status line after the start; empty: nothing said
        QString f6;     // part of the box F6 brings; empty: F6 brings none
        int stderrLines;
        int timeout, intervalMs; // the values that hold (0: the timer stands)
        int portType = 0;
    };
    const Case cases[] = {
        {"AutoDownload=\"true\" Timeout=\"50\"", {},
         QStringLiteral("Nie wszystkie ustawienia z pliku config.xml dają się odczytać (F6): Timeout; program działa "
                        "z wartościami przyjętymi w ich miejsce."),
         QStringLiteral("Wiersz 3, atrybut „Timeout”: wartość „50” leży poza zakresem od 100 do 3600000; przyjęto 10000."),
         1, 10000, 10000},
        {"AutoDownload=\"true\" AutoDownloadInteval=\"1000\" TCPPort=\"99999999999\"", {},
         QStringLiteral("Nie wszystkie ustawienia z pliku config.xml dają się odczytać (F6): AutoDownloadInteval, "
                        "TCPPort; program działa z wartościami przyjętymi w ich miejsce."),
         QStringLiteral("wartość „1000” leży poza zakresem od 0 do 999; przyjęto 10."), 2, 10000, 10000},
        // A time of day past any date: named, not taken as midnight unsaid.
        {"AutoDownload=\"true\" DownloadAfterEnabled=\"true\" DownloadAfterTime=\"99999999999999999999999\"", {},
         QStringLiteral("Nie wszystkie ustawienia z pliku config.xml dają się odczytać (F6): DownloadAfterTime; "
                        "program działa z wartościami przyjętymi w ich miejsce."),
         QStringLiteral("atrybut „DownloadAfterTime”: wartość „99999999999999999999999” leży poza zakresem od 0 do "
                        "2958465,99999"),
         1, 10000, 10000},
        {"AutoDownload=\"true\" DownloadAfterTime=\"po południu\"", {},
         QStringLiteral("Nie wszystkie ustawienia z pliku config.xml dają się odczytać (F6): DownloadAfterTime; "
                        "program działa z wartościami przyjętymi w ich miejsce."),
         QStringLiteral("atrybut „DownloadAfterTime”: wartość „po południu” nie jest liczbą; przyjęto 00:00:00."), 1,
         10000, 10000},
        {"AutoDownload=\"true\" AutoDownloadInteval=\"60\" PortTypeID=\"2\"", {}, {}, {}, 0, 10000, 60000, 2},
        {"AutoDownload=\"false\" Timeout=\"50\"",
         QStringLiteral("Wiersz 3, atrybut „Timeout”: wartość „50” leży poza zakresem od 100 do 3600000; przyjęto 10000."),
         {}, {}, 1, 10000, 0},
        // The automatic download itself does not read: nothing polls, and a person is told.
        {"AutoDownload=\"tak\" Timeout=\"50\"", QStringLiteral("atrybut „AutoDownload”: wartość „tak”"), {}, {}, 2,
         10000, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attributes.constData());
        {
            QFile f(TConfig::FileName());
            ASSERT_TRUE(QDir().mkpath(QFileInfo(f).absolutePath()));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("<?xml version=\"1.0\"?>\n<Config\n  " + c.attributes + "/>\n");
        }
        HeadlessUi ui;
        ErrorOutput errors;
        ASSERT_TRUE(Config().LoadFromFile(TConfig::FileName()));
        EXPECT_EQ(errors.lines().size(), c.stderrLines) << errors.lines().join(QLatin1Char('\n')).toStdString();
        for (const QString &line : errors.lines())
            EXPECT_TRUE(line.startsWith(QStringLiteral("config.xml: ")) && line.contains(QStringLiteral("wartość")))
                << line.toStdString();
        if (!c.box.isEmpty())
            ui.expectBox(c.box);
        {
            TZELKBMainForm form;
            EXPECT_TRUE(ui.pendingExpectations().isEmpty());
            EXPECT_EQ(ui.boxes().size(), c.box.isEmpty() ? 0 : 1);
            EXPECT_EQ(ui.statusText(), c.status);
            EXPECT_EQ(Config().Timeout, c.timeout);
            EXPECT_EQ(Config().PortTypeID, c.portType);
            EXPECT_EQ(form.AutoDownloadTimer->isActive() ? form.AutoDownloadTimer->interval() : 0, c.intervalMs);
            // F6.
            if (!c.f6.isEmpty())
                ui.expectBox(c.f6);
            form.AutoDownloadBoxAction->trigger();
            EXPECT_TRUE(ui.pendingExpectations().isEmpty());
            EXPECT_EQ(ui.noticesOpened(TZELKBMainForm::AutoDownloadNotice), c.f6.isEmpty() ? 0 : 1);
            if (c.f6.isEmpty())
                continue;
            EXPECT_EQ(ui.standingNotice(TZELKBMainForm::AutoDownloadNotice), Config().LoadError());
            // Confirmed in the settings: nothing more to tell.
            ui.dismissNotice(TZELKBMainForm::AutoDownloadNotice);
            Config().ChosenByUser(Config().UnreadKeys());
            form.AutoDownloadBoxAction->trigger();
            EXPECT_EQ(ui.noticesOpened(TZELKBMainForm::AutoDownloadNotice), 1);
        }
    }
    Config().CopyFrom(saved);
    Config().ChosenByUser(Config().UnreadKeys());
}

TEST_F(MainFormTest, LastFolderDefaultsToTheElectronicCopyData)
{
    EXPECT_TRUE(form->FLastDirOpen.endsWith(QStringLiteral("/Vestrak/CDData"))) << form->FLastDirOpen.toStdString();
    form->FLastDirOpen = QStringLiteral("/srv/odczyty");
    form->SaveSettings();
    EXPECT_EQ(Config().LastDir, QStringLiteral("/srv/odczyty"));
    Config().LastDir.clear();
}

TEST_F(MainFormTest, ActionsWithNothingToActOnDoNothing)
{
    // Save, print and preview act only on a window they know; with none, nothing happens.
    ui.clearBoxes();
    // "Otwórz" and "Otwórz katalog pamięci fiskalnej" whose dialog is cancelled open nothing.
    for (QAction *a : {form->acSave, form->acPrint, form->acPrintPreview, form->acOpen, form->acOpenFMData,
                       form->acOpenECopyData, form->acOpenPort, form->acPort, form->acSelectPort})
        a->trigger();
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST_F(MainFormTest, AboutBoxShowsTheVersion)
{
    TZELKBAboutForm about(form.get());
    EXPECT_EQ(about.ProductLabel->text(), QStringLiteral("VESTRAK Ombrix 2.4.6"));
    EXPECT_EQ(about.TitleLabel->text(), QStringLiteral("Przegladarka wydruków fiskalnych"));
    bool wasShown = false;
    QTimer::singleShot(0, &about, [&] {
        wasShown = about.isVisible() && about.isModal();
        about.accept();
    });
    form->acAbout->trigger();
    EXPECT_TRUE(wasShown);
}

TEST(Guarded, AnErrorOfAHandlerIsShownAndStaysInside)
{
    HeadlessUi ui;
    QAction action(QStringLiteral("Odczyt"));
    int after = 0;
    QObject context;
    connectGuarded(&action, &QAction::triggered, &context, [] { throw Exception(QStringLiteral("Brak portu")); });
    connectGuarded(&action, &QAction::triggered, &context, [&] { ++after; });
    ui.expectBox(QStringLiteral("Brak portu."));
    action.trigger();
    EXPECT_EQ(after, 1); // the next handler still runs
    ASSERT_EQ(ui.boxes().size(), 1);
    EXPECT_EQ(ui.boxes()[0].caption, AppInfo::Title);
    EXPECT_EQ(ui.boxes()[0].icon, MsgIcon::Error);

    ui.expectBox(QStringLiteral("bad_alloc"));
    guarded([] { throw std::bad_alloc(); });
    ui.expectBox(QStringLiteral("Nieznany błąd"));
    guarded([] { throw 42; });
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
}

TEST(Guarded, APrinterLinkErrorShownAsItWasRaisedIsNotShownTwice)
{
    HeadlessUi ui;
    ui.expectBox(QStringLiteral("Błędna komunikacja z drukarką przerwana przez użytkownika"));
    guarded([] { FiscalPrinter::RaiseCommError(QStringLiteral("Błędna komunikacja z drukarką przerwana przez użytkownika")); });
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
    EXPECT_EQ(ui.boxes().size(), 1);
    EXPECT_EQ(ui.boxes()[0].caption, FiscalPrinter::CommErrorCaption);
}

TEST(Guarded, DefaultErrorTextEndsWithAFullStop)
{
    const std::pair<const char16_t *, const char16_t *> cases[] = {
        {u"", u""},
        {u"Brak portu", u"Brak portu."},
        {u"Błąd zapisu.", u"Błąd zapisu."},
        {u"Zmień port !", u"Zmień port !"},
        {u"Błąd (2)", u"Błąd (2)"},
        {u"kod 12", u"kod 12."},
        {u"Przerwano?", u"Przerwano?."}, // '?' sorts above '.'
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(defaultErrorText(QString::fromUtf16(in)), QString::fromUtf16(out));
}

TEST(WindowPlacementTest, MainWindowAndChildComeBackWhereTheyWere)
{
    HeadlessUi ui;
    placementSettings()->remove(QStringLiteral("RODORMainForm"));
    placementSettings()->remove(QStringLiteral("TestChild"));
    const QRect mainRect(40, 30, 700, 500); // inside the screen of the tests
    const QRect childRect(15, 20, 300, 200);
    {
        TZELKBMainForm form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.setGeometry(mainRect);
        auto *child = new QWidget;
        child->setObjectName(QStringLiteral("TestChild"));
        new WindowPlacement(child);
        QMdiSubWindow *sub = form.addChildWindow(child);
        sub->setGeometry(childRect);
        sub->close();
        form.close();
    }
    {
        const auto s = placementSettings();
        EXPECT_TRUE(s->childGroups().contains(QStringLiteral("RODORMainForm")));
        EXPECT_EQ(s->value(QStringLiteral("TestChild/Width")).toInt(), childRect.width());
    }
    TZELKBMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.geometry(), mainRect);
    auto *child = new QWidget;
    child->setObjectName(QStringLiteral("TestChild"));
    new WindowPlacement(child);
    QMdiSubWindow *sub = form.addChildWindow(child);
    EXPECT_EQ(sub->geometry(), childRect);
}
