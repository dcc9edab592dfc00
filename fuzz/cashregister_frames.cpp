// The cash-register driver's reception over arbitrary bytes: collecting a
// frame piece by piece (never past its end, at the same point whatever the
// pieces), its check code, the ';' split of a received packet and the
// conversions of its items. Nothing may read outside its input; the
// conversions may raise only their conversion errors.
#include "cashregister/RuvikDevice.h"
#include "cashregister/RuvikProtocol.h"
#include "foundation/Exceptions.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Collects the frame at the start of `in` as the serial reception does, in
// pieces of `step` bytes; returns how many bytes it took (-1: never complete).
qsizetype collect(const QByteArray &in, qsizetype step)
{
    QByteArray rest;
    qsizetype pos = 0;
    while (pos < in.size()) {
        if (Ruvik::frameComplete(rest))
            return rest.size();
        const int need = Ruvik::frameCheckMissing(rest);
        qsizetype take = std::min<qsizetype>(step, in.size() - pos);
        if (need > 0) {
            take = std::min<qsizetype>(take, need);
        } else {
            // up to the first terminator within the piece
            for (qsizetype i = 0; i < take; ++i)
                if (in.at(pos + i) == Ruvik::cETX || in.at(pos + i) == Ruvik::cETB) {
                    take = i + 1;
                    break;
                }
        }
        rest += in.mid(pos, take);
        pos += take;
    }
    return Ruvik::frameComplete(rest) ? rest.size() : -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray in(reinterpret_cast<const char *>(data), qsizetype(size));

    const qsizetype whole = collect(in, in.size() + 1);
    for (qsizetype step : {1, 2, 3, 7, 64})
        check(collect(in, step) == whole);
    if (whole >= 0) {
        const QByteArray frame = Ruvik::cSTX + in.left(whole);
        check(Ruvik::frameComplete(in.left(whole)));
        // The check code of a frame rebuilt from its text always passes.
        const QByteArray text = frame.mid(1, frame.size() - 6);
        check(Ruvik::checkFrameCRC(Ruvik::frameOf(text)));
        Ruvik::checkFrameCRC(frame);
        Ruvik::packetInfo(frame);
    }
    check(Ruvik::GetCRC(in).size() == 4);

    const QList<QByteArray> items = Ruvik::splitItems(in);
    qsizetype total = 0;
    for (const QByteArray &item : items)
        total += item.size();
    check(total <= in.size());
    for (const QByteArray &item : items) {
        try {
            RuvikDevices::RuvikDateToSysDate(item);
        } catch (const EConvertError &) {
        }
        RuvikDevices::RuvikTimeToSysTime(item);
        Ruvik::errorCodeMessage(item.left(2));
        TRuvikDevice::SignToCashierID(item);
    }
    return 0;
}
