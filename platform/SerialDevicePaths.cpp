/*
 * Maps the COMn and LPTn names kept in settings to device files, and lists the ports present by
 * walking the sysfs class tree. presentPorts reads the tty and lp class directories. It asks each
 * standard UART through its device whether it is real, and names other ttys by their USB product
 * file. It then orders the result. portNumber and isDevicePath are the checks devicePathForPort
 * uses to decide which form a name has.
 */
#include "platform/SerialDevicePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Reads only the first line, bounded in length and trimmed; a missing or unreadable file gives an
// empty string, which callers take as absent.
QString readLine(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readLine(256)).trimmed();
}

bool standardPortAnswers(const QString &devPath)
{
    // Non-blocking so the probe returns at once even without a carrier, and O_NOCTTY so the probe
    // never becomes the process's controlling terminal.
    const int fd = ::open(QFile::encodeName(devPath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct serial_struct ss {};
    // A placeholder with no hardware behind it reports PORT_UNKNOWN; a failed ioctl also counts as
    // absent.
    const bool ok = ::ioctl(fd, TIOCGSERIAL, &ss) == 0 && ss.type != PORT_UNKNOWN;
    ::close(fd);
    return ok;
}

// A product name from the USB device above the tty, if there is one.
QString productName(const QString &deviceLink)
{
    QString dir = QFileInfo(deviceLink).canonicalFilePath();
    // Climbs at most four directories from the resolved device link; the first non-empty product
    // file found wins.
    for (int up = 0; up < 4 && !dir.isEmpty(); ++up) {
        const QString p = readLine(dir + QStringLiteral("/product"));
        if (!p.isEmpty())
            return p;
        dir = QFileInfo(dir).path();
    }
    return {};
}

} // namespace

int portNumber(const QString &portName, QLatin1StringView prefix)
{
    // The bare prefix, or any other start, gives 0; the prefix match ignores case, so "com3" gives
    // 3.
    if (!portName.startsWith(prefix, Qt::CaseInsensitive) || portName.size() == prefix.size())
        return 0;
    int n = 0;
    for (qsizetype i = prefix.size(); i < portName.size(); ++i) {
        const QChar c = portName.at(i);
        // Any non-digit gives 0, and the check before each new digit stops past six digits,
        // keeping n*10 within int: "COM12" goes 1, then 12.
        if (c < QLatin1Char('0') || c > QLatin1Char('9') || n > 99999)
            return 0;
        n = n * 10 + (c.unicode() - '0');
    }
    return n;
}

bool isParallelDevicePath(const QString &path)
{
    return path.startsWith(QLatin1StringView("/dev/lp")) || path.startsWith(QLatin1StringView("/dev/usb/lp"));
}

bool isDevicePath(const QString &name)
{
    // Rejects "/dev/" itself, which names no device.
    if (!name.startsWith(QLatin1StringView("/dev/")) || name.size() <= 5)
        return false;
    // cleanPath removes doubled or trailing '/' and '.' segments, so comparing with the input
    // rejects any name it would change.
    return QDir::cleanPath(name) == name && !name.contains(QLatin1StringView("/../"))
        && !name.endsWith(QLatin1StringView("/.."));
}

QString devicePathForPort(const QString &portName)
{
    // A device path is taken as is; COM and LPT numbers are 1-based, devices 0-based: "COM3" gives
    // n 3 and /dev/ttyS2, while "COM0" falls through to empty.
    if (isDevicePath(portName))
        return portName;
    if (const int n = portNumber(portName, QLatin1StringView("COM")))
        return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    if (const int n = portNumber(portName, QLatin1StringView("LPT")))
        return QStringLiteral("/dev/lp%1").arg(n - 1);
    return {};
}

QList<PresentPort> presentPorts(const QString &sysClassRoot)
{
    QList<PresentPort> standard, others, parallel;
    static const QRegularExpression ttyS(QStringLiteral("^ttyS(\\d+)$"));
    static const QRegularExpression lp(QStringLiteral("^lp(\\d+)$"));

    const QString ttyRoot = sysClassRoot + QStringLiteral("/tty");
    const QStringList ttys = QDir(ttyRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &name : ttys) {
        const QString device = ttyRoot + QLatin1Char('/') + name + QStringLiteral("/device");
        const QFileInfo driver(device + QStringLiteral("/driver"));
        if (!driver.exists())
            continue; // virtual consoles, pseudo-terminals: no device behind them
        const QString driverName = QFileInfo(driver.symLinkTarget()).fileName();
        const QString devPath = QStringLiteral("/dev/") + name;
        const QRegularExpressionMatch m = ttyS.match(name);
        if (m.hasMatch()) {
            // The 8250 driver keeps a placeholder for every possible standard
            // port; only a UART that answers is there (a test tree has none to ask).
            if (sysClassRoot == QLatin1StringView("/sys/class") && !standardPortAnswers(devPath))
                continue;
            // ttyS2 becomes COM3, the inverse of devicePathForPort.
            const QString com = QStringLiteral("COM%1").arg(m.captured(1).toInt() + 1);
            standard.append({com, QStringLiteral("Port szeregowy (%1)").arg(com), false});
            continue;
        }
        // Other ttys are named by their USB product, else by the driver's name, else a generic
        // label; their port name is the device path.
        QString what = productName(device);
        if (what.isEmpty())
            what = driverName.isEmpty() ? QStringLiteral("Port szeregowy") : driverName;
        others.append({devPath, QStringLiteral("%1 (%2)").arg(what, devPath), false});
    }

    const QString lpRoot = sysClassRoot + QStringLiteral("/lp");
    const QStringList lps = QDir(lpRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &name : lps) {
        const QRegularExpressionMatch m = lp.match(name);
        if (!m.hasMatch())
            continue;
        const QString lpt = QStringLiteral("LPT%1").arg(m.captured(1).toInt() + 1);
        parallel.append({lpt, QStringLiteral("Port drukarki (%1)").arg(lpt), true});
    }

    const auto byNumber = [](const PresentPort &a, const PresentPort &b) {
        // mid(3) strips "COM" or "LPT" so ports order by number: COM2 before COM10, which string
        // order would reverse.
        return a.portName.mid(3).toInt() < b.portName.mid(3).toInt();
    };
    std::sort(standard.begin(), standard.end(), byNumber);
    std::sort(parallel.begin(), parallel.end(), byNumber);
    // Plain string order here, so /dev/ttyUSB10 sorts before /dev/ttyUSB2.
    std::sort(others.begin(), others.end(),
              [](const PresentPort &a, const PresentPort &b) { return a.portName < b.portName; });
    return standard + others + parallel;
}
