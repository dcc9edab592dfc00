#include "app/MainForm.h"

#include "app/AboutForm.h"
#include "app/AppInfo.h"
#include "app/BurnForm.h"
#include "app/BusyGuard.h"
#include "app/ConfirmedSettings.h"
#include "app/DailyReportVerifyForm.h"
#include "app/FileChoice.h"
#include "app/Guarded.h"
#include "app/HelpService.h"
#include "app/KeyboardAccess.h"
#include "app/LinkAdvice.h"
#include "app/PrinoutsForm.h"
#include "app/SelectSourceForm.h"
#include "app/MyPreviewForm.h"
#include "app/NewForm.h"
#include "app/PrintActions.h"
#include "app/ReceiptVerifyForm.h"
#include "app/SettingsForm.h"
#include "app/StagedFolder.h"
#include "app/StatusPanel.h"
#include "app/TextViewForm.h"
#include "app/WindowPlacement.h"
#include "app/WorkspaceActivation.h"
#include "cashregister/RuvikDevice.h"
#include "foundation/CodePage.h"
#include "foundation/Config.h"
#include "foundation/Delphi.h"
#include "foundation/Logger.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/UiServices.h"
#include "printer/FPrinter.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QResizeEvent>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

TZELKBMainForm *RODORMainForm = nullptr;

namespace {
const QString kMainHelpKeyword = QStringLiteral("O programie");
const QSize kClientSize(927, 552);
const QSize kToolButtonSize(95, 60);

// The line speeds the settings keep; any other speed is left as it is.
const std::pair<int, TKYXCommBaudRate> kSpeeds[] = {
    {9600, cbr9600},   {14400, cbr14400}, {19200, cbr19200},   {38400, cbr38400},
    {56000, cbr56000}, {57600, cbr57600}, {115200, cbr115200},
};
} // namespace

bool portSpeedToRate(int speed, TKYXCommBaudRate *rate)
{
    for (const auto &[value, r] : kSpeeds)
        if (value == speed) {
            *rate = r;
            return true;
        }
    return false;
}

bool rateToPortSpeed(TKYXCommBaudRate rate, int *speed)
{
    for (const auto &[value, r] : kSpeeds)
        if (r == rate) {
            *speed = value;
            return true;
        }
    return false;
}

QString TZELKBMainForm::openDialogFilter()
{
    return QStringLiteral("Pliki raportów (*.fp3);;Pliki paragonów (*.rcp);;Pliki raportów dobowych (*.drp);;"
                          "Zrzuty kopii elektronicznej (*.dmp);;Pliki bloków kopii elektronicznej (*.ecb);;"
                          "Plik tekstowy (*.txt);;Wszystkie Pliki (*)");
}

QString TZELKBMainForm::openDialogInitialFilter()
{
    return QStringLiteral("Pliki paragonów (*.rcp)");
}

TZELKBMainForm::TZELKBMainForm(QWidget *parent) : QMainWindow(parent)
{
    RODORMainForm = this;
    setObjectName(QStringLiteral("RODORMainForm"));
    setWindowIcon(style()->standardIcon(QStyle::SP_ComputerIcon));

    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setObjectName(QStringLiteral("MdiArea"));
    m_mdiArea->setBackground(palette().brush(QPalette::Dark)); // the workspace colour
    setCentralWidget(m_mdiArea);
    // A child larger than the workspace (a small screen) can still be scrolled to.
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->viewport()->installEventFilter(this);
    new WorkspaceActivation(m_mdiArea);

    createActions();
    createMenus();
    createToolBar();
    createStatusBar();
    createTray();

    AutoDownloadTimer = new QTimer(this);
    AutoDownloadTimer->setObjectName(QStringLiteral("AutoDownloadTimer"));
    connectGuarded(AutoDownloadTimer, &QTimer::timeout, this, [this] { AutoDownloadTimerTimer(); });
    AutoDownloadStatusTimer = new QTimer(this);
    AutoDownloadStatusTimer->setObjectName(QStringLiteral("AutoDownloadStatusTimer"));
    AutoDownloadStatusTimer->setSingleShot(true);
    connectGuarded(AutoDownloadStatusTimer, &QTimer::timeout, this, [this] { publishAutoDownloadStatus(); });

    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *sub) { giveCloseKeys(sub); });
    connect(BusyState::instance(), &BusyState::busyChanged, this, [this](bool busy) { busyChanged(busy); });
    busyChanged(BusyGuard::isBusy());

    // Centred on the screen, unless a stored placement says otherwise.
    resize(kClientSize);
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    m_placement = new WindowPlacement(this);
    m_placement->restore();

    // Creation.
    setWindowTitle(AppInfo::ProductLine());
    FAutoDownloadForm = nullptr;
    // What read-outs of a run that ended abruptly left half-made beside the
    // device folders goes now, not only at the next read-out of each device.
    for (const QString &folders : {QString(GetDataPath() + QStringLiteral("FMData")),
                                   QString(GetDataPath() + QStringLiteral("CDData")), Config().Directory})
        TStagedFolder::removeLeftovers(folders);
    HelpService::setKeyword(this, kMainHelpKeyword);
    HelpService::install(this);
    refuseAltKeysThatNameNothing(QCoreApplication::instance());
    FPrinter().SetPortName(Config().PortName.toLocal8Bit());
    FLastDirOpen = Config().LastDir;
    TKYXCommBaudRate rate;
    if (portSpeedToRate(Config().PortSpeed, &rate))
        FPrinter().COMPort().SetBaudRate(rate);
    tellSettingsNotRead();
    // The link the settings name; a link that cannot be opened is reported
    // and the program starts all the same. With the automatic download on,
    // a TCP link is tried at start as well: the settings dialog leaves the
    // port name empty for it, and a device that cannot be reached is then
    // told at once rather than at the first tick.
    if (!FPrinter().PortName().isEmpty() || (Config().AutoDownload && Config().PortTypeID == 1))
        openPortAtStart();
    if (FLastDirOpen.isEmpty())
        FLastDirOpen = GetDataPath() + QStringLiteral("CDData");
    if (Config().AutoDownload)
        StartAutoDownload();

    setOpenPortService(this);
}

