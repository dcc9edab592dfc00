#pragma once
// Where the port names the program keeps in its settings live on this machine,
// and which ports are present. "COMn" is the n-th standard serial port
// /dev/ttyS<n-1>, "LPTn" the printer port /dev/lp<n-1>; any other device is
// named by its own path under /dev/ (a USB adapter /dev/ttyUSB0, a
// pseudo-terminal /dev/pts/7).

#include <QList>
#include <QString>

// The device file for a port name: "COM3" -> "/dev/ttyS2", "LPT1" -> "/dev/lp0",
// "/dev/ttyUSB0" as it is. Empty for a name that is none of these.
QString devicePathForPort(const QString &portName);

// True for a clean absolute path below /dev/ (no "..", no doubled or trailing '/').
bool isDevicePath(const QString &name);
// True for the device path of a parallel printer port (/dev/lp0, /dev/usb/lp0).
bool isParallelDevicePath(const QString &path);

// n of a port name "COMn" or "LPTn" (the prefix in any letter case, n plain
// decimal digits); 0 when the name is not the prefix and a positive number.
int portNumber(const QString &portName, QLatin1StringView prefix);

struct PresentPort
{
    QString portName;     // "COM1", "LPT1" or the device path
    QString friendlyName; // what the device says it is, ending in "(" + portName + ")"
    bool parallel = false;
};

// The serial ports of /sys/class/tty that have a driver (standard ports as
// their COM names, others by device path), then the printer ports of
// /sys/class/lp as LPT names. Standard ports come first by number, the rest by
// path. sysClassRoot lets tests point it at a tree of their own.
QList<PresentPort> presentPorts(const QString &sysClassRoot = QStringLiteral("/sys/class"));
