/*
 * Packs arrays of floats, integers and quaternions into tight bit streams and unpacks them again.
 * The packers settle a bit width, size a zeroed byte buffer with SizeData and append values
 * through BitWriter; the unpackers walk the same bits in the same order with PackedBitReader,
 * using the stored width and item count. Floats are kept as fractions of their range, integers at
 * the width of their largest value, and quaternions as 32 bits each. The unpackers do no bounds
 * check of their own, so data from outside should pass IsConsistent first.
 */
#include "Runtime/Filters/Mesh/PackedBitVector.h"
#include "Runtime/Filters/Mesh/PackedBitReader.h"
#include "Runtime/Filters/Mesh/VectorLanes.h"
#include <immintrin.h>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace
{
// Appends values least significant bit first, the order PackedBitReader expects. It only sets bits
// and does not clear or grow anything, so the buffer must already be zeroed and long enough.
// Writing 5 in 3 bits and then 1 in 2 bits gives the byte 5 + (1 << 3) = 13.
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

uint32_t MaxQuantised(int bits)
{
    // Shifting a 32-bit value by 32 is undefined, so the full width is handled apart.
    return bits >= 32 ? 0xffffffffu : (1u << bits) - 1u;
}

void SizeData(std::vector<uint8_t>& data, uint64_t itemCount, int bits)
{
    // Rounds up to whole bytes: 3 items of 11 bits are 33 bits and take 5 bytes. assign also
    // zeroes bytes left from an earlier packing, which BitWriter relies on.
    data.assign(size_t((itemCount * uint64_t(bits) + 7) / 8), 0);
}

bool HoldsBits(const std::vector<uint8_t>& data, uint32_t itemCount, int bits)
{
    // Rejects widths over 32, which the reader does not support, and compares in 64 bits so that a
    // large item count cannot wrap the product. A width of 0 needs no data at all.
    return bits <= 32 && uint64_t(data.size()) * 8 >= uint64_t(itemCount) * uint64_t(bits);
}

// The integer bit width of the largest value (0 when every value is 0).
template<class T>
int BitsForLargest(const T* values, int count)
{
    uint32_t largest = 0;
    for (int i = 0; i < count; ++i)
        largest = values[i] > largest ? uint32_t(values[i]) : largest;
    // A largest value of 300 has 23 leading zeros, giving 9 bits. Zero is handled apart because
    // __builtin_clz(0) is undefined.
    return largest == 0 ? 0 : 32 - __builtin_clz(largest);
}

// When the values are all zero, or there are none, the width is 0 and no bytes are stored; the
// item count alone lets the unpacker write the zeros back.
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
    // The output must have room for m_NumItems values, as the count comes from the vector and not
    // from the caller.
    PackedBitReader reader(vector.m_Data, 0);
    reader.ReadValues(vector.m_BitSize, values, vector.m_NumItems);
}

// Values decoded per pass of the float unpacker: a multiple of eight.
const int kUnpackBatch = 768;

// Spreads a batch of decoded floats over its chunks; Items is the floats per
// chunk when fixed at compile time, else 0. Answers the chunk after the last.
template<int Items>
uint8_t* StoreChunks(const float* values, uint8_t* chunk, int chunkStride, int itemsPerChunk, int chunks)
{
    const int items = Items != 0 ? Items : itemsPerChunk;
    // The stride is in bytes and values are packed closely, so bytes between the floats of one
    // chunk and the next are left untouched.
    for (int k = 0; k < chunks; ++k, chunk += chunkStride, values += items)
    {
        float* out = reinterpret_cast<float*>(chunk);
        for (int i = 0; i < items; ++i)
            out[i] = values[i];
    }
    return chunk;
}

// q / divisor + start over a batch, rounded up to whole lanes; lane division rounds as the scalar one.
void ScaleBatch(const int32_t* quantised, float* values, int items, float divisor, float start)
{
    const __m128 lanesDivisor = _mm_set1_ps(divisor);
    const __m128 lanesStart = _mm_set1_ps(start);
    for (int j = 0; j < items; j += 4)
    {
        // The aligned load and store need 16-byte aligned arrays. The signed conversion is why the
        // caller keeps 32-bit values away.
        const __m128 q = _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(quantised + j)));
        _mm_store_ps(values + j, _mm_add_ps(_mm_div_ps(q, lanesDivisor), lanesStart));
    }
}

// Does the same arithmetic eight lanes at a time. It needs 32-byte aligned arrays and may run only
// where AVX2 exists, which the caller checks with HasWideLanes.
__attribute__((target("avx2"))) void ScaleBatchWide(const int32_t* quantised, float* values, int items, float divisor, float start)
{
    const __m256 lanesDivisor = _mm256_set1_ps(divisor);
    const __m256 lanesStart = _mm256_set1_ps(start);
    for (int j = 0; j < items; j += 8)
    {
        const __m256 q = _mm256_cvtepi32_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(quantised + j)));
        _mm256_store_ps(values + j, _mm256_add_ps(_mm256_div_ps(q, lanesDivisor), lanesStart));
    }
}

