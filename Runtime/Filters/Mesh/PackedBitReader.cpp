#include "Runtime/Filters/Mesh/PackedBitReader.h"
#include <immintrin.h>
#include <algorithm>
#include <array>
#include <utility>
#include "Runtime/Filters/Mesh/VectorLanes.h"

namespace
{
// Groups of eight values of Bits each fill Bits bytes exactly, so every value's
// byte offset and shift inside a group are constants. With FindLargest, answers
// the largest value read (else 0), a group's maximum taken as a tree so that
// groups do not wait on each other.
template<int Bits, class T, bool FindLargest>
T ReadGroups(const uint8_t* bytes, T* out, uint64_t groups)
{
    constexpr uint64_t kMask = (uint64_t(1) << Bits) - 1;
    T largest = 0;
    for (uint64_t g = 0; g < groups; ++g, bytes += Bits, out += 8)
    {
        T values[8];
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k)
        {
            uint64_t window;
            memcpy(&window, bytes + k * Bits / 8, sizeof(window));
            values[k] = T((window >> (k * Bits % 8)) & kMask);
            out[k] = values[k];
        }
        if constexpr (FindLargest)
        {
            const T low = std::max(std::max(values[0], values[1]), std::max(values[2], values[3]));
            const T high = std::max(std::max(values[4], values[5]), std::max(values[6], values[7]));
            largest = std::max(largest, std::max(low, high));
        }
    }
    return largest;
}

// Widths whose every value lies in the four bytes from its first one.
const int kMaxWideBits = 25;

// A group of eight values in 256-bit lanes: the low half holds values 0-3, read from the
// group's first byte, the high half values 4-7, read from byte 4 * bits / 8. Each 32-bit lane
// gathers the four bytes from its value's first byte, then shifts and masks.
struct WideGroupLayout
{
    WideGroupLayout() = default;
    explicit WideGroupLayout(int bits) : bits(bits), highByte(4 * bits / 8)
    {
        for (int k = 0; k < 8; ++k)
        {
            const int first = k * bits / 8 - (k < 4 ? 0 : highByte);
            for (int b = 0; b < 4; ++b)
                control[k * 4 + b] = int8_t(first + b);
            shifts[k] = (k * bits) % 8;
        }
    }

    // Groups whose both 16-byte loads lie inside `available` bytes.
    uint64_t GroupsWithin(size_t available, uint64_t groups) const
    {
        const size_t span = size_t(highByte) + 16;
        if (available < span)
            return 0;
        const uint64_t fit = (available - span) / size_t(bits) + 1;
        return fit < groups ? fit : groups;
    }

    int bits = 0;
    int highByte = 0;
    alignas(32) int8_t control[32];
    alignas(32) int32_t shifts[8];
};

// One layout per width, 1 to kMaxWideBits, made once: a read may be a few groups long.
const std::array<WideGroupLayout, kMaxWideBits>& WideGroupLayouts()
{
    static const std::array<WideGroupLayout, kMaxWideBits> layouts = [] {
        std::array<WideGroupLayout, kMaxWideBits> made;
        for (int bits = 1; bits <= kMaxWideBits; ++bits)
            made[size_t(bits - 1)] = WideGroupLayout(bits);
        return made;
    }();
    return layouts;
}

// With FindLargest, answers the largest value read (else 0).
template<class T, bool FindLargest>
__attribute__((target("avx2"))) T ReadWideGroups(const WideGroupLayout& layout, const uint8_t* bytes, T* out, uint64_t groups)
{
    const __m256i control = _mm256_load_si256(reinterpret_cast<const __m256i*>(layout.control));
    const __m256i shifts = _mm256_load_si256(reinterpret_cast<const __m256i*>(layout.shifts));
    // 16-bit values keep their low 16 bits, as a cast would, before the saturating pack.
    const int keptBits = sizeof(T) == 2 && layout.bits > 16 ? 16 : layout.bits;
    const __m256i mask = _mm256_set1_epi32(int32_t((uint64_t(1) << keptBits) - 1));
    const size_t step = size_t(layout.bits);
    const size_t highByte = size_t(layout.highByte);
    __m256i largest = _mm256_setzero_si256();
    for (uint64_t g = 0; g < groups; ++g, bytes += step, out += 8)
    {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + highByte));
        __m256i values = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        values = _mm256_and_si256(_mm256_srlv_epi32(_mm256_shuffle_epi8(values, control), shifts), mask);
        // Lanes hold at most 25 bits, so the unsigned maximum is also the signed one.
        if constexpr (FindLargest)
            largest = _mm256_max_epu32(largest, values);
        if constexpr (sizeof(T) == 2)
        {
            const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(values, values), _MM_SHUFFLE(3, 1, 2, 0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
        }
        else
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), values);
    }
    alignas(32) uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), largest);
    return T(*std::max_element(lanes, lanes + 8));
}

