// The fiscal-memory record file reader over arbitrary bytes: it either gives
// a record or raises EWrongFileFormat, never reads outside its input, and a
// record it gives survives a write and a second read unchanged.
#include "records/FMRecordFile.h"
#include "records/WrongFileFormat.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    RFMRecord r;
    try {
        r = DecodeFMRecord(bytes);
    } catch (const EWrongFileFormat &) {
        return 0;
    }
    // A record whose file a folder could not open again (a daily report
    // without a usable number) is never written.
    if (!FMRecordFileFault(r).isEmpty())
        return 0;
    const QByteArray again = EncodeFMRecord(r);
    if (!(DecodeFMRecord(again) == r))
        std::abort();
    // The file holds every group: re-encoding it is stable.
    if (EncodeFMRecord(DecodeFMRecord(again)) != again)
        std::abort();
    return 0;
}
