/*
 * Plays a cash register's side of an ENQ/ACK framed serial protocol for tests. A link hands it the
 * PC's bytes through received() and sends back what it returns. Bytes outside a frame drive the
 * state machine in onByte: take the PC's start packet and records, then answer frame by frame on
 * ACK and NAK, or report an error after a refusal. Whole frames go to onFrame, which checks them,
 * parses the start packet and builds the answer through a task handler or the scenario. Fault
 * switches set by setFaults spoil, repeat, withhold, cut or delay frames and links; delays and
 * drops are left in a LinkAction the link collects with takeLinkAction. One mutex guards the
 * state: received() and the accessors take it, and the private helpers run under their caller's
 * lock.
 */
#include "tests/emulators/CashRegisterEmulator.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// WACK is sent before an answer as a "wait" sign (see saysWait); REFUSE is the register's answer
// to a frame it will not take.
constexpr char STX = 0x02, ETX = 0x03, EOT = 0x04, ENQ = 0x05, ACK = 0x06, WACK = 0x09, NAK = 0x15, ETB = 0x17;
constexpr char REFUSE = '@';

// Steady clock, so a register's pause (m_busyUntilMs) is not moved by changes of the wall clock.
qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

CashRegisterEmulator::CashRegisterEmulator(CashRegisterScenario scenario) : m_scenario(std::move(scenario)) {}

// Example: body "S" + ETX gives 0x53 with shift 0, XOR 0x03 << 1 = 0x06, which is 0x55, sent as
// "0055".
QByteArray CashRegisterEmulator::checkCode(const QByteArray &textWithTerminator)
{
    // Each byte shifted left by its position modulo 9, all of them XORed into 16 bits.
    quint32 c = 0;
    int shift = 0;
    for (const char ch : textWithTerminator) {
        c ^= quint32(quint8(ch)) << shift;
        shift = shift == 8 ? 0 : shift + 1;
    }
    return QByteArray::number(c & 0xFFFF, 16).toUpper().rightJustified(4, '0');
}

// A frame is STX, the text, the terminator and four hex check characters, so it is six bytes
// longer than its text; received() finds its end by that layout.
QByteArray CashRegisterEmulator::frame(const QByteArray &text, char terminator)
{
    const QByteArray body = text + terminator;
    return STX + body + checkCode(body);
}

// The code is cut or zero-padded to two characters: "1" gives "E0001" followed by 36 blanks.
QByteArray CashRegisterEmulator::errorReport(const QByteArray &code)
{
    return frame("E00" + code.left(2).rightJustified(2, '0') + QByteArray(36, ' '));
}

// Changing the faults restarts the counts that limit damaged and left-out answers, so a new set of
// faults acts from its first answer.
void CashRegisterEmulator::setFaults(const Faults &f)
{
    std::lock_guard lock(m_mutex);
    m_faults = f;
    m_damagedAnswers = 0;
    m_leftOutAnswers = 0;
    m_late.set({f.lateEvery, f.lateMs, f.lateWithNext});
}

int CashRegisterEmulator::lateAnswers() const
{
    std::lock_guard lock(m_mutex);
    return m_late.late();
}

CashRegisterEmulator::Faults CashRegisterEmulator::faults() const
{
    std::lock_guard lock(m_mutex);
    return m_faults;
}

void CashRegisterEmulator::setScenario(CashRegisterScenario s)
{
    std::lock_guard lock(m_mutex);
    m_scenario = std::move(s);
}

CashRegisterScenario CashRegisterEmulator::scenario() const
{
    std::lock_guard lock(m_mutex);
    return m_scenario;
}

void CashRegisterEmulator::setTaskHandler(const QByteArray &task, TaskHandler handler)
{
    std::lock_guard lock(m_mutex);
    if (handler)
        m_handlers.insert(task, std::move(handler));
    else
        m_handlers.remove(task);
}

QList<CashRegisterEmulator::StartPacket> CashRegisterEmulator::startPackets() const
{
    std::lock_guard lock(m_mutex);
    return m_starts;
}

QList<QByteArray> CashRegisterEmulator::records() const
{
    std::lock_guard lock(m_mutex);
    return m_records;
}

int CashRegisterEmulator::framesSent() const
{
    std::lock_guard lock(m_mutex);
    return m_framesSent;
}

int CashRegisterEmulator::badFramesReceived() const
{
    std::lock_guard lock(m_mutex);
    return m_badFrames;
}

