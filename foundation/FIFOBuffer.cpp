/*
 * Keeps bytes in a fixed ring addressed by 1-based offsets that wrap at Size. FFreeSize alone
 * tells full from empty, because the two offsets are equal in both cases. Add writes at the end
 * offset and Get reads from the start offset, each in at most two copies.
 */
#include "foundation/FIFOBuffer.h"

#include <algorithm>
#include <cstring>

void TFIFOBuffer::Clear()
{
    FStartOffset = 1;
    FEndOffset = 1;
    FFreeSize = Size;
}

bool TFIFOBuffer::Add(const void *aBuffer, int aSize)
{
    if (aSize < 0 || aSize > FFreeSize || (aSize > 0 && !aBuffer))
        return false;
    const auto *src = static_cast<const unsigned char *>(aBuffer);
    // Up to the end of the storage, then on from offset 1.
    const int first = std::min(aSize, Size - FEndOffset + 1);
    if (first > 0)
        std::memcpy(FBuffer + FEndOffset - 1, src, std::size_t(first));
    if (aSize > first)
        std::memcpy(FBuffer, src + first, std::size_t(aSize - first));
    // For example, with FEndOffset 4095 and aSize 5, two bytes fill offsets 4095 and 4096 and
    // three go to offsets 1 to 3, so FEndOffset becomes (4094 + 5) % 4096 + 1 = 4.
    FEndOffset = (FEndOffset - 1 + aSize) % Size + 1;
    FFreeSize -= aSize;
    return true;
}

int TFIFOBuffer::Get(void *aBuffer, int aSize)
{
    const int n = std::clamp(aSize, 0, GetCount());
    // A null aBuffer takes nothing out, so the held bytes stay.
    if (n == 0 || !aBuffer)
        return 0;
    auto *dst = static_cast<unsigned char *>(aBuffer);
    const int first = std::min(n, Size - FStartOffset + 1);
    std::memcpy(dst, FBuffer + FStartOffset - 1, std::size_t(first));
    if (n > first)
        std::memcpy(dst + first, FBuffer, std::size_t(n - first));
    FStartOffset = (FStartOffset - 1 + n) % Size + 1;
    FFreeSize += n;
    return 0;
}
