#pragma once
#include <cstdint>
#include <vector>
#include "Runtime/Math/Quaternionf.h"

// Values quantised to a few bits each and packed least significant bit first:
// bit b of value k of an n-bit vector is bit (k*n + b) mod 8 of byte (k*n + b) / 8.
// Three forms, all named "PackedBitVector" in type trees.

// Floats over [m_Start, m_Start + m_Range].
struct PackedFloatVector
{
    uint32_t m_NumItems = 0;
    float m_Range = 0.0F;
    float m_Start = 0.0F;
    std::vector<uint8_t> m_Data;
    uint8_t m_BitSize = 0;

    bool IsEmpty() const { return m_NumItems == 0; }
    // The data holds every item's bits and the bit size is one this packer makes.
    bool IsConsistent() const;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Range, "m_Range");
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
};

struct PackedIntVector
{
    uint32_t m_NumItems = 0;
    std::vector<uint8_t> m_Data;
    uint8_t m_BitSize = 0;

    bool IsEmpty() const { return m_NumItems == 0; }
    bool IsConsistent() const;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
};

// Unit quaternions in 32 bits each.
struct PackedQuatVector
{
    uint32_t m_NumItems = 0;
    std::vector<uint8_t> m_Data;

    bool IsEmpty() const { return m_NumItems == 0; }
    bool IsConsistent() const;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
    }
};

// A chunk is the first itemsPerChunk floats of each chunkStride-byte step
// (the three floats of a position inside a vertex, for example).
void PackFloats(PackedFloatVector& vector, const float* source, int itemsPerChunk, int chunkStride, int chunkCount, int bitSize, bool adjustBitSize);
// chunkCount -1 unpacks from firstItem to the end.
void UnpackFloats(const PackedFloatVector& vector, float* dest, int itemsPerChunk, int chunkStride, int firstItem = 0, int chunkCount = -1);

void PackInts(PackedIntVector& vector, const uint32_t* values, int count);
void UnpackInts(const PackedIntVector& vector, uint32_t* values);
void PackInts16(PackedIntVector& vector, const uint16_t* values, int count);
// Answers the largest value unpacked (0 for none), found on the way.
uint16_t UnpackInts16(const PackedIntVector& vector, uint16_t* values);

void PackQuats(PackedQuatVector& vector, const Quaternionf* quaternions, int count);
void UnpackQuats(const PackedQuatVector& vector, Quaternionf* quaternions);