int CashRegisterEmulator::exchanges() const
{
    std::lock_guard lock(m_mutex);
    return m_exchanges;
}

void CashRegisterEmulator::clearRecords()
{
    std::lock_guard lock(m_mutex);
    m_starts.clear();
    m_records.clear();
    m_framesSent = m_badFrames = m_exchanges = m_framesReceived = 0;
}

void CashRegisterEmulator::linkClosed()
{
    std::lock_guard lock(m_mutex);
    // The exchange goes on over the next connection; a frame cut off does not.
    m_inFrame = false;
    m_in.clear();
    m_ackLost = false; // it went with the connection
}

// The action is taken once: the next received() starts from an empty LinkAction.
ProtocolHandler::LinkAction CashRegisterEmulator::takeLinkAction()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_linkAction, LinkAction());
}

// m_frameAnswer is cleared per call so that lateness can be limited to calls whose answer carried
// a frame or the closing EOT.
QByteArray CashRegisterEmulator::received(const QByteArray &bytes)
{
    std::lock_guard lock(m_mutex);
    QByteArray out;
    m_frameAnswer = false;
    for (const char c : bytes) {
        if (m_inFrame) {
            m_in += c;
            const qsizetype n = m_in.size();
            // The terminator sits five bytes before the end, followed by the four check
            // characters; six is the shortest frame, STX, terminator and check.
            if (n >= 6 && (m_in.at(n - 5) == ETX || m_in.at(n - 5) == ETB)) {
                m_inFrame = false;
                const QByteArray f = m_in;
                m_in.clear();
                out += onFrame(f);
            }
            continue;
        }
        out += onByte(c);
    }
    // The WACK stretch asked for by saysWait only becomes a link action when something is actually
    // sent back.
    if (std::exchange(m_wackStretch, false) && !out.isEmpty()) {
        m_linkAction.waitSignal = QByteArray(1, WACK);
        m_linkAction.waitEveryMs = m_faults.wackEveryMs;
        m_linkAction.waitForMs = m_faults.wackForMs;
    }
    // A silent register still advances its state; only the reply is withheld.
    if (m_faults.silent)
        return {};
    // A register in its pause answers when the pause is over, also on a new link.
    if (const qint64 left = m_busyUntilMs - nowMs(); left > 0 && !out.isEmpty())
        m_linkAction.delayMs = int(left);
    // The late schedule may hold this answer back; the larger of its delay and the pause delay is
    // the one the link applies.
    int late = 0;
    out = m_late.pass(out, !m_faults.lateFramesOnly || m_frameAnswer, late);
    m_linkAction.delayMs = std::max(m_linkAction.delayMs, late);
    return out;
}

// m_answerNo counts answers from the last ENQ, which resets it, so wackAnswers selects answers by
// that 1-based position; an empty list selects all of them.
QByteArray CashRegisterEmulator::saysWait(const QByteArray &answer)
{
    ++m_answerNo;
    if (m_faults.wackForMs != 0 && (m_faults.wackAnswers.isEmpty() || m_faults.wackAnswers.contains(m_answerNo)))
        m_wackStretch = true;
    return QByteArray(m_faults.wacks, WACK) + answer;
}

