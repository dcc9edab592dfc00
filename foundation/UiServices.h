#pragma once
// Everything the program shows or asks of the user passes through UiServices:
// message boxes, questions, file and folder dialogs, opening a file with its
// associated program, the busy cursor, the status text, the Esc key and the
// message pump. The lower subsystems never touch Qt Widgets; main() installs
// the Qt implementation, tests install a headless one that records every box.

#include <QElapsedTimer>
#include <QFlags>
#include <QString>
#include <QStringList>

#include <atomic>

enum class MsgIcon { None, Information, Warning, Error, Question };

// Button codes are the answer numbers of a system message box, so callers can
// pass them on unchanged (1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No).
enum MsgButton : unsigned {
    mbNone = 0,
    mbOK = 1u << 0,
    mbCancel = 1u << 1,
    mbAbort = 1u << 2,
    mbRetry = 1u << 3,
    mbIgnore = 1u << 4,
    mbYes = 1u << 5,
    mbNo = 1u << 6,
    mbAll = 1u << 7,
    mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9,
    mbHelp = 1u << 10,
    mbClose = 1u << 11,
};
Q_DECLARE_FLAGS(MsgButtons, MsgButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(MsgButtons)

enum MsgResult : int {
    mrNone = 0, mrOK = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7,
    mrClose = 8, mrHelp = 9, mrAll = 12, mrNoToAll = 13, mrYesToAll = 14
};

// The result code a button gives when pressed.
int msgResultOf(MsgButton b);

// Set by the Esc key while a device transfer runs; every wait loop polls it.
class CancelToken
{
public:
    bool isSet() const { return m_set.load(std::memory_order_relaxed); }
    void set() { m_set.store(true, std::memory_order_relaxed); }
    void reset() { m_set.store(false, std::memory_order_relaxed); }

private:
    std::atomic<bool> m_set{false};
};

class UiServices
{
public:
    virtual ~UiServices();

    // A modal message box; returns the MsgResult of the button pressed.
    // defaultButton mbNone leaves the first button the default. While it
    // stands the program waits on the user: no link time-out runs (UserWait).
    int messageBox(MsgIcon icon, const QString &caption, const QString &text, MsgButtons buttons,
                   MsgButton defaultButton = mbNone);

    // A box with one OK button that stands without holding the program up:
    // timers and the other windows go on while it is on the screen. The
    // first showNotice of a key opens it; while it stands, a showNotice of
    // the same key replaces its text (never a second box). It goes when the
    // user presses OK (or Esc), or at closeNotice; once gone, the next
    // showNotice opens it again. F1 on it opens help as on a message box
    // with the same text.
    virtual void showNotice(const QString &key, MsgIcon icon, const QString &caption, const QString &text) = 0;
    virtual void closeNotice(const QString &key) = 0;

    // File and folder choice; an empty result means the user cancelled.
    // Filters in Qt's form: "Pliki tekstowe (*.txt);;Wszystkie pliki (*)".
    virtual QString openFileName(const QString &caption, const QString &dir, const QString &filter) = 0;
    virtual QStringList openFileNames(const QString &caption, const QString &dir, const QString &filter) = 0;
    virtual QString saveFileName(const QString &caption, const QString &dir, const QString &filter,
                                 const QString &defaultSuffix = QString()) = 0;
    virtual QString folder(const QString &caption, const QString &dir) = 0;

    // Opens a file or folder with the program the desktop associates with it.
    virtual bool openWithAssociatedProgram(const QString &path) = 0;

    // Busy cursor: nested calls count; the cursor returns when the count is 0.
    virtual void setBusy(bool busy) = 0;
    virtual void setStatusText(const QString &text) = 0;

    // Lets painting and activation through while a synchronous transfer runs.
    virtual void processEvents() = 0;

    // The pump of a transfer: pumps when the last pump through here lies
    // PumpIntervalMs or more back, so a read-out of thousands of quick
    // exchanges keeps the windows live (painted, Esc latched, the status
    // shown) at a bounded rate and never once per exchange. Every wait of a
    // transfer calls it at least every PumpIntervalMs; one clock serves all
    // of them, so two layers waiting in turn do not pump twice as often.
    static constexpr int PumpIntervalMs = 50;
    void pumpIfDue() { pumpIfDueWithin(0); }
    // Pumps now when the next pump is due within aMs: a transfer about to
    // wait that long for the device anyway takes the pump there, where it
    // holds up no byte, rather than when the device's answer has just come.
    void pumpIfDueWithin(int aMs);
    // Milliseconds until the next pump is due (0: due now); a wait sleeps no longer than this between pumps.
    int msUntilPump() const;

    CancelToken &cancel() { return m_cancel; }

protected:
    // Shows the box of messageBox.
    virtual int showMessageBox(MsgIcon icon, const QString &caption, const QString &text, MsgButtons buttons,
                               MsgButton defaultButton) = 0;

private:
    CancelToken m_cancel;
    QElapsedTimer m_sincePump;
};

// The installed implementation. Before anything is installed a silent
// fallback answers every box with its first button and logs nothing.
UiServices &ui();
// Installs svc (not owned; nullptr restores the fallback) and returns the previous one.
UiServices *setUiServices(UiServices *svc);

// RAII busy cursor.
class BusyCursor
{
public:
    BusyCursor() { ui().setBusy(true); }
    ~BusyCursor() { ui().setBusy(false); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};
