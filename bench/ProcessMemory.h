#pragma once
// The memory of this process, for the benchmarks: the resident memory now and
// its peak (from /proc/self/status), and the heap malloc has in use.

#include <QByteArray>
#include <QFile>

#include <malloc.h>

namespace processmemory {

// A "Vm...:" line of /proc/self/status in kB; 0 when it cannot be read.
inline qint64 statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}
inline qint64 residentBytes() { return statusKb("VmRSS:") * 1024; }
// The peak resident memory since the last resetPeak().
inline qint64 peakResidentBytes() { return statusKb("VmHWM:") * 1024; }
inline void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// The heap in use: malloc's bytes in use in all its arenas, and the large
// blocks it maps by themselves.
inline qint64 heapBytes()
{
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks + m.hblkhd);
}

} // namespace processmemory
