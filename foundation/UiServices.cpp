/*
 * Keeps the live Unattended scopes as a stack through one file-level pointer, and routes the boxes
 * and dialogs of UiServices through it: with a scope current, messageBox records the box there and
 * answers without showing anything, and the dialogs come back empty. processEvents hides the
 * scopes while it pumps and keeps the pumped transfer's scope in m_pumpingFor for
 * escapeBreaksTransfer. Scope settings left at -1 or empty are taken from the outer scopes.
 */
#include "foundation/UiServices.h"

#include "platform/Deadline.h"

#include <QGuiApplication>

#include <algorithm>

#include <utility>

namespace {
// Innermost live scope; scopes must be created and destroyed in stack order for the m_outer links
// to hold.
Unattended *g_unattended = nullptr;
} // namespace

Unattended::Unattended() : m_outer(g_unattended)
{
    g_unattended = this;
}

Unattended::~Unattended()
{
    // The outer scope gets this scope's boxes appended after its own, and its held line only if it
    // had none yet.
    g_unattended = m_outer;
    if (m_outer) {
        m_outer->m_boxes += m_boxes;
        if (m_heldLine >= 0)
            m_outer->noteHeldLine(m_heldLine);
    }
}

Unattended *Unattended::current()
{
    return g_unattended;
}

int Unattended::heldWriteLimitMs() const
{
    // -1 means unset and defers to the outer scope; the outermost returns -1 itself.
    if (m_heldWriteLimit >= 0 || !m_outer)
        return m_heldWriteLimit;
    return m_outer->heldWriteLimitMs();
}

void Unattended::noteHeldLine(int heldMs)
{
    // The first held write wins; a negative time is stored as 0, so -1 keeps meaning no held
    // write.
    if (m_heldLine < 0)
        m_heldLine = std::max(heldMs, 0);
}

int Unattended::heldLineMs() const
{
    return m_heldLine;
}

const std::function<void(const QString &)> *Unattended::passingStatus() const
{
    // The innermost function that is set wins; an empty one counts as none.
    for (const Unattended *u = this; u; u = u->m_outer)
        if (u->m_passingStatus)
            return &u->m_passingStatus;
    return nullptr;
}

int Unattended::deviceWaitLimitMs() const
{
    if (m_deviceWaitLimit >= 0)
        return m_deviceWaitLimit;
    // DefaultDeviceWaitLimitMs (600000 ms) applies only when no scope sets a limit.
    return m_outer ? m_outer->deviceWaitLimitMs() : DefaultDeviceWaitLimitMs;
}

void Unattended::breakOff()
{
    m_broken = true;
    ui().cancel().set();
}

class Unattended::Attended
{
public:
    // Clears the current scope for its lifetime so that what the pump runs asks the user as usual;
    // the destructor puts it back even when pump() throws.
    Attended() : m_below(std::exchange(g_unattended, nullptr)) {}
    ~Attended() { g_unattended = m_below; }
    Attended(const Attended &) = delete;
    Attended &operator=(const Attended &) = delete;
    Unattended *below() const { return m_below; }

private:
    Unattended *m_below;
};

void UiServices::processEvents()
{
    const Unattended::Attended attended;
    // Remembers the outer value so that a pump nested in a pump restores the outer transfer's
    // scope.
    Unattended *const outer = std::exchange(m_pumpingFor, attended.below());
    struct Restore
    {
        Unattended *&slot;
        Unattended *value;
        ~Restore() { slot = value; }
    } restore{m_pumpingFor, outer};
    pump();
    // Sets the cancel token again after each pump of a broken-off transfer, so a wait that reset
    // it since breakOff still stops.
    if (attended.below() && attended.below()->m_broken)
        m_cancel.set();
}

UiServices::~UiServices() = default;

int UiServices::messageBox(MsgIcon icon, const QString &caption, const QString &text, MsgButtons buttons,
                           MsgButton defaultButton, MsgButton unattended)
{
    if (Unattended *nobody = Unattended::current()) {
        // Nobody could answer: the box is not shown. One button is a notice,
        // taken as read; a question takes the answer its caller gave for
        // this case, or ends what asked it.
        const unsigned offered = unsigned(buttons);
        int answer = mrNone;
        if (!offered)
            answer = mrOK;
        else if (unattended != mbNone && buttons.testFlag(unattended))
            answer = msgResultOf(unattended);
        else if (!(offered & (offered - 1)))
            answer = msgResultOf(MsgButton(offered));
        // Recorded before the throw, so unanswered questions are kept too, with mrNone.
        nobody->m_boxes.append({icon, caption, text, answer});
        if (answer == mrNone)
            throw EUnattendedQuestion(text);
        return answer;
    }
    const UserWait waiting;
    return showMessageBox(icon, caption, text, buttons, defaultButton);
}

QString UiServices::openFileName(const QString &caption, const QString &dir, const QString &filter)
{
    // With a scope current the result is empty, as if cancelled, and askOpenFileName is not
    // called.
    return Unattended::current() ? QString() : askOpenFileName(caption, dir, filter);
}

QStringList UiServices::openFileNames(const QString &caption, const QString &dir, const QString &filter)
{
    return Unattended::current() ? QStringList() : askOpenFileNames(caption, dir, filter);
}

