#pragma once
// How the emulated printer writes one fiscal-memory record as its answer to
// "27#s": the record code and flags ("head"), "#X", the six date fields, the
// fields of the record's kind each with its own separator, and the two hex
// digits of 0xFF XOR everything before them. Written from the printer's
// record layouts, independently of the driver's decoder.

#include "printer/FMRecord.h"

#include <QByteArray>

namespace FMRecordEncoder {

// The text before "#X" a printer sends for a kind: "37;0;0", "34;1"...
// Kinds no printer sends (fmrtUnknown, fmrtSummary, fmrtNewDailyReport2016)
// give an unknown code, "99".
QByteArray defaultHead(TFMRecordType kind);

// Whether a record sent with this head carries the pharmacy fields (the
// pharmacy or pharmacy-format flag is on, or it is the pharmacy kind of code 32).
bool carriesPharmacyFields(TFMRecordType kind, const QByteArray &head);

// The answer text between ESC 'P' and ESC '\', checksum included. `head`
// empty: defaultHead(r.RecordType). `macedonian`: the Macedonian printer's
// tax-rate change layout. `badChecksum`: the two digits are wrong.
QByteArray answerText(const RFMRecord &r, const QByteArray &head = QByteArray(), bool macedonian = false,
                      bool badChecksum = false);

// The six texts of a date-time as the device writes them (year less 2000
// unless fullYear); a zero date gives six zeros.
QByteArray dateFields(TDateTime t, bool fullYear = false);

} // namespace FMRecordEncoder
