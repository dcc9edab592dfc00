/*
 * Gives bounds-checked access to the owned items: an index outside the list yields nullptr or is
 * ignored, and a null item is never added.
 */
#include "app/ScheduleList.h"

TScheduleItem *TScheduleList::GetItem(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_items[std::size_t(index)].get();
}

void TScheduleList::Add(std::unique_ptr<TScheduleItem> item)
{
    if (item)
        m_items.push_back(std::move(item));
}

void TScheduleList::Remove(int index)
{
    if (index >= 0 && index < Count())
        m_items.erase(m_items.begin() + index);
}
