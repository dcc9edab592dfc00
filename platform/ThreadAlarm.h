#pragma once
// Bounds a blocking system call that only a signal can end: while a
// ThreadAlarm lives, the thread that made it is sent an empty signal after
// `firstMs` and then every `periodMs`, so a call it sits in (the tty layer's
// wait until sent, a close that waits for the output to drain) returns with
// EINTR. The handler does nothing and is installed without SA_RESTART; the
// signal goes to this thread only (a timer of its own), never to the others.
// Repeating matters: a signal that comes just before the call begins is
// handled in user space and ends nothing, the next one does.
//
// The caller checks its own reasons to stop between calls, and must not
// retry a call that may not be repeated (close()). Calls that EINTR must
// not disturb are not made while an alarm lives.

#include <ctime>

class ThreadAlarm
{
public:
    ThreadAlarm(int firstMs, int periodMs);
    // Disarms; a signal of it that is still pending is dropped with it.
    ~ThreadAlarm();
    ThreadAlarm(const ThreadAlarm &) = delete;
    ThreadAlarm &operator=(const ThreadAlarm &) = delete;

    // False when the system gave no timer (a process may queue no signals:
    // RLIMIT_SIGPENDING 0): the call is then not bounded, and the caller
    // takes a road that needs no signal.
    bool armed() const { return m_armed; }
    // The signal it sends.
    static int signalNumber();
    // The error of the first timer the system refused in this process, 0
    // while none was; said once on stderr when it happens.
    static int firstRefusal();

private:
    timer_t m_timer{};
    bool m_armed = false;
};
