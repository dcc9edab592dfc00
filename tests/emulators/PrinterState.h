#pragma once
// What a fiscal printer keeps apart from its fiscal memory and reports to
// the information queries: its clock, tax rates, header, totals, cash, the
// port queues and so on. The programming commands change it; the next query
// reads it back. In a scenario file it is the object "state" of "device"
// (every member optional; texts UTF-8 in the file, code page 1250 here):
//   "state": { "clock": "2024-05-06 12:30:00", "rates": ["23.00", "8.00", ...],
//              "header": "SKLEP\rUL. DLUGA 1", "totals": ["12.34", ...],
//              "cash": "150.00", "receipts": 7, "lastDocument": 41,
//              "totalsFlag": "0", "exchangeRates": {"EUR": "4.3000"},
//              "queues": {"1": "41420D"}, "receiptValue": "0.00",
//              "salePossibility": "1", "eft": {"state": "1", "error": "0",
//              "lines": ["AUTORYZACJA OK"]}, "tests": {"1": "1", "2": "0"},
//              "fiscalized": "2024;1;2", "dailyRecords": 120, "freeRecords": 1705,
//              "blockedGoods": 0, "receiptValues": ["0.00", ...] }

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>

struct PrinterState
{
    QDateTime clock{QDate(2024, 5, 6), QTime(12, 30, 0)};
    // Rate texts 'A'..'G' as the status answers report them; empty: those of
    // the last tax-rate record of the fiscal memory ("101" for an unused one).
    QList<QByteArray> rates;
    QByteArray header = "SKLEP TESTOWY\rUL. D\xa3UGA 1";
    QList<QByteArray> totals = QList<QByteArray>(7, "0.00"); // 'A'..'G'
    QByteArray totalZ = "0.00";
    QByteArray cash = "0.00";
    int receipts = 0;
    int lastDocument = 0;
    QByteArray totalsFlag = "1";
    QMap<QByteArray, QByteArray> exchangeRates;
    // The data waiting in each port's queue ("2;port;1^x" reads it).
    QMap<int, QByteArray> inQueues;
    // What "3;port;2^x" wrote to each port.
    QMap<int, QByteArray> outQueues;
    QByteArray receiptValue = "0.00";
    QByteArray salePossibility = "1";
    QByteArray eftState = "0";
    QByteArray eftError = "0";
    QList<QByteArray> eftLines;
    QMap<int, QByteArray> tests; // "$t" results by item; missing: not tested
    QByteArray fiscalized = "24;1;2";
    int dailyRecords = 0;
    int freeRecords = 1705;
    int blockedGoods = 0;
    QList<QByteArray> receiptValues = QList<QByteArray>(7, "0.00");
    QByteArray nip;
    int denominations = 0; // "$z" commands carried out

    // std::runtime_error naming the member that is wrong.
    static PrinterState fromJson(const QJsonObject &o);
    // Every member fromJson reads (the output queues, NIP and count of
    // denominations are what the printer was told, not a scenario's).
    QJsonObject toJson() const;
};
