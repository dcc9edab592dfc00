/*
 * Emulates the printer's electronic-copy download and document verification on top of
 * FiscalPrinterEmulator, whose handlers for both commands it replaces. Tests fill what the printer
 * holds: the cache, root files (the media lists), report files by number and documents to confirm.
 * loadFolder and saveFolder map these to a folder with four-digit subfolders. A start request
 * picks the bytes (the cache, a named file, or the first report in a date range) into m_cur and
 * appends a Transfer; later requests ask for the next packet or the same again. Fault rules,
 * silence, power-off, hanging, lacking files and lateness shape each packet as it is built.
 * Verification packets gather in m_pending until judged. State sits behind a recursive mutex
 * because answerInTurn locks and then calls answerTransfer, which locks again.
 */
#include "tests/emulators/ECopyServer.h"

#include "foundation/CodePage.h"
#include "foundation/Common.h"
#include "foundation/SeqUtils.h"
#include "printer/PrinterProtocol.h"
#include "printer/ReplyTokens.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <chrono>
#include <stdexcept>
#include <utility>

using namespace PrinterProtocol;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// A monotonic clock in milliseconds for the busy window, so wall-clock changes do not shift it.
qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QByteArray pad4(int v)
{
    // For example 7 gives "0007"; numbers of five or more digits stay whole.
    return QByteArray::number(v).rightJustified(4, '0');
}

// The folder holding a report: 1..99 give "0001", 100..199 give "0100", and 250 gives "0200".
// Report 0 also gives "0001".
QByteArray hundredsOf(int reportNo)
{
    int h = reportNo / 100 + 1;
    return pad4(h > 1 ? (h - 1) * 100 : 1);
}

QByteArray reportFileName(int reportNo, bool fiscal)
{
    // For example report 12 gives "0012" followed by the fiscal or the text extension.
    return pad4(reportNo) + (fiscal ? ECopyFiscalExt : ECopyTextExt);
}

// Bytes below 0x20 (CR ends the field, ESC would end the frame, XON/XOFF
// belong to the line, DC2 to R58 packets) and the escape byte itself go as
// the escape byte and the byte XOR 0x20.
QByteArray encode(const QByteArray &raw, int format)
{
    // In hex form every byte goes as two upper-case hex digits, and nothing is escaped.
    if (format == dfHex)
        return raw.toHex().toUpper();
    QByteArray out;
    for (const char c : raw) {
        // A CR, for example, goes as the escape byte followed by CR XOR 0x20. Bytes from 0x80 up
        // pass unchanged.
        if (uchar(c) < 0x20 || c == ECopyEscape) {
            out += ECopyEscape;
            out += char(c ^ ECopyEscapeXor);
        } else {
            out += c;
        }
    }
    return out;
}

// A control number compared as a printer would: blanks and case aside.
QByteArray normalHash(const QByteArray &h)
{
    QByteArray out;
    for (const char c : h)
        if (c != ' ')
            out += char(c >= 'a' && c <= 'z' ? c - 32 : c);
    return out;
}

// The value after a header label, as a number (-1 when the label is missing).
int headerNumber(const QList<QByteArray> &lines, const QByteArray &label)
{
    // The first line that starts with the label wins. Text after it that is not a number gives 0,
    // not -1.
    for (const QByteArray &l : lines)
        if (l.startsWith(label))
            return l.mid(label.size()).trimmed().toInt();
    return -1;
}

QByteArray headerText(const QByteArray &file, const QByteArray &label)
{
    // The label must start a line: either after a newline or at the very start of the file. The
    // value runs to the next CR, or to the file's end, and is trimmed.
    const qsizetype at = file.indexOf(QByteArray(QByteArray("\n") + label));
    if (at < 0 && !file.startsWith(label))
        return {};
    const qsizetype start = (at < 0 ? 0 : at + 1) + label.size();
    const qsizetype end = file.indexOf('\r', start);
    return file.mid(start, end < 0 ? -1 : end - start).trimmed();
}

} // namespace

ECopyServer::ECopyServer(FiscalPrinterEmulator &printer) : m_printer(printer)
{
    // Both commands are routed to this object. The lambdas capture this, which is why the
    // destructor installs replacements.
    m_printer.setCommandHandler(
        CmdECopy, [this](FiscalPrinterEmulator &, const FiscalPrinterEmulator::Request &r) { return answerInTurn(r); },
        true);
    m_printer.setCommandHandler(
        CmdVerify,
        [this](FiscalPrinterEmulator &, const FiscalPrinterEmulator::Request &r) { return answerVerification(r); },
        true);
}