TZELKBMainForm::~TZELKBMainForm()
{
    // The child windows go after this destructor, with the widget; what they
    // signal on their way (the MDI area's last activation) must not reach a
    // main window that is no longer one.
    disconnect(m_mdiArea, nullptr, this, nullptr);
    disconnect(BusyState::instance(), nullptr, this, nullptr);
    if (openPortService() == this)
        setOpenPortService(nullptr);
    HelpService::install(nullptr);
    guarded([this] { SaveSettings(); });
    if (RODORMainForm == this)
        RODORMainForm = nullptr;
}

void TZELKBMainForm::tellSettingsNotRead()
{
    const QString said = Config().LoadError();
    if (said.isEmpty())
        return;
    if (!Config().AutoDownload) {
        // Somebody started the program to work with it: the box says it
        // before the window shows.
        ui().messageBox(MsgIcon::Warning, QStringLiteral("Uwaga"), said, mbOK);
        return;
    }
    // The program may have been started at log-in to poll with nobody at
    // it: no box may hold the start. The error output has said it value by
    // value; the status line says it until the first tick, the download's
    // box (F6) for as long as it holds.
    FSettingsNote = true;
    // The key to the box opens the line, so that a narrow line cuts the
    // names of the values, not the way to what they are; after the first
    // tick a short pointer ends every line while the values stand unconfirmed.
    const QStringList keys = Config().UnreadKeys();
    AutoDownloadLine line;
    line.settingsSaid = true;
    if (keys.isEmpty()) {
        line.head = QStringLiteral("Nie można odczytać ustawień z pliku config.xml (F6).");
    } else {
        line.head = QStringLiteral("Nie wszystkie ustawienia z pliku config.xml dają się odczytać (F6): ");
        line.cause = QStringLiteral("%1; program działa z wartościami przyjętymi w ich miejsce.")
                         .arg(keys.join(QStringLiteral(", ")));
    }
    setAutoDownloadStatus(line);
}

