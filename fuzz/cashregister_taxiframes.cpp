// The taximeter's answer frames over arbitrary bytes: the frame check judges
// every input, and what it lets through decodes into a record (or raises the
// program's own Exception for a field that must be a number), never reading
// outside the input; a decoded record survives the record file unchanged, or
// the record file refuses it whole (the read-out then refuses its frame).
#include "cashregister/taxi/SuloTaxiComm.h"
#include "fuzz/StoredRecord.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const TTaxiFrameState state = TSuloTaxiComm::CheckFrame(bytes);
    // The identity decoders take any text.
    TSuloTaxiComm::DecodeNIPPacket(bytes);
    TSuloTaxiComm::DecodeReadUniquePacket(bytes);
    TSuloTaxiComm::DecodeFiscalInfoPacket(bytes);
    // The read-out decodes only whole frames; the decoder itself must cope with anything.
    (void)state;
    for (int version : {0, 2}) {
        RFMRecord r;
        try {
            r = TSuloTaxiComm::DecodeFMPacket(bytes, version);
        } catch (const Exception &) {
            continue;
        }
        storedWholeOrRefused(r);
        // The read-out decodes each answer over the record before.
        storedWholeOrRefused(TSuloTaxiComm::DecodeFMPacket(bytes, version, r));
    }
    return 0;
}
