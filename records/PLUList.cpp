/*
 * Sums quantity and sale value per product name and renders the sums as fixed-width text lines or
 * as semicolon-separated CSV lines. Add uses a hash from each name to its index in a vector, so
 * repeated names merge while output keeps first-seen order. FillList and FillCSVList both walk
 * that vector and format every amount through AmountText.
 */
#include "records/PLUList.h"

#include "foundation/RegionalFormat.h"

namespace {

// Quotes inside the text are doubled and the whole is wrapped in quotes: a"b becomes "a""b".
QString csvField(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

void TPLUList::Add(const QString &aName, Currency aQuantity, Currency aTotal)
{
    // The hash holds an index into FOrder, not a copy. Indexes stay valid because this class only
    // appends to FOrder and never erases from it.
    const auto it = FDisctionary.constFind(aName);
    if (it != FDisctionary.constEnd()) {
        TPluItem &p = FOrder[size_t(*it)].second;
        p.Quantity += aQuantity;
        p.Total += aTotal;
        return;
    }
    // The index is taken before push_back, so it equals the new element's position.
    FDisctionary.insert(aName, qsizetype(FOrder.size()));
    FOrder.push_back({aName, TPluItem{QString(), aQuantity, aTotal}});
}

QString TPLUList::AmountText(Currency aValue)
{
    // Ten-thousandths to cents, a half going to the even cent.
    const qint64 raw = aValue.raw();
    // raw / 100 truncates toward zero, so rest keeps raw's sign. For 12350, cents is 123 and rest
    // is 50; 123 is odd, so it becomes 124 ("1.24"). For 12250, 122 is even and stays ("1.22").
    // For -12350 the result is -124.
    qint64 cents = raw / 100;
    const qint64 rest = raw % 100;
    if (rest > 50 || rest < -50 || ((rest == 50 || rest == -50) && (cents % 2 != 0)))
        cents += raw < 0 ? -1 : 1;
    const bool neg = cents < 0;
    // The sign is printed on its own so that the cents part is built from a magnitude: -5 cents
    // gives "-" + "0" + separator + "05".
    const quint64 a = neg ? quint64(0) - quint64(cents) : quint64(cents);
    return (neg ? QStringLiteral("-") : QString()) + QString::number(a / 100) + RegionalFormat::current().decimalSeparator
           + QString::number(a % 100).rightJustified(2, QLatin1Char('0'));
}

void TPLUList::FillList(QStringList &aList) const
{
    aList.clear();
    Currency sum;
    for (const auto &[name, p] : FOrder) {
        const QString part = QStringLiteral("I: ") + AmountText(p.Quantity).rightJustified(11, QLatin1Char(' '))
                             + QStringLiteral("  C: ") + AmountText(p.Total).rightJustified(11, QLatin1Char(' '));
        // With amounts of up to 11 characters, part is 3+11+5+11 = 30 characters. For the name
        // "Chleb" this gives 5+30 < 48, so 13 spaces are inserted and the line is exactly 48 wide.
        // A longer name is joined with ": " and left unaligned.
        if (name.size() + part.size() < 48)
            aList.append(name + QString(48 - name.size() - part.size(), QLatin1Char(' ')) + part);
        else
            aList.append(name + QStringLiteral(": ") + part);
        // Sales values of all products are summed, but quantities are not.
        sum += p.Total;
    }
    aList.append(QString(58, QLatin1Char('-')));
    aList.append(QStringLiteral("Suma sprzedaży: ") + AmountText(sum));
}

void TPLUList::FillCSVList(QStringList &aList) const
{
    aList.clear();
    // The header row only; an empty list still yields it.
    aList.append(QStringLiteral("\"Nazwa\";\"Ilość\";\"Wartość sprzedaży\""));
    for (const auto &[name, p] : FOrder)
        aList.append(csvField(name) + QLatin1Char(';') + csvField(AmountText(p.Quantity)) + QLatin1Char(';')
                     + csvField(AmountText(p.Total)));
}
