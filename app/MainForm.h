#pragma once
// TZELKBMainForm: the program's MDI main window. It hosts every other window
// as an MDI child or a modal dialog, carries the menu, the tool bar, the
// status bar and the tray icon, keeps the device link settings in step with
// the program settings, and owns OpenPort, the one routine that (re)opens
// the links of both device drivers (the printer driver calls it back through
// OpenPortService before it checks the printer for a verification).
//
// One QAction per command, shared by the menu, the tool bar and the pop-up
// menus; each action's handler runs inside guarded(), so an error is shown
// and never leaves the event loop. A window inside the main window closes
// with Ctrl+F4 (its own window menu shows the key); Ctrl+F6 moves on to the
// next one; F6 brings the automatic download's box forward with the keys.
// "Zamknij" (Alt+F4) ends the program, whatever is open inside.
// While a device operation runs (BusyGuard)
// closing the window is refused and the actions that would open another link
// are disabled.

#include "app/OwedReports.h"
#include "app/StatusPanel.h"
#include "foundation/DateTime.h"
#include "foundation/UiServices.h"
#include "foundation/serial/KYXCommDevice.h"
#include "printer/OpenPortService.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTime>

#include <functional>
#include <vector>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class QToolButton;
class TZELKBPrinoutsForm;
class WindowPlacement;

class TZELKBMainForm : public QMainWindow, public OpenPortService
{
    Q_OBJECT
public:
    explicit TZELKBMainForm(QWidget *parent = nullptr);
    ~TZELKBMainForm() override;

    // Closes both drivers, then opens the printer link (aPrinter true) or the
    // cash-register link on aPortName, or sets the TCP host and port on the
    // wanted driver. Errors of the drivers pass on to the caller.
    bool OpenPort(const QByteArray &aPortName, bool aPrinter) override;
    // Copies the printer link settings and the last folder into Config (no file is written).
    void SaveSettings();
    // Arms the automatic-download timer when Config.AutoDownload is on, else stops it.
    void StartAutoDownload();
    // Closes the printer's main link and the cash register's port; true.
    bool CheckConnection();

    // Adds w as an MDI child that frees itself when closed, and shows it
    // inside the workspace (no larger than the workspace when it can be).
    QMdiSubWindow *addChildWindow(QWidget *w);
    // Moves and shrinks sub into the workspace, down to its minimum size.
    void keepInsideWorkspace(QMdiSubWindow *sub);
    // Brings the printouts window showing this device folder to the front;
    // false when none shows it.
    bool activateFolderWindow(const QString &folder);
    QMdiArea *mdiArea() const { return m_mdiArea; }

    // Text of a status bar panel (0 to 2). A text longer than its panel is
    // shown cut to the panel's width, the whole text as the panel's tool tip;
    // statusPanelText gives the whole text.
    void setStatusPanelText(int panel, const QString &text);
    QString statusPanelText(int panel) const;

    // The placement store of this window (tests).
    WindowPlacement *placement() const { return m_placement; }

    // Actions, named as the handlers and other windows refer to them.
    QAction *acNew, *acOpen, *acOpenECopyData, *acOpenFMData, *acSave, *acPrint, *acPrintPreview, *acClose;
    QAction *acImport, *acBurn, *acHideForm, *acShow, *acPortSettings, *acHelp, *acAbout;
    QAction *acCheckReceipt, *acCheckReport, *acOpenPort, *acPort, *acSelectPort;
    // Ctrl+F6 and Ctrl+Shift+F6: the next and the previous window inside the main window.
    QAction *NextWindowAction, *PreviousWindowAction;
    // F6: the automatic download's box comes forward and takes the keys (it
    // opens again with its last text when the user closed it).
    QAction *AutoDownloadBoxAction;
    // The standard MDI window actions: disabled and on no bar.
    QAction *WindowClose1, *WindowCascade1, *WindowTileHorizontal1, *WindowTileVertical1, *WindowMinimizeAll1,
        *WindowArrange1;

    QMenu *PopupMenu;      // drop-down of the tool bar's "Otwórz" button
    QToolBar *JvToolBar1;  // the tool bar
    QToolButton *OpenToolButton;
    QTimer *AutoDownloadTimer;
    QSystemTrayIcon *TrayIcon;
    QMenu *TrayPopup;

