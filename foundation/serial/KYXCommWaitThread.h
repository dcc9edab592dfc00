#pragma once
// The worker of the port component: a std::thread that performs transfers on
// the port with poll(), one at a time. The component keeps one persistent
// worker for its synchronous calls (it sleeps on a condition variable between
// transfers); asynchronous calls get a one-shot worker that ends after its
// transfer. The caller waits with WaitFinished() in slices of its choosing;
// it returns the moment the transfer completes. Abort() ends a running
// transfer at once (a wake-up descriptor breaks the worker's poll; the wait
// for a device's own buffer runs in slices of 50 ms), so no wait on a worker
// can hang.

#include "foundation/serial/KYXCommOperation.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class SerialPort;

class TKYXCommWaitThread
{
public:
    // Why a running transfer was ended from outside.
    // arHeld: the device took no byte of a write for longer than the
    // caller lets it (cetTimeout with ceOutputHeld; the unsent rest purged).
    enum AbortReason { arNone, arUserBreak, arCallerTimeout, arClose, arHeld };
    // Runs on the worker thread after the results are stored (one-shot workers).
    using Completion = std::function<void(TKYXCommOperation *)>;

    explicit TKYXCommWaitThread(bool persistent, Completion completion = {});
    // Aborts a running transfer and joins the thread.
    ~TKYXCommWaitThread();
    TKYXCommWaitThread(const TKYXCommWaitThread &) = delete;
    TKYXCommWaitThread &operator=(const TKYXCommWaitThread &) = delete;

    // Hands `op` (filled, Terminated set false here) over. `port` must stay
    // open until the transfer has finished. A one-shot worker takes one only.
    void Start(TKYXCommOperation *op, const SerialPort *port);
    // Waits at most ms for op to finish; true once it has.
    bool WaitFinished(const TKYXCommOperation *op, int ms);
    // Ends the running transfer (if any) for `reason`; returns at once.
    void Abort(AbortReason reason);
    bool Busy() const;
    // Counts every step a write makes: bytes the port took, and bytes of
    // its output queue that left the line. Unchanged while the device
    // holds the write back (XOFF) or takes nothing: the caller tells from
    // it how long a write has made no progress.
    quint64 Progress() const { return m_progress.load(std::memory_order_relaxed); }
    // Whether the last write ended while the device still reported bytes of
    // it unsent in its own buffer (an adapter that obeys XOFF itself): only
    // opening the port again frees such a device.
    bool LeftInDevice() const { return m_leftInDevice.load(); }

private:
    void Run();
    void Perform(TKYXCommOperation *op, const SerialPort *port);

    const bool m_persistent;
    Completion m_completion;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    TKYXCommOperation *m_job = nullptr;     // waiting to be taken
    TKYXCommOperation *m_running = nullptr; // taken, not finished
    const SerialPort *m_port = nullptr;
    bool m_quit = false;
    std::atomic<int> m_abort{arNone};
    std::atomic<quint64> m_progress{0};
    std::atomic<bool> m_leftInDevice{false};
    int m_wakeFd = -1;
    std::thread m_thread;
};
