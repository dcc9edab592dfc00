#pragma once
// The transport of a device emulator: the device end of a link, served by a
// ProtocolHandler on a thread of its own.
//
// - Pty: owns the master side of a pseudo-terminal in raw mode; the program
//   opens slavePath() as its serial port. The peer also holds the slave open,
//   so the program may close and reopen its side at will.
// - Tcp / Tcp6: listens on 127.0.0.1 / ::1, port 0 (read back port()); one
//   program at a time, a new connection replaces the old one.
//
// It records every byte it received and sent, and can be told to stay silent,
// drop a byte of its next answer, delay or split its answers, stop taking
// data with XOFF (in line noise or alone) after some answers, or close the
// link (the pseudo-terminal's master closes: the program's side hangs up).
// The handler itself may hold one answer back, have the TCP connection
// dropped once an answer has gone out, or say "wait" again and again before
// an answer (ProtocolHandler::takeLinkAction).
// The handler is called only on the peer's thread.

#include "tests/emulators/ProtocolHandler.h"

#include <QByteArray>
#include <QStringList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

class AdapterChip;

class EmulatorPeer
{
public:
    enum class Transport { Pty, Tcp, Tcp6 };

    explicit EmulatorPeer(ProtocolHandler &handler, Transport transport = Transport::Pty);
    ~EmulatorPeer();
    EmulatorPeer(const EmulatorPeer &) = delete;
    EmulatorPeer &operator=(const EmulatorPeer &) = delete;

    // Opens the pseudo-terminal or the listener and starts the thread;
    // std::runtime_error when the system refuses.
    void start();
    void stop();

    Transport transport() const { return m_transport; }
    QString slavePath() const { return m_slavePath; }
    // The peer's own descriptor of the slave side, to look at the line
    // settings the program put in force (opening the path again would meet
    // the program's exclusive hold).
    int slaveDescriptor() const { return m_slaveHold; }
    QString host() const;
    quint16 port() const { return m_port; }

    QByteArray received() const;
    QByteArray sent() const;
    // What the protocol handler raised (it then answered nothing); empty when all went well.
    QStringList handlerErrors() const;
    void clearRecords();
    // Waits (bounded) until at least `count` bytes have been received.
    bool waitForReceived(qsizetype count, int timeoutMs) const;
    // Milliseconds since a byte last (first) went either way: how long the
    // program worked on after the line fell quiet, how long a run took on the
    // line; -1 before any.
    qint64 msSinceLastTraffic() const;
    qint64 msSinceFirstTraffic() const;
    // TCP: connections accepted so far, and whether one is up now.
    int connections() const;
    bool clientConnected() const;

    // Faults and timing of what the handler answers.
    void setSilent(bool silent);
    // The byte at `offset` of the next answer is not sent.
    void dropByte(int offset = 0);
    void setReplyDelay(int ms);
    // Answers go out in pieces of `chunkSize` bytes, `gapMs` apart (0: whole).
    void setChunking(int chunkSize, int gapMs);
    // A line carrying at most this many bytes per second each way (0: as
    // fast as the system goes): a command counts as arrived once the line
    // has carried it, and answers leave at the line's pace, so a read-out
    // takes at least as long as over a serial line at that speed
    // (115200 baud: 11520 bytes per second).
    void setPace(int bytesPerSecond);
    // The next answer of the handler: its first `sendFirst` bytes go out as
    // usual, the rest (and every answer after it) waits for releaseHeld().
    void holdNextAnswer(int sendFirst = 0);
    // Whether an answer is held now, its first part gone out.
    bool holding() const;
    // Waits (bounded) until an answer is held (this one's or the handler's
    // own hold): the device has taken the request and keeps its answer.
    bool waitForHolding(int timeoutMs) const;
    void releaseHeld();
    // Releases what is held and waits (bounded) until it, and every answer
    // due by then, has gone out on the link: the program's next read finds
    // it there, however busy the machine.
    bool releaseHeldAndSend(int timeoutMs);
    // The device gives up: what it still had to send is dropped and it
    // answers nothing more (the link stays).
    void giveUp();
    // Bytes sent without being asked.
    void send(const QByteArray &bytes);

