#pragma once
// What the emulated taximeter holds: its identity, status and version, the
// start and end of its fiscal mode, and its fiscal memory as a list of
// records with plain values (amounts in hundredths, rates in hundredths of a
// percent, dates as QDateTime). TaxiScenario::answerData writes a record the
// way the taximeter sends it, from the device's record layouts, apart from
// the program's decoder.

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <array>
#include <vector>

struct TaxiRecord
{
    enum Code : int {
        DailyReport = 10,
        TaxChange = 11,
        Reset = 12,
        Unlisted13 = 13, // a code the taximeter gives no fields for (as 16 to 24)
        CurrencyDeclaration = 14,
        CurrencyChange = 15,
        Unlisted20 = 20,
        EndOfData = 25, // the end of the fiscal memory: no fields
    };
    int code = DailyReport;
    QDateTime date; // every kind but the declarations; an invalid date: none

    // Daily report (amounts in hundredths).
    int reportNo = 0;
    int receipts = 0;
    int cancelledReceipts = 0;
    int attributes = 0; // 0x2000 goods database changed, 0x8000 end of fiscal mode
    qint64 cancelledTotal = 0;
    std::array<qint64, 7> totals{}; // letters A..G
    int printouts = 0;
    int lastPrintoutNo = 0;
    qint64 totalTax = 0;
    qint64 totalSale = 0;
    int dbChanges = 0;
    QDateTime firstSale, lastSale; // invalid: the device writes zeros

    // Tax-rate change: rates in hundredths of a percent (9999 unused, 10000 tax-free), kinds 0..4.
    std::array<int, 7> rates{};
    std::array<int, 7> kinds{};

    // Reset.
    bool resetWithTime = false; // "DD-MM-YYYY HH:NN" instead of "DD-MM-YYYY"
    int resetReason = 1;
    int resetNumber = 0;
    int resetKind = 0; // 1 receipt, 2 goods database
    bool saleAfterReset = false;

    // Currency change: no date at all is the first setting.
    QByteArray currencyName;

    // The pieces of a record code without fields of its own, sent as they stand.
    QList<QByteArray> otherPieces;

    // Whether the record carries a date of its own (a by-date request positions on it).
    bool hasDate() const { return date.isValid(); }
};

struct TaxiScenario
{
    QByteArray nip = "5250001009";
    QByteArray uniqueNo = "ABC12345678";
    QByteArray version = "5.01";
    quint8 status = 0x40; // bit 0x40: fiscal mode
    QByteArray fiscalStart = "05-01-2020 08:00";
    QByteArray fiscalStop = "11-01-2020 22:05"; // the closing report was printed at 22:00
    std::vector<TaxiRecord> records;

    // Tax changes with normal, flat-rate, flat, tax-free and unused letters,
    // a currency declaration, the first currency and a change of it, resets
    // with and without their time, records of codes that carry no fields of
    // their own (13 and 20), seven daily reports (one before dawn, one with
    // the goods database changed), the end of fiscal mode with the last
    // report, and the end-of-data record after it.
    static TaxiScenario standard();
    // A long memory of a taximeter still in fiscal mode: the rates, the
    // currency declared and set, then `reports` daily reports, one a day,
    // with a reset every 50 and a rate change at 100.
    static TaxiScenario longMemory(int reports);

    // The data of a fiscal-memory answer, between STX and the check: "129"
    // (or "130" for the memory's last record), CR, the record code, CR, its
    // pieces each followed by CR.
    static QByteArray answerData(const TaxiRecord &r, bool last);

    // Daily reports only, in memory order.
    std::vector<const TaxiRecord *> dailyReports() const;
    // The index of the first record a request from report N gets (just after
    // report N-1), or of a by-date request from the moment; size() when none.
    size_t firstByNumber(int n) const;
    size_t firstByDate(const QDateTime &from) const;

    // "DD-MM-YYYY HH:NN", and zeros for an invalid date.
    static QByteArray dateTimeText(const QDateTime &d);
};
