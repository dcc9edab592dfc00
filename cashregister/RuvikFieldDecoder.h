#pragma once
// The cash register's packet field decoder: one field of one received packet,
// cut out by the layout tables (RuvikLayouts.h) and converted to the text the
// program shows and stores (amounts in currency units, names in Windows-1250,
// dates and times in the regional formats of RegionalFormat::current()).
//
// The packet is the whole frame as received, STX to the last check character,
// and fields are cut from it as it stands: a field that reaches past the
// packet's text takes the terminator and check characters with it (that is
// how an older register's short identity answer shows: an ETX inside), one
// past the frame's end comes back empty, "0" for an amount, or cut short. The
// electronic copy's data alone stop at the frame's text.
//
// Reading a field with a marked report layout (the newer periodic-report
// packet types) marks the packet: a text without the format marker "#00" at
// positions 4..6 gets it inserted there, in the list the packet was read from,
// so every later reader (a currency or card-closing layout, which counts
// positions in the text as it is stored) sees the marked text.
//
// Raises EConvertError when a number, amount, tax rate or quantity field holds
// no number (an empty tax rate or quantity included), and when a register
// date is impossible (month 13). Fields that a packet type has no layout for
// come back as the conversion makes of an empty text ("" or "0").

#include "cashregister/RuvikFields.h"
#include "cashregister/RuvikPacketType.h"
#include "foundation/Currency.h"

#include <QByteArray>
#include <QList>

#include <functional>

class TRuvikDevice;

namespace RuvikFieldDecoder {

// The driver's field decoder: field Field of packet PacketNo of the
// device's received packets (Packets()), read with the layout of
// PacketType. FTPPacket: the packet is a ';'-separated online-sales packet,
// read through the driver's GetResultFTPPacketField. Raises Exception
// "Błędny index odebranego pakietu" for a packet that is not there and
// EConvertError as decode() does.
QByteArray GetResultPacketField(TRuvikDevice &Device, TRuvikPacketType PacketType, int PacketNo,
                                TRuvikDBField Field, int ItemIndex = 0, bool FTPPacket = false);

// Makes this decoder the one the driver's probes read their fields with
// (TRuvikDevice::FieldDecoder()). Done once when the program links the
// decoder; calling it again changes nothing.
void installInDriver();

// The field of packet PacketNo (from 0) of a read request's received
// packets. Raises Exception "Błędny index odebranego pakietu" for a packet
// that is not there (a negative index included), and what decode() raises.
// With ftpField given, the packet is a ';'-separated one: its raw field comes
// from ftpField() and no layout applies, but the record type, the conversion
// and the trim still do. A marked report layout marks the packet in Packets.
QByteArray GetResultPacketField(QList<QByteArray> &Packets, TRuvikPacketType PacketType, int PacketNo,
                                TRuvikDBField Field, int ItemIndex = 0,
                                const std::function<QByteArray()> &ftpField = {});

// Inserts the format marker "#00" at positions 4..6 when `type` is a marked
// report layout and the packet carries none there; true when it did.
bool markPacket(QByteArray &packet, TRuvikPacketType type);
// The newer periodic-report packet types, whose layouts count in a marked text.
bool isMarkedLayout(TRuvikPacketType type);

// The field, converted and (unless the packet type or field keeps its blanks)
// trimmed. itemIndex counts the items of a repeated field from 0 (tax letters
// A..G are 0..6); a negative index reads nothing. A marked report layout reads
// the packet as markPacket() leaves it (a caller that keeps the packet marks it
// itself, see GetResultPacketField).
QByteArray decode(const QByteArray &packet, TRuvikPacketType type, TRuvikDBField field, int itemIndex = 0);

// The record type: the character at position 4, trimmed (empty when the
// packet is shorter).
QByteArray recordType(const QByteArray &packet);

// The frame's data: the packet without a trailing ETX or ETB and its four
// check characters (the whole text when it has no such ending).
QByteArray frameData(const QByteArray &packet);

// The conversion stage alone, by class (the packet type matters only for the
// container report's undivided quantities).
QByteArray convert(RuvikConversion conversion, const QByteArray &raw, TRuvikPacketType type);

// An amount in the regional general format: no thousands separator, the
// regional decimal separator, no trailing zeros (123,45; 123,4; 10; -1,5).
QByteArray generalAmount(Currency value);

} // namespace RuvikFieldDecoder
