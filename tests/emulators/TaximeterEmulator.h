#pragma once
// A taximeter as the program meets it on the fiscal printer's link: the
// device end of its framed text protocol, serving a TaxiScenario. Run it in
// an EmulatorPeer (pseudo-terminal or TCP) or through the test HubService.
//
// It understands, byte for byte:
//   - SYN alone: the status frame STX "01" CR <hex status> CR check ETX;
//   - the frame STX "80" CR check ETX: the version frame STX "81" CR <version> CR check ETX;
//   - requests STX "100" CR fn CR p1 CR p2 CR p3 CR p4 CR check ETX, the check
//     being the XOR of STX through the last data byte in two upper-case hex
//     digits (a wrong check, a short request or an unknown fn get NAK):
//     113 NIP, 131 unique number, 132 fiscal-mode period: ACK and one answer
//     frame; 129 fiscal memory (p1 "0": from daily report p2, p1 "1": from the
//     moment p2 "yyyy-mm-dd hh:mm:ss"): ACK, then one record frame after
//     another, each sent when the program has acknowledged the one before
//     (ACK), and EOT after the last; EOT from the program ends the transfer.
//     A request with nothing in its range gets ACK EOT.
// Identity answers are sent once; the program's ACK after them is taken and
// ignored.
//
// Faults apply to the answers to one function code, counted per request
// from 1 (identity answers have frame 1 only). Thread-safe: the peer calls
// received() on its thread while a test reads the records.

#include "tests/emulators/ProtocolHandler.h"
#include "tests/emulators/LateAnswers.h"
#include "tests/emulators/TaxiScenario.h"

#include <QByteArray>
#include <QList>

#include <mutex>

class TaximeterEmulator : public ProtocolHandler
{
public:
    enum class Fault {
        None,
        BadCheck,       // the frame's check characters are wrong
        OverLong,       // the frame carries a field that makes it longer than 1100 bytes
        NoEnd,          // the frame stops before its check and ETX
        Refuse,         // the request is answered NAK
        NoAnswer,       // the request gets nothing at all
        AckThenSilence, // the request gets ACK and nothing more
        EotWithNothing, // the request gets ACK and EOT, whatever it asked
        SilentFrom,     // from frame `frame` on nothing is sent
    };

    struct Request
    {
        QByteArray raw;               // the frame (or SYN) as received
        QList<QByteArray> fields;     // the CR-separated data fields
        bool checkOk = true;
    };

    explicit TaximeterEmulator(TaxiScenario scenario = TaxiScenario::standard());

    void setFault(Fault fault, const QByteArray &function = "129", int frame = 1);
    // Late answers (LateAnswers): every Nth answer, counted from 1 over the
    // taximeter's run (each reply to what the program sent: a status or
    // version frame, ACK with the identity frame or the first record, each
    // further record frame, the EOT after the last, a NAK), goes out M ms
    // late, alone or with the taximeter's next reply in one write.
    void setLate(const LateAnswers::Setting &late);
    // Answers that went out late since the setting.
    int lateAnswers() const;
    void clearFault() { setFault(Fault::None); }
    void setScenario(TaxiScenario scenario);
    TaxiScenario scenario() const;

    QList<Request> requests() const;
    // Bytes the program sent while a fiscal-memory transfer ran: ACKs and an EOT.
    int acksReceived() const;
    int eotsReceived() const;
    // Frames of the last fiscal-memory transfer sent so far.
    int framesSent() const;
    void clearRecords();

    QByteArray received(const QByteArray &bytes) override;
    void linkOpened() override;
    void linkClosed() override;
    LinkAction takeLinkAction() override;

    // A frame as the taximeter sends it: STX, data, check, ETX.
    static QByteArray frame(const QByteArray &data);
    static QByteArray check(const QByteArray &bytes);

private:
    QByteArray handleFrame(const QByteArray &raw);
    QByteArray answerFrame(const QByteArray &data, int frameNo);
    QByteArray nextRecordFrame();
    bool faultFor(const QByteArray &function, Fault fault, int frameNo = 1) const;

    mutable std::mutex m_mutex;
    TaxiScenario m_scenario;
    QByteArray m_buffer;
    Fault m_fault = Fault::None;
    QByteArray m_faultFunction = "129";
    int m_faultFrame = 1;
    QByteArray m_function; // of the request being answered
    bool m_transfer = false;
    bool m_silent = false;
    size_t m_next = 0;
    int m_frameNo = 0;
    QList<Request> m_requests;
    int m_acks = 0, m_eots = 0;
    LateAnswers m_late;
    int m_delayMs = 0; // of the reply just built
};
