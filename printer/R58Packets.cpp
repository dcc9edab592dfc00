/*
 * Cuts data into R58 packets and unwraps them again. TR58Receiver is a byte-driven state machine
 * that fills a header, then counts data bytes, and keeps that state between feed calls. rawNeeded
 * tells a reader how many raw bytes to ask for next, so reads can stop on packet edges.
 * UnpackR58Packets runs a temporary receiver over one block.
 */
#include "printer/R58Packets.h"

#include "printer/PrinterProtocol.h"

#include <algorithm>

using namespace PrinterProtocol;

namespace R58 {

QByteArray wrap(const QByteArray &data, quint8 channel)
{
    QByteArray out;
    // Reserves room for the data plus one three-byte header per started packet; for example, 300
    // bytes reserve 300 + 2*3 = 306.
    out.reserve(data.size() + (data.size() / R58MaxData + 1) * R58HeaderSize);
    for (qsizetype pos = 0; pos < data.size(); pos += R58MaxData) {
        const qsizetype n = std::min<qsizetype>(R58MaxData, data.size() - pos);
        out += R58Start;
        out += char(channel);
        out += char(n);
        out += data.mid(pos, n);
    }
    return out;
}

} // namespace R58

void TR58Receiver::setChannel(quint8 channel)
{
    m_channel = channel;
    reset();
}

void TR58Receiver::reset()
{
    m_headerFill = 0;
    m_remaining = 0;
    m_own = false;
    m_sawOwn = false;
    m_otherPackets = 0;
    m_strayBytes = 0;
    m_data.clear();
}

void TR58Receiver::feed(const QByteArray &raw)
{
    qsizetype i = 0;
    const qsizetype n = raw.size();
    while (i < n) {
        // Counted data bytes are taken in bulk and kept only for the own channel, so a DC2 inside
        // the data never starts a header.
        if (m_remaining > 0) {
            const qsizetype take = std::min<qsizetype>(m_remaining, n - i);
            if (m_own)
                m_data.append(raw.constData() + i, take);
            m_remaining -= int(take);
            i += take;
            continue;
        }
        const char c = raw.at(i++);
        if (m_headerFill == 0) {
            if (c != R58Start) {
                ++m_strayBytes;
                continue;
            }
            m_header[m_headerFill++] = c;
            continue;
        }
        m_header[m_headerFill++] = c;
        if (m_headerFill < R58HeaderSize)
            continue;
        m_headerFill = 0;
        m_own = quint8(m_header[1]) == m_channel;
        // A count byte of 0 leaves m_remaining at 0, so the next byte is read as the start of a
        // new header.
        m_remaining = quint8(m_header[2]);
        if (m_own)
            m_sawOwn = true;
        else
            ++m_otherPackets;
    }
}

QByteArray TR58Receiver::take(qsizetype n)
{
    const QByteArray r = m_data.left(n);
    m_data.remove(0, r.size());
    return r;
}

QByteArray TR58Receiver::takeAll()
{
    QByteArray r;
    r.swap(m_data);
    return r;
}

int TR58Receiver::rawNeeded(int wanted) const
{
    if (m_headerFill > 0)
        return R58HeaderSize - m_headerFill;
    // An own packet's request is capped at wanted but is never below 1; another channel's data is
    // asked for whole, because all of it is skipped.
    if (m_remaining > 0)
        return m_own ? std::max(1, std::min(m_remaining, wanted)) : m_remaining;
    return R58HeaderSize;
}

QByteArray UnpackR58Packets(const QByteArray &packets, quint8 channel)
{
    TR58Receiver r(channel);
    r.feed(packets);
    return r.takeAll();
}
