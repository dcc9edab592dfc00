// The printer driver downloading a file of its electronic copy ("@EP") from
// a stand-in printer on a pseudo-terminal, which answers each frame the
// driver sends (the start, "next", "again") with the next piece of the
// fuzzer's input, as a printer or a noisy line would: packets whole, spoilt,
// cut, late, repeated or out of step, several at once, or none. Once the
// input is spent the printer hangs up.
//
// Input: one byte of choices, then pieces, each a length byte and that many
// bytes (a length of 255 goes on with the next length: a long packet). The
// choices: bits 0-1 the download (a daily report by its number from the
// card, a file of the root folder, the cache, a daily report of the internal
// copy), bit 2 whether an earlier file of that name is stored, bit 3 big
// packets.
//
// The download must end, with true, false or the program's own exception
// (any other escapes and ends the run). A download that does not end with
// true leaves the stored file as it was (none, or the earlier one whole) and,
// with false, says why. One that ends with true has stored a file made of
// nothing but the data of packets the printer sent, whole (their checksums
// right), in either encoding, as the driver's line let them through: a plain
// serial line keeps its XON/XOFF flow control, and the line takes those two
// bytes for itself wherever they come. The driver sends the printer nothing
// but its own requests of this download, framed and checked: nothing the
// printer sent goes back to it. The files go into a scratch folder of the
// process (FuzzScratch), which a finding of the target removes too.
#include "foundation/Config.h"
#include "foundation/Exceptions.h"
#include "fuzz/ProgramFolders.h"
#include "foundation/UiServices.h"
#include "fuzz/StandInDevice.h"
#include "printer/ECopyPackets.h"
#include "printer/FPrinter.h"
#include "printer/PrinterProtocol.h"
#include "fuzz/FuzzScratch.h"
#include "fuzz/QuietUi.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

#include <termios.h>

using namespace PrinterProtocol;

namespace {

FuzzScratch &scratch()
{
    static FuzzScratch dir("ecopy-download");
    return dir;
}

void check(bool ok)
{
    if (!ok)
        scratch().fail();
}

// Every read limit of the download: short, so that a piece that leaves the
// driver waiting costs little. A printer slower than this (a busy machine) is
// a printer that did not answer in time: another road, no false finding.
constexpr int kLimitMs = 10;
// Pieces taken from one input at most: each may cost a read limit or two.
constexpr int kMaxPieces = 48;


// The unit the driver sent at the start of `in`: a frame once whole (up to
// its end ESC '\'), any other byte alone; -1 while a frame is still coming.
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

constexpr int kReportNo = 57;
const QByteArray kUniqueNo = "ABC1234567890";

struct Download
{
    bool cache = false;
    bool byNumber = false;
    bool internal = false;
    QByteArray name;   // as the printer keeps it
    QByteArray folder; // the device folder asked
};

Download downloadOf(uint8_t choices)
{
    Download d;
    switch (choices & 3) {
    case 0:
    case 3:
        d.byNumber = true;
        d.internal = (choices & 3) == 3;
        d.name = "0057" + QByteArray(ECopyFiscalExt);
        d.folder = QByteArray(ECopyFiscalDrive) + (d.internal ? "A" : "-") + "BC12345.678" + ECopyDeviceDirSep + "0001";
        break;
    case 1:
        d.name = "idhist.txt";
        break;
    default:
        d.cache = true;
        break;
    }
    return d;
}

// The texts of every request this download may send: the start in either
// format, "next" and "again".
QSet<QByteArray> requestsOf(const Download &d, bool big)
{
    const QByteArray size = big ? ECopyBigPackets : ECopySmallPackets;
    const QByteArray prefix = size + (d.cache ? QByteArray(ECopyCacheMark) : QByteArray()) + CmdECopy;
    const int kind = d.cache ? ECopyKindCache : ECopyKindFile;
    const QByteArray from = d.cache ? QByteArray(ECopyCacheFrom) : d.name;
    const QByteArray to = d.cache ? QByteArray(ECopyCacheTo) : QByteArray();
    const auto text = [&](int step, const QByteArray &dir, const QByteArray &f, const QByteArray &t,
                          int format) -> QByteArray {
        return prefix + QByteArray::number(step) + '/' + QByteArray::number(kind) + '/' + dir + CR + f + CR + t + CR
             + QByteArray::number(format) + '/';
    };
    QSet<QByteArray> all;
    for (const int format : {int(dfMixed), int(dfHex)}) {
        all << text(ECopyStart, d.folder, from, to, format);
        // A file's "next" and "again" keep the format of the start: they say 1.
        const int stepFormat = d.cache ? format : int(dfMixed);
        all << text(ECopyNext, {}, {}, {}, stepFormat) << text(ECopyAgain, {}, {}, {}, stepFormat);
    }
    return all;
}

// The text of a frame the driver sent, its checksum checked; empty when it is no such frame.
QByteArray requestText(const QByteArray &unit)
{
    if (!unit.startsWith(FrameStart) || !unit.endsWith(FrameEnd) || unit.size() < 6 || !TFPrinter::CheckPacketCRC(unit))
        return {};
    return unit.mid(2, unit.size() - 6);
}

// The data fields the driver can have taken from what the printer sent, in
// either encoding. A read takes the bytes that came on the line up to the
// first frame end; the fields are those after the first "@EP" it holds. So,
// whatever the timing of the reads, a packet's fields are those of some
// "@EP" of the line's bytes up to the frame end after it (a field missing
// its separator runs to that end). A line with software flow control
// (`flowControl`) hands the driver none of its XON and XOFF bytes.
QList<QByteArray> dataSent(const QList<QByteArray> &pieces, bool flowControl)
{
    QByteArray line;
    for (const QByteArray &piece : pieces)
        line += piece;
    if (flowControl) {
        line.replace(char(0x11), QByteArray());
        line.replace(char(0x13), QByteArray());
    }
    QSet<QByteArray> found;
    for (qsizetype at = 0; (at = line.indexOf(CmdECopy, at)) >= 0; ++at) {
        const qsizetype end = line.indexOf(FrameEnd, at);
        if (end < 0)
            break;
        try {
            const ECopyPackets::Packet p = ECopyPackets::parse(line.mid(at, end + 2 - at));
            for (const TDataFormat f : {dfMixed, dfHex}) {
                try {
                    const QByteArray data = ECopyPackets::extractData(p.data, f);
                    if (!data.isEmpty())
                        found.insert(data);
                } catch (const EConvertError &) {
                }
            }
        } catch (const EConvertError &) {
        }
    }
    return found.values();
}

// Whether `file` is a sequence of the given pieces of data (each any number of times).
bool madeOf(const QByteArray &file, const QList<QByteArray> &data)
{
    QList<bool> reach(file.size() + 1, false);
    reach[0] = true;
    for (qsizetype at = 0; at < file.size(); ++at) {
        if (!reach[at])
            continue;
        for (const QByteArray &d : data)
            if (at + d.size() <= file.size() && QByteArrayView(file).sliced(at, d.size()) == d)
                reach[at + d.size()] = true;
    }
    return reach[file.size()];
}

} // namespace

