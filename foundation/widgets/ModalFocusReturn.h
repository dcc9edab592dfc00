#pragma once
// Gives the activation back to the program's window after one of its modal
// windows (a dialog, a box, Qt's own file or print dialog) closes, on an X
// display that has no window manager to do it.
//
// An X server alone does not pass the input focus to another window when the
// focused one goes away: it falls back to the root window. Keys typed then
// still reach the window under the mouse, but no window of the program is
// active, so no shortcut works (no Alt+letter of a button, no menu). A window
// manager, where there is one, picks the next window itself; this class then
// does nothing.
//
// Installed once on the application (main() does it). When a modal window of
// the program is hidden, no window of the program is active right after it,
// and the display's focus is on no window at all (none, the root window, or
// "whichever window is under the mouse"), the activation goes to the modal
// window still open under it, or else to the window the closed one belonged
// to, or else to the main window, and only to one that is shown: a main
// window hidden in the notification area or minimised stays so. A focus on
// another program's window (the user went there while a dialog closed by
// itself) is left where it is.
// Other platforms than X (and the offscreen one of the tests) are left alone.

#include <QObject>
#include <QPointer>
#include <QWidget>

class ModalFocusReturn : public QObject
{
    Q_OBJECT
public:
    explicit ModalFocusReturn(QObject *parent = nullptr);
    ~ModalFocusReturn() override;

    // The window that takes the activation when the closed one belonged to none.
    void setMainWindow(QWidget *w) { m_mainWindow = w; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void giveBack(QPointer<QWidget> owner);

    QPointer<QWidget> m_mainWindow;
};
