#pragma once
// The fiscal-memory record file "%4.4d.fmr": one RFMRecord stored as a
// sequence of typed values with no header (integers in the smallest of three
// widths, dates as doubles, booleans as one byte, texts with a length byte).
// Sixteen rows are always present; the groups after them are read only when
// bytes remain, so files of earlier program generations still load. The last
// group (card-closing details, taximeter flat-rate values and the few other
// fields the earlier layout left out) lets a reopened folder print the same
// reports the read-out printed.
//
// Errors: a file that cannot be opened or written raises EFileError naming the
// file; a truncated or damaged file raises EWrongFileFormat; a record the file
// cannot give back as it is (EFMRecordNotStorable) is never written.

#include "foundation/Exceptions.h"
#include "printer/FMRecord.h"

#include <QByteArray>
#include <QString>

// A record a file cannot give back as it is: a text longer than the 255 bytes
// a field of the file keeps, or a date outside the calendar the reader
// accepts. Such a record is refused whole, never stored cut.
class EFMRecordNotStorable : public Exception
{
public:
    using Exception::Exception;
};
// The longest text a field of the record file keeps.
inline constexpr qsizetype FMRecordFileMaxText = 255;
// Empty when the record file of aRecord reads back as aRecord; otherwise what
// it could not keep, in Polish, as the middle of a sentence ("pole tekstowe
// ma 300 bajtów (...), a plik rekordu mieści w polu najwyżej 255 bajtów").
QString FMRecordFileFault(const RFMRecord &aRecord);

// Creates or replaces aFileName with aRecord (through a temporary file: a failed
// write leaves an earlier file whole); a record its file cannot hold as it is
// raises EFMRecordNotStorable before anything is written.
void SaveFMRecToFile(const QString &aFileName, const RFMRecord &aRecord);
// Reads aFileName into a fresh record: fields the file does not hold are empty, zero or false.
// A damaged file, or a daily report whose number is no number in 0..65535,
// raises EWrongFileFormat naming the file in Polish.
RFMRecord LoadFromFMRecFromFile(const QString &aFileName);
// The bytes of a record file aFileName read as LoadFromFMRecFromFile reads
// them, with the same checks and errors.
RFMRecord DecodeFMRecordFile(const QByteArray &aData, const QString &aFileName);
// aRecord.TaxType[aLetter] := aType (aLetter 'A'..'G').
void SetTaxType(RFMRecord &aRecord, char aLetter, qint32 aType);

// The same layout in memory. A record FMRecordFileFault finds fault with
// raises EFMRecordNotStorable ("Rekordu pamięci fiskalnej nie można zapisać w
// pliku rekordu: ...") and nothing is written.
QByteArray EncodeFMRecord(const RFMRecord &aRecord);
RFMRecord DecodeFMRecord(const QByteArray &aData);
// Writes what EncodeFMRecord gave as the record file aFileName (as SaveFMRecToFile).
void SaveEncodedFMRecToFile(const QString &aFileName, const QByteArray &aEncoded);

// A record packed to be kept in memory: the file's layout with every text
// whole (no limit of 255 bytes), read back without the file's checks. A daily
// report packs into some hundreds of bytes, where the record takes a few kilobytes.
QByteArray PackFMRecord(const RFMRecord &aRecord);
RFMRecord UnpackFMRecord(const QByteArray &aPacked);
