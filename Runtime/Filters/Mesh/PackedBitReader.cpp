#include "Runtime/Filters/Mesh/PackedBitReader.h"
#include <algorithm>
#include <array>
#include <utility>

namespace
{
// Groups of eight values of Bits each fill Bits bytes exactly, so every value's
// byte offset and shift inside a group are constants.
template<int Bits, class T>
void ReadGroups(const uint8_t* bytes, T* out, uint64_t groups)
{
    constexpr uint64_t kMask = (uint64_t(1) << Bits) - 1;
    for (uint64_t g = 0; g < groups; ++g, bytes += Bits, out += 8)
    {
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k)
        {
            uint64_t window;
            memcpy(&window, bytes + k * Bits / 8, sizeof(window));
            out[k] = T((window >> (k * Bits % 8)) & kMask);
        }
    }
}

template<class T>
using GroupReader = void (*)(const uint8_t*, T*, uint64_t);

template<class T, size_t... Index>
constexpr std::array<GroupReader<T>, sizeof...(Index)> MakeGroupReaders(std::index_sequence<Index...>)
{
    return {&ReadGroups<int(Index) + 1, T>...};
}

// One reader per bit width, 1 to 32.
template<class T>
const std::array<GroupReader<T>, 32> kGroupReaders = MakeGroupReaders<T>(std::make_index_sequence<32>());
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

template<class T>
void PackedBitReader::ReadValues(int bits, T* out, uint64_t count)
{
    if (bits == 0)
    {
        std::fill(out, out + count, T(0));
        return;
    }
    uint64_t i = 0;
    // Groups start on a byte; one is at most seven reads away.
    for (; i < count && (m_Position & 7) != 0; ++i)
        out[i] = T(Read(bits));
    const uint64_t groups = ReadsInWindow(bits, count - i) / 8;
    kGroupReaders<T>[size_t(bits - 1)](m_Bytes + (m_Position >> 3), out + i, groups);
    m_Position += groups * 8 * uint64_t(bits);
    i += groups * 8;
    for (; i < count; ++i)
        out[i] = T(Read(bits));
}

template void PackedBitReader::ReadValues<uint16_t>(int, uint16_t*, uint64_t);
template void PackedBitReader::ReadValues<uint32_t>(int, uint32_t*, uint64_t);
template void PackedBitReader::ReadValues<int32_t>(int, int32_t*, uint64_t);