// Without libFuzzer: each input is a whole download over a pseudo-terminal
// (a few milliseconds, more where it waits out a read limit), so the replay
// generates fewer inputs than for a parser.
extern "C" int VxFuzzGeneratedInputs()
{
    return 150;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t choices = data[0];
    const Download d = downloadOf(choices);
    const bool big = choices & 8;
    const QList<QByteArray> pieces = fuzzPieces(data + 1, size - 1, kMaxPieces);

    QuietUi ui;
    UiServices *before = setUiServices(&ui);
    pointProgramFoldersAt(scratch().path()); // nothing of the user's is read
    Config().Timeout = kLimitMs;
    Config().BigPackets = big;
    Config().R58Mode = false;

    // Where the file goes, and what stood there before.
    const QString files = scratch().filePath(QStringLiteral("files"));
    QDir(files).removeRecursively();
    QDir().mkpath(files);
    const QString folder = files + QLatin1Char('/');
    const QString stored = d.byNumber ? QString(folder + QStringLiteral("0001/") + QString::fromLatin1(d.name))
                                      : QString(folder + QString::fromLatin1(d.cache ? "cache.txt" : d.name.constData()));
    const QByteArray earlier = "earlier file, whole\n";
    if (choices & 4) {
        QDir().mkpath(QFileInfo(stored).path());
        QFile f(stored);
        check(f.open(QIODevice::WriteOnly) && f.write(earlier) == earlier.size());
    }
    {
        StandInDevice printer(pieces, unitLength);
        TFPrinter p;
        p.SetProtocolVersion(prPOSNET);
        check(p.Open(printer.path().toLocal8Bit(), false));
        p.COMPort().SetRdTimeout(kLimitMs);
        p.COMPort().SetRdByteTimeout(kLimitMs);
        p.COMPort().SetWrTimeout(kLimitMs); // a line hung up takes nothing more
        termios line{};
        const bool flowControl = ::tcgetattr(p.COMPort().Handle(), &line) == 0 && (line.c_iflag & IXON);
        bool ok = false, raised = false;
        try {
            if (d.byNumber) {
                QString name;
                ok = p.ECopyGetFileByNo(kReportNo, folder, true, name, kUniqueNo, d.internal);
                check(!ok || name == stored);
            } else {
                ok = p.ECopyGetFile(d.cache ? QByteArray("cache.txt") : d.name, stored, QByteArray(), d.cache);
            }
        } catch (const Exception &) {
            raised = true; // the program's own: a link that went, a printer gone silent
        }
        printer.stop();
        p.Close(false);

        QFile f(stored);
        const bool there = f.open(QIODevice::ReadOnly);
        const QByteArray now = there ? f.readAll() : QByteArray();
        if (ok) {
            check(!raised && there && !now.isEmpty() && !p.LastECopyNotHeld());
            check(madeOf(now, dataSent(printer.sent(), flowControl)));
        } else {
            check(there == bool(choices & 4) && (!there || now == earlier));
            check(raised || !p.LastECopyError().isEmpty());
        }
        const QSet<QByteArray> mine = requestsOf(d, big);
        for (const QByteArray &unit : printer.heard())
            check(mine.contains(requestText(unit)));
        const QByteArray cut = printer.unfinished(); // a frame the line ended in the middle of
        check(cut.isEmpty() || cut.startsWith(ESC));
    }
    setUiServices(before);
    return 0;
}
