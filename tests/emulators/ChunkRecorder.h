#pragma once
// An emulator fed one thing the program sends at a time (a protocol
// character, or a frame once whole), what it answers to each kept: the fuzz
// targets' stand-in devices answer each thing with one piece, so their seeds
// are these pieces. unitLength tells how long the thing at the start of the
// bytes not yet fed is (-1: not whole yet).

#include "tests/emulators/ProtocolHandler.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <mutex>

class ChunkRecorder : public ProtocolHandler
{
public:
    ChunkRecorder(ProtocolHandler &device, std::function<qsizetype(const QByteArray &)> unitLength)
        : m_device(device), m_unitLength(std::move(unitLength))
    {
    }

    QByteArray received(const QByteArray &bytes) override
    {
        m_in += bytes;
        QByteArray out;
        for (qsizetype n; !m_in.isEmpty() && (n = m_unitLength(m_in)) >= 0;) {
            const QByteArray answer = m_device.received(m_in.left(n));
            m_in.remove(0, n);
            std::lock_guard g(m_mutex);
            m_pieces.append(answer);
            out += answer;
        }
        return out;
    }
    void linkOpened() override { m_device.linkOpened(); }
    void linkClosed() override
    {
        m_in.clear();
        m_device.linkClosed();
    }
    LinkAction takeLinkAction() override { return m_device.takeLinkAction(); }

    QList<QByteArray> pieces() const
    {
        std::lock_guard g(m_mutex);
        return m_pieces;
    }

    // A fuzz target's input: its choices, then each piece as length bytes
    // (255: the piece goes on) and its bytes.
    static QByteArray fuzzInput(quint8 choices, const QList<QByteArray> &pieces)
    {
        QByteArray out(1, char(choices));
        for (const QByteArray &p : pieces) {
            qsizetype at = 0;
            for (; p.size() - at >= 255; at += 255)
                out += char(255) + p.mid(at, 255);
            out += char(p.size() - at) + p.mid(at);
        }
        return out;
    }

private:
    ProtocolHandler &m_device;
    std::function<qsizetype(const QByteArray &)> m_unitLength;
    QByteArray m_in;
    mutable std::mutex m_mutex;
    QList<QByteArray> m_pieces;
};
