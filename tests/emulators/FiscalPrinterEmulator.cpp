/*
 * Emulates a fiscal printer for tests. Bytes passed to received() are split into frames and status
 * bytes; each one is logged as a Request, answered, possibly damaged by fault rules, and returned
 * ready to write back. With R58 on, input comes in channel-tagged packets, each channel has its
 * own stream buffer, and answers are packed for the channel they came from. Answers come from
 * custom handlers first, then PrinterCommandSet, then the built-in commands, which include a
 * record cursor moved by "#s" positioning and read by codes 27, 28 and 37. Delays and link drops
 * are not performed here: they collect in a LinkAction that the link collects with takeLinkAction.
 */
#include "tests/emulators/FiscalPrinterEmulator.h"

#include "foundation/DateTime.h"
#include "printer/PrinterProtocol.h"
#include "tests/emulators/FMRecordEncoder.h"
#include "tests/emulators/PrinterCommandSet.h"

#include <QDateTime>

#include <algorithm>
#include <utility>

using namespace PrinterProtocol;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Record year texts hold the year less 2000, so "24" is read as 2024.
QDateTime recordTime(const RFMRecord &r)
{
    return QDateTime(QDate(r.Year.toInt() + 2000, r.Month.toInt(), r.Day.toInt()),
                     QTime(r.Hour.toInt(), r.Minute.toInt(), r.Second.toInt()));
}

// Only these kinds have a ReportNumber that positionByNumber compares. Other records never move
// the cursor past themselves.
bool hasReportNumber(TFMRecordType k)
{
    switch (k) {
    case fmrtNewDailyReport:
    case fmrtMacedonianDailyReport:
    case fmrtNewMacedonianDailyReport:
    case fmrtNewDailyReportWithTotals:
    case fmrtNewPhmDailyReportWithTotals:
    case fmrtNewDailyReport2013:
    case fmrtNewDailyReport2014:
    case fmrtNewPhmDailyReport2013:
    case fmrtNewPhmDailyReport2014:
    case fmrtNewDailyReport2017:
    case fmrtNewPhmDailyReport2017: return true;
    default: return false;
    }
}

// Returns the index in the code table whose text equals `code`, or -1 if none matches. The caller
// stores the index as the packet version. Only the first six entries are searched.
int versionOfCode(int code, bool byDate)
{
    const auto &codes = byDate ? PositionByDateCodes : PositionByNumberCodes;
    for (int v = 0; v < 6; ++v)
        if (QByteArray(codes[v]).toInt() == code)
            return v;
    return -1;
}

QByteArray summaryDate(TDateTime t)
{
    // A zero date gives a fixed all-zero text rather than a converted epoch date.
    if (t == 0)
        return "0000-00-00 00:00:00";
    return DateTime::toQDateTime(t).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
}

// A byte of the answer changed into another of the same sort (a digit stays a digit).
char garble(char c)
{
    // Digits move by five (7 becomes 2, 9 becomes 4). Any other byte becomes 'Z', and 'Z' becomes
    // 'Y', so the result always differs from the input.
    if (c >= '0' && c <= '9')
        return char('0' + (c - '0' + 5) % 10);
    return c == 'Z' ? 'Y' : 'Z';
}

} // namespace

FiscalPrinterEmulator::FiscalPrinterEmulator(PrinterScenario scenario) : m_scenario(std::move(scenario)) {}

// ---- input ---------------------------------------------------------------------------

QByteArray FiscalPrinterEmulator::received(const QByteArray &bytes)
{
    // Without R58 the whole input buffer is one stream on channel -1, and process leaves any
    // partial frame in it.
    Lock lock(m_mutex);
    m_in += bytes;
    if (!m_scenario.device.r58)
        return process(m_in, -1);
    QByteArray out;
    for (;;) {
        // Bytes before a start marker are dropped.
        const qsizetype start = m_in.indexOf(R58Start);
        if (start < 0) {
            m_in.clear(); // no packet begins here: noise
            break;
        }
        m_in.remove(0, start);
        // An incomplete header or payload stays in m_in until more bytes arrive.
        if (m_in.size() < R58HeaderSize)
            break;
        // Byte 1 of a packet is the channel and byte 2 is the length of the data that follows the
        // header.
        const int n = quint8(m_in.at(2));
        if (m_in.size() < R58HeaderSize + n)
            break;
        const int channel = quint8(m_in.at(1));
        // Each channel gets its own stream, so a frame split over several packets is put back
        // together. Only complete frames are taken out of it.
        m_streams[channel] += m_in.mid(R58HeaderSize, n);
        m_in.remove(0, R58HeaderSize + n);
        out += process(m_streams[channel], channel);
    }
    return out;
}

