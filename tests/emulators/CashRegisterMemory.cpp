/*
 * Wraps a CashRegisterEmulator so that bytes pass through to it until an R#99 exchange arms a raw
 * memory transfer. After that, a small state machine runs the dump or the upload outside the
 * packet protocol. The constructor's task handler records the transfer type of the start packet.
 * received() watches the emulator's answers for EOT and then steps each incoming byte through
 * Pass, DumpAwaitClose, Dumping or Uploading. Tests set the dump and the faults first and then
 * read the counters and the uploaded bytes through the locked accessors.
 */
#include "tests/emulators/CashRegisterMemory.h"

namespace {

constexpr char EOT = 0x04, ACK = 0x06, NAK = 0x15;
constexpr int kDumpBlock = 256;
constexpr int kUploadText = 256;

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

} // namespace

CashRegisterMemory::CashRegisterMemory(CashRegisterEmulator &reg) : m_reg(reg)
{
    m_reg.setTaskHandler("R#99", [this](CashRegisterEmulator &, const CashRegisterEmulator::StartPacket &sp,
                                         const QByteArray &record) {
        std::lock_guard lock(m_mutex);
        // Only a call with no record arms the transfer; calls that carry a record leave m_armed as
        // it is. The empty Answer is returned either way.
        if (record.isEmpty())
            m_armed = sp.transType;
        return CashRegisterEmulator::Answer{};
    });
}

QByteArray CashRegisterMemory::dumpHeader(const QByteArray &sizeText)
{
    return QByteArray("MEMORY DUMP").leftJustified(20, ' ') + QByteArray("0001").rightJustified(10, ' ') +
           QByteArray("EMULATOR").leftJustified(20, ' ') + QByteArray("20261213").rightJustified(10, ' ') + "B" +
           sizeText.rightJustified(9, ' ') + QByteArray(9, '0');
}

void CashRegisterMemory::setDump(const QByteArray &header, const QByteArray &data)
{
    std::lock_guard lock(m_mutex);
    m_header = header;
    m_data = data;
}

void CashRegisterMemory::setFaults(const Faults &f)
{
    std::lock_guard lock(m_mutex);
    m_faults = f;
}

QByteArray CashRegisterMemory::uploaded() const
{
    std::lock_guard lock(m_mutex);
    return m_uploaded;
}

int CashRegisterMemory::uploadBlocksTaken() const
{
    std::lock_guard lock(m_mutex);
    return m_taken;
}

int CashRegisterMemory::dumpBlocksSent() const
{
    std::lock_guard lock(m_mutex);
    return m_sent;
}

int CashRegisterMemory::dumpNaks() const
{
    std::lock_guard lock(m_mutex);
    return m_naks;
}

void CashRegisterMemory::linkClosed()
{
    std::lock_guard lock(m_mutex);
    m_in.clear();
    m_reg.linkClosed();
}

QByteArray CashRegisterMemory::dumpBlock(bool again)
{
    // A zero silentAfterBlock disables this. With 2, blocks 1 and 2 go out, and block 3 and later
    // return nothing, repeats after a NAK included.
    if (m_faults.silentAfterBlock > 0 && m_block > m_faults.silentAfterBlock)
        return {};
    // The last block may be short: 600 bytes of data go out as 256, 256 and 88.
    const QByteArray block = m_data.mid(m_offset, kDumpBlock);
    QByteArray check = CashRegisterEmulator::checkCode(block);
    // A new block resets the spoil count, so badTimes counts sends of the same block only.
    if (!again)
        m_badSent = 0;
    if (m_block == m_faults.badBlock && (m_faults.badTimes < 0 || m_badSent < m_faults.badTimes)) {
        ++m_badSent;
        // Flips the fourth check character to '1' if it is '0', and to '0' otherwise, so the sent
        // check never equals the real one.
        check[3] = check.at(3) == '0' ? '1' : '0';
    }
    ++m_sent;
    return block + check;
}

QByteArray CashRegisterMemory::received(const QByteArray &bytes)
{
    std::lock_guard lock(m_mutex);
    QByteArray out;
    for (const char c : bytes) {
        switch (m_mode) {
        case Mode::Pass: {
            const QByteArray answer = m_reg.received(QByteArray(1, c));
            out += answer;
            // The handler sets m_armed while the emulator runs the exchange. The switch waits for
            // the first answer containing EOT, and type 0 means dump while any other type means
            // upload.
            if (m_armed >= 0 && answer.contains(EOT)) {
                // The announcing exchange is over on the register's side.
                m_mode = m_armed == 0 ? Mode::DumpAwaitClose : Mode::Uploading;
                m_armed = -1;
                m_in.clear();
                m_uploadBlock = 0;
            }
            break;
        }
        case Mode::DumpAwaitClose:
            // The PC's closing EOT starts the dump: the header and block 1 leave in the same
            // output. Empty data sends only the header and drops back to Pass.
            if (c == EOT) {
                m_mode = Mode::Dumping;
                m_offset = 0;
                m_block = 1;
                out += m_header;
                if (!m_data.isEmpty())
                    out += dumpBlock(false);
                else
                    m_mode = Mode::Pass;
            } else {
                // Any other byte abandons the dump and is handed to the emulator.
                m_mode = Mode::Pass;
                out += m_reg.received(QByteArray(1, c));
            }
            break;
        case Mode::Dumping:
            if (c == ACK) {
                // An ACK after the last block sends nothing and stays in Dumping until the PC's
                // EOT.
                m_offset += kDumpBlock;
                ++m_block;
                if (m_offset < m_data.size())
                    out += dumpBlock(false);
            } else if (c == NAK) {
                ++m_naks;
                out += dumpBlock(true);
            } else {
                m_mode = Mode::Pass; // EOT: the PC has it all, or gave up
                if (c != EOT)
                    out += m_reg.received(QByteArray(1, c));
            }
            break;
        case Mode::Uploading:
            // A non-hex character ends the upload. The characters of an unfinished block stay in
            // m_in until linkClosed or the next arming clears them.
            if (!isHexDigit(c)) {
                m_mode = Mode::Pass;
                out += m_reg.received(QByteArray(1, c));
                break;
            }
            m_in += c;
            // A block is 260 hex characters: 256 of text, then 4 of check, so the check itself
            // must be hex digits.
            if (m_in.size() == kUploadText + 4) {
                const QByteArray text = m_in.left(kUploadText);
                const QByteArray check = m_in.right(4);
                m_in.clear();
                // m_uploadBlock advances only on an ACK. A NAKed, EOT-answered or unanswered block
                // therefore keeps its number, and the fault hits every resend of it.
                const int no = m_uploadBlock + 1;
                if (no == m_faults.silentBlock)
                    break;
                if (no == m_faults.eotBlock) {
                    out += EOT;
                    break;
                }
                if (no == m_faults.nakBlock || CashRegisterEmulator::checkCode(text) != check) {
                    out += NAK;
                    break;
                }
                // The 256 hex characters decode to 128 bytes.
                m_uploaded += QByteArray::fromHex(text);
                ++m_taken;
                ++m_uploadBlock;
                out += ACK;
            }
            break;
        }
    }
    return out;
}
