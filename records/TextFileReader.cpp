#include "records/TextFileReader.h"

#include "foundation/CodePage.h"
#include "foundation/Exceptions.h"

#include <QStringDecoder>

namespace {

constexpr qint64 BlockSize = 64 * 1024;

[[noreturn]] void fileError(const QString &name, const QString &what)
{
    throw EFileError(QStringLiteral("Nie można odczytać pliku %1: %2").arg(name, what));
}

// Converts text with a byte-order mark to Windows-1250; other text is returned as it is.
QByteArray fromByteOrderMark(const QByteArray &all)
{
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
    return all;
}

} // namespace

TextFileReader::TextFileReader(const QString &fileName, Encoding encoding) : m_name(fileName), m_file(fileName)
{
    if (!m_file.open(QIODevice::ReadOnly))
        fileError(fileName, m_file.errorString());
    if (encoding == DetectByteOrderMark) {
        const QByteArray head = m_file.peek(3);
        if (head.startsWith("\xEF\xBB\xBF") || head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
            const QByteArray all = m_file.readAll();
            if (m_file.error() != QFileDevice::NoError)
                fileError(fileName, m_file.errorString());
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
    if (more.isEmpty()) {
        m_eof = true;
        return false;
    }
    if (m_pos > 0) {
        m_buf.remove(0, m_pos);
        m_pos = 0;
    }
    m_buf += more;
    return true;
}

bool TextFileReader::atEnd()
{
    if (m_skipLf) {
        if (m_pos >= m_buf.size())
            fill();
        if (m_pos < m_buf.size() && m_buf.at(m_pos) == '\n')
            ++m_pos;
        m_skipLf = false;
    }
    while (m_pos >= m_buf.size())
        if (!fill())
            return true;
    return false;
}

bool TextFileReader::readLine(QByteArray *line)
{
    line->clear();
    if (atEnd())
        return false;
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
        const qsizetype scanned = i - m_pos;
        if (!fill()) {
            *line = m_buf.mid(m_pos);
            m_pos = m_buf.size();
            return true;
        }
        scanFrom = m_pos + scanned;
    }
}

QList<QByteArray> TextFileReader::readAllLines(const QString &fileName, Encoding encoding)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        fileError(fileName, f.errorString());
    QByteArray all = f.readAll();
    if (f.error() != QFileDevice::NoError)
        fileError(fileName, f.errorString());
    if (encoding == DetectByteOrderMark)
        all = fromByteOrderMark(all);
    return splitLines(all);
}

QList<QByteArray> TextFileReader::splitLines(const QByteArray &text)
{
    QList<QByteArray> lines;
    const char *d = text.constData();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (d[i] == '\n' || d[i] == '\r') {
            lines.append(QByteArray(d + start, i - start));
            if (d[i] == '\r' && i + 1 < n && d[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(QByteArray(d + start, n - start));
    return lines;
}
