#pragma once
// A device's fiscal memory as the benchmarks use it: `reports` daily reports,
// one a day, with a reset every 50, a medium closing every 300, a tax-rate
// change at 700 and a currency change at 1500.

#include "fmscenario/FMScenario.h"

#include <vector>

namespace benchscenario {

inline std::vector<RFMRecord> fullMemory(int reports)
{
    using namespace fmscenario;
    Builder b;
    QDateTime t(QDate(2015, 1, 2), QTime(8, 0));
    b.firstCurrency(t, "PLN");
    b.taxRates(t, {"23.00", "8.00", "5.00", "0.00", "100.00", "101", "99.99"});
    for (int no = 1; no <= reports; ++no) {
        t = t.addDays(1);
        if (no % 50 == 0)
            b.reset2013(t.addSecs(-3600), no / 50, rtReceipt, true);
        if (no % 300 == 0)
            b.closeCard2014(t.addSecs(-1800), no / 300, "ABC12345678", "C0C0C0C0", t.addDays(-300), t.addDays(-1),
                            no * 10 - 3000, no * 10, no - 300, no - 1);
        if (no == 700)
            b.taxRates(t.addSecs(-600), {"23.00", "7.00", "5.00", "0.00", "100.00", "101", "99.99"});
        if (no == 1500)
            b.currencyChange(t.addSecs(-7200), "EUR");
        DailyReport d;
        d.kind = fmrtNewDailyReport2014;
        d.number = no;
        d.time = t.addSecs(13 * 3600);
        d.gross = {12300 + no, 5400 + 3 * no, 1050, no % 7, 2000, 0, 0};
        d.invoiceGross = {no % 5 == 0 ? 24600 : 0, 0, 0, 0, 0, 0, 0};
        d.receipts = 40 + no % 13;
        d.invoices = no % 5 == 0 ? 1 : 0;
        d.firstSale = t.addSecs(3600);
        d.lastSale = t.addSecs(12 * 3600);
        d.ecopyCRC = QByteArray::number(no, 16).toUpper().rightJustified(8, '0');
        b.daily(d);
    }
    return b.records();
}

} // namespace benchscenario