QAction *TZELKBMainForm::makeAction(const char *name, const QString &text, void (TZELKBMainForm::*handler)())
{
    auto *a = new QAction(text, this);
    a->setObjectName(QLatin1String(name));
    if (handler)
        connectGuarded(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return a;
}

void TZELKBMainForm::createActions()
{
    QStyle *st = style();
    acNew = makeAction("acNew", QStringLiteral("&Nowy"), &TZELKBMainForm::acNewExecute);
    acNew->setIcon(st->standardIcon(QStyle::SP_FileIcon));
    acOpen = makeAction("acOpen", QStringLiteral("Otwó&rz"), &TZELKBMainForm::acOpenExecute);
    acOpen->setIcon(st->standardIcon(QStyle::SP_DialogOpenButton));
    acOpenECopyData = makeAction("acOpenECopyData", QStringLiteral("&Otwórz katalog kopii elektronicznej"),
                                 &TZELKBMainForm::acOpenECopyDataExecute);
    acOpenECopyData->setIconText(QStringLiteral("Otwórz KE"));
    acOpenECopyData->setIcon(st->standardIcon(QStyle::SP_DirOpenIcon));
    acOpenFMData = makeAction("acOpenFMData", QStringLiteral("O&twórz katalog pamięci fiskalnej"),
                              &TZELKBMainForm::acOpenFMDataExecute);
    acOpenFMData->setIcon(st->standardIcon(QStyle::SP_DirIcon));
    acSave = makeAction("acSave", QStringLiteral("&Zapisz"), &TZELKBMainForm::acSaveExecute);
    acSave->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));
    acPrint = makeAction("acPrint", QStringLiteral("&Drukuj"), &TZELKBMainForm::acPrintExecute);
    acPrint->setIcon(QIcon::fromTheme(QStringLiteral("document-print"), st->standardIcon(QStyle::SP_FileDialogListView)));
    acPrintPreview =
        makeAction("acPrintPreview", QStringLiteral("&Podgląd wydruku"), &TZELKBMainForm::acPrintPreviewExecute);
    acPrintPreview->setIcon(QIcon::fromTheme(QStringLiteral("document-print-preview"),
                                             st->standardIcon(QStyle::SP_FileDialogContentsView)));
    acClose = makeAction("acClose", QStringLiteral("Z&amknij"), &TZELKBMainForm::acCloseExecute);
    acClose->setToolTip(QStringLiteral("Zamknij okno"));
    acClose->setStatusTip(QStringLiteral("Zamknij okno"));
    acClose->setIcon(st->standardIcon(QStyle::SP_DialogCloseButton));
    // Ends the program whatever is open inside, so a keyboard can always end
    // it. Alt+F4 is a window manager's key; with none (a bare X session) the
    // program takes it itself. Where a window manager takes it first, it
    // closes the window all the same.
    acClose->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    addAction(acClose);
    // From one window inside the main window to the next (Ctrl+Tab belongs to
    // the tabs of a printouts window), and back.
    NextWindowAction = new QAction(QStringLiteral("Następne okno"), this);
    NextWindowAction->setObjectName(QStringLiteral("NextWindowAction"));
    NextWindowAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F6));
    connectGuarded(NextWindowAction, &QAction::triggered, this, [this] { m_mdiArea->activateNextSubWindow(); });
    addAction(NextWindowAction);
    PreviousWindowAction = new QAction(QStringLiteral("Poprzednie okno"), this);
    PreviousWindowAction->setObjectName(QStringLiteral("PreviousWindowAction"));
    PreviousWindowAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6));
    connectGuarded(PreviousWindowAction, &QAction::triggered, this,
                   [this] { m_mdiArea->activatePreviousSubWindow(); });
    addAction(PreviousWindowAction);
    AutoDownloadBoxAction = new QAction(QStringLiteral("Okno automatycznego pobierania"), this);
    AutoDownloadBoxAction->setObjectName(QStringLiteral("AutoDownloadBoxAction"));
    AutoDownloadBoxAction->setShortcut(QKeySequence(Qt::Key_F6));
    connectGuarded(AutoDownloadBoxAction, &QAction::triggered, this, [this] { bringAutoDownloadBoxForward(); });
    addAction(AutoDownloadBoxAction);
    acImport = makeAction("acImport", QStringLiteral("&Import"), &TZELKBMainForm::acImportExecute);
    acImport->setIcon(st->standardIcon(QStyle::SP_ArrowDown));
    acBurn = makeAction("acBurn", QStringLiteral("&Nagraj"), &TZELKBMainForm::acBurnExecute);
    acBurn->setIcon(st->standardIcon(QStyle::SP_DriveCDIcon));
    acHideForm = makeAction("acHideForm", QStringLiteral("&Minimalizuj do Paska zadań"),
                            &TZELKBMainForm::acHideFormExecute);
    acShow = makeAction("acShow", QStringLiteral("Przywróć"), &TZELKBMainForm::acShowExecute);
    acPortSettings =
        makeAction("acPortSettings", QStringLiteral("&Ustawienia"), &TZELKBMainForm::acPortSettingsExecute);
    acPortSettings->setIcon(st->standardIcon(QStyle::SP_FileDialogDetailedView));
    acHelp = makeAction("acHelp", QStringLiteral("&Pomoc"), &TZELKBMainForm::acHelpExecute);
    acHelp->setIcon(st->standardIcon(QStyle::SP_DialogHelpButton));
    acAbout = makeAction("acAbout", QStringLiteral("&O programie"), &TZELKBMainForm::acAboutExecute);
    acCheckReceipt =
        makeAction("acCheckReceipt", QStringLiteral("Sprawdź paragon"), &TZELKBMainForm::acCheckReceiptExecute);
    acCheckReport = makeAction("acCheckReport", QStringLiteral("Sprawdź raport dobowy"),
                               &TZELKBMainForm::acCheckReportExecute);
    acOpenPort = makeAction("acOpenPort", QStringLiteral("Open"), &TZELKBMainForm::acOpenPortExecute);
    acPort = makeAction("acPort", QStringLiteral("Port"), &TZELKBMainForm::acPortExecute);
    acSelectPort = makeAction("acSelectPort", QStringLiteral("acSelectPort"), &TZELKBMainForm::acSelectPortExecute);

    WindowClose1 = makeAction("WindowClose1", QStringLiteral("&Zamknij"), nullptr);
    WindowCascade1 = makeAction("WindowCascade1", QStringLiteral("&Kaskada"), nullptr);
    WindowTileHorizontal1 = makeAction("WindowTileHorizontal1", QStringLiteral("Sąsiadująco &poziomo"), nullptr);
    WindowTileVertical1 = makeAction("WindowTileVertical1", QStringLiteral("Sąsiadująco p&ionowo"), nullptr);
    WindowMinimizeAll1 = makeAction("WindowMinimizeAll1", QStringLiteral("&Minimalizuj wszystkie"), nullptr);
    WindowArrange1 = makeAction("WindowArrange1", QStringLiteral("&Uporządkuj"), nullptr);
    for (QAction *a : {WindowClose1, WindowCascade1, WindowTileHorizontal1, WindowTileVertical1, WindowMinimizeAll1,
                       WindowArrange1})
        a->setEnabled(false);
}