// Only the input buffers are cleared. Requests, faults, the record cursor and the scenario are
// kept.
void FiscalPrinterEmulator::linkOpened()
{
    Lock lock(m_mutex);
    m_in.clear();
    m_streams.clear();
}

void FiscalPrinterEmulator::linkClosed()
{
    linkOpened();
}

ProtocolHandler::LinkAction FiscalPrinterEmulator::takeLinkAction()
{
    Lock lock(m_mutex);
    // The pending action is returned and reset, so each action is handed over once.
    return std::exchange(m_linkAction, LinkAction());
}

void FiscalPrinterEmulator::holdAnswer(int ms)
{
    Lock lock(m_mutex);
    // Delays combine by maximum, not by sum: holding 100 ms and then 300 ms gives 300.
    m_linkAction.delayMs = std::max(m_linkAction.delayMs, ms);
}

void FiscalPrinterEmulator::holdAnswerUntilReleased()
{
    Lock lock(m_mutex);
    m_linkAction.hold = true;
}

void FiscalPrinterEmulator::releaseHeldAnswers(int spacingMs)
{
    Lock lock(m_mutex);
    m_linkAction.release = true;
    m_linkAction.releaseSpacingMs = std::max(spacingMs, 0);
}

// `every` of zero or less turns late answers off. An empty `command` counts every answer. The
// counter and any pending join start again.
void FiscalPrinterEmulator::setLateAnswers(int every, int lateMs, Joined joined, const QByteArray &command)
{
    Lock lock(m_mutex);
    m_lateEvery = std::max(every, 0);
    m_lateMs = std::max(lateMs, 0);
    m_lateJoined = joined;
    m_lateCommand = command;
    m_lateCounted = 0;
    m_joinNextAnswer = false;
}

void FiscalPrinterEmulator::dropLinkAfterAnswer()
{
    Lock lock(m_mutex);
    m_linkAction.dropAfter = true;
}

// Consumes the stream from the front and handles three cases: an ESC 'P' frame up to FrameEnd, a
// status byte, or a stray byte. A lone ESC, or a frame with no FrameEnd yet, stops the loop and
// stays in the stream for the next call.
QByteArray FiscalPrinterEmulator::process(QByteArray &stream, int channel)
{
    QByteArray out;
    while (!stream.isEmpty()) {
        const char c = stream.at(0);
        if (c == ESC) {
            if (stream.size() < 2)
                break;
            if (stream.at(1) != 'P') {
                // ESC followed by anything but 'P' drops only the ESC, and scanning resumes at the
                // next byte.
                stream.remove(0, 1);
                continue;
            }
            const qsizetype end = stream.indexOf(FrameEnd, 2);
            if (end < 0)
                break;
            // The slice keeps end + 2 bytes, so the frame includes the two-byte FrameEnd.
            const QByteArray frame = stream.left(end + 2);
            stream.remove(0, end + 2);
            out += handleFrame(frame, channel);
        } else if (c == ENQ || c == DLE || c == BEL) {
            stream.remove(0, 1);
            out += handleStatus(c, channel);
        } else {
            stream.remove(0, 1); // a stray byte between requests
        }
    }
    return out;
}

// Order of precedence: a custom handler's setting, then PrinterCommandSet, then the built-ins. For
// "#s", only the positioning codes carry a checksum; the record reads 27, 28 and 37 do not.
bool FiscalPrinterEmulator::expectsChecksum(const QByteArray &command, const QByteArray &params) const
{
    const auto h = m_handlers.constFind(command);
    if (h != m_handlers.constEnd())
        return h->checksummed;
    if (const auto c = PrinterCommandSet::checksummed(command, params))
        return *c;
    if (command == "#e" || command == "$i" || command == "#n" || command == "$v")
        return true;
    if (command == "#s") {
        const int code = params.toInt();
        return !(code == 27 || code == 28 || code == 37);
    }
    return false;
}

