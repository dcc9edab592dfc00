#pragma once
// Gives the activation to the program's window when the main window is shown
// and after one of its modal windows (a dialog, a box, Qt's own file or print
// dialog) or another window that had the keys (the help window) closes, on an
// X display that has no window manager to do it.
//
// An X server alone gives a newly shown window no input focus, and does not
// pass the focus to another window when the focused one goes away: it falls
// back to the root window. Keys typed then still reach the window under the
// mouse, but no window of the program is active, so no shortcut works (no
// Alt+letter of a button, no menu). A window manager, where there is one,
// picks the window itself; this class then does nothing.
//
// Installed once on the application (main() does it, before the main window
// is shown). When the main window is shown, or a window of the program is
// hidden that is modal or was the active one, and right after it no window of
// the program is active and the display's focus is on no window at all (none,
// the root window, or "whichever window is under the mouse"), the activation
// goes to the modal window still open, or else to the window the closed one
// belonged to, or else to the main window, and only to one that is shown: a
// main window hidden in the notification area or minimised stays so. A focus
// on another program's window (the user went there while a dialog closed by
// itself, or before the program's window came up) is left where it is.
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

    // The window that takes the activation when it is shown, and when the
    // closed one belonged to none.
    void setMainWindow(QWidget *w) { m_mainWindow = w; }
    // The window that takes the activation back when `window` closes, if it
    // is still shown then, in place of the one `window` belongs to: the help
    // window goes back to the box that F1 was pressed in.
    static void setReturnTo(QWidget *window, QWidget *to);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void giveBack(QPointer<QWidget> owner);

    QPointer<QWidget> m_mainWindow;
    // The main window was shown and is not on the screen yet.
    bool m_activateWhenExposed = false;
};
