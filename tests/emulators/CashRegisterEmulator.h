#pragma once
// A cash register as the program meets it on its link: the register's end of
// the packet protocol, serving a CashRegisterScenario. Run it in an
// EmulatorPeer (pseudo-terminal or TCP) or through the test HubService.
//
// Byte for byte:
//   PC ENQ -> ACK (a new exchange, whatever was going on);
//   PC frames STX text ETX check -> ACK, NAK on a bad check code, "@" when
//     the register refuses (then, on the PC's EOT: ENQ, and on its ACK the
//     47-byte error report STX "E00" code 36 blanks ETX check, ACK, EOT);
//   PC EOT after a single start packet of a read (transfer type 0 or 2) ->
//     ENQ, then on each ACK the next answer frame (NAK: the same again), EOT
//     after the last (a NAK after it: EOT again); any other character is no
//     answer and the register waits on; the PC closes with EOT;
//   PC EOT after a programming exchange (several frames, or transfer type 1)
//     -> EOT.
// The exchange survives the link being closed and opened again (the program
// does that before asking for a frame again); only a frame cut off by it is
// dropped. A NAK asks for the answer frame last sent again, also on a new link.
//
// Tasks: every start packet is answered from the scenario through the task's
// handler; setTaskHandler adds or replaces one (a read-out of a new kind, the
// programming exchanges that take records). A task with neither a handler nor
// scenario entries is refused with error 01. Thread-safe: the peer calls
// received() on its thread while a test reads the records.

#include "tests/emulators/CashRegisterScenario.h"
#include "tests/emulators/LateAnswers.h"
#include "tests/emulators/ProtocolHandler.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <functional>
#include <mutex>

class CashRegisterEmulator : public ProtocolHandler
{
public:
    // The start packet as the register reads it.
    struct StartPacket
    {
        QByteArray text;     // the whole text ("SN#000" + numbers)
        QByteArray task;     // "N", "N#00", "@#39"
        int transType = 0;   // 0 read, 1 programming, 2 read and reset
        QByteArray first, last; // the two 18-character numbers, as sent
    };
    // What the register does with an exchange: answer frames (texts), or a refusal.
    struct Answer
    {
        QList<QByteArray> frames;
        QByteArray errorCode; // two hex digits: refuse with "@" and this code
    };
    // Answers a read request, or takes the records of a programming exchange
    // one by one (`record` empty for the start packet itself; a non-empty
    // errorCode refuses that record).
    using TaskHandler = std::function<Answer(CashRegisterEmulator &, const StartPacket &, const QByteArray &record)>;