ECopyServer::~ECopyServer()
{
    // Requests after this object is gone are recorded and not answered.
    m_printer.setCommandHandler(
        CmdECopy, [](FiscalPrinterEmulator &, const FiscalPrinterEmulator::Request &) { return QByteArray(); }, true);
    m_printer.setCommandHandler(
        CmdVerify, [](FiscalPrinterEmulator &, const FiscalPrinterEmulator::Request &) { return QByteArray(); }, true);
}

// ---- what the printer holds -------------------------------------------------------------

void ECopyServer::setCache(const QByteArray &bytes)
{
    Lock lock(m_mutex);
    m_cache = bytes;
}

void ECopyServer::setRootFile(const QByteArray &name, const QByteArray &bytes)
{
    Lock lock(m_mutex);
    // A second file under the same name replaces the first.
    m_root.insert(name, bytes);
}

void ECopyServer::setReportFile(int reportNo, const QByteArray &bytes)
{
    Lock lock(m_mutex);
    // One file per report number; setting it again replaces it.
    m_reports.insert(reportNo, bytes);
}

void ECopyServer::removeReportFile(int reportNo)
{
    Lock lock(m_mutex);
    m_reports.remove(reportNo);
}

QByteArray ECopyServer::reportFile(int reportNo) const
{
    Lock lock(m_mutex);
    return m_reports.value(reportNo);
}

bool ECopyServer::fiscal() const
{
    // Read from the scenario's status on every call, so a mode change moves the drive, folder and
    // file names of later lookups and saves.
    return (m_printer.scenario().device.status & ENQFiscalBit) != 0;
}

QByteArray ECopyServer::reportName(int reportNo) const
{
    return reportFileName(reportNo, fiscal());
}

QByteArray ECopyServer::cache() const
{
    Lock lock(m_mutex);
    return m_cache;
}

QByteArray ECopyServer::rootFile(const QByteArray &name) const
{
    Lock lock(m_mutex);
    return m_root.value(name);
}

void ECopyServer::addDocument(int kind, const QByteArray &text, const QByteArray &hash)
{
    Lock lock(m_mutex);
    // Appended even when equal to a held one; judge accepts any match.
    m_documents.append({kind, text, hash});
}

QList<ECopyServer::HeldDocument> ECopyServer::documents() const
{
    Lock lock(m_mutex);
    QList<HeldDocument> out;
    for (const Document &d : m_documents)
        out.append({d.kind, d.text, d.hash});
    return out;
}

void ECopyServer::clear()
{
    // Empties what the printer holds only. Faults, transfers and verdicts stay.
    Lock lock(m_mutex);
    m_cache.clear();
    m_root.clear();
    m_reports.clear();
    m_documents.clear();
}

int ECopyServer::loadFolder(const QString &folder)
{
    // Adds to what is already held; a file found again replaces the one held.
    Lock lock(m_mutex);
    const QDir dir(folder);
    if (!dir.exists())
        throw std::runtime_error("no such folder: " + folder.toStdString());
    // A file that cannot be opened is skipped, not counted.
    const auto read = [](const QString &path, QByteArray *out) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        *out = f.readAll();
        return true;
    };
    int n = 0;
    QByteArray bytes;
    if (read(dir.filePath(QLatin1StringView(CacheFileName)), &bytes))
        m_cache = bytes, ++n;
    for (const char *name : {IdFileName, IdHistFileName})
        if (read(dir.filePath(QLatin1StringView(name)), &bytes))
            m_root.insert(name, bytes), ++n;
    // Only four-digit subfolders, and in them files named by four digits with ".txt" or ".bz". A
    // report is keyed by its file name's number, whichever subfolder holds it. The result is the
    // number of files read.
    static const QRegularExpression hundreds(QStringLiteral("^[0-9]{4}$"));
    static const QRegularExpression report(QStringLiteral("^([0-9]{4})\\.(txt|bz)$"));
    for (const QString &sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!hundreds.match(sub).hasMatch())
            continue;
        const QDir d(dir.filePath(sub));
        for (const QString &file : d.entryList(QDir::Files)) {
            const QRegularExpressionMatch m = report.match(file);
            if (m.hasMatch() && read(d.filePath(file), &bytes)) {
                m_reports.insert(m.captured(1).toInt(), bytes);
                ++n;
            }
        }
    }
    return n;
}

