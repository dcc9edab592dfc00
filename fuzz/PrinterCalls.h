#pragma once
// The printer driver's calls of the fuzz targets printer_r58frames and
// printer_readreply, shared with the test that records their seeds from the
// printer emulator (tests/printer/fuzz_seeds_test.cpp): the same calls, so
// that a seed is what a printer answers to them.
//
// A session is kCalls calls, call k chosen by bits 2k and 2k+1 of the
// input's choices byte. What each read gave is kept for the target's checks.

#include "foundation/Config.h"
#include "foundation/Exceptions.h"
#include "printer/FPrinter.h"
#include "printer/PrinterProtocol.h"

#include <QByteArray>
#include <QList>

namespace fuzzcalls {

inline constexpr int kCalls = 4;

inline int callOf(quint8 choices, int k)
{
    return (choices >> (2 * k)) & 3;
}

// What the driver sends first in `in` (-1 while it is not whole): a frame up
// to its end ESC '\', any other byte alone.
inline qsizetype frameUnit(const QByteArray &in)
{
    using namespace PrinterProtocol;
    if (in.at(0) != ESC)
        return 1;
    if (in.size() < 2)
        return -1;
    if (in.at(1) != 'P')
        return 1;
    const qsizetype end = in.indexOf(FrameEnd, 2);
    return end < 0 ? -1 : end + 2;
}

// What the driver sends first in R58 packets: a packet (DC2, channel, count
// and the count's data bytes), any byte outside one alone.
inline qsizetype r58Unit(const QByteArray &in)
{
    using namespace PrinterProtocol;
    if (in.at(0) != R58Start)
        return 1;
    if (in.size() < R58HeaderSize)
        return -1;
    const qsizetype n = R58HeaderSize + quint8(in.at(2));
    return in.size() < n ? -1 : n;
}

// One read of a session: the call, how many bytes it asked for (0: up to
// the end marker) and what it gave.
struct Got
{
    int call = 0;
    int len = 0;
    QByteArray reply;
    bool raised = false; // the program's own exception ended the call
};

// In R58 packets (the driver's protocol set to them):
//   0: the status byte (ENQ): one byte read exactly;
//   1: the unique number "#u", its reply up to the end marker (Read);
//   2: the same as a timed read (ReadTimeOut);
//   3: "#u", and eight bytes of the reply read exactly.
inline QList<Got> r58Session(TFPrinter &p, quint8 choices)
{
    using namespace PrinterProtocol;
    QList<Got> got;
    for (int k = 0; k < kCalls; ++k) {
        Got g;
        g.call = callOf(choices, k);
        try {
            switch (g.call) {
            case 0: {
                g.len = 1;
                quint8 status = 0;
                p.ReadStatusByte(ENQ, status);
                g.reply = status ? QByteArray(1, char(status)) : QByteArray();
                break;
            }
            case 1:
                p.Write(CmdUniqueNo, fsAddFrame, false);
                g.reply = "\\";
                p.Read(g.reply, UniqueNoReplyMax, true, false);
                break;
            case 2:
                p.Write(CmdUniqueNo, fsAddFrame, false);
                g.reply = "\\";
                if (!p.ReadTimeOut(g.reply, UniqueNoReplyMax, Config().Timeout)) {
                    g.raised = true; // the link failed: the marker stays as it was
                    g.reply.clear();
                }
                break;
            default:
                g.len = 8;
                p.Write(CmdUniqueNo, fsAddFrame, false);
                p.Read(g.reply, g.len, true, false);
                break;
            }
        } catch (const Exception &) {
            g.raised = true;
            g.reply.clear();
        }
        got.append(g);
    }
    return got;
}

// Plain frames, the replies of commands through the driver's readReply:
//   0: the last error "#n" (the link purged first);
//   1: the next fiscal-memory record "27#s" (nothing purged: a read-out's
//      thousands of exchanges);
//   2: the fiscal-memory summary, two replies in a row (nothing purged);
//   3: the unique number "#u", its reply read up to the end marker as a
//      timed read: kept, for the order of what the driver took off the line.
inline QList<Got> replySession(TFPrinter &p, quint8 choices)
{
    using namespace PrinterProtocol;
    QList<Got> got;
    for (int k = 0; k < kCalls; ++k) {
        Got g;
        g.call = callOf(choices, k);
        try {
            switch (g.call) {
            case 0:
                p.GetLastError();
                break;
            case 1: {
                RFMRecord record;
                p.FMReadRecord(record, false, false);
                break;
            }
            case 2:
                p.ReadFiscalMemoryInfo();
                break;
            default:
                p.Write(CmdUniqueNo, fsAddFrame, false);
                g.reply = "\\";
                if (!p.ReadTimeOut(g.reply, UniqueNoReplyMax, Config().Timeout)) {
                    g.raised = true; // the link failed: the marker stays as it was
                    g.reply.clear();
                }
                break;
            }
        } catch (const Exception &) {
            g.raised = true;
            g.reply.clear();
        }
        got.append(g);
    }
    return got;
}

} // namespace fuzzcalls
