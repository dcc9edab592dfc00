#pragma once
// R58 packets: DC2, a channel byte, a count 1..254 and that many data bytes.
// A printer behind a device that shares its line answers in such packets on
// the channel it was asked on; packets of the other channel belong to another
// program and are skipped.
//
// TR58Receiver takes the raw bytes of a link as they come, in pieces of any
// size, and hands out the data of its own channel. It unwraps by each
// packet's count byte, so a DC2 inside the data stays data, and it keeps the
// state of a packet cut between two reads. Bytes outside any packet are
// dropped.

#include <QByteArray>

namespace R58 {
// The data cut into packets of at most 254 bytes on `channel`; empty data gives nothing.
QByteArray wrap(const QByteArray &data, quint8 channel);
}

class TR58Receiver
{
public:
    explicit TR58Receiver(quint8 channel = 0x0C) : m_channel(channel) {}

    quint8 channel() const { return m_channel; }
    // Also forgets everything received.
    void setChannel(quint8 channel);
    // Forgets a partial packet and the data not yet taken.
    void reset();

    void feed(const QByteArray &raw);
    void feed(char byte) { feed(QByteArray(1, byte)); }

    // Own-channel data received and not yet taken.
    const QByteArray &data() const { return m_data; }
    QByteArray take(qsizetype n);
    QByteArray takeAll();
    void dropData() { m_data.clear(); }

    // Raw bytes that complete the current header, or the current packet's
    // data (an own packet: at most `wanted` of them), or a new header.
    int rawNeeded(int wanted) const;
    // Between packets (no header or data part pending).
    bool idle() const { return m_headerFill == 0 && m_remaining == 0; }
    // Whether any packet of the own channel has begun since the last reset.
    bool sawOwnPacket() const { return m_sawOwn; }
    // Packets of another channel skipped, and bytes dropped outside packets.
    int otherPackets() const { return m_otherPackets; }
    int strayBytes() const { return m_strayBytes; }

private:
    quint8 m_channel;
    char m_header[3] = {};
    int m_headerFill = 0;
    int m_remaining = 0;   // data bytes left in the current packet
    bool m_own = false;    // the current packet is on the own channel
    bool m_sawOwn = false;
    int m_otherPackets = 0;
    int m_strayBytes = 0;
    QByteArray m_data;
};

// The own-channel data of a whole block of packets, unwrapped by count (a
// packet cut short at the end gives what it holds).
QByteArray UnpackR58Packets(const QByteArray &packets, quint8 channel);
