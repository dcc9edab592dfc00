#pragma once
// TSuloTaxiComm: the taximeter's framed text protocol (constants in
// SuloTaxiProtocol.h). It owns no link: every byte goes through the fiscal
// printer driver FPrinter(), which must be open on the taximeter's port and
// speak plain (not R58-wrapped) bytes. Every operation is static.
//
// What it does: builds the requests (NIP, unique number, fiscal-mode period,
// fiscal memory), frames them, runs one request/answer exchange (Process),
// asks the status (IsFiscal) and the version (ReadVersion), checks answer
// frames, and decodes the answers; a fiscal-memory answer becomes an
// RFMRecord, so that record files and reports treat the taximeter like a
// printer. The fiscal-memory transfer loop itself belongs to the caller (the
// printouts window), which reads frames with ReadAnswerFrame.
//
// Errors: Exception "Brak danych w podanym zakresie." (EOT after ACK),
// "Urządzenie nie zaakceptowało przesłanych danych." (NAK), "Błędna odpowiedź
// z kasy" (a fiscal-memory answer with another code); ETaxiFrameError for an
// answer with a wrong check or longer than a frame may be (it is never
// acknowledged); EConvertError where a field that must be a number is not.
// Errors of the printer driver's reads and writes (a user break among them)
// pass on.

#include "cashregister/taxi/SuloTaxiProtocol.h"
#include "foundation/Common.h"
#include "foundation/DateTime.h"
#include "foundation/Exceptions.h"
#include "printer/FMRecord.h"

#include <QByteArray>
#include <QVariant>

// The start and end of the taximeter's fiscal mode; 0 when the answer gives
// no valid date (or an all-zero one).
struct TFiscalInfo
{
    TDateTime StartFiscalDate = 0;
    TDateTime StopFiscalDate = 0;
};

// An answer frame that must not be decoded: its check characters are wrong,
// or it is longer than a frame may be (cut off by the read).
class ETaxiFrameError : public Exception
{
public:
    using Exception::Exception;
};

// What a read of one answer frame gave.
enum class TTaxiFrameState {
    Whole,    // STX ... check ETX, the check right
    NoEnd,    // its end did not come in time
    TooLong,  // longer than MaxFrameLength: cut by the read
    BadCheck, // the check characters do not match
};

struct TTaxiFrame
{
    QByteArray bytes; // as received, from the first byte on
    TTaxiFrameState state = TTaxiFrameState::NoEnd;
};

class TSuloTaxiComm
{
public:
    TSuloTaxiComm() = delete;

    // ---- Requests (data without frame) ------------------------------------------------
    static QByteArray CreateReadNipPacket();
    static QByteArray CreateReadUniqueIDPacket();
    static QByteArray CreateReadFiscalInfoPacket();
    // By number: aFrom's text as a whole number (0 when it is none). By date:
    // aFrom (a TDateTime as double) with its own time of day,
    // "yyyy-mm-dd hh:mm:ss". The device sends from there on; aTo is the
    // caller's business (the stop field is always "0").
    static QByteArray CreateReadFMPacket(eRangeType aRangeType, const QVariant &aFrom, const QVariant &aTo);

    // ---- Framing ----------------------------------------------------------------------------
    // Two upper-case hex digits: XOR of the low 8 bits of every byte ("00" for empty text).
    static QByteArray CRC(const QByteArray &aText);
    // STX, aPacket, CRC of STX + aPacket, ETX.
    static QByteArray BuildPacket(const QByteArray &aPacket);
    // Judges a received answer frame (first byte STX, last ETX, check right, length).
    static TTaxiFrameState CheckFrame(const QByteArray &aFrame);
    // After the answer's first byte aFirst: reads on to ETX (at most
    // MaxFrameTail more bytes, aTimeoutMs in all) and judges the frame.
    // Nothing is sent.
    static TTaxiFrame ReadAnswerFrame(char aFirst, int aTimeoutMs);
    // The Polish description of a frame that must not be decoded.
    static QString FrameFault(TTaxiFrameState aState);

    // ---- Exchanges ----------------------------------------------------------------------------
    // One request with handshake (aPacket a whole frame): purges the link,
    // sends, takes ACK and the answer frame and acknowledges it. Empty when
    // the device stays silent, answers something unexpected or the frame's
    // end does not come in time (nothing acknowledged then). Raises on EOT,
    // NAK and on a frame with a wrong check or over-long (ETaxiFrameError,
    // not acknowledged).
    // An answer frame with another code than the request's function is the
    // late answer to an earlier request: acknowledged, kept in
    // StrayAnswers(), and the answer to this request is read after it
    // within the same limit; a status or version frame before the ACK too
    // (not acknowledged: those exchanges have no handshake).
    static QByteArray Process(const QByteArray &aPacket);
    // The late answers of earlier requests the last Process met, as received.
    static const QList<QByteArray> &StrayAnswers();
    // The status query (SYN): bit 0x40 of the status field. A device that
    // does not answer, or answers without a readable status, raises.
    static bool IsFiscal();
    // The firmware version text, empty when the device does not give it. A
    // user break passes on.
    static QByteArray ReadVersion();

    // How long each read of Process and IsFiscal waits (TAXI_TIMEOUT);
    // ReadVersion waits half as long. Tests shorten it.
    static int Timeout();
    static void SetTimeout(int aMs);

    // ---- Decoders ----------------------------------------------------------------------------
    static QByteArray DecodeNIPPacket(const QByteArray &aAnswer);
    static QByteArray DecodeReadUniquePacket(const QByteArray &aAnswer);
    static TFiscalInfo DecodeFiscalInfoPacket(const QByteArray &aAnswer);
    // One fiscal-memory answer into a record. aVersion: the daily-report
    // layout (2 or more: the later one). aPrevious: the record of the answer
    // before, as the caller left it; the answer is decoded over it, so every
    // field its kind does not set keeps the earlier value (a record code the
    // taximeter gives no fields for changes only RecordType, to fmrtUnknown).
    static RFMRecord DecodeFMPacket(const QByteArray &aPacket, int aVersion, const RFMRecord &aPrevious = RFMRecord());

    // ---- Conversions --------------------------------------------------------------------------
    // Hundredths to units with two decimals and '.': "12345" gives "123.45"; raises EConvertError.
    static QByteArray ConvertValue(const QByteArray &aValue);
    // Hundredths of a percent to a rate: "2300" gives "23.00"; empty stays empty.
    static QByteArray ConvertTaxFormat(const QByteArray &aValue);
    // A decimal eTaxTypes value; raises EConvertError.
    static qint32 ConvertToTaxType(const QByteArray &aValue);
};
