#pragma once
// While a read-out, a verification or a disc write runs (synchronously, on
// the GUI thread, pumping messages), the program must not start a second
// device operation inside it nor tear down the windows it works with. The
// code that runs such an operation holds a BusyGuard for its duration:
//   - the automatic-download timer postpones its tick;
//   - closing the main window, or the window the operation belongs to, is
//     refused (the status bar says why);
//   - the main window disables the actions that would open another link.
// Guards nest; the program is busy while at least one is alive.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class BusyGuard
{
public:
    // busyWindow: the window the operation runs in (its close is refused);
    // activity: what runs, in words that fit "Trwa <activity>".
    // A guard made while nobody is at the program (Unattended: the
    // automatic download and the read-out it runs) is a background one: it
    // holds the device link like any other, but the user's own work goes on
    // beside it.
    explicit BusyGuard(QWidget *busyWindow = nullptr, const QString &activity = QString());
    ~BusyGuard();
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

    static bool isBusy();
    // Whether the only operations running are background ones.
    static bool onlyInBackground();
    // For an operation on the device link the user starts: false, with the
    // status line saying why and a beep, while a background operation holds
    // the link (it runs below the window's slot, which cannot wait for it).
    static bool linkFree();
    // What the innermost guard is doing ("praca z urządzeniem" when it said nothing).
    static QString activity();
    // True when closing `w` must be refused now: w holds (or is inside) a
    // busy window of one of the live guards.
    static bool refusesClose(QWidget *w);
    // The status text shown when a close is refused.
    static QString refusalText();
    // Shows refusalText() in the status bar (through ui()) and beeps.
    static void reportRefusedClose();

private:
    class CloseFilter;
    QPointer<QWidget> m_window;
    QString m_activity;
    bool m_background = false;
    CloseFilter *m_filter = nullptr;
    BusyGuard *m_outer;
};

// Tells the windows when the program becomes busy and when it is idle again.
class BusyState : public QObject
{
    Q_OBJECT
public:
    static BusyState *instance();

signals:
    void busyChanged(bool busy);

private:
    using QObject::QObject;
};
