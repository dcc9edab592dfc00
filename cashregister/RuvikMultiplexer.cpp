/*
 * Selects a channel on a serial multiplexer through MuxLines, going by the upper-cased kind name.
 * FALWI is stepped with DTR pulses and read back from the modem status lines, RTSDTR is set from
 * RTS and DTR, and KYX-4S is sent a command. Each step waits SettleMs.
 */
#include "cashregister/RuvikMultiplexer.h"

namespace {

constexpr int SettleMs = 4;
constexpr int FalwiProbes = 32;

// The channel code the FALWI multiplexer shows on the status lines.
int falwiCode(int status)
{
    // Packs the four status lines into a number from 0 to 15: with RLSD and CTS high and the rest
    // low, the code is 8 + 1 = 9.
    return 8 * ((status & msRLSD) ? 1 : 0) + 4 * ((status & msRing) ? 1 : 0) + 2 * ((status & msDSR) ? 1 : 0) +
           ((status & msCTS) ? 1 : 0);
}

} // namespace

bool selectMuxChannel(MuxLines &lines, const QByteArray &muxType, int channel)
{
    const QByteArray kind = muxType.toUpper();
    if (kind == "FALWI") {
        lines.setDtr(true);
        lines.setRts(true);
        lines.wait(SettleMs);
        lines.setRts(false);
        bool found = false;
        // At most 32 probes are made; a channel that never shows leaves found false.
        for (int i = 0; i < FalwiProbes; ++i) {
            lines.wait(SettleMs);
            if (falwiCode(lines.modemStatus()) == channel) {
                found = true;
                break;
            }
            // A pulse on DTR steps the multiplexer to its next channel.
            lines.setDtr(false);
            lines.wait(SettleMs);
            lines.setDtr(true);
        }
        lines.setDtr(true);
        lines.setRts(true);
        lines.wait(SettleMs);
        lines.setFlags(lines.flags() + TKYXDCBFlags{dcbDtrHandshake, dcbRtsHandshake});
        return found;
    }
    if (kind == "RTSDTR") {
        // Channel 1 gives code 0 (RTS on, DTR off) and channel 4 gives 3 (RTS off, DTR on);
        // channel 5 wraps to the same lines as channel 1.
        const int code = (channel - 1) & 3;
        lines.setFlags(lines.flags() - TKYXDCBFlags{dcbOutxCtsFlow, dcbOutxDsrFlow});
        lines.setRts(false);
        lines.setDtr(false);
        if ((code & 2) == 0)
            lines.setRts(true);
        if (code & 1)
            lines.setDtr(true);
        lines.wait(SettleMs);
        return true;
    }
    if (kind == "KYX-4S") {
        const TKYXDCBFlags saved = lines.flags();
        lines.setFlags(saved - TKYXDCBFlags{dcbOutxCtsFlow, dcbOutxDsrFlow});
        lines.write(QByteArray("$$$") + char(channel));
        lines.wait(SettleMs);
        lines.setFlags(saved);
        return true;
    }
    return false;
}
