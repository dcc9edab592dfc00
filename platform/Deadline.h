#pragma once
// One deadline type for every wait loop: start, limit, what remains, expired.
// A limit below 0 means "no limit" (the loop then ends only on Esc or on the
// link going away, which the loop must check itself).

#include <QElapsedTimer>

class Deadline
{
public:
    explicit Deadline(qint64 limitMs) : m_limit(limitMs) { m_timer.start(); }
    static Deadline never() { return Deadline(-1); }

    qint64 limit() const { return m_limit; }
    qint64 elapsed() const { return m_timer.elapsed(); }
    bool isForever() const { return m_limit < 0; }
    bool expired() const { return !isForever() && m_timer.elapsed() >= m_limit; }
    // Milliseconds left (0 once expired); for a deadline without limit, cap.
    qint64 remaining(qint64 cap = 1000) const
    {
        if (isForever())
            return cap;
        const qint64 left = m_limit - m_timer.elapsed();
        return left > 0 ? left : 0;
    }
    // Remaining time, but never more than slice: how long one blocking step may wait.
    int slice(int sliceMs) const
    {
        const qint64 r = remaining(sliceMs);
        return int(r < sliceMs ? r : sliceMs);
    }
    void restart() { m_timer.restart(); }

private:
    QElapsedTimer m_timer;
    qint64 m_limit;
};
