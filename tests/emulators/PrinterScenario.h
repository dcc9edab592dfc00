#pragma once
// What the fiscal-printer emulator serves: the device (unique number,
// version texts, status bytes, R58 wrapping, the fiscal-memory summary) and
// its fiscal memory as a sequence of records.
//
// A scenario file is JSON:
//   {
//     "device": { "uniqueNo": "ABC1234567890", "version": "KESTRA E/4.03",
//                 "fiscVersion": "1.00", "applVersion": "4.03", "model": "KESTRA E",
//                 "status": 104, "dleStatus": 112, "r58": false, "macedonian": false,
//                 "lastError": 0, "answersSummary2": true,
//                 "summary": { "NIP": "5260001246", "ProducerOptions": 2, ... } },
//     "records": [
//       { "kind": "fmrtPTUChange", "date": "2024-01-02 08:05:00",
//         "PTU": ["23.00", "8.00", "5.00", "0.00", "100.00", "101", "99.99"] },
//       { "kind": "fmrtNewDailyReport2014", "date": "2024-01-03 20:15:00", "head": "37;0;0",
//         "ReportNumber": "2", "FirstSale": "2024-01-03 08:01:07", ... },
//       ...
//     ]
//   }
// Each record starts from the values the previous one left (as the device's
// answers are read into one record buffer), so a record lists only what it
// changes; "head" overrides the code and flags before "#X". Texts are UTF-8
// in the file and code page 1250 on the wire; dates are "yyyy-MM-dd
// HH:mm:ss" ("" for none); "date" may also be the six texts "24;1;2;8;5;0".
// Summary fields left out are derived from the records.

#include "printer/FMRecord.h"
#include "printer/FPrinterTypes.h"
#include "tests/emulators/PrinterState.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

struct PrinterDevice
{
    QByteArray uniqueNo = "ABC1234567890";
    QByteArray versionText = "KESTRA E/4.03"; // the "#v" answer
    QByteArray fiscVersion = "1.00";          // the "1$v" answer: fisc/appl/model
    QByteArray applVersion = "4.03";
    QByteArray model = "KESTRA E";
    quint8 status = 0x68;    // ENQ: bit 3 fiscal mode (ACK, 0x06, plays a cash register)
    quint8 dleStatus = 0x70; // DLE: 0x70..0x77
    bool r58 = false;        // speaks in R58 packets only
    bool macedonian = false; // the Macedonian variant's tax-rate layout
    int lastError = 0;       // "#n"
    bool answersSummary2 = true; // older printers do not know "8$i"
    TFiscalMemoryInfo summary;
    PrinterState state; // what the information queries report, "state" in the file
};

struct PrinterScenario
{
    PrinterDevice device;
    std::vector<RFMRecord> records;
    std::vector<QByteArray> heads; // per record; empty: the kind's usual head

    // The shared scenario of the record tests (fmscenario::standardScenario)
    // on a "KESTRA E/4.03".
    static PrinterScenario standard();
    static PrinterScenario fromRecords(std::vector<RFMRecord> records);
    // std::runtime_error naming what is wrong.
    static PrinterScenario fromJson(const QByteArray &json);
    static PrinterScenario fromFile(const QString &path);
    QByteArray toJson() const;

    // Sets the version texts from a model text "MODEL/VERSION".
    void setModel(const QByteArray &versionText);
    // Model texts the read-outs know (line widths, packet versions...).
    static QList<QByteArray> knownModels();
    // Recomputes the summary's counts and dates from the records (the fixed
    // capacities and NIP stay).
    void deriveSummary();
    QByteArray headOf(size_t i) const;
};