    // Faults, all off by default.
    struct Faults
    {
        bool silent = false;           // answers nothing at all
        bool silentToFrames = false;   // answers ENQ, then nothing to frames
        int nakEachFrame = 0;          // NAKs each received frame this many times before taking it
        // The register holds record n (1-based) of its fiscal memory twice in
        // a row, byte for byte (two tax-rate changes to the same rates within
        // a minute): the answer to a periodic report (tasks Y, Z, y, z)
        // carries it twice. The frame numbers of the other switches count
        // the second one.
        int twiceFrame = 0;
        int badCheckFrame = 0;         // answer frame n (1-based) goes first with a spoilt check code
        int badCheckTimes = 1;         // how many of its sends are spoilt so (-1: every one)
        int garbledFrame = 0;          // answer frame n goes first with a character of its text garbled
        int cutShortFrame = 0;         // answer frame n goes first without its last two characters
        int eotAfterFrame = 0;         // answer frame n is followed at once by EOT (the register gave up)
        int eotInsteadOfFrame = 0;     // EOT comes in place of answer frame n (answer ends early)
        QByteArray errorCode;          // refuse every start packet with this code
        bool unknownTasks = false;     // every task is unknown (error 01)
        int wacks = 0;                 // WACKs before each answer that may begin with them (below)
        // A register at work on its answer says "wait": WACK at once and then
        // every wackEveryMs, for wackForMs (-1: for ever, and that answer
        // never comes), before each answer that may begin with WACK, or only
        // before the answers wackAnswers names. Those are counted in each
        // exchange from 1, its answer to ENQ: the answers to the PC's frames,
        // the ENQ that opens the register's answer or its error report, each
        // answer frame and the EOT after the last (not the error report
        // itself, nor the EOT that closes a programming exchange).
        int wackForMs = 0;
        int wackEveryMs = 1000;
        QList<int> wackAnswers;
        bool etb = false;              // answer frames end with ETB instead of ETX
        bool closeWithoutEot = false;  // a programming exchange is closed with ACK, not EOT
        char enqAnswer = 0x06;         // what it answers ENQ with (NAK: it refuses to talk)
        // enqAnswer only from the n-th ENQ on (as exchanges() counts them; 0:
        // from the first): the register talks, then refuses to (busy printing).
        int enqAnswerFrom = 0;
        int ignoreFrame = 0;           // the n-th frame received (counted from the start) goes unanswered, once
        // Answer frame n goes out only after a pause of pauseMs (once an
        // exchange: the register gathers its records meanwhile); what the PC
        // sends in the pause is taken after it.
        int pauseBeforeFrame = 0;
        int pauseMs = 15000;
        // Right after answer frame n (its first send in an exchange) the link
        // drops before the PC's ACK reaches the register: over TCP the
        // connection closes, on a line the ACK is lost. The PC's NAK on the
        // link it opens again gets frame n once more.
        int dropLinkAfterFrame = 0;
        // The PC's ACK of answer frame n reaches the register garbled (once
        // an exchange): it is no answer, and the register waits on (it sends
        // nothing new before an ACK). The PC's NAK gets frame n again.
        int garbledAckOfFrame = 0;
        // The register gets the PC's ACK of answer frame n, and then the link
        // drops before anything of frame n + 1 reaches the PC (once an
        // exchange with a frame n + 1): over TCP the connection closes, on a
        // line the frame is lost. The PC's NAK on the link it opens again
        // gets frame n + 1.
        int dropLinkAfterAckOfFrame = 0;
        // Line noise turns the PC's ACK of answer frame n into a NAK (once an
        // exchange): the register sends frame n again, on the same link.
        int ackAsNakOfFrame = 0;
        // How many of the PC's ACKs of that frame, one after another, the noise turns.
        int ackAsNakTimes = 1;
        // How many of the PC's ACKs of garbledAckOfFrame, one after another, come garbled.
        int garbledAckTimes = 1;
        // A register that sends its next frame only when the PC asks with a
        // NAK: after the PC's ACK of answer frame n, and of the frames after
        // it, withholdTimes ACKs in all, it sends nothing; the PC's NAK (on
        // the link it opens again) gets the next frame. Each frame goes once.
        int withholdAfterAckOfFrame = 0;
        int withholdTimes = 1;
        // The register is switched off right after answer frame n, before the
        // PC's ACK, and on again: the link drops (TCP: the connection closes),
        // and the exchange is gone: it takes nothing but a new ENQ.
        int restartAfterFrame = 0;
        // Electronic copy: answer frame n carries the end sign of its file,
        // and the file's frames after it are left out: the register ended the
        // file early (the answer goes on with the next file).
        int fileEndsAtFrame = 0;
        // A daily report damaged in the register's own memory: the
        // electronic-copy file of report damagedReport, wherever it comes in
        // an answer, goes wrong at its packet damagedPacket (from 1): the file
        // ends there (damagedEndsFile; the answer goes on with the next file),
        // or that packet's frame goes with a spoilt check code every time it
        // is sent. So in the next damagedAnswers answers that carry the file
        // (-1: in every one, until the faults are set anew).
        int damagedReport = 0;
        int damagedPacket = 2;
        bool damagedEndsFile = true;
        int damagedAnswers = -1;
        // Electronic copy: the n-th file of the answer (from 1) ends after
        // its read-out header, halfway through the printout data the header
        // announces: its frame that holds that point is cut there and
        // carries the end sign, the file's frames after it are left out.
        // (fileEndsAtFrame with an early frame ends a file inside its header.)
        int fileEndsInData = 0;
        // Electronic copy: the register leaves the file of daily report
        // leftOutReport out of the next leftOutAnswers answers that carry it
        // among other files (-1: every one, until the faults are set anew),
        // though it holds it: the answer goes from the file before it
        // straight to the file after it. Asked for that report alone (a
        // range of one), it sends it.
        int leftOutReport = 0;
        int leftOutAnswers = -1;
        // Late answers (LateAnswers): every lateEvery-th answer, counted over
        // the register's run from 1, goes out lateMs late. Counted are its
        // replies to what the program sends (the ACKs of the handshake and of
        // the program's frames, the ENQ that opens an answer, each answer
        // frame and the EOT after the last, the error report), or with
        // lateFramesOnly only the answer frames and that EOT. lateWithNext:
        // it goes out together with the register's next reply in one write
        // (a copy the program asked for with NAK after its read limit, say),
        // no sooner than lateMs; alone only when what the program sends next
        // gets no reply of its own.
        int lateEvery = 0;
        int lateMs = 0;
        bool lateFramesOnly = false;
        bool lateWithNext = false;
    };

