#pragma once
// Answers requests from a script: when the bytes gathered so far contain a
// rule's request, everything up to and including it is consumed and the rule's
// answer is sent. Rules are tried in the order given (earliest match in the
// stream wins); a rule may be used any number of times. Unmatched bytes wait
// for more. Thread-safe: tests may change the script while the peer runs.

#include "tests/emulators/ProtocolHandler.h"

#include <QByteArray>
#include <QList>

#include <mutex>

class ScriptedHandler : public ProtocolHandler
{
public:
    void on(const QByteArray &request, const QByteArray &answer);
    void clear();
    // Requests matched so far, in order.
    QList<QByteArray> matched() const;

    QByteArray received(const QByteArray &bytes) override;
    void linkOpened() override;

private:
    struct Rule
    {
        QByteArray request, answer;
    };
    mutable std::mutex m_mutex;
    QList<Rule> m_rules;
    QByteArray m_pending;
    QList<QByteArray> m_matched;
};
