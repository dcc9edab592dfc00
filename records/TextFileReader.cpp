/*
 * Reads text files either line by line through a TextFileReader object or whole through static
 * helpers, breaking lines at CR LF, a lone LF or a lone CR. The object keeps m_buf and m_pos:
 * readLine scans from m_pos, and fill appends the next block of the file, first dropping the bytes
 * already consumed. A CR that ends a block sets m_skipLf, and atEnd then swallows an LF that opens
 * the next block. The static path reads a file whole, converts it when asked and cuts it with
 * nextLine. Every failure raises EFileError.
 */
#include "records/TextFileReader.h"

#include "foundation/CodePage.h"
#include "foundation/Exceptions.h"

#include <QStringDecoder>

#include <bit>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The amount each fill reads, so a caller that needs only a header reads just one block or a few.
constexpr qint64 BlockSize = 64 * 1024;

[[noreturn]] void fileError(const QString &name, const QString &what)
{
    throw EFileError(QStringLiteral("Nie można odczytać pliku %1: %2").arg(name, what));
}

// Converts text with a byte-order mark to Windows-1250; other text is returned as it is.
QByteArray fromByteOrderMark(const QByteArray &all)
{
    // Skips the mark's bytes (3 for UTF-8, 2 for UTF-16) before decoding, then converts the
    // decoded text to Windows-1250.
    auto decode = [&](QStringConverter::Encoding enc, int skip) {
        QStringDecoder dec(enc);
        return toCp1250(QString(dec.decode(QByteArrayView(all).sliced(skip))));
    };
    if (all.startsWith("\xEF\xBB\xBF"))
        return decode(QStringConverter::Utf8, 3);
    if (all.startsWith("\xFF\xFE"))
        return decode(QStringConverter::Utf16LE, 2);
    if (all.startsWith("\xFE\xFF"))
        return decode(QStringConverter::Utf16BE, 2);
    // Without a mark, the bytes are taken to be Windows-1250 already.
    return all;
}

} // namespace

TextFileReader::TextFileReader(const QString &fileName, Encoding encoding) : m_name(fileName), m_file(fileName)
{
    if (!m_file.open(QIODevice::ReadOnly))
        fileError(fileName, m_file.errorString());
    if (encoding == DetectByteOrderMark) {
        // peek does not move the file position, so an unmarked file is still read in blocks from
        // byte 0.
        const QByteArray head = m_file.peek(3);
        if (head.startsWith("\xEF\xBB\xBF") || head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
            const QByteArray all = m_file.readAll();
            if (m_file.error() != QFileDevice::NoError)
                fileError(fileName, m_file.errorString());
            // The converted text becomes the whole buffer and m_eof is set, so fill never reads
            // the file again and readLine only cuts m_buf.
            m_buf = fromByteOrderMark(all);
            m_eof = true;
        }
    }
}

bool TextFileReader::fill()
{
    if (m_eof)
        return false;
    const QByteArray more = m_file.read(BlockSize);
    if (m_file.error() != QFileDevice::NoError)
        fileError(m_name, m_file.errorString());
    // An empty read with no error is the end of the file.
    if (more.isEmpty()) {
        m_eof = true;
        return false;
    }
    // Consumed bytes are dropped only when more data comes. For example, with 65536 bytes buffered
    // and m_pos at 65500, 36 unread bytes remain and the new block follows them.
    if (m_pos > 0) {
        m_buf.remove(0, m_pos);
        m_pos = 0;
    }
    m_buf += more;
    return true;
}

QByteArray TextFileReader::readAt(qint64 pos, qint64 maxLength)
{
    // This is the file position after the last block; the buffered lines are not touched.
    const qint64 resume = m_file.pos();
    if (!m_file.seek(pos))
        fileError(m_name, m_file.errorString());
    const QByteArray bytes = m_file.read(maxLength);
    const bool failed = m_file.error() != QFileDevice::NoError;
    // Seeks back even after a failed read, so the position is restored before either failure is
    // raised.
    if (!m_file.seek(resume) || failed)
        fileError(m_name, m_file.errorString());
    return bytes;
}

bool TextFileReader::atEnd()
{
    // A CR ended the previous block. The next byte is loaded, and an LF there belongs to that CR's
    // break. For example, "AB\r" then "\nCD" gives the lines "AB" and "CD".
    if (m_skipLf) {
        if (m_pos >= m_buf.size())
            fill();
        if (m_pos < m_buf.size() && m_buf.at(m_pos) == '\n')
            ++m_pos;
        m_skipLf = false;
    }
    // True only when the buffer is used up and fill finds no more data.
    while (m_pos >= m_buf.size())
        if (!fill())
            return true;
    return false;
}

bool TextFileReader::readLine(QByteArray *line)
{
    line->clear();
    // atEnd also applies a pending LF skip and leaves at least one unread byte.
    if (atEnd())
        return false;
    // After a fill, the scan goes on where it stopped rather than rescanning from the line's
    // start.
    qsizetype scanFrom = m_pos;
    for (;;) {
        qsizetype i = scanFrom;
        const qsizetype n = m_buf.size();
        const char *d = m_buf.constData();
        while (i < n && d[i] != '\r' && d[i] != '\n')
            ++i;
        if (i < n) {
            *line = m_buf.mid(m_pos, i - m_pos);
            if (d[i] == '\r') {
                // A CR LF pair inside the buffer is consumed whole; a lone CR consumes only
                // itself.
                if (i + 1 < n) {
                    m_pos = d[i + 1] == '\n' ? i + 2 : i + 1;
                } else {
                    m_pos = i + 1;
                    m_skipLf = true; // a LF may open the next block
                }
            } else {
                m_pos = i + 1;
            }
            return true;
        }
        // Saved as an offset because fill moves the unread bytes to the front and resets m_pos to
        // 0.
        const qsizetype scanned = i - m_pos;
        // With no more data, the rest is a last line without a break. atEnd guaranteed it is
        // non-empty, so a final break adds no empty line.
        if (!fill()) {
            *line = m_buf.mid(m_pos);
            m_pos = m_buf.size();
            return true;
        }
        scanFrom = m_pos + scanned;
    }
}

