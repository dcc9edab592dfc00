#pragma once
// A benchmark run once, only to show that it still runs: the test suite runs
// every benchmark so (ctest label "bench", through bench/run_once.sh, which
// sets VX_BENCH_ONCE). Rows then run one iteration over a tenth of their data
// on lines ten times as fast, so that the whole set takes seconds on a Debug
// build; the figures of such a run mean nothing. A timing run (VX_BENCH_ONCE
// unset) is not changed.

#include <QtGlobal>

#include <algorithm>

namespace benchonce {

inline bool active()
{
    static const bool on = qEnvironmentVariableIsSet("VX_BENCH_ONCE");
    return on;
}

// A row's fixed iteration count.
inline int iterations(int timed)
{
    return active() ? 1 : timed;
}

// A row's amount of data (reports, files, frames).
inline int size(int timed)
{
    return active() ? std::max(1, timed / 10) : timed;
}

// A paced line's speed (baud or bytes per second).
inline int lineSpeed(int timed)
{
    return active() ? timed * 10 : timed;
}

} // namespace benchonce
