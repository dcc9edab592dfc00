#pragma once
// Feeds records to a report generator the way the printouts window does after
// a read-out: a tax-rate change is registered (AddTaxChange) before it is
// added; the first one of the read-out starts the letter statistics afresh.

#include "records/DailyReportFormatter.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <functional>
#include <vector>

// afterEach, when given, runs after each record is added.
inline void feedReadOut(TDailyReportFormatter &f, const std::vector<RFMRecord> &records,
                        const std::function<void()> &afterEach = {})
{
    bool firstTax = true;
    RFMStats stats; // the window's record buffer keeps the statistics between changes
    for (RFMRecord r : records) {
        if (r.RecordType == fmrtPTUChange) {
            if (firstTax) {
                for (char c = 'A'; c <= 'G'; ++c) {
                    stats.PTUStat[c] = "99,99";
                    stats.PTUUsed[c] = tsUnused;
                    stats.FlatPTUUsed[c] = tsUnused;
                }
                firstTax = false;
            }
            r.Status = stats;
            f.AddTaxChange(r);
            stats = r.Status;
        } else if (r.RecordType == fmrtCurrencyChange) {
            firstTax = true;
        }
        f.Add(r);
        if (afterEach)
            afterEach();
    }
}

inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}
