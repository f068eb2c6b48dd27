#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// Index of the highest set bit, -1 for 0: halving steps, then a table for the last nibble.
inline int FloorLog2(uint32_t x)
{
    static const int8_t kNibbleLog2[16] = { -1, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3 };
    int result = 0;
    if (x & 0xFFFF0000u) { result += 16; x >>= 16; }
    if (x & 0x0000FF00u) { result += 8; x >>= 8; }
    if (x & 0x000000F0u) { result += 4; x >>= 4; }
    return x == 0 && result == 0 ? -1 : result + kNibbleLog2[x];
}

// The 8 bytes in front of every default-allocator block. When padding lies
// between the raw memory and the header, its count sits in the two bytes below.
struct AllocationHeader
{
    enum { kMagic = 0x0DF, kMaxSize = 0x7FFFFFFF };

    uint16_t m_SizeLow;   // bit 0: padding flag, bits 1-15: size bits 0-14
    uint16_t m_SizeHigh;  // size bits 15-30
    uint16_t m_AllocatorIdentifier;
    uint16_t m_AlignBits : 4;
    uint16_t m_Magic : 12;

    static AllocationHeader* FromBlock(const void* block) { return (AllocationHeader*)((const char*)block - sizeof(AllocationHeader)); }

    // Written as one word: a store to part of the header followed by a read of
    // a wider part would wait for the store to finish.
    void Set(size_t size, size_t padding, int32_t allocatorIdentifier, int align)
    {
        uint64_t word = uint64_t(uint16_t((size << 1) | (padding != 0 ? 1 : 0)))
            | uint64_t(uint16_t(size >> 15)) << 16
            | uint64_t(uint16_t(allocatorIdentifier)) << 32
            | uint64_t(FloorLog2(uint32_t(align)) & 0xF) << 48
            | uint64_t(kMagic) << 52;
        memcpy(this, &word, sizeof(word));
        if (padding != 0)
            reinterpret_cast<uint16_t*>(this)[-1] = uint16_t(padding);
    }

    // The header as one word: size and padding flag in the low 32 bits,
    // alignment bits and magic in the top 16.
    uint64_t GetWord() const
    {
        uint64_t word;
        memcpy(&word, this, sizeof(word));
        return word;
    }
    void SetWord(uint64_t word) { memcpy(this, &word, sizeof(word)); }
    static uint64_t WordTop(int magic, int alignBits) { return uint64_t(magic) << 4 | uint64_t(alignBits); }
    static uint64_t WithMagic(uint64_t word, int magic) { return (word & ~(uint64_t(0xFFF) << 52)) | uint64_t(magic) << 52; }

    // A kept block handed out again: the new size and the live magic; its padding,
    // allocator and alignment stay.
    void Reuse(size_t size)
    {
        const uint64_t kept = uint64_t(0xFFFF) << 32 | uint64_t(0xF) << 48 | 1;
        SetWord((GetWord() & kept) | uint64_t(uint16_t(size << 1) & 0xFFFE) | uint64_t(uint16_t(size >> 15)) << 16 | uint64_t(kMagic) << 52);
    }

    size_t GetSize() const { return (size_t(m_SizeLow) >> 1) | (size_t(m_SizeHigh) << 15); }
    bool HasPadding() const { return m_SizeLow & 1; }
    size_t GetPadding() const { return HasPadding() ? reinterpret_cast<const uint16_t*>(this)[-1] : 0; }
    int GetAlignment() const { return 1 << m_AlignBits; }
};
static_assert(sizeof(AllocationHeader) == 8, "the block header is 8 bytes");
