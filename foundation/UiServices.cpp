#include "foundation/UiServices.h"

#include "platform/Deadline.h"

UiServices::~UiServices() = default;

int UiServices::messageBox(MsgIcon icon, const QString &caption, const QString &text, MsgButtons buttons,
                           MsgButton defaultButton)
{
    const UserWait waiting;
    return showMessageBox(icon, caption, text, buttons, defaultButton);
}

void UiServices::pumpIfDueWithin(int aMs)
{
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

namespace {

// Used before main() installs the real one (and by tools that run without a
// window): answers with the first button offered, picks no files.
class FallbackUi final : public UiServices
{
public:
    int showMessageBox(MsgIcon, const QString &, const QString &, MsgButtons buttons, MsgButton) override
    {
        for (unsigned bit = 1; bit <= mbClose; bit <<= 1)
            if (buttons.testFlag(MsgButton(bit)))
                return msgResultOf(MsgButton(bit));
        return mrOK;
    }
    void showNotice(const QString &, MsgIcon, const QString &, const QString &) override {}
    void closeNotice(const QString &) override {}
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    QStringList openFileNames(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &, const QString &) override { return {}; }
    QString folder(const QString &, const QString &) override { return {}; }
    bool openWithAssociatedProgram(const QString &) override { return false; }
    void setBusy(bool) override {}
    void setStatusText(const QString &) override {}
    void processEvents() override {}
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
