#include "Runtime/Filters/Mesh/PackedBitVector.h"
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
class BitWriter
{
public:
    explicit BitWriter(std::vector<uint8_t>& data) : m_Data(data) {}
    void Write(uint32_t value, int bits)
    {
        for (int b = 0; b < bits; ++b, ++m_Position)
        {
            if (((value >> b) & 1u) != 0)
                m_Data[m_Position >> 3] |= uint8_t(1u << (m_Position & 7));
        }
    }

private:
    std::vector<uint8_t>& m_Data;
    uint64_t m_Position = 0;
};

class BitReader
{
public:
    BitReader(const std::vector<uint8_t>& data, uint64_t position)
        : m_Bytes(data.data()), m_Size(data.size()), m_WindowEnd(data.size() >= 8 ? data.size() - 8 : 0), m_Position(position) {}
    // Up to 32 bits from an 8-byte window of the bytes they lie in.
    uint32_t Read(int bits)
    {
        if (bits == 0)
            return 0;
        const size_t byte = size_t(m_Position >> 3);
        const int shift = int(m_Position & 7);
        uint64_t window = 0;
        if (byte <= m_WindowEnd && m_Size >= 8)
            memcpy(&window, m_Bytes + byte, sizeof(window));
        else
        {
            const size_t needed = size_t(shift + bits + 7) / 8;
            for (size_t i = 0; i < needed; ++i)
                window |= uint64_t(m_Bytes[byte + i]) << (8 * i);
        }
        m_Position += uint64_t(bits);
        return uint32_t((window >> shift) & ((uint64_t(1) << bits) - 1));
    }

private:
    const uint8_t* m_Bytes;
    size_t m_Size;
    size_t m_WindowEnd;
    uint64_t m_Position;
};

uint32_t MaxQuantised(int bits)
{
    return bits >= 32 ? 0xffffffffu : (1u << bits) - 1u;
}

void SizeData(std::vector<uint8_t>& data, uint64_t itemCount, int bits)
{
    data.assign(size_t((itemCount * uint64_t(bits) + 7) / 8), 0);
}

bool HoldsBits(const std::vector<uint8_t>& data, uint32_t itemCount, int bits)
{
    return bits <= 32 && uint64_t(data.size()) * 8 >= uint64_t(itemCount) * uint64_t(bits);
}

// The integer bit width of the largest value (0 when every value is 0).
template<class T>
int BitsForLargest(const T* values, int count)
{
    uint32_t largest = 0;
    for (int i = 0; i < count; ++i)
        largest = values[i] > largest ? uint32_t(values[i]) : largest;
    return largest == 0 ? 0 : 32 - __builtin_clz(largest);
}

template<class T>
void PackIntegers(PackedIntVector& vector, const T* values, int count)
{
    const int bits = BitsForLargest(values, count);
    vector.m_NumItems = uint32_t(count);
    vector.m_BitSize = uint8_t(bits);
    SizeData(vector.m_Data, uint64_t(count), bits);
    BitWriter writer(vector.m_Data);
    for (int i = 0; i < count; ++i)
        writer.Write(uint32_t(values[i]), bits);
}

template<class T>
void UnpackIntegers(const PackedIntVector& vector, T* values)
{
    BitReader reader(vector.m_Data, 0);
    for (uint32_t i = 0; i < vector.m_NumItems; ++i)
        values[i] = T(reader.Read(vector.m_BitSize));
}

const int kQuatComponentBits[2] = {9, 10};

// Into [0, 1]; a value that is not a number (read from a file) becomes 0.
float ClampUnit(float unit)
{
    return unit > 0.0F ? (unit < 1.0F ? unit : 1.0F) : 0.0F;
}
}

bool PackedFloatVector::IsConsistent() const
{
    return HoldsBits(m_Data, m_NumItems, m_BitSize);
}

bool PackedIntVector::IsConsistent() const
{
    return HoldsBits(m_Data, m_NumItems, m_BitSize);
}

bool PackedQuatVector::IsConsistent() const
{
    return HoldsBits(m_Data, m_NumItems, 32);
}