    // The lines and title of the last print job.
    QList<QByteArray> FStringList;
    QString FReportTitle;
    // Folder last chosen in the open-folder actions.
    QString FLastDirOpen;
    // The printouts window of a running automatic download.
    QPointer<QWidget> FAutoDownloadForm;
    // The key of the automatic download's standing error box (UiServices::showNotice).
    static inline const QString AutoDownloadNotice = QStringLiteral("autodownload");
    // The time of day and the date the automatic download goes by (default:
    // the clock and today); tests replace them.
    std::function<QTime()> FClock;
    std::function<QDate()> FToday;
    // How the automatic download ends the program (default: the message loop
    // is asked to end, as after closing the window); tests replace it.
    std::function<void()> FTerminate;
    // The automatic download ended the program ("Zamknij program po
    // odebraniu danych", "Zamknij gdy brak danych"): nobody need be at it
    // while it ends.
    bool endedItself() const { return FEndedItself; }
    // The text of the last tray balloon shown.
    QString FLastBalloonText;
    // Brings the automatic download's line to the status line once a text
    // something else put there has stood long enough (public for the tests).
    QTimer *AutoDownloadStatusTimer;
    // How long a text that something else put on the status line (the
    // user's "Zapisano plik: ...") stands before the automatic download's
    // line takes its place.
    static constexpr int StatusHoldMs = 15000;
    // The time-of-day gate of the automatic download: open when it is off, or
    // from its time of day until midnight.
    static bool AutoDownloadGateOpen(bool aEnabled, TDateTime aGateTime, const QTime &aNow);
    // "Następna próba o HH:mm:ss." for ticks every aSeconds from aNow, the
    // first of them aFirstIn seconds from aNow (-1: aSeconds): the first that
    // the gate lets download ("jutro" when that is past midnight).
    static QString AutoDownloadNextAttempt(int aSeconds, bool aGateEnabled, TDateTime aGateTime, const QTime &aNow,
                                           int aFirstIn = -1);

    // The file filter of the "Otwórz" dialog; the filter selected first.
    static QString openDialogFilter();
    static QString openDialogInitialFilter();

signals:
    // The window was closed (and the close accepted): the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *makeAction(const char *name, const QString &text, void (TZELKBMainForm::*handler)());
    void createActions();
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void createTray();
    void giveCloseKeys(QMdiSubWindow *sub);
    void busyChanged(bool busy);
    // The workspace changed its size: the children that reach its right or
    // bottom edge follow it, and every child stays inside.
    void followWorkspace(const QSize &oldSize, const QSize &newSize);

    // Action handlers.
    void acNewExecute();
    void acOpenExecute();
    void acOpenECopyDataExecute();
    void acOpenFMDataExecute();
    void acSaveExecute();
    void acPrintExecute();
    void acPrintPreviewExecute();
    void acCloseExecute();
    void acImportExecute();
    void acBurnExecute();
    void acHideFormExecute();
    void acShowExecute();
    void acPortSettingsExecute();
    void acHelpExecute();
    void acAboutExecute();
    void acCheckReceiptExecute();
    void acCheckReportExecute();
    void acOpenPortExecute();
    void acPortExecute();
    void acSelectPortExecute();
    void ToolButton6Click();
public:
    // One tick of the automatic-download timer (public for the tests).
    void AutoDownloadTimerTimer();

