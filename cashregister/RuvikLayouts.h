#pragma once
// Where each field of each cash-register packet lies: one table of rows
// (layout, field, position, length, step per item, record types, rule) and one
// table that gives every packet type the layouts it is read with. The field
// decoder (RuvikFieldDecoder.h) walks these tables; nothing else knows a
// position.
//
// Positions count from 1 at the frame's STX, as the register's frames are
// stored. A row's position moves by the shift its packet type gives the
// layout (the cash and cashier reports share one layout at four bases) and by
// `step` for each item of a repeated field (tax letters, payment forms, HALO
// entries, rebate levels).

#include "cashregister/RuvikFields.h"
#include "cashregister/RuvikPacketType.h"

#include <QtGlobal>

#include <span>

// The ways a field is taken out of the packet text besides a plain slice.
enum class RuvikRule : quint8 {
    Slice,         // the slice itself
    RuvikDate,     // YYMMDD or YYYYMMDD through the register-date conversion
    RuvikTime,     // hhmm through the register-time conversion
    MinusBefore,   // '-' at position-1 puts a minus in front of the trimmed slice
    SignJoined,    // the character at position-1 and the trimmed slice, joined
    LeadingMinus,  // a '-' as the slice's first character moves in front of the trimmed rest
    CashierSign,   // one sign character to a cashier number
    ConstZero,     // the text "0", nothing read
    FlagBit,       // four hex digits; "1" when bit `arg` (a value) is set, else "0"; bad word gives "0"
    HexToDec,      // hexadecimal (any case) to decimal; a bad digit raises
    DayMask,       // as HexToDec; the bit 128 stands for all days (255)
    HourMask,      // as HexToDec; the bit 2^24 stands for all hours (16777215)
    DollarHex32,   // hexadecimal read as a signed 32-bit number; a bad text gives 0
    DollarHex64,   // hexadecimal read as a signed 64-bit number; a bad text gives 0
    MenuItems,     // a two-digit count at position-2, then 3 x count characters
    ECopyData,     // a six-character count at position-6, then that many characters
    ScaledQty,     // a quantity scaled by the decimals digit at position-1
    KindAfterMarker, // the character after the marker "#0<arg>" at 4..6, else the one at 4
    Tenths,        // a three-digit integer in tenths, one decimal, handed out as it stands
    RawText,       // the slice handed out as it stands (no conversion, no trim)
};

enum class RuvikLayoutId : quint8 {
    NIP, NIPEx, FiscalID, FiscalIDEx, FiscalIDEx00, VersionInfo, SVersionInfo, ECRID, ECopy,
    ReportBase, ReportBaseCancels, ReportMarked, ReportShort, ReportLong, ReportSummary,
    CurrencyChange, CurrencyChangeEx, CurrencyChanged, CurrencyChangedEx, CurrencyDeclaration,
    CurrencyDeclarationEx, CardClose, CardCloseEx01, CardCloseEx02,
    DeptRep, ArticleRep, PLURep, ContainerRep, SellersRep, HourlyRep,
    CashBasic, CashExtended, CashSystem, CashReturnSigned, CashReserved, CashierSign, CashierNo,
    PayForms, PayTotals, PayCancRcpV, PayCorrections,
    OnlineItem, OnlineItemNoName, OnlineReceipt, OnlineReceiptS, OnlineReceiptEx0, OnlineReceiptEx1,
    OnlinePayGroups, OnlineCard,
    PLU, PLUEx, PLUEx03, LinkedPLU, LinkedPLUEx, Departament, HALO, QuantityUnit, ListsTable, ListItems,
    Shortcuts, ShortcutsEx, ShortcutsEx1,
    Discounts, DiscountCardDef, RebateTable, RebateTableEx,
    Cashier, CashierEx, Role, RoleEx, Seller,
    Clock, PTU, Header, Footer, NewHeader, Flags, FlagsEx, FlagsEx2, FlagsEx3, Alert, EURRate, Menu,
    NetworkSettings, NetworkServices, Manager, ManagerSettings, Message, Order, OrderNew, Paymet,
};

struct RuvikLayoutRow
{
    RuvikLayoutId layout;
    TRuvikDBField field;
    quint16 pos;
    quint16 len;
    quint16 step = 0;            // added to pos per item (0: not repeated)
    quint8 count = 1;            // items the register sends (tax letters 7, payment groups 4 ...)
    const char *records = nullptr; // record types that carry the field at this place; nullptr: any
    RuvikRule rule = RuvikRule::Slice;
    qint32 arg = 0;
};

// How a packet type's text is read before its rows apply.
enum class RuvikMarking : quint8 {
    None,
    // A newer periodic-report layout: positions count in a text that carries
    // the format marker "#00" at 4..6; a packet without one is marked first.
    Marked,
    // Every position moves 3 to the right when the text contains "N#00".
    NipShift,
};

struct RuvikLayoutUse
{
    RuvikLayoutId layout;
    qint8 shift = 0;
};

struct RuvikPacketLayout
{
    TRuvikPacketType type;
    RuvikMarking marking = RuvikMarking::None;
    bool keepBlanks = false; // no final trim (header, footer, file transfer)
    int useCount = 0;
    RuvikLayoutUse uses[5] = {};
};

namespace RuvikLayouts {

// The record type's position: 7 in a marked text, 4 otherwise.
inline int recordPosition(const RuvikPacketLayout &p) { return p.marking == RuvikMarking::Marked ? 7 : 4; }

// Every row, in the order a look-up tries them (the first that fits wins).
std::span<const RuvikLayoutRow> rows();
// The rows of one layout.
std::span<const RuvikLayoutRow> rowsOf(RuvikLayoutId layout);
// The packet type's layouts; nullptr for a type without any (kptNone, the
// sale data and reset types, the taximeter lists) or past the end.
const RuvikPacketLayout *packetLayout(int type);

// The row that hands out `field` for this packet, given its record type
// character R (0 when the layout reads none); nullptr when the type has no
// layout for the field. `shift` receives the layout's shift.
const RuvikLayoutRow *find(const RuvikPacketLayout &p, TRuvikDBField field, char recordType, int *shift);

} // namespace RuvikLayouts
