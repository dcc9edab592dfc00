/*
 * Keeps a script of request and answer pairs behind one mutex. on adds a rule and clear empties
 * everything. received appends incoming bytes to a pending buffer and answers from it, while
 * linkOpened drops whatever was still pending from an earlier link.
 */
#include "tests/emulators/ScriptedHandler.h"

ProtocolHandler::~ProtocolHandler() = default;

void ScriptedHandler::on(const QByteArray &request, const QByteArray &answer)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_rules.append({request, answer});
}

void ScriptedHandler::clear()
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_rules.clear();
    m_pending.clear();
    m_matched.clear();
}

QList<QByteArray> ScriptedHandler::matched() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_matched;
}

void ScriptedHandler::linkOpened()
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_pending.clear();
}

QByteArray ScriptedHandler::received(const QByteArray &bytes)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_pending.append(bytes);
    QByteArray out;
    // Loops until no rule matches, so a chunk holding several requests yields their answers joined
    // in stream order. On a tie at the same position the earlier-added rule wins, because only a
    // strictly smaller position replaces best.
    for (;;) {
        qsizetype bestAt = -1;
        const Rule *best = nullptr;
        for (const Rule &r : m_rules) {
            const qsizetype at = m_pending.indexOf(r.request);
            if (at >= 0 && (bestAt < 0 || at < bestAt)) {
                bestAt = at;
                best = &r;
            }
        }
        if (!best)
            return out;
        // Bytes before the match go with it, so noise ahead of a request never blocks later
        // matches.
        m_pending.remove(0, bestAt + best->request.size());
        m_matched.append(best->request);
        out.append(best->answer);
    }
}