QByteArray CashRegisterEmulator::onByte(char c)
{
    switch (c) {
    // ENQ resets every per-exchange state, including faults already used up, so each exchange gets
    // its faults afresh.
    case ENQ:
        // A new exchange, whatever was going on.
        m_answerNo = 0;
        m_state = State::Taking;
        m_haveStart = false;
        m_framesTaken = 0;
        m_naksOfFrame = 0;
        m_answer.clear();
        m_spoiltSent.clear();
        m_damagedFrame = 0;
        m_paused = m_dropped = m_ackLost = m_droppedAfterAck = false;
        m_acksAsNak = m_garbled = 0;
        ++m_exchanges;
        // From exchange number enqAnswerFrom on, a fault answer other than ACK refuses the
        // exchange and leaves the register idle.
        if (m_faults.enqAnswer != ACK && m_exchanges >= m_faults.enqAnswerFrom) {
            m_state = State::Idle;
            return saysWait(QByteArray(1, m_faults.enqAnswer));
        }
        return saysWait(QByteArray(1, ACK));
    // An STX outside the Taking state is dropped, and the bytes after it are then read one by one
    // as control bytes.
    case STX:
        if (m_state == State::Taking) {
            m_inFrame = true;
            m_in = QByteArray(1, STX);
        }
        return {};
    case EOT:
        switch (m_state) {
        case State::Taking:
            if (!m_haveStart) {
                m_state = State::Idle;
                return {};
            }
            // The start packet counts as one frame taken, so more than one means records came
            // after it; those and programming exchanges (type 1) are closed at once with no
            // answer.
            if (m_framesTaken > 1 || m_start.transType == 1) {
                m_state = State::Idle;
                return QByteArray(1, m_faults.closeWithoutEot ? ACK : EOT);
            }
            // The register turns the line round with its own ENQ; m_next stays -1 until the PC's
            // ACK asks for frame 0.
            m_state = State::Answering;
            m_next = -1; // the PC's ACK to the ENQ asks for the first frame
            return saysWait(QByteArray(1, ENQ));
        case State::Refused:
            m_state = State::ErrorEnq;
            return saysWait(QByteArray(1, ENQ));
        default:
            m_state = State::Idle;
            return {};
        }
    case ACK:
        switch (m_state) {
        case State::Answering:
            // m_ackLost is set in sendFrame when the link drops after a frame; a NAK or linkClosed
            // clears it first.
            if (std::exchange(m_ackLost, false))
                return {}; // lost on the line that dropped
            // m_next + 1 is the 1-based number of the frame this ACK acknowledges, the numbering
            // every fault switch uses.
            if (m_faults.garbledAckOfFrame > 0 && m_faults.garbledAckOfFrame == m_next + 1
                && m_garbled < m_faults.garbledAckTimes) {
                ++m_garbled;
                return {}; // noise, no answer: the register waits on
            }
            if (m_faults.ackAsNakOfFrame > 0 && m_faults.ackAsNakOfFrame == m_next + 1
                && m_acksAsNak < m_faults.ackAsNakTimes) {
                ++m_acksAsNak;
                return onByte(NAK); // noise that reads as a NAK: the frame goes again
            }
            ++m_next;
            // It waits to be asked: the PC's NAK gets frame m_next, as any NAK does.
            if (m_faults.withholdAfterAckOfFrame > 0 && m_next >= m_faults.withholdAfterAckOfFrame
                && m_next < m_faults.withholdAfterAckOfFrame + m_faults.withholdTimes && m_next < m_answer.size())
                return {};
            // The frame is built and counted, but its bytes are discarded, so the PC sees the link
            // close after its ACK.
            if (m_faults.dropLinkAfterAckOfFrame > 0 && m_faults.dropLinkAfterAckOfFrame == m_next && !m_droppedAfterAck
                && m_next < m_answer.size()) {
                m_droppedAfterAck = true;
                sendFrame(false);                // it goes out on a link that is no more
                m_linkAction.dropAfter = true;   // TCP: the connection closes at once
                return {};
            }
            return sendFrame(false);
        case State::ErrorEnq:
            m_state = State::ErrorSent;
            ++m_framesSent;
            return errorReport(m_errorCode);
        case State::ErrorSent:
            m_state = State::ErrorEnd;
            return QByteArray(1, EOT);
        default:
            return {};
        }
    case NAK:
        m_ackLost = false;
        // A NAK before the first ACK (m_next -1) gets no answer.
        if (m_state == State::Answering && m_next >= 0)
            return sendFrame(true);
        // Asked again after the EOT that closed its answer: that EOT again.
        if (m_state == State::Closing) {
            m_frameAnswer = true;
            return saysWait(QByteArray(1, EOT));
        }
        if (m_state == State::ErrorSent) {
            ++m_framesSent;
            return errorReport(m_errorCode);
        }
        return {};
    default:
        return {};
    }
}

