#pragma once
// What a read-out stores is what it read: the record file gives a decoded
// record back as it was, or refuses it whole (EFMRecordNotStorable) and says
// why. Anything else aborts the fuzz run.
#include "records/FMRecordFile.h"

#include <cstdlib>

inline void storedWholeOrRefused(const RFMRecord &r)
{
    if (!FMRecordFileFault(r).isEmpty()) {
        try {
            (void)EncodeFMRecord(r);
        } catch (const EFMRecordNotStorable &) {
            return;
        }
        std::abort();
    }
    if (!(DecodeFMRecord(EncodeFMRecord(r)) == r))
        std::abort();
}
