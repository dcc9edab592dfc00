#pragma once
// Which window inside the main window's workspace becomes active when the
// active one closes: the window it was opened from (a preview's read-out),
// else the one that was active before it. Left to itself the workspace hands
// the keys to whichever window comes next in the focus chain, so the next
// Drukuj, Zapisz or Podgląd wydruku would act on a read-out the user did not
// choose. Created by the main window for its workspace, owned by it.

#include <QObject>
#include <QPointer>

class QMdiArea;
class QMdiSubWindow;
class QWidget;

class WorkspaceActivation : public QObject
{
public:
    explicit WorkspaceActivation(QMdiArea *area);

    // `child`, the content of a window inside a workspace, was opened from
    // `source` (a widget inside another window of it): while that window is
    // open, it is the one to become active when `child`'s window closes.
    static void setOpenedFrom(QWidget *child, QWidget *source);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMdiSubWindow *windowToActivateAfter(QMdiSubWindow *closing) const;

    QMdiArea *m_area;
    // Between the close of the active window and its hiding, the window
    // that takes over (the focus moves elsewhere on the way).
    QPointer<QMdiSubWindow> m_closing, m_next;
};