QByteArray CashRegisterEmulator::sendFrame(bool again)
{
    Q_UNUSED(again);
    m_frameAnswer = true;
    // Past the last frame the answer ends with EOT and the state moves to Closing, where a NAK
    // repeats that EOT.
    if (m_next >= m_answer.size()) {
        m_state = State::Closing;
        return saysWait(QByteArray(1, EOT));
    }
    const int n = m_next + 1; // 1-based, as the fault switches count
    if (m_faults.eotInsteadOfFrame == n) {
        m_state = State::Closing;
        return QByteArray(1, EOT);
    }
    QByteArray f = frame(m_answer.at(m_next), m_faults.etb ? ETB : ETX);
    // spoilt counts the spoilt sendings of this frame within the exchange, so badCheckTimes limits
    // repeated bad checks (negative: no limit), and garbled or cut-short frames are spoilt on
    // their first sending only.
    int &spoilt = m_spoiltSent[m_next];
    if ((m_faults.badCheckFrame == n && (m_faults.badCheckTimes < 0 || spoilt < m_faults.badCheckTimes))
        || m_damagedFrame == n) {
        ++spoilt;
        // The last check character becomes '1' if it was '0' and '0' otherwise, so it always
        // differs from the true code.
        f[f.size() - 1] = f.at(f.size() - 1) == '0' ? '1' : '0';
    } else if (m_faults.garbledFrame == n && spoilt == 0) {
        // One character of the text in the middle, never a control character,
        // so the frame keeps its length and its end.
        ++spoilt;
        // Example: a text of 10 characters makes a 16-byte frame, so at is 6, the sixth character
        // of the text.
        const qsizetype at = 1 + (f.size() - 6) / 2;
        f[at] = f.at(at) == '?' ? '!' : '?';
    } else if (m_faults.cutShortFrame == n && spoilt == 0) {
        ++spoilt;
        // The two check characters removed leave the terminator three bytes from the end, so
        // received() on the other side finds no end of frame.
        f.chop(2);
    }
    ++m_framesSent;
    // The pause starts after this frame is sent; received() delays later answers until
    // m_busyUntilMs.
    if (m_faults.pauseBeforeFrame == n && !m_paused) {
        m_paused = true;
        m_busyUntilMs = nowMs() + m_faults.pauseMs;
    }
    if (m_faults.eotAfterFrame == n) {
        m_state = State::Idle;
        return saysWait(f + EOT);
    }
    // Clearing m_answer and going idle means later ACKs and NAKs get no answer until a new ENQ.
    if (m_faults.restartAfterFrame == n && !m_dropped) {
        // Off and on: the frame went out, what the PC answers to it reaches
        // a register that knows of no exchange.
        m_dropped = true;
        m_state = State::Idle;
        m_answer.clear();
        m_linkAction.dropAfter = true;
        return saysWait(f);
    }
    // The frame still goes out; m_ackLost makes the next ACK go unanswered unless a NAK or
    // linkClosed comes first.
    if (m_faults.dropLinkAfterFrame == n && !m_dropped) {
        m_dropped = true;
        m_ackLost = true;
        m_linkAction.dropAfter = true;
    }
    return saysWait(f);
}

// The packet at index frame gets an end sign, and the file's later packets with the same name are
// removed up to and including its own last one, so the file ends early and the next file's packets
// follow.
void CashRegisterEmulator::endFileEarly(int frame)
{
    // An electronic-copy packet as the register writes it (RuvikPacketEncoder):
    // "D@", the packet number (6), the end sign (1), the file's name (40), ...
    constexpr int EndSignAt = 8, NameAt = 9, NameSize = 40;
    const auto isECopy = [](const QByteArray &t) { return t.size() > NameAt + NameSize && t.at(1) == '@'; };
    if (!isECopy(m_answer.at(frame)))
        return;
    // A packet that already ends its file only has its sign rewritten, and nothing after it is
    // removed.
    const bool endsAlready = m_answer.at(frame).at(EndSignAt) != '0';
    m_answer[frame][EndSignAt] = '1';
    const QByteArray name = m_answer.at(frame).mid(NameAt, NameSize);
    while (!endsAlready && frame + 1 < m_answer.size() && isECopy(m_answer.at(frame + 1))
           && m_answer.at(frame + 1).mid(NameAt, NameSize) == name) {
        const char end = m_answer.at(frame + 1).at(EndSignAt);
        m_answer.removeAt(frame + 1);
        if (end != '0')
            break;
    }
}

// Finds the damagedPacket-th packet of report damagedReport, its name zero-padded to four digits
// (7 gives "0007"). The packet is either made the file's last or given a bad check code through
// m_damagedFrame, which is 1-based as sendFrame counts.
void CashRegisterEmulator::damageReport()
{
    if (m_faults.damagedReport <= 0 || m_faults.damagedPacket <= 0
        || (m_faults.damagedAnswers >= 0 && m_damagedAnswers >= m_faults.damagedAnswers))
        return;
    // The file's packets as the register writes them (RuvikPacketEncoder):
    // "D@", the packet number (6), the end sign (1), the file's name (40).
    constexpr int NameAt = 9, NameSize = 40;
    const QByteArray name = QByteArray::number(m_faults.damagedReport).rightJustified(4, '0');
    int packet = 0;
    for (int i = 0; i < m_answer.size(); ++i) {
        const QByteArray &t = m_answer.at(i);
        if (t.size() <= NameAt + NameSize || t.at(1) != '@' || !t.mid(NameAt, NameSize).trimmed().startsWith(name))
            continue;
        // packet counts only packets of this report, so damagedPacket 2 picks the report's second
        // packet wherever it lies in the answer.
        if (++packet < m_faults.damagedPacket)
            continue;
        ++m_damagedAnswers;
        if (m_faults.damagedEndsFile)
            endFileEarly(i);
        else
            m_damagedFrame = i + 1;
        return;
    }
}

