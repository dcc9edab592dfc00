/*
 * Each TItem sits behind its own unique_ptr, so a pointer from GetItem stays valid while other
 * items are added or deleted.
 */
#include "foundation/ItemsList.h"

void TItemsList::AddItem(const QString &aName, const QString &aPTU)
{
    m_items.push_back(std::make_unique<TItem>(TItem{aName, aPTU}));
}

TItem *TItemsList::GetItem(int aIndex) const
{
    if (aIndex < 0 || aIndex >= Count())
        return nullptr;
    return m_items[std::size_t(aIndex)].get();
}

void TItemsList::Delete(int aIndex)
{
    if (aIndex >= 0 && aIndex < Count())
        m_items.erase(m_items.begin() + aIndex);
}