void TZELKBMainForm::createMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("ActionMainMenuBar1"));

    QMenu *file = bar->addMenu(QStringLiteral("P&lik"));
    file->setObjectName(QStringLiteral("MenuPlik"));
    file->addAction(acNew);
    file->addAction(acOpen);
    file->addAction(acOpenECopyData);
    file->addAction(acOpenFMData);
    file->addAction(acSave);
    file->addSeparator();
    file->addAction(acPrint);
    file->addAction(acPrintPreview);
    file->addSeparator();
    file->addAction(acClose);

    QMenu *functions = bar->addMenu(QStringLiteral("&Funkcje"));
    functions->setObjectName(QStringLiteral("MenuFunkcje"));
    functions->addAction(acImport);
    functions->addAction(acBurn);
    functions->addAction(acHideForm);

    QMenu *tools = bar->addMenu(QStringLiteral("&Narzędzia"));
    tools->setObjectName(QStringLiteral("MenuNarzedzia"));
    tools->addAction(acPortSettings);

    QMenu *help = bar->addMenu(QStringLiteral("&Pomoc"));
    help->setObjectName(QStringLiteral("MenuPomoc"));
    help->addAction(acHelp);
    help->addSeparator();
    help->addAction(acAbout);
    leaveMenuBarOnEsc(bar);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    PopupMenu->addAction(acOpenECopyData);
    PopupMenu->addAction(acOpenFMData);
    PopupMenu->addAction(acOpen);
}

void TZELKBMainForm::createToolBar()
{
    JvToolBar1 = addToolBar(QStringLiteral("Narzędzia"));
    JvToolBar1->setObjectName(QStringLiteral("JvToolBar1"));
    JvToolBar1->setMovable(false);
    JvToolBar1->setFloatable(false);
    JvToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    JvToolBar1->setIconSize(QSize(32, 32));
    JvToolBar1->setStyleSheet(QStringLiteral(
        "QToolBar#JvToolBar1 { border: none; padding: 2px;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f7fafc, stop:1 #c9d6e3); }"));

    auto addButton = [this](QAction *a) {
        JvToolBar1->addAction(a);
        if (QWidget *w = JvToolBar1->widgetForAction(a))
            w->setMinimumSize(kToolButtonSize); // wider where the caption needs it
    };
    addButton(acNew);
    addButton(acImport);

    OpenToolButton = new QToolButton(JvToolBar1);
    OpenToolButton->setObjectName(QStringLiteral("ToolButton6"));
    OpenToolButton->setText(QStringLiteral("Otwórz"));
    OpenToolButton->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    OpenToolButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    OpenToolButton->setIconSize(QSize(32, 32));
    OpenToolButton->setMenu(PopupMenu);
    OpenToolButton->setPopupMode(QToolButton::MenuButtonPopup);
    OpenToolButton->setMinimumSize(kToolButtonSize);
    connectGuarded(OpenToolButton, &QToolButton::clicked, this, [this] { ToolButton6Click(); });
    JvToolBar1->addWidget(OpenToolButton);

    addButton(acSave);
    JvToolBar1->addSeparator();
    addButton(acPrint);
    addButton(acPrintPreview);
    JvToolBar1->addSeparator();
    addButton(acBurn);
    JvToolBar1->addSeparator();
    addButton(acPortSettings);
}

