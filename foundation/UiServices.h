#pragma once
// Everything the program shows or asks of the user passes through UiServices:
// message boxes, questions, file and folder dialogs, opening a file with its
// associated program, the busy cursor, the status text, the Esc key and the
// message pump. The lower subsystems never touch Qt Widgets; main() installs
// the Qt implementation, tests install a headless one that records every box.

#include "foundation/Exceptions.h"

#include <QElapsedTimer>
#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class QObject;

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

// The result code a button gives when pressed, and the button of a result code.
int msgResultOf(MsgButton b);
MsgButton msgButtonOf(int result);
// The Polish text a button carries ("Tak", "Nie", "OK", "Anuluj" ...).
QString msgButtonText(MsgButton b);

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

// A box asked for while nobody was at the program (see Unattended), with the
// answer it was given: mrNone when it was a question nobody could answer.
struct UnattendedBox
{
    MsgIcon icon;
    QString caption;
    QString text;
    int answer;
};

// A question asked while nobody is at the program, whose caller named no
// answer for that case: the operation that asked it ends here, and what is
// stored stays as it was. Its message is the question's text.
class EUnattendedQuestion : public Exception
{
public:
    using Exception::Exception;
};

// Nobody is at the program while one of these lives (the automatic
// download's tick, and the start-up that arms it): no box, question or file
// dialog of any layer waits for a person. messageBox shows nothing and
// answers at once, and what the box said is kept here, so that the one box
// of the automatic download (a box that stands without holding anything up)
// can say it:
//   - a notice (one button) is taken as read;
//   - a question gets the answer its caller gave for nobody there (the
//     `unattended` argument of messageBox): the one that keeps what is
//     stored and goes on where it safely can;
//   - a question without one raises EUnattendedQuestion: the operation that
//     asked ends, and the next attempt asks again.
// A file or folder dialog counts as cancelled. Scopes nest: an inner one
// hands what it kept on to the outer one when it ends. GUI thread only.
class Unattended
{
public:
    Unattended();
    ~Unattended();
    Unattended(const Unattended &) = delete;
    Unattended &operator=(const Unattended &) = delete;

    // The innermost scope alive, or nullptr when somebody is at the program.
    static Unattended *current();

    // The boxes asked for so far, oldest first.
    const QList<UnattendedBox> &boxes() const { return m_boxes; }
    // The boxes asked for after the first aCount are taken back: their caller
    // tells what happened in its own words.
    void forgetBoxesFrom(qsizetype aCount)
    {
        if (aCount >= 0 && aCount < m_boxes.size())
            m_boxes.resize(aCount);
    }

    // Which Esc key presses break the transfer running unattended: those the
    // filter accepts (it gets the object the key went to). Without one, none
    // does: the keys belong to the windows the user works in.
    void setEscapeFilter(std::function<bool(QObject *)> filter) { m_escapeFilter = std::move(filter); }

    // Breaks the transfer off: the cancel key is set now and again at every
    // pump until the scope ends, so that no wait of any layer (each takes
    // one press for one break, and some forget a press made before they
    // began) goes on with it.
    void breakOff();
    bool brokenOff() const { return m_broken; }

    // How long a write to a serial port may go without the device taking
    // a byte of it (it stopped the line with XOFF, or takes nothing) before
    // it ends: nobody is there to press Esc, and the port's own write
    // time-out may be long. -1 (the default) leaves the port's own; an
    // inner scope without one of its own has the outer one's.
    void setHeldWriteLimit(int ms) { m_heldWriteLimit = ms; }
    int heldWriteLimitMs() const;
    // A write that ended at that limit ends the talk with the device for
    // the rest of the scope: nothing more is sent into a line that holds
    // (every later transfer of a port fails at once as held), so the scope
    // waits one limit, not one a command. -1 while no write was held,
    // otherwise how long the held one waited. An inner scope's is its
    // outer one's too.
    void noteHeldLine(int heldMs);
    int heldLineMs() const;

