#pragma once
// Byte tables of the printer commands no window sends: each row runs one
// driver operation against the printer emulator over a real link and
// compares the frame the emulator received with the expected command text.

#include "foundation/CodePage.h"
#include "foundation/Config.h"
#include "foundation/Logger.h"
#include "foundation/SeqUtils.h"
#include "printer/PrinterProtocol.h"
#include "tests/printer/PrinterTestSupport.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <vector>

struct CommandRow
{
    const char *name;
    std::function<void(TFPrinter &)> run;
    QByteArray text;     // between ESC 'P' and the checksum
    bool checksum = true;
    bool answered = false; // a query: the printer answers it
};

// The frame as the driver must send it, shown readably on a difference.
inline void expectCommands(PrinterLink &l, const std::vector<CommandRow> &rows)
{
    for (const CommandRow &row : rows) {
        l.emulator.clearRequests();
        row.run(l.printer);
        ASSERT_TRUE(waitForRequests(l.emulator, 1)) << row.name << ": nothing reached the printer";
        const FiscalPrinterEmulator::Request r = l.emulator.requests().last();
        EXPECT_EQ(SeqUtils::DecodedSequence(r.raw),
                  SeqUtils::DecodedSequence(PrinterProtocol::frame(row.text, row.checksum)))
            << row.name;
        if (!row.answered) {
            EXPECT_EQ(r.answer, QByteArray()) << row.name << " gets no answer";
        }
        EXPECT_EQ(l.emulator.requestCount(), 1) << row.name;
    }
}

// Optional line lists of the commands.
inline QList<QString> lines(std::initializer_list<const char *> l)
{
    QList<QString> out;
    for (const char *s : l)
        out << QString::fromUtf8(s);
    return out;
}

// Windows-1250 bytes of a UTF-8 literal.
inline QByteArray cp(const char *utf8)
{
    return toCp1250(QString::fromUtf8(utf8));
}

// Runs f with both optional names set ("KASA 1" and "JANEK Ż", which the
// printer's code page makes "JANEK \xa1").
inline void withNames(TFPrinter &p, const std::function<void()> &f)
{
    p.SetOptionalCashName("KASA 1");
    p.SetOptionalCashierName(cp("JANEK Ż"));
    f();
    p.SetOptionalCashName({});
    p.SetOptionalCashierName({});
}

inline QByteArray repeat(const QByteArray &s, int n)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// What the transmission log holds of the commands `run` sends on link `l`
// (`count` requests in all).
inline QByteArray loggedWhile(PrinterLink &l, int count, const std::function<void()> &run)
{
    QTemporaryDir dir;
    const QString savedFolder = Config().LogFolder;
    Config().LogFolder = dir.path();
    l.emulator.clearRequests();
    Logger().Start();
    EXPECT_TRUE(Logger().isActive());
    run();
    EXPECT_TRUE(waitForRequests(l.emulator, count));
    const QString logName = Logger().FileName();
    Logger().Stop();
    Config().LogFolder = savedFolder;
    QFile f(logName);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Where the table runs: a pseudo-terminal and TCP, each plain and in R58 packets.
class CommandLinks : public ::testing::TestWithParam<LinkCase>
{
};
