#pragma once
// What a blocking platform call does while it waits: it waits in slices of at
// most WaitHooks::SliceMs, calls `pump` between slices (the program keeps its
// windows painted) and asks `cancelled` (the Esc token); a cancelled wait ends
// with the layer's own cancel exception. Both hooks are optional.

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
    bool isCancelled() const { return cancelled && cancelled(); }
};
