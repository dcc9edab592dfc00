// The cash-register driver's reception over arbitrary bytes: collecting a
// frame piece by piece (ended at the same point whatever the pieces, never
// past it), its check code, the ';' split of a received packet and the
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

// Collects the frame at the start of `in` as the reception does, in pieces
// of `step` bytes, looking after each piece and, once the input is spent,
// settling a spoilt frame; returns how many bytes are the frame's (-1: never
// complete).
qsizetype collect(const QByteArray &in, qsizetype step)
{
    QByteArray rest;
    for (qsizetype pos = 0; pos < in.size(); pos += step) {
        rest += in.mid(pos, step);
        if (const qsizetype n = Ruvik::frameLength(rest, false); n >= 0)
            return n;
    }
    return Ruvik::frameLength(rest, true);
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
        // A frame ends with a terminator and its four check characters, and
        // nothing of what follows it is taken.
        check(whole >= 5 && (in.at(whole - 5) == Ruvik::cETX || in.at(whole - 5) == Ruvik::cETB));
        check(Ruvik::frameLength(in.left(whole), true) == whole);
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
