#pragma once
// The fiscal printer's wire protocol in one table: control bytes, the command
// frame, the R58 and HUGIN/SVEDA packets, the command texts and answer
// markers the driver uses, the fiscal-memory record codes and positioning
// codes, and the device hub's channel table. The driver and the device
// emulator of the tests read their layouts from here.
//
// Command frame: ESC 'P' text [two upper-case hex digits: 0xFF XOR every byte
// of the text] ESC '\'. Replies use the same frame.
// R58 packet: DC2, channel (0x0B + TR58COM), count 1..254, the data bytes.
// HUGIN/SVEDA packet: SOH, HSSignature, STX, FS, "00T", data, ETX, four hex
// digits of the low 16 bits of the byte sum after SOH through ETX, EOT.

#include "printer/FMRecord.h"

#include <QByteArray>

namespace PrinterProtocol {

// ---- Control bytes ----------------------------------------------------------
inline constexpr char SOH = 0x01;
inline constexpr char STX = 0x02;
inline constexpr char ETX = 0x03;
inline constexpr char EOT = 0x04;
inline constexpr char ENQ = 0x05;
inline constexpr char ACK = 0x06;
inline constexpr char BEL = 0x07;
inline constexpr char LF = 0x0A;
inline constexpr char CR = 0x0D;
inline constexpr char DLE = 0x10;
inline constexpr char XON = 0x11;
inline constexpr char DC2 = 0x12;
inline constexpr char XOFF = 0x13;
inline constexpr char NAK = 0x15;
inline constexpr char ESC = 0x1B;
inline constexpr char FS = 0x1C;

// ---- Command frame ----------------------------------------------------------
inline constexpr char FrameStart[] = "\x1bP";
inline constexpr char FrameEnd[] = "\x1b\\";
// Start value of the frame checksum (XOR of the text's bytes).
inline constexpr quint8 ChecksumSeed = 0xFF;

// ---- Status bytes -----------------------------------------------------------
// An answer to DLE lies in this range (also the R58 probe's test).
inline constexpr quint8 DLEStatusLow = 0x70;
inline constexpr quint8 DLEStatusHigh = 0x77;
// Bit of the ENQ status byte set while the printer is in fiscal mode.
inline constexpr quint8 ENQFiscalBit = 0x08;

// ---- R58 packets ------------------------------------------------------------
inline constexpr char R58Start = DC2;
inline constexpr quint8 R58ChannelBase = 0x0B; // + TR58COM: 0x0B kcPC, 0x0C kcPC2
inline constexpr int R58HeaderSize = 3;
inline constexpr int R58MaxData = 254;

// ---- HUGIN/SVEDA packets ----------------------------------------------------
inline constexpr char HSSignature[] = "BorsalHS v.4.30   "; // 18 bytes, three trailing blanks
inline constexpr char HSKind[] = "00T";
inline constexpr int HSHeaderSize = 24; // SOH, signature, STX, FS, "00T"
inline constexpr int HSAckPosition = 25; // 1-based byte that is ACK or NAK in an acknowledgement
inline constexpr int HSAttempts = 3;
inline constexpr int HSAckWaitMs = 50;

// ---- Link ---------------------------------------------------------------------
inline constexpr int DefaultTcpPort = 5001;
inline constexpr int TcpReadTimeoutMs = 100;      // the TCP client's own read time-out
inline constexpr int TcpConnectTimeoutMs = 3000;  // set by Connect
inline constexpr int TcpReplyTimeoutMs = 5000;    // a reply read to its end marker
inline constexpr int TcpWriteTimeoutMs = 5000;
inline constexpr int PortBufferSize = 16384;
inline constexpr int PC2ReadTimeoutMs = 5000;
inline constexpr int HubTimeoutMs = 10000;        // standard and test read time-outs at creation
inline constexpr int HubTestTimeoutFallbackMs = 60000;
inline constexpr int R58ProbeSerialTimeoutMs = 1000;
inline constexpr int R58ProbeTcpTimeoutMs = 100;
inline constexpr int PortTimeoutMs = 6000000;     // the port components' time-outs at creation
inline constexpr char NoPort[] = "BRAK";
inline constexpr char HubPrefix[] = "VUXCOMMHUB";

// ---- Command texts ------------------------------------------------------------
inline constexpr char CmdUniqueNo[] = "#u";
inline constexpr char CmdVersionPosnet[] = "#v";
inline constexpr char CmdVersion[] = "1$v";
inline constexpr char CmdErrorMode[] = "#e";       // preceded by the mode number
inline constexpr char CmdLastError[] = "#n";
inline constexpr char CmdFMInfo[] = "1$i";
inline constexpr char CmdFMInfo2[] = "8$i";
inline constexpr char CmdFMRead[] = "27#s";
inline constexpr char CmdFMReadMacedonian[] = "28#s";
inline constexpr char CmdFMReadAgain[] = "37#s";
inline constexpr char CmdPositionSuffix[] = "#s";

// Positioning of the fiscal-memory reading, by packet version 0..4; 5 and
// above take the last entry.
inline constexpr const char *PositionByDateCodes[6] = {"25", "52", "53", "54", "55", "56"};
inline constexpr const char *PositionByNumberCodes[6] = {"26", "62", "63", "64", "65", "66"};

// ---- Answer markers -------------------------------------------------------------
inline constexpr char AnsVersionPosnet[] = "#R";
inline constexpr char AnsVersion[] = "#V";
inline constexpr char AnsFMInfo[] = "$I";
inline constexpr char AnsRecord[] = "#X";
inline constexpr char AnsLastError[] = "E";
inline constexpr char AnsAutoErrorStart[] = "P";
inline constexpr char AnsAutoErrorSeq[] = "#Z";
inline constexpr int UniqueNoMaxLength = 20; // characters after the last '/', frame end included
inline constexpr int FMInfoFields = 18;
inline constexpr int FMInfo2Fields = 9;
inline constexpr int FMRecordReplyMax = 512;
inline constexpr int FMInfoReplyMax = 2048;
inline constexpr int UniqueNoReplyMax = 1024;
inline constexpr int ShortReplyMax = 256;

// ---- Fiscal-memory record codes ---------------------------------------------------
// The record code of a "27#s" answer and the kind it gives before the
// variant rules (Macedonian printer, ';' counts, pharmacy flag).
struct RecordCode
{
    int code;
    TFMRecordType kind;
};
inline constexpr RecordCode RecordCodes[] = {
    {10, fmrtStdDailyReport},   // fmrtMacedonianDailyReport on the Macedonian variant, fmrtPhmDailyReport with > 9 ';'
    {11, fmrtPTUChange},
    {12, fmrtRAMReset},
    {13, fmrtSaleInit},
    {14, fmrtNewMacedonianDailyReport},
    {20, fmrtNewDailyReport},
    {25, fmrtEndOfData},
    {30, fmrtCurrencyDeclaration},
    {31, fmrtCurrencyChange},   // fmrtFirstCurrencySet when its date is all zero
    {32, fmrtNewDailyReportWithTotals}, // fmrtNewPhmDailyReportWithTotals with > 16 ';'
    {33, fmrtCloseCard},
    {34, fmrtNewDailyReport2013},
    {35, fmrtCloseCard2013},
    {36, fmrtRAMReset2013},
    {37, fmrtNewDailyReport2014},
    {38, fmrtCloseCard2014_},
    {39, fmrtNewDailyReport2017},
};
inline constexpr int PhmSemicolonsCode10 = 9;  // more than this many ';' in the answer: pharmacy
inline constexpr int PhmSemicolonsCode32 = 16;
inline constexpr int FirstCodeWithFormatFlag = 37; // codes from here carry two flags
inline constexpr int TicketCode = 39;              // its flags: pharmacy, ticket

// ---- Electronic-copy transfer "@EP" -----------------------------------------------
// Request (checksummed, before framing):
//   <size>[;1;0]@EP<step>/<kind>/<device folder> CR <from> CR <to> CR <format>/
// size "1" asks for big packets, "0" for small ones; ";1;0" marks the cache.
// Reply packet (checksummed):
//   [anything]@EP<number>/<end mark>/<file name> CR <x>/<y>/<data> CR <checksum>
// The number must be a number (its value is not used); x and y are not used.
inline constexpr char CmdECopy[] = "@EP";
inline constexpr char ECopyCacheMark[] = ";1;0";
inline constexpr char ECopyBigPackets[] = "1";
inline constexpr char ECopySmallPackets[] = "0";
// Request kinds.
inline constexpr int ECopyKindDateRange = 1; // the first file of a date range (DDMMYYYY to DDMMYYYY)
inline constexpr int ECopyKindFile = 5;      // one file by device folder and name
inline constexpr int ECopyKindCache = 7;     // the cache memory
inline constexpr char ECopyCacheFrom[] = "0";
inline constexpr char ECopyCacheTo[] = "99999999";
// Transfer steps.
inline constexpr int ECopyStart = 0;
inline constexpr int ECopyNext = 1;
inline constexpr int ECopyAgain = 2;
// End marks of a packet; any other number: more packets follow.
inline constexpr int ECopyEndOfFile = 1;
inline constexpr int ECopyEndOfTransfer = 2;
// Data field of format 1 (mixed): bytes as they are, except that the escape
// byte announces a byte sent XOR 0x20. Format 2: two hex digits per byte.
inline constexpr char ECopyEscape = '\x86';
inline constexpr char ECopyEscapeXor = 0x20;
// A packet is read up to its frame end with this length.
inline constexpr int ECopyPacketReadMax = 81920;
inline constexpr int ECopyRangeReadMax = 40960;
// A packet that fails (no answer, empty, bad checksum) is asked again this
// many times in a row; the next failure gives it up.
inline constexpr int ECopyRetries = 3;
// Packets given up one after another before a transfer counts the printer as
// gone: a silent printer must not make a download add gaps for ever.
inline constexpr int ECopyMaxGapsInARow = 3;
// The date range of a report-number query: "%2.2d%2.2d%4.4d" day, month, year.
// The fiscal-memory records looked at first, and their positioning version.
inline constexpr int ECopyRangeRecords = 30;
inline constexpr int ECopyRangePositionVersion = 2;
// Device side of the stored files: daily report files "%4.4d.txt" (".bz" from
// the fiscal drive) in hundreds folders "%4.4d", the folder on the drive named
// by the unique number: characters 1..8 (the first one '-' unless the
// printer's internal copy is asked), '.', characters 9..11.
inline constexpr char ECopyTextDrive[] = "1:";
inline constexpr char ECopyFiscalDrive[] = "2:";
inline constexpr char ECopyTextExt[] = ".txt";
inline constexpr char ECopyFiscalExt[] = ".bz";
inline constexpr char ECopyDeviceDirSep = '\\';
inline constexpr char ECopyCardMark = '-';
inline constexpr char CacheFileName[] = "cache.txt";
inline constexpr char IdFileName[] = "id.txt";
inline constexpr char IdHistFileName[] = "idhist.txt";

// ---- Device verification "@EV" -------------------------------------------------------
// Data packet (checksummed):
//   <type>;<kind>@EV<unique number> CR <hash, in the packet with the end only> CR
//   <mark><length>/<data> CR
// Closing packet, after a first packet that held all data:
//   99@EV<unique number> CR <hash> CR <mark><length of the first packet>/ CR
// Answer: [anything]@EV<verdict>/...; the verdict "1" confirms.
inline constexpr char CmdVerify[] = "@EV";
inline constexpr char VerifyFirstPacket[] = "1";
inline constexpr char VerifyMiddlePacket[] = "2";
inline constexpr char VerifyLastPacket[] = "99";
inline constexpr char VerifyTextMark[] = "3/"; // document text in the printer's code page
inline constexpr char VerifyHexMark[] = "2/";  // file data as two upper-case hex digits per byte
inline constexpr int VerifyTextPiece = 200;
inline constexpr int VerifyFilePiece = 128;    // MAX_PACKET_SIZE
inline constexpr int VerifyAnswerMax = 128;
inline constexpr char VerifyConfirmed[] = "1";

// ---- Device hub channels -------------------------------------------------------
// Port name (compared upper-cased) -> channel number, channel name, link
// name and master flag. Names are code page 1250.
struct HubChannel
{
    const char *portName;
    int channel;
    const char *channelName;
    const char *linkName;
    bool master;
};
inline constexpr HubChannel HubChannels[] = {
    {"VUXCOMMHUB BORSAL", 1, "Przegl\xb9" "darka - drukarka", "Przegl\xb9" "darka - drukarka", true},
    {"VUXCOMMHUB MIREL", 2, "Przegl\xb9" "darka - Kasa", "Przegl\xb9" "darka - Kasa", true},
    {"VUXCOMMHUB AUX 1", 10, "AUX 1", "AUX 1", true},
    {"VUXCOMMHUB AUX 2", 11, "AUX 2", "AUX 2", true},
    {"VUXCOMMHUB PC2", 12, "PC2", "PC2", true},
    {"VUXCOMMHUB DRUV", 3, "dRuv", "dRuv", false},
    {"VUXCOMMHUB SCANNER3", 9, "Scanner3", "Scanner3", true},
    {"VUXCOMMHUB EFT", 13, "EFT", "EFT", true},
};
// Any other hub port name.
inline constexpr HubChannel HubDefaultChannel = {"", 1, "PRNChannel1", "PRNLink1", true};
// What the taximeter protocol connects to, whatever the port name.
inline constexpr HubChannel HubTaxiChannel = {"", 3, "WQY-QDW", "Borsal Pl", true};

// The row of an upper-cased hub port name (the default row when none matches).
const HubChannel &hubChannelOf(const QByteArray &upperPortName);

// ---- Frame helpers ---------------------------------------------------------------
// 0xFF XOR every byte of `text`.
quint8 frameChecksum(const QByteArray &text);
// Two upper-case hex digits.
QByteArray hexByte(quint8 v);
// ESC 'P' text [checksum] ESC '\'.
QByteArray frame(const QByteArray &text, bool withChecksum);

} // namespace PrinterProtocol
