/*
 * Resets each letter's flat-rate amounts to a default Currency and clears each letter's used
 * flags.
 */
#include "records/Summary.h"

TSummary::TSummary()
{
    for (char c = VRArrayLowBound; c <= VRArrayHighBound; ++c) {
        FlatTotals[c] = Currency();
        FlatSales[c] = Currency();
        TotalsUsed[c] = false;
        FlatTotalsUsed[c] = false;
        FlatTotalsFlatUsed[c] = false;
    }
}
