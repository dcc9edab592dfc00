#pragma once
// What a blocking platform call does while it waits: it waits in slices of at
// most WaitHooks::SliceMs, calls `pump` between slices (the program keeps its
// windows painted) and asks `cancelled` (the Esc token); a cancelled wait ends
// with the layer's own cancel exception. Both hooks are optional.

#include <QElapsedTimer>

#include <functional>

struct WaitHooks
{
    static constexpr int SliceMs = 50;
    std::function<void()> pump;
    std::function<bool()> cancelled;

    void doPump() const
    {
        if (pump)
            pump();
    }
    // Pumps unless it did less than SliceMs ago: a wait of many short steps
    // pumps as often as one long wait, not at every step.
    void pumpIfDue()
    {
        if (!sincePump.isValid() || sincePump.elapsed() >= SliceMs) {
            doPump();
            sincePump.start();
        }
    }
    bool isCancelled() const { return cancelled && cancelled(); }

    QElapsedTimer sincePump;
};
