#pragma once
// The Qt implementation of UiServices that main() installs: QMessageBox with
// Polish button texts, QFileDialog, the desktop's associated programs, a
// counted busy cursor, non-modal notice boxes, a status-text signal the main window connects to, and
// the pump of a synchronous device transfer.
//
// processEvents() pumps with an application-wide filter in place: user input
// (mouse, keyboard, wheel, touch, shortcuts, context menus, drag and drop,
// close requests) is dropped, Esc pressed while the application is active
// sets cancel(), and everything else (painting, expose, resize, activation,
// timers) goes through. Boxes shown in the middle of a transfer are outside
// the pump and take input as usual. A transfer nobody started (Unattended:
// the automatic download) takes no input from the user: the windows get it
// as usual, and only an Esc its filter accepts breaks it. A modal dialog
// or a menu with a loop of its own opened from inside the pump holds the
// transfer under it; its time counts against none of the link's time-outs.

#include "foundation/UiServices.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QTimer;

class QtUi : public QObject, public UiServices
{
    Q_OBJECT
public:
    explicit QtUi(QObject *parent = nullptr);
    ~QtUi() override;

    // With nobody at the program, what holds the transfer under the pump
    // (a dialog or menu opened beside the automatic download's tick) is
    // named on the transfer's status line ("czeka na zamknięcie okna
    // „Zapisz jako”.") once it has held it this long (a list that opens
    // without a loop of its own holds nothing and is not named), until the
    // transfer goes on.
    static constexpr int HeldSaidAfterMs = 250;

    // The window boxes and dialogs belong to when no other window is active.
    // A standing box asked for before there was one (at the main window's
    // own start) is given to it.
    void setMainWindow(QWidget *w);
    // The last status text set (the main window shows it once connected).
    QString statusText() const override { return m_status; }

    // A non-modal box belonging to the main window (it goes with it), with
    // a title and a close button only. It stands in the corner of the main
    // window's work area where the window shows least (placeNotice), clear
    // of the status line, and takes no keys from the window the user types
    // in. One asked for before the main window first came on the screen
    // (at its own start) waits for it and comes up above it. It never comes
    // over another program's window: while the user works in another
    // program it waits until they come back to this one (a taskbar marks
    // the program meanwhile). With the main window out of sight (minimised,
    // or hidden in the tray) it stands on its own, so that what it says
    // stays on the screen. A new text places it again (its size follows the
    // text) and brings it forward, again without the keys, while the user
    // works in the program (not over a modal dialog); activateNotice gives
    // it the keys as well.
    void showNotice(const QString &key, MsgIcon icon, const QString &caption, const QString &text) override;
    void closeNotice(const QString &key) override;
    bool noticeStands(const QString &key) const override;
    bool activateNotice(const QString &key) override;
    // The box of a key while it stands, also one that waits for the main window (tests).
    QWidget *notice(const QString &key) const;
    // How long after a standing box with its main window was minimised it
    // is known whether the user minimised it or the main window took it
    // along: a window manager tells of both, and on a busy machine the main
    // window's news may come well after the box's.
    static constexpr int MinimiseWithMainWindowSettlesMs = 2000;
    bool openWithAssociatedProgram(const QString &path) override;
    void setBusy(bool busy) override;
    void setStatusText(const QString &text) override;


protected:
    int showMessageBox(MsgIcon icon, const QString &caption, const QString &text, MsgButtons buttons,
                       MsgButton defaultButton) override;
    QString askOpenFileName(const QString &caption, const QString &dir, const QString &filter) override;
    QStringList askOpenFileNames(const QString &caption, const QString &dir, const QString &filter) override;
    QString askSaveFileName(const QString &caption, const QString &dir, const QString &filter,
                            const QString &defaultSuffix) override;
    QString askFolder(const QString &caption, const QString &dir) override;

public:
    int busyDepth() const { return m_busy; }

signals:
    void statusTextChanged(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void pump() override;
    // Whether one of the program's windows has the desktop's focus (Esc
    // pressed in another program must not break a transfer, a box does not
    // come over another program's window).
    bool applicationActive() const override;
    // The user came back to the program: the boxes that waited for it come up.
    void showNoticesWaitingForTheUser();
    // The main window was minimised, hidden or shown again: the standing
    // boxes stand on their own while it is out of sight, with it otherwise.
    void followMainWindow();

private:
    QWidget *dialogParent() const;
    // Whether a standing box can come up now: the main window came on the screen once.
    bool mainWindowShown() const;
    // The main window is on the screen (neither minimised nor hidden).
    bool mainWindowInSight() const;
    // Shows a box that is not on the screen, or lets it wait for the user.
    void bringUp(QWidget *box);
    // Gives a box to the main window, or lets it stand on its own.
    void attach(QWidget *box, bool toMainWindow);
    // Moves a box to the corner of the main window's work area that shows
    // least, clear of the widget with the keys and of the status line.
    void placeNotice(QWidget *box) const;
    // Shows the boxes that waited for the main window.
    void showWaitingNotices();

    // Sees the main window come on the screen.
    class MainWindowWatch : public QObject
    {
    public:
        explicit MainWindowWatch(QtUi *ui) : m_ui(ui) {}
        bool eventFilter(QObject *watched, QEvent *event) override;

    private:
        QtUi *m_ui;
    };

    // Sees a standing box minimised.
    class NoticeWatch : public QObject
    {
    public:
        explicit NoticeWatch(QtUi *ui) : m_ui(ui) {}
        bool eventFilter(QObject *watched, QEvent *event) override;

    private:
        QtUi *m_ui;
    };

    QPointer<QWidget> m_mainWindow;
    // The main window has been on the screen (shown) since it was set.
    bool m_mainWindowShown = false;
    MainWindowWatch m_mainWindowWatch;
    NoticeWatch m_noticeWatch;
    QHash<QString, QPointer<QWidget>> m_notices;
    // The boxes are to be placed again (the main window moved or changed its size).
    bool m_placing = false;
    QString m_status;
    int m_busy = 0;
    int m_pumping = 0;
    // User waits begun for modal dialogs and menus opened inside the pump.
    int m_heldByDialog = 0;
    QPointer<QWidget> m_modalAtPump;
    void sayHeldBy();
    void heldNoMore();
    QPointer<QWidget> m_heldBy;
    QTimer *m_heldSay = nullptr;
    // The transfer's scope whose line says what holds it (while it does).
    Unattended *m_heldFor = nullptr;
    QString m_heldSaid;
};