void PackFloats(PackedFloatVector& vector, const float* source, int itemsPerChunk, int chunkStride, int chunkCount, int bitSize, bool adjustBitSize)
{
    float smallest = std::numeric_limits<float>::infinity();
    float largest = -std::numeric_limits<float>::infinity();
    const uint8_t* chunk = reinterpret_cast<const uint8_t*>(source);
    for (int c = 0; c < chunkCount; ++c, chunk += chunkStride)
    {
        const float* items = reinterpret_cast<const float*>(chunk);
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            smallest = items[i] < smallest ? items[i] : smallest;
            largest = items[i] > largest ? items[i] : largest;
        }
    }
    vector.m_Range = largest - smallest;
    vector.m_Start = smallest;
    if (adjustBitSize && vector.m_Range > 0.0F && std::isfinite(vector.m_Range))
        bitSize += int(std::ceil(std::log2(vector.m_Range)));
    // Ranges below 2^-bits would ask for fewer than no bits.
    bitSize = bitSize < 0 ? 0 : (bitSize > 32 ? 32 : bitSize);
    vector.m_BitSize = uint8_t(bitSize);
    vector.m_NumItems = uint32_t(itemsPerChunk) * uint32_t(chunkCount);
    SizeData(vector.m_Data, vector.m_NumItems, bitSize);

    const double maxQuantised = double(MaxQuantised(bitSize));
    const float scale = vector.m_Range != 0.0F ? 1.0F / vector.m_Range : 0.0F;
    BitWriter writer(vector.m_Data);
    chunk = reinterpret_cast<const uint8_t*>(source);
    for (int c = 0; c < chunkCount; ++c, chunk += chunkStride)
    {
        const float* items = reinterpret_cast<const float*>(chunk);
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            float unit = (items[i] - vector.m_Start) * scale;
            unit = ClampUnit(unit);
            writer.Write(uint32_t(double(unit) * maxQuantised), bitSize);
        }
    }
}

void UnpackFloats(const PackedFloatVector& vector, float* dest, int itemsPerChunk, int chunkStride, int firstItem, int chunkCount)
{
    const int bits = vector.m_BitSize;
    if (chunkCount == -1)
        chunkCount = int(vector.m_NumItems / uint32_t(itemsPerChunk));
    // No bits or no range: every value is the start (the formula would divide by zero).
    const bool constant = bits == 0 || vector.m_Range == 0.0F;
    const float divisor = float(MaxQuantised(bits)) * (1.0F / vector.m_Range);
    BitReader reader(vector.m_Data, uint64_t(firstItem) * uint64_t(bits));
    uint8_t* chunk = reinterpret_cast<uint8_t*>(dest);
    for (int c = 0; c < chunkCount; ++c, chunk += chunkStride)
    {
        float* items = reinterpret_cast<float*>(chunk);
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            const uint32_t q = reader.Read(bits);
            items[i] = constant ? vector.m_Start : float(q) / divisor + vector.m_Start;
        }
    }
}

void PackInts(PackedIntVector& vector, const uint32_t* values, int count)
{
    PackIntegers(vector, values, count);
}

void UnpackInts(const PackedIntVector& vector, uint32_t* values)
{
    UnpackIntegers(vector, values);
}

void PackInts16(PackedIntVector& vector, const uint16_t* values, int count)
{
    PackIntegers(vector, values, count);
}

void UnpackInts16(const PackedIntVector& vector, uint16_t* values)
{
    UnpackIntegers(vector, values);
}

void PackQuats(PackedQuatVector& vector, const Quaternionf* quaternions, int count)
{
    vector.m_NumItems = uint32_t(count);
    SizeData(vector.m_Data, uint64_t(count), 32);
    BitWriter writer(vector.m_Data);
    for (int q = 0; q < count; ++q)
    {
        const Quaternionf& quat = quaternions[q];
        int largest = 0;
        for (int c = 1; c < 4; ++c)
            largest = std::fabs(quat[c]) > std::fabs(quat[largest]) ? c : largest;
        writer.Write(uint32_t(largest) + (quat[largest] < 0.0F ? 4u : 0u), 3);
        for (int c = 0; c < 4; ++c)
        {
            if (c == largest)
                continue;
            const int bits = kQuatComponentBits[c == (largest + 1) % 4 ? 0 : 1];
            float unit = (quat[c] + 1.0F) * 0.5F;
            unit = ClampUnit(unit);
            writer.Write(uint32_t(unit * float(MaxQuantised(bits))), bits);
        }
    }
}

void UnpackQuats(const PackedQuatVector& vector, Quaternionf* quaternions)
{
    BitReader reader(vector.m_Data, 0);
    for (uint32_t q = 0; q < vector.m_NumItems; ++q)
    {
        const uint32_t header = reader.Read(3);
        const int largest = int(header & 3u);
        Quaternionf& quat = quaternions[q];
        float sum = 0.0F;
        for (int c = 0; c < 4; ++c)
        {
            if (c == largest)
                continue;
            const int bits = kQuatComponentBits[c == (largest + 1) % 4 ? 0 : 1];
            const uint32_t stored = reader.Read(bits);
            quat[c] = float(double(stored) / (double(MaxQuantised(bits)) * 0.5) - 1.0);
            sum += quat[c] * quat[c];
        }
        // Rounding can push the sum past 1; the root of a negative is no component.
        const float radicand = 1.0F - sum;
        quat[largest] = std::sqrt(radicand > 0.0F ? radicand : 0.0F);
        if ((header & 4u) != 0)
            quat[largest] = -quat[largest];
    }
}