QString UiServices::saveFileName(const QString &caption, const QString &dir, const QString &filter,
                                 const QString &defaultSuffix)
{
    return Unattended::current() ? QString() : askSaveFileName(caption, dir, filter, defaultSuffix);
}

QString UiServices::folder(const QString &caption, const QString &dir)
{
    return Unattended::current() ? QString() : askFolder(caption, dir);
}

bool UiServices::escapeBreaksTransfer(QObject *receiver) const
{
    // During a pump the pumped transfer's scope counts, although Attended has cleared the current
    // one.
    Unattended *nobody = m_pumpingFor ? m_pumpingFor : Unattended::current();
    // With somebody there, Esc counts whenever a window of the program is active.
    if (!nobody)
        return applicationActive();
    // A key its window leaves unused goes on to that window's parents: the
    // window it was pressed in (the one with the focus) decides, not they.
    if (QObject *focus = QGuiApplication::focusObject())
        for (QObject *p = focus->parent(); p; p = p->parent())
            if (p == receiver)
                return false;
    if (!nobody->m_escapeFilter || !nobody->m_escapeFilter(receiver))
        return false;
    // Marks the scope broken; each later pump then sets the cancel token again.
    nobody->m_broken = true;
    return true;
}

void UiServices::pumpIfDueWithin(int aMs)
{
    // With 30 ms since the last pump, 50 - 30 = 20 ms are left, so aMs 10 returns here and aMs 20
    // pumps.
    if (msUntilPump() > aMs)
        return;
    // The clock starts before the pump, so a pump that re-enters (a slot that
    // waits on a link of its own) does not pump again at once, and again after
    // it: however long the windows take to paint, the transfer gets the next
    // PumpIntervalMs to itself.
    m_sincePump.start();
    processEvents();
    m_sincePump.start();
}

int UiServices::msUntilPump() const
{
    // A timer never started means no pump yet, so a pump is due now.
    if (!m_sincePump.isValid())
        return 0;
    const qint64 left = PumpIntervalMs - m_sincePump.elapsed();
    return left > 0 ? int(left) : 0;
}

int msgResultOf(MsgButton b)
{
    switch (b) {
    case mbOK: return mrOK;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    case mbHelp: return mrHelp;
    case mbClose: return mrClose;
    case mbNone: break;
    }
    return mrNone;
}

MsgButton msgButtonOf(int result)
{
    // Tries each single bit up to mbClose; mrNone or an unknown code gives mbNone.
    for (unsigned bit = 1; bit <= mbClose; bit <<= 1)
        if (msgResultOf(MsgButton(bit)) == result)
            return MsgButton(bit);
    return mbNone;
}

QString msgButtonText(MsgButton b)
{
    switch (b) {
    case mbYes: return QStringLiteral("Tak");
    case mbYesToAll: return QStringLiteral("Tak dla wszystkich");
    case mbOK: return QStringLiteral("OK");
    case mbAll: return QStringLiteral("Wszystkie");
    case mbNo: return QStringLiteral("Nie");
    case mbNoToAll: return QStringLiteral("Nie dla wszystkich");
    case mbAbort: return QStringLiteral("Przerwij");
    case mbRetry: return QStringLiteral("Ponów");
    case mbIgnore: return QStringLiteral("Ignoruj");
    case mbCancel: return QStringLiteral("Anuluj");
    case mbClose: return QStringLiteral("Zamknij");
    case mbHelp: return QStringLiteral("Pomoc");
    case mbNone: break;
    }
    return QString();
}

namespace {

// Used before main() installs the real one (and by tools that run without a
// window): answers with the first button offered, picks no files.
class FallbackUi final : public UiServices
{
public:
    int showMessageBox(MsgIcon, const QString &, const QString &, MsgButtons buttons, MsgButton) override
    {
        // The lowest set bit is the first button; an empty set answers mrOK.
        for (unsigned bit = 1; bit <= mbClose; bit <<= 1)
            if (buttons.testFlag(MsgButton(bit)))
                return msgResultOf(MsgButton(bit));
        return mrOK;
    }
    void showNotice(const QString &, MsgIcon, const QString &, const QString &) override {}
    void closeNotice(const QString &) override {}
    bool noticeStands(const QString &) const override { return false; }
    bool activateNotice(const QString &) override { return false; }
    QString askOpenFileName(const QString &, const QString &, const QString &) override { return {}; }
    QStringList askOpenFileNames(const QString &, const QString &, const QString &) override { return {}; }
    QString askSaveFileName(const QString &, const QString &, const QString &, const QString &) override
    {
        return {};
    }
    QString askFolder(const QString &, const QString &) override { return {}; }
    bool openWithAssociatedProgram(const QString &) override { return false; }
    void setBusy(bool) override {}
    void setStatusText(const QString &) override {}
    void pump() override {}
};

FallbackUi g_fallback;
UiServices *g_ui = nullptr;

} // namespace

UiServices &ui()
{
    return g_ui ? *g_ui : g_fallback;
}

UiServices *setUiServices(UiServices *svc)
{
    UiServices *prev = g_ui;
    g_ui = svc;
    return prev;
}