void TZELKBMainForm::createStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    // The first panel takes what the window's width gives: the automatic
    // download's line needs it; the other two take room only while they
    // have a text to show.
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new StatusPanel(bar);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_panels[i]->setMinimumWidth(i == 0 ? 300 : 24);
        bar->addWidget(m_panels[i], i == 0 ? 1 : 0);
        if (i > 0)
            m_panels[i]->hide();
    }
}

void TZELKBMainForm::createTray()
{
    TrayPopup = new QMenu(this);
    TrayPopup->setObjectName(QStringLiteral("TrayPopup"));
    TrayPopup->addAction(acShow);
    TrayIcon = new QSystemTrayIcon(windowIcon(), this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->setToolTip(QStringLiteral("raz"));
    TrayIcon->setContextMenu(TrayPopup);
}

void TZELKBMainForm::setStatusPanelText(int panel, const QString &text)
{
    if (panel < 0 || panel >= 3)
        return;
    // A text the automatic download did not put there (the user's "Zapisano
    // plik: ..."; the same again is said again): it stands a while before
    // the download's line comes.
    if (panel == 0 && !text.isEmpty() && text != FOwnStatusShown) {
        FForeignStatus = text;
        FForeignSince = autoDownloadNow();
    }
    // The automatic download's line gives way part by part (statusLine).
    if (panel == 0 && !text.isEmpty() && text == FAutoDownloadStatus)
        m_panels[0]->setLine(statusLine());
    else
        m_panels[panel]->setWholeText(text);
    if (panel > 0)
        m_panels[panel]->setVisible(!text.isEmpty());
}

QString TZELKBMainForm::statusPanelText(int panel) const
{
    return panel >= 0 && panel < 3 ? m_panels[panel]->wholeText() : QString();
}

QMdiSubWindow *TZELKBMainForm::addChildWindow(QWidget *w)
{
    w->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow *sub = m_mdiArea->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    keepInsideWorkspace(sub);
    return sub;
}

void TZELKBMainForm::keepInsideWorkspace(QMdiSubWindow *sub)
{
    // Before the main window is laid out the workspace has no size to fit.
    const QSize area = m_mdiArea->viewport()->size();
    if (!m_mdiArea->isVisible() || area.isEmpty() || sub->isMaximized() || sub->isMinimized())
        return;
    const QSize least = sub->minimumSizeHint().expandedTo(sub->minimumSize());
    QRect g = sub->geometry();
    g.setSize(g.size().boundedTo(area).expandedTo(least));
    if (g.right() >= area.width())
        g.moveLeft(area.width() - g.width());
    if (g.bottom() >= area.height())
        g.moveTop(area.height() - g.height());
    g.moveTopLeft(QPoint(qMax(0, g.left()), qMax(0, g.top())));
    if (g != sub->geometry())
        sub->setGeometry(g);
}

void TZELKBMainForm::followWorkspace(const QSize &oldSize, const QSize &newSize)
{
    if (!oldSize.isValid() || oldSize.isEmpty() || !newSize.isValid())
        return;
    const int dw = newSize.width() - oldSize.width();
    const int dh = newSize.height() - oldSize.height();
    for (QMdiSubWindow *sub : m_mdiArea->subWindowList()) {
        if (sub->isMaximized() || sub->isMinimized() || !sub->isVisible())
            continue;
        // A window that reached the right or the bottom edge grows and
        // shrinks with the workspace there; every window stays inside it.
        QRect g = sub->geometry();
        if (g.right() >= oldSize.width() - 2)
            g.setWidth(g.width() + dw);
        if (g.bottom() >= oldSize.height() - 2)
            g.setHeight(g.height() + dh);
        if (g != sub->geometry())
            sub->setGeometry(g);
        keepInsideWorkspace(sub);
    }
}

bool TZELKBMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_mdiArea->viewport() && event->type() == QEvent::Resize) {
        const auto *r = static_cast<QResizeEvent *>(event);
        followWorkspace(r->oldSize(), r->size());
    }
    // The dialog the automatic download's ticks wait for closed: from the
    // event loop, once it is no longer the modal one.
    if (watched == FHeldBy.data() && event->type() == QEvent::Hide)
        QTimer::singleShot(0, this, [this] { guarded([this] { autoDownloadReleased(); }); });
    return QMainWindow::eventFilter(watched, event);
}

