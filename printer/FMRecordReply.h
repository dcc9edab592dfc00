#pragma once
// Decoding of the printer's fiscal-memory answers: one record ("27#s") into
// RFMRecord, and the fiscal-memory summary ("1$i", "8$i") into
// TFiscalMemoryInfo. Pure functions over the bytes of a reply, so the driver,
// the fuzz target and the tests share them; the driver shows the messages.
//
// A record answer between ESC 'P' and ESC '\' is
//   code[;flags]#X yy;mm;dd;hh;nn;ss; fields of the kind... two hex digits
// where the two digits are 0xFF XOR every byte before them. Only RecordType
// and the fields of the record's kind are written; everything else keeps
// the value it had. Text that is not a number in an integer field, a record
// code that is not a number, a checksum that is not hexadecimal, and a
// card-closing or currency-change date that is not a date raise
// EConvertError.

#include "printer/FMRecord.h"
#include "printer/FPrinterTypes.h"

#include <QByteArray>

struct FMReplyChecksum
{
    bool checked = false;  // the answer had a rest after its last field
    bool matches = true;
    QByteArray received;   // the two characters the printer sent
    quint8 computed = 0;
};

// The answer text of a reply: after the first ESC 'P' (the whole reply when
// there is none), before the first `end` after it (ESC '\', or ETX for the
// taximeter protocol; the whole rest when there is none).
QByteArray FMAnswerText(const QByteArray &reply, const QByteArray &end);

// Decodes answer text A into rec and returns its kind. Unknown codes give
// fmrtUnknown with nothing else written and no checksum test.
TFMRecordType ParseFMRecordAnswer(const QByteArray &A, RFMRecord &rec, TPrinterVersion variant,
                                  FMReplyChecksum *checksum = nullptr);

// "Błędna suma kontrolna (jest 5A a powinno być 81)."
QString FMChecksumMessage(const FMReplyChecksum &c);

// The summary fields from a reply: the text after "$I", CR-ended fields.
// Raise EConvertError on an integer field that is not a number.
void ParseFMInfoAnswer(const QByteArray &reply, TFiscalMemoryInfo &info);
void ParseFMInfo2Answer(const QByteArray &reply, TFiscalMemoryInfo &info);
