#pragma once
// Late answers of a device emulator: every Nth answer goes out M ms late, as
// a device that works long on some answers (or a line that holds them) does
// it. Alone, each later answer queues behind it; or together with the answer
// after it in one write: the program that asked again after its read limit
// meets the late answer and the answer to its question in one read. A
// handler passes each of its replies through here (also an empty one) and
// sends what comes back after the delay given. The device's own state goes
// on at once; only the bytes are late. What is held goes over the next link
// when the link is opened anew (a line adapter that keeps what came while
// no program was connected). Not thread-safe: the handler's lock covers it.

#include <QByteArray>

#include <algorithm>
#include <chrono>

class LateAnswers
{
public:
    struct Setting
    {
        int every = 0;        // every Nth answer, counted from 1 (0: none late)
        int ms = 0;           // how late
        bool withNext = false; // goes out together with the answer after it, no sooner than `ms`
    };

    // A new setting counts anew; without late answers an answer held for
    // the next reply is dropped (the device is well again).
    void set(const Setting &s)
    {
        m_setting = s;
        m_count = 0;
        if (s.every <= 0)
            m_held.clear();
    }
    const Setting &setting() const { return m_setting; }
    // Answers counted so far, and how many of them were late.
    int answers() const { return m_count; }
    int late() const { return m_setting.every > 0 ? m_count / m_setting.every : 0; }

    // `reply`: what the device answers to what the program sent now (may be
    // empty); `counts`: whether it is an answer the setting counts. Returns
    // what goes out now, `delayMs` later. With withNext a late answer is
    // held and goes out with the next reply (or alone once the program
    // sends something that gets no reply of its own).
    QByteArray pass(const QByteArray &reply, bool counts, int &delayMs)
    {
        const qint64 now = nowMs();
        QByteArray out = reply;
        qint64 due = now;
        if (!m_held.isEmpty()) {
            out.prepend(m_held);
            due = m_heldDueMs;
            m_held.clear();
        }
        if (counts && !reply.isEmpty() && m_setting.every > 0 && ++m_count % m_setting.every == 0) {
            if (m_setting.withNext) {
                m_held = out;
                m_heldDueMs = std::max(due, now + m_setting.ms);
                delayMs = 0;
                return {};
            }
            due = std::max(due, now + m_setting.ms);
        }
        delayMs = int(std::max<qint64>(0, due - now));
        return out;
    }

private:
    static qint64 nowMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    Setting m_setting;
    int m_count = 0;
    QByteArray m_held;
    qint64 m_heldDueMs = 0;
};