namespace {

// A regular file read whole with plain system calls, without the buffering
// and the checks QFile adds to each of the many small files a search reads.
// False on anything unusual (QFile then reads it, or names the error).
bool readRegularFile(const QString &fileName, QByteArray &out)
{
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(fileName);
    if (path.isEmpty())
        return false;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    // Anything but a regular file returns false, and QFile reads it instead.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    qsizetype got = 0;
    if (ok) {
        out.resize(qsizetype(st.st_size) + 1); // one byte more shows a file that grew
        for (;;) {
            // A full buffer doubles, so a file that grew is read to its real end. For example,
            // fstat size 100 gives 101 bytes, and if all 101 arrive the buffer becomes 202.
            if (got == out.size())
                out.resize(out.size() * 2);
            const ssize_t r = ::read(fd, out.data() + got, size_t(out.size() - got));
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                ok = false;
            // A return of 0 is the end of the file. An error leaves out partly filled, but
            // readAllInto then overwrites it through QFile.
            if (r <= 0)
                break;
            got += r;
            // A short read that brings the size fstat gave is the end (a
            // file that grew since fills the byte more and reads on).
            if (got == qsizetype(st.st_size) && got < out.size())
                break;
        }
    }
    ::close(fd);
    if (!ok)
        return false;
    // Drops the spare byte and any doubled space that was not filled.
    out.truncate(got);
    return true;
#else
    // On other platforms QFile reads every file.
    Q_UNUSED(fileName);
    Q_UNUSED(out);
    return false;
#endif
}

} // namespace

QByteArray TextFileReader::readAll(const QString &fileName, Encoding encoding)
{
    QByteArray all;
    readAllInto(fileName, encoding, all);
    return all;
}

void TextFileReader::readAllInto(const QString &fileName, Encoding encoding, QByteArray &all)
{
    if (!readRegularFile(fileName, all)) {
        QFile f(fileName);
        if (!f.open(QIODevice::ReadOnly))
            fileError(fileName, f.errorString());
        all = f.readAll();
        if (f.error() != QFileDevice::NoError)
            fileError(fileName, f.errorString());
    }
    if (encoding == DetectByteOrderMark)
        all = fromByteOrderMark(all);
}

QList<QByteArray> TextFileReader::readAllLines(const QString &fileName, Encoding encoding)
{
    return splitLines(readAll(fileName, encoding));
}

bool TextFileReader::nextLine(const QByteArray &text, qsizetype &pos, qsizetype *length)
{
    const char *d = text.constData();
    const qsizetype n = text.size();
    // At or past the end there are no more lines. A break that ends the text therefore yields no
    // empty last line.
    if (pos >= n)
        return false;
    // The first CR or LF from pos, sixteen bytes at a time where the
    // processor can; each byte is looked at once.
    qsizetype i = pos;
#if defined(__SSE2__)
    // Each of the 16 bytes is compared with CR and with LF; movemask sets one bit per match. With
    // a CR at offset 5, m has bit 5 set and i advances by 5.
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i));
        const unsigned m = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
        if (m != 0) {
            i += std::countr_zero(m);
            break;
        }
    }
#endif
    // This loop handles the tail shorter than 16 bytes and builds without SSE2. After a vector
    // match it stops at once.
    while (i < n && d[i] != '\r' && d[i] != '\n')
        ++i;
    *length = i - pos;
    // With no break (i equals n), pos becomes n + 1, so the next call returns false.
    if (i < n && d[i] == '\r')
        pos = i + 1 < n && d[i + 1] == '\n' ? i + 2 : i + 1;
    else
        pos = i + 1;
    return true;
}

namespace {

// Calls onLine(start, length) for every line of text.
template <typename Emit>
void forEachLine(const QByteArray &text, Emit &&onLine)
{
    qsizetype pos = 0, length = 0;
    // start is pos before the call moves it, so it is the start of the line just found.
    for (qsizetype start = 0; TextFileReader::nextLine(text, pos, &length); start = pos)
        onLine(start, length);
}

} // namespace

QList<QByteArray> TextFileReader::splitLines(const QByteArray &text)
{
    QList<QByteArray> lines;
    const char *d = text.constData();
    forEachLine(text, [&](qsizetype start, qsizetype len) { lines.append(QByteArray(d + start, len)); });
    return lines;
}

QList<QByteArray> TextFileReader::splitLineViews(const QByteArray &text)
{
    QList<QByteArray> lines;
    // The reserve guesses one line per 40 bytes only to cut reallocation. fromRawData copies
    // nothing.
    lines.reserve(text.size() / 40 + 1);
    const char *d = text.constData();
    forEachLine(text, [&](qsizetype start, qsizetype len) { lines.append(QByteArray::fromRawData(d + start, len)); });
    return lines;
}