void ECopyServer::saveFolder(const QString &folder) const
{
    Lock lock(m_mutex);
    // QSaveFile writes to a temporary file and renames it on commit. A failure throws, and the
    // files written before it stay.
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
            throw std::runtime_error("cannot write " + path.toStdString());
    };
    const QDir dir(folder);
    // An empty cache is not written.
    if (!m_cache.isEmpty())
        write(dir.filePath(QLatin1StringView(CacheFileName)), m_cache);
    for (auto it = m_root.cbegin(); it != m_root.cend(); ++it)
        write(dir.filePath(QString::fromLatin1(it.key())), it.value());
    // Written under the hundreds subfolder with the current mode's name. Report 250 goes to
    // "0200/0250" with the mode's extension, whatever name it was loaded from.
    for (auto it = m_reports.cbegin(); it != m_reports.cend(); ++it)
        write(dir.filePath(QString::fromLatin1(hundredsOf(it.key()) + '/' + reportName(it.key()))), it.value());
}

// ---- faults and records --------------------------------------------------------------------

void ECopyServer::addFault(Fault f, int chunk, int times, int onlyFormat, const QByteArray &name)
{
    Lock lock(m_mutex);
    // times counts uses: 0 is spent and a negative count never runs out. onlyFormat 0 and an empty
    // name match any transfer.
    m_faults.append({f, chunk, times, onlyFormat, name});
}

void ECopyServer::goSilentAt(int chunk, const QByteArray &name)
{
    Lock lock(m_mutex);
    m_silentAt = chunk;
    m_silentName = name;
}

void ECopyServer::switchOffAt(int chunk, int offRequests, const QByteArray &name, bool midPacket)
{
    Lock lock(m_mutex);
    m_offAt = chunk;
    // A negative request count is treated as 0.
    m_offRequests = std::max(0, offRequests);
    m_offName = name;
    m_offMidPacket = midPacket;
}

void ECopyServer::setLateness(int lateMs, int answerGapMs)
{
    Lock lock(m_mutex);
    // Ends both the until-asked and until-released modes. The until-requests mode is left as set.
    m_lateMs = lateMs;
    m_answerGapMs = answerGapMs;
    m_lateUntilAsked = false;
    m_lateUntilReleased = false;
}

void ECopyServer::setLateUntilAskedAgain(int answerGapMs)
{
    Lock lock(m_mutex);
    // A late packet is then held back whole and goes out only with the answer to the next request
    // (see packet and answerInTurn).
    m_answerGapMs = answerGapMs;
    m_lateUntilAsked = true;
}

void ECopyServer::setLateAnswers(int every, int lateMs, FiscalPrinterEmulator::Joined joined)
{
    // Passed on to the printer for the e-copy command only; nothing of this object changes, so no
    // lock is taken.
    m_printer.setLateAnswers(every, lateMs, joined, CmdECopy);
}

void ECopyServer::setAnswerName(const QByteArray &name)
{
    Lock lock(m_mutex);
    m_answerName = name;
}

void ECopyServer::setNoAnswerName()
{
    Lock lock(m_mutex);
    m_noAnswerName = true;
}

void ECopyServer::clearFaults()
{
    Lock lock(m_mutex);
    m_faults.clear();
    m_silentAt = -1;
    m_offAt = -1;
    m_answerName.clear();
    m_noAnswerName = false;
    m_busyUntilMs = 0;
    m_heldLate.clear();
    m_heldFor = 0;
    m_heldBehind = 0;
    m_heldGivenUp = false;
    m_lateAfterGiveUp = 0;
    m_lacking.clear();
    m_hangAt = -1;
    m_hangName.clear();
    m_hung = false;
    m_printer.clearFaults();
}

void ECopyServer::hangInFile(int chunk, const QByteArray &name)
{
    Lock lock(m_mutex);
    m_hangAt = chunk;
    m_hangName = name;
}

void ECopyServer::lackFile(int reportNo, int requests)
{
    Lock lock(m_mutex);
    // A positive count lasts that many start requests for the file. A negative count lasts for
    // good (see answerTransfer).
    m_lacking[reportNo] = requests;
}

QList<ECopyServer::Transfer> ECopyServer::transfers() const
{
    Lock lock(m_mutex);
    return m_transfers;
}

int ECopyServer::lateAfterGiveUp() const
{
    Lock lock(m_mutex);
    return m_lateAfterGiveUp;
}

QList<bool> ECopyServer::verdicts() const
{
    Lock lock(m_mutex);
    return m_verdicts;
}

bool ECopyServer::takeFault(Fault f, int chunk)
{
    // The first matching rule wins and each call uses it once, so callers ask only when the packet
    // is really being built. It is called with the mutex already held.
    for (FaultRule &rule : m_faults) {
        if (rule.fault != f || rule.chunk != chunk || rule.times == 0)
            continue;
        if (rule.onlyFormat != 0 && rule.onlyFormat != m_cur.format)
            continue;
        if (!rule.name.isEmpty() && rule.name != m_cur.name)
            continue;
        if (rule.times > 0)
            --rule.times;
        return true;
    }
    return false;
}

