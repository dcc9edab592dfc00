#pragma once
// How the emulated cash register writes its answer packets: for each packet
// type (and, where one type carries several records, each record) the fields
// in the order the register sends them, each with its width and the way its
// value is written. Written from the field meanings, apart from the driver's
// layout tables, so a test reads every packet twice.
//
// A record is described by one line: the two characters after STX ("D" and
// the task character), then tokens separated by blanks:
//   =TEXT              literal characters ("=#00", the format marker)
//   _:W                W blanks (places the register leaves unused)
//   field:W<kind>[*N]  the field's value written in W characters, N items
//   field:W=VALUE      the field with a fixed value (a record-type character)
// Kinds (values are given as meanings, see Values):
//   t text, left-aligned      r text, right-aligned      n name in code page 852
//   H header text in code page 852, ended by 0xFF when shorter
//   z decimal integer, zero-padded                        h integer as upper-case hex
//   m amount in hundredths     k quantity in thousandths  e rate in tenths
//   p tax rate in hundredths; tax-free (100 or "free") FFFF, unused (101, empty or "unused") 9999
//   M amount in hundredths after a sign character ('-' or blank) that counts in W
//   Q quantity scaled by the record's kbfPrecs decimals
//   D date: YYMMDD (W 6), YYYYMMDD (W 8) or YYYYMMDD0000 (W 12)
//   T time hhmm      S date-time YYYYMMDDhhmm      c cashier sign character
//   F the article flag word: four hex digits of kbfFlagCO..kbfFlagSP (16, 8, 4, 2, 1)
//   C the length of kbfData (electronic copy), zero-padded; N the item count of kbfMenuItems
//   X variable-length data (W 0)

#include "cashregister/RuvikFields.h"
#include "cashregister/RuvikPacketType.h"

#include <QByteArray>
#include <QHash>
#include <QList>

namespace RuvikPacketEncoder {

struct Segment
{
    TRuvikDBField field = _kbfRecType;
    bool isField = false;  // false: a literal or blanks
    int width = 0;
    char kind = 't';
    int count = 1;
    QByteArray literal;    // literal text, or the fixed value of a field
};

struct Record
{
    QList<TRuvikPacketType> types; // the packet types whose answers carry this record
    QByteArray name;               // "1" daily report, "receipt" ...
    QByteArray prefix;             // the two characters after STX
    QList<Segment> segments;
};

// Meanings, item by item: amounts "123.45" or "-5", quantities "1.5", dates
// "2024-01-31", times "15:30", date-times "2024-01-31 15:30", integers "12",
// texts and names in Windows-1250.
using Values = QHash<int, QList<QByteArray>>;

// Every record the emulator can write.
const QList<Record> &records();
// The record of a packet type by name (the first one for the type when name is empty); nullptr if none.
const Record *recordFor(TRuvikPacketType type, const QByteArray &name = QByteArray());

// The frame's text (what lies between STX and ETX).
QByteArray text(const Record &record, const Values &values);
// text() framed as the register frames it (CashRegisterEmulator::frame).
QByteArray packet(const Record &record, const Values &values);

} // namespace RuvikPacketEncoder