template<class T>
using GroupReader = T (*)(const uint8_t*, T*, uint64_t);

template<class T, bool FindLargest, size_t... Index>
constexpr std::array<GroupReader<T>, sizeof...(Index)> MakeGroupReaders(std::index_sequence<Index...>)
{
    return {&ReadGroups<int(Index) + 1, T, FindLargest>...};
}

// One reader per bit width, 1 to 32.
template<class T, bool FindLargest>
const std::array<GroupReader<T>, 32> kGroupReaders = MakeGroupReaders<T, FindLargest>(std::make_index_sequence<32>());
}

uint64_t PackedBitReader::ReadsInWindow(int bits, uint64_t count) const
{
    // A read at bit p is in the window while p / 8 <= size - 8.
    const uint64_t windowBits = m_Size >= 8 ? uint64_t(m_Size - 7) * 8 : 0;
    if (m_Position >= windowBits)
        return 0;
    const uint64_t reads = (windowBits - m_Position + uint64_t(bits) - 1) / uint64_t(bits);
    return reads < count ? reads : count;
}

uint32_t PackedBitReader::Read(int bits)
{
    if (bits == 0)
        return 0;
    if (ReadsInWindow(bits, 1) == 1)
        return ReadInWindow(bits);
    const size_t byte = size_t(m_Position >> 3);
    const int shift = int(m_Position & 7);
    const size_t needed = size_t(shift + bits + 7) / 8;
    uint64_t window = 0;
    for (size_t i = 0; i < needed; ++i)
        window |= uint64_t(m_Bytes[byte + i]) << (8 * i);
    m_Position += uint64_t(bits);
    return uint32_t((window >> shift) & ((uint64_t(1) << bits) - 1));
}

template<bool FindLargest, class T>
T PackedBitReader::Unpack(int bits, T* out, uint64_t count)
{
    if (bits == 0)
    {
        std::fill(out, out + count, T(0));
        return T(0);
    }
    T largest = 0;
    auto readOne = [&](uint64_t i) {
        out[i] = T(Read(bits));
        if constexpr (FindLargest)
            largest = std::max(largest, out[i]);
    };
    uint64_t i = 0;
    // Groups start on a byte; one is at most seven reads away.
    for (; i < count && (m_Position & 7) != 0; ++i)
        readOne(i);
    if (bits <= kMaxWideBits && VectorLanes::HasWideLanes() && count - i >= 8)
    {
        const WideGroupLayout& layout = WideGroupLayouts()[size_t(bits - 1)];
        const size_t byte = size_t(m_Position >> 3);
        const uint64_t wide = layout.GroupsWithin(m_Size > byte ? m_Size - byte : 0, (count - i) / 8);
        largest = std::max(largest, ReadWideGroups<T, FindLargest>(layout, m_Bytes + byte, out + i, wide));
        m_Position += wide * 8 * uint64_t(bits);
        i += wide * 8;
    }
    const uint64_t groups = ReadsInWindow(bits, count - i) / 8;
    largest = std::max(largest, kGroupReaders<T, FindLargest>[size_t(bits - 1)](m_Bytes + (m_Position >> 3), out + i, groups));
    m_Position += groups * 8 * uint64_t(bits);
    i += groups * 8;
    for (; i < count; ++i)
        readOne(i);
    return largest;
}

template<class T>
void PackedBitReader::ReadValues(int bits, T* out, uint64_t count)
{
    Unpack<false>(bits, out, count);
}

uint16_t PackedBitReader::ReadValuesFindingLargest(int bits, uint16_t* out, uint64_t count)
{
    return Unpack<true>(bits, out, count);
}

template void PackedBitReader::ReadValues<uint16_t>(int, uint16_t*, uint64_t);
template void PackedBitReader::ReadValues<uint32_t>(int, uint32_t*, uint64_t);
template void PackedBitReader::ReadValues<int32_t>(int, int32_t*, uint64_t);