void ECopyServer::setLateUntilRequests(int requests, int answerGapMs)
{
    Lock lock(m_mutex);
    // Negative values count as 0. This also ends the until-released mode.
    m_lateUntilRequests = std::max(requests, 0);
    m_heldGapMs = std::max(answerGapMs, 0);
    m_lateUntilReleased = false;
}

void ECopyServer::setLateUntilReleased()
{
    Lock lock(m_mutex);
    m_lateUntilReleased = true;
    m_lateUntilRequests = 0;
}

void ECopyServer::holdWhileBusy(bool late)
{
    // Until released, the answer waits for the printer's own release.
    if (late && m_lateUntilReleased) {
        m_printer.holdAnswerUntilReleased();
        return;
    }
    if (late && m_lateUntilRequests > 0) {
        // answerTransfer counts m_heldFor down on each request and releases the held answers when
        // it reaches 0.
        m_heldFor = m_lateUntilRequests;
        m_printer.holdAnswerUntilReleased();
        return;
    }
    // One request at a time: what was asked while a late packet was being
    // made is answered after it.
    const qint64 now = steadyMs();
    // For example, a late packet of 500 ms while busy for 200 ms more with a 100 ms gap is held
    // max(500, 300) = 500 ms. An ordinary answer then would be held 300 ms.
    qint64 hold = late ? m_lateMs : 0;
    if (m_busyUntilMs > now)
        hold = std::max(hold, m_busyUntilMs - now + (m_lateUntilRequests > 0 ? m_heldGapMs : m_answerGapMs));
    if (hold <= 0)
        return;
    // The busy window is extended, so answers asked for meanwhile queue after this one.
    m_busyUntilMs = now + hold;
    m_printer.holdAnswer(int(hold));
}

// ---- the transfer -----------------------------------------------------------------------------

bool ECopyServer::findFile(const QByteArray &folder, const QByteArray &name, QByteArray *bytes) const
{
    // An empty folder means the root, where only the media lists are held.
    if (folder.isEmpty()) {
        if (!m_root.contains(name))
            return false;
        *bytes = m_root.value(name);
        return true;
    }
    // <drive><uid 1..8>.<uid 9..11>\<hundreds>, the first uid character
    // being '-' (card) or the number's own (internal copy); the drive and the
    // name those of the printer's mode.
    const bool fiscal = this->fiscal();
    if (!folder.startsWith(fiscal ? ECopyFiscalDrive : ECopyTextDrive))
        return false;
    // After the two-character drive: the unique-number folder and the hundreds folder.
    const QList<QByteArray> parts = folder.mid(2).split(ECopyDeviceDirSep);
    if (parts.size() != 2)
        return false;
    bool numeric = false;
    const int reportNo = name.left(4).toInt(&numeric);
    // The name must be exactly the current mode's name for its number, and it must sit in that
    // number's hundreds folder.
    if (!numeric || name != reportFileName(reportNo, fiscal) || parts.at(1) != hundredsOf(reportNo))
        return false;
    const QByteArray un = m_printer.scenario().device.uniqueNo;
    bool ours = false;
    // Both forms of the unique number are tried, compared from the second character on. The first
    // character (card or internal copy) is not checked, but it must be there.
    for (const QByteArray &form : {un, ConvertUniqueNo(un)}) {
        const QByteArray expected = reportFolder(form, reportNo, fiscal, true).mid(2).split(ECopyDeviceDirSep).first();
        ours = ours || (!parts.at(0).isEmpty() && parts.at(0).mid(1) == expected.mid(1));
    }
    if (!ours || !m_reports.contains(reportNo))
        return false;
    *bytes = m_reports.value(reportNo);
    return true;
}

QByteArray ECopyServer::firstReportIn(const QByteArray &from, const QByteArray &to) const
{
    const auto dayOf = [](const QByteArray &ddmmyyyy) {
        // Dates arrive as ddmmyyyy, with no separators.
        return QDate(ddmmyyyy.mid(4, 4).toInt(), ddmmyyyy.mid(2, 2).toInt(), ddmmyyyy.left(2).toInt());
    };
    const QDate a = dayOf(from), b = dayOf(to);
    // Reports are scanned in ascending number order. The first whose report date lies in the
    // range, both ends included, wins, even when a higher number has an earlier date.
    for (auto it = m_reports.cbegin(); it != m_reports.cend(); ++it) {
        const QDate d = QDate::fromString(QString::fromLatin1(headerText(it.value(), "Data raportu:").left(10)),
                                          QStringLiteral("dd-MM-yyyy"));
        if (d.isValid() && d >= a && d <= b)
            return reportName(it.key());
    }
    return {};
}

