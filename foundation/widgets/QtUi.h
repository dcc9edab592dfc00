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
// opened from inside the pump holds the transfer under it; its time counts
// against none of the link's time-outs.

#include "foundation/UiServices.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QtUi : public QObject, public UiServices
{
    Q_OBJECT
public:
    explicit QtUi(QObject *parent = nullptr);
    ~QtUi() override;

    // The window boxes and dialogs belong to when no other window is active.
    // A standing box shown before there was one (at the main window's own
    // start) is given to it.
    void setMainWindow(QWidget *w);
    // The last status text set (the main window shows it once connected).
    QString statusText() const override { return m_status; }

    // A non-modal box belonging to the main window (it goes with it); shown
    // also while the main window sits hidden in the tray.
    void showNotice(const QString &key, MsgIcon icon, const QString &caption, const QString &text) override;
    void closeNotice(const QString &key) override;
    bool noticeStands(const QString &key) const override;
    // The box of a key while it stands (tests).
    QWidget *notice(const QString &key) const;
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
    // pressed in another program must not break a transfer).
    bool applicationActive() const override;

private:
    QWidget *dialogParent() const;

    QPointer<QWidget> m_mainWindow;
    QHash<QString, QPointer<QWidget>> m_notices;
    QString m_status;
    int m_busy = 0;
    int m_pumping = 0;
    // User waits begun for modal dialogs opened inside the pump.
    int m_heldByDialog = 0;
    QPointer<QWidget> m_modalAtPump;
};