// Removes all packets of report leftOutReport, but only when the answer also carries packets of
// other files, so the answer never loses every packet of the electronic copy; leftOutAnswers
// limits how many answers lose it (negative: all of them).
void CashRegisterEmulator::leaveOutReport()
{
    if (m_faults.leftOutReport <= 0
        || (m_faults.leftOutAnswers >= 0 && m_leftOutAnswers >= m_faults.leftOutAnswers))
        return;
    // The file's packets as the register writes them (RuvikPacketEncoder):
    // "D@", the packet number (6), the end sign (1), the file's name (40).
    constexpr int NameAt = 9, NameSize = 40;
    const QByteArray name = QByteArray::number(m_faults.leftOutReport).rightJustified(4, '0');
    const auto isECopy = [](const QByteArray &t) { return t.size() > NameAt + NameSize && t.at(1) == '@'; };
    const auto ofTheReport = [&](const QByteArray &t) {
        return isECopy(t) && t.mid(NameAt, NameSize).trimmed().startsWith(name);
    };
    const bool carries = std::any_of(m_answer.cbegin(), m_answer.cend(), ofTheReport);
    const bool others = std::any_of(m_answer.cbegin(), m_answer.cend(),
                                    [&](const QByteArray &t) { return isECopy(t) && !ofTheReport(t); });
    if (!carries || !others)
        return;
    m_answer.removeIf(ofTheReport);
    ++m_leftOutAnswers;
}

// Cuts file number `file` (1-based, counted by end signs) halfway through its printout data. The
// frame holding the cut is truncated, its length field rewritten and its end sign set, and the
// file's later frames are removed.
void CashRegisterEmulator::endFileInData(int file)
{
    // An electronic-copy packet as the register writes it (RuvikPacketEncoder):
    // "D@", the packet number (6), the end sign (1), the file's name (40), a
    // blank, the length of the data (6), the data.
    constexpr int EndSignAt = 8, CountAt = 50, CountSize = 6, DataAt = 56;
    const auto isECopy = [](const QByteArray &t) { return t.size() >= DataAt && t.at(1) == '@'; };
    // The frames of the file: from the first frame after the (file - 1)-th end sign.
    qsizetype first = -1, last = -1;
    int seen = 0;
    for (qsizetype i = 0; i < m_answer.size() && last < 0; ++i) {
        if (!isECopy(m_answer.at(i)))
            continue;
        if (seen == file - 1 && first < 0)
            first = i;
        if (m_answer.at(i).at(EndSignAt) != '0') {
            if (seen == file - 1)
                last = i;
            ++seen;
        }
    }
    if (first < 0 || last < 0)
        return;
    QByteArray content;
    for (qsizetype i = first; i <= last; ++i)
        content += m_answer.at(i).mid(DataAt);
    // The header ends with the line of its last label; what follows is the printout data.
    const qsizetype signNP = content.indexOf("Podpis NP:");
    // Without the label, or without a newline after it, headerEnd is at most 0 and nothing is cut;
    // nothing is cut either when no data follows the header.
    const qsizetype headerEnd = signNP < 0 ? -1 : content.indexOf('\n', signNP) + 1;
    if (headerEnd <= 0 || headerEnd >= content.size())
        return;
    // Example: 100 bytes of content with a header ending at 40 give cut 70; with 50 data bytes in
    // each of two frames, the second frame keeps 20 bytes and its length becomes "000020".
    const qsizetype cut = headerEnd + (content.size() - headerEnd) / 2;
    qsizetype at = 0;
    for (qsizetype i = first; i <= last; ++i) {
        QByteArray &frame = m_answer[i];
        const qsizetype size = frame.size() - DataAt;
        if (at + size < cut) {
            at += size;
            continue;
        }
        frame.truncate(DataAt + (cut - at));
        frame.replace(CountAt, CountSize, QByteArray::number(cut - at).rightJustified(CountSize, '0'));
        frame[EndSignAt] = '1';
        m_answer.remove(i + 1, last - i);
        return;
    }
}

