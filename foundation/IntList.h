#pragma once
// A growable list of integers the document search fills while it reads a
// document. Storage grows in steps of 100 and is kept by Clear.

#include <QtGlobal>

#include <vector>

class TIntList
{
public:
    TIntList();

    void Add(qint32 aValue);
    // Raises ERangeError "TIntList: Index out of range" unless 0 <= aIndex < Count.
    qint32 Get(int aIndex) const;
    qint32 Items(int aIndex) const { return Get(aIndex); }
    void Clear() { FIndex = 0; }
    int Count() const { return FIndex; }
    int Capacity() const { return int(FBuffer.size()); }

private:
    static constexpr int GrowBy = 100;
    std::vector<qint32> FBuffer;
    int FIndex = 0;
};
