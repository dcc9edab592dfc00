// The seed inputs of the printer's fuzz targets that talk with a printer
// (printer_ecopy_packets, printer_ecopy_download, printer_r58frames,
// printer_readreply) are what the printer emulator sends: the kept
// corpus under tests/fixtures/fuzz/ must be what it sends now
// (VX_UPDATE_GOLDEN=1 rewrites it after the packet layout changed).
#include "fuzz/PrinterCalls.h"
#include "printer/PrinterProtocol.h"
#include "support/Fixtures.h"
#include "support/FuzzSeeds.h"
#include "tests/emulators/ChunkRecorder.h"
#include "tests/emulators/ECopyServer.h"
#include "tests/printer/PrinterTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <mutex>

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

namespace {

// How long the thing the driver sends first in `in` is (-1: not whole yet):
// the stand-in device answers each such thing with one piece.
qsizetype unitLength(const QByteArray &in)
{
    if (in.at(0) != ESC)
        return 1;
    if (in.size() < 2)
        return -1;
    if (in.at(1) != 'P')
        return 1;
    const qsizetype end = in.indexOf(FrameEnd, 2);
    return end < 0 ? -1 : end + 2;
}

struct DownloadSeed
{
    const char *name;
    quint8 choices; // as the fuzz target reads them: bits 0-1 the download, bit 3 big packets
    std::function<void(ECopyServer &)> setUp;
};

} // namespace

// What the printer answers the downloads of the printer_ecopy_download fuzz
// target, thing by thing, with and without the electronic copy's faults.
TEST(FuzzSeeds, KeptDownloadCorpusIsWhatThePrinterAnswers)
{
    QByteArray report;
    for (int i = 0; i < 700; ++i)
        report += char(i * 7 % 256);
    const DownloadSeed seeds[] = {
        {"report", 0, [](ECopyServer &) {}},
        {"report_big", 8, [](ECopyServer &) {}},
        {"report_gap", 0, [](ECopyServer &s) { s.addFault(ECopyServer::Fault::Drop, 1, 4, dfMixed); }},
        {"report_spoilt", 0,
         [](ECopyServer &s) {
             s.addFault(ECopyServer::Fault::BadChecksum, 0, 2);
             s.addFault(ECopyServer::Fault::BadNumber, 2, 1);
             s.addFault(ECopyServer::Fault::EmptyData, 1, 1);
         }},
        {"report_ends_early", 0, [](ECopyServer &s) { s.addFault(ECopyServer::Fault::EndsFile, 1, -1); }},
        {"report_not_held", 0, [](ECopyServer &s) { s.removeReportFile(57); }},
        {"idhist", 1, [](ECopyServer &) {}},
        {"cache", 2, [](ECopyServer &) {}},
        {"internal_earlier", 3 | 4, [](ECopyServer &s) { s.addFault(ECopyServer::Fault::BadNumber, 1, -1); }},
    };
    for (const DownloadSeed &seed : seeds) {
        SCOPED_TRACE(seed.name);
        HeadlessUi ui;
        ui.allowAnyBox();
        ConfigTimeoutGuard guard;
        FiscalPrinterEmulator printer;
        ECopyServer server(printer);
        server.setReportFile(57, report);
        server.setRootFile("idhist.txt", "1;191;201\r\n2;202;2143\r\n");
        server.setCache(report.left(300));
        seed.setUp(server);
        ChunkRecorder recorder(printer, unitLength);
        EmulatorPeer peer(recorder, EmulatorPeer::Transport::Pty);
        peer.start();
        TFPrinter p;
        p.SetProtocolVersion(prPOSNET);
        ASSERT_TRUE(p.Open(peer.slavePath().toLocal8Bit(), false));
        // Limits no answer of the emulator comes near: the same exchange on every run.
        p.COMPort().SetRdTimeout(300);
        p.COMPort().SetRdByteTimeout(300);
        Config().Timeout = 300;
        Config().BigPackets = seed.choices & 8;
        QTemporaryDir dir;
        try {
            QString name;
            switch (seed.choices & 3) {
            case 0:
            case 3:
                p.ECopyGetFileByNo(57, dir.path(), true, name, "ABC1234567890", (seed.choices & 3) == 3);
                break;
            case 1:
                p.ECopyGetFile("idhist.txt", dir.filePath(QStringLiteral("idhist.txt")), QByteArray(), false);
                break;
            default:
                p.ECopyGetFile("cache.txt", dir.filePath(QStringLiteral("cache.txt")), QByteArray(), true);
                break;
            }
        } catch (const Exception &) {
        }
        Config().BigPackets = false;
        const QList<QByteArray> pieces = recorder.pieces();
        ASSERT_GE(pieces.size(), 1);
        checkFuzzSeed("printer_ecopy_download", QString::fromLatin1(seed.name),
                      ChunkRecorder::fuzzInput(seed.choices, pieces));
    }
}