bool TZELKBMainForm::activateFolderWindow(const QString &folder)
{
    // A stored folder already open is brought to the front, not opened twice.
    const QString wanted = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    for (QMdiSubWindow *sub : m_mdiArea->subWindowList()) {
        auto *form = qobject_cast<TZELKBPrinoutsForm *>(sub->widget());
        // Only windows of stored folders count: a read-out's window is its own.
        if (!form || form->DeviceFolder.isEmpty() || (form->FSourceIndex != FMData && form->FSourceIndex != SDCard))
            continue;
        if (QDir::cleanPath(QFileInfo(form->DeviceFolder).absoluteFilePath()) == wanted) {
            if (sub->isMinimized())
                sub->showNormal();
            m_mdiArea->setActiveSubWindow(sub);
            return true;
        }
    }
    return false;
}

void TZELKBMainForm::giveCloseKeys(QMdiSubWindow *sub)
{
    // A window inside the main window closes by the item "Zamknij" of its own
    // window menu, whose keys are the platform's (Ctrl+W only on a plain X
    // desktop). Ctrl+F4, the desktops' key for closing such a window, comes
    // first, so that the menu shows it; only the active window's item takes it.
    if (!sub || !sub->systemMenu())
        return;
    const QKeySequence ctrlF4(Qt::CTRL | Qt::Key_F4);
    for (QAction *a : sub->systemMenu()->actions()) {
        QList<QKeySequence> keys = a->shortcuts();
        if (keys.isEmpty() || !keys.contains(QKeySequence(QKeySequence::Close)) || keys.first() == ctrlF4)
            continue;
        keys.removeAll(ctrlF4);
        keys.prepend(ctrlF4);
        a->setShortcuts(keys);
    }
}

void TZELKBMainForm::busyChanged(bool busy)
{
    // A running device operation keeps its link: nothing may open another.
    // The automatic download is the exception: Import and Ustawienia break
    // it off and open once it has ended.
    const bool free = !busy || BusyGuard::onlyInBackground();
    acImport->setEnabled(free);
    acPortSettings->setEnabled(free);
    // The user's operation that held the ticks of the automatic download
    // has ended: what they wait for now, or when the next one comes, is
    // said from the event loop (a box of the operation may stand yet).
    if (!busy && FHeldByWork)
        QTimer::singleShot(0, this, [this] { guarded([this] { autoDownloadReleased(); }); });
}

void TZELKBMainForm::closeEvent(QCloseEvent *event)
{
    if (autoDownloadRunning() && BusyGuard::onlyInBackground()) {
        // The automatic download runs below: it is broken off, and the
        // window closes once it has ended.
        event->ignore();
        afterAutoDownload([this] { close(); });
        return;
    }
    if (BusyGuard::isBusy()) {
        // A read-out or verification pumps messages from inside this window's
        // actions; tearing the windows down under it would end in a crash.
        event->ignore();
        BusyGuard::reportRefusedClose();
        return;
    }
    HelpService::closeAll();
    // A standing box of the automatic download goes with the window.
    ui().closeNotice(AutoDownloadNotice);
    event->accept();
    QMainWindow::closeEvent(event);
    emit closed();
}

// ---- Links -------------------------------------------------------------------

bool TZELKBMainForm::OpenPort(const QByteArray &aPortName, bool aPrinter)
{
    TFPrinter &printer = FPrinter();
    TRuvikDevice &cashRegister = RuvikDevice();
    printer.Close(false);
    printer.SetUseTCPConnection(false);
    cashRegister.CloseComPort();
    cashRegister.Disconnect();

    if (Config().PortTypeID == 1) {
        // TCP/IP: the printer connects at once (a failure raises to the
        // caller), the cash register when it next opens its link.
        if (aPrinter) {
            printer.SetIP(toCp1250(Config().TCPHost));
            printer.SetPort(Config().TCPPort);
            printer.SetUseTCPConnection(true);
        } else {
            cashRegister.SetIp(toCp1250(Config().TCPHost));
            cashRegister.SetRemotePort(Config().TCPPort);
            cashRegister.SetDeviceType(dtTcpConnection);
        }
        return false;
    }

    const QByteArray trimmed = Trim(aPortName);
    if (trimmed.isEmpty() || trimmed == "Brak")
        return false;
    printer.SetPortName(aPortName);
    bool result = printer.Open(aPortName, false);
    printer.COMPort().SetRdTimeout(6000);
    printer.COMPort().SetRdByteTimeout(6000);

    // The cash register gets the same port or hub channel.
    if (printer.HubMode()) {
        cashRegister.ChannelName = printer.ChannelName();
        cashRegister.ChannelID = printer.ChannelID();
        cashRegister.SetDeviceType(dtConnectionHub);
    } else {
        cashRegister.SetDeviceType(dtSerialPort);
        cashRegister.Comm.SetPortName(printer.COMPort().PortName());
        cashRegister.Comm.SetBaudRate(printer.COMPort().BaudRate());
    }
    if (!aPrinter) {
        printer.Close(false);
        result = cashRegister.Open(aPortName);
    }
    return result;
}