QByteArray ECopyServer::packet(const FiscalPrinterEmulator::Request &r, int chunk)
{
    Transfer &t = m_transfers[m_cur.transfer];
    // At least one packet, so an empty file still answers chunk 0 as its last packet.
    const int count = std::max<int>(1, int((m_cur.bytes.size() + m_cur.size - 1) / m_cur.size));
    // Remembered so that "again" repeats this chunk and "next" asks for the one after it.
    m_cur.sent = chunk;
    // Only for a found transfer, and only once: the printer stops answering from the following
    // request.
    if (m_silentAt >= 0 && t.found && chunk >= m_silentAt && (m_silentName.isEmpty() || m_silentName == m_cur.name)) {
        // From now on nothing answers: the printer has gone quiet.
        m_silentAt = -1;
        m_printer.addFault(FiscalPrinterEmulator::Fault::Silent, r.index + 1, -1);
        return {};
    }
    // The name must be equal, so an empty hang name matches only an empty current name. m_hung
    // keeps later requests unanswered until the next start.
    if (m_hangAt >= 0 && t.found && chunk >= m_hangAt && m_hangName == m_cur.name) {
        m_hung = true;
        return {};
    }
    // A file named that the printer does not hold: the power goes at the request for it.
    const bool switchedOff = m_offAt >= 0 && (t.found || (!m_offName.isEmpty() && chunk == 0))
                             && m_cur.lastMark == ECopyEndOfFile && chunk >= m_offAt
                             && (m_offName.isEmpty() || m_offName == m_cur.name);
    if (switchedOff) {
        // The power goes: nothing more answers this request (or only the
        // part of its packet already on the line), the TCP connection drops,
        // and a printer that comes back knows of no transfer.
        m_offAt = -1;
        m_cur.open = false;
        if (m_offRequests > 0)
            m_printer.addFault(FiscalPrinterEmulator::Fault::Silent, r.index + 1, m_offRequests);
        m_printer.dropLinkAfterAnswer();
        // Mid-packet, half the frame still goes out (see below), unless the chunk is past the end.
        if (!m_offMidPacket || chunk >= count)
            return {};
    }
    // No name, a set replacement name, or else the transfer's own name.
    const QByteArray name = m_noAnswerName ? QByteArray() : m_answerName.isEmpty() ? m_cur.name : m_answerName;
    QByteArray text;
    bool late = false;
    // Not found, or past the last chunk: the end-of-transfer answer with zero data and the file's
    // total size. With 3 chunks, asking for chunk 3 gets it.
    if (!t.found || chunk >= count) {
        text = QByteArray(CmdECopy) + QByteArray::number(chunk) + '/' + QByteArray::number(ECopyEndOfTransfer) + '/'
               + name + CR + "0/" + QByteArray::number(m_cur.bytes.size()) + '/' + CR;
    } else {
        const QByteArray raw = m_cur.bytes.mid(qsizetype(chunk) * m_cur.size, m_cur.size);
        // The || skips the end-of-file fault on the real last chunk, so a rule for that chunk is
        // not spent there.
        const int mark = chunk == count - 1 || takeFault(Fault::EndsFile, chunk) ? m_cur.lastMark : 0;
        const QByteArray number = takeFault(Fault::BadNumber, chunk) ? "x" + QByteArray::number(chunk)
                                                                      : QByteArray::number(chunk);
        // The size field still gives the raw size even when the data are left out.
        const QByteArray data = takeFault(Fault::EmptyData, chunk) ? QByteArray() : encode(raw, m_cur.format);
        text = QByteArray(CmdECopy) + number + '/' + QByteArray::number(mark) + '/' + name + CR
               + QByteArray::number(raw.size()) + '/' + QByteArray::number(m_cur.bytes.size()) + '/' + data + CR;
        // A dropped packet is not counted and is not delayed.
        if (takeFault(Fault::Drop, chunk))
            return {};
        late = takeFault(Fault::Late, chunk);
    }
    QByteArray answer = FiscalPrinterEmulator::replyFrame(text, true);
    if (switchedOff)
        return answer.left(answer.size() / 2);
    if (t.found && chunk < count && takeFault(Fault::BadChecksum, chunk))
        answer.replace(answer.size() - 4, 2, hexByte(frameChecksum(text) ^ FiscalPrinterEmulator::BadChecksumMask));
    // Counts end-of-transfer answers and held late packets too, but not silenced, hung or
    // switched-off ones.
    ++t.packetsSent;
    if (late && m_lateUntilAsked) {
        m_heldLate = answer;
        return {};
    }
    holdWhileBusy(late);
    return answer;
}

