// The printer driver's reply decoding over arbitrary bytes: R58 unwrapping
// (whole and in pieces of every size must agree), the frame checksum test,
// the fiscal-memory record layouts of both printer variants and the summary.
// Decoders may raise only their conversion errors, and never read outside
// their input. A decoded record survives the record file unchanged, or the
// record file refuses it whole.
#include "foundation/Exceptions.h"
#include "fuzz/StoredRecord.h"
#include "printer/FMRecordReply.h"
#include "printer/FPrinter.h"
#include "printer/PrinterProtocol.h"
#include "printer/R58Packets.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void decodeRecord(const QByteArray &reply)
{
    const QByteArray a = FMAnswerText(reply, PrinterProtocol::FrameEnd);
    for (const TPrinterVersion v : {pvPolish, pvMacedonian}) {
        RFMRecord r;
        FMReplyChecksum sum;
        try {
            const TFMRecordType kind = ParseFMRecordAnswer(a, r, v, &sum);
            check(unsigned(kind) < unsigned(FMRecordTypeCount));
            check(!sum.checked || sum.received.size() <= 2);
        } catch (const Exception &) {
            // EConvertError: a number, date or checksum that is none
            continue;
        }
        storedWholeOrRefused(r);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray in(reinterpret_cast<const char *>(data), qsizetype(size));

    const QByteArray whole = UnpackR58Packets(in, 0x0C);
    check(whole.size() <= in.size());
    for (int piece : {1, 3, 7}) {
        TR58Receiver r(0x0C);
        for (qsizetype pos = 0; pos < in.size(); pos += piece)
            r.feed(in.mid(pos, piece));
        check(r.data() == whole);
    }
    // Wrapping and unwrapping give the data back.
    check(UnpackR58Packets(R58::wrap(in, 0x0B), 0x0B) == in);

    TFPrinter::CheckPacketCRC(in);
    TFPrinter::UnpackHSPacket(in);
    decodeRecord(in);
    decodeRecord(whole);

    TFiscalMemoryInfo info;
    try {
        ParseFMInfoAnswer(in, info);
    } catch (const Exception &) {
    }
    try {
        ParseFMInfo2Answer(in, info);
    } catch (const Exception &) {
    }
    return 0;
}