// With the 3-bit header, one component of 9 bits and two of 10 make exactly 32 bits per
// quaternion.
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
    // Quaternions have a fixed width, so there is no stored bit size to consult.
    return HoldsBits(m_Data, m_NumItems, 32);
}

// Makes two passes: the first finds the smallest value and the range, the second stores each
// value's fraction of that range as an integer. chunkStride is in bytes, so floats can be picked
// out of interleaved data.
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
            // Comparisons with a NaN are false, so a NaN leaves the range alone; ClampUnit later
            // turns it into 0 and it unpacks as the start value.
            smallest = items[i] < smallest ? items[i] : smallest;
            largest = items[i] > largest ? items[i] : largest;
        }
    }
    vector.m_Range = largest - smallest;
    vector.m_Start = smallest;
    // With adjustBitSize, bitSize counts bits below the binary point and the range adds those
    // above it. A range of 10 with bitSize 8 gives 8 + ceil(3.32) = 12 bits, a step of about
    // 0.0024. A zero or infinite range is excluded because its logarithm is not finite and could
    // not be cast to int.
    if (adjustBitSize && vector.m_Range > 0.0F && std::isfinite(vector.m_Range))
        bitSize += int(std::ceil(std::log2(vector.m_Range)));
    // Ranges below 2^-bits would ask for fewer than no bits.
    bitSize = bitSize < 0 ? 0 : (bitSize > 32 ? 32 : bitSize);
    vector.m_BitSize = uint8_t(bitSize);
    vector.m_NumItems = uint32_t(itemsPerChunk) * uint32_t(chunkCount);
    SizeData(vector.m_Data, vector.m_NumItems, bitSize);

    // Held as a double because a float would round 4294967295 up to 2^32, and a fraction of 1
    // would then overflow the cast to uint32_t.
    const double maxQuantised = double(MaxQuantised(bitSize));
    // A zero range gives scale 0, so the items are stored as 0 and UnpackFloats returns the start
    // for them.
    const float scale = vector.m_Range != 0.0F ? 1.0F / vector.m_Range : 0.0F;
    BitWriter writer(vector.m_Data);
    chunk = reinterpret_cast<const uint8_t*>(source);
    for (int c = 0; c < chunkCount; ++c, chunk += chunkStride)
    {
        const float* items = reinterpret_cast<const float*>(chunk);
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            float unit = (items[i] - vector.m_Start) * scale;
            // Rounding in the multiply can carry the largest item slightly past 1, which would
            // overflow its bit field.
            unit = ClampUnit(unit);
            // The cast truncates: 5 in a range of 0 to 10 at 8 bits is 0.5 * 255 = 127.5, stored
            // as 127.
            writer.Write(uint32_t(double(unit) * maxQuantised), bitSize);
        }
    }
}