QByteArray ECopyServer::answerInTurn(const FiscalPrinterEmulator::Request &r)
{
    Lock lock(m_mutex);
    // Asked for the next packet while a late one is held: the program has
    // given that one up, and it goes out later than the program waited.
    if (!m_heldLate.isEmpty() || m_heldFor > 0) {
        ReplyTokens t(r.tail);
        // A good request asking for the next packet while one is held means the program stopped
        // waiting for it.
        if (r.checksumOk && t.next('/').toInt() == ECopyNext)
            m_heldGivenUp = true;
        // The held packet goes out now, either stored here or released in answerTransfer when
        // m_heldFor reaches 1. It is counted if it was given up.
        if (!m_heldLate.isEmpty() || m_heldFor == 1) { // it goes out with this answer
            m_lateAfterGiveUp += m_heldGivenUp ? 1 : 0;
            m_heldGivenUp = false;
        }
    }
    // Taken before answerTransfer, which may store a new late packet.
    const QByteArray held = std::exchange(m_heldLate, QByteArray());
    const QByteArray answer = answerTransfer(r);
    if (held.isEmpty())
        return answer;
    // The held packet goes first, and this answer follows it after the gap.
    m_printer.holdAnswer(m_answerGapMs);
    return held + answer;
}

QByteArray ECopyServer::answerTransfer(const FiscalPrinterEmulator::Request &r)
{
    Lock lock(m_mutex);
    bool behind = false; // answered behind the late packet held
    // Every request counts, garbled ones included, since the check comes after this.
    if (m_heldFor > 0 && --m_heldFor == 0) {
        // The late packet goes out, then the answers held behind it and this
        // one, each the gap after the one before; what is asked next waits
        // its turn behind them.
        m_printer.releaseHeldAnswers(m_heldGapMs);
        if (m_heldGapMs > 0) {
            // For example, 2 answers behind the held one with a 100 ms gap: the next request waits
            // 300 ms.
            const int after = (m_heldBehind + 1) * m_heldGapMs;
            m_printer.holdAnswer(after);
            m_busyUntilMs = steadyMs() + after;
        }
        m_heldBehind = 0;
    } else {
        behind = m_heldFor > 0;
    }
    if (!r.checksumOk)
        return {}; // a garbled request is not carried out
    // Only carried-out requests count as answers waiting behind the held packet.
    if (behind)
        ++m_heldBehind;
    ReplyTokens t(r.tail);
    // The request's tail: step/kind/, folder, from and to each ended by CR, then format/.
    const int step = t.next('/').toInt();
    const int kind = t.next('/').toInt();
    const QByteArray folder = t.next(CR);
    const QByteArray from = t.next(CR);
    const QByteArray to = t.next(CR);
    const int format = t.next('/').toInt();
    if (step == ECopyStart) {
        Transfer tr;
        tr.kind = kind;
        tr.folder = folder;
        tr.name = from;
        tr.big = r.params.startsWith(ECopyBigPackets);
        tr.format = format;
        // A start always begins afresh: the previous transfer and any hang end. Any format other
        // than hex is served mixed.
        m_cur = Current();
        m_cur.open = true;
        m_hung = false;
        m_cur.format = format == dfHex ? dfHex : dfMixed;
        m_cur.size = tr.big ? BigPacket : SmallPacket;
        if (kind == ECopyKindCache) {
            // The cache is always found, even when empty. It ends with the end-of-transfer mark
            // instead of end-of-file.
            tr.found = true;
            m_cur.bytes = m_cache;
            m_cur.name = CacheFileName;
            m_cur.lastMark = ECopyEndOfTransfer;
        } else if (kind == ECopyKindFile) {
            tr.found = findFile(folder, from, &m_cur.bytes);
            // A file it holds and cannot get at now.
            const int lacked = from.left(4).toInt();
            if (tr.found && m_lacking.value(lacked, 0) != 0) {
                tr.found = false;
                m_cur.bytes.clear();
                if (m_lacking[lacked] > 0 && --m_lacking[lacked] == 0)
                    m_lacking.remove(lacked);
            }
            m_cur.name = from;
            m_cur.lastMark = ECopyEndOfFile;
        } else if (kind == ECopyKindDateRange) {
            m_cur.name = firstReportIn(from, to);
            tr.found = !m_cur.name.isEmpty();
            // With no report found, the name is empty and the lookup of report 0 gives no bytes.
            m_cur.bytes = m_reports.value(m_cur.name.left(4).toInt());
            m_cur.lastMark = ECopyEndOfFile;
        }
        m_transfers.append(tr);
        m_cur.transfer = int(m_transfers.size()) - 1;
        return packet(r, 0);
    }
    if (m_hung)
        return {};
    // After the power went, no transfer is open: a fixed answer with no name and zero sizes.
    if (!m_cur.open)
        return FiscalPrinterEmulator::replyFrame(QByteArray(CmdECopy) + "0/2/" + CR + "0/0/" + CR, true);
    if (step == ECopyAgain) {
        ++m_transfers[m_cur.transfer].agains;
        // Repeats the last chunk sent, never before chunk 0.
        return packet(r, std::max(m_cur.sent, 0));
    }
    // Any other step advances one chunk; past the end, packet gives the end-of-transfer answer.
    return packet(r, m_cur.sent + 1);
}

