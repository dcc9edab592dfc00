/*
 * Emulates the taximeter's side of the serial link. received buffers incoming bytes, cuts out
 * STX..ETX frames for handleFrame and acts on single SYN, ACK and EOT bytes between them. A
 * fiscal-memory request (function 129) sets m_next from the scenario and starts a transfer in
 * which each ACK from the program gets the next record frame from nextRecordFrame, until EOT after
 * the last record. Answer frames built by answerFrame can be silenced, lengthened, corrupted or
 * cut short by the fault set with setFault. The public entry points shown take m_mutex; the
 * helpers they call run under it.
 */
#include "tests/emulators/TaximeterEmulator.h"

#include <utility>

namespace {

constexpr char STX = 0x02, ETX = 0x03, EOT = 0x04, ACK = 0x06, NAK = 0x15, SYN = 0x16, CR = 0x0D;

} // namespace

TaximeterEmulator::TaximeterEmulator(TaxiScenario scenario) : m_scenario(std::move(scenario)) {}

// A fault applies only to requests whose function field equals function; frame picks an answer
// frame, counted from 1 within one request.
void TaximeterEmulator::setFault(Fault fault, const QByteArray &function, int frame)
{
    std::lock_guard lock(m_mutex);
    m_fault = fault;
    m_faultFunction = function;
    m_faultFrame = frame;
}

void TaximeterEmulator::setLate(const LateAnswers::Setting &late)
{
    std::lock_guard lock(m_mutex);
    m_late.set(late);
}

int TaximeterEmulator::lateAnswers() const
{
    std::lock_guard lock(m_mutex);
    return m_late.late();
}

ProtocolHandler::LinkAction TaximeterEmulator::takeLinkAction()
{
    std::lock_guard lock(m_mutex);
    LinkAction a;
    // The pending delay is handed out once and reset to zero.
    a.delayMs = std::exchange(m_delayMs, 0);
    return a;
}

void TaximeterEmulator::setScenario(TaxiScenario scenario)
{
    std::lock_guard lock(m_mutex);
    m_scenario = std::move(scenario);
}

TaxiScenario TaximeterEmulator::scenario() const
{
    std::lock_guard lock(m_mutex);
    return m_scenario;
}

QList<TaximeterEmulator::Request> TaximeterEmulator::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int TaximeterEmulator::acksReceived() const
{
    std::lock_guard lock(m_mutex);
    return m_acks;
}

int TaximeterEmulator::eotsReceived() const
{
    std::lock_guard lock(m_mutex);
    return m_eots;
}

int TaximeterEmulator::framesSent() const
{
    std::lock_guard lock(m_mutex);
    return m_frameNo;
}

void TaximeterEmulator::clearRecords()
{
    std::lock_guard lock(m_mutex);
    // The frame count is left alone here; handleFrame restarts it at each request.
    m_requests.clear();
    m_acks = m_eots = 0;
}

void TaximeterEmulator::linkOpened()
{
    std::lock_guard lock(m_mutex);
    // Drops a half-received frame and ends any transfer, so ACKs after a reconnect are ignored
    // until a new request.
    m_buffer.clear();
    m_transfer = false;
}

void TaximeterEmulator::linkClosed()
{
    linkOpened();
}

QByteArray TaximeterEmulator::check(const QByteArray &bytes)
{
    // XOR of all bytes as two upper-case hex digits: STX (0x02) and 'A' (0x41) give 0x43, "43";
    // 0x0A is padded to "0A".
    quint8 x = 0;
    for (char c : bytes)
        x ^= quint8(c);
    return QByteArray::number(x, 16).rightJustified(2, '0').toUpper();
}

QByteArray TaximeterEmulator::frame(const QByteArray &data)
{
    // The check covers STX and the data, not ETX.
    const QByteArray head = QByteArray(1, STX) + data;
    return head + check(head) + ETX;
}

bool TaximeterEmulator::faultFor(const QByteArray &function, Fault fault, int frameNo) const
{
    if (m_fault != fault || m_faultFunction != function)
        return false;
    // SilentFrom holds for the chosen frame and every frame after it; the other faults hit that
    // frame alone.
    return fault == Fault::SilentFrom ? frameNo >= m_faultFrame : frameNo == m_faultFrame;
}

QByteArray TaximeterEmulator::answerFrame(const QByteArray &data, int frameNo)
{
    if (faultFor(m_function, Fault::SilentFrom, frameNo)) {
        // Later ACKs then get no record until a new frame or SYN clears m_silent.
        m_silent = true;
        return {};
    }
    if (faultFor(m_function, Fault::OverLong, frameNo)) {
        // A first field that never ends: the answer runs far past a frame's length.
        QByteArray longer = data;
        // 1100 '7' characters and a CR go in after the first CR, and the check is computed over
        // the longer data, so only the length is off.
        longer.insert(longer.indexOf(CR) + 1, QByteArray(1100, '7') + CR);
        return frame(longer);
    }
    QByteArray f = frame(data);
    if (faultFor(m_function, Fault::BadCheck, frameNo))
        f[f.size() - 2] = f[f.size() - 2] == '0' ? '1' : '0';
    if (faultFor(m_function, Fault::NoEnd, frameNo))
        f.chop(3);
    return f;
}

