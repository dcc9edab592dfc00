#pragma once
// One item of the report generator's record list: its own copy of a
// fiscal-memory record (nothing shared with the caller), kept packed: a daily
// report takes some hundreds of bytes so, where the record itself takes a few
// kilobytes, and a fiscal memory of thousands of records stays small. The
// fields that locate a range of reports are kept at hand; record() unpacks
// the whole record.

#include "printer/FMRecord.h"

#include <QByteArray>

class TFiscalRecord
{
public:
    explicit TFiscalRecord(const RFMRecord &aRecord);

    RFMRecord record() const;

    TFMRecordType RecordType;
    TDateTime Date;
    QByteArray ReportNumber;
    QByteArray CurrencyName;

private:
    QByteArray FPacked;
};
