#pragma once
// One item of the report generator's record list: its own complete copy of a
// fiscal-memory record (nothing shared with the caller).

#include "printer/FMRecord.h"

class TFiscalRecord
{
public:
    explicit TFiscalRecord(const RFMRecord &aRecord) : FMRecord(aRecord) {}

    RFMRecord FMRecord;
};
