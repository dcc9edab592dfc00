#include "platform/ThreadAlarm.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

void onAlarm(int)
{
    // Nothing to do: the signal only ends the call the thread sits in.
}

void installHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = onAlarm;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0; // no SA_RESTART: the interrupted call returns EINTR
        ::sigaction(ThreadAlarm::signalNumber(), &sa, nullptr);
    });
}

std::atomic<int> g_firstRefusal{0};

void noteRefusal(int err)
{
    int none = 0;
    if (!g_firstRefusal.compare_exchange_strong(none, err ? err : EAGAIN))
        return;
    qWarning("Cannot create a thread alarm (timer_create: %s): the waits it bounds take a road without "
             "signals from now on",
             std::strerror(err));
}

timespec toTimespec(int ms)
{
    ms = std::max(ms, 1);
    return timespec{time_t(ms / 1000), long(ms % 1000) * 1000000L};
}

} // namespace

int ThreadAlarm::signalNumber()
{
    // A real-time signal nobody else in the program sends.
    return SIGRTMIN + 2;
}

int ThreadAlarm::firstRefusal()
{
    return g_firstRefusal.load();
}

ThreadAlarm::ThreadAlarm(int firstMs, int periodMs)
{
    installHandler();
    // The signal must reach this thread even where it was blocked by default.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signalNumber());
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);

    struct sigevent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.sigev_notify = SIGEV_THREAD_ID;
    ev.sigev_signo = signalNumber();
    ev._sigev_un._tid = pid_t(::syscall(SYS_gettid));
    if (::timer_create(CLOCK_MONOTONIC, &ev, &m_timer) != 0) {
        noteRefusal(errno);
        return;
    }
    itimerspec times{toTimespec(periodMs), toTimespec(firstMs)};
    if (::timer_settime(m_timer, 0, &times, nullptr) != 0) {
        noteRefusal(errno);
        ::timer_delete(m_timer);
        return;
    }
    m_armed = true;
}

ThreadAlarm::~ThreadAlarm()
{
    if (m_armed)
        ::timer_delete(m_timer);
}
