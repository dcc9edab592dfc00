#pragma once
// The small types of the printer driver's interface: protocol, code page,
// R58 channel, printer variant, the models GetPrinter knows, the fiscal
// state and the fiscal-memory summary, the Write mode flags and the
// electronic-copy callbacks, packet formats and verification kinds.

#include "foundation/DateTime.h"

#include <QByteArray>

#include <cstdint>
#include <functional>

// Protocol in force (one byte). Only prPOSNET and prVESTRAK_R58 are put in
// force by the program; the other two branches are carried all the same.
enum TProtocolVersion : std::uint8_t { prPOSNET = 0, prHUGIN_SVEDA = 1, prVESTRAK_TAXI = 2, prVESTRAK_R58 = 3 };
// Code page of texts sent to the printer.
enum TCharacterSet : std::uint8_t { csWINDOWS = 0, csIBM_LATIN2 = 1, csISO_LATIN = 2, csMAZOVIA = 3 };
// Channel of R58 packets; the channel byte is the value plus 0x0B.
enum TR58COM : std::uint8_t { kcPC = 0, kcPC2 = 1 };
enum TPrinterVersion : std::uint8_t { pvPolish = 0, pvMacedonian = 1 };
// What the answer time is measured with (when a time panel is attached).
enum TTimeMeasuringType : std::uint8_t { mtNone = 0, mtENQ = 1, mtDLE = 2, mtCashInfo = 3 };
// Printer models known to GetPrinter.
enum TPX280Printer : std::uint8_t { fpKS814, fpKS830, fpRV376, fpZRV378, fpRV512, fpWHN519, fpRV513, fpUnknown };
enum TFiscalState : std::uint8_t { fsNonFiscal = 0, fsFiscal = 1, fsFiscalClose = 2 };

// Mode flags of TFPrinter::Write, combined by addition.
inline constexpr int fsAddCRC = 1;     // append the two-digit XOR checksum
inline constexpr int fsAddFrame = 2;   // frame the text for the protocol in force
inline constexpr int fsTAXIPacket = 4; // taximeter frame without the CR in front of the data

// The fiscal-memory summary: "1$i" fields 1..18, "8$i" fields 1..9 (all -1
// when the printer did not answer "8$i").
struct TFiscalMemoryInfo
{
    qint32 MemorySize = 0;
    qint32 RecordSize = 0;
    TFiscalState FiscalState = fsNonFiscal;
    QByteArray UniqueNO;
    QByteArray NIP;
    qint32 MaxRecordsCount = 0;
    qint32 RecordsCount = 0;
    qint32 MaxReportCount = 0;
    qint32 DailyReportCount = 0;
    qint32 MaxRamResetCount = 0;
    qint32 RamResetCount = 0;
    qint32 MaxPTUChangeCount = 0;
    qint32 PTUChangeCount = 0;
    qint32 MaxCurrencyChangeCount = 0;
    qint32 CurrencyChangeCount = 0;
    TDateTime FiscalizationDate = 0;
    TDateTime FiscalCloseDate = 0;
    QByteArray CurrencyName;
    qint32 LogCount = 0;
    qint32 MaxLogCount = 0;
    qint32 ConcessionCount = 0;
    qint32 ConcessionGroupCount = 0;
    qint32 ServiceInspectionCount = 0;
    qint32 MaxServiceInspectionCount = 0;
    qint32 RecordedDataSize = 0;
    qint32 MaxRecordedDataSize = 0;
    qint32 ProducerOptions = 0; // bit 0 pharmacy variant, bit 1 ticket variant
};

// Electronic-copy transfer progress: bytes so far and bytes per second.
using TOnProgress = std::function<void(qint64 aTotalData, qint64 aSpeed)>;
// One whole electronic-copy file and the name the printer gave it.
using TOnFileDownloaded = std::function<void(const QByteArray &aFileData, const QByteArray &aFileName)>;

// Encoding of the data field of an electronic-copy packet; the value goes on the wire.
enum TDataFormat : std::uint8_t {
    dfMixed = 1, // bytes as they are; 0x86 announces a byte sent XOR 0x20
    dfHex = 2,   // two hex digits per byte
};

// What a device verification is asked to confirm (the value goes on the wire).
inline constexpr int QDW_ECOPY_COM_VERYFICATION_TYPE_RECEIPT = 1;   // a receipt, pharmacy receipt or ticket
inline constexpr int QDW_ECOPY_COM_VERYFICATION_TYPE_INVOICE = 2;   // an invoice
inline constexpr int QDW_ECOPY_COM_VERYFICATION_TYPE_DAILY_REP = 3; // a daily report
inline constexpr int QDW_ECOPY_COM_VERYFICATION_TYPE_FILE = 4;      // the data block of a stored e-copy file