// ---- the verification --------------------------------------------------------------------------

QByteArray ECopyServer::answerVerification(const FiscalPrinterEmulator::Request &r)
{
    Lock lock(m_mutex);
    if (!r.checksumOk)
        return {};
    ReplyTokens params(r.params);
    const QByteArray type = params.next(';');
    // Packets carry "type;kind" parameters. A request whose parameters have no ';' closes the
    // verification.
    const bool closing = !r.params.contains(';');
    ReplyTokens t(r.tail);
    // The tail: unique number and control number, each ended by CR, then a two-character mark and
    // length/data. Hex data take two characters per byte, so length 3 reads 6.
    const QByteArray uid = t.next(CR);
    const QByteArray hash = t.next(CR);
    QByteArray rest = t.rest();
    const QByteArray mark = rest.left(2);
    rest.remove(0, 2);
    const qsizetype slash = rest.indexOf('/');
    const int length = rest.left(slash).toInt();
    const QByteArray data = rest.mid(slash + 1, mark == VerifyHexMark ? 2 * length : length);

    // Each verdict is recorded in order, and the pending document is dropped.
    const auto verdict = [this](bool ok) {
        m_verdicts.append(ok);
        m_pending = Pending();
        return FiscalPrinterEmulator::replyFrame(QByteArray(CmdVerify) + (ok ? "1" : "0") + '/', true);
    };
    // A closing request succeeds only when typed as the last packet and a document is open and
    // matches.
    if (closing)
        return verdict(type == VerifyLastPacket && m_pending.open && judge(m_pending));
    // A first packet starts a new document even if one is open. Its kind is the number after ';'.
    if (type == VerifyFirstPacket) {
        m_pending = Pending();
        m_pending.open = true;
        m_pending.kind = params.rest().toInt();
        m_pending.uid = uid;
        m_pending.mark = mark;
    } else if (!m_pending.open) {
        // Without an open document, a last packet gets "0" and any other gets no answer.
        return type == VerifyLastPacket ? verdict(false) : QByteArray();
    }
    m_pending.data += data;
    // The last non-empty control number sent wins.
    if (!hash.isEmpty())
        m_pending.hash = hash;
    if (type == VerifyLastPacket)
        return verdict(judge(m_pending));
    return {};
}

bool ECopyServer::judge(const Pending &p) const
{
    // Kind 4 is matched against every held report file: its hex data must equal a file's printout
    // data and its control number that file's signature.
    if (p.kind == 4) {
        if (p.mark != VerifyHexMark)
            return false;
        const QByteArray data = QByteArray::fromHex(p.data);
        for (const QByteArray &f : m_reports) {
            QByteArray d, s;
            if (filePayload(f, &d, &s) && d == data && normalHash(s) == normalHash(p.hash))
                return true;
        }
        return false;
    }
    if (p.mark != VerifyTextMark)
        return false;
    // Other kinds must carry text data and the printer's own unique number, blanks and case aside.
    if (normalHash(p.uid) != normalHash(m_printer.scenario().device.uniqueNo))
        return false;
    // The data are converted from Mazovia to the system's Polish characters before being matched
    // with held documents of the same kind.
    const QByteArray text = SeqUtils::StrConvertPLChars(p.data, SeqUtils::plchrMazovia, SeqUtils::plchrSystem, false);
    for (const Document &d : m_documents)
        if (d.kind == p.kind && d.text == text && normalHash(d.hash) == normalHash(p.hash))
            return true;
    return false;
}

// ---- building blocks ------------------------------------------------------------------------------

