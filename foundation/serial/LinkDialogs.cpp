/*
 * Keeps the two dialog hooks in function-local statics, made on first use; each Set call replaces
 * its hook and each Show call runs it.
 */
#include "foundation/serial/LinkDialogs.h"

namespace {
TCommSetupDialog &commSetupDialog()
{
    static TCommSetupDialog d;
    return d;
}
THubChannelDialog &hubChannelDialog()
{
    static THubChannelDialog d;
    return d;
}
} // namespace

void SetCommSetupDialog(TCommSetupDialog dialog)
{
    commSetupDialog() = std::move(dialog);
}

bool ShowCommSetupDialog(const QString &portName, TKYXCommState &state)
{
    // An empty hook tests false, so the state is left as it was and false comes back.
    return commSetupDialog() && commSetupDialog()(portName, state);
}

void SetHubChannelDialog(THubChannelDialog dialog)
{
    hubChannelDialog() = std::move(dialog);
}

bool ShowHubChannelDialog(THubChannelChoice &choice)
{
    return hubChannelDialog() && hubChannelDialog()(choice);
}
