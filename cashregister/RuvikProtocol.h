#pragma once
// The cash register's packet protocol as data and small pure routines: the
// control characters, the check code of a frame, the start packet of a
// request, the register's error codes, the descriptions of sent frames used
// in messages, and the split of a ';'-separated packet into its items.
// TRuvikDevice runs the exchanges on top of these.

#include "cashregister/RuvikPacketType.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace Ruvik {

inline constexpr char cSTX = 0x02;
inline constexpr char cETX = 0x03;
inline constexpr char cEOT = 0x04;
inline constexpr char cENQ = 0x05;
inline constexpr char cACK = 0x06;
inline constexpr char cWACK = 0x09;
inline constexpr char cNAK = 0x15;
inline constexpr char cETB = 0x17;
inline constexpr char cRVI = '@';
// The terminators a frame may end with (the serial frame read's end set).
inline constexpr char ETXETB[] = "\x03\x17";

// Sends of one frame the register may answer with NAK before it counts as
// refused; also the copies of a received frame, each sent again after our
// ACK, that end a reception (the register sends it whatever it is told).
inline constexpr int MaxFrameSends = 7;
// Equal frames in a row, each the register's answer to our NAK, that end a
// reception. Each is the register doing what it was asked, so they are no
// register repeating itself; but a line that never carries our ACK to the
// register would have it answer every NAK with the same frame for ever. Each
// costs a failed read first.
inline constexpr int MaxEqualFramesAfterNak = 16;
// Failed reads in a row that end a reception; also how often an unanswered
// or refused frame or a refused handshake is retried before the exchange ends.
inline constexpr int MAX_RETRANSMISSIONS = 3;
// The register's error report: STX, 41 characters of text, ETX and the check.
inline constexpr int ErrorReportLength = 47;

// Check code of `buff` (the text with its terminator, STX excluded): four
// upper-case hex digits; GenerateError adds one to spoil it on purpose.
QByteArray GetCRC(const QByteArray &buff, bool GenerateError = false);
// STX + text + ETX + check code.
QByteArray frameOf(const QByteArray &text, bool GenerateError = false);
// A received frame (STX to the last check character) whose check characters
// match the text and terminator; "FFFF" in any letter case passes any frame.
bool checkFrameCRC(const QByteArray &frame);

// How much of `rest` (bytes collected after a frame's first character, maybe
// with more after the frame) is the frame's: up to the first terminator whose
// four check characters are those of the text before it. A terminator among
// the data bytes of an electronic-copy packet is no end, and a frame that
// came in one read with the next one (a late answer and its copy, the
// register's EOT when it gave up waiting) is never taken with it: what
// follows belongs to the next read. With no such terminator the frame is
// spoilt once `settled` (nothing more is coming, or the caller reads no
// further): it ends at its first terminator and four characters, and is
// asked for again. -1 while no frame is complete.
qsizetype frameLength(const QByteArray &rest, bool settled, const QByteArray &terminators = QByteArray(ETXETB));

// A frame of the answer to `requested` that names itself: an electronic-copy
// packet (its number within its file) or a fiscal-memory record that carries
// a number of its own (a daily report, a RAM reset, a card closing). Two such
// frames that are equal are one record sent twice; two equal records of
// another kind (two tax-rate changes to the same rates within a minute) may
// be two records.
bool frameCarriesOwnNumber(TRuvikPacketType requested, const QByteArray &frame);

// A request the register answers with one frame, one record: who it is (its
// tax payer number, unique number and register id), what it runs (its
// versions and state), and the settings it hands back whole (clock, tax
// rates, header, footer, configuration flags, euro rate). A second frame of
// such an answer equal to the first is that frame sent again (the register
// took the ACK for a NAK), never a second record.
bool answerIsOneFrame(TRuvikPacketType requested);

// Why a reception ended on equal frames in a row: the first of them kept,
// then afterAck more that came after our ACK and afterNak more that answered
// our NAK (a read after our ACK that failed). sameFrame: the frame names
// itself or holds the whole answer, so the copies are that frame again; else
// (only after NAKs) nothing tells them from records of their own.
QString equalFramesText(bool sameFrame, int afterAck, int afterNak);

// The start packet's text: "S", the task, "#" and the subtype in at least two
// decimal digits when SubType > -1, the transfer type, then BegNo and EndNo
// right-aligned in 18 characters (cut to 18).
QByteArray startPacketText(char Task, int TransType, const QByteArray &BegNo, const QByteArray &EndNo,
                           int SubType);

// The message of an error code of the register (two hex digits, any case);
// "Nieznany błąd" for a code not in the table.
QString errorCodeMessage(const QByteArray &code);
// "Kasa odesłała kod błędu <code>" + line break + the message.
QString errorReportText(const QByteArray &code);

// What a sent frame (STX first) is, for messages: the task's description,
// with the cashier, department, PLU or code key named from the frame.
QString packetInfo(const QByteArray &frame);

// The ';'-separated items of a packet text: leading characters 1..32 (STX
// included) are skipped, a double-quoted item runs to its closing quote (a
// doubled quote stands for one), an unquoted one to ';' or a character of
// code 32 or less. "x;;y" gives three items, "a;" two; the ETX ends the last
// value so the check characters form an item of their own.
QList<QByteArray> splitItems(const QByteArray &packet);

} // namespace Ruvik
