#pragma once
// One deadline type for every wait loop: start, limit, what remains, expired.
// A limit below 0 means "no limit" (the loop then ends only on Esc or on the
// link going away, which the loop must check itself).
//
// A deadline runs on WaitClock and leaves out the time the program spent
// waiting on the user meanwhile (a box on the screen, see UserWait): a
// question that stands for a minute in the middle of a transfer counts
// against none of its time-outs, on whatever thread the deadline is
// watched. userWaited() tells how much of that time passed since the start.

#include <QtGlobal>

#include <chrono>
#include <mutex>

// Monotonic milliseconds shared by every deadline of the program, and the
// total time spent in user waits so far. Thread-safe.
class WaitClock
{
public:
    static qint64 nowMs()
    {
        const qint64 real =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        std::lock_guard<std::mutex> g(state().mutex);
        return real + state().advanced;
    }
    // Milliseconds spent in user waits so far, a wait still open counted up to now.
    static qint64 userWaitMs()
    {
        const qint64 now = nowMs();
        std::lock_guard<std::mutex> g(state().mutex);
        return state().userTotal + (state().depth > 0 ? now - state().userSince : 0);
    }
    // Nested waits (a box opened while another stands) count once.
    static void beginUserWait()
    {
        const qint64 now = nowMs();
        std::lock_guard<std::mutex> g(state().mutex);
        if (state().depth++ == 0)
            state().userSince = now;
    }
    static void endUserWait()
    {
        const qint64 now = nowMs();
        std::lock_guard<std::mutex> g(state().mutex);
        if (state().depth > 0 && --state().depth == 0)
            state().userTotal += now - state().userSince;
    }
    // Tests: `ms` pass at once for every deadline (a box that stood a minute
    // without the test waiting one).
    static void advance(qint64 ms)
    {
        std::lock_guard<std::mutex> g(state().mutex);
        state().advanced += ms;
    }

private:
    struct State
    {
        std::mutex mutex;
        qint64 advanced = 0;
        qint64 userTotal = 0;
        qint64 userSince = 0;
        int depth = 0;
    };
    static State &state()
    {
        static State s;
        return s;
    }
};

// The program waits on the user while this lives (a modal box).
class UserWait
{
public:
    UserWait() { WaitClock::beginUserWait(); }
    ~UserWait() { WaitClock::endUserWait(); }
    UserWait(const UserWait &) = delete;
    UserWait &operator=(const UserWait &) = delete;
};

class Deadline
{
public:
    explicit Deadline(qint64 limitMs) : m_limit(limitMs) { restart(); }
    static Deadline never() { return Deadline(-1); }

    qint64 limit() const { return m_limit; }
    // Milliseconds since the start, the user's waits left out.
    qint64 elapsed() const { return WaitClock::nowMs() - m_start - userWaited(); }
    // Milliseconds the program waited on the user since the start.
    qint64 userWaited() const { return WaitClock::userWaitMs() - m_userAtStart; }
    bool isForever() const { return m_limit < 0; }
    bool expired() const { return !isForever() && elapsed() >= m_limit; }
    // Milliseconds left (0 once expired); for a deadline without limit, cap.
    qint64 remaining(qint64 cap = 1000) const
    {
        if (isForever())
            return cap;
        const qint64 left = m_limit - elapsed();
        return left > 0 ? left : 0;
    }
    // Remaining time, but never more than slice: how long one blocking step may wait.
    int slice(int sliceMs) const
    {
        const qint64 r = remaining(sliceMs);
        return int(r < sliceMs ? r : sliceMs);
    }
    void restart()
    {
        m_userAtStart = WaitClock::userWaitMs();
        m_start = WaitClock::nowMs();
    }

private:
    qint64 m_limit;
    qint64 m_start = 0;
    qint64 m_userAtStart = 0;
};