    // Runs aAction now, or, while an automatic download's tick runs (below
    // the slot that calls this), breaks the tick off and runs the action
    // from the event loop once the tick has ended.
    void afterAutoDownload(std::function<void()> aAction);

private:
    // What the status line and the box say of one tick: when it began and
    // the device it read.
    struct AutoDownloadTick
    {
        QString started;
        QString device;
        // "Automatyczne pobieranie <started>: " that opens its status line.
        QString statusHead() const;
    };
    // One automatic download (the tick's work between disarming and
    // re-arming); names the device in aTick as soon as it gave its number.
    void runAutoDownload(AutoDownloadTick &aTick);
    // What a tick that came to its end says: the status line, and the box
    // with the notices the read-out gave on its way (closed when none came).
    void endAutoDownloadTick(AutoDownloadTick &aTick, const QList<UnattendedBox> &aBoxes);
    // What the tick's download stopped at, passed over and stored of the
    // reports owed, and what its device folder is still owed.
    void takeOwedReports(const TZELKBPrinoutsForm &aForm);
    // OpenPort for the automatic download: a serial port or hub channel that
    // cannot be opened raises LinkAdvice::ENoAnswer (its driver said why), a
    // port another program holds LinkAdvice::EPortHeldElsewhere.
    void openLinkOrRaise(bool aPrinter);
    // What a tick's status line says after its port was held by another program.
    static QString portHeldElsewhereStatus();
    QTime autoDownloadNow() const;
    QDate autoDownloadToday() const;
    // When the next tick that really downloads comes: the timer as armed
    // now, and the time-of-day gate ("jutro" when it is past midnight).
    QString nextAttemptText() const;
    // "Ostatnio zapisano N plików o HH:mm." after a tick stored data (with
    // its date when that was not today); empty before.
    QString lastStoredText() const;
    // What the box says of the reports the device folder is still owed
    // (empty when none): the list, where it is kept, and how to read them.
    // What the device folder is owed, for the box; aExplained: the box
    // says already how owed reports are fetched (a report passed over).
    QString owedReportsText(bool aExplained = false) const;
    // What the tick dropped of the list file (numbers past the device),
    // said once.
    QStringList owedDroppedNotices() const;
    // The close options after a tick: the program ends when they ask it
    // to, naming on the error output and in the transmission log the
    // reports not fetched (the next start asks for them again).
    void endProgramIfAsked(const AutoDownloadTick &aTick);
    void showAutoDownloadBox(MsgIcon aIcon, const QString &aText);
    void closeAutoDownloadBox();
    // What the box and the status line say of a tick (or of the start's
    // link) that failed with aFailure: aOpening heads the box; the box comes
    // up, or only the status line says it when the user closed a box that
    // said the same cause.
    void autoDownloadFailed(const QString &aStarted, const QString &aOpening, const QString &aFailure,
                            const QString &aNext);
    // A tick got through: no failure stands any more.
    void forgetFailures();
    // The status line of the automatic download in its parts, in the order
    // it shows them; a line too long for the status bar gives way as
    // statusLine() says.
    struct AutoDownloadLine
    {
        // What opens it: the tick and what it did, or the failure and its key.
        QString head;
        // The cause of a failure, or what a running tick does now.
        QString cause;
        // The sentence on the next attempt, or on what the ticks wait for
        // (empty: the line names none).
        QString next;
        // The last tick that stored data ("Ostatnio zapisano ...").
        QString stored;
        // The reports still owed ("Raporty zaległe: ... (F6).").
        QString owed;
        // While values of config.xml that did not read at start stand
        // unconfirmed, a pointer to the box that names them (F6); none on
        // the line that says so itself (settingsSaid).
        QString settings;
        bool settingsSaid = false;
        QString text() const;
    };
    // The pointer to what of config.xml did not read, in its forms, the
    // longest first (empty: nothing to point to).
    QStringList settingsPointer() const;
    // The status line of the automatic download. It waits while a text
    // something else put there is younger than StatusHoldMs.
    void setAutoDownloadStatus(const AutoDownloadLine &aLine);
    // A line of aHead and aCause only (a running tick's).
    void setAutoDownloadStatus(const QString &aHead, const QString &aCause = QString());
    // A line that ends a tick: aHead (and aCause), the sentence aNext, then
    // the last stored and the reports still owed.
    AutoDownloadLine endOfTickLine(const QString &aHead, const QString &aCause = QString(),
                                   const QString &aNext = QString()) const;
    // "Raporty zaległe: nr 3 (F6)." while reports are owed, with at most
    // aShown of their numbers; empty otherwise.
    QString owedStatusText(int aShown) const;
    // The status line as the status panel takes it: its parts, the cause
    // cut first, down to what can be read; then the window the ticks wait
    // for gives way (its name, then its kind), the last stored goes, and
    // the reports owed name fewer numbers.
    StatusPanel::Line statusLine() const;
    // Puts the automatic download's line on the status line now, or once
    // the text that stands there has stood long enough.
    void publishAutoDownloadStatus();
    // How much longer the text on the status line stands before the
    // automatic download's line may take its place (0: it may now).
    int statusHeldForMs();
    // A text of the automatic download itself on the status line, at once.
    void showOwnStatus(const QString &aText);
    // What the running tick does now, on the status line.
    void setTickStage(const AutoDownloadTick &aTick, const QString &aStage);
    // The sentence on the next attempt that the box and the status line say
    // is replaced by aSentence (a skipped tick: the ticks wait for a dialog,
    // or the next attempt moved). The status line takes it where it shows
    // the automatic download's line, or, with aStatusLine, also once a text
    // something else put there has stood long enough.
    void sayNextAttempt(const QString &aSentence, bool aStatusLine = false);
    // What the box and the status line say of the next attempt from now on
    // (empty: nothing); no dialog holds the ticks.
    void setNextAttemptSaid(const QString &aSentence);
    // A tick skipped for a modal dialog or box, or for a device operation
    // the user runs: the box and the status line say that the ticks wait
    // for it (the status line only for a window: an operation keeps it for
    // its own texts), until it ends.
    void autoDownloadHeld();
    void autoDownloadReleased();
    void forgetHeldBy();
    // The link's settings as the box's causes were said under them.
    static QString linkSettingsKey();
    // F6.
    void bringAutoDownloadBoxForward();
    // Whether an Esc that goes to aReceiver is meant for the running tick.
    bool escapeMeantForAutoDownload(QObject *aReceiver) const;
    void breakAutoDownload();
    // At start-up with the automatic download on: the link is opened with
    // nobody needing to be there; what failed goes into the download's box.
    void openPortAtStart();
    // At start-up: what of config.xml did not read. In a box before the
    // window shows, or, with the automatic download on (nobody need be at
    // the program), on the status line and in the download's box (F6),
    // where it stays until the values are confirmed in the settings.
    void tellSettingsNotRead();
    // The text of the download's box with what of config.xml still does not
    // read after it (the text alone when nothing is to be told).
    QString withSettingsNote(const QString &aText) const;