QByteArray FiscalPrinterEmulator::handleFrame(const QByteArray &frame, int channel)
{
    Request r;
    r.index = m_nextIndex++;
    r.raw = frame;
    // The text drops the two bytes at each end: the frame start and FrameEnd.
    r.text = frame.mid(2, frame.size() - 4);
    r.channel = channel;
    qsizetype pos = 0;
    // Leading digits and ';' are the parameters and the next two bytes are the command. For
    // example, "27#s" gives params "27", command "#s" and an empty tail. "@E" takes a third byte.
    while (pos < r.text.size() && ((r.text.at(pos) >= '0' && r.text.at(pos) <= '9') || r.text.at(pos) == ';'))
        ++pos;
    r.params = r.text.left(pos);
    r.command = r.text.mid(pos, 2);
    if (r.command == "@E")
        r.command = r.text.mid(pos, 3);
    r.tail = r.text.mid(pos + r.command.size());
    if (expectsChecksum(r.command, r.params)) {
        // A tail shorter than two bytes marks the checksum as absent and checksumOk as false, but
        // the chop still removes up to two bytes.
        r.checksumPresent = r.tail.size() >= 2;
        const QByteArray body = r.text.left(r.text.size() - 2);
        r.checksumOk = r.checksumPresent && hexByte(frameChecksum(body)) == r.text.right(2);
        r.tail.chop(2);
    }
    // A silent request is logged with an empty answer and sends nothing. Later indices still
    // count.
    if (faultActive(Fault::Silent, r.index)) {
        m_requests.append(r);
        return {};
    }
    // The flag is read by the checksummed lambda, nextRecord and endOfData, and only during this
    // call.
    m_currentBadChecksum = faultActive(Fault::WrongChecksum, r.index);
    QByteArray answer = answerCommand(r);
    m_currentBadChecksum = false;
    // Error modes 2 and 3 put an auto-error frame in front of the answer, with a sequence number
    // from 00 to 99 that wraps (seq 7 gives "07"). Because this runs after answerCommand, the "#e"
    // that turns these modes on is itself answered with such a frame.
    if (m_errorMode == 2 || m_errorMode == 3) {
        const QByteArray seq = QByteArray::number(m_autoSeq++ % 100).rightJustified(2, '0');
        answer.prepend(replyFrame(QByteArray::number(m_autoErrorCode) + AnsAutoErrorSeq + seq, false));
    }
    return finish(r, answer);
}

QByteArray FiscalPrinterEmulator::handleStatus(char byte, int channel)
{
    Request r;
    r.index = m_nextIndex++;
    r.raw = QByteArray(1, byte);
    r.command = byte == ENQ ? "ENQ" : byte == DLE ? "DLE" : "BEL";
    r.channel = channel;
    // BEL is logged but never answered.
    if (faultActive(Fault::Silent, r.index) || byte == BEL) {
        m_requests.append(r);
        return {};
    }
    // ENQ is answered with the status byte and DLE with the DLE status byte.
    return finish(r, QByteArray(1, char(byte == ENQ ? m_scenario.device.status : m_scenario.device.dleStatus)));
}

QByteArray FiscalPrinterEmulator::finish(Request &r, QByteArray answer)
{
    // The request is logged with its undamaged answer, so requests() shows what was meant to be
    // sent rather than what went out.
    r.answer = answer;
    m_requests.append(r);
    int param = -1;
    if (!answer.isEmpty() && faultActive(Fault::Garbled, r.index, &param)) {
        // A parameter within the answer picks the byte to damage; otherwise the middle byte is
        // used.
        const qsizetype at = param >= 0 && param < answer.size() ? param : answer.size() / 2;
        answer[at] = garble(answer.at(at));
    }
    if (faultActive(Fault::CutShort, r.index, &param))
        answer.chop(param >= 0 ? param : 2);
    // An empty answer returns here, before late-answer counting, so it is not counted.
    if (answer.isEmpty())
        return {};
    // Only matching answers are counted, and every Nth one is held for lateMs: with every=3,
    // answers 3, 6 and 9. WithNext joins the held answer with the next one at once. NextWithNext
    // sets a flag so that the next matching answer sets joinNext.
    if (m_lateEvery > 0 && (m_lateCommand.isEmpty() || r.command == m_lateCommand)) {
        if (std::exchange(m_joinNextAnswer, false))
            m_linkAction.joinNext = true;
        if (++m_lateCounted % m_lateEvery == 0) {
            holdAnswer(m_lateMs);
            if (m_lateJoined == Joined::WithNext)
                m_linkAction.joinNext = true;
            else if (m_lateJoined == Joined::NextWithNext)
                m_joinNextAnswer = true;
        }
    }
    return wrapAnswer(answer, r.channel, r.index);
}

