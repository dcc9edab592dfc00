#pragma once
// Selecting a channel of a serial multiplexer in front of several cash
// registers. Three kinds: "FALWI" reads the channel back from the modem
// status lines while pulsing DTR, "RTSDTR" sets it with the two output lines,
// "KYX-4S" by the command "$$$" and the channel's own character. The lines
// come through MuxLines: the port component in the driver, a recorder in tests.

#include "foundation/serial/KYXCommDevice.h"

#include <QByteArray>

class MuxLines
{
public:
    virtual ~MuxLines() = default;
    virtual void setDtr(bool on) = 0;
    virtual void setRts(bool on) = 0;
    // Bits msCTS, msDSR, msRing, msRLSD (TKYXModemStatus).
    virtual int modemStatus() = 0;
    virtual TKYXDCBFlags flags() = 0;
    virtual void setFlags(TKYXDCBFlags flags) = 0;
    virtual void write(const QByteArray &data) = 0;
    // A plain wait (the multiplexer's settling time); nothing is pumped.
    virtual void wait(int ms) = 0;
};

// Selects `channel` on a multiplexer of kind `muxType` (any letter case);
// false when the kind is unknown or FALWI never showed the channel.
bool selectMuxChannel(MuxLines &lines, const QByteArray &muxType, int channel);
