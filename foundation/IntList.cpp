/*
 * Stores values in a vector that grows by 100 slots when full. FIndex counts the used slots, so
 * Clear keeps the capacity and Get checks against FIndex.
 */
#include "foundation/IntList.h"

#include "foundation/Exceptions.h"

TIntList::TIntList() : FBuffer(GrowBy) {}

void TIntList::Add(qint32 aValue)
{
    if (FIndex >= Capacity())
        FBuffer.resize(FBuffer.size() + GrowBy);
    FBuffer[std::size_t(FIndex++)] = aValue;
}

qint32 TIntList::Get(int aIndex) const
{
    if (aIndex < 0 || aIndex >= FIndex)
        throw ERangeError(QStringLiteral("TIntList: Index out of range"));
    return FBuffer[std::size_t(aIndex)];
}