bool FiscalPrinterEmulator::faultActive(Fault f, int index, int *param) const
{
    // A rule covers indices from `from` to `from + count - 1`; a negative count has no end. With
    // several rules, the first matching rule in the list supplies the parameter.
    for (const FaultRule &rule : m_faults) {
        if (rule.fault != f || index < rule.from || (rule.count >= 0 && index >= rule.from + rule.count))
            continue;
        if (param)
            *param = rule.param;
        return true;
    }
    return false;
}

QByteArray FiscalPrinterEmulator::wrapAnswer(const QByteArray &answer, int channel, int index) const
{
    // Without R58 the answer goes out unpacked.
    if (channel < 0)
        return answer;
    // The other channel is the one paired with this one, counting from R58ChannelBase.
    const int other = channel == R58ChannelBase ? R58ChannelBase + 1 : R58ChannelBase;
    const int size = m_r58PacketSize;
    const auto packets = [size](const QByteArray &data, int ch) {
        QByteArray out;
        // The data is cut into chunks of at most m_r58PacketSize bytes. A length equal to XON or
        // XOFF is sent one byte short, and that byte starts the next packet.
        for (qsizetype pos = 0; pos < data.size();) {
            int n = int(std::min<qsizetype>(size, data.size() - pos));
            // A count byte of XON or XOFF would be taken by a line with
            // software flow control: such a packet goes out one byte shorter.
            if (n == XON || n == XOFF)
                --n;
            out += R58Start;
            out += char(ch);
            out += char(n);
            out += data.mid(pos, n);
            pos += n;
        }
        return out;
    };
    QByteArray out;
    // OtherChannelFirst sends a decoy frame on the other channel before the answer.
    // OtherChannelOnly sends the answer on the other channel only.
    if (faultActive(Fault::OtherChannelFirst, index))
        out += packets(replyFrame("1#X/NOT-FOR-YOU", false), other);
    out += packets(answer, faultActive(Fault::OtherChannelOnly, index) ? other : channel);
    return out;
}

// ---- commands ------------------------------------------------------------------------------

QByteArray FiscalPrinterEmulator::replyFrame(const QByteArray &text, bool withChecksum)
{
    return frame(text, withChecksum);
}

QByteArray FiscalPrinterEmulator::answerCommand(Request &r)
{
    const auto h = m_handlers.constFind(r.command);
    if (h != m_handlers.constEnd())
        return h->fn(*this, r);
    const PrinterDevice &d = m_scenario.device;
    // Unlike replyFrame, this builds a frame that carries two hex checksum digits, and the
    // bad-checksum fault can alter them.
    const auto checksummed = [this](const QByteArray &text) -> QByteArray {
        quint8 sum = frameChecksum(text);
        if (m_currentBadChecksum)
            sum ^= BadChecksumMask;
        return QByteArray(FrameStart) + text + hexByte(sum) + FrameEnd;
    };
    if (const auto a = PrinterCommandSet::answer(m_scenario, {r.command, r.params, r.tail}))
        return *a;
    if (r.command == "#v")
        return replyFrame("1" + QByteArray(AnsVersionPosnet) + d.versionText, false);
    if (r.command == "$v")
        return replyFrame("1" + QByteArray(AnsVersion) + d.fiscVersion + '/' + d.applVersion + '/' + d.model, false);
    if (r.command == "#e") {
        // "#e" stores the mode from its parameter and gives no answer of its own.
        m_errorMode = r.params.toInt();
        return {};
    }
    if (r.command == "#n")
        return replyFrame("1#" + QByteArray(AnsLastError) + QByteArray::number(d.lastError), false);
    if (r.command == "$i") {
        const TFiscalMemoryInfo &s = d.summary;
        // Parameter "1" gives 18 fields, each ended by CR. Parameter "8" is answered only when the
        // device supports it, and any other parameter gets no answer.
        if (r.params == "1") {
            QByteArray t = "1" + QByteArray(AnsFMInfo);
            for (const QByteArray &f :
                 {QByteArray::number(s.MemorySize), QByteArray::number(s.RecordSize),
                  QByteArray::number(int(s.FiscalState)), s.UniqueNO, s.NIP, QByteArray::number(s.MaxRecordsCount),
                  QByteArray::number(s.RecordsCount), QByteArray::number(s.MaxReportCount),
                  QByteArray::number(s.DailyReportCount), QByteArray::number(s.MaxRamResetCount),
                  QByteArray::number(s.RamResetCount), QByteArray::number(s.MaxPTUChangeCount),
                  QByteArray::number(s.PTUChangeCount), QByteArray::number(s.MaxCurrencyChangeCount),
                  QByteArray::number(s.CurrencyChangeCount), summaryDate(s.FiscalizationDate),
                  summaryDate(s.FiscalCloseDate), s.CurrencyName})
                t += f + CR;
            return checksummed(t);
        }
        if (r.params == "8" && d.answersSummary2) {
            QByteArray t = "8" + QByteArray(AnsFMInfo);
            for (qint32 v : {s.LogCount, s.MaxLogCount, s.ConcessionCount, s.ConcessionGroupCount,
                             s.ServiceInspectionCount, s.MaxServiceInspectionCount, s.RecordedDataSize,
                             s.MaxRecordedDataSize, s.ProducerOptions})
                t += QByteArray::number(v) + CR;
            return checksummed(t);
        }
        return {};
    }
    if (r.command == "#s") {
        // The code is the first ';' field. Codes 27 and 28 serve the next record and move forward;
        // 37 repeats the one last served.
        const int code = r.params.split(';').first().toInt();
        if (code == 27 || code == 28)
            return nextRecord(false);
        if (code == 37)
            return nextRecord(true);
        // A by-date code counts only when the parameters go on after ';' with the date. Otherwise
        // a by-number code reads the report number from the tail. Unknown codes are ignored and
        // give no answer.
        if (const int v = versionOfCode(code, true); v >= 0 && r.params.contains(';')) {
            m_packetVersion = v;
            positionByDate(r.params);
        } else if (const int n = versionOfCode(code, false); n >= 0) {
            m_packetVersion = n;
            positionByNumber(r.tail);
        }
        return {};
    }
    return {};
}

