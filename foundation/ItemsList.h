#pragma once
// The item criteria of a document search: pairs of item name and tax letter
// typed by the user, carried from the printouts window to the search.

#include <QString>

#include <memory>
#include <vector>

struct TItem
{
    QString Name; // item name
    QString PTU;  // tax letter
};

// Owns its items: they live until removed or until the list goes.
class TItemsList
{
public:
    void AddItem(const QString &aName, const QString &aPTU);
    // The item at aIndex, or nullptr when there is none.
    TItem *GetItem(int aIndex) const;
    int Count() const { return int(m_items.size()); }
    void Delete(int aIndex); // nothing when out of range
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TItem>> m_items;
};
