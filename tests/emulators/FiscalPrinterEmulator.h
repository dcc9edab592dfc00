#pragma once
// A fiscal printer as the program meets it on its link: the device end of
// the command protocol, serving a PrinterScenario. Run it in an EmulatorPeer
// (pseudo-terminal or TCP) or through the test HubService.
//
// It understands, byte for byte:
//   - ENQ (status byte), DLE (device status 0x70..0x77), BEL (nothing);
//   - frames ESC 'P' text [checksum] ESC '\', the command being the first two
//     characters that are not digits or ';' ("@E" takes a third): "#u"
//     unique number, "#v" and "1$v" versions, "<n>#e" error mode, "#n" last
//     error, "1$i"/"8$i" fiscal-memory summary, "27#s"/"28#s" next record,
//     "37#s" the same record again, and the positioning "<code>;Y;M;D;h;m;s#s"
//     (codes 25, 52..56) and "<code>#s<N>/" (codes 26, 62..66);
//   - the programming, port-queue, information, sale, pharmacy and report
//     commands of PrinterCommandSet, with the state they read and change
//     in the scenario's PrinterState;
//   - with device.r58 only R58 packets (DC2, channel, count, data), answered
//     on the channel asked; answers never use count bytes 0x11 or 0x13, which
//     a line with XON/XOFF flow control would swallow.
// Positioning by date starts at the first record at or after that moment; by
// number N just after daily report N-1 (the events before report N come
// first). Past the last record the printer answers the end of data (code 25)
// for ever.
//
// Every request is recorded with its decoded command. Faults apply to the
// answers of requests counted from 1. Commands it does not know are recorded
// and not answered; setCommandHandler adds or replaces commands (the
// electronic-copy transfer and verification build on this). Thread-safe: the
// peer calls received() on its thread while a test reads the records.

#include "tests/emulators/PrinterScenario.h"
#include "tests/emulators/ProtocolHandler.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <functional>
#include <mutex>

class FiscalPrinterEmulator : public ProtocolHandler
{
public:
    struct Request
    {
        int index = 0;          // 1, 2, ... since construction or clearRequests()
        QByteArray raw;         // the bytes of the request (a frame, or the status byte)
        QByteArray text;        // between ESC 'P' and ESC '\'
        QByteArray command;     // "#s", "$i", "@EP"...; "ENQ", "DLE", "BEL" for single bytes
        QByteArray params;      // the text before the command ("27", "53;24;1;15;0;0;0")
        QByteArray tail;        // the text after it, checksum removed ("17/")
        bool checksumPresent = false;
        bool checksumOk = true;
        int channel = -1;       // R58 channel byte, -1 without packets
        QByteArray answer;      // what was sent back (before R58 wrapping and faults)
    };

    enum class Fault {
        WrongChecksum,     // the answer's checksum is XORed with BadChecksumMask
        Silent,            // no answer (the request is not carried out either)
        CutShort,          // the last `param` bytes of the answer are not sent (default 2)
        Garbled,           // the byte at offset `param` of the answer text is changed
        OtherChannelFirst, // R58: a packet on the other channel comes before the answer
        OtherChannelOnly,  // R58: the answer comes on the other channel only
    };

    static constexpr quint8 BadChecksumMask = 0x5A;

    // Answers a framed request: the whole reply, frame included (empty: none).
    using CommandHandler = std::function<QByteArray(FiscalPrinterEmulator &, const Request &)>;

    explicit FiscalPrinterEmulator(PrinterScenario scenario = PrinterScenario::standard());

    QByteArray received(const QByteArray &bytes) override;
    void linkOpened() override;
    void linkClosed() override;
    LinkAction takeLinkAction() override;

    // ---- recording ------------------------------------------------------------
    QList<Request> requests() const;
    // The decoded commands in order: "#u", "27#s", "63#s", "ENQ"...
    QList<QByteArray> commands() const;
    int requestCount() const;
    void clearRequests();

    // ---- device ----------------------------------------------------------------
    PrinterScenario scenario() const;
    void setScenario(PrinterScenario s);
    void setR58(bool on);
    // Data bytes per R58 packet of an answer (254 at most, the default).
    void setR58PacketSize(int n);
    void setStatusByte(quint8 status);
    void setMacedonian(bool on);
    void setVersionText(const QByteArray &versionText);
    int errorMode() const;
    // Index of the next record "27#s" answers; records().size() at the end.
    int cursor() const;
    // The packet version of the last positioning (-1 before any).
    int packetVersion() const;
    // The error a later report of the automatic error modes (2, 3) carries.
    void setAutoErrorCode(int code);