QByteArray FiscalPrinterEmulator::recordAnswer(size_t i) const
{
    Lock lock(m_mutex);
    // Gives the record text without a frame and with a correct checksum, so tests can compare it
    // with what nextRecord sent.
    return FMRecordEncoder::answerText(m_scenario.records.at(i), m_scenario.headOf(i), m_scenario.device.macedonian,
                                       false);
}

QByteArray FiscalPrinterEmulator::endOfData() const
{
    RFMRecord e;
    // The end marker copies the last record's date fields; with no records it uses a fixed date
    // with year text "24". Only the date and the head "25" are written for it.
    if (!m_scenario.records.empty())
        e = m_scenario.records.back();
    else
        e.Year = "24", e.Month = "1", e.Day = "1", e.Hour = "0", e.Minute = "0", e.Second = "0";
    e.RecordType = fmrtEndOfData;
    return FMRecordEncoder::answerText(e, QByteArray(), false, m_currentBadChecksum);
}

QByteArray FiscalPrinterEmulator::nextRecord(bool again)
{
    int i;
    if (again) {
        i = m_lastServed;
    } else {
        // At the end the cursor stays at the record count, so every further read answers end of
        // data.
        i = m_cursor < int(m_scenario.records.size()) ? m_cursor++ : -1;
        // Setting this to -1 at the end makes a following repeat read also answer end of data.
        m_lastServed = i;
    }
    if (i < 0)
        return replyFrame(endOfData(), false);
    return replyFrame(FMRecordEncoder::answerText(m_scenario.records[size_t(i)], m_scenario.headOf(size_t(i)),
                                                  m_scenario.device.macedonian, m_currentBadChecksum),
                      false);
}

void FiscalPrinterEmulator::positionByDate(const QByteArray &params)
{
    const QList<QByteArray> p = params.split(';');
    // After the code come year less 2000, month, day, hour, minute and second, so
    // "…;24;3;5;14;0;0" means 2024-03-05 14:00:00.
    const QDateTime at(QDate(p.value(1).toInt() + 2000, p.value(2).toInt(), p.value(3).toInt()),
                       QTime(p.value(4).toInt(), p.value(5).toInt(), p.value(6).toInt()));
    // The cursor moves to the first record, in list order, at or after that time. If there is
    // none, it goes past the end.
    m_cursor = int(m_scenario.records.size());
    for (size_t i = 0; i < m_scenario.records.size(); ++i) {
        if (recordTime(m_scenario.records[i]) >= at) {
            m_cursor = int(i);
            break;
        }
    }
    // A repeat read right after positioning gives end of data until a record has been served.
    m_lastServed = -1;
}