    // Software flow control as a serial device sends it: XOFF asks the
    // other end to stop sending, XON lets it go on.
    static constexpr char Xon = 0x11;
    static constexpr char Xoff = 0x13;
    // Once `answers` more answers of the handler have gone out, the device
    // stops taking data: `stopBytes` follow the last of them (a bare XOFF,
    // or rubbish() with one in it) and it answers nothing more until
    // resume(). A device that said "wait" and then lost power, or noise
    // on the line that reads as XOFF.
    void stopAfter(int answers, const QByteArray &stopBytes = QByteArray(1, Xoff));
    // The device answers again; with `sendXon` it first lets the line go
    // on (XON), without it the other end must do so itself.
    void resume(bool sendXon);
    // `count` bytes of line noise, the same for the same count: no XON
    // among them, and one XOFF in the middle.
    static QByteArray rubbish(int count);
    // Pty: the program's port is a USB adapter whose chip obeys XON/XOFF
    // itself (see AdapterChip); nullptr: a plain line again.
    void setAdapter(AdapterChip *chip);
    // Pty: closes the master (the program's side hangs up; the peer is done).
    // TCP: drops the connected program; the listener stays for a reconnect.
    void closeLink();

private:
    void run();
    void wake();
    void queueAnswer(const QByteArray &answer, bool fromHandler, qint64 earliestUs = 0,
                     ProtocolHandler::LinkAction action = {});
    void queueOneAnswer(const QByteArray &answer, bool fromHandler, qint64 earliestUs,
                        ProtocolHandler::LinkAction action);
    void readFrom(int fd);
    // Hands bytes the device got to the handler and queues its answer.
    void deliver(const QByteArray &bytes, qint64 readAt);
    // True when a chunk that ends with a link drop has gone out.
    bool flushDue(int fd);
    qint64 nextDueUs() const;
    qint64 linkUs(qsizetype bytes) const;
    void dropClient();

    ProtocolHandler &m_handler;
    const Transport m_transport;
    QString m_slavePath;
    quint16 m_port = 0;

    int m_master = -1, m_slaveHold = -1;
    int m_listen = -1, m_client = -1;
    int m_wakeFd = -1;
    std::thread m_thread;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    bool m_quit = false;
    bool m_closeLinkRequested = false;
    QByteArray m_received, m_sent;
    qint64 m_firstTrafficUs = -1, m_lastTrafficUs = -1;
    QStringList m_handlerErrors;
    int m_connections = 0;
    bool m_silent = false;
    int m_dropOffset = -1;
    int m_replyDelay = 0;
    int m_holdNext = -1; // bytes of the next answer sent before the hold, -1: none
    int m_stopAfter = -1; // answers until the device stops taking data, -1: none
    QByteArray m_stopBytes;
    // The due time of an answer held until released (releaseHeld, or a later
    // answer of the handler that releases what it held).
    static constexpr qint64 HeldUs = std::numeric_limits<qint64>::max();
    int m_chunkSize = 0, m_chunkGap = 0;
    int m_pace = 0;                          // bytes per second, 0: unpaced
    static constexpr qint64 PacedAwakeUs = 150; // a paced piece is waited for awake this long
    qint64 m_inFreeUs = 0, m_outFreeUs = 0;  // when the line is free again each way
    struct Chunk
    {
        QByteArray data;
        qint64 dueUs;
        bool dropAfter = false; // TCP: the connection closes once this chunk is out
        // A device that says "wait": once out, `again` goes out anew every
        // everyUs while that is before untilUs (HeldUs: for ever).
        qint64 everyUs = 0;
        qint64 untilUs = 0;
        QByteArray again = {};
        bool throughAdapter = false; // its flow-control bytes went to the adapter's chip
        // Held (dueUs HeldUs) until the next answer joins it in one write,
        // which goes out no sooner than notBeforeUs (LinkAction::joinNext).
        bool joinNext = false;
        qint64 notBeforeUs = 0;
    };
    std::atomic<AdapterChip *> m_adapter{nullptr};
    std::deque<Chunk> m_out;
};
