// Writes the seed inputs of the printer_ecopy_packets fuzz target from what
// the printer emulator sends. Disabled: run it by hand after the packet
// layout changes,
//   printer_fuzz_seeds_test --gtest_also_run_disabled_tests
// and commit what changed under tests/fixtures/fuzz/printer_ecopy_packets/.
#include "printer/PrinterProtocol.h"
#include "support/Fixtures.h"
#include "tests/emulators/ECopyServer.h"
#include "tests/printer/PrinterTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace PrinterProtocol;

TEST(FuzzSeeds, DISABLED_ECopyPackets)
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

    const QString folder = fixturePath(QStringLiteral("fuzz/printer_ecopy_packets"));
    QDir().mkpath(folder);
    QList<QByteArray> answers;
    for (const auto &r : l.emulator.requests())
        if (r.command == CmdECopy && !r.answer.isEmpty() && !answers.contains(r.answer))
            answers << r.answer;
    ASSERT_GE(answers.size(), 6);
    for (qsizetype i = 0; i < answers.size() && i < 16; ++i) {
        QFile f(QDir(folder).filePath(QStringLiteral("packet%1").arg(i, 2, 10, QLatin1Char('0'))));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(answers[i]);
    }
}
