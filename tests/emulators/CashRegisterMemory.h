#pragma once
// The register's memory service transfers, around a CashRegisterEmulator:
// after the announcing exchange (task R, subtype 99) the register leaves the
// packet protocol. Put this handler on the peer in place of the emulator;
// everything else goes through to the emulator, which keeps recording the
// start packets and records of every exchange.
//
// Dump (announced with transfer type 0): after the PC's closing EOT the
// register sends the 79-character header and the data in blocks of 256, each
// followed by its four-character check; ACK asks for the next block, NAK for
// the same again, EOT ends.
// Upload (announced with transfer type 1): the register takes blocks of 256
// hexadecimal characters and a four-character check and answers each with
// ACK (taken), NAK (bad check) or, under the faults, NAK or EOT for ever or
// nothing. Thread-safe like the emulator.

#include "tests/emulators/CashRegisterEmulator.h"
#include "tests/emulators/ProtocolHandler.h"

#include <QByteArray>

#include <mutex>

class CashRegisterMemory : public ProtocolHandler
{
public:
    struct Faults
    {
        int badBlock = 0;      // dump block n (1-based) goes with a spoilt check ...
        int badTimes = 0;      // ... this many times (-1: every time)
        int silentAfterBlock = 0; // the dump stops after block n (nothing more is sent)
        int nakBlock = 0;      // upload block n is NAKed every time
        int eotBlock = 0;      // upload block n is answered with EOT
        int silentBlock = 0;   // upload block n goes unanswered
    };

    explicit CashRegisterMemory(CashRegisterEmulator &reg);

    QByteArray received(const QByteArray &bytes) override;
    void linkOpened() override { m_reg.linkOpened(); }
    void linkClosed() override;
    LinkAction takeLinkAction() override { return m_reg.takeLinkAction(); }

    // What a dump sends: the 79 header characters (see dumpHeader) and the data.
    void setDump(const QByteArray &header, const QByteArray &data);
    // The seven header parts, the sixth holding `size` right-aligned in 9.
    static QByteArray dumpHeader(const QByteArray &sizeText);
    void setFaults(const Faults &f);

    // Blocks the register took in uploads, decoded, in order (each 128 bytes).
    QByteArray uploaded() const;
    int uploadBlocksTaken() const;
    // Dump blocks sent (the same block again counts again).
    int dumpBlocksSent() const;
    // NAKs the PC answered dump blocks with.
    int dumpNaks() const;

private:
    enum class Mode { Pass, DumpAwaitClose, Dumping, Uploading };
    QByteArray dumpBlock(bool again);

    CashRegisterEmulator &m_reg;
    mutable std::recursive_mutex m_mutex;
    Faults m_faults;
    QByteArray m_header, m_data;
    Mode m_mode = Mode::Pass;
    int m_armed = -1; // transfer type of an R#99 start packet seen, -1 none
    qint64 m_offset = 0; // of the dump block being sent
    int m_block = 0;     // 1-based number of that block
    int m_badSent = 0;
    QByteArray m_in;     // upload characters of the block being received
    int m_uploadBlock = 0;
    QByteArray m_uploaded;
    int m_taken = 0, m_sent = 0, m_naks = 0;
};