    // The scope of the running tick (it is broken off through it); null between ticks.
    Unattended *FAutoDownloadScope = nullptr;
    bool autoDownloadRunning() const { return FAutoDownloadScope != nullptr; }
    std::vector<std::function<void()>> FAfterAutoDownload;
    // What the box and the status line of the automatic download say now
    // (the status line whole, and in its parts).
    QString FAutoDownloadBoxText, FAutoDownloadStatus;
    AutoDownloadLine FStatusLine;
    MsgIcon FAutoDownloadBoxIcon = MsgIcon::Error;
    // The sentence on the next attempt that they say (empty: none).
    QString FNextAttemptSaid;
    // The failures since the last tick that got through: the cause of the
    // last one (one line) and its tick's time; the telling earlier cause,
    // kept in sight while the same failure repeats, and its time.
    QString FFailureCause, FFailureAt, FEarlierCause, FEarlierAt;
    // The causes the box says now (as causeKey gives them): once the user
    // closed it, a failure with one of them goes to the status line only,
    // while the link's settings stay as they were when the box said them.
    QStringList FBoxCauses;
    QString FBoxLink;
    // What the automatic download last put on the status line; a text
    // something else put there, and when it came (the time of day).
    QString FOwnStatusShown, FForeignStatus;
    QTime FForeignSince;
    // The modal dialog the ticks wait for; whether they wait for a device
    // operation the user runs.
    QPointer<QWidget> FHeldBy;
    bool FHeldByWork = false;
    // What the running tick stored, and the last tick that stored data.
    bool FTickNewData = false;
    int FTickNewFiles = 0;
    int FTickReportNotFetched = 0; // the report the tick's download stopped at without it
    QList<int> FTickPassedOver;      // the reports it passed over (now owed)
    QList<int> FTickOwedSaid;        // the reports its notices named as owed from now on
    QList<int> FTickOwedFetched;     // the owed reports it stored
    // What the device folder of the last tick is owed, and the folder.
    QList<int> FOwedReports;
    // Why the last tick did not get the owed reports it asked for (the list
    // keeps it only where the tick's files went in).
    QMap<int, QString> FOwedMissing;
    QStringList FOwedUnread;  // lines of the folder's list the program could not read
    QStringList FOwedUnreadSaid; // those said on the error output already
    QString FOwedListProblem;     // why the list could not be read at all (it is left as it is)
    QString FOwedListProblemSaid; // that said on the error output already
    QString FOwedFolder;
    // The list as it stands (causes, attempts, rests), and what the last
    // tick dropped of it (numbers past the device).
    TOwedReports FOwedState;
    QList<int> FTickOwedDropped;
    QStringList FTickDroppedSaid; // said on the error output already
    int FLastStoredFiles = 0;
    QDateTime FLastStoredAt;

    // The settings of config.xml that did not read at start are told in the
    // download's box (tellSettingsNotRead).
    bool FSettingsNote = false;

    QMdiArea *m_mdiArea;
    StatusPanel *m_panels[3];
    WindowPlacement *m_placement;
    bool FEndedItself = false;
};

// The line speeds the settings keep (9600, 14400, 19200, 38400, 56000,
// 57600, 115200) to the port component's rates and back; false for any other.
bool portSpeedToRate(int speed, TKYXCommBaudRate *rate);
bool rateToPortSpeed(TKYXCommBaudRate rate, int *speed);

// The main window, from its creation to its destruction; nullptr otherwise.
extern TZELKBMainForm *RODORMainForm;
