#pragma once
// What a blocking platform call does while it waits: it waits in slices of at
// most WaitHooks::SliceMs, calls `pump` between slices (the program keeps its
// windows painted) and asks `cancelled` (the Esc token); a cancelled wait ends
// with the layer's own cancel exception. Both hooks are optional.
// A pump that keeps its own rate across every layer of the program (the
// program's UiServices::pumpIfDue) sets pumpKeepsItsRate: it is then called
// after every slice and decides itself whether to pump.

#include <QElapsedTimer>

#include <functional>

struct WaitHooks
{
    static constexpr int SliceMs = 50;
    std::function<void()> pump;
    std::function<bool()> cancelled;
    bool pumpKeepsItsRate = false;

    void doPump() const
    {
        if (pump)
            pump();
    }
    // Pumps unless it did less than SliceMs ago: a wait of many short steps
    // pumps as often as one long wait, not at every step.
    void pumpIfDue()
    {
        if (pumpKeepsItsRate) {
            doPump();
            return;
        }
        if (!sincePump.isValid() || sincePump.elapsed() >= SliceMs) {
            doPump();
            sincePump.start();
        }
    }
    bool isCancelled() const { return cancelled && cancelled(); }

    QElapsedTimer sincePump;
};
