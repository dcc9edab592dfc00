/*
 * Copies, fills, resets and indexes a found document. A copy holds its own new copy of each item,
 * so two documents share no TReceiptItem.
 */
#include "records/Receipt.h"

// Members start with their default values and the assignment then overwrites each one, so copying
// and assigning give the same result.
TReceipt::TReceipt(const TReceipt &other)
{
    *this = other;
}

TReceipt &TReceipt::operator=(const TReceipt &other)
{
    // Without this guard, clearing FItems would destroy the items about to be copied.
    if (this == &other)
        return *this;
    FItems.clear();
    for (const auto &it : other.FItems)
        FItems.push_back(std::make_unique<TReceiptItem>(*it));
    TotalTax = other.TotalTax;
    Total = other.Total;
    Hash = other.Hash;
    Timestamp = other.Timestamp;
    UniqueNo = other.UniqueNo;
    SaleDate = other.SaleDate;
    DocType = other.DocType;
    HasStorno = other.HasStorno;
    HasDiscount = other.HasDiscount;
    Taxes = other.Taxes;
    SaleInPTU = other.SaleInPTU;
    TaxRates = other.TaxRates;
    SaleWithoutTax = other.SaleWithoutTax;
    No = other.No;
    PrintoutNo = other.PrintoutNo;
    TaxPayerId = other.TaxPayerId;
    return *this;
}

void TReceipt::AddItem(const QString &aName, const QString &aPTU, Currency aQuantity, Currency aTotal)
{
    FItems.push_back(std::make_unique<TReceiptItem>(aName, aPTU, aQuantity, aTotal));
}

void TReceipt::Clear()
{
    FItems.clear();
    TotalTax = Total = SaleWithoutTax = Currency();
    Timestamp = SaleDate = 0;
    Hash.clear();
    UniqueNo.clear();
    TaxPayerId.clear();
    DocType = -1;
    HasStorno = HasDiscount = false;
    // Seven letters, A through G, are reset: each tax and sale amount to zero and each rate to -1.
    for (char c = 'A'; c <= 'G'; ++c) {
        Taxes[c] = Currency();
        SaleInPTU[c] = Currency();
        TaxRates[c] = Currency::fromInt(-1);
    }
    No = 0;
    PrintoutNo = 0;
}

TReceiptItem *TReceipt::Items(int aIndex) const
{
    if (aIndex < 0 || aIndex >= Count())
        return nullptr;
    // The returned pointer stays owned by FItems; Clear or an assignment destroys the item it
    // points to.
    return FItems[size_t(aIndex)].get();
}
