#pragma once
// A small electronic copy for the printer emulator, built with ECopyBuilder:
// one daily report file per day (a receipt, an invoice and the daily report,
// signed as the printer stores it), the media lists "id.txt" and
// "idhist.txt" and a cache with one receipt. The receipts, invoices and
// reports are also held as documents the printer confirms: first, file by
// file, their printed texts (as found documents are verified), then the same
// documents as their values typed into the verification windows give them.

#include <QByteArray>

class ECopyServer;
struct CashRegisterScenario;

// Reports firstReport .. firstReport + count - 1, dated one a day from
// 2 January 2024, for the printer with uniqueNo.
void loadSampleCopy(ECopyServer &server, const QByteArray &uniqueNo, int firstReport, int count);

// The cash register's electronic copy in its emulator's scenario: a file for
// each of the daily reports firstReport .. firstReport + count - 1 (a receipt
// and the report, one a day from 2 January 2024), as the register stores it
// (its header announcing its true sizes, the signature after the data), sent
// in packets of 300 bytes when asked for by numbers and by dates.
void addRegisterSampleCopy(CashRegisterScenario &scenario, const QByteArray &uniqueNo, int firstReport, int count);
