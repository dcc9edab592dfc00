/*
 * Wraps a command text in the printer's frame and finds a device hub channel row by port name.
 * frame builds the checksum with frameChecksum and turns it into two hex digits with hexByte.
 */
#include "printer/PrinterProtocol.h"

namespace PrinterProtocol {

const HubChannel &hubChannelOf(const QByteArray &upperPortName)
{
    for (const HubChannel &c : HubChannels)
        if (upperPortName == c.portName)
            return c;
    return HubDefaultChannel;
}

quint8 frameChecksum(const QByteArray &text)
{
    quint8 x = ChecksumSeed;
    for (char c : text)
        x ^= quint8(c);
    return x;
}

QByteArray hexByte(quint8 v)
{
    static const char digits[] = "0123456789ABCDEF";
    QByteArray r(2, '0');
    // For example, 0x3C takes '3' from its high nibble and 'C' from its low nibble.
    r[0] = digits[v >> 4];
    r[1] = digits[v & 0x0F];
    return r;
}

QByteArray frame(const QByteArray &text, bool withChecksum)
{
    QByteArray r = QByteArray(FrameStart) + text;
    if (withChecksum)
        r += hexByte(frameChecksum(text));
    return r + FrameEnd;
}

} // namespace PrinterProtocol
