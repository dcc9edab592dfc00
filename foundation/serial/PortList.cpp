/*
 * Builds what the link list offers: present ports filtered by prefix, the fixed hub port names,
 * and a hub check by socket; ExtractPortName takes back the port name of an EnumPorts entry.
 */
#include "foundation/serial/PortList.h"

#include "platform/HubClient.h"
#include "platform/SerialDevicePaths.h"

QStringList HubPortNames()
{
    return {QStringLiteral("VUXCOMMHUB Borsal"), QStringLiteral("VUXCOMMHUB Mirel")};
}

void EnumPorts(const QString &pt, QStringList &R, const QString &sysClassRoot)
{
    for (const PresentPort &p : presentPorts(sysClassRoot)) {
        // Example: pt "COM" and the serial port "/dev/ttyUSB0" fail the prefix test but pass the
        // second one; a parallel port never passes it.
        const bool matches = p.portName.startsWith(pt, Qt::CaseSensitive)
                          || (!p.parallel && pt == QLatin1StringView("COM") && isDevicePath(p.portName));
        if (matches)
            R.append(p.portName + QStringLiteral(" - ") + p.friendlyName);
    }
}

QString ExtractPortName(const QString &aPortDesc)
{
    const qsizetype blank = aPortDesc.indexOf(QLatin1Char(' '));
    return blank < 0 ? aPortDesc : aPortDesc.left(blank);
}

bool IsHubAvailable(const QString &socketPath)
{
    return HubClient::isServiceInstalled(socketPath.isEmpty() ? HubClient::defaultSocketPath() : socketPath);
}