    // While nobody is at the program, where the texts of a wait that lasts
    // go (PassingStatus: a device that holds the line, a register that asks
    // to wait): the caller's own status line; an empty text when the wait
    // is over. Without one (here or in an outer scope) they go nowhere.
    void setPassingStatus(std::function<void(const QString &)> show) { m_passingStatus = std::move(show); }
    const std::function<void(const QString &)> *passingStatus() const;

    // How long a device that keeps asking to wait (the cash register's
    // WACK: it works on a long answer) is waited for in one stretch before
    // the transfer ends: a person would wait as long as it asks, or press
    // Esc. Minutes by default, so that a register gathering a long answer is
    // read; an inner scope without one of its own has the outer one's.
    static constexpr int DefaultDeviceWaitLimitMs = 10 * 60 * 1000;
    void setDeviceWaitLimit(int ms) { m_deviceWaitLimit = ms; }
    int deviceWaitLimitMs() const;

private:
    friend class UiServices;
    // Somebody is at the program while one lives (the pump of a transfer).
    class Attended;
    QList<UnattendedBox> m_boxes;
    std::function<bool(QObject *)> m_escapeFilter;
    bool m_broken = false;
    int m_heldWriteLimit = -1;
    int m_heldLine = -1;
    int m_deviceWaitLimit = -1;
    std::function<void(const QString &)> m_passingStatus;
    Unattended *m_outer;
};

class UiServices
{
public:
    virtual ~UiServices();

    // A modal message box; returns the MsgResult of the button pressed.
    // defaultButton mbNone leaves the first button the default. While it
    // stands the program waits on the user: no link time-out runs (UserWait).
    // unattended: the answer of a question when nobody is at the program
    // (see Unattended); mbNone for a notice, or for a question whose asker
    // must end then.
    int messageBox(MsgIcon icon, const QString &caption, const QString &text, MsgButtons buttons,
                   MsgButton defaultButton = mbNone, MsgButton unattended = mbNone);

    // A box with one OK button that stands without holding the program up:
    // timers and the other windows go on while it is on the screen. The
    // first showNotice of a key opens it; while it stands, a showNotice of
    // the same key replaces its text (never a second box). It goes when the
    // user presses OK (or Esc), or at closeNotice; once gone, the next
    // showNotice opens it again. F1 on it opens help as on a message box
    // with the same text.
    virtual void showNotice(const QString &key, MsgIcon icon, const QString &caption, const QString &text) = 0;
    virtual void closeNotice(const QString &key) = 0;
    // Whether the box of a key stands now.
    virtual bool noticeStands(const QString &key) const = 0;
    // Brings the standing box of a key forward and gives it the keys (the
    // user asked for it); false when none stands.
    virtual bool activateNotice(const QString &key) = 0;

    // File and folder choice; an empty result means the user cancelled.
    // Filters in Qt's form: "Pliki tekstowe (*.txt);;Wszystkie pliki (*)".
    QString openFileName(const QString &caption, const QString &dir, const QString &filter);
    QStringList openFileNames(const QString &caption, const QString &dir, const QString &filter);
    QString saveFileName(const QString &caption, const QString &dir, const QString &filter,
                         const QString &defaultSuffix = QString());
    QString folder(const QString &caption, const QString &dir);

    // Opens a file or folder with the program the desktop associates with it.
    virtual bool openWithAssociatedProgram(const QString &path) = 0;

    // Busy cursor: nested calls count; the cursor returns when the count is 0.
    virtual void setBusy(bool busy) = 0;
    virtual void setStatusText(const QString &text) = 0;
    // What the status line shows now (the last setStatusText).
    virtual QString statusText() const { return {}; }

    // Lets painting and activation through while a synchronous transfer runs.
    // What the pump runs (a key the user pressed, a timer's slot) is done with
    // somebody at the program: an Unattended scope of the transfer below does
    // not reach it.
    void processEvents();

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