// Layout: 'S', a task letter, optionally '#' and two more characters (task "A#12"), one digit for
// the transaction type, then two 18-character fields. mid() returns shorter fields when the text
// is shorter, and these are not refused.
bool CashRegisterEmulator::parseStart(const QByteArray &text, StartPacket &out)
{
    if (text.size() < 3 || text.at(0) != 'S')
        return false;
    out.text = text;
    out.task = text.mid(1, 1);
    qsizetype pos = 2;
    if (text.at(2) == '#') {
        if (text.size() < 6)
            return false;
        out.task += text.mid(2, 3);
        pos = 5;
    }
    if (pos >= text.size() || text.at(pos) < '0' || text.at(pos) > '9')
        return false;
    out.transType = text.at(pos) - '0';
    out.first = text.mid(pos + 1, 18);
    out.last = text.mid(pos + 19, 18);
    return true;
}

// A handler registered for the task answers both the start packet and its records. Without one,
// records and programming exchanges are accepted with an empty answer, and tasks the scenario
// lacks are refused with error "01".
CashRegisterEmulator::Answer CashRegisterEmulator::runTask(const StartPacket &sp, const QByteArray &record)
{
    const auto handler = m_handlers.constFind(sp.task);
    if (handler != m_handlers.constEnd())
        return handler.value()(*this, sp, record);
    if (!record.isEmpty() || sp.transType == 1)
        return {}; // records of a programming exchange are taken as they come
    if (!m_scenario.hasTask(sp.task))
        return {{}, "01"};
    return {m_scenario.answer(sp.task, sp.first, sp.last), {}};
}

QByteArray CashRegisterEmulator::onFrame(const QByteArray &f)
{
    // ignoreFrame counts frames received since clearRecords, 1-based; the ignored frame gets no
    // reply, as if it had been lost.
    if (m_faults.silentToFrames || ++m_framesReceived == m_faults.ignoreFrame)
        return {};
    // body is the text with its terminator, the part checkCode covers; the check is compared
    // without regard to case.
    const QByteArray body = f.mid(1, f.size() - 5);
    if (f.right(4).toUpper() != checkCode(body)) {
        ++m_badFrames;
        return saysWait(QByteArray(1, NAK));
    }
    // After nakEachFrame NAKs the same good frame is taken, and the count starts again for the
    // next frame.
    if (m_naksOfFrame < m_faults.nakEachFrame) {
        ++m_naksOfFrame;
        return saysWait(QByteArray(1, NAK));
    }
    m_naksOfFrame = 0;
    const QByteArray text = body.left(body.size() - 1);
    const auto refuse = [&](const QByteArray &code) {
        m_state = State::Refused;
        m_errorCode = code;
        return saysWait(QByteArray(1, REFUSE));
    };
    Answer a;
    // The first good frame of an exchange must be the start packet; later frames are records of
    // that task.
    if (!m_haveStart) {
        StartPacket sp;
        if (!parseStart(text, sp))
            return refuse("01");
        m_starts.append(sp);
        m_start = sp;
        m_haveStart = true;
        if (!m_faults.errorCode.isEmpty())
            return refuse(m_faults.errorCode);
        if (m_faults.unknownTasks)
            return refuse("01");
        a = runTask(sp, {});
        m_answer = a.frames;
        // The records of its fiscal memory: the answer to a periodic report by dates or numbers.
        const bool fiscalMemory = QByteArray("YZyz").contains(sp.task.at(0));
        if (fiscalMemory && m_faults.twiceFrame > 0 && m_faults.twiceFrame <= m_answer.size())
            m_answer.insert(m_faults.twiceFrame, m_answer.at(m_faults.twiceFrame - 1));
        if (m_faults.fileEndsAtFrame > 0 && m_faults.fileEndsAtFrame <= m_answer.size())
            endFileEarly(m_faults.fileEndsAtFrame - 1);
        damageReport();
        leaveOutReport();
        if (m_faults.fileEndsInData > 0)
            endFileInData(m_faults.fileEndsInData);
    } else {
        m_records.append(text);
        a = runTask(m_start, text);
    }
    if (!a.errorCode.isEmpty())
        return refuse(a.errorCode);
    // Only frames taken without refusal are counted; the EOT handler uses the count to tell an
    // exchange that sent records.
    ++m_framesTaken;
    return saysWait(QByteArray(1, ACK));
}
