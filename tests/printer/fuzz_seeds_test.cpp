// The seed inputs of the printer_ecopy_packets fuzz target are what the
// printer emulator sends for a download: the kept corpus under
// tests/fixtures/fuzz/printer_ecopy_packets/ must be what it sends now
// (VX_UPDATE_GOLDEN=1 rewrites it after the packet layout changed).
#include "printer/PrinterProtocol.h"
#include "support/Fixtures.h"
#include "support/FuzzSeeds.h"
#include "tests/emulators/ECopyServer.h"
#include "tests/printer/PrinterTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace PrinterProtocol;

TEST(FuzzSeeds, KeptPacketCorpusIsWhatTheEmulatorSends)
{
    HeadlessUi ui;
    ConfigTimeoutGuard guard;
    PrinterLink l(Link::Tcp, false);
    l.setReplyTimeout(300);
    ECopyServer server(l.emulator);
    QByteArray every;
    for (int i = 0; i < 256; ++i)
        every += char(i);
    server.setReportFile(57, every.repeated(3));
    server.setRootFile("id.txt", "A\rB\x86" "C");
    server.setCache(QByteArray());
    // A gap makes the second pass send the same chunks in hex.
    server.addFault(ECopyServer::Fault::Drop, 1, 4, dfMixed);
    server.addFault(ECopyServer::Fault::BadNumber, 0, 1, 0, "id.txt");
    QTemporaryDir dir;
    QString file;
    l.printer.ECopyGetFileByNo(57, dir.path() + QLatin1Char('/'), true, file, "ABC1234567890", false);
    l.printer.ECopyGetFile("id.txt", dir.filePath(QStringLiteral("id.txt")), QByteArray(), false);
    l.printer.ECopyGetFile("cache.txt", dir.filePath(QStringLiteral("cache.txt")), QByteArray(), true);

    QList<QByteArray> answers;
    for (const auto &r : l.emulator.requests())
        if (r.command == CmdECopy && !r.answer.isEmpty() && !answers.contains(r.answer))
            answers << r.answer;
    ASSERT_GE(answers.size(), 6);
    for (qsizetype i = 0; i < answers.size() && i < 16; ++i)
        checkFuzzSeed("printer_ecopy_packets", QStringLiteral("packet%1").arg(i, 2, 10, QLatin1Char('0')), answers[i]);
}