QByteArray TaximeterEmulator::nextRecordFrame()
{
    // After the last record the answer is a bare EOT and the transfer ends.
    if (m_next >= m_scenario.records.size()) {
        m_transfer = false;
        return QByteArray(1, EOT);
    }
    const TaxiRecord &r = m_scenario.records[m_next];
    // last refers to the end of the whole memory, not of this transfer.
    const bool last = m_next + 1 == m_scenario.records.size();
    ++m_next;
    ++m_frameNo;
    return answerFrame(TaxiScenario::answerData(r, last), m_frameNo);
}

QByteArray TaximeterEmulator::received(const QByteArray &bytes)
{
    std::lock_guard lock(m_mutex);
    m_buffer += bytes;
    QByteArray out;
    while (!m_buffer.isEmpty()) {
        const char c = m_buffer.at(0);
        if (c == STX) {
            const qsizetype end = m_buffer.indexOf(ETX);
            if (end < 0)
                break; // the rest of the frame is on its way
            const QByteArray raw = m_buffer.left(end + 1);
            m_buffer.remove(0, end + 1);
            m_transfer = false; // a new request ends any transfer
            m_silent = false;
            out += handleFrame(raw);
            continue;
        }
        m_buffer.remove(0, 1);
        // SYN asks for status, answered with "01" and the status in upper-case hex, 0x40 as "40",
        // and logged as a request.
        if (c == SYN) {
            Request q;
            q.raw = QByteArray(1, SYN);
            m_requests << q;
            m_transfer = false;
            m_silent = false;
            out += frame(QByteArray("01") + CR + QByteArray::number(m_scenario.status, 16).toUpper() + CR);
        } else if (c == ACK) {
            // ACKs count only during a transfer; while silenced they are counted but get no
            // answer.
            if (m_transfer) {
                ++m_acks;
                if (!m_silent)
                    out += nextRecordFrame();
            }
        } else if (c == EOT) {
            // An EOT ends the transfer and is counted only when one was running.
            if (m_transfer)
                ++m_eots;
            m_transfer = false;
        }
        // Anything else between frames is line noise to the taximeter.
    }
    return m_late.pass(out, true, m_delayMs);
}

QByteArray TaximeterEmulator::handleFrame(const QByteArray &raw)
{
    Request q;
    q.raw = raw;
    // A frame is STX, data, two check digits and ETX; the check is recomputed over STX and data,
    // and frames shorter than 4 bytes fail.
    q.checkOk = raw.size() >= 4 && check(raw.left(raw.size() - 3)) == raw.mid(raw.size() - 3, 2);
    const QByteArray data = raw.mid(1, raw.size() - 4);
    q.fields = data.split(CR);
    // Each field ends with CR, so the empty piece after the last CR is removed.
    if (!q.fields.isEmpty() && q.fields.last().isEmpty())
        q.fields.removeLast();
    m_requests << q;
    if (!q.checkOk)
        return QByteArray(1, NAK);
    // The single field "80" asks for the version and gets "81" and the scenario version.
    if (q.fields == QList<QByteArray>{"80"})
        return frame(QByteArray("81") + CR + m_scenario.version + CR);
    // Every other request is six fields led by "100"; field 1 names the function, fields 2 and 3
    // give mode and argument for 129.
    if (q.fields.size() != 6 || q.fields[0] != "100")
        return QByteArray(1, NAK);
    m_function = q.fields[1];
    // Frame numbering restarts per request, so a fault's frame number counts from this request's
    // first answer frame.
    m_frameNo = 0;
    if (faultFor(m_function, Fault::NoAnswer))
        return {};
    if (faultFor(m_function, Fault::Refuse))
        return QByteArray(1, NAK);
    if (faultFor(m_function, Fault::AckThenSilence))
        return QByteArray(1, ACK);
    if (faultFor(m_function, Fault::EotWithNothing))
        return QByteArray(1, ACK) + EOT;
    // Identity answers are one frame after ACK: the function, then each value, all CR-ended.
    const auto identity = [&](const QList<QByteArray> &values) -> QByteArray {
        QByteArray d = m_function + CR;
        for (const QByteArray &v : values)
            d += v + CR;
        ++m_frameNo;
        return QByteArray(1, ACK) + answerFrame(d, m_frameNo);
    };
    if (m_function == "113")
        return identity({m_scenario.nip});
    if (m_function == "131")
        return identity({m_scenario.uniqueNo});
    if (m_function == "132")
        return identity({m_scenario.fiscalStart, m_scenario.fiscalStop});
    if (m_function != "129")
        return QByteArray(1, NAK);
    // Mode 0 asks by report number: "5" starts just after report 4.
    if (q.fields[2] == "0") {
        bool ok = false;
        const int n = q.fields[3].toInt(&ok);
        if (!ok)
            return QByteArray(1, NAK);
        m_next = m_scenario.firstByNumber(n);
    } else if (q.fields[2] == "1") {
        // Mode 1 asks from a moment written yyyy-MM-dd HH:mm:ss; text that does not parse is
        // refused.
        const QDateTime from =
            QDateTime::fromString(QString::fromLatin1(q.fields[3]), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!from.isValid())
            return QByteArray(1, NAK);
        m_next = m_scenario.firstByDate(from);
    } else {
        return QByteArray(1, NAK);
    }
    // An empty selection is acknowledged and ended at once with EOT.
    if (m_next >= m_scenario.records.size())
        return QByteArray(1, ACK) + EOT;
    // The first record goes with the ACK; each following one waits for the program's ACK.
    m_transfer = true;
    m_silent = false;
    return QByteArray(1, ACK) + nextRecordFrame();
}
