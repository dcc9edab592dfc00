#pragma once
// What the electronic-copy download tests share: a printer out of fiscal
// mode holding the sample copy on its link, a folder to store into, and small
// helpers to read what was stored and what was asked.
#include "foundation/Common.h"
#include "printer/PrinterProtocol.h"
#include "tests/emulators/ECopySample.h"
#include "tests/emulators/ECopyServer.h"
#include "tests/printer/PrinterTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace PrinterProtocol;

namespace ecopytest {

inline const QByteArray UN = "ABC1234567890";

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Every byte value, several times over: what the escaping must carry.
inline QByteArray everyByte(int times)
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b += char(i);
    return b.repeated(times);
}

inline QList<FiscalPrinterEmulator::Request> ecopyRequests(const FiscalPrinterEmulator &e)
{
    QList<FiscalPrinterEmulator::Request> out;
    for (const auto &r : e.requests())
        if (r.command == CmdECopy)
            out.append(r);
    return out;
}

struct BigPacketsGuard
{
    bool saved = Config().BigPackets;
    ~BigPacketsGuard() { Config().BigPackets = saved; }
};

// The ENQ status of a printer in and out of fiscal mode.
inline constexpr quint8 kFiscalStatus = 0x68, kNonFiscalStatus = 0x60;

// A printer out of fiscal mode (its daily reports "%4.4d.txt" on drive "1:")
// holding the sample copy (reports 1..3) on the link, and a folder to store into.
struct ECopyRig
{
    explicit ECopyRig(Link link, bool r58 = false) : l(link, r58), server(l.emulator)
    {
        l.emulator.setStatusByte(kNonFiscalStatus);
        loadSampleCopy(server, UN, 1, 3);
        folder = dir.path() + QLatin1Char('/');
    }
    TFPrinter &printer() { return l.printer; }

    ConfigTimeoutGuard timeoutGuard;
    BigPacketsGuard bigGuard;
    PrinterLink l;
    ECopyServer server;
    QTemporaryDir dir;
    QString folder;
};

inline const LinkCase kPlainLinks[] = {{Link::Pty, false}, {Link::Tcp, false}};

} // namespace ecopytest