    // ---- faults -------------------------------------------------------------------
    // From request `from` on, for `count` requests (-1: for ever).
    void addFault(Fault f, int from, int count = 1, int param = -1);
    void clearFaults();
    // The answer being made now goes out `ms` milliseconds later (a printer
    // slow with it); the answers after it keep their order behind it. For
    // command handlers, while they answer.
    void holdAnswer(int ms);
    // The answer being made now (and every one after it) waits until the
    // answer made when releaseHeldAnswers() is called, and goes out just
    // before it: a printer that answers late, after the program asked on.
    void holdAnswerUntilReleased();
    // spacingMs: the held answers go out so far apart (a printer answering
    // in turn the requests it took while it was busy), the first at once.
    void releaseHeldAnswers(int spacingMs = 0);
    // A printer that answers late now and then, and answers in order all
    // the same. Its answers (to `command`, "@EP" say; empty: to every
    // request) are counted from 1, and every `every`-th goes out `lateMs`
    // after its request came; what is asked meanwhile (the "again" of a
    // program that waited less) is answered after it, in turn. `joined`
    // says how the answers go onto the link:
    //   Alone:       each in a write of its own;
    //   WithNext:    the late answer waits also for the answer after it, and
    //                the two go out in one write;
    //   NextWithNext: the answer after the late one waits for the answer
    //                after it, and those two go out in one write (a printer
    //                that sends what it answered while busy together with
    //                what it answers next).
    // With every 1 every answer is late. every 0 (or clearFaults) ends it.
    enum class Joined { Alone, WithNext, NextWithNext };
    void setLateAnswers(int every, int lateMs, Joined joined = Joined::Alone, const QByteArray &command = {});
    // Once the answer being made now has gone out (or at once, when there is
    // none), the link drops: over TCP the connection closes; a
    // pseudo-terminal stays (a device switched off there is silent instead).
    void dropLinkAfterAnswer();

    // ---- extension ------------------------------------------------------------------
    // `command` as decoded ("@EP"); `checksummed`: its requests end with the two
    // checksum digits (checked, recorded and taken off the tail).
    void setCommandHandler(const QByteArray &command, CommandHandler handler, bool checksummed);
    // ESC 'P' text [checksum] ESC '\'.
    static QByteArray replyFrame(const QByteArray &text, bool withChecksum);

    // The answer text of record i of the scenario (as "27#s" would send it).
    QByteArray recordAnswer(size_t i) const;

private:
    struct FaultRule
    {
        Fault fault;
        int from, count, param;
    };
    struct Handler
    {
        CommandHandler fn;
        bool checksummed;
    };

    QByteArray process(QByteArray &stream, int channel);
    QByteArray handleFrame(const QByteArray &frame, int channel);
    QByteArray handleStatus(char byte, int channel);
    QByteArray finish(Request &r, QByteArray answer);
    bool faultActive(Fault f, int index, int *param = nullptr) const;
    QByteArray wrapAnswer(const QByteArray &answer, int channel, int index) const;
    bool expectsChecksum(const QByteArray &command, const QByteArray &params) const;
    QByteArray answerCommand(Request &r);
    QByteArray nextRecord(bool again);
    void positionByDate(const QByteArray &params);
    void positionByNumber(const QByteArray &tail);
    QByteArray endOfData() const;

    mutable std::recursive_mutex m_mutex;
    PrinterScenario m_scenario;
    QByteArray m_in;                    // raw bytes not yet used
    QHash<int, QByteArray> m_streams;   // unwrapped data per R58 channel
    QList<Request> m_requests;
    int m_nextIndex = 1;
    QList<FaultRule> m_faults;
    QHash<QByteArray, Handler> m_handlers;
    int m_errorMode = 0;
    int m_cursor = 0;
    int m_lastServed = -1;
    int m_packetVersion = -1;
    int m_autoErrorCode = 0;
    int m_autoSeq = 0;
    bool m_currentBadChecksum = false;
    LinkAction m_linkAction;
    int m_lateEvery = 0, m_lateMs = 0, m_lateCounted = 0;
    Joined m_lateJoined = Joined::Alone;
    QByteArray m_lateCommand;
    bool m_joinNextAnswer = false; // the next counted answer waits for the one after it
    int m_r58PacketSize = R58MaxDataDefault;
    static constexpr int R58MaxDataDefault = 254;
};
