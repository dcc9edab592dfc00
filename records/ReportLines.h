#pragma once
// The lines of a report text as it is saved: one buffer of Windows-1250
// bytes, every line followed by CR LF. A periodic report of a long-lived
// device is a million lines: as separate strings they would take several
// times their bytes, scattered over memory, and be gathered again to be saved.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <cstring>

class TReportLines
{
public:
    void append(QByteArrayView aLine)
    {
        m_text.append(aLine);
        m_text.append("\r\n", 2);
        ++m_count;
    }
    // aLead blanks, then aLine.
    void appendPadded(qsizetype aLead, QByteArrayView aLine)
    {
        char *p = grow(aLead + aLine.size());
        std::memset(p, ' ', size_t(aLead));
        if (!aLine.isEmpty())
            std::memcpy(p + aLead, aLine.data(), size_t(aLine.size()));
    }
    // aLeft, aGap blanks, aRight.
    void appendJoined(QByteArrayView aLeft, qsizetype aGap, QByteArrayView aRight)
    {
        char *p = grow(aLeft.size() + aGap + aRight.size());
        // A view of a null array has no data pointer at all: memcpy must not see it.
        if (!aLeft.isEmpty())
            std::memcpy(p, aLeft.data(), size_t(aLeft.size()));
        std::memset(p + aLeft.size(), ' ', size_t(aGap));
        if (!aRight.isEmpty())
            std::memcpy(p + aLeft.size() + aGap, aRight.data(), size_t(aRight.size()));
    }
    void append(const TReportLines &aOther)
    {
        m_text.append(aOther.m_text);
        m_count += aOther.m_count;
    }
    // Empties the lines and keeps their memory for the next ones.
    void truncate()
    {
        m_text.resize(0);
        m_count = 0;
    }
    // Empties the lines and gives their memory back.
    void clear()
    {
        m_text = QByteArray();
        m_count = 0;
    }

    bool isEmpty() const { return m_count == 0; }
    qsizetype size() const { return m_count; }
    // Every line followed by CR LF.
    const QByteArray &text() const { return m_text; }
    // The lines one by one (for a look at them; the buffer is what is saved).
    QList<QByteArray> toList() const
    {
        QList<QByteArray> lines;
        lines.reserve(m_count);
        qsizetype from = 0;
        for (qsizetype i = 0; i < m_count; ++i) {
            const qsizetype end = m_text.indexOf("\r\n", from);
            lines.append(m_text.mid(from, end - from));
            from = end + 2;
        }
        return lines;
    }

private:
    // Room for a line of n bytes and its CR LF at the end; the line's bytes go at the pointer.
    char *grow(qsizetype n)
    {
        const qsizetype at = m_text.size();
        if (m_text.capacity() < at + n + 2)
            m_text.reserve(qMax(at + n + 2, 2 * m_text.capacity()));
        m_text.resize(at + n + 2);
        char *p = m_text.data() + at;
        p[n] = '\r';
        p[n + 1] = '\n';
        ++m_count;
        return p;
    }

    QByteArray m_text;
    qsizetype m_count = 0;
};