void TZELKBMainForm::SaveSettings()
{
    TFPrinter &printer = FPrinter();
    Config().PortName = QString::fromLocal8Bit(printer.PortName());
    int speed = 0;
    if (rateToPortSpeed(printer.COMPort().BaudRate(), &speed))
        Config().PortSpeed = speed;
    Config().ChannelID = printer.ChannelID();
    Config().ChannelName = fromCp1250(printer.ChannelName());
    Config().LastDir = FLastDirOpen;
}

bool TZELKBMainForm::CheckConnection()
{
    FPrinter().Close(false);
    RuvikDevice().CloseComPort();
    return true;
}

// ---- Actions -------------------------------------------------------------------

void TZELKBMainForm::acNewExecute()
{
    TZELKBNewForm dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (dialog.GetReceipt())
        addChildWindow(new TZELKBReceiptForm);
    else
        addChildWindow(new TZELKBReportForm);
}

void TZELKBMainForm::acOpenExecute()
{
    const QString name = FileChoice::openFileName(FileChoice::Kind::Open, QStringLiteral("Otwórz"), openDialogFilter());
    if (name.isEmpty())
        return;
    // The window is chosen by the extension alone, in any letter case.
    const QString ext = QFileInfo(name).suffix().toLower();
    if (ext == QLatin1String("fp3")) {
        auto *preview = new TMyPreviewForm(this);
        addChildWindow(preview);
        preview->LoadFromFile(name);
        return;
    }
    if (ext == QLatin1String("rcp")) {
        auto *check = new TZELKBReceiptForm;
        addChildWindow(check);
        check->LoadFromFile(name);
        return;
    }
    if (ext == QLatin1String("drp")) {
        auto *check = new TZELKBReportForm;
        addChildWindow(check);
        check->LoadFromFile(name);
        return;
    }
    if (ext == QLatin1String("dmp") || ext == QLatin1String("ecb")) {
        auto *form = new TZELKBPrinoutsForm;
        addChildWindow(form);
        if (ext == QLatin1String("dmp"))
            form->OpenFile(name);
        else
            form->OpenECBFile(name);
        return;
    }
    auto *viewer = new TZELKBTextViewForm;
    addChildWindow(viewer);
    viewer->LoadFromFile(name);
}

namespace {
// A stored device folder chosen by the user, opened in a new printouts window;
// a path that names the other kind's data folder is refused.
void openStoredFolder(TZELKBMainForm &aMain, const QString &aCaption, QLatin1String aOtherKind,
                      const QString &aRefusal, TSourceTypes aSource)
{
    const QString dir = ui().folder(aCaption, aMain.FLastDirOpen);
    if (dir.isEmpty())
        return;
    aMain.FLastDirOpen = dir;
    if (dir.toUpper().contains(aOtherKind)) {
        ShowError(aRefusal);
        return;
    }
    if (aMain.activateFolderWindow(dir))
        return;
    auto *form = new TZELKBPrinoutsForm;
    aMain.addChildWindow(form);
    form->DeviceFolder = dir;
    form->FSourceIndex = aSource;
    form->OpenData();
}
} // namespace

void TZELKBMainForm::acOpenECopyDataExecute()
{
    openStoredFolder(*this, QStringLiteral("Wybór katalogu kopii elektronicznej"), QLatin1String("FMDATA"),
                     QStringLiteral("To jest katalog z danymi z pamięci fiskalnej"), SDCard);
}

void TZELKBMainForm::acOpenFMDataExecute()
{
    openStoredFolder(*this, QStringLiteral("Wybór katalogu pamięci fiskalnej"), QLatin1String("CDDATA"),
                     QStringLiteral("To jest katalog z danymi kopii elektronicznej"), FMData);
}

