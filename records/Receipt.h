#pragma once
// One document found in the electronic copy (receipt, invoice, pharmacy
// receipt, ticket or pharmacy invoice) as the document search reads it: its
// items, per-letter sales and taxes, totals, dates, numbers, hash, the device's
// unique number and the buyer's tax payer id. Created by its user, filled by
// TDailyReportExtractor::ExtractReceipt, read afterwards.

#include "foundation/Common.h"
#include "foundation/Currency.h"
#include "foundation/DateTime.h"

#include <QString>

#include <memory>
#include <vector>

// The document type mask: one bit per kind of document. A search selects one
// kind or a union; a found document carries exactly one kind.
namespace DocKind {
inline constexpr qint32 Receipt = 1;
inline constexpr qint32 Invoice = 2;
inline constexpr qint32 PharmacyReceipt = 4;
inline constexpr qint32 Ticket = 8;
inline constexpr qint32 PharmacyInvoice = 16;
inline constexpr qint32 AllReceipts = 13; // receipt, pharmacy receipt, ticket
inline constexpr qint32 AllInvoices = 18; // invoice, pharmacy invoice
inline constexpr qint32 All = 255;

// Whether a kind (or a selection) includes a receipt kind.
inline bool isReceiptKind(qint32 aDocType)
{
    return (aDocType & AllReceipts) != 0;
}

// The name the printouts window shows for a found document's kind; any kind
// but the receipt kinds and the pharmacy invoice shows "Faktura".
inline QString displayName(qint32 aDocType)
{
    switch (aDocType) {
    case Receipt: return QStringLiteral("Paragon");
    case PharmacyReceipt: return QStringLiteral("Paragon apteczny");
    case Ticket: return QStringLiteral("Paragon biletowy");
    case PharmacyInvoice: return QStringLiteral("Faktura apteczna");
    default: return QStringLiteral("Faktura");
    }
}
} // namespace DocKind

class TReceiptItem
{
public:
    TReceiptItem(QString aName, QString aPTU, Currency aQuantity, Currency aTotal)
        : Name(std::move(aName)), PTU(std::move(aPTU)), Quantity(aQuantity), Total(aTotal)
    {
    }

    QString Name;      // as printed, not trimmed
    QString PTU;       // tax letter, or an invoice's exempt mark "ZW. "
    Currency Quantity;
    Currency Total;    // value after the discounts spread over the document
};

class TReceipt
{
public:
    TReceipt() { Clear(); }
    TReceipt(const TReceipt &other);
    TReceipt &operator=(const TReceipt &other);

    void AddItem(const QString &aName, const QString &aPTU, Currency aQuantity, Currency aTotal);
    // Back to the cleared state: no items, amounts and dates 0, texts empty,
    // DocType -1, every TaxRates entry -1.
    void Clear();

    int Count() const { return int(FItems.size()); }
    int GetCount() const { return Count(); }
    // The item, or nullptr when aIndex is below 0 or not below Count().
    TReceiptItem *Items(int aIndex) const;
    TReceiptItem *GetItem(int aIndex) const { return Items(aIndex); }

    Currency TotalTax;
    Currency Total;
    QString Hash;
    TDateTime Timestamp = 0;
    QString UniqueNo;
    TDateTime SaleDate = 0;
    qint32 DocType = -1;
    bool HasStorno = false;
    bool HasDiscount = false;
    VRArray<Currency> Taxes{};
    VRArray<Currency> SaleInPTU{};
    VRArray<Currency> TaxRates{}; // percent; -1 when the letter does not occur
    Currency SaleWithoutTax;
    qint32 No = 0;
    qint32 PrintoutNo = 0;
    QString TaxPayerId; // as printed, hyphens kept

private:
    std::vector<std::unique_ptr<TReceiptItem>> FItems;
};