// What the printer answers the sessions of the printer_r58frames and
// printer_readreply fuzz targets (fuzzcalls: the same calls), call by call,
// with and without its faults.
TEST(FuzzSeeds, KeptSessionCorporaAreWhatThePrinterAnswers)
{
    using F = FiscalPrinterEmulator::Fault;
    // Calls 0, 1, 2 and 3 in turn; one call four times.
    constexpr quint8 everyCall = 0b11100100;
    const auto four = [](int call) { return quint8(call * 0b01010101); };
    const struct
    {
        const char *target, *name;
        quint8 choices;
        std::function<void(FiscalPrinterEmulator &)> setUp;
    } seeds[] = {
        {"printer_r58frames", "every_call", everyCall, {}},
        {"printer_r58frames", "replies", four(1), {}},
        {"printer_r58frames", "small_packets", everyCall, [](FiscalPrinterEmulator &e) { e.setR58PacketSize(5); }},
        {"printer_r58frames", "other_channel_first", four(2),
         [](FiscalPrinterEmulator &e) { e.addFault(F::OtherChannelFirst, 1, -1); }},
        {"printer_r58frames", "cut_short", everyCall, [](FiscalPrinterEmulator &e) { e.addFault(F::CutShort, 2, 1, 3); }},
        {"printer_readreply", "every_call", everyCall, {}},
        {"printer_readreply", "records", four(1), {}},
        {"printer_readreply", "wrong_checksum", four(1), [](FiscalPrinterEmulator &e) { e.addFault(F::WrongChecksum, 2, 1); }},
        {"printer_readreply", "garbled", everyCall, [](FiscalPrinterEmulator &e) { e.addFault(F::Garbled, 2, 2); }},
    };
    for (const auto &seed : seeds) {
        SCOPED_TRACE(seed.name);
        const bool r58 = QByteArray(seed.target) == "printer_r58frames";
        HeadlessUi ui;
        ui.allowAnyBox();
        ConfigTimeoutGuard guard;
        FiscalPrinterEmulator printer;
        printer.setR58(r58);
        if (seed.setUp)
            seed.setUp(printer);
        ChunkRecorder recorder(printer, r58 ? fuzzcalls::r58Unit : fuzzcalls::frameUnit);
        EmulatorPeer peer(recorder, EmulatorPeer::Transport::Pty);
        peer.start();
        Config().R58Mode = r58;
        TFPrinter p;
        ASSERT_TRUE(p.Open(peer.slavePath().toLocal8Bit(), false));
        // Limits no answer of the emulator comes near: the same exchange on every run.
        p.COMPort().SetRdTimeout(300);
        p.COMPort().SetRdByteTimeout(300);
        Config().Timeout = 300;
        if (r58)
            fuzzcalls::r58Session(p, seed.choices);
        else
            fuzzcalls::replySession(p, seed.choices);
        Config().R58Mode = false;
        const QList<QByteArray> pieces = recorder.pieces();
        ASSERT_GE(pieces.size(), fuzzcalls::kCalls);
        checkFuzzSeed(seed.target, QString::fromLatin1(seed.name), ChunkRecorder::fuzzInput(seed.choices, pieces));
    }
}