void TZELKBMainForm::acSaveExecute()
{
    // Saves only a receipt or daily-report check window or a printouts
    // window when one is the active child; with any other, nothing happens.
    using FileChoice::Kind;
    QMdiSubWindow *sub = m_mdiArea->activeSubWindow();
    QWidget *active = sub ? sub->widget() : nullptr;
    if (auto *receipt = qobject_cast<TZELKBReceiptForm *>(active)) {
        const QString name = FileChoice::saveFileName(Kind::CheckFile, QStringLiteral("Zapisz"), receipt->SuggestedFileName(),
                                                      QStringLiteral("Pliki paragonów (*.rcp)"), QStringLiteral("rcp"));
        if (!name.isEmpty()) {
            receipt->SaveToFile(name);
            FileChoice::announceWritten(name);
        }
        return;
    }
    if (auto *report = qobject_cast<TZELKBReportForm *>(active)) {
        const QString name =
            FileChoice::saveFileName(Kind::CheckFile, QStringLiteral("Zapisz"), report->SuggestedFileName(),
                                     QStringLiteral("Pliki raportów dobowych (*.drp)"), QStringLiteral("drp"));
        if (!name.isEmpty()) {
            report->SaveToFile(name);
            FileChoice::announceWritten(name);
        }
        return;
    }
    auto *form = qobject_cast<TZELKBPrinoutsForm *>(active);
    if (!form)
        return;
    // The search tab has no text to write: say so rather than ask for a name and write nothing.
    if (!TabHasTextToSave(form->ActiveTab())) {
        ShowInfo(NothingToSaveMessage());
        return;
    }
    const QString name = FileChoice::saveFileName(Kind::Text, QStringLiteral("Zapisz"), form->SuggestedFileName(),
                                                  QStringLiteral("Pliki tekstowe (*.txt)"), QStringLiteral("txt"));
    if (name.isEmpty())
        return;
    if (form->SaveToFile(name))
        FileChoice::announceWritten(name);
}

void TZELKBMainForm::acPrintExecute()
{
    // Prints only when the active child is a printable window; otherwise nothing happens.
    PrintPrintable(printableOf(m_mdiArea->activeSubWindow()), FStringList, FReportTitle, this);
}

void TZELKBMainForm::acPrintPreviewExecute()
{
    // Previews only when the active child is a printable window; otherwise nothing happens.
    PreviewPrintable(printableOf(m_mdiArea->activeSubWindow()), this, [this](QWidget *w) { addChildWindow(w); });
}

void TZELKBMainForm::acCloseExecute()
{
    // The main window, and with it the program (refused while a device
    // operation runs). A window inside closes by its own menu or Ctrl+F4.
    close();
}

void TZELKBMainForm::acImportExecute()
{
    if (autoDownloadRunning()) {
        afterAutoDownload([this] { acImportExecute(); });
        return;
    }
    // The device links stay as the wizard's read-out left them.
    TZELKBSelectSourceForm wizard(this);
    wizard.exec();
}

void TZELKBMainForm::acBurnExecute()
{
    TZELKBBurnForm form(this);
    form.exec();
}

void TZELKBMainForm::acHideFormExecute()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Without a notification area a hidden window could not be brought back.
        showMinimized();
        return;
    }
    TrayIcon->show();
    hide();
    if (Config().AutoDownload)
        StartAutoDownload();
}

void TZELKBMainForm::acShowExecute()
{
    show();
    TrayIcon->hide();
}

void TZELKBMainForm::acPortSettingsExecute()
{
    if (autoDownloadRunning()) {
        afterAutoDownload([this] { acPortSettingsExecute(); });
        return;
    }
    // The automatic download is armed whatever came of the dialog and of the
    // link: a device that is off now is read once it is back, not only after
    // the settings are confirmed again.
    const auto rearm = [this] {
        if (Config().AutoDownload)
            StartAutoDownload();
    };
    if (RODORSettingsForm && RODORSettingsForm->ShowConfig()) {
        SaveSettings();
        // From now on these are the settings saved at exit.
        ConfirmedSettings::confirm(Config());
        try {
            // A device that cannot be reached: its box says what to check,
            // as a read-out's does.
            LinkAdvice::awaitFirstAnswer(nullptr, [this] { OpenPort(FPrinter().PortName(), true); });
        } catch (...) {
            rearm();
            throw;
        }
    }
    rearm();
}

void TZELKBMainForm::acHelpExecute()
{
    HelpService::request(kMainHelpKeyword);
}

void TZELKBMainForm::acAboutExecute()
{
    if (RODORAboutForm)
        RODORAboutForm->exec();
}

void TZELKBMainForm::acCheckReceiptExecute()
{
    addChildWindow(new TZELKBReceiptForm);
}

void TZELKBMainForm::acCheckReportExecute()
{
    addChildWindow(new TZELKBReportForm);
}

void TZELKBMainForm::acOpenPortExecute() {}

void TZELKBMainForm::acPortExecute() {}

void TZELKBMainForm::acSelectPortExecute()
{
    // It would show the caption of the port item of a port sub-menu that
    // triggered it; no bar shows such a sub-menu, so there is nothing to show.
}

void TZELKBMainForm::ToolButton6Click()
{
    PopupMenu->popup(QCursor::pos());
}
