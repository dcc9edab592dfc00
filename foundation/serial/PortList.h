#pragma once
// What the user picks a device link from: the ports present on the machine,
// the entry of the device communication hub, and the hub port names.

#include <QString>
#include <QStringList>

// The list entry that stands for the hub, and the prefix of every hub port name.
inline const QString HubListEntry = QStringLiteral("VUXCommHub");
inline const QString HubPortPrefix = QStringLiteral("VUXCOMMHUB");
// The hub port names the hub channel dialog offers, in its order.
QStringList HubPortNames();

// Appends to R (not cleared) one entry "port name - friendly name" per present
// port whose port name begins with pt (letter case counting). Serial devices
// known by their path (a USB adapter /dev/ttyUSB0) count as "COM" ports too,
// since that is what the program asks for when it wants serial ports.
// sysClassRoot lets tests point it at a tree of their own.
void EnumPorts(const QString &pt, QStringList &R, const QString &sysClassRoot = QStringLiteral("/sys/class"));

// The port name of a list entry: the text before the first blank, or all of it.
QString ExtractPortName(const QString &aPortDesc);

// Whether the hub service is installed (its socket exists). socketPath empty:
// where the hub client looks by default.
bool IsHubAvailable(const QString &socketPath = QString());
