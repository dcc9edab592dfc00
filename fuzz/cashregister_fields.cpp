// The cash register's packet field decoder over arbitrary packets: every
// field of every packet type, with items inside, at and past the bounds of
// its repeat. The decoder may raise only its conversion error; decode() never
// changes the packet it is given, a record read marks at most the format
// marker into its own copy, and the record survives the record file unchanged
// or the record file refuses it whole.
#include "cashregister/RuvikFMRecord.h"
#include "cashregister/RuvikFieldDecoder.h"
#include "cashregister/RuvikLayouts.h"
#include "foundation/Exceptions.h"
#include "fuzz/StoredRecord.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the packet type; the rest is the packet as received.
    const TRuvikPacketType type = TRuvikPacketType(data[0] % RuvikPacketTypeCount);
    const QByteArray packet(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QByteArray kept = packet;
    const QByteArray frameData = RuvikFieldDecoder::frameData(packet);
    check(frameData.size() <= packet.size());
    for (int f = 0; f < RuvikDBFieldCount; ++f) {
        for (const int item : {0, 7, -1}) {
            try {
                const QByteArray v = RuvikFieldDecoder::decode(packet, type, TRuvikDBField(f), item);
                // Nothing longer than the packet with a marker (a converted amount or date may be longer than a short field).
                check(v.size() <= packet.size() + 3 + 32);
            } catch (const EConvertError &) {
                // a number field that holds no number
            }
        }
    }
    check(packet == kept);
    // The records of a periodic report.
    RFMRecord rec;
    for (const TRuvikPacketType report : {kptDateTermRepEx, kptNoTermRepEx00, kptDateTermRepEx04}) {
        try {
            RuvikReportFamilies families;
            families.Ex01 = data[0] & 1;
            families.Ex02 = data[0] & 2;
            families.Ex04 = data[0] & 4;
            QByteArray copy = packet;
            RuvikFMRecordReader(report, families).read(copy, rec);
            check(copy == packet || copy == packet.left(3) + "#00" + packet.mid(3));
        } catch (const EConvertError &) {
            continue;
        }
        storedWholeOrRefused(rec);
    }
    return 0;
}