    // Whether an Esc key pressed at `receiver` breaks the device transfer
    // that runs: while somebody is at the program, an Esc pressed while one
    // of its windows has the desktop's focus (not one pressed in another
    // program); while nobody is (Unattended), only one its filter accepts,
    // which breaks that transfer off for good (Unattended::breakOff).
    bool escapeBreaksTransfer(QObject *receiver) const;
    // While the pump runs: whether the transfer being pumped runs with
    // nobody at the program.
    bool pumpingUnattended() const { return m_pumpingFor != nullptr; }
    // The scope of that transfer (its status line: passingStatus()), or nullptr.
    Unattended *pumpingFor() const { return m_pumpingFor; }

protected:
    // Shows the box of messageBox.
    virtual int showMessageBox(MsgIcon icon, const QString &caption, const QString &text, MsgButtons buttons,
                               MsgButton defaultButton) = 0;
    // Show the dialogs of openFileName, openFileNames, saveFileName and folder.
    virtual QString askOpenFileName(const QString &caption, const QString &dir, const QString &filter) = 0;
    virtual QStringList askOpenFileNames(const QString &caption, const QString &dir, const QString &filter) = 0;
    virtual QString askSaveFileName(const QString &caption, const QString &dir, const QString &filter,
                                    const QString &defaultSuffix) = 0;
    virtual QString askFolder(const QString &caption, const QString &dir) = 0;
    // Whether one of the program's windows has the desktop's focus.
    virtual bool applicationActive() const { return true; }
    // The pump of processEvents.
    virtual void pump() = 0;

private:
    CancelToken m_cancel;
    QElapsedTimer m_sincePump;
    // The Unattended scope of the transfer being pumped.
    Unattended *m_pumpingFor = nullptr;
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

// The busy cursor of a device transfer. An operation somebody started holds
// one for all of its transfers (a read-out, a verification), so that the one
// of each exchange inside it only counts and nothing is drawn per exchange
// (changing the cursor is a round of requests to the display for every
// window). With nobody at the program (Unattended: the automatic download)
// the cursor is left alone: the windows the user works in beside the
// transfer take their input as usual, and nothing there is to wait for.
class TransferCursor
{
public:
    TransferCursor() : m_shown(Unattended::current() == nullptr)
    {
        if (m_shown)
            ui().setBusy(true);
    }
    ~TransferCursor()
    {
        if (m_shown)
            ui().setBusy(false);
    }
    TransferCursor(const TransferCursor &) = delete;
    TransferCursor &operator=(const TransferCursor &) = delete;

private:
    bool m_shown;
};

// A status-line text that stands while something lasts (a device that holds
// the line, a register that asks to wait). Once it is over, the text that
// stood before is back, unless something else has been shown meanwhile.
// With nobody at the program the text goes where the Unattended scope says
// (its passingStatus(): the automatic download's own line), or nowhere.
class PassingStatus
{
public:
    PassingStatus() = default;
    ~PassingStatus() { clear(); }
    PassingStatus(const PassingStatus &) = delete;
    PassingStatus &operator=(const PassingStatus &) = delete;

    void show(const QString &text)
    {
        if (text == m_shown)
            return;
        if (m_shown.isNull()) {
            m_nobody = Unattended::current();
            if (!m_nobody)
                m_before = ui().statusText();
        }
        m_shown = text;
        if (!m_nobody)
            ui().setStatusText(m_shown);
        else if (const auto *to = m_nobody->passingStatus())
            (*to)(m_shown);
    }
    void clear()
    {
        if (m_shown.isNull())
            return;
        if (!m_nobody) {
            if (ui().statusText() == m_shown)
                ui().setStatusText(m_before);
        } else if (const auto *to = m_nobody->passingStatus()) {
            (*to)(QString());
        }
        m_shown = QString();
    }

private:
    QString m_before, m_shown;
    Unattended *m_nobody = nullptr;
};