// Reads chunkCount chunks starting at firstItem, which counts single floats and not chunks. A
// chunkCount of -1 stands for the vector's whole item count, without subtracting firstItem, so it
// goes with a firstItem of 0. itemsPerChunk must not be zero.
void UnpackFloats(const PackedFloatVector& vector, float* dest, int itemsPerChunk, int chunkStride, int firstItem, int chunkCount)
{
    const int bits = vector.m_BitSize;
    if (chunkCount == -1)
        chunkCount = int(vector.m_NumItems / uint32_t(itemsPerChunk));
    // No bits or no range: every value is the start (the formula would divide by zero).
    const bool constant = bits == 0 || vector.m_Range == 0.0F;
    // Steps per unit of value: 8 bits over a range of 10 give 25.5, so a stored 127 returns 127 /
    // 25.5 = 4.98 above the start. For a zero range the result is not used.
    const float divisor = float(MaxQuantised(bits)) * (1.0F / vector.m_Range);
    uint8_t* chunk = reinterpret_cast<uint8_t*>(dest);
    if (constant)
    {
        for (int c = 0; c < chunkCount; ++c, chunk += chunkStride)
            std::fill(reinterpret_cast<float*>(chunk), reinterpret_cast<float*>(chunk) + itemsPerChunk, vector.m_Start);
        return;
    }
    PackedBitReader reader(vector.m_Data, uint64_t(firstItem) * uint64_t(bits));
    const float start = vector.m_Start;
    int c = 0;
    // Batches convert four values at a time; values of 32 bits do not fit the
    // signed conversion and take the loop below.
    if (bits < 32 && itemsPerChunk <= kUnpackBatch)
    {
        // Batches hold whole chunks: 3 items per chunk give 256 chunks and 768 values, 5 give 153
        // chunks and 765 values. The size test above keeps this at 1 or more, so the loop
        // advances.
        const int chunksPerBatch = kUnpackBatch / itemsPerChunk;
        alignas(32) int32_t quantised[kUnpackBatch];
        alignas(32) float values[kUnpackBatch];
        const auto scale = VectorLanes::HasWideLanes() ? &ScaleBatchWide : &ScaleBatch;
        // Without gaps between chunks, a batch can be copied out in one piece.
        const bool contiguous = chunkStride == itemsPerChunk * int(sizeof(float));
        for (; c < chunkCount; c += chunksPerBatch)
        {
            const int chunks = std::min(chunksPerBatch, chunkCount - c);
            const int items = chunks * itemsPerChunk;
            reader.ReadValues(bits, quantised, uint64_t(items));
            // The lanes past the last item are converted too.
            std::fill(quantised + items, quantised + std::min((items + 7) & ~7, kUnpackBatch), 0);
            scale(quantised, values, items, divisor, start);
            if (contiguous)
            {
                memcpy(chunk, values, size_t(items) * sizeof(float));
                chunk += size_t(items) * sizeof(float);
                continue;
            }
            switch (itemsPerChunk)
            {
                case 2: chunk = StoreChunks<2>(values, chunk, chunkStride, 2, chunks); break;
                case 3: chunk = StoreChunks<3>(values, chunk, chunkStride, 3, chunks); break;
                default: chunk = StoreChunks<0>(values, chunk, chunkStride, itemsPerChunk, chunks); break;
            }
        }
    }
    // Handles 32-bit values and chunks larger than a batch. After the batch loop c is already at
    // or past chunkCount, so nothing is written twice.
    for (; c < chunkCount; ++c, chunk += chunkStride)
    {
        float* items = reinterpret_cast<float*>(chunk);
        for (int i = 0; i < itemsPerChunk; ++i)
            items[i] = float(reader.Read(bits)) / divisor + start;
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

// Returns the largest value as well, 0 for an empty vector, so the caller can check a bound
// without a second pass.
uint16_t UnpackInts16(const PackedIntVector& vector, uint16_t* values)
{
    PackedBitReader reader(vector.m_Data, 0);
    return reader.ReadValuesFindingLargest(vector.m_BitSize, values, vector.m_NumItems);
}

// Expects unit quaternions: the component of largest magnitude is left out and recovered from the
// unit length, with only its index and sign stored.
void PackQuats(PackedQuatVector& vector, const Quaternionf* quaternions, int count)
{
    vector.m_NumItems = uint32_t(count);
    SizeData(vector.m_Data, uint64_t(count), 32);
    BitWriter writer(vector.m_Data);
    for (int q = 0; q < count; ++q)
    {
        const Quaternionf& quat = quaternions[q];
        int largest = 0;
        // The strict comparison keeps the lowest index on a tie.
        for (int c = 1; c < 4; ++c)
            largest = std::fabs(quat[c]) > std::fabs(quat[largest]) ? c : largest;
        // The low two bits hold the index and the third the sign: a negative largest component at
        // index 2 is stored as 2 + 4 = 6.
        writer.Write(uint32_t(largest) + (quat[largest] < 0.0F ? 4u : 0u), 3);
        for (int c = 0; c < 4; ++c)
        {
            if (c == largest)
                continue;
            // The component after the largest, wrapping from 3 to 0, gets 9 bits and the other two
            // get 10. UnpackQuats repeats this expression, and the two must stay alike or the
            // fields after it are misread.
            const int bits = kQuatComponentBits[c == (largest + 1) % 4 ? 0 : 1];
            // Maps -1 to 1 onto 0 to 1. A component of 0 becomes 0.5 and in 10 bits is stored as
            // 511, the truncated 511.5.
            float unit = (quat[c] + 1.0F) * 0.5F;
            unit = ClampUnit(unit);
            writer.Write(uint32_t(unit * float(MaxQuantised(bits))), bits);
        }
    }
}

void UnpackQuats(const PackedQuatVector& vector, Quaternionf* quaternions)
{
    PackedBitReader reader(vector.m_Data, 0);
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
            // Undoes the mapping: 0 returns -1 and the field's maximum returns 1. The 511 stored
            // for a zero component returns 511 / 511.5 - 1, about -0.001.
            quat[c] = float(double(stored) / (double(MaxQuantised(bits)) * 0.5) - 1.0);
            sum += quat[c] * quat[c];
        }
        // Rounding can push the sum past 1; the root of a negative is no component.
        const float radicand = 1.0F - sum;
        quat[largest] = std::sqrt(radicand > 0.0F ? radicand : 0.0F);
        // The square root is not negative, so the sign has to come from the header.
        if ((header & 4u) != 0)
            quat[largest] = -quat[largest];
    }
}