    explicit CashRegisterEmulator(CashRegisterScenario scenario = CashRegisterScenario::standard());

    QByteArray received(const QByteArray &bytes) override;
    void linkClosed() override;
    LinkAction takeLinkAction() override;

    void setFaults(const Faults &f);
    Faults faults() const;
    void setScenario(CashRegisterScenario s);
    CashRegisterScenario scenario() const;
    // `task` as the start packet names it ("N#00"); an empty handler gives
    // the task back to the scenario.
    void setTaskHandler(const QByteArray &task, TaskHandler handler);

    // ---- records --------------------------------------------------------
    QList<StartPacket> startPackets() const;
    // Records received in programming exchanges, in order (texts).
    QList<QByteArray> records() const;
    // Records, counters and the frame count of ignoreFrame start again.
    // Frames the register sent (answer frames, error reports), as sent.
    int framesSent() const;
    // Bad frames it NAKed.
    int badFramesReceived() const;
    // Exchanges opened with ENQ.
    int exchanges() const;
    // Answers that went out late (lateEvery), since the faults were set.
    int lateAnswers() const;
    void clearRecords();

    // The check code of a frame's text with its terminator (the register's own reckoning).
    static QByteArray checkCode(const QByteArray &textWithTerminator);
    static QByteArray frame(const QByteArray &text, char terminator = 0x03);
    // The 47-byte error report of `code` (two hex digits).
    static QByteArray errorReport(const QByteArray &code);

private:
    enum class State { Idle, Taking, Refused, ErrorEnq, ErrorSent, ErrorEnd, Answering, Closing };

    QByteArray onByte(char c);
    QByteArray onFrame(const QByteArray &frame);
    // The answer frame m_next (EOT past the last), with the faults of its first send.
    QByteArray sendFrame(bool again);
    // The answer, after the WACKs the faults put before it (counted as an
    // answer that may begin with WACK).
    QByteArray saysWait(const QByteArray &answer);
    // fileEndsAtFrame on the answer frame at this index.
    void endFileEarly(int frame);
    // The damaged report's faults on the answer just built.
    void damageReport();
    // fileEndsInData on the answer.
    void endFileInData(int file);
    // leftOutReport on the answer just built.
    void leaveOutReport();
    static bool parseStart(const QByteArray &text, StartPacket &out);
    Answer runTask(const StartPacket &sp, const QByteArray &record);

    mutable std::recursive_mutex m_mutex;
    CashRegisterScenario m_scenario;
    Faults m_faults;
    QHash<QByteArray, TaskHandler> m_handlers;

    State m_state = State::Idle;
    QByteArray m_in;          // a frame being received
    bool m_inFrame = false;
    int m_framesTaken = 0;    // frames of this exchange acknowledged
    int m_naksOfFrame = 0;
    StartPacket m_start;
    bool m_haveStart = false;
    QList<QByteArray> m_answer;
    int m_next = 0;           // index of the answer frame being sent
    QHash<int, int> m_spoiltSent; // answer frame -> faulty sends done
    bool m_paused = false;        // pauseBeforeFrame done in this exchange
    qint64 m_busyUntilMs = 0;     // the pause ends (steady clock); answers wait for it
    bool m_dropped = false;       // dropLinkAfterFrame done in this exchange
    bool m_ackLost = false;       // the next ACK is lost with the dropped link
    int m_garbled = 0;            // ACKs of garbledAckOfFrame garbled in this exchange
    bool m_droppedAfterAck = false; // dropLinkAfterAckOfFrame done in this exchange
    int m_damagedFrame = 0;         // the damaged report's spoilt frame in this answer (1-based; 0: none)
    int m_damagedAnswers = 0;       // answers that carried the damaged report since the faults were set
    int m_leftOutAnswers = 0;       // answers that left leftOutReport out since the faults were set
    int m_acksAsNak = 0;            // ACKs of ackAsNakOfFrame turned into NAKs in this exchange
    LinkAction m_linkAction;      // for the answer being built
    LateAnswers m_late;
    bool m_frameAnswer = false;   // the reply being built holds an answer frame or its closing EOT
    int m_answerNo = 0;           // answers that may begin with WACK, in this exchange
    bool m_wackStretch = false;   // the answer being built comes after a stretch of WACKs
    QByteArray m_errorCode;

    QList<StartPacket> m_starts;
    QList<QByteArray> m_records;
    int m_framesSent = 0;
    int m_badFrames = 0;
    int m_exchanges = 0;
    int m_framesReceived = 0;
};
