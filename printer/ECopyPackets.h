#pragma once
// The reply packets of the electronic-copy transfer ("@EP"), taken apart as
// the download reads them: the fields of one packet and its data field in
// either encoding. Pure functions over bytes (the download and its fuzz
// target use them); the frame checksum is checked by the caller first.

#include "printer/FPrinterTypes.h"

#include <QByteArray>

namespace ECopyPackets {

struct Packet
{
    int number = 0;      // the printer's number of the packet; repeated with it
    int endMark = 0;     // 1 ends a file, 2 ends the transfer, any other: more follow
    QByteArray fileName; // as the printer names the file
    QByteArray data;     // the data field, still encoded
};

// Splits a packet: the text up to "@EP" is skipped; the packet number and the
// end mark end at '/', the file name at CR, two unused fields at '/', the
// data at CR; checksum and frame end are not looked at. A missing separator
// leaves the later fields empty. Raises EConvertError when the packet number
// or the end mark is no number. The number tells a packet sent again from
// the next one (together with its data: a printer need not count packets).
Packet parse(const QByteArray &packet);

// Decodes a data field. dfMixed: every byte as it is, except that 0x86 is
// dropped and the byte after it comes XOR 0x20 (a 0x86 at the very end is
// dropped). dfHex: pairs of hex digits in either case (an odd last digit is
// ignored); a pair that is no hex number raises EConvertError. Any other
// format gives an empty result.
QByteArray extractData(const QByteArray &field, TDataFormat format);

} // namespace ECopyPackets