void FiscalPrinterEmulator::positionByNumber(const QByteArray &tail)
{
    // The cursor goes just after the last report-numbered record whose number is below n. For
    // example, reports 5, 6 and 7 at indices 0, 2 and 3 with a reset at index 1, and n = 6, give
    // cursor 1, so the reset record is served first.
    const int n = tail.split('/').first().toInt();
    m_cursor = 0;
    for (size_t i = 0; i < m_scenario.records.size(); ++i) {
        const RFMRecord &r = m_scenario.records[i];
        if (hasReportNumber(r.RecordType) && r.ReportNumber.toInt() < n)
            m_cursor = int(i) + 1;
    }
    m_lastServed = -1;
}

// ---- state -----------------------------------------------------------------------------------

QList<FiscalPrinterEmulator::Request> FiscalPrinterEmulator::requests() const
{
    Lock lock(m_mutex);
    return m_requests;
}

QList<QByteArray> FiscalPrinterEmulator::commands() const
{
    Lock lock(m_mutex);
    QList<QByteArray> r;
    for (const Request &q : m_requests)
        r.append(q.command == "#s" ? q.params.split(';').first() + q.command : q.command);
    return r;
}

int FiscalPrinterEmulator::requestCount() const
{
    Lock lock(m_mutex);
    return int(m_requests.size());
}

void FiscalPrinterEmulator::clearRequests()
{
    Lock lock(m_mutex);
    m_requests.clear();
    // Request indices start again at 1, so fault ranges count from the first request after
    // clearing.
    m_nextIndex = 1;
}

PrinterScenario FiscalPrinterEmulator::scenario() const
{
    Lock lock(m_mutex);
    return m_scenario;
}

void FiscalPrinterEmulator::setScenario(PrinterScenario s)
{
    Lock lock(m_mutex);
    m_scenario = std::move(s);
    // A new scenario puts the record cursor back to the start.
    m_cursor = 0;
    m_lastServed = -1;
}

void FiscalPrinterEmulator::setR58(bool on)
{
    Lock lock(m_mutex);
    m_scenario.device.r58 = on;
    // Switching R58 drops any buffered input, because packets and plain frames cannot be mixed.
    m_in.clear();
    m_streams.clear();
}

void FiscalPrinterEmulator::setR58PacketSize(int n)
{
    Lock lock(m_mutex);
    // The packet size is kept between 1 and R58MaxData.
    m_r58PacketSize = std::clamp(n, 1, int(R58MaxData));
}

void FiscalPrinterEmulator::setStatusByte(quint8 status)
{
    Lock lock(m_mutex);
    m_scenario.device.status = status;
}

void FiscalPrinterEmulator::setMacedonian(bool on)
{
    Lock lock(m_mutex);
    m_scenario.device.macedonian = on;
}

void FiscalPrinterEmulator::setVersionText(const QByteArray &versionText)
{
    Lock lock(m_mutex);
    m_scenario.setModel(versionText);
}

int FiscalPrinterEmulator::errorMode() const
{
    Lock lock(m_mutex);
    return m_errorMode;
}

int FiscalPrinterEmulator::cursor() const
{
    Lock lock(m_mutex);
    return m_cursor;
}

int FiscalPrinterEmulator::packetVersion() const
{
    Lock lock(m_mutex);
    return m_packetVersion;
}

void FiscalPrinterEmulator::setAutoErrorCode(int code)
{
    Lock lock(m_mutex);
    m_autoErrorCode = code;
}

void FiscalPrinterEmulator::addFault(Fault f, int from, int count, int param)
{
    Lock lock(m_mutex);
    m_faults.append({f, from, count, param});
}

void FiscalPrinterEmulator::clearFaults()
{
    Lock lock(m_mutex);
    m_faults.clear();
    // Late answers and any pending join are turned off as well.
    m_lateEvery = 0;
    m_joinNextAnswer = false;
}

void FiscalPrinterEmulator::setCommandHandler(const QByteArray &command, CommandHandler handler, bool checksummed)
{
    Lock lock(m_mutex);
    // The handler takes precedence over every built-in answer, and its flag decides whether a
    // checksum is expected.
    m_handlers.insert(command, {std::move(handler), checksummed});
}
