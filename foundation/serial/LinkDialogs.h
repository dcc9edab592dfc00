#pragma once
// The dialogs of the link set-up are Qt widgets (foundation_widgets); the
// port component and the drivers reach them through these hooks, which the
// program installs at start-up. With nothing installed (headless) a dialog
// counts as cancelled.

#include "foundation/serial/KYXCommDevice.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Edits the port state of `portName` in place; true on OK.
using TCommSetupDialog = std::function<bool(const QString &portName, TKYXCommState &state)>;
void SetCommSetupDialog(TCommSetupDialog dialog);
bool ShowCommSetupDialog(const QString &portName, TKYXCommState &state);

// What the hub channel dialog hands back on OK: the hub port name chosen and
// the texts of its two time-out fields as typed (not checked: the caller
// reads them as numbers and falls back when they are none).
struct THubChannelChoice
{
    QByteArray PortName;
    QString StandardTimeout;
    QString TestTimeout;
};
using THubChannelDialog = std::function<bool(THubChannelChoice &choice)>;
void SetHubChannelDialog(THubChannelDialog dialog);
bool ShowHubChannelDialog(THubChannelChoice &choice);
