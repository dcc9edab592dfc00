#pragma once
// Turns the packets of a cash register's periodic-report answer into the
// program's fiscal-memory records (RFMRecord), field by field through the
// packet field decoder, so the report generator prints a register's daily
// reports, RAM resets, tax-rate changes, currency records and card closings
// as it prints a printer's.
//
// The reader fills only the fields of the packet's own kind, as the
// read-out's one record buffer expects; the read-out keeps its own counts
// (report number range, resets since the last report, the statistics of a
// tax change before the first report), saves and lists the records.
// Raises EConvertError on a malformed number or date of a fixed layout.

#include "cashregister/RuvikPacketType.h"
#include "printer/FMRecord.h"

#include <QByteArray>

// The protocol families of the register (from its model and version): they
// decide the record kinds and which fields a report carries.
struct RuvikReportFamilies
{
    bool Ex00 = true;
    bool Ex01 = false;
    bool Ex02 = false;
    bool Ex03 = false;
    bool Ex04 = false;
};

enum class RuvikRecordKind {
    Other,          // any record type the read-out does not keep ("6", "7", ...)
    DailyReport,    // "1"
    RAMReset,       // "2", "3"
    TaxChange,      // "4"
    CurrencyChange, // "5"
    FirstCurrency,  // "8"
    CardClose,      // "9"
};

class RuvikFMRecordReader
{
public:
    // reportType: the periodic-report packet type that was requested (60,
    // 61 or one of the marked pairs 100..115).
    RuvikFMRecordReader(TRuvikPacketType reportType, RuvikReportFamilies families);

    // The report carries totals since fiscalisation (the types 100, 101, 104, 105, 108, 109, 114, 115).
    bool totals() const;
    // Card closings carry the card's id and check text (family Ex01 or Ex04).
    bool closeCardWithId() const { return m_families.Ex01 || m_families.Ex04; }
    // The report's daily records carry their time (families Ex02 to Ex04: types 108, 109, 112..115).
    bool timedReports() const;

    // The packet's record type as its layout places it ("1" a daily report, ...).
    QByteArray recordTypeOf(const QByteArray &packet) const;
    RuvikRecordKind kindOf(const QByteArray &packet) const;

    // Fills rec from one packet; returns the packet's kind (Other leaves rec
    // alone). Counters stay as the register sent them (zero-padded). A packet
    // of a marked report type is marked first, in place, as the field
    // decoder marks the packets it reads. For a daily report whose change flag
    // has bit 7 set, *endOfDataFirst becomes true: the read-out hands an
    // end-of-data record of the report's date to the report generator before it.
    RuvikRecordKind read(QByteArray &packet, RFMRecord &rec, bool *endOfDataFirst = nullptr) const;

    // The packet types the currency and card records are read with.
    TRuvikPacketType currencyType(RuvikRecordKind kind) const;
    TRuvikPacketType cardType() const;

private:
    QByteArray field(const QByteArray &packet, int field, int item = 0, TRuvikPacketType type = kptNone) const;

    TRuvikPacketType m_type;
    RuvikReportFamilies m_families;
};
