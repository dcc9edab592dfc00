#pragma once
// The taximeter's framed text protocol in one table: control bytes, request
// and answer codes, fiscal-memory record codes, the daily report's attribute
// bits, lengths and waits. TSuloTaxiComm reads its layouts from here.
//
// Frame: STX, data, two upper-case hex digits of the XOR of every byte from
// STX through the last data byte, ETX. Data is CR-terminated decimal fields.

#include <QByteArray>

namespace SuloTaxi {

// Control bytes.
inline constexpr char STX = 0x02;
inline constexpr char ETX = 0x03;
inline constexpr char EOT = 0x04; // device: no (more) data; PC: stop sending
inline constexpr char ACK = 0x06; // device: request accepted; PC: answer received
inline constexpr char NAK = 0x15; // device: request rejected
inline constexpr char SYN = 0x16; // PC: status query, sent alone
inline constexpr char CR = 0x0D;  // ends every field

// Requests with handshake: "100", the function code, four parameters.
inline constexpr char RequestPrefix[] = "100";
inline constexpr char FnReadNip[] = "113";
inline constexpr char FnReadUniqueId[] = "131";
inline constexpr char FnReadFiscalInfo[] = "132";
inline constexpr char FnReadFiscalMemory[] = "129";
// Fiscal-memory answers carry one of these codes.
inline constexpr char AnswerFiscalMemory[] = "129";
inline constexpr char AnswerFiscalMemoryLast[] = "130";
// Status (after SYN) and version exchanges, without handshake.
inline constexpr char AnswerStatus[] = "01";
inline constexpr char RequestVersion[] = "80";
inline constexpr char AnswerVersion[] = "81";
// The fiscal-memory request's range kinds.
inline constexpr char RangeByNumber[] = "0";
inline constexpr char RangeByDate[] = "1";
// Status bit: the taximeter is in fiscal mode.
inline constexpr unsigned StatusFiscalBit = 0x40;

// Record codes of fiscal-memory answers.
enum RecordCode : int {
    RecDailyReport = 10,
    RecTaxChange = 11,
    RecReset = 12,
    RecCurrencyDeclaration = 14,
    RecCurrencyChange = 15,
    RecEndOfData = 25,
};

// Attribute word of a daily report.
inline constexpr int REP_ATTR_RESET = 0x1000;
inline constexpr int REP_ATTR_DBCHANGED = 0x2000;
inline constexpr int REP_ATTR_FISCAL_START = 0x4000;
inline constexpr int REP_ATTR_FISCAL_STOP = 0x8000;

// Daily report pieces after the record code (1-based).
namespace Daily {
inline constexpr int Date = 1, ReceiptCount = 2, CancelledCount = 3, Attributes = 4, CancelledTotal = 5,
                     TotalA = 6, ReportNumber = 13, PrintoutCount = 14, LastPrintoutNo = 15, TotalTax = 16,
                     TotalSale = 17, DBChangeCount = 18, FirstSale = 20, LastSale = 21, Count = 21;
}
// Tax-rate change pieces: the date, four ignored, seven rates, seven tax kinds.
namespace TaxChange {
inline constexpr int Date = 1, RateA = 6, KindA = 13, Count = 19;
}
// Reset pieces.
namespace Reset {
inline constexpr int Date = 1, Reason = 2, Number = 3, Kind = 4, SaleAfterReset = 5, Count = 5;
inline constexpr int LongDateLength = 16; // "DD-MM-YYYY HH:NN": a reset with its time
inline constexpr int KindReceipt = 1, KindDatabase = 2;
}
// Currency change pieces: one ignored, the name, year from 2000, month, day, hour, minute.
namespace CurrencyChange {
inline constexpr int Name = 2, Year = 3, Count = 7;
}
inline constexpr int CurrencyDeclarationPieces = 7;

// The longest answer frame: its first byte and 1024 more.
inline constexpr int MaxFrameTail = 1024;
inline constexpr int MaxFrameLength = MaxFrameTail + 1;
// Waits of the single exchanges (ms).
inline constexpr int TAXI_TIMEOUT = 6000;
inline constexpr int VERSION_TIMEOUT = 3000;

} // namespace SuloTaxi