QByteArray ECopyServer::documentText(const QList<QByteArray> &printedLines, const QByteArray &uniqueNo)
{
    // The lines are joined with CR LF and passed through ClearNoText as text, then re-encoded. The
    // unique number is appended with a blank after its third character.
    return toCp1250(ClearNoText(fromCp1250(printedLines.join("\r\n")))) + uniqueNo.left(3) + ' ' + uniqueNo.mid(3);
}

QList<QByteArray> ECopyServer::printedLines(const ecopy::ECopyBuilder &b, const ecopy::Written &w)
{
    QList<QByteArray> out;
    // The control number and the lines under it are no part of what it controls.
    const int last = w.uidLine >= 2 ? w.uidLine - 2 : w.lastLine;
    for (int i = w.firstLine; i >= 0 && i <= last && i < b.lineCount(); ++i)
        out.append(b.withAttributes() ? b.lines().at(i).mid(8) : b.lines().at(i));
    return out;
}

QByteArray ECopyServer::signedFile(const ecopy::ECopyBuilder &b)
{
    ecopy::ECopyBuilder::Header h = b.header();
    // The body is everything after the header. This holds because the same header values give the
    // same header bytes.
    const QByteArray body = b.bytes().mid(ecopy::ECopyBuilder(h).bytes().size());
    // The header gives its own size, where the printout data begin and how
    // long they are; there is no table of contents (its place is after the
    // data, its size 0). A number of another length than the one it replaces
    // moves the data, so the header is written again until it holds.
    QByteArray header = ecopy::ECopyBuilder(h).bytes();
    // For example, a header of 2050 bytes still saying "2048": writing 2050 keeps the digit count,
    // so the size holds on the next round. More than five rounds throw.
    for (int round = 0;; ++round) {
        const QString at = QString::number(header.size());
        h.headerSize = h.dataPos = at;
        h.dataSize = QString::number(body.size());
        if (!h.totalDataSize.isEmpty())
            h.totalDataSize = h.dataSize;
        h.tocPos = QString::number(header.size() + body.size());
        h.tocSize = QStringLiteral("0");
        const QByteArray again = ecopy::ECopyBuilder(h).bytes();
        const bool holds = again.size() == header.size();
        header = again;
        if (holds)
            break;
        if (round == 4)
            throw std::logic_error("the header's sizes do not settle");
    }
    // MD5 of the body only, as upper-case hex, on a "Podpis: " line after the data.
    const QByteArray sign = QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex().toUpper();
    return header + body + "Podpis: " + sign + "\r\n";
}

bool ECopyServer::filePayload(const QByteArray &file, QByteArray *data, QByteArray *sign)
{
    // Labels are looked for in the first 8192 bytes, split at LF. The CR left on each line is
    // trimmed away by headerNumber.
    const QList<QByteArray> head = file.left(8192).split('\n');
    const int pos = headerNumber(head, "Offset Danych Wydruku:");
    const int size = headerNumber(head, "Rozmiar Danych Wydruku:");
    // The total size tells where the signature starts. Without that line, the data size is used.
    int total = headerNumber(head, toCp1250(QStringLiteral("Rozmiar Całkowity Danych Wydruku:")));
    if (total < 0)
        total = size;
    // Rejected when the offset is missing or 0, the size is missing, or the data run past the
    // file's end.
    if (pos <= 0 || size < 0 || pos + qsizetype(size) > file.size())
        return false;
    *data = file.mid(pos, size);
    // The signature is the text between the first colon and the next CR in the 100 bytes after the
    // data: "Podpis: ABC\r\n" gives "ABC".
    const QByteArray tail = file.mid(qsizetype(pos) + total, 100);
    const qsizetype colon = tail.indexOf(':');
    const qsizetype cr = tail.indexOf('\r', colon + 1);
    // A file that ends with its data has no signature after them.
    *sign = colon < 0 ? QByteArray() : tail.mid(colon + 1, cr < 0 ? -1 : cr - colon - 1).trimmed();
    return true;
}

QByteArray ECopyServer::reportFolder(const QByteArray &uniqueNo, int reportNo, bool fiscal, bool card)
{
    QByteArray uid = uniqueNo.trimmed();
    // On the card, the number's first character is replaced with the card mark.
    if (!uid.isEmpty() && card)
        uid[0] = ECopyCardMark;
    // The drive, eight characters, a dot, the next three, the separator and the hundreds folder.
    // "ABC12345678" and report 250 give the card mark, "BC12345.678", the separator and "0200".
    return QByteArray(fiscal ? ECopyFiscalDrive : ECopyTextDrive) + uid.left(8) + '.' + uid.mid(8, 3)
           + ECopyDeviceDirSep + hundredsOf(reportNo);
}
