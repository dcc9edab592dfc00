#pragma once
// The 4096-byte ring buffer in which the cash-register driver gathers bytes
// received over TCP until a frame reader asks for them. One thread only.

#include <QtGlobal>

class TFIFOBuffer
{
public:
    static constexpr int Size = 4096;

    TFIFOBuffer() { Clear(); }

    void Clear();
    // Appends aSize bytes; false, and nothing added, when they do not fit.
    bool Add(const void *aBuffer, int aSize);
    // Moves the aSize oldest bytes into aBuffer. Never more than are held: a
    // larger request gets GetCount() bytes and the rest of aBuffer is left
    // alone, so ask GetCount() first. Returns 0, as callers expect.
    int Get(void *aBuffer, int aSize);
    int GetCount() const { return Size - FFreeSize; }

private:
    unsigned char FBuffer[Size];
    int FStartOffset; // 1-based offset of the oldest byte held
    int FEndOffset;   // 1-based offset where the next byte goes
    int FFreeSize;
};
