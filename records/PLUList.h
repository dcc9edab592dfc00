#pragma once
// Sold products summed by name (exact, case-sensitive) from the items of found
// documents, written as a printable list or as the lines of "inventory.csv".
// No I/O of its own: it fills the caller's list of lines.

#include "foundation/Currency.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

struct TPluItem
{
    QString Name; // not used: stays empty
    Currency Quantity;
    Currency Total;
};

class TPLUList
{
public:
    // Adds to the product of that name, or starts it.
    void Add(const QString &aName, Currency aQuantity, Currency aTotal);
    int Count() const { return int(FOrder.size()); }
    int GetCount() const { return Count(); }

    // "<name>    I: <quantity>  C: <value>" per product (amounts right-aligned
    // to column 48), a rule of 58 '-' and "Suma sprzedaży: <sum of values>".
    void FillList(QStringList &aList) const;
    // "Nazwa";"Ilość";"Wartość sprzedaży", then one line per product; every field
    // quoted, a quote inside a name doubled.
    void FillCSVList(QStringList &aList) const;

    // An amount with two decimals (half to even), the regional decimal
    // separator, no thousands separator.
    static QString AmountText(Currency aValue);

private:
    // Products in the order they were first added (the lists come out the same every run).
    QHash<QString, qsizetype> FDisctionary;
    std::vector<std::pair<QString, TPluItem>> FOrder;
};
